/*
 * Tests how the editor scales its user interface and remembers its size. Each test builds an
 * OpenEditor, which makes a processor and its editor in a fresh home. It then finds the scaling
 * button by its name and the resize corner among the editor's children. Through these it checks
 * the layout at a given scale, host and corner resizing, the values kept in the product's
 * settings, background painting and where combo box menus open. The editor has to exist before
 * anything is looked up, and every part is reached through the OpenEditor that owns it.
 */
#include "editor/TessaryAudioProcessorEditor.h"
#include "editor/theme/TessaryTheme.h"
#include "kit/EditorScaling.h"
#include "kit/PopupMenuPlacement.h"
#include "plugin/TessaryAudioProcessor.h"
#include "services/ScopedTemporaryHome.h"
#include "services/ServiceHosts.h"
#include "services/SettingsStore.h"
#include "../kit/ScalableTestEditor.h"
#include "SyntheticMouse.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

using halvern::EditorScaling;
using halvern::PopupMenuPlacement;
using halvern::testing::ScopedUserResizing;

/** Lets the scaling ignore the size of the tests' screen. */
void withoutScreenLimit (EditorScaling& scaling)
{
    // Hands back an empty room, so the screen never caps the scale, and results match on any
    // screen.
    scaling.screenRoom = [] { return halvern::EditorScalingPolicy::Room(); };
}

/** A processor in a fresh home whose services talk to a closed local port, and its editor. */
struct OpenEditor
{
    // The hosts are overridden before the processor is made, so its services see the local origin
    // from the start.
    OpenEditor()
    {
        halvern::ServiceHosts::overrideOrigin ("http://127.0.0.1:9", "http://127.0.0.1:9");
        processor = std::make_unique<TessaryAudioProcessor>();
        editor.reset (processor->createEditor());
    }

    // The editor goes before the processor that created it. The hosts are reset last, after
    // nothing that uses them remains.
    ~OpenEditor()
    {
        editor.reset();
        processor.reset();
        halvern::ServiceHosts::overrideOrigin ({}, {});
    }

    // The old editor is destroyed before the new one is made, so it has closed and stored its
    // scale and size by the time the new one reads them.
    void reopen()
    {
        editor.reset();
        editor.reset (processor->createEditor());
    }

    // Searches one level only and returns the first child of the type, or nullptr if there is
    // none.
    template <typename ComponentType>
    static ComponentType* findDirectChild (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
            if (auto* found = dynamic_cast<ComponentType*> (child))
                return found;

        return nullptr;
    }

    // The scaling button is found by its component name at any depth, not by its place in the
    // tree.
    EditorScaling& scaling() const
    {
        auto* found = dynamic_cast<EditorScaling*> (findByName (*editor, "UI scaling"));
        EXPECT_NE (found, nullptr);
        return *found;
    }

    juce::ResizableCornerComponent& corner() const
    {
        auto* found = findDirectChild<juce::ResizableCornerComponent> (*editor);
        EXPECT_NE (found, nullptr);
        return *found;
    }

    // A depth-first search in child order that returns the first component with the name, or
    // nullptr.
    static juce::Component* findByName (juce::Component& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildren())
        {
            if (child->getName() == name)
                return child;

            if (auto* found = findByName (*child, name))
                return found;
        }

        return nullptr;
    }

    const halvern::testing::ScopedTemporaryHome home;
    std::unique_ptr<TessaryAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// Calls mouseDoubleClick directly with a made-up event whose click count is 2. No peer or desktop
// window is needed.
void doubleClick (juce::Component& component)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> position (9.0f, 9.0f);
    component.mouseDoubleClick ({ juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
                                  juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                  juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                  juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 2, false });
}

