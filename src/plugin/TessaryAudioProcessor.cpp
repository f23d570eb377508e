/*
 * Keeps the project as immutable shared snapshots, published together with a compiled timeline and
 * a preview chord that each block pins. Edits, bridge callbacks and restored host state take the
 * re-entrant writer lock and are compiled, most after a separate validation pass. They reach
 * applyProjectInternal directly or through an undo action. Each block reads chord input from the
 * incoming MIDI and the host transport, then either updates held notes while stopped, or walks
 * Sections, splits the block at Section ends and chord-input groups and drives the scheduler. One
 * host parameter picks a Section or Auto-Advance and is reset from the project on every successful
 * apply.
 */
#include "TessaryAudioProcessor.h"

#include "core/Harmony.h"
#include "core/JsonFormatter.h"
#include "core/JsonInputGuard.h"
#include "core/PerformanceLibrary.h"
#include "core/ProjectCodec.h"
#include "core/ProjectEquality.h"
#include "core/TimelineCompiler.h"
#include "editor/TessaryAudioProcessorEditor.h"
#include "plugin/ProjectChangeAction.h"
#include "services/DetachableTimer.h"
#include "services/ServiceHosts.h"

#include <cerrno>
#include <cmath>
#include <unistd.h>
#include <utility>

namespace
{

// The audio thread loads and stores atomics of each of these types; the build fails unless each is
// lock-free, so none of those accesses can block.
static_assert (std::atomic<std::uint16_t>::is_always_lock_free);
static_assert (std::atomic<int>::is_always_lock_free);
static_assert (std::atomic<bool>::is_always_lock_free);
static_assert (std::atomic<float>::is_always_lock_free);
static_assert (std::atomic<double>::is_always_lock_free);

// Both tables must keep exactly 16 entries: friendlyNameForIdentifier picks from each with four
// bits of a hash, and isOneOf takes the arrays by their size-16 type.
const char* const friendlyNameDescriptors[16] { "Amber", "Blue", "Cedar", "Cloud", "Copper", "Golden", "Ivory", "Lunar",
                                                 "Moss", "Night", "Quiet", "Rose", "Silver", "Velvet", "Wild", "Winter" };
const char* const friendlyNameAnimals[16] { "Badger", "Finch", "Fox", "Hare", "Heron", "Koi", "Lynx", "Moth",
                                             "Otter", "Owl", "Raven", "Stag", "Swan", "Tern", "Wolf", "Wren" };

// Exact, case-sensitive comparison against every entry; "moss" does not match "Moss".
bool isOneOf (const juce::String& word, const char* const (&table)[16])
{
    return std::any_of (std::begin (table), std::end (table), [&word] (const char* entry) { return word == entry; });
}

// Only VST3 and standalone builds get the stereo output bus; every other format runs MIDI only,
// see makeBusesProperties and isMidiEffect.
bool isLoadedWithAudioOutput()
{
    const auto type = juce::PluginHostType::getPluginLoadedAs();
    return type == juce::AudioProcessor::wrapperType_VST3
        || type == juce::AudioProcessor::wrapperType_Standalone;
}

// Maps a normalised parameter value to a step in 0..count, where count itself means Auto-Advance;
// with 3 Sections, 0.7 gives round (2.1) = 2, the third Section, and 1.0 gives 3, Auto-Advance. No
// Sections always gives step 0.
int stepForValue (float value, int count) noexcept
{
    return count < 1 ? 0 : juce::jlimit (0, count, juce::roundToInt (value * (float) count));
}

// Inverse of stepForValue: step 2 of 3 gives 0.667, which rounds back to step 2; steps outside
// 0..count are clamped first.
float valueForStep (int step, int count) noexcept
{
    return count < 1 ? 0.0f : (float) juce::jlimit (0, count, step) / (float) count;
}

Tessary::Project makeDefaultProject()
{
    return {};
}

/** The Section sequence holding Pattern patternIndex of Section sectionIndex, with the index checks
    the Pattern edits share. */
juce::Result findPatternSlot (Tessary::Project& project, int sectionIndex, int patternIndex,
                              std::vector<Tessary::Performance>*& sequence)
{
    // Leaves sequence untouched on failure and points it into project on success, so callers may
    // use it only when the result is ok.
    if (! juce::isPositiveAndBelow (sectionIndex, (int) project.sections.size()))
        return juce::Result::fail ("Section index is out of range");

    auto& patterns = project.sections[(size_t) sectionIndex].sequence;

    if (! juce::isPositiveAndBelow (patternIndex, (int) patterns.size()))
        return juce::Result::fail ("Pattern index is out of range");

    sequence = &patterns;
    return juce::Result::ok();
}

halvern::UpdateChecker::Config createUpdateCheckerConfig()
{
    halvern::UpdateChecker::Config config;
    config.productSlug = "tessary";
    config.productName = "Tessary";
    config.currentVersion = "1.3.6";
    config.feedUrl = halvern::ServiceHosts::getUpdateFeedUrl ("tessary");
    config.settingsFolder = "HALVERN/Tessary";
    return config;
}

// Lower-case format tag reported with telemetry; undefined and any unlisted wrapper type give
// "unknown".
juce::String formatNameOf (juce::AudioProcessor::WrapperType type)
{
    switch (type)
    {
        case juce::AudioProcessor::wrapperType_VST:        return "vst";
        case juce::AudioProcessor::wrapperType_VST3:       return "vst3";
        case juce::AudioProcessor::wrapperType_AudioUnit:  return "au";
        case juce::AudioProcessor::wrapperType_AudioUnitv3: return "auv3";
        case juce::AudioProcessor::wrapperType_AAX:        return "aax";
        case juce::AudioProcessor::wrapperType_Standalone: return "standalone";
        case juce::AudioProcessor::wrapperType_Unity:      return "unity";
        case juce::AudioProcessor::wrapperType_LV2:        return "lv2";
        case juce::AudioProcessor::wrapperType_Undefined:
        default:                                           return "unknown";
    }
}

// dawProvider keeps a reference to hostContext, so the context must outlive the returned config
// and every call of that provider.
halvern::TelemetryConfig createTelemetryConfig (juce::AudioProcessor::WrapperType type,
                                                const halvern::TelemetryHostContext& hostContext)
{
    halvern::TelemetryConfig config;
    config.productSlug = "tessary";
    config.productName = "Tessary";
    config.version = "1.3.6";
    config.endpoint = halvern::ServiceHosts::getTelemetryEndpoint();
    config.settingsFolder = "HALVERN/Tessary";
    config.format = formatNameOf (type);
    config.defaultDaw = "Unknown";
    // Standalone reports itself; VST3 prefers the name the host gave through its application
    // interface and, like every other format, falls back to the framework's host description when
    // that name is empty.
    config.dawProvider = [type, &hostContext]() -> juce::String
    {
        if (type == juce::AudioProcessor::wrapperType_Standalone)
            return "Standalone";

        if (type == juce::AudioProcessor::wrapperType_VST3)
            if (const auto name = hostContext.getHostName(); name.isNotEmpty())
                return name;

        return juce::PluginHostType().getHostDescription();
    };
    config.consentVersion = "2026-07-10";
    config.welcomeVersion = "2026-08-26";
    config.internalBuild = false;
    config.startupDelayMs = 15000;
    config.requestTimeoutMs = 10000;
    return config;
}

/** The processor's one host parameter: one step per Section, then Auto-Advance. */
class SectionParameter : public juce::RangedAudioParameter
{
public:
    explicit SectionParameter (TessaryAudioProcessor& owner)
        : juce::RangedAudioParameter (juce::ParameterID { "activeSection", 1 }, "Section"),
          processor (owner)
    {
    }

    // The value lives in an atomic because the audio thread reads it through getParameterStep
    // while the host or the message thread sets it; setValue clamps to 0..1.
    float getValue() const override               { return value.load(); }
    void setValue (float newValue) override       { value.store (juce::jlimit (0.0f, 1.0f, newValue)); }
    float getDefaultValue() const override        { return 0.0f; }
    // One value per Section plus one for Auto-Advance, counted live from the current project;
    // applyProjectInternal tells the host when the Section list changes so it reads this again.
    int getNumSteps() const override              { return processor.getProjectSectionCount() + 1; }
    bool isDiscrete() const override              { return true; }
    bool isBoolean() const override               { return false; }

    // Texts read one snapshot of the project (a reference, not a copy), so the count and the
    // names they use belong together.
    juce::String getText (float v, int) const override
    {
        // With 3 Sections, v = 1.0 gives step 3 and the text "Auto-Advance", and v = 0.34 gives
        // step 1 and the second Section's name; with no project the count is 0, so every value
        // reads as Auto-Advance.
        const auto project = processor.getProjectSnapshot();
        const auto count = sectionCountOf (project.get());
        const auto step = stepForValue (v, count);
        return step == count ? juce::String ("Auto-Advance") : nameOfSection (project.get(), step);
    }

