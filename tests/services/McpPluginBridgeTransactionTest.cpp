/*
 * Tests the bridge's MCP transaction protocol (prepare_set, commit, finalize, rollback,
 * abort_transaction, get_transaction_status) and its product resource operations. Requests are
 * built and sent through the shared fixture, and each answer is checked together with the
 * fixture's project, applyCount, appliedChangeIds and presence revision. Most tests drive the
 * bridge's clock by moving nowMs by hand, so they can land exactly on lease, retry and retention
 * boundaries. The batch tests write many request files first and then wait only for the last
 * response. The final test removes the injected clock and waits on real time.
 */
#include "McpBridgeFixture.h"

#include <vector>

using halvern::McpPluginBridge;

namespace
{

// Adds helpers that build, send and check transaction requests. Every sending helper draws its
// request id from nextId, so ids never repeat within a test. Requests go out one at a time, and
// each helper returns the bridge's response object.
class McpBridgeTransactions : public halvern::testing::McpBridgeFixture
{
protected:
    // Copied from the bridge so tests can step nowMs exactly to the lease edge. Status reports
    // leaseUntilMs as the clock at the latest prepare or commit plus this value.
    static constexpr juce::int64 leaseMs = McpPluginBridge::transactionLeaseMs;
    /** Hundreds of requests answered 32 per tick take a few seconds, longer in instrumented builds. */
    static constexpr int batchTimeoutMs = 60000;

    // The counter is pre-incremented and shared across prefixes. For example, nextId ("set")
    // followed by nextId ("get") gives "set-1" and then "get-2".
    juce::String nextId (const juce::String& prefix)
    {
        return prefix + "-" + juce::String (++requestCounter);
    }

    // Works on a copy, so the fixture's live project stays untouched until the bridge applies
    // something. The candidate differs from the project only in its name.
    juce::var withName (const juce::String& name) const
    {
        auto copy = project.clone();
        copy.getDynamicObject()->setProperty ("name", name);
        return copy;
    }

    // changeId is added only when non-empty. So run ("commit", "t1") sends no changeId at all,
    // which lets tests check that the bridge answers from the transaction's own change.
    juce::var transactionRequest (const juce::String& id, const juce::String& operation, const juce::String& transactionId,
                                  const juce::String& changeId = {}) const
    {
        auto request = makeRequest (id, operation);
        request.getDynamicObject()->setProperty ("transactionId", transactionId);

        if (changeId.isNotEmpty())
            request.getDynamicObject()->setProperty ("changeId", changeId);

        return request;
    }

    // Kept apart from prepare so the batch tests can write this request to a file without sending
    // it and waiting.
    juce::var prepareRequest (const juce::String& id, const juce::String& transactionId, const juce::String& changeId,
                              juce::int64 expectedRevision, const juce::var& candidate) const
    {
        auto request = makeChange (id, "prepare_set", expectedRevision, changeId, candidate);
        request.getDynamicObject()->setProperty ("transactionId", transactionId);
        return request;
    }

    // Sends one prepare_set and waits for its answer. The candidate is checked against
    // expectedRevision, and the project itself is not changed at this step.
    juce::var prepare (const juce::String& transactionId, const juce::String& changeId, juce::int64 expectedRevision,
                       const juce::var& candidate)
    {
        const auto id = nextId ("prepare");
        return send (id, prepareRequest (id, transactionId, changeId, expectedRevision, candidate));
    }

    // Shared by commit, finalize, rollback and abort_transaction, each addressed by transactionId
    // and optionally by changeId.
    juce::var run (const juce::String& operation, const juce::String& transactionId, const juce::String& changeId = {})
    {
        const auto id = nextId (operation);
        return send (id, transactionRequest (id, operation, transactionId, changeId));
    }

    // A plain change outside any transaction. It shows that set_json and prepare_set draw on the
    // same pool of used change identifiers.
    juce::var setJson (const juce::String& changeId, juce::int64 expectedRevision, const juce::var& candidate)
    {
        const auto id = nextId ("set");
        return send (id, makeChange (id, "set_json", expectedRevision, changeId, candidate));
    }

    // expectedRevision must match the current revision, as the tests show by reading it from
    // getJson or from a rollback's response just before calling this.
    juce::var undo (const juce::String& changeId, juce::int64 expectedRevision)
    {
        const auto id = nextId ("undo");
        return send (id, makeChange (id, "undo", expectedRevision, changeId));
    }

    /** Also makes sure a tick ran at the current clock: expiry comes first in every tick. */
    juce::var getJson()
    {
        const auto id = nextId ("get");
        return send (id, makeRequest (id, "get_json"));
    }

    // Returns only the payload, so callers read phase, leaseUntilMs and the other fields directly.
    juce::var status()
    {
        const auto id = nextId ("status");
        return send (id, makeRequest (id, "get_transaction_status"))["payload"];
    }

    // If ok is false, the streamed errorCode and errorMessage show why the bridge refused. A
    // success must carry an empty errorCode and echo the transaction's changeId.
    static void expectSuccess (const juce::var& response, bool contentChanged, const juce::String& changeId)
    {
        ASSERT_TRUE (response.isObject());
        EXPECT_TRUE ((bool) response["ok"]) << response["errorCode"].toString() << ": " << response["errorMessage"].toString();
        EXPECT_EQ ((bool) response["contentChanged"], contentChanged);
        EXPECT_EQ (response["changeId"].toString(), changeId);
        EXPECT_EQ (response["errorCode"].toString(), "");
    }

