#pragma once

// JSON that a test reads while another process or thread may be writing it (the clipboard, a file
// being replaced, a bridge's response, the settings) can be anything at the moment it is read: the
// previous test's text, half a file, nothing at all. The framework's var reads past the end of
// what is there when indexed by position where no array is (its assertion is compiled out of a
// release build), and its parser recurses once per level of nesting. These never do either: a
// missing member, a position past the end or text that is no JSON gives a void var, so a check
// polled in a wait says "not yet" instead of ending the test program.

#include <juce_core/juce_core.h>

#include <type_traits>

namespace TessaryTest
{

/** Deeper than any project, settings file or bridge message the tests read. */
constexpr int outsideJsonMaximumDepth = 256;

/** Parses text that comes from outside; void when it is not JSON, or nested deeper than
    outsideJsonMaximumDepth. */
inline juce::var parseOutsideJson (const juce::String& text)
{
    auto depth = 0;
    auto inString = false;
    auto escaped = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > outsideJsonMaximumDepth)
                return {};
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
    }

    juce::var parsed;
    return juce::JSON::parse (text, parsed).wasOk() ? parsed : juce::var();
}

/** The file's text as outside JSON: void while it is missing, empty or half written. */
inline juce::var parseOutsideJson (const juce::File& file)
{
    return parseOutsideJson (file.loadFileAsString());
}

/** The element at a position of an array; void for anything that is not an array, and past its end. */
inline juce::var elementAt (const juce::var& value, int index)
{
    if (const auto* array = value.getArray(); array != nullptr && juce::isPositiveAndBelow (index, array->size()))
        return array->getReference (index);

    return {};
}

/** A member of an object; void for anything that is not an object (arrays included). */
inline juce::var memberOf (const juce::var& value, const juce::Identifier& name)
{
    if (auto* object = value.getDynamicObject())
        return object->getProperty (name);

    return {};
}

/** Follows member names and array positions from the value, void where any step is missing:
    jsonAt (project, "sections", 0, "name"). */
inline juce::var jsonAt (const juce::var& value)
{
    return value;
}

template <typename Step, typename... Steps>
juce::var jsonAt (const juce::var& value, const Step& step, const Steps&... steps)
{
    if constexpr (std::is_integral_v<Step>)
        return jsonAt (elementAt (value, (int) step), steps...);
    else
        return jsonAt (memberOf (value, juce::Identifier (step)), steps...);
}

/** The elements of an array (a copy); empty for anything that is not an array. */
inline juce::Array<juce::var> elementsOf (const juce::var& value)
{
    if (const auto* array = value.getArray())
        return *array;

    return {};
}

} // namespace TessaryTest
