/*
 * Builds a small editor that lays out the scaling kit the way the plug-in's editor does, plus two
 * scoped helpers for tests. The Content child holds every control at the logical size and is drawn
 * at the current scale through an affine transform, while the popup Host and the reset corner stay
 * in unscaled editor coordinates above it. Each editor resize adopts the size through
 * EditorScaling, applies the transform, and lays out the content again, and Content's own resize
 * calls back into that layout. ScopedUserResizing swaps EditorScaling's isUserResizing callback
 * for its lifetime, and ScopedOnDesktop shows a component in a desktop window and pumps messages
 * around adding and removing it.
 */
#pragma once

#include "kit/EditorScaling.h"
#include "kit/PopupMenuPlacement.h"
#include "support/MessageLoop.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace halvern::testing
{

using TessaryTest::runMessagesUntil;
using TessaryTest::runMessagesFor;

/** A small editor that installs the kit the way the plug-in's editor does: a menu Host as a
    direct child, the content at the logical size in a scaled wrapper holding the scale button in
    its status bar, and a resize corner whose double click resets the scale. */
class ScalableTestEditor : public juce::Component
{
public:
    static EditorScalingConfig smallConfig()
    {
        return { 480, 300, 0.75, 2.0, 1.0, true, 400, 250, 800, 500 };
    }

    /** The screen's room for the editor is unlimited unless given. */
    explicit ScalableTestEditor (EditorScalingConfig config = smallConfig(), EditorScalingPolicy::Room room = {})
    {
        // The destructor sets this back to nullptr so the editor never refers to the member
        // look-and-feel while members are being torn down.
        setLookAndFeel (&lookAndFeel);

        // Clicks pass through the host itself but reach its children, and always-on-top keeps it
        // above the scaled content.
        popupHost.setInterceptsMouseClicks (false, true);
        popupHost.setAlwaysOnTop (true);
        addAndMakeVisible (popupHost);

        // Until owner is set, Content's paint and resized do nothing, so the controls added below
        // cannot trigger layout early.
        content.owner = this;
        addAndMakeVisible (content);

        title.setText ("Scaled test editor", juce::dontSendNotification);
        title.setFont (juce::Font (22.0f, juce::Font::bold));
        content.addAndMakeVisible (title);

        for (auto* name : { "Major", "Minor", "Dorian", "Lydian" })
            modeBox.addItem (name, modeBox.getNumItems() + 1);

        modeBox.setSelectedId (2, juce::dontSendNotification);
        content.addAndMakeVisible (modeBox);
        content.addAndMakeVisible (topButton);
        content.addAndMakeVisible (bottomButton);

        dial.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        dial.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 20);
        dial.setValue (0.35, juce::dontSendNotification);
        content.addAndMakeVisible (dial);

        // Scaling is created only after the content's children exist; until then resized returns
        // early, so nothing calls through a null pointer.
        scaling = std::make_unique<EditorScaling> (*this, constrainer, "HALVERN/Tessary", config);
        // The room is captured by value, so the callback returns the same Room for the editor's
        // whole life.
        scaling->screenRoom = [room] { return room; };
        content.addAndMakeVisible (*scaling);

        corner = std::make_unique<ResetCorner> (*this);
        addAndMakeVisible (*corner);

        // Attaching comes last, once the content, the scale button and the corner all exist.
        scaling->attachToEditor();
    }

    ~ScalableTestEditor() override
    {
        setLookAndFeel (nullptr);
        // After this, resized and parentSizeChanged see a null pointer and do nothing during the
        // rest of destruction.
        scaling.reset();
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
    }

    void resized() override
    {
        if (scaling == nullptr)
            return;

        // Content keeps its logical size and the transform maps it onto the editor, so a logical
        // 480 by 300 at scale 1.5 covers 720 by 450 pixels.
        scaling->adoptEditorSize();
        content.setTransform (juce::AffineTransform::scale ((float) scaling->getCurrentScale()));
        content.setBounds (0, 0, scaling->getLogicalWidth(), scaling->getLogicalHeight());

        if (corner != nullptr)
        {
            // The 18-pixel corner is in unscaled editor pixels, so its size does not change with
            // the scale, and toFront keeps it above the content without taking focus.
            corner->setBounds (getWidth() - 18, getHeight() - 18, 18, 18);
            corner->toFront (false);
        }

        // Called here as well because content.setBounds does not resize the content when only the
        // scale changes, while the corner clearance below still depends on it.
        layoutContent();
    }

    void parentSizeChanged() override
    {
        if (scaling != nullptr)
            scaling->coverParent();
    }

    void layoutContent()
    {
        auto area = content.getLocalBounds().reduced (10);
        // Kept as a member so Content::paint can draw the bar behind the scale button.
        statusBar = area.removeFromBottom (28);

        title.setBounds (area.removeFromTop (32));
        area.removeFromTop (8);
        const auto row = area.removeFromTop (24);
        topButton.setBounds (row.getX() + 100, row.getY(), 120, 24);
        modeBox.setBounds (row.getX() + 250, row.getY(), 140, 24);
        dial.setBounds (area.withSizeKeepingCentre (100, 100));
        bottomButton.setBounds (area.getX() + 240, area.getBottom() - 30, 120, 24);

        if (scaling != nullptr)
        {
            scaling->setTextOnly (true);
            const auto status = statusBar.reduced (12, 2);
            // Maps the editor x that lies 24 pixels left of its right edge into content
            // coordinates, keeping the button clear of the unscaled corner at any scale. For
            // example, 960 wide at scale 2 gives 936 / 2 = 468.
            const auto cornerClearance = content.getLocalPoint (this, juce::Point<int> (getWidth() - 24, 0)).getX();
            const auto right = juce::jmin (status.getRight(), cornerClearance);
            // The button is at most 78 wide and right-aligned at right; when the bar leaves less
            // room it narrows, down to 0, never negative.
            const auto width = juce::jmin (78, juce::jmax (0, right - status.getX()));
            scaling->setBounds (right - width, status.getY(), width, status.getHeight());
        }
    }

    class Content : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override
        {
            if (owner == nullptr)
                return;

            g.setColour (juce::Colours::white.withAlpha (0.08f));
            g.fillRoundedRectangle (owner->statusBar.toFloat().reduced (0.5f), 6.0f);
            g.setColour (juce::Colours::white.withAlpha (0.3f));
            g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (4.5f), 8.0f, 1.0f);
        }

        void resized() override
        {
            // Any resize of the content, including the one from the editor's resized, re-runs the
            // owner's layout.
            if (owner != nullptr)
                owner->layoutContent();
        }

        ScalableTestEditor* owner = nullptr;
    };

    class ResetCorner : public juce::ResizableCornerComponent
    {
    public:
        // Drags resize the editor through the editor's own constrainer.
        explicit ResetCorner (ScalableTestEditor& editorToResize)
            : juce::ResizableCornerComponent (&editorToResize, &editorToResize.constrainer), owner (editorToResize)
        {
        }

        void mouseDoubleClick (const juce::MouseEvent&) override
        {
            if (owner.scaling != nullptr)
                owner.scaling->applyScale (owner.scaling->getDefaultScale());
        }

        ScalableTestEditor& owner;
    };

    // Declared before corner, which keeps a pointer to it.
    juce::ComponentBoundsConstrainer constrainer;
    // Declared before the child components, so it is destroyed after them.
    PopupMenuPlacement::LookAndFeel<juce::LookAndFeel_V4> lookAndFeel;
    PopupMenuPlacement::Host popupHost;
    juce::Rectangle<int> statusBar;
    Content content;
    juce::Label title;
    juce::ComboBox modeBox;
    juce::TextButton topButton { "Top" };
    juce::TextButton bottomButton { "Bottom" };
    juce::Slider dial;
    std::unique_ptr<ResetCorner> corner;
    std::unique_ptr<EditorScaling> scaling;
};

