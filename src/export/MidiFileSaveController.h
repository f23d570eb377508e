#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace halvern
{

/** Saves bytes that are already prepared (a MIDI file in memory) to a file the user chooses: the
    suggested name, the checks on the chosen path, the overwrite question, the write through a
    hidden temporary file beside the target and one completion report. The user interface is left
    to a Backend; without a usable one the save window of this platform is used, with the export
    history.

    One save at a time, message thread only. Every chooser and answer callback is single-use and
    ignored once the save it belongs to has moved on, been cancelled or lost its owner component;
    an abandoned save never reports. */
class MidiFileSaveController
{
public:
    struct Result
    {
        enum Status : int
        {
            Saved = 0,
            Cancelled = 1,
            Failed = 2
        };

        Status status = Cancelled;
        juce::File file;      // the destination; empty when none was chosen
        juce::String error;   // empty unless Failed

        /** The text the caller shows: empty for a cancelled save. */
        juce::String message (const juce::String& subject) const;
    };

    /** The title and colours the caller hands to the chooser. */
    struct Presentation
    {
        juce::String title;
        juce::Colour windowColour        { 0xff181926 };
        juce::Colour headerColour        { 0xff1e2030 };
        juce::Colour surfaceColour       { 0xff24273a };
        juce::Colour textColour          { 0xffcad3f5 };
        juce::Colour secondaryTextColour { 0xffa5adcb };
        juce::Colour outlineColour       { 0xff5b6078 };
        juce::Colour accentColour        { 0xff8bd5ca };
        juce::Colour errorColour         { 0xffed8796 };
        juce::Colour fieldColour         { 0xff1e2030 };
        juce::Colour primaryButtonColour { 0xff24273a };
        juce::Colour primaryTextColour   { 0xff8bd5ca };
    };

    /** The user-interface hooks. A chooser cancels by calling its selection callback with an
        empty file. */
    struct Backend
    {
        using Selection = std::function<void (juce::File)>;

        std::function<void (juce::Component& owner, const juce::File& defaultFile, const juce::String& title, Selection onSelect)> chooseFile;
        std::function<void (juce::Component& owner, const juce::File& file, std::function<void (bool)> onAnswer)> confirmOverwrite;
        std::function<void()> closeChooser;
        std::function<void (juce::Component& owner, const juce::File& defaultFile, const Presentation&, Selection onSelect)> presentChooser;
        std::function<void (const Result&, Selection onSelect)> rechoose;
        std::function<juce::File()> getInitialDirectory;
        std::function<void (const juce::File&)> onSaved;
    };

    explicit MidiFileSaveController (Backend backend = {});
    ~MidiFileSaveController();

    void save (juce::Component& owner, juce::MemoryBlock data, const juce::String& suggestedName,
               const juce::String& subject, Presentation presentation, std::function<void (Result)> onComplete);

    void save (juce::Component& owner, juce::MemoryBlock data, const juce::String& suggestedName,
               const juce::String& subject, std::function<void (Result)> onComplete);

    /** Abandons the running save silently: its chooser closes and it never reports. */
    void cancel();

    struct State;

private:
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (MidiFileSaveController)
};

} // namespace halvern
