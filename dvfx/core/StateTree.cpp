#include "dvfx/core/StateTree.h"

#include "dvfx/core/NumberFormat.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace dvfx
{

TreePath getTreePath(const juce::ValueTree& node, const juce::ValueTree& root)
{
    TreePath path;
    auto current = node;
    for (;;)
    {
        auto parent = current.getParent();
        if (! parent.isValid() || current == root)
        {
            path.emplace_front(current.getType(), 0);
            return path;
        }

        int count = 0;
        for (const auto& sibling : parent)
        {
            if (sibling == current)
                break;
            if (sibling.getType() == current.getType())
                ++count;
        }
        path.emplace_front(current.getType(), count);
        current = parent;
    }
}

juce::ValueTree findTreeByPath(const TreePath& path, const juce::ValueTree& root)
{
    if (path.empty() || root.getType() != path.front().first)
        return {};

    auto current = root;
    for (size_t level = 1; level < path.size(); ++level)
    {
        const auto& [type, index] = path[level];
        juce::ValueTree found;
        int count = 0;
        for (const auto& child : current)
        {
            if (child.getType() != type)
                continue;
            if (count++ == index)
            {
                found = child;
                break;
            }
        }
        if (! found.isValid())
            return {};
        current = found;
    }
    return current;
}

namespace
{
// The children of a node grouped by type, in order: the n-th child of a type is found without
// counting siblings again, so that walking a wide tree stays linear.
class ChildrenByType
{
public:
    explicit ChildrenByType(const juce::ValueTree& node)
    {
        for (const auto& child : node)
            add(child);
    }

    juce::ValueTree find(const juce::Identifier& type, int index) const
    {
        for (const auto& [t, list] : groups)
            if (t == type)
                return index >= 0 && index < (int) list.size() ? list[(size_t) index] : juce::ValueTree();
        return {};
    }

    void add(const juce::ValueTree& child)
    {
        for (auto& [t, list] : groups)
            if (t == child.getType())
            {
                list.push_back(child);
                return;
            }
        groups.emplace_back(child.getType(), std::vector<juce::ValueTree> { child });
    }

private:
    std::vector<std::pair<juce::Identifier, std::vector<juce::ValueTree>>> groups;
};

// Counts the children of each type seen so far while a node's children are walked in order.
class TypeCounter
{
public:
    int next(const juce::Identifier& type)
    {
        for (auto& [t, n] : counts)
            if (t == type)
                return n++;
        counts.emplace_back(type, 1);
        return 0;
    }

private:
    std::vector<std::pair<juce::Identifier, int>> counts;
};
} // namespace

void applyStateTree(juce::ValueTree& target, const juce::ValueTree& source, juce::UndoManager* undoManager)
{
    if (! source.isValid() || ! target.isValid() || source.getType() != target.getType())
        return;

    const auto copyProperties = [undoManager](const juce::ValueTree& from, juce::ValueTree& to) {
        for (int i = 0; i < from.getNumProperties(); ++i)
        {
            const auto name = from.getPropertyName(i);
            to.setProperty(name, from.getProperty(name), undoManager);
        }
    };

    // Depth first, a parent before its children and the children first to last, each with its
    // own subtree before the next: the order in which the target's listeners hear the changes.
    // A source node is matched with the target node of the same type and the same number of
    // earlier siblings of that type; a missing one is appended to the matched parent.
    struct Frame
    {
        juce::ValueTree source, target;
        int nextChild = 0;
        ChildrenByType targetChildren;
        TypeCounter counter;
    };

    auto root = target;
    copyProperties(source, root);
    std::vector<Frame> stack;
    stack.push_back({ source, root, 0, ChildrenByType(root), {} });
    while (! stack.empty())
    {
        auto& frame = stack.back();
        if (frame.nextChild >= frame.source.getNumChildren())
        {
            stack.pop_back();
            continue;
        }

        const auto child = frame.source.getChild(frame.nextChild++);
        const int index = frame.counter.next(child.getType());
        auto destination = frame.targetChildren.find(child.getType(), index);
        if (destination.isValid())
        {
            copyProperties(child, destination);
        }
        else
        {
            juce::ValueTree created(child.getType());
            for (int i = 0; i < child.getNumProperties(); ++i)
            {
                const auto name = child.getPropertyName(i);
                created.setProperty(name, child.getProperty(name), nullptr);
            }
            frame.target.appendChild(created, undoManager);
            frame.targetChildren.add(created);
            destination = created;
        }
        stack.push_back({ child, destination, 0, ChildrenByType(destination), {} });
    }
}

namespace
{
bool looksNumeric(const juce::String& text)
{
    const int length = text.length();
    return length >= 1 && length <= 63 && text.containsOnly("0123456789,. +-e");
}

} // namespace

void convertNumericStrings(juce::ValueTree& tree, const juce::ValueTree& types)
{
    const auto convert = [](juce::ValueTree& node, const juce::ValueTree& typeNode) {
        for (int i = 0; i < node.getNumProperties(); ++i)
        {
            const auto name = node.getPropertyName(i);
            const auto& value = node.getProperty(name);
            const auto text = value.toString();
            if (! looksNumeric(text))
                continue;
            if (typeNode.isValid() && typeNode.hasProperty(name) && typeNode.getProperty(name).isString())
                continue;

            if (text.containsAnyOf(".,e"))
            {
                // The number as its text reads back. A double that differs from it by less than
                // the tree's equality margin would otherwise be kept as it is, and its text would
                // change after the first save and restore.
                const double parsed = text.getDoubleValue();
                if (value.isDouble() && static_cast<double>(value) != parsed)
                    node.setProperty(name, juce::var(), nullptr); // keeps the property's place
                node.setProperty(name, parsed, nullptr);
            }
            else
                node.setProperty(name, text.getIntValue(), nullptr);
        }
    };

    // The node of `types` that describes a node: the one at the same path, or else the first node
    // of the same type under the matching parent (list entries share one shape). Below a node
    // that matched only that way there is no description.
    struct Frame
    {
        juce::ValueTree node, typeNode;
        bool exact = false;
        int nextChild = 0;
        ChildrenByType typeChildren;
        TypeCounter counter;
    };

    if (! tree.isValid())
        return;
    auto root = tree;
    const bool rootMatches = types.isValid();
    convert(root, rootMatches ? types : juce::ValueTree());
    std::vector<Frame> stack;
    stack.push_back({ root, rootMatches ? types : juce::ValueTree(), rootMatches, 0,
                      ChildrenByType(rootMatches ? types : juce::ValueTree()), {} });
    while (! stack.empty())
    {
        auto& frame = stack.back();
        if (frame.nextChild >= frame.node.getNumChildren())
        {
            stack.pop_back();
            continue;
        }

        auto child = frame.node.getChild(frame.nextChild++);
        const int index = frame.counter.next(child.getType());
        juce::ValueTree typeNode;
        bool exact = false;
        if (frame.exact)
        {
            typeNode = frame.typeChildren.find(child.getType(), index);
            exact = typeNode.isValid();
            if (! exact)
                typeNode = frame.typeChildren.find(child.getType(), 0);
        }
        convert(child, typeNode);
        stack.push_back({ child, typeNode, exact, 0, ChildrenByType(exact ? typeNode : juce::ValueTree()), {} });
    }
}

namespace
{
// Removes the children of the type by index, the last first: removing a child by its tree would
// search the siblings for it every time, quadratic in a wide node.
void removeChildrenOfTypeBelow(juce::ValueTree& tree, const juce::Identifier& type, juce::UndoManager* undoManager)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild(i);
        if (child.getType() == type)
            tree.removeChild(i, undoManager);
        else
            removeChildrenOfTypeBelow(child, type, undoManager);
    }
}
} // namespace

