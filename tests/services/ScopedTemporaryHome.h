#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace halvern::testing
{

/** Points HOME at a fresh empty folder for the object's life, so the services' settings land
    there and never in the real user's folders. */
class ScopedTemporaryHome
{
public:
    ScopedTemporaryHome()
    {
        if (const auto* previous = std::getenv ("HOME"))
            previousHome = std::string (previous);

        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("tessary-home-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), "", false);
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedTemporaryHome()
    {
        if (previousHome.has_value())
            ::setenv ("HOME", previousHome->c_str(), 1);
        else
            ::unsetenv ("HOME");

        folder.deleteRecursively();
    }

    const juce::File& getFolder() const noexcept     { return folder; }
    juce::File getConfigFolder() const               { return folder.getChildFile (".config"); }

private:
    juce::File folder;
    std::optional<std::string> previousHome;

    JUCE_DECLARE_NON_COPYABLE (ScopedTemporaryHome)
};

} // namespace halvern::testing
