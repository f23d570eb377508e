#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace TessaryTest
{

/** A name server that reads every query (UDP and TCP, port 53) and never answers, like one behind
    a firewall or on a stale network. It listens on the loopback address that the variable
    TESSARY_SILENT_NAME_SERVER names; tests/support/with-silent-name-server.sh sets it and points
    /etc/resolv.conf at that address in a private mount namespace, so only this machine is asked. */
class SilentNameServer
{
public:
    /** The address from the environment, empty when the tests do not run under the script. */
    static std::string addressFromEnvironment();

    explicit SilentNameServer (const std::string& address);
    ~SilentNameServer();

    bool isListening() const noexcept       { return udp >= 0 && tcp >= 0; }
    int getQueryCount() const noexcept      { return queries.load(); }
    bool waitForQueries (int count, int timeoutMs) const;

private:
    void serve();

    int udp = -1, tcp = -1;
    int wakeRead = -1, wakeWrite = -1;
    std::atomic<int> queries { 0 };
    std::thread thread;
};

} // namespace TessaryTest
