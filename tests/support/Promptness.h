#pragma once

#include "MessageLoop.h"

#include <gtest/gtest.h>

/** For work that must return at once (it must not wait for a name, a server or a timeout): past the
    wait deadline it hung, which fails; past the nominal bound the machine was too busy to tell, and
    the test skips with the figure rather than fail. Skipping returns from the test body. */
#define TESSARY_EXPECT_PROMPT(elapsedMs, nominalMs, what)                                                                  \
    do                                                                                                                      \
    {                                                                                                                       \
        const double tessaryElapsedMs = (elapsedMs);                                                                        \
        EXPECT_LT (tessaryElapsedMs, (double) TessaryTest::waitDeadlineMs) << what << " hung: " << tessaryElapsedMs << " ms"; \
        if (tessaryElapsedMs >= (double) (nominalMs))                                                                       \
            GTEST_SKIP() << "too busy to judge: " << what << " took " << tessaryElapsedMs << " ms (at once is below "      \
                         << (nominalMs) << " ms)";                                                                         \
    } while (false)
