#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace TessaryTest
{

/** Sets an environment variable for the object's life; the plug-in reads it when an instance is made. */
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* variableName, const juce::String& value) : name (variableName)
    {
        if (const auto* previousValue = std::getenv (variableName))
            previous = std::string (previousValue);

        ::setenv (variableName, value.toRawUTF8(), 1);
    }

    ~ScopedEnvironmentVariable()
    {
        if (previous.has_value())
            ::setenv (name.c_str(), previous->c_str(), 1);
        else
            ::unsetenv (name.c_str());
    }

private:
    std::string name;
    std::optional<std::string> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironmentVariable)
};

} // namespace TessaryTest
