// The band overlay's handles and gestures; its curve is in FrequencyViewFilterCurve.cpp.

#include "product/views/FrequencyViewFilter.h"

#include "dvfx/dsp/FilterFactory.h"
#include "dvfx/gui/Fonts.h"
#include "dvfx/gui/PluginEditor.h"
#include "product/definitions/ColourIds.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"
#include "product/views/FrequencyView.h"
#include "product/views/BandLimits.h"
#include "product/views/GraphRotaryHandle.h"

#include <algorithm>
#include <cmath>

namespace ids = dvfx::ids;
using namespace bandlimits;

//==================================================================================================
void FrequencyViewFilter::BandValueSet::collectSelected(const juce::Identifier& id, const std::vector<juce::ValueTree>& allBands)
{
    // Old contents go first, so one set serves gesture after gesture. Afterwards bands[i] and
    // values[i] belong together by index.
    clear();
    property = id;
    for (const auto& b : allBands)
        if (b.isValid() && (bool) b.getProperty(ids::selected, false))
        {
            bands.push_back(b);
            // The value is taken as the tree holds it, with no range applied; a missing property
            // reads as 0. Callers bring the values into range before they calculate with them.
            values.push_back((float) (double) b.getProperty(id));
        }
}

void FrequencyViewFilter::BandValueSet::fill(float x)
{
    // Only the values change; the bands and the property they are written to stay.
    for (auto& v : values)
        v = x;
}

void FrequencyViewFilter::BandValueSet::apply(juce::UndoManager* undoManager) const
{
    // The loop ends at the shorter of the two lists, so a mismatch in length can't read past
    // either end.
    for (size_t i = 0; i < bands.size() && i < values.size(); ++i)
    {
        // A ValueTree is a shared handle: the copy is non-const, which setProperty needs in this
        // const method, yet the write reaches the same band.
        auto b = bands[i];
        b.setProperty(property, (double) values[i], undoManager);
    }
}

void FrequencyViewFilter::BandValueSet::clear()
{
    bands.clear();
    values.clear();
}

//==================================================================================================
FrequencyViewFilter::FrequencyViewFilter(FrequencyView* owner) : view(*owner)
{
    // The overlay lets clicks through to the graph below it, while its handles, being children,
    // still receive them.
    setInterceptsMouseClicks(false, true);

    bandHandle = std::make_unique<dvfx::GraphDragHandle>(&view.frequencyAxis, &view.gainAxis, 17);
    bandHandle->colour = view.getColor(ids::handle.toString());
    bandHandle->secondaryColour = view.getColor(ids::dispbackground.toString());
    bandHandle->badgeColour = bandHandle->secondaryColour;
    bandHandle->listener = this;
    addAndMakeVisible(*bandHandle);
    bandHandle->toFront(false);

    // The list holds handles to the bands, not their values, so later reads through it see the
    // current properties. Gestures on this overlay use it to reach every selected band, not just
    // the bound one.
    const auto filters = view.editor.getTreeChild(ids::filters);
    for (int i = 0; i < filters.getNumChildren(); ++i)
        allBands.push_back(filters.getChild(i));
}

FrequencyViewFilter::~FrequencyViewFilter()
{
    // The handles point back to this object as their listener, so they are destroyed while it is
    // still whole, before the base class destructors run.
    caption.reset();
    polesRing.reset();
    slopeRing.reset();
    lowerEdge.reset();
    upperEdge.reset();
    bandHandle.reset();
    filter.reset();
}

//==================================================================================================
const dvfx::FilterFactory* FrequencyViewFilter::getFactory() const
{
    return view.editor.getFilterFactory();
}

juce::UndoManager* FrequencyViewFilter::getUndoManager() const
{
    return &view.editor.getUndoManager();
}

int FrequencyViewFilter::bandIndex() const
{
    const auto tree = band.getValueTree();
    // Gives -1 for an unbound overlay, and also for a tree without a parent, because indexOf on an
    // invalid parent finds nothing.
    return tree.isValid() ? tree.getParent().indexOf(tree) : -1;
}

int FrequencyViewFilter::clampedType() const
{
    const auto* factory = getFactory();
    const int type = readInt(band.getProperty(ids::type));
    // The stored type may lie outside the factory's types, so it is clamped before it picks a
    // prototype. Without a factory the result is 0.
    return factory != nullptr ? factory->clampType(type) : 0;
}

int FrequencyViewFilter::typeFlags() const
{
    const auto* factory = getFactory();
    const auto* prototype = factory != nullptr ? factory->getPrototype(clampedType()) : nullptr;
    // With no prototype there are no flags: the band then has no edges and no rings, and its
    // handle can't move vertically.
    return prototype != nullptr ? (int) prototype->getFlags() : 0;
}

bool FrequencyViewFilter::isSelected() const
{
    return (bool) band.getProperty(ids::selected);
}

bool FrequencyViewFilter::isBandEnabled() const
{
    return (bool) band.getProperty(ids::enabled);
}

