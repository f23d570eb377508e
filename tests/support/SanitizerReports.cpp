// Every sanitizer run-time calls one registered function just before it stops the program (a
// finding, leaks at exit, a deadly signal it handles). The hook is declared weak: a plain build
// has no run-time, and the call is skipped.

#include "support/SanitizerReports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

extern "C" void __sanitizer_set_death_callback (void (*callback)()) __attribute__ ((weak));

// Read by UndefinedBehaviorSanitizer's run-time at start; UBSAN_OPTIONS can still change any of it.
extern "C" const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1:suppressions=" TESSARY_UBSAN_SUPPRESSIONS;
}

namespace
{

void writeRunningTestName()
{
    // Only the program's state is read here; the sanitizer has already written its report.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    char line[1024];
    const auto length = test != nullptr
        ? std::snprintf (line, sizeof (line), "\nThe sanitizer stopped the program in test %s.%s\n", test->test_suite_name(), test->name())
        : std::snprintf (line, sizeof (line), "\nThe sanitizer stopped the program outside any test\n");

    if (length > 0)
        (void) ::write (STDERR_FILENO, line, (size_t) std::min (length, (int) sizeof (line) - 1));
}

} // namespace

namespace TessaryTest
{

void nameTheRunningTestWhenASanitizerStops() noexcept
{
    if (__sanitizer_set_death_callback != nullptr)
        __sanitizer_set_death_callback (writeRunningTestName);
}

} // namespace TessaryTest
