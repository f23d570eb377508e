/*
 * Collects a loaded plug-in's description, bus layouts, MIDI abilities and parameters into a
 * PluginIdentity, then renders them as "key: value" lines. `read` is the only entry point that
 * fills the struct: it copies description fields, then calls `readBuses` once per direction and
 * `readParameter` once per parameter. `toText` depends on what `readParameter` stored: step
 * counts, automatable flags and the optional per-step texts decide how each parameter line looks.
 */
#include "PluginIdentity.h"

namespace TessaryHost
{
namespace
{

// Value texts are listed only for parameters a user could step through by hand.
constexpr int maxStepsWithTexts = 128;

std::vector<PluginIdentity::Bus> readBuses (juce::AudioProcessor& processor, bool isInput)
{
    std::vector<PluginIdentity::Bus> buses;

    // Bus indices with no bus object are skipped, so a vector position need not equal the
    // processor's bus index.
    for (int i = 0; i < processor.getBusCount (isInput); ++i)
    {
        if (auto* bus = processor.getBus (isInput, i))
        {
            // The last enabled layout is used so a disabled bus still reports the channel set it
            // would have.
            const auto layout = bus->getLastEnabledLayout();
            buses.push_back ({ bus->getName(), layout.getDescription(), layout.size(), bus->isEnabled() });
        }
    }

    return buses;
}

PluginIdentity::Parameter readParameter (juce::AudioProcessorParameter& parameter)
{
    PluginIdentity::Parameter result;
    result.index = parameter.getParameterIndex();

    // Only hosted parameters carry an ID; for any other parameter `id` stays an empty string.
    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
        result.id = hosted->getParameterID();

    result.name = parameter.getName (256);
    result.numSteps = parameter.getNumSteps();
    result.discrete = parameter.isDiscrete();
    result.automatable = parameter.isAutomatable();
    result.value = parameter.getValue();
    result.valueText = parameter.getText (result.value, 256);

    const auto steps = result.numSteps;

    // Each step's text is taken at an evenly spaced normalised value; with 5 steps the values are
    // 0, 0.25, 0.5, 0.75 and 1. One step or more than 128 steps gives no list, which also avoids
    // dividing by zero at steps - 1.
    if (result.automatable && steps >= 2 && steps <= maxStepsWithTexts)
        for (int step = 0; step < steps; ++step)
            result.valueTexts.add (parameter.getText ((float) step / (float) (steps - 1), 256));

    return result;
}

juce::String describeBuses (const std::vector<PluginIdentity::Bus>& buses)
{
    // An empty list prints "none" rather than an empty value.
    if (buses.empty())
        return "none";

    juce::StringArray items;

    for (const auto& bus : buses)
        items.add ("\"" + bus.name + "\" " + bus.channelSet + " (" + juce::String (bus.numChannels) + " channels"
                   + (bus.enabled ? "" : ", disabled") + ")");

    return items.joinIntoString ("; ");
}

juce::String yesNo (bool value)
{
    return value ? "yes" : "no";
}

} // namespace

PluginIdentity PluginIdentity::read (juce::AudioPluginInstance& instance, const juce::PluginDescription& description)
{
    PluginIdentity identity;
    identity.name = description.name;
    identity.manufacturer = description.manufacturerName;
    identity.version = description.version;
    identity.category = description.category;
    identity.format = description.pluginFormatName;
    identity.fileOrIdentifier = description.fileOrIdentifier;
    identity.identifierString = description.createIdentifierString();
    identity.isInstrument = description.isInstrument;
    identity.uniqueId = description.uniqueId;
    identity.deprecatedUid = description.deprecatedUid;

    identity.inputBuses = readBuses (instance, true);
    identity.outputBuses = readBuses (instance, false);
    identity.acceptsMidi = instance.acceptsMidi();
    identity.producesMidi = instance.producesMidi();
    identity.isMidiEffect = instance.isMidiEffect();
    identity.hasEditor = instance.hasEditor();

    for (auto* parameter : instance.getParameters())
        identity.parameters.push_back (readParameter (*parameter));

    return identity;
}

juce::String PluginIdentity::toText() const
{
    juce::String text;
    const auto line = [&text] (const juce::String& key, const juce::String& value) { text << key << ": " << value << '\n'; };

    line ("name", name);
    line ("manufacturer", manufacturer);
    line ("version", version);
    line ("category", category);
    line ("format", format);
    line ("file or identifier", fileOrIdentifier);
    line ("identifier string", identifierString);
    line ("is instrument", yesNo (isInstrument));
    // The ID is shown as hex padded to eight digits, so 255 prints as "000000ff".
    line ("unique id", juce::String::toHexString (uniqueId).paddedLeft ('0', 8));
    line ("deprecated uid", juce::String::toHexString (deprecatedUid).paddedLeft ('0', 8));
    line ("input buses", describeBuses (inputBuses));
    line ("output buses", describeBuses (outputBuses));
    line ("accepts midi", yesNo (acceptsMidi));
    line ("produces midi", yesNo (producesMidi));
    line ("is midi effect", yesNo (isMidiEffect));
    line ("has editor", yesNo (hasEditor));

    int hidden = 0;

    for (const auto& parameter : parameters)
    {
        // Non-automatable parameters get no line; they are only counted in the total written after
        // the loop.
        if (! parameter.automatable)
        {
            ++hidden;
            continue;
        }

        // A count above 128 prints as "continuous" unless the parameter is discrete, in which case
        // the real number is kept.
        auto description = "id \"" + parameter.id + "\", name \"" + parameter.name + "\", steps "
                           + (parameter.discrete || parameter.numSteps <= maxStepsWithTexts ? juce::String (parameter.numSteps)
                                                                                            : juce::String ("continuous"))
                           + ", value " + juce::String (parameter.value) + " \"" + parameter.valueText + "\"";

        if (! parameter.valueTexts.isEmpty())
            description << ", texts \"" << parameter.valueTexts.joinIntoString ("\" \"") << "\"";

        line ("parameter " + juce::String (parameter.index), description);
    }

    line ("non-automatable parameters", juce::String (hidden));
    return text;
}

} // namespace TessaryHost
