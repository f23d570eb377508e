/*
 * Tests how the bridge answers request files that a client drops into the instance's requests
 * folder, with one response file each in the responses folder. Each test starts a bridge from the
 * shared fixture, writes request text (often valid requests altered by textWith or textWithout),
 * and reads back the response the bridge writes. The cases cover the order and wording of the
 * request checks, and how the response is named when the file name and requestId disagree. They
 * also cover replay of an already answered identifier from remembered bytes, size limits on
 * requests and responses, batching per timer tick, separate instances, and the product resource
 * callback.
 */
#include "McpBridgeFixture.h"

#include "core/JsonFormatter.h"

#include <vector>

using halvern::McpPluginBridge;

namespace
{

class McpBridgeRequests : public halvern::testing::McpBridgeFixture {};

// Clones the request first, so each case alters its own copy and the valid request built for it
// stays intact. Returning text rather than a var lets cases edit the serialized form afterwards,
// for values a var cannot carry. The replacements depend on juce::JSON::toString writing a space
// after each colon.
juce::String textWith (const juce::var& request, const char* key, const juce::var& value)
{
    auto copy = request.clone();
    copy.getDynamicObject()->setProperty (key, value);
    return juce::JSON::toString (copy);
}

// Same as textWith, but drops the property so the check for a missing field is reached.
juce::String textWithout (const juce::var& request, const char* key)
{
    auto copy = request.clone();
    copy.getDynamicObject()->removeProperty (key);
    return juce::JSON::toString (copy);
}

// A var holding a fresh DynamicObject serializes as {}, which is the smallest value that passes
// the checks requiring a project or payload object.
juce::var emptyObject()
{
    return new juce::DynamicObject();
}

/** One request file and the answer its checks must give. */
struct CheckCase
{
    // Name of the request file without ".json". Unless responseId is set, it is also the requestId
    // the file carries and the name its response is expected under.
    juce::String fileBase;
    // Builds the file's whole text from a valid get_json request made for fileBase and from the
    // fixture's current clock, so timestamp cases are relative to the same now the bridge sees.
    std::function<juce::String (const juce::var& validGetJson, juce::int64 now)> text;
    juce::String code;
    juce::String message;
    // The operation the response is expected to echo. Cases rejected before the operation is
    // accepted expect an empty one, while the upper-case case and later checks echo what the
    // request carried.
    juce::String operation = "get_json";
    juce::String responseId = {};      // empty: the file's base name
    // The changeId the response is expected to echo, which is empty unless the request carried one
    // and got as far as the changeId check.
    juce::String changeId = {};
};

TEST_F (McpBridgeRequests, EveryCheckAnswersItsCodeAndMessageInItsOwnResponseFile)
{
    startBridge();
    // A well-formed instance identifier that is expected to differ from this bridge's random one,
    // so the request fails only on the instance match.
    const auto otherInstance = juce::String ("00000000-0000-4000-8000-000000000000");
    // Builds 100000 nested empty arrays. Both this and the overlong integer are expected to be
    // refused as "not a JSON object", the same answer as text that is not JSON at all.
    const juce::String deepArrays = juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000);

