// The framework looks up the window-manager atoms (WM_PROTOCOLS and friends) without creating
// them and then sets a window property under WM_PROTOCOLS unconditionally. On a bare Xvfb, where
// no window manager ever created those atoms, the first desktop window therefore dies of a
// BadAtom error. Before any test runs, this creates the atoms the way a window manager would and
// keeps that connection open, since the server forgets its atoms when its last client leaves.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

namespace
{

class WindowManagerAtoms : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return;

        library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (library == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        using Sync = int (*) (void*, int);

        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (library, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (dlsym (library, "XInternAtom"));
        auto sync = reinterpret_cast<Sync> (dlsym (library, "XSync"));
        closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (library, "XCloseDisplay"));

        if (openDisplay == nullptr || internAtom == nullptr || sync == nullptr || closeDisplay == nullptr)
            return;

        display = openDisplay (nullptr);

        if (display == nullptr)
            return;

        // The window-type and state atoms too: a window manager started later by a test (openbox)
        // creates them along with _KDE_NET_WM_WINDOW_TYPE_OVERRIDE, and the framework then writes
        // the window type under the atom it found missing at start, which dies the same way.
        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                            "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                            "_NET_WM_STATE_HIDDEN" })
            internAtom (display, name, 0);

        sync (display, 0);
    }

    void TearDown() override
    {
        if (display != nullptr)
            closeDisplay (display);

        display = nullptr;
    }

private:
    using CloseDisplay = int (*) (void*);

    void* library = nullptr;
    void* display = nullptr;
    CloseDisplay closeDisplay = nullptr;
};

[[maybe_unused]] auto* const windowManagerAtoms = ::testing::AddGlobalTestEnvironment (new WindowManagerAtoms());

} // namespace