void removeChildrenOfTypeRecursive(juce::ValueTree& tree, const juce::Identifier& type, juce::UndoManager* undoManager)
{
    if (! tree.isValid())
        return;

    if (tree.getType() == type)
    {
        auto parent = tree.getParent();
        if (parent.isValid())
            parent.removeChild(tree, undoManager);
        return;
    }

    removeChildrenOfTypeBelow(tree, type, undoManager);
}

void removePropertyRecursive(juce::ValueTree& tree, const juce::Identifier& property, juce::UndoManager* undoManager)
{
    if (! tree.isValid())
        return;
    tree.removeProperty(property, undoManager);
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        auto child = tree.getChild(i);
        removePropertyRecursive(child, property, undoManager);
    }
}

std::int64_t parseVersionNumber(const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens(text, ".,", {});
    tokens.trim();
    tokens.removeEmptyStrings();

    // Each part is limited so that the sum cannot overflow; a part this large already makes the
    // version newer (or older) than any real one.
    constexpr long long partLimit = 1LL << 32;
    std::int64_t parts[3] = {};
    for (int i = 0; i < 3 && i < tokens.size(); ++i)
        parts[i] = std::clamp(readLeadingInteger(tokens[i]), -partLimit, partLimit);
    return parts[0] * 65536 + parts[1] * 256 + parts[2];
}

