/*
 * Drives every request operation the bridge answers (get_json, validate_json, set_json, undo)
 * through request and response files, and tests the static `canonicaliseJson` directly. The
 * fixture's fake processor counts its export, validate and apply calls, so a test can prove a
 * callback was skipped. Two revisions are checked: `revision`, a counter that starts at 1 and
 * rises when the exported content changes, and `contentRevision`, the SHA-256 of the canonical
 * multi-line text. Changes carry an `expectedRevision`, which must match the current counter, and
 * a `changeId`, which can be used only once.
 */
#include "McpBridgeFixture.h"

#include "core/JsonFormatter.h"

#include <juce_cryptography/juce_cryptography.h>

#include <limits>

using halvern::McpPluginBridge;

namespace
{

class McpBridgeOperations : public halvern::testing::McpBridgeFixture
{
protected:
    // The object is cloned first so that the object passed in, often the fixture's live project,
    // is left as it was.
    juce::var withProperty (const juce::var& object, const char* key, const juce::var& value) const
    {
        auto copy = object.clone();
        copy.getDynamicObject()->setProperty (key, value);
        return copy;
    }

    // Rebuilds the content revision the way the first test shows the bridge computing it:
    // canonicalise, format as multi-line text, hash its UTF-8 bytes with SHA-256 and write the
    // digest in hex.
    juce::String contentRevisionOf (const juce::var& json) const
    {
        juce::var canonical;
        EXPECT_TRUE (McpPluginBridge::canonicaliseJson (json, canonical).wasOk());
        const auto text = Tessary::JsonFormatter::toString (canonical, Tessary::JsonFormatter::Spacing::multiLine);
        return juce::SHA256 (text.toRawUTF8(), text.getNumBytesAsUTF8()).toHexString();
    }