    // Text is matched in order: "Auto-Advance", then the first Section whose name matches ignoring
    // case, then a 1-based Section number.
    float getValueForText (const juce::String& text) const override
    {
        const auto trimmed = text.trim();
        const auto project = processor.getProjectSnapshot();
        const auto count = sectionCountOf (project.get());

        if (trimmed.equalsIgnoreCase ("Auto-Advance"))
            return valueForStep (count, count);

        for (int i = 0; i < count; ++i)
            if (project->sections[(size_t) i].name.equalsIgnoreCase (trimmed))
                return valueForStep (i, count);

        // strtol reads only leading digits: with 3 Sections "2" gives step 1 (0.333), "9" is
        // clamped to step 3, Auto-Advance, and text without leading digits gives 0 and so the
        // value 0.0.
        const auto number = std::strtol (trimmed.toRawUTF8(), nullptr, 10);

        if (number < 1 || count < 1)
            return 0.0f;

        return valueForStep ((int) juce::jmin ((long) count, number - 1), count);
    }

    // Same order as the steps: Section names by index, then Auto-Advance last, so entry i of the
    // list is step i.
    juce::StringArray getAllValueStrings() const override
    {
        const auto project = processor.getProjectSnapshot();
        juce::StringArray texts;

        for (int i = 0; i < sectionCountOf (project.get()); ++i)
            texts.add (nameOfSection (project.get(), i));

        texts.add ("Auto-Advance");
        return texts;
    }

    const juce::NormalisableRange<float>& getNormalisableRange() const override
    {
        // Function-local static shared by every instance; the discrete steps come from
        // valueForStep, not from this range, which spans 0..1 without an interval.
        static const juce::NormalisableRange<float> range { 0.0f, 1.0f };
        return range;
    }

private:
    static int sectionCountOf (const Tessary::Project* project)
    {
        return project != nullptr ? (int) project->sections.size() : 0;
    }

    // A Section with an empty name, or an index with no Section, reads as "Section N" with N
    // counted from 1.
    static juce::String nameOfSection (const Tessary::Project* project, int index)
    {
        const auto name = juce::isPositiveAndBelow (index, sectionCountOf (project))
                              ? project->sections[(size_t) index].name
                              : juce::String();
        return name.isNotEmpty() ? name : "Section " + juce::String (index + 1);
    }

    // The processor owns this parameter after addParameter, so the reference stays valid for the
    // parameter's whole life.
    TessaryAudioProcessor& processor;
    std::atomic<float> value { 0.0f };
};

} // namespace

//==============================================================================
/** Clears the undo history on the message thread, which owns the undo manager. The processor may
    be destroyed on any thread: a clearing already on its way then finds nothing to clear. */
class TessaryAudioProcessor::HistoryClearer
{
public:
    explicit HistoryClearer (juce::UndoManager& manager) : target (std::make_shared<Target> (manager)) {}

    // Cleared under the lock that queued callbacks also take, so a callback that runs after the
    // processor is gone sees a null manager and does nothing.
    ~HistoryClearer()
    {
        const juce::ScopedLock sl (target->lock);
        target->undoManager = nullptr;
    }

    void clear()
    {
        // On the message thread the history is cleared at once; resetting pending also makes any
        // callback already queued skip its clear.
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            target->pending = false;
            target->undoManager->clearUndoHistory();
        }
        else if (! target->pending.exchange (true))
        {
            // Only the first call off the message thread queues a callback; later calls find
            // pending set and rely on that one. The callback holds its own shared reference, so
            // Target can outlive the processor.
            juce::MessageManager::callAsync ([target = target]
            {
                const juce::ScopedLock sl (target->lock);

                // pending is already false here if a direct clear ran in between, which then did
                // the work.
                if (target->pending.exchange (false) && target->undoManager != nullptr)
                    target->undoManager->clearUndoHistory();
            });
        }
    }

private:
    struct Target
    {
        explicit Target (juce::UndoManager& manager) : undoManager (&manager) {}

        // Guards undoManager between the destructor and queued callbacks; pending is atomic
        // because clear() sets it from any thread without the lock.
        juce::CriticalSection lock;
        juce::UndoManager* undoManager;
        std::atomic<bool> pending { false };
    };

    std::shared_ptr<Target> target;
};

/** Frees replaced snapshots on the message thread once the audio thread has let go of them. */
class TessaryAudioProcessor::SnapshotReclaimer
{
public:
    // Every 500 ms the three published holders free snapshots the audio thread no longer pins; the
    // timer starts as soon as the reclaimer exists.
    explicit SnapshotReclaimer (TessaryAudioProcessor& owner)
        : timer ([&owner]
          {
              // No writer lock: reclaiming is safe beside a writer, and the message thread must not
              // wait while the host's thread restores a large state.
              owner.currentProject.reclaim();
              owner.compiledProject.reclaim();
              owner.previewHarmony.reclaim();
          })
    {
        timer.startTimer (500);
    }

private:
    halvern::DetachableTimer timer;
};

//==============================================================================
TessaryAudioProcessor::TessaryAudioProcessor()
    : juce::AudioProcessor (makeBusesProperties()),
      updateChecker (createUpdateCheckerConfig()),
      telemetryClient (createTelemetryConfig (juce::PluginHostType::getPluginLoadedAs(), telemetryHostContext))
{
    auto initial = Tessary::PerformanceLibrary::makeInitialProject();

    // A project whose instance name is still "Main" gets a random friendly name, so new instances
    // usually get different names.
    if (initial.identityName == "Main")
        initial.identityName = generateInstanceName();

    std::shared_ptr<const Tessary::CompiledProject> compiled;
    Tessary::TimelineCompiler::compile (initial, compiled);

    // The baseline is the very snapshot published first, so hasUnwrittenProjectChanges finds the
    // same pointer and reports no changes for a fresh instance.
    auto snapshot = std::make_shared<const Tessary::Project> (std::move (initial));
    editBaseline = snapshot;
    publish (snapshot, compiled);

    // A raw pointer is kept for the audio and message threads; after addParameter the processor
    // owns the parameter.
    auto parameter = std::make_unique<SectionParameter> (*this);
    sectionParameter = parameter.get();
    addParameter (parameter.release());
    // The initial project decides the parameter: Auto-Advance when it advances Sections, otherwise
    // its active Section; the host is not notified.
    setParameterForProject (*snapshot);

    // setStateInformation calls the history clearer without a null check, so it has to be created
    // here in the constructor.
    historyClearer = std::make_unique<HistoryClearer> (undoManager);
    snapshotReclaimer = std::make_unique<SnapshotReclaimer> (*this);

    // The build step that writes the LV2 description files must leave the user's folders alone.
    if (! isDescriptionBuildStep())
        mcpBridge = std::make_unique<halvern::McpPluginBridge> (createMcpBridgeConfig());

    // The update check is skipped in the description build step as well.
    if (! isDescriptionBuildStep())
        updateChecker.checkOnStartup();
}

halvern::McpPluginBridge::Config TessaryAudioProcessor::createMcpBridgeConfig()
{
    halvern::McpPluginBridge::Config config;
    // Exports the current project, or a fresh initial one when nothing is published yet, as a JSON
    // var.
    config.exportJson = [this] { return Tessary::ProjectCodec::toVar (*getProjectForReading()); };
    // Decodes into a throwaway project, so validation leaves the published state alone.
    config.validateJson = [] (const juce::var& json)
    {
        Tessary::Project scratch;
        return Tessary::ProjectCodec::fromVar (json, scratch);
    };
    // Bridge edits are undoable and take the same decode, validate and apply path as any other
    // portable project.
    config.applyJson = [this] (const juce::var& json) { return applyPortableProject (json, true); };
    // Describes one snapshot, so the name, the active Section and the count belong together.
    config.describe = [this]
    {
        const auto project = getProjectForReading();
        halvern::McpPluginBridge::Description description;
        description.product = "Tessary";
        description.pluginVersion = "1.3.6";
        description.displayName = "Tessary - " + project->identityName;
        description.instanceName = project->identityName;

        if (const auto* section = project->getActiveSection())
            description.activeSectionName = section->name;

        description.sectionCount = (int) project->sections.size();
        description.writable = true;
        return description;
    };
    config.onApplied = [this] (const juce::String&) { sendChangeMessage(); };
    // Published projects never change in place, so the snapshot itself names its content.
    config.projectIdentity = [this] { return std::shared_ptr<const void> (getProjectSnapshot()); };
    return config;
}

bool TessaryAudioProcessor::isDescriptionBuildStep()
{
    // Inside a plug-in the framework's "current executable" is the plug-in's own library, so the
    // process's program is asked of the system instead.
    static const auto inBuildStep = []
    {
        // readlink adds no terminator, so the length it returns bounds the string; one byte is
        // held back, and a failure (length -1) falls back to the short program name the C library
        // keeps.
        char path[4096] {};
        const auto length = ::readlink ("/proc/self/exe", path, sizeof (path) - 1);
        const auto program = length > 0 ? juce::File (juce::String::fromUTF8 (path, (int) length)).getFileName()
                                        : juce::String (program_invocation_short_name);
        // Only the exact program name juce_lv2_helper counts as the build step.
        return program == "juce_lv2_helper";
    }();

    // The lambda runs once per process; every later call returns its cached answer.
    return inBuildStep;
}

