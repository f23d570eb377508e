/*
 * Checks how PopupMenuPlacement::placeWithinEditor turns a menu's options into a placement inside
 * the editor. It sizes a Host component on the side of the target where the menu will open,
 * anchors the menu to a one-row strip beside the target, and makes the Host the menu's parent.
 * Most tests build a PlacementFixture, set the target's bounds, and compare the Host's bounds and
 * the returned options with expected values. Other tests cover a Host found through the target's
 * ancestors, options without a target, a scaled content area and the combo-box LookAndFeel
 * wrapper. The last test shows real menus and measures where they land inside the editor's
 * popupHost.
 */
#include "kit/PopupMenuPlacement.h"

#include "ScalableTestEditor.h"
#include "services/ScopedTemporaryHome.h"

#include <gtest/gtest.h>

namespace
{

using halvern::PopupMenuPlacement;
using halvern::testing::ScalableTestEditor;
using halvern::testing::ScopedOnDesktop;
using Direction = juce::PopupMenu::Options::PopupDirection;

/** An 800 x 600 editor at the screen origin with a Host and one target control. */
struct PlacementFixture
{
    PlacementFixture()
    {
        editor.setBounds (0, 0, 800, 600);
        // The Host lets clicks reach the components beneath it but still passes them to its
        // children, which is where the shown menu ends up.
        host.setInterceptsMouseClicks (false, true);
        // Keeps the Host above the target and its other siblings; the second test checks that the
        // Host still ends up last even when another child is also always on top.
        host.setAlwaysOnTop (true);
        editor.addAndMakeVisible (host);
        editor.addAndMakeVisible (target);
    }

    // Moves the target before placing, because placeWithinEditor reads the target's current
    // position in the editor to size the Host.
    juce::PopupMenu::Options place (juce::Rectangle<int> targetBounds)
    {
        target.setBounds (targetBounds);
        return PopupMenuPlacement::placeWithinEditor (juce::PopupMenu::Options().withTargetComponent (&target));
    }

