#include "ProjectCodecFixtures.h"

#include "core/JsonInputGuard.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Tessary;
using namespace TessaryTest;

namespace
{

juce::String guardMessage (const juce::String& text, JsonInputGuard::Limits limits = { 1000, 4 })
{
    juce::var result;
    const auto parsed = JsonInputGuard::parse (text, result, limits);
    return parsed.wasOk() ? juce::String ("ok") : parsed.getErrorMessage();
}

} // namespace

TEST (JsonInputGuard, refusesDeepNestingBeforeTheParserRecurses)
{
    EXPECT_EQ (guardMessage ("[[[[1]]]]"), "ok");
    EXPECT_EQ (guardMessage ("[[[[[1]]]]]"), JsonInputGuard::tooDeepMessage);
    EXPECT_EQ (guardMessage ("{\"a\": {\"b\": [{\"c\": 1}]}}"), "ok");
    EXPECT_EQ (guardMessage ("{\"a\": {\"b\": [{\"c\": [1]}]}}"), JsonInputGuard::tooDeepMessage);
    EXPECT_EQ (guardMessage ("[[], [], [], [[[]]]]"), "ok");

    // A million open brackets would overflow the parser's stack.
    const auto deep = juce::String::repeatedString ("[", 1000000);
    EXPECT_EQ (guardMessage (deep, { 2000000, 8 }), JsonInputGuard::tooDeepMessage);

    // Brackets inside strings, in either quote, with escaped quotes, are text.
    EXPECT_EQ (guardMessage ("[\"[[[[[[\", '[[[[[[', \"\\\"[[[[[[\", '\\'[[[[[[']"), "ok");
    EXPECT_EQ (guardMessage ("[\"'\", [[[[1]]]]]"), JsonInputGuard::tooDeepMessage);
    EXPECT_EQ (guardMessage ("['\"', [[[[1]]]]]"), JsonInputGuard::tooDeepMessage);
    EXPECT_EQ (guardMessage ("[\"\\\\\", [[[[1]]]]]"), JsonInputGuard::tooDeepMessage);
}

TEST (JsonInputGuard, refusesOversizedInputBeforeDecodingIt)
{
    const auto text = "[\"" + juce::String::repeatedString ("x", 96) + "\"]";
    EXPECT_EQ (guardMessage (text, { 100, 4 }), "ok");
    EXPECT_EQ (guardMessage (text + " ", { 100, 4 }), JsonInputGuard::tooLargeMessage);

    juce::var result (1);
    const std::string bytes (200, '[');
    EXPECT_EQ (JsonInputGuard::parse (bytes.data(), bytes.size(), result, { 199, 1000 }).getErrorMessage(),
               JsonInputGuard::tooLargeMessage);
    EXPECT_TRUE (result.isVoid());

    // A multi-byte character counts by its bytes.
    const auto accented = juce::String::fromUTF8 ("[\"\xc3\xa9\"]");
    EXPECT_EQ (guardMessage (accented, { 6, 4 }), "ok");
    EXPECT_EQ (guardMessage (accented, { 5, 4 }), JsonInputGuard::tooLargeMessage);
}