//==================================================================================================
namespace
{
// Stored text up to its first zero byte: UTF-8 where the bytes are valid UTF-8, else one character
// per byte (Latin-1). JUCE's UTF-8 conversion assumes valid input: some invalid sequences make it
// write past the end of the string it allocates.
juce::String textFromBytes(const char* bytes, size_t maxBytes)
{
    const auto length = (int) strnlen(bytes, maxBytes);
    if (length == 0)
        return {};
    if (juce::CharPointer_UTF8::isValidString(bytes, length))
        return juce::String::fromUTF8(bytes, length);
    juce::String text;
    text.preallocateBytes((size_t) length * 2);
    for (int i = 0; i < length; ++i)
        text += (juce::juce_wchar) (unsigned char) bytes[i];
    return text;
}

// A bounds-checked reader of the byte formats JUCE's streams write.
class SafeReader
{
public:
    SafeReader(const void* d, size_t n) : data(static_cast<const unsigned char*>(d)), size(n) {}

    size_t remaining() const noexcept { return size - position; }
    bool failed() const noexcept { return error; }

    unsigned char readByte()
    {
        if (position >= size)
        {
            error = true;
            return 0;
        }
        return data[position++];
    }

    bool readBytes(void* destination, size_t n)
    {
        if (n > remaining())
        {
            error = true;
            return false;
        }
        std::memcpy(destination, data + position, n);
        position += n;
        return true;
    }

    int readCompressedInt()
    {
        const unsigned char sizeByte = readByte();
        if (sizeByte == 0)
            return 0;
        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4)
        {
            error = true;
            return 0;
        }
        unsigned char bytes[4] = {};
        if (! readBytes(bytes, (size_t) numBytes))
            return 0;
        const auto value = (std::uint32_t) bytes[0] | ((std::uint32_t) bytes[1] << 8) | ((std::uint32_t) bytes[2] << 16)
                           | ((std::uint32_t) bytes[3] << 24);
        const int number = (int) value;
        return (sizeByte >> 7) ? -number : number;
    }

    // A zero-terminated UTF-8 string.
    juce::String readString()
    {
        const auto* start = data + position;
        const auto* end = static_cast<const unsigned char*>(std::memchr(start, 0, remaining()));
        if (end == nullptr)
        {
            error = true;
            return {};
        }
        const auto length = (size_t) (end - start);
        position += length + 1;
        return textFromBytes(reinterpret_cast<const char*>(start), length);
    }

    template <typename T>
    T readLittleEndian()
    {
        unsigned char bytes[sizeof(T)] = {};
        readBytes(bytes, sizeof(T));
        std::uint64_t bits = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            bits |= (std::uint64_t) bytes[i] << (8 * i);
        T value;
        if constexpr (sizeof(T) == 4)
        {
            const auto narrow = (std::uint32_t) bits;
            std::memcpy(&value, &narrow, sizeof(T));
        }
        else
        {
            std::memcpy(&value, &bits, sizeof(T));
        }
        return value;
    }

    void fail() noexcept { error = true; }

private:
    const unsigned char* data;
    size_t size;
    size_t position = 0;
    bool error = false;
};

juce::var readVar(SafeReader& in, int depth)
{
    const int numBytes = in.readCompressedInt();
    if (in.failed() || numBytes <= 0)
        return {};
    if ((size_t) numBytes > in.remaining() + 0 || depth <= 0)
    {
        in.fail();
        return {};
    }

    switch (in.readByte())
    {
        case 1: return in.readLittleEndian<std::int32_t>();
        case 6: return (juce::int64) in.readLittleEndian<std::int64_t>();
        case 2: return true;
        case 3: return false;
        case 4: return in.readLittleEndian<double>();
        case 5:
        {
            std::vector<char> text((size_t) numBytes, 0);
            in.readBytes(text.data(), (size_t) numBytes - 1);
            return textFromBytes(text.data(), text.size());
        }
        case 8:
        {
            juce::MemoryBlock block((size_t) numBytes - 1);
            in.readBytes(block.getData(), (size_t) numBytes - 1);
            return block;
        }
        case 7:
        {
            const int count = in.readCompressedInt();
            if (count < 0 || (size_t) count > in.remaining())
            {
                in.fail();
                return {};
            }
            juce::Array<juce::var> items;
            for (int i = 0; i < count && ! in.failed(); ++i)
                items.add(readVar(in, depth - 1));
            return items;
        }
        default:
        {
            std::vector<char> skipped((size_t) numBytes);
            in.readBytes(skipped.data(), (size_t) numBytes - 1);
            return {};
        }
    }
}

