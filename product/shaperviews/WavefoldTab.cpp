/*
 * Builds the wavefold page and keeps its widgets in step with the breakpoint list in the value
 * tree. The constructor creates the children, binds them and registers tree callbacks; button
 * clicks only edit the tree, and the resulting change events bring the widgets up to date. Changes
 * of mode, selection or list contents all end in configureValueEditors(), which rebinds the value
 * boxes to the first selected breakpoint. The y box writes straight to that breakpoint, while the
 * x box writes to the proxy and goes through applyEditedX(), so that neighbouring breakpoints can
 * be recomputed too.
 */
#include "product/shaperviews/WavefoldTab.h"

#include "dvfx/gui/ComboBoxLargeItems.h"
#include "dvfx/gui/DragLabelVT.h"
#include "dvfx/gui/IconButtonVT.h"
#include "dvfx/gui/PluginEditor.h"
#include "dvfx/gui/dvKnob2.h"
#include "product/definitions/ColourIds.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"
#include "product/shaperviews/ShaperViewWavefoldEdit.h"
#include "product/shaperviews/WavefoldBreakpointList.h"

namespace ids = dvfx::ids;
namespace pr = dvfx::pr;

namespace
{
// Ids passed to setParameterId(). Both mode buttons carry the same one, since they are two faces
// of a single setting.
constexpr int modeParameter = 63;
constexpr int clipKneeParameter = 64;
// Each breakpoint takes two consecutive ids from here, x then y: index 0 has 47 and 48, index 7
// has 61 and 62. A ninth breakpoint would run into modeParameter at 63.
constexpr int firstPointParameter = 47;

std::unique_ptr<juce::TextButton> makeButton(const juce::String& text, const juce::String& tooltip)
{
    auto button = std::make_unique<juce::TextButton>("butt");
    button->setButtonText(text);
    button->setTooltip(tooltip);
    return button;
}
} // namespace

