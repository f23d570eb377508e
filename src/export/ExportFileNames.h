#pragma once

#include <juce_core/juce_core.h>

namespace halvern::ExportFileNames
{

/** The file of that name inside the folder. The framework's own child lookup takes a name that
    begins with "~" for a path of the home folder, so a file typed as "~take" would land outside
    the chosen folder; this never leaves it. The name must hold no "/" and be neither "." nor "..". */
inline juce::File childOf (const juce::File& folder, const juce::String& name)
{
    return folder.getChildFile ("./" + name);
}

/** The file with its extension replaced by ".mid", in the same folder. */
inline juce::File withMidiExtension (const juce::File& file)
{
    auto name = file.getFileName();
    const auto lastDot = name.lastIndexOfChar ('.');

    if (lastDot >= 0)
        name = name.substring (0, lastDot);

    return childOf (file.getParentDirectory(), name + ".mid");
}

} // namespace halvern::ExportFileNames
