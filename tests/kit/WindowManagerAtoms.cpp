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

        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                            "WM_CHANGE_STATE", "WM_STATE" })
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