juce::VST3ClientExtensions* TessaryAudioProcessor::getVST3ClientExtensions()
{
    // The VST3 wrapper is given the telemetry host context as this processor's extensions; the
    // host name it learns feeds dawProvider.
    return &telemetryHostContext;
}

void TessaryAudioProcessor::setIHostApplication (Steinberg::FUnknown* host)
{
    telemetryHostContext.setIHostApplication (host);
}

TessaryAudioProcessor::~TessaryAudioProcessor()
{
    // First, while everything its callbacks reach still exists; it removes its instance folder.
    mcpBridge.reset();
    // The reclaimer and the history clearer go next; resetting the clearer detaches any clear
    // already queued from the undo manager.
    snapshotReclaimer.reset();
    historyClearer.reset();
}

juce::AudioProcessor::BusesProperties TessaryAudioProcessor::makeBusesProperties()
{
    // VST3 hosts expect an instrument to have an audio output; elsewhere the plug-in is MIDI only.
    BusesProperties buses;

    if (isLoadedWithAudioOutput())
        buses = buses.withOutput ("Output", juce::AudioChannelSet::stereo(), true);

    return buses;
}

juce::String TessaryAudioProcessor::generateInstanceName()
{
    // A fresh UUID as 32 upper-case hex digits without dashes; the name comes from its hash, so it
    // differs at random between instances.
    return friendlyNameForIdentifier (juce::Uuid().toDashedString().removeCharacters ("-").toUpperCase());
}

juce::String TessaryAudioProcessor::friendlyNameForIdentifier (const juce::String& hexIdentifier)
{
    // hash = hash × 31 + character code, wrapping modulo 2^32. For "A" (65, hex 41) the low four
    // bits, 1, pick "Blue" and the next four, 4, pick "Heron": "Blue Heron". The same identifier
    // always gives the same name.
    std::uint32_t hash = 0;

    for (auto p = hexIdentifier.getCharPointer(); ! p.isEmpty(); ++p)
        hash = hash * 31u + (std::uint32_t) *p;

    return juce::String (friendlyNameDescriptors[hash & 15]) + " " + friendlyNameAnimals[(hash >> 4) & 15];
}

juce::String TessaryAudioProcessor::withoutLegacyFriendlyNameHash (const juce::String& name)
{
    // Strips only a suffix of exactly four upper-case hex digits after a known descriptor and a
    // known animal: "Moss Owl 3F0A" becomes "Moss Owl", while "Moss Owl 3f0a" and "My Moss Owl
    // 3F0A" stay as they are.
    const auto firstSpace = name.indexOfChar (' ');
    const auto lastSpace = name.lastIndexOfChar (' ');

    if (firstSpace <= 0 || lastSpace <= firstSpace)
        return name;

    const auto descriptor = name.substring (0, firstSpace);
    const auto animal = name.substring (firstSpace + 1, lastSpace);
    const auto suffix = name.substring (lastSpace + 1);

    if (isOneOf (descriptor, friendlyNameDescriptors) && isOneOf (animal, friendlyNameAnimals)
        && suffix.length() == 4 && suffix.containsOnly ("0123456789ABCDEF"))
        return descriptor + " " + animal;

    return name;
}

//==============================================================================
const juce::String TessaryAudioProcessor::getName() const { return "Tessary"; }

double TessaryAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool TessaryAudioProcessor::acceptsMidi() const           { return true; }
bool TessaryAudioProcessor::producesMidi() const          { return true; }
// A MIDI effect exactly when there is no audio output bus; both follow the wrapper type.
bool TessaryAudioProcessor::isMidiEffect() const          { return ! isLoadedWithAudioOutput(); }

juce::AudioProcessorEditor* TessaryAudioProcessor::createEditor()
{
    return new TessaryAudioProcessorEditor (*this);
}

bool TessaryAudioProcessor::hasEditor() const { return true; }

int TessaryAudioProcessor::getNumPrograms()                              { return 1; }
int TessaryAudioProcessor::getCurrentProgram()                           { return 0; }
void TessaryAudioProcessor::setCurrentProgram (int)                      {}
const juce::String TessaryAudioProcessor::getProgramName (int)           { return {}; }
void TessaryAudioProcessor::changeProgramName (int, const juce::String&) {}

bool TessaryAudioProcessor::isBusesLayoutSupported (const BusesLayout&) const { return true; }

//==============================================================================
int TessaryAudioProcessor::getProjectSectionCount() const
{
    // 0 until the first publish.
    const auto project = currentProject.get();
    return project != nullptr ? (int) project->sections.size() : 0;
}

std::shared_ptr<const Tessary::Project> TessaryAudioProcessor::getProjectSnapshot() const
{
    return currentProject.get();
}

Tessary::Project TessaryAudioProcessor::getProjectCopy() const
{
    return *getProjectForReading();
}

std::shared_ptr<const Tessary::Project> TessaryAudioProcessor::getProjectForReading() const
{
    // Never returns null: before the first publish a fresh initial project is built on each call
    // and is not published.
    if (auto project = currentProject.get())
        return project;

    return std::make_shared<const Tessary::Project> (Tessary::PerformanceLibrary::makeInitialProject());
}

std::shared_ptr<const Tessary::Project> TessaryAudioProcessor::getEditBaseline() const
{
    // editBaseline is a plain shared_ptr written under this lock, so it is copied under the lock
    // too.
    const juce::ScopedLock writer (writerLock);
    return editBaseline;
}

void TessaryAudioProcessor::publish (std::shared_ptr<const Tessary::Project> project,
                                     std::shared_ptr<const Tessary::CompiledProject> compiled)
{
    // The project first, then its compiled form: a block never sees a compiled project newer
    // than the project it belongs to.
    // The preview chord is parsed here, off the audio thread, which only reads the result.
    auto preview = std::make_shared<const PreparedPreview> (PreparedPreview { Tessary::Harmony::resolvePreviewChord (*project),
                                                                              project.get(), ++publishCount });
    // The preview carries the address of its project and a count one above the last publish's; a
    // block trusts that count for the harmony cache only when the address equals the project it
    // pinned.
    currentProject.publish (std::move (project));
    compiledProject.publish (std::move (compiled));
    previewHarmony.publish (std::move (preview));
}

int TessaryAudioProcessor::getParameterStep (int sectionCount) const noexcept
{
    // -1 when there is no parameter; the callers in this file check for the parameter before
    // asking.
    if (sectionParameter == nullptr)
        return -1;

    return stepForValue (sectionParameter->getValue(), sectionCount);
}

void TessaryAudioProcessor::setParameterForProject (const Tessary::Project& project)
{
    if (sectionParameter == nullptr)
        return;

    // setActiveSectionIndex sets keepParameterOnAutoAdvance while the host has chosen
    // Auto-Advance, so the parameter stays there although the project loops a Section. With 4
    // Sections and active Section 2 in loop mode the value is 2 / 4 = 0.5.
    const auto count = (int) project.sections.size();
    const auto target = project.sectionPlaybackMode == Tessary::SectionPlaybackMode::advanceSections || keepParameterOnAutoAdvance
                            ? count
                            : project.activeSectionIndex;
    sectionParameter->setValue (valueForStep (target, count));
}

juce::Result TessaryAudioProcessor::applyProjectInternal (const Tessary::Project& project)
{
    // Path used by state restore: the snapshot has not been through ProjectCodec::validate, so it
    // goes through compile rather than compileValidated.
    return applyProjectInternal (std::make_shared<const Tessary::Project> (project), false);
}

juce::Result TessaryAudioProcessor::applyProjectInternal (std::shared_ptr<const Tessary::Project> snapshot, bool validated)
{
    // Re-entrant: callers that already hold the lock, such as setActiveSectionIndex and the undo
    // action run from commitReplacement, enter it again.
    const juce::ScopedLock writer (writerLock);
    const auto& project = *snapshot;

    std::shared_ptr<const Tessary::CompiledProject> compiled;

    // Reuses the compiled form from applyPreparedProject only for that exact snapshot pointer; any
    // other snapshot, even one with equal content, compiles again.
    if (validated && snapshot == precompiledProject && precompiled != nullptr)
    {
        compiled = precompiled;
    }
    else
    {
        const auto compileResult = validated ? Tessary::TimelineCompiler::compileValidated (project, compiled)
                                             : Tessary::TimelineCompiler::compile (project, compiled);

        // A failed compile returns before anything is published, so the current project, the
        // parameter and any pending Section request stay as they were.
        if (compileResult.failed())
            return compileResult;
    }

    auto sectionListChanged = true;
    auto musicallyEqual = false;

    if (const auto old = currentProject.get())
    {
        // The Section list counts as changed when the count differs or any name at the same index
        // differs, such as a renamed Section.
        sectionListChanged = old->sections.size() != project.sections.size();

        for (size_t i = 0; ! sectionListChanged && i < project.sections.size(); ++i)
            sectionListChanged = old->sections[i].name != project.sections[i].name;

        // Renaming the instance or a Section and choosing another Section change nothing that plays.
        musicallyEqual = Tessary::projectsEqual (*old, project, Tessary::ProjectComparison { true, true });
    }

    // A block reads the parameter's step against the project it pins. The Section request and the
    // parameter move right before the publish, side by side: a block that took the request before
    // the parameter moved would take the moved parameter for the host's own choice.
    if (pendingSectionRequest >= 0)
        requestedSectionIndex.store (std::exchange (pendingSectionRequest, -1));

    // setParameterForProject uses setValue, so the host is not told of the value here.
    setParameterForProject (*snapshot);
    publish (snapshot, compiled);

    // Any edit replaces host state that could not be read earlier.
    rejectedState.reset();

    if (sectionListChanged)
        updateHostDisplay (ChangeDetails().withParameterInfoChanged (true));

    // A musical change asks the next block to end tracked notes and resynchronise its Section, but
    // not while an advance-mode request is pending.
    if (! musicallyEqual && advanceModeRequest.load() < 0)
    {
        releaseNotesRequested.store (true);
        resyncRequested.store (true);
    }

    sendChangeMessage();
    return juce::Result::ok();
}