/** The user resizes the editor (drags its corner or the host window's edge) for the object's
    life: the sizes the editor gets meanwhile are the user's. */
class ScopedUserResizing
{
public:
    // The previous callback is saved before the one that always answers true is installed, and the
    // destructor puts it back; being non-copyable, each object restores it once.
    explicit ScopedUserResizing (EditorScaling& scalingToTell)
        : scaling (scalingToTell), previous (scaling.isUserResizing)
    {
        scaling.isUserResizing = [] { return true; };
    }

    ~ScopedUserResizing()
    {
        scaling.isUserResizing = previous;
    }

private:
    EditorScaling& scaling;
    std::function<bool()> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedUserResizing)
};

/** Puts a component on the (virtual) display for the object's life. */
class ScopedOnDesktop
{
public:
    ScopedOnDesktop (juce::Component& componentToShow, juce::Point<int> position)
        : component (componentToShow)
    {
        // The position is set before the window is created, and the messages that follow are run
        // before the test goes on.
        component.setTopLeftPosition (position);
        component.addToDesktop (0);
        component.setVisible (true);
        runMessagesFor (50);
    }

    ~ScopedOnDesktop()
    {
        // Open menus are dismissed and their messages handled before the window goes away.
        juce::PopupMenu::dismissAllActiveMenus();
        runMessagesFor (30);
        component.removeFromDesktop();
    }

private:
    juce::Component& component;

    JUCE_DECLARE_NON_COPYABLE (ScopedOnDesktop)
};

} // namespace halvern::testing