    // Rejections run roughly from parse, format, version, request ID and instance, through
    // operation and timestamps, to fields each operation needs. "file-abc" claims an identifier
    // nothing else holds and is answered under that claimed name. A time written as a double fails
    // even when it equals now. Creation 5001 ms ahead is refused, and expiry equal to now already
    // counts as expired (created now − 1000, expires now). The last case passes every check and
    // fails only because no product resource callback was configured.
    const std::vector<CheckCase> cases {
        { "not-json", [] (auto&, auto) { return juce::String ("this is not JSON"); },
          "INVALID_REQUEST", "Request is not a JSON object", "" },
        { "an-array", [] (auto&, auto) { return juce::String ("[1, 2]"); },
          "INVALID_REQUEST", "Request is not a JSON object", "" },
        { "deep-nesting", [&] (auto& r, auto) { return textWith (r, "project", {}).replace ("null", deepArrays); },
          "INVALID_REQUEST", "Request is not a JSON object", "" },
        { "overlong-integer", [] (auto& r, auto) { return textWith (r, "createdAtMs", 1).replace ("\"createdAtMs\": 1", "\"createdAtMs\": 99999999999999999999"); },
          "INVALID_REQUEST", "Request is not a JSON object", "" },
        { "no-format", [] (auto& r, auto) { return textWithout (r, "format"); },
          "UNSUPPORTED_FORMAT", "Unsupported MCP request format", "" },
        { "wrong-format", [] (auto& r, auto) { return textWith (r, "format", "halvern-mcp-response"); },
          "UNSUPPORTED_FORMAT", "Unsupported MCP request format", "" },
        { "version-with-fraction", [] (auto& r, auto) { return textWith (r, "version", 1).replace ("\"version\": 1", "\"version\": 1.0"); },
          "UNSUPPORTED_VERSION", "Unsupported MCP request version", "" },
        { "version-as-text", [] (auto& r, auto) { return textWith (r, "version", "1"); },
          "UNSUPPORTED_VERSION", "Unsupported MCP request version", "" },
        { "no-request-id", [] (auto& r, auto) { return textWithout (r, "requestId"); },
          "INVALID_REQUEST", "Request ID is invalid", "" },
        { "spaced-request-id", [] (auto& r, auto) { return textWith (r, "requestId", "spaced request"); },
          "INVALID_REQUEST", "Request ID is invalid", "" },
        { "long-request-id", [] (auto& r, auto) { return textWith (r, "requestId", juce::String::repeatedString ("a", 129)); },
          "INVALID_REQUEST", "Request ID is invalid", "" },
        { "file-abc", [] (auto& r, auto) { return textWith (r, "requestId", "answer-xyz"); },
          "INVALID_REQUEST", "Request filename must match requestId", "", "answer-xyz" },
        { "other-instance", [&] (auto& r, auto) { return textWith (r, "instanceId", otherInstance); },
          "WRONG_INSTANCE", "Request targets a different plugin instance", "" },
        { "no-instance", [] (auto& r, auto) { return textWithout (r, "instanceId"); },
          "WRONG_INSTANCE", "Request targets a different plugin instance", "" },
        { "upper-case-operation", [] (auto& r, auto) { return textWith (r, "operation", "GET_JSON"); },
          "UNSUPPORTED_OPERATION", "Unsupported MCP operation", "GET_JSON" },
        { "no-operation", [] (auto& r, auto) { return textWithout (r, "operation"); },
          "UNSUPPORTED_OPERATION", "Unsupported MCP operation", "" },
        { "no-created", [] (auto& r, auto) { return textWithout (r, "createdAtMs"); },
          "INVALID_REQUEST", "Request timestamps are invalid" },
        { "created-zero", [] (auto& r, auto) { return textWith (r, "createdAtMs", 0); },
          "INVALID_REQUEST", "Request timestamps are invalid" },
        { "created-equals-expires", [] (auto& r, auto) { return textWith (r, "createdAtMs", r["expiresAtMs"]); },
          "INVALID_REQUEST", "Request timestamps are invalid" },
        { "created-as-double", [] (auto& r, auto now) { return textWith (r, "createdAtMs", (double) now); },
          "INVALID_REQUEST", "Request timestamps are invalid" },
        { "created-5001-ahead", [] (auto& r, auto now) { return textWith (r, "createdAtMs", now + 5001); },
          "INVALID_REQUEST", "Request creation time is in the future" },
        { "expires-now", [] (auto& r, auto now) { return textWith (juce::JSON::parse (textWith (r, "createdAtMs", now - 1000)), "expiresAtMs", now); },
          "REQUEST_EXPIRED", "Request has expired" },
        { "revision-zero", [] (auto& r, auto) { return textWith (r, "expectedRevision", 0); },
          "INVALID_REQUEST", "expectedRevision is invalid" },
        { "revision-null", [] (auto& r, auto) { return textWith (r, "expectedRevision", {}); },
          "INVALID_REQUEST", "expectedRevision is invalid" },
        { "revision-as-text", [] (auto& r, auto) { return textWith (r, "expectedRevision", "1"); },
          "INVALID_REQUEST", "expectedRevision is invalid" },
        { "payload-array", [] (auto& r, auto) { return textWith (r, "payload", juce::Array<juce::var>()); },
          "INVALID_REQUEST", "payload must be a JSON object" },
        { "spaced-transaction", [] (auto& r, auto) { return textWith (r, "transactionId", "t 1"); },
          "INVALID_REQUEST", "transactionId is invalid" },
        { "spaced-change", [] (auto& r, auto) { return textWith (juce::JSON::parse (textWith (r, "operation", "set_json")), "changeId", "c 1"); },
          "INVALID_REQUEST", "changeId is invalid", "set_json", {}, "c 1" },
        { "validate-without-project", [] (auto& r, auto) { return textWith (r, "operation", "validate_json"); },
          "INVALID_REQUEST", "This operation requires a project object", "validate_json" },
        { "validate-array-project", [] (auto& r, auto) { return textWith (juce::JSON::parse (textWith (r, "operation", "validate_json")), "project", juce::Array<juce::var>()); },
          "INVALID_REQUEST", "This operation requires a project object", "validate_json" },
        { "set-without-revision", [] (auto& r, auto) { return textWith (juce::JSON::parse (textWith (r, "operation", "set_json")), "project", emptyObject()); },
          "INVALID_REQUEST", "This operation requires expectedRevision", "set_json" },
        { "commit-without-transaction", [] (auto& r, auto) { return textWith (r, "operation", "commit"); },
          "INVALID_REQUEST", "This operation requires transactionId", "commit" },
        { "undo-without-change", [] (auto& r, auto) { return textWith (juce::JSON::parse (textWith (r, "operation", "undo")), "expectedRevision", 1); },
          "INVALID_REQUEST", "This operation requires changeId", "undo" },
        { "profiles-without-payload", [] (auto& r, auto) { return textWith (r, "operation", "corvel_list_output_profiles"); },
          "INVALID_REQUEST", "This operation requires a payload object", "corvel_list_output_profiles" },
        // Past the checks: product resources without a callback.
        { "profiles-with-payload", [] (auto& r, auto) { return textWith (juce::JSON::parse (textWith (r, "operation", "corvel_get_output_profile")), "payload", emptyObject()); },
          "UNSUPPORTED_OPERATION", "Product resource operations are not supported by this plugin", "corvel_get_output_profile" },
    };

