/*
 * Tests TextClipboard three ways: table cases for the pure byte conversion (fromClipboardBytes,
 * toLatin1), a child process run without any display, and real X11 transfers against xclip and the
 * helper owners and requestors. Copy and read are asynchronous and report through callbacks, so
 * every check runs the message loop until its answer arrives. The fixture skips unless xclip is
 * available, and it keeps a temporary folder whose files xclip serves. That folder is deleted when
 * each test ends.
 */
#include "export/TextClipboard.h"

#include "editor/widgets/JsonTextField.h"
#include "support/ChildProcessEnd.h"
#include "support/ClipboardPrograms.h"
#include "support/MessageLoop.h"
#include "support/TextClipboardWait.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

using halvern::TextClipboard;
using Outcome = halvern::TextClipboard::Outcome;

// Copies and reads text in a process without any display, prints what the user would be told, and
// what the JSON card's field holds after Ctrl+C and Ctrl+X of its whole text failed.
int runTextClipboardChildProcess (int, char**)
{
    // The framework must be initialised in this process for the message loop that delivers the
    // callbacks below.
    juce::ScopedJuceInitialiser_GUI framework;

    // Each optional stays empty until its callback runs, so a callback that never came prints as
    // (none).
    std::optional<TextClipboard::Result> copied, read;
    TextClipboard::copy ("text", [&] (TextClipboard::Result r) { copied = r; });
    TextClipboard::read (100, [&] (TextClipboard::Result r) { read = r; });
    // Waits for both callbacks, which the message loop delivers in either order.
    TessaryTest::runMessagesUntil ([&] { return copied.has_value() && read.has_value(); });

    Tessary::EditorWidgets::JsonTextField field;
    juce::StringArray problems;
    // Each clipboard failure the field reports adds one message, and the loop below counts them.
    field.onClipboardProblem = [&problems] (const juce::String& message) { problems.add (message); };
    field.setText ("{\"kept\": true}");

    // Ctrl+C and then Ctrl+X, each on the whole text; after a failed cut the text must still be
    // there, which the parent checks through the field= line.
    for (const auto letter : { 'c', 'x' })
    {
        field.setHighlightedRegion ({ 0, field.getTotalNumChars() });
        field.keyPressed (juce::KeyPress (letter, juce::ModifierKeys::ctrlModifier, 0));
        // The messages pile up across both keys, so one is awaited after 'c' and two after 'x'.
        const auto expected = letter == 'c' ? 1 : 2;
        TessaryTest::runMessagesUntil ([&] { return problems.size() == expected; });
    }

    // The parent test looks for each of these four key=value lines in the output.
    std::printf ("copy=%s\nread=%s\nfield=%s\nproblems=%s\n", copied.has_value() ? copied->message.toRawUTF8() : "(none)",
                 read.has_value() ? read->message.toRawUTF8() : "(none)", field.getText().toRawUTF8(),
                 problems.joinIntoString ("|").toRawUTF8());
    std::fflush (stdout);
    return 0;
}

namespace
{

/** Exactly size bytes of valid UTF-8 that look like project JSON: ASCII with two-, three- and
    four-byte characters and both kinds of line end among it. */
std::string makeText (size_t size)
{
    // The pieces are used in turn: ASCII, a two-, a three- and a four-byte character, then CRLF
    // and LF line ends.
    static const char* const pieces[] = { "{\"name\": \"Chorus ", "\xC3\xA9", "\xE2\x99\xAA", "\xF0\x9F\x8E\xB9",
                                          "\",\r\n", "  \"beats\": 16,\n" };
    std::string text;
    text.reserve (size);

    for (size_t i = 0;; ++i)
    {
        const std::string piece = pieces[i % std::size (pieces)];

        // Stops at the first piece that would overflow, so only whole pieces go in and the UTF-8
        // stays valid. For size 20, the 17-byte opening and the 2-byte character give 19 bytes.
        // The next 3-byte piece would make 22, so the loop breaks and one space fills the gap.
        if (text.size() + piece.size() > size)
            break;

        text += piece;
    }

    text.append (size - text.size(), ' ');
    return text;
}

juce::String asText (const std::string& utf8)
{
    // Passes the byte count rather than relying on a terminator, so the conversion covers exactly
    // the bytes of the string.
    return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
}

class TextClipboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! TessaryTest::hasXclip())
            GTEST_SKIP() << "needs an X display and xclip";
    }

    // Removes the folder along with every file that fileOf wrote into it.
    ~TextClipboardTest() override { folder.deleteRecursively(); }

    /** A file holding the bytes, for xclip to serve. */
    juce::File fileOf (const std::string& bytes)
    {
        folder.createDirectory();
        // A fresh name on each call means two owners in one test each serve their own file.
        const auto file = folder.getNonexistentChildFile ("clipboard", ".txt");
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }

    // createTempFile only picks an unused name; fileOf creates the directory when it is first
    // needed.
    juce::File folder = juce::File::createTempFile ("text-clipboard");
};

} // namespace

