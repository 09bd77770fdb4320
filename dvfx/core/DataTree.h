#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <map>

namespace dvfx
{

// A handle on one node of a value tree plus the undo manager its edits go through. Adds one
// change callback per property of its own node, a catch-all callback for every property change
// in its subtree, and callbacks for children added to or removed from the subtree. Everything
// runs synchronously inside the value tree's notifications on the thread that makes the change.
class DataTree : public juce::ValueTree::Listener
{
public:
    using PropertyCallback = std::function<void(const juce::var&)>;

    // A property of whatever node the DataTree refers to at the moment of use. Must not outlive
    // the DataTree that made it.
    class PropertyRef
    {
    public:
        PropertyRef(juce::ValueTree* node, const juce::Identifier& id, juce::UndoManager* um)
            : tree(node), property(id), undoManager(um)
        {
        }

        // Writes through the undo manager the DataTree had when this handle was made.
        void set(const juce::var& value);
        PropertyRef& operator=(const juce::var& value)
        {
            set(value);
            return *this;
        }

        bool getBool() const;
        int getInt() const;
        float getFloat() const;
        double getDouble() const;

    private:
        const juce::var& get() const;

        juce::ValueTree* tree;
        juce::Identifier property;
        juce::UndoManager* undoManager;
    };

    DataTree();
    DataTree(const juce::Identifier& type, juce::UndoManager* undoManager);
    DataTree(juce::ValueTree node, juce::UndoManager* undoManager);
    ~DataTree() override;

    DataTree(const DataTree&) = delete;
    DataTree& operator=(const DataTree&) = delete;

    // Refers to the node and undo manager of `other`; keeps this object's callbacks.
    void assign(const DataTree& other);
    void setTree(juce::ValueTree node, juce::UndoManager* undoManager);

    PropertyRef operator[](const juce::Identifier& property);

    juce::ValueTree getValueTree() const { return tree; }
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }
    bool isValid() const noexcept { return tree.isValid(); }

    // The stored value, or a void value when the property or the node is missing.
    const juce::var& getProperty(const juce::Identifier& property) const;

    // A value object bound to the property that writes through this DataTree's undo manager (for
    // JUCE controls that work with juce::Value).
    juce::Value getPropertyAsValue(const juce::Identifier& property, bool updateSynchronously)
    {
        return tree.getPropertyAsValue(property, undoManager, updateSynchronously);
    }

    // Removes every child, the last one first (one undoable step per child with an undo manager).
    void removeAllChildren();

    // Makes `child`'s node the last child of this node. Ignored when either node is invalid, when
    // the child is this node, already one of its children, or one of its ancestors.
    void appendChild(const DataTree& child);

    // Sets the property to `initialValue` (through the undo manager), stores `callback` for it and
    // calls it once with `initialValue`.
    void addProperty(const juce::Identifier& property, const juce::var& initialValue, PropertyCallback callback);

    // Stores `callback` for the property and calls it once with the current value. Writes nothing.
    void addPropertyCallback(const juce::Identifier& property, PropertyCallback callback);

    // Stores `callback` for the property without calling it.
    void setPropertyCallback(const juce::Identifier& property, PropertyCallback callback);

    std::function<void(juce::ValueTree& node, juce::Identifier property)> onAnyPropertyChange;
    std::function<void(juce::ValueTree& parent, juce::ValueTree& child)> onChildAdded;
    std::function<void(juce::ValueTree& parent, juce::ValueTree& child, int formerIndex)> onChildRemoved;

    void valueTreePropertyChanged(juce::ValueTree& node, const juce::Identifier& property) override;
    void valueTreeChildAdded(juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved(juce::ValueTree& parent, juce::ValueTree& child, int formerIndex) override;
    void valueTreeChildOrderChanged(juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged(juce::ValueTree&) override {}
    void valueTreeRedirected(juce::ValueTree&) override {}

private:
    juce::ValueTree tree;
    juce::UndoManager* undoManager = nullptr;
    std::map<juce::Identifier, PropertyCallback> propertyCallbacks;
};

// The node itself when it has the given type, else its nearest ancestor of that type, else an
// invalid tree.
juce::ValueTree findAncestorOfType(const juce::ValueTree& node, const juce::Identifier& type);

} // namespace dvfx
