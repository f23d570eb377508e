/*
 * Checks FileDragController against a recorder that stands in for the native drag: it allows one
 * start per press, one native drag at a time across controllers, and only readable non-empty
 * files. It also checks that the finish callback reaches only the gesture that started it, that
 * the stderr trace follows an environment switch, and the static message and argument texts. Each
 * controller gets DragRecorder::function() as its PerformDrag. The fixture makes a unique
 * temporary folder holding a four-byte MIDI file whose name has a blank and a two-byte UTF-8
 * character, and it deletes that folder afterwards.
 */
#include "export/FileDragController.h"

#include "support/MessageLoop.h"
#include "support/ScopedEnvironment.h"
#include "support/StandardErrorCapture.h"

#include <gtest/gtest.h>

using halvern::FileDragController;

namespace
{

/** Stands in for the native drag: records each start and keeps the finish callbacks. */
struct DragRecorder
{
    // The lambda captures this, so the recorder must outlive every controller built from it and
    // every finisher it hands out.
    FileDragController::PerformDrag function()
    {
        return [this] (const juce::StringArray& files, bool canMove, juce::Component* source, std::function<void()> finished)
        {
            calls.push_back ({ files, canMove, source });

            if (keepCallbacks)
                finishers.push_back (std::move (finished));

            // Whatever is returned here is what the controller sees from the native start; false
            // makes it report StartFailed.
            return startsSucceed;
        };
    }

    // The kept finishers are not cleared, so a second call runs each one again;
    // FinishReportsOnlyToTheSameGesture relies on this.
    void finishAll()
    {
        for (auto& finish : finishers)
            finish();
    }

    struct Call
    {
        juce::StringArray files;
        bool canMove;
        juce::Component* source;
    };

    std::vector<Call> calls;
    std::vector<std::function<void()>> finishers;
    bool startsSucceed = true;
    // When false, the finish callback is dropped without ever being called.
    bool keepCallbacks = true;
};

class FileDragControllerTest : public ::testing::Test
{
protected:
    FileDragControllerTest()
    {
        const auto temporary = juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName();
        // The Uuid gives each test its own folder, so tests cannot see each other's files.
        const auto unique = juce::Uuid().toString();
        folder = juce::File (temporary).getChildFile ("drag " + unique);
        folder.createDirectory();
        midiFile = folder.getChildFile (juce::String::fromUTF8 ("Active section \xC3\xA9.mid"));
        // Four bytes make the file non-empty and readable, and the trace test expects bytes=4.
        midiFile.replaceWithText ("MThd");

        // What a drop target must receive: blanks and each byte of the accent escaped.
        if (temporary.containsOnly ("/abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-."))
            expectedUri = "file://" + temporary + "/drag%20" + unique + "/Active%20section%20%C3%A9.mid";
    }

    // deleteRecursively also removes files a test added, such as empty.mid.
    ~FileDragControllerTest() override { folder.deleteRecursively(); }

    std::function<juce::File()> provide (const juce::File& file)
    {
        // Each call to the provider is counted in filesMade, so a test can show that the file is
        // asked for only when a start goes ahead.
        return [this, file] { ++filesMade; return file; };
    }

    juce::File folder, midiFile;
    juce::String expectedUri;
    juce::Component source;
    int filesMade = 0;
};

} // namespace

TEST_F (FileDragControllerTest, OneStartPerGesture)
{
    DragRecorder recorder;
    FileDragController controller (recorder.function());

    // No press yet: nothing happens, not even the file.
    EXPECT_EQ (controller.start (source, provide (midiFile), "Test", {}), FileDragController::Ignored);
    // filesMade stays 0 because start returns Ignored before it calls the provider.
    EXPECT_EQ (filesMade, 0);

    controller.beginGesture();
    EXPECT_EQ (controller.start (source, provide (midiFile), "Test", {}), FileDragController::Started);
    // A second drag step in the same press is Ignored and does not call the provider again, so
    // filesMade stays at 1.
    EXPECT_EQ (controller.start (source, provide (midiFile), "Test", {}), FileDragController::Ignored);
    EXPECT_EQ (filesMade, 1);
    ASSERT_EQ (recorder.calls.size(), 1u);
    // expectedUri stays empty when the temporary path has characters outside the plain set, and
    // this assertion stops the test there.
    ASSERT_TRUE (expectedUri.isNotEmpty()) << "the temporary folder's path needs escaping itself";
    EXPECT_EQ (recorder.calls[0].files, juce::StringArray { expectedUri });
    EXPECT_TRUE (recorder.calls[0].canMove);
    EXPECT_EQ (recorder.calls[0].source, &source);
    recorder.finishAll();

    // An attempt that failed still uses up its gesture: a press whose drag the system refuses
    // makes one file, not one per drag step.
    controller.beginGesture();
    // An invalid file uses up the press too: the next start in that press is Ignored.
    EXPECT_EQ (controller.start (source, provide (folder.getChildFile ("missing.mid")), "Test", {}), FileDragController::InvalidFile);
    EXPECT_EQ (controller.start (source, provide (midiFile), "Test", {}), FileDragController::Ignored);

    recorder.startsSucceed = false;
    // Reset so that the count covers only the press whose native start fails.
    filesMade = 0;
    controller.beginGesture();
    EXPECT_EQ (controller.start (source, provide (midiFile), "Test", {}), FileDragController::StartFailed);
    EXPECT_EQ (controller.start (source, provide (midiFile), "Test", {}), FileDragController::Ignored);
    EXPECT_EQ (filesMade, 1);
    recorder.startsSucceed = true;

    controller.beginGesture();
    EXPECT_EQ (controller.start (source, provide (midiFile), "Test", {}), FileDragController::Started);
    recorder.finishAll();
}

