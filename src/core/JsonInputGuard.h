#pragma once

#include <juce_core/juce_core.h>

namespace Tessary
{

/** The one way in for JSON text from outside (host state, project files, bridge requests). The
    framework's parser recurses once per nesting level and wraps integers that overflow 64 bits, so
    text is checked before it sees it: its size, that it is strict UTF-8 without null characters
    (the framework's character pointer steps blindly over broken sequences and reads overlong forms
    as ASCII), how deeply it nests, and that every
    number's integer part and exponent stay in range. The parser's work also grows with the square
    of an object's member count and of the number of different property names, so both are capped
    far above anything a project, a settings file or a request holds. The check is one linear pass
    and follows the parser's own reading of strings (double or single quotes, a backslash escaping
    the next character), so text it lets through cannot nest deeper in the parser than it measured. */
class JsonInputGuard
{
public:
    struct Limits
    {
        size_t maxBytes;
        int maxDepth;
    };

    /** A project object on its own: twice the project limit in bytes, since outside text may carry
        more blanks or escapes than our own writer's, and a project's own nesting. */
    static Limits projectLimits() noexcept;

    /** A project object inside an envelope that adds envelopeDepth levels and allows
        projectsInside projects (host state: one level, two projects). */
    static Limits projectLimits (int envelopeDepth, int projectsInside) noexcept;

    /** Ok when text of this many bytes (UTF-8) passes; otherwise a message without a path. */
    static juce::Result check (const char* utf8, size_t numBytes, const Limits& limits);

    /** Checks and then parses with the framework's parser (an object or an array at the root). On
        failure result is void and the message is the guard's or the parser's own. */
    static juce::Result parse (const juce::String& text, juce::var& result, const Limits& limits);
    static juce::Result parse (const void* utf8, size_t numBytes, juce::var& result, const Limits& limits);

    /** As parse, and then refuses anything but white space after the root value: the framework's
        parser stops reading there and would drop the rest unseen. The message has the parser's
        own form and names where the rest begins ("line:column: error: ..."). */
    static juce::Result parseWholeText (const juce::String& text, juce::var& result, const Limits& limits);

    static constexpr const char* tooLargeMessage = "JSON text exceeds the size limit";
    static constexpr const char* tooDeepMessage = "JSON text is nested too deeply";
    static constexpr const char* notUtf8Message = "JSON text is not valid UTF-8";
    static constexpr const char* nullCharacterMessage = "JSON text contains a null character";
    static constexpr const char* numberMessage = "JSON text contains a number that cannot be read";
    static constexpr const char* tooManyMembersMessage = "JSON text contains an object with too many members";
    static constexpr const char* tooManyNamesMessage = "JSON text contains too many different property names";
    static constexpr const char* textAfterValueMessage = "Unexpected text after the JSON value";

    static constexpr int maxObjectMembers = 1024;
    static constexpr int maxPropertyNames = 1024;

private:
    /** check's pass; rootEnd receives the offset just past the bracket that closes the first one
        opened (numBytes when none closes). */
    static juce::Result scan (const char* utf8, size_t numBytes, const Limits& limits, size_t& rootEnd);
};

} // namespace Tessary
