#pragma once

#include <juce_core/juce_core.h>

namespace halvern::BoundedJson
{

/** Limits for settings files and service answers, checked by the shared JSON input guard before
    the framework's parser, which recurses once per level, sees the text. */
constexpr int maximumNesting = 64;
constexpr size_t maximumBytes = 4 * 1024 * 1024;

/** The JSON object that text holds, or a void var for anything else: text that does not parse,
    that parses to something other than an object, or that the input guard refuses.
    Characters beyond U+FFFF that the framework's writer escaped as UTF-16 pairs read back whole. */
juce::var parseObject (const juce::String& text);

} // namespace halvern::BoundedJson
