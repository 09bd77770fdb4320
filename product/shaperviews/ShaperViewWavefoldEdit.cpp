/*
 * Lets the breakpoints of the wavefold curve be added, dragged and removed on the graph. A gesture
 * edits the breakpoint list through the undo manager, and the tree's change callbacks then bring
 * the handles, which are matched to breakpoints by index, into line with the data. Painting reads
 * another source: a private node that takes over the engine's present values just before the curve
 * is sampled, so the curve and its dots can lie away from the handles while modulation runs.
 */
#include "product/shaperviews/ShaperViewWavefoldEdit.h"

#include "dvfx/gui/PluginEditor.h"
#include "product/definitions/ColourIds.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"
#include "product/processor/FenwarpAudioProcessor.h"

#include <cmath>

namespace ids = dvfx::ids;
namespace pr = dvfx::pr;

namespace
{
constexpr int numberedMarkerStyle = 18;

double limitY(double y)
{
    return juce::jlimit((double) pr::wavefoldY.getMinimum(), (double) pr::wavefoldY.getMaximum(), y);
}
} // namespace

ShaperViewWavefoldEdit::ShaperViewWavefoldEdit(dvfx::PluginEditor* editor) : ShaperView(editor)
{
    const auto engineTree = getTreeChild(ids::wavefold);
    // No undo manager here: the view reads its trees directly but edits through breakpoints(),
    // which supplies one.
    wavefoldTree.setTree(engineTree, nullptr);

    curveController.node = new dvfx::WavefoldProc(nullptr);
    curveController.attachToData(engineTree, {}, [this] { repaint(); });

    wavefoldTree.addPropertyCallback(ids::asym, [this](const juce::var& v) {
        freeMode = static_cast<bool>(v);
        updateHandles();
    });

    listTree.setTree(engineTree.getChildWithName(ids::breakpointlist), nullptr);
    listTree.onAnyPropertyChange = [this](juce::ValueTree& tree, juce::Identifier id) { breakpointPropertyChanged(tree, id); };
    // A ValueTree also reports changes deeper down, so the parent is compared before the handles
    // are updated.
    listTree.onChildAdded = [this](juce::ValueTree& parent, juce::ValueTree&) {
        if (parent == listTree.getValueTree())
            updateHandles();
    };
    listTree.onChildRemoved = [this](juce::ValueTree& parent, juce::ValueTree&, int) {
        if (parent == listTree.getValueTree())
            updateHandles();
    };

    // Sizing comes last because it runs resized(), which creates the first handles from the trees
    // set above.
    setSize(164, 164);
}

ShaperViewWavefoldEdit::~ShaperViewWavefoldEdit()
{
    while (! handles.empty())
        handles.pop_back();
}

WavefoldBreakpointList ShaperViewWavefoldEdit::breakpoints()
{
    return WavefoldBreakpointList(listTree.getValueTree(), getUndoManager());
}

dvfx::GraphDragHandle* ShaperViewWavefoldEdit::getHandle(int index) const
{
    return index >= 0 && index < getNumHandles() ? handles[(size_t) index].get() : nullptr;
}

void ShaperViewWavefoldEdit::resized()
{
    ShaperView::resized();
    updateHandles();
}

void ShaperViewWavefoldEdit::updateHandles()
{
    freeMode = wavefoldTree[ids::asym].getBool();
    const int count = breakpoints().size();

    // Surplus handles go from the back and the rest are configured afresh. When the second of five
    // breakpoints is removed, the fifth handle is destroyed and handles two to four take over the
    // breakpoints that were third to fifth.
    while ((int) handles.size() > count)
    {
        removeChildComponent(handles.back().get());
        handles.pop_back();
    }
    while ((int) handles.size() < count)
    {
        auto handle = std::make_unique<dvfx::GraphDragHandle>(&inputAxis, &outputAxis, numberedMarkerStyle);
        handle->colour = getColor(ids::handle.toString());
        handle->badgeColour = getColor(ids::dispbackground.toString());
        addAndMakeVisible(*handle);
        handles.push_back(std::move(handle));
    }

    for (int k = 0; k < count; ++k)
        configureDragHandle(k);
    repaint();
}

