// The filter panel driven as a user drives it: every control of every band writes its own band
// property once, as one undo step, reaching the host parameter its tag names; the knobs follow the
// band's type (tone stacks swap the four knobs, the host parameters are rebound by the processor);
// the position rules of the lists; the tabs select the shown band alone; pictures in both schemes.

#include "dvfx/core/HostParam.h"
#include "gui/support/BoundWidgetFixture.h"
#include "gui/views/support/ViewFixture.h"
#include "product/definitions/Identifiers.h"
#include "product/views/FilterView.h"

#include <memory>

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;

// Type numbers of the product's filter factory.
enum Type
{
    lowPass = 0,
    highPass = 1,
    peak = 2,
    bandStop = 3,
    bandPass = 4,
    lowShelf = 5,
    highShelf = 6,
    tiltShelf = 7,
    lowPassVs = 8,
    // The knob table below expects bass, mid, treble and gain for this type and for 12, instead of
    // the frequency-based knobs of the lower numbers it covers.
    vintage1 = 9,
    modern = 12
};

// The properties of a band written while the watch lives, in order.
struct BandWatch : juce::ValueTree::Listener
{
    // JUCE keeps listeners with the individual ValueTree object and not with the shared data, so
    // the watch registers on its own member, which lives as long as it does.
    explicit BandWatch(juce::ValueTree t) : tree(std::move(t)) { tree.addListener(this); }
    ~BandWatch() override { tree.removeListener(this); }
    void valueTreePropertyChanged(juce::ValueTree& changedTree, const juce::Identifier& property) override
    {
        // A listener is also told about changes in child trees; those do not belong to the band's
        // own properties.
        if (changedTree == tree)
            written.add(property.toString());
    }
    // Repeats stay in, so this text checks both the count and the order of the writes.
    juce::String all() const { return written.joinIntoString(", "); }
    // Each property written, once.
    juce::String distinct() const
    {
        auto names = written;
        // Works on a copy and leaves the record as it is. A drag that wrote "gain, gain, gain"
        // comes out as "gain"; false means that case counts.
        names.removeDuplicates(false);
        return names.joinIntoString(", ");
    }

    juce::ValueTree tree;
    juce::StringArray written;
};