juce::Result TessaryAudioProcessor::replaceProject (const Tessary::Project& project, bool undoable)
{
    return replaceProjectSnapshot (std::make_shared<const Tessary::Project> (project), undoable);
}

const Tessary::ProjectTextSize& TessaryAudioProcessor::textSizeOf (const std::shared_ptr<const Tessary::Project>& project)
{
    // Measures only when a different snapshot is asked for, handing measureText the previous
    // measurement to reuse; the returned reference stays valid until the next measurement.
    if (project != measuredProject)
    {
        auto size = Tessary::ProjectCodec::measureText (*project, measuredProject.get(), &measuredSize);
        measuredProject = project;
        measuredSize = std::move (size);
    }

    return measuredSize;
}

juce::Result TessaryAudioProcessor::replaceProjectSnapshot (std::shared_ptr<const Tessary::Project> snapshot, bool undoable)
{
    const juce::ScopedLock writer (writerLock);
    auto before = currentProject.get();

    // Before anything is published the replaced project is a fresh initial one, used for the undo
    // step and the size.
    if (before == nullptr)
        before = std::make_shared<const Tessary::Project> (getProjectCopy());

    // Measured against the project it replaces: only the Patterns that differ are checked and
    // written out again.
    const auto beforeCharacters = textSizeOf (before).characters;
    Tessary::ProjectTextSize size;

    // Validation is relative to the last measured project; on failure nothing is published or
    // cached, and the result is returned as it is.
    if (const auto validation = Tessary::ProjectCodec::validate (*snapshot, measuredProject.get(), &measuredSize, size);
        validation.failed())
        return validation;

    // The new snapshot becomes the measured one, so the next edit is validated against it.
    measuredProject = snapshot;
    measuredSize = std::move (size);
    return commitReplacement (std::move (before), std::move (snapshot), beforeCharacters, undoable);
}

juce::Result TessaryAudioProcessor::commitReplacement (std::shared_ptr<const Tessary::Project> before,
                                                       std::shared_ptr<const Tessary::Project> snapshot,
                                                       size_t beforeCharacters, bool undoable)
{
    // Non-undoable edits apply directly and return the apply's own result.
    if (! undoable)
        return applyProjectInternal (std::move (snapshot), true);

    // The action applies either project through the validated path and is given the characters of
    // both projects together.
    auto action = std::make_unique<Tessary::ProjectChangeAction> (
        [this] (const std::shared_ptr<const Tessary::Project>& p) { return applyProjectInternal (p, true); },
        std::move (before),
        snapshot,
        beforeCharacters + measuredSize.characters);

    // perform runs the action at once; when it reports failure the undo manager keeps no step and
    // the caller gets this generic message instead of the compile's.
    if (! undoManager.perform (action.release(), "Edit Tessary project"))
        return juce::Result::fail ("Could not apply project edit");

    return juce::Result::ok();
}

juce::Result TessaryAudioProcessor::applyPortableProject (const juce::var& json, bool undoable)
{
    // A decode failure returns before the writer lock is taken.
    auto project = makeDefaultProject();
    const auto decoded = Tessary::ProjectCodec::fromVar (json, project);

    if (decoded.failed())
        return decoded;

    const auto result = replaceProject (project, undoable);

    // Only a successful replacement tells the host that non-parameter state changed.
    if (result.wasOk())
        updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));

    return result;
}

juce::Result TessaryAudioProcessor::preparePortableProject (const juce::var& json, PreparedProject& prepared) const
{
    // Does the costly work (decode, full validation without a previous measurement, compile)
    // outside the writer lock; being const, it changes nothing until applyPreparedProject.
    auto project = makeDefaultProject();

    if (const auto decoded = Tessary::ProjectCodec::fromVar (json, project); decoded.failed())
        return decoded;

    auto snapshot = std::make_shared<const Tessary::Project> (std::move (project));
    Tessary::ProjectTextSize size;

    if (const auto validation = Tessary::ProjectCodec::validate (*snapshot, nullptr, nullptr, size); validation.failed())
        return validation;

    std::shared_ptr<const Tessary::CompiledProject> compiled;

    if (const auto compileResult = Tessary::TimelineCompiler::compileValidated (*snapshot, compiled); compileResult.failed())
        return compileResult;

    prepared.project = std::move (snapshot);
    prepared.compiled = std::move (compiled);
    prepared.size = std::move (size);
    // Records which project was current and its size, so the apply can skip measuring when nothing
    // replaced it in between.
    prepared.current = currentProject.get();

    if (prepared.current != nullptr)
        prepared.currentCharacters = Tessary::ProjectCodec::measureText (*prepared.current).characters;

    return juce::Result::ok();
}

juce::Result TessaryAudioProcessor::applyPreparedProject (PreparedProject prepared, bool undoable)
{
    // A default or partly filled PreparedProject is refused before the lock is taken.
    if (prepared.project == nullptr || prepared.compiled == nullptr)
        return juce::Result::fail ("Could not apply project edit");

    auto result = juce::Result::ok();

    {
        const juce::ScopedLock writer (writerLock);
        auto before = currentProject.get();

        if (before == nullptr)
            before = std::make_shared<const Tessary::Project> (getProjectCopy());

        // Replaces whatever is current now; the undo step keeps that, also when it changed
        // while the project was being prepared.
        const auto beforeCharacters = before == prepared.current ? prepared.currentCharacters
                                                                 : textSizeOf (before).characters;
        const auto snapshot = prepared.project;
        // The prepared size is taken over as the new measurement, so no second validation runs.
        measuredProject = snapshot;
        measuredSize = std::move (prepared.size);
        // precompiled is set only around commitReplacement, where applyProjectInternal matches it
        // by pointer; clearing it afterwards keeps later applies from reusing it.
        precompiledProject = snapshot;
        precompiled = std::move (prepared.compiled);
        result = commitReplacement (std::move (before), snapshot, beforeCharacters, undoable);
        precompiledProject.reset();
        precompiled.reset();
    }

    if (result.wasOk())
        updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));

    return result;
}

juce::Result TessaryAudioProcessor::setActiveSectionIndex (int index, bool notifyHost)
{
    const juce::ScopedLock writer (writerLock);
    // Works on a copy under the writer lock; the lock is re-entrant, so the nested replaceProject
    // takes it again and writers using the same lock cannot publish in between.
    auto project = getProjectCopy();
    const auto count = (int) project.sections.size();

    // Out-of-range indices, and any index when the project has no Sections, fail without changing
    // anything.
    if (! juce::isPositiveAndBelow (index, count))
        return juce::Result::fail ("Section index is out of range");

    project.activeSectionIndex = index;

    // The request reaches the audio thread from the apply step, together with the parameter's
    // new value; a failed replace never stores it. While the host has chosen Auto-Advance the
    // host decides what plays: the Section only becomes the one shown, and the parameter stays.
    const auto hostChoseAutoAdvance = sectionParameter != nullptr && getParameterStep (count) >= count;

    if (! hostChoseAutoAdvance)
        pendingSectionRequest = index;

    // Read by setParameterForProject during the replace below.
    keepParameterOnAutoAdvance = hostChoseAutoAdvance;
    const auto result = replaceProject (project, false);
    // Both are reset whatever the result, so neither reaches a later apply.
    pendingSectionRequest = -1;
    keepParameterOnAutoAdvance = false;

    if (result.failed())
        return result;

    if (notifyHost)
        notifyActiveSectionToHost();

    return juce::Result::ok();
}

juce::Result TessaryAudioProcessor::replacePattern (const Tessary::Performance& pattern, int sectionIndex,
                                                    int patternIndex, bool undoable)
{
    juce::ignoreUnused (undoable);
    const juce::ScopedLock writer (writerLock);
    // The copy, the edit and the replace all happen under one hold of the writer lock.
    auto project = getProjectCopy();
    std::vector<Tessary::Performance>* sequence = nullptr;

    if (const auto located = findPatternSlot (project, sectionIndex, patternIndex, sequence); located.failed())
        return located;

    (*sequence)[(size_t) patternIndex] = pattern;
    return replaceProject (project, true);
}

