#include "services/BoundedJson.h"

#include "core/JsonInputGuard.h"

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

    juce::String joined;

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

        joined += juce::String::charToString (c);
    }

    return joined;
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
        auto* joined = new juce::DynamicObject();

        for (auto& property : object->getProperties())
            joined->setProperty (joinSurrogatePairs (property.name.toString()), joinSurrogatePairs (property.value));

        return joined;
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