// Works the filter panel by mouse and compares three places: the band's tree, the host parameter
// that a control's tag leads to, and the undo history. Four knobs, two lists and the tags on them
// serve whichever band "visibletab" names, so showTab has to come before a band's controls are
// used. BandWatch records what a gesture writes, and expectOneUndoStep takes it back, which gives
// the next gesture the old state again. choose works the lists through their open menus.
class FilterViewTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        build();
    }

    void TearDown() override
    {
        // A menu still open belongs to one of the panel's lists, so it is closed and given time to
        // go before the panel is deleted.
        juce::PopupMenu::dismissAllActiveMenus();
        pump(50);
        view.reset();
        ViewFixture::TearDown();
    }

    // The panel where the main window puts it, on the main window's panel below its header.
    void build()
    {
        view.reset();
        // build() is called again where a test needs a panel that opens on values already stored,
        // or in another scheme.
        view = std::make_unique<FilterView>(&editor());
        addToEditor(*view, { 20, 20, 198, 130 }, { 0, 22, 198, 108 });
    }

    juce::ValueTree band(int i) const { return tree(ids::filters).getChild(i); }

    // A control without a tag reads as 0, because an empty var converts to 0; the result alone
    // does not tell it from a control tagged 0.
    int parameterIdOf(juce::Component& c) const { return (int) c.getProperties()[ids::parameterid]; }

    // The host parameter a control's tag names.
    dvfx::HostParam* hostParamOf(juce::Component& c) const { return processor().getHostParam(parameterIdOf(c)); }

    juce::Component* menuWindow()
    {
        // The menu opens as a child of the editor and not as a window of its own, so it is found
        // by name. Null means that no menu is up, which choose waits for at the end.
        for (auto* child : editor().getChildren())
            if (child->getName() == "menu" && child->isVisible())
                return child;
        return nullptr;
    }

    // Opens the list's menu and clicks the item with that text.
    void choose(juce::ComboBox& list, const juce::String& text)
    {
        input::click(list, input::centreOf(list));
        // A failed ASSERT leaves this helper only; the calling test runs on and fails at its own
        // checks.
        ASSERT_TRUE(pumpUntil([this] { return menuWindow() != nullptr; })) << "the menu opens";
        pump(300);
        juce::Component* item = nullptr;
        // The item components are internal to JUCE, so their text is read through the
        // accessibility handler, which a child may lack.
        for (auto* child : menuWindow()->getChildren())
            if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
                item = child;
        ASSERT_NE(item, nullptr) << text;
        input::click(*item, input::centreOf(*item));
        // Waits for both the window and the list's own state, so that the next click does not meet
        // a list that still counts as open.
        ASSERT_TRUE(pumpUntil([this, &list] { return menuWindow() == nullptr && ! list.isPopupActive(); }));
        pump(50);
    }

    // The texts of the list's items in order, disabled ones in brackets, headings after "#".
    static juce::String itemsOf(juce::ComboBox& list)
    {
        juce::StringArray texts;
        // The second argument makes the iterator enter submenus as well.
        for (juce::PopupMenu::MenuItemIterator it(*list.getRootMenu(), true); it.next();)
        {
            const auto& item = it.getItem();
            // Headings are asked for first because they have the id 0 too; other entries with id
            // 0, such as separators, are left out.
            if (item.isSectionHeader)
                texts.add("#" + item.text);
            else if (item.itemID != 0)
                texts.add(item.isEnabled ? item.text : "(" + item.text + ")");
        }
        return texts.joinIntoString("|");
    }

    void showTab(int i)
    {
        input::click(view->getTab(i), { 12.0f, 11.0f });
        pump(30);
        // Later steps use the shared controls on the strength of this tab. The failure ends just
        // this helper, but names the cause.
        ASSERT_EQ((int) tree(ids::filters)[ids::visibletab], i);
    }

    std::unique_ptr<FilterView> view;
};

TEST_F(FilterViewTest, EachControlOfEachBandWritesItsPropertyOnceAsOneUndoStep)
{
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE("band " + juce::String::charToString((juce::juce_wchar) ('A' + i)));
        showTab(i);
        const auto b = band(i);

        // The enable button.
        {
            const juce::var before = b[ids::enabled];
            BandWatch watch(b);
            startGesture();
            input::click(view->getEnableButton(i), input::centreOf(view->getEnableButton(i)));
            finishGesture();
            EXPECT_EQ(watch.all(), "enabled");
            EXPECT_NE((bool) b[ids::enabled], (bool) before);
            // Each band takes eight host parameters from 88 on, so the enable buttons of A, B and
            // C are 88, 96 and 104.
            EXPECT_EQ(processor().getHostParam(88 + 8 * i)->getPlainValue() > 0.5f, (bool) b[ids::enabled]);
            expectOneUndoStep(b, ids::enabled, before);
        }

        // The four knobs of the default type (peak): a drag up each.
        const juce::Identifier knobProperties[] { ids::freq, ids::gain, ids::bw, ids::poles };
        for (int k = 0; k < 4; ++k)
        {
            SCOPED_TRACE(knobProperties[k].toString());
            auto& knob = view->getKnob(k);
            const juce::var before = b[knobProperties[k]];
            BandWatch watch(b);
            startGesture();
            const auto centre = input::centreOf(knob);
            input::drag(knob, centre, centre.translated(0.0f, -40.0f));
            finishGesture();
            // A drag may write its property many times on the way, so only the set of names is
            // compared here, while the button and the lists have to match write for write.
            EXPECT_EQ(watch.distinct(), knobProperties[k].toString()) << "only its own property";
            EXPECT_GT((double) b[knobProperties[k]], (double) before);
            auto* parameter = hostParamOf(knob);
            ASSERT_NE(parameter, nullptr);
            EXPECT_EQ(parameter->getProperty(), knobProperties[k]);
            EXPECT_TRUE(parameter->getTree() == b);
            // A relative tolerance with a small floor: a value of 1000 may be off by about 1, and
            // at 0, where the relative part vanishes, 1e-6 is still allowed.
            EXPECT_NEAR(parameter->getPlainValue(), (double) b[knobProperties[k]],
                        1e-3 * std::abs((double) b[knobProperties[k]]) + 1e-6);
            // The old value is back after this, so every knob starts from the band's default
            // state.
            expectOneUndoStep(b, knobProperties[k], before);
        }

        // The two lists.
        const std::tuple<juce::ComboBox*, juce::Identifier, const char*, int> lists[] {
            { &view->getTypeList(), ids::type, "High shelf", highShelf },
            { &view->getPositionList(), ids::position, "shaper out", 2 },
        };
        for (const auto& [list, property, text, value] : lists)
        {
            SCOPED_TRACE(property.toString());
            const juce::var before = b[property];
            BandWatch watch(b);
            startGesture();
            choose(*list, text);
            finishGesture();
            // A type change selects the band anew (off, then on, outside the undo history).
            EXPECT_EQ(watch.all(), property == ids::type ? "type, selected, selected" : property.toString());
            EXPECT_EQ((int) b[property], value);
            auto* parameter = hostParamOf(*list);
            ASSERT_NE(parameter, nullptr);
            EXPECT_EQ(parameter->getProperty(), property);
            EXPECT_TRUE(parameter->getTree() == b);
            // The type returns to peak here, before the position is chosen. This matters because
            // the type decides which positions are on offer.
            expectOneUndoStep(b, property, before);
        }
    }
}

