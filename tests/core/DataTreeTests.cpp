// Property and child callbacks of the data-tree handle, binding, and edits with undo.

#include "dvfx/core/DataTree.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

const juce::Identifier rootType { "root" }, childType { "child" }, gain { "gain" }, mix { "mix" };

// Records every callback of a DataTree as text, in order.
struct Recorder
{
    // Tests compare the whole list, so a missing, extra or reordered callback fails them alike; it
    // is cleared where a test starts a new phase.
    std::vector<juce::String> events;

    // The three handlers capture this recorder by pointer, so it must stay at its address for as
    // long as the tree can still report changes.
    void watch(dvfx::DataTree& data)
    {
        data.onAnyPropertyChange = [this](juce::ValueTree& node, juce::Identifier property) {
            events.push_back("any " + node.getType().toString() + "." + property.toString());
        };
        data.onChildAdded = [this](juce::ValueTree& parent, juce::ValueTree& child) {
            events.push_back("added " + child.getType().toString() + " to " + parent.getType().toString());
        };
        // The index is the place the child had before its removal, as in "removed c at 2" for the
        // last of three.
        data.onChildRemoved = [this](juce::ValueTree&, juce::ValueTree& child, int index) {
            events.push_back("removed " + child.getType().toString() + " at " + juce::String(index));
        };
    }

    dvfx::DataTree::PropertyCallback callback(const juce::String& name)
    {
        // The name is copied into the lambda, so a temporary string may be passed. A void value
        // turns into empty text and leaves just the name and a space.
        return [this, name](const juce::var& v) { events.push_back(name + " " + v.toString()); };
    }
};

using Events = std::vector<juce::String>;

TEST(DataTree, RoutesOwnAndChildPropertyChangesToTheRightCallbacks)
{
    dvfx::DataTree data(rootType, nullptr);
    juce::ValueTree child(childType);
    // Appended before the recorder watches, so no "added" event shows up in the expected list.
    data.getValueTree().appendChild(child, nullptr);

    Recorder rec;
    rec.watch(data);
    data.setPropertyCallback(gain, rec.callback("gain"));

    data[gain] = 3.0;                      // own property with a callback
    data[mix] = 1.0;                       // own property without callback
    child.setProperty(gain, 7.0, nullptr); // same name, in a child: catch-all only
    data[gain] = 3.0;                      // unchanged value: nobody
    data.setPropertyCallback(mix, {});     // an empty stored callback is skipped
    data[mix] = 2.0;

    // Five writes give five events: the repeated 3.0 gives none, and the first write of gain gives
    // two, the catch-all before the property's own callback.
    EXPECT_EQ(rec.events, (Events { "any root.gain", "gain 3.0", "any root.mix", "any child.gain", "any root.mix" }));
}

TEST(DataTree, RegisteringCallsTheCallbackOnceWithTheValue)
{
    struct Case
    {
        const char* what;
        juce::var stored; // void: the property is absent before registering
        bool useAddProperty;
        Events expected;
    };
    // Where 2.0 is stored and 5.0 is added, the write still reaches the old callback ("old 5.0");
    // then the new one takes its place and is called with 5.0. If 5.0 is there already, nothing is
    // written and the one event is the registering call. addPropertyCallback writes nothing, so an
    // absent property arrives as void and gives "new ".
    const std::vector<Case> cases = {
        { "addProperty, new property", {}, true, { "any root.gain", "new 5.0" } },
        { "addProperty, value already there", 5.0, true, { "new 5.0" } },
        { "addProperty, different value there", 2.0, true, { "any root.gain", "old 5.0", "new 5.0" } },
        { "addPropertyCallback, value there", 2.0, false, { "new 2.0" } },
        { "addPropertyCallback, property absent", {}, false, { "new " } },
    };

    for (const auto& c : cases)
    {
        dvfx::DataTree data(rootType, nullptr);
        if (! c.stored.isVoid())
            data.getValueTree().setProperty(gain, c.stored, nullptr);

        Recorder rec;
        rec.watch(data);
        // Comparing with a juce::String compares the text, not the pointers. This registration
        // adds no event of its own: the expected list has no "old 2.0".
        if (c.what == juce::String("addProperty, different value there"))
            data.setPropertyCallback(gain, rec.callback("old"));

        if (c.useAddProperty)
            data.addProperty(gain, 5.0, rec.callback("new"));
        else
            data.addPropertyCallback(gain, rec.callback("new"));

        EXPECT_EQ(rec.events, c.expected) << c.what;

        // From now on the new callback hears every change, once.
        rec.events.clear();
        // 9.0 differs from the 5.0 or 2.0 a case may have left, so it counts as a change each
        // time. The missing "old 9.0" shows that the former callback was replaced.
        data[gain] = 9.0;
        EXPECT_EQ(rec.events, (Events { "any root.gain", "new 9.0" })) << c.what;
    }
}