// The proxy has no undo manager, so moving the x box records nothing by itself; the undoable step
// is the write that applyEditedX() makes to the real list.
WavefoldTab::WavefoldTab(dvfx::PluginEditor* editor)
    : dvfx::ShaperTab(editor), proxyTree(juce::ValueTree(ids::proxy), nullptr)
{
    title = makeLabel("WAVEFOLD", 14.0f, juce::Justification::centredLeft);
    title->setName("new label");
    shaperType = std::make_unique<dvfx::ComboBoxLargeItems>("shaper type");
    setupSelector(*shaperType, juce::Justification::centredLeft);
    symmetricButton = makeButton("symm", "Symmetrical mode. Only the right side of the editor is active, while the left "
                                         "side mirrors the right side. This produces symmetrical transfer functions "
                                         "which produce odd overtones.");
    // Flattens the edge shared with freeButton, which does the same on its left. In resized() the
    // two touch at w - 31, so they read as one switch.
    symmetricButton->setConnectedEdges(juce::Button::ConnectedOnRight);
    dvfx::setParameterId(*symmetricButton, modeParameter);
    xEditor = std::make_unique<dvfx::DragLabelVT>("new slider");
    xEditor->setTooltip("The x/horizontal position of the selected breakpoint.");
    yEditor = std::make_unique<dvfx::DragLabelVT>("new slider");
    yEditor->setTooltip("The y/vertical position of the selected breakpoint.");
    numberLabel = makeLabel({}, 13.0f, juce::Justification::centred);
    numberLabel->setName("new label");
    numberLabel->setTooltip("The number of the currently selected breakpoint.");
    addButton = makeButton("add", "Add a new breakpoint next to the currently selected one, or on the right side if "
                                  "none is selected. The same thing can be achieved by double-clicking empty space on "
                                  "the graph.");
    deleteButton = makeButton("del", "Delete the selected breakpoint. The same thing can be achieved by double-clicking "
                                     "any breakpoint numerical handle.");
    curve = std::make_unique<ShaperViewWavefoldEdit>(editor);
    curve->setName("new component");
    clipKneeKnob = std::make_unique<dvfx::dvKnob2>("clip knee");
    clipKneeKnob->setTooltip("How many decibels of softknee to use for the output saturation.");
    kneeCaption = makeLabel("knee", 13.0f, juce::Justification::centred);
    xCaption = makeLabel("x", 13.0f, juce::Justification::centredRight);
    xCaption->setTooltip("The x/horizontal position of the selected breakpoint.");
    yCaption = makeLabel("y", 13.0f, juce::Justification::centredRight);
    yCaption->setTooltip("The y/vertical position of the selected breakpoint.");
    breakpointCaption = makeLabel("breakpoint", 13.0f, juce::Justification::centredRight);
    freeButton = makeButton("free", "In free mode, asymmetrical polygons can be created. Breakpoints can be placed "
                                    "anywhere resulting in asymmetrical transfer functions with do not go through the "
                                    "origin point. This most of the time requires to enable the dc kill filter of the "
                                    "output section.");
    freeButton->setConnectedEdges(juce::Button::ConnectedOnLeft);
    dvfx::setParameterId(*freeButton, modeParameter);
    deltaToggle = std::make_unique<dvfx::IconButtonVT>("shaper delta mode");
    deltaToggle->setButtonText("d");
    deltaToggle->setTooltip(deltaTooltip);
    for (auto* label : { kneeCaption.get(), xCaption.get(), yCaption.get(), breakpointCaption.get() })
        label->setName("new label");

    // Later children lie above earlier ones. The title and shaperType share the same top left
    // area, so shaperType has to come after the title to be on top.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             title.get(), shaperType.get(), symmetricButton.get(), xEditor.get(), yEditor.get(), numberLabel.get(),
             addButton.get(), deleteButton.get(), curve.get(), clipKneeKnob.get(), kneeCaption.get(), xCaption.get(),
             yCaption.get(), breakpointCaption.get(), freeButton.get(), deltaToggle.get() })
        addAndMakeVisible(c);

    title->setBounds(0, 0, 80, 20);
    shaperType->setBounds(0, 2, 80, 16);
    curve->setBounds(0, 20, 202, 202);
    // Setting the size runs resized(), which dereferences nearly every child, so all of them must
    // have been created by this point.
    setSize(tabWidth, tabHeight);

    // The callbacks below and the knee knob work on this tree, so it is bound before any of them
    // is registered.
    wavefoldTree.setTree(getTreeChild(ids::wavefold), getUndoManager());
    symmetricButton->onClick = [this] { switchToSymmetric(); };
    freeButton->onClick = [this] { switchToFree(); };
    addButton->onClick = [this] { addBreakpoint(); };
    deleteButton->onClick = [this] { deleteSelectedBreakpoints(); };

    // The mode's two lit states follow "asym" only: a click runs its action and lights nothing.
    wavefoldTree.addPropertyCallback(ids::asym, [this](const juce::var& v) {
        symmetricButton->setToggleState(! static_cast<bool>(v), juce::dontSendNotification);
        freeButton->setToggleState(static_cast<bool>(v), juce::dontSendNotification);
        // The range of the x box depends on the mode, so the box has to be attached again whenever
        // the mode changes.
        configureValueEditors();
    });
    // Written by the processor when a breakpoint's modulated value moved.
    wavefoldTree.setPropertyCallback(ids::timestamp, [this](const juce::var&) { curve->repaint(); });
    wavefoldTree.onAnyPropertyChange = [this](juce::ValueTree& changed, juce::Identifier property) {
        // Only a change of selection rebinds the boxes. Position changes arrive here as well, but
        // reacting to them would attach the x box again in the middle of its own drag.
        if (changed.hasType(ids::breakpoint) && property == ids::selected)
            configureValueEditors();
    };
    // Adding or removing a breakpoint can shift the index of the selected one, and with it the
    // displayed number and the parameter ids, as well as which of the add and delete buttons may
    // be used.
    const auto listChanged = [this](const juce::ValueTree& parent) {
        if (parent.hasType(ids::breakpointlist))
            configureValueEditors();
    };
    wavefoldTree.onChildAdded = [listChanged](juce::ValueTree& parent, juce::ValueTree&) { listChanged(parent); };
    wavefoldTree.onChildRemoved = [listChanged](juce::ValueTree& parent, juce::ValueTree&, int) { listChanged(parent); };

    setupDeltaToggle(*deltaToggle);
    clipKneeKnob->attachWithParamRange(wavefoldTree.getValueTree(), ids::clippostknee, &pr::knee, getUndoManager());
    dvfx::setParameterId(*clipKneeKnob, clipKneeParameter);

    // The general colours go first, so that the text colour set on the two value boxes afterwards
    // is the one that stays.
    applyColorsToChildren(*this);
    const auto text = getColor(ids::textmain.toString());
    xEditor->setTextColor(text);
    yEditor->setTextColor(text);

    // Only x needs a snapshot at drag start: moving a breakpoint sideways can push others, whereas
    // y touches just the selected one.
    xEditor->onDragStart = [this] { storeDragStartPositions(); };
    xEditor->onDragEnd = [this] { xDragging = false; };

    setupCommonControls(shaperType.get(), deltaToggle.get());
    // A selection already present in the tree sends no change event, so the boxes are set up once
    // by hand.
    configureValueEditors();
    resized();
}