    // Besides the code and the exact message, an error must report contentChanged false and carry
    // no project snapshot.
    static void expectError (const juce::var& response, const juce::String& code, const juce::String& message)
    {
        ASSERT_TRUE (response.isObject());
        EXPECT_FALSE ((bool) response["ok"]);
        EXPECT_FALSE ((bool) response["contentChanged"]);
        EXPECT_EQ (response["errorCode"].toString(), code);
        EXPECT_EQ (response["errorMessage"].toString(), message);
        EXPECT_TRUE (response["project"].isVoid());
    }

    // Starts at zero for each test fixture, so the first request id ends in "-1".
    int requestCounter = 0;
};

// Revision trace: the project starts at 1, the commit applies and makes it 2, and the late
// rollback applies the base and makes it 3. Its contentRevision then equals the original again,
// because the content is the same as before.
TEST_F (McpBridgeTransactions, PrepareCommitFinalizeAndALateRollback)
{
    startBridge();
    const auto original = getJson();
    const auto changed = withName ("Changed");

    // expectedRevision 1 is the starting revision. Prepare reports contentChanged false and
    // returns the unchanged "Demo" project, with nothing applied yet.
    const auto prepared = prepare ("t1", "c1", 1, changed);
    expectSuccess (prepared, false, "c1");
    EXPECT_EQ (prepared["project"]["name"].toString(), "Demo");
    EXPECT_EQ (applyCount, 0);

    auto state = status();
    EXPECT_EQ (state["phase"].toString(), "PREPARED");
    EXPECT_EQ (state["transactionId"].toString(), "t1");
    EXPECT_EQ (state["changeId"].toString(), "c1");
    // The lease is counted from the clock at prepare time.
    EXPECT_EQ ((juce::int64) state["leaseUntilMs"], nowMs + leaseMs);
    EXPECT_EQ ((int) state["nextRevision"], 2);
    EXPECT_EQ (state["nextJson"]["name"].toString(), "Changed");

    // The commit renews the lease from its own time.
    nowMs += 20000;
    // With nowMs moved 20000 ms forward, the commit's lease is checked against the new clock plus
    // leaseMs.
    const auto committed = run ("commit", "t1", "c1");
    expectSuccess (committed, true, "c1");
    EXPECT_EQ (committed["project"]["name"].toString(), "Changed");
    EXPECT_EQ ((int) committed["revision"], 2);
    EXPECT_EQ (project["name"].toString(), "Changed");
    EXPECT_EQ (appliedChangeIds, juce::StringArray ("c1"));
    // The presence written for the processor follows the committed revision.
    EXPECT_EQ ((int) readPresence()["revision"], 2);

    state = status();
    EXPECT_EQ (state["phase"].toString(), "COMMITTED");
    EXPECT_EQ ((juce::int64) state["leaseUntilMs"], nowMs + leaseMs);
    EXPECT_EQ (state["nextJson"]["name"].toString(), "Changed");
    // The status carries the committed content revision, which later replays and the rollback
    // compare against.
    EXPECT_EQ (state["nextContentRevision"].toString(), committed["contentRevision"].toString());

    // A replay under a new request identifier, with or without the change identifier, gives the
    // same answer without applying again.
    for (const auto& changeId : { juce::String ("c1"), juce::String() })
    {
        // The first round sends changeId "c1" and the second sends none. Both rounds expect
        // contentChanged true and "c1", the answer of the original commit.
        const auto replay = run ("commit", "t1", changeId);
        expectSuccess (replay, true, "c1");
        EXPECT_EQ (replay["project"]["name"].toString(), "Changed");
    }

    // Two replays later, only the first commit has applied anything.
    EXPECT_EQ (applyCount, 1);

    // Finalize applies nothing, so contentChanged is false, and the phase goes back to IDLE.
    const auto finalized = run ("finalize", "t1", "c1");
    expectSuccess (finalized, false, "c1");
    EXPECT_EQ (finalized["project"]["name"].toString(), "Changed");
    EXPECT_EQ (status()["phase"].toString(), "IDLE");

    // The finalized record answers replays of both steps.
    expectSuccess (run ("finalize", "t1"), false, "c1");
    // A commit replay after finalize still gets the original commit's answer, with contentChanged
    // true.
    const auto lateCommit = run ("commit", "t1");
    expectSuccess (lateCommit, true, "c1");
    EXPECT_EQ (lateCommit["project"]["name"].toString(), "Changed");
    // Even a finished record refuses a changeId other than its own.
    expectError (run ("commit", "t1", "other"), "CHANGE_ID_MISMATCH", "changeId does not match the transaction");

    // Within its retention a finalized change can still be taken back; that also drops its undo.
    const auto rolledBack = run ("rollback", "t1", "c1");
    // The rollback applies the base project under the same change id, so appliedChangeIds holds
    // "c1" twice and the revision moves on to 3.
    expectSuccess (rolledBack, true, "c1");
    EXPECT_EQ (rolledBack["project"]["name"].toString(), "Demo");
    EXPECT_EQ (rolledBack["contentRevision"].toString(), original["contentRevision"].toString());
    EXPECT_EQ (project["name"].toString(), "Demo");
    EXPECT_EQ (appliedChangeIds, juce::StringArray ("c1", "c1"));
    EXPECT_EQ ((int) readPresence()["revision"], 3);

    const auto revision = (int) rolledBack["revision"];
    // With the rollback done, no MCP undo remains at the new revision.
    expectError (undo ("u1", revision), "NO_UNDO", "No MCP change is available to undo");

    // Afterwards the identifiers are used up.
    const auto again = run ("rollback", "t1", "c1");
    // A second rollback succeeds without applying, so contentChanged is false.
    expectSuccess (again, false, "c1");
    EXPECT_EQ (again["project"]["name"].toString(), "Demo");
    // The transaction is now complete. Commit and finalize are refused, and the transaction id and
    // change id cannot be reused by prepare_set or set_json.
    expectError (run ("commit", "t1"), "DUPLICATE_TRANSACTION", "transactionId has already completed");
    expectError (run ("finalize", "t1"), "DUPLICATE_TRANSACTION", "transactionId has already completed");
    expectError (prepare ("t1", "c2", revision, changed), "DUPLICATE_TRANSACTION", "transactionId has already been used");
    expectError (setJson ("c1", revision, changed), "DUPLICATE_CHANGE", "changeId has already been used");
    // Only the commit and the rollback applied: two in all.
    EXPECT_EQ (applyCount, 2);
}

// While t1 is prepared, every other change and every request aimed at another transaction is
// refused. The refusals apply nothing, and after abort_transaction the used change id stays used.
TEST_F (McpBridgeTransactions, AnOpenTransactionKeepsEveryOtherChangeOut)
{
    startBridge();
    const auto changed = withName ("Changed");

    // A prepare that fails does not use up its change identifier.
    const auto invalid = [&]
    {
        auto candidate = changed.clone();
        candidate.getDynamicObject()->setProperty ("channel", 17);
        return candidate;
    }();
    expectError (prepare ("t1", "c1", 1, invalid), "VALIDATION_FAILED", "$.channel: must be between 1 and 16");
    // Expected revision 7 against the actual 1 is refused. Since neither failed prepare claimed t1
    // or c1, the third attempt succeeds with the same ids.
    expectError (prepare ("t1", "c1", 7, changed), "REVISION_CONFLICT", "Project revision has changed");
    expectSuccess (prepare ("t1", "c1", 1, changed), false, "c1");

    // One refusal to check: a label for SCOPED_TRACE, the request to send, and the code and
    // message expected back.
    struct Case
    {
        const char* name;
        std::function<juce::var()> send;
        const char* code;
        const char* message;
    };

    // Even a second prepare on t1 is TRANSACTION_BUSY. Requests on t1 with the wrong changeId get
    // CHANGE_ID_MISMATCH, and finalize before commit gets TRANSACTION_NOT_COMMITTED.
    const Case cases[] {
        { "same-transaction", [&] { return prepare ("t1", "c9", 1, changed); }, "TRANSACTION_BUSY", "Another MCP transaction is active" },
        { "other-transaction", [&] { return prepare ("t2", "c9", 1, changed); }, "TRANSACTION_BUSY", "Another MCP transaction is active" },
        { "set_json", [&] { return setJson ("c9", 1, changed); }, "TRANSACTION_BUSY", "Another MCP transaction is active" },
        { "undo", [&] { return undo ("c9", 1); }, "TRANSACTION_BUSY", "Another MCP transaction is active" },
        { "commit-other", [&] { return run ("commit", "t2"); }, "TRANSACTION_BUSY", "Another MCP transaction is active" },
        { "finalize-other", [&] { return run ("finalize", "t2"); }, "TRANSACTION_BUSY", "Another MCP transaction is active" },
        { "rollback-other", [&] { return run ("rollback", "t2"); }, "TRANSACTION_BUSY", "Another MCP transaction is active" },
        { "abort-other", [&] { return run ("abort_transaction", "t2"); }, "TRANSACTION_BUSY", "Another MCP transaction is active" },
        { "commit-wrong-change", [&] { return run ("commit", "t1", "c9"); }, "CHANGE_ID_MISMATCH", "changeId does not match the transaction" },
        { "rollback-wrong-change", [&] { return run ("rollback", "t1", "c9"); }, "CHANGE_ID_MISMATCH", "changeId does not match the transaction" },
        { "finalize-too-early", [&] { return run ("finalize", "t1", "c1"); }, "TRANSACTION_NOT_COMMITTED", "Transaction must be committed first" },
    };

    for (const auto& c : cases)
    {
        // SCOPED_TRACE labels any failure with the case name.
        SCOPED_TRACE (c.name);
        expectError (c.send(), c.code, c.message);
    }

    // No refusal applied anything, t1 is still the open transaction, and get_json is still served
    // while it is open.
    EXPECT_EQ (applyCount, 0);
    EXPECT_EQ (status()["transactionId"].toString(), "t1");
    EXPECT_TRUE ((bool) getJson()["ok"]);

    // A failed apply leaves the transaction prepared, so the commit can be tried again.
    applyOverride = [] (const juce::var&) { return juce::Result::fail ("Busy"); };
    // The override's failure text becomes the error message.
    expectError (run ("commit", "t1", "c1"), "APPLY_FAILED", "Busy");
    EXPECT_EQ (status()["phase"].toString(), "PREPARED");
    applyOverride = nullptr;
    // With the override cleared, the same commit now applies.
    expectSuccess (run ("commit", "t1", "c1"), true, "c1");

    // Aborting is a rollback by another name.
    expectSuccess (run ("abort_transaction", "t1", "c1"), true, "c1");
    EXPECT_EQ (project["name"].toString(), "Demo");

    // t3 was never prepared. Commit reports "not prepared", while finalize and rollback report
    // "not active". The revision is 3 after the commit and the abort, yet c1 is refused as already
    // used.
    const Case idle[] {
        { "commit", [&] { return run ("commit", "t3"); }, "TRANSACTION_NOT_FOUND", "Transaction is not prepared" },
        { "finalize", [&] { return run ("finalize", "t3"); }, "TRANSACTION_NOT_FOUND", "Transaction is not active" },
        { "rollback", [&] { return run ("rollback", "t3"); }, "TRANSACTION_NOT_FOUND", "Transaction is not active" },
        { "used-change", [&] { return prepare ("t3", "c1", 3, changed); }, "DUPLICATE_CHANGE", "changeId has already been used" },
    };

    for (const auto& c : idle)
    {
        SCOPED_TRACE (c.name);
        expectError (c.send(), c.code, c.message);
    }
}

// On a read-only instance, commit and prepare are refused, while a rollback of a prepared
// transaction still succeeds without applying anything.
TEST_F (McpBridgeTransactions, AReadOnlyInstanceRefusesPrepareAndCommit)
{
    startBridge();
    expectSuccess (prepare ("t1", "c1", 1, withName ("Changed")), false, "c1");

    // The description is changed after the bridge has started, and the next commit already sees
    // it. The whole readOnlyReason comes back as the error message.
    description.writable = false;
    description.readOnlyReason = "INSTANCE_LOCKED: another editor owns it";
    expectError (run ("commit", "t1", "c1"), "INSTANCE_LOCKED", "INSTANCE_LOCKED: another editor owns it");
    // Nothing was applied yet, so the rollback needs no write and reports contentChanged false.
    expectSuccess (run ("rollback", "t1", "c1"), false, "c1");
    expectError (prepare ("t2", "c2", 1, withName ("Changed")), "INSTANCE_LOCKED", "INSTANCE_LOCKED: another editor owns it");
    EXPECT_EQ (applyCount, 0);
}

// A candidate equal in content to the project goes through every transaction step without any
// apply or new revision.
TEST_F (McpBridgeTransactions, ATransactionThatChangesNothingAppliesNothing)
{
    startBridge();
    // The same content as the fixture's project, with keys in another order. Equality is judged on
    // content, not on text.
    const auto sameInAnotherOrder = juce::JSON::parse (R"({"sections": [{"beats": 4, "name": "Verse"}], "channel": 1, "name": "Demo"})");

    expectSuccess (prepare ("t1", "c1", 1, sameInAnotherOrder), false, "c1");
    // Since nothing differs, no new revision is planned.
    EXPECT_EQ ((int) status()["nextRevision"], 1);

    // Commit, a replayed commit and rollback all report contentChanged false.
    expectSuccess (run ("commit", "t1", "c1"), false, "c1");
    expectSuccess (run ("commit", "t1", "c1"), false, "c1");
    expectSuccess (run ("rollback", "t1", "c1"), false, "c1");

    // The second transaction starts again at revision 1, because the first one left the revision
    // unchanged.
    expectSuccess (prepare ("t2", "c2", 1, sameInAnotherOrder), false, "c2");
    expectSuccess (run ("commit", "t2", "c2"), false, "c2");
    expectSuccess (run ("finalize", "t2", "c2"), false, "c2");
    expectSuccess (run ("commit", "t2", "c2"), false, "c2");

    // Nothing changed, so nothing is there to undo.
    expectError (undo ("u1", 1), "NO_UNDO", "No MCP change is available to undo");
    expectSuccess (run ("rollback", "t2", "c2"), false, "c2");

    // No step applied anything, and the revision is still 1.
    EXPECT_EQ (applyCount, 0);
    EXPECT_TRUE (appliedChangeIds.isEmpty());
    EXPECT_EQ ((int) getJson()["revision"], 1);
}

// Edits made straight to the fixture's project, outside the bridge, make the bridge refuse to
// commit, finalize or roll back over them.
TEST_F (McpBridgeTransactions, AChangeMadeElsewhereIsNeverOverwritten)
{
    startBridge();

    // After prepare: the commit would apply a candidate made for an older project.
    expectSuccess (prepare ("t1", "c1", 1, withName ("Changed")), false, "c1");
    // Changes the live project outside the bridge after the candidate was prepared.
    project.getDynamicObject()->setProperty ("channel", 2);
    expectError (run ("commit", "t1", "c1"), "TRANSACTION_CONFLICT", "Project changed after prepare_set");
    // Rolling back a prepared transaction does not touch the project, so the outside edit of
    // channel 2 survives.
    expectSuccess (run ("rollback", "t1", "c1"), false, "c1");
    EXPECT_EQ ((int) project["channel"], 2);

    // After commit: neither finalize nor rollback touches the later edit.
    auto revision = (int) getJson()["revision"];
    expectSuccess (prepare ("t2", "c2", revision, withName ("Changed")), false, "c2");
    expectSuccess (run ("commit", "t2", "c2"), true, "c2");
    project.getDynamicObject()->setProperty ("channel", 3);
    // While the project differs from the committed state, finalize and rollback both refuse, and
    // the transaction stays COMMITTED.
    expectError (run ("finalize", "t2", "c2"), "TRANSACTION_CONFLICT", "Project changed after commit");
    expectError (run ("rollback", "t2", "c2"), "ROLLBACK_CONFLICT", "Project changed after commit");
    EXPECT_EQ (status()["phase"].toString(), "COMMITTED");
    EXPECT_EQ ((int) project["channel"], 3);
    EXPECT_EQ (project["name"].toString(), "Changed");

    // Putting the committed state back lets the transaction end normally.
    project.getDynamicObject()->setProperty ("channel", 2);
    // With the committed state restored (channel back to 2), finalize now succeeds.
    expectSuccess (run ("finalize", "t2", "c2"), false, "c2");

    // After finalize: undo takes the change back, and the late rollback then conflicts.
    revision = (int) getJson()["revision"];
    // The undo has its own change id "u1" and takes the finalized change back to "Demo".
    const auto undone = undo ("u1", revision);
    expectSuccess (undone, true, "u1");
    EXPECT_EQ (project["name"].toString(), "Demo");
    // Because undo already changed the project after finalize, the late rollback conflicts and
    // leaves the project as undo left it.
    expectError (run ("rollback", "t2", "c2"), "ROLLBACK_CONFLICT", "Project changed after finalize");
    EXPECT_EQ (project["name"].toString(), "Demo");
}

// An expired lease closes the transaction on the next tick. A prepared one is dropped without
// touching the project, and a committed one has its base applied again.
TEST_F (McpBridgeTransactions, ALeaseThatRunsOutRollsTheTransactionBack)
{
    startBridge();

    // Prepared: closed without touching the project.
    expectSuccess (prepare ("t1", "c1", 1, withName ("Changed")), false, "c1");
    // One millisecond before leaseUntilMs the transaction is still prepared. At exactly
    // leaseUntilMs it expires, so the lease ends when the clock reaches it.
    nowMs += leaseMs - 1;
    EXPECT_EQ (status()["phase"].toString(), "PREPARED");
    nowMs += 1;
    auto state = status();
    EXPECT_EQ (state["phase"].toString(), "IDLE");
    // Recovery records the expired transaction's id with an empty error.
    EXPECT_EQ (state["lastRecoveryTransactionId"].toString(), "t1");
    EXPECT_EQ (state["lastRecoveryError"].toString(), "");
    // A late rollback of the recovered transaction is answered as success without applying, and a
    // commit is refused as completed.
    expectSuccess (run ("rollback", "t1", "c1"), false, "c1");
    expectError (run ("commit", "t1", "c1"), "DUPLICATE_TRANSACTION", "transactionId has already completed");

    // Committed: the base is applied again and the processor told.
    expectSuccess (prepare ("t2", "c2", 1, withName ("Changed")), false, "c2");
    expectSuccess (run ("commit", "t2", "c2"), true, "c2");
    // The commit ran at the same clock as the prepare, so adding leaseMs reaches the commit's
    // lease end exactly.
    nowMs += leaseMs;
    state = status();
    EXPECT_EQ (state["phase"].toString(), "IDLE");
    EXPECT_EQ (state["lastRecoveryTransactionId"].toString(), "t2");
    EXPECT_EQ (project["name"].toString(), "Demo");
    // Both the commit and the recovery applied under "c2", so the revision is 1 then 2 then 3.
    EXPECT_EQ (appliedChangeIds, juce::StringArray ("c2", "c2"));
    EXPECT_EQ ((int) readPresence()["revision"], 3);
    expectSuccess (run ("rollback", "t2", "c2"), false, "c2");
    expectError (run ("finalize", "t2", "c2"), "DUPLICATE_TRANSACTION", "transactionId has already completed");
}

TEST_F (McpBridgeTransactions, ACommitThatArrivesAfterTheLeaseButBeforeTheExpiryIsRefused)
{
    startBridge();
    expectSuccess (prepare ("t1", "c1", 1, withName ("Changed")), false, "c1");

    // The tick's expiry step has run; the clock passes the lease while the request is read.
    const auto leaseEnd = nowMs + leaseMs;
    // Moves the clock to the lease end while the bridge exports the project during the commit,
    // after that tick's expiry step has already run. jmax keeps the clock from moving backwards.
    exportOverride = [&] { nowMs = juce::jmax (nowMs, leaseEnd); return project.clone(); };
    // The commit checks the lease again itself, so it is refused and nothing is applied.
    expectError (run ("commit", "t1", "c1"), "TRANSACTION_EXPIRED", "Transaction has expired");
    exportOverride = nullptr;

    EXPECT_EQ (applyCount, 0);
    // The refused commit also closed the transaction, so a retry is refused as completed.
    EXPECT_EQ (status()["phase"].toString(), "IDLE");
    expectError (run ("commit", "t1", "c1"), "DUPLICATE_TRANSACTION", "transactionId has already completed");
}

// Recovery skips an automatic rollback when the project was changed after the commit. When the
// rollback's apply fails, recovery retries it after recoveryRetryDelayMs.
TEST_F (McpBridgeTransactions, AnAutomaticRollbackIsSkippedAfterAnotherChangeAndRetriedAfterAFailure)
{
    startBridge();

    // The project changed after the commit: it is kept and the transaction finished for good.
    expectSuccess (prepare ("t1", "c1", 1, withName ("Changed")), false, "c1");
    expectSuccess (run ("commit", "t1", "c1"), true, "c1");
    // An outside edit after the commit means the automatic rollback would overwrite it.
    project.getDynamicObject()->setProperty ("channel", 5);
    nowMs += leaseMs;
    auto state = status();
    EXPECT_EQ (state["phase"].toString(), "IDLE");
    EXPECT_EQ (state["lastRecoveryTransactionId"].toString(), "t1");
    // The transaction is finished anyway, and the project keeps both the committed name and the
    // outside edit.
    EXPECT_EQ (state["lastRecoveryError"].toString(), "Committed project changed independently; automatic rollback was skipped");
    EXPECT_EQ (project["name"].toString(), "Changed");
    EXPECT_EQ ((int) project["channel"], 5);
    expectError (run ("rollback", "t1", "c1"), "DUPLICATE_TRANSACTION", "transactionId has already completed");

    // The rollback's apply fails: the transaction stays committed and is tried again a second later.
    auto revision = (int) getJson()["revision"];
    expectSuccess (prepare ("t2", "c2", revision, withName ("Again")), false, "c2");
    expectSuccess (run ("commit", "t2", "c2"), true, "c2");
    // Reset so that applyCount counts only recovery attempts from here on.
    applyCount = 0;
    applyOverride = [] (const juce::var&) { return juce::Result::fail ("Busy"); };
    nowMs += leaseMs;
    state = status();
    // The failed rollback leaves the phase COMMITTED and records the apply's failure text.
    EXPECT_EQ (state["phase"].toString(), "COMMITTED");
    EXPECT_EQ (state["lastRecoveryTransactionId"].toString(), "t2");
    EXPECT_EQ (state["lastRecoveryError"].toString(), "Busy");
    EXPECT_EQ (applyCount, 1);

    // One millisecond short of the retry delay, the tick forced by getJson makes no new attempt.
    // At the full delay, it makes the second attempt.
    nowMs += McpPluginBridge::recoveryRetryDelayMs - 1;
    getJson();
    EXPECT_EQ (applyCount, 1);

    nowMs += 1;
    getJson();
    EXPECT_EQ (applyCount, 2);

    // A commit or finalize of the expired transaction is refused meanwhile.
    expectSuccess (run ("commit", "t2", "c2"), true, "c2");
    expectError (run ("finalize", "t2", "c2"), "TRANSACTION_EXPIRED", "Transaction has expired");

    applyOverride = nullptr;
    // After one more delay the retry succeeds and clears the error. The restored base is t2's
    // base, which already had the name "Changed" from t1.
    nowMs += McpPluginBridge::recoveryRetryDelayMs;
    state = status();
    EXPECT_EQ (state["phase"].toString(), "IDLE");
    EXPECT_EQ (state["lastRecoveryError"].toString(), "");
    EXPECT_EQ (project["name"].toString(), "Changed");
    expectSuccess (run ("rollback", "t2", "c2"), false, "c2");
}

// A finalized record answers replays until finalizedRetentionMs after finalize. It is also dropped
// early once more than maxFinalizedTransactions are kept.
TEST_F (McpBridgeTransactions, FinalizedRecordsAreKeptForTheirRetentionAndAtMostSixteen)
{
    startBridge();
    expectSuccess (prepare ("t1", "c1", 1, withName ("Changed")), false, "c1");
    expectSuccess (run ("commit", "t1", "c1"), true, "c1");
    nowMs += 10000;
    expectSuccess (run ("finalize", "t1", "c1"), false, "c1");

    // The retention counts from finalize. If it counted from the commit, the extra 10000 ms would
    // already have removed the record here.
    nowMs += McpPluginBridge::finalizedRetentionMs - 1;
    expectSuccess (run ("commit", "t1", "c1"), true, "c1");
    nowMs += 1;
    // The tick at exactly the retention end drops the record. The transaction id remains used, so
    // the rollback is refused and the project keeps "Changed".
    getJson();
    expectError (run ("rollback", "t1", "c1"), "DUPLICATE_TRANSACTION", "transactionId has already completed");
    EXPECT_EQ (project["name"].toString(), "Changed");

    // One more than the cap, all in one go: the oldest record goes early, as if it had expired.
    const auto count = (int) McpPluginBridge::maxFinalizedTransactions + 1;
    // Every batch prepare uses the project itself as candidate. Nothing changes, so this one
    // revision stays valid for all of them.
    const auto revision = (int) getJson()["revision"];
    juce::String lastId;

    for (int i = 0; i < count; ++i)
    {
        // Padding to two digits makes the request names sort in the order they must run, for
        // example "b01-1" before "b01-2" before "b02-1".
        const auto n = juce::String (i).paddedLeft ('0', 2);
        const auto transactionId = "f" + n;
        writeRequest ("b" + n + "-1", prepareRequest ("b" + n + "-1", transactionId, "fc" + n, revision, project));
        writeRequest ("b" + n + "-2", transactionRequest ("b" + n + "-2", "commit", transactionId));
        lastId = "b" + n + "-3";
        writeRequest (lastId, transactionRequest (lastId, "finalize", transactionId));
    }

    // Hundreds of queued requests need more than the usual wait.
    ASSERT_TRUE (runUntil ([&] { return responseFile (lastId).existsAsFile(); }, batchTimeoutMs));
    expectSuccess (awaitResponse (lastId), false, "fc" + juce::String (count - 1).paddedLeft ('0', 2));
    // f00's record was dropped by the cap, but its id is still remembered, so the commit is
    // refused as completed. f01's record is still kept and answers the replay.
    expectError (run ("commit", "f00"), "DUPLICATE_TRANSACTION", "transactionId has already completed");
    expectSuccess (run ("commit", "f01"), false, "fc01");
    expectSuccess (run ("commit", "f" + juce::String (count - 1).paddedLeft ('0', 2)), false, "fc" + juce::String (count - 1).paddedLeft ('0', 2));
}

// The remembered transaction ids and change ids each keep at most maxRememberedIdentifiers entries
// and forget the oldest first.
TEST_F (McpBridgeTransactions, IdentifierMemoriesForgetTheOldestAfterTwoHundredFiftySix)
{
    startBridge();
    // The expected "c256" at the end implies 257 rounds, one more than the memory holds.
    const auto count = (int) McpPluginBridge::maxRememberedIdentifiers + 1;
    juce::String lastId;

    // Names sort in the order the requests must run.
    for (int i = 0; i < count; ++i)
    {
        // Three-digit padding keeps "m000-1" through "m256-2" in run order. Each round prepares
        // and rolls back, so it uses one transaction id and one change id without applying
        // anything.
        const auto n = juce::String (i).paddedLeft ('0', 3);
        writeRequest ("m" + n + "-1", prepareRequest ("m" + n + "-1", "t" + n, "c" + n, 1, withName ("Changed")));
        lastId = "m" + n + "-2";
        writeRequest (lastId, transactionRequest (lastId, "rollback", "t" + n));
    }

    ASSERT_TRUE (runUntil ([&] { return responseFile (lastId).existsAsFile(); }, batchTimeoutMs));
    // The last rollback, sent without a changeId, reports its transaction's change "c256".
    expectSuccess (awaitResponse (lastId), false, "c256");

    // The second transaction and change identifiers are still known, the first ones forgotten.
    expectError (prepare ("t001", "fresh", 1, withName ("Changed")), "DUPLICATE_TRANSACTION", "transactionId has already been used");
    expectError (prepare ("fresh", "c001", 1, withName ("Changed")), "DUPLICATE_CHANGE", "changeId has already been used");
    // t000 and c000 were pushed out, so they can be used again. Revision 1 is still current,
    // because no round applied anything.
    expectSuccess (prepare ("t000", "c000", 1, withName ("Changed")), false, "c000");
    expectSuccess (run ("rollback", "t000"), false, "c000");
    // None of the 257 rounds, nor the reused pair, applied anything.
    EXPECT_EQ (applyCount, 0);
}

// The status payload always has the same twelve keys in a fixed order, and it reports the open
// transaction whatever the request names.
TEST_F (McpBridgeTransactions, StatusReportsItsKeysInOrder)
{
    startBridge();
    const auto idle = status();
    auto* const idleObject = idle.getDynamicObject();
    ASSERT_NE (idleObject, nullptr) << "no status payload";
    const auto& properties = idleObject->getProperties();
    // Compared as an ordered array, so a key that moves position fails the test.
    const juce::StringArray expectedKeys { "phase", "transactionId", "changeId", "leaseUntilMs", "currentRevision",
                                           "currentContentRevision", "currentJson", "nextRevision", "nextContentRevision",
                                           "nextJson", "lastRecoveryTransactionId", "lastRecoveryError" };
    juce::StringArray keys;

    for (const auto& property : properties)
        keys.add (property.name.toString());

    EXPECT_EQ (keys, expectedKeys);
    EXPECT_EQ (idle["phase"].toString(), "IDLE");
    // When idle, leaseUntilMs and nextRevision are 0 and nextJson is void, while the current
    // fields still describe the project.
    EXPECT_EQ ((int) idle["leaseUntilMs"], 0);
    EXPECT_EQ ((int) idle["currentRevision"], 1);
    EXPECT_EQ (idle["currentJson"]["name"].toString(), "Demo");
    EXPECT_EQ ((int) idle["nextRevision"], 0);
    EXPECT_EQ (idle["nextContentRevision"].toString(), "");
    EXPECT_TRUE (idle["nextJson"].isVoid());

    // The status names whatever transaction is open, not the one the request asks about.
    expectSuccess (prepare ("t1", "c1", 1, withName ("Changed")), false, "c1");
    const auto id = nextId ("status");
    // The request names transaction "other", yet it succeeds with an empty changeId and no
    // project, and reports t1.
    const auto response = send (id, transactionRequest (id, "get_transaction_status", "other"));
    expectSuccess (response, false, "");
    EXPECT_TRUE (response["project"].isVoid());
    EXPECT_EQ (response["payload"]["transactionId"].toString(), "t1");
}

//==============================================================================
class McpBridgeProductResources : public halvern::testing::McpBridgeFixture
{
protected:
    // Sends its payload as a field of the request, for the bridge to pass on to the product
    // resource callback.
    juce::var productRequest (const juce::String& id, const juce::String& operation, const juce::var& payload) const
    {
        auto request = makeRequest (id, operation);
        request.getDynamicObject()->setProperty ("payload", payload);
        return request;
    }
};

// Without a productResource callback, each of the seven operations is refused in the same way.
TEST_F (McpBridgeProductResources, WithoutACallbackEveryOperationIsUnsupported)
{
    startBridge();
    const char* const operations[] { "corvel_list_output_profiles", "corvel_get_output_profile",
                                     "corvel_validate_output_profile", "corvel_create_output_profile",
                                     "corvel_update_output_profile", "corvel_delete_output_profile",
                                     "corvel_set_active_output_profile" };

    for (const auto* operation : operations)
    {
        SCOPED_TRACE (operation);
        // For example, "corvel_get_output_profile" becomes request id "corvel-get-output-profile".
        const auto id = juce::String (operation).replace ("_", "-");
        const auto response = send (id, productRequest (id, operation, juce::JSON::parse (R"({"profileId": "a", "changeId": "x"})")));
        ASSERT_TRUE (response.isObject());
        EXPECT_FALSE ((bool) response["ok"]);
        EXPECT_EQ (response["operation"].toString(), operation);
        EXPECT_EQ (response["errorCode"].toString(), "UNSUPPORTED_OPERATION");
        EXPECT_EQ (response["errorMessage"].toString(), "Product resource operations are not supported by this plugin");
        // The changeId inside the payload is not echoed, and the payload in the response is an
        // empty object.
        EXPECT_EQ (response["changeId"].toString(), "");
        EXPECT_TRUE (isEmptyObject (response["payload"]));
    }
}

TEST_F (McpBridgeProductResources, TheCallbacksAnswerIsCheckedAndPassedOn)
{
    // Each case gives what the callback returns (payload, errorCode and result) and what the
    // response must show (ok, contentChanged, code and message).
    struct Case
    {
        const char* name;
        juce::var payload;
        juce::String errorCode;
        juce::Result result;
        bool ok;
        bool contentChanged;
        const char* code;
        const char* message;
    };

    const auto object = juce::JSON::parse (R"({"profiles": [{"id": "a"}]})");
    // The cases show that a non-object payload is rejected before the callback's failure is looked
    // at. An error code that fails the bridge's check is replaced by the generic code and message,
    // even when the failure text is empty.
    const Case cases[] {
        { "served", object, {}, juce::Result::ok(), true, true, "", "" },
        { "served-without-payload", {}, {}, juce::Result::ok(), true, true, "", "" },
        { "array-payload", juce::JSON::parse ("[1]"), {}, juce::Result::ok(), false, false,
          "INVALID_PRODUCT_RESOURCE_RESPONSE", "Product resource response payload must be a JSON object" },
        { "text-payload-and-failure", "text", "PROFILE_MISSING", juce::Result::fail ("No such profile"), false, false,
          "INVALID_PRODUCT_RESOURCE_RESPONSE", "Product resource response payload must be a JSON object" },
        { "failure-with-own-code", object, "PROFILE_MISSING", juce::Result::fail ("No such profile"), false, false,
          "PROFILE_MISSING", "No such profile" },
        { "failure-with-unsafe-code", {}, "bad code/..", juce::Result::fail ({}), false, false,
          "PRODUCT_RESOURCE_FAILED", "Product resource operation failed" },
    };

    // Points at the case being run, so the single callback can answer differently for each
    // request.
    const Case* current = nullptr;
    juce::var seenPayload;
    auto config = makeConfig();
    // The callback checks that each call starts with a void out.payload and records the payload it
    // was given. It always sets contentChanged true, so a false value in the response shows that
    // the bridge cleared it on failure.
    config.productResource = [&] (const juce::String&, const juce::var& payload, McpPluginBridge::ProductResourceResult& out)
    {
        EXPECT_TRUE (out.payload.isVoid());
        seenPayload = payload;
        out.payload = current->payload;
        out.errorCode = current->errorCode;
        out.contentChanged = true;
        return current->result;
    };
    // Replaces the fixture's bridge with one built from this configuration, so the callback is in
    // place before any request.
    bridge = std::make_unique<McpPluginBridge> (std::move (config));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        current = &c;
        // The request id is the case name, so each case has a different id.
        const auto response = send (c.name, productRequest (c.name, "corvel_update_output_profile", juce::JSON::parse (R"({"id": "a"})")));

        ASSERT_TRUE (response.isObject());
        EXPECT_EQ (seenPayload["id"].toString(), "a");
        EXPECT_EQ ((bool) response["ok"], c.ok);
        EXPECT_EQ ((bool) response["contentChanged"], c.contentChanged);
        EXPECT_EQ (response["errorCode"].toString(), c.code);
        EXPECT_EQ (response["errorMessage"].toString(), c.message);
        EXPECT_EQ (response["changeId"].toString(), "");
        EXPECT_TRUE (response["project"].isVoid());

        // A payload is passed on only when the callback gave an object and the response was not
        // rejected as invalid. A failure with its own code still passes the object on.
        const auto passesPayload = c.payload.getDynamicObject() != nullptr && juce::String (c.code) != "INVALID_PRODUCT_RESOURCE_RESPONSE";
        EXPECT_EQ (response["payload"]["profiles"].isArray(), passesPayload);
    }

