// Before the X headers, whose None and Bool would replace names of its own.
#include <gtest/gtest.h>

// The framework's display and its X11 functions are declared only together with the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "kit/FrameworkDisplayErrorFilter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace
{

std::vector<XErrorEvent> errorsHandled;

int recordError (::Display*, XErrorEvent* error)
{
    errorsHandled.push_back (*error);
    return 0;
}

/** A process error handler that counts instead of ending the test program, for this test only. */
class ScopedRecordingErrorHandler
{
public:
    ScopedRecordingErrorHandler() : previous (juce::X11Symbols::getInstance()->xSetErrorHandler (recordError)) {}
    ~ScopedRecordingErrorHandler() { juce::X11Symbols::getInstance()->xSetErrorHandler (previous); }

    static XErrorHandler current()
    {
        auto* x = juce::X11Symbols::getInstance();
        const auto installed = x->xSetErrorHandler (recordError);
        x->xSetErrorHandler (installed);
        return installed;
    }

private:
    XErrorHandler previous;
};

/** A connection of the test's own, beside the framework's. */
struct PlainConnection
{
    PlainConnection() : display (juce::X11Symbols::getInstance()->xOpenDisplay (nullptr)) {}
    ~PlainConnection() { if (display != nullptr) juce::X11Symbols::getInstance()->xCloseDisplay (display); }

    ::Display* const display;
};

// Errors that other programs cause in the framework's requests are dropped on its display, and
// only there; the process's handler still gets those of extension requests (the framework's own
// check of shared memory waits for one) and those no other program can cause, and it stays the
// process's handler.
TEST (FrameworkDisplayErrorFilter, DropsOnlyWhatOtherProgramsCauseOnTheFrameworksDisplay)
{
    auto* frameworkDisplay = juce::XWindowSystem::getInstance()->getDisplay();

    if (frameworkDisplay == nullptr)
        GTEST_SKIP() << "needs an X display";

    auto* x = juce::X11Symbols::getInstance();
    PlainConnection plain;
    ASSERT_NE (plain.display, nullptr);

    const ::Window neverMade = 0x1fffff0;
    const Atom neverInterned = 0x1ffffff0;
    const auto rootOf = [x] (::Display* display) { return x->xRootWindow (display, x->xDefaultScreen (display)); };

    ScopedRecordingErrorHandler handler;
    // Once for the processor, once for its editor: the second install must not chain to itself.
    halvern::FrameworkDisplayErrorFilter::install();
    halvern::FrameworkDisplayErrorFilter::install();
    EXPECT_EQ (ScopedRecordingErrorHandler::current(), &recordError);

    int major = 0, minor = 0;
    Bool sharedPixmaps = False;
    const auto hasSharedMemory = x->xShmQueryVersion (frameworkDisplay, &major, &minor, &sharedPixmaps) != 0;

    struct Case
    {
        const char* what;
        std::function<void (::Display*)> provoke;
        unsigned char code;
        bool reachesHandler;   // on the framework's display
    };

    const std::vector<Case> cases {
        { "answer into a requestor that never existed", [&] (::Display* display) {
              x->xChangeProperty (display, neverMade, XA_PRIMARY, XA_STRING, 8, PropModeReplace, (const unsigned char*) "x", 1);
          }, BadWindow, false },
        { "answer into a property nobody interned", [&] (::Display* display) {
              x->xChangeProperty (display, rootOf (display), neverInterned, XA_STRING, 8, PropModeReplace, (const unsigned char*) "x", 1);
          }, BadAtom, false },
        { "name of an atom nobody interned, a request with a reply", [&] (::Display* display) {
              if (auto* name = x->xGetAtomName (display, neverInterned))
                  x->xFree (name);
          }, BadAtom, false },
        { "input focus to a window that is not viewable", [&] (::Display* display) {
              XSetWindowAttributes attributes {};
              const auto hidden = x->xCreateWindow (display, rootOf (display), 0, 0, 1, 1, 0, 0, InputOnly, nullptr, 0, &attributes);
              x->xSetInputFocus (display, hidden, RevertToParent, CurrentTime);
              x->xDestroyWindow (display, hidden);
          }, BadMatch, false },
        { "input focus with a revert mode out of range", [&] (::Display* display) {
              x->xSetInputFocus (display, rootOf (display), 9, CurrentTime);
          }, BadValue, false },
        { "a cursor of the framework's own that is not there", [&] (::Display* display) {
              x->xFreeCursor (display, (Cursor) neverMade);
          }, BadCursor, true },
        { "shared memory the server cannot attach, an extension request", [&] (::Display* display) {
              XShmSegmentInfo segment {};
              segment.shmid = -1;
              x->xShmAttach (display, &segment);
          }, BadAccess, true },
    };

    const auto errorCodesFrom = [&] (const Case& c, ::Display* display)
    {
        errorsHandled.clear();
        c.provoke (display);
        x->xSync (display, False);

        std::vector<int> codes;

        for (const auto& error : errorsHandled)
            codes.push_back (error.error_code);

        return codes;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.code == BadAccess && ! hasSharedMemory)
            continue;

        EXPECT_EQ (errorCodesFrom (c, plain.display), std::vector<int> { c.code });
        EXPECT_EQ (errorCodesFrom (c, frameworkDisplay), c.reachesHandler ? std::vector<int> { c.code } : std::vector<int> {});
    }

    EXPECT_EQ (ScopedRecordingErrorHandler::current(), &recordError);
}

} // namespace
