/*
 * Couples a JUCE ValueTree handle with the undo manager its edits go through and turns tree
 * notifications into callbacks. The constructors register the object as listener on its own
 * handle, and the destructor unregisters it. A write that changes a property comes back through
 * valueTreePropertyChanged, which looks up that property's callback. Reading a property that is
 * absent yields a void value instead of failing.
 */
#include "dvfx/core/DataTree.h"

namespace dvfx
{

namespace
{
const juce::var& voidValue()
{
    // Static, so the getters can return a reference even when no property exists.
    static const juce::var none;
    return none;
}
} // namespace

void DataTree::PropertyRef::set(const juce::var& value)
{
    if (tree->isValid())
        tree->setProperty(property, value, undoManager);
}

const juce::var& DataTree::PropertyRef::get() const
{
    if (tree->isValid())
        if (const auto* value = tree->getPropertyPointer(property))
            return *value;
    return voidValue();
}

bool DataTree::PropertyRef::getBool() const
{
    return static_cast<bool>(get());
}

int DataTree::PropertyRef::getInt() const
{
    return static_cast<int>(get());
}

float DataTree::PropertyRef::getFloat() const
{
    return static_cast<float>(static_cast<double>(get()));
}

double DataTree::PropertyRef::getDouble() const
{
    return static_cast<double>(get());
}

//==============================================================================
DataTree::DataTree()
{
    tree.addListener(this);
}

DataTree::DataTree(const juce::Identifier& type, juce::UndoManager* um)
    : tree(type), undoManager(um)
{
    tree.addListener(this);
}

DataTree::DataTree(juce::ValueTree node, juce::UndoManager* um)
    : tree(std::move(node)), undoManager(um)
{
    tree.addListener(this);
}

DataTree::~DataTree()
{
    tree.removeListener(this);
}

void DataTree::assign(const DataTree& other)
{
    setTree(other.tree, other.undoManager);
}

void DataTree::setTree(juce::ValueTree node, juce::UndoManager* um)
{
    // The handle keeps its listener list; assigning it moves the registration to the new node.
    tree = std::move(node);
    undoManager = um;
}

DataTree::PropertyRef DataTree::operator[](const juce::Identifier& property)
{
    // Points at this object's handle, so the result follows a later setTree but must not outlive
    // this object.
    return PropertyRef(&tree, property, undoManager);
}

const juce::var& DataTree::getProperty(const juce::Identifier& property) const
{
    if (const auto* value = tree.getPropertyPointer(property))
        return *value;
    return voidValue();
}

void DataTree::removeAllChildren()
{
    // Counts down so that a removal never shifts the indices still to visit: three children go as
    // 2, 1, 0.
    for (int i = tree.getNumChildren(); --i >= 0;)
        tree.removeChild(i, undoManager);
}

void DataTree::appendChild(const DataTree& other)
{
    juce::ValueTree child = other.tree;
    if (! tree.isValid() || ! child.isValid() || child == tree)
        return;
    // An existing child keeps its position. Taking in an ancestor would form a cycle, and this
    // must be ruled out before the child is detached below.
    if (child.getParent() == tree || tree.isAChildOf(child))
        return;

    // A node can have only one parent. Removal and insertion use the same undo manager, so both
    // can be undone.
    auto oldParent = child.getParent();
    if (oldParent.isValid())
        oldParent.removeChild(child, undoManager);
    tree.appendChild(child, undoManager);
}

void DataTree::addProperty(const juce::Identifier& property, const juce::var& initialValue, PropertyCallback callback)
{
    if (tree.isValid())
        tree.setProperty(property, initialValue, undoManager);
    // Stored after the write, so the new callback receives the initial value once, from the direct
    // call below; a callback registered earlier may still see the write.
    propertyCallbacks[property] = callback;
    if (callback)
        callback(initialValue);
}

void DataTree::addPropertyCallback(const juce::Identifier& property, PropertyCallback callback)
{
    propertyCallbacks[property] = callback;
    if (callback)
    {
        // A copy, so the argument stays unchanged if the callback writes the property.
        const juce::var current = getProperty(property);
        callback(current);
    }
}

void DataTree::setPropertyCallback(const juce::Identifier& property, PropertyCallback callback)
{
    propertyCallbacks[property] = std::move(callback);
}

void DataTree::valueTreePropertyChanged(juce::ValueTree& node, const juce::Identifier& property)
{
    if (onAnyPropertyChange)
        onAnyPropertyChange(node, property);

    // Changes in descendants arrive here too; they reach only the general callback above.
    if (node != tree)
        return;
    const auto it = propertyCallbacks.find(property);
    if (it == propertyCallbacks.end() || ! it->second)
        return;
    const juce::var value = node.getProperty(property);
    it->second(value);
}

void DataTree::valueTreeChildAdded(juce::ValueTree& parent, juce::ValueTree& child)
{
    if (onChildAdded)
        onChildAdded(parent, child);
}

void DataTree::valueTreeChildRemoved(juce::ValueTree& parent, juce::ValueTree& child, int formerIndex)
{
    if (onChildRemoved)
        onChildRemoved(parent, child, formerIndex);
}

juce::ValueTree findAncestorOfType(const juce::ValueTree& node, const juce::Identifier& type)
{
    // The search starts at the node itself, which is returned if its type matches.
    for (auto current = node; current.isValid(); current = current.getParent())
        if (current.hasType(type))
            return current;
    return {};
}

} // namespace dvfx
