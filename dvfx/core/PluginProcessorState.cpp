// The state chunk: the data tree written for the host (filtered, stamped, XML or binary) and
// restored by laying it over the default state and then over the live tree.

#include "dvfx/core/CoreIdentifiers.h"
#include "dvfx/core/HostParam.h"
#include "dvfx/core/PluginProcessor.h"
#include "dvfx/core/StateTree.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace dvfx
{

namespace
{
const char* const productMagic = "Fenwarp";
const char* const stateFormatVersion = "0.9.0";
const char* const productVersion = "1.2.7";

// The most a stored state may hold, in either form. A full state of the product holds about 25
// nodes with some 150 properties, a few dozen more with every list full: these limits lie far
// beyond, and keep a chunk from taking minutes to restore.
constexpr TreeLimits stateLimits { 64, 10000, 20000 };

// Run-time properties of "params" that describe only the running instance.
const juce::Identifier runtimeParams[] = { coreids::wrapperType, coreids::sampleRate, coreids::numInCh,
                                           coreids::numOutCh,    coreids::editorsOpen, coreids::timestamp };
} // namespace

bool PluginProcessor::isOwnState(const juce::ValueTree& tree)
{
    return tree.isValid() && tree.hasProperty(coreids::magic) && tree.getProperty(coreids::magic).toString() == productMagic;
}

juce::ValueTree PluginProcessor::parseStateChunk(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return {};

    if (sizeInBytes >= 5 && std::memcmp(data, "<?xml", 5) == 0)
    {
        // The XML parser recurses once per level: text nested deeper than any state of the
        // product, or larger than the limits (as the binary reader refuses), is refused before it
        // is parsed.
        if (isXmlBeyondLimits(data, (size_t) sizeInBytes, stateLimits))
            return {};
        const auto text = juce::String::createStringFromData(data, sizeInBytes);
        if (auto xml = juce::parseXML(text))
            return juce::ValueTree::fromXml(*xml);
        return {};
    }

    return readValueTreeSafely(data, (size_t) sizeInBytes, stateLimits);
}

void PluginProcessor::stripStoredContent(juce::ValueTree& state)
{
    // Event lists and the global settings never travel with a state, wherever they sit in it: a
    // stored event list could otherwise post requests, a stored "globalparams" would overwrite the
    // user's settings.
    for (const auto* type : { "valranges", "guievents", "stringtables", "globalparams" })
        removeChildrenOfTypeRecursive(state, type, nullptr);
    removeChildrenOfTypeRecursive(state, coreids::vd, nullptr);
    removePropertyRecursive(state, coreids::vd, nullptr);
    removePropertyRecursive(state, coreids::presetUndoTimestamp, nullptr);
}

void PluginProcessor::prepareStateForSaving(juce::ValueTree& state)
{
    auto p = state.getChildWithName(coreids::params);
    if (p.isValid())
        for (const auto& property : runtimeParams)
            p.removeProperty(property, nullptr);

    // The types of the default state (or, while it is being captured, of the live tree) decide
    // which texts may become numbers.
    if (saveStateAsXml)
        convertNumericStrings(state, defaultState.isValid() ? defaultState : pluginData);
}

namespace
{
bool isNumber(const juce::var& v)
{
    return v.isInt() || v.isInt64() || v.isDouble() || v.isBool();
}

// `value` in the form of `model` (the default state's value), so that a limited value is stored
// as the property always is.
juce::var inFormOf(const juce::var& model, double value)
{
    if (model.isBool())
        return value >= 0.5;
    if (model.isInt())
        return (int) std::lround(value);
    if (model.isInt64())
        return (juce::int64) std::llround(value);
    return value;
}

// True when `node`'s root is `root`.
bool isInside(const juce::ValueTree& node, const juce::ValueTree& root)
{
    auto top = node;
    for (auto parent = top.getParent(); parent.isValid(); parent = top.getParent())
        top = parent;
    return top == root;
}
// Removes the nodes of `live` that hold stored content (what `strip` leaves of a copy) and have no
// counterpart, by type and occurrence, in `merged`. Nodes that an earlier restore appended (unknown
// nodes of another state, extra list entries) would otherwise stay through every later restore.
// Run-time nodes, which `strip` removes from what is saved, are left alone.
void removeNodesMissingFrom(juce::ValueTree& live, const juce::ValueTree& merged,
                            const std::function<void(juce::ValueTree&)>& strip, juce::UndoManager* undo)
{
    if (live.getType() != merged.getType())
        return;

    // A copy whose nodes carry the index of the live node they were copied from.
    const juce::Identifier liveIndex { "restore:liveindex" };
    // Each live node with its index among its parent's children.
    struct LiveNode
    {
        juce::ValueTree node;
        int position;
    };
    std::vector<LiveNode> liveNodes;
    auto copy = live.createCopy();
    {
        std::vector<std::tuple<juce::ValueTree, juce::ValueTree, int>> pending { { live, copy, 0 } };
        while (! pending.empty())
        {
            auto [l, c, position] = pending.back();
            pending.pop_back();
            c.setProperty(liveIndex, (int) liveNodes.size(), nullptr);
            liveNodes.push_back({ l, position });
            for (int i = 0; i < l.getNumChildren(); ++i)
                pending.emplace_back(l.getChild(i), c.getChild(i), i);
        }
    }
    strip(copy);

    // Per live parent, its children to remove, in the order they were found.
    std::vector<std::vector<LiveNode>> missing;
    std::vector<std::pair<juce::ValueTree, juce::ValueTree>> work { { copy, merged } };
    std::map<juce::Identifier, std::vector<juce::ValueTree>> mergedChildren;
    std::map<juce::Identifier, size_t> seen;
    while (! work.empty())
    {
        auto [c, m] = work.back();
        work.pop_back();
        mergedChildren.clear();
        seen.clear();
        for (const auto& child : m)
            mergedChildren[child.getType()].push_back(child);
        std::vector<LiveNode> gone;
        for (const auto& child : c)
        {
            const auto occurrence = seen[child.getType()]++;
            const auto found = mergedChildren.find(child.getType());
            if (found != mergedChildren.end() && occurrence < found->second.size())
                work.emplace_back(child, found->second[occurrence]);
            else if (const int index = child.getProperty(liveIndex, -1); index >= 0 && index < (int) liveNodes.size())
                gone.push_back(liveNodes[(size_t) index]);
        }
        if (! gone.empty())
            missing.push_back(std::move(gone));
    }

    // The last found first. A node is removed by its index where it still sits there (removing it
    // by its tree searches the siblings for it each time, quadratic in a wide node).
    for (auto group = missing.rbegin(); group != missing.rend(); ++group)
        for (auto it = group->rbegin(); it != group->rend(); ++it)
            if (auto parent = it->node.getParent(); parent.isValid())
            {
                if (it->position < parent.getNumChildren() && parent.getChild(it->position) == it->node)
                    parent.removeChild(it->position, undo);
                else
                    parent.removeChild(it->node, undo);
            }
}
} // namespace

bool PluginProcessor::limitBoundValues(juce::ValueTree& tree, juce::UndoManager* undo)
{
    bool changed = false;
    for (auto* param : hostParams)
    {
        if (param == nullptr || ! param->isBound() || ! param->getTree().isValid() || ! isInside(param->getTree(), pluginData))
            continue;

        const auto path = getTreePath(param->getTree(), pluginData);
        auto node = tree == pluginData ? param->getTree() : findTreeByPath(path, tree);
        const auto& property = param->getProperty();
        if (! node.isValid() || ! node.hasProperty(property))
            continue;

        const auto& range = param->getRange();
        const auto limits = range.getRange();
        const double lo = juce::jmin(limits.getStart(), limits.getEnd());
        const double hi = juce::jmax(limits.getStart(), limits.getEnd());
        const auto inRange = [lo, hi](double v) { return std::isfinite(v) && v >= lo && v <= hi; };
        // A stepped range (a choice, an on/off switch, whole numbers) holds only its steps: a value
        // between them is the step it shows, as a host value is.
        const bool stepped = range.getNumSteps() > 0;
        const auto toStep = [&range, stepped](double v) {
            return stepped ? (double) range.convertFrom0to1(range.convertTo0to1((float) v)) : v;
        };

        const auto value = node.getProperty(property);
        if (isNumber(value) && inRange((double) value) && toStep((double) value) == (double) value)
            continue;

        // The default state's value gives the form, and the fallback for a value that is no
        // number at all (a text, a list, binary data, NaN or an infinity).
        const auto defaultNode = defaultState.isValid() ? findTreeByPath(path, defaultState) : juce::ValueTree();
        const auto model = defaultNode.isValid() ? defaultNode.getProperty(property) : juce::var();
        double fixed = param->getPlainDefaultValue();
        if (isNumber(value) && std::isfinite((double) value))
            fixed = (double) value;
        else if (isNumber(model) && std::isfinite((double) model))
            fixed = (double) model;
        fixed = std::isfinite(fixed) ? toStep(juce::jlimit(lo, hi, fixed)) : lo;
        // The XML form writes numbers with fewer digits than a double holds: a limit such as a
        // float's 0.001 would read back just outside the range, so the nearest value whose text
        // (as the XML writer forms it) stays inside is stored instead.
        const double inward = fixed <= lo ? hi : lo;
        for (int step = 0; step < 64 && ! inRange(juce::var(fixed).toString().getDoubleValue()); ++step)
            fixed = std::nextafter(fixed, inward);

        const auto limited = inFormOf(isNumber(model) ? model : value, fixed);
        if (value == limited)
        {
            // juce::var counts doubles closer than the double epsilon as equal, so setProperty
            // would keep a value just outside a small limit (the knees' 0.001 read back from its
            // text is 2e-19 below it). Every listener already holds an equal value: the stored
            // one is replaced in place, without notifications.
            if (const auto* stored = node.getPropertyPointer(property))
                *const_cast<juce::var*>(stored) = limited;
        }
        else
        {
            node.setProperty(property, limited, undo);
        }
        changed = true;
    }
    return changed;
}

void PluginProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const TreeAccess access(*this);
    // A state saved at any moment holds every host change made before it.
    applyQueuedHostChanges();

    auto copy = pluginData.createCopy();
    stripStoredContent(copy);
    prepareStateForSaving(copy);
    copy.setProperty(coreids::magic, productMagic, nullptr);
    copy.setProperty(coreids::version, stateFormatVersion, nullptr);
    copy.setProperty(coreids::pluginVersion, productVersion, nullptr);

    destData.reset();
    juce::MemoryOutputStream out(destData, false);
    if (saveStateAsXml)
    {
        if (auto xml = copy.createXml())
            xml->writeTo(out, {});
    }
    else
    {
        copy.writeToStream(out);
    }
}

void PluginProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    restoreState(data, sizeInBytes);
}

bool PluginProcessor::restoreState(const void* data, int sizeInBytes)
{
    const TreeAccess access(*this);

    auto stored = parseStateChunk(data, sizeInBytes);
    if (! isOwnState(stored) || ! isStateCompatible(stored))
        return false;

    // A restore wins over every host change made before it that the tree has not received. (A
    // preset load keeps the bypass as it is now, host change included.)
    const auto* bypassParameter = getBypassParameter();
    const bool wasBypassed = bypassParameter != nullptr && bypassParameter->getValue() != 0.0f;
    discardQueuedHostChanges();

    auto merged = defaultState.isValid() ? defaultState.createCopy() : juce::ValueTree(pluginData.getType());

    stripStoredContent(stored);
    prepareStateForSaving(stored);
    applyStateTree(merged, stored, nullptr);
    afterStateMerged(merged);
    // A stored value outside its parameter's range never reaches the nodes or the host.
    limitBoundValues(merged, nullptr);
    applyStateTree(pluginData, merged, undoManager.get());
    // What neither the defaults nor the stored state hold leaves the live tree, so that the
    // restored state is the stored one over the defaults, whatever states came before.
    if (defaultState.isValid())
        removeNodesMissingFrom(
            pluginData, merged,
            [this](juce::ValueTree& copy) {
                stripStoredContent(copy);
                prepareStateForSaving(copy);
            },
            undoManager.get());
    // Parameters that the restore bound anew (list entries, switched feature sets) are checked in
    // the live tree; binding them may bind others again.
    for (int pass = 0; pass < 4 && limitBoundValues(pluginData, undoManager.get()); ++pass)
    {
    }
    afterStateRestored();

    if (loadingPresetFile.load())
    {
        // The undo manager does not tell when its transaction began: a load that changed
        // something is stamped with the time of the load.
        const juce::int64 stamp = undoManager->getNumActionsInCurrentTransaction() > 0 ? juce::Time::currentTimeMillis() : 0;
        params.setProperty(coreids::presetUndoTimestamp, stamp, undoManager.get());
        params.setProperty(coreids::bypass, wasBypassed, nullptr);
    }
    else
    {
        undoManager->clearUndoHistory();
    }
    return true;
}

} // namespace dvfx