juce::Result TessaryAudioProcessor::replacePatternChain (const std::vector<Tessary::Performance>& chain,
                                                         int sectionIndex, int patternIndex, bool undoable)
{
    juce::ignoreUnused (undoable);
    const juce::ScopedLock writer (writerLock);
    auto project = getProjectCopy();
    std::vector<Tessary::Performance>* slot = nullptr;

    if (const auto located = findPatternSlot (project, sectionIndex, patternIndex, slot); located.failed())
        return located;

    auto& sequence = *slot;

    if (chain.empty())
        return juce::Result::fail ("Pattern chain must contain at least one Pattern");

    // The chain replaces one Pattern: a Section of 5 Patterns split into 3 holds 7, while 15 split
    // into 3 would hold 17 and fails. Both this check and the empty-chain check run before the
    // sequence is touched.
    const auto total = (int) sequence.size() - 1 + (int) chain.size();

    if (total > 16)
        return juce::Result::fail ("Cannot split Pattern: the Section would contain " + juce::String (total)
                                   + " Patterns, above the limit of " + juce::String (16));

    // Erase then insert at the same index, so the chain takes the old Pattern's place in order.
    sequence.erase (sequence.begin() + patternIndex);
    sequence.insert (sequence.begin() + patternIndex, chain.begin(), chain.end());
    return replaceProject (project, true);
}

juce::Result TessaryAudioProcessor::writeProjectChanges()
{
    {
        const juce::ScopedLock writer (writerLock);
        // The current snapshot becomes the baseline that hasUnwrittenProjectChanges and the saved
        // state compare against.
        editBaseline = currentProject.get();
    }

    // Later edits start a new undo transaction instead of joining the one open before the write.
    undoManager.beginNewTransaction();
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
    sendChangeMessage();
    return juce::Result::ok();
}

bool TessaryAudioProcessor::hasUnwrittenProjectChanges() const
{
    // No baseline means nothing to compare, which counts as no changes.
    const auto baseline = getEditBaseline();

    if (baseline == nullptr)
        return false;

    // Compared as structures: the editor asks after every change, and texts of a large project
    // take long to write.
    const auto current = currentProject.get();

    // Same pointer means same content, since published projects never change in place.
    if (current == baseline)
        return false;

    const Tessary::ProjectComparison exceptActiveSection { true, false };

    if (current == nullptr)
        return ! Tessary::projectsEqual (*baseline, getProjectCopy(), exceptActiveSection);

    return ! Tessary::projectsEqual (*baseline, *current, exceptActiveSection);
}

void TessaryAudioProcessor::notifyActiveSectionToHost()
{
    const auto project = currentProject.get();

    if (sectionParameter == nullptr || project == nullptr)
        return;

    const auto count = (int) project->sections.size();

    // While the parameter stands on Auto-Advance the host's choice is kept and the host is not
    // told of the active Section.
    if (getParameterStep (count) >= count)
        return;

    sectionParameter->beginChangeGesture();
    sectionParameter->setValueNotifyingHost (valueForStep (project->activeSectionIndex, count));
    sectionParameter->endChangeGesture();
}

bool TessaryAudioProcessor::isAutoAdvanceParameterSelected() const
{
    if (sectionParameter == nullptr)
        return false;

    const auto count = getProjectSectionCount();
    return getParameterStep (count) >= count;
}

//==============================================================================
void TessaryAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock writer (writerLock);

    // State that could not be read is handed back byte for byte, so saving does not replace it
    // with the project in use.
    if (! rejectedState.isEmpty())
    {
        destData = rejectedState;
        return;
    }

    auto project = getProjectCopy();

    // A Section or Auto-Advance the host chose through the parameter lives only in the parameter
    // until the project is next applied; the saved project carries it, so the restore (which sets
    // the parameter from the project) gives the host its choice back.
    if (const auto count = (int) project.sections.size(); sectionParameter != nullptr && count > 0)
    {
        if (const auto step = getParameterStep (count); step >= count)
        {
            project.sectionPlaybackMode = Tessary::SectionPlaybackMode::advanceSections;
        }
        else
        {
            project.sectionPlaybackMode = Tessary::SectionPlaybackMode::loopSection;
            project.activeSectionIndex = step;
        }
    }

    auto state = Tessary::ProjectCodec::toVar (project);

    // The baseline is saved only while there are unwritten changes; the re-entrant lock lets
    // hasUnwrittenProjectChanges take it again.
    if (const auto baseline = editBaseline; baseline != nullptr && hasUnwrittenProjectChanges())
        if (auto* object = state.getDynamicObject())
            object->setProperty ("editBaseline", Tessary::ProjectCodec::toVar (*baseline));

    // Saved as one line of UTF-8 JSON; an empty text leaves the block empty.
    const auto text = Tessary::JsonFormatter::toString (state, Tessary::JsonFormatter::Spacing::singleLine);

    destData.reset();

    if (text.isNotEmpty())
        destData.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void TessaryAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Null or empty data changes nothing and is not kept as rejected state.
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const juce::ScopedLock writer (writerLock);
    // Keeps the raw bytes so getStateInformation returns them unchanged.
    const auto keepRejected = [this, data, sizeInBytes] { rejectedState.replaceAll (data, (size_t) sizeInBytes); };

    juce::var parsed;

    if (Tessary::JsonInputGuard::parse (data, (size_t) sizeInBytes, parsed, Tessary::JsonInputGuard::projectLimits (1, 2)).failed())
        return keepRejected();

    juce::var baselineJson;

    // The baseline is taken out before decoding, so the project decode never sees it.
    if (auto* object = parsed.getDynamicObject())
    {
        baselineJson = object->getProperty ("editBaseline");
        object->removeProperty ("editBaseline");
    }

    auto project = makeDefaultProject();

    if (Tessary::ProjectCodec::fromVar (parsed, project).failed())
        return keepRejected();

    // Friendly names with a four-digit hex suffix lose the suffix, in the project here and in the
    // baseline below.
    project.identityName = withoutLegacyFriendlyNameHash (project.identityName);

    // The unvalidated apply compiles the project; one that fails there is kept as rejected state
    // like unreadable JSON.
    if (applyProjectInternal (project).failed())
        return keepRejected();

    auto baseline = makeDefaultProject();

    // Without a readable baseline the restored project is its own baseline, so the restore shows
    // no unwritten changes.
    if (baselineJson.isVoid() || Tessary::ProjectCodec::fromVar (baselineJson, baseline).failed())
        baseline = project;

    baseline.identityName = withoutLegacyFriendlyNameHash (baseline.identityName);
    editBaseline = std::make_shared<const Tessary::Project> (std::move (baseline));
    rejectedState.reset();
    // Undo steps refer to projects the restore replaced; the clearer works from whatever thread
    // the host restores on.
    historyClearer->clear();

    // The apply step set the parameter without telling anyone, and the LV2 wrapper reports only
    // the changes its listener hears of (the VST3 one ignores them while it restores, and reads
    // every value afterwards): without this the LV2 host keeps the step it had before.
    if (sectionParameter != nullptr)
        sectionParameter->sendValueChangedMessageToListeners (sectionParameter->getValue());
}

//==============================================================================
void TessaryAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // Transport-derived state and the display start over and the scheduler is reset; with
    // wasPlaying false, the next playing block counts as the start of playback.
    telemetryClient.prepareForHostPlayback (sampleRate);
    lastBlockEndBeat = 0.0;
    wasPlaying = false;
    currentSampleRate = sampleRate;
    playingSectionIndex.store (-1);
    playingSectionProgress.store (0.0f);
    playingPatternIndex.store (-1);
    playingPatternBeat.store (0.0);
    playingPatternProgress.store (0.0f);
    scheduler.reset();
}

void TessaryAudioProcessor::releaseResources()
{
    scheduler.reset();
}

bool TessaryAudioProcessor::isSounding (const Tessary::Project& project) const noexcept
{
    // A scale pitch source sounds without input; any other source needs held notes or an armed
    // audition.
    return project.pitchSource == Tessary::PitchSourceMode::scale || heldNoteCount > 0 || auditionArmed.load();
}