void FrequencyViewFilter::replaceFilterForType()
{
    const auto* factory = getFactory();
    const auto* prototype = factory != nullptr ? factory->getPrototype(clampedType()) : nullptr;
    // The overlay owns a clone, so its settings never touch the prototype that the factory shares
    // with other users.
    filter.reset(prototype != nullptr ? prototype->clone() : nullptr);
    if (filter != nullptr)
    {
        // This takes the number as stored, before clamping, whereas the clone comes from the
        // clamped type.
        filter->typeIndex = readInt(band.getProperty(ids::type));
        filter->dirty = true;
    }
}

//==================================================================================================
void FrequencyViewFilter::bindToBand(juce::ValueTree bandTree)
{
    // ValueTree compares by identity, not by content, so binding the same band again skips this
    // block and costs little.
    if (bandTree != band.getValueTree())
    {
        // The order matters: the type is read through `band`, so the tree is set first, and the
        // filter is replaced before update() runs for the new band.
        band.setTree(bandTree, getUndoManager());
        lastTimestamp = -2.0;
        replaceFilterForType();
        update(true);
        const int index = bandIndex();
        bandHandle->setVisible(bandTree.isValid()); // no band of this index: nothing to show
        // The letter follows the band's place in its parent: index 0 gives A, index 2 gives C.
        bandHandle->text = index >= 0 ? juce::String::charToString((juce::juce_wchar) ('A' + index)) : juce::String();
        bandHandle->repaint();
    }
    // This stands outside the test above because the selection or the type may have changed
    // although the band is the same.
    updateSelectionHandles();
}

void FrequencyViewFilter::updateSelectionHandles()
{
    // The handles belong to the type they were made for: a type changed while the band stays
    // selected (an undo, a preset, the host's automation) rebuilds them too.
    const bool selectedNow = isSelected();
    // The type counts only while the band is selected, since an unselected band has no edges or
    // rings to rebuild. A selected band going from type 2 to type 5 passes this test; an
    // unselected one returns early.
    const int typeNow = clampedType();
    if (selectedNow == selectedState && (! selectedNow || typeNow == selectionHandlesType))
        return;
    selectedState = selectedNow;
    selectionHandlesType = typeNow;

    // The band handle survives the rebuild, so a press on it carries on. A pointer to an edge or a
    // ring would dangle after the resets below.
    if (pressedHandle != bandHandle.get())
        pressedHandle = nullptr; // every other handle goes now
    lowerEdge.reset();
    upperEdge.reset();
    polesRing.reset();
    slopeRing.reset();

    if (selectedNow)
    {
        const int bits = typeFlags();
        if ((bits & usesBandwidth) != 0)
        {
            // The loop runs over the addresses of the two owners, so that it can fill both with
            // identical handles; updateHandles() gives them their positions.
            for (auto* edge : { &lowerEdge, &upperEdge })
            {
                *edge = std::make_unique<dvfx::GraphDragHandle>(&view.frequencyAxis, &view.gainAxis, 3);
                auto& h = **edge;
                // An edge stands for a frequency only, so it moves sideways and is as tall as the
                // overlay.
                h.movableY = false;
                h.clampToAxes = false;
                h.listener = this;
                h.size = 4.0f; // 8 pixels wide
                h.setBounds(0, 0, 8, getHeight());
                h.colour = view.getColor(ids::handle.toString()).withAlpha((juce::uint8) 128);
                addAndMakeVisible(h);
                // Where an edge and the band handle overlap, the band handle stays on top and gets
                // the mouse.
                h.toBehind(bandHandle.get());
            }
        }

        const auto addRing = [this](std::unique_ptr<GraphRotaryHandle>& ring) {
            ring = std::make_unique<GraphRotaryHandle>();
            ring->listener = this;
            addAndMakeVisible(*ring, 0);
            ring->toBehind(bandHandle.get());
        };
        if ((bits & usesPoles) != 0)
        {
            // The poles ring turns all selected bands together. If the type of even one of them
            // needs an even number of poles, the ring works in the even range for the whole group.
            evenPolesRange = false;
            const auto* factory = getFactory();
            for (const auto& b : allBands)
                if (factory != nullptr && (bool) b.getProperty(ids::selected))
                    if (const auto* p = factory->getPrototype(readInt(b.getProperty(ids::type))))
                        evenPolesRange = evenPolesRange || (p->getFlags() & evenPoles) != 0;
            addRing(polesRing);
        }
        if ((bits & usesSlope) != 0)
            addRing(slopeRing);
    }
    // The new edges and rings have no position, colour or value until this call.
    updateHandles();
}

