/*
 * Reads a host script from a -c argument, a file or standard input, and runs it through a
 * HostScript that drives a PluginHarness and writes output to standard output. The harness and the
 * script live in an inner scope, so they are destroyed before the framework initialiser. The exit
 * status is 0 on success, 1 when a command or the file fails and 2 on bad arguments.
 */
#include "HostScript.h"
#include "PluginHarness.h"
#include "X11ScreenCapture.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace
{

/** Command output goes to standard output as it happens, so long runs can be followed. */
class StandardOutputStream : public juce::OutputStream
{
public:
    void flush() override { std::fflush (stdout); }
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return written; }

    bool write (const void* data, size_t numBytes) override
    {
        written += (juce::int64) numBytes;
        return std::fwrite (data, 1, numBytes, stdout) == numBytes;
    }

private:
    juce::int64 written = 0;
};

// Prints the message on standard error with the program's prefix and returns 1, which becomes the
// exit status.
int fail (const juce::String& message)
{
    std::cerr << "tessary-host: " << message << std::endl;
    return 1;
}

// Runs each line as it arrives, stops at the first failure and names that line by its 1-based
// number.
int runStream (TessaryHost::HostScript& script, std::istream& input)
{
    std::string line;
    int lineNumber = 0;

    while (std::getline (input, line))
    {
        ++lineNumber;

        if (auto result = script.runLine (juce::String::fromUTF8 (line.c_str())); result.failed())
            return fail ("line " + juce::String (lineNumber) + ": " + result.getErrorMessage());
    }

    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    const juce::StringArray args (argv + 1, argc - 1);

    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << TessaryHost::HostScript::usage();
        return 0;
    }

    // The -c form takes the whole script as one argument, with commands split on ';'. A ';' inside
    // double quotes does not split.
    const auto inline_ = args.size() == 2 && args[0] == "-c";

    // Any other form takes at most one argument: a script file, or '-' or nothing for standard
    // input.
    if (args.size() > 1 && ! inline_)
    {
        std::cerr << TessaryHost::HostScript::usage();
        return 2;
    }

    // Before the framework's first look at the display, so editors can be shown on a bare X server.
    TessaryHost::X11ScreenCapture::provideWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI framework;
    StandardOutputStream output;
    int status = 0;

    {
        TessaryHost::PluginHarness harness;
        TessaryHost::HostScript script (harness, output);

        if (inline_)
        {
            if (auto result = script.run (juce::StringArray::fromTokens (args[1], ";", "\"")); result.failed())
                status = fail (result.getErrorMessage());
        }
        else if (args.isEmpty() || args[0] == "-")
        {
            status = runStream (script, std::cin);
        }
        else
        {
            // A relative path is resolved against the working directory, and the whole file runs
            // as one list of lines.
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);

            if (! file.existsAsFile())
                status = fail ("no script " + file.getFullPathName());
            else if (auto result = script.run (juce::StringArray::fromLines (file.loadFileAsString())); result.failed())
                status = fail (result.getErrorMessage());
        }
    }

    return status;
}