// What a tree being read may still hold.
struct Budget
{
    int nodes, properties;
};

juce::ValueTree readTree(SafeReader& in, int depth, Budget& budget)
{
    if (depth <= 0 || --budget.nodes < 0)
    {
        in.fail();
        return {};
    }

    const auto type = in.readString();
    if (in.failed() || type.isEmpty())
        return {};

    juce::ValueTree tree { juce::Identifier(type) };

    // Every property takes at least two bytes, every child at least two: larger counts are corrupt.
    const int numProperties = in.readCompressedInt();
    if (numProperties < 0 || (size_t) numProperties > in.remaining() / 2 || numProperties > budget.properties)
    {
        in.fail();
        return {};
    }
    budget.properties -= numProperties;
    for (int i = 0; i < numProperties && ! in.failed(); ++i)
    {
        const auto name = in.readString();
        auto value = readVar(in, depth);
        if (name.isEmpty())
        {
            in.fail();
            break;
        }
        tree.setProperty(juce::Identifier(name), value, nullptr);
    }

    const int numChildren = in.readCompressedInt();
    if (in.failed() || numChildren < 0 || (size_t) numChildren > in.remaining() / 2)
    {
        in.fail();
        return {};
    }
    for (int i = 0; i < numChildren; ++i)
    {
        auto child = readTree(in, depth - 1, budget);
        if (in.failed() || ! child.isValid())
        {
            in.fail();
            return {};
        }
        tree.appendChild(child, nullptr);
    }
    return tree;
}
} // namespace

bool isXmlBeyondLimits(const void* text, size_t numBytes, const TreeLimits& limits)
{
    const auto* c = static_cast<const char*>(text);
    const auto* const end = c + (text != nullptr ? numBytes : 0);
    const auto startsWith = [&end](const char* at, const char* prefix) {
        const auto n = std::strlen(prefix);
        return (size_t) (end - at) >= n && std::memcmp(at, prefix, n) == 0;
    };
    // Moves past the first occurrence of `terminator` (to the end when there is none).
    const auto skipPast = [&end](const char* at, const char* terminator) {
        const auto n = std::strlen(terminator);
        for (; (size_t) (end - at) >= n; ++at)
            if (std::memcmp(at, terminator, n) == 0)
                return at + n;
        return end;
    };

    int depth = 0, elements = 0, attributes = 0;
    while (c < end)
    {
        if (*c != '<')
        {
            ++c;
            continue;
        }
        if (startsWith(c, "<!--"))
            c = skipPast(c + 4, "-->");
        else if (startsWith(c, "<![CDATA["))
            c = skipPast(c + 9, "]]>");
        else if (startsWith(c, "<?"))
            c = skipPast(c + 2, "?>");
        else if (startsWith(c, "<!"))
            c = skipPast(c + 2, ">");
        else if (startsWith(c, "</"))
        {
            depth = std::max(0, depth - 1);
            c = skipPast(c + 2, ">");
        }
        else
        {
            // An opening tag: to its end, past quoted attribute values, counting each attribute
            // by its "="; "/>" closes it at once.
            if (depth + 1 > limits.maxDepth || ++elements > limits.maxNodes)
                return true;
            char quote = 0;
            bool selfClosing = false;
            for (++c; c < end; ++c)
            {
                if (quote != 0)
                {
                    if (*c == quote)
                        quote = 0;
                }
                else if (*c == '"' || *c == '\'')
                    quote = *c;
                else if (*c == '=' && ++attributes > limits.maxProperties)
                    return true;
                else if (*c == '>')
                {
                    selfClosing = *(c - 1) == '/';
                    ++c;
                    break;
                }
            }
            if (! selfClosing)
                ++depth;
        }
    }
    return false;
}

juce::ValueTree readValueTreeSafely(const void* data, size_t numBytes, const TreeLimits& limits)
{
    if (data == nullptr || numBytes == 0)
        return {};
    SafeReader in(data, numBytes);
    Budget budget { limits.maxNodes, limits.maxProperties };
    auto tree = readTree(in, limits.maxDepth, budget);
    return in.failed() ? juce::ValueTree() : tree;
}

} // namespace dvfx
