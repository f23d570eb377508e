#include "PopupMenuPlacement.h"

namespace halvern
{

namespace
{

constexpr int editorInset = 4;

/** Free rows beside the target that a menu needs; with fewer it may use the whole area. */
constexpr int minimumMenuSpace = 48;

PopupMenuPlacement::Host* findHost (juce::Component& target)
{
    for (auto* level = &target; level != nullptr; level = level->getParentComponent())
        for (auto* child : level->getChildren())
            if (auto* host = dynamic_cast<PopupMenuPlacement::Host*> (child))
                return host;

    return nullptr;
}

/** The part of the Host, in its parent's coordinates, that the framework lets a child menu use:
    the Host's screen bounds shrunk by the menu border and cut to the display's usable area.
    The framework drops a target area outside that part and then opens the menu at the part's
    corner, so the target strip has to stay inside it. */
juce::Rectangle<int> getMenuArea (PopupMenuPlacement::Host& host, const juce::PopupMenu::Options& options,
                                  juce::Point<int> targetScreenCentre)
{
    const auto border = juce::jmax (0, host.getLookAndFeel().getPopupMenuBorderSizeWithOptions (options));
    auto screenArea = host.getScreenBounds().reduced (border);

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (targetScreenCentre))
        screenArea = screenArea.getIntersection (display->safeAreaInsets.subtractedFrom (display->totalArea));

    return host.getLocalArea (nullptr, screenArea) + host.getPosition();
}

/** Moves the strip into the area, keeping as much of its extent as fits. */
juce::Rectangle<int> keepStripInside (juce::Rectangle<int> strip, juce::Rectangle<int> area)
{
    if (area.isEmpty())
        return strip;

    const auto row = juce::jlimit (area.getY(), area.getBottom() - 1, strip.getY());
    auto left = juce::jmax (strip.getX(), area.getX());
    auto right = juce::jmin (strip.getRight(), area.getRight());

    if (right <= left)
    {
        left = juce::jlimit (area.getX(), area.getRight() - 1, strip.getX());
        right = left + 1;
    }

    return { left, row, right - left, 1 };
}

} // namespace

PopupMenuPlacement::Host::~Host() = default;

juce::PopupMenu::Options PopupMenuPlacement::placeWithinEditor (juce::PopupMenu::Options options)
{
    auto* target = options.getTargetComponent();

    if (target == nullptr)
        return options;

    auto* host = findHost (*target);

    if (host == nullptr)
        return options;

    auto* editor = host->getParentComponent();
    const auto bounds = editor->getLocalBounds();
    const juce::Rectangle<int> area (bounds.getX() + editorInset,
                                     bounds.getY() + editorInset,
                                     juce::jmax (0, bounds.getWidth() - 2 * editorInset),
                                     juce::jmax (0, bounds.getHeight() - 2 * editorInset));

    const auto targetArea = editor->getLocalArea (nullptr, options.getTargetScreenArea());
    const auto x = juce::jlimit (area.getX(), area.getX() + juce::jmax (0, area.getWidth() - targetArea.getWidth()), targetArea.getX());
    const auto y = juce::jlimit (area.getY(), area.getY() + juce::jmax (0, area.getHeight() - targetArea.getHeight()), targetArea.getY());
    const auto targetWidth = juce::jmin (targetArea.getWidth(), area.getWidth());
    const auto targetHeight = juce::jmin (targetArea.getHeight(), area.getHeight());

    const auto downwards = area.getY() + area.getHeight() / 2 >= y + targetHeight / 2;
    int anchorRow = 0;

    if (downwards)
    {
        const auto top = y + targetHeight;
        const auto space = area.getBottom() - top;
        host->setBounds (space >= minimumMenuSpace ? juce::Rectangle<int> (area.getX(), top, area.getWidth(), space) : area);
        anchorRow = top;
    }
    else
    {
        const auto space = y - area.getY();
        host->setBounds (space >= minimumMenuSpace ? juce::Rectangle<int> (area.getX(), area.getY(), area.getWidth(), space) : area);
        anchorRow = y - 1;
    }

    host->toFront (false);

    auto strip = juce::Rectangle<int> (x, anchorRow, juce::jmax (1, targetWidth), 1);
    strip = keepStripInside (strip, getMenuArea (*host, options, editor->localPointToGlobal (strip.getCentre())));

    return options.withParentComponent (host)
                  .withTargetScreenArea (editor->localAreaToGlobal (strip))
                  .withPreferredPopupDirection (downwards ? juce::PopupMenu::Options::PopupDirection::downwards
                                                          : juce::PopupMenu::Options::PopupDirection::upwards)
                  .withItemThatMustBeVisible (0);
}

template class PopupMenuPlacement::LookAndFeel<juce::LookAndFeel_V4>;

} // namespace halvern
