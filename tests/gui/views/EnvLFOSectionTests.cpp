// The dynamics and LFO section: each tab writes "visibleenvlfotab" with one undo step and shows its
// panel, bound to its node; the shown panel follows the property from any source (undo, a state
// load); values without a panel show none; the selected tab's bar reaches into the panel area;
// pictures of the section with each panel.

#include "gui/views/ViewTestSupport.h"
#include "product/definitions/Identifiers.h"
#include "product/views/EnvLFOSection.h"

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;

// Checks that the shown panel and the lit tab depend on one property, "visibleenvlfotab", whoever
// writes it: a tab click, undo and redo, a state load or the test itself. The tests change the
// property or click, then ask the section for its shown panel, mostly without pumping messages, so
// the section has to follow within the write. makeSection builds the section anew where it has to
// pick up a stored value or another colour scheme. Clicks inside the panels show which node each
// one is bound to.
class EnvLFOSectionTest : public BoundWidgetFixture
{
protected:
    void SetUp() override
    {
        BoundWidgetFixture::SetUp();
        makeSection();
    }

    void TearDown() override
    {
        // The section refers to the editor and lies inside it, so it goes before the base clears
        // up.
        section.reset();
        BoundWidgetFixture::TearDown();
    }

    void makeSection()
    {
        section.reset();
        section = std::make_unique<EnvLFOSection>(editor());
        addToEditor(*section, { 20, 20, 227, 125 });
    }

    juce::ValueTree params() const { return processor().getParams(); }

    std::unique_ptr<EnvLFOSection> section;
};

TEST_F(EnvLFOSectionTest, EachTabWritesItsValueOnceWithUndoAndShowsItsPanel)
{
    // The thin space between the word and the letter in the tab texts; an ordinary space would not
    // compare equal.
    const auto ts = juce::String::charToString((juce::juce_wchar) 0x2009);
    // A known start: the first case clicks the tab for 1, which then really is a change.
    params().setProperty(ids::visibleenvlfotab, 0, nullptr);
    const struct
    {
        EnvLFOSection::Tab tab;
        juce::String text;
        // The stored value is not the tab's place in the row: dynamics B, second among the four
        // right-hand tabs, writes 4, and the knobs tab at the far left writes 0.
        int value;
        std::function<juce::Component*(EnvLFOSection&)> panel;
        // The knobs tab of 51 and four tabs of 44 fill the section's width of 227 exactly.
        juce::Rectangle<int> bounds;
    } cases[] {
        { EnvLFOSection::dynamicsATab, "DYN" + ts + "A", 1, [](EnvLFOSection& s) { return &s.getEnvFollowerView(0); }, { 51, 0, 44, 22 } },
        { EnvLFOSection::dynamicsBTab, "DYN" + ts + "B", 4, [](EnvLFOSection& s) { return &s.getEnvFollowerView(1); }, { 95, 0, 44, 22 } },
        { EnvLFOSection::lfoATab, "LFO" + ts + "A", 2, [](EnvLFOSection& s) { return &s.getLFOView(0); }, { 139, 0, 44, 22 } },
        { EnvLFOSection::lfoBTab, "LFO" + ts + "B", 3, [](EnvLFOSection& s) { return &s.getLFOView(1); }, { 183, 0, 44, 22 } },
        { EnvLFOSection::knobsTab, "KNOBS", 0, [](EnvLFOSection& s) { return &s.getKnobView(); }, { 0, 0, 51, 22 } },
    };
    EXPECT_EQ(section->getShownPanel(), &section->getKnobView());
    const juce::Component* previousPanel = &section->getKnobView();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        auto& tab = section->getTab(c.tab);
        EXPECT_EQ(tab.getButtonText(), c.text);
        EXPECT_EQ(tab.getBounds(), c.bounds);
        const int before = params()[ids::visibleenvlfotab];
        PropertyWatch watch(params(), ids::visibleenvlfotab);
        startGesture();
        input::click(tab, input::centreOf(tab));
        finishGesture();
        EXPECT_EQ((int) params()[ids::visibleenvlfotab], c.value);
        EXPECT_EQ(watch.changes, 1);
        EXPECT_EQ(section->getShownPanel(), c.panel(*section));
        EXPECT_EQ(section->getShownPanel()->getBounds(), juce::Rectangle<int>(0, 0, 227, 108));
        // Going through all tabs proves that the clicked one is lit and that the one before it
        // went out.
        for (int t = 0; t < EnvLFOSection::numTabs; ++t)
            EXPECT_EQ(section->getTab((EnvLFOSection::Tab) t).getToggleState(), t == c.tab) << t;
        // Both pointers are put aside now, because the undo below changes what getShownPanel()
        // returns.
        const auto* shown = section->getShownPanel();
        const auto* previous = previousPanel;
        expectOneUndoStep(params(), ids::visibleenvlfotab, before);
        EXPECT_EQ(section->getShownPanel(), previous) << "undo brings back the previous tab";
        // Redo leaves this tab chosen for the next case. Without it every case would start from 0,
        // and the last one, which writes 0, would click a tab already chosen and count no change.
        undoManager().redo();
        EXPECT_EQ(section->getShownPanel(), shown);
        previousPanel = shown;
    }
}

