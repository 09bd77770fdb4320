// The shaper section in the product editor: the page each "shapertype" value attaches, each way of
// changing the engine (a page's engine menu, undo, host automation, a preset load) attaching the
// new page once, hidden pages keeping their bindings, and pictures of the section.

#include "dvfx/gui/ComboBoxLargeItems.h"
#include "dvfx/gui/dvKnob2.h"
#include "gui/shaperviews/ShaperPageFixture.h"
#include "product/definitions/Identifiers.h"
#include "product/shaperviews/HarmonicTab.h"
#include "product/shaperviews/SaturationTab.h"
#include "product/shaperviews/ShaperSection.h"
#include "product/shaperviews/StepsTab.h"
#include "product/shaperviews/TubeTab.h"
#include "product/shaperviews/WavefoldTab.h"

#include <cmath>
#include <map>

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;

// Counts how often each page is attached to the section.
struct Attachments : juce::ComponentListener
{
    // Listens to all five pages, attached or not. The section must outlive this object, because
    // the destructor asks it for the pages again.
    Attachments(dvfx::ShaperSection& s) : section(s)
    {
        for (auto* tab : tabs())
            tab->addComponentListener(this);
    }
    ~Attachments() override
    {
        for (auto* tab : tabs())
            tab->removeComponentListener(this);
    }
    std::vector<juce::Component*> tabs()
    {
        // Same order as the names in take(), which pairs the two lists by index.
        return { &section.getHarmonicTab(), &section.getTubeTab(), &section.getSaturationTab(),
                 &section.getStepsTab(), &section.getWavefoldTab() };
    }
    void componentParentHierarchyChanged(juce::Component& c) override
    {
        // The callback also comes when a page is taken off; its parent is then no longer the
        // section, so only arrivals count.
        if (c.getParentComponent() == &section)
            ++counts[&c];
    }
    // "name: count" of every page attached since the last call.
    juce::String take()
    {
        juce::StringArray parts;
        const char* names[] { "harmonic", "tube", "saturation", "steps", "wavefold" };
        const auto all = tabs();
        // The report follows the order of tabs(), not the order of events: steps attached first
        // and tube second still reads "tube: 1, steps: 1".
        for (size_t i = 0; i < all.size(); ++i)
            if (counts[all[i]] > 0)
                parts.add(juce::String(names[i]) + ": " + juce::String(counts[all[i]]));
        counts.clear();
        return parts.joinIntoString(", ");
    }

    dvfx::ShaperSection& section;
    std::map<juce::Component*, int> counts;
};

class ShaperSectionTest : public ShaperPageFixture
{
protected:
    void SetUp() override
    {
        // The editor has to be open before addPage can build the section on its content.
        ShaperPageFixture::SetUp();
        section = &addPage<dvfx::ShaperSection>();
    }

    // The attached page, checked to be the section's only child and to fill it.
    juce::Component* shown()
    {
        // These checks report and carry on, so the caller still gets the page, or null when none
        // is attached.
        EXPECT_EQ(section->getNumChildComponents(), 1);
        auto* current = section->getCurrentTab();
        EXPECT_EQ(section->getChildComponent(0), current);
        if (current != nullptr)
        {
            EXPECT_TRUE(current->isVisible());
            EXPECT_EQ(current->getBounds(), section->getLocalBounds());
        }
        return current;
    }
    dvfx::ComboBoxLargeItems& selectorOf(juce::Component& page) { return named<dvfx::ComboBoxLargeItems>(page, "shaper type"); }

    // Owned by the fixture's page list and invalid after removePages or useDarkScheme.
    dvfx::ShaperSection* section = nullptr;
};

TEST_F(ShaperSectionTest, AttachesThePageOfTheEngineInUse)
{
    EXPECT_EQ(section->getBounds().getWidth(), 202);
    EXPECT_EQ(section->getHeight(), 284);
    struct Case
    {
        int value;
        juce::Component* page;
    };
    // The values 7 and -1 belong to no engine and must give the harmonic page. Wavefold comes
    // before -1 so that the harmonic page really has to be brought back; after 0 or 7 it would be
    // attached already.
    for (const auto c : { Case { 2, &section->getSaturationTab() }, Case { 4, &section->getWavefoldTab() },
                          Case { 1, &section->getTubeTab() }, Case { 3, &section->getStepsTab() },
                          Case { 0, &section->getHarmonicTab() }, Case { 7, &section->getHarmonicTab() },
                          Case { 4, &section->getWavefoldTab() }, Case { -1, &section->getHarmonicTab() } })
    {
        // Checked without pumping: the section has to switch pages within the property change
        // itself.
        params().setProperty(ids::shapertype, c.value, nullptr);
        EXPECT_EQ(shown(), c.page) << c.value;
    }

    section->setSize(220, 300);
    EXPECT_EQ(shown()->getBounds(), juce::Rectangle<int>(0, 0, 220, 300)) << "the page fills the section";
}

