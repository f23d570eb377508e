/*
 * Checks how the processor saves its project as host state and reads it back. The saved bytes are
 * one line of JSON, and an editBaseline property is added last only while edits are unwritten.
 * Each test starts the fixture's processor from a project built by makeProject and edits it
 * through replaceProject or setActiveSectionIndex. It then compares stateOf output with
 * stateTextFor of the expected project and baseline. Restoring covers fresh instances, baselines
 * that are equal, different, invalid or not objects, old name suffixes, empty calls, and
 * unreadable state, which is kept and handed back byte for byte until the next edit.
 */
#include "ProcessorTestSupport.h"

using namespace ProcessorTestSupport;
using Tessary::Project;

namespace
{

using ProcessorHostState = ProcessorFixture;

// Returns a void var when the text is not JSON, so hasProperty and indexing on the result report
// nothing instead of failing.
juce::var parse (const juce::MemoryBlock& state)
{
    return juce::JSON::parse (state.toString());
}

// With nothing unwritten, the saved state equals stateTextFor of the project alone. The
// activeSectionIndex of 2 given to makeProject is saved as well, so the chosen Section travels
// with the state.
TEST_F (ProcessorHostState, savesTheProjectAsOneLineOfJsonWithoutBaselineWhileNothingIsUnwritten)
{
    startFrom (makeProject ({ "Intro", "Verse", "Outro" }, 2));

    const auto state = stateOf (processor);
    const auto text = state.toString();

    EXPECT_EQ (text, stateTextFor (processor.getProjectCopy()));
    // Because the block size equals the UTF-8 byte count, a restore of these exact bytes reads the
    // JSON text and nothing after it.
    EXPECT_EQ ((size_t) text.getNumBytesAsUTF8(), state.getSize());   // no terminator
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_FALSE (parse (state).hasProperty ("editBaseline"));
    EXPECT_EQ ((int) parse (state)["activeSectionIndex"], 2);
}

// After an undoable edit, the state holds the edited project plus the written one as editBaseline.
TEST_F (ProcessorHostState, addsTheWrittenProjectLastWhileThereAreUnwrittenChanges)
{
    startFrom (makeProject ({ "Intro", "Verse" }));
    const auto written = processor.getProjectCopy();
    const auto edited = withLouderFirstNote (written);
    ASSERT_TRUE (processor.replaceProject (edited, true).wasOk());

    const auto state = stateOf (processor);
    EXPECT_EQ (state.toString(), stateTextFor (edited, &written));

    const auto parsed = parse (state);
    auto* object = parsed.getDynamicObject();
    ASSERT_NE (object, nullptr);
    const auto& properties = object->getProperties();
    // The parsed object keeps its properties in text order, so finding editBaseline as the last
    // name places it at the end of the saved JSON.
    EXPECT_EQ (properties.getName (properties.size() - 1).toString(), "editBaseline");

    // Choosing a Section is not a change to write: the baseline goes again.
    ASSERT_TRUE (processor.writeProjectChanges().wasOk());
    ASSERT_TRUE (processor.setActiveSectionIndex (1, false).wasOk());
    EXPECT_FALSE (parse (stateOf (processor)).hasProperty ("editBaseline"));
}

// Saves after an undoable edit and a Section choice, then restores into a separate instance. This
// shows that the state round-trips byte for byte and that the unwritten edit survives through the
// saved baseline.
TEST_F (ProcessorHostState, restoresIntoAFreshInstanceWithIdenticalBytes)
{
    startFrom (makeProject ({ "Intro", "Verse", "Outro" }, 1));
    ASSERT_TRUE (processor.replaceProject (withLouderFirstNote (processor.getProjectCopy(), 2), true).wasOk());
    ASSERT_TRUE (processor.setActiveSectionIndex (2, false).wasOk());
    const auto saved = stateOf (processor);

    // A second processor with its own HostNotifications listener, so the counts below come from
    // the restore alone and not from the fixture's host.
    TessaryAudioProcessor fresh;
    HostNotifications freshHost;
    fresh.addListener (&freshHost);
    restore (fresh, saved);
    fresh.removeListener (&freshHost);

    EXPECT_EQ (stateOf (fresh), saved);
    EXPECT_EQ (currentJson (fresh), currentJson (processor));
    // The restore brings back the unwritten edit but leaves no undo history to step back into.
    EXPECT_TRUE (fresh.hasUnwrittenProjectChanges());
    EXPECT_FALSE (fresh.undoManager.canUndo());
    EXPECT_EQ (fresh.getProjectCopy().activeSectionIndex, 2);
    // The parameter value is index divided by Section count. With three Sections, index 2 gives
    // 2/3, and the value 1.0 lies past the last Section.
    EXPECT_FLOAT_EQ (fresh.sectionParameter->getValue(), 2.0f / 3.0f);
    EXPECT_EQ (freshHost.parameterInfoChanges, 1);      // the Section names changed
    EXPECT_EQ (freshHost.nonParameterStateChanges, 0);  // the host itself restored it

    // Writing in the restored instance makes the restored project the baseline.
    ASSERT_TRUE (fresh.writeProjectChanges().wasOk());
    // After writing, the saved state is the project alone, with no editBaseline.
    EXPECT_EQ (stateTextOf (fresh), stateTextFor (fresh.getProjectCopy()));
}

// Each case restores the same project with a different editBaseline, and the project itself must
// always come through unchanged. Only a valid baseline that differs from the project leaves
// changes unwritten. An equal, invalid or non-object baseline is dropped, and the restored project
// counts as written.
TEST_F (ProcessorHostState, takesTheRestoredBaselineOrElseTheRestoredProjectAsWritten)
{
    const auto project = makeProject ({ "Intro", "Verse" });
    const auto other = withLouderFirstNote (project);
    auto invalidBaseline = Tessary::ProjectCodec::toVar (other);
    // Channel 0 makes this baseline fail as a project while it still has the shape of a project
    // object.
    invalidBaseline.getDynamicObject()->setProperty ("midiChannel", 0);

    struct Case
    {
        const char* what;
        juce::String state;
        bool unwritten;
    };

    // The last two cases splice the baseline in by hand: they drop the closing brace of the
    // one-line project text, then append the property and a new brace.
    const Case cases[] {
        { "no baseline", stateTextFor (project), false },
        { "baseline equal to the project", stateTextFor (project, &project), false },
        { "a different baseline", stateTextFor (project, &other), true },
        { "an invalid baseline",
          stateTextFor (project).dropLastCharacters (1) + ",\"editBaseline\":"
              + Tessary::JsonFormatter::toString (invalidBaseline, Tessary::JsonFormatter::Spacing::singleLine) + "}",
          false },
        { "a baseline that is not an object", stateTextFor (project).dropLastCharacters (1) + ",\"editBaseline\":7}", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TessaryAudioProcessor instance;
        restore (instance, c.state);

        EXPECT_EQ (currentJson (instance), jsonOf (project));
        EXPECT_EQ (instance.hasUnwrittenProjectChanges(), c.unwritten);
        // A dropped baseline is also missing from the next save, which then matches a state with
        // no baseline at all.
        EXPECT_EQ (stateTextOf (instance), c.unwritten ? stateTextFor (project, &other) : stateTextFor (project));
    }
}

// A restored name loses a trailing uppercase four-character suffix, on both the project and the
// baseline. A lowercase suffix of the same length stays part of the name.
TEST_F (ProcessorHostState, dropsTheLegacyHashFromRestoredNames)
{
    auto project = makeProject ({ "Intro" });
    project.identityName = "Golden Koi 0A1B";
    auto baseline = withLouderFirstNote (project);
    baseline.identityName = "Moss Otter 3F2A";

    restore (processor, stateTextFor (project, &baseline));
    EXPECT_EQ (processor.getProjectCopy().identityName, "Golden Koi");
    // The baseline's name sits under identity and then name in the saved JSON, so it is read back
    // through that nested path.
    EXPECT_EQ (parse (stateOf (processor))["editBaseline"]["identity"]["name"].toString(), "Moss Otter");

    project.identityName = "Golden Koi 0a1b";
    restore (processor, stateTextFor (project));
    EXPECT_EQ (processor.getProjectCopy().identityName, "Golden Koi 0a1b");
}

// Null data, or a size of zero or below, is ignored: the saved state, the undo history and the
// unwritten flag all stay as they were.
TEST_F (ProcessorHostState, ignoresAnEmptyStateCall)
{
    startFrom (makeProject ({ "Intro", "Verse" }));
    ASSERT_TRUE (processor.replaceProject (withLouderFirstNote (processor.getProjectCopy()), true).wasOk());
    const auto before = stateOf (processor);
    // A real byte paired with sizes 0 and -1, so a valid pointer alone does not make the call
    // count.
    const char byte = '{';

    processor.setStateInformation (nullptr, 0);
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (&byte, 0);
    processor.setStateInformation (&byte, -1);

    EXPECT_EQ (stateOf (processor), before);
    EXPECT_TRUE (processor.undoManager.canUndo());
    EXPECT_TRUE (processor.hasUnwrittenProjectChanges());
}

// Host state that cannot be read leaves the instance as it was and is handed back unchanged, so the
// host's next save keeps the user's song data; the first edit after it saves the project again.
TEST_F (ProcessorHostState, keepsUnreadableStateAsItCameUntilTheNextEdit)
{
    // Each malformed variant starts from a valid project and breaks it one way: an extra property,
    // a removed property, channel 17, or a string where a number belongs.
    const auto valid = stateTextFor (makeProject ({ "Intro", "Verse" }));
    auto unknownKey = Tessary::ProjectCodec::toVar (makeProject ({ "Intro" }));
    unknownKey.getDynamicObject()->setProperty ("colour", "blue");
    auto missingKey = Tessary::ProjectCodec::toVar (makeProject ({ "Intro" }));
    missingKey.getDynamicObject()->removeProperty ("sections");
    auto outOfRange = makeProject ({ "Intro" });
    outOfRange.midiChannel = 17;
    auto wrongType = Tessary::ProjectCodec::toVar (makeProject ({ "Intro" }));
    wrongType.getDynamicObject()->setProperty ("midiChannel", "one");

    const auto oneLine = [] (const juce::var& v)
    {
        return Tessary::JsonFormatter::toString (v, Tessary::JsonFormatter::Spacing::singleLine);
    };

    // Ten bytes: a JSON object whose string value holds two bytes that are never valid in UTF-8.
    juce::MemoryBlock invalidUtf8;
    invalidUtf8.append ("{\"a\":\"\xff\xfe\"}", 10);

    // The cases cover bytes that are not JSON, JSON that is not a project object, project objects
    // that are rejected, and extremes of depth and size, such as 100000 open brackets.
    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "truncated", juce::MemoryBlock (valid.toRawUTF8(), (size_t) valid.getNumBytesAsUTF8() / 2) },
        { "not JSON", juce::MemoryBlock ("Tessary", 7) },
        { "an array", juce::MemoryBlock ("[1,2,3]", 7) },
        { "a string", juce::MemoryBlock ("\"text\"", 6) },
        { "a number", juce::MemoryBlock ("42", 2) },
        { "null", juce::MemoryBlock ("null", 4) },
        { "an empty object", juce::MemoryBlock ("{}", 2) },
        { "an unknown key", juce::MemoryBlock (oneLine (unknownKey).toRawUTF8(), (size_t) oneLine (unknownKey).getNumBytesAsUTF8()) },
        { "a missing key", juce::MemoryBlock (oneLine (missingKey).toRawUTF8(), (size_t) oneLine (missingKey).getNumBytesAsUTF8()) },
        { "a value of the wrong type", juce::MemoryBlock (oneLine (wrongType).toRawUTF8(), (size_t) oneLine (wrongType).getNumBytesAsUTF8()) },
        { "a value out of range", juce::MemoryBlock (stateTextFor (outOfRange).toRawUTF8(), (size_t) stateTextFor (outOfRange).getNumBytesAsUTF8()) },
        { "an oversized Section", juce::MemoryBlock (stateTextFor (withOversizedSection (makeProject ({ "Intro" }))).toRawUTF8(),
                                                     (size_t) stateTextFor (withOversizedSection (makeProject ({ "Intro" }))).getNumBytesAsUTF8()) },
        { "invalid UTF-8", invalidUtf8 },
        { "deeply nested", juce::MemoryBlock (juce::String::repeatedString ("[", 100000).toRawUTF8(), 100000) },
        { "oversized", [&] { juce::MemoryBlock b; b.append (valid.toRawUTF8(), (size_t) valid.getNumBytesAsUTF8() - 1);
                             // The oversized case keeps the valid text without its closing brace,
                             // pads it with 20 runs of 1 << 20 spaces (about 20 MiB), then closes
                             // it again. Only its size sets it apart from a valid state.
                             const juce::String blanks = juce::String::repeatedString (" ", 1 << 20);
                             for (int i = 0; i < 20; ++i) b.append (blanks.toRawUTF8(), (size_t) blanks.length());
                             b.append ("}", 1); return b; }() },
    };

