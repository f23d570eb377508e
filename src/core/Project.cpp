/*
 * Resolves the active Section of a Project by clamping its stored index, and parses the pitch
 * source mode from its file text.
 */
#include "Project.h"

namespace Tessary
{

int Project::getActiveSectionIndex() const noexcept
{
    if (sections.empty())
        return -1;

    // With three Sections, 5 gives 2 and -2 gives 0.
    return juce::jlimit (0, (int) sections.size() - 1, activeSectionIndex);
}

// Self is Project or const Project, so one body serves both getters with matching constness.
template <typename Self>
auto* Project::activeSectionOf (Self& self) noexcept
{
    const auto index = self.getActiveSectionIndex();
    return index < 0 ? nullptr : &self.sections[(size_t) index];
}

Section* Project::getActiveSection() noexcept             { return activeSectionOf (*this); }
const Section* Project::getActiveSection() const noexcept { return activeSectionOf (*this); }

bool parsePitchSourceMode (const juce::String& text, PitchSourceMode& out)
{
    if (text == "chordInput")
    {
        out = PitchSourceMode::chordInput;
        return true;
    }

    if (text == "scale")
    {
        out = PitchSourceMode::scale;
        return true;
    }

    return false;
}

} // namespace Tessary