TEST(DataTree, UnboundTreesStillRegisterAndReadAsVoid)
{
    dvfx::DataTree data;
    Recorder rec;
    // There is no node to store 4.0 in, yet the callback still gets it as its starting value.
    data.addProperty(gain, 4.0, rec.callback("gain"));
    EXPECT_EQ(rec.events, (Events { "gain 4.0" }));

    data[gain] = 1.0; // writes nothing
    EXPECT_FALSE(data[gain].getBool());
    EXPECT_EQ(data[gain].getInt(), 0);
    EXPECT_EQ(data[gain].getDouble(), 0.0);
    EXPECT_TRUE(data.getProperty(gain).isVoid());

    // Binding later: the callbacks apply to the new node.
    juce::ValueTree node(rootType);
    // Binding makes no call by itself; the next event comes from the write to the node.
    data.setTree(node, nullptr);
    node.setProperty(gain, 2.0, nullptr);
    EXPECT_EQ(rec.events, (Events { "gain 4.0", "gain 2.0" }));
}

TEST(DataTree, ReassigningRebindsTheCallbacks)
{
    // Declared first and so destroyed last, since second and later follower hold a pointer to it.
    juce::UndoManager undo;
    dvfx::DataTree first(rootType, nullptr), second(rootType, &undo), follower;
    Recorder rec;
    // The follower has no node yet; its handlers are kept and move along with each assign.
    rec.watch(follower);
    follower.setPropertyCallback(gain, rec.callback("gain"));

    follower.assign(first);
    first[gain] = 1.0;
    follower.assign(second);
    EXPECT_EQ(follower.getUndoManager(), &undo);
    first[gain] = 2.0;   // the former node no longer reaches the follower
    second[gain] = 3.0;
    // second[gain] = 3.0 went through the same manager. Without a new transaction the undo would
    // take back that write too, instead of going from 4.0 to 3.0.
    undo.beginNewTransaction();
    follower[gain] = 4.0; // written through the undo manager taken over
    undo.undo();

    // Four pairs: the write to first, the write to second, the follower's own write and its undo.
    // The 2.0 written to first after the switch is absent.
    EXPECT_EQ(rec.events, (Events { "any root.gain", "gain 1.0", "any root.gain", "gain 3.0", "any root.gain", "gain 4.0",
                                    "any root.gain", "gain 3.0" }));
    EXPECT_EQ(second[gain].getDouble(), 3.0);
}

TEST(DataTree, TypedGettersConvertThroughVar)
{
    dvfx::DataTree data(rootType, nullptr);
    data[gain] = 0.1;
    EXPECT_EQ(data[gain].getFloat(), 0.1f);
    EXPECT_EQ(data[gain].getDouble(), 0.1);
    // Text is parsed on reading: 12.5 gives the integer 12, and a number other than 0 reads as
    // true.
    data[gain] = "12.5";
    EXPECT_EQ(data[gain].getInt(), 12);
    EXPECT_TRUE(data[gain].getBool());
    EXPECT_FALSE(data[mix].getBool());
    EXPECT_EQ(data[mix].getFloat(), 0.0f);
}

