/*
 * Builds the saturation engine's editor page and keeps its controls bound to the right properties.
 * Drive and type are attached once in the constructor. The four knee and floor boxes are attached
 * by the two update methods instead, since their target depends on the link switches and, for the
 * knee, on the saturation type. Clicking a switch only writes its property; the property callback
 * then lights the switch and rebinds the row, so undo or a preset takes the same path as a click.
 */
#include "product/shaperviews/SaturationTab.h"

#include "dvfx/gui/ComboBoxVT.h"
#include "dvfx/gui/DragLabelVT.h"
#include "dvfx/gui/IconButtonVT.h"
#include "dvfx/gui/Icons.h"
#include "dvfx/gui/PluginEditor.h"
#include "dvfx/gui/dvKnob2.h"
#include "product/definitions/ColourIds.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"
#include "product/shaperviews/ShaperViewSaturation.h"

namespace ids = dvfx::ids;
namespace pr = dvfx::pr;

namespace
{
// The value of the saturation type property at which the knee boxes change range. The clipper
// lists of the harmonic page number their types separately; there "clip" is 5.
constexpr int clipType = 4;

// One row of the bottom grid: both boxes on the positive property while linked, else each on its
// own side; the host parameter tags follow.
struct RowBinding
{
    // Held by reference, so the identifiers must outlive the struct. It is meant as a temporary
    // for a single bindRow call.
    const juce::Identifier& positive;
    const juce::Identifier& negative;
    // Shown for both boxes while linked, since they then edit one and the same value.
    const char* linkedName;
    const char* positiveName;
    const char* negativeName;
    int positiveTag;
    int negativeTag;
};

// Can be called again at each change of link or range, as it sets property, range, name and tag of
// both boxes every time. For the knee row, unlinked boxes carry tags 40 and 41; linked, both carry
// 40 and are named "knee".
void bindRow(const RowBinding& row, bool linked, const dvfx::ParameterRange* range, const juce::ValueTree& tree,
             juce::UndoManager* undoManager, dvfx::DragLabelVT& positiveBox, dvfx::DragLabelVT& negativeBox)
{
    // The positive box stays on the same property in both modes; only its name and range can
    // change.
    positiveBox.attachWithParamRange(tree, row.positive, range, linked ? row.linkedName : row.positiveName, undoManager);
    dvfx::setParameterId(positiveBox, row.positiveTag);
    // While linked this box edits the positive property, so the stored negative value is not
    // touched by the row.
    negativeBox.attachWithParamRange(tree, linked ? row.positive : row.negative, range,
                                     linked ? row.linkedName : row.negativeName, undoManager);
    dvfx::setParameterId(negativeBox, linked ? row.positiveTag : row.negativeTag);
}
} // namespace

