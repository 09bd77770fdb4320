// Tree paths, laying one tree over another, numeric texts, removal helpers, version numbers and
// the defensive reader of the binary tree form.

#include "dvfx/core/StateTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

namespace
{

// Builds a tree from the inside out, so a whole fixture can be one nested expression. A ValueTree
// is a handle to a shared node, so a child passed in is attached itself, not copied, and must not
// already have a parent.
juce::ValueTree node(const char* type, std::initializer_list<std::pair<const char*, juce::var>> properties = {},
                     std::initializer_list<juce::ValueTree> children = {})
{
    juce::ValueTree tree { juce::Identifier(type) };
    for (const auto& [name, value] : properties)
        tree.setProperty(name, value, nullptr);
    for (const auto& child : children)
        tree.appendChild(child, nullptr);
    return tree;
}

TEST(StateTree, PathsCountOnlySiblingsOfTheSameType)
{
    // The cables sit at child indices 1, 3 and 4. Child 4 is the third of them, so its path entry
    // is 2: params and other do not count.
    auto root = node("plugindata", {}, { node("params"), node("cable"), node("other"), node("cable"), node("cable") });
    const auto third = root.getChild(4);
    const auto path = dvfx::getTreePath(third, root);
    ASSERT_EQ(path.size(), 2u);
    // The path begins with the root itself, which is why a direct child has two entries.
    EXPECT_EQ(path[0], std::make_pair(juce::Identifier("plugindata"), 0));
    EXPECT_EQ(path[1], std::make_pair(juce::Identifier("cable"), 2));
    // ValueTree equality asks whether both handles refer to the same node, so this is stricter
    // than equal content.
    EXPECT_EQ(dvfx::findTreeByPath(path, root), third);

    auto copy = root.createCopy();
    // A path holds only types and indices, so it also resolves in a copy. The nodes there are
    // different objects, hence the comparison by content.
    EXPECT_TRUE(dvfx::findTreeByPath(path, copy).isEquivalentTo(third));

    // Three cables have the indices 0 to 2, so 3 is the first that finds nothing.
    dvfx::TreePath missing = { { "plugindata", 0 }, { "cable", 3 } };
    EXPECT_FALSE(dvfx::findTreeByPath(missing, root).isValid());
    dvfx::TreePath wrongRoot = { { "preset", 0 } };
    EXPECT_FALSE(dvfx::findTreeByPath(wrongRoot, root).isValid());
    // An empty path names no node at all, not even the root.
    EXPECT_FALSE(dvfx::findTreeByPath({}, root).isValid());
}

TEST(StateTree, ListsMergeEntryByEntryAndNothingIsRemoved)
{
    // Existing entries get the amps 10, 20, 30 and so on, which never equal the source's 100, 200
    // and 300, so the result shows which entries were overwritten and which were kept.
    const auto cables = [](int n) {
        auto list = node("cablelist");
        for (int i = 0; i < n; ++i)
            list.appendChild(node("cable", { { "amp", 10 * (i + 1) } }), nullptr);
        return list;
    };

    struct Case
    {
        int targetCables;
        std::vector<int> expectedAmps;
    };
    // The source has three cables. With one in the target, the first is overwritten and two are
    // added; with five, three are overwritten and 40 and 50 stay; with none, all three are added.
    const Case cases[] = { { 1, { 100, 200, 300 } }, { 5, { 100, 200, 300, 40, 50 } }, { 0, { 100, 200, 300 } } };

    for (const auto& c : cases)
    {
        auto target = node("plugindata", { { "keep", "me" } }, { cables(c.targetCables) });
        auto sourceList = node("cablelist");
        for (int amp : { 100, 200, 300 })
            sourceList.appendChild(node("cable", { { "amp", amp } }), nullptr);
        const auto source = node("plugindata", {}, { sourceList });

        dvfx::applyStateTree(target, source, nullptr);
        const auto list = target.getChildWithName("cablelist");
        std::vector<int> amps;
        for (const auto& cable : list)
            amps.push_back((int) cable.getProperty("amp"));
        EXPECT_EQ(amps, c.expectedAmps) << c.targetCables;
        // A property the source lacks keeps its value in the target.
        EXPECT_EQ(target.getProperty("keep").toString(), "me");
    }

    // A different root type shares nothing.
    auto target = node("plugindata", { { "a", 1 } });
    // Neither the property nor the child crosses over: the value 2 is ignored and params is not
    // appended.
    dvfx::applyStateTree(target, node("somethingelse", { { "a", 2 } }, { node("params") }), nullptr);
    EXPECT_EQ((int) target.getProperty("a"), 1);
    EXPECT_EQ(target.getNumChildren(), 0);
}

TEST(StateTree, MergingThroughAnUndoManagerCanBeUndone)
{
    juce::UndoManager undo;
    auto target = node("plugindata", {}, { node("params", { { "drive", 1.0 }, { "name", "x" } }) });
    // The name is the same on both sides, so merging it must not record an action. The filter node
    // arrives with freq already inside it, so the two together count as one action.
    const auto source = node("plugindata", {}, { node("params", { { "drive", 2.5 }, { "name", "x" } }), node("filter", { { "freq", 440 } }) });

    undo.beginNewTransaction();
    dvfx::applyStateTree(target, source, &undo);
    EXPECT_EQ((double) target.getChildWithName("params").getProperty("drive"), 2.5);
    EXPECT_TRUE(target.getChildWithName("filter").isValid());
    EXPECT_EQ(undo.getNumActionsInCurrentTransaction(), 2); // one changed property, one added child

    // One call takes back the whole transaction, both the property change and the added node.
    undo.undo();
    EXPECT_EQ((double) target.getChildWithName("params").getProperty("drive"), 1.0);
    EXPECT_FALSE(target.getChildWithName("filter").isValid());
}

TEST(StateTree, NumericTextsBecomeNumbers)
{
    struct Case
    {
        juce::var stored;
        juce::var expected;
    };
    // Texts made up only of number characters convert, reading as far as a number goes: "1,5"
    // stops at the comma and "1.2.7" at the second dot. A dot, comma or e gives a double,
    // otherwise an int, so a lone space becomes the int 0. Empty text, text with other letters and
    // the 64-digit text stay as they are, while a bool becomes an int.
    const Case cases[] = {
        { "125.0", 125.0 }, { "30", 30 },  { "-6.5e-3", -0.0065 }, { "1,5", 1.0 },   { "1.2.7", 1.2 },   { "e", 0.0 },
        { " ", 0 },         { "Init", "Init" }, { "", "" },        { juce::String::repeatedString("1", 64), juce::String::repeatedString("1", 64) },
        { true, 1 },        { 4, 4 },    { "12abc", "12abc" },
    };
    for (const auto& c : cases)
    {
        auto tree = node("plugindata", {}, { node("params", { { "value", c.stored } }) });
        dvfx::convertNumericStrings(tree);
        // The reference outlives the temporary child handle because the tree still owns the node
        // that stores the value.
        const auto& result = tree.getChild(0).getProperty("value");
        // The plain equality of juce::var converts between types and would accept "30" for 30, so
        // the type has to be compared too.
        EXPECT_TRUE(result.equalsWithSameType(c.expected)) << c.stored.toString() << " gave " << result.toString();
    }
}

TEST(StateTree, TextPropertiesOfTheDefaultStateStayText)
{
    // The defaults decide by type: where they hold text, a stored text stays text even if it looks
    // like a number. Without them a program named 808 would turn into an int.
    const auto types = node("plugindata", {}, { node("params", { { "presetdesc", "" }, { "progname", "Init" }, { "drive", 1.0 } }),
                                                 node("cablelist", {}, { node("cable", { { "label", "" }, { "amp", 50 } }) }) });
    // The second cable has no counterpart at its position in the defaults, which hold just one.
    auto stored = node("plugindata", {}, { node("params", { { "presetdesc", "2024" }, { "progname", "808" }, { "drive", "3.5" } }),
                                            node("cablelist", {}, { node("cable", { { "label", "1" } }), node("cable", { { "label", "2" }, { "amp", "25" } }) }) });
    dvfx::convertNumericStrings(stored, types);

    const auto p = stored.getChildWithName("params");
    EXPECT_TRUE(p.getProperty("presetdesc").equalsWithSameType("2024"));
    EXPECT_TRUE(p.getProperty("progname").equalsWithSameType("808"));
    EXPECT_TRUE(p.getProperty("drive").equalsWithSameType(3.5));
    // A list entry the defaults lack takes the shape of the defaults' first entry.
    const auto second = stored.getChildWithName("cablelist").getChild(1);
    EXPECT_TRUE(second.getProperty("label").equalsWithSameType("2"));
    EXPECT_TRUE(second.getProperty("amp").equalsWithSameType(25));
}

TEST(StateTree, RemovalHelpersWorkOnTheWholeSubtree)
{
    // The name vd is used both as a property and as a node type, at several depths, so each helper
    // has to reach below the first level.
    auto root = node("plugindata", { { "vd", 1 } },
                     { node("guievents", {}, { node("exportprogram") }),
                       node("analyzer", { { "vd", 2 } }, { node("vd"), node("anlzdatapre", { { "vd", 3 } }, { node("vd") }) }) });

    dvfx::removeChildrenOfTypeRecursive(root, "vd", nullptr);
    dvfx::removePropertyRecursive(root, "vd", nullptr);
    EXPECT_FALSE(root.hasProperty("vd"));
    const auto analyzer = root.getChildWithName("analyzer");
    // The remaining child is anlzdatapre, which the next checks reach as child 0.
    EXPECT_EQ(analyzer.getNumChildren(), 1);
    EXPECT_FALSE(analyzer.getChild(0).hasProperty("vd"));
    EXPECT_EQ(analyzer.getChild(0).getNumChildren(), 0);

    // The root itself has no parent to be removed from, and is not descended into.
    dvfx::removeChildrenOfTypeRecursive(root, "plugindata", nullptr);
    EXPECT_EQ(root.getNumChildren(), 2);
}

TEST(StateTree, VersionNumbers)
{
    struct Case
    {
        const char* text;
        // A major part of 40000 gives 2621440000, which is more than a 32-bit int can hold.
        std::int64_t value;
    };
    // The value is major * 65536 + minor * 256 + patch, so 1.2.7 gives 65536 + 512 + 7 = 66055.
    // Empty parts are skipped, a fourth part is ignored, commas separate like dots, and "V1" reads
    // as 0. Parts are not cut to 8 bits, so 1.300 and 2.44 both give 142336. An oversized major
    // part is capped at 2^32.
    const Case cases[] = {
        { "1.2.7", 66055 }, { "0.9.0", 2304 }, { "1.2", 66048 },  { "", 0 },          { "1..2", 66048 },
        { "V1.2.3", 515 },  { "1.2.7.9", 66055 }, { "1.300", 65536 + 300 * 256 }, { "2.44", 2 * 65536 + 44 * 256 },
        { " 1 , 2 , 8 ", 66056 }, { "40000.0.0", 40000LL * 65536 }, { "99999999999999999999.0.0", (1LL << 32) * 65536 },
        { "-1.0.0", -65536 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(dvfx::parseVersionNumber(c.text), c.value) << c.text;

    // Compatibility checks compare these values, so a huge version must rank as newer and not wrap
    // round to a negative number.
    EXPECT_GT(dvfx::parseVersionNumber("40000.0.0"), dvfx::parseVersionNumber("1.2.7"));
    EXPECT_GT(dvfx::parseVersionNumber("1.2.8"), dvfx::parseVersionNumber("1.2.7"));
}

TEST(StateTree, TheBinaryFormReadsBackWhatJuceWrites)
{
    juce::MemoryBlock blob;
    // The length is given explicitly because the data contains a zero byte.
    blob.append("\x01\x02\x00\xff", 4);
    juce::Array<juce::var> list { 1, "two", 3.5 };
    // Covers int, 64-bit int, both bools, double, non-ASCII text, binary, array and void values,
    // because each is stored in its own way.
    const auto tree = node("plugindata",
                           { { "i", 42 }, { "big", (juce::int64) 1 << 40 }, { "t", true }, { "f", false }, { "d", -2.25 },
                             { "s", juce::String(juce::CharPointer_UTF8("gr\xc3\xbc\xc3\x9f")) }, { "b", blob }, { "l", list }, { "v", juce::var() } },
                           { node("params", { { "progname", "Bass\\Fat" } }), node("cablelist", {}, { node("cable"), node("cable") }) });

    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    const auto read = dvfx::readValueTreeSafely(out.getData(), out.getDataSize());
    ASSERT_TRUE(read.isValid());
    EXPECT_TRUE(read.isEquivalentTo(tree));
}

TEST(StateTree, CorruptBinaryDataGivesAnInvalidTreeQuickly)
{
    juce::MemoryOutputStream valid;
    node("plugindata", { { "magic", "Fenwarp" } }, { node("params", { { "a", 1 } }) }).writeToStream(valid);

    std::vector<juce::MemoryBlock> inputs;
    // The cut removes the final child count and half of the four-byte integer before it, so the
    // data ends in the middle of a value.
    inputs.emplace_back(valid.getData(), valid.getDataSize() - 3); // truncated
    {
        juce::MemoryOutputStream huge; // a child count of two billion
        huge.writeString("plugindata");
        huge.writeCompressedInt(0);
        // No child follows, so the reader must not reserve memory or loop on the strength of the
        // count alone.
        huge.writeCompressedInt(0x7fffffff);
        inputs.emplace_back(huge.getData(), huge.getDataSize());
    }
    {
        juce::MemoryOutputStream hugeBinary; // a binary property claiming two gigabytes
        hugeBinary.writeString("plugindata");
        hugeBinary.writeCompressedInt(1);
        hugeBinary.writeString("vd");
        hugeBinary.writeCompressedInt(0x7ffffff0);
        hugeBinary.writeByte(8);
        inputs.emplace_back(hugeBinary.getData(), hugeBinary.getDataSize());
    }
    {
        // Each level is a name, no properties and one child. A reader that recursed without a
        // depth limit could exhaust the stack here.
        juce::MemoryOutputStream deep; // children nested far deeper than any state
        for (int i = 0; i < 100000; ++i)
        {
            deep.writeString("n");
            deep.writeCompressedInt(0);
            deep.writeCompressedInt(1);
        }
        inputs.emplace_back(deep.getData(), deep.getDataSize());
    }
    // The fixed seed makes the same 200 blocks on each run, so a failure can be repeated.
    juce::Random random(7);
    for (int i = 0; i < 200; ++i)
    {
        juce::MemoryBlock garbage((size_t) random.nextInt(300) + 1);
        random.fillBitsRandomly(garbage.getData(), garbage.getSize());
        inputs.push_back(garbage);
    }

    const auto start = std::chrono::steady_clock::now();
    // Only the four handmade inputs must be refused, and they have to stay first in the list.
    // Random bytes might happen to form a valid tree, so those only have to return.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_FALSE(dvfx::readValueTreeSafely(inputs[i].getData(), inputs[i].getSize()).isValid()) << i;
    for (const auto& input : inputs)
        dvfx::readValueTreeSafely(input.getData(), input.getSize()); // must simply return
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

} // namespace

// Depth, node count and property count at and past each limit, in both forms: the XML scan and the
// binary reader draw the lines at the same place.
TEST(StateTree, TreesBeyondTheLimitsAreRefusedInBothForms)
{
    // The limits are depth, nodes and properties, in that order, kept small so that each can be
    // met exactly and exceeded by one.
    const dvfx::TreeLimits limits { 4, 10, 12 };
    const auto chain = [](int depth) {
        auto tree = node("n");
        for (int i = 1; i < depth; ++i)
            tree = node("n", {}, { tree });
        return tree;
    };
    // The count includes the root, so wide(10) is a root with nine children.
    const auto wide = [](int nodes) {
        auto tree = node("n");
        for (int i = 1; i < nodes; ++i)
            tree.appendChild(node("c"), nullptr);
        return tree;
    };
    // Properties alternate between root and child, so 13 of them split into 7 and 6. Neither node
    // exceeds 12 alone, which shows that the limit applies to the whole tree. The equals sign
    // inside the values must not be counted as another attribute.
    const auto withProperties = [](int count) {
        auto tree = node("n", {}, { node("c") });
        for (int i = 0; i < count; ++i)
            (i % 2 == 0 ? tree : tree.getChild(0)).setProperty("p" + juce::String(i), "a=\"b\">c'd", nullptr);
        return tree;
    };

    const struct
    {
        const char* what;
        juce::ValueTree tree;
        // An empty node is written in XML as a self-closing tag. It must still count as a level,
        // as in the depth 5 case, but must not leave the depth raised for its sibling, as in the
        // wide level case.
        bool refused;
    } cases[] = {
        { "depth 4", chain(4), false },
        { "depth 5, the innermost node empty", chain(5), true },
        { "depth 4 with a wide level", node("n", {}, { node("c", {}, { node("d", {}, { node("e"), node("e") }) }) }), false },
        { "10 nodes", wide(10), false },
        { "11 nodes", wide(11), true },
        { "12 properties, values holding = > and quotes", withProperties(12), false },
        { "13 properties", withProperties(13), true },
    };

    for (const auto& c : cases)
    {
        // The declaration contains an attribute of its own but must count as neither node nor
        // property. In the cases with exactly 10 nodes or 12 properties, one more would cause a
        // refusal.
        const auto xml = "<?xml version=\"1.0\"?>" + c.tree.toXmlString(juce::XmlElement::TextFormat().singleLine());
        EXPECT_EQ(dvfx::isXmlBeyondLimits(xml.toRawUTF8(), xml.getNumBytesAsUTF8(), limits), c.refused) << c.what;

        juce::MemoryOutputStream binary;
        c.tree.writeToStream(binary);
        const auto read = dvfx::readValueTreeSafely(binary.getData(), binary.getDataSize(), limits);
        EXPECT_EQ(! read.isValid(), c.refused) << c.what;
        if (! c.refused)
        {
            // An accepted tree must be complete, not cut down to fit the limits.
            EXPECT_TRUE(read.isEquivalentTo(c.tree)) << c.what;
        }
    }
}

// Text that is not valid UTF-8 (truncated and overlong sequences, lone lead and continuation
// bytes, code points past U+10FFFF) in type names, property names and string values of the
// binary form reads as some text, without touching memory outside the data (the sanitizer stage
// catches a stray write), and valid UTF-8 beside it reads back as it was.
TEST(StateTree, InvalidUtf8InTheBinaryFormReadsSafely)
{
    // Several texts end inside a multi-byte sequence, so a decoder that trusts the lead byte would
    // step over the terminator and read on into the data behind it.
    const char* const invalid[] = { "\xf0", "a\xf0", "\xc3\x28", "\xe2\x82", "\xf4\x90\x80\x80", "\x80\x80\x80",
                                    "\xff\xfe\x41\x00", "\xc0\xaf", "\xf8\x88\x80\x80\x80", "x\xf0\x9f\x98",
                                    "ab\x80xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx" };
    for (const auto* text : invalid)
    {
        const juce::String valid = juce::CharPointer_UTF8("gr\xc3\xbc\xc3\x9f");
        juce::MemoryOutputStream out;
        // The stream is written by hand so that the raw bytes reach the reader without passing
        // through a juce::String first.
        out.writeString("plugindata");
        out.writeCompressedInt(3);
        out.write("p\0", 2);
        // For the single byte F0 this size is 3.
        out.writeCompressedInt((int) std::strlen(text) + 1 + 1); // type byte, text, terminator
        out.writeByte(5);
        out.write(text, std::strlen(text) + 1);
        out.write(text, std::strlen(text) + 1); // a property name
        juce::var(valid).writeToStream(out);
        // This valid property follows the damaged ones, so it only reads back correctly if the
        // reader is still at the right position.
        out.write("q\0", 2);
        juce::var(valid).writeToStream(out);
        out.writeCompressedInt(1);
        out.write(text, std::strlen(text) + 1); // a type name
        out.writeCompressedInt(0);
        out.writeCompressedInt(0);

        const auto read = dvfx::readValueTreeSafely(out.getData(), out.getDataSize());
        // The text itself may not be printable, so the message shows its bytes in hex.
        ASSERT_TRUE(read.isValid()) << juce::String::toHexString(text, (int) std::strlen(text));
        // The damaged name must still give a property of its own, neither dropped nor merged with
        // p or q.
        EXPECT_EQ(read.getNumProperties(), 3);
        EXPECT_FALSE(read.getProperty("p").toString().isEmpty());
        EXPECT_EQ(read.getProperty("q").toString(), valid);
        EXPECT_EQ(read.getNumChildren(), 1);
    }
}