void ShaperViewWavefoldEdit::configureDragHandle(int k)
{
    auto& handle = *handles[(size_t) k];
    const auto list = breakpoints();

    handle.text = juce::String(k + 1);
    handle.style = numberedMarkerStyle;
    handle.selected = list.isSelected(k);
    // The limit is for display and writes nothing back: a stored x of -0.4 shows at 0 unless free
    // mode is on.
    const double x = juce::jlimit(freeMode ? -1.0 : 0.0, 1.0, list.getX(k));
    handle.value = { x, limitY(list.getY(k)) };
    handle.updatePosition();
    handle.repaint();

    // The callbacks hold the index, not the breakpoint, so this must run again whenever
    // breakpoints shift in the list.
    handle.onMouseDown = [this, k](const juce::MouseEvent&) { selectBreakpoint(k); };
    handle.onValueChanged = [this, k](juce::Point<double> p) { moveBreakpoint(k, p); };
    handle.onDoubleClick = [this, k] { removeBreakpoint(k); };
}

void ShaperViewWavefoldEdit::breakpointPropertyChanged(juce::ValueTree& tree, const juce::Identifier& id)
{
    if (tree.getParent() != listTree.getValueTree())
        return;
    const int k = listTree.getValueTree().indexOf(tree);
    auto* handle = getHandle(k);
    if (handle == nullptr)
        return;

    if (id == ids::xp || id == ids::yp)
    {
        handle->value = { static_cast<double>(tree.getProperty(ids::xp, 0.0)), static_cast<double>(tree.getProperty(ids::yp, 0.0)) };
        handle->updatePosition();
        repaint();
    }
    else if (id == ids::selected)
    {
        const bool selected = static_cast<bool>(tree.getProperty(ids::selected, false));
        // Selection does not enter the curve, so the handle alone is redrawn, and just when its
        // state differs.
        if (selected != handle->selected)
        {
            handle->selected = selected;
            handle->repaint();
        }
    }
}

void ShaperViewWavefoldEdit::selectBreakpoint(int k)
{
    auto list = breakpoints();
    list.selectOnly(k);
    // The x positions at the press are the baseline of the whole drag: moveBreakpoint() checks
    // their count against the list and passes them on with each move.
    dragStartPositions = list.positions();
}

void ShaperViewWavefoldEdit::moveBreakpoint(int k, juce::Point<double> position)
{
    auto list = breakpoints();
    // Breakpoints added or removed since the press (undo, automation, a preset): the start
    // positions no longer fit, and the drag ends here.
    if ((int) dragStartPositions.size() != list.size() || k >= list.size())
    {
        // An empty start list fails the checks on later moves too, so the drag stays ended until
        // the next press even if the count returns to its old value.
        dragStartPositions.clear();
        return;
    }

    const bool free = wavefoldTree[ids::asym].getBool();
    // A coordinate the pointer has not moved comes back through the pixels with a rounding error:
    // within a thousandth of a pixel of where it was it stays as it is, so that a vertical drag
    // moves no x and a horizontal one no y.
    const auto unmoved = [](const dvfx::DisplayAxis& axis, double v, double was) {
        // At 164 pixels for 2.2 units, a thousandth of a pixel is about 0.000013 in value.
        return std::abs(axis.valueToPixel(v) - axis.valueToPixel(was)) < 0.001f;
    };
    const float startX = dragStartPositions[(size_t) k];
    const double storedY = list.getY(k);
    const double x = juce::jlimit(free ? -1.0 : 0.0, 1.0, unmoved(inputAxis, position.x, startX) ? (double) startX : position.x);
    if (! unmoved(outputAxis, position.y, storedY))
        list.setY(k, (double) juce::jlimit(pr::wavefoldY.getMinimum(), pr::wavefoldY.getMaximum(), (float) position.y));
    list.pushBreakpoint(k, (float) x, dragStartPositions, free);
}

void ShaperViewWavefoldEdit::removeBreakpoint(int k)
{
    // The handle whose callback runs now may go with its breakpoint: the removal waits until the
    // handle's event is over, and then takes the breakpoint the handle stood for.
    const auto point = breakpoints().get(k);
    // The view may be gone when the message arrives, hence the SafePointer. The breakpoint is kept
    // as a tree, not as an index, because its place may have changed by then; if it has left the
    // list, indexOf() gives -1 and nothing is removed.
    juce::Component::SafePointer<ShaperViewWavefoldEdit> view(this);
    juce::MessageManager::callAsync([view, point] {
        if (view == nullptr)
            return;
        auto list = view->breakpoints();
        const int index = view->listTree.getValueTree().indexOf(point);
        if (index >= 0)
            list.removeIfAboveMinimum(index);
    });
}