TEST (TessaryEditorScaling, InstallsTheMenuHostTheScaledContentAndTheResetCorner)
{
    OpenEditor open;
    auto& editor = *open.editor;

    // Menus open inside the scaled content, so they scale with it.
    auto* host = OpenEditor::findDirectChild<PopupMenuPlacement::Host> (*open.scaling().getParentComponent());
    ASSERT_NE (host, nullptr);
    EXPECT_TRUE (host->isVisible());
    EXPECT_TRUE (host->isAlwaysOnTop());
    bool clicksOnItself = true, clicksOnChildren = false;
    host->getInterceptsMouseClicks (clicksOnItself, clicksOnChildren);
    EXPECT_FALSE (clicksOnItself);
    EXPECT_TRUE (clicksOnChildren);

    EXPECT_NE (dynamic_cast<TessaryTheme::LookAndFeel*> (&editor.getLookAndFeel()), nullptr);
    EXPECT_TRUE (editor.isResizable());

    // A fresh home: the design size at 100 %, the limits of that scale.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (1360, 820));
    auto& scaling = open.scaling();
    EXPECT_EQ (scaling.getButtonText(), "UI 100%");
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 1160);
    // The maximum height is 1200, or the screen room's height if that is smaller. Where there is
    // no room, 1200 stands in, so the limit stays 1200.
    EXPECT_EQ (constrainer->getMaximumHeight(), juce::jmin (1200, open.scaling().screenRoom().value_or (juce::Point<int> (0, 1200)).y));

    // The button lives in the scaled content, in the status bar, clear of the corner.
    auto* content = scaling.getParentComponent();
    ASSERT_NE (content, &editor);
    EXPECT_EQ (content->getParentComponent(), &editor);
    // The 18 by 18 corner sits at the bottom right of the 1360 by 820 editor: 1360 − 18 = 1342 and
    // 820 − 18 = 802.
    EXPECT_EQ (open.corner().getBounds(), juce::Rectangle<int> (1342, 802, 18, 18));

    withoutScreenLimit (scaling);
    // At 1.5 the editor becomes 1360 × 1.5 = 2040 by 820 × 1.5 = 1230. The content keeps its
    // logical 1360 by 820 and gets a scale transform. The corner stays unscaled in editor
    // coordinates, at 2040 − 18 = 2022 and 1230 − 18 = 1212.
    scaling.applyScale (1.5);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (2040, 1230));
    EXPECT_EQ (content->getTransform(), juce::AffineTransform::scale (1.5f));
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (1360, 820));
    EXPECT_EQ (open.corner().getBounds(), juce::Rectangle<int> (2022, 1212, 18, 18));

    // Converting from the content to the editor applies the content's transform, so the bounds are
    // checked as they appear on screen.
    const auto button = editor.getLocalArea (content, scaling.getBounds());
    EXPECT_LE (button.getRight(), editor.getWidth() - 24);
    EXPECT_GT (button.getY(), editor.getHeight() - 60);
    EXPECT_GT (button.getWidth(), 0);
}

TEST (TessaryEditorScaling, ResizeKeepsTheScaleAndTheCornerResetsIt)
{
    OpenEditor open;
    auto& editor = *open.editor;
    auto& scaling = open.scaling();
    withoutScreenLimit (scaling);
    scaling.applyScale (1.25);

    // The user drags the host window's edge: the logical size follows, the scale stays.
    {
        // Marking the resize as the user's makes the new size change the logical size instead of
        // the scale: 2000 / 1.25 = 1600 and 1100 / 1.25 = 880.
        const ScopedUserResizing dragging (open.scaling());
        editor.setSize (2000, 1100);
    }

    EXPECT_EQ (scaling.getLogicalWidth(), 1600);
    EXPECT_EQ (scaling.getLogicalHeight(), 880);
    EXPECT_DOUBLE_EQ (scaling.getCurrentScale(), 1.25);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (2000, 1100));

    // Double-clicking the corner sets the scale back to 1.0 and keeps the logical size, so the
    // editor shrinks to 1600 by 880.
    doubleClick (open.corner());
    EXPECT_DOUBLE_EQ (scaling.getCurrentScale(), 1.0);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (1600, 880));
}

TEST (TessaryEditorScaling, TheNextEditorOpensAtTheScaleAndSizeTheLastOneClosedWith)
{
    OpenEditor open;
    open.scaling().applyScale (0.9);
    {
        const ScopedUserResizing dragging (open.scaling());
        open.editor->setSize (1440, 810);
    }

    open.reopen();

    // Written when the last editor closed, to the product's settings.
    const halvern::SettingsStore settings ("HALVERN/Tessary");
    EXPECT_EQ (settings.getProperty ("ui", "scale"), juce::var (0.9));
    EXPECT_EQ (settings.getProperty ("ui", "logicalWidth"), juce::var (1600));
    // The stored logical size is the dragged size divided by the scale: 1440 / 0.9 = 1600 and 810
    // / 0.9 = 900.
    EXPECT_EQ (settings.getProperty ("ui", "logicalHeight"), juce::var (900));
    EXPECT_DOUBLE_EQ (open.scaling().getCurrentScale(), 0.9);
    EXPECT_EQ (open.editor->getBounds(), juce::Rectangle<int> (1440, 810));
}

