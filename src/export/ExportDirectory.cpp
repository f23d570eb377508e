#include "export/ExportDirectory.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvern
{

namespace
{

/** A descriptor that closes itself. */
struct Descriptor
{
    explicit Descriptor (int d) : fd (d) {}
    ~Descriptor() { reset(); }
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;

    void reset (int d = -1)
    {
        if (fd >= 0)
            ::close (fd);

        fd = d;
    }

    int release() noexcept
    {
        const auto d = fd;
        fd = -1;
        return d;
    }

    int fd;
};

const juce::File systemTemporaryFolder ("/tmp");

/** Where the exports go first: TMPDIR when it names an existing folder by an absolute path (the
    user's setting, so a link there is taken as the user made it), else /tmp. */
juce::File preferredTemporaryFolder()
{
    const auto* tmpdir = std::getenv ("TMPDIR");

    if (tmpdir != nullptr && tmpdir[0] == '/')
        if (const auto folder = juce::File (juce::String::fromUTF8 (tmpdir)); folder.isDirectory())
            return folder;

    return systemTemporaryFolder;
}

/** Enters (making it first when missing) one level below an open folder. It counts only when it
    is a directory of the user's own that nobody else may enter; a link there is never followed
    and a FIFO never waited on. */
int enterPrivateLevel (int parent, const juce::String& name, bool mustBeNew)
{
    const auto* rawName = name.toRawUTF8();

    if (::mkdirat (parent, rawName, 0700) != 0 && (mustBeNew || errno != EEXIST))
        return -1;

    Descriptor level (::openat (parent, rawName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};

    if (level.fd < 0 || ::fstat (level.fd, &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::geteuid()
        || (info.st_mode & 077) != 0)
        return -1;

    return level.release();
}

/** The app's level below a top level of the user's: both must be private folders of the user. */
int enterAppLevel (int base, const juce::String& topName, const juce::String& appName)
{
    const Descriptor top (enterPrivateLevel (base, topName, false));
    return top.fd < 0 ? -1 : enterPrivateLevel (top.fd, appName, false);
}

/** Enters the app's level in the temporary folder: below the user's own top level, "Halvern MIDI
    Exports-<uid>", so that users never share a level; when something there is not private to the
    user, below a fresh top level with an unguessable name beside it, kept for the process. */
int enterAppLevelIn (const juce::File& temporaryFolder, const juce::String& appName, juce::File& path)
{
    const Descriptor base (::open (temporaryFolder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

    if (base.fd < 0)
        return -1;

    const auto ownName = "Halvern MIDI Exports-" + juce::String ((juce::int64) ::geteuid());
    const auto enter = [&] (const juce::String& topName)
    {
        const auto level = enterAppLevel (base.fd, topName, appName);

        if (level >= 0)
            path = temporaryFolder.getChildFile (topName).getChildFile (appName);

        return level;
    };

    if (const auto level = enter (ownName); level >= 0)
        return level;

    static std::mutex fallbackLock;
    static juce::File fallback;
    const std::lock_guard<std::mutex> guard (fallbackLock);

    if (fallback.getParentDirectory() == temporaryFolder)
        if (const auto level = enter (fallback.getFileName()); level >= 0)
            return level;

    // mkdtemp makes the folder new and 0700, or fails.
    std::string pattern = temporaryFolder.getChildFile (ownName + "-XXXXXX").getFullPathName().toStdString();

    if (::mkdtemp (pattern.data()) == nullptr)
        return -1;

    const juce::File made (juce::String::fromUTF8 (pattern.c_str()));
    const auto level = enter (made.getFileName());

    if (level >= 0)
        fallback = made;

    return level;
}

} // namespace

juce::File ExportDirectory::createNew (const juce::String& appName)
{
    const auto appLevel = juce::File::createLegalFileName (appName);

    if (appLevel.isEmpty())
        return {};

    // A TMPDIR the export cannot be made in is passed over, as an unset one is.
    auto temporaryFolders = juce::Array<juce::File> { preferredTemporaryFolder() };
    temporaryFolders.addIfNotAlreadyThere (systemTemporaryFolder);

    for (const auto& temporaryFolder : temporaryFolders)
    {
        juce::File path;
        const Descriptor app (enterAppLevelIn (temporaryFolder, appLevel, path));

        if (app.fd < 0)
            continue;

        const auto name = juce::Uuid().toString();

        if (const Descriptor made (enterPrivateLevel (app.fd, name, true)); made.fd >= 0)
            return path.getChildFile (name);
    }

    return {};
}

} // namespace halvern