    // All files are written before any answer is awaited, so the bridge meets them together and
    // must still keep each answer in its own file.
    for (const auto& c : cases)
    {
        // A valid request is made under the file's base name so its requestId matches the file
        // name; c.text then breaks exactly one rule.
        const auto valid = makeRequest (c.fileBase, "get_json");
        writeRequestText (c.fileBase + ".json", c.text (valid, nowMs));
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileBase.toStdString());
        // For "file-abc" the response is looked for under the claimed "answer-xyz", while the file
        // waited on is still "file-abc.json".
        const auto responseId = c.responseId.isNotEmpty() ? c.responseId : c.fileBase;
        const auto response = awaitResponse (responseId, c.fileBase + ".json");

        // Every rejection has the same shape. ok and contentChanged are false, there is no
        // project, the payload is an empty object and revision stays at 1 because nothing was
        // applied.
        ASSERT_TRUE (response.isObject());
        EXPECT_EQ (response["requestId"].toString(), responseId);
        EXPECT_EQ (response["instanceId"].toString(), bridge->getInstanceId());
        EXPECT_EQ (response["operation"].toString(), c.operation);
        EXPECT_FALSE ((bool) response["ok"]);
        EXPECT_FALSE ((bool) response["contentChanged"]);
        EXPECT_EQ (response["errorCode"].toString(), c.code);
        EXPECT_EQ (response["errorMessage"].toString(), c.message);
        EXPECT_EQ (response["changeId"].toString(), c.changeId);
        EXPECT_TRUE (response["project"].isVoid());
        EXPECT_TRUE (isEmptyObject (response["payload"]));
        EXPECT_EQ ((int) response["revision"], 1);
    }

    // No case reached the host's apply or validate step, so checks run before any project work.
    EXPECT_EQ (applyCount, 0);
    EXPECT_EQ (validateCount, 0);
    // The misnamed file is answered only under the identifier it claims, not under its own name as
    // well.
    EXPECT_FALSE (responseFile ("file-abc").exists());
}

