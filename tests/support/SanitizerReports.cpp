// Every sanitizer run-time calls one registered function just before it stops the program (a
// finding, leaks at exit, a deadly signal it handles). gcc loads each run-time as a library of its
// own (AddressSanitizer and UndefinedBehaviorSanitizer apart), each stopping by itself, so the
// function is registered with every one that is loaded. A plain build has none, and nothing happens.

#include "support/SanitizerReports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

// Read by UndefinedBehaviorSanitizer's run-time at start; UBSAN_OPTIONS can still change any of it.
extern "C" const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1:suppressions=" TESSARY_UBSAN_SUPPRESSIONS;
}

namespace
{

// Kept in plain memory: a report at exit (leaks) comes after gtest has torn its own state down.
char runningTestName[512] = {};

class RunningTestRecorder : public ::testing::EmptyTestEventListener
{
    void OnTestStart (const ::testing::TestInfo& test) override
    {
        std::snprintf (runningTestName, sizeof (runningTestName), "%s.%s", test.test_suite_name(), test.name());
    }

    void OnTestEnd (const ::testing::TestInfo&) override
    {
        runningTestName[0] = 0;
    }
};

void writeRunningTestName()
{
    char line[1024];
    const auto length = runningTestName[0] != 0
        ? std::snprintf (line, sizeof (line), "\nThe sanitizer stopped the program in test %s\n", runningTestName)
        : std::snprintf (line, sizeof (line), "\nThe sanitizer stopped the program outside any test\n");

    if (length > 0)
        (void) ::write (STDERR_FILENO, line, (size_t) std::min (length, (int) sizeof (line) - 1));
}

} // namespace

namespace TessaryTest
{

void nameTheRunningTestWhenASanitizerStops() noexcept
{
    using SetDeathCallback = void (*) (void (*)());
    bool registered = false;
    std::vector<std::string> runtimes;

    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* found)
    {
        const auto* name = std::strrchr (info->dlpi_name, '/');
        name = name != nullptr ? name + 1 : info->dlpi_name;

        if (std::strncmp (name, "lib", 3) == 0 && std::strstr (name, "san.so") != nullptr)
            static_cast<std::vector<std::string>*> (found)->push_back (info->dlpi_name);

        return 0;
    }, &runtimes);

    for (const auto& runtime : runtimes)
    {
        if (auto* library = ::dlopen (runtime.c_str(), RTLD_NOW | RTLD_NOLOAD))
        {
            if (auto* set = ::dlsym (library, "__sanitizer_set_death_callback"))
            {
                reinterpret_cast<SetDeathCallback> (set) (writeRunningTestName);
                registered = true;
            }

            ::dlclose (library);
        }
    }

    if (registered)
        ::testing::UnitTest::GetInstance()->listeners().Append (new RunningTestRecorder());
}

} // namespace TessaryTest
