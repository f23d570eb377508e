#pragma once

#include "CanvasMouse.h"
#include "EditorTestFixture.h"
#include "TestNotes.h"

#include <vector>

namespace TessaryTest
{

/** An editor over a processor whose first Pattern is a small known one (two voices, 4 beats,
    eighth grid), with an empty undo history, and helpers to read back what the processor holds. */
class PatternEditorFixture : public EditorFixture
{
protected:
    static Tessary::Performance makePattern (std::vector<Tessary::NoteEvent> notes, double length = 4.0)
    {
        Tessary::Performance pattern;
        pattern.name = "Test Pattern";
        pattern.category = "Tests";
        pattern.lengthBeats = length;
        pattern.quantization = Tessary::Quantization::eighth;
        pattern.voices = { { 0, "Voice 1" }, { 1, "Voice 2" } };
        pattern.notes = std::move (notes);
        return pattern;
    }

    /** Puts the Pattern and the pitch source into the project, forgets the history and opens
        the editor on it. */
    TessaryAudioProcessorEditor& openOn (const Tessary::Performance& pattern,
                                         Tessary::PitchSourceMode pitchSource = Tessary::PitchSourceMode::chordInput)
    {
        auto project = processor->getProjectCopy();
        project.pitchSource = pitchSource;
        project.scale = { 0, "Major" };
        project.sections[(size_t) project.getActiveSectionIndex()].sequence[0] = pattern;
        EXPECT_TRUE (processor->replaceProject (project, false).wasOk());
        processor->undoManager.clearUndoHistory();

        auto& opened = openEditor();
        settle();
        return opened;
    }

    Tessary::Performance heldPattern() const
    {
        const auto project = processor->getProjectCopy();
        return project.getActiveSection()->sequence[0];
    }

    int undoSteps() const { return processor->undoManager.getUndoDescriptions().size(); }

    TessaryAudioProcessorEditor::TimelineCanvas& canvas() const { return editor->timelineCanvas; }

    CanvasMouse mouse() const { return CanvasMouse (editor->timelineCanvas); }

    /** Lets a timer tick show the status line and returns its text. */
    juce::String statusLine()
    {
        settle (80);
        return editor->statusLabel.getText();
    }
};

} // namespace TessaryTest