    // Product resource operations never apply to the project.
    EXPECT_EQ (applyCount, 0);
    EXPECT_TRUE (appliedChangeIds.isEmpty());
}

//==============================================================================
// The one test on the real clock: nothing but time passes, and the bridge takes the change back.
TEST_F (McpBridgeTransactions, EndToEndAnExpiredLeaseIsRolledBackByItselfInRealTime)
{
    auto config = makeConfig();
    // With no clock injected, the bridge reads real time. nowMs is then reset to real time before
    // each request.
    config.clock = nullptr;
    bridge = std::make_unique<McpPluginBridge> (std::move (config));

    nowMs = juce::Time::currentTimeMillis();
    expectSuccess (prepare ("t1", "c1", 1, withName ("Changed")), false, "c1");
    nowMs = juce::Time::currentTimeMillis();
    expectSuccess (run ("commit", "t1", "c1"), true, "c1");
    EXPECT_EQ (project["name"].toString(), "Changed");

    const auto committedAt = juce::Time::currentTimeMillis();
    // The wait allows a full lease plus the usual deadline for the tick to notice the expiry.
    ASSERT_TRUE (runUntil ([&] { return project["name"].toString() == "Demo"; }, (int) leaseMs + TessaryTest::waitDeadlineMs));
    // The lease started at the commit, a little before committedAt was read, so 1000 ms of slack
    // is allowed below leaseMs.
    EXPECT_GE (juce::Time::currentTimeMillis() - committedAt, leaseMs - 1000);

    // As in the manual-clock test, the commit and the recovery both applied under "c1", giving
    // revision 3.
    EXPECT_EQ (appliedChangeIds, juce::StringArray ("c1", "c1"));
    EXPECT_EQ ((int) readPresence()["revision"], 3);
    nowMs = juce::Time::currentTimeMillis();
    const auto state = status();
    EXPECT_EQ (state["phase"].toString(), "IDLE");
    EXPECT_EQ (state["lastRecoveryTransactionId"].toString(), "t1");
    nowMs = juce::Time::currentTimeMillis();
    // The late rollback is answered from the recovered transaction without applying again.
    expectSuccess (run ("rollback", "t1", "c1"), false, "c1");
}

} // namespace