TEST(DataTree, RemovesAllChildrenLastFirstAndUndoRestoresThem)
{
    juce::UndoManager undo;
    dvfx::DataTree data(rootType, &undo);
    // Appended without the undo manager, so that the undo below finds the removals and nothing
    // else.
    for (const char* name : { "a", "b", "c" })
        data.getValueTree().appendChild(juce::ValueTree(name), nullptr);

    Recorder rec;
    rec.watch(data);
    undo.beginNewTransaction();
    data.removeAllChildren();
    // Going from the end keeps the remaining indices valid. The undo runs the steps backwards, a
    // at 0, then b at 1, then c at 2, which restores the order.
    EXPECT_EQ(rec.events, (Events { "removed c at 2", "removed b at 1", "removed a at 0" }));
    EXPECT_EQ(data.getValueTree().getNumChildren(), 0);

    undo.undo();
    ASSERT_EQ(data.getValueTree().getNumChildren(), 3);
    EXPECT_EQ(data.getValueTree().getChild(0).getType().toString(), "a");
    EXPECT_EQ(data.getValueTree().getChild(2).getType().toString(), "c");

    // Without an undo manager the removal is direct.
    dvfx::DataTree direct(data.getValueTree(), nullptr);
    // Both handles refer to the same node, so the removal made through this one is seen through
    // data.
    direct.removeAllChildren();
    EXPECT_EQ(data.getValueTree().getNumChildren(), 0);
    EXPECT_FALSE(undo.canRedo() && undo.getNumActionsInCurrentTransaction() > 0);
}

TEST(DataTree, AppendsChildrenButNeverCycles)
{
    juce::UndoManager undo;
    dvfx::DataTree root(rootType, &undo), child(childType, nullptr), grandChild(juce::Identifier("grand"), nullptr),
        other(juce::Identifier("other"), nullptr), unbound;

    Recorder rec;
    rec.watch(root);
    root.appendChild(child);
    child.appendChild(grandChild);
    // The recorder watches root alone, yet it hears of the child added one level further down.
    EXPECT_EQ(rec.events, (Events { "added child to root", "added grand to child" }));

    rec.events.clear();
    root.appendChild(root);       // itself
    root.appendChild(child);      // already a child
    // Accepting this would close a loop: root holds child, and child holds grandChild.
    grandChild.appendChild(root); // an ancestor
    root.appendChild(unbound);
    unbound.appendChild(root);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(root.getValueTree().getNumChildren(), 1);

    // A child of another parent moves, through the same undo manager.
    other.appendChild(grandChild);
    // The append of child to root was recorded by this manager as well; a new transaction keeps
    // the undo from removing it. One undo then reverts the whole move, so grandChild is back in
    // other and root still has 1 child.
    undo.beginNewTransaction();
    root.appendChild(grandChild);
    EXPECT_EQ(grandChild.getValueTree().getParent(), root.getValueTree());
    EXPECT_EQ(child.getValueTree().getNumChildren(), 0);
    undo.undo();
    EXPECT_EQ(root.getValueTree().getNumChildren(), 1);
    EXPECT_EQ(grandChild.getValueTree().getParent(), other.getValueTree());
}

TEST(DataTree, FindsTheNearestAncestorOfAType)
{
    juce::ValueTree root(rootType), middle(childType), leaf(childType), bottom(juce::Identifier("bottom"));
    root.appendChild(middle, nullptr);
    middle.appendChild(leaf, nullptr);
    leaf.appendChild(bottom, nullptr);

    // Both middle and leaf have this type; the search upwards stops at leaf, the nearer one.
    EXPECT_EQ(dvfx::findAncestorOfType(bottom, childType), leaf);
    // The search begins with the node itself, so a node of the wanted type is its own answer.
    EXPECT_EQ(dvfx::findAncestorOfType(leaf, childType), leaf);
    EXPECT_EQ(dvfx::findAncestorOfType(bottom, rootType), root);
    EXPECT_FALSE(dvfx::findAncestorOfType(bottom, juce::Identifier("none")).isValid());
    EXPECT_FALSE(dvfx::findAncestorOfType({}, rootType).isValid());
}

TEST(DataTree, DestroyingTheHandleKeepsTheNodeAndStopsCallbacks)
{
    juce::ValueTree node(rootType);
    int calls = 0;
    {
        // The inner scope ends the handle while node and calls live on, so a callback that
        // outlasted the handle would be counted.
        dvfx::DataTree data(node, nullptr);
        data.setPropertyCallback(gain, [&calls](const juce::var&) { ++calls; });
        node.setProperty(gain, 1.0, nullptr);
    }
    node.setProperty(gain, 2.0, nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(static_cast<double>(node[gain]), 2.0);
}

} // namespace
