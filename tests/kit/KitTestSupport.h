#pragma once

#include "support/MessageLoop.h"
#include "support/ScreenshotFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace halvern::testing
{

/** Runs the message loop for the given time (timers, asynchronous clicks). */
inline void dispatchFor (int milliseconds)
{
    TessaryTest::runMessagesFor (milliseconds);
}

/** Clicks a button the way the framework does, and lets the click arrive: the click is a posted
    message, so a message posted after it has run once the click has. */
inline void click (juce::Button& button)
{
    button.triggerClick();

    auto arrived = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([arrived] { *arrived = true; });
    TessaryTest::runMessagesUntil ([arrived] { return *arrived; });
    dispatchFor (30);
}

/** The first child (at any depth) of the given type that matches. */
template <typename ComponentType>
ComponentType* findChild (juce::Component& parent, const std::function<bool (ComponentType&)>& matches = nullptr)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* typed = dynamic_cast<ComponentType*> (child))
            if (matches == nullptr || matches (*typed))
                return typed;

        if (auto* nested = findChild<ComponentType> (*child, matches))
            return nested;
    }

    return nullptr;
}

inline juce::Button* findButton (juce::Component& parent, const juce::String& text)
{
    return findChild<juce::Button> (parent, [&text] (juce::Button& b) { return b.getButtonText() == text || b.getName() == text; });
}

/** A button clicked through triggerClick shows itself pressed until its timer lets go, 100 ms
    after it was next painted: longer on a busy machine. Held by no mouse, that is such a flash. */
inline bool showsAClickFlash (juce::Component& component)
{
    if (auto* button = dynamic_cast<juce::Button*> (&component);
        button != nullptr && button->isShowing() && button->getState() == juce::Button::buttonDown && ! button->isMouseButtonDown())
        return true;

    for (auto* child : component.getChildren())
        if (showsAClickFlash (*child))
            return true;

    return false;
}

/** What a person sees of the component at 100 %: its snapshot over an opaque editor-like
    background, so a translucent scrim looks as it does in use. Waits for clicked buttons to let go
    first, as a person's eye would. */
inline juce::Image screenshotImage (juce::Component& component)
{
    TessaryTest::runMessagesUntil ([&component] { return ! showsAClickFlash (component); });
    const auto snapshot = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    juce::Image image (juce::Image::ARGB, juce::jmax (1, snapshot.getWidth()), juce::jmax (1, snapshot.getHeight()), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff1d1f24));
        g.drawImageAt (snapshot, 0, 0);
    }
    return image;
}

/** Writes the picture as a PNG in the screenshot folder for a person to look at; the file. */
inline juce::File writeScreenshot (const juce::Image& image, const juce::String& name)
{
    const auto file = TessaryTest::screenshotFolder().getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (image, stream);
    return file;
}

/** Saves a snapshot of the component at 100 % for a person to look at; the file's path. */
inline juce::File saveScreenshot (juce::Component& component, const juce::String& name)
{
    return writeScreenshot (screenshotImage (component), name);
}

/** Saves the snapshot like saveScreenshot and returns the picture, so a test can check what it
    shows. */
inline juce::Image takeScreenshot (juce::Component& component, const juce::String& name)
{
    auto image = screenshotImage (component);
    writeScreenshot (image, name);
    return image;
}

} // namespace halvern::testing
