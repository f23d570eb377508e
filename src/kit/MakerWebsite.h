#pragma once

#include <juce_core/juce_core.h>

namespace halvern
{

/** Where the maker's web pages live. The origin is ours to choose; the paths belong to the site. */
struct MakerWebsite
{
    static constexpr const char* origin = "https://halvern.com";
    static constexpr const char* discordInviteUrl = "https://discord.gg/halvern";

    /** The origin followed by a path that starts with "/", e.g. "/terms/". */
    static juce::String getPageUrl (const juce::String& path)    { return juce::String (origin) + path; }
};

} // namespace halvern
