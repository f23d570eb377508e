#include "services/HttpClient.h"
#include "services/ServiceHosts.h"

#include <gtest/gtest.h>

using halvern::ServiceHosts;

TEST (ServiceHosts, DefaultsAreHttpsWithTheServicesPathsAndTestsCanRedirectThem)
{
    const auto feed = ServiceHosts::getUpdateFeedUrl ("tessary");
    const auto endpoint = ServiceHosts::getTelemetryEndpoint();
    EXPECT_EQ (feed, juce::String (ServiceHosts::defaultUpdateFeedOrigin) + "/api/updates/tessary.json");
    EXPECT_EQ (endpoint, juce::String (ServiceHosts::defaultTelemetryOrigin) + "/api/telemetry/heartbeat");
    EXPECT_TRUE (feed.startsWith ("https://") && halvern::HttpClient::isAllowedServiceUrl (feed));
    EXPECT_TRUE (endpoint.startsWith ("https://") && halvern::HttpClient::isAllowedServiceUrl (endpoint));

    ServiceHosts::overrideOrigin ("http://127.0.0.1:8001/", "http://127.0.0.1:8002");
    EXPECT_EQ (ServiceHosts::getUpdateFeedUrl ("tessary"), "http://127.0.0.1:8001/api/updates/tessary.json");
    EXPECT_EQ (ServiceHosts::getTelemetryEndpoint(), "http://127.0.0.1:8002/api/telemetry/heartbeat");

    ServiceHosts::overrideOrigin ({}, {});
    EXPECT_EQ (ServiceHosts::getUpdateFeedUrl ("tessary"), feed);
    EXPECT_EQ (ServiceHosts::getTelemetryEndpoint(), endpoint);
}