//==================================================================================================
void FrequencyViewFilter::updateHandles()
{
    const int bits = typeFlags();
    // Properties are read through the limit functions, so a value out of range in the tree can't
    // push a handle or the calculations below out of range.
    float f = limitedFrequency(band.getProperty(ids::freq));
    const float g = limitedGain(band.getProperty(ids::gain));
    const bool selected = isSelected();
    const bool enabled = isBandEnabled();
    // Cleared on every pass, so only a tone stack leaves an offset for dragBandHandle() to
    // subtract.
    toneOffset = 0.0f;

    // A type without a frequency gets a fixed place by band index, in quarters of the axis. On an
    // axis from 0 to 800 pixels, bands 0, 1 and 2 sit at 200, 400 and 600. The pixel becomes a
    // frequency again because the handle is positioned by value.
    if ((bits & noFrequency) != 0)
    {
        const float x0 = view.frequencyAxis.pixelStart;
        const float x1 = view.frequencyAxis.pixelEnd;
        const float x = x0 + std::abs(x1 - x0) * (float) (juce::jmax(0, bandIndex()) + 1) * 0.25f;
        f = (float) view.frequencyAxis.pixelToValue(x);

        if ((bits & toneStack) != 0 && filter != nullptr)
        {
            // The response is measured on a clone, so the filter that belongs to the overlay keeps
            // its own settings and coefficients.
            std::unique_ptr<dvfx::Filter> probe(filter->clone());
            if (probe != nullptr)
            {
                probe->setSampleRate(filter->sampleRate);
                probe->bass = toneFraction(band.getProperty(ids::bass));
                probe->mid = toneFraction(band.getProperty(ids::middle));
                probe->treble = toneFraction(band.getProperty(ids::treble));
                // With its gain at 0 the probe gives the level that the three tone controls cause
                // alone; the band's gain is added to it at the handle below.
                probe->gain = 0.0;
                probe->updateCoefficients();
                // The vector goes in holding the frequency and comes back holding the level at
                // that frequency.
                std::vector<float> at { f };
                probe->getMagnitudes(at);
                toneOffset = limitedLevel(at[0]);
            }
        }
    }

    bandHandle->movableX = true;
    bandHandle->movableY = (bits & usesGain) != 0;
    // Types without a gain keep their handle on the 0 line, whatever gain the tree still stores.
    bandHandle->value = { (double) f, (bits & usesGain) != 0 ? (double) (g + toneOffset) : 0.0 };
    // This must come before `drawnPosition` is read below, as the rings and the caption are placed
    // around it.
    bandHandle->updatePosition();
    const auto handleColour = view.getColor(ids::handle.toString());
    bandHandle->colour = handleColour.withAlpha((juce::uint8) (enabled ? 255 : 128));
    bandHandle->repaint();

    const auto c = getPositionColour();
    if (lowerEdge != nullptr && upperEdge != nullptr)
    {
        // The bandwidth is in octaves, half of it on each side of the frequency. At 1000 Hz with 2
        // octaves, r is 2 and the edges lie at 500 and 2000 Hz. dragEdgeHandle() does the reverse.
        const float r = std::exp2(limitedBandwidth(band.getProperty(ids::bw)) * 0.5f);
        lowerEdge->value = { (double) (f / r), (double) (g * 0.5f) };
        upperEdge->value = { (double) (f * r), (double) (g * 0.5f) };
        for (auto* edge : { lowerEdge.get(), upperEdge.get() })
        {
            edge->colour = c.withAlpha((juce::uint8) (enabled ? 128 : 64));
            // Only the height is renewed here, to follow a resized overlay; updatePosition() then
            // deals with the place.
            edge->setBounds(edge->getX(), 0, edge->getWidth(), getHeight());
            edge->updatePosition();
            edge->repaint();
        }
    }

    const auto centre = bandHandle->drawnPosition;
    const auto placeRing = [&](GraphRotaryHandle* ring, float value) {
        if (ring == nullptr)
            return;
        // The ring gets the exact centre, while its bounds are cut to whole pixels: a centre at x
        // = 100 gives a left edge of 82 and a width of 36.
        ring->centre = centre;
        ring->setBounds((int) (centre.x - 17.5f), (int) (centre.y - 17.5f), 36, 36);
        ring->colour = handleColour.withAlpha((juce::uint8) (enabled ? 255 : 128));
        ring->value = value;
        ring->repaint();
    };
    // The casts give both branches one reference type. turnRing() must choose by the same flag, or
    // the ring's position and the value it writes would no longer match.
    const auto& polesRange = evenPolesRange ? (const dvfx::ParameterRange&) dvfx::pr::filterPolesEven
                                            : (const dvfx::ParameterRange&) dvfx::pr::filterPoles;
    placeRing(polesRing.get(), polesRange.convertTo0to1(limitedPoles(band.getProperty(ids::poles), polesRange)));
    const float slopeMin = dvfx::pr::filterSlope.getMinimum(), slopeMax = dvfx::pr::filterSlope.getMaximum();
    // The slope maps linearly to 0..1 between its minimum and maximum; turnRing() maps it back the
    // same way.
    placeRing(slopeRing.get(), (limitedSlope(band.getProperty(ids::slope)) - slopeMin) / (slopeMax - slopeMin));

    // The caption: the band's own text when it differs from the type's name.
    const auto* factory = getFactory();
    const auto* prototype = factory != nullptr ? factory->getPrototype(clampedType()) : nullptr;
    const juce::String typeName = prototype != nullptr && prototype->getName() != nullptr ? prototype->getName() : "";
    const juce::String name = band.getProperty(ids::nam).toString();
    if (name == typeName)
    {
        caption.reset();
        return;
    }
    if (caption == nullptr)
    {
        caption = std::make_unique<juce::Label>();
        // Without a border the text fits in bounds that are computed below from its measured size
        // alone.
        caption->setBorderSize({ 0, 0, 0, 0 });
        caption->setJustificationType(juce::Justification::centred);
        caption->setInterceptsMouseClicks(false, false);
        addAndMakeVisible(*caption, 0);
    }
    // A '|' in the stored name is a line break in the caption: "Low|cut" shows as two lines.
    const auto text = name.replaceCharacter('|', '\n');
    const auto font = dvfx::makeRegularFont13();
    caption->setFont(font);
    caption->setText(text, juce::dontSendNotification);
    // Halves a channel's distance to white, so 55 becomes 155. The caption of a disabled band is
    // paler but keeps its alpha.
    const auto lift = [](juce::uint8 v) { return (juce::uint8) (255.0f - (float) (255 - v) * 0.5f); };
    caption->setColour(juce::Label::textColourId,
                       enabled ? c : juce::Colour(lift(c.getRed()), lift(c.getGreen()), lift(c.getBlue()), c.getAlpha()));

    juce::StringArray lines;
    lines.addLines(text);
    float w = 0.0f;
    for (const auto& line : lines)
        w = juce::jmax(w, font.getStringWidthFloat(line));
    // An empty name can still differ from the type's name; the caption then keeps the height of
    // one line.
    const float h = (float) juce::jmax(1, lines.size()) * font.getHeight();

    const auto hb = bandHandle->getBounds().toFloat();
    // Rings take up room around the handle. With them the caption keeps clear of the handle's
    // bounds; without them it may overlap by 2 pixels.
    const bool rings = selected && (polesRing != nullptr || slopeRing != nullptr);
    float x, y;
    if ((bits & captionLeft) != 0)
    {
        x = rings ? hb.getX() - w - 3.0f : hb.getX() - w + 2.0f;
        y = rings ? hb.getY() - h - 3.0f : hb.getY() - h + 2.0f;
    }
    else if ((bits & captionRight) != 0)
    {
        x = rings ? hb.getRight() + 3.0f : hb.getRight() - 2.0f;
        y = rings ? hb.getY() - h - 3.0f : hb.getY() - h + 2.0f;
    }
    else
    {
        x = centre.x - w * 0.5f;
        // A centred caption stands above the handle for a positive gain and below it for zero or a
        // cut.
        if (g > 0.0f)
            y = rings ? hb.getY() - h - 6.0f : hb.getY() - h + 2.0f;
        else
            y = rings ? hb.getBottom() : hb.getBottom() - 2.0f;
    }
    caption->setBounds(juce::roundToInt(x), juce::roundToInt(y), juce::roundToInt(w), juce::roundToInt(h));
}