// Defined here because the header only forward-declares several widget types, and unique_ptr needs
// the complete types to delete them.
WavefoldTab::~WavefoldTab() = default;

// The mode buttons and knee controls follow the right edge and the lower rows follow the bottom.
// At a height of 280 the value boxes start at y = 227, just below the curve, which ends at 222.
void WavefoldTab::resized()
{
    const int w = getWidth(), h = getHeight();
    symmetricButton->setBounds(w - 66, 2, 35, 16);
    freeButton->setBounds(w - 31, 2, 27, 16);
    numberLabel->setBounds(0, h - 53, 21, 18);
    xCaption->setBounds(21, h - 52, 16, 16);
    xEditor->setBounds(37, h - 53, 36, 18);
    yCaption->setBounds(73, h - 52, 16, 16);
    yEditor->setBounds(89, h - 53, 36, 18);
    breakpointCaption->setBounds(w - 201, h - 28, 68, 18);
    addButton->setBounds(68, h - 27, 28, 16);
    deleteButton->setBounds(97, h - 27, 28, 16);
    kneeCaption->setBounds(w - 76, h - 60, 60, 18);
    clipKneeKnob->setBounds(w - 65, h - 44, 38, 39);
    deltaToggle->setBounds(w - 20, h - 39, 16, 16);
}

// Points the number label and the x and y boxes at the first selected breakpoint, or hides them if
// there is none, and enables the add and delete buttons by count. It can be run at any time and
// must run after each change of mode, selection or list, because the callbacks it installs hold a
// fixed index.
void WavefoldTab::configureValueEditors()
{
    const bool freeMode = wavefoldTree[ids::asym].getBool();
    WavefoldBreakpointList list(wavefoldTree.getValueTree().getChildWithName(ids::breakpointlist), getUndoManager());
    const int count = list.size();

    // Lets go of the previous breakpoint first, so that selectedTree stays invalid when nothing is
    // selected.
    selectedTree.setTree({}, nullptr);
    const int n = list.firstSelected();
    if (n >= 0)
    {
        selectedTree.setTree(list.get(n), getUndoManager());
        numberLabel->setText(juce::String(n + 1), juce::dontSendNotification);
        for (auto* c : std::initializer_list<juce::Component*> { numberLabel.get(), xCaption.get(), yCaption.get() })
            c->setVisible(true);

        // Both callbacks are removed before the proxy gets the new x. Otherwise the old one would
        // take that write for an edit: going from index 1 to index 3 at x = 0.8 would move
        // breakpoint 1 to 0.8.
        proxyTree.setPropertyCallback(ids::xp, {});
        selectedTree.setPropertyCallback(ids::xp, {});
        proxyTree[ids::xp].set(selectedTree[ids::xp].getDouble());
        proxyTree.setPropertyCallback(ids::xp, [this, n](const juce::var& v) { applyEditedX(n, static_cast<double>(v)); });
        // The opposite direction: when the breakpoint moves by other means, such as undo or the
        // curve, the box follows. The flag tells applyEditedX() that this proxy write is a copy
        // and not an edit.
        selectedTree.setPropertyCallback(ids::xp, [this](const juce::var& v) {
            copyingSelectedX = true;
            proxyTree[ids::xp].set(v);
            copyingSelectedX = false;
        });

        const auto number = juce::String(n + 1);
        xEditor->setVisible(true);
        // Attached to the proxy, hence no undo manager. Free mode and symmetrical mode use
        // different x ranges, in line with the conversions in switchToFree() and
        // switchToSymmetric().
        xEditor->attachWithParamRange(proxyTree.getValueTree(), ids::xp, freeMode ? &pr::wavefoldX : &pr::unitRange,
                                      "wavefold xp " + number, nullptr);
        dvfx::setParameterId(*xEditor, firstPointParameter + 2 * n);
        yEditor->setVisible(true);
        // Bound directly to the breakpoint with the undo manager, as a change of y needs no push
        // rule.
        yEditor->attachWithParamRange(selectedTree.getValueTree(), ids::yp, &pr::wavefoldY, "wavefold yp " + number,
                                      getUndoManager());
        dvfx::setParameterId(*yEditor, firstPointParameter + 2 * n + 1);
        // Keeps the list from shrinking below its minimum through this button.
        deleteButton->setEnabled(count > WavefoldBreakpointList::minBreakpoints);
    }
    else
    {
        for (auto* c : std::initializer_list<juce::Component*> { numberLabel.get(), xEditor.get(), yEditor.get(),
                                                                 xCaption.get(), yCaption.get() })
            c->setVisible(false);
        deleteButton->setEnabled(false);
    }
    // Independent of the selection, since a breakpoint can also be added while none is selected.
    addButton->setEnabled(count < WavefoldBreakpointList::maxBreakpoints);
}

