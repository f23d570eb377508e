#pragma once

namespace TessaryTest
{

/** In a sanitizer build, makes the report that stops the program end with the name of the test
    that was running: the run stops at the first report, and a brief listing names no test before
    it. Does nothing in a plain build. */
void nameTheRunningTestWhenASanitizerStops() noexcept;

} // namespace TessaryTest
