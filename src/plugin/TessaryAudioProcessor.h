#pragma once

#include "core/CompiledProject.h"
#include "core/OmniHeldChordState.h"
#include "core/PolyphonicScheduler.h"
#include "core/Project.h"
#include "core/ProjectTextSize.h"
#include "core/ResolvedHarmonyCache.h"
#include "plugin/PublishedSnapshot.h"
#include "plugin/RunningHostTransport.h"
#include "services/McpPluginBridge.h"
#include "services/TelemetryClient.h"
#include "services/TelemetryHostContext.h"
#include "services/UpdateChecker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

/** The plug-in instance a host loads through the VST3 or LV2 wrapper. */
class TessaryAudioProcessor : public juce::AudioProcessor,
                              public juce::ChangeBroadcaster,
                              public juce::VST3ClientExtensions
{
public:
    TessaryAudioProcessor();
    ~TessaryAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;
    // Single precision only (supportsDoublePrecisionProcessing stays false); the base's double
    // overload stays visible rather than hidden.
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The VST3 wrapper here finds client extensions by casting the processor, so the processor
        is one and hands the host application on to the host-name context. */
    juce::VST3ClientExtensions* getVST3ClientExtensions();
    void setIHostApplication (Steinberg::FUnknown* host) override;

    /** The callbacks through which the MCP bridge reads, checks and replaces this instance's
        project; the constructor gives them to its bridge. */
    halvern::McpPluginBridge::Config createMcpBridgeConfig();

    /** True inside the build step that writes the LV2 description files: no service starts there. */
    static bool isDescriptionBuildStep();

    //==============================================================================
    // Project ownership: every change is validated, compiled and published whole.
    int getProjectSectionCount() const;
    Tessary::Project getProjectCopy() const;
    /** The published project itself (null before the first publish); never changes in place. */
    std::shared_ptr<const Tessary::Project> getProjectSnapshot() const;
    juce::Result replaceProject (const Tessary::Project& project, bool undoable);
    juce::Result applyPortableProject (const juce::var& json, bool undoable);

    /** A project object decoded, validated and compiled ahead of its replace. */
    struct PreparedProject
    {
        std::shared_ptr<const Tessary::Project> project;
        std::shared_ptr<const Tessary::CompiledProject> compiled;
        Tessary::ProjectTextSize size;
        /** The project current while preparing, with its text's characters (for the undo step). */
        std::shared_ptr<const Tessary::Project> current;
        size_t currentCharacters = 0;
    };

    /** The slow part of applyPortableProject (decoding, validation, compiling), for a thread
        other than the message and the audio thread; changes nothing. */
    juce::Result preparePortableProject (const juce::var& json, PreparedProject& prepared) const;
    /** applyPortableProject's replace of a prepared project, over whatever project is current now. */
    juce::Result applyPreparedProject (PreparedProject prepared, bool undoable);
    juce::Result setActiveSectionIndex (int index, bool notifyHost);
    juce::Result replacePattern (const Tessary::Performance& pattern, int sectionIndex, int patternIndex, bool undoable);
    juce::Result replacePatternChain (const std::vector<Tessary::Performance>& chain, int sectionIndex, int patternIndex, bool undoable);
    juce::Result writeProjectChanges();
    bool hasUnwrittenProjectChanges() const;
    void notifyActiveSectionToHost();
    bool isAutoAdvanceParameterSelected() const;
    /** The last written project (null before the first), for Revert. */
    std::shared_ptr<const Tessary::Project> getEditBaseline() const;

    /** The name rule of older saved states: "Moss Otter 3F2A" loads as "Moss Otter". */
    static juce::String withoutLegacyFriendlyNameHash (const juce::String& name);

    /** A descriptor and an animal chosen by the hash of a 32-digit upper-case hex identifier. */
    static juce::String friendlyNameForIdentifier (const juce::String& hexIdentifier);

private:
    struct ChordInputEvent
    {
        enum Kind { allNotesOff = 0, noteOff = 1, noteOn = 2 };

        int samplePosition = 0;
        int noteNumber = 0;
        int channel = 1;
        Kind kind = allNotesOff;
    };

    /** The preview chord resolved off the audio thread for one published project. The number
        tells projects apart where an address cannot: a new project may reuse an old one's memory. */
    struct PreparedPreview
    {
        Tessary::Harmony::RuntimeHarmony harmony;
        const Tessary::Project* project = nullptr;   // identity only, never read through
        std::uint64_t publishNumber = 0;
    };

    class HistoryClearer;
    class SnapshotReclaimer;

    static BusesProperties makeBusesProperties();
    /** The published project, or the initial one before the first publish: getProjectCopy
        without the copy. */
    std::shared_ptr<const Tessary::Project> getProjectForReading() const;
    static juce::String generateInstanceName();

    juce::Result applyProjectInternal (const Tessary::Project& project);
    /** The apply step on a snapshot that is published as it is; validated: it passed validation
        just now (or when it was recorded in the history) and is not checked again. */
    juce::Result applyProjectInternal (std::shared_ptr<const Tessary::Project> snapshot, bool validated);
    juce::Result replaceProjectSnapshot (std::shared_ptr<const Tessary::Project> snapshot, bool undoable);
    const Tessary::ProjectTextSize& textSizeOf (const std::shared_ptr<const Tessary::Project>& project);
    /** Publishes a validated snapshot that replaces before, as an undo step when undoable (its
        size is the two projects' measured characters; measuredSize holds the snapshot's). */
    juce::Result commitReplacement (std::shared_ptr<const Tessary::Project> before,
                                    std::shared_ptr<const Tessary::Project> snapshot,
                                    size_t beforeCharacters, bool undoable);
    void publish (std::shared_ptr<const Tessary::Project> project,
                  std::shared_ptr<const Tessary::CompiledProject> compiled);
    void setParameterForProject (const Tessary::Project& project);
    int getParameterStep (int sectionCount) const noexcept;
    void clearUndoHistoryOnMessageThread();

    // Block processing.
    void applyChordInputEventGroup (int first, int last) noexcept;
    void updateHeldNoteDisplay() noexcept;
    int findGroupEnd (int first, int window) const noexcept;
    bool isSounding (const Tessary::Project& project) const noexcept;
    void processStoppedBlock (const Tessary::Project& project, const Tessary::CompiledProject& compiled,
                              int window, juce::MidiBuffer& midi) noexcept;
    void processPlayingBlock (const Tessary::Project& project, const Tessary::CompiledProject& compiled,
                              const PreparedPreview& preview,
                              int window, int numSamples, double bpm,
                              bool hasPosition, double blockStartBeat, juce::MidiBuffer& midi) noexcept;
    void restartSection (int sectionIndex, int step, bool autoSelected, double blockStartBeat, int count) noexcept;
    void applyRequests (int step, int count, double blockStartBeat, int channel, juce::MidiBuffer& midi) noexcept;
    bool mapPosition (const Tessary::Project& project, const Tessary::CompiledProject& compiled, bool resetting,
                      int step, double blockStartBeat, juce::MidiBuffer& midi) noexcept;
    void walkSectionEnds (const Tessary::CompiledProject& compiled, double blockStartBeat, int channel,
                          juce::MidiBuffer& midi) noexcept;
    int nextSectionIndex (int count) noexcept;
    void resetSchedulerReleasingNotes (int channel, juce::MidiBuffer& midi) noexcept;
    void publishPlayingDisplay (const Tessary::Project& project, double blockEndBeat, bool sounding) noexcept;
    void publishStoppedDisplay() noexcept;

    //==============================================================================
    Tessary::PublishedSnapshot<Tessary::Project> currentProject;
    std::shared_ptr<const Tessary::Project> editBaseline;
    Tessary::PublishedSnapshot<Tessary::CompiledProject> compiledProject;
    Tessary::PublishedSnapshot<PreparedPreview> previewHarmony;
    std::atomic<std::uint64_t> publishCount { 0 };
    Tessary::PolyphonicScheduler scheduler;
    Tessary::Harmony::ResolvedHarmonyCache harmonyCache;

public:
    juce::UndoManager undoManager;
    std::unique_ptr<halvern::McpPluginBridge> mcpBridge;
    halvern::UpdateChecker updateChecker;
    halvern::TelemetryHostContext telemetryHostContext;
    halvern::TelemetryClient telemetryClient;

private:
    std::array<int, 16> heldNotes {};
    int heldNoteCount = 0;
    Tessary::Harmony::OmniHeldChordState heldChordState;
    std::array<ChordInputEvent, 512> chordInputEvents {};
    int chordInputEventCount = 0;

public:
    // Values published for the editor.
    std::atomic<std::uint16_t> heldPitchClassMask { 0 };
    std::atomic<int> lowestHeldPitchClass { 0 };
    std::atomic<bool> playbackActive { false };
    std::atomic<int> playingSectionIndex { -1 };
    std::atomic<float> playingSectionProgress { 0.0f };
    std::atomic<int> playingPatternIndex { -1 };
    std::atomic<double> playingPatternBeat { 0.0 };
    std::atomic<float> playingPatternProgress { 0.0f };

    // Requests to the audio thread.
    std::atomic<bool> releaseNotesRequested { false };
    std::atomic<bool> panicRequested { false };
    std::atomic<bool> auditionArmed { false };
    std::atomic<int> requestedSectionIndex { -1 };
    std::atomic<int> advanceModeRequest { -1 };
    std::atomic<bool> resyncRequested { true };

    juce::RangedAudioParameter* sectionParameter = nullptr;

private:
    int currentSectionIndex = -1;
    int queuedSectionIndex = -1;
    bool advanceAtSectionEnd = false;
    int lastParameterStep = -1;
    double sectionStartBeat = 0.0;
    double currentSampleRate = 44100.0;
    double lastBlockEndBeat = 0.0;
    bool wasPlaying = false;
    RunningHostTransport hostTransport { wrapperType == juce::AudioProcessor::wrapperType_LV2 };

    // Writers (message thread, host state thread) take turns; the audio thread never takes it.
    juce::CriticalSection writerLock;

    // The last project whose text was measured, kept (writers only) so that validating the next
    // one writes only the Patterns that changed.
    std::shared_ptr<const Tessary::Project> measuredProject;
    Tessary::ProjectTextSize measuredSize;

    // Compiled while preparing (applyPreparedProject): the apply step publishes it instead of
    // compiling the same project again.
    std::shared_ptr<const Tessary::Project> precompiledProject;
    std::shared_ptr<const Tessary::CompiledProject> precompiled;

    // A Section chosen by setActiveSectionIndex, handed to the audio thread by the apply step.
    int pendingSectionRequest = -1;

    // Set while setActiveSectionIndex applies a Section the host's Auto-Advance is playing through.
    bool keepParameterOnAutoAdvance = false;

    // Host state that could not be read is kept and handed back, so the host's next save does
    // not replace the user's project with a default one.
    juce::MemoryBlock rejectedState;

    std::unique_ptr<HistoryClearer> historyClearer;
    std::unique_ptr<SnapshotReclaimer> snapshotReclaimer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessaryAudioProcessor)
};