void TessaryAudioProcessor::processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    // Any audio output is silence; the processor produces only MIDI.
    audio.clear();

    // Each pin holds its snapshot until Unpin's destructor runs on every return path, releasing
    // them in reverse order.
    const auto* project = currentProject.pinForAudio();
    const auto* compiled = compiledProject.pinForAudio();
    const auto* preview = previewHarmony.pinForAudio();

    struct Unpin
    {
        TessaryAudioProcessor& owner;
        ~Unpin()
        {
            owner.previewHarmony.unpinForAudio();
            owner.compiledProject.unpinForAudio();
            owner.currentProject.unpinForAudio();
        }
    } unpin { *this };

    // With nothing published or no compiled Section, the incoming MIDI is dropped, held notes are
    // not updated and no MIDI goes out.
    if (project == nullptr || compiled == nullptr || preview == nullptr || compiled->sections.empty())
    {
        midi.clear();
        return;
    }

    const auto numSamples = audio.getNumSamples();
    // Events go into a fixed array reused each block, so reading input allocates nothing.
    auto& numChordEvents = chordInputEventCount;
    numChordEvents = 0;

    for (const auto metadata : midi)
    {
        // Events beyond the array's capacity in one block are ignored.
        if (numChordEvents >= (int) chordInputEvents.size())
            break;

        // Read from the raw bytes: making a MidiMessage of a long system-exclusive event would
        // allocate, and a short event must not be read past its end.
        if (metadata.numBytes < 3)
            continue;

        const auto status = metadata.data[0];
        const auto type = status & 0xf0;
        const auto data1 = metadata.data[1] & 0x7f;
        const auto data2 = metadata.data[2] & 0x7f;
        ChordInputEvent event;

        // In MIDI terms: control changes 123 and 120 both clear the channel, a note-off or a
        // note-on with velocity 0 releases, any other note-on holds, and every other message is
        // ignored.
        if (type == 0xb0 && (data1 == 123 || data1 == 120))
            event.kind = ChordInputEvent::allNotesOff;
        else if (type == 0x80 || (type == 0x90 && data2 == 0))
            event.kind = ChordInputEvent::noteOff;
        else if (type == 0x90)
            event.kind = ChordInputEvent::noteOn;
        else
            continue;

        // Channels are stored 1..16; All Notes Off carries note 0, since it ends every note of its
        // channel.
        event.noteNumber = event.kind == ChordInputEvent::allNotesOff ? 0 : data1;
        event.channel = (status & 0x0f) + 1;
        // Positions are clamped into the block, so one reported past the end lands on the last
        // sample and a negative one on sample 0.
        event.samplePosition = juce::jlimit (0, juce::jmax (0, numSamples - 1), metadata.samplePosition);
        chordInputEvents[(size_t) numChordEvents++] = event;
    }

    // The input MIDI is consumed here; everything the block outputs from now on is generated.
    midi.clear();

    const auto channel = project->midiChannel;
    // exchange consumes each request once; a request set after this point waits for the next
    // block.
    const auto panic = panicRequested.exchange (false);
    const auto release = releaseNotesRequested.exchange (false);

    // Panic ends tracked notes, then sends controllers 123 and 120 at sample 0 on the project's
    // channel clamped to 1..16; a plain release only ends tracked notes.
    if (panic)
    {
        scheduler.releaseTrackedNotes (midi, channel, 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (juce::jlimit (1, 16, channel), 123, 0), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (juce::jlimit (1, 16, channel), 120, 0), 0);
    }
    else if (release)
    {
        scheduler.releaseTrackedNotes (midi, channel, 0);
    }

    // Read once per block; the block length and rate let a kept report move on for blocks without
    // one.
    const auto transport = hostTransport.read (getPlayHead(), numSamples, currentSampleRate);
    const auto isPlaying = transport.isPlaying;
    const auto bpm = transport.bpm;
    const auto hasPosition = transport.hasPosition;
    const auto blockStartBeat = transport.ppqPosition;

    telemetryClient.recordHostPlayback (numSamples, isPlaying);

    // One millisecond in samples, at least one: 48 at 48000 Hz. Chord-input events within this
    // window of a group's first event are applied together.
    const auto window = currentSampleRate > 1.0 ? juce::jmax (1, (int) std::lround (currentSampleRate * 0.001)) : 1;

    if (! isPlaying)
        processStoppedBlock (*project, *compiled, window, midi);
    else
        processPlayingBlock (*project, *compiled, *preview, window, numSamples, bpm, hasPosition, blockStartBeat, midi);
}

//==============================================================================
int TessaryAudioProcessor::findGroupEnd (int first, int window) const noexcept
{
    // Events come in time order, so the group is its first event plus every following one at most
    // window samples later; with window 48 and a first event at sample 10, events up to sample 58
    // join. Returns one past the group's last index.
    const auto limit = chordInputEvents[(size_t) first].samplePosition + window;
    auto last = first + 1;

    while (last < chordInputEventCount && chordInputEvents[(size_t) last].samplePosition <= limit)
        ++last;

    return last;
}

void TessaryAudioProcessor::applyChordInputEventGroup (int first, int last) noexcept
{
    auto changed = false;

    // A note leaves the sorted held list only when no channel holds it any more; the tail moves
    // down one place to close the gap.
    const auto removeIfReleasedEverywhere = [this, &changed] (int note)
    {
        if (heldChordState.isHeldOnAnyChannel (note))
            return;

        for (int i = 0; i < heldNoteCount; ++i)
        {
            if (heldNotes[(size_t) i] == note)
            {
                std::move (heldNotes.begin() + i + 1, heldNotes.begin() + heldNoteCount, heldNotes.begin() + i);
                --heldNoteCount;
                changed = true;
                return;
            }
        }
    };

    // Within one group the order is fixed: all clears, then releases, then new notes, whatever
    // order they arrived in, so a chord re-struck inside one window ends held.
    for (int i = first; i < last; ++i)
    {
        const auto& event = chordInputEvents[(size_t) i];

        if (event.kind != ChordInputEvent::allNotesOff)
            continue;

        for (int note = 0; note < 128; ++note)
        {
            if (heldChordState.isHeld (event.channel, note))
            {
                heldChordState.setHeld (event.channel, note, false);
                removeIfReleasedEverywhere (note);
            }
        }
    }

    for (int i = first; i < last; ++i)
    {
        const auto& event = chordInputEvents[(size_t) i];

        if (event.kind == ChordInputEvent::noteOff && heldChordState.isHeld (event.channel, event.noteNumber))
        {
            heldChordState.setHeld (event.channel, event.noteNumber, false);
            removeIfReleasedEverywhere (event.noteNumber);
        }
    }

    for (int i = first; i < last; ++i)
    {
        const auto& event = chordInputEvents[(size_t) i];

        // A repeated note-on on a channel that already holds the note is ignored.
        if (event.kind != ChordInputEvent::noteOn || heldChordState.isHeld (event.channel, event.noteNumber))
            continue;

        const auto heldElsewhere = heldChordState.isHeldOnAnyChannel (event.noteNumber);
        heldChordState.setHeld (event.channel, event.noteNumber, true);

        // A note held on another channel is already in the list; when the list is full the channel
        // state still records the note but the list does not.
        if (heldElsewhere || heldNoteCount >= (int) heldNotes.size())
            continue;

        // Insertion keeps the list sorted ascending: {48, 64} with 55 becomes {48, 55, 64}.
        auto position = heldNoteCount;

        while (position > 0 && heldNotes[(size_t) position - 1] > event.noteNumber)
        {
            heldNotes[(size_t) position] = heldNotes[(size_t) position - 1];
            --position;
        }

        heldNotes[(size_t) position] = event.noteNumber;
        ++heldNoteCount;
        changed = true;
    }

    // The display atomics are written only when the list actually changed.
    if (changed)
        updateHeldNoteDisplay();
}

void TessaryAudioProcessor::updateHeldNoteDisplay() noexcept
{
    // One bit per pitch class: notes 48, 52 and 55 set bits 0, 4 and 7, mask 145. The lowest pitch
    // class comes from heldNotes[0], the lowest note, since the list is sorted.
    std::uint16_t mask = 0;

    for (int i = 0; i < heldNoteCount; ++i)
        mask = (std::uint16_t) (mask | (1u << (heldNotes[(size_t) i] % 12)));

    heldPitchClassMask.store (mask);
    lowestHeldPitchClass.store (heldNoteCount > 0 ? heldNotes[0] % 12 : 0);
}

//==============================================================================
void TessaryAudioProcessor::processStoppedBlock (const Tessary::Project& project,
                                                 const Tessary::CompiledProject& compiled,
                                                 int window, juce::MidiBuffer& midi) noexcept
{
    // While stopped, chord input only changes what is held; nothing is scheduled.
    for (int first = 0; first < chordInputEventCount;)
    {
        const auto last = findGroupEnd (first, window);
        applyChordInputEventGroup (first, last);
        first = last;
    }

    // Notes still tracked from playback end once, in the first stopped block.
    if (wasPlaying)
        scheduler.releaseTrackedNotes (midi, project.midiChannel, 0);

    wasPlaying = false;

    const auto count = (int) compiled.sections.size();
    const auto active = project.activeSectionIndex;
    // Each stopped block rebuilds the Section state from the project, so queued Sections and
    // pending Section requests do not outlive a stop.
    currentSectionIndex = juce::jlimit (0, count - 1, active);
    queuedSectionIndex = -1;
    advanceAtSectionEnd = project.sectionPlaybackMode == Tessary::SectionPlaybackMode::advanceSections;
    requestedSectionIndex.store (-1);
    lastParameterStep = sectionParameter != nullptr ? getParameterStep ((int) project.sections.size()) : active;

    publishStoppedDisplay();
    // A host that gives no position then starts counting beats from 0.
    lastBlockEndBeat = 0.0;
}

void TessaryAudioProcessor::publishStoppedDisplay() noexcept
{
    playbackActive.store (false);
    playingSectionIndex.store (-1);
    playingSectionProgress.store (0.0f);
    playingPatternIndex.store (-1);
    playingPatternBeat.store (0.0);
    playingPatternProgress.store (0.0f);
}

void TessaryAudioProcessor::restartSection (int sectionIndex, int step, bool autoSelected,
                                            double blockStartBeat, int count) noexcept
{
    currentSectionIndex = juce::jlimit (0, count - 1, sectionIndex);
    lastParameterStep = step;
    queuedSectionIndex = -1;
    // Auto-Advance chosen by the parameter makes the Section move on at its end; otherwise it
    // repeats unless another Section is queued.
    advanceAtSectionEnd = autoSelected;
    sectionStartBeat = blockStartBeat;
    requestedSectionIndex.store (-1);
}