TEST_F(FilterViewTest, TheKnobsFollowTheShownBandsType)
{
    struct Knob
    {
        const char* label; // "" for a hidden knob
        const char* property;
        // With i = 1, an offset of 2 names parameter 8 + 89 + 2 = 99.
        int parameterOffset; // index - 8i - 89
        double lowest, highest;
    };
    struct Case
    {
        int type;
        Knob knobs[4];
    };
    const Knob freq { "freq", "freq", 2, 10.0, 25000.0 };
    const Knob gain { "gain", "gain", 3, -40.0, 40.0 };
    const Knob hiddenGain { "", "gain", 3, -40.0, 40.0 };
    const Knob bw { "bw", "bw", 4, 0.01, 8.0 };
    const Knob hiddenBw { "", "bw", 4, 0.01, 8.0 };
    const Knob poles { "poles", "poles", 5, 1.0, 16.0 };
    // Peak and band stop start at 2 poles, low pass and tilt shelf at 1, so the knob's range has
    // to be set anew with the type as well.
    const Knob evenPoles { "poles", "poles", 5, 2.0, 16.0 };
    const Knob slope { "slope", "slope", 6, -6.0206, 48.1648 };
    // The tone stacks use the parameters of other knobs: bass takes the place of freq (2), middle
    // that of bw (4), treble that of slope (6). Gain keeps its parameter (3) but moves from the
    // second knob to the fourth.
    const Knob bass { "bass", "bass", 2, 0.0, 10.0 };
    const Knob mid { "mid", "middle", 4, 0.0, 10.0 };
    const Knob treble { "treble", "treble", 6, 0.0, 10.0 };
    // The order goes into a tone stack and out again twice, so leftovers of either knob set would
    // show. Peak comes first and is the band's default, which checks the panel before any type
    // change.
    const Case cases[] {
        { peak, { freq, gain, bw, evenPoles } },
        { vintage1, { bass, mid, treble, gain } },
        { bandStop, { freq, hiddenGain, bw, evenPoles } },
        { lowPassVs, { freq, gain, hiddenBw, slope } },
        { lowPass, { freq, gain, hiddenBw, poles } },
        { modern, { bass, mid, treble, gain } },
        { tiltShelf, { freq, gain, hiddenBw, poles } },
    };

    // The second band, so that a missing 8 per band in the tags cannot go unnoticed.
    const int i = 1;
    showTab(i);
    auto b = band(i);
    // Taken before the first type change, as the reference for the comparison in every case.
    const auto typeItems = itemsOf(view->getTypeList());
    for (const auto& c : cases)
    {
        SCOPED_TRACE("type " + juce::String(c.type));
        b.setProperty(ids::type, c.type, &undoManager());
        pump(10);
        for (int k = 0; k < 4; ++k)
        {
            SCOPED_TRACE("knob " + juce::String(k + 1));
            const auto& expected = c.knobs[k];
            auto& knob = view->getKnob(k);
            const bool shown = juce::String(expected.label).isNotEmpty();
            EXPECT_EQ(knob.isVisible(), shown);
            EXPECT_EQ(view->getKnobLabel(k).isVisible(), shown);
            // A hidden knob has no further promises to keep; its row holds property and range, but
            // they are not compared.
            if (! shown)
                continue;
            EXPECT_EQ(view->getKnobLabel(k).getText(), expected.label);
            // The label says "bw" for lack of room, while the caption spells the word out.
            EXPECT_EQ(knob.getCaptionText(), juce::String(expected.label == juce::String("bw") ? "bandwidth" : expected.label) + ":");
            EXPECT_EQ(parameterIdOf(knob), 8 * i + 89 + expected.parameterOffset);
            ASSERT_NE(knob.getRange(), nullptr);
            // The ends of the range are read by converting 0 and 1. The tolerance is relative plus
            // 1e-4, which gives 0.25 at 25000 and still leaves something at 0.
            EXPECT_NEAR(knob.getRange()->convertFrom0to1(0.0f), expected.lowest, 1e-5 * std::abs(expected.lowest) + 1e-4);
            EXPECT_NEAR(knob.getRange()->convertFrom0to1(1.0f), expected.highest, 1e-5 * std::abs(expected.highest) + 1e-4);

            // The knob writes the property the processor bound its host parameter to.
            auto* parameter = hostParamOf(knob);
            ASSERT_NE(parameter, nullptr);
            EXPECT_EQ(parameter->getProperty().toString(), expected.property);
            BandWatch watch(b);
            const auto centre = input::centreOf(knob);
            // Nothing is undone in this test, so the values wander from case to case. Dragging up
            // in even cases and down in odd ones helps keep shared values such as gain off the
            // ends of their range, where a drag would write nothing.
            input::drag(knob, centre, centre.translated(0.0f, (&c - cases) % 2 == 0 ? -30.0f : 30.0f));
            EXPECT_EQ(watch.distinct(), expected.property);
        }

        // Nothing else is rebound: the lists keep their items, tags and band, the enable button
        // its band.
        EXPECT_EQ(itemsOf(view->getTypeList()), typeItems);
        // Item ids are the type number plus 1000, since a ComboBox uses 0 for "nothing selected".
        // Type 0 is thus item 1000, and vintage 1 is item 1009.
        EXPECT_EQ(view->getTypeList().getSelectedId(), c.type + 1000);
        EXPECT_EQ(parameterIdOf(view->getTypeList()), 8 * i + 89);
        EXPECT_EQ(parameterIdOf(view->getPositionList()), 8 * i + 90);
        PropertyWatch enabled(b, ids::enabled);
        input::click(view->getEnableButton(i), input::centreOf(view->getEnableButton(i)));
        // Exactly one write: an enable button bound a second time by the type change could write
        // twice, one that lost its band not at all.
        EXPECT_EQ(enabled.changes, 1);
    }
    EXPECT_EQ(typeItems, "#Filter Bands|Low pass|High pass|Peak|Band stop|Band pass|Low shelf|High shelf|Tilt shelf|"
                         "low pass vs|#Tone Controls|vintage 1|vintage 2|vintage bass|modern");
}

