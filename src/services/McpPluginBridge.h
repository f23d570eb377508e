#pragma once

#include "services/DetachableTimer.h"
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace halvern
{

/** The per-instance end of the file-based MCP bridge. An outside MCP server writes request files
    into this instance's "requests" folder; every 100 ms the bridge answers them in file-name
    order with response files in "responses", and it keeps a presence file that tells the server
    that the instance is alive and what it holds.

    The bridge never holds a project: it reads, checks and replaces the project only as JSON
    through the owner's callbacks, and it reduces every project object it sees to a canonical
    snapshot whose SHA-256 is the content revision that clients compare.

    Everything in the instance folder is private to the user: folders 0700, files 0600, created
    exclusively and published by a rename, and no symbolic link is ever followed below the
    instances folder. Construction and destruction may happen on any thread; everything else runs
    on the message thread. */
class McpPluginBridge
{
public:
    /** What the presence file tells about the instance. */
    struct Description
    {
        juce::String product;
        juce::String pluginVersion;
        juce::String displayName;
        juce::String instanceName;
        juce::String roleId;
        juce::String instrumentId;
        juce::String activeSectionName;
        int sectionCount = 0;
        bool writable = true;
        juce::String readOnlyReason;
    };

    /** What the product-resource callback fills in. */
    struct ProductResourceResult
    {
        juce::var payload;
        juce::String errorCode;
        bool contentChanged = false;
    };

    struct Config
    {
        /** The current project as a JSON object. Required. */
        std::function<juce::var()> exportJson;
        /** Checks a candidate project object without changing anything. Required. */
        std::function<juce::Result (const juce::var& project)> validateJson;
        /** Makes the given project object current. Required. */
        std::function<juce::Result (const juce::var& project)> applyJson;
        /** The instance description. Required. */
        std::function<Description()> describe;
        /** Told after every change the bridge applied. Optional. */
        std::function<void (const juce::String& changeId)> onApplied;
        /** Serves the product-resource operations. Optional: without it they are unsupported. */
        std::function<juce::Result (const juce::String& operation, const juce::var& payload,
                                    ProductResourceResult& out)> productResource;
        /** Names the project exportJson gives now: the same object for as long as that project
            stays the same, another one for every project published after it. While the name
            stays, the bridge reuses what it made of the last export instead of exporting,
            canonicalising and hashing the whole project again. It is asked before and after the
            export; a read during which the name changed is not reused. Optional: without it, or
            when it gives null, every refresh exports. */
        std::function<std::shared_ptr<const void>()> projectIdentity;
        /** Wall clock in milliseconds since 1970-01-01 UTC; empty for the system clock. Request
            times, leases and the presence schedule all follow it. */
        std::function<juce::int64()> clock;
    };

    /** A request file after its checks. */
    struct Request
    {
        juce::String requestId;
        juce::String instanceId;
        juce::String operation;
        juce::int64 createdAtMs = 0;
        juce::int64 expiresAtMs = 0;
        bool hasExpectedRevision = false;
        juce::int64 expectedRevision = 0;
        juce::var project;
        juce::var payload;
        juce::String transactionId;
        juce::String changeId;
    };

    /** A project object reduced to its canonical form. The revision counts content changes the
        bridge has seen (0 for a candidate built from a request). */
    struct Snapshot
    {
        juce::var json;
        juce::String canonicalText;
        juce::String contentRevision;
        juce::int64 revision = 0;
    };

    /** A response as it was published: its exact bytes, which are far smaller than the parsed
        tree and make a replay the same file by construction. */
    struct CachedResponse
    {
        juce::String requestId;
        juce::MemoryBlock responseText;
    };

    explicit McpPluginBridge (Config config);
    ~McpPluginBridge();

    juce::String getInstanceId() const;
    juce::String getLastError() const;
    Description getDescription() const;

    /** Message thread: reads the project and publishes the presence file now, as the timer does
        every 5 s; a failure is kept as the last error. */
    void writePresenceNow();

    /** The shared folder that holds one folder per live instance. */
    static juce::File getDefaultInstancesDirectory();

    /** 1 to 128 ASCII letters, digits, '.', '_' or '-', not starting with '.': usable as a file
        name inside the bridge folders. */
    static bool isSafeIdentifier (const juce::String& text);

    /** True only for a property holding a JSON integer (a number with a fraction or an exponent
        is a double and does not count). */
    static bool readIntegerProperty (const juce::var& object, const juce::Identifier& name, long long& out);
    static bool readStringProperty (const juce::var& object, const juce::Identifier& name, juce::String& out);

    /** Mode 0700 and 0600; a symbolic link at the path is refused rather than followed. */
    static juce::Result restrictDirectoryToCurrentUser (const juce::File& folder);
    static juce::Result restrictFileToCurrentUser (const juce::File& file);

    /** Sorted keys and whole numbers as integers, so equal content gives equal text. */
    static juce::Result canonicaliseJson (const juce::var& in, juce::var& out);

    static constexpr long long maxRequestFileBytes = 4194304;
    static constexpr long long maxResponseBytes = 8388608;
    static constexpr long long maxPresenceBytes = 4194304;
    static constexpr long long maxCanonicalProjectBytes = 4190208;
    static constexpr int maxRequestsPerTick = 32;
    static constexpr size_t maxCachedResponses = 256;
    /** The remembered responses together; the oldest go first when more would be kept. */
    static constexpr size_t maxCachedResponseBytes = 32 * 1024 * 1024;
    static constexpr size_t maxRememberedIdentifiers = 256;

    /** An open transaction expires this long after its prepare, and again after its commit. */
    static constexpr juce::int64 transactionLeaseMs = 30000;
    /** A finalized transaction stays replayable and can be rolled back for at least this long. */
    static constexpr juce::int64 finalizedRetentionMs = 30000;
    /** A failed automatic rollback of an expired transaction is tried again after this. */
    static constexpr juce::int64 recoveryRetryDelayMs = 1000;
    /** Each finalized record holds two whole projects, and a busy client can finalize many within
        the retention time. Past this count the oldest record goes early, as if its retention had
        run out: its identifier is then finished for good. */
    static constexpr size_t maxFinalizedTransactions = 16;

private:
    struct UndoRecord
    {
        Snapshot before;
        juce::String appliedContentRevision;
        juce::String transactionId;
    };

    static constexpr int phasePrepared = 0;
    static constexpr int phaseCommitted = 1;

    /** The one open transaction. */
    struct TransactionState
    {
        juce::String transactionId;
        juce::String changeId;
        Snapshot base;
        Snapshot next;
        Snapshot committed;
        juce::int64 leaseUntilMs = 0;
        int phase = phasePrepared;
        juce::int64 recoveryRetryAtMs = 0;
    };

    /** A finalized transaction, kept for replays and a late rollback. */
    struct FinalizedTransaction
    {
        juce::String transactionId;
        juce::String changeId;
        Snapshot base;
        Snapshot committed;
        juce::int64 retainUntilMs = 0;
    };

    /** The last export read, under the identity its project had then. The identity is held
        weakly: it keeps no project alive, yet its owner cannot be taken by a later project, so
        one allocated where a freed one was is never taken for it. */
    struct ExportedRead
    {
        std::weak_ptr<const void> owner;
        const void* address = nullptr;
        Snapshot snapshot;
        juce::Result result = juce::Result::ok();

        bool isOf (const std::shared_ptr<const void>& identity) const;
    };

    void tick();
    juce::int64 currentTimeMs() const;

    // Lifecycle and request loop.
    juce::Result initialise();
    juce::Result openBridgeFolder (const juce::File& folder, int& descriptor) const;
    void pollRequests (int requestsFolder, int responsesFolder);
    void processRequestFile (int requestsFolder, int responsesFolder, const std::string& fileName);
    bool isRequestIdTaken (int requestsFolder, int responsesFolder, const juce::String& requestId) const;
    juce::var fitResponseToLimit (const Request& request, const juce::var& response) const;
    juce::var executeRequest (const Request& request);
    void cacheResponse (const juce::String& requestId, const juce::MemoryBlock& responseText);
    const CachedResponse* findCachedResponse (const juce::String& requestId) const;
    void setLastError (const juce::String& text) const;
    void clearLastError() const;
    bool ensureWritable (juce::String& reason) const;
    void notifyApplied (const juce::String& changeId) const;
    void removeInstanceFolder() const;

    // Files and formats.
    Request makeInitialRequest (const juce::String& requestId) const;
    bool parseRequest (const juce::var& json, const juce::String& fileBaseName, Request& request,
                       juce::String& errorCode, juce::String& errorMessage) const;
    juce::var makeResponse (const Request& request, bool ok, bool contentChanged, const juce::String& changeId,
                            const juce::var& project, const juce::String& errorCode,
                            const juce::String& errorMessage, const juce::var& payload) const;
    juce::var makeErrorResponse (const Request& request, const juce::String& errorCode,
                                 const juce::String& errorMessage) const;
    juce::Result writeJsonAtomically (const juce::File& target, const juce::var& json, long long maxBytes) const;
    juce::Result publishAtomically (const juce::File& target, const void* data, size_t numBytes) const;

    // Snapshots and direct operations.
    juce::Result readSnapshot (Snapshot& snapshot) const;
    /** readSnapshot, or what it gave for the same project last time. */
    juce::Result readCurrentProject (Snapshot& snapshot);
    juce::Result refreshCurrentSnapshot();
    juce::Result makeCandidateSnapshot (const juce::var& project, Snapshot& snapshot) const;
    juce::Result applySnapshot (const Snapshot& candidate, const Snapshot& previous, Snapshot& applied,
                                juce::String& errorCode, juce::String& errorMessage);
    bool restoreSnapshot (const Snapshot& previous);
    juce::var executeGetJson (const Request& request);
    juce::var executeValidateJson (const Request& request);
    juce::var executeSetJson (const Request& request);
    juce::var executeUndo (const Request& request);
    juce::var executeProductResource (const Request& request);
    juce::var makeCandidateErrorResponse (const Request& request, const juce::Result& failure) const;

    /** The candidate of a request, read and validated; void when it is acceptable, else the answer. */
    juce::var makeValidatedCandidate (const Request& request, Snapshot& candidate) const;

    /** The checks a change passes before its candidate is read (change id, revision, writable);
        void when it may go on, else the answer. */
    juce::var checkChangeCanStart (const Request& request);

    // Transactions.
    juce::var executePrepareSet (const Request& request);
    juce::var executeCommit (const Request& request);
    juce::var executeFinalize (const Request& request);
    juce::var executeRollback (const Request& request);
    juce::var executeAbortTransaction (const Request& request);
    juce::var executeGetTransactionStatus (const Request& request);
    juce::var rollbackFinalizedTransaction (const Request& request, const FinalizedTransaction& record);
    void expireFinalizedTransactions (juce::int64 now);
    void expireTransactionIfNeeded (juce::int64 now);
    void closeRolledBackTransaction (const juce::String& transactionId);
    void removeFinalizedTransactions (const juce::String& transactionId);
    const FinalizedTransaction* findFinalizedTransaction (const juce::String& transactionId) const;

    bool isTransactionActive() const noexcept { return activeTransaction.has_value(); }
    bool hasCompletedChangeId (const juce::String& changeId) const;
    bool hasTerminalTransactionId (const juce::String& transactionId) const;
    bool hasCompletedRollbackTransactionId (const juce::String& transactionId) const;
    void rememberCompletedChangeId (const juce::String& changeId);
    void rememberTerminalTransactionId (const juce::String& transactionId);
    void rememberCompletedRollbackTransactionId (const juce::String& transactionId);

    //==============================================================================
    Config config;

    juce::File instancesDirectory;
    juce::String instanceId;
    juce::File instanceDirectory;
    juce::File presenceFile;
    juce::File requestsDirectory;
    juce::File responsesDirectory;

    Snapshot currentSnapshot;
    std::optional<ExportedRead> lastExport;
    std::optional<UndoRecord> undoRecord;
    std::deque<CachedResponse> responseCache;
    size_t cachedResponseBytes = 0;
    std::optional<TransactionState> activeTransaction;
    std::deque<FinalizedTransaction> finalizedTransactions;
    std::deque<juce::String> completedChangeIds;
    std::deque<juce::String> terminalTransactionIds;
    std::deque<juce::String> completedRollbackTransactionIds;
    juce::String lastRecoveryTransactionId;
    juce::String lastRecoveryError;

    juce::int64 lastRevision = 0;
    bool initialised = false;
    juce::int64 initRetryAtMs = 0;
    juce::int64 nextPresenceAtMs = 0;

    mutable juce::SpinLock lastErrorLock;
    mutable juce::String lastError;

    // A destructor on another thread waits for a tick in progress, and no tick follows it.
    DetachableTimer timer { [this] { tick(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (McpPluginBridge)
};

} // namespace halvern
