/*
 * Tests RegularFileReader::readAll against real objects in a temporary folder: regular files
 * within and over a byte limit, an empty file, a missing name, a directory, a FIFO and symbolic
 * links to several kinds, under both link policies. It also reads through an open directory
 * descriptor, with names relative to that directory. For every outcome other than ok, the output
 * block must stay empty.
 */
#include "core/RegularFileReader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Tessary::RegularFileReader;
using Outcome = RegularFileReader::Outcome;
using Links = RegularFileReader::Links;

namespace
{
class RegularFileReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused name; createDirectory then makes the folder there,
        // and TearDown removes it again.
        folder = juce::File::createTempFile ("reader");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File make (const char* name, const juce::String& text)
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithText (text);
        return file;
    }

    juce::File folder;
};

TEST_F (RegularFileReaderTest, ReadsOnlyRegularFilesWithinTheLimit)
{
    make ("ten.json", "0123456789");
    make ("empty.json", "");
    folder.getChildFile ("sub").createDirectory();
    // mkfifo makes a named pipe, and reading one can block, so the reader is expected to report it
    // as not regular.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("fifo").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (folder.getChildFile ("ten.json").createSymbolicLink (folder.getChildFile ("link-to-file"), true));
    // /dev/zero is a character device, so following this link must still give notRegular rather
    // than endless zeros.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (folder.getChildFile ("link-to-zero"), true));
    ASSERT_TRUE (folder.getChildFile ("fifo").createSymbolicLink (folder.getChildFile ("link-to-fifo"), true));
    // The target "gone" does not exist, so "dangling" is a broken link: missing when followed,
    // isLink when links are refused.
    ASSERT_TRUE (folder.getChildFile ("gone").createSymbolicLink (folder.getChildFile ("dangling"), true));

    struct Case { const char* name; Links links; size_t limit; Outcome expected; };
    // The limit is inclusive: ten bytes with a limit of 10 read fine, while a limit of 9 gives
    // tooLarge.
    const Case cases[] = {
        { "ten.json",     Links::refuse, 10, Outcome::ok },
        { "ten.json",     Links::refuse, 9,  Outcome::tooLarge },
        { "empty.json",   Links::refuse, 10, Outcome::empty },
        { "missing.json", Links::follow, 10, Outcome::missing },
        { "sub",          Links::follow, 10, Outcome::notRegular },
        { "fifo",         Links::follow, 10, Outcome::notRegular },
        { "link-to-file", Links::follow, 10, Outcome::ok },
        { "link-to-file", Links::refuse, 10, Outcome::isLink },
        { "link-to-zero", Links::follow, 10, Outcome::notRegular },
        { "link-to-fifo", Links::follow, 10, Outcome::notRegular },
        { "dangling",     Links::follow, 10, Outcome::missing },
        { "dangling",     Links::refuse, 10, Outcome::isLink },
    };

    for (const auto& c : cases)
    {
        juce::MemoryBlock bytes;
        EXPECT_EQ (RegularFileReader::readAll (folder.getChildFile (c.name), c.links, c.limit, bytes), c.expected)
            << c.name << " limit " << c.limit;
        EXPECT_EQ (bytes.toString(), c.expected == Outcome::ok ? "0123456789" : "") << c.name;
    }

    // The same through an open folder, as the bridge reads its requests.
    const auto descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE (descriptor, 0);
    juce::MemoryBlock bytes;
    EXPECT_EQ (RegularFileReader::readAll (descriptor, "ten.json", Links::refuse, 10, bytes), Outcome::ok);
    EXPECT_EQ (RegularFileReader::readAll (descriptor, "fifo", Links::refuse, 10, bytes), Outcome::notRegular);
    ::close (descriptor);
}
} // namespace
