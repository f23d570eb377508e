/*
 * Runs one save from start to report. start resets the shared State, checks the bytes, builds the
 * default file and opens the chooser. select checks the chosen path and asks before replacing an
 * existing entry, then write stores the bytes through a temporary file and a rename. Each callback
 * captures a weak pointer to State plus the step and generation current when it was made: step
 * advances with each answer and generation with each reset, so an outdated callback finds a
 * mismatch and does nothing. Failures and declined overwrites go back to the open chooser through
 * rechoose when the backend has one; otherwise they end the save.
 */
#include "export/MidiFileSaveController.h"

#include "export/ExportFileNames.h"
#include "export/LinuxMidiSaveDialog.h"
#include "export/MidiExportHistory.h"
#include "services/PrivateFiles.h"
#include "services/SettingsStore.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvern
{
namespace
{
juce::String describeError (int error)
{
    return juce::String (std::strerror (error));
}

/** An open descriptor, closed when it goes. */
class Descriptor
{
public:
    explicit Descriptor (int fd) noexcept : descriptor (fd) {}
    ~Descriptor()                          { close(); }

    bool isValid() const noexcept          { return descriptor >= 0; }
    int get() const noexcept               { return descriptor; }

    /** 0, or the error of the close. */
    int close()
    {
        if (descriptor < 0)
            return 0;

        // The descriptor is marked closed even when close fails, so the destructor does not close
        // it a second time.
        const auto result = ::close (descriptor);
        descriptor = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int descriptor;

    JUCE_DECLARE_NON_COPYABLE (Descriptor)
};

/** Anything at all stands at the name: File::exists() follows links and so misses a dangling one,
    which the write would replace like any other entry. */
bool hasEntry (const juce::File& file)
{
    // lstat does not follow a final symbolic link, so a link whose target is missing still counts
    // as an entry.
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

long getMaximumNameLength (const juce::File& folder)
{
    // pathconf gives -1 on error or when there is no limit; NAME_MAX is used then.
    const auto limit = ::pathconf (folder.getFullPathName().toRawUTF8(), _PC_NAME_MAX);
    return limit > 0 ? limit : NAME_MAX;
}

/** Writes the bytes to a new hidden file beside the target, created exclusively and never
    through a link, synced, then renamed over the target. Empty on success; otherwise the reason,
    and the target is as it was and no temporary file is left. */
juce::String writeThroughTemporary (const juce::File& target, const juce::MemoryBlock& data)
{
    // Both the temporary file and the target are named relative to this directory descriptor, so
    // both resolve in the same directory and the rename stays within one file system.
    Descriptor folder (::open (target.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

    if (! folder.isValid())
        return describeError (errno);

    const auto temporaryName = PrivateFiles::makeTemporaryName (target.getFileName());
    // O_EXCL fails if the temporary name already exists, and O_NOFOLLOW refuses a link; 0666 is
    // reduced by the process umask.
    Descriptor file (::openat (folder.get(), temporaryName.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));

    if (! file.isValid())
        return describeError (errno);

    juce::String problem;
    auto* bytes = static_cast<const char*> (data.getData());
    auto remaining = data.getSize();

    while (remaining > 0 && problem.isEmpty())
    {
        const auto written = ::write (file.get(), bytes, remaining);

        // A write interrupted by a signal before writing anything is retried with the same bytes.
        if (written < 0 && errno == EINTR)
            continue;

        if (written < 0)
            problem = describeError (errno);
        else if ((size_t) written < remaining)
            problem = "Incomplete file write.";   // the file system took only part of it

        if (written > 0)
        {
            bytes += written;
            remaining -= (size_t) written;
        }
    }

    // The data reaches storage before the rename makes it visible under the target name.
    if (problem.isEmpty() && ::fsync (file.get()) != 0)
        problem = describeError (errno);

    // The file is closed whatever happened; a close error is reported only when nothing failed
    // earlier.
    if (const auto closeError = file.close(); problem.isEmpty() && closeError != 0)
        problem = describeError (closeError);

    // The rename replaces whatever stands at the name, a link included, without following it.
    if (problem.isEmpty()
        && ::renameat (folder.get(), temporaryName.toRawUTF8(), folder.get(), target.getFileName().toRawUTF8()) != 0)
        problem = "Could not replace the destination file. Check folder permissions.";

    // Every failure after the temporary file was created removes it; the target has not been
    // touched at that point.
    if (problem.isNotEmpty())
        ::unlinkat (folder.get(), temporaryName.toRawUTF8(), 0);

    return problem;
}

bool isUsable (const MidiFileSaveController::Backend& backend)
{
    // A backend needs one of the two choosers plus the overwrite question and the close hook;
    // otherwise the constructor replaces it with the Linux one.
    return (backend.chooseFile != nullptr || backend.presentChooser != nullptr)
        && backend.confirmOverwrite != nullptr
        && backend.closeChooser != nullptr;
}
} // namespace

//==============================================================================
juce::String MidiFileSaveController::Result::message (const juce::String& subject) const
{
    switch (status)
    {
        case Saved:
            return subject + " MIDI saved to " + file.getFullPathName();
        case Failed:
            // Example: subject "Drums" with no file and the empty-data error gives "Could not save
            // Drums MIDI. The prepared MIDI file is empty."
            return "Could not save " + subject + " MIDI"
                 + (file == juce::File() ? juce::String() : " to " + file.getFullPathName())
                 + ". " + error;
        case Cancelled:
            break;
    }

    return {};
}

//==============================================================================
struct MidiFileSaveController::State : public juce::ComponentListener,
                                       public std::enable_shared_from_this<State>
{
    explicit State (Backend backend)
        : chooseFile (std::move (backend.chooseFile)),
          confirmOverwrite (std::move (backend.confirmOverwrite)),
          closeChooser (std::move (backend.closeChooser)),
          presentChooser (std::move (backend.presentChooser)),
          rechoose (std::move (backend.rechoose)),
          getInitialDirectory (std::move (backend.getInitialDirectory)),
          onSaved (std::move (backend.onSaved))
    {
    }

    ~State() override
    {
        reset();
    }

    // Deleting the owner abandons the save silently, because finish reports only while the owner
    // exists.
    void componentBeingDeleted (juce::Component&) override
    {
        reset();
    }

    void reset()
    {
        // active is cleared and both counters advance before closeChooser runs, so no callback
        // still held by a chooser gets through anymore, including one the closing chooser
        // delivers.
        active = false;
        ++step;
        ++generation;
        onComplete = nullptr;

        if (auto* component = owner.getComponent())
            component->removeComponentListener (this);

        owner = nullptr;

        if (closeChooser != nullptr)
            closeChooser();

        data.reset();
    }

    void finish (Result result)
    {
        // The callback and the owner are taken before reset clears them; the report goes out only
        // if the owner component still exists.
        auto callback = std::move (onComplete);
        onComplete = nullptr;
        const auto ownerAtFinish = owner;
        reset();

        if (callback != nullptr && ownerAtFinish != nullptr)
            callback (std::move (result));
    }

    void start (juce::Component& ownerComponent, juce::MemoryBlock bytes, const juce::String& suggestedName,
                const juce::String& subject, Presentation presentation, std::function<void (Result)> callback)
    {
        // Starting a new save abandons any running one, closing its chooser without a report.
        reset();

        owner = &ownerComponent;
        ownerComponent.addComponentListener (this);
        active = true;
        data = std::move (bytes);
        onComplete = std::move (callback);

        // Empty bytes fail before any chooser opens; owner is already set, so finish does report.
        if (data.isEmpty())
        {
            finish ({ Result::Failed, {}, "The prepared MIDI file is empty." });
            return;
        }

        // The initial folder comes from the backend or Documents, with home as the fallback when
        // that is not a directory.
        auto folder = getInitialDirectory != nullptr ? getInitialDirectory()
                                                     : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

        if (! folder.isDirectory())
            folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

        // Illegal characters are removed from the suggested name; if nothing remains, "Export.mid"
        // is used.
        auto name = juce::File::createLegalFileName (suggestedName);

        if (name.isEmpty())
            name = "Export.mid";

        const auto defaultFile = ExportFileNames::withMidiExtension (ExportFileNames::childOf (folder, name));

        if (presentation.title.isEmpty())
            presentation.title = subject;

        // Made after reset, so it carries this save's step and generation.
        auto onSelect = makeSelectionCallback();

        // presentChooser is preferred; chooseFile gets a title built from the subject instead of
        // the presentation.
        if (presentChooser != nullptr)
            presentChooser (ownerComponent, defaultFile, presentation, std::move (onSelect));
        else
            chooseFile (ownerComponent, defaultFile, "Save " + subject + " MIDI", std::move (onSelect));
    }

    Backend::Selection makeSelectionCallback()
    {
        return [weak = weak_from_this(), expectedStep = step, expectedGeneration = generation] (juce::File file)
        {
            const auto self = weak.lock();

            if (self == nullptr || ! self->active || self->owner == nullptr || self->generation != expectedGeneration)
                return;

            // An empty file (cancel) is accepted even from an earlier step, so closing the window
            // while the overwrite question is open still ends the save; a non-empty choice is
            // accepted only at the step it was made for.
            if (file != juce::File() && self->step != expectedStep)
                return;

            self->select (file);
        };
    }

    void select (const juce::File& chosen)
    {
        // Advancing here makes a second non-empty choice through the same callback stale; rechoose
        // hands out a new one.
        ++step;

        if (chosen == juce::File())
        {
            finish ({ Result::Cancelled, {}, {} });
            return;
        }

        // Checked twice because the name after withMidiExtension may itself be a directory even
        // when the chosen path is not.
        if (chosen.isDirectory())
        {
            recover ({ Result::Failed, chosen, "The destination is a directory." });
            return;
        }

        const auto file = ExportFileNames::withMidiExtension (chosen);

        if (file.isDirectory())
        {
            recover ({ Result::Failed, file, "The destination is a directory." });
            return;
        }

        // Refused here rather than cut or placed elsewhere by the file system.
        if (file.getFileName().getNumBytesAsUTF8() > (size_t) getMaximumNameLength (file.getParentDirectory()))
        {
            recover ({ Result::Failed, file, "The file name is too long for this file system." });
            return;
        }

        if (! hasEntry (file))
        {
            write (file);
            return;
        }

        // The answer must match the step after select's increment; it advances step again, so a
        // repeated answer is ignored.
        confirmOverwrite (*owner, file, [weak = weak_from_this(), expectedStep = step, file] (bool replace)
        {
            const auto self = weak.lock();

            if (self == nullptr || ! self->active || self->step != expectedStep || self->owner == nullptr)
                return;

            ++self->step;

            if (replace)
                self->write (file);
            else
                self->recover ({ Result::Cancelled, {}, {} });
        });
    }

    void write (const juce::File& file)
    {
        const auto problem = writeThroughTemporary (file, data);

        if (problem.isNotEmpty())
        {
            recover ({ Result::Failed, file, problem });
            return;
        }

        // Runs before the report, so the history holds the new folder by the time the caller hears
        // of the save.
        if (onSaved != nullptr)
            onSaved (file);

        finish ({ Result::Saved, file, {} });
    }

    void recover (Result result)
    {
        // Without rechoose, a failure or a declined overwrite ends the save with that result.
        if (rechoose == nullptr)
        {
            finish (std::move (result));
            return;
        }

        rechoose (result, makeSelectionCallback());
    }

    std::function<void (juce::Component&, const juce::File&, const juce::String&, Backend::Selection)> chooseFile;
    std::function<void (juce::Component&, const juce::File&, std::function<void (bool)>)> confirmOverwrite;
    std::function<void()> closeChooser;
    std::function<void (juce::Component&, const juce::File&, const Presentation&, Backend::Selection)> presentChooser;
    std::function<void (const Result&, Backend::Selection)> rechoose;
    std::function<juce::File()> getInitialDirectory;
    std::function<void (const juce::File&)> onSaved;

    // Becomes null when the owner component is deleted, which start, select and finish rely on.
    juce::Component::SafePointer<juce::Component> owner;
    juce::MemoryBlock data;
    std::function<void (Result)> onComplete;
    // step advances each time a choice or an answer is accepted; generation advances on every
    // reset.
    juce::uint64 step = 0;
    juce::uint64 generation = 0;
    bool active = false;
};

//==============================================================================
MidiFileSaveController::MidiFileSaveController (Backend backend)
{
    // Any backend lacking the required hooks is replaced by the Linux save window, backed by a
    // history in the "Halvern/MidiExport" settings store.
    if (! isUsable (backend))
        backend = createLinuxMidiSaveBackend (MidiExportHistory (SettingsStore ("Halvern/MidiExport")));

    state = std::make_shared<State> (std::move (backend));
}

MidiFileSaveController::~MidiFileSaveController()
{
    // Closes any open chooser before State goes; callbacks hold only weak pointers, so they find
    // nothing afterwards.
    cancel();
    state.reset();
}

void MidiFileSaveController::save (juce::Component& owner, juce::MemoryBlock data, const juce::String& suggestedName,
                                   const juce::String& subject, Presentation presentation, std::function<void (Result)> onComplete)
{
    state->start (owner, std::move (data), suggestedName, subject, std::move (presentation), std::move (onComplete));
}

void MidiFileSaveController::save (juce::Component& owner, juce::MemoryBlock data, const juce::String& suggestedName,
                                   const juce::String& subject, std::function<void (Result)> onComplete)
{
    // The default Presentation has an empty title, which start replaces with the subject.
    save (owner, std::move (data), suggestedName, subject, Presentation(), std::move (onComplete));
}

void MidiFileSaveController::cancel()
{
    state->reset();
}

} // namespace halvern
