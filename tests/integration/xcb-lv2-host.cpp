// A small LV2 host that loads no libX11: it speaks to the X server through xcb alone, as hosts on
// other toolkits do, so the framework inside the plug-in loads Xlib by itself and unloads it again
// with its last instance. The editor lives in a child window of a top-level window of the host's;
// the host calls the UI's idle about 30 times a second and never the plug-in's run().
//
// usage: tessary_xcb_lv2_host restarts SESSIONS BUNDLE
//        tessary_xcb_lv2_host nesting MAX_DEPTH MOTIONS BUNDLE
//
// restarts: SESSIONS sessions one after the other in this process. Each opens the plug-in and its
//   editor, waits until the editor has painted, gives the editor's window the X input focus and
//   then another top-level window of the host's, idling between; then does so once more, moves the
//   pointer over the editor and closes the editor and the plug-in with no idle between, so that the
//   framework reads a focus-out and asks for a hand-over while it shuts down. After each session
//   libX11 must be gone from the process; its place is then reserved and another library loaded,
//   so that the next session's Xlib lies elsewhere and a pointer kept into the old one crashes.
//   Xlib loads libXcursor for its cursors and never lets it go, and libXcursor holds Xlib in turn:
//   this mode hides libXcursor in a private mount namespace, as on a machine without it (root or a
//   user namespace; status 77 otherwise). One line per session: where libX11 lay, and whether it
//   was unloaded.
// nesting: one session in a host that resizes the editor's window and calls the UI's idle inside
//   the UI's resize request, as some hosts do. MOTIONS pointer motions, sent while the host calls
//   no idle, drag the editor's resize corner one pixel each, widening and heightening; then idle
//   runs until the drag has been handled. Prints the deepest nesting of the resize request and its
//   longest outermost call; fails when the depth exceeds MAX_DEPTH. The framework nests by itself
//   whenever an answer to its own shared-memory pictures lands during such an idle, which goes by
//   the clock: run it on an X server without MIT-SHM (xcb-lv2-host-without-shm.sh) for a depth
//   that stays the same from run to run.
//
// HOME is a new folder below $HOME (or /tmp) for the run, removed at its end: the editor stores the
// size a drag gives it. Exit status: 0 passed, 1 failed, 2 usage, 77 not run (no display, or no
// private mount namespace for restarts).

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <ftw.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

constexpr const char* pluginUri = "urn:halvern:tessary";
constexpr const char* uiUri = "urn:halvern:tessary:UI";
constexpr auto idlePeriod = std::chrono::milliseconds (33);
// Generous: a busy two-core machine can take seconds where an idle one takes milliseconds.
constexpr auto deadline = std::chrono::seconds (90);

/** The descriptor with the URI among those a library's entry point lists, or null. */
template <typename Entry>
auto findDescriptor (Entry entry, const char* uri) -> decltype (entry (0))
{
    for (uint32_t i = 0; entry != nullptr; ++i)
    {
        const auto* candidate = entry (i);

        if (candidate == nullptr)
            break;

        if (std::strcmp (candidate->URI, uri) == 0)
            return candidate;
    }

    return nullptr;
}

// The run's HOME, removed however the run ends.
std::string privateHome;

void removePrivateHome()
{
    if (! privateHome.empty())
        nftw (privateHome.c_str(), [] (const char* entry, const struct stat*, int, struct FTW*) { return remove (entry); }, 16, FTW_DEPTH | FTW_PHYS);

    privateHome.clear();
}

/** Ends the run at once: with the plug-in still open, the framework's own exit handlers would run
    on a half-closed instance. */
[[noreturn]] void fail (const std::string& message)
{
    std::fflush (stdout);
    std::fprintf (stderr, "xcb-lv2-host: %s\n", message.c_str());
    removePrivateHome();
    std::_Exit (1);
}

//==============================================================================
class Urids
{
public:
    LV2_URID map (const char* uri)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto found = std::find (uris.begin(), uris.end(), uri);

        if (found != uris.end())
            return (LV2_URID) (found - uris.begin()) + 1;

        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    const char* unmap (LV2_URID urid)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
    }

    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle self, const char* uri) { return static_cast<Urids*> (self)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle self, LV2_URID urid) { return static_cast<Urids*> (self)->unmap (urid); } };

