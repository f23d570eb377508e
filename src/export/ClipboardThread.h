#pragma once

#include "export/TextClipboard.h"

#include <functional>
#include <memory>
#include <string>

/** Text work for the process's one clipboard thread, which FileClipboard.cpp keeps. The thread
    is made by the first call when none runs; done runs on it, once, unless the process shuts
    down first. */
namespace halvern::ClipboardThread
{

/** Takes the clipboard and serves the text (UTF-8) until something else is copied. */
void copyText (std::shared_ptr<const std::string> utf8, std::function<void (TextClipboard::Result)> done);

/** Reads the clipboard's text, at most maximumBytes of it. Requests are handled one after the
    other, copies included. */
void readText (size_t maximumBytes, std::function<void (TextClipboard::Result)> done);

} // namespace halvern::ClipboardThread
