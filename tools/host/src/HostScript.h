#pragma once

#include "PluginHarness.h"

namespace TessaryHost
{

/** Runs the line-based command language of the tessary-host program against a PluginHarness.
    One command a line; "#" starts a comment; ${NAME} is replaced by the environment variable NAME;
    words may be quoted with double quotes. The commands are listed in `usage`. */
class HostScript
{
public:
    HostScript (PluginHarness& harness, juce::OutputStream& output);

    /** Runs one line. */
    juce::Result runLine (const juce::String& line);

    /** Runs the lines in order and stops at the first failure, naming its line (from 1). */
    juce::Result run (const juce::StringArray& lines);

    static juce::String usage();

private:
    juce::Result runCommand (const juce::String& command, const juce::StringArray& args);
    juce::Result load (const juce::StringArray& args);
    juce::Result expect (const juce::StringArray& args);
    juce::Result writeTextOutput (const juce::String& target);
    void print (const juce::String& text);

    PluginHarness& harness;
    juce::OutputStream& output;
};

} // namespace TessaryHost