TEST_F (McpBridgeRequests, ClockBoundariesAndIdentifierRulesAreInclusiveWhereTheyShouldBe)
{
    startBridge();

    // Creation exactly 5000 ms ahead is accepted, while the 5001 ms case above is refused, so the
    // tolerance bound is inclusive. Expiry is set 1000 ms after creation so the request is still
    // live.
    auto atTolerance = makeRequest ("created-5000-ahead", "get_json");
    atTolerance.getDynamicObject()->setProperty ("createdAtMs", nowMs + 5000);
    atTolerance.getDynamicObject()->setProperty ("expiresAtMs", nowMs + 6000);
    EXPECT_TRUE ((bool) send ("created-5000-ahead", atTolerance)["ok"]);

    // 128 characters is accepted, and 129 is refused both here and in the check cases.
    const auto longestId = juce::String::repeatedString ("x", 128);
    EXPECT_TRUE ((bool) send (longestId, makeRequest (longestId, "get_json"))["ok"]);

    // Dots are allowed inside a name, and a name may be a single digit.
    for (const auto* safe : { "a", "A-z_0.9", "x..y", "0" })
        EXPECT_TRUE (McpPluginBridge::isSafeIdentifier (safe)) << safe;

    // An empty name, a leading dot, a blank, either path separator, a semicolon and text outside
    // ASCII are each refused.
    for (const auto* unsafe : { "", ".hidden", "a b", "a/b", "a\\b", "caf\xc3\xa9", "semi;colon" })
        EXPECT_FALSE (McpPluginBridge::isSafeIdentifier (juce::String::fromUTF8 (unsafe))) << unsafe;

    EXPECT_FALSE (McpPluginBridge::isSafeIdentifier (juce::String::repeatedString ("x", 129)));
}

TEST_F (McpBridgeRequests, AFileWithoutASafeNameIsAnsweredUnderANewIdentifier)
{
    startBridge();
    // The leading dot makes the base name unsafe, so it cannot be used as a response file name.
    writeRequestText (".hidden.json", "not JSON");

    // The request file is removed once it has been handled, which is the signal that an answer was
    // written.
    ASSERT_TRUE (runUntil ([&] { return ! requestsFolder().getChildFile (".hidden.json").exists(); }));
    const auto responses = responsesFolder().findChildFiles (juce::File::findFiles, false, "*");
    ASSERT_EQ (responses.size(), 1);

    // The fresh name has 36 characters of lower-case hex and hyphens and is not the instance id.
    // The response's requestId carries the same name, so the answer still identifies itself.
    const auto name = responses[0].getFileNameWithoutExtension();
    EXPECT_EQ (name.length(), 36);
    EXPECT_TRUE (name.containsOnly ("0123456789abcdef-"));
    EXPECT_NE (name, bridge->getInstanceId());

    const auto response = TessaryTest::parseOutsideJson (responses[0]);
    EXPECT_EQ (response["requestId"].toString(), name);
    EXPECT_EQ (response["errorMessage"].toString(), "Request is not a JSON object");
}

TEST_F (McpBridgeRequests, AMisnamedRequestNeverReplacesAnotherRequestsResponse)
{
    startBridge();

    // "taken" is answered first and its response remembered.
    const auto original = send ("taken", makeRequest ("taken", "get_json"));
    // This first answer is what the bridge remembers for "taken".
    ASSERT_TRUE ((bool) original["ok"]);
    const auto publishedBytes = readBytes (responseFile ("taken"));

    // A file that claims the same identifier under another name gets its answer under its own name.
    writeRequestText ("intruder.json", juce::JSON::toString (makeRequest ("taken", "get_json")));
    // "taken" is already answered, so the misnamed file is answered under its own name and
    // "taken"'s file is left as it was.
    const auto answer = awaitResponse ("intruder");
    ASSERT_TRUE (answer.isObject());
    EXPECT_EQ (answer["errorMessage"].toString(), "Request filename must match requestId");
    EXPECT_EQ (readBytes (responseFile ("taken")), publishedBytes);

    // Even once the server has collected "taken", a replay still gets the remembered answer.
    ASSERT_TRUE (responseFile ("taken").deleteFile());
    // With the response file gone, the misnamed claim is still refused under its own name rather
    // than written to "taken".
    writeRequestText ("intruder2.json", juce::JSON::toString (makeRequest ("taken", "get_json")));
    EXPECT_EQ (awaitResponse ("intruder2")["errorMessage"].toString(), "Request filename must match requestId");
    // A genuine repeat of "taken" gets the remembered bytes back.
    send ("taken", makeRequest ("taken", "get_json"));
    EXPECT_EQ (readBytes (responseFile ("taken")), publishedBytes);

    // A misnamed file sorted before a genuine request of that name does not pre-empt it.
    writeRequest ("z-genuine", makeRequest ("z-genuine", "get_json"));
    // "a-first" sorts before "z-genuine" and so is handled first, yet the genuine request still
    // gets its own successful answer.
    writeRequestText ("a-first.json", juce::JSON::toString (makeRequest ("z-genuine", "get_json")));
    const auto genuine = awaitResponse ("z-genuine");
    EXPECT_TRUE ((bool) genuine["ok"]);
    EXPECT_EQ (awaitResponse ("a-first")["errorMessage"].toString(), "Request filename must match requestId");
}