//==================================================================================================
void FrequencyViewFilter::setBandType(juce::ValueTree bandTree, int type, const dvfx::FilterFactory* factory,
                                      juce::UndoManager* undoManager)
{
    // The range test comes before getPrototype(type), because the result is used without a null
    // test.
    if (factory == nullptr || ! bandTree.isValid() || type < 0 || type >= factory->getNumTypes())
        return;
    const auto* chosen = factory->getPrototype(type);
    // A hidden type can't be chosen this way, but a band that already has one keeps it.
    if ((chosen->getFlags() & hiddenType) != 0)
        return;

    // The old name has to be looked up before the new type is written; afterwards the tree would
    // give the new type's name for both.
    const auto* current = factory->getPrototype(factory->clampType(readInt(bandTree.getProperty(ids::type))));
    const juce::String oldName = current->getName() != nullptr ? current->getName() : "";
    const juce::String newName = chosen->getName() != nullptr ? chosen->getName() : "";

    bandTree.setProperty(ids::type, type, undoManager);

    const auto name = bandTree.getProperty(ids::nam).toString();
    // Only the part of the name that matches the old type changes: "Bell 2" becomes "Shelf 2" when
    // Bell gives way to Shelf, and a name of the user's own stays. The test for an empty old name
    // is needed because every string contains the empty one.
    if (oldName.isNotEmpty() && name.contains(oldName))
        bandTree.setProperty(ids::nam, name.replace(oldName, newName), undoManager);

    // Every listener rebuilds the band's selection handles for the new type.
    if ((bool) bandTree.getProperty(ids::selected))
    {
        // Writing true over true would notify nobody, so the property goes through false. Neither
        // write uses the undo manager, so the flip leaves no undo step, and the band ends selected
        // as before.
        bandTree.setProperty(ids::selected, false, nullptr);
        bandTree.setProperty(ids::selected, true, nullptr);
    }
}

