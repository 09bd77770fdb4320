#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <deque>
#include <utility>

namespace dvfx
{

// The path of a node from a root: pairs of (node type, number of earlier siblings of that type),
// the root's pair first.
using TreePath = std::deque<std::pair<juce::Identifier, int>>;

TreePath getTreePath(const juce::ValueTree& node, const juce::ValueTree& root);

// The node of root's tree at `path`, or an invalid tree.
juce::ValueTree findTreeByPath(const TreePath& path, const juce::ValueTree& root);

// Lays `source` over `target`: every source node is found in the target by its path (or appended
// to its parent when missing) and gets the source node's properties. Nothing of the target is
// removed. With an undo manager every change is an undoable action of its current transaction.
void applyStateTree(juce::ValueTree& target, const juce::ValueTree& source, juce::UndoManager* undoManager);

// Turns texts that look like numbers back into numbers (the XML form stores every value as text):
// texts of 1 to 63 characters from "0123456789,. +-e" become a double when they hold ".", "," or
// "e", an int otherwise. A property that `types` (a tree of the same shape, usually the default
// state) holds as a string stays a string, so that names and descriptions made of digits survive.
void convertNumericStrings(juce::ValueTree& tree, const juce::ValueTree& types = {});

// Removes every node of the given type below and including `tree` (a node without parent stays).
void removeChildrenOfTypeRecursive(juce::ValueTree& tree, const juce::Identifier& type, juce::UndoManager* undoManager);

// Removes the property from every node of the subtree.
void removePropertyRecursive(juce::ValueTree& tree, const juce::Identifier& property, juce::UndoManager* undoManager);

// "a.b.c" (separators "." or ",") as a * 65536 + b * 256 + c, without overflow: "1.2.7" gives
// 66055, "40000.0.0" a value far above it.
std::int64_t parseVersionNumber(const juce::String& text);

// The most a stored tree may hold: the nesting depth (the root is level 1), the number of nodes
// and the number of properties of all nodes together. The tree looks properties up by a linear
// search, so copying a node with very many of them takes a square number of steps.
struct TreeLimits
{
    int maxDepth = 64;
    int maxNodes = 10000;
    int maxProperties = 20000;
};

// Reads JUCE's binary value-tree stream defensively: counts larger than the remaining data, a tree
// beyond `limits` or truncated data give an invalid tree instead of huge allocations or endless
// loops.
juce::ValueTree readValueTreeSafely(const void* data, size_t numBytes, const TreeLimits& limits = {});

// True when XML text holds more than `limits` allow: elements nested deeper, more elements or more
// attributes. A cheap scan of the tags, so that text too deep for the recursive XML parser or too
// large to restore in reasonable time is refused before it is parsed. Comments, processing
// instructions, declarations, CDATA sections and quoted attribute values are skipped.
bool isXmlBeyondLimits(const void* text, size_t numBytes, const TreeLimits& limits = {});

} // namespace dvfx