// Widgets are created first, then added and sized, and only then bound, because the callbacks
// registered near the end use the knee and floor boxes, the switches and the curve view.
SaturationTab::SaturationTab(dvfx::PluginEditor* editor) : dvfx::ShaperTab(editor)
{
    typeCaption = makeLabel("type", 13.0f, juce::Justification::centredRight);
    typeSelector = std::make_unique<dvfx::ComboBoxVT>("new combo box");
    setupSelector(*typeSelector, juce::Justification::centred);
    typeSelector->setTooltip("Set the base function to use for saturation. Consult the manual for precise explanations "
                             "of the avilable functions.");
    driveKnob = std::make_unique<dvfx::dvKnob2>("drive");
    driveKnob->setTooltip("**Saturation drive** in decibels. The input signal is amplified by this value.");
    driveCaption = makeLabel("drive", 13.0f, juce::Justification::centred);
    kneePosBox = std::make_unique<dvfx::DragLabelVT>("knee +");
    kneePosBox->setTooltip("(Positive) **knee** of the saturation function. This determines the curvature at the top "
                           "right corner of the graph/function.");
    plusCaption = makeLabel("+", 15.0f, juce::Justification::centred);
    // Replaces the plain font that makeLabel has set with a bold one.
    plusCaption->setFont(juce::Font(15.0f, juce::Font::bold));
    kneeNegBox = std::make_unique<dvfx::DragLabelVT>("knee -");
    kneeNegBox->setTooltip("(Negative) **knee** of the saturation function. This determines the curvature at the bottom "
                           "left corner of the graph/function.");
    minusCaption = makeLabel("-", 15.0f, juce::Justification::centred);
    minusCaption->setFont(juce::Font(15.0f, juce::Font::bold));
    kneeLinkSwitch = std::make_unique<dvfx::IconButtonVT>("knee link button");
    kneeLinkSwitch->setButtonText("L");
    kneeLinkSwitch->setTooltip("If the **knee link** button is enabled, positive and negative knees are using the same "
                               "values.");
    curveView = std::make_unique<dvfx::ShaperViewSaturation>(editor);
    curveView->setName("new component");
    title = makeLabel("SATURATION", 14.0f, juce::Justification::centredLeft);
    shaperType = std::make_unique<dvfx::ComboBoxLargeItems>("shaper type");
    setupSelector(*shaperType, juce::Justification::centredLeft);
    floorPosBox = std::make_unique<dvfx::DragLabelVT>("floor +");
    floorPosBox->setTooltip("(Positive) **floor** of the saturation function. This determines the upper bound of the "
                            "function at the top of the graph. \nThe same value can be adjusted directly on the graph "
                            "using the handle on the top right side.");
    floorNegBox = std::make_unique<dvfx::DragLabelVT>("floor -");
    floorNegBox->setTooltip("(Negative) **floor** of the saturation function. This determines the lower bound of the "
                            "function at the bottom of the graph. \nThe same value can be adjusted directly on the "
                            "graph using the handle on the left lower side.");
    floorLinkSwitch = std::make_unique<dvfx::IconButtonVT>("floor link button");
    floorLinkSwitch->setButtonText("L");
    floorLinkSwitch->setTooltip("If the **floor link** button is enabled, positive and negative floors are using the "
                                "same values.");
    kneeRowCaption = makeLabel("knee\n", 13.0f, juce::Justification::centredRight);
    floorRowCaption = makeLabel("floor", 13.0f, juce::Justification::centredRight);
    deltaToggle = std::make_unique<dvfx::IconButtonVT>("shaper delta mode");
    deltaToggle->setButtonText("d");
    deltaToggle->setTooltip("**Delta** signal mode. When enabled, the shaper input signal is subtracted from the shaper "
                            "output. The shaper signal path then containes the change/delta the waveshaping produces. "
                            "\nUse this to check what gets added by shaping or for creative effects. ");

    // Later children lie in front of earlier ones. The title comes before shaperType, so the
    // transparent selector covers it and receives the clicks.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             typeCaption.get(), typeSelector.get(), driveKnob.get(), driveCaption.get(), kneePosBox.get(),
             plusCaption.get(), kneeNegBox.get(), minusCaption.get(), kneeLinkSwitch.get(), curveView.get(),
             title.get(), shaperType.get(), floorPosBox.get(), floorNegBox.get(), floorLinkSwitch.get(),
             kneeRowCaption.get(), floorRowCaption.get(), deltaToggle.get() })
        addAndMakeVisible(c);

    const auto linkIcon = dvfx::makeLinkIcon(getColor(ids::buttoncontent.toString()));
    kneeLinkSwitch->setImages(linkIcon.get());
    floorLinkSwitch->setImages(linkIcon.get());

    // Triggers resized(), which dereferences nearly every widget, so it must not move above their
    // creation.
    setSize(tabWidth, tabHeight);
    // Set once here, since resized() leaves the title alone.
    title->setBounds(0, 0, 90, 20);

    tree.setTree(getTreeChild(ids::saturation), getUndoManager());
    const auto engineTree = tree.getValueTree();
    auto* undoManager = getUndoManager();

    driveKnob->attachWithParamRange(engineTree, ids::drive, &pr::saturationDrive, undoManager);
    // The page's tags run from 35 to 42: type, drive, floor pair, floor link, knee pair, knee
    // link. While a row is linked, the negative tag of its pair is not in use.
    dvfx::setParameterId(*driveKnob, 36);

    for (auto* box : { kneePosBox.get(), kneeNegBox.get(), floorPosBox.get(), floorNegBox.get() })
        box->getValueLabel().setJustificationType(juce::Justification::centred);

    // A link switch writes the negation of its property (one undo step); its lit state follows the
    // property through the binding callbacks.
    const auto toggle = [this](const juce::Identifier& property) { tree[property].set(! tree[property].getBool()); };
    // The lambda is a local, so each onClick holds its own copy; a reference to it would dangle
    // once the constructor returns.
    kneeLinkSwitch->onClick = [toggle] { toggle(ids::softkneelink); };
    dvfx::setParameterId(*kneeLinkSwitch, 42);
    // Two properties lead to the same update: the link decides which property the negative box
    // edits, the type decides the range of both boxes.
    tree.addPropertyCallback(ids::softkneelink, [this](const juce::var&) { updateKneeBinding(); });
    tree.addPropertyCallback(ids::type, [this](const juce::var&) { updateKneeBinding(); });
    // The same repaint that connectCurveView sets up for the harmonic page, but without a curve
    // provider.
    tree.setPropertyCallback(ids::timestamp, [this](const juce::var&) { curveView->repaint(); });

    floorLinkSwitch->onClick = [toggle] { toggle(ids::floorlink); };
    dvfx::setParameterId(*floorLinkSwitch, 39);
    // The floor range does not depend on the type, so the link property alone is enough here.
    tree.addPropertyCallback(ids::floorlink, [this](const juce::var&) { updateFloorBinding(); });

    // Edits the same property the knee callback above listens to, so picking a type also picks the
    // knee range.
    typeSelector->attachWithParamRange(engineTree, ids::type, &pr::saturationType, undoManager);
    dvfx::setParameterId(*typeSelector, 35);

    applyColorsToChildren(*this);
    // Set after the general colour pass, so the main text colour is the one the four boxes keep.
    const auto text = getColor(ids::textmain.toString());
    for (auto* box : { kneePosBox.get(), kneeNegBox.get(), floorPosBox.get(), floorNegBox.get() })
        box->setTextColor(text);

    setupDeltaToggle(*deltaToggle);
    setupCommonControls(shaperType.get(), deltaToggle.get());
    resized();
}