//==================================================================================================
void FrequencyViewFilter::pinGuides(juce::Point<float> centre, bool pinY)
{
    // Position and flags are set before the update, which works from them. With `pinY` false only
    // the vertical position is left free, as the edges need.
    view.pinnedGuidePosition = centre;
    view.guidesPinnedX = true;
    view.guidesPinnedY = pinY;
    view.updateMouseGuides();
}

void FrequencyViewFilter::unpinGuides()
{
    view.guidesPinnedX = false;
    view.guidesPinnedY = false;
    view.updateMouseGuides();
}

void FrequencyViewFilter::toggleEnabled()
{
    // This band's state decides for the whole selection. With A on and B off, both selected, a
    // toggle on A switches both off rather than swapping them.
    const bool enabled = isBandEnabled();
    if (! isSelected())
    {
        band[ids::enabled] = ! enabled;
        return;
    }
    for (auto b : allBands)
        if (b.isValid() && (bool) b.getProperty(ids::selected))
            b.setProperty(ids::enabled, ! enabled, getUndoManager());
}

void FrequencyViewFilter::graphHandlePressed(juce::Component* handle, int, int)
{
    // The property writes below call listeners at once, and those may rebuild the selection
    // handles and delete the very one that was pressed.
    const juce::Component::SafePointer<juce::Component> alive(handle);
    const auto tree = band.getValueTree();
    if (! tree.isValid())
        return;

    auto filters = tree.getParent();
    filters.setProperty(ids::visibletab, bandIndex(), getUndoManager());
    pressedHandle = handle;

    const auto mods = juce::ModifierKeys::currentModifiers;
    // Without Ctrl, pressing an unselected band selects it alone, or adds it if Shift is down and
    // not latched by an earlier Shift drag. Pressing a selected band leaves the selection as it
    // is, so that the group can be dragged. With Ctrl the press toggles the enabled state and
    // leaves the selection.
    if (! mods.isCtrlDown())
    {
        if (! isSelected() && (! mods.isShiftDown() || view.shiftDragLatch))
            view.setBandsSelected(tree, false);
        band[ids::selected] = true;
    }
    else
    {
        toggleEnabled();
    }
    if (alive == nullptr)
    {
        pressedHandle = nullptr;
        return;
    }

    if (handle == bandHandle.get())
        pinGuides(bandHandle->drawnPosition, true);
    else if (handle == lowerEdge.get() || handle == upperEdge.get())
        pinGuides(static_cast<dvfx::GraphDragHandle*>(handle)->drawnPosition, false);

    // The gesture starts from what the tree holds now (an undo or a preset load since the last
    // gesture included).
    pressCopy = tree.createCopy();
    // The sets are collected after the selection has changed, so a band that this press selected
    // is included.
    frequencySet.collectSelected(ids::freq, allBands);
    gainSet.collectSelected(ids::gain, allBands);
    bandwidthSet.collectSelected(ids::bw, allBands);
    polesSet.collectSelected(ids::poles, allBands);
    slopeSet.collectSelected(ids::slope, allBands);
    // Later steps divide by or scale these values, so they are limited once here. The poles are
    // left out because their range depends on the ring; turnRing() limits them.
    limitValues(frequencySet.values, limitedFrequency);
    limitValues(gainSet.values, limitedGain);
    limitValues(bandwidthSet.values, limitedBandwidth);
    limitValues(slopeSet.values, limitedSlope);
    // The copies are taken after limiting. A Shift drag writes them back to undo movement along
    // the axis it locks.
    frequencyRestore = frequencySet;
    gainRestore = gainSet;
    axisLock = 0;

    if (auto* ring = dynamic_cast<GraphRotaryHandle*>(handle))
    {
        // The ring's value is refreshed from the tree first; otherwise the turn would start from
        // an outdated position.
        updateHandles();
        ring->startValue = ring->value;
    }
}

void FrequencyViewFilter::graphHandleMoved(juce::Component* handle, juce::Point<double> value)
{
    if (handle == nullptr || ! band.isValid())
        return;
    if (handle == bandHandle.get())
    {
        dragBandHandle(value);
        if (bandHandle != nullptr)
            pinGuides(bandHandle->drawnPosition, true);
    }
    else if (handle == lowerEdge.get() || handle == upperEdge.get())
        dragEdgeHandle(static_cast<dvfx::GraphDragHandle*>(handle), value.x);
    else if (handle == polesRing.get() || handle == slopeRing.get())
        turnRing(static_cast<GraphRotaryHandle*>(handle), value.x);
    else
        return;
    // Limits may have stopped a value short of the pointer, so the handles are set again from what
    // the tree now holds.
    updateHandles();
}

