/*
 * Keeps the wavefold node and its host parameters in step with an editable list of curve points.
 * initData stores the processor and builds the default tree, so it has to run before attachToData
 * for host parameters to be bound. After that, moving a point sends one coordinate to the node,
 * while adding or removing one resends the whole list, since later points change position. Host
 * changes take a direct path to the node.
 */
#include "product/processor/WavefoldController.h"

#include "dvfx/core/HostParam.h"
#include "dvfx/core/PluginProcessor.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"

namespace dvfx
{

namespace
{
// The x of position j sits at 47 + 2j and its y one above: the third point (j = 2) has 51 and 52,
// the eighth has 61 and 62, just below the symmetry switch at 63.
constexpr int firstPointHostIndex = 47;

juce::ValueTree makeBreakpoint(double x, double y)
{
    juce::ValueTree point(ids::breakpoint);
    point.setProperty(ids::xp, x, nullptr);
    point.setProperty(ids::yp, y, nullptr);
    return point;
}
} // namespace

WavefoldController::~WavefoldController()
{
    controller::releaseNode(node);
}

void WavefoldController::initData(juce::ValueTree engineTree, PluginProcessor* owner)
{
    processor = owner;
    tree.setTree(engineTree, nullptr);

    juce::ValueTree list(ids::breakpointlist);
    engineTree.appendChild(list, nullptr);
    // Both default points have equal x and y, so they lie on the straight line y = x.
    list.appendChild(makeBreakpoint(0.25, 0.25), nullptr);
    list.appendChild(makeBreakpoint(1.0, 1.0), nullptr);
    bindPointHostParams(list);

    engineTree.setProperty(ids::asym, false, nullptr);
    if (processor != nullptr)
        processor->addHostParam(engineTree, ids::asym, &pr::wavefoldSymmetry, "Wavefold Asym", "Wvfldasy", 63);
    engineTree.setProperty(ids::clippostknee, 0.0, nullptr);
    if (processor != nullptr)
        processor->addHostParam(engineTree, ids::clippostknee, &pr::knee, "Wavefold Clip Knee", "Wvfldclk", 64);
}

void WavefoldController::bindPointHostParams(const juce::ValueTree& list)
{
    if (processor == nullptr)
        return;
    const int count = list.getNumChildren();
    for (int j = 0; j < maxBreakpoints; ++j)
    {
        // Positions past the end of the list get an invalid tree, so all eight pairs are handled
        // on each call and a pair whose point was removed does not stay tied to it.
        const auto point = j < count ? list.getChild(j) : juce::ValueTree();
        const auto k = juce::String(j + 1);
        processor->addHostParam(point, ids::xp, &pr::wavefoldX, "Wavefold X" + k, "WvefldX" + k,
                                firstPointHostIndex + 2 * j);
        processor->addHostParam(point, ids::yp, &pr::wavefoldY, "Wavefold Y" + k, "WvefldY" + k,
                                firstPointHostIndex + 2 * j + 1);
    }
}

void WavefoldController::attachToData(juce::ValueTree engineTree, std::function<void()> onRoutingChange,
                                      std::function<void()> onChange)
{
    jassert(node != nullptr);
    tree.setTree(engineTree, nullptr);

    // Receives property changes from the whole tree and lets through only a breakpoint's
    // coordinates; the symmetry switch and the knee have their own callbacks below.
    tree.onAnyPropertyChange = [this, onChange](juce::ValueTree& changed, juce::Identifier property) {
        if (! changed.hasType(ids::breakpoint))
            return;
        // The position decides the node parameter: a new y on the third point (n = 2) goes to
        // parameter 2 + 8 = 10. A point that has no parent gives -1 and is dropped by the check
        // below.
        const int n = changed.getParent().indexOf(changed);
        if (n < 0 || n >= maxBreakpoints)
            return; // a point beyond the node's table reaches no parameter
        if (property == ids::xp)
            node->setParameter(n, static_cast<double>(changed.getProperty(ids::xp, 0.0)));
        else if (property == ids::yp)
            node->setParameter(n + maxBreakpoints, static_cast<double>(changed.getProperty(ids::yp, 0.0)));
        else
            return;
        controller::notify(onChange);
    };

    // Shared by insertion and removal. The node gets the new list first, so both callbacks already
    // find it up to date.
    const auto listChanged = [this, onRoutingChange, onChange](const juce::ValueTree& parent) {
        if (! parent.hasType(ids::breakpointlist))
            return;
        syncBreakpoints();
        controller::notify(onRoutingChange);
        controller::notify(onChange);
    };
    tree.onChildAdded = [listChanged](juce::ValueTree& parent, juce::ValueTree&) { listChanged(parent); };
    tree.onChildRemoved = [listChanged](juce::ValueTree& parent, juce::ValueTree&, int) { listChanged(parent); };

    // The handlers above report only later changes, so the points already in the tree are handed
    // over here.
    syncBreakpoints();

    // The symmetry and knee setters are shared by the tree callbacks and the host actions. Only
    // the tree callbacks add onChange; a host change of symmetry still calls the routing callback.
    const auto asym = [this, onRoutingChange](double v) {
        node->setAsymmetric(v != 0.0);
        controller::notify(onRoutingChange);
    };
    const auto knee = [this](double v) { node->chain.setClipKnee(v); };
    tree.addPropertyCallback(ids::asym, [asym, onChange](const juce::var& v) {
        asym(static_cast<double>(v));
        controller::notify(onChange);
    });
    tree.addPropertyCallback(ids::clippostknee, [knee, onChange](const juce::var& v) {
        knee(static_cast<double>(v));
        controller::notify(onChange);
    });

    // Host changes reach the node at once. A point's parameters follow the list position, so the
    // node parameter of a host index never changes (a position beyond the list has no node to
    // take the change).
    if (processor == nullptr)
        return;
    for (int j = 0; j < maxBreakpoints; ++j)
    {
        if (auto* x = processor->getHostParam(firstPointHostIndex + 2 * j))
            x->setHostAction([this, j](double v) { node->setParameter(j, v); });
        if (auto* y = processor->getHostParam(firstPointHostIndex + 2 * j + 1))
            y->setHostAction([this, j](double v) { node->setParameter(j + maxBreakpoints, v); });
    }
    // The indices 63 and 64 must match the ones registered in initData.
    if (auto* p = processor->getHostParam(63))
        p->setHostAction(asym);
    if (auto* p = processor->getHostParam(64))
        p->setHostAction(knee);
}

void WavefoldController::syncBreakpoints()
{
    const auto list = tree.getValueTree().getChildWithName(ids::breakpointlist);
    // A missing list counts as empty, which sets the node's point count to 0.
    const int count = list.getNumChildren();

    if (node != nullptr)
    {
        node->setBreakpointCount(juce::jmin(count, maxBreakpoints));
        // With ten points in the list the count is 8 and the last two are skipped. With fewer than
        // eight, the node parameters past the count keep their earlier values.
        for (int j = 0; j < juce::jmin(count, maxBreakpoints); ++j)
        {
            const auto point = list.getChild(j);
            node->setParameter(j, static_cast<double>(point.getProperty(ids::xp, 0.0)));
            node->setParameter(j + maxBreakpoints, static_cast<double>(point.getProperty(ids::yp, 0.0)));
        }
    }
    // Runs even without a node. Removing the first point moves the second to position 0, so that
    // point now answers to host indices 47 and 48.
    bindPointHostParams(list);
}

void WavefoldController::update(double time)
{
    if (node != nullptr)
        controller::publishModulationDisplay(node->chain.params, WavefoldProc::numParameters, tree, time);
}

} // namespace dvfx