    // The same id names both the request file and the request, as `send` and `awaitResponse`
    // expect.
    juce::var getJson (const juce::String& id)
    {
        return send (id, makeRequest (id, "get_json"));
    }
};

TEST_F (McpBridgeOperations, GetJsonAnswersTheCanonicalProjectWithItsContentRevision)
{
    startBridge();
    const auto response = getJson ("get-1");

    ASSERT_TRUE (response.isObject());
    EXPECT_TRUE ((bool) response["ok"]);
    // A read reports no content change, an empty `changeId` and error fields, and an empty payload
    // object.
    EXPECT_FALSE ((bool) response["contentChanged"]);
    EXPECT_EQ (response["changeId"].toString(), "");
    EXPECT_EQ (response["errorCode"].toString(), "");
    EXPECT_EQ (response["errorMessage"].toString(), "");
    EXPECT_TRUE (isEmptyObject (response["payload"]));
    EXPECT_EQ ((int) response["revision"], 1);

    // Keys sorted by character code, the whole number 4.0 written as an integer.
    const juce::String canonicalText = "{\r\n  \"channel\": 1,\r\n  \"name\": \"Demo\",\r\n  \"sections\": [\r\n    {\r\n"
                                       "      \"beats\": 4,\r\n      \"name\": \"Verse\"\r\n    }\r\n  ]\r\n}";
    EXPECT_EQ (Tessary::JsonFormatter::toString (response["project"], Tessary::JsonFormatter::Spacing::multiLine), canonicalText);
    EXPECT_EQ (response["contentRevision"].toString(),
               juce::SHA256 (canonicalText.toRawUTF8(), canonicalText.getNumBytesAsUTF8()).toHexString());

    // Another key order and 4 instead of 4.0: the same content, the same revision.
    project = juce::JSON::parse (R"({"sections": [{"beats": 4, "name": "Verse"}], "channel": 1, "name": "Demo"})");
    const auto reordered = getJson ("get-2");
    EXPECT_EQ (reordered["contentRevision"].toString(), response["contentRevision"].toString());
    EXPECT_EQ ((int) reordered["revision"], 1);

    // A change made elsewhere counts once.
    project.getDynamicObject()->setProperty ("name", "Edited");
    // An edit made in place on the project is noticed at the next export and raises the revision
    // to 2.
    EXPECT_EQ ((int) getJson ("get-3")["revision"], 2);
}

TEST_F (McpBridgeOperations, ValidateJsonChecksWithoutChangingAnything)
{
    startBridge();
    const auto before = project.clone();

    auto invalid = makeRequest ("validate-bad", "validate_json");
    // Channel 17 is outside the fake validator's 1 to 16 range, and the validator's message is
    // passed through unchanged.
    invalid.getDynamicObject()->setProperty ("project", withProperty (project, "channel", 17));
    const auto refused = send ("validate-bad", invalid);
    EXPECT_EQ (refused["errorCode"].toString(), "VALIDATION_FAILED");
    EXPECT_EQ (refused["errorMessage"].toString(), "$.channel: must be between 1 and 16");

    // Deep nesting within the input limits reaches the checks and is answered.
    const auto deep = juce::JSON::parse ("{\"channel\": 2, \"deep\": " + juce::String::repeatedString ("[", 60)
                                         + juce::String::repeatedString ("]", 60) + "}");
    auto valid = makeRequest ("validate-good", "validate_json");
    valid.getDynamicObject()->setProperty ("project", deep);
    const auto accepted = send ("validate-good", valid);
    // The answer holds the canonical candidate, while the revision stays 1 and apply is never
    // called.
    EXPECT_TRUE ((bool) accepted["ok"]);
    EXPECT_FALSE ((bool) accepted["contentChanged"]);
    EXPECT_EQ ((int) accepted["project"]["channel"], 2);
    EXPECT_TRUE (accepted["project"]["deep"].isArray());
    EXPECT_EQ ((int) accepted["revision"], 1);

    EXPECT_EQ (applyCount, 0);
    EXPECT_EQ (juce::JSON::toString (project), juce::JSON::toString (before));
}

TEST_F (McpBridgeOperations, CandidateProjectsAreLimitedByTheirCanonicalText)
{
    startBridge();

    // {"channel": 1, "padding": "xxx..."} whose canonical text is exactly at the limit.
    const auto candidateWithPadding = [] (long long canonicalBytes)
    {
        auto candidate = juce::JSON::parse (R"({"channel": 1, "padding": ""})");
        // With empty padding, the measured canonical text is the fixed overhead; each added `x`
        // adds exactly one byte, so padding to `canonicalBytes - overhead` characters makes the
        // text exactly `canonicalBytes` long.
        const auto overhead = (long long) Tessary::JsonFormatter::measure (candidate, Tessary::JsonFormatter::Spacing::multiLine);
        candidate.getDynamicObject()->setProperty ("padding", juce::String::repeatedString ("x", (int) (canonicalBytes - overhead)));
        return candidate;
    };

    auto atLimit = makeRequest ("at-limit", "validate_json");
    atLimit.getDynamicObject()->setProperty ("project", candidateWithPadding (McpPluginBridge::maxCanonicalProjectBytes));
    EXPECT_TRUE ((bool) send ("at-limit", atLimit)["ok"]);

    auto overLimit = makeRequest ("over-limit", "validate_json");
    // One byte over the limit is refused, so the limit counts as inclusive.
    overLimit.getDynamicObject()->setProperty ("project", candidateWithPadding (McpPluginBridge::maxCanonicalProjectBytes + 1));
    const auto refused = send ("over-limit", overLimit);
    EXPECT_EQ (refused["errorCode"].toString(), "MESSAGE_TOO_LARGE");
    EXPECT_EQ (refused["errorMessage"].toString(), "Project exceeds the 4 MB limit");
}

TEST_F (McpBridgeOperations, SetJsonThenUndoWithChangeIdentifiersAndRevisions)
{
    startBridge();
    const auto original = contentRevisionOf (project);
    const auto changed = withProperty (project, "name", "Changed");

    // A stale revision is refused before the project is even looked at.
    const auto stale = send ("set-stale", makeChange ("set-stale", "set_json", 5, "c0", withProperty (project, "channel", 99)));
    EXPECT_EQ (stale["errorCode"].toString(), "REVISION_CONFLICT");
    EXPECT_EQ (stale["errorMessage"].toString(), "Project revision has changed");
    EXPECT_EQ (validateCount, 0);

    const auto set = send ("set-1", makeChange ("set-1", "set_json", 1, "c1", changed));
    ASSERT_TRUE ((bool) set["ok"]);
    EXPECT_TRUE ((bool) set["contentChanged"]);
    EXPECT_EQ (set["changeId"].toString(), "c1");
    EXPECT_EQ ((int) set["revision"], 2);
    EXPECT_EQ (set["contentRevision"].toString(), contentRevisionOf (changed));
    EXPECT_EQ (set["project"]["name"].toString(), "Changed");
    EXPECT_EQ (project["name"].toString(), "Changed");
    // `onApplied` fires once, with the change's id, after a successful apply.
    EXPECT_EQ (appliedChangeIds, juce::StringArray ("c1"));

    // The presence was rewritten before the response.
    EXPECT_EQ ((int) readPresence()["revision"], 2);
    EXPECT_EQ (readPresence()["contentRevision"].toString(), set["contentRevision"].toString());

    // The revision is current, so the refusal comes from reusing `c1` alone.
    const auto duplicate = send ("set-2", makeChange ("set-2", "set_json", 2, "c1", changed));
    EXPECT_EQ (duplicate["errorCode"].toString(), "DUPLICATE_CHANGE");
    EXPECT_EQ (duplicate["errorMessage"].toString(), "changeId has already been used");
    EXPECT_EQ (duplicate["changeId"].toString(), "c1");

    // The same content in another key order: nothing to apply, yet the identifier is used up.
    const auto same = send ("set-3", makeChange ("set-3", "set_json", 2, "c2",
                                                 juce::JSON::parse (R"({"sections": [{"name": "Verse", "beats": 4}], "name": "Changed", "channel": 1})")));
    // The new key order and the integer 4 have the same canonical text as the current project, so
    // apply is skipped (`applyCount` stays 1) and the revision stays 2.
    EXPECT_TRUE ((bool) same["ok"]);
    EXPECT_FALSE ((bool) same["contentChanged"]);
    EXPECT_EQ ((int) same["revision"], 2);
    EXPECT_EQ (applyCount, 1);
    // `c2` was used up by the change that altered nothing.
    EXPECT_EQ (send ("set-4", makeChange ("set-4", "set_json", 2, "c2", changed))["errorCode"].toString(), "DUPLICATE_CHANGE");

    // Undo takes a change id of its own, restores the content revision from before `c1` and raises
    // the revision to 3.
    const auto undone = send ("undo-1", makeChange ("undo-1", "undo", 2, "u1"));
    ASSERT_TRUE ((bool) undone["ok"]);
    EXPECT_TRUE ((bool) undone["contentChanged"]);
    EXPECT_EQ ((int) undone["revision"], 3);
    EXPECT_EQ (undone["contentRevision"].toString(), original);
    EXPECT_EQ (project["name"].toString(), "Demo");
    EXPECT_EQ (appliedChangeIds, juce::StringArray ("c1", "u1"));

    // Only one bridge change can be undone, so a second undo finds nothing.
    const auto again = send ("undo-2", makeChange ("undo-2", "undo", 3, "u2"));
    EXPECT_EQ (again["errorCode"].toString(), "NO_UNDO");
    EXPECT_EQ (again["errorMessage"].toString(), "No MCP change is available to undo");
}

TEST_F (McpBridgeOperations, UndoRefusesWhenTheProjectChangedAfterTheBridgesChange)
{
    startBridge();
    ASSERT_TRUE ((bool) send ("set-1", makeChange ("set-1", "set_json", 1, "c1", withProperty (project, "name", "Changed")))["ok"]);

    project.getDynamicObject()->setProperty ("name", "Edited in the editor");
    // The current revision is read first so the undo passes the revision check and fails only on
    // the conflict.
    const auto current = (int) getJson ("get-1")["revision"];

    const auto refused = send ("undo-1", makeChange ("undo-1", "undo", current, "u1"));
    EXPECT_EQ (refused["errorCode"].toString(), "UNDO_CONFLICT");
    EXPECT_EQ (refused["errorMessage"].toString(), "Project changed after the MCP update");
    EXPECT_EQ (project["name"].toString(), "Edited in the editor");
}

TEST_F (McpBridgeOperations, AFailedOrAlteredApplyIsAnsweredAndThePreviousProjectRestored)
{
    struct Case
    {
        const char* name;
        // `call` is the running count of apply calls: 1 for the change, and higher for the restore
        // that follows a failure.
        std::function<juce::Result (juce::var& stored, const juce::var& candidate, int call)> apply;
        const char* code;
        const char* message;
        bool restored;
    };

    const std::vector<Case> cases {
        { "drops-a-field",
          [] (juce::var& stored, const juce::var& candidate, int call)
          {
              stored = candidate.clone();

              // Only the first apply drops `sections`; the restore call then stores the previous
              // project intact.
              if (call == 1)
                  stored.getDynamicObject()->removeProperty ("sections");

              return juce::Result::ok();
          },
          "APPLY_MISMATCH", "Applied project differs from the validated candidate", true },
        { "refuses", [] (juce::var&, const juce::var&, int) { return juce::Result::fail ("Busy"); },
          "APPLY_FAILED", "Busy", true },
        { "refuses-silently", [] (juce::var&, const juce::var&, int) { return juce::Result::fail ({}); },
          "APPLY_FAILED", "Could not apply project", true },
        { "changes-then-fails",
          [] (juce::var& stored, const juce::var& candidate, int call)
          {
              stored = candidate.clone();
              return call == 1 ? juce::Result::fail ("Half applied") : juce::Result::ok();
          },
          "APPLY_FAILED", "Half applied", true },
        { "cannot-restore",
          [] (juce::var& stored, const juce::var& candidate, int)
          {
              juce::ignoreUnused (candidate);
              // Every call stores a broken project and fails, so the restore fails too; the
              // reported message is the restore's own error.
              stored = juce::JSON::parse (R"({"name": "Broken", "sections": [], "channel": 1})");
              return juce::Result::fail ("Broken");
          },
          "ROLLBACK_FAILED", "Apply failed and the previous project could not be restored: Broken", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from the same project, and the counter is reset so the first apply sees
        // call 1.
        project = juce::JSON::parse (R"({"name": "Demo", "sections": [], "channel": 1})");
        applyCount = 0;
        // `applyJson` increments `applyCount` before calling the override, so the lambda's `call`
        // is 1 on the first apply; `c` is captured by reference and outlives the bridge of its
        // case.
        applyOverride = [&] (const juce::var& candidate) { return c.apply (project, candidate, applyCount); };
        // A fresh bridge per case resets the revision to 1, which is why the change expects
        // revision 1.
        startBridge();
        const auto before = contentRevisionOf (project);

        const auto id = juce::String (c.name);
        const auto response = send (id, makeChange (id, "set_json", 1, "c-" + id, withProperty (project, "name", "Changed")));

        ASSERT_TRUE (response.isObject());
        EXPECT_FALSE ((bool) response["ok"]);
        EXPECT_EQ (response["errorCode"].toString(), c.code);
        EXPECT_EQ (response["errorMessage"].toString(), c.message);
        EXPECT_TRUE (response["project"].isVoid());
        // Compares the content now with the content before the change to tell whether the restore
        // worked.
        EXPECT_EQ (contentRevisionOf (project) == before, c.restored);
        EXPECT_TRUE (appliedChangeIds.isEmpty());

        // A failed change does not use up its identifier.
        if (c.restored)
        {
            applyOverride = nullptr;
            const auto current = (int) getJson ("get-" + id)["revision"];
            // Retrying with the same `c-` id succeeds, so a failed change never used its id up.
            EXPECT_TRUE ((bool) send ("retry-" + id, makeChange ("retry-" + id, "set_json", current, "c-" + id,
                                                                 withProperty (project, "name", "Changed")))["ok"]);
            // Cleared so that the next case's check for no applied ids holds.
            appliedChangeIds.clear();
        }
    }
}

TEST_F (McpBridgeOperations, AReadOnlyInstanceAnswersWithTheCodeItsReasonStartsWith)
{
    // A reason that starts with `INSTANCE_LOCKED` yields that code; any other reason, including an
    // empty one, yields `INSTANCE_READ_ONLY`.
    const std::pair<const char*, const char*> reasons[] {
        { "INSTANCE_LOCKED: project changed elsewhere", "INSTANCE_LOCKED" },
        { "locked by host", "INSTANCE_READ_ONLY" },
        { "", "INSTANCE_READ_ONLY" },
    };

    for (const auto& [reason, code] : reasons)
    {
        SCOPED_TRACE (reason);
        description.writable = false;
        description.readOnlyReason = reason;
        startBridge();

        // An empty reason is replaced by the code text, both in the presence and in the error
        // message.
        const auto expectedMessage = juce::String (reason).isNotEmpty() ? juce::String (reason) : juce::String ("INSTANCE_READ_ONLY");
        EXPECT_FALSE ((bool) readPresence()["writable"]);
        EXPECT_EQ (readPresence()["readOnlyReason"].toString(), expectedMessage);

        const auto refused = send ("set-1", makeChange ("set-1", "set_json", 1, "c1", withProperty (project, "name", "Changed")));
        EXPECT_EQ (refused["errorCode"].toString(), code);
        EXPECT_EQ (refused["errorMessage"].toString(), expectedMessage);
        EXPECT_EQ (applyCount, 0);
    }
}

TEST_F (McpBridgeOperations, AProjectThatCannotBeReadIsAnsweredForEachRequest)
{
    // The bridge starts with the normal export, so initialisation succeeds and only the later
    // reads fail.
    startBridge();

    struct Case
    {
        const char* name;
        std::function<juce::var()> exported;
        const char* code;
        const char* message;
    };

    const Case cases[] {
        { "not-an-object", [] { return juce::var ("text"); }, "EXPORT_FAILED", "exportJson must return a JSON object" },
        { "infinite",
          []
          {
              auto exported = juce::JSON::parse ("{}");
              exported.getDynamicObject()->setProperty ("tempo", std::numeric_limits<double>::infinity());
              return exported;
          },
          "EXPORT_FAILED", "Project contains a non-finite number" },
        { "too-large",
          []
          {
              auto exported = juce::JSON::parse ("{}");
              // Padding of exactly the limit, plus the braces and key, makes the canonical text
              // longer than the limit.
              exported.getDynamicObject()->setProperty ("padding", juce::String::repeatedString ("x", (int) McpPluginBridge::maxCanonicalProjectBytes));
              return exported;
          },
          "MESSAGE_TOO_LARGE", "Exported project exceeds the 4 MB limit" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        exportOverride = c.exported;

        const auto response = getJson (c.name);
        EXPECT_EQ (response["errorCode"].toString(), c.code);
        EXPECT_EQ (response["errorMessage"].toString(), c.message);
        // A failed export does not raise the revision.
        EXPECT_EQ ((int) response["revision"], 1);
    }
}

TEST (McpBridgeCanonicalForm, SortsKeysByCharacterCodeAndWritesWholeNumbersAsIntegers)
{
    // Both the comparison below and this input show that keys are sorted by character code, so `B`
    // (66) comes before `a` (97) and `b` (98), and `Z` before `z`.
    const auto input = juce::JSON::parse (R"({"b": 3.0, "B": [2.5, -0.0, 1e300], "a": {"z": true, "Z": null}})");
    juce::var canonical;
    ASSERT_TRUE (McpPluginBridge::canonicaliseJson (input, canonical).wasOk());

    EXPECT_EQ (canonical.getDynamicObject()->getProperties().getName (0).toString(), "B");
    EXPECT_EQ (canonical.getDynamicObject()->getProperties().getName (1).toString(), "a");
    EXPECT_EQ (canonical.getDynamicObject()->getProperties().getName (2).toString(), "b");
    EXPECT_EQ (Tessary::JsonFormatter::toString (canonical["a"], Tessary::JsonFormatter::Spacing::singleLine),
               R"({"Z": null, "z": true})");
    EXPECT_TRUE (canonical["b"].isInt64());
    EXPECT_EQ ((juce::int64) canonical["b"], 3);
    EXPECT_TRUE (canonical["B"][0].isDouble());
    // -0.0 is a whole number, so it becomes an int64; 2.5 stays a double.
    EXPECT_TRUE (canonical["B"][1].isInt64());
    // A whole double is converted only when it fits in a 64-bit integer.
    EXPECT_TRUE (canonical["B"][2].isDouble());     // whole, but beyond 64-bit integers

    // The copy is deep: changing it leaves the input alone.
    canonical["a"].getDynamicObject()->setProperty ("z", false);
    EXPECT_TRUE ((bool) input["a"]["z"]);
}

TEST (McpBridgeCanonicalForm, RefusesWhatJsonCannotHold)
{
    // A reference-counted object that is not a DynamicObject cannot be written as JSON.
    struct Opaque : juce::ReferenceCountedObject {};

    // Each value is wrapped in an array inside an object, so each refusal has to come from a
    // nested value.
    const auto objectWith = [] (const juce::var& value)
    {
        auto object = juce::JSON::parse ("{}");
        object.getDynamicObject()->setProperty ("value", juce::Array<juce::var> { value });
        return object;
    };

    const std::pair<juce::var, const char*> cases[] {
        { objectWith (juce::var::undefined()), "Project contains a non-JSON value" },
        { objectWith (juce::var (juce::MemoryBlock (4))), "Project contains a non-JSON value" },
        { objectWith (std::numeric_limits<double>::quiet_NaN()), "Project contains a non-finite number" },
        { objectWith (-std::numeric_limits<double>::infinity()), "Project contains a non-finite number" },
        { objectWith (new Opaque()), "Project contains an unsupported object" },
    };

    for (const auto& [value, message] : cases)
    {
        juce::var canonical;
        const auto result = McpPluginBridge::canonicaliseJson (value, canonical);
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), message);
    }
}

} // namespace