void FrequencyViewFilter::dragBandHandle(juce::Point<double> value)
{
    auto* undo = getUndoManager();
    const double x = value.x;
    // The handle of a tone stack sits at gain plus offset, so the offset comes off to leave the
    // gain itself.
    const double y = value.y - (double) toneOffset;
    const int bits = typeFlags();
    const auto mods = juce::ModifierKeys::currentModifiers;

    if (mods.isRightButtonDown() || isBandwidthKeyDown())
    {
        // Two octaves of bandwidth per octave of pointer travel to the right or upwards; the handle
        // stays and the next step measures from it again.
        const auto current = bandHandle->value;
        const double octaves = std::log2(x / current.x);
        // The ratio of the two axis scales turns vertical travel in dB into octaves, so that both
        // directions can be added up.
        const double up = (value.y - current.y) * view.gainAxis.scale / view.frequencyAxis.scale;
        const double d = 2.0 * octaves - 2.0 * up;
        // A pointer value of zero or below has no usable logarithm; such a step is skipped and the
        // bandwidths stay.
        if (std::isfinite(d))
        {
            // Unlike the frequency and gain drags, this one changes the set itself, as each step
            // is only an increment. Moving from 1000 to 2000 Hz at the same height adds 2 octaves.
            for (auto& v : bandwidthSet.values)
                v = limitedBandwidth(v + d);
            bandwidthSet.apply(undo);
        }
        bandHandle->dragPosition = bandHandle->rawPosition - bandHandle->pixelOffset;
        return;
    }

    const float pressFreq = limitedFrequency(pressCopy.getProperty(ids::freq));
    const float pressGain = limitedGain(pressCopy.getProperty(ids::gain));

    if (mods.isShiftDown())
    {
        view.shiftDragLatch = true;
        // The axis is chosen once per lock, by the larger travel in pixels since the press. With
        // dx = 5 and dy = 9 the lock is 2: frequency held, gain moves. Lock 1 is the reverse, and
        // a tie goes to the gain.
        if (axisLock == 0)
        {
            const float dx = view.frequencyAxis.valueToPixel(x) - view.frequencyAxis.valueToPixel(pressFreq);
            const float dy = view.gainAxis.valueToPixel(y) - view.gainAxis.valueToPixel(pressGain);
            if (std::abs(dx) <= std::abs(dy))
            {
                axisLock = 2;
                // Shift may come down in mid-drag, so the frequencies already moved return to
                // their values at the press.
                frequencyRestore.apply(undo);
            }
            else
            {
                axisLock = 1;
                gainRestore.apply(undo);
            }
            repaint();
        }
    }
    else if (axisLock != 0)
    {
        // Letting go of Shift frees both axes in the same step; as values are computed from the
        // press, the held one catches up with the pointer.
        axisLock = 0;
        repaint();
    }

    // A handle moves only the values its type has: a tone stack's place across is not its
    // frequency, a band stop's height is not its gain (the stored value stays for other types).
    if (axisLock != 2 && (bits & noFrequency) == 0)
    {
        // A copy is changed so that the values from the press survive. Every step starts from
        // them, so a band stopped at a limit regains its distance when the drag comes back.
        auto set = frequencySet;
        // A common ratio keeps the intervals between bands: dragging from 1000 to 2000 Hz takes
        // another selected band from 300 to 600 Hz.
        const double ratio = x / (double) pressFreq;
        for (auto& v : set.values)
            v = limitedFrequency((double) v * ratio);
        set.apply(undo);
    }
    if (axisLock != 1 && (bits & usesGain) != 0)
    {
        auto set = gainSet;
        // Several bands scale in proportion: from 6 to 9 dB is a factor of 1.5, so another at -4
        // goes to -6. A gain near 0 at the press would make that factor huge or infinite, so then,
        // as for a single band, the difference is added: from 0 to 3 dB moves -4 to -1.
        const bool shift = set.bands.size() < 2 || std::abs(pressGain) <= 0.1f;
        for (auto& v : set.values)
            v = limitedGain(shift ? (double) v + (y - (double) pressGain) : (double) v * (y / (double) pressGain));
        set.apply(undo);
    }
}

void FrequencyViewFilter::dragEdgeHandle(dvfx::GraphDragHandle* edge, double x)
{
    const double f = bandHandle->value.x;
    // The ratio is above 1 while the edge is on its own side of the band handle. A pointer value
    // that gives no finite positive ratio ends the step.
    double r = edge == lowerEdge.get() ? f / x : x / f;
    if (! std::isfinite(r) || r <= 0.0)
        return;
    if (r < 1.0)
    {
        r = 1.0 / r;
        std::swap(lowerEdge, upperEdge); // the dragged edge has crossed the band handle
    }
    // The lower bound keeps the logarithm above 0 and the upper one keeps it finite;
    // limitedBandwidth() then applies the actual range.
    r = juce::jlimit(1.0001, 100.0, r);

    // A stored bandwidth of 0 (or garbage) counts as the range's minimum: no division by zero.
    const double pressBandwidth = limitedBandwidth(pressCopy.getProperty(ids::bw));
    // The new bandwidth is twice the octaves from centre to edge, divided by the one at the press.
    // With r = 2 and 1 octave at the press, k is 2, and another selected band goes from 0.5 to 1
    // octave.
    const double k = 2.0 * std::log2(r) / pressBandwidth;
    auto set = bandwidthSet;
    for (auto& v : set.values)
        v = limitedBandwidth((double) v * k);
    set.apply(getUndoManager());
    pinGuides(edge->drawnPosition, false);
}