TEST_F(ShaperSectionTest, EachWayOfChangingTheEngineAttachesTheNewPageOnce)
{
    // Created while the harmonic page is already attached, so that first attachment is not in the
    // counts.
    Attachments attachments(*section);
    ASSERT_EQ(shown(), &section->getHarmonicTab());

    // A page's engine menu.
    ASSERT_NE(openMenu(selectorOf(section->getHarmonicTab())), nullptr);
    ASSERT_TRUE(chooseMenuItem("saturation"));
    EXPECT_TRUE(pumpUntil([&] { return section->getCurrentTab() == &section->getSaturationTab(); }));
    // The wait above ends at the first switch; the extra time lets a second, unwanted attachment
    // happen and be counted.
    pump(50);
    EXPECT_EQ(shown(), &section->getSaturationTab());
    EXPECT_EQ(attachments.take(), "saturation: 1");
    // Closes the transaction of the menu choice, so the undo that follows takes back exactly that
    // choice.
    finishGesture();

    // Undo.
    undoManager().undo();
    pump(50);
    EXPECT_EQ(shown(), &section->getHarmonicTab());
    EXPECT_EQ(attachments.take(), "harmonic: 1");

    // Host automation of "Shaper Type".
    auto& type = hostParam(1);
    // The host side works with normalised values, so the engine's name is converted by the
    // parameter before it is sent.
    type.setValueNotifyingHost(type.getValueForText("wavefold"));
    EXPECT_TRUE(pumpUntil([&] { return section->getCurrentTab() == &section->getWavefoldTab(); }));
    pump(50);
    EXPECT_EQ(shown(), &section->getWavefoldTab());
    EXPECT_EQ((int) params()[ids::shapertype], 4);
    EXPECT_EQ(attachments.take(), "wavefold: 1");

    // A preset load.
    params().setProperty(ids::shapertype, 3, nullptr);
    const auto preset = exportPreset("Section test");
    params().setProperty(ids::shapertype, 1, nullptr);
    // Steps was attached by the write of 3 and tube by the write of 1. Taking the counts here
    // clears them, so the last check sees only what the preset load does.
    EXPECT_EQ(attachments.take(), "tube: 1, steps: 1");
    // The file was written with engine 3 and the state now holds 1, so the load has to change the
    // page to pass.
    loadPreset(preset);
    EXPECT_TRUE(pumpUntil([&] { return section->getCurrentTab() == &section->getStepsTab(); }, 5000));
    pump(100);
    EXPECT_EQ(shown(), &section->getStepsTab());
    EXPECT_EQ(attachments.take(), "steps: 1");
}

TEST_F(ShaperSectionTest, AHiddenPageKeepsItsBindings)
{
    ASSERT_EQ(shown(), &section->getHarmonicTab());
    // The knob is found on a page that is not attached: the section keeps all its pages alive and
    // only swaps which one is its child.
    auto& drive = named<dvfx::dvKnob2>(section->getSaturationTab(), "drive");
    const auto before = drive.getValue();
    auto& hostDrive = hostParam(36);
    hostDrive.setValueNotifyingHost(hostDrive.getValueForText("24"));
    // The value has passed through the host's normalised range, so it is compared with a
    // tolerance.
    EXPECT_TRUE(pumpUntil([&] { return std::abs((double) engine(ids::saturation)[ids::drive] - 24.0) < 0.1; }))
        << (double) engine(ids::saturation)[ids::drive];
    EXPECT_TRUE(pumpUntil([&] { return drive.getValue() != before; })) << "the hidden knob follows";
    // Taken while the page is still hidden. Equality after the switch shows that attaching the
    // page does not disturb the knob's value.
    const auto hidden = drive.getValue();
    params().setProperty(ids::shapertype, 2, nullptr);
    EXPECT_EQ(shown(), &section->getSaturationTab());
    EXPECT_EQ(drive.getValue(), hidden);
}

TEST_F(ShaperSectionTest, Pictures)
{
    struct Engine
    {
        const char* name;
        int value;
    };
    for (const auto e : { Engine { "saturation", 2 }, Engine { "wavefold", 4 }, Engine { "harmonic", 0 },
                          Engine { "tube", 1 }, Engine { "steps", 3 } })
    {
        params().setProperty(ids::shapertype, e.value, nullptr);
        // The range shown so far is the previous engine's: the pictures wait for the new one's.
        params().getChildWithName(ids::shaperminmax).setProperty(ids::max, 0.0, nullptr);
        // Adds its own section pages and finishes in the dark scheme; on the first round its
        // useDarkScheme also deletes the section from SetUp, so `section` is not used in this
        // test.
        picturesInBothSchemes<dvfx::ShaperSection>(juce::String("shaper-section-") + e.name, [](dvfx::ShaperSection&) {});
        removePages();
        closeEditor();
        // The helper never sets the bright scheme but takes the current one for it, so each round
        // has to put it back. That happens between closing and opening, so the next editor starts
        // bright.
        globalParams().setProperty(ids::guicolorscheme, "bright", nullptr);
        openEditor();
    }
}

} // namespace
