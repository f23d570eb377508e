#include "ProjectFile.h"

#include "JsonFormatter.h"
#include "JsonInputGuard.h"
#include "ProjectCodec.h"
#include "RegularFileReader.h"
#include "Sha256.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tessary
{
namespace
{

constexpr const char* projectFileFormat = "halvern-plugin-project";
constexpr const char* pluginName = "Tessary";
constexpr int envelopeVersion = 2;

/** Streams one regular file (RegularFileReader's checks; a symbolic link to a file the user
    chose or linked into the library is followed) for hashing files of any size. */
class RegularFileInput final : public juce::InputStream
{
public:
    explicit RegularFileInput (const juce::File& file)
    {
        auto outcome = RegularFileReader::Outcome::ok;
        descriptor = RegularFileReader::open (AT_FDCWD, file.getFullPathName().toRawUTF8(),
                                              RegularFileReader::Links::follow, outcome, &totalLength);
    }

    ~RegularFileInput() override
    {
        if (descriptor >= 0)
            ::close (descriptor);
    }

    bool isOpen() const noexcept        { return descriptor >= 0; }
    bool hadReadError() const noexcept  { return readError; }

    juce::int64 getTotalLength() override   { return totalLength; }
    bool isExhausted() override             { return atEnd || ! isOpen(); }
    juce::int64 getPosition() override      { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        if (! isOpen() || ::lseek (descriptor, (off_t) newPosition, SEEK_SET) < 0)
            return false;

        position = newPosition;
        atEnd = false;
        return true;
    }

    /** Fills the whole request unless the file ends or a read fails, so a short result always
        means the end (the hash treats it so). */
    int read (void* destination, int maxBytesToRead) override
    {
        if (! isOpen() || maxBytesToRead <= 0)
            return 0;

        auto* bytes = static_cast<char*> (destination);
        int done = 0;

        while (done < maxBytesToRead)
        {
            const auto count = ::read (descriptor, bytes + done, (size_t) (maxBytesToRead - done));

            if (count < 0 && errno == EINTR)
                continue;

            if (count < 0)
                readError = true;

            if (count <= 0)
            {
                atEnd = true;
                break;
            }

            done += (int) count;
        }

        position += done;
        return done;
    }

private:
    int descriptor = -1;
    juce::int64 totalLength = 0;
    juce::int64 position = 0;
    bool atEnd = false;
    bool readError = false;
};

/** The hex digits of the digest, in lower case. */
juce::String digestOf (const void* data, size_t numBytes)
{
    return sha256Hex (data, numBytes);
}


/** The envelope is one object level around one project object. */
JsonInputGuard::Limits fileLimits() noexcept
{
    return JsonInputGuard::projectLimits (1, 1);
}

bool isNonEmptyString (const juce::var& value)
{
    return value.isString() && value.toString().trim().isNotEmpty();
}

/** The whole file, or a failure: unreadable, empty, or larger than the parser may be given (told
    by the guard's own message, as the same bytes would be told after reading). */
juce::Result readFileBytes (const juce::File& file, size_t maxBytes, juce::MemoryBlock& bytes)
{
    const auto outcome = RegularFileReader::readAll (file, RegularFileReader::Links::follow, maxBytes, bytes);

    if (outcome == RegularFileReader::Outcome::tooLarge)
        return juce::Result::fail (JsonInputGuard::tooLargeMessage);

    if (outcome != RegularFileReader::Outcome::ok)
        return juce::Result::fail ("Could not read project file");

    return juce::Result::ok();
}

} // namespace

/** Groups of 8, 4, 4, 4 and 12 hex digits (either case) joined by hyphens, after trimming. That
    is exactly the texts that equal, ignoring case, the dashed form of the UUID made from their own
    hex digits; no version or variant is required. */
bool isValidProjectId (const juce::String& text)
{
    const auto id = text.trim();

    if (id.length() != 36)
        return false;

    for (int i = 0; i < 36; ++i)
    {
        const auto c = id[i];

        if (i == 8 || i == 13 || i == 18 || i == 23)
        {
            if (c != '-')
                return false;
        }
        else if (! ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
        {
            return false;
        }
    }

    return true;
}

juce::Result loadProjectFile (const juce::File& file, ProjectFileDocument& document, juce::String& revision)
{
    const auto limits = fileLimits();
    juce::MemoryBlock bytes;

    if (const auto read = readFileBytes (file, limits.maxBytes, bytes); read.failed())
        return read;

    juce::var root;

    if (const auto parsed = JsonInputGuard::parse (bytes.getData(), bytes.getSize(), root, limits); parsed.failed())
        return parsed;

    // The framework's isObject() holds for arrays too; only a real object is an envelope.
    if (root.getDynamicObject() == nullptr)
        return juce::Result::fail ("Invalid project file");

    if (root["format"].toString() != projectFileFormat)
        return juce::Result::fail ("Not an HALVERN project");

    const auto& version = root["version"];

    if (! (version.isInt() || version.isInt64()) || (juce::int64) version != envelopeVersion)
        return juce::Result::fail ("Unsupported project version");

    if (root["plugin"].toString() != pluginName)
        return juce::Result::fail ("Project belongs to another plugin");

    const auto& projectId = root["projectId"];

    if (! projectId.isString() || ! isValidProjectId (projectId.toString()))
        return juce::Result::fail ("Project ID is missing or invalid");

    if (! isNonEmptyString (root["name"]))
        return juce::Result::fail ("Project name is missing");

    if (! root["description"].isString())
        return juce::Result::fail ("Project description is invalid");

    if (! isNonEmptyString (root["savedAt"]))
        return juce::Result::fail ("Project timestamp is missing");

    const auto& project = root["project"];

    if (project.getDynamicObject() == nullptr)
        return juce::Result::fail ("Project data is missing");

    // The document keeps the object as written; decoding here only proves that it can be loaded.
    Project scratch;

    if (const auto decoded = ProjectCodec::fromVar (project, scratch); decoded.failed())
        return decoded;

    document.projectId = projectId.toString().trim();
    document.name = root["name"].toString().trim();
    document.description = root["description"].toString().trim();
    document.savedAt = root["savedAt"].toString().trim();
    document.project = project;
    revision = digestOf (bytes.getData(), bytes.getSize());
    return juce::Result::ok();
}

juce::String getProjectFileRevision (const juce::File& file)
{
    const auto zeros = juce::String::repeatedString ("0", 64);
    struct stat info {};

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || S_ISDIR (info.st_mode))
        return {};

    RegularFileInput input (file);

    if (! input.isOpen())
        return zeros;

    // Streamed in large reads: the file is never held whole, whatever its size.
    juce::BufferedInputStream buffered (input, 65536);
    const juce::SHA256 digest (buffered);

    return input.hadReadError() ? zeros : digest.toHexString();
}

bool hasProjectFileRevision (const juce::File& file, const juce::String& revision)
{
    // The revision was taken of bytes that loaded or were written here, so a file the reader
    // refuses cannot hold them: its size settles it before a single byte is hashed.
    juce::MemoryBlock bytes;

    if (readFileBytes (file, fileLimits().maxBytes, bytes).failed())
        return false;

    return digestOf (bytes.getData(), bytes.getSize()) == revision;
}

juce::Result writeProjectFileText (const ProjectFileDocument& document, const Project& project, juce::OutputStream& output)
{
    if (! isValidProjectId (document.projectId))
        return juce::Result::fail ("Project ID is missing or invalid");

    const auto name = document.name.trim();

    if (name.isEmpty())
        return juce::Result::fail ("Project name is missing");

    const auto savedAt = document.savedAt.trim();

    // Key by key what createProjectFileVar's object holds, written as JsonFormatter writes it.
    JsonFormatter formatter (output, JsonFormatter::Spacing::singleLine);
    formatter.beginObject();
    formatter.key ("format");       formatter.writeString (projectFileFormat);
    formatter.key ("version");      formatter.writeInt (envelopeVersion);
    formatter.key ("plugin");       formatter.writeString (pluginName);
    formatter.key ("projectId");    formatter.writeString (document.projectId.trim());
    formatter.key ("name");         formatter.writeString (name);
    formatter.key ("description");  formatter.writeString (document.description.trim());
    formatter.key ("savedAt");      formatter.writeString (savedAt.isNotEmpty() ? savedAt : juce::Time::getCurrentTime().toISO8601 (true));
    formatter.key ("project");
    ProjectCodec::writeJson (formatter, project);
    formatter.endObject();
    return juce::Result::ok();
}

juce::Result createProjectFileVar (const ProjectFileDocument& document, juce::var& envelope)
{
    if (! isValidProjectId (document.projectId))
        return juce::Result::fail ("Project ID is missing or invalid");

    const auto name = document.name.trim();

    if (name.isEmpty())
        return juce::Result::fail ("Project name is missing");

    // What is written must load again: the reader decodes the same object.
    Project scratch;

    if (const auto decoded = ProjectCodec::fromVar (document.project, scratch); decoded.failed())
        return decoded;

    const auto savedAt = document.savedAt.trim();

    auto* object = new juce::DynamicObject();
    object->setProperty ("format", projectFileFormat);
    object->setProperty ("version", envelopeVersion);
    object->setProperty ("plugin", pluginName);
    object->setProperty ("projectId", document.projectId.trim());
    object->setProperty ("name", name);
    object->setProperty ("description", document.description.trim());
    object->setProperty ("savedAt", savedAt.isNotEmpty() ? savedAt : juce::Time::getCurrentTime().toISO8601 (true));
    object->setProperty ("project", document.project);
    envelope = juce::var (object);
    return juce::Result::ok();
}

} // namespace Tessary