TEST_F (McpBridgeRequests, AnAnsweredIdentifierIsReplayedByteForByteWithoutRunningAgain)
{
    startBridge();
    auto changed = project.clone();
    changed.getDynamicObject()->setProperty ("name", "Changed");

    // Expects revision 1 and carries change id c1. The apply count of 1 shows it ran once.
    const auto first = send ("change-1", makeChange ("change-1", "set_json", 1, "c1", changed));
    ASSERT_TRUE ((bool) first["ok"]);
    ASSERT_EQ (applyCount, 1);
    const auto bytes = readBytes (responseFile ("change-1"));

    // Someone edits the project; the replay still answers what the first run answered.
    project.getDynamicObject()->setProperty ("name", "Edited");
    // Removing the response lets the same request be taken up again, because a request whose
    // response already exists is deleted unanswered.
    ASSERT_TRUE (responseFile ("change-1").deleteFile());
    send ("change-1", makeChange ("change-1", "set_json", 1, "c1", changed));

    // The bytes match and apply did not run again, so the answer is replayed rather than
    // recomputed. The edit made meanwhile stays in the project.
    EXPECT_EQ (readBytes (responseFile ("change-1")), bytes);
    EXPECT_EQ (applyCount, 1);
    EXPECT_EQ (project["name"].toString(), "Edited");
}

TEST_F (McpBridgeRequests, RememberedResponsesAreBoundedInBytesAsWellAsInNumber)
{
    // Twelve answers of about 4 MB each hold more than the memory allows: the oldest are
    // forgotten (and would run again), the newest are still replayed as they were.
    project = juce::JSON::parse (R"({"name": "A", "padding": ""})");
    // About 4,000,000 padding bytes make each get_json response carry roughly 4 MB, so twelve of
    // them exceed the byte bound on remembered responses.
    project.getDynamicObject()->setProperty ("padding", juce::String::repeatedString ("x", 4000000));
    startBridge();

    for (int i = 0; i < 12; ++i)
    {
        const auto id = "big-" + juce::String (i).paddedLeft ('0', 2);
        writeRequest (id, makeRequest (id, "get_json"));
    }

    // Allows 30 seconds, since twelve responses of this size are written.
    ASSERT_TRUE (runUntil ([&] { return responsesFolder().getNumberOfChildFiles (juce::File::findFiles, "*.json") == 12; }, 30000));
    const auto oldest = readBytes (responseFile ("big-00"));
    const auto newest = readBytes (responseFile ("big-11"));
    // Both responses are deleted so the same identifiers can be asked again.
    ASSERT_TRUE (responseFile ("big-00").deleteFile());
    ASSERT_TRUE (responseFile ("big-11").deleteFile());

    // Changing the name tells a rerun (which would answer "B") apart from a replay (which still
    // answers "A").
    project.getDynamicObject()->setProperty ("name", "B");
    writeRequest ("big-00", makeRequest ("big-00", "get_json"));
    writeRequest ("big-11", makeRequest ("big-11", "get_json"));
    ASSERT_TRUE (awaitResponse ("big-00").isObject());
    ASSERT_TRUE (awaitResponse ("big-11").isObject());

    // The oldest answer was forgotten and ran again, while the newest was still remembered.
    EXPECT_NE (readBytes (responseFile ("big-00")), oldest);
    EXPECT_EQ (readBytes (responseFile ("big-11")), newest);
}

TEST_F (McpBridgeRequests, ARequestWhoseResponseExistsIsDeletedUnanswered)
{
    startBridge();
    const auto marker = juce::String ("{\"left\": \"by the server\"}");
    // A response file the server has not collected yet, with content no bridge answer would have.
    writeFileBytes (responseFile ("already"), marker.toRawUTF8(), marker.getNumBytesAsUTF8());

    auto changed = project.clone();
    changed.getDynamicObject()->setProperty ("name", "Changed");
    writeRequest ("already", makeChange ("already", "set_json", 1, "c1", changed));

    // The request is deleted, the existing response is not overwritten and the change is never
    // applied.
    ASSERT_TRUE (runUntil ([&] { return ! requestsFolder().getChildFile ("already.json").exists(); }));
    EXPECT_EQ (readBytes (responseFile ("already")), marker);
    EXPECT_EQ (applyCount, 0);
}