TEST_F(EnvLFOSectionTest, ThePanelsAreBoundToTheirNodes)
{
    const auto data = processor().getPluginData();
    // A click in each panel reaches its own node.
    params().setProperty(ids::visibleenvlfotab, 3, nullptr);
    auto& lfoB = section->getLFOView(1);
    input::click(lfoB.getWaveformButton(LFOView::square), input::centreOf(lfoB.getWaveformButton(LFOView::square)));
    // The second LFO is child 1 of the list, so a panel bound to the first would leave this value
    // alone.
    EXPECT_EQ((int) data.getChildWithName(ids::lfolist).getChild(1)[ids::type], 2);
    EXPECT_EQ(parameterTag(lfoB.getWaveformButton(LFOView::square)), 81);

    params().setProperty(ids::visibleenvlfotab, 4, nullptr);
    auto& dynamicsB = section->getEnvFollowerView(1);
    input::click(dynamicsB.getModeButton(EnvFollowerView::trans), input::centreOf(dynamicsB.getModeButton(EnvFollowerView::trans)));
    EXPECT_EQ((int) data.getChildWithName(ids::dynamics2)[ids::dynamode], 2);
    // Dynamics A has the same property, so this tells the right binding from a write to the wrong
    // follower.
    EXPECT_NE((int) data.getChildWithName(ids::dynamics)[ids::dynamode], 2);

    params().setProperty(ids::visibleenvlfotab, 0, nullptr);
    EXPECT_EQ(parameterTag(section->getKnobView().getKnob(2)), 87);
}

TEST_F(EnvLFOSectionTest, TheShownPanelFollowsAStateLoadAndValuesWithoutAPanelShowNone)
{
    params().setProperty(ids::visibleenvlfotab, 4, nullptr);
    juce::MemoryBlock state;
    processor().getStateInformation(state);
    params().setProperty(ids::visibleenvlfotab, 2, nullptr);
    // The state was saved with 4; the section has to be seen on another panel first, or the check
    // after the load would prove nothing.
    ASSERT_EQ(section->getShownPanel(), &section->getLFOView(0));
    processor().setStateInformation(state.getData(), (int) state.getSize());
    // No messages are pumped between the load and this line.
    EXPECT_EQ(section->getShownPanel(), &section->getEnvFollowerView(1)) << "dynamics B at once";
    EXPECT_TRUE(section->getTab(EnvLFOSection::dynamicsBTab).getToggleState());

    // A section opened on a stored 4 shows dynamics B from the start.
    makeSection();
    EXPECT_EQ(section->getShownPanel(), &section->getEnvFollowerView(1));

    // 5 lies just past the highest value with a panel, -1 below the lowest, 99 far outside. None
    // of them may fall back to a panel or leave a tab lit.
    for (int value : { 5, -1, 99 })
    {
        params().setProperty(ids::visibleenvlfotab, value, nullptr);
        EXPECT_EQ(section->getShownPanel(), nullptr) << value;
        for (int t = 0; t < EnvLFOSection::numTabs; ++t)
            EXPECT_FALSE(section->getTab((EnvLFOSection::Tab) t).getToggleState()) << value << " " << t;
    }
}

TEST_F(EnvLFOSectionTest, TheSelectedTabsBarReachesIntoThePanelAreaAndPictures)
{
    EXPECT_EQ(section->getTab(EnvLFOSection::lfoBTab).getBounds(), juce::Rectangle<int>(183, 0, 44, 22));
    section->setSize(247, 125);
    // 247 - 44 = 203: the tab keeps its width and moves with the right edge.
    EXPECT_EQ(section->getTab(EnvLFOSection::lfoBTab).getBounds(), juce::Rectangle<int>(203, 0, 44, 22)) << "the last tab sits at the right edge";
    section->setSize(227, 125);

    const struct
    {
        int value;
        EnvLFOSection::Tab tab;
        const char* name;
    } panels[] { { 0, EnvLFOSection::knobsTab, "knobs" },
                 { 1, EnvLFOSection::dynamicsATab, "dynamics-a" },
                 { 2, EnvLFOSection::lfoATab, "lfo-a" } };
    for (const char* scheme : { "bright", "dark" })
    {
        if (juce::String(scheme) == "dark")
        {
            useScheme("dark");
            // The property outlives the old section, so the new one opens on the panel shown last.
            makeSection();
        }
        for (const auto& p : panels)
        {
            params().setProperty(ids::visibleenvlfotab, p.value, nullptr);
            pump(50);
            for (float scale : { 1.0f, 1.25f, 2.0f })
                keepImage(pictureInEditor(*section, scale),
                          juce::String("envlfo-section-") + p.name + "-" + scheme + "-" + juce::String((int) (scale * 100)));

            // The bar under the selected tab: 2 px into the panel area, in the selected tab's colour.
            const auto image = section->createComponentSnapshot(section->getLocalBounds(), true, 1.0f);
            const auto tab = section->getTab(p.tab).getBounds();
            const auto top = editor().getColor("backgroundtop");
            // Tabs are 22 high, so row 21 is the last one of the tab and rows 22 and 23 lie in the
            // panel area. The same colour in all three means there is no seam.
            for (int y : { 21, 22, 23 })
                EXPECT_TRUE(closeColours(image.getPixelAt(tab.getCentreX(), y), top, 3))
                    << scheme << " " << p.name << " y " << y << " " << image.getPixelAt(tab.getCentreX(), y).toString();
        }
    }
}

} // namespace