void TessaryAudioProcessor::applyRequests (int step, int count, double blockStartBeat, int channel,
                                           juce::MidiBuffer& midi) noexcept
{
    // Both requests are consumed whatever happens below.
    const auto advance = advanceModeRequest.exchange (-1);
    const auto requested = requestedSectionIndex.exchange (-1);

    // Priority: an advance-mode request (with any Section request queued beside it), then a
    // Section request alone, then a moved parameter. Requests wait for the current Section to end;
    // a parameter moved to a Section jumps there at once and ends tracked notes.
    if (advance >= 0)
    {
        advanceAtSectionEnd = advance != 0;
        lastParameterStep = step;

        if (requested >= 0)
            queuedSectionIndex = juce::jmin (requested, count - 1);
    }
    else if (requested >= 0)
    {
        queuedSectionIndex = juce::jmin (requested, count - 1);
        lastParameterStep = step;
    }
    else if (step != lastParameterStep)
    {
        // Moving the parameter to Auto-Advance keeps the playing Section and only makes it advance
        // at its end.
        if (step >= count)
        {
            advanceAtSectionEnd = true;
        }
        else
        {
            currentSectionIndex = juce::jlimit (0, count - 1, step);
            advanceAtSectionEnd = false;
            queuedSectionIndex = -1;
            sectionStartBeat = blockStartBeat;
            scheduler.releaseTrackedNotes (midi, channel, 0);
        }

        lastParameterStep = step;
    }
}

int TessaryAudioProcessor::nextSectionIndex (int count) noexcept
{
    // A queued Section wins, then advancing, else the current Section plays again; with 3
    // Sections, advancing from Section 2, the third, wraps to 0.
    if (queuedSectionIndex >= 0)
    {
        const auto next = juce::jmin (queuedSectionIndex, count - 1);
        queuedSectionIndex = -1;
        return next;
    }

    if (advanceAtSectionEnd)
        return (juce::jmin (currentSectionIndex, count - 1) + 1) % count;

    return currentSectionIndex;
}

void TessaryAudioProcessor::walkSectionEnds (const Tessary::CompiledProject& compiled, double blockStartBeat,
                                             int channel, juce::MidiBuffer& midi) noexcept
{
    const auto count = (int) compiled.sections.size();
    auto crossedAnEnd = false;

    while (currentSectionIndex >= 0)
    {
        const auto length = juce::jmax (compiled.sections[(size_t) currentSectionIndex].lengthBeats, 0.0001);

        // Catches up every Section whose end lies at or before the block start, so several short
        // Sections can be passed in one call; a 4-beat Section starting at beat 8 with a block at
        // beat 12 moves on, and the next Section starts at 12.
        if (! (sectionStartBeat + length <= blockStartBeat))
            break;

        sectionStartBeat += length;
        currentSectionIndex = nextSectionIndex (count);
        crossedAnEnd = true;
    }

    // A pass that ended on the block boundary ends its notes here, as one ending inside a block
    // does, also when the same Section loops: the next pass restarts the scheduler's beats at 0,
    // where notes still held from the end of the last pass would never come due.
    if (crossedAnEnd)
        scheduler.releaseTrackedNotes (midi, channel, 0);
}

bool TessaryAudioProcessor::mapPosition (const Tessary::Project& project, const Tessary::CompiledProject& compiled,
                                         bool resetting, int step, double blockStartBeat,
                                         juce::MidiBuffer& midi) noexcept
{
    // Treats the Sections as one cycle of their total length and places the host's beat in it.
    // Lengths 8, 4, 4 (total 16) and block beat 45: 45 mod 16 = 13, inside the third Section (12
    // to 16), which therefore started at beat 44.
    const auto count = (int) compiled.sections.size();
    auto total = 0.0;
    auto lengthsFinite = true;

    for (const auto& timeline : compiled.sections)
    {
        const auto length = juce::jmax (timeline.lengthBeats, 0.0001);
        lengthsFinite = lengthsFinite && std::isfinite (length);
        total += length;
    }

    // Non-finite beats or lengths and an empty or zero total cannot be placed; the caller then
    // falls back.
    if (! std::isfinite (blockStartBeat) || ! lengthsFinite || ! std::isfinite (total) || ! (total > 0.0) || count == 0)
        return false;

    auto position = std::fmod (blockStartBeat, total);

    // fmod keeps the sign of a negative beat; adding the total maps beat -3 with total 16 to 13.
    if (position < 0.0)
        position += total;

    // The last Section is the fallback for a position that rounding puts at or past every running
    // end.
    auto sectionIndex = count - 1;
    auto sectionStart = 0.0;
    auto runningEnd = 0.0;

    for (int i = 0; i < count; ++i)
    {
        const auto length = juce::jmax (compiled.sections[(size_t) i].lengthBeats, 0.0001);

        if (runningEnd + length > position)
        {
            sectionIndex = i;
            sectionStart = runningEnd;
            break;
        }

        runningEnd += length;

        if (i == count - 1)
            sectionStart = runningEnd - length;
    }

    const auto newStart = blockStartBeat - position + sectionStart;
    const auto differs = sectionIndex != currentSectionIndex || std::abs (sectionStartBeat - newStart) > 1e-9;

    // A reset ends and forgets every note; without one, notes end only when the mapped Section
    // differs or its start moved by more than 1e-9 beat.
    if (resetting)
        resetSchedulerReleasingNotes (project.midiChannel, midi);
    else if (differs)
        scheduler.releaseTrackedNotes (midi, project.midiChannel, 0);

    // The host's position decides the Section, so queued Sections and pending requests are
    // dropped.
    queuedSectionIndex = -1;
    advanceAtSectionEnd = true;
    lastParameterStep = step;
    sectionStartBeat = newStart;
    currentSectionIndex = juce::jmin (sectionIndex, count - 1);
    requestedSectionIndex.store (-1);
    advanceModeRequest.store (-1);
    return true;
}

void TessaryAudioProcessor::resetSchedulerReleasingNotes (int channel, juce::MidiBuffer& midi) noexcept
{
    // A reset forgets what sounds; end it first so nothing hangs on the instrument.
    if (scheduler.hasSoundingNotes())
        scheduler.releaseTrackedNotes (midi, channel, 0);

    scheduler.reset();
}

