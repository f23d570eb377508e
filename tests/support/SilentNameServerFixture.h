#pragma once

#include "SilentNameServer.h"

#include <gtest/gtest.h>

#include <memory>

namespace TessaryTest
{

/** A test that runs only under tests/support/with-silent-name-server.sh, with the silent name server
    listening for it; elsewhere it is skipped. */
template <typename Base>
class WithSilentNameServer : public Base
{
protected:
    void SetUp() override
    {
        const auto address = SilentNameServer::addressFromEnvironment();

        if (address.empty())
            GTEST_SKIP() << "runs under tests/support/with-silent-name-server.sh";

        server = std::make_unique<SilentNameServer> (address);
        ASSERT_TRUE (server->isListening()) << address;
    }

    std::unique_ptr<SilentNameServer> server;
};

} // namespace TessaryTest