    for (const auto& [what, blob] : cases)
    {
        SCOPED_TRACE (what);
        startFrom (makeProject ({ "Intro", "Verse", "Outro" }, 1));
        const auto written = processor.getProjectCopy();
        // Each case begins with an unwritten undoable edit. The checks can then show that the
        // restore changed neither the project, the edit history nor the baseline.
        ASSERT_TRUE (processor.replaceProject (withLouderFirstNote (written), true).wasOk());
        const auto projectBefore = currentJson (processor);
        // Clears the counted notifications so the zero counts below refer to the restore alone.
        forgetNotifications();

        processor.setStateInformation (blob.getData(), (int) blob.getSize());

        EXPECT_EQ (currentJson (processor), projectBefore);
        EXPECT_TRUE (processor.hasUnwrittenProjectChanges());
        EXPECT_TRUE (processor.undoManager.canUndo());
        EXPECT_FALSE (processor.releaseNotesRequested.load());
        EXPECT_EQ (host.parameterInfoChanges, 0);
        EXPECT_EQ (deliveredChangeMessages(), 0);
        // MemoryBlock equality compares both the size and every byte, so even the 20 MiB padding
        // must come back intact.
        EXPECT_TRUE (stateOf (processor) == blob);
        EXPECT_TRUE (stateOf (processor) == blob);   // for every save until an edit

        // Choosing a Section is the edit that ends the hand-back. The next save is the processor's
        // own project again, with the baseline that was written before the rejected restore.
        ASSERT_TRUE (processor.setActiveSectionIndex (2, false).wasOk());
        EXPECT_EQ (stateTextOf (processor), stateTextFor (processor.getProjectCopy(), &written));
    }
}

