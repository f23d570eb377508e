// The framework's display and its lock are declared only together with the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "kit/FrameworkDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace halvern
{

namespace
{

void changeNow (void (*change) (_XDisplay*))
{
    auto* display = FrameworkDisplay::get();

    if (display == nullptr)
        return;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    change (display);
}

} // namespace

_XDisplay* FrameworkDisplay::get()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

void* FrameworkDisplay::findXlibFunction (const char* name)
{
    auto* xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);

    if (xlib == nullptr)
        return nullptr;

    // The framework keeps the library loaded for as long as its display is open.
    auto* function = dlsym (xlib, name);
    dlclose (xlib);
    return function;
}

void FrameworkDisplay::changeOnMessageThread (void (*change) (_XDisplay*))
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr)
        return;

    if (messageManager->isThisTheMessageThread())
        changeNow (change);
    else
        juce::MessageManager::callAsync ([change] { changeNow (change); });
}

} // namespace halvern