TEST_F (FileDragControllerTest, OneNativeDragPerProcess)
{
    DragRecorder recorder;
    // Both controllers share one recorder, so the test sees the native calls of both in one list.
    FileDragController first (recorder.function()), second (recorder.function());

    first.beginGesture();
    ASSERT_EQ (first.start (source, provide (midiFile), "First", {}), FileDragController::Started);

    second.beginGesture();
    // While the first drag is unfinished, the other controller's start is Ignored, and filesMade
    // stays 1 because its provider is never called.
    EXPECT_EQ (second.start (source, provide (midiFile), "Second", {}), FileDragController::Ignored);
    EXPECT_EQ (filesMade, 1);

    recorder.finishAll();
    second.beginGesture();
    EXPECT_EQ (second.start (source, provide (midiFile), "Second", {}), FileDragController::Started);

    // A drag whose callback the system drops without calling it frees the next start too.
    recorder.finishers.clear();
    // The second drag's finisher was destroyed without being called, yet this start is expected to
    // succeed.
    first.beginGesture();
    EXPECT_EQ (first.start (source, provide (midiFile), "First", {}), FileDragController::Started);
    recorder.finishers.clear();

    // A start that fails leaves no drag marked active.
    recorder.startsSucceed = false;
    second.beginGesture();
    // The failed start must not leave a drag marked active, or the start below would be Ignored.
    EXPECT_EQ (second.start (source, provide (midiFile), "Second", {}), FileDragController::StartFailed);
    recorder.startsSucceed = true;
    first.beginGesture();
    EXPECT_EQ (first.start (source, provide (midiFile), "First", {}), FileDragController::Started);
    recorder.finishAll();
}

TEST_F (FileDragControllerTest, OnlyRealReadableNonEmptyFilesAreOffered)
{
    const auto empty = folder.getChildFile ("empty.mid");
    empty.create();

    // These are an empty file, a directory, a missing file and a default File; none of them may
    // reach the recorder.
    for (const auto& file : { empty, folder, folder.getChildFile ("missing.mid"), juce::File() })
    {
        SCOPED_TRACE (file.getFullPathName());
        DragRecorder recorder;
        FileDragController controller (recorder.function());
        controller.beginGesture();
        EXPECT_EQ (controller.start (source, provide (file), "Test", {}), FileDragController::InvalidFile);
        EXPECT_TRUE (recorder.calls.empty());
    }

    DragRecorder recorder;
    FileDragController controller (recorder.function());
    controller.beginGesture();
    // An empty provider function is treated as an invalid file as well.
    EXPECT_EQ (controller.start (source, {}, "Test", {}), FileDragController::InvalidFile);
}

