#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace TessaryTest
{

/** Sends everything written to the standard error stream into a file for the object's life;
    text() reads what has arrived so far. */
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        file = juce::File::createTempFile ("stderr");
        std::fflush (stderr);
        saved = ::dup (2);
        const auto target = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2 (target, 2);
        ::close (target);
    }

    ~StandardErrorCapture()
    {
        std::fflush (stderr);
        ::dup2 (saved, 2);
        ::close (saved);
        file.deleteFile();
    }

    juce::String text() const
    {
        std::fflush (stderr);
        return file.loadFileAsString();
    }

private:
    juce::File file;
    int saved = -1;

    JUCE_DECLARE_NON_COPYABLE (StandardErrorCapture)
};

} // namespace TessaryTest
