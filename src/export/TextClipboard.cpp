/*
 * Checks text that other programs put on the clipboard before it becomes a juce::String, names
 * each outcome for the user, and carries copy and read requests to the clipboard thread and their
 * answers back. copy and read hand the work to ClipboardThread and post each answer to the message
 * thread with callAsync. readAndWait turns the request around: it posts the read itself to the
 * message thread, then blocks its worker on a condition variable shared with the answer.
 * fromClipboardBytes applies its checks in a fixed order: NUL, conversion, size, strict UTF-8 and
 * emptiness.
 */
#include "export/TextClipboard.h"

#include "core/Utf8.h"
#include "export/ClipboardThread.h"

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>

namespace halvern
{

namespace
{

// Every ISO 8859-1 code point lies below 0x800, so each high byte becomes exactly two bytes. For
// example, 0xE9 becomes 0xC3 (0xC0 | 3) followed by 0xA9 (0x80 | 0x29).
std::string latin1ToUtf8 (const std::string& latin1)
{
    std::string utf8;
    // This is only a first guess: each high byte adds one more byte, so the output can reach twice
    // the input.
    utf8.reserve (latin1.size());

    for (const auto byte : latin1)
    {
        const auto c = (unsigned char) byte;

        if (c < 0x80)
        {
            utf8 += (char) c;
        }
        else
        {
            utf8 += (char) (0xc0 | (c >> 6));
            utf8 += (char) (0x80 | (c & 0x3f));
        }
    }

    return utf8;
}

// Only failures gain the prefix. A done result passes through with its empty message.
TextClipboard::Result copyOutcome (TextClipboard::Result result)
{
    if (! result.ok())
        result.message = "Could not copy the text. " + result.message;

    return result;
}

} // namespace

//==============================================================================
TextClipboard::Result TextClipboard::failure (Outcome outcome)
{
    const auto text = [outcome]() -> const char*
    {
        switch (outcome)
        {
            // done maps to an empty message, which keeps Result's rule that the message is empty
            // when done.
            case Outcome::done:         return "";
            case Outcome::noText:       return "The clipboard does not contain text.";
            case Outcome::tooLarge:     return "The clipboard text is too large.";
            case Outcome::invalidUtf8:  return "The clipboard text is not valid UTF-8.";
            case Outcome::containsNul:  return "The clipboard text contains a NUL character.";
            case Outcome::noAnswer:     return "The program holding the clipboard did not answer.";
            case Outcome::noDisplay:    return "Cannot connect to the X11 clipboard (DISPLAY).";
            case Outcome::refused:      return "Clipboard ownership was refused.";
        }

        // This is reached only by a value outside the listed enumerators.
        return "";
    }();

    return { outcome, {}, text };
}

TextClipboard::Result TextClipboard::fromClipboardBytes (const std::string& bytes, bool latin1, size_t maximumBytes)
{
    // A NUL would end the text wherever it is taken as a C string: refused, not cut there.
    if (std::memchr (bytes.data(), 0, bytes.size()) != nullptr)
        return failure (Outcome::containsNul);

    // Conversion comes before the size check, so the limit counts UTF-8 bytes: three high Latin-1
    // bytes count as six.
    const auto utf8 = latin1 ? latin1ToUtf8 (bytes) : bytes;

    if (utf8.size() > maximumBytes)
        return failure (Outcome::tooLarge);

    if (! Tessary::Utf8::isStrict (utf8.data(), utf8.size()))
        return failure (Outcome::invalidUtf8);

    // An empty selection is reported as noText rather than as an empty done result.
    if (utf8.empty())
        return failure (Outcome::noText);

    return { Outcome::done, juce::String::fromUTF8 (utf8.data(), (int) utf8.size()), {} };
}

// Each decoded code point below 0x100 becomes one byte and any other becomes '?'. For example,
// "é€" gives 0xE9 followed by '?'. The walk ends at the first NUL byte.
std::string TextClipboard::toLatin1 (const std::string& utf8)
{
    std::string latin1;
    latin1.reserve (utf8.size());
    auto p = juce::CharPointer_UTF8 (utf8.c_str());

    while (! p.isEmpty())
    {
        const auto c = p.getAndAdvance();
        latin1 += c < 0x100 ? (char) c : '?';
    }

    return latin1;
}

void TextClipboard::copy (const juce::String& text, std::function<void (Result)> done)
{
    // The text goes to the clipboard thread as a shared, immutable string, so that thread can keep
    // serving requestors from it.
    ClipboardThread::copyText (std::make_shared<const std::string> (text.toStdString()),
                               [done = std::move (done)] (Result result) mutable
    {
        // The outer callback runs off the message thread. callAsync brings the result, already
        // prefixed, back to it.
        juce::MessageManager::callAsync ([result = copyOutcome (std::move (result)), done = std::move (done)]
        {
            if (done)
                done (result);
        });
    });
}

void TextClipboard::read (size_t maximumBytes, std::function<void (Result)> done)
{
    // Read results are posted unchanged; their messages already describe the failure.
    ClipboardThread::readText (maximumBytes, [done = std::move (done)] (Result result) mutable
    {
        juce::MessageManager::callAsync ([result = std::move (result), done = std::move (done)]
        {
            if (done)
                done (result);
        });
    });
}

TextClipboard::Result TextClipboard::readAndWait (size_t maximumBytes, const std::function<bool()>& shouldStop)
{
    // The request is carried out on the message thread, so waiting there would block the very
    // thread that has to make it.
    jassert (! juce::MessageManager::getInstance()->isThisTheMessageThread());

    struct Arrival
    {
        std::mutex mutex;
        std::condition_variable arrived;
        std::optional<Result> result;
    };

    // Shared with the clipboard thread, which may answer after this has given up.
    auto arrival = std::make_shared<Arrival>();

    // The clipboard thread is made and found on the message thread alone.
    juce::MessageManager::callAsync ([arrival, maximumBytes]
    {
        ClipboardThread::readText (maximumBytes, [arrival] (Result result)
        {
            const std::lock_guard<std::mutex> lock (arrival->mutex);
            arrival->result = std::move (result);
            arrival->arrived.notify_all();
        });
    });

    std::unique_lock<std::mutex> lock (arrival->mutex);

    // The loop survives spurious wakeups, and the 10 ms wait lets shouldStop be polled even when
    // no answer ever comes.
    while (! arrival->result.has_value())
    {
        // Giving up leaves the Arrival to the clipboard thread's callback. Its late answer lands
        // there and is dropped along with the last shared pointer.
        if (shouldStop != nullptr && shouldStop())
            return failure (Outcome::noAnswer);

        arrival->arrived.wait_for (lock, std::chrono::milliseconds (10));
    }

    // The result is copied out while the lock is still held.
    return *arrival->result;
}

} // namespace halvern
