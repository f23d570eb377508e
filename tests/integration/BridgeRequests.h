#pragma once

// Requests to a hosted plug-in's MCP bridge, sent as the outside MCP server sends them.

#include "../support/MessageLoop.h"
#include "../support/OutsideJson.h"

#include <juce_core/juce_core.h>

inline juce::var makeBridgeRequest (const juce::String& instanceId, const juce::String& requestId, const juce::String& operation)
{
    auto* request = new juce::DynamicObject();
    const auto now = juce::Time::currentTimeMillis();
    request->setProperty ("format", "halvern-mcp-request");
    request->setProperty ("version", 1);
    request->setProperty ("requestId", requestId);
    request->setProperty ("instanceId", instanceId);
    request->setProperty ("operation", operation);
    request->setProperty ("createdAtMs", now);
    request->setProperty ("expiresAtMs", now + 60000);
    return request;
}

/** Writes the request under a hidden name, renames it into place and waits for the answer: a JSON
    object in the response file, which may be caught half written; void without one. */
inline juce::var sendBridgeRequest (const juce::File& instance, const juce::var& request)
{
    const auto requestId = request["requestId"].toString();
    const auto target = instance.getChildFile ("requests").getChildFile (requestId + ".json");
    const auto staged = target.getSiblingFile ("." + requestId + ".staged");
    const auto response = instance.getChildFile ("responses").getChildFile (requestId + ".json");

    if (! staged.replaceWithText (juce::JSON::toString (request)) || ! staged.moveFileTo (target))
        return {};

    juce::var answer;

    const auto answered = TessaryTest::runMessagesUntil ([&]
    {
        answer = TessaryTest::parseOutsideJson (response);
        return answer.getDynamicObject() != nullptr && ! target.exists();
    });

    return answered ? answer : juce::var();
}