TEST_F (McpBridgeRequests, RequestFileSizeLimits)
{
    startBridge();

    // An empty file gets its own message rather than a parse error.
    writeRequestText ("empty.json", {});
    EXPECT_EQ (awaitResponse ("empty")["errorMessage"].toString(), "Request file is empty");

    // Exactly at the limit: a valid request padded with blanks.
    auto text = juce::JSON::toString (makeRequest ("at-limit", "get_json"));
    // Drops the closing brace, pads with blanks and puts the brace back. That gives (n − 1) + (max
    // − n) + 1 = max bytes for a request of n bytes, so the file sits exactly at the limit.
    text = text.dropLastCharacters (1) + juce::String::repeatedString (" ", (int) McpPluginBridge::maxRequestFileBytes - (int) text.getNumBytesAsUTF8()) + "}";
    ASSERT_EQ ((long long) text.getNumBytesAsUTF8(), McpPluginBridge::maxRequestFileBytes);
    writeRequestText ("at-limit.json", text);
    EXPECT_TRUE ((bool) awaitResponse ("at-limit")["ok"]);

    // The valid request alone plus a full limit of blanks is over the limit by the request's own
    // length.
    writeRequestText ("over-limit.json", juce::JSON::toString (makeRequest ("over-limit", "get_json")) + juce::String::repeatedString (" ", (int) McpPluginBridge::maxRequestFileBytes));
    const auto over = awaitResponse ("over-limit");
    EXPECT_EQ (over["errorCode"].toString(), "MESSAGE_TOO_LARGE");
    EXPECT_EQ (over["errorMessage"].toString(), "Request exceeds the 4 MB limit");
}

TEST_F (McpBridgeRequests, AResponseOverItsLimitIsAnsweredWithASmallErrorInsteadOfRetriedForEver)
{
    startBridge();

    // The operation name is echoed in the response; raw control characters in the request grow
    // six-fold when written as escapes, so a request far below its limit can make a response over
    // its own. Request identifiers of one length keep everything but the echo the same size.
    const auto probe = send ("echo-p", makeRequest ("echo-p", "x"));
    ASSERT_TRUE (probe.isObject());
    const auto probeSize = (long long) responseFile ("echo-p").getSize();

    const auto requestWithEcho = [&] (const juce::String& id, long long targetSize)
    {
        // Size of "x" is 1; each control character costs 6, each extra 'x' 1.
        const auto growth = targetSize - probeSize;
        // Picks control characters (6 bytes each when escaped) and extra 'x's (1 byte each) to
        // reach the target growth. For growth 13, extra is 1 and controls is 2, so the operation
        // is two controls plus "xx": 12 + 2 bytes against the probe's 1, which is 13 more. The
        // double modulo keeps extra in 0..5 even when growth is negative.
        const auto extra = (int) (((growth % 6) + 6) % 6);
        const auto controls = (int) ((growth - extra) / 6);
        const auto operation = juce::String::repeatedString (juce::String::charToString (1), controls)
                             + juce::String::repeatedString ("x", extra + 1);
        // Depends on the serializer writing "operation": "x" with one space, as the probe request
        // did.
        return juce::JSON::toString (makeRequest (id, "x")).replace ("\"operation\": \"x\"", "\"operation\": \"" + operation + "\"");
    };

    writeRequestText ("echo-a.json", requestWithEcho ("echo-a", McpPluginBridge::maxResponseBytes));
    const auto atLimit = awaitResponse ("echo-a");
    ASSERT_TRUE (atLimit.isObject());
    // A response of exactly maxResponseBytes is still written as the real answer.
    EXPECT_EQ (responseFile ("echo-a").getSize(), McpPluginBridge::maxResponseBytes);
    EXPECT_EQ (atLimit["errorCode"].toString(), "UNSUPPORTED_OPERATION");

    writeRequestText ("echo-b.json", requestWithEcho ("echo-b", McpPluginBridge::maxResponseBytes + 1));
    const auto overLimit = awaitResponse ("echo-b");
    ASSERT_TRUE (overLimit.isObject());
    // One byte over, the real answer is replaced by a small error with no echoed operation. The
    // request is answered once rather than retried, and no bridge-wide error is recorded.
    EXPECT_EQ (overLimit["errorCode"].toString(), "MESSAGE_TOO_LARGE");
    EXPECT_EQ (overLimit["errorMessage"].toString(), "Response exceeds the 8 MB limit");
    EXPECT_EQ (overLimit["operation"].toString(), "");
    EXPECT_LT (responseFile ("echo-b").getSize(), 2048);
    EXPECT_TRUE (bridge->getLastError().isEmpty());
}

