/*
 * Looks up one LV2 plug-in with lilv and gathers what its description files say: URI, bundle,
 * name, author, rdf:type classes, the doap revision of a release and the classes of its UIs. read
 * builds a fresh lilv world limited to the given search path, loads it and queries it. toText
 * turns the gathered fields into one labelled line each. lilv objects are held in unique_ptrs
 * whose deleters call the matching free function, so every return path releases them.
 */
#include "Lv2BundleInfo.h"

#include <lilv/lilv.h>

#include <memory>

namespace TessaryHost
{
namespace
{

constexpr auto rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
constexpr auto doapRelease = "http://usefulinc.com/ns/doap#release";
constexpr auto doapRevision = "http://usefulinc.com/ns/doap#revision";

// Each deleter hands its owned lilv object back to the matching free function.
struct WorldDeleter { void operator() (LilvWorld* world) const { lilv_world_free (world); } };
struct NodeDeleter { void operator() (LilvNode* node) const { lilv_node_free (node); } };
struct NodesDeleter { void operator() (LilvNodes* nodes) const { lilv_nodes_free (nodes); } };
struct UisDeleter { void operator() (LilvUIs* uis) const { lilv_uis_free (uis); } };

using World = std::unique_ptr<LilvWorld, WorldDeleter>;
using Node = std::unique_ptr<LilvNode, NodeDeleter>;
using Nodes = std::unique_ptr<LilvNodes, NodesDeleter>;

// A null node becomes an empty string.
juce::String toString (const LilvNode* node)
{
    return node != nullptr ? juce::String::fromUTF8 (lilv_node_as_string (node)) : juce::String();
}

juce::StringArray toStrings (const LilvNodes* nodes)
{
    juce::StringArray result;

    LILV_FOREACH (nodes, i, nodes)
        result.add (toString (lilv_nodes_get (nodes, i)));

    return result;
}

} // namespace

juce::Result Lv2BundleInfo::read (const juce::String& pluginUri, const juce::FileSearchPath& searchPath, Lv2BundleInfo& result)
{
    // The fields are cleared first, so after a failure the result holds no values from an earlier
    // call.
    result = {};

    World world { lilv_world_new() };
    // FileSearchPath joins folders with ";" while LV2_PATH lists them with ":", hence the
    // replacement.
    const auto pathList = searchPath.toString().replaceCharacter (';', ':');
    // Nodes are declared after world, so they are destroyed before it.
    const Node path { lilv_new_string (world.get(), pathList.toRawUTF8()) };
    lilv_world_set_option (world.get(), LILV_OPTION_LV2_PATH, path.get());
    lilv_world_load_all (world.get());

    const Node uri { lilv_new_uri (world.get(), pluginUri.toRawUTF8()) };

    if (uri == nullptr)
        return juce::Result::fail ("Not a URI: " + pluginUri);

    // The plug-in object belongs to the world's collection and is not freed here.
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), uri.get());

    if (plugin == nullptr)
        return juce::Result::fail ("No LV2 plug-in " + pluginUri + " in " + pathList);

    result.uri = toString (lilv_plugin_get_uri (plugin));
    result.bundle = toString (lilv_plugin_get_bundle_uri (plugin));

    // lilv_plugin_get_name and lilv_plugin_get_author_name return new nodes, so they are wrapped
    // to be freed; a missing one leaves its field empty.
    if (const Node name { lilv_plugin_get_name (plugin) }; name != nullptr)
        result.name = toString (name.get());

    if (const Node maintainer { lilv_plugin_get_author_name (plugin) }; maintainer != nullptr)
        result.maintainer = toString (maintainer.get());

    const Node type { lilv_new_uri (world.get(), rdfType) };
    const Node release { lilv_new_uri (world.get(), doapRelease) };
    const Node revision { lilv_new_uri (world.get(), doapRevision) };

    // Every rdf:type of the plug-in is kept, so the list can hold several classes.
    if (const Nodes classes { lilv_world_find_nodes (world.get(), uri.get(), type.get(), nullptr) }; classes != nullptr)
        result.classes = toStrings (classes.get());

    // Releases are tried in lilv's order and the first with a revision wins; if none has one,
    // revision stays empty.
    if (const Nodes releases { lilv_world_find_nodes (world.get(), uri.get(), release.get(), nullptr) }; releases != nullptr)
    {
        LILV_FOREACH (nodes, i, releases.get())
        {
            if (const Node value { lilv_world_get (world.get(), lilv_nodes_get (releases.get(), i), revision.get(), nullptr) };
                value != nullptr)
            {
                result.revision = toString (value.get());
                break;
            }
        }
    }

    if (const std::unique_ptr<LilvUIs, UisDeleter> uis { lilv_plugin_get_uis (plugin) }; uis != nullptr)
    {
        LILV_FOREACH (uis, i, uis.get())
        {
            // The UI's classes are owned by the UI and are not freed here; the classes of all UIs
            // go into one list.
            const auto* classes = lilv_ui_get_classes (lilv_uis_get (uis.get(), i));
            result.uiClasses.addArray (toStrings (classes));
        }
    }

    return juce::Result::ok();
}

juce::String Lv2BundleInfo::toText() const
{
    juce::String text;
    // Every field gets a line even when it is empty; lists are joined with single spaces.
    text << "lv2 uri: " << uri << '\n'
         << "lv2 bundle: " << bundle << '\n'
         << "lv2 name: " << name << '\n'
         << "lv2 maintainer: " << maintainer << '\n'
         << "lv2 revision: " << revision << '\n'
         << "lv2 classes: " << classes.joinIntoString (" ") << '\n'
         << "lv2 ui classes: " << uiClasses.joinIntoString (" ") << '\n';
    return text;
}

} // namespace TessaryHost