void FrequencyViewFilter::turnRing(GraphRotaryHandle* ring, double value)
{
    // A value that isn't finite counts as 0, as clamping alone would not reliably remove it.
    const float v = juce::jlimit(0.0f, 1.0f, std::isfinite(value) ? (float) value : 0.0f);
    if (ring == polesRing.get())
    {
        const auto& range = evenPolesRange ? (const dvfx::ParameterRange&) dvfx::pr::filterPolesEven
                                           : (const dvfx::ParameterRange&) dvfx::pr::filterPoles;
        const float p = range.convertFrom0to1(v);
        const float pressPoles = limitedPoles(pressCopy.getProperty(ids::poles), range);
        auto set = polesSet;
        // All selected bands shift by the same number of poles: turning this one from 4 to 6 takes
        // another from 2 to 4, within the range.
        for (auto& n : set.values)
            n = juce::jlimit(range.getMinimum(), range.getMaximum(), limitedPoles(n, range) + p - pressPoles);
        set.apply(getUndoManager());
    }
    else
    {
        const float lo = dvfx::pr::filterSlope.getMinimum(), hi = dvfx::pr::filterSlope.getMaximum();
        const float s = lo + v * (hi - lo);
        const float pressSlope = limitedSlope(pressCopy.getProperty(ids::slope));
        auto set = slopeSet;
        // As with the poles, the change since the press is added to each band, so differences
        // between slopes remain until a limit is reached.
        for (auto& n : set.values)
            n = limitedSlope((double) n + s - pressSlope);
        set.apply(getUndoManager());
    }
}

void FrequencyViewFilter::graphHandleReleased(juce::Component*, const juce::MouseEvent&)
{
    if (axisLock != 0)
    {
        axisLock = 0;
        repaint();
    }
    // The next press collects its sets anew; clearing them also lets go of the references to the
    // bands.
    for (auto* set : { &frequencySet, &gainSet, &bandwidthSet, &polesSet, &slopeSet, &frequencyRestore, &gainRestore })
        set->clear();
    // Fractions left over from wheel steps end with the gesture, so the next wheel step starts
    // from the stored number.
    wheelPolesBands.clear();
    wheelPolesCarried.clear();
    unpinGuides();
    pressedHandle = nullptr;
}

void FrequencyViewFilter::graphHandleDoubleClicked(juce::Component*, const juce::MouseEvent&)
{
    toggleEnabled();
}

void FrequencyViewFilter::graphHandleRightClicked(juce::Component* handle, const juce::MouseEvent&)
{
    const auto* factory = getFactory();
    if (factory == nullptr || ! band.isValid())
        return;

    std::vector<std::pair<int, int>> order; // (place in the menu, type)
    for (int t = 0; t < factory->getNumTypes(); ++t)
    {
        // A type beyond the end of menuOrder uses its own number as its place, and a negative
        // place leaves it out. With four visible types and menuOrder 2, 0, -1, the menu shows
        // types 1, 0, 3. Equal places sort by type number.
        const int place = t < (int) factory->menuOrder.size() ? (int) factory->menuOrder[(size_t) t] : t;
        if (place >= 0 && (factory->getPrototype(t)->getFlags() & hiddenType) == 0)
            order.emplace_back(place, t);
    }
    std::sort(order.begin(), order.end());

    const int current = readInt(band.getProperty(ids::type));
    // The menu is asynchronous, so the overlay may be gone by the time an item is chosen; the
    // callback tests for that.
    const juce::Component::SafePointer<FrequencyViewFilter> self(this);
    juce::PopupMenu menu;
    menu.addSectionHeader("FILTER TYPE");
    for (const auto& [place, type] : order)
    {
        const auto* name = factory->getPrototype(type)->getName();
        // A plain copy is captured because lambdas can't capture structured bindings before C++20.
        const int j = type;
        menu.addItem(name != nullptr ? juce::String(name) : juce::String(), true, j == current, [self, j] {
            if (self == nullptr)
                return;
            setBandType(self->band.getValueTree(), j, self->getFactory(), self->getUndoManager());
        });
    }
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(handle).withParentComponent(&view.editor));
}

bool FrequencyViewFilter::graphHandleDragAutoScroll(juce::Component* handle, int x, int y, int marginX, int marginY)
{
    // Only the band handle scrolls the graph when dragged to its border; for edges and rings the
    // answer is false.
    return handle == bandHandle.get() && view.autoScroll(x, y, marginX, marginY);
}