TEST_F (McpBridgeRequests, FortyRequestsAreAnsweredThirtyTwoPerTickInNameOrder)
{
    startBridge();

    for (int i = 0; i < 40; ++i)
    {
        const auto id = "r" + juce::String (i).paddedLeft ('0', 2);
        writeRequest (id, makeRequest (id, "get_json"));
    }

    // A request that arrives while the first tick works through its batch waits for the next
    // tick, where its name puts it first: it is answered 33rd, after r31 and before r32. Ticks are
    // told apart by this, not by looking between them: a slow tick makes the framework's timer
    // call the next one straight after it.
    const auto answered = [&] { return responsesFolder().getNumberOfChildFiles (juce::File::findFiles, "*.json"); };
    bool lateWritten = false;
    int answeredBeforeLate = -1;
    // r32AnsweredBeforeLate starts true so the final check fails if the observation is never made.
    bool r31AnsweredBeforeLate = false, r32AnsweredBeforeLate = true;

    // Runs on each project export. The first call writes "a-late" in the middle of the first tick.
    // Later calls note, once "a-late" has been answered, how many others were answered before it.
    exportOverride = [&]
    {
        if (! lateWritten)
        {
            lateWritten = true;
            writeRequest ("a-late", makeRequest ("a-late", "get_json"));
        }
        else if (answeredBeforeLate < 0 && responseFile ("a-late").existsAsFile())
        {
            // Subtracting one leaves out "a-late"'s own response.
            answeredBeforeLate = answered() - 1;
            r31AnsweredBeforeLate = responseFile ("r31").existsAsFile();
            r32AnsweredBeforeLate = responseFile ("r32").existsAsFile();
        }

        return project.clone();
    };

    // 41 is the forty numbered requests plus "a-late".
    ASSERT_TRUE (runUntil ([&] { return answered() == 41; }));
    // Exactly 32 before "a-late", with r31 answered and r32 not, shows that the first tick stopped
    // at 32 and that "a-late" sorted first in the next one.
    EXPECT_EQ (answeredBeforeLate, 32);
    EXPECT_TRUE (r31AnsweredBeforeLate);
    EXPECT_FALSE (r32AnsweredBeforeLate);
}

TEST_F (McpBridgeRequests, TwoInstancesSideBySideEachAnswerOnlyTheirOwnRequests)
{
    startBridge();
    // A second bridge from the same kind of config gets its own instance id and folder.
    McpPluginBridge second (makeConfig());
    const auto secondRequests = instanceFolderOf (second).getChildFile ("requests");
    const auto secondResponses = instanceFolderOf (second).getChildFile ("responses");

    // The first instance's request placed in the second instance's folder.
    writeRequest ("for-first", makeRequest ("for-first", "get_json"));
    // The request carries the first instance's identity, so the second instance should refuse it.
    auto misplaced = makeRequest ("misplaced", "get_json");
    writeFileBytes (secondRequests.getChildFile ("misplaced.json"), juce::JSON::toString (misplaced).toRawUTF8(),
                    juce::JSON::toString (misplaced).getNumBytesAsUTF8());

    EXPECT_TRUE ((bool) awaitResponse ("for-first")["ok"]);
    ASSERT_TRUE (runUntil ([&] { return secondResponses.getChildFile ("misplaced.json").existsAsFile(); }));

    // The refusal is written by the second instance in its own folder and carries its own id, and
    // neither instance answers into the other's folder.
    const auto answer = TessaryTest::parseOutsideJson (secondResponses.getChildFile ("misplaced.json"));
    EXPECT_EQ (answer["errorCode"].toString(), "WRONG_INSTANCE");
    EXPECT_EQ (answer["instanceId"].toString(), second.getInstanceId());
    EXPECT_FALSE (responseFile ("misplaced").exists());
    EXPECT_FALSE (secondResponses.getChildFile ("for-first.json").exists());
    EXPECT_NE (second.getInstanceId(), bridge->getInstanceId());
}