void WavefoldTab::storeDragStartPositions()
{
    WavefoldBreakpointList list(wavefoldTree.getValueTree().getChildWithName(ids::breakpointlist), getUndoManager());
    dragStartPositions = list.positions();
    xDragging = true;
    xDragAbandoned = false;
}

// Receives each proxy change and turns it into a push of breakpoint n. During a drag the result
// depends on the snapshot and the current x, not on the steps in between, so pushes do not pile up
// as the mouse moves back and forth.
void WavefoldTab::applyEditedX(int n, double x)
{
    // The value came from the breakpoint itself; pushing it back could move neighbours that nobody
    // touched.
    if (copyingSelectedX)
        return;
    WavefoldBreakpointList list(wavefoldTree.getValueTree().getChildWithName(ids::breakpointlist), getUndoManager());
    const bool freeMode = wavefoldTree[ids::asym].getBool();
    if (! xDragging)
    {
        // A wheel step or a typed value: one step from where the breakpoints are now (positions
        // recorded at an earlier drag may no longer hold).
        list.pushBreakpoint(n, (float) x, list.positions(), freeMode);
        return;
    }
    // Stays set until the next drag starts, but has no effect on wheel steps or typed values,
    // which have already returned above.
    if (xDragAbandoned)
        return;
    // Breakpoints added or removed during the drag end it.
    if (! list.pushBreakpoint(n, (float) x, dragStartPositions, freeMode))
        xDragAbandoned = true;
}

void WavefoldTab::switchToSymmetric()
{
    // Without this check a second click would convert the positions again, for example 0.5 to
    // 0.75.
    if (! wavefoldTree[ids::asym].getBool())
        return;
    WavefoldBreakpointList list(wavefoldTree.getValueTree().getChildWithName(ids::breakpointlist), getUndoManager());
    // Maps x from -1..1 to 0..1, so that -1 becomes 0, 0 becomes 0.5 and 1 stays 1. The shape is
    // squeezed into the right half and no breakpoint is lost.
    for (int j = 0; j < list.size(); ++j)
        list.setX(j, (list.getX(j) + 1.0) * 0.5);
    // Set last, so that the callback on "asym" attaches the x box with the new range when the
    // positions already fit it.
    wavefoldTree[ids::asym].set(false);
}

void WavefoldTab::switchToFree()
{
    if (wavefoldTree[ids::asym].getBool())
        return;
    WavefoldBreakpointList list(wavefoldTree.getValueTree().getChildWithName(ids::breakpointlist), getUndoManager());
    // The exact inverse of switchToSymmetric(): 0 becomes -1, 0.5 becomes 0 and 1 stays 1, so
    // switching there and back restores the layout apart from rounding.
    for (int j = 0; j < list.size(); ++j)
        list.setX(j, 2.0 * list.getX(j) - 1.0);
    wavefoldTree[ids::asym].set(true);
}

// Edits only the list; the child-added callback then refreshes the boxes and buttons.
void WavefoldTab::addBreakpoint()
{
    WavefoldBreakpointList(wavefoldTree.getValueTree().getChildWithName(ids::breakpointlist), getUndoManager())
        .addNextToSelection();
}

void WavefoldTab::deleteSelectedBreakpoints()
{
    WavefoldBreakpointList(wavefoldTree.getValueTree().getChildWithName(ids::breakpointlist), getUndoManager())
        .removeSelected();
}