TEST (TextClipboardBytes, OnlyCleanUtf8ComesInWhole)
{
    // Each case gives the bytes, whether they arrive as ISO 8859-1, and the byte limit. The last
    // case shows the limit applies after conversion: two Latin-1 bytes fit under 3, but as UTF-8
    // they become four bytes.
    const struct
    {
        const char* name;
        std::string bytes;
        bool latin1;
        size_t limit;
        Outcome outcome;
        std::string text;
    } cases[] {
        { "ASCII and multibyte", "a\xC3\xA9\xE2\x99\xAA\xF0\x9F\x8E\xB9", false, 100, Outcome::done, "a\xC3\xA9\xE2\x99\xAA\xF0\x9F\x8E\xB9" },
        { "line ends as they are", "{\r\n}\n\r", false, 100, Outcome::done, "{\r\n}\n\r" },
        { "overlong two bytes", "\xC0\xAF", false, 100, Outcome::invalidUtf8, {} },
        { "overlong three bytes", "\xE0\x80\xAF", false, 100, Outcome::invalidUtf8, {} },
        { "a surrogate", "\xED\xA0\x80", false, 100, Outcome::invalidUtf8, {} },
        { "past U+10FFFF", "\xF4\x90\x80\x80", false, 100, Outcome::invalidUtf8, {} },
        { "a lone continuation byte", "a\x80", false, 100, Outcome::invalidUtf8, {} },
        { "cut short", "a\xE2\x99", false, 100, Outcome::invalidUtf8, {} },
        { "a NUL inside", std::string ("{\0}", 3), false, 100, Outcome::containsNul, {} },
        { "a NUL in ISO 8859-1", std::string ("a\0", 2), true, 100, Outcome::containsNul, {} },
        { "nothing", "", false, 100, Outcome::noText, {} },
        { "ISO 8859-1", "caf\xE9", true, 100, Outcome::done, "caf\xC3\xA9" },
        { "exactly the limit", "abcd", false, 4, Outcome::done, "abcd" },
        { "a byte over it", "abcde", false, 4, Outcome::tooLarge, {} },
        { "over it once in UTF-8", "\xE9\xE9", true, 3, Outcome::tooLarge, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = TextClipboard::fromClipboardBytes (c.bytes, c.latin1, c.limit);
        EXPECT_EQ (result.outcome, c.outcome);
        EXPECT_EQ (result.text.toStdString(), c.text);
        // A message is present exactly when the outcome is not done.
        EXPECT_EQ (result.message.isEmpty(), c.outcome == Outcome::done);
    }

    // These are the exact words the user is shown.
    EXPECT_EQ (TextClipboard::fromClipboardBytes ("\xC0\xAF", false, 100).message, "The clipboard text is not valid UTF-8.");
    EXPECT_EQ (TextClipboard::fromClipboardBytes (std::string ("\0", 1), false, 100).message,
               "The clipboard text contains a NUL character.");

    // Requestors of STRING get ISO 8859-1; what it cannot hold becomes a question mark.
    EXPECT_EQ (TextClipboard::toLatin1 ("caf\xC3\xA9 \xE2\x99\xAA"), "caf\xE9 ?");
}

TEST (TextClipboardWithoutDisplay, FailuresAreSaidAndCutKeepsTheText)
{
    juce::ChildProcess child;
    // env removes both display variables and then runs this same executable with the child flag,
    // so no clipboard connection can be made.
    ASSERT_TRUE (child.start (juce::StringArray { "/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                                  juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                  "--text-clipboard-child" }));
    const auto output = TessaryTest::readAllAndReap (child);
    const juce::String failedCopy ("Could not copy the text. Cannot connect to the X11 clipboard (DISPLAY).");

    EXPECT_TRUE (output.contains ("copy=" + failedCopy + "\n")) << output;
    EXPECT_TRUE (output.contains ("read=Cannot connect to the X11 clipboard (DISPLAY).\n")) << output;
    EXPECT_TRUE (output.contains ("field={\"kept\": true}\n")) << output;
    // Both Ctrl+C and Ctrl+X report the same copy failure, joined with a bar.
    EXPECT_TRUE (output.contains ("problems=" + failedCopy + "|" + failedCopy + "\n")) << output;
}

TEST_F (TextClipboardTest, TextTravelsWholeBothWaysInPiecesWhereNeeded)
{
    // The sizes run from 256 KiB to one byte under 4 MiB. That odd last size ends the text in
    // padding spaces.
    for (const size_t size : { (size_t) 256 * 1024, (size_t) 1024 * 1024, (size_t) 4 * 1024 * 1024 - 1 })
    {
        SCOPED_TRACE (juce::String ((juce::int64) size) + " bytes");
        const auto text = makeText (size);

        // Out: copied here, read by xclip.
        ASSERT_TRUE (TessaryTest::copyTextAndWait (asText (text)).ok());
        const auto readByXclip = TessaryTest::readClipboardWithXclip();
        EXPECT_EQ (readByXclip.size(), size);
        // Comparing with == inside EXPECT_TRUE keeps a failure from printing both megabyte-long
        // strings.
        EXPECT_TRUE (readByXclip == text);

        // In: served by xclip, read here.
        const TessaryTest::XclipOwner owner (fileOf (text));
        ASSERT_TRUE (owner.isServing());
        const auto read = TessaryTest::readTextAndWait();
        ASSERT_TRUE (read.ok()) << read.message;
        EXPECT_EQ (read.text.getNumBytesAsUTF8(), size);
        EXPECT_TRUE (read.text.toStdString() == text);
    }
}

TEST_F (TextClipboardTest, OffersTheTextTargetsEachInItsEncoding)
{
    const std::string utf8 = "Caf\xC3\xA9 \xE2\x99\xAA";
    ASSERT_TRUE (TessaryTest::copyTextAndWait (asText (utf8)).ok());

    // The full list of offered targets, in the order they are given.
    EXPECT_EQ (TessaryTest::readClipboardWithXclip ("TARGETS"), "TARGETS\nTIMESTAMP\nMULTIPLE\nUTF8_STRING\nSTRING\nTEXT\n");
    EXPECT_EQ (TessaryTest::readClipboardWithXclip ("UTF8_STRING"), utf8);
    EXPECT_EQ (TessaryTest::readClipboardWithXclip ("TEXT"), utf8);
    // For STRING the é becomes the single byte E9 and the note, which Latin-1 cannot hold, becomes
    // a question mark.
    EXPECT_EQ (TessaryTest::readClipboardWithXclip ("STRING"), "Caf\xE9 ?");
    // Asking for a target that is not offered yields no text.
    EXPECT_EQ (TessaryTest::readClipboardWithXclip ("text/uri-list"), "");

    // Our own text comes back without a trip through the server.
    const auto read = TessaryTest::readTextAndWait();
    EXPECT_EQ (read.text.toStdString(), utf8);
}

TEST_F (TextClipboardTest, RequestorsThatLeaveBeforeTheirAnswerEndNothing)
{
    ASSERT_TRUE (TessaryTest::copyTextAndWait ("small text").ok());

    // Three requestors ask and leave before their answer; afterwards the clipboard must still
    // answer an ordinary read.
    for (int i = 0; i < 3; ++i)
        TessaryTest::askForClipboardTextAndVanish();

    EXPECT_EQ (TessaryTest::readClipboardWithXclip(), "small text");

    // One that leaves in the middle of a transfer in pieces: the next transfer goes through whole.
    const auto large = makeText (1024 * 1024);
    ASSERT_TRUE (TessaryTest::copyTextAndWait (asText (large)).ok());
    EXPECT_TRUE (TessaryTest::askForPiecesAndVanish());
    EXPECT_TRUE (TessaryTest::readClipboardWithXclip() == large);

    // A fresh copy after the abandoned transfer must replace the text and be read back in full.
    ASSERT_TRUE (TessaryTest::copyTextAndWait ("next").ok());
    EXPECT_EQ (TessaryTest::readClipboardWithXclip(), "next");
}

// Another program that begins a transfer in pieces and then takes none of them holds up no one:
// the next program reads the text whole while the first still waits.
TEST_F (TextClipboardTest, ARequestorThatStopsTakingPiecesHoldsUpNobody)
{
    const auto large = makeText (1024 * 1024);
    ASSERT_TRUE (TessaryTest::copyTextAndWait (asText (large)).ok());

    // The stalled requestor lives until the end of the test, so the xclip read happens while it
    // still waits.
    const TessaryTest::StalledPieceRequestor stalled;
    EXPECT_TRUE (stalled.inPieces);
    EXPECT_TRUE (TessaryTest::readClipboardWithXclip() == large);
}

TEST_F (TextClipboardTest, TextThatIsNotCleanIsRefusedAndIso8859IsConverted)
{
    const struct
    {
        const char* name;
        std::string bytes, type;
        Outcome outcome;
        std::string text;
    } cases[] {
        { "invalid UTF-8", "ab\xC0\xAF", "UTF8_STRING", Outcome::invalidUtf8, {} },
        { "a NUL", std::string ("ab\0cd", 5), "UTF8_STRING", Outcome::containsNul, {} },
        { "ISO 8859-1", "caf\xE9", "STRING", Outcome::done, "caf\xC3\xA9" },
        { "no text type", "<b>x</b>", "text/html", Outcome::noText, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case installs its own owner offering the bytes under the given type; it is replaced
        // on the next iteration.
        TessaryTest::ClipboardBytesOwner owner (c.bytes, c.type);
        const auto read = TessaryTest::readTextAndWait();
        EXPECT_EQ (read.outcome, c.outcome) << read.message;
        EXPECT_EQ (read.text.toStdString(), c.text);
    }
}

TEST_F (TextClipboardTest, AnOwnerThatNeverAnswersIsGivenUp)
{
    TessaryTest::ClipboardBytesOwner owner ("never sent", "UTF8_STRING", false);
    const auto read = TessaryTest::readTextAndWait();
    // When nothing answers, the read ends with noAnswer rather than waiting forever.
    EXPECT_EQ (read.outcome, Outcome::noAnswer);
    EXPECT_EQ (read.message, "The program holding the clipboard did not answer.");
    // At least one request shows the read reached the owner before giving up.
    EXPECT_GE (owner.requests.load(), 1);
}

TEST_F (TextClipboardTest, ReadsNoMoreThanAllowedWholeOrInPieces)
{
    const auto small = makeText (2000);
    const TessaryTest::XclipOwner smallOwner (fileOf (small));
    ASSERT_TRUE (smallOwner.isServing());
    // A limit equal to the text's size passes, and one byte less is refused.
    EXPECT_TRUE (TessaryTest::readTextAndWait (2000).ok());
    EXPECT_EQ (TessaryTest::readTextAndWait (1999).outcome, Outcome::tooLarge);

    const auto large = makeText (1536 * 1024);
    const TessaryTest::XclipOwner largeOwner (fileOf (large));
    ASSERT_TRUE (largeOwner.isServing());
    // The same limit check for a larger text: 1.5 MiB against a 1 MiB limit.
    EXPECT_EQ (TessaryTest::readTextAndWait (1024 * 1024).outcome, Outcome::tooLarge);
}