TEST_F(FilterViewTest, ChoosingAToneStackInTheListSwapsTheKnobsAndReselectsTheBand)
{
    const auto b = band(1);
    showTab(1);
    // Created after showTab, whose own writes to "selected" would otherwise stand at the front of
    // the record.
    BandWatch watch(b);
    startGesture();
    choose(view->getTypeList(), "vintage 1");
    finishGesture();

    EXPECT_EQ((int) b[ids::type], vintage1);
    EXPECT_EQ(view->getKnobLabel(0).getText(), "bass");
    EXPECT_EQ(view->getKnobLabel(3).getText(), "gain");
    // Parameter 99 served freq while the type was peak; the same number now has to lead to bass.
    EXPECT_EQ(processor().getHostParam(8 + 91)->getProperty(), ids::bass);
    // The frequency view hears the band selected anew (off, then on), outside the undo history.
    EXPECT_EQ(watch.all(), "type, selected, selected");
    EXPECT_TRUE((bool) b[ids::selected]);
    expectOneUndoStep(b, ids::type, peak);
    // The undo runs without a click in the list, so the knobs have to follow the type property
    // itself.
    EXPECT_EQ(view->getKnobLabel(0).getText(), "freq") << "undo brings the ordinary knobs back";
}

TEST_F(FilterViewTest, TheInvertedPositionTakesOnlyTheTypesAllowedThere)
{
    // The text has a thin space on both sides of the inner words and a true minus sign, so typing
    // it with plain characters would not match.
    const auto position6 = juce::String::fromUTF8("in\u2009+ out\u2009\u2212");
    const juce::String positions = "input|shaper in|shaper out|direct|output|dynamics a in|dynamics b in|" + position6;
    EXPECT_EQ(itemsOf(view->getPositionList()), positions);
    // Position ids are the value plus 1000 too. The seventh entry stands for 7, so the place in
    // the list cannot be used as the value.
    EXPECT_EQ(view->getPositionList().getItemId(6), 1007) << "dynamics b in (7) before position 6";

    auto a = band(0);
    a.setProperty(ids::position, 6, nullptr);
    // Five types stay open at position 6: peak, the two shelves, tilt shelf and modern. The others
    // remain visible but disabled.
    EXPECT_EQ(itemsOf(view->getTypeList()), "#Filter Bands|(Low pass)|(High pass)|Peak|(Band stop)|(Band pass)|Low shelf|"
                                            "High shelf|Tilt shelf|(low pass vs)|#Tone Controls|(vintage 1)|(vintage 2)|"
                                            "(vintage bass)|modern");
    EXPECT_EQ(view->getPositionList().getText(), position6);

    // The band leaves position 6 before it becomes a low pass, so the pair that the lists forbid
    // never exists, not even for a moment.
    a.setProperty(ids::position, 4, nullptr);
    a.setProperty(ids::type, (int) lowPass, nullptr);
    // The rule also works from the other side: with a low pass set, position 6 is the single entry
    // that is disabled.
    EXPECT_EQ(itemsOf(view->getPositionList()), positions.replace(position6, "(" + position6 + ")"));
    // No bracket in the text means no disabled entry, so away from position 6 every type can be
    // chosen.
    EXPECT_EQ(itemsOf(view->getTypeList()).indexOf("("), -1);

    // A disabled item cannot be chosen from the menu.
    input::click(view->getPositionList(), input::centreOf(view->getPositionList()));
    ASSERT_TRUE(pumpUntil([this] { return menuWindow() != nullptr; }));
    pump(300);
    // The steps of choose are written out here without its ending, which waits for the menu to
    // close; a refused click need not close it.
    juce::Component* item = nullptr;
    for (auto* child : menuWindow()->getChildren())
        if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == position6)
            item = child;
    ASSERT_NE(item, nullptr);
    input::click(*item, input::centreOf(*item));
    pump(100);
    EXPECT_EQ((int) a[ids::position], 4);
    // Closes the menu in case the refused click has left it open.
    juce::PopupMenu::dismissAllActiveMenus();
}