void FrequencyViewFilter::graphHandleMouseEnter(juce::Component* handle, const juce::MouseEvent&)
{
    if (handle == bandHandle.get())
    {
        pinGuides(bandHandle->drawnPosition, true);
        hovered = true;
        repaint();
    }
    else if (handle == lowerEdge.get() || handle == upperEdge.get())
    {
        pinGuides(static_cast<dvfx::GraphDragHandle*>(handle)->drawnPosition, false);
    }
}

void FrequencyViewFilter::graphHandleMouseExit(juce::Component* handle, const juce::MouseEvent&)
{
    if (handle == bandHandle.get())
    {
        hovered = false;
        unpinGuides();
        repaint();
    }
    else if (handle == lowerEdge.get() || handle == upperEdge.get())
    {
        unpinGuides();
    }
}

void FrequencyViewFilter::graphHandleMouseWheelMove(juce::Component* handle, const juce::MouseEvent& e,
                                                    const juce::MouseWheelDetails& wheel)
{
    if (handle == lowerEdge.get() || handle == upperEdge.get())
    {
        // Over an edge the wheel belongs to the graph, so the event is passed on in the view's
        // coordinates.
        view.mouseWheelMove(e.getEventRelativeTo(&view), wheel);
        return;
    }

    // The factor is multiplied by 10 below: a deltaY of 0.1 changes a bandwidth by 0.15 octaves,
    // or by 0.0075 with Ctrl.
    float w = wheel.deltaY * 0.15f;
    if (e.mods.isCtrlDown())
        w *= 0.05f;
    if (wheel.isReversed)
        w = -w;

    // Every wheel step starts from what the tree holds now, so that an undo or a preset load
    // between two steps is not overwritten by values of the step before.
    const int bits = typeFlags();
    auto* undo = getUndoManager();
    bool changed = true;
    // One value is changed per step, chosen by the type's flags: bandwidth first, unless the
    // pointer is over the poles ring, then poles, then slope.
    if ((bits & usesBandwidth) != 0 && handle != polesRing.get())
    {
        bandwidthSet.collectSelected(ids::bw, allBands);
        for (auto& v : bandwidthSet.values)
            v = limitedBandwidth((double) limitedBandwidth(v) + 10.0 * w);
        bandwidthSet.apply(undo);
    }
    else if ((bits & usesPoles) != 0)
    {
        const auto& range = evenPolesRange ? (const dvfx::ParameterRange&) dvfx::pr::filterPolesEven
                                           : (const dvfx::ParameterRange&) dvfx::pr::filterPoles;
        polesSet.collectSelected(ids::poles, allBands);
        // Two sets are needed: `polesSet` keeps the fractions for the next step, `written` holds
        // the whole numbers for the tree. In steps of 0.3 from 4, the carried values 4.3 and 4.6
        // write 4 and 5; without the carry each step would round back to 4.
        auto written = polesSet;
        for (size_t i = 0; i < polesSet.bands.size(); ++i)
        {
            // The fraction carried from the last step counts only while the band still holds the
            // whole number that step wrote.
            float start = limitedPoles(polesSet.values[i], range);
            for (size_t k = 0; k < wheelPolesBands.size(); ++k)
                if (wheelPolesBands[k] == polesSet.bands[i] && std::round(wheelPolesCarried[k]) == polesSet.values[i])
                    start = wheelPolesCarried[k];
            polesSet.values[i] = juce::jlimit(range.getMinimum(), range.getMaximum(), start + 10.0f * w);
            written.values[i] = std::round(polesSet.values[i]);
        }
        wheelPolesBands = polesSet.bands;
        wheelPolesCarried = polesSet.values;
        written.apply(undo);
    }
    else if ((bits & usesSlope) != 0)
    {
        slopeSet.collectSelected(ids::slope, allBands);
        for (auto& v : slopeSet.values)
            v = limitedSlope((double) limitedSlope(v) + 10.0 * w);
        slopeSet.apply(undo);
    }
    else
    {
        changed = false;
    }
    if (changed)
        updateHandles();

    // A wheel movement that is at least as much sideways as vertical also goes to the graph, in
    // addition to any change made above.
    if (std::abs(wheel.deltaX) >= std::abs(wheel.deltaY))
        view.mouseWheelMove(e.getEventRelativeTo(&view), wheel);
}

void FrequencyViewFilter::modifierKeysChanged(const juce::ModifierKeys&)
{
    // Applies only while the band handle is held. The last drag position is replayed, so pressing
    // or releasing Shift takes effect without waiting for the mouse to move.
    if (pressedHandle == nullptr || pressedHandle != bandHandle.get())
        return;
    const auto p = bandHandle->dragPosition;
    graphHandleMoved(bandHandle.get(), { view.frequencyAxis.pixelToValue(p.x), view.gainAxis.pixelToValue(p.y) });
}

bool FrequencyViewFilter::isBandwidthKeyDown()
{
    // The key is polled at each drag step, so it can switch to the bandwidth drag and back within
    // one gesture.
    return juce::KeyPress::isKeyCurrentlyDown('b');
}