private:
    std::mutex mutex;
    std::deque<std::string> uris;  // stable addresses for unmap
};

//==============================================================================
struct Size
{
    int width = 0, height = 0;
    bool operator== (const Size& other) const { return width == other.width && height == other.height; }
};

class XServer
{
public:
    XServer()
    {
        int screenNumber = 0;
        connection = xcb_connect (nullptr, &screenNumber);

        if (xcb_connection_has_error (connection) != 0)
            fail ("cannot connect to the X display");

        auto screens = xcb_setup_roots_iterator (xcb_get_setup (connection));

        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next (&screens);

        screen = screens.data;

        // A window manager creates these; the framework only looks them up and dies of BadAtom on
        // a bare server where nobody has.
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            std::free (xcb_intern_atom_reply (connection, xcb_intern_atom (connection, 0, (uint16_t) std::strlen (name), name), nullptr));
    }

    ~XServer() { xcb_disconnect (connection); }

    xcb_window_t createWindow (xcb_window_t parent, int x, int y, Size size)
    {
        const auto window = xcb_generate_id (connection);
        const uint32_t values[] = { screen->black_pixel };
        xcb_create_window (connection, XCB_COPY_FROM_PARENT, window, parent, (int16_t) x, (int16_t) y,
                           (uint16_t) size.width, (uint16_t) size.height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                           screen->root_visual, XCB_CW_BACK_PIXEL, values);
        xcb_map_window (connection, window);
        sync();
        return window;
    }

    void destroyWindow (xcb_window_t window)
    {
        xcb_destroy_window (connection, window);
        sync();
    }

    /** Queued on the connection: sent with the next flush. */
    void resize (xcb_window_t window, Size size)
    {
        const uint32_t values[] = { (uint32_t) size.width, (uint32_t) size.height };
        xcb_configure_window (connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    }

    void flush() { xcb_flush (connection); }

    /** Once this returns, the server has handled every request sent before it. */
    void sync()
    {
        std::free (xcb_get_input_focus_reply (connection, xcb_get_input_focus (connection), nullptr));

        // Errors of requests sent unchecked come as events; nothing else is asked for.
        while (auto* event = xcb_poll_for_event (connection))
            std::free (event);
    }

    bool setFocus (xcb_window_t window)
    {
        auto* error = xcb_request_check (connection, xcb_set_input_focus_checked (connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME));
        std::free (error);
        return error == nullptr;
    }

    /** The window's size and where its top left lies on the root window. */
    bool placeOf (xcb_window_t window, int& x, int& y, Size& size)
    {
        auto* geometry = xcb_get_geometry_reply (connection, xcb_get_geometry (connection, window), nullptr);
        auto* place = xcb_translate_coordinates_reply (connection, xcb_translate_coordinates (connection, window, screen->root, 0, 0), nullptr);
        const auto found = geometry != nullptr && place != nullptr;

        if (found)
        {
            x = place->dst_x;
            y = place->dst_y;
            size = { geometry->width, geometry->height };
        }

        std::free (geometry);
        std::free (place);
        return found;
    }

    /** Whether anything but black shows in a few rows across the window. */
    bool showsPaint (xcb_window_t window)
    {
        int x = 0, y = 0;
        Size size;

        if (! placeOf (window, x, y, size) || size.width < 4 || size.height < 4)
            return false;

        for (const auto row : { size.height / 4, size.height / 2, size.height * 3 / 4 })
        {
            auto* image = xcb_get_image_reply (connection,
                                               xcb_get_image (connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, (int16_t) row,
                                                              (uint16_t) size.width, 1, ~0u),
                                               nullptr);

            if (image == nullptr)
                continue;

            const auto* data = xcb_get_image_data (image);
            const auto painted = std::any_of (data, data + xcb_get_image_data_length (image), [] (uint8_t byte) { return byte != 0; });
            std::free (image);

            if (painted)
                return true;
        }

        return false;
    }

    void movePointer (int x, int y)
    {
        xcb_test_fake_input (connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root, (int16_t) x, (int16_t) y, 0);
    }

    void button (bool press)
    {
        xcb_test_fake_input (connection, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    }

    xcb_window_t root() const { return screen->root; }
    Size rootSize() const { return { screen->width_in_pixels, screen->height_in_pixels }; }

private:
    xcb_connection_t* connection = nullptr;
    xcb_screen_t* screen = nullptr;
};

//==============================================================================
struct PluginLibrary
{
    explicit PluginLibrary (const std::string& bundle)
    {
        const auto path = bundle + "/libTessary.so";
        handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
            fail (std::string ("cannot load ") + path + ": " + dlerror());

        const auto dspEntry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (handle, "lv2_descriptor"));
        const auto uiEntry = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (handle, "lv2ui_descriptor"));

        dsp = findDescriptor (dspEntry, pluginUri);
        ui = findDescriptor (uiEntry, uiUri);

        if (dsp == nullptr || ui == nullptr)
            fail (path + " describes no " + pluginUri + " with its UI");

        bundlePath = bundle + "/";
    }