void TessaryAudioProcessor::processPlayingBlock (const Tessary::Project& project,
                                                 const Tessary::CompiledProject& compiled,
                                                 const PreparedPreview& preview,
                                                 int window, int numSamples, double bpm,
                                                 bool hasPosition, double blockStartBeat,
                                                 juce::MidiBuffer& midi) noexcept
{
    const auto channel = project.midiChannel;
    // At 120 bpm and 48000 Hz this is 1/24000 beat per sample, so a 512-sample block spans about
    // 0.0213 beat.
    const auto beatsPerSample = bpm / (juce::jmax (1.0, currentSampleRate) * 60.0);
    // Without a host position the block continues from where the last one ended.
    const auto P = hasPosition ? blockStartBeat : lastBlockEndBeat;
    const auto E = P + numSamples * beatsPerSample;
    const auto count = (int) compiled.sections.size();
    const auto projectSectionCount = (int) project.sections.size();
    const auto step = sectionParameter != nullptr ? getParameterStep (projectSectionCount) : project.activeSectionIndex;
    const auto autoSelected = step >= count;
    // The block start counts as a jump when it lies more than twice the block's length in beats
    // (at least 0.01 beat) from the last block's end; for the 512-sample example that is about
    // 0.0427 beat.
    const auto tolerance = juce::jmax (0.01, 2.0 * (E - P));
    const auto activeIndex = project.activeSectionIndex;

    // A Section index kept from earlier blocks may point past a smaller, newer compiled project.
    if (currentSectionIndex >= count)
        currentSectionIndex = count - 1;

    enum class Then { walk, skipWalk };
    auto then = Then::walk;

    const auto restartFromStep = [&] (int section)
    {
        restartSection (section, step, autoSelected, P, count);
    };

    // Under Auto-Advance the Section follows the host's beat; when that cannot be mapped, a reset
    // restarts at the active Section, and otherwise pending requests apply as usual.
    const auto positionMapOrFallback = [&] (bool resetting)
    {
        if (mapPosition (project, compiled, resetting, step, P, midi))
        {
            then = Then::skipWalk;
            return;
        }

        if (resetting)
        {
            resetSchedulerReleasingNotes (channel, midi);
            restartFromStep (activeIndex);
        }
        else
        {
            applyRequests (step, count, P, channel, midi);
        }
    };

    if (! wasPlaying)
    {
        // Starting playback establishes the Section afresh: a resync left pending from before
        // (construction, or a change while stopped) must not restart it again one block later.
        resyncRequested.store (false);

        // Playback starts: Auto-Advance with a position maps to the host's beat; otherwise the
        // scheduler starts fresh at the parameter's Section, or at the active one when the
        // parameter is on Auto-Advance.
        if (hasPosition && autoSelected)
        {
            positionMapOrFallback (true);
        }
        else
        {
            scheduler.reset();
            restartFromStep (step < count ? step : activeIndex);
        }
    }
    else if (hasPosition)
    {
        // A relocation: Auto-Advance remaps with a reset, while a chosen Section restarts from its
        // beginning with notes ended.
        if (std::abs (P - lastBlockEndBeat) > tolerance)
        {
            if (autoSelected)
            {
                positionMapOrFallback (true);
            }
            else
            {
                resetSchedulerReleasingNotes (channel, midi);
                restartFromStep (step);
            }
        }
        else
        {
            // Under Auto-Advance every block with a position is mapped to the host's beat,
            // resetting only on a resync from an apply; a chosen Section restarts on a resync, and
            // otherwise requests and parameter moves apply.
            const auto resync = resyncRequested.exchange (false);

            if (autoSelected)
            {
                positionMapOrFallback (resync);
            }
            else if (resync)
            {
                resetSchedulerReleasingNotes (channel, midi);
                restartFromStep (step);
            }
            else
            {
                applyRequests (step, count, P, channel, midi);
            }
        }
    }
    else
    {
        // Without a position no relocation can be seen; only a resync or requests act.
        if (resyncRequested.exchange (false))
        {
            resetSchedulerReleasingNotes (channel, midi);
            restartFromStep (step < count ? step : activeIndex);
        }
        else
        {
            applyRequests (step, count, P, channel, midi);
        }
    }

    // mapPosition already placed the Section at the block start; otherwise any Section ends passed
    // before it are walked now.
    if (then == Then::walk)
        walkSectionEnds (compiled, P, channel, midi);

    wasPlaying = true;

    const auto numChordEvents = chordInputEventCount;
    // Beats into the current Section at the block start; pieces after the first restart it at 0.
    auto beatInSection = P - sectionStartBeat;
    auto pieceStart = 0;
    auto nextGroup = 0;
    Tessary::Harmony::RuntimeHarmony racedHarmony;

    // Every piece but the last ends a Section inside the block; Sections are at least 0.0001 beat
    // long, so each piece advances, and the bound only guards against the unforeseen.
    for (int piece = 0; piece <= numSamples + 1; ++piece)
    {
        const auto& timeline = compiled.sections[(size_t) currentSectionIndex];
        const auto sectionLength = juce::jmax (timeline.lengthBeats, 0.0001);
        const auto sectionEnd = sectionStartBeat + sectionLength;
        // A piece ends at the first sample at or past the Section's end. With the end 0.01 beat
        // after P at 1/24000 beat per sample, 0.01 × 24000 = 240, so samples 0 to 239 play here
        // and the next Section starts at sample 240; the 1e-9 keeps rounding error from adding a
        // sample.
        const auto pieceEnd = E - 1e-9 > sectionEnd
                                  ? juce::jlimit (0, numSamples, (int) std::ceil ((sectionEnd - P) / beatsPerSample - 1e-9))
                                  : numSamples;

        const auto playSubBlock = [&] (int a, int b)
        {
            // Sample offsets count from the piece's start, since beatInSection belongs to that
            // piece.
            const auto startBeat = beatInSection + (a - pieceStart) * beatsPerSample;
            // The end never runs past the Section's own length, so the scheduler sees nothing
            // beyond it.
            const auto endBeat = juce::jmin (startBeat + (b - a) * beatsPerSample, timeline.lengthBeats);
            // Resolved again only when the held notes, the project or the audition state changed.
            // A block that raced a publish may pin a preview of another project: its number then
            // says nothing about this one, so the harmony is resolved without being kept.
            const auto audition = auditionArmed.load();
            const auto* harmony = &racedHarmony;

            // Only when the pinned preview belongs to this project is the cached harmony used;
            // otherwise the harmony is resolved into a local and not cached.
            if (preview.project == &project)
                harmony = &harmonyCache.resolve (project, preview.publishNumber, heldNotes, heldNoteCount,
                                                 audition, preview.harmony);
            else
                racedHarmony = Tessary::Harmony::resolvePitchSource (project, heldNotes, heldNoteCount,
                                                                     audition, preview.harmony);

            scheduler.processBlock (timeline, startBeat, endBeat, b - a, *harmony, midi, a);
        };

        auto t = pieceStart;

        // Each chord-input group inside the piece splits it: what sounds plays up to the group's
        // sample, then the group changes the held notes.
        while (nextGroup < numChordEvents && chordInputEvents[(size_t) nextGroup].samplePosition < pieceEnd)
        {
            const auto u = chordInputEvents[(size_t) nextGroup].samplePosition;
            const auto last = findGroupEnd (nextGroup, window);

            // Sub-blocks play only while something sounds; silent spans are skipped.
            if (u > t && isSounding (project))
                playSubBlock (t, u);

            if (isSounding (project))
            {
                applyChordInputEventGroup (nextGroup, last);

                // A group that leaves nothing sounding ends tracked notes at its own sample.
                if (! isSounding (project))
                    scheduler.releaseTrackedNotes (midi, channel, u);
            }
            else
            {
                applyChordInputEventGroup (nextGroup, last);
            }

            nextGroup = last;
            t = juce::jmax (t, u);
        }

        if (t < pieceEnd && isSounding (project))
            playSubBlock (t, pieceEnd);

        // The last piece reaches the block's end; any earlier piece ended at a Section end inside
        // the block.
        if (pieceEnd >= numSamples)
            break;

        // At a Section end inside the block, notes end at that sample and the next Section starts
        // there, its start beat derived from the sample.
        scheduler.releaseTrackedNotes (midi, channel, pieceEnd);
        currentSectionIndex = nextSectionIndex (count);
        sectionStartBeat = P + pieceEnd * beatsPerSample;
        beatInSection = 0.0;
        pieceStart = pieceEnd;
    }

    // Groups that lie past the last piece (none in practice) still change what is held.
    for (; nextGroup < numChordEvents;)
    {
        const auto last = findGroupEnd (nextGroup, window);
        applyChordInputEventGroup (nextGroup, last);
        nextGroup = last;
    }

    // The next block without a host position starts here.
    lastBlockEndBeat = E;
    publishPlayingDisplay (project, E, isSounding (project));
}

void TessaryAudioProcessor::publishPlayingDisplay (const Tessary::Project& project, double blockEndBeat,
                                                   bool sounding) noexcept
{
    playbackActive.store (sounding);
    playingSectionIndex.store (currentSectionIndex);

    auto sectionProgress = 0.0f;
    auto patternIndex = -1;
    auto patternBeat = 0.0;
    auto patternProgress = 0.0f;

    if (juce::isPositiveAndBelow (currentSectionIndex, (int) project.sections.size()))
    {
        const auto& section = project.sections[(size_t) currentSectionIndex];
        const auto elapsed = juce::jmax (blockEndBeat - sectionStartBeat, 0.0);
        auto chainLength = 0.0;

        for (const auto& pattern : section.sequence)
            chainLength += pattern.repeatCount * pattern.lengthBeats;

        // The display reads the editable project, not the compiled one: a Section repeated 2 times
        // with Patterns of 4 beats × 1 and 2 beats × 3 has a chain of 10 beats and a length of 20.
        const auto sectionLength = section.repeatCount * chainLength;

        if (sectionLength > 0.0 && std::isfinite (elapsed) && ! section.sequence.empty())
        {
            // Elapsed beats wrap at the Section length, so a looping Section shows its place in
            // the current loop.
            const auto pos = std::fmod (elapsed, sectionLength);
            const auto passChain = sectionLength / section.repeatCount;
            // Start of the current pass: with the example, elapsed 16 gives a pass start of 10.
            // Pattern 0 covers 10 to 14 and Pattern 1 covers 14 to 20, so the index is 1 and its
            // beat is fmod (2, 2) = 0, the start of its second repeat.
            auto start = pos - std::fmod (pos, passChain);
            patternIndex = (int) section.sequence.size() - 1;

            for (size_t i = 0; i < section.sequence.size(); ++i)
            {
                const auto span = section.sequence[i].repeatCount * section.sequence[i].lengthBeats;

                if (start + span > pos || i + 1 == section.sequence.size())
                {
                    patternIndex = (int) i;
                    break;
                }

                start += span;
            }

            const auto& pattern = section.sequence[(size_t) patternIndex];
            // fmod folds a Pattern's repeats onto one length: beat 3 of a 2-beat Pattern shows as
            // beat 1.
            patternBeat = pattern.lengthBeats > 0.0 ? std::fmod (juce::jmax (pos - start, 0.0), pattern.lengthBeats) : 0.0;
            sectionProgress = (float) juce::jlimit (0.0, 1.0, pos / sectionLength);
            patternProgress = pattern.lengthBeats > 0.0 ? (float) juce::jlimit (0.0, 1.0, patternBeat / pattern.lengthBeats) : 0.0f;
        }
    }

    playingSectionProgress.store (sectionProgress);
    playingPatternIndex.store (patternIndex);
    playingPatternBeat.store (patternBeat);
    playingPatternProgress.store (patternProgress);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The framework's factory for the plug-in; the wrapper takes ownership of the returned
    // processor.
    return new TessaryAudioProcessor();
}
