// What a polled check can meet on the clipboard or in a file being written: each is "not there",
// and none may end the test program.

#include "support/OutsideJson.h"

#include <gtest/gtest.h>

namespace
{

// Each text below must read as void at sections, 0, name; the three checks after the loop show
// that a well-formed project and the array helpers still give their values.
TEST (OutsideJson, AnyShapeButTheExpectedOneReadsAsMissing)
{
    const juce::String aProject = R"({"sections": [{"name": "Section 1"}]})";
    // A million opening brackets go past outsideJsonMaximumDepth, so parseOutsideJson returns void
    // at the 257th bracket, before the framework's recursive parser sees the text.
    const auto deeplyNested = juce::String::repeatedString ("[", 1000000);

    const juce::String texts[] = {
        "Groove two",                                         // the previous case's clipboard text
        "",
        aProject.substring (0, aProject.length() / 2),        // half written
        "[]",
        "[1, 2]",
        "\"sections\"",
        "42",
        "null",
        R"({"sections": 3})",
        R"({"sections": "Section 1"})",
        R"({"sections": []})",
        R"({"sections": {"0": {"name": "Section 1"}}})",
        R"({"sections": [3]})",
        R"({"sections": [[{"name": "Section 1"}]]})",
        R"({"project": {"sections": [{"name": "Section 1"}]}})",
        deeplyNested,
        "{\"sections\": " + deeplyNested,
    };

    // Only the first 60 characters are printed, so a failing bracket text does not flood the
    // output.
    for (const auto& text : texts)
        EXPECT_TRUE (TessaryTest::jsonAt (TessaryTest::parseOutsideJson (text), "sections", 0, "name").isVoid())
            << text.substring (0, 60);

    EXPECT_EQ (TessaryTest::jsonAt (TessaryTest::parseOutsideJson (aProject), "sections", 0, "name"), juce::var ("Section 1"));
    // An object whose member is named "0" is still not an array, so elementsOf gives nothing.
    EXPECT_TRUE (TessaryTest::elementsOf (TessaryTest::parseOutsideJson (juce::String ("{\"0\": 1}"))).isEmpty());
    // Only top-level elements count: the nested array and the empty object are one each, giving 3.
    EXPECT_EQ (TessaryTest::elementsOf (TessaryTest::parseOutsideJson (juce::String ("[1, [2], {}]"))).size(), 3);
}

TEST (OutsideJson, BracketsInsideStringsDoNotCountAsNesting)
{
    // The 256 pairs of brackets would pass the depth limit if they were counted outside a string.
    // The escaped quote must not end the string early.
    const auto name = juce::String::repeatedString ("[{", TessaryTest::outsideJsonMaximumDepth) + "\\\"]";
    const auto text = "{\"sections\": [{\"name\": \"" + name + "\"}]}";

    // The parsed name has its escape undone, so the text's backslash-quote becomes a plain quote.
    EXPECT_EQ (TessaryTest::jsonAt (TessaryTest::parseOutsideJson (text), "sections", 0, "name").toString(),
               name.replace ("\\\"", "\""));
}

} // namespace
