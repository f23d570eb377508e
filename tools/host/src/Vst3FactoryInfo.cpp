/*
 * Loads a VST3 module's shared library directly and reads its factory and class descriptions
 * through the SDK interfaces, then renders them as text. `read` resolves the library inside the
 * bundle, calls ModuleEntry, takes the factory, queries IPluginFactory2 to list the classes and
 * calls ModuleExit last. Every factory reference sits in a FactoryReference held inside an inner
 * scope, so all of them are released before ModuleExit runs. After ModuleEntry succeeds, failures
 * are stored in `outcome` rather than returned, so the module is always exited.
 */
#include "Vst3FactoryInfo.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <cstring>

namespace TessaryHost
{
namespace
{

using ModuleEntryFunction = bool (*) (void*);
using ModuleExitFunction = bool (*)();
using GetFactoryFunction = Steinberg::IPluginFactory* (PLUGIN_API*) ();

// The SDK's fixed char arrays need not be null-terminated; strnlen stops at the array size so
// reading never runs past it.
template <size_t size>
juce::String fromFixed (const Steinberg::char8 (&text)[size])
{
    return juce::String::fromUTF8 (text, (int) strnlen (text, size));
}

juce::File findModuleLibrary (const juce::File& bundle)
{
    const auto name = bundle.getFileNameWithoutExtension() + ".so";

    for (const auto& folder : bundle.getChildFile ("Contents").findChildFiles (juce::File::findDirectories, false, "*-linux"))
        if (folder.getChildFile (name).existsAsFile())
            return folder.getChildFile (name);

    return {};
}

/** Holds one reference to the factory and releases it before the module is left. */
struct FactoryReference
{
    Steinberg::IPluginFactory* factory = nullptr;
    // Releasing in the destructor drops the reference on every exit path from the scope that owns
    // it.
    ~FactoryReference() { if (factory != nullptr) factory->release(); }
};

} // namespace

juce::String Vst3FactoryInfo::ClassInfo::classIdAsHex() const
{
    // A group size of 0 puts no separators between bytes, so the 16 ID bytes become 32 upper-case
    // hex digits.
    return juce::String::toHexString (classId.getData(), (int) classId.getSize(), 0).toUpperCase();
}

juce::Result Vst3FactoryInfo::read (const juce::File& bundle, Vst3FactoryInfo& result)
{
    // The result is reset first, so a failure never leaves fields from an earlier call.
    result = {};
    result.library = findModuleLibrary (bundle);

    if (result.library == juce::File())
        return juce::Result::fail ("No VST3 module library in " + bundle.getFullPathName());

    juce::DynamicLibrary library;

    if (! library.open (result.library.getFullPathName()))
        return juce::Result::fail ("Cannot open " + result.library.getFullPathName());

    auto moduleEntry = reinterpret_cast<ModuleEntryFunction> (library.getFunction ("ModuleEntry"));
    auto moduleExit = reinterpret_cast<ModuleExitFunction> (library.getFunction ("ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactoryFunction> (library.getFunction ("GetPluginFactory"));

    if (moduleEntry == nullptr || moduleExit == nullptr || getFactory == nullptr)
        return juce::Result::fail ("The module does not export ModuleEntry, ModuleExit and GetPluginFactory");

    // Returning here without ModuleExit is consistent, because the module was never entered; the
    // DynamicLibrary destructor closes it.
    if (! moduleEntry (library.getNativeHandle()))
        return juce::Result::fail ("ModuleEntry failed");

    auto outcome = juce::Result::ok();

    {
        // This scope ends before moduleExit, so both factory references are released while the
        // module is still entered.
        FactoryReference factory { getFactory() };

        if (factory.factory == nullptr)
        {
            outcome = juce::Result::fail ("GetPluginFactory returned no factory");
        }
        else
        {
            Steinberg::PFactoryInfo factoryInfo;

            // If factory info fails, vendor, url and email stay empty and this is not treated as a
            // failure.
            if (factory.factory->getFactoryInfo (&factoryInfo) == Steinberg::kResultOk)
            {
                result.vendor = fromFixed (factoryInfo.vendor);
                result.url = fromFixed (factoryInfo.url);
                result.email = fromFixed (factoryInfo.email);
                result.flags = factoryInfo.flags;
            }

            FactoryReference factory2;

            if (factory.factory->queryInterface (Steinberg::IPluginFactory2::iid, (void**) &factory2.factory) != Steinberg::kResultOk
                || factory2.factory == nullptr)
            {
                // Cleared so the destructor never calls release on a pointer the failed query may
                // have left.
                factory2.factory = nullptr;
                outcome = juce::Result::fail ("The factory does not implement IPluginFactory2");
            }
            else
            {
                auto* withClassInfo2 = static_cast<Steinberg::IPluginFactory2*> (factory2.factory);

                for (Steinberg::int32 i = 0; i < withClassInfo2->countClasses(); ++i)
                {
                    Steinberg::PClassInfo2 info;

                    if (withClassInfo2->getClassInfo2 (i, &info) != Steinberg::kResultOk)
                    {
                        outcome = juce::Result::fail ("getClassInfo2 failed for class " + juce::String (i));
                        // Classes read before the failing one stay in `result.classes` alongside
                        // the failure.
                        break;
                    }

                    ClassInfo classInfo;
                    classInfo.classId.append (info.cid, sizeof (info.cid));
                    classInfo.category = fromFixed (info.category);
                    classInfo.name = fromFixed (info.name);
                    classInfo.subCategories = fromFixed (info.subCategories);
                    classInfo.vendor = fromFixed (info.vendor);
                    classInfo.version = fromFixed (info.version);
                    classInfo.sdkVersion = fromFixed (info.sdkVersion);
                    classInfo.cardinality = info.cardinality;
                    classInfo.classFlags = info.classFlags;
                    result.classes.push_back (std::move (classInfo));
                }
            }
        }
    }

    // Reached on every path after a successful ModuleEntry; the Result that is returned is
    // whatever the steps above stored.
    moduleExit();
    return outcome;
}

juce::String Vst3FactoryInfo::toText() const
{
    juce::String text;
    text << "vst3 library: " << library.getFullPathName() << '\n'
         << "vst3 factory vendor: " << vendor << '\n'
         << "vst3 factory url: " << url << '\n'
         << "vst3 factory email: " << email << '\n';

    for (size_t i = 0; i < classes.size(); ++i)
    {
        const auto& c = classes[i];
        text << "vst3 class " << (int) i << ": name \"" << c.name << "\", category \"" << c.category
             << "\", sub-categories \"" << c.subCategories << "\", vendor \"" << c.vendor
             << "\", version \"" << c.version << "\", sdk \"" << c.sdkVersion
             << "\", id " << c.classIdAsHex() << '\n';
    }

    return text;
}

} // namespace TessaryHost