TEST_F (McpBridgeRequests, ProductResourceOperationsGoToTheCallbackWhenThereIsOne)
{
    auto config = makeConfig();
    juce::String seenOperation;
    // Receives the operation and payload. It fills the result's payload and contentChanged on
    // success, or an error code with a failed Result whose message becomes errorMessage.
    config.productResource = [&] (const juce::String& operation, const juce::var& payload,
                                  McpPluginBridge::ProductResourceResult& out) -> juce::Result
    {
        seenOperation = operation;

        if (payload.hasProperty ("missing"))
        {
            out.errorCode = "PROFILE_MISSING";
            return juce::Result::fail ("No such profile");
        }

        out.payload = juce::JSON::parse (R"({"profiles": []})");
        out.contentChanged = true;
        return juce::Result::ok();
    };
    // Built directly with this config rather than through startBridge, so the callback is in place
    // from the start.
    bridge = std::make_unique<McpPluginBridge> (std::move (config));

    auto listing = makeRequest ("list", "corvel_list_output_profiles");
    // Product operations need a payload object even when it is empty.
    listing.getDynamicObject()->setProperty ("payload", emptyObject());
    const auto listed = send ("list", listing);
    EXPECT_TRUE ((bool) listed["ok"]);
    EXPECT_TRUE ((bool) listed["contentChanged"]);
    EXPECT_TRUE (listed["payload"]["profiles"].isArray());
    EXPECT_EQ (seenOperation, "corvel_list_output_profiles");

    auto missing = makeRequest ("missing", "corvel_get_output_profile");
    missing.getDynamicObject()->setProperty ("payload", juce::JSON::parse (R"({"missing": true})"));
    const auto failed = send ("missing", missing);
    EXPECT_FALSE ((bool) failed["ok"]);
    // The code comes from the callback's result and the message from its failed Result.
    EXPECT_EQ (failed["errorCode"].toString(), "PROFILE_MISSING");
    EXPECT_EQ (failed["errorMessage"].toString(), "No such profile");
}

} // namespace

namespace
{
class McpBridgeLongRequests : public halvern::testing::McpBridgeFixture {};

// A request near the size limit whose one string is made of characters beyond U+FFFF, each written
// as an escaped UTF-16 pair: the pairs are read back as whole characters (the time this takes is
// measured in bench/BoundedJsonBench.cpp, it once held the message thread for minutes).
TEST_F (McpBridgeLongRequests, EscapedPairsInALongRequestReadBackAsWholeCharacters)
{
    startBridge();
    // 3 × 1024 × 1024 / 12 gives 262144 repeats. Each escaped pair is 12 bytes of text, so the
    // name alone is about 3 MB, still below the request limit.
    const auto repeats = 3 * 1024 * 1024 / 12;
    const auto escapedName = juce::String::repeatedString ("\\ud83c\\udfb9", repeats);
    const auto request = makeChange ("long-1", "set_json", 1, "c1", project);
    auto text = juce::JSON::toString (request, true);
    // Depends on the fixture's project being named "Demo" and on the request being serialized on
    // one line with this spacing.
    text = text.replace ("\"name\": \"Demo\"", "\"name\": \"" + escapedName + "\"");
    ASSERT_GT (text.getNumBytesAsUTF8(), (size_t) 3 * 1024 * 1024);
    ASSERT_LT (text.getNumBytesAsUTF8(), (size_t) McpPluginBridge::maxRequestFileBytes);

    writeRequestText ("long-1.json", text);
    const auto response = awaitResponse ("long-1");
    ASSERT_TRUE (response.isObject());
    EXPECT_TRUE ((bool) response["ok"]) << response["errorMessage"].toString();

    const auto name = project["name"].toString();
    // One character per escaped pair, with 0x1f3b9 at both ends, shows that no pair was split into
    // two halves or dropped at the end.
    EXPECT_EQ (name.length(), repeats);
    EXPECT_EQ (name[0], (juce::juce_wchar) 0x1f3b9);
    EXPECT_EQ (name.getLastCharacter(), (juce::juce_wchar) 0x1f3b9);
}
} // namespace
