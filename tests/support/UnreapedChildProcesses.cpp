/*
 * Counts this process's ended, unwaited children by scanning /proc and hooks that count into
 * googletest. A listener takes the count before and after each test and records each test after
 * which it grew. After all tests, a global environment's tear-down turns each record into a
 * failure.
 */
#include "UnreapedChildProcesses.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <dirent.h>
#include <unistd.h>

namespace
{

// A function-local static, so the list exists before the listener first writes to it.
std::vector<std::string>& testsThatLeftSome()
{
    static std::vector<std::string> tests;
    return tests;
}

class UnreapedChildProcessRecorder : public ::testing::EmptyTestEventListener
{
    void OnTestStart (const ::testing::TestInfo&) override
    {
        before = TessaryTest::countUnreapedChildProcesses();
    }

    void OnTestEnd (const ::testing::TestInfo& test) override
    {
        const auto after = TessaryTest::countUnreapedChildProcesses();

        // Only growth counts, so a leak from an earlier test is not charged again, and a test that
        // reaps older children adds nothing.
        if (after > before)
            testsThatLeftSome().push_back (std::string (test.test_suite_name()) + "." + test.name() + " left "
                                           + std::to_string (after - before));
    }

    int before = 0;
};

// Failures are reported from the environment's tear-down: a listener cannot fail a test.
class UnreapedChildProcessCheck : public ::testing::Environment
{
    void TearDown() override
    {
        for (const auto& test : testsThatLeftSome())
            ADD_FAILURE() << test << " ended child processes that nothing waited for";
    }
};

} // namespace

namespace TessaryTest
{

int countUnreapedChildProcesses()
{
    auto* proc = ::opendir ("/proc");

    // If /proc cannot be opened the count is 0, and every test passes the check.
    if (proc == nullptr)
        return 0;

    const auto self = ::getpid();
    int count = 0;

    while (const auto* entry = ::readdir (proc))
    {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;

        const auto path = std::string ("/proc/") + entry->d_name + "/stat";

        if (auto* stat = std::fopen (path.c_str(), "r"))
        {
            // "pid (command) state ppid ...": the command may hold spaces and parentheses, so the
            // fields after it are found from its last closing parenthesis.
            char line[512] = {};
            const auto read = std::fread (line, 1, sizeof (line) - 1, stat);
            std::fclose (stat);
            const auto text = std::string (line, read);
            // For "42 (a) b) Z 7 ..." the last ')' is the one after b, and sscanf then reads state
            // Z and parent 7.
            const auto end = text.rfind (')');
            char state = 0;
            long parent = 0;

            // A zombie whose parent is this process is a child that has ended and was never waited
            // for.
            if (end != std::string::npos && std::sscanf (text.c_str() + end + 1, " %c %ld", &state, &parent) == 2
                && state == 'Z' && parent == (long) self)
                ++count;
        }
    }

    ::closedir (proc);
    return count;
}

void failTestsThatLeaveChildProcessesUnreaped()
{
    ::testing::UnitTest::GetInstance()->listeners().Append (new UnreapedChildProcessRecorder());
    ::testing::AddGlobalTestEnvironment (new UnreapedChildProcessCheck());
}

} // namespace TessaryTest