// Deletes the widgets in the order of their creation, where default member destruction would go
// backwards. The tree member outlives this body, so the widgets go while their data still exists.
SaturationTab::~SaturationTab()
{
    typeCaption.reset();
    typeSelector.reset();
    driveKnob.reset();
    driveCaption.reset();
    kneePosBox.reset();
    plusCaption.reset();
    kneeNegBox.reset();
    minusCaption.reset();
    kneeLinkSwitch.reset();
    curveView.reset();
    title.reset();
    shaperType.reset();
    floorPosBox.reset();
    floorNegBox.reset();
    floorLinkSwitch.reset();
    kneeRowCaption.reset();
    floorRowCaption.reset();
    deltaToggle.reset();
}

// Reads both properties afresh instead of taking the callback's value, so it gives the same result
// whichever of the two changed and in whatever order.
void SaturationTab::updateKneeBinding()
{
    const bool linked = tree[ids::softkneelink].getBool();
    // The two ranges differ only in that the top of the knee range reads "∞".
    const auto* range = tree[ids::type].getInt() == clipType ? &pr::kneeClip : &pr::knee;
    // Must stay silent: with a notification a JUCE button also reports a click, which would run
    // onClick and flip the property again.
    kneeLinkSwitch->setToggleState(linked, juce::dontSendNotification);
    bindRow({ ids::softkneepos, ids::softkneeneg, "knee", "knee pos", "knee neg", 40, 41 }, linked, range,
            tree.getValueTree(), getUndoManager(), *kneePosBox, *kneeNegBox);
}

// Same scheme as the knee row with one fixed range: unlinked tags are 37 and 38, linked both are
// 37.
void SaturationTab::updateFloorBinding()
{
    const bool linked = tree[ids::floorlink].getBool();
    floorLinkSwitch->setToggleState(linked, juce::dontSendNotification);
    bindRow({ ids::floorpos, ids::floorneg, "floor", "floor pos", "floor neg", 37, 38 }, linked, &pr::saturationFloor,
            tree.getValueTree(), getUndoManager(), *floorPosBox, *floorNegBox);
}

// The lower controls hang from the bottom edge, and the knee and floor grid from the right edge as
// well. At 202 x 284 the knee row starts at y = 239 and the floor row at 258.
void SaturationTab::resized()
{
    const int w = getWidth(), h = getHeight();
    shaperType->setBounds(0, 2, 90, 16);
    typeCaption->setBounds(w - 90, 0, 40, 20);
    typeSelector->setBounds(w - 52, 2, 50, 16);
    // Fixed size that does not grow with the page. It ends at y = 222, just above the plus and
    // minus captions at 226.
    curveView->setBounds(0, 20, 202, 202);
    driveCaption->setBounds(-2, h - 60, 50, 18);
    driveKnob->setBounds(4, h - 44, 38, 39);
    kneeRowCaption->setBounds(w - 166, h - 45, 40, 18);
    floorRowCaption->setBounds(w - 166, h - 26, 40, 18);
    // Centred over its column: w - 118 + 10 and w - 131 + 23 both give w - 108. The plus caption
    // and its boxes share w - 45 in the same way.
    minusCaption->setBounds(w - 118, h - 58, 20, 14);
    kneeNegBox->setBounds(w - 131, h - 45, 46, 18);
    floorNegBox->setBounds(w - 131, h - 26, 46, 18);
    kneeLinkSwitch->setBounds(w - 86, h - 44, 16, 16);
    floorLinkSwitch->setBounds(w - 86, h - 25, 16, 16);
    plusCaption->setBounds(w - 55, h - 58, 20, 14);
    kneePosBox->setBounds(w - 68, h - 45, 46, 18);
    floorPosBox->setBounds(w - 68, h - 26, 46, 18);
    deltaToggle->setBounds(w - 20, h - 39, 16, 16);
}
