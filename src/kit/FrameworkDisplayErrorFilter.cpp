// The framework's display and its lock are declared only together with the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "kit/FrameworkDisplayErrorFilter.h"

#include "kit/FrameworkDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xproto.h>

#include <array>
#include <atomic>
#include <cstdio>

namespace halvern
{

namespace
{

using WireToError = Bool (*) (::Display*, XErrorEvent*, xError*);
using SetWireToError = WireToError (*) (::Display*, int, WireToError);

// What another program can make the framework's answers and look-ups fail with: a requestor,
// drag source or drawable that is gone, an atom nobody interned, a window that cannot take the
// focus, a property of another format, a value out of range, a grab or selection held elsewhere.
constexpr std::array<int, 7> peerErrors { BadValue, BadWindow, BadPixmap, BadAtom, BadMatch, BadDrawable, BadAccess };

// Major opcodes above it belong to extensions.
constexpr int lastCoreRequest = 127;

// What each filtered error code was converted by before: Xlib's own conversion, in practice.
// Written and read only on the message thread, the one thread the framework uses its display on.
std::array<WireToError, 256> previousConversions {};
std::atomic<bool> reported { false };

Bool dropPeerError (::Display* display, XErrorEvent* error, xError* wire)
{
    if (error->request_code <= lastCoreRequest)
    {
        if (! reported.exchange (true))
            std::fprintf (stderr, "[Halvern X11] ignored X error %d in request %d on the framework's display connection; "
                                  "later ones are not reported\n",
                          (int) error->error_code, (int) error->request_code);

        return False;
    }

    const auto previous = previousConversions[error->error_code];
    return previous != nullptr ? previous (display, error, wire) : True;
}

void dropPeerErrorsOn (::Display* display)
{
    if (const auto setWireToError = reinterpret_cast<SetWireToError> (FrameworkDisplay::findXlibFunction ("XESetWireToError")))
        for (const auto code : peerErrors)
            if (const auto replaced = setWireToError (display, code, dropPeerError); replaced != dropPeerError)
                previousConversions[(size_t) code] = replaced;
}

} // namespace

void FrameworkDisplayErrorFilter::install()
{
    FrameworkDisplay::changeOnMessageThread (dropPeerErrorsOn);
}

} // namespace halvern
