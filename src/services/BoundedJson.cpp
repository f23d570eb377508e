#include "services/BoundedJson.h"

#include "core/JsonInputGuard.h"

#include <vector>

namespace halvern::BoundedJson
{
namespace
{
/** The framework writes a character beyond U+FFFF as two escaped UTF-16 halves but its parser
    reads each half as a character of its own; joining the halves again gives back the text. */
juce::String joinSurrogatePairs (const juce::String& text)
{
    bool hasSurrogate = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty() && ! hasSurrogate;)
    {
        const auto c = p.getAndAdvance();
        hasSurrogate = c >= 0xd800 && c <= 0xdfff;
    }

    if (! hasSurrogate)
        return text;

    // Gathered as code points and made into a string once: appending to a string one character
    // at a time copies it every time.
    std::vector<juce::juce_wchar> joined;
    joined.reserve ((size_t) text.length() + 1);

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();

        if (c >= 0xd800 && c <= 0xdbff && ! p.isEmpty())
        {
            auto next = p;
            const auto low = next.getAndAdvance();

            if (low >= 0xdc00 && low <= 0xdfff)
            {
                c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                p = next;
            }
        }

        joined.push_back (c);
    }

    joined.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<juce::CharPointer_UTF32::CharType*> (joined.data())));
}

juce::var joinSurrogatePairs (const juce::var& value)
{
    if (value.isString())
        return joinSurrogatePairs (value.toString());

    if (auto* array = value.getArray())
    {
        juce::Array<juce::var> joined;

        for (auto& element : *array)
            joined.add (joinSurrogatePairs (element));

        return joined;
    }

    if (auto* object = value.getDynamicObject())
    {
        // Copied whole and changed in place: setting the properties one by one would look each
        // name up among all the earlier ones.
        auto* joined = new juce::DynamicObject (*object);
        juce::var result (joined);
        auto& properties = joined->getProperties();
        auto namesChange = false;

        for (int i = 0; i < properties.size(); ++i)
        {
            *properties.getVarPointerAt (i) = joinSurrogatePairs (*properties.getVarPointerAt (i));
            const auto name = properties.getName (i).toString();
            namesChange = namesChange || joinSurrogatePairs (name) != name;
        }

        if (! namesChange)
            return result;

        // Names themselves cannot change in place; two that differ only in how a character was
        // written become one, the later value in the earlier place.
        auto* renamed = new juce::DynamicObject();

        for (int i = 0; i < properties.size(); ++i)
            renamed->setProperty (joinSurrogatePairs (properties.getName (i).toString()), *properties.getVarPointerAt (i));

        return renamed;
    }

    return value;
}
} // namespace

juce::var parseObject (const juce::String& text)
{
    juce::var parsed;

    if (Tessary::JsonInputGuard::parse (text, parsed, { maximumBytes, maximumNesting }).failed()
        || parsed.getDynamicObject() == nullptr)
        return {};

    return joinSurrogatePairs (parsed);
}

} // namespace halvern::BoundedJson
