// The product editor as the host opens it: the scalable editor around the content at its design
// size, the "guiscale" size, the product colours, and what opening tells the host.

#include "dvfx/core/PresetFiles.h"
#include "dvfx/gui/ColorPalette.h"
#include "gui/support/EditorHarness.h"
#include "product/definitions/Identifiers.h"

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;

using ProductEditor = EditorFixture;

TEST_F(ProductEditor, OpensAtTheScaledDesignSize)
{
    // 684 x 1.25 = 855 and 312 x 1.25 = 390. The content keeps its design bounds and is enlarged
    // by its transform alone, so its children can be laid out in design pixels at any scale.
    EXPECT_EQ(editor().getWidth(), 855);
    EXPECT_EQ(editor().getHeight(), 390);
    EXPECT_EQ(content().getBounds(), juce::Rectangle<int>(0, 0, 684, 312));
    EXPECT_FLOAT_EQ(content().getTransform().mat00, 1.25f);
    EXPECT_EQ(editor().getPeer()->getBounds().getWidth(), 855) << "the window has the editor's size";
    // The property goes up to 1 with the editor open and must be back at 0 after closing.
    EXPECT_EQ((int) params().getProperty(ids::editorsopen), 1);
    EXPECT_TRUE(processor().isEditorOpen());

    closeEditor();
    EXPECT_EQ((int) params().getProperty(ids::editorsopen), 0);
    EXPECT_FALSE(processor().isEditorOpen());
}

TEST_F(ProductEditor, FollowsTheScaleSettingWhileOpen)
{
    // The editor opens at 125 %, so 100 % comes first: every step is a real change, and the wait
    // below cannot succeed on the old size.
    for (const auto& [percent, width, height] : { std::tuple { 100.0, 684, 312 }, { 200.0, 1368, 624 }, { 125.0, 855, 390 } })
    {
        globalParams().setProperty(ids::guiscale, percent, nullptr);
        // The window is given time to follow the setting. The width is copied into w because a
        // lambda in C++17 cannot capture a structured binding by name.
        EXPECT_TRUE(pumpUntil([&, w = width] { return editor().getPeer()->getBounds().getWidth() == w; }))
            << percent << "%: window " << editor().getPeer()->getBounds().toString();
        EXPECT_EQ(editor().getHeight(), height) << percent;
        const auto image = render(editor());
        EXPECT_EQ(image.getWidth(), width);
        keepImage(image, "product-editor-" + juce::String((int) percent));
    }
}

TEST_F(ProductEditor, ThePaletteHoldsTheProductColoursUnderTheScheme)
{
    auto* palette = content().getPalette();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->getColor("signalin").getARGB(), 0xA014C80Fu);
    EXPECT_EQ(palette->getColor("labelmarkerdirect").getARGB(), 0x3C0064F0u);
    EXPECT_EQ(palette->getColor("filterdynamicsbin").getARGB(), 0xFF9600AAu);

    // A scheme file that sets a product colour keeps it; the others get their defaults.
    closeEditor();
    const auto schemes = dvfx::getDataSubfolder("ColorSchemes");
    // The file sets signalin and backgroundmiddle but leaves out signalout, which must then show
    // its default. The values map straight to hex: 10, 20, 30 becomes 0A141E.
    ASSERT_TRUE(schemes.getChildFile("test.xml").replaceWithText(
        R"(<s><color id="signalin" r="1" g="2" b="3" a="255"/><color id="backgroundmiddle" r="10" g="20" b="30" a="255"/></s>)"));
    globalParams().setProperty(ids::guicolorscheme, "test", nullptr);
    openEditor();
    EXPECT_EQ(content().getColor("signalin").getARGB(), 0xFF010203u);
    EXPECT_EQ(content().getColor("signalout").getARGB(), 0xA0FF1E28u);
    EXPECT_EQ(content().getColor("backgroundmiddle").getARGB(), 0xFF0A141Eu);
    schemes.getChildFile("test.xml").deleteFile();
}

TEST_F(ProductEditor, HostileSchemeSettingsGiveTheBuiltInColours)
{
    closeEditor();
    const auto data = dvfx::getDataFolder();
    const juce::String red = R"(<s><color id="backgroundmiddle" r="255" g="0" b="0" a="255"/></s>)";
    // A valid scheme file outside the scheme folder, with a colour that is easy to tell apart. If
    // one of the names below led to it, the background would be red instead of the built-in
    // BEBEBE.
    ASSERT_TRUE(data.getChildFile("evil.xml").replaceWithText(red));
    for (const auto& name : juce::StringArray { "../evil", data.getChildFile("evil").getFullPathName(), ".." })
    {
        globalParams().setProperty(ids::guicolorscheme, name, nullptr);
        openEditor();
        EXPECT_EQ(content().getColor("backgroundmiddle").getARGB(), 0xFFBEBEBEu) << name;
        closeEditor();
    }
}

// Counts what the processor tells its listeners (the host wrapper is one).
struct HostNotifications : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Counts each notice whatever it is about, so a change that is neither latency nor
        // parameter info still fails the test.
        ++changes;
        latency += details.latencyChanged ? 1 : 0;
        parameterInfo += details.parameterInfoChanged ? 1 : 0;
    }
    int changes = 0, latency = 0, parameterInfo = 0;
};

TEST_F(ProductEditor, OpeningTellsTheHostNothing)
{
    closeEditor();
    // Audio and the message loop run before the listener is added, so that notices still pending
    // from the start are not blamed on opening the editor.
    processAudio(20);
    pump(100);
    HostNotifications notes;
    processor().addListener(&notes);
    for (int i = 0; i < 3; ++i)
    {
        openEditor();
        // Leaves time for notices sent from timers or posted messages while the editor is open.
        pump(150);
        closeEditor();
    }
    // The listener is a local object and must be taken off before it goes out of scope.
    processor().removeListener(&notes);
    EXPECT_EQ(notes.latency, 0) << "a latency change makes hosts re-query or re-initialise the plug-in";
    EXPECT_EQ(notes.changes, 0);
}

} // namespace