TEST (JsonInputGuard, refusesNumbersTheParserWouldMisread)
{
    struct Case { const char* text; const char* message; };
    const Case cases[] {
        { "[9223372036854775807]", "ok" },
        { "[-9223372036854775807]", "ok" },
        { "[000000000000000000000000000001]", "ok" },
        { "[0.12345678901234567890123456789]", "ok" },
        { "[1.5e-300, 2E+300, 1e00000000000000000000005]", "ok" },
        { "[- 5]", "ok" },
        { "[9223372036854775808]", JsonInputGuard::numberMessage },
        { "{\"version\": 18446744073709551623}", JsonInputGuard::numberMessage },   // would wrap round to 7
        { "[12345678901234567890.5]", JsonInputGuard::numberMessage },
        { "[1e1000000000]", JsonInputGuard::numberMessage },
        { "[1E-1000000000]", JsonInputGuard::numberMessage },
        { "[-]", JsonInputGuard::numberMessage },
        { "[-", JsonInputGuard::numberMessage },       // the parser would read past the end
        { "[-  ", JsonInputGuard::numberMessage },
        { "[-.5]", JsonInputGuard::numberMessage },    // the parser would read 15
        { "[-e5]", JsonInputGuard::numberMessage },
        { "[\"-\", \"99999999999999999999999\"]", "ok" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (guardMessage (c.text), juce::String (c.message)) << c.text;

    juce::var result;
    ASSERT_TRUE (JsonInputGuard::parse (juce::String ("[9223372036854775807, - 5]"), result, { 100, 2 }).wasOk());
    EXPECT_EQ ((juce::int64) result[0], std::numeric_limits<juce::int64>::max());
    EXPECT_EQ ((int) result[1], -5);
}

TEST (JsonInputGuard, passesParserErrorsThroughAndFitsProjects)
{
    EXPECT_EQ (guardMessage ("[1,,]"), "1:4: error: Syntax error");
    EXPECT_EQ (guardMessage ("[1"), "1:3: error: Expected ',' or ']'");

    const auto text = ProjectCodec::toJson (makeFullProject());
    EXPECT_EQ (guardMessage (text, JsonInputGuard::projectLimits()), "ok");

    // Host state carries a project and its written baseline one level down.
    const auto state = "{\"editBaseline\": " + ProjectCodec::toJson (makeFullProject(), false) + "}";
    EXPECT_EQ (guardMessage (state, JsonInputGuard::projectLimits()), JsonInputGuard::tooDeepMessage);
    EXPECT_EQ (guardMessage (state, JsonInputGuard::projectLimits (1, 2)), "ok");
    EXPECT_GE (JsonInputGuard::projectLimits (1, 2).maxBytes, 2 * JsonInputGuard::projectLimits().maxBytes);
}

TEST (JsonInputGuard, refusesBrokenUtf8ThatTheParserWouldStepThrough)
{
    const auto bytesMessage = [] (const std::string& bytes)
    {
        juce::var result;
        const auto parsed = JsonInputGuard::parse (bytes.data(), bytes.size(), result, { 1000, 4 });
        return parsed.wasOk() ? juce::String ("ok") : parsed.getErrorMessage();
    };

    // Well-formed sequences of every length, in and out of strings, escaped or not.
    EXPECT_EQ (bytesMessage ("[\"\xc3\xa9\xe2\x99\xab\xf0\x9f\x8e\xb9\", \"\\\xc3\xa9\"]"), "ok");
    EXPECT_EQ (bytesMessage ("[1, \xc2\xa0 2]"), "1:5: error: Syntax error");

    // A lead byte that announces more bytes than follow: the framework's pointer would step over
    // the terminator, or over the quote that the guard saw opening a string.
    EXPECT_EQ (bytesMessage ("[1\xed"), JsonInputGuard::notUtf8Message);
    EXPECT_EQ (bytesMessage ("[\xed\"x\", [[[[1]]]]]"), JsonInputGuard::notUtf8Message);
    EXPECT_EQ (bytesMessage ("[\"\xe2\x99\"]"), JsonInputGuard::notUtf8Message);
    EXPECT_EQ (bytesMessage ("[\"\\\xe2\"]"), JsonInputGuard::notUtf8Message);
    EXPECT_EQ (bytesMessage ("[\"\x80\"]"), JsonInputGuard::notUtf8Message);
    EXPECT_EQ (bytesMessage ("[\"\xf8\x80\x80\x80\x80\"]"), JsonInputGuard::notUtf8Message);

    // Overlong forms decode to ASCII in the framework: these would be a "[" and a "-" to the parser.
    EXPECT_EQ (bytesMessage ("[\xc1\x9b\xc1\x9b 1]]]"), JsonInputGuard::notUtf8Message);
    EXPECT_EQ (bytesMessage ("[\xc0\xad 1]"), JsonInputGuard::notUtf8Message);
    EXPECT_EQ (bytesMessage ("[\"\xe0\x80\xa2\"]"), JsonInputGuard::notUtf8Message);
    EXPECT_EQ (bytesMessage ("[\"\xf0\x80\x80\xa2\"]"), JsonInputGuard::notUtf8Message);
    EXPECT_EQ (bytesMessage ("[\"\xed\xa0\x80\"]"), JsonInputGuard::notUtf8Message);      // a surrogate
    EXPECT_EQ (bytesMessage ("[\"\xf4\x90\x80\x80\"]"), JsonInputGuard::notUtf8Message);  // above U+10FFFF

    // A zero byte: the parser would stop at it, except right after a minus, where it reads on.
    EXPECT_EQ (bytesMessage (std::string ("[1]\0[[[[[[[[[[", 14)), JsonInputGuard::nullCharacterMessage);
    EXPECT_EQ (bytesMessage (std::string ("[-\0 [[[[[[[[[[", 15)), JsonInputGuard::nullCharacterMessage);
}

TEST (JsonInputGuard, capsObjectMembersAndDifferentNamesWhereTheParserWouldSlowDown)
{
    const auto objectOf = [] (int members, const std::function<juce::String (int)>& nameOf)
    {
        juce::StringArray parts;

        for (int i = 0; i < members; ++i)
            parts.add ("\"" + nameOf (i) + "\": 0");

        return "{" + parts.joinIntoString (", ") + "}";
    };

    const auto distinct = [] (int i) { return "k" + juce::String (i); };
    const auto limit = JsonInputGuard::maxObjectMembers;
    const JsonInputGuard::Limits roomy { 10000000, 4 };

    EXPECT_EQ (guardMessage (objectOf (limit, distinct), roomy), "ok");
    EXPECT_EQ (guardMessage (objectOf (limit + 1, distinct), roomy), JsonInputGuard::tooManyMembersMessage);
    EXPECT_EQ (guardMessage (objectOf (limit + 1, [] (int) { return juce::String ("same"); }), roomy),
               JsonInputGuard::tooManyMembersMessage);

    // Few members per object, but ever new names across them; the same names in many objects
    // (a project's notes) are fine, and so are strings that are values, not names.
    juce::StringArray spread, repeated, values;

    for (int i = 0; i < JsonInputGuard::maxPropertyNames + 1; ++i)
    {
        spread.add ("{\"n" + juce::String (i) + "\": 1}");
        repeated.add ("{\"beat\": 1, \"length\": 2}");
        values.add ("\"v" + juce::String (i) + "\"");
    }

    EXPECT_EQ (guardMessage ("[" + spread.joinIntoString (",") + "]", roomy), JsonInputGuard::tooManyNamesMessage);
    EXPECT_EQ (guardMessage ("[" + repeated.joinIntoString (",") + "]", roomy), "ok");
    EXPECT_EQ (guardMessage ("{\"a\": [" + values.joinIntoString (",") + "]}", roomy), "ok");

    // Each name counts once however often and in whatever order it comes back.
    const auto twiceEach = [] (int count)
    {
        juce::StringArray objects;

        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < count; ++i)
                objects.add ("{\"n" + juce::String (round == 0 ? i : count - 1 - i) + "\": 1, \"beat\": 2}");

        return "[" + objects.joinIntoString (",") + "]";
    };

    EXPECT_EQ (guardMessage (twiceEach (JsonInputGuard::maxPropertyNames - 1), roomy), "ok");
    EXPECT_EQ (guardMessage (twiceEach (JsonInputGuard::maxPropertyNames), roomy), JsonInputGuard::tooManyNamesMessage);
}

// The framework's parser stops after the root value; text taken whole refuses whatever follows it
// but white space, and says where that begins as the parser says where its own errors are.
TEST (JsonInputGuard, wholeTextRefusesAnythingAfterTheRootValue)
{
    const auto after = [] (int line, int column)
    {
        return juce::String (line) + ":" + juce::String (column) + ": error: " + JsonInputGuard::textAfterValueMessage;
    };

    struct Case
    {
        juce::String text;
        juce::String message;
    };

    const Case cases[] {
        { "{\"a\": 1}", "ok" },
        { " \n{\"a\": [1, {}]} \t\r\n\v\f ", "ok" },
        { "[1, 2]  ", "ok" },
        { "", "ok" },
        { "{\"a\": 1}{\"a\": 1}", after (1, 9) },
        { "{\"a\": 1}x", after (1, 9) },
        { "{\"a\": 1},\"b\": {}}", after (1, 9) },
        { "[1] ]", after (1, 5) },
        // Brackets and quotes inside strings, in either quote, are text.
        { "{\"a\": \"}\", \"b\": '\"]'} 2", after (1, 23) },
        { "{\"a\": \"\\\"}\"}  {", after (1, 15) },
        // Lines and characters counted as the parser counts them, a character of several bytes as one.
        { juce::String::fromUTF8 ("{\n  \"\xc3\xa9\": \"[\xe2\x99\xab]\"\n}\n\n   ,"), after (5, 4) },
        { juce::String::fromUTF8 ("[\"\xf0\x9f\x8e\xb9\"] x"), after (1, 7) },
        // Only ASCII white space: a no-break space is text.
        { juce::String::fromUTF8 ("[1]\xc2\xa0"), after (1, 4) },
        // A parser error stays the parser's own.
        { "{\"a\": }{}", "1:7: error: Syntax error" },
        { "[1,,] x", "1:4: error: Syntax error" },
    };

    for (const auto& c : cases)
    {
        juce::var result (1);
        const auto parsed = JsonInputGuard::parseWholeText (c.text, result, { 1000, 4 });
        EXPECT_EQ (parsed.wasOk() ? juce::String ("ok") : parsed.getErrorMessage(), c.message) << c.text;
        EXPECT_EQ (result.isVoid(), parsed.failed() || c.text.trim().isEmpty()) << c.text;
    }

    // The guard's own refusals come first.
    juce::var result;
    EXPECT_EQ (JsonInputGuard::parseWholeText ("[[[[[1]]]]] x", result, { 1000, 4 }).getErrorMessage(), JsonInputGuard::tooDeepMessage);
}