// Unreadable state that was kept is replaced by a later readable restore. An undo made after a
// newer rejected restore also brings back the processor's own state.
TEST_F (ProcessorHostState, replacesKeptUnreadableStateWithTheNextReadableOne)
{
    startFrom (makeProject ({ "Intro" }));
    // A JSON object cut short is unreadable, so the next save hands these exact characters back.
    restore (processor, juce::String ("{\"version\":"));
    ASSERT_EQ (stateTextOf (processor), "{\"version\":");

    const auto incoming = makeProject ({ "A", "B" }, 1);
    restore (processor, stateTextFor (incoming));
    EXPECT_EQ (stateTextOf (processor), stateTextFor (incoming));

    // Undo and redo are edits too: they end the hand-back as well.
    ASSERT_TRUE (processor.replaceProject (withLouderFirstNote (incoming), true).wasOk());
    restore (processor, juce::String ("[]"));
    ASSERT_EQ (stateTextOf (processor), "[]");
    // Undo returns to the incoming project, which equals the baseline. The saved text therefore
    // has no editBaseline, and the "[]" handed back is gone.
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_EQ (stateTextOf (processor), stateTextFor (incoming));
}

} // namespace

namespace
{
// A strict host sets the parameter, saves at once (no block in between) and restores into a new
// instance: the choice comes back, as a Section or as Auto-Advance.
TEST_F (ProcessorHostState, keepsTheHostsParameterChoiceThroughSaveAndRestore)
{
    // Each case gives the host's parameter value, whether the project itself auto-advances, and
    // the Section and Auto-Advance state the restored instance must show.
    struct Case { bool projectAdvances; float value; int activeSection; bool autoAdvance; };
    // With three Sections: 1/3 picks Section 1; 1.0 picks Auto-Advance while the project keeps
    // Section 0; and 2/3 picks Section 2 even in a project that already advances.
    const Case cases[] = { { false, 1.0f / 3.0f, 1, false }, { false, 1.0f, 0, true }, { true, 2.0f / 3.0f, 2, false } };

    for (const auto& c : cases)
    {
        auto project = makeProject ({ "Intro", "Verse", "Outro" });

        if (c.projectAdvances)
            project.sectionPlaybackMode = Tessary::SectionPlaybackMode::advanceSections;

        startFrom (project);
        // stateOf follows at once with no processBlock in between, so the saved state must already
        // carry the host's choice.
        processor.sectionParameter->setValueNotifyingHost (c.value);
        const auto saved = stateOf (processor);

        TessaryAudioProcessor fresh;
        restore (fresh, saved);

        EXPECT_FLOAT_EQ (fresh.sectionParameter->getValue(), c.value) << c.value;
        EXPECT_EQ (fresh.isAutoAdvanceParameterSelected(), c.autoAdvance) << c.value;
        EXPECT_EQ (fresh.getProjectCopy().activeSectionIndex, c.activeSection) << c.value;
        // A parameter choice, even Auto-Advance on a looping project, restores with nothing
        // unwritten.
        EXPECT_FALSE (fresh.hasUnwrittenProjectChanges()) << c.value;
    }
}
} // namespace