TEST_F(FilterViewTest, ATabSelectsItsBandAloneAndUndoBringsThePreviousTabBack)
{
    EXPECT_TRUE((bool) band(0)[ids::selected]) << "opening selects the shown band";
    band(1).setProperty(ids::selected, true, nullptr); // a second band picked in the frequency view

    startGesture();
    input::click(view->getTab(2), { 12.0f, 11.0f });
    finishGesture();
    EXPECT_EQ((int) tree(ids::filters)[ids::visibletab], 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ((bool) band(i)[ids::selected], i == 2) << i;
    EXPECT_TRUE(view->getTab(2).getToggleState());
    EXPECT_FALSE(view->getTab(0).getToggleState());
    // The tags move with the tab: 8 * 2 + 91 = 107 for band C, and 91 again after the undo.
    EXPECT_EQ(parameterIdOf(view->getKnob(0)), 8 * 2 + 91);

    undoManager().undo();
    EXPECT_EQ((int) tree(ids::filters)[ids::visibletab], 0);
    EXPECT_TRUE(view->getTab(0).getToggleState());
    EXPECT_TRUE((bool) band(0)[ids::selected]);
    // Band B was not the shown band, yet it is selected again: the undo restores the selection
    // that the tab click replaced, instead of deriving one from the tab number.
    EXPECT_TRUE((bool) band(1)[ids::selected]);
    EXPECT_FALSE((bool) band(2)[ids::selected]);
    EXPECT_EQ(parameterIdOf(view->getKnob(0)), 91);
}

TEST_F(FilterViewTest, OpeningOnTheThirdTabSelectsBandCOnly)
{
    tree(ids::filters).setProperty(ids::visibletab, 2, nullptr);
    // A stray selection that opening on the third tab has to clear.
    band(0).setProperty(ids::selected, true, nullptr);
    band(2).setProperty(ids::type, (int) vintage1, nullptr);
    build();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ((bool) band(i)[ids::selected], i == 2) << i;
    EXPECT_TRUE(view->getTab(2).getToggleState());
    // The stored type is a tone stack, so the knobs have to be set up for it on opening, without
    // any change of type to react to.
    EXPECT_EQ(view->getKnobLabel(0).getText(), "bass");
    EXPECT_EQ(parameterIdOf(view->getTypeList()), 8 * 2 + 89);

    // A tab naming no band deselects every band and binds the controls to nothing.
    tree(ids::filters).setProperty(ids::visibletab, 5, nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE((bool) band(i)[ids::selected]) << i;
    // "bass" is what the first knob wrote while band C was shown, so a binding left over from
    // before would be caught here.
    PropertyWatch watch(band(2), ids::bass);
    input::wheel(view->getKnob(0), input::centreOf(view->getKnob(0)), 1);
    EXPECT_EQ(watch.changes, 0);
}

TEST_F(FilterViewTest, DrawsTheShownTabJoinedToThePanelInBothSchemes)
{
    band(1).setProperty(ids::enabled, true, nullptr);
    for (const char* scheme : { "bright", "dark" })
    {
        SCOPED_TRACE(scheme);
        if (juce::String(scheme) == "dark")
        {
            useScheme("dark");
            build();
        }
        for (const int tab : { 0, 1 })
        {
            tree(ids::filters).setProperty(ids::visibletab, tab, nullptr);
            // One tab shows the ordinary knobs and the other a tone stack, so the pictures cover
            // both sets.
            band(tab).setProperty(ids::type, tab == 0 ? (int) peak : (int) vintage1, nullptr);
            pump(20);
            for (const float scale : { 1.0f, 1.25f, 2.0f })
                keepImage(pictureInEditor(*view, scale), juce::String("filterview-") + scheme + "-tab" + juce::String(tab) + "-"
                                                             + juce::String((int) (scale * 100)));

            // The shown tab, its joiner strip and the panel below share the panel colour; the
            // title block too.
            const auto image = pictureInEditor(*view, 1.0f);
            const auto panel = editor().getColor("backgroundtop");
            const auto& tabBounds = view->getTab(tab).getBounds();
            // 4 px from the tab's left edge. Row 20 lies within the tab, whose strip ends at 22,
            // and row 23 just below it.
            EXPECT_TRUE(closeColours(colourAt(image, tabBounds.getX() + 4, 20), panel, 4)) << "tab " << tab;
            EXPECT_TRUE(closeColours(colourAt(image, tabBounds.getX() + 4, 23), panel, 4)) << "joiner";
            EXPECT_TRUE(closeColours(colourAt(image, 2, 2), panel, 4)) << "title block";
            const auto other = view->getTab(1 - tab).getBounds();
            // The counterpart to the checks above: if both tabs had the panel's colour, those
            // would pass without showing which tab is open.
            EXPECT_FALSE(closeColours(colourAt(image, other.getX() + 4, 21), panel, 4)) << "the other tab is not joined";
        }
        band(0).setProperty(ids::type, (int) peak, nullptr);
    }
}

} // namespace