TEST (TessaryEditorScaling, OnlyADragOfTheCornerBecomesTheStoredSize)
{
    OpenEditor open;
    auto& editor = *open.editor;
    const halvern::testing::ScopedOnDesktop onDesktop (editor, { 0, 0 });
    TessaryTest::SyntheticMouse mouse (editor);
    const halvern::SettingsStore settings ("HALVERN/Tessary");
    const auto stored = [&]
    {
        // Settings are flushed before reading, so the store holds what the scaling last decided.
        open.scaling().flushSettings();
        return juce::Rectangle<int> ((int) settings.getProperty ("ui", "logicalWidth"), (int) settings.getProperty ("ui", "logicalHeight"));
    };

    // A host whose answer to an earlier change comes while the user clicks inside the editor.
    mouse.press (editor, { 400, 300 });
    // This resize arrives while the button is held but not on the corner. The logical width
    // follows it, yet the stored size stays at the design size.
    editor.setSize (1500, 900);
    mouse.release (editor, { 400, 300 });
    EXPECT_EQ (open.scaling().getLogicalWidth(), 1500);
    EXPECT_EQ (stored(), juce::Rectangle<int> (1360, 820));

    auto& corner = open.corner();
    // Without this pause, the corner press could count as the second click after the earlier
    // press.
    mouse.pause();
    mouse.press (corner, { 9, 9 });
    // Dragging by (100, 50) from the 1500 by 900 size gives 1600 by 950 at scale 1.0, and that
    // size is stored.
    mouse.dragTo (corner, { 109, 59 });
    mouse.release (corner, { 9, 9 });   // where the corner moved to
    EXPECT_EQ (editor.getBounds().withZeroOrigin(), juce::Rectangle<int> (1600, 950));
    EXPECT_EQ (stored(), juce::Rectangle<int> (1600, 950));
}

TEST (TessaryEditorScaling, AHostWindowLargerThanTheEditorShowsTheEditorsBackground)
{
    OpenEditor open;
    auto& editor = *open.editor;

    // The plug-in wrappers' own window paints black where the editor leaves it uncovered.
    struct HostWindow : public juce::Component
    {
        void paint (juce::Graphics& g) override     { g.fillAll (juce::Colours::black); }
    };

    HostWindow host;
    host.addAndMakeVisible (editor);
    withoutScreenLimit (open.scaling());
    open.scaling().applyScale (0.75);
    // The editor has to fill the whole host window. The sample points then show whether the editor
    // paints its own background beyond the scaled content.
    host.setSize (2040, 1264);

    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (2040, 1264));
    const auto image = host.createComponentSnapshot (host.getLocalBounds());

    for (const auto point : { juce::Point<int> (2030, 1250), juce::Point<int> (1500, 100), juce::Point<int> (100, 1000) })
        EXPECT_NE (image.getPixelAt (point.x, point.y), juce::Colours::black) << point.toString();

    // The host is declared after open and so is destroyed first. Detaching here keeps the editor
    // from being left as its child.
    host.removeChildComponent (&editor);
}

TEST (TessaryEditorScaling, ThemeComboBoxPopupsOpenInTheEditorsMenuHost)
{
    OpenEditor open;
    auto& editor = *open.editor;
    juce::ComboBox box;
    juce::Label label;
    box.addItem ("C", 1);
    box.addItem ("D", 2);
    editor.addAndMakeVisible (box);
    box.setBounds (100, 60, 120, 30);
    label.setSize (120, 30);

    // The options come from the editor's look and feel, so they show where this theme opens combo
    // box menus.
    const auto options = editor.getLookAndFeel().getOptionsForComboBoxPopupMenu (box, label);

    EXPECT_EQ (options.getParentComponent(), OpenEditor::findDirectChild<PopupMenuPlacement::Host> (editor));
    EXPECT_EQ (options.getPreferredPopupDirection(), juce::PopupMenu::Options::PopupDirection::downwards);
    // The minimum width equals the box's width of 120. Item 0 means no item is selected, so none
    // has to be scrolled into view.
    EXPECT_EQ (options.getMinimumWidth(), 120);
    EXPECT_EQ (options.getItemThatMustBeVisible(), 0);
    editor.removeChildComponent (&box);
}

} // namespace
