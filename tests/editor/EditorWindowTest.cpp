#include "EditorTestFixture.h"

using TessaryTest::EditorFixture;

namespace
{
class EditorWindowTest : public EditorFixture
{
};
} // namespace

TEST_F (EditorWindowTest, ScreenshotAtTheDesignSize)
{
    auto& editor = openEditor();
    settle();
    EXPECT_TRUE (halvern::testing::saveScreenshot (editor, "editor-window-1360x820").existsAsFile());
}