// A press on the view itself clears the selection, so both presses of a double-click do; the
// second one then adds a breakpoint if the list has room and the point is accepted. Its handle
// comes from the child-added callback.
void ShaperViewWavefoldEdit::mouseDown(const juce::MouseEvent& e)
{
    auto list = breakpoints();
    list.deselectAll();
    if (e.getNumberOfClicks() != 2 || getNumHandles() >= WavefoldBreakpointList::maxBreakpoints)
        return;

    const auto x = (float) inputAxis.pixelToValue(e.position.x);
    const auto y = (float) outputAxis.pixelToValue(e.position.y);
    if (! WavefoldBreakpointList::acceptsNewPoint(x, y, wavefoldTree[ids::asym].getBool()))
        return;
    list.insert(list.insertionIndex(x), (double) x, (double) y, true);
}

void ShaperViewWavefoldEdit::copyLiveBreakpoints()
{
    auto& node = *curveController.node;
    auto* processor = dynamic_cast<FenwarpAudioProcessor*>(&getProcessor());
    const auto* live = processor != nullptr ? processor->getWavefoldController().node : nullptr;

    for (int k = 0; k < dvfx::WavefoldProc::numParameters; ++k)
    {
        const float value = live != nullptr ? live->chain.params.getModulatedTarget(k) : node.chain.params.getTarget(k);
        node.chain.params.setTarget(k, (double) value);
        // Clamps to the coordinate's range and marks the active table changed when it differs.
        node.applyParameter(k, (double) value);
    }
    node.prepareToPlay(1000.0, 128);
}

double ShaperViewWavefoldEdit::curveValue(double x) const
{
    const auto& node = *curveController.node;
    const double folded = node.isAsymmetric() ? node.freeFolder.fnc.value(x) : node.symmetricFolder.fnc.value(x);
    // The limit turns an infinite fold into 10 or -10 before the clipper sees it. A NaN passes the
    // limit and, if it is still there after the clipper, is replaced by 0.
    const double y = node.chain.postClip.transferValue(node.chain.activePostClipType, juce::jlimit(-10.0, 10.0, folded));
    return std::isfinite(y) ? y : 0.0;
}

double ShaperViewWavefoldEdit::activeX(int i) const
{
    const auto& node = *curveController.node;
    return node.isAsymmetric() ? node.freeFolder.fnc.xOf(i).current : node.symmetricFolder.fnc.xOf(i).current;
}

void ShaperViewWavefoldEdit::paint(juce::Graphics& g)
{
    paintAxes(g);
    copyLiveBreakpoints();

    // Samples across the width, with one exactly on each breakpoint so the corners stay sharp.
    const int count = juce::jmin(breakpoints().size(), dvfx::WavefoldProc::numBreakpoints);
    const auto width = (float) getWidth();
    std::vector<juce::Point<float>> points;
    points.reserve((size_t) (width * 1.7260026f) + (size_t) count + 1);
    int next = 0;
    for (float px = 0.0f; px < width; px += sampleSpacing)
    {
        // A sample that reaches or passes the next breakpoint is pulled back onto it, and stepping
        // continues from there: with a breakpoint at 1.0 the samples go 0, 0.579, 1.0, 1.579. Two
        // breakpoints closer than one step are both hit, in turn. This relies on breakpoints in
        // increasing x. Each can cost one extra sample, which is why count is added to the
        // reserved size.
        if (next < count)
        {
            const float corner = inputAxis.valueToPixel(activeX(next));
            if (px >= corner)
            {
                px = corner;
                ++next;
            }
        }
        const double y = curveValue(inputAxis.pixelToValue(px));
        points.emplace_back(px, outputAxis.valueToPixel(y));
    }
    if (! points.empty())
        drawCurve(g, points);

    // From each handle a stem to the curve at its breakpoint (the clipped curve can lie far from the
    // breakpoint itself), with a dot there.
    g.setColour(getColor(ids::dispruler.toString()));
    for (int k = 0; k < juce::jmin(getNumHandles(), count); ++k)
    {
        const double x = activeX(k);
        // The handle's centre comes from the tree and this point from the node, so the stem can
        // slant when modulation shifts x.
        const juce::Point<float> onCurve { inputAxis.valueToPixel(x), outputAxis.valueToPixel(curveValue(x)) };
        const auto centre = handles[(size_t) k]->drawnPosition;
        g.drawLine({ centre, onCurve }, 0.5f);
        g.fillRoundedRectangle(onCurve.x - 1.5f, onCurve.y - 1.5f, 3.0f, 3.0f, 3.0f);
    }
}