    void* handle = nullptr;
    const LV2_Descriptor* dsp = nullptr;
    const LV2UI_Descriptor* ui = nullptr;
    std::string bundlePath;
};

//==============================================================================
/** One instance of the plug-in with its editor in a window of the host's, beside a second top-level
    window of the host's that can take the focus. */
class Session
{
public:
    Session (const PluginLibrary& libraryToUse, XServer& serverToUse, Urids& urids, bool idleInsideResizeRequest)
        : library (libraryToUse), server (serverToUse), idleInsideResize (idleInsideResizeRequest)
    {
        const auto urid = [&urids] (const char* uri) { return urids.map (uri); };
        pluginOptions = { { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), urid (LV2_ATOM__Int), &minBlock },
                          { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urid (LV2_ATOM__Int), &maxBlock },
                          { LV2_OPTIONS_INSTANCE, 0, urid (LV2_PARAMETERS__sampleRate), sizeof (float), urid (LV2_ATOM__Float), &sampleRate },
                          { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        uiOptions = { { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };

        const LV2_Feature mapFeature { LV2_URID__map, &urids.mapFeature };
        const LV2_Feature unmapFeature { LV2_URID__unmap, &urids.unmapFeature };
        const LV2_Feature boundedBlocks { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature pluginOptionsFeature { LV2_OPTIONS__options, pluginOptions.data() };
        const LV2_Feature* pluginFeatures[] = { &mapFeature, &unmapFeature, &boundedBlocks, &pluginOptionsFeature, nullptr };

        plugin = library.dsp->instantiate (library.dsp, sampleRate, library.bundlePath.c_str(), pluginFeatures);

        if (plugin == nullptr)
            fail ("the plug-in did not instantiate");

        // The editor's window sits in a child of the host's top-level window, as in a toolkit's
        // embedding widget: the framework watches the root window's children, and a resized
        // top-level would send it an event with every resize request.
        topWindow = server.createWindow (server.root(), 0, 0, server.rootSize());
        hostWindow = server.createWindow (topWindow, 0, 0, { 1360, 820 });
        otherWindow = server.createWindow (server.root(), server.rootSize().width - 20, 0, { 20, 20 });

        resizeFeature = { this, [] (LV2UI_Feature_Handle self, int width, int height) { return static_cast<Session*> (self)->resizeRequested ({ width, height }); } };

        const LV2_Feature parentFeature { LV2_UI__parent, (void*) (uintptr_t) hostWindow };
        const LV2_Feature resize { LV2_UI__resize, &resizeFeature };
        const LV2_Feature instanceAccess { LV2_INSTANCE_ACCESS_URI, plugin };
        const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
        const LV2_Feature uiOptionsFeature { LV2_OPTIONS__options, uiOptions.data() };
        const LV2_Feature* uiFeatures[] = { &parentFeature, &resize, &instanceAccess, &mapFeature, &unmapFeature, &idleFeature, &uiOptionsFeature, nullptr };

        LV2UI_Widget widget = nullptr;
        ui = library.ui->instantiate (library.ui, pluginUri, library.bundlePath.c_str(), [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {},
                                      this, &widget, uiFeatures);

        if (ui == nullptr || widget == nullptr)
            fail ("the UI did not instantiate");

        editorWindow = (xcb_window_t) (uintptr_t) widget;
        idleInterface = library.ui->extension_data != nullptr ? static_cast<const LV2UI_Idle_Interface*> (library.ui->extension_data (LV2_UI__idleInterface))
                                                              : nullptr;

        if (idleInterface == nullptr)
            fail ("the UI has no idle interface");
    }

    ~Session() { close(); }

    /** The UI and the plug-in at once, with no idle between. */
    void close()
    {
        if (ui != nullptr)
            library.ui->cleanup (ui);

        ui = nullptr;
        idleInterface = nullptr;

        if (plugin != nullptr)
            library.dsp->cleanup (plugin);

        plugin = nullptr;

        hostWindow = 0;

        for (auto* window : { &topWindow, &otherWindow })
            if (const auto id = std::exchange (*window, 0); id != 0)
                server.destroyWindow (id);
    }

    void idleOnce()
    {
        if (idleInterface != nullptr && idleInterface->idle (ui) != 0)
            fail ("the UI asked to be closed");
    }

    /** Idles at the host's pace: at least count periods pass. */
    void idleFor (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            idleOnce();
            std::this_thread::sleep_for (idlePeriod);
        }
    }

    void idleUntil (const std::function<bool()>& condition, const std::string& what)
    {
        const auto end = std::chrono::steady_clock::now() + deadline;

        while (! condition())
        {
            if (std::chrono::steady_clock::now() > end)
                fail ("gave up waiting: " + what);

            idleFor (1);
        }
    }

    void waitUntilPainted()
    {
        idleUntil ([this] { return server.showsPaint (editorWindow); }, "the editor never painted");
    }

    xcb_window_t editorWindow = 0, topWindow = 0, hostWindow = 0, otherWindow = 0;

    // The resize request as the UI made it.
    int depth = 0, deepest = 0, requests = 0;
    std::chrono::steady_clock::duration longestOutermost {};
    Size lastRequested;

private:
    int resizeRequested (Size size)
    {
        const auto started = std::chrono::steady_clock::now();
        ++requests;
        deepest = std::max (deepest, ++depth);
        lastRequested = size;

        // As a toolkit does, the resize goes to the server once the callback is done: until then
        // the window that holds the editor keeps the size the editor's window still has.
        if (hostWindow != 0)
            server.resize (hostWindow, size);

        // Not before instantiate has returned: the UI asks once while it is being made.
        if (idleInsideResize && idleInterface != nullptr)
            idleInterface->idle (ui);

        server.flush();

        if (--depth == 0)
            longestOutermost = std::max (longestOutermost, std::chrono::steady_clock::now() - started);

        return 0;
    }

    const PluginLibrary& library;
    XServer& server;
    const bool idleInsideResize;

    int32_t minBlock = 1, maxBlock = 512;
    float sampleRate = 48000.0f;
    std::vector<LV2_Options_Option> pluginOptions, uiOptions;
    LV2UI_Resize resizeFeature {};

    LV2_Handle plugin = nullptr;
    LV2UI_Handle ui = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
};

//==============================================================================
struct Range
{
    uintptr_t start = 0, end = 0;
};

/** The address ranges a library of this name prefix occupies, from /proc/self/maps. */
std::vector<Range> mappingsOf (const std::string& namePrefix)
{
    std::vector<Range> ranges;
    std::ifstream maps ("/proc/self/maps");
    std::string line;

    while (std::getline (maps, line))
    {
        const auto slash = line.rfind ('/');

        if (slash == std::string::npos || line.compare (slash + 1, namePrefix.size(), namePrefix) != 0)
            continue;

        Range range;
        char dash = 0;
        std::istringstream fields (line);
        fields >> std::hex >> range.start >> dash >> range.end;
        ranges.push_back (range);
    }

    return ranges;
}

/** The X client libraries in this process, for a report of what holds libX11. */
std::string loadedXLibraries()
{
    std::vector<std::string> names;
    std::ifstream maps ("/proc/self/maps");
    std::string line;

    while (std::getline (maps, line))
        if (const auto slash = line.rfind ('/'); slash != std::string::npos && line.compare (slash + 1, 4, "libX") == 0)
            if (const auto name = line.substr (slash + 1); std::find (names.begin(), names.end(), name) == names.end())
                names.push_back (name);

    std::string list;

    for (const auto& name : names)
        list += (list.empty() ? "" : ", ") + name;

    return list;
}

bool isXlibLoaded()
{
    auto* xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);

    if (xlib != nullptr)
        dlclose (xlib);

    return xlib != nullptr;
}

/** Keeps the ranges from being mapped again: the next libX11 has to go elsewhere, and a call into
    the old one meets an unreadable page. */
bool reserve (const std::vector<Range>& ranges)
{
    auto all = true;

    for (const auto& range : ranges)
    {
        auto* wanted = reinterpret_cast<void*> (range.start);
        auto* got = mmap (wanted, range.end - range.start, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);

        if (got != MAP_FAILED && got != wanted)
            munmap (got, range.end - range.start);  // a kernel that took the place as a hint only

        all = all && got == wanted;
    }

    return all;
}

/** Another library comes in between, as in the host where a stale Xlib pointer first crashed. */
void loadAnotherLibrary()
{
    for (const char* name : { "libexpat.so.1", "libxcb-shm.so.0", "libxcb-render.so.0" })
    {
        if (auto* loaded = dlopen (name, RTLD_LAZY | RTLD_NOLOAD))
        {
            dlclose (loaded);
            continue;
        }

        if (dlopen (name, RTLD_NOW | RTLD_LOCAL) != nullptr)
            return;
    }
}

/** Where the loader finds libXcursor: beside libxcb, which this program links. */
std::string xcursorPath()
{
    Dl_info info {};

    if (dladdr (reinterpret_cast<void*> (&xcb_connect), &info) == 0 || info.dli_fname == nullptr)
        return {};

    std::string folder (info.dli_fname);
    folder.erase (folder.rfind ('/'));

    for (const auto& candidate : { folder + "/libXcursor.so.1", "/usr" + folder + "/libXcursor.so.1" })
        if (char* real = realpath (candidate.c_str(), nullptr))
        {
            std::string path (real);
            std::free (real);
            return path;
        }

    return {};
}

bool writeFile (const char* path, const std::string& text)
{
    const auto fd = open (path, O_WRONLY);
    const auto written = fd >= 0 && write (fd, text.data(), text.size()) == (ssize_t) text.size();

    if (fd >= 0)
        ::close (fd);

    return written;
}

/** A private mount namespace in which libXcursor cannot be loaded; false where none can be made.
    Must run before any thread starts. */
bool hideXcursor()
{
    const auto path = xcursorPath();

    if (path.empty())
        return true;  // nothing to hide

    if (unshare (CLONE_NEWNS) != 0)
    {
        // Not root: a user namespace of our own, as the same user.
        const auto uid = getuid();
        const auto gid = getgid();

        if (unshare (CLONE_NEWUSER | CLONE_NEWNS) != 0 || ! writeFile ("/proc/self/setgroups", "deny")
            || ! writeFile ("/proc/self/uid_map", std::to_string (uid) + " " + std::to_string (uid) + " 1")
            || ! writeFile ("/proc/self/gid_map", std::to_string (gid) + " " + std::to_string (gid) + " 1"))
            return false;
    }

    return mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        && mount ("/dev/null", path.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

//==============================================================================
struct PrivateHome
{
    PrivateHome()
    {
        const auto* home = std::getenv ("HOME");
        auto pattern = std::string (home != nullptr && *home != 0 ? home : "/tmp") + "/xcb-lv2-host-XXXXXX";

        if (mkdtemp (pattern.data()) == nullptr)
            fail ("cannot make a folder for HOME in " + pattern);

        privateHome = pattern;
        setenv ("HOME", privateHome.c_str(), 1);
    }

    ~PrivateHome() { removePrivateHome(); }
};

//==============================================================================
int runRestarts (int sessions, const std::string& bundle)
{
    if (! hideXcursor())
    {
        std::printf ("no private mount namespace to hide libXcursor in (needs root or user namespaces); not run\n");
        return 77;
    }

    PrivateHome home;
    XServer server;
    Urids urids;
    const PluginLibrary library (bundle);
    std::vector<uintptr_t> places;

    for (int number = 1; number <= sessions; ++number)
    {
        std::vector<Range> xlib;

        {
            Session session (library, server, urids, false);
            session.waitUntilPainted();

            // Focus changes the editor handles: its held focus-out is judged and given back.
            if (! server.setFocus (session.editorWindow))
                fail ("the editor's window cannot take the focus");

            session.idleFor (10);
            server.setFocus (session.otherWindow);
            session.idleFor (10);

            // And the same left unhandled: the framework reads them as it shuts down.
            server.setFocus (session.editorWindow);
            server.setFocus (session.otherWindow);

            for (int i = 0; i < 8; ++i)
                server.movePointer (200 + 40 * i, 300 + 20 * i);

            server.sync();
            xlib = mappingsOf ("libX11.so");
        }

        if (xlib.empty())
            fail ("the framework never loaded libX11");

        const auto place = std::min_element (xlib.begin(), xlib.end(), [] (const Range& a, const Range& b) { return a.start < b.start; })->start;
        const auto unloaded = ! isXlibLoaded();
        std::printf ("session %d: libX11 at 0x%llx, unloaded %s\n", number, (unsigned long long) place, unloaded ? "yes" : "no");
        std::fflush (stdout);

        if (! unloaded)
            fail ("libX11 stayed loaded after the session; X libraries in the process: " + loadedXLibraries());

        if (std::find (places.begin(), places.end(), place) != places.end())
            fail ("libX11 came back where it lay before");

        places.push_back (place);

        if (! reserve (xlib))
            fail ("cannot reserve the place where libX11 lay");

        loadAnotherLibrary();
    }

    return 0;
}

int runNesting (int maxDepth, int motions, const std::string& bundle)
{
    PrivateHome home;
    XServer server;
    Urids urids;
    const PluginLibrary library (bundle);
    Session session (library, server, urids, true);
    session.waitUntilPainted();

    int x = 0, y = 0;
    Size size;

    if (! server.placeOf (session.editorWindow, x, y, size))
        fail ("the editor's window has no place");

    // The drag only widens and heightens the editor, one pixel a motion: while the host idles
    // inside a resize request, the framework's component around the editor still has the size from
    // before, and an editor smaller than what holds it is grown to it a quarter second later, which
    // would nest by the clock.
    const auto offset = [] (int motion) { return std::make_pair ((3 * motion + 3) / 4, motion - (3 * motion + 3) / 4); };
    const auto [widening, heightening] = offset (motions);
    const Size target { size.width + widening, size.height + heightening };
    const auto cornerX = x + size.width - 8;
    const auto cornerY = y + size.height - 8;

    // The editor grows at most to 1900 x 1200, and leaves room for a window frame on the screen.
    if (target.width > std::min (1900, server.rootSize().width - 16) || target.height > std::min (1200, server.rootSize().height - 72))
        fail ("no room on the screen for " + std::to_string (motions) + " motions");

    server.movePointer (cornerX, cornerY);
    server.button (true);

    for (int motion = 1; motion <= motions; ++motion)
    {
        const auto [right, down] = offset (motion);
        server.movePointer (cornerX + right, cornerY + down);
    }

    server.button (false);
    server.sync();

    session.idleUntil ([&] { return session.depth == 0 && session.lastRequested == target; }, "the drag never reached its size");
    // And a few more, for whatever the drag's end set off.
    session.idleFor (10);

    const auto longest = std::chrono::duration_cast<std::chrono::milliseconds> (session.longestOutermost).count();
    std::printf ("editor %d x %d, dragged to %d x %d with %d motions: %d resize requests, deepest nesting %d (at most %d), "
                 "longest outermost request %lld ms\n",
                 size.width, size.height, target.width, target.height, motions, session.requests, session.deepest, maxDepth, (long long) longest);
    std::fflush (stdout);

    if (session.deepest > maxDepth)
        fail ("the resize request nested " + std::to_string (session.deepest) + " deep");

    return 0;
}

int usage (const char* program)
{
    std::fprintf (stderr, "usage: %s restarts SESSIONS BUNDLE\n       %s nesting MAX_DEPTH MOTIONS BUNDLE\n", program, program);
    return 2;
}

} // namespace

int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";

    if (! ((mode == "restarts" && argc == 4) || (mode == "nesting" && argc == 5)))
        return usage (argv[0]);

    if (const auto* display = std::getenv ("DISPLAY"); display == nullptr || *display == 0)
    {
        std::printf ("no X display; not run\n");
        return 77;
    }

    if (mode == "restarts")
    {
        const auto sessions = std::atoi (argv[2]);
        return sessions > 0 ? runRestarts (sessions, argv[3]) : usage (argv[0]);
    }

    const auto maxDepth = std::atoi (argv[2]);
    const auto motions = std::atoi (argv[3]);
    return maxDepth > 0 && motions > 0 ? runNesting (maxDepth, motions, argv[4]) : usage (argv[0]);
}
