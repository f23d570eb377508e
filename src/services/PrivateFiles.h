#pragma once

#include <juce_core/juce_core.h>

namespace halvern::PrivateFiles
{

/** Creates the folder and any missing parents, each new one with mode 0700 (nobody but the user
    may list or enter it). True when the folder exists as a directory afterwards. */
bool createFolder (const juce::File& folder);

/** Opens a new file for writing with mode 0600: created exclusively, so an existing file or a
    symbolic link planted under the name makes it fail rather than be written through. directory
    is an open folder descriptor, or AT_FDCWD with a full path as name. -1 on failure, with errno
    set. The caller closes the descriptor. */
int createExclusive (int directory, const char* name);

/** Writes all bytes, going on after interruptions; false on the first error. */
bool writeAll (int descriptor, const void* data, size_t numBytes);

/** Writes all bytes and flushes them to disk, so a rename that publishes the file never exposes
    an empty or partial file after a crash. */
bool writeAllAndSync (int descriptor, const void* data, size_t numBytes);

/** createExclusive, writeAllAndSync and close in one: the text as UTF-8. */
bool writeNewFile (const juce::File& file, const juce::String& text);

/** A hidden name beside a target for staging its next content. It never ends in the target's
    extension, so a reader that lists "*.json" never takes a half-written file for a real one, and
    it stays short enough for the file system whatever the length of the target's name. */
juce::String makeTemporaryName (const juce::String& targetName);

} // namespace halvern::PrivateFiles