TEST_F (FileDragControllerTest, FinishReportsOnlyToTheSameGesture)
{
    struct Case
    {
        const char* name;
        // Receives the controller and the owning pointer, so a case can begin a new press or
        // destroy the drag source before the finish.
        std::function<void (FileDragController&, std::unique_ptr<juce::Component>&)> betweenStartAndFinish;
        bool expectFinished;
    };

    const std::vector<Case> cases {
        { "nothing in between", [] (auto&, auto&) {}, true },
        { "a new press on the source", [] (FileDragController& c, auto&) { c.beginGesture(); }, false },
        { "the source is gone", [] (auto&, std::unique_ptr<juce::Component>& s) { s.reset(); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DragRecorder recorder;
        auto dragSource = std::make_unique<juce::Component>();
        int finished = 0;
        FileDragController controller (recorder.function());
        controller.beginGesture();
        ASSERT_EQ (controller.start (*dragSource, provide (midiFile), "Test", [&] { ++finished; }), FileDragController::Started);

        c.betweenStartAndFinish (controller, dragSource);
        recorder.finishAll();
        recorder.finishAll();   // the framework may call it again; only the first counts
        // In the first case, finished is 1 even though each finisher ran twice.
        EXPECT_EQ (finished, c.expectFinished ? 1 : 0);
    }

    // The controller itself gone: the drag still ends cleanly.
    DragRecorder recorder;
    int finished = 0;
    // Held by pointer so that the controller can be destroyed while its drag is still open.
    auto controller = std::make_unique<FileDragController> (recorder.function());
    controller->beginGesture();
    ASSERT_EQ (controller->start (source, provide (midiFile), "Test", [&] { ++finished; }), FileDragController::Started);
    controller.reset();
    recorder.finishAll();
    // The destroyed controller's onFinished is not called.
    EXPECT_EQ (finished, 0);

    FileDragController next (recorder.function());
    next.beginGesture();
    // After that drag finishes, a new controller can start, so the open drag of a destroyed
    // controller does not block later starts.
    EXPECT_EQ (next.start (source, provide (midiFile), "Test", {}), FileDragController::Started);
    recorder.finishAll();
}

TEST_F (FileDragControllerTest, TraceOnlyWhenSwitchedOnExactly)
{
    // Only the exact value "1" switches the trace on; unset, empty, "0", "true" and "1" with a
    // leading or trailing blank all leave stderr empty.
    for (const auto* value : { (const char*) nullptr, "", "0", "true", " 1", "1 ", "1" })
    {
        SCOPED_TRACE (value == nullptr ? "unset" : value);
        TessaryTest::ScopedEnvironment trace ("HALVERN_MIDI_DRAG_TRACE",
                                              value == nullptr ? std::optional<juce::String>() : juce::String (value));
        // Unsetting the session variable makes the trace report session_hint=unknown.
        TessaryTest::ScopedEnvironment session ("XDG_SESSION_TYPE", std::optional<juce::String>());
        TessaryTest::StandardErrorCapture captured;

        DragRecorder recorder;
        FileDragController controller (recorder.function());
        controller.beginGesture();
        // Two presses make the gesture number in the trace prefix read 2.
        controller.beginGesture();
        // The name passed here appears in each trace prefix.
        ASSERT_EQ (controller.start (source, provide (midiFile), "Tessary 1.3.6", {}), FileDragController::Started);
        recorder.finishAll();

        const auto text = captured.text();

        if (juce::String (value == nullptr ? "" : value) != "1")
        {
            EXPECT_TRUE (text.isEmpty()) << text;
            continue;
        }

        auto lines = juce::StringArray::fromLines (text.trimEnd());
        // The trace has five lines: setup, argument, settings, native start and end.
        ASSERT_EQ (lines.size(), 5) << text;
        const juce::String prefix ("[Halvern MIDI drag] Tessary 1.3.6 gesture=2: ");

        for (const auto& line : lines)
            EXPECT_TRUE (line.startsWith (prefix)) << line;

        for (auto& line : lines)
            line = line.fromFirstOccurrenceOf (prefix, false, false);

        // Each ? stands for one character of the version fields, and bytes=4 matches the fixture
        // file.
        EXPECT_TRUE (lines[0].matchesWildcard ("build=plugin:???????,kit:???????,juce:?????????? JUCE v* peer=missing file="
                                                   + midiFile.getFullPathName() + " bytes=4", false)) << lines[0];
        // The argument line shows the same escaped URI that was handed to the native drag.
        EXPECT_EQ (lines[1], "argument=" + expectedUri);
        EXPECT_EQ (lines[2], "JUCE_USE_XINPUT=1 encoded_uri=1 allow_move=1 session_hint=unknown (session hint does not identify the process backend)");
        EXPECT_EQ (lines[3], "native start=true");
        EXPECT_EQ (lines[4], "native operation ended (import outcome unknown)");
    }
}

TEST (FileDragControllerTexts, MessagesAndArguments)
{
    EXPECT_EQ (FileDragController::message (FileDragController::Started, "Active Section"), "Active Section MIDI drag started");
    EXPECT_EQ (FileDragController::message (FileDragController::InvalidFile, "Active Section"),
               "Could not create a readable Active Section MIDI file.");
    EXPECT_EQ (FileDragController::message (FileDragController::StartFailed, "Active Section"),
               "Could not start Active Section MIDI drag. Try again or use Save to Disk.");
    // Ignored has no message, and neither does a value outside the enum such as 9.
    EXPECT_EQ (FileDragController::message (FileDragController::Ignored, "Active Section"), "");
    EXPECT_EQ (FileDragController::message ((FileDragController::Result) 9, "Active Section"), "");

    const juce::File file ("/tmp/a b/c.mid");
    // With true the path becomes a file URI with the blank escaped as %20; with false the plain
    // path is returned unchanged.
    EXPECT_EQ (FileDragController::fileArgument (file, true), "file:///tmp/a%20b/c.mid");
    EXPECT_EQ (FileDragController::fileArgument (file, false), "/tmp/a b/c.mid");
}
