#pragma once

#include "editor/TessaryTheme.h"
#include "kit/EditorScaling.h"
#include "kit/HelpDialog.h"
#include "kit/PopupMenuPlacement.h"
#include "kit/WelcomeDialog.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class TessaryAudioProcessor;

/** The plug-in's editor window. */
class TessaryAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit TessaryAudioProcessorEditor (TessaryAudioProcessor& processor);
    ~TessaryAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    /** Lays the content out in logical pixels inside the scaled content wrapper. */
    void layoutContent();

    /** The Help button's action: fills the help overlay with the current values and shows it. */
    void openHelpOverlay();

    /** The product's "Help & Privacy" dialog. */
    class HelpOverlay : public halvern::HelpDialog
    {
    public:
        HelpOverlay();
    };

private:
    /** Holds all content at the logical size; the editor scales it as a whole. */
    class ContentWrapper : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override;
        void resized() override;

        TessaryAudioProcessorEditor* owner = nullptr;
    };

    /** The bottom-right resize corner, in the editor's own pixels; a double click returns to the
        default scale and keeps the logical size. */
    class ScaleResetCorner : public juce::ResizableCornerComponent
    {
    public:
        explicit ScaleResetCorner (TessaryAudioProcessorEditor& editor);

        void mouseDoubleClick (const juce::MouseEvent& event) override;

        TessaryAudioProcessorEditor* owner;
    };

    /** True while a dialog covers the editor or text is being typed: shortcuts then do nothing. */
    bool areKeyCommandsBlocked() const;

    TessaryAudioProcessor& tessaryProcessor;
    TessaryTheme::LookAndFeel themeLookAndFeel;
    halvern::PopupMenuPlacement::Host popupHost;
    std::unique_ptr<HelpOverlay> helpOverlay;
    std::unique_ptr<halvern::WelcomeDialog> welcomeDialog;
    juce::TextButton helpButton { "?" };
    juce::Rectangle<int> statusBarBounds;
    ContentWrapper contentWrapper;
    std::unique_ptr<ScaleResetCorner> scaleResetCorner;
    std::unique_ptr<halvern::EditorScaling> editorScaling;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessaryAudioProcessorEditor)
};
