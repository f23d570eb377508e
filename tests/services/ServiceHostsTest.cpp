/*
 * Checks that ServiceHosts builds the update-feed URL and the telemetry endpoint from a default
 * HTTPS origin, an environment variable or a process-wide override, with each later source beating
 * the earlier ones. OriginVariables sets both variables for one scope and restores them when it is
 * destroyed, so each test starts from a known environment. Tests that call overrideOrigin clear it
 * with empty values before they end, because the override is process-wide and would otherwise leak
 * into later tests.
 */
#include "services/HttpClient.h"
#include "services/ServiceHosts.h"

#include <gtest/gtest.h>

#include <cstdlib>

using halvern::ServiceHosts;

namespace
{

/** Sets or clears the origin variables for one test and puts back what was there. */
class OriginVariables
{
public:
    // A null pointer unsets the variable; any other pointer sets it, even to an empty or blank
    // string.
    OriginVariables (const char* feed, const char* telemetry)
    {
        set (ServiceHosts::updateFeedOriginVariable, feed);
        set (ServiceHosts::telemetryOriginVariable, telemetry);
    }

    ~OriginVariables()
    {
        // Restores each name saved on first touch. An empty saved value stands for both "unset"
        // and "set but empty", and either comes back unset.
        for (juce::HashMap<juce::String, juce::String>::Iterator it (saved); it.next();)
        {
            const auto value = it.getValue();

            if (value.isEmpty())
                ::unsetenv (it.getKey().toRawUTF8());
            else
                ::setenv (it.getKey().toRawUTF8(), value.toRawUTF8(), 1);
        }
    }

private:
    void set (const char* name, const char* value)
    {
        // Only the first value is saved, so setting the same name twice still restores the value
        // from before this object existed.
        if (! saved.contains (name))
            saved.set (name, juce::SystemStats::getEnvironmentVariable (name, {}));

        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

    juce::HashMap<juce::String, juce::String> saved;
};

} // namespace

TEST (ServiceHosts, DefaultsAreHttpsWithTheServicesPathsAndTestsCanRedirectThem)
{
    // Clears both variables so the defaults are measured, whatever the shell running the tests
    // exports.
    const OriginVariables none (nullptr, nullptr);
    const auto feed = ServiceHosts::getUpdateFeedUrl ("tessary");
    const auto endpoint = ServiceHosts::getTelemetryEndpoint();
    EXPECT_EQ (feed, juce::String (ServiceHosts::defaultUpdateFeedOrigin) + "/api/updates/tessary.json");
    EXPECT_EQ (endpoint, juce::String (ServiceHosts::defaultTelemetryOrigin) + "/api/telemetry/heartbeat");
    EXPECT_TRUE (feed.startsWith ("https://") && halvern::HttpClient::isAllowedServiceUrl (feed));
    EXPECT_TRUE (endpoint.startsWith ("https://") && halvern::HttpClient::isAllowedServiceUrl (endpoint));

    ServiceHosts::overrideOrigin ("http://127.0.0.1:8001/", "http://127.0.0.1:8002");
    EXPECT_EQ (ServiceHosts::getUpdateFeedUrl ("tessary"), "http://127.0.0.1:8001/api/updates/tessary.json");
    EXPECT_EQ (ServiceHosts::getTelemetryEndpoint(), "http://127.0.0.1:8002/api/telemetry/heartbeat");

    // Empty origins remove the override, and the same default URLs come back.
    ServiceHosts::overrideOrigin ({}, {});
    EXPECT_EQ (ServiceHosts::getUpdateFeedUrl ("tessary"), feed);
    EXPECT_EQ (ServiceHosts::getTelemetryEndpoint(), endpoint);
}

TEST (ServiceHosts, EnvironmentNamesTheOriginsOfAnInstallation)
{
    {
        // The surrounding spaces and the trailing slash in the variable are trimmed before the
        // path is appended.
        const OriginVariables local (" http://127.0.0.1:8003/ ", "http://localhost:8004");
        EXPECT_EQ (ServiceHosts::getUpdateFeedUrl ("tessary"), "http://127.0.0.1:8003/api/updates/tessary.json");
        EXPECT_EQ (ServiceHosts::getTelemetryEndpoint(), "http://localhost:8004/api/telemetry/heartbeat");

        // A process-wide override still wins over the environment.
        ServiceHosts::overrideOrigin ("http://127.0.0.1:8001", "http://127.0.0.1:8002");
        EXPECT_EQ (ServiceHosts::getUpdateFeedUrl ("tessary"), "http://127.0.0.1:8001/api/updates/tessary.json");
        ServiceHosts::overrideOrigin ({}, {});
    }

    // An empty or all-blank variable counts as unset, so the defaults apply again.
    const OriginVariables empty ("", "  ");
    EXPECT_EQ (ServiceHosts::getUpdateFeedUrl ("tessary"),
               juce::String (ServiceHosts::defaultUpdateFeedOrigin) + "/api/updates/tessary.json");
    EXPECT_EQ (ServiceHosts::getTelemetryEndpoint(),
               juce::String (ServiceHosts::defaultTelemetryOrigin) + "/api/telemetry/heartbeat");
}
