#pragma once

#include "EditorTestFixture.h"

#include "core/ProjectCodec.h"

#include <functional>
#include <vector>

namespace TessaryTest
{

/** An editor opened on a project the test shapes first, with an empty undo history, and readers of
    what the processor then holds. */
class ProjectEditorFixture : public EditorFixture
{
protected:
    /** Changes the processor's project without an undo step, forgets the history and opens the
        editor on the active Section's Pattern at editedIndex. */
    TessaryAudioProcessorEditor& openOnProject (const std::function<void (Tessary::Project&)>& change, int editedIndex = 0)
    {
        auto project = processor->getProjectCopy();
        change (project);
        EXPECT_TRUE (processor->replaceProject (project, false).wasOk());
        processor->undoManager.clearUndoHistory();

        auto& opened = openEditor();
        opened.selectedPatternIndex = editedIndex;
        opened.syncFromProject();
        settle();
        return opened;
    }

    /** The active Section holds the given Patterns. */
    TessaryAudioProcessorEditor& openOnSequence (std::vector<Tessary::Performance> patterns, int editedIndex = 0)
    {
        return openOnProject ([&patterns] (Tessary::Project& project)
        {
            project.sections[0].sequence = std::move (patterns);
            project.activeSectionIndex = 0;
        }, editedIndex);
    }

    std::vector<Tessary::Performance> activeSequence() const
    {
        return processor->getProjectCopy().getActiveSection()->sequence;
    }

    juce::String projectJson() const
    {
        return Tessary::ProjectCodec::toJson (processor->getProjectCopy());
    }
};

} // namespace TessaryTest
