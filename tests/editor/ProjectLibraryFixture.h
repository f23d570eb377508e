#pragma once

#include "EditorTestFixture.h"

#include "core/ProjectCodec.h"
#include "core/ProjectFile.h"
#include "editor/ProjectFiles.h"

#include <juce_cryptography/juce_cryptography.h>

namespace TessaryTest
{

/** An editor on the display over a processor in its own home, with helpers for the projects
    folder and for edits of the project. */
class ProjectLibraryFixture : public EditorFixture
{
protected:
    ProjectLibraryFixture()
    {
        openEditor();
        editor->setTopLeftPosition (20, 20);
        editor->addToDesktop (0);
        editor->setVisible (true);
        settle();
    }

    ~ProjectLibraryFixture() override
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
    }

    juce::File folder() const                   { return editor->getProjectDirectory(); }
    juce::String json() const                   { return Tessary::ProjectCodec::toJson (processor->getProjectCopy()); }
    Tessary::Project project() const            { return processor->getProjectCopy(); }

    /** An undoable edit, as the editor's controls make one. */
    void rename (const juce::String& instanceName)
    {
        auto copy = project();
        copy.identityName = instanceName;
        ASSERT_TRUE (processor->replaceProject (copy, true).wasOk());
    }

    /** Saves the current project under the name through the library's Save, confirming an
        overwrite when one is asked. */
    void saveAs (const juce::String& name, const juce::String& description = {})
    {
        editor->saveProjectToLibrary (name, description);

        if (editor->libraryOverlay->confirmationActive)
            editor->libraryOverlay->handleConfirm();
    }

    juce::File fileOf (const juce::String& name) const
    {
        return Tessary::ProjectFiles::fileForProjectName (folder(), name);
    }

    juce::String namesInFolder() const
    {
        juce::StringArray names;

        for (const auto& file : folder().findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
            names.add (file.getFileName());

        names.sort (false);
        return names.joinIntoString ("|");
    }

    /** Hidden files left in the folder (half-written saves). */
    int hiddenFilesInFolder() const
    {
        int count = 0;

        for (const auto& file : folder().findChildFiles (juce::File::findFilesAndDirectories, false))
            count += file.getFileName().startsWithChar ('.') ? 1 : 0;

        return count;
    }

    static juce::String bytesOf (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return data.toString();
    }

    juce::String statusLabelText() const        { return editor->libraryOverlay->statusLabel.getText(); }
    juce::Colour statusLabelColour() const
    {
        return editor->libraryOverlay->statusLabel.findColour (juce::Label::textColourId);
    }
};

} // namespace TessaryTest
