#pragma once

// How the test program ends in a sanitizer build (scripts/sanitize-unit-tests.sh). Every finding
// stops it, also when it is run by hand or under ctest: the program carries its own defaults for
// UndefinedBehaviorSanitizer (stop at the first finding, with a stack, and leave out the
// framework's own findings listed in tests/support/ubsan-framework.supp). Nothing changes in a
// plain build.

namespace TessaryTest
{

/** Makes the report that stops the program end with the name of the test that was running: a
    brief listing names no test before it. */
void nameTheRunningTestWhenASanitizerStops() noexcept;

} // namespace TessaryTest
