#pragma once

#include "core/JsonFormatter.h"
#include "core/JsonInputGuard.h"
#include "core/ProjectCodec.h"

#include <juce_core/juce_core.h>

namespace TessaryTest
{

/** The road of outside bytes into a project, with the promises it must keep: the guard and the
    parser never crash, a failed read leaves the target untouched, and a project that was read is
    valid and survives write, parse, read, write with identical bytes. Shared by the fuzzer and the
    regression test that replays its finds. Returns a failure only when a promise is broken. */
inline juce::Result feedCodecInput (const void* data, size_t size)
{
    using namespace Tessary;

    juce::var parsed;

    if (JsonInputGuard::parse (data, size, parsed, JsonInputGuard::projectLimits (1, 2)).failed())
        return juce::Result::ok();

    Project target;
    target.identityName = "untouched";
    const auto before = ProjectCodec::toJson (target);

    if (ProjectCodec::fromVar (parsed, target).failed())
        return ProjectCodec::toJson (target) == before ? juce::Result::ok()
                                                      : juce::Result::fail ("a failed read changed the target");

    if (ProjectCodec::validate (target).failed())
        return juce::Result::fail ("a read project does not validate");

    for (const auto multiLine : { true, false })
    {
        const auto text = ProjectCodec::toJson (target, multiLine);
        const auto spacing = multiLine ? JsonFormatter::Spacing::multiLine : JsonFormatter::Spacing::singleLine;

        if (text != JsonFormatter::toString (ProjectCodec::toVar (target), spacing))
            return juce::Result::fail ("the streamed text differs from the written object");

        juce::var reparsed;

        if (const auto result = JsonInputGuard::parse (text, reparsed, JsonInputGuard::projectLimits()); result.failed())
            return juce::Result::fail ("written text does not parse: " + result.getErrorMessage());

        Project reread;

        if (const auto result = ProjectCodec::fromVar (reparsed, reread); result.failed())
            return juce::Result::fail ("written text does not read back: " + result.getErrorMessage());

        if (ProjectCodec::toJson (reread, multiLine) != text)
            return juce::Result::fail ("write, parse, read, write changed the text");
    }

    return juce::Result::ok();
}

} // namespace TessaryTest
