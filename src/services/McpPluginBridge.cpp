/*
 * Connects one plug-in instance to outside tools through files. The instance publishes a presence
 * file with a lease, and on each timer tick it picks up JSON request files from its own requests
 * folder, runs them through the host callbacks in config, and publishes one JSON response per
 * request. Project state is held as a canonical snapshot: its SHA-256 gives the content revision,
 * and each content change raises a numeric revision. set_json, undo and the
 * prepare_set/commit/finalize/rollback transaction all change the project through applySnapshot,
 * which verifies the result and restores the previous project when that fails. Change, transaction
 * and request identifiers are kept in bounded memories, so a repeated request gets its earlier
 * answer or a duplicate error. Every file is staged privately and renamed into place through
 * folder descriptors that were opened without following links.
 */
#include "services/McpPluginBridge.h"

#include "core/JsonFormatter.h"
#include "core/RegularFileReader.h"
#include "services/BoundedJson.h"
#include "services/PrivateFiles.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace halvern
{
namespace
{
// Every time-based step below (setup retry, presence renewal, leases, expiries) is checked against
// currentTimeMs only on these ticks, so each has a resolution of one tick.
constexpr int timerIntervalMs = 100;
// After a failed setup, the next attempt waits at least this long rather than running on every 100
// ms tick.
constexpr juce::int64 initRetryDelayMs = 1000;
// Presence is rewritten every 5 s with a 15 s lease. If the ticks stop right after a write at time
// t, the file still claims the instance is alive until t + 15000, so two missed renewals pass
// before the lease runs out.
constexpr juce::int64 presenceIntervalMs = 5000;
constexpr juce::int64 presenceLeaseMs = 15000;
// A request may be stamped up to 5 s ahead of this clock. With now = 10000, a createdAtMs of 15000
// passes, and 15001 is refused as lying in the future.
constexpr juce::int64 clockToleranceMs = 5000;
// Upper bound for isSafeIdentifier and for the error codes that getReadOnlyErrorCode passes
// through.
constexpr int maxIdentifierLength = 128;
// Nesting limit for removeFolderTree; folders deeper than this are not emptied.
constexpr int maxRemovalDepth = 16;

// Relative path below the user's application data folder; getDefaultInstancesDirectory turns each
// part into one child folder.
const char* const instancesPath = "HALVERN/MCP/bridge/v1/instances";
// Each file kind carries one of these in its "format" field; a request with any other format is
// refused with UNSUPPORTED_FORMAT.
const char* const requestFormat = "halvern-mcp-request";
const char* const responseFormat = "halvern-mcp-response";
const char* const presenceFormat = "halvern-mcp-instance";
const char* const jsonExtension = ".json";

// Whole-project operations that need no transaction; each has its own branch in executeRequest.
const char* const directOperations[] = { "get_json", "validate_json", "set_json", "undo" };

// The two-phase change: prepare_set, commit and finalize move it forward; rollback and
// abort_transaction take it back; get_transaction_status only reports on it.
const char* const transactionOperations[] = { "prepare_set", "commit", "finalize", "rollback",
                                              "get_transaction_status", "abort_transaction" };

// Passed to config.productResource together with the request payload; these skip the project
// refresh and every revision check.
const char* const productResourceOperations[] = { "corvel_list_output_profiles", "corvel_get_output_profile",
                                                  "corvel_validate_output_profile", "corvel_create_output_profile",
                                                  "corvel_update_output_profile", "corvel_delete_output_profile",
                                                  "corvel_set_active_output_profile" };

// Linear search over a fixed name table. The array size is deduced from the table itself, so no
// separate count can fall out of step with it.
template <size_t size>
bool isOneOf (const juce::String& text, const char* const (&names)[size])
{
    return std::any_of (std::begin (names), std::end (names), [&text] (const char* name) { return text == name; });
}

bool isProductResourceOperation (const juce::String& operation)
{
    return isOneOf (operation, productResourceOperations);
}

// Accepts exactly the names in the three tables above; anything else is UNSUPPORTED_OPERATION.
bool isKnownOperation (const juce::String& operation)
{
    return isOneOf (operation, directOperations) || isOneOf (operation, transactionOperations)
        || isProductResourceOperation (operation);
}

// The three operations that change the project must name the revision they were computed against.
bool requiresExpectedRevision (const juce::String& operation)
{
    return operation == "set_json" || operation == "undo" || operation == "prepare_set";
}

// The same three operations: each one that may change the project needs a changeId, so that a
// replay can be recognised.
bool requiresChangeId (const juce::String& operation)
{
    return requiresExpectedRevision (operation);
}

// Only these carry a full project; undo restores its own saved snapshot and takes none.
bool requiresProject (const juce::String& operation)
{
    return operation == "validate_json" || operation == "set_json" || operation == "prepare_set";
}

// get_transaction_status is not listed because it reports on whatever transaction is active.
bool requiresTransactionId (const juce::String& operation)
{
    return operation == "prepare_set" || operation == "commit" || operation == "finalize"
        || operation == "rollback" || operation == "abort_transaction";
}

// Passes a well-formed INSTANCE_ code through, and otherwise uses the generic one. For example,
// "INSTANCE_LOCKED: by host" is cut at the space to "INSTANCE_LOCKED:", then at the colon to
// "INSTANCE_LOCKED", and is returned. "Locked by user" gives "Locked", which fails the character
// test and becomes INSTANCE_READ_ONLY.
juce::String getReadOnlyErrorCode (const juce::String& reason)
{
    const auto token = reason.upToFirstOccurrenceOf (" ", false, false)
                             .upToFirstOccurrenceOf (":", false, false)
                             .trim();

    if (token.isNotEmpty() && token.length() <= maxIdentifierLength
        && token.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") && token.startsWith ("INSTANCE_"))
        return token;

    return "INSTANCE_READ_ONLY";
}

// A random UUID in lower-case dashed form. It holds only hex digits and dashes, so it always
// passes isSafeIdentifier and can serve both as the instance id and as a fallback response name.
juce::String makeIdentifier()
{
    return juce::Uuid().toDashedString().toLowerCase();
}

juce::String describeError (int error)
{
    return juce::String (std::strerror (error));
}

// Used where a response field must be an object even when there is nothing to put in it.
juce::var makeEmptyObject()
{
    return new juce::DynamicObject();
}

// True only for objects; arrays, strings, numbers and void are not plain objects.
bool isPlainObject (const juce::var& value)
{
    return value.getDynamicObject() != nullptr;
}

// Content revision of a snapshot: the lower-case hex SHA-256 of the UTF-8 bytes of the canonical
// text, so equal canonical text always gives an equal revision.
juce::String sha256Hex (const juce::String& text)
{
    return juce::SHA256 (text.toRawUTF8(), text.getNumBytesAsUTF8()).toHexString().toLowerCase();
}

/** The message of a failed callback, empty when it gave none: this framework version turns an
    empty failure message into its own placeholder text. */
juce::String messageOf (const juce::Result& result)
{
    const auto message = result.getErrorMessage();
    return message == juce::Result::fail ({}).getErrorMessage() ? juce::String() : message;
}

/** The bridge's file text: multi-line, "\r\n" line ends, text as UTF-8. */
juce::MemoryBlock toJsonText (const juce::var& json)
{
    juce::MemoryOutputStream text;
    Tessary::JsonFormatter::writeToStream (text, json, Tessary::JsonFormatter::Spacing::multiLine);
    return text.getMemoryBlock();
}

// Maps the fixed size-limit messages (such as "... exceeds the 4 MB limit" from fillSnapshot) to
// MESSAGE_TOO_LARGE; any other failure text keeps the caller's default code.
bool mentionsSizeLimit (const juce::String& message)
{
    return message.containsIgnoreCase ("4 MB");
}

// Linear scan; each memory is bounded by maxRememberedIdentifiers.
bool isRemembered (const std::deque<juce::String>& memory, const juce::String& identifier)
{
    return std::find (memory.begin(), memory.end(), identifier) != memory.end();
}

/** Appends a new identifier, keeping only the newest; one already known keeps its place. */
void remember (std::deque<juce::String>& memory, const juce::String& identifier)
{
    if (identifier.isEmpty() || isRemembered (memory, identifier))
        return;

    memory.push_back (identifier);

    // Oldest leaves first. With a limit of N, the (N+1)th new identifier pushes out the first one,
    // and from then on that first one is no longer recognised as a duplicate.
    while (memory.size() > McpPluginBridge::maxRememberedIdentifiers)
        memory.pop_front();
}

/** A request that names no change identifier matches any transaction. */
bool changeIdDiffers (const McpPluginBridge::Request& request, const juce::String& transactionChangeId)
{
    return request.changeId.isNotEmpty() && request.changeId != transactionChangeId;
}

// Compares only the content hashes, so two snapshots of the same project with different revision
// numbers count as equal.
bool haveSameContent (const McpPluginBridge::Snapshot& a, const McpPluginBridge::Snapshot& b)
{
    return a.contentRevision == b.contentRevision;
}

/** Owns one open descriptor. */
class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor (int fd) noexcept : descriptor (fd) {}
    ~Descriptor()                                  { reset(); }

    // Moving leaves the source at -1, so only one owner ever closes the descriptor.
    Descriptor (Descriptor&& other) noexcept : descriptor (std::exchange (other.descriptor, -1)) {}
    Descriptor& operator= (Descriptor&& other) noexcept
    {
        // Without this check, self-assignment would close the descriptor it is about to keep.
        if (this != &other)
        {
            reset();
            descriptor = std::exchange (other.descriptor, -1);
        }

        return *this;
    }

    int get() const noexcept            { return descriptor; }
    bool isValid() const noexcept       { return descriptor >= 0; }
    // Hands the descriptor to the caller, who must close it; this object then closes nothing.
    int release() noexcept              { return std::exchange (descriptor, -1); }

    void reset() noexcept
    {
        if (descriptor >= 0)
            ::close (descriptor);

        descriptor = -1;
    }

private:
    int descriptor = -1;

    // Copying is removed because two copies would close the same descriptor number twice.
    JUCE_DECLARE_NON_COPYABLE (Descriptor)
};

// O_NOFOLLOW makes a link at the last component fail with ELOOP, and O_DIRECTORY makes any
// non-folder fail with ENOTDIR; isLinkOrNotFolderError maps both of these to notRealDirectory.
int openFolderNoFollow (int parent, const char* name)
{
    return ::openat (parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

/** Why a bridge folder could not be opened, and where. */
struct FolderOutcome
{
    // cannotCreate also covers open failures other than the link and non-folder errors.
    enum Problem { none, cannotCreate, notRealDirectory, cannotRestrict };

    Problem problem = none;
    // The level that failed, which may be any folder from the root down to the target.
    juce::File folder;
    // errno of the failing call, used in the message.
    int error = 0;
};

bool isLinkOrNotFolderError (int error)
{
    return error == ELOOP || error == ENOTDIR;
}

/** Opens folder with mode 0700, creating it when it is missing. At and below the instances folder
    every level is opened relative to the one above without following a link, so a link planted
    anywhere there is refused instead of leading writes or deletions elsewhere. The folders above
    the instances folder are the user's own and are taken as they are. */
FolderOutcome openPrivateFolder (const juce::File& instances, const juce::File& folder, Descriptor& result)
{
    // For example, instances/3f2a/requests gives the levels "3f2a" and "requests", each opened
    // beneath the one before. The instances folder itself gives no levels. A folder outside
    // instances becomes the root and is opened on its own.
    auto root = instances;
    juce::StringArray levels;

    if (folder.isAChildOf (instances))
        levels = juce::StringArray::fromTokens (folder.getRelativePathFrom (instances), "/", "");
    else if (folder != instances)
        root = folder;

    const auto rootPath = root.getFullPathName();

    // When creation fails, lstat tells apart a non-folder already standing at the path (reported
    // as notRealDirectory with ENOTDIR) from any other cause, which keeps the saved errno.
    if (! PrivateFiles::createFolder (root))
    {
        // Saved before lstat can overwrite it.
        const auto error = errno;
        struct stat info {};

        if (::lstat (rootPath.toRawUTF8(), &info) == 0 && ! S_ISDIR (info.st_mode))
            return { FolderOutcome::notRealDirectory, root, ENOTDIR };

        return { FolderOutcome::cannotCreate, root, error };
    }

    // The root is reopened without following a link, so every later step is relative to that real
    // folder.
    Descriptor current (openFolderNoFollow (AT_FDCWD, rootPath.toRawUTF8()));

    if (! current.isValid())
        return { isLinkOrNotFolderError (errno) ? FolderOutcome::notRealDirectory : FolderOutcome::cannotCreate, root, errno };

    // Mode 0700 is set through the descriptor on every open, so a folder whose permissions were
    // widened is narrowed again.
    if (::fchmod (current.get(), 0700) != 0)
        return { FolderOutcome::cannotRestrict, root, errno };

    auto path = root;

    for (const auto& level : levels)
    {
        // Skips empty tokens, which name no level.
        if (level.isEmpty())
            continue;

        path = path.getChildFile (level);
        const auto* name = level.toRawUTF8();

        // EEXIST is accepted here; the openat below then checks that the existing entry is a real
        // folder and not a link.
        if (::mkdirat (current.get(), name, 0700) != 0 && errno != EEXIST)
            return { FolderOutcome::cannotCreate, path, errno };

        Descriptor next (openFolderNoFollow (current.get(), name));

        if (! next.isValid())
            return { isLinkOrNotFolderError (errno) ? FolderOutcome::notRealDirectory : FolderOutcome::cannotCreate, path, errno };

        if (::fchmod (next.get(), 0700) != 0)
            return { FolderOutcome::cannotRestrict, path, errno };

        // The parent's descriptor is closed only after the child is open, so each name is looked
        // up inside the folder that was just checked.
        current = std::move (next);
    }

    // On success the caller owns the descriptor of the deepest folder; on any failure result is
    // left untouched.
    result = std::move (current);
    return {};
}

juce::String restrictFolderMessage (const juce::File& folder, int error)
{
    return "Could not restrict MCP bridge folder permissions: " + folder.getFullPathName() + " (" + describeError (error) + ")";
}

juce::String restrictFileMessage (const juce::File& file, int error)
{
    return "Could not restrict MCP bridge file permissions: " + file.getFullPathName() + " (" + describeError (error) + ")";
}

// AT_SYMLINK_NOFOLLOW makes a link count as an existing entry, even a dangling one.
bool entryExists (int folder, const juce::String& name)
{
    struct stat info {};
    return ::fstatat (folder, name.toRawUTF8(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

/** Names of the entries of an open folder, read through a descriptor of its own. */
std::vector<std::string> listFolder (int folder)
{
    std::vector<std::string> names;
    // Opens a second descriptor of the same folder for fdopendir to take over. closedir then
    // closes that one and leaves the caller's descriptor open, and the listing starts at the first
    // entry.
    const auto listingDescriptor = ::openat (folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (listingDescriptor < 0)
        return names;

    auto* listing = ::fdopendir (listingDescriptor);

    if (listing == nullptr)
    {
        ::close (listingDescriptor);
        return names;
    }

    // Entries come in file-system order; callers that need an order sort the names themselves.
    while (const auto* entry = ::readdir (listing))
    {
        const std::string name (entry->d_name);

        if (name != "." && name != "..")
            names.push_back (name);
    }

    ::closedir (listing);
    return names;
}

/** Deletes a folder and everything in it without following a link: a link inside is removed
    itself, never what it points to. */
void removeFolderTree (int parent, const std::string& name, int depth)
{
    {
        // Scoped so that this folder's descriptor is closed before the folder itself is removed
        // below.
        Descriptor folder (openFolderNoFollow (parent, name.c_str()));

        if (! folder.isValid())
            return;

        // Beyond maxRemovalDepth the contents are not visited. Removing a folder that still has
        // entries fails, so such a tree stays in place.
        if (depth < maxRemovalDepth)
        {
            for (const auto& child : listFolder (folder.get()))
            {
                struct stat info {};

                // Entries that vanish between the listing and this stat are skipped.
                if (::fstatat (folder.get(), child.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;

                // Only real folders recurse; a link to a folder is unlinked as a link.
                if (S_ISDIR (info.st_mode))
                    removeFolderTree (folder.get(), child, depth + 1);
                else
                    ::unlinkat (folder.get(), child.c_str(), 0);
            }
        }
    }

    ::unlinkat (parent, name.c_str(), AT_REMOVEDIR);
}

/** Removes a staged file on every path that did not publish it. */
class StagedFile
{
public:
    // The folder descriptor must stay open for as long as this object lives, because the
    // destructor unlinks relative to it.
    StagedFile (int folderToUse, juce::String nameToUse) : folder (folderToUse), name (std::move (nameToUse)) {}
    ~StagedFile()               { if (! published) ::unlinkat (folder, name.toRawUTF8(), 0); }
    void markPublished()        { published = true; }

private:
    int folder;
    juce::String name;
    bool published = false;
};

enum class ReadProblem { none, isLink, empty, tooLarge };

/** Reads a request file without following a link and only when it is a regular file, never more
    than one byte past the limit. An unreadable file gives empty text, which no check accepts. */
ReadProblem readRequestText (int folder, const std::string& name, juce::String& text)
{
    using Reader = Tessary::RegularFileReader;
    juce::MemoryBlock data;

    // The folder descriptor and Links::refuse are passed on, and an isLink outcome here is
    // answered exactly like a link that fstatat found earlier.
    switch (Reader::readAll (folder, name.c_str(), Reader::Links::refuse, (size_t) McpPluginBridge::maxRequestFileBytes, data))
    {
        case Reader::Outcome::ok:       text = juce::String::createStringFromData (data.getData(), (int) data.getSize()); break;
        case Reader::Outcome::isLink:   return ReadProblem::isLink;
        case Reader::Outcome::empty:    return ReadProblem::empty;
        case Reader::Outcome::tooLarge: return ReadProblem::tooLarge;
        case Reader::Outcome::missing:
        case Reader::Outcome::notRegular:
        case Reader::Outcome::readError: break;
    }

    return ReadProblem::none;
}

} // namespace

//==============================================================================
McpPluginBridge::McpPluginBridge (Config configToUse)
    : config (std::move (configToUse))
{
    // Each construction gets a new random identifier, so its folders are always new. The layout is
    // instances/<id>/presence.json, instances/<id>/requests and instances/<id>/responses.
    instancesDirectory = getDefaultInstancesDirectory();
    instanceId = makeIdentifier();
    instanceDirectory = instancesDirectory.getChildFile (instanceId);
    presenceFile = instanceDirectory.getChildFile ("presence.json");
    requestsDirectory = instanceDirectory.getChildFile ("requests");
    responsesDirectory = instanceDirectory.getChildFile ("responses");

    // Setup runs at once only on the message thread; otherwise, or after a failure, tick performs
    // it later.
    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        messageManager != nullptr && messageManager->isThisTheMessageThread())
    {
        const auto result = initialise();

        if (result.wasOk())
        {
            initialised = true;
        }
        else
        {
            setLastError (result.getErrorMessage());
            // The first retry waits initRetryDelayMs.
            initRetryAtMs = currentTimeMs() + initRetryDelayMs;
        }
    }

    // Started in every case; tick does nothing else until setup has succeeded.
    timer.startTimer (timerIntervalMs);
}

McpPluginBridge::~McpPluginBridge()
{
    timer.detach();

    // Deletion is limited to the folder named by this bridge's own identifier, directly inside the
    // instances folder.
    if (instanceDirectory.getParentDirectory() == instancesDirectory && instanceDirectory.getFileName() == instanceId)
        removeInstanceFolder();
}

juce::String McpPluginBridge::getInstanceId() const
{
    return instanceId;
}

// When config.clock is set, it replaces wall time everywhere: request expiry, transaction leases,
// presence and retries all read this method.
juce::int64 McpPluginBridge::currentTimeMs() const
{
    return config.clock ? config.clock() : juce::Time::currentTimeMillis();
}

juce::File McpPluginBridge::getDefaultInstancesDirectory()
{
    // Each part of instancesPath becomes one child folder; both slash kinds separate the parts,
    // and empty parts are skipped.
    auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

    for (const auto& token : juce::StringArray::fromTokens (instancesPath, "/\\", ""))
        if (token.isNotEmpty())
            folder = folder.getChildFile (token);

    return folder;
}

// Accepts 1 to 128 characters drawn from letters, digits, '.', '_' and '-', not starting with '.'.
// For example, "req-1.a" passes, while ".." and "a/b" fail, so an accepted identifier plus ".json"
// always names a file inside its own folder.
bool McpPluginBridge::isSafeIdentifier (const juce::String& text)
{
    const auto length = text.length();

    if (length < 1 || length > maxIdentifierLength || text[0] == '.')
        return false;

    // Walks code points, so any non-ASCII character is refused.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const auto allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                          || c == '.' || c == '_' || c == '-';

        if (! allowed)
            return false;
    }

    return true;
}

// Only integer vars count; a double var is refused even when it holds a whole number, and so is a
// numeric string.
bool McpPluginBridge::readIntegerProperty (const juce::var& object, const juce::Identifier& name, long long& out)
{
    auto* dynamicObject = object.getDynamicObject();

    if (dynamicObject == nullptr || ! dynamicObject->hasProperty (name))
        return false;

    const auto& value = dynamicObject->getProperty (name);

    if (! value.isInt() && ! value.isInt64())
        return false;

    out = (juce::int64) value;
    return true;
}

// A missing property reads as a void var, which is not a string, so absence and wrong type both
// return false.
bool McpPluginBridge::readStringProperty (const juce::var& object, const juce::Identifier& name, juce::String& out)
{
    auto* dynamicObject = object.getDynamicObject();

    if (dynamicObject == nullptr)
        return false;

    const auto& value = dynamicObject->getProperty (name);

    if (! value.isString())
        return false;

    out = value.toString();
    return true;
}

// Opens the folder without following a link and sets 0700 through the descriptor, so a link at the
// path fails instead of changing its target's mode.
juce::Result McpPluginBridge::restrictDirectoryToCurrentUser (const juce::File& folder)
{
    Descriptor descriptor (openFolderNoFollow (AT_FDCWD, folder.getFullPathName().toRawUTF8()));

    if (! descriptor.isValid() || ::fchmod (descriptor.get(), 0700) != 0)
        return juce::Result::fail (restrictFolderMessage (folder, errno));

    return juce::Result::ok();
}

// O_NONBLOCK keeps the open from waiting on a pipe or device at the path; mode 0600 is set through
// the descriptor, never by path.
juce::Result McpPluginBridge::restrictFileToCurrentUser (const juce::File& file)
{
    Descriptor descriptor (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));

    if (! descriptor.isValid() || ::fchmod (descriptor.get(), 0600) != 0)
        return juce::Result::fail (restrictFileMessage (file, errno));

    return juce::Result::ok();
}

//==============================================================================
juce::String McpPluginBridge::getLastError() const
{
    // Every read and write of lastError holds lastErrorLock; the getter returns a copy.
    const juce::SpinLock::ScopedLockType lock (lastErrorLock);
    return lastError;
}

// Const so that const members can record failures; lastError and its lock must therefore be
// mutable.
void McpPluginBridge::setLastError (const juce::String& text) const
{
    const juce::SpinLock::ScopedLockType lock (lastErrorLock);
    lastError = text;
}

void McpPluginBridge::clearLastError() const
{
    setLastError ({});
}

McpPluginBridge::Description McpPluginBridge::getDescription() const
{
    // Without a describe callback the instance is reported as read-only instead of failing.
    if (! config.describe)
    {
        Description missing;
        missing.writable = false;
        missing.readOnlyReason = "MCP describe callback is unavailable";
        return missing;
    }

    auto description = config.describe();
    // Negative section counts from the callback are clamped to 0.
    description.sectionCount = juce::jmax (0, description.sectionCount);

    // For example, an empty product, section "Verse" and an instance id starting "3f2a9c1e-" give
    // "Plugin - Verse - 3f2a9c1e"; the first 8 characters are the first group of the UUID.
    if (description.displayName.trim().isEmpty())
    {
        auto name = description.product.trim();

        if (name.isEmpty())
            name = "Plugin";

        if (const auto section = description.activeSectionName.trim(); section.isNotEmpty())
            name << " - " << section;

        name << " - " << instanceId.substring (0, 8);
        description.displayName = name;
    }

    // A writable instance never carries a reason, and a read-only one always does, falling back to
    // the same generic code that getReadOnlyErrorCode uses.
    if (description.writable)
        description.readOnlyReason = {};
    else if (description.readOnlyReason.isEmpty())
        description.readOnlyReason = "INSTANCE_READ_ONLY";

    return description;
}

bool McpPluginBridge::ensureWritable (juce::String& reason) const
{
    // Calls the describe callback anew each time, so writability follows the host's current state.
    const auto description = getDescription();

    if (description.writable)
        return true;

    reason = description.readOnlyReason;
    return false;
}

void McpPluginBridge::notifyApplied (const juce::String& changeId) const
{
    if (config.onApplied)
        config.onApplied (changeId);
}

//==============================================================================
juce::Result McpPluginBridge::openBridgeFolder (const juce::File& folder, int& descriptor) const
{
    Descriptor opened;
    const auto outcome = openPrivateFolder (instancesDirectory, folder, opened);
    const auto path = outcome.folder.getFullPathName();

    switch (outcome.problem)
    {
        case FolderOutcome::cannotCreate:
            return juce::Result::fail ("Could not create MCP bridge folder: " + path + " (" + describeError (outcome.error) + ")");
        case FolderOutcome::notRealDirectory:
            return juce::Result::fail ("MCP bridge path is not a real directory: " + path);
        case FolderOutcome::cannotRestrict:
            return juce::Result::fail (restrictFolderMessage (outcome.folder, outcome.error));
        case FolderOutcome::none:
            break;
    }

    // The caller owns the descriptor and must close it; on failure descriptor is left as it was.
    descriptor = opened.release();
    return juce::Result::ok();
}

juce::Result McpPluginBridge::initialise()
{
    // All four required callbacks are checked before any folder is made.
    if (! config.exportJson)    return juce::Result::fail ("Missing MCP exportJson callback");
    if (! config.validateJson)  return juce::Result::fail ("Missing MCP validateJson callback");
    if (! config.applyJson)     return juce::Result::fail ("Missing MCP applyJson callback");
    if (! config.describe)      return juce::Result::fail ("Missing MCP describe callback");

    // Each folder is created and set to 0700 as it is opened, parents before children. The
    // descriptor is only needed for that, so closer closes it at once, on failure too.
    for (const auto& folder : { instancesDirectory, instanceDirectory, requestsDirectory, responsesDirectory })
    {
        int descriptor = -1;
        const auto opened = openBridgeFolder (folder, descriptor);
        Descriptor closer (descriptor);

        if (opened.failed())
            return opened;
    }

    // A first snapshot must exist before the presence file, which publishes its revision.
    const auto refreshed = refreshCurrentSnapshot();

    if (refreshed.failed())
        return refreshed;

    writePresenceNow();

    // writePresenceNow reports failure only through lastError, so a non-empty error here means it
    // failed.
    if (const auto error = getLastError(); error.isNotEmpty())
        return juce::Result::fail (error);

    struct stat info {};

    // A final lstat confirms that a real regular file now stands at the presence path.
    if (::lstat (presenceFile.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return juce::Result::fail ("Could not publish MCP instance presence");

    return juce::Result::ok();
}

void McpPluginBridge::tick()
{
    const auto now = currentTimeMs();

    // Until setup succeeds, tick only retries it, and no sooner than initRetryAtMs.
    if (! initialised)
    {
        if (now < initRetryAtMs)
            return;

        const auto result = initialise();

        if (result.failed())
        {
            setLastError (result.getErrorMessage());
            initRetryAtMs = now + initRetryDelayMs;
            return;
        }

        initialised = true;
        // Clears the message left by the failed attempts.
        clearLastError();
    }

    // Expiry runs before any request is read, so requests in this tick see lease states as of now.
    expireFinalizedTransactions (now);
    expireTransactionIfNeeded (now);

    // The folders are checked (and made again when something removed them) on every tick: a
    // bridge whose requests folder is gone or replaced would otherwise look alive but answer
    // nothing. While they are unusable the presence is not renewed, so its lease tells the truth.
    int requestsDescriptor = -1;
    int responsesDescriptor = -1;
    const auto requestsOpened = openBridgeFolder (requestsDirectory, requestsDescriptor);
    Descriptor requests (requestsDescriptor);

    if (requestsOpened.failed())
    {
        setLastError (requestsOpened.getErrorMessage());
        return;
    }

    const auto responsesOpened = openBridgeFolder (responsesDirectory, responsesDescriptor);
    Descriptor responses (responsesDescriptor);

    if (responsesOpened.failed())
    {
        setLastError (responsesOpened.getErrorMessage());
        return;
    }

    // The descriptors serve for listing, reading and existence checks; responses are still
    // published by path through publishAtomically.
    pollRequests (requests.get(), responses.get());

    // writePresenceNow moves nextPresenceAtMs itself, so a change applied earlier in this tick
    // that rewrote presence also postpones this renewal.
    if (now >= nextPresenceAtMs)
        writePresenceNow();
}

void McpPluginBridge::pollRequests (int requestsFolder, int responsesFolder)
{
    std::vector<std::string> names;

    for (auto& name : listFolder (requestsFolder))
    {
        const auto extensionLength = std::strlen (jsonExtension);

        // Skips a name shorter than the extension or with another ending.
        if (name.size() < extensionLength || name.compare (name.size() - extensionLength, extensionLength, jsonExtension) != 0)
            continue;

        // Folders, pipes and devices are no requests; a link is, so that it is answered and removed.
        struct stat info {};

        if (::fstatat (requestsFolder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0
            && (S_ISREG (info.st_mode) || S_ISLNK (info.st_mode)))
            names.push_back (std::move (name));
    }

    // Byte order of UTF-8 is the order of the character codes.
    std::sort (names.begin(), names.end());

    // At most maxRequestsPerTick files are handled per tick, lowest names first; the rest keep
    // their files and wait for later ticks.
    if (names.size() > (size_t) maxRequestsPerTick)
        names.resize ((size_t) maxRequestsPerTick);

    for (const auto& name : names)
        processRequestFile (requestsFolder, responsesFolder, name);
}

// An answer to a request that fails early carries these two identifiers and nothing else from the
// file.
McpPluginBridge::Request McpPluginBridge::makeInitialRequest (const juce::String& requestId) const
{
    Request request;
    request.requestId = requestId;
    request.instanceId = instanceId;
    return request;
}

// An identifier counts as taken when a cached response, a published response or a pending request
// file uses it.
bool McpPluginBridge::isRequestIdTaken (int requestsFolder, int responsesFolder, const juce::String& requestId) const
{
    const auto fileName = requestId + jsonExtension;
    return findCachedResponse (requestId) != nullptr || entryExists (responsesFolder, fileName)
        || entryExists (requestsFolder, fileName);
}

void McpPluginBridge::processRequestFile (int requestsFolder, int responsesFolder, const std::string& fileName)
{
    // Refreshed before each request, so an edit made in the host since the last request shows up
    // as a new revision.
    refreshCurrentSnapshot();

    const auto extensionLength = std::strlen (jsonExtension);
    const auto baseBytes = fileName.substr (0, fileName.size() - extensionLength);
    // Bytes that are not valid UTF-8 give an empty base, which isSafeIdentifier refuses, so the
    // answer goes out under a new random name.
    const auto base = juce::CharPointer_UTF8::isValidString (baseBytes.c_str(), (int) baseBytes.size())
                          ? juce::String::fromUTF8 (baseBytes.c_str(), (int) baseBytes.size())
                          : juce::String();
    const auto baseIsSafe = isSafeIdentifier (base);
    // For example, "req-7.json" is answered as responses/req-7.json, while "bad name!.json" is
    // answered under a fresh UUID.
    const auto responseName = baseIsSafe ? base : makeIdentifier();
    const auto fallbackResponseFile = responsesDirectory.getChildFile (responseName + jsonExtension);
    const auto deleteRequestFile = [&] { ::unlinkat (requestsFolder, fileName.c_str(), 0); };

    // A link request is answered but its target is never read. The request is deleted only once
    // the error response is written, so a failed write is retried on the next tick.
    const auto answerLink = [&]
    {
        const auto response = makeErrorResponse (makeInitialRequest (responseName), "INVALID_REQUEST",
                                                 "Request files cannot be symbolic links");

        if (writeJsonAtomically (fallbackResponseFile, response, maxResponseBytes).wasOk())
            deleteRequestFile();
    };

    struct stat info {};

    // A file that disappeared since the listing is skipped silently.
    if (::fstatat (requestsFolder, fileName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;

    if (S_ISLNK (info.st_mode))
    {
        answerLink();
        return;
    }

    // Any other kind of entry is left in place.
    if (! S_ISREG (info.st_mode))
        return;

    // A response already published under this name means the request was answered, so the repeated
    // file is just removed.
    if (baseIsSafe && entryExists (responsesFolder, base + jsonExtension))
    {
        deleteRequestFile();
        return;
    }

    // Reached only when no response file stands under this name. The cached bytes are published
    // again instead of running the operation a second time.
    if (const auto* cached = findCachedResponse (responseName))
    {
        const auto written = publishAtomically (fallbackResponseFile, cached->responseText.getData(), cached->responseText.getSize());

        if (written.wasOk())
        {
            deleteRequestFile();
            clearLastError();
        }
        else
        {
            setLastError (written.getErrorMessage());
        }

        return;
    }

    auto request = makeInitialRequest (responseName);
    juce::var response;

    // The size from fstatat is checked before reading; readRequestText checks it again because the
    // file may change in between.
    if (info.st_size < 1)
    {
        response = makeErrorResponse (request, "INVALID_REQUEST", "Request file is empty");
    }
    else if (info.st_size > maxRequestFileBytes)
    {
        response = makeErrorResponse (request, "MESSAGE_TOO_LARGE", "Request exceeds the 4 MB limit");
    }
    else
    {
        juce::String text;

        switch (readRequestText (requestsFolder, fileName, text))
        {
            case ReadProblem::isLink:
                answerLink();
                return;

            case ReadProblem::empty:
                response = makeErrorResponse (request, "INVALID_REQUEST", "Request file is empty");
                break;

            case ReadProblem::tooLarge:
                response = makeErrorResponse (request, "MESSAGE_TOO_LARGE", "Request exceeds the 4 MB limit");
                break;

            case ReadProblem::none:
            {
                // The guard measures nesting and numbers before the framework's recursive parser runs.
                const auto json = BoundedJson::parseObject (text);
                juce::String errorCode, errorMessage;

                // executeRequest runs only for a fully checked request; otherwise the error
                // response echoes whatever fields parseRequest had filled before it stopped.
                if (parseRequest (json, base, request, errorCode, errorMessage))
                    response = executeRequest (request);
                else
                    response = makeErrorResponse (request, errorCode, errorMessage);

                break;
            }
        }
    }

    // A file whose own "requestId" differs from its name is answered under that identifier only
    // while nothing else owns it, and never remembered under it: otherwise it would replace
    // another request's published response, or pre-empt a request of that name still to come.
    const auto answersUnderItsOwnName = request.requestId == responseName;

    // Only a filename mismatch leaves requestId different from responseName. For example, file
    // "a.json" claiming requestId "b" is answered as b.json, unless "b" is cached, published or
    // pending, in which case it is answered as a.json.
    if (! answersUnderItsOwnName && isRequestIdTaken (requestsFolder, responsesFolder, request.requestId))
    {
        auto renamed = request;
        renamed.requestId = responseName;
        response = makeErrorResponse (renamed, response["errorCode"].toString(), response["errorMessage"].toString());
        request = renamed;
    }

    // The size limit is applied before caching, so the cache and the published file hold the same
    // bytes.
    const auto text = toJsonText (fitResponseToLimit (request, response));

    // Only answers under the file's own name are cached, which is the name the cache lookup above
    // uses.
    if (request.requestId == responseName)
        cacheResponse (request.requestId, text);

    const auto written = publishAtomically (responsesDirectory.getChildFile (request.requestId + jsonExtension),
                                            text.getData(), text.getSize());

    // The request file is removed only after its response is published. On failure the file stays
    // and is handled again next tick, where an answer cached under its name is published instead
    // of being recomputed.
    if (written.wasOk())
    {
        deleteRequestFile();
        clearLastError();
    }
    else
    {
        setLastError (written.getErrorMessage());
    }
}

// The operation is not run again to fit. The original outcome's changeId and contentChanged
// survive in the small error, so the caller still learns whether the project changed.
juce::var McpPluginBridge::fitResponseToLimit (const Request& request, const juce::var& response) const
{
    if ((long long) Tessary::JsonFormatter::measure (response, Tessary::JsonFormatter::Spacing::multiLine) <= maxResponseBytes)
        return response;

    // Too large to publish: a response that can never be written would keep its request file,
    // and so be retried, for ever. A small error takes its place, without the texts the request
    // brought along, and still tells whether the project changed.
    auto small = request;

    // An unknown operation name came from the file and may be any text, so it is blanked.
    if (! isKnownOperation (small.operation))
        small.operation = {};

    auto changeId = response["changeId"].toString();

    if (! isSafeIdentifier (changeId))
        changeId = {};

    return makeResponse (small, false, (bool) response["contentChanged"], changeId, {}, "MESSAGE_TOO_LARGE",
                         "Response exceeds the 8 MB limit", {});
}

juce::var McpPluginBridge::executeRequest (const Request& request)
{
    // Product resource operations do not read the project here.
    if (isProductResourceOperation (request.operation))
        return executeProductResource (request);

    const auto refreshed = refreshCurrentSnapshot();

    if (refreshed.failed())
    {
        const auto message = refreshed.getErrorMessage();
        // An export failure stops the operation before it runs; a project over the size limit gets
        // MESSAGE_TOO_LARGE.
        return makeErrorResponse (request, mentionsSizeLimit (message) ? "MESSAGE_TOO_LARGE" : "EXPORT_FAILED", message);
    }

    if (request.operation == "get_json")       return executeGetJson (request);
    if (request.operation == "validate_json")  return executeValidateJson (request);
    if (request.operation == "set_json")       return executeSetJson (request);
    if (request.operation == "undo")           return executeUndo (request);
    if (request.operation == "prepare_set")    return executePrepareSet (request);
    if (request.operation == "commit")         return executeCommit (request);
    if (request.operation == "finalize")       return executeFinalize (request);
    if (request.operation == "rollback")       return executeRollback (request);
    if (request.operation == "abort_transaction")       return executeAbortTransaction (request);
    if (request.operation == "get_transaction_status")  return executeGetTransactionStatus (request);

    return makeErrorResponse (request, "UNSUPPORTED_OPERATION", "Unsupported MCP operation");
}

void McpPluginBridge::cacheResponse (const juce::String& requestId, const juce::MemoryBlock& responseText)
{
    // The first answer for an identifier is kept, and a later one never replaces it.
    if (findCachedResponse (requestId) != nullptr)
        return;

    responseCache.push_back ({ requestId, responseText });
    cachedResponseBytes += responseText.getSize();

    // Besides the count, the bytes are bounded: many large answers must not grow the host's memory
    // without limit. A forgotten change is still refused on replay by its change identifier.
    while (responseCache.size() > maxCachedResponses
           || (responseCache.size() > 1 && cachedResponseBytes > maxCachedResponseBytes))
    {
        // For example, with a byte limit of 10 and cached sizes 6 and 3, adding 4 makes 13, so the
        // 6 is dropped and 7 remain. A single entry over the limit stays, because the count must
        // exceed 1.
        cachedResponseBytes -= responseCache.front().responseText.getSize();
        responseCache.pop_front();
    }
}

// Returns a pointer into the deque, which stays valid only until that entry is evicted.
const McpPluginBridge::CachedResponse* McpPluginBridge::findCachedResponse (const juce::String& requestId) const
{
    for (const auto& entry : responseCache)
        if (entry.requestId == requestId)
            return &entry;

    return nullptr;
}

void McpPluginBridge::removeInstanceFolder() const
{
    // Opened without following a link, so a link at the instances path removes nothing.
    Descriptor instances (openFolderNoFollow (AT_FDCWD, instancesDirectory.getFullPathName().toRawUTF8()));

    if (instances.isValid())
        removeFolderTree (instances.get(), instanceId.toStdString(), 0);
}

//==============================================================================
bool McpPluginBridge::parseRequest (const juce::var& json, const juce::String& fileBaseName, Request& request,
                                    juce::String& errorCode, juce::String& errorMessage) const
{
    // Each rejection stores a code and a message and returns false, so callers only test the
    // result.
    const auto reject = [&] (const char* code, const char* message)
    {
        errorCode = code;
        errorMessage = message;
        return false;
    };

    auto* object = json.getDynamicObject();

    // Checks run in a fixed order and stop at the first failure. Fields read so far stay in
    // request, so the error response can echo them.
    if (object == nullptr)
        return reject ("INVALID_REQUEST", "Request is not a JSON object");

    juce::String format;

    if (! readStringProperty (json, "format", format) || format != requestFormat)
        return reject ("UNSUPPORTED_FORMAT", "Unsupported MCP request format");

    long long version = 0;

    if (! readIntegerProperty (json, "version", version) || version != 1)
        return reject ("UNSUPPORTED_VERSION", "Unsupported MCP request version");

    // Until the request's own identifier is accepted the response keeps the file's name (or a
    // new identifier), which is always safe to write.
    juce::String requestId;

    if (! readStringProperty (json, "requestId", requestId) || ! isSafeIdentifier (requestId))
        return reject ("INVALID_REQUEST", "Request ID is invalid");

    // Stored before the filename check, so a mismatched file is answered under the identifier it
    // claims, while nothing else owns that identifier.
    request.requestId = requestId;

    if (requestId != fileBaseName)
        return reject ("INVALID_REQUEST", "Request filename must match requestId");

    juce::String targetInstance;
    const auto hasInstance = readStringProperty (json, "instanceId", targetInstance);

    if (hasInstance)
        request.instanceId = targetInstance;

    // A missing instanceId is treated like a wrong one.
    if (! hasInstance || targetInstance != instanceId)
        return reject ("WRONG_INSTANCE", "Request targets a different plugin instance");

    juce::String operation;

    // A missing or non-string operation stays empty, which isKnownOperation rejects.
    if (readStringProperty (json, "operation", operation))
        request.operation = operation;

    if (! isKnownOperation (request.operation))
        return reject ("UNSUPPORTED_OPERATION", "Unsupported MCP operation");

    long long createdAtMs = 0, expiresAtMs = 0;
    const auto hasCreated = readIntegerProperty (json, "createdAtMs", createdAtMs);
    const auto hasExpires = readIntegerProperty (json, "expiresAtMs", expiresAtMs);

    if (hasCreated)
        request.createdAtMs = createdAtMs;

    if (hasExpires)
        request.expiresAtMs = expiresAtMs;

    // Both timestamps are required; createdAtMs must be positive and earlier than expiresAtMs.
    if (! hasCreated || ! hasExpires || createdAtMs <= 0 || createdAtMs >= expiresAtMs)
        return reject ("INVALID_REQUEST", "Request timestamps are invalid");

    const auto now = currentTimeMs();

    if (createdAtMs - clockToleranceMs > now)
        return reject ("INVALID_REQUEST", "Request creation time is in the future");

    // expiresAtMs is exclusive: a request whose expiry equals now has already expired.
    if (now >= expiresAtMs)
        return reject ("REQUEST_EXPIRED", "Request has expired");

    // Optional at this point, but when present it must be an integer of at least 1, matching
    // revisions that start at 1.
    if (object->hasProperty ("expectedRevision"))
    {
        long long expected = 0;

        if (! readIntegerProperty (json, "expectedRevision", expected) || expected < 1)
            return reject ("INVALID_REQUEST", "expectedRevision is invalid");

        request.hasExpectedRevision = true;
        request.expectedRevision = expected;
    }

    // Any JSON is taken here; requiresProject below demands an object only for the operations that
    // use one.
    if (object->hasProperty ("project"))
        request.project = object->getProperty ("project").clone();

    if (object->hasProperty ("payload"))
    {
        request.payload = object->getProperty ("payload").clone();

        if (! isPlainObject (request.payload))
            return reject ("INVALID_REQUEST", "payload must be a JSON object");
    }

    // An absent identifier is accepted. A present one must be a safe string, but any string is
    // stored before the check, so a rejection echoes it.
    const auto readIdentifier = [&] (const char* key, juce::String& field)
    {
        if (! object->hasProperty (key))
            return true;

        juce::String text;
        const auto isString = readStringProperty (json, key, text);

        if (isString)
            field = text;

        return isString && isSafeIdentifier (text);
    };

    if (! readIdentifier ("transactionId", request.transactionId))
        return reject ("INVALID_REQUEST", "transactionId is invalid");

    if (! readIdentifier ("changeId", request.changeId))
        return reject ("INVALID_REQUEST", "changeId is invalid");

    const auto& name = request.operation;

    // Per-operation requirements come after all fields are read; for example, prepare_set needs a
    // project, expectedRevision, transactionId and changeId.
    if (requiresProject (name) && ! isPlainObject (request.project))
        return reject ("INVALID_REQUEST", "This operation requires a project object");

    if (requiresExpectedRevision (name) && ! request.hasExpectedRevision)
        return reject ("INVALID_REQUEST", "This operation requires expectedRevision");

    if (requiresTransactionId (name) && request.transactionId.isEmpty())
        return reject ("INVALID_REQUEST", "This operation requires transactionId");

    if (requiresChangeId (name) && request.changeId.isEmpty())
        return reject ("INVALID_REQUEST", "This operation requires changeId");

    if (isProductResourceOperation (name) && ! isPlainObject (request.payload))
        return reject ("INVALID_REQUEST", "This operation requires a payload object");

    return true;
}

// Every response carries the same fields. revision and contentRevision come from currentSnapshot
// at the time of the call, so an answer given after a change shows the new revision.
juce::var McpPluginBridge::makeResponse (const Request& request, bool ok, bool contentChanged, const juce::String& changeId,
                                         const juce::var& project, const juce::String& errorCode,
                                         const juce::String& errorMessage, const juce::var& payload) const
{
    auto payloadCopy = payload.clone();

    // payload is always an object in the output: void, arrays and scalars become {}.
    if (! isPlainObject (payloadCopy))
        payloadCopy = makeEmptyObject();

    auto* response = new juce::DynamicObject();
    response->setProperty ("format", responseFormat);
    response->setProperty ("version", 1);
    response->setProperty ("requestId", request.requestId);
    response->setProperty ("instanceId", instanceId);
    response->setProperty ("operation", request.operation);
    response->setProperty ("ok", ok);
    response->setProperty ("revision", currentSnapshot.revision);
    response->setProperty ("contentRevision", currentSnapshot.contentRevision);
    response->setProperty ("contentChanged", contentChanged);
    response->setProperty ("changeId", changeId);
    response->setProperty ("project", project.clone());
    response->setProperty ("payload", payloadCopy);
    response->setProperty ("errorCode", errorCode);
    response->setProperty ("errorMessage", errorMessage);
    return response;
}

juce::var McpPluginBridge::makeErrorResponse (const Request& request, const juce::String& errorCode,
                                              const juce::String& errorMessage) const
{
    // Error responses echo the request's changeId and report no change.
    return makeResponse (request, false, false, request.changeId, {}, errorCode, errorMessage, {});
}

juce::Result McpPluginBridge::writeJsonAtomically (const juce::File& target, const juce::var& json, long long maxBytes) const
{
    // Measured before any text is made. The message divides the limit by 1048576, so a limit of
    // 8388608 reads "8 MB".
    if ((long long) Tessary::JsonFormatter::measure (json, Tessary::JsonFormatter::Spacing::multiLine) > maxBytes)
        return juce::Result::fail ("MCP JSON output exceeds the " + juce::String (maxBytes / 1048576) + " MB limit");

    const auto text = toJsonText (json);
    return publishAtomically (target, text.getData(), text.getSize());
}

juce::Result McpPluginBridge::publishAtomically (const juce::File& target, const void* data, size_t numBytes) const
{
    const auto targetPath = target.getFullPathName();
    Descriptor folder;
    // The parent folder is reopened from the instances folder down without following links, so the
    // staging and rename below happen inside the real bridge folder.
    const auto outcome = openPrivateFolder (instancesDirectory, target.getParentDirectory(), folder);

    switch (outcome.problem)
    {
        case FolderOutcome::cannotCreate:
            return juce::Result::fail ("Could not create MCP output folder: " + describeError (outcome.error));
        case FolderOutcome::notRealDirectory:
            return juce::Result::fail ("MCP output folder is not a real directory: " + outcome.folder.getFullPathName());
        case FolderOutcome::cannotRestrict:
            return juce::Result::fail (restrictFolderMessage (outcome.folder, outcome.error));
        case FolderOutcome::none:
            break;
    }

    const auto name = target.getFileName();
    struct stat info {};

    // A link at the target name is refused before anything is staged.
    if (::fstatat (folder.get(), name.toRawUTF8(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK (info.st_mode))
        return juce::Result::fail ("MCP output path cannot be a symbolic link: " + targetPath);

    // The temporary file is created exclusively in the same folder as the target, so the rename
    // below stays inside one folder.
    const auto temporaryName = PrivateFiles::makeTemporaryName (name);
    Descriptor file (PrivateFiles::createExclusive (folder.get(), temporaryName.toRawUTF8()));

    if (! file.isValid())
        return juce::Result::fail ("Could not stage MCP JSON file: " + targetPath);

    // Declared after folder and file, so it is destroyed first and its unlink runs while the
    // folder descriptor is still open.
    StagedFile staged (folder.get(), temporaryName);

    // Staging completes before the rename, so the target name only ever shows a whole file.
    if (! PrivateFiles::writeAllAndSync (file.get(), data, numBytes))
        return juce::Result::fail ("Could not stage MCP JSON file: " + targetPath);

    // Mode is narrowed before the file gets its public name.
    if (::fchmod (file.get(), 0600) != 0)
        return juce::Result::fail (restrictFileMessage (target.getSiblingFile (temporaryName), errno));

    // The rename replaces whatever stands at the name, a link included, without following it.
    if (::renameat (folder.get(), temporaryName.toRawUTF8(), folder.get(), name.toRawUTF8()) != 0)
        return juce::Result::fail ("Could not publish MCP JSON file: " + targetPath);

    // The staged name no longer exists from here on, so the destructor must not unlink it.
    staged.markPublished();

    // Still the same file: the published one is set through the descriptor, never by its path.
    if (::fchmod (file.get(), 0600) != 0)
        return juce::Result::fail (restrictFileMessage (target, errno));

    return juce::Result::ok();
}

void McpPluginBridge::writePresenceNow()
{
    // A failed refresh returns before nextPresenceAtMs moves, so the next tick tries again at once
    // instead of after presenceIntervalMs.
    const auto refreshed = refreshCurrentSnapshot();

    if (refreshed.failed())
    {
        setLastError (refreshed.getErrorMessage());
        return;
    }

    const auto description = getDescription();
    const auto now = currentTimeMs();

    auto* presence = new juce::DynamicObject();
    presence->setProperty ("format", presenceFormat);
    presence->setProperty ("version", 1);
    presence->setProperty ("instanceId", instanceId);
    presence->setProperty ("product", description.product);
    presence->setProperty ("pluginVersion", description.pluginVersion);
    presence->setProperty ("displayName", description.displayName);
    presence->setProperty ("instanceName", description.instanceName);
    presence->setProperty ("roleId", description.roleId);
    presence->setProperty ("instrumentId", description.instrumentId);
    presence->setProperty ("activeSectionName", description.activeSectionName);
    presence->setProperty ("sectionCount", description.sectionCount);
    presence->setProperty ("writable", description.writable);
    presence->setProperty ("readOnlyReason", description.readOnlyReason);
    presence->setProperty ("revision", currentSnapshot.revision);
    presence->setProperty ("contentRevision", currentSnapshot.contentRevision);
    presence->setProperty ("updatedAtMs", now);
    presence->setProperty ("leaseUntilMs", now + presenceLeaseMs);

    const auto written = writeJsonAtomically (presenceFile, juce::var (presence), maxPresenceBytes);

    if (written.failed())
        setLastError (written.getErrorMessage());
    else
        clearLastError();

    // Advanced after a failed write too, so the write is retried at the normal interval while
    // lastError holds the message.
    nextPresenceAtMs = now + presenceIntervalMs;
}

//==============================================================================
juce::Result McpPluginBridge::canonicaliseJson (const juce::var& in, juce::var& out)
{
    // Values with no JSON form are refused instead of being written.
    if (in.isUndefined() || in.isMethod() || in.isBinaryData())
        return juce::Result::fail ("Project contains a non-JSON value");

    if (in.isDouble())
    {
        const auto value = (double) in;

        if (! std::isfinite (value))
            return juce::Result::fail ("Project contains a non-finite number");

        // 2^63. The range [-2^63, 2^63) is exactly what int64 holds, so the cast below cannot
        // overflow; 2^63 itself stays a double.
        constexpr auto twoToThe63 = 9223372036854775808.0;

        // Whole doubles become integers, so 3.0 and 3 give the same text and hash; 2.5 and 1e30
        // stay doubles.
        if (std::trunc (value) == value && value >= -twoToThe63 && value < twoToThe63)
            out = (juce::int64) value;
        else
            out = value;

        return juce::Result::ok();
    }

    if (const auto* array = in.getArray())
    {
        juce::Array<juce::var> elements;
        elements.ensureStorageAllocated (array->size());

        for (const auto& element : *array)
        {
            juce::var canonical;
            const auto result = canonicaliseJson (element, canonical);

            if (result.failed())
                return result;

            elements.add (canonical);
        }

        out = elements;
        return juce::Result::ok();
    }

    // Strings, booleans, integers and void are copied as they are.
    if (! in.isObject())
    {
        out = in;
        return juce::Result::ok();
    }

    auto* object = in.getDynamicObject();

    // An object that is not a DynamicObject cannot be walked, so it fails.
    if (object == nullptr)
        return juce::Result::fail ("Project contains an unsupported object");

    std::vector<juce::Identifier> names;

    for (const auto& property : object->getProperties())
        names.push_back (property.name);

    // Keys are sorted by string comparison, so insertion order does not change the text:
    // {"b":1,"a":2} and {"a":2,"b":1} canonicalise alike and hash to the same content revision.
    std::sort (names.begin(), names.end(), [] (const juce::Identifier& a, const juce::Identifier& b)
    {
        return a.toString().compare (b.toString()) < 0;
    });

    auto* canonicalObject = new juce::DynamicObject();
    // The var owns the new object at once, so an early return below frees it.
    juce::var result (canonicalObject);

    for (const auto& name : names)
    {
        juce::var canonical;
        const auto converted = canonicaliseJson (object->getProperty (name), canonical);

        if (converted.failed())
            return converted;

        canonicalObject->setProperty (name, canonical);
    }

    out = result;
    return juce::Result::ok();
}

namespace
{
/** Fills json, text and content revision of a snapshot from a canonical object, or fails when
    the text would be larger than the project limit (measured before any text is made). */
juce::Result fillSnapshot (const juce::var& canonical, McpPluginBridge::Snapshot& snapshot, const char* tooLargeMessage)
{
    constexpr auto spacing = Tessary::JsonFormatter::Spacing::multiLine;

    // Measured before the text is built, so an oversized project never costs a full string.
    if ((long long) Tessary::JsonFormatter::measure (canonical, spacing) > McpPluginBridge::maxCanonicalProjectBytes)
        return juce::Result::fail (tooLargeMessage);

    snapshot.json = canonical;
    snapshot.canonicalText = Tessary::JsonFormatter::toString (canonical, spacing);
    // The hash is taken from the same text that the snapshot keeps.
    snapshot.contentRevision = sha256Hex (snapshot.canonicalText);
    return juce::Result::ok();
}
} // namespace

juce::Result McpPluginBridge::readSnapshot (Snapshot& snapshot) const
{
    if (! config.exportJson)
        return juce::Result::fail ("Missing MCP exportJson callback");

    const auto exported = config.exportJson();

    // A host export that is not an object fails the read; arrays and scalars are not projects.
    if (! isPlainObject (exported))
        return juce::Result::fail ("exportJson must return a JSON object");

    // The canonical form is built of new objects and arrays: a deep copy of the export.
    juce::var canonical;
    const auto converted = canonicaliseJson (exported, canonical);

    if (converted.failed())
        return converted;

    return fillSnapshot (canonical, snapshot, "Exported project exceeds the 4 MB limit");
}

// Both the ownership and the address must match; owner_before being false in both directions means
// the two share one control block.
bool McpPluginBridge::ExportedRead::isOf (const std::shared_ptr<const void>& identity) const
{
    // The same owner and the same object: an owner alone would match any alias of it, an address
    // alone a new object where a freed one was.
    return identity.get() == address && ! owner.owner_before (identity) && ! identity.owner_before (owner);
}

juce::Result McpPluginBridge::readCurrentProject (Snapshot& snapshot)
{
    // Without a projectIdentity callback, or when it returns null, every call exports afresh.
    const auto identity = config.projectIdentity ? config.projectIdentity() : nullptr;

    // On a match, the stored snapshot and result are returned without calling exportJson,
    // including a stored failure.
    if (identity != nullptr && lastExport.has_value() && lastExport->isOf (identity))
    {
        snapshot = lastExport->snapshot;
        return lastExport->result;
    }

    const auto read = readSnapshot (snapshot);

    // Kept only when no other project was published while it was read (the owner may publish from
    // another thread): the export then surely was of the project this identity names.
    lastExport.reset();

    // The identity is asked for again after the export, and nothing is stored if it changed
    // meanwhile. A failed read is stored with an empty snapshot.
    if (identity != nullptr && config.projectIdentity() == identity)
        lastExport = ExportedRead { identity, identity.get(), read.wasOk() ? snapshot : Snapshot(), read };

    return read;
}

juce::Result McpPluginBridge::refreshCurrentSnapshot()
{
    Snapshot next;
    const auto read = readCurrentProject (next);

    if (read.failed())
        return read;

    // For example, the first read gives revision 1, a changed export gives 2, and re-reading the
    // same content keeps 2.
    auto revision = lastRevision;

    if (currentSnapshot.contentRevision.isEmpty())
    {
        revision = 1;
    }
    else if (next.contentRevision != currentSnapshot.contentRevision)
    {
        // Revisions never wrap: at the int64 maximum a further change fails instead of reusing a
        // number.
        if (lastRevision == std::numeric_limits<juce::int64>::max())
            return juce::Result::fail ("MCP project revision is exhausted");

        revision = lastRevision + 1;
    }

    // currentSnapshot and lastRevision change only on success, so a failed read keeps the last
    // good state.
    next.revision = revision;
    currentSnapshot = std::move (next);
    lastRevision = revision;
    return juce::Result::ok();
}

juce::Result McpPluginBridge::makeCandidateSnapshot (const juce::var& project, Snapshot& snapshot) const
{
    if (! isPlainObject (project))
        return juce::Result::fail ("Project must be a JSON object");

    juce::var canonical;
    const auto converted = canonicaliseJson (project, canonical);

    if (converted.failed())
        return converted;

    // Revision 0 marks a candidate that has not been numbered yet; real revisions start at 1.
    snapshot.revision = 0;
    return fillSnapshot (canonical, snapshot, "Project exceeds the 4 MB limit");
}

juce::var McpPluginBridge::makeCandidateErrorResponse (const Request& request, const juce::Result& failure) const
{
    const auto message = failure.getErrorMessage();
    return makeErrorResponse (request, mentionsSizeLimit (message) ? "MESSAGE_TOO_LARGE" : "INVALID_PROJECT", message);
}

bool McpPluginBridge::restoreSnapshot (const Snapshot& previous)
{
    // Success needs all three: the callback accepted the project, a fresh export worked, and its
    // hash equals the saved one. applyJson reporting ok is not enough.
    const auto applied = config.applyJson (previous.json.clone());
    const auto refreshed = refreshCurrentSnapshot();
    return applied.wasOk() && refreshed.wasOk() && currentSnapshot.contentRevision == previous.contentRevision;
}

juce::Result McpPluginBridge::applySnapshot (const Snapshot& candidate, const Snapshot& previous, Snapshot& applied,
                                             juce::String& errorCode, juce::String& errorMessage)
{
    const auto answer = [&] (const char* code, const juce::String& message)
    {
        errorCode = code;
        errorMessage = message;
        return juce::Result::fail (message);
    };

    // Refreshed whether or not the apply succeeded, because a failed apply may still have changed
    // part of the project.
    const auto appliedResult = config.applyJson (candidate.json.clone());
    const auto refreshed = refreshCurrentSnapshot();

    if (appliedResult.failed())
    {
        const auto callbackMessage = messageOf (appliedResult);
        const auto applyMessage = callbackMessage.isNotEmpty() ? callbackMessage : juce::String ("Could not apply project");

        // If the project still matches previous, the failed apply left no trace and no restore is
        // needed.
        if (refreshed.wasOk() && currentSnapshot.contentRevision == previous.contentRevision)
            return answer ("APPLY_FAILED", applyMessage);

        if (restoreSnapshot (previous))
            return answer ("APPLY_FAILED", applyMessage);

        return answer ("ROLLBACK_FAILED", "Apply failed and the previous project could not be restored: "
                                              + (callbackMessage.isNotEmpty() ? callbackMessage : juce::String ("Unknown apply error")));
    }

    if (refreshed.failed())
    {
        if (restoreSnapshot (previous))
            return answer ("EXPORT_FAILED", refreshed.getErrorMessage());

        return answer ("ROLLBACK_FAILED", "Project applied, but its state could not be verified or restored");
    }

    // Any difference between what the host now exports and the validated candidate is taken back.
    if (currentSnapshot.contentRevision != candidate.contentRevision)
    {
        if (restoreSnapshot (previous))
            return answer ("APPLY_MISMATCH", "Applied project differs from the validated candidate");

        return answer ("ROLLBACK_FAILED", "Applied project differed from the candidate and rollback failed");
    }

    // applied carries the revision number that the refresh assigned.
    applied = currentSnapshot;
    return juce::Result::ok();
}

// Three bounded memories: change ids already used, transaction ids that may not start again, and
// transactions already rolled back, for which a repeated rollback answers success.
bool McpPluginBridge::hasCompletedChangeId (const juce::String& changeId) const
{
    return isRemembered (completedChangeIds, changeId);
}

bool McpPluginBridge::hasTerminalTransactionId (const juce::String& transactionId) const
{
    return isRemembered (terminalTransactionIds, transactionId);
}

bool McpPluginBridge::hasCompletedRollbackTransactionId (const juce::String& transactionId) const
{
    return isRemembered (completedRollbackTransactionIds, transactionId);
}

void McpPluginBridge::rememberCompletedChangeId (const juce::String& changeId)
{
    remember (completedChangeIds, changeId);
}

void McpPluginBridge::rememberTerminalTransactionId (const juce::String& transactionId)
{
    remember (terminalTransactionIds, transactionId);
}

void McpPluginBridge::rememberCompletedRollbackTransactionId (const juce::String& transactionId)
{
    remember (completedRollbackTransactionIds, transactionId);
}

//==============================================================================
juce::var McpPluginBridge::makeValidatedCandidate (const Request& request, Snapshot& candidate) const
{
    // A void result means the candidate passed; anything else is the error response to send.
    if (const auto made = makeCandidateSnapshot (request.project, candidate); made.failed())
        return makeCandidateErrorResponse (request, made);

    // validateJson receives a clone, leaving candidate.json as it was built.
    if (const auto validated = config.validateJson (candidate.json.clone()); validated.failed())
        return makeErrorResponse (request, "VALIDATION_FAILED", validated.getErrorMessage());

    return {};
}

juce::var McpPluginBridge::checkChangeCanStart (const Request& request)
{
    // Checked in order: duplicate changeId, then revision, then writability.
    if (hasCompletedChangeId (request.changeId))
        return makeErrorResponse (request, "DUPLICATE_CHANGE", "changeId has already been used");

    // expectedRevision must equal the current number exactly; with the project at revision 4, a
    // request built on 3 gets REVISION_CONFLICT.
    if (request.expectedRevision != currentSnapshot.revision)
        return makeErrorResponse (request, "REVISION_CONFLICT", "Project revision has changed");

    if (juce::String reason; ! ensureWritable (reason))
        return makeErrorResponse (request, getReadOnlyErrorCode (reason), reason);

    return {};
}

juce::var McpPluginBridge::executeGetJson (const Request& request)
{
    return makeResponse (request, true, false, {}, currentSnapshot.json, {}, {}, {});
}

juce::var McpPluginBridge::executeValidateJson (const Request& request)
{
    Snapshot candidate;

    if (auto refused = makeValidatedCandidate (request, candidate); ! refused.isVoid())
        return refused;

    // Validation only: the canonical candidate is returned, and nothing is applied or remembered.
    return makeResponse (request, true, false, {}, candidate.json, {}, {}, {});
}

juce::var McpPluginBridge::executeSetJson (const Request& request)
{
    if (isTransactionActive())
        return makeErrorResponse (request, "TRANSACTION_BUSY", "Another MCP transaction is active");

    if (auto refused = checkChangeCanStart (request); ! refused.isVoid())
        return refused;

    Snapshot candidate;

    if (auto refused = makeValidatedCandidate (request, candidate); ! refused.isVoid())
        return refused;

    const auto previous = currentSnapshot;

    // A set to identical content calls no apply and leaves the undo record as it was, yet its
    // changeId is still spent.
    if (candidate.contentRevision == previous.contentRevision)
    {
        rememberCompletedChangeId (request.changeId);
        return makeResponse (request, true, false, request.changeId, previous.json, {}, {}, {});
    }

    Snapshot applied;
    juce::String errorCode, errorMessage;

    if (applySnapshot (candidate, previous, applied, errorCode, errorMessage).failed())
        return makeErrorResponse (request, errorCode, errorMessage);

    // Keeps the project as it was before this set and the hash after it; undo later requires the
    // project to still be at that hash. There is no transaction id, so no rollback clears this
    // record.
    undoRecord = UndoRecord { previous, applied.contentRevision, {} };
    rememberCompletedChangeId (request.changeId);
    notifyApplied (request.changeId);
    writePresenceNow();
    return makeResponse (request, true, true, request.changeId, applied.json, {}, {}, {});
}

juce::var McpPluginBridge::executeUndo (const Request& request)
{
    if (isTransactionActive())
        return makeErrorResponse (request, "TRANSACTION_BUSY", "Another MCP transaction is active");

    // The undo's own changeId must be new, like any other change's.
    if (hasCompletedChangeId (request.changeId))
        return makeErrorResponse (request, "DUPLICATE_CHANGE", "changeId has already been used");

    if (juce::String reason; ! ensureWritable (reason))
        return makeErrorResponse (request, getReadOnlyErrorCode (reason), reason);

    if (! undoRecord.has_value())
        return makeErrorResponse (request, "NO_UNDO", "No MCP change is available to undo");

    // Any edit after the set, by the host or by another change, makes undo refuse instead of
    // discarding that edit.
    if (currentSnapshot.contentRevision != undoRecord->appliedContentRevision)
        return makeErrorResponse (request, "UNDO_CONFLICT", "Project changed after the MCP update");

    if (request.expectedRevision != currentSnapshot.revision)
        return makeErrorResponse (request, "REVISION_CONFLICT", "Project revision has changed");

    const auto before = undoRecord->before;
    const auto previous = currentSnapshot;
    Snapshot applied;
    juce::String errorCode, errorMessage;

    if (applySnapshot (before, previous, applied, errorCode, errorMessage).failed())
        return makeErrorResponse (request, errorCode, errorMessage);

    // One level only: after an undo there is nothing more to undo until the next change.
    undoRecord.reset();
    rememberCompletedChangeId (request.changeId);
    notifyApplied (request.changeId);
    writePresenceNow();
    return makeResponse (request, true, true, request.changeId, applied.json, {}, {}, {});
}

juce::var McpPluginBridge::executeProductResource (const Request& request)
{
    if (! config.productResource)
        return makeErrorResponse (request, "UNSUPPORTED_OPERATION",
                                  "Product resource operations are not supported by this plugin");

    ProductResourceResult result;
    // The callback receives a clone of the payload and fills result; its returned Result decides
    // success.
    const auto served = config.productResource (request.operation, request.payload.clone(), result);

    // The payload is checked first, so a malformed one is refused even when the callback failed.
    if (! result.payload.isVoid() && ! isPlainObject (result.payload))
        return makeErrorResponse (request, "INVALID_PRODUCT_RESOURCE_RESPONSE",
                                  "Product resource response payload must be a JSON object");

    if (served.failed())
    {
        const auto message = messageOf (served);
        // A callback error code is used only when it is a safe identifier; the callback's payload
        // goes out with the error.
        return makeResponse (request, false, false, {}, {},
                             isSafeIdentifier (result.errorCode) ? result.errorCode : juce::String ("PRODUCT_RESOURCE_FAILED"),
                             message.isNotEmpty() ? message : juce::String ("Product resource operation failed"),
                             result.payload);
    }

    // changeId is empty, and the revision is the one refreshed before this request, since this
    // path neither refreshes nor applies.
    return makeResponse (request, true, result.contentChanged, {}, {}, {}, {}, result.payload);
}

//==============================================================================
const McpPluginBridge::FinalizedTransaction* McpPluginBridge::findFinalizedTransaction (const juce::String& transactionId) const
{
    for (const auto& record : finalizedTransactions)
        if (record.transactionId == transactionId)
            return &record;

    return nullptr;
}

void McpPluginBridge::removeFinalizedTransactions (const juce::String& transactionId)
{
    finalizedTransactions.erase (std::remove_if (finalizedTransactions.begin(), finalizedTransactions.end(),
                                                 [&] (const FinalizedTransaction& record) { return record.transactionId == transactionId; }),
                                 finalizedTransactions.end());
}

// Marks the transaction both rolled back and terminal, so a repeated rollback succeeds while
// commit and finalize get DUPLICATE_TRANSACTION.
void McpPluginBridge::closeRolledBackTransaction (const juce::String& transactionId)
{
    activeTransaction.reset();
    rememberCompletedRollbackTransactionId (transactionId);
    rememberTerminalTransactionId (transactionId);
}

juce::var McpPluginBridge::executePrepareSet (const Request& request)
{
    if (isTransactionActive())
        return makeErrorResponse (request, "TRANSACTION_BUSY", "Another MCP transaction is active");

    // A transaction id is single use: a finalized one still retained, or any remembered terminal
    // one, is refused.
    if (findFinalizedTransaction (request.transactionId) != nullptr || hasTerminalTransactionId (request.transactionId))
        return makeErrorResponse (request, "DUPLICATE_TRANSACTION", "transactionId has already been used");

    if (auto refused = checkChangeCanStart (request); ! refused.isVoid())
        return refused;

    Snapshot candidate;

    if (auto refused = makeValidatedCandidate (request, candidate); ! refused.isVoid())
        return refused;

    TransactionState transaction;
    transaction.transactionId = request.transactionId;
    transaction.changeId = request.changeId;
    transaction.base = currentSnapshot;
    transaction.next = std::move (candidate);

    const auto baseRevision = transaction.base.revision;
    // For example, a base at revision 7 with different content gives the next revision 8; an
    // identical candidate keeps 7, and so does a base at the int64 maximum.
    transaction.next.revision = ! haveSameContent (transaction.next, transaction.base)
                                        && baseRevision < std::numeric_limits<juce::int64>::max()
                                    ? baseRevision + 1
                                    : baseRevision;
    // Until this lease runs out the transaction blocks every other change; on the first tick at or
    // after it, expireTransactionIfNeeded closes it.
    transaction.leaseUntilMs = currentTimeMs() + transactionLeaseMs;
    transaction.phase = phasePrepared;
    transaction.recoveryRetryAtMs = 0;
    activeTransaction = std::move (transaction);

    // The changeId is spent at prepare time, so it cannot start a second change even if this
    // transaction is rolled back.
    rememberCompletedChangeId (request.changeId);
    // Nothing is applied yet, so the response reports no change and returns the current project.
    return makeResponse (request, true, false, request.changeId, currentSnapshot.json, {}, {}, {});
}

juce::var McpPluginBridge::executeCommit (const Request& request)
{
    // A commit repeated after finalize gets the original answer instead of an error.
    if (const auto* record = findFinalizedTransaction (request.transactionId))
    {
        if (changeIdDiffers (request, record->changeId))
            return makeErrorResponse (request, "CHANGE_ID_MISMATCH", "changeId does not match the transaction");

        return makeResponse (request, true, ! haveSameContent (record->base, record->committed), record->changeId,
                             record->committed.json, {}, {}, {});
    }

    if (hasTerminalTransactionId (request.transactionId))
        return makeErrorResponse (request, "DUPLICATE_TRANSACTION", "transactionId has already completed");

    if (! isTransactionActive())
        return makeErrorResponse (request, "TRANSACTION_NOT_FOUND", "Transaction is not prepared");

    auto& transaction = *activeTransaction;

    if (transaction.transactionId != request.transactionId)
        return makeErrorResponse (request, "TRANSACTION_BUSY", "Another MCP transaction is active");

    if (changeIdDiffers (request, transaction.changeId))
        return makeErrorResponse (request, "CHANGE_ID_MISMATCH", "changeId does not match the transaction");

    // A repeated commit returns the first commit's result without applying again.
    if (transaction.phase == phaseCommitted)
        return makeResponse (request, true, ! haveSameContent (transaction.base, transaction.committed), transaction.changeId,
                             transaction.committed.json, {}, {}, {});

    const auto now = currentTimeMs();

    if (now >= transaction.leaseUntilMs)
        return makeErrorResponse (request, "TRANSACTION_EXPIRED", "Transaction has expired");

    // Both the hash and the revision must still equal the base, so a host edit that was made and
    // then reverted since prepare also conflicts: each of those edits raised the revision.
    if (! haveSameContent (currentSnapshot, transaction.base) || currentSnapshot.revision != transaction.base.revision)
        return makeErrorResponse (request, "TRANSACTION_CONFLICT", "Project changed after prepare_set");

    if (juce::String reason; ! ensureWritable (reason))
        return makeErrorResponse (request, getReadOnlyErrorCode (reason), reason);

    // A no-op commit moves to committed without calling applyJson.
    if (haveSameContent (transaction.next, transaction.base))
    {
        transaction.committed = currentSnapshot;
        transaction.phase = phaseCommitted;
        // Each commit renews the lease from now, giving finalize a full lease.
        transaction.leaseUntilMs = now + transactionLeaseMs;
        return makeResponse (request, true, false, transaction.changeId, currentSnapshot.json, {}, {}, {});
    }

    Snapshot applied;
    juce::String errorCode, errorMessage;

    // On failure applySnapshot restores the base where it can, and the transaction stays prepared.
    if (applySnapshot (transaction.next, transaction.base, applied, errorCode, errorMessage).failed())
        return makeErrorResponse (request, errorCode, errorMessage);

    transaction.committed = applied;
    transaction.phase = phaseCommitted;
    transaction.leaseUntilMs = now + transactionLeaseMs;
    notifyApplied (transaction.changeId);
    writePresenceNow();
    return makeResponse (request, true, true, transaction.changeId, applied.json, {}, {}, {});
}

juce::var McpPluginBridge::executeFinalize (const Request& request)
{
    if (const auto* record = findFinalizedTransaction (request.transactionId))
    {
        if (changeIdDiffers (request, record->changeId))
            return makeErrorResponse (request, "CHANGE_ID_MISMATCH", "changeId does not match the transaction");

        return makeResponse (request, true, false, record->changeId, record->committed.json, {}, {}, {});
    }

    if (hasTerminalTransactionId (request.transactionId))
        return makeErrorResponse (request, "DUPLICATE_TRANSACTION", "transactionId has already completed");

    if (! isTransactionActive())
        return makeErrorResponse (request, "TRANSACTION_NOT_FOUND", "Transaction is not active");

    const auto& transaction = *activeTransaction;

    if (transaction.transactionId != request.transactionId)
        return makeErrorResponse (request, "TRANSACTION_BUSY", "Another MCP transaction is active");

    if (changeIdDiffers (request, transaction.changeId))
        return makeErrorResponse (request, "CHANGE_ID_MISMATCH", "changeId does not match the transaction");

    // A prepared transaction cannot be finalized; commit is required even when it changes nothing.
    if (transaction.phase == phasePrepared)
        return makeErrorResponse (request, "TRANSACTION_NOT_COMMITTED", "Transaction must be committed first");

    const auto now = currentTimeMs();

    if (now >= transaction.leaseUntilMs)
        return makeErrorResponse (request, "TRANSACTION_EXPIRED", "Transaction has expired");

    // The project must still be exactly what was committed; a later host edit blocks finalize.
    if (! haveSameContent (currentSnapshot, transaction.committed))
        return makeErrorResponse (request, "TRANSACTION_CONFLICT", "Project changed after commit");

    // Finalize, not commit, creates the undo record. It is tagged with the transaction id so that
    // a rollback of this transaction can clear it.
    if (! haveSameContent (transaction.base, transaction.committed))
        undoRecord = UndoRecord { transaction.base, transaction.committed.contentRevision, transaction.transactionId };

    const auto changeId = transaction.changeId;
    // Retained for at least finalizedRetentionMs and never less than the remaining lease, so late
    // replays of commit, finalize or rollback still find the record.
    finalizedTransactions.push_back ({ transaction.transactionId, transaction.changeId, transaction.base, transaction.committed,
                                       juce::jmax (now + finalizedRetentionMs, transaction.leaseUntilMs) });
    activeTransaction.reset();

    // Records pushed out by the count limit become terminal ids, so a replay is refused as a
    // duplicate instead of being reported as not found.
    while (finalizedTransactions.size() > maxFinalizedTransactions)
    {
        rememberTerminalTransactionId (finalizedTransactions.front().transactionId);
        finalizedTransactions.pop_front();
    }

    return makeResponse (request, true, false, changeId, currentSnapshot.json, {}, {}, {});
}

juce::var McpPluginBridge::rollbackFinalizedTransaction (const Request& request, const FinalizedTransaction& record)
{
    if (changeIdDiffers (request, record.changeId))
        return makeErrorResponse (request, "CHANGE_ID_MISMATCH", "changeId does not match the transaction");

    // Rolling back after finalize is allowed only while the project is still exactly what was
    // committed.
    if (! haveSameContent (currentSnapshot, record.committed))
        return makeErrorResponse (request, "ROLLBACK_CONFLICT", "Project changed after finalize");

    if (haveSameContent (record.base, record.committed))
    {
        removeFinalizedTransactions (record.transactionId);
        rememberTerminalTransactionId (record.transactionId);
        rememberCompletedRollbackTransactionId (record.transactionId);
        return makeResponse (request, true, false, record.changeId, currentSnapshot.json, {}, {}, {});
    }

    Snapshot applied;
    juce::String errorCode, errorMessage;

    if (applySnapshot (record.base, record.committed, applied, errorCode, errorMessage).failed())
        return makeErrorResponse (request, errorCode, errorMessage);

    notifyApplied (record.changeId);

    // An undo record from this transaction is dropped; one from a later set_json has no
    // transaction id and is kept.
    if (undoRecord.has_value() && undoRecord->transactionId == record.transactionId)
        undoRecord.reset();

    removeFinalizedTransactions (record.transactionId);
    rememberTerminalTransactionId (record.transactionId);
    rememberCompletedRollbackTransactionId (record.transactionId);
    writePresenceNow();
    return makeResponse (request, true, true, record.changeId, applied.json, {}, {}, {});
}

juce::var McpPluginBridge::executeRollback (const Request& request)
{
    if (const auto* record = findFinalizedTransaction (request.transactionId))
    {
        // A copy: the record leaves the queue on success.
        const auto kept = *record;
        return rollbackFinalizedTransaction (request, kept);
    }

    // A repeated rollback of a transaction already rolled back answers success with the current
    // project.
    if (hasCompletedRollbackTransactionId (request.transactionId))
        return makeResponse (request, true, false, request.changeId, currentSnapshot.json, {}, {}, {});

    if (hasTerminalTransactionId (request.transactionId))
        return makeErrorResponse (request, "DUPLICATE_TRANSACTION", "transactionId has already completed");

    if (! isTransactionActive())
        return makeErrorResponse (request, "TRANSACTION_NOT_FOUND", "Transaction is not active");

    // Copied because closeRolledBackTransaction resets activeTransaction while its fields are
    // still in use.
    const auto transaction = *activeTransaction;

    if (transaction.transactionId != request.transactionId)
        return makeErrorResponse (request, "TRANSACTION_BUSY", "Another MCP transaction is active");

    if (changeIdDiffers (request, transaction.changeId))
        return makeErrorResponse (request, "CHANGE_ID_MISMATCH", "changeId does not match the transaction");

    // Before commit nothing was applied, so rolling back only closes the transaction.
    if (transaction.phase == phasePrepared)
    {
        closeRolledBackTransaction (transaction.transactionId);
        return makeResponse (request, true, false, transaction.changeId, currentSnapshot.json, {}, {}, {});
    }

    // After commit the project must still match the committed snapshot; otherwise the rollback
    // would wipe later edits.
    if (! haveSameContent (currentSnapshot, transaction.committed))
        return makeErrorResponse (request, "ROLLBACK_CONFLICT", "Project changed after commit");

    if (haveSameContent (transaction.base, transaction.committed))
    {
        closeRolledBackTransaction (transaction.transactionId);
        return makeResponse (request, true, false, transaction.changeId, currentSnapshot.json, {}, {}, {});
    }

    Snapshot applied;
    juce::String errorCode, errorMessage;

    if (applySnapshot (transaction.base, transaction.committed, applied, errorCode, errorMessage).failed())
        return makeErrorResponse (request, errorCode, errorMessage);

    notifyApplied (transaction.changeId);
    closeRolledBackTransaction (transaction.transactionId);
    writePresenceNow();
    return makeResponse (request, true, true, transaction.changeId, applied.json, {}, {}, {});
}

juce::var McpPluginBridge::executeAbortTransaction (const Request& request)
{
    // Abort follows exactly the rules and results of rollback, including the repeat that answers
    // success.
    return executeRollback (request);
}

juce::var McpPluginBridge::executeGetTransactionStatus (const Request& request)
{
    const auto* transaction = activeTransaction.has_value() ? &*activeTransaction : nullptr;

    auto* status = new juce::DynamicObject();
    juce::var payload (status);
    // phase is IDLE, PREPARED or COMMITTED; with no transaction, every other transaction field
    // reads empty or 0.
    status->setProperty ("phase", transaction == nullptr ? "IDLE" : transaction->phase == phaseCommitted ? "COMMITTED" : "PREPARED");
    status->setProperty ("transactionId", transaction != nullptr ? transaction->transactionId : juce::String());
    status->setProperty ("changeId", transaction != nullptr ? transaction->changeId : juce::String());
    status->setProperty ("leaseUntilMs", transaction != nullptr ? transaction->leaseUntilMs : (juce::int64) 0);
    status->setProperty ("currentRevision", currentSnapshot.revision);
    status->setProperty ("currentContentRevision", currentSnapshot.contentRevision);
    status->setProperty ("currentJson", currentSnapshot.json.clone());
    status->setProperty ("nextRevision", transaction != nullptr ? transaction->next.revision : (juce::int64) 0);
    status->setProperty ("nextContentRevision", transaction != nullptr ? transaction->next.contentRevision : juce::String());
    status->setProperty ("nextJson", transaction != nullptr ? transaction->next.json.clone() : juce::var());
    // The outcome of the last automatic recovery stays visible after its transaction is gone.
    status->setProperty ("lastRecoveryTransactionId", lastRecoveryTransactionId);
    status->setProperty ("lastRecoveryError", lastRecoveryError);

    return makeResponse (request, true, false, {}, {}, {}, {}, payload);
}

// Runs on every tick: a record whose retainUntilMs is at or before now is dropped, and its id is
// remembered as terminal.
void McpPluginBridge::expireFinalizedTransactions (juce::int64 now)
{
    for (auto record = finalizedTransactions.begin(); record != finalizedTransactions.end();)
    {
        if (record->retainUntilMs <= now)
        {
            rememberTerminalTransactionId (record->transactionId);
            record = finalizedTransactions.erase (record);
        }
        else
        {
            ++record;
        }
    }
}

void McpPluginBridge::expireTransactionIfNeeded (juce::int64 now)
{
    if (! activeTransaction.has_value() || now < activeTransaction->leaseUntilMs)
        return;

    auto& transaction = *activeTransaction;
    const auto transactionId = transaction.transactionId;
    const auto changeId = transaction.changeId;

    if (transaction.phase == phasePrepared)
    {
        // The project was never changed.
        lastRecoveryTransactionId = transactionId;
        lastRecoveryError = {};
        closeRolledBackTransaction (transactionId);
        return;
    }

    // A failed recovery waits recoveryRetryDelayMs before the next try; meanwhile the transaction
    // stays active and blocks other changes.
    if (now < transaction.recoveryRetryAtMs)
        return;

    // Refreshed first, so the check below sees any host edit.
    if (const auto refreshed = refreshCurrentSnapshot(); refreshed.failed())
    {
        setLastError (refreshed.getErrorMessage());
        transaction.recoveryRetryAtMs = now + recoveryRetryDelayMs;
        return;
    }

    if (! haveSameContent (currentSnapshot, transaction.committed))
    {
        // Somebody else changed the project since: taking the commit back would undo their work.
        lastRecoveryTransactionId = transactionId;
        lastRecoveryError = "Committed project changed independently; automatic rollback was skipped";
        rememberTerminalTransactionId (transactionId);
        activeTransaction.reset();
        return;
    }

    // A commit that changed nothing needs no apply to take it back.
    if (haveSameContent (transaction.base, transaction.committed))
    {
        lastRecoveryTransactionId = transactionId;
        lastRecoveryError = {};
        closeRolledBackTransaction (transactionId);
        return;
    }

    Snapshot applied;
    juce::String errorCode, errorMessage;

    // applySnapshot restores the committed project on failure where it can; the transaction stays
    // active for the next retry.
    if (applySnapshot (transaction.base, transaction.committed, applied, errorCode, errorMessage).failed())
    {
        setLastError ("Automatic MCP rollback failed: " + errorMessage);
        lastRecoveryTransactionId = transactionId;
        lastRecoveryError = errorMessage;
        transaction.recoveryRetryAtMs = now + recoveryRetryDelayMs;
        return;
    }

    // A successful automatic rollback is reported like a manual one: onApplied runs, the
    // transaction closes as rolled back, and presence is rewritten.
    notifyApplied (changeId);
    lastRecoveryTransactionId = transactionId;
    lastRecoveryError = {};
    closeRolledBackTransaction (transactionId);
    writePresenceNow();
}

} // namespace halvern
