/*
 * Sets or removes one environment variable while an object lives: the constructor copies any prior
 * value before changing it, and the destructor sets that copy back or removes the variable if it
 * had none.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace TessaryTest
{

/** Sets (or, with no value, removes) an environment variable for the object's life. */
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* variableName, std::optional<juce::String> value) : name (variableName)
    {
        // Copied at once, because a later setenv or unsetenv can invalidate the pointer getenv
        // returned.
        if (const auto* previousValue = std::getenv (variableName))
            previous = std::string (previousValue);

        if (value.has_value())
            ::setenv (variableName, value->toRawUTF8(), 1);
        else
            ::unsetenv (variableName);
    }

    ~ScopedEnvironment()
    {
        if (previous.has_value())
            ::setenv (name.c_str(), previous->c_str(), 1);
        else
            ::unsetenv (name.c_str());
    }

private:
    std::string name;
    std::optional<std::string> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironment)
};

} // namespace TessaryTest
