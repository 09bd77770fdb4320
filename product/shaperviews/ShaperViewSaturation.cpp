/*
 * Shows the saturation curve by asking a private copy of the engine node for its output, sample by
 * sample, and lets two handles edit the floors. A drag converts the graph level to dB and writes
 * it to the tree, whose callbacks put the handles where the stored floors are. A paint first
 * brings the node up to the engine's present values and then reads both the curve and the floor
 * stems from it, so that order must hold.
 */
#include "product/shaperviews/ShaperViewSaturation.h"

#include "dvfx/dsp/EnvelopeDetectors.h"
#include "dvfx/dsp/FastMath.h"
#include "dvfx/gui/PluginEditor.h"
#include "product/definitions/ColourIds.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"
#include "product/processor/FenwarpAudioProcessor.h"

namespace dvfx
{
namespace
{
constexpr int floorHandleStyle = 11;

double limitFloor(double dB)
{
    return juce::jlimit((double) pr::saturationFloor.getMinimum(), (double) pr::saturationFloor.getMaximum(), dB);
}
} // namespace

ShaperViewSaturation::ShaperViewSaturation(PluginEditor* editor) : ShaperView(editor)
{
    tree.setTree(getTreeChild(ids::saturation), getUndoManager());

    const auto makeHandle = [this] {
        auto handle = std::make_unique<GraphDragHandle>(&inputAxis, &outputAxis, floorHandleStyle);
        handle->movableX = false;
        handle->colour = getColor(ids::handle.toString());
        addAndMakeVisible(*handle);
        return handle;
    };
    floorPosHandle = makeHandle();
    floorNegHandle = makeHandle();
    floorPosHandle->value = { 1.0, 1.0 };
    floorNegHandle->value = { -1.0, -1.0 };

    // Sizing here gives the axes their pixel ranges before the callbacks below can place a handle.
    setSize(202, 202);

    // The curve node follows the tree's type and links; every change repaints the curve.
    curveController.setPrivateNode(std::make_unique<SaturationProc>(nullptr));
    curveController.attachToData(tree.getValueTree(), nullptr, {}, [this] { repaint(); });
    curveProvider = [this](std::vector<float>& values) {
        for (auto& v : values)
            v = (float) curveValue((double) v);
    };

    // The processor writes "timestamp" when the modulation of a saturation parameter moved.
    tree.setPropertyCallback(ids::timestamp, [this](const juce::var&) { repaint(); });
    // positionHandles() reads no knee property; for the three knee ids the call matters for the
    // repaint at its end.
    for (const auto& id : { ids::floorpos, ids::floorneg, ids::floorlink, ids::softkneepos, ids::softkneeneg,
                            ids::softkneelink })
        tree.addPropertyCallback(id, [this](const juce::var&) { positionHandles(); });

    floorPosHandle->onValueChanged = [this](juce::Point<double> p) { dragFloorPos(p); };
    floorNegHandle->onValueChanged = [this](juce::Point<double> p) { dragFloorNeg(p); };
}

ShaperViewSaturation::~ShaperViewSaturation()
{
    // The handles were given pointers to the axes, so they go first, while the axes still exist.
    floorPosHandle.reset();
    floorNegHandle.reset();
}

double ShaperViewSaturation::floorGain(double dB)
{
    return fastDbToGain(-limitFloor(dB));
}

// A level of 0.5 gives about 6 dB. Levels above 1 would be negative floors and end at 0 dB; zero
// and negative levels end at 60 dB, so pulling a handle across the zero line gives the deepest
// floor.
double ShaperViewSaturation::floorForLevel(double level)
{
    return limitFloor(-fastGainToDb(level));
}

void ShaperViewSaturation::positionHandles()
{
    const double upper = floorGain(tree[ids::floorpos].getDouble());
    // While linked, the negative handle mirrors the positive floor and the stored negative one is
    // ignored: a positive floor of 6 dB puts the handles at about 0.5 and -0.5.
    const double lower = tree[ids::floorlink].getBool() ? upper : floorGain(tree[ids::floorneg].getDouble());
    floorPosHandle->value = { 1.0, upper };
    floorNegHandle->value = { -1.0, -lower };
    floorPosHandle->updatePosition();
    floorNegHandle->updatePosition();
    repaint();
}

void ShaperViewSaturation::dragFloorPos(juce::Point<double> position)
{
    tree[ids::floorpos].set(floorForLevel(position.y));
}

void ShaperViewSaturation::dragFloorNeg(juce::Point<double> position)
{
    // With the link on, the lower handle writes the positive floor, which moves both handles and
    // leaves the stored negative floor as it was. The sign flip turns a level below zero into a
    // magnitude: -0.5 becomes about 6 dB.
    const auto& target = tree[ids::floorlink].getBool() ? ids::floorpos : ids::floorneg;
    tree[target].set(floorForLevel(-position.y));
}

void ShaperViewSaturation::mouseDown(const juce::MouseEvent&)
{
    repaint();
}

void ShaperViewSaturation::resized()
{
    ShaperView::resized();
    repaint();
}

void ShaperViewSaturation::updateCurveNode()
{
    auto& node = *curveController.node;
    // Without an editor, or with another processor, live stays null and the node is fed its own
    // set values again.
    auto* processor = dynamic_cast<FenwarpAudioProcessor*>(getPluginEditor() != nullptr ? &getProcessor() : nullptr);
    const auto* live = processor != nullptr ? processor->getSaturationController().node : nullptr;

    // The links are the tree's, which drives the live node's links as well (through its own
    // controller); the five values are the live node's, modulation included.
    for (int k = 0; k < SaturationProc::numParameters; ++k)
    {
        const float value = live != nullptr ? live->chain.params.getModulatedTarget(k) : node.chain.params.getTarget(k);
        node.chain.params.setTarget(k, (double) value);
        node.applyParameter(k, (double) value);
    }
    // curveValue() and floorLevel() read current values, not targets, so the node is prepared
    // after all targets are in place.
    node.prepareToPlay(1000.0, 128);
}

double ShaperViewSaturation::curveValue(double x) const
{
    auto& node = *curveController.node;
    // The shapes are different types with the same members, hence the generic lambda.
    const auto plain = [x](const auto& shape) { return shape.fnc.value(x * shape.gain.current); };
    switch (node.getActiveType())
    {
        case SaturationProc::tape: return plain(node.tapeShape);
        case SaturationProc::classic: return plain(node.classicShape);
        case SaturationProc::dist: return plain(node.distShape);
        case SaturationProc::hyper: return plain(node.hyperShape);
        case SaturationProc::clip: return plain(node.clipShape);
        default: return 0.0;
    }
}

double ShaperViewSaturation::floorLevel(bool upper) const
{
    auto& node = *curveController.node;
    const int index = upper ? 2 : 3; // the limits of every saturation shape
    const auto level = [index](const auto& shape) { return shape.fnc.params[index].current; };
    switch (node.getActiveType())
    {
        case SaturationProc::tape: return level(node.tapeShape);
        case SaturationProc::classic: return level(node.classicShape);
        case SaturationProc::dist: return level(node.distShape);
        case SaturationProc::hyper: return level(node.hyperShape);
        case SaturationProc::clip: return level(node.clipShape);
        default: return 0.0;
    }
}

void ShaperViewSaturation::paint(juce::Graphics& g)
{
    paintAxes(g);
    updateCurveNode();
    auto points = makeCurvePoints();
    if (! points.empty())
        drawCurve(g, points);

    // From each handle (the stored floor) a stem to the floor in effect, a dot there and a line to
    // the vertical axis.
    g.setColour(getColor(ids::dispruler.toString()));
    const float zeroX = inputAxis.valueToPixel(0.0);
    for (const bool upper : { false, true })
    {
        const auto& handle = upper ? *floorPosHandle : *floorNegHandle;
        const auto centre = handle.drawnPosition;
        const double level = upper ? floorLevel(true) : -floorLevel(false);
        const float y = outputAxis.valueToPixel(level);
        // Where the stored floor and the one in effect agree, the stem has no length and the dot
        // sits on the handle.
        g.drawLine(centre.x, centre.y, centre.x, y, 0.5f);
        g.fillRoundedRectangle(centre.x - 1.5f, y - 1.5f, 3.0f, 3.0f, 3.0f);
        g.drawLine(centre.x, y, zeroX, y, 0.5f);
    }
}

} // namespace dvfx