    juce::Component editor;
    // Declared after editor, so it is destroyed before the editor and leaves its parent while that
    // parent still exists.
    PopupMenuPlacement::Host host;
    juce::Component target;
};

// One row of the table: the target's bounds in the editor, plus the Host bounds, menu direction
// and target strip that placeWithinEditor is expected to produce.
struct PlacementCase
{
    const char* name;
    juce::Rectangle<int> target;
    juce::Rectangle<int> host;
    Direction direction;
    // The one-row area the menu is anchored to, in screen coordinates; these equal editor
    // coordinates here because the editor sits at the screen origin.
    juce::Rectangle<int> strip;
};

// The inset area is (4, 4, 792, 592), its middle row 300. The strip lies on the first row below
// (or the last above) the control, moved inside the Host by the 2-pixel menu border.
const PlacementCase placementCases[] = {
    { "near the top",            { 100, 20, 120, 24 },   { 4, 44, 792, 552 }, Direction::downwards, { 100, 46, 120, 1 } },
    { "near the bottom",         { 300, 540, 80, 30 },   { 4, 4, 792, 536 },  Direction::upwards,   { 300, 537, 80, 1 } },
    { "centred on the middle",   { 200, 290, 100, 20 },  { 4, 310, 792, 286 }, Direction::downwards, { 200, 312, 100, 1 } },
    { "just below the middle",   { 200, 291, 100, 20 },  { 4, 4, 792, 287 },  Direction::upwards,   { 200, 288, 100, 1 } },
    { "47 rows left below",      { 100, 10, 100, 539 },  { 4, 4, 792, 592 },  Direction::downwards, { 100, 549, 100, 1 } },
    { "48 rows left below",      { 100, 10, 100, 538 },  { 4, 548, 792, 48 }, Direction::downwards, { 100, 550, 100, 1 } },
    { "little room above",       { 100, 40, 100, 550 },  { 4, 4, 792, 592 },  Direction::upwards,   { 100, 39, 100, 1 } },
    { "wider than the editor",   { -50, 100, 1000, 30 }, { 4, 130, 792, 466 }, Direction::downwards, { 6, 132, 788, 1 } },
    { "past the right edge",     { 750, 100, 100, 30 },  { 4, 130, 792, 466 }, Direction::downwards, { 696, 132, 98, 1 } },
    { "taller than the editor",  { 100, -10, 50, 700 },  { 4, 4, 792, 592 },  Direction::downwards, { 100, 593, 50, 1 } },
};

// For example, "near the top" has a target that ends at row 44, so the Host runs from row 44 to
// the inset's bottom at 596 (height 552) and the strip sits on row 44 + 2 = 46. With 47 rows below
// the target, the Host instead covers the whole inset area and the strip stays on row 549. With 48
// rows, the Host starts at row 548 and the strip sits on row 550. A target wider than the editor
// has its strip cut to columns 6 to 794.
TEST (PopupMenuPlacement, SizesTheHostBesideTheTargetAndAnchorsTheMenuThere)
{
    for (const auto& c : placementCases)
    {
        SCOPED_TRACE (c.name);
        // A fresh fixture for each case, so a Host sized by an earlier case cannot affect the next
        // one.
        PlacementFixture fixture;

        const auto options = fixture.place (c.target);

        EXPECT_EQ (fixture.host.getBounds(), c.host);
        EXPECT_EQ (options.getPreferredPopupDirection(), c.direction);
        EXPECT_EQ (options.getTargetScreenArea(), c.strip);
        EXPECT_EQ (options.getParentComponent(), &fixture.host);
        EXPECT_EQ (options.getTargetComponent(), &fixture.target);
        // A placed menu comes back with 0 as its item that must be visible; the next test shows
        // that this also overrides a caller's value of 3.
        EXPECT_EQ (options.getItemThatMustBeVisible(), 0);
    }
}

TEST (PopupMenuPlacement, KeepsTheCallersOtherSettingsAndBringsTheHostToTheFront)
{
    PlacementFixture fixture;
    juce::Component laterOverlay;
    laterOverlay.setAlwaysOnTop (true);
    fixture.editor.addAndMakeVisible (laterOverlay);
    fixture.target.setBounds (100, 20, 120, 24);

    const auto options = PopupMenuPlacement::placeWithinEditor (juce::PopupMenu::Options()
                                                                    .withTargetComponent (&fixture.target)
                                                                    .withMinimumWidth (150)
                                                                    .withMaximumNumColumns (1)
                                                                    .withStandardItemHeight (30)
                                                                    .withInitiallySelectedItem (3)
                                                                    .withItemThatMustBeVisible (3));

    EXPECT_EQ (options.getMinimumWidth(), 150);
    EXPECT_EQ (options.getMaximumNumColumns(), 1);
    EXPECT_EQ (options.getStandardItemHeight(), 30);
    EXPECT_EQ (options.getInitiallySelectedItemId(), 3);
    EXPECT_EQ (options.getItemThatMustBeVisible(), 0);
    // The Host is moved to the end of the editor's children, in front of laterOverlay, even though
    // that overlay was added later and is also always on top.
    EXPECT_EQ (fixture.editor.getChildren().getLast(), &fixture.host);
}

TEST (PopupMenuPlacement, FindsTheHostOnlyAmongTheDirectChildrenOfTheTargetsAncestors)
{
    PlacementFixture fixture;
    juce::Component panel, subPanel, deepTarget;
    fixture.editor.addAndMakeVisible (panel);
    panel.setBounds (200, 300, 400, 200);
    panel.addAndMakeVisible (subPanel);
    subPanel.setBounds (10, 10, 300, 150);
    subPanel.addAndMakeVisible (deepTarget);
    deepTarget.setBounds (20, 100, 80, 20);

    // The control sits at (230, 410) in the editor: below the middle, so the menu goes up.
    const auto nested = PopupMenuPlacement::placeWithinEditor (juce::PopupMenu::Options().withTargetComponent (&deepTarget));
    EXPECT_EQ (nested.getParentComponent(), &fixture.host);
    // The Host ends at the nested control's top row: 4 + 406 = 410.
    EXPECT_EQ (fixture.host.getBounds(), juce::Rectangle<int> (4, 4, 792, 406));

    // A Host inside a sibling panel is never found: the options and that Host stay untouched.
    juce::Component editor, siblingPanel, target;
    PopupMenuPlacement::Host buriedHost;
    editor.setBounds (0, 0, 800, 600);
    editor.addAndMakeVisible (siblingPanel);
    siblingPanel.addAndMakeVisible (buriedHost);
    buriedHost.setBounds (1, 2, 3, 4);
    editor.addAndMakeVisible (target);
    target.setBounds (100, 100, 50, 20);

    // This target is a direct child of editor, but neither editor nor any other ancestor of the
    // target has a Host as a direct child, so placement finds none.
    const auto untouched = PopupMenuPlacement::placeWithinEditor (juce::PopupMenu::Options().withTargetComponent (&target)
                                                                                          .withItemThatMustBeVisible (7));
    EXPECT_EQ (untouched.getParentComponent(), nullptr);
    // Left untouched, the strip is still the whole target area that withTargetComponent set.
    EXPECT_EQ (untouched.getTargetScreenArea(), target.getScreenBounds());
    EXPECT_EQ (untouched.getItemThatMustBeVisible(), 7);
    EXPECT_EQ (buriedHost.getBounds(), juce::Rectangle<int> (1, 2, 3, 4));
}

// Without a target component there is nothing to place beside, so the screen area, the item to
// keep visible and the Host's bounds all stay as they were set.
TEST (PopupMenuPlacement, LeavesOptionsWithoutTargetUnchanged)
{
    PlacementFixture fixture;
    fixture.host.setBounds (1, 2, 3, 4);

    const auto options = PopupMenuPlacement::placeWithinEditor (juce::PopupMenu::Options()
                                                                    .withTargetScreenArea ({ 10, 20, 30, 40 })
                                                                    .withItemThatMustBeVisible (5));

    EXPECT_EQ (options.getParentComponent(), nullptr);
    EXPECT_EQ (options.getTargetScreenArea(), juce::Rectangle<int> (10, 20, 30, 40));
    EXPECT_EQ (options.getItemThatMustBeVisible(), 5);
    EXPECT_EQ (fixture.host.getBounds(), juce::Rectangle<int> (1, 2, 3, 4));
}

TEST (PopupMenuPlacement, WorksInTheCoordinatesOfAScaledContentArea)
{
    // The Host in content drawn at twice its size: the areas are the content's logical pixels.
    juce::Component editor, content, target;
    PopupMenuPlacement::Host host;
    editor.setBounds (0, 0, 800, 600);
    editor.addAndMakeVisible (content);
    content.setBounds (0, 0, 400, 300);
    content.setTransform (juce::AffineTransform::scale (2.0f));
    content.addAndMakeVisible (host);
    content.addAndMakeVisible (target);
    target.setBounds (50, 20, 60, 12);

    const auto options = PopupMenuPlacement::placeWithinEditor (juce::PopupMenu::Options().withTargetComponent (&target));

    // In the content's own units the inset area is (4, 4, 392, 292); the target ends at row 32, so
    // the Host runs from 32 to 296, a height of 264.
    EXPECT_EQ (host.getBounds(), juce::Rectangle<int> (4, 32, 392, 264));
    const auto strip = options.getTargetScreenArea();
    EXPECT_TRUE (host.getScreenBounds().reduced (2).contains (strip)) << strip.toString();
    // The strip's x and width are the target's 50 and 60, doubled by the content's scale.
    EXPECT_EQ (strip.getX(), 100);
    EXPECT_EQ (strip.getWidth(), 120);
    // A strip two logical rows below the target's logical bottom of 32 lies at screen row 68,
    // which is 4 below the target's screen bottom of 64; that is the bound checked here.
    EXPECT_LE (strip.getY() - target.getScreenBounds().getBottom(), 4);
}

TEST (PopupMenuPlacement, ComboBoxPopupsOfTheLookAndFeelArePlaced)
{
    PlacementFixture fixture;
    // The wrapper routes getOptionsForComboBoxPopupMenu through the placement while keeping
    // LookAndFeel_V4's other settings, such as the selected id and a minimum width equal to the
    // label's 140.
    PopupMenuPlacement::LookAndFeel<juce::LookAndFeel_V4> lookAndFeel;
    juce::ComboBox box;
    juce::Label label;
    box.addItem ("One", 1);
    box.addItem ("Two", 2);
    box.setSelectedId (2, juce::dontSendNotification);
    fixture.editor.addAndMakeVisible (box);
    box.setBounds (500, 500, 140, 26);
    label.setSize (140, 26);

    const auto options = lookAndFeel.getOptionsForComboBoxPopupMenu (box, label);

    EXPECT_EQ (options.getParentComponent(), &fixture.host);
    EXPECT_EQ (options.getTargetComponent(), &box);
    EXPECT_EQ (options.getPreferredPopupDirection(), Direction::upwards);
    EXPECT_EQ (options.getItemThatMustBeVisible(), 0);
    EXPECT_EQ (options.getInitiallySelectedItemId(), 2);
    EXPECT_EQ (options.getMinimumWidth(), 140);
    // The box's top row is 500 and its middle at 513 lies below the middle row 300, so the menu
    // opens upwards and the Host spans rows 4 to 500.
    EXPECT_EQ (fixture.host.getBounds(), juce::Rectangle<int> (4, 4, 792, 496));
}

//==============================================================================
juce::Component* findShownMenu (PopupMenuPlacement::Host& host)
{
    // Only direct children of the Host are searched, matched by name and by being on screen, so a
    // dismissed menu that is no longer showing is not found.
    for (auto* child : host.getChildren())
        if (child->getName() == "menu" && child->isShowing())
            return child;

    return nullptr;
}

// Converts the component's bounds from its parent's coordinates into the editor's, so a menu
// inside popupHost can be compared with a control that sits in another parent.
juce::Rectangle<int> boundsInEditor (juce::Component& component, juce::Component& editor)
{
    return editor.getLocalArea (component.getParentComponent(), component.getBounds());
}

TEST (PopupMenuPlacement, ShownMenusOpenInsideTheEditorBesideTheirControl)
{
    const halvern::testing::ScopedTemporaryHome home;
    ScalableTestEditor editor;
    // Puts the editor on the desktop so that it and its children are showing, which findShownMenu
    // requires of the menu.
    const ScopedOnDesktop onDesktop (editor, { 60, 60 });

    struct Shown
    {
        juce::Component* control;
        bool below;
    };

    // The top button expects its menu below it, the bottom button above it.
    for (const auto& shown : { Shown { &editor.topButton, true }, Shown { &editor.bottomButton, false } })
    {
        SCOPED_TRACE (shown.control->getName().toStdString());

        juce::PopupMenu menu;
        menu.addItem (1, "First");
        menu.addItem (2, "Second");
        menu.addItem (3, "Third");
        menu.showMenuAsync (PopupMenuPlacement::placeWithinEditor (juce::PopupMenu::Options().withTargetComponent (shown.control)));

        // This check runs right after showMenuAsync with no messages dispatched, so the menu must
        // already be a child of popupHost by then.
        auto* window = findShownMenu (editor.popupHost);
        ASSERT_NE (window, nullptr);
        EXPECT_TRUE (editor.popupHost.getLocalBounds().contains (window->getBounds())) << window->getBounds().toString();

        const auto menuBounds = boundsInEditor (*window, editor);
        const auto control = boundsInEditor (*shown.control, editor);

        // The menu's left edge must stay within 2 pixels of the control's left edge.
        EXPECT_NEAR (menuBounds.getX(), control.getX(), 2) << menuBounds.toString();

        if (shown.below)
        {
            EXPECT_GE (menuBounds.getY(), control.getBottom());
            EXPECT_LE (menuBounds.getY(), control.getBottom() + 4);
        }
        else
        {
            EXPECT_LE (menuBounds.getBottom(), control.getY());
            // A menu above its control may leave a gap of up to 10 rows, more than the 4 allowed
            // below.
            EXPECT_GE (menuBounds.getBottom(), control.getY() - 10);
        }

        // Waits until the menu is gone, so the next control's check cannot find the old window.
        juce::PopupMenu::dismissAllActiveMenus();
        halvern::testing::runMessagesUntil ([&] { return findShownMenu (editor.popupHost) == nullptr; });
    }

    // A combo box drawn with the look-and-feel opens its list the same way.
    editor.modeBox.showPopup();
    auto* list = findShownMenu (editor.popupHost);
    ASSERT_NE (list, nullptr);
    const auto listBounds = boundsInEditor (*list, editor);
    const auto box = boundsInEditor (editor.modeBox, editor);
    EXPECT_NEAR (listBounds.getX(), box.getX(), 2);
    EXPECT_GE (listBounds.getY(), box.getBottom());
    EXPECT_LE (listBounds.getY(), box.getBottom() + 4);
    // The list is at least as wide as the box, matching the minimum width the look-and-feel sets
    // from the box's label.
    EXPECT_GE (listBounds.getWidth(), box.getWidth());
}

} // namespace
