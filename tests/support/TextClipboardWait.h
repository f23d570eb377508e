#pragma once

#include "MessageLoop.h"

#include "export/TextClipboard.h"

#include <gtest/gtest.h>

#include <optional>

namespace TessaryTest
{

/** Puts the text on the clipboard through the product's own clipboard and waits for the outcome. */
inline halvern::TextClipboard::Result copyTextAndWait (const juce::String& text)
{
    std::optional<halvern::TextClipboard::Result> result;
    halvern::TextClipboard::copy (text, [&result] (halvern::TextClipboard::Result r) { result = r; });
    EXPECT_TRUE (runMessagesUntil ([&result] { return result.has_value(); }));
    return result.value_or (halvern::TextClipboard::Result {});
}

/** Reads the clipboard's text through the product's own clipboard and waits for it. */
inline halvern::TextClipboard::Result readTextAndWait (size_t maximumBytes = halvern::TextClipboard::maximumReadBytes)
{
    std::optional<halvern::TextClipboard::Result> result;
    halvern::TextClipboard::read (maximumBytes, [&result] (halvern::TextClipboard::Result r) { result = r; });
    EXPECT_TRUE (runMessagesUntil ([&result] { return result.has_value(); }));
    return result.value_or (halvern::TextClipboard::Result {});
}

} // namespace TessaryTest
