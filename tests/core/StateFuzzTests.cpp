// Seeded mutation fuzzing of the state chunk and of preset files: bit flips, truncations, byte
// garbage, hostile numbers and texts, inserted and deeply nested elements, in both the XML and
// the binary form. A refused chunk must leave the state as it was; an accepted one must leave every
// bound value finite and inside its range, and the state it leaves must survive its own round trip.
// Also garbage in the per-user files the processor reads when it starts.
//
// Each case compounds up to three mutations of the valid state, bounded so that no case grows
// without limit: a mutated tree holds at most 12,000 nodes (the state limit is 10,000), and nesting
// deeper than a tree can hold cheaply (JUCE tells every node of a subtree when its parent changes,
// so building or freeing a long chain is quadratic) is spliced into the written chunk as text or
// bytes.
//
// FENWARP_FUZZ_CASES sets the number of mutated chunks and of mutated preset files per processor
// (default 50 of each, a few seconds under AddressSanitizer).

#include "core/StateTestProcessor.h"
#include "core/UserFolderSandbox.h"
#include "dvfx/core/HostParam.h"
#include "dvfx/core/PresetFiles.h"
#include "product/processor/FenwarpAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include <atomic>
#include <type_traits>

namespace
{

int fuzzCases(int fallback)
{
    if (const char* text = std::getenv("FENWARP_FUZZ_CASES"))
    {
        const int n = std::atoi(text);
        if (n > 0)
            return n;
    }
    return fallback;
}

juce::MemoryBlock toXmlChunk(const juce::ValueTree& tree)
{
    // On one line: indenting a chunk nested thousands deep writes a square number of spaces.
    const auto text = tree.toXmlString(juce::XmlElement::TextFormat().singleLine());
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

juce::MemoryBlock toBinaryChunk(const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    tree.writeToStream(out);
    return block;
}

// Produces mutated chunks from a valid state tree, reproducibly for a seed.
class ChunkMutator
{
public:
    // The most nodes a mutated tree gets (past the state's limit of 10,000).
    static constexpr int maxNodes = 12000;

    ChunkMutator(const juce::ValueTree& validState, unsigned seed) : base(validState.createCopy()), rng(seed)
    {
        seeds.push_back(toXmlChunk(base));
        seeds.push_back(toBinaryChunk(base));
        collectTypes(base);
        baseNodes = countNodes(base);
    }

    juce::MemoryBlock next(std::string& what)
    {
        switch (pick(4))
        {
            case 0: return byteMutation(seeds[(size_t) pick((int) seeds.size())], what);
            default:
            {
                auto tree = base.createCopy();
                nodes = baseNodes;
                deepChains.clear();
                const int steps = 1 + pick(3);
                for (int i = 0; i < steps; ++i)
                    treeMutation(tree, what);
                const bool binary = pick(2) == 0;
                what += binary ? " [binary]" : " [xml]";
                auto chunk = binary ? toBinaryChunk(tree) : toXmlChunk(tree);
                spliceDeepChains(chunk, binary);
                if (pick(5) == 0)
                    chunk = byteMutation(chunk, what);
                return chunk;
            }
        }
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    static int countNodes(const juce::ValueTree& t)
    {
        int n = 1;
        for (const auto& child : t)
            n += countNodes(child);
        return n;
    }

    void collectTypes(const juce::ValueTree& t)
    {
        types.addIfNotAlreadyThere(t.getType().toString());
        for (int i = 0; i < t.getNumProperties(); ++i)
            names.addIfNotAlreadyThere(t.getPropertyName(i).toString());
        for (const auto& child : t)
            collectTypes(child);
    }

    juce::Identifier randomType() { return juce::Identifier(types[pick(types.size())]); }

    // A node of the tree, never a marker of a chain still to be spliced in (it must stay empty).
    juce::ValueTree randomNode(juce::ValueTree t)
    {
        while (t.getNumChildren() > 0 && pick(3) != 0)
        {
            auto child = t.getChild(pick(t.getNumChildren()));
            if (child.hasType(deepChainMarker))
                break;
            t = child;
        }
        return t;
    }

    juce::var hostileValue()
    {
        static const char* const texts[] = { "nan", "NaN", "-nan", "inf", "-inf", "1e308", "-1e308", "1e39",
                                             "-1e39", "3.5e38", "1e400", "99999999999999999999999", "-2147483649",
                                             "", " ", "0x7fffffff", "1e-320", "12abc", "--1", "1.2.3", "\xc3\x28" };
        switch (pick(4))
        {
            case 0: return juce::String(juce::CharPointer_UTF8(texts[pick((int) std::size(texts))]));
            case 1:
            {
                static const double numbers[] = { std::nan(""), HUGE_VAL, -HUGE_VAL, 1e308, -1e308, 4e9, -4e9, 1e-310 };
                return numbers[pick((int) std::size(numbers))];
            }
            case 2: return juce::var((juce::int64) std::uniform_int_distribution<juce::int64>()(rng));
            default: return juce::String::repeatedString("x", 1 + pick(20000));
        }
    }

    void treeMutation(juce::ValueTree& tree, std::string& what)
    {
        auto node = randomNode(tree);
        switch (pick(8))
        {
            case 0:
            case 1:
            {
                // A hostile value for a property that exists (or a new one with a known name).
                const juce::Identifier name = node.getNumProperties() > 0 && pick(4) != 0
                                                  ? node.getPropertyName(pick(node.getNumProperties()))
                                                  : juce::Identifier(names[pick(names.size())]);
                const auto value = hostileValue();
                node.setProperty(name, value, nullptr);
                what += " value " + name.toString().toStdString() + "=" + value.toString().substring(0, 24).toStdString();
                break;
            }
            case 2:
            {
                // Inserted elements: copies of existing subtrees and new nodes of known types, as
                // many as the node budget leaves room for.
                const int count = 1 + pick(pick(2) == 0 ? 3 : 200);
                int inserted = 0;
                for (int i = 0; i < count; ++i)
                {
                    auto source = randomNode(tree);
                    auto child = pick(2) == 0 && source != tree ? source.createCopy() : juce::ValueTree(randomType());
                    const int size = countNodes(child);
                    if (nodes + size > maxNodes)
                        continue;
                    node.addChild(child, pick(node.getNumChildren() + 1), nullptr);
                    nodes += size;
                    ++inserted;
                }
                what += " inserted " + std::to_string(inserted);
                break;
            }
            case 3:
            {
                // Deep nesting of known types, from well inside the depth limit of 64 to far past
                // it. A chain that a tree holds cheaply is built here, longer ones are spliced into
                // the chunk once it is written.
                static const int depths[] = { 2, 10, 40, 60, 62, 63, 64, 65, 66, 300, 2000, 20000 };
                const int depth = depths[pick((int) std::size(depths))];
                if (depth > 100)
                {
                    deepChains.push_back(depth);
                    node.appendChild(juce::ValueTree(deepChainMarker), nullptr);
                    ++nodes;
                }
                else if (nodes + depth <= maxNodes)
                {
                    juce::ValueTree chain(randomType());
                    node.appendChild(chain, nullptr);
                    for (int i = 1; i < depth; ++i)
                    {
                        juce::ValueTree inner(randomType());
                        chain.appendChild(inner, nullptr);
                        chain = inner;
                    }
                    nodes += depth;
                }
                what += " nested " + std::to_string(depth);
                break;
            }
            case 4:
            {
                if (node.getNumChildren() > 0 && pick(2) == 0)
                {
                    const int index = pick(node.getNumChildren());
                    nodes -= countNodes(node.getChild(index));
                    node.removeChild(index, nullptr);
                }
                else if (node.getNumProperties() > 0)
                    node.removeProperty(node.getPropertyName(pick(node.getNumProperties())), nullptr);
                what += " removed";
                break;
            }
            case 5:
            {
                static const char* const versions[] = { "", "0", "0.9.0", "1.2.7", "1.2.8", "99.0.0", "abc", "1.2.7.9.9", "-1", "1e9" };
                const auto v = juce::String(versions[pick((int) std::size(versions))]);
                if (pick(4) == 0)
                    tree.removeProperty("magic", nullptr);
                tree.setProperty("version", v, nullptr);
                what += " version " + v.toStdString();
                break;
            }
            case 6:
            {
                // Huge element counts: the tree filled with nodes of known types, spread over the
                // tree, up to a total just inside, at or past the state's limit of 10,000 nodes.
                static const int totals[] = { 2000, 9000, 9999, 10000, 10001, 10100, maxNodes };
                const int total = totals[pick((int) std::size(totals))];
                while (nodes < total)
                {
                    randomNode(tree).appendChild(juce::ValueTree(randomType()), nullptr);
                    ++nodes;
                }
                what += " filled to " + std::to_string(total) + " nodes";
                break;
            }
            default:
            {
                // A property turned into a value of another kind.
                if (node.getNumProperties() == 0)
                    break;
                const auto name = node.getPropertyName(pick(node.getNumProperties()));
                juce::Array<juce::var> list { 1, "two", 3.0 };
                const juce::var kinds[] = { juce::var(true), juce::var(list), juce::var(juce::MemoryBlock("\0\1\2", 3)),
                                            juce::var() };
                node.setProperty(name, kinds[pick((int) std::size(kinds))], nullptr);
                what += " kind " + name.toString().toStdString();
                break;
            }
        }
    }

    // Replaces the marker nodes of the written chunk with chains of the recorded depths.
    void spliceDeepChains(juce::MemoryBlock& chunk, bool binary)
    {
        const auto markerName = deepChainMarker.toString().toStdString();
        // As the writers form an empty marker node: XML "<marker/>", binary the type, no
        // properties, no children.
        const auto marker = binary ? markerName + std::string("\0\0\0", 3) : "<" + markerName + "/>";
        std::string bytes(static_cast<const char*>(chunk.getData()), chunk.getSize());
        size_t at = 0;
        for (const int depth : deepChains)
        {
            at = bytes.find(marker, at);
            if (at == std::string::npos)
                break; // removed again by a later mutation
            std::vector<std::string> chainTypes;
            for (int i = 0; i < depth; ++i)
                chainTypes.push_back(types[pick(types.size())].toStdString());
            std::string chain;
            if (binary)
            {
                // Each level: its type, no properties, one child (the innermost none).
                for (int i = 0; i < depth; ++i)
                    chain += chainTypes[(size_t) i] + (i + 1 < depth ? std::string("\0\0\1\1", 4) : std::string("\0\0\0", 3));
            }
            else
            {
                for (int i = 0; i < depth - 1; ++i)
                    chain += "<" + chainTypes[(size_t) i] + ">";
                chain += "<" + chainTypes.back() + "/>";
                for (int i = depth - 1; --i >= 0;)
                    chain += "</" + chainTypes[(size_t) i] + ">";
            }
            bytes.replace(at, marker.size(), chain);
            at += chain.size();
        }
        chunk = juce::MemoryBlock(bytes.data(), bytes.size());
    }

    juce::MemoryBlock byteMutation(const juce::MemoryBlock& source, std::string& what)
    {
        juce::MemoryBlock chunk(source);
        auto* bytes = static_cast<unsigned char*>(chunk.getData());
        const int size = (int) chunk.getSize();
        switch (pick(3))
        {
            case 0:
            {
                const int flips = 1 + pick(16);
                for (int i = 0; i < flips && size > 0; ++i)
                    bytes[pick(size)] ^= (unsigned char) (1u << pick(8));
                what += " flipped " + std::to_string(flips);
                break;
            }
            case 1:
            {
                const int keep = size > 0 ? pick(size) : 0;
                chunk.setSize((size_t) keep);
                what += " truncated at " + std::to_string(keep);
                break;
            }
            default:
            {
                const int at = pick(size + 1);
                const int n = 1 + pick(64);
                juce::MemoryBlock garbage((size_t) n);
                for (int i = 0; i < n; ++i)
                    static_cast<unsigned char*>(garbage.getData())[i] = (unsigned char) pick(256);
                if (pick(2) == 0)
                    chunk.insert(garbage.getData(), garbage.getSize(), (size_t) at);
                else
                    chunk.removeSection((size_t) at, (size_t) n);
                what += " garbage at " + std::to_string(at);
                break;
            }
        }
        return chunk;
    }

    const juce::Identifier deepChainMarker { "fuzzdeepchainmarker" };
    juce::ValueTree base;
    std::mt19937 rng;
    std::vector<juce::MemoryBlock> seeds;
    juce::StringArray types, names;
    int baseNodes = 0, nodes = 0;
    std::vector<int> deepChains;
};

juce::MemoryBlock stateOf(dvfx::PluginProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

// Every bound host parameter: its value, the host's view and the tree's property finite and
// inside the parameter's range.
void expectValuesInRange(dvfx::PluginProcessor& p, const std::string& what)
{
    for (int i = 0; i < p.getNumHostParams(); ++i)
    {
        auto* hp = p.getHostParam(i);
        if (hp == nullptr || ! hp->isBound())
            continue;
        const auto range = hp->getRange().getRange();
        const float lo = juce::jmin(range.getStart(), range.getEnd());
        const float hi = juce::jmax(range.getStart(), range.getEnd());
        const float plain = hp->getPlainValue();
        EXPECT_TRUE(std::isfinite(plain) && plain >= lo && plain <= hi)
            << hp->getName(64) << " = " << plain << " after" << what;
        const float normalised = hp->getValue();
        EXPECT_TRUE(normalised >= 0.0f && normalised <= 1.0f) << hp->getName(64) << " after" << what;
        if (hp->getTree().isValid())
        {
            const auto stored = hp->getTree().getProperty(hp->getProperty());
            const double v = stored.isString() ? stored.toString().getDoubleValue() : (double) stored;
            EXPECT_TRUE(std::isfinite(v) && v >= lo && v <= hi)
                << hp->getName(64) << " stored as \"" << stored.toString().substring(0, 40) << "\" after" << what;
        }
    }
}

// What the chunks of a run did.
struct Outcomes
{
    int accepted = 0, refused = 0;

    std::string text() const
    {
        return std::to_string(accepted) + " accepted, " + std::to_string(refused) + " refused";
    }
};

// Drives one mutated chunk into the processor through `restore` and checks the outcome.
// Returns false once a check failed (the caller stops: one failure shows the fault).
bool checkOneChunk(dvfx::PluginProcessor& p, const juce::MemoryBlock& chunk, const std::string& what,
                   const std::function<void(const juce::MemoryBlock&)>& restore, juce::MemoryBlock& current,
                   Outcomes& outcomes)
{
    const auto parsed = dvfx::PluginProcessor::parseStateChunk(chunk.getData(), (int) chunk.getSize());
    const bool refused = ! dvfx::PluginProcessor::isOwnState(parsed) || ! p.isStateCompatible(parsed);

    restore(chunk);
    const auto after = stateOf(p);
    if (refused)
    {
        ++outcomes.refused;
        EXPECT_EQ(after, current) << "refused chunk changed the state:" << what;
    }
    else
    {
        ++outcomes.accepted;
        expectValuesInRange(p, what);
        // What an accepted chunk left is a state like any other: it restores to itself.
        p.setStateInformation(after.getData(), (int) after.getSize());
        EXPECT_EQ(stateOf(p), after) << "state left by an accepted chunk does not restore to itself:" << what;
    }
    current = after;
    return ! ::testing::Test::HasFailure();
}

template <typename Processor>
class StateFuzz : public ::testing::Test
{
protected:
    fwtest::UserFolderSandbox sandbox;
};

using FuzzedProcessors = ::testing::Types<fwtest::StateTestProcessor, FenwarpAudioProcessor>;
TYPED_TEST_SUITE(StateFuzz, FuzzedProcessors);

TYPED_TEST(StateFuzz, MutatedStateChunks)
{
    TypeParam processor;
    auto current = stateOf(processor);
    const auto valid = dvfx::PluginProcessor::parseStateChunk(current.getData(), (int) current.getSize());
    ASSERT_TRUE(dvfx::PluginProcessor::isOwnState(valid));

    ChunkMutator mutator(valid, 12345);
    const int cases = fuzzCases(50);
    const auto restore = [&](const juce::MemoryBlock& c) { processor.setStateInformation(c.getData(), (int) c.getSize()); };
    Outcomes outcomes;
    for (int i = 0; i < cases; ++i)
    {
        std::string what = " case " + std::to_string(i) + ":";
        const auto chunk = mutator.next(what);
        if (! checkOneChunk(processor, chunk, what, restore, current, outcomes))
            break;
    }
    this->RecordProperty("outcomes", outcomes.text());
    std::cout << "[ chunks   ] " << outcomes.text() << "\n";
}

TYPED_TEST(StateFuzz, MutatedPresetFiles)
{
    TypeParam processor;
    auto current = stateOf(processor);
    const auto valid = dvfx::PluginProcessor::parseStateChunk(current.getData(), (int) current.getSize());
    ASSERT_TRUE(dvfx::PluginProcessor::isOwnState(valid));

    const auto folder = dvfx::getPresetsFolder().getChildFile("Fuzzed");
    ASSERT_TRUE(folder.createDirectory());
    const auto file = folder.getChildFile(juce::String("Mutated") + dvfx::presetFileExtension);

    ChunkMutator mutator(valid, 54321);
    const int cases = fuzzCases(50);
    const auto restore = [&](const juce::MemoryBlock& c) {
        ASSERT_TRUE(file.replaceWithData(c.getData(), c.getSize()));
        processor.loadStateFromFile(file);
    };
    Outcomes outcomes;
    for (int i = 0; i < cases; ++i)
    {
        std::string what = " preset " + std::to_string(i) + ":";
        const auto chunk = mutator.next(what);
        if (! checkOneChunk(processor, chunk, what, restore, current, outcomes))
            break;
    }
    this->RecordProperty("outcomes", outcomes.text());
    std::cout << "[ files    ] " << outcomes.text() << "\n";
}

TYPED_TEST(StateFuzz, HostileChunksOfEveryKind)
{
    TypeParam processor;
    const auto before = stateOf(processor);

    std::string deep = "<?xml version=\"1.0\"?><plugindata magic=\"Fenwarp\" version=\"0.9.0\">";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    std::string wide = "<?xml version=\"1.0\"?><plugindata magic=\"Fenwarp\" version=\"0.9.0\">";
    for (int i = 0; i < 100000; ++i)
        wide += "<params/>";
    wide += "</plugindata>";

    const std::vector<std::pair<const char*, std::string>> chunks = {
        { "empty", "" },
        { "one byte", "<" },
        { "XML header only", "<?xml" },
        { "unclosed root", "<?xml version=\"1.0\"?><plugindata magic=\"Fenwarp\" version=\"0.9.0\">" },
        { "foreign root", "<?xml version=\"1.0\"?><PROPERTIES/>" },
        { "other product", "<?xml version=\"1.0\"?><plugindata magic=\"Other\" version=\"0.9.0\"/>" },
        { "newer version", "<?xml version=\"1.0\"?><plugindata magic=\"Fenwarp\" version=\"99.0.0\"/>" },
        { "100000 levels deep", deep },
        { "100000 siblings", wide },
        { "binary garbage", std::string("\x01\xff\xff\xff\xff\x7f\x00\x00", 8) },
        { "binary huge counts", std::string("\x0aplugindata\x00\xff\xff\xff\x7f", 16) },
    };

    for (const auto& [name, text] : chunks)
    {
        // An accepted chunk may add nodes that a later restore does not take away: a refused one
        // is compared with the state it met.
        const auto current = stateOf(processor);
        processor.setStateInformation(text.data(), (int) text.size());
        expectValuesInRange(processor, std::string(" ") + name);
        const auto parsed = dvfx::PluginProcessor::parseStateChunk(text.data(), (int) text.size());
        if (! dvfx::PluginProcessor::isOwnState(parsed) || ! processor.isStateCompatible(parsed))
        {
            EXPECT_EQ(stateOf(processor), current) << name;
        }
        processor.setStateInformation(before.getData(), (int) before.getSize());
    }
}

// The host's audio thread renders while the message thread restores states and changes
// parameters, as a host does when a project or preset is loaded during playback.
TYPED_TEST(StateFuzz, RestoresAndParameterChangesDuringProcessing)
{
    TypeParam processor;
    processor.setRateAndBufferSizeDetails(48000.0, 256);
    processor.prepareToPlay(48000.0, 256);

    std::mt19937 rng(777);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<juce::MemoryBlock> states { stateOf(processor) };
    ChunkMutator mutator(dvfx::PluginProcessor::parseStateChunk(states[0].getData(), (int) states[0].getSize()), 99);
    for (int i = 0; i < 8; ++i)
    {
        std::string what;
        states.push_back(mutator.next(what));
    }

    const int channels = juce::jmax(2, processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    std::atomic<bool> stop { false };
    std::atomic<int> nonFinite { 0 }, blocks { 0 };
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(channels, 256);
        juce::MidiBuffer midi;
        std::mt19937 noise(5);
        std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
        while (! stop.load())
        {
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample(ch, i, sample(noise));
            midi.clear();
            processor.processBlock(buffer, midi);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite(buffer.getSample(ch, i)))
                        ++nonFinite;
            ++blocks;
        }
    });

    // FENWARP_RESTORE_ROUNDS shortens the run where every access is slow (the ThreadSanitizer stage).
    int rounds = 200;
    if (const char* text = std::getenv("FENWARP_RESTORE_ROUNDS"))
        rounds = juce::jlimit(1, 100000, juce::String(text).getIntValue());
    for (int i = 0; i < rounds; ++i)
    {
        const auto& state = states[(size_t) i % states.size()];
        processor.setStateInformation(state.getData(), (int) state.getSize());
        for (int index = 0; index < processor.getNumHostParams(); ++index)
            if (auto* hp = processor.getHostParam(index); hp != nullptr && hp->isBound())
                hp->setValueNotifyingHost(unit(rng));
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    stop = true;
    audio.join();
    EXPECT_GT(blocks.load(), 0);
    EXPECT_EQ(nonFinite.load(), 0);
    expectValuesInRange(processor, " restores during processing");
    processor.releaseResources();
}

// Garbage where the processor looks for its per-user files: it starts with its built-in values and
// leaves the user's files as they were or replaces them with a readable file, never garbage; a
// settings file it writes over is kept as a copy.
TEST(StartupWithGarbageFiles, SettingsFileAndDataFolder)
{
    // juce::File::replaceWithData deletes the file for empty data: an empty file is created here.
    const auto writeFile = [](const juce::File& file, const std::string& contents) {
        if (! file.deleteFile())
            return false;
        juce::FileOutputStream out(file);
        return out.openedOk() && out.write(contents.data(), contents.size()) && (out.flush(), out.getStatus().wasOk());
    };

    const std::vector<std::pair<const char*, std::string>> garbage = {
        { "empty", "" },
        { "binary", std::string("\x00\xff\xfe\x01garbage\x00", 12) },
        { "unclosed XML", "<PROPERTIES><VALUE name=\"guiscale\" val=" },
        { "foreign XML", "<?xml version=\"1.0\"?><colourscheme><colour id=\"bg\" value=\"nan\"/><colour/></colourscheme>" },
        { "hostile values", "<PROPERTIES><VALUE name=\"guiscale\" val=\"nan\"/><VALUE name=\"guiscale\" val=\"1e400\"/>"
                            "<VALUE name=\"\" val=\"\"/></PROPERTIES>" },
    };

    juce::ValueTree cleanGlobals;
    juce::StringArray cleanParams;
    {
        fwtest::UserFolderSandbox sandbox;
        FenwarpAudioProcessor clean;
        cleanGlobals = clean.getGlobalParams().createCopy();
        for (int i = 0; i < clean.getNumHostParams(); ++i)
            if (auto* hp = clean.getHostParam(i))
                cleanParams.add(hp->getCurrentValueAsText());
    }

    for (const auto& [name, contents] : garbage)
    {
        fwtest::UserFolderSandbox sandbox;
        sandbox.productFolder().createDirectory();
        ASSERT_TRUE(writeFile(sandbox.settingsFile(), contents));
        // Colour-scheme-like and preset-like garbage in the data folder, the Init preset among it.
        const auto data = dvfx::getDataFolder();
        ASSERT_TRUE(data.createDirectory());
        ASSERT_TRUE(writeFile(data.getChildFile("Colours.xml"), contents));
        ASSERT_TRUE(dvfx::getPresetsFolder().createDirectory());
        ASSERT_TRUE(writeFile(dvfx::getInitPresetFile(), contents));

        {
            FenwarpAudioProcessor processor;
            for (int i = 0; i < processor.getNumHostParams(); ++i)
            {
                if (auto* hp = processor.getHostParam(i))
                {
                    EXPECT_EQ(hp->getCurrentValueAsText(), cleanParams[i]) << name << ": parameter " << i;
                }
            }
            // A readable settings file keeps the values it holds, whatever they are (their users
            // clamp them); every other setting is the default.
            juce::StringPairArray stored;
            if (auto xml = juce::parseXML(juce::String(contents)); xml != nullptr && xml->hasTagName("PROPERTIES"))
                for (auto* e : xml->getChildWithTagNameIterator("VALUE"))
                    stored.set(e->getStringAttribute("name"), e->getStringAttribute("val"));
            for (int i = 0; i < cleanGlobals.getNumProperties(); ++i)
            {
                const auto id = cleanGlobals.getPropertyName(i);
                // Records that the system wrote the Init file; here the user's own file is there.
                if (id == juce::Identifier("initpresetcreated"))
                    continue;
                const auto actual = processor.getGlobalParams().getProperty(id);
                if (stored.containsKey(id.toString()))
                    EXPECT_EQ(actual.toString(), stored[id.toString()]) << name << ": " << id.toString();
                else
                    EXPECT_EQ(actual, cleanGlobals.getProperty(id)) << name << ": " << id.toString();
            }
        }

        // Each file is the user's garbage as it was, or a file the system can read back.
        juce::MemoryBlock settingsNow;
        ASSERT_TRUE(sandbox.settingsFile().loadFileAsData(settingsNow));
        const bool settingsKept = settingsNow == juce::MemoryBlock(contents.data(), contents.size());
        EXPECT_TRUE(settingsKept || juce::parseXML(settingsNow.toString()) != nullptr) << name;
        // A user's file the system could not read and wrote over survives as a copy next to it.
        const auto original = juce::parseXML(juce::String(contents));
        const bool readable = original != nullptr && original->hasTagName("PROPERTIES");
        if (! settingsKept && ! contents.empty() && ! readable)
        {
            juce::MemoryBlock copy;
            const auto copyFile = sandbox.settingsFile().getSiblingFile("Fenwarp.settings.unreadable");
            EXPECT_TRUE(copyFile.loadFileAsData(copy) && copy == juce::MemoryBlock(contents.data(), contents.size())) << name;
        }

        juce::MemoryBlock initNow;
        ASSERT_TRUE(dvfx::getInitPresetFile().loadFileAsData(initNow));
        const bool initKept = initNow == juce::MemoryBlock(contents.data(), contents.size());
        EXPECT_TRUE(initKept || dvfx::PluginProcessor::isOwnState(
                                    dvfx::PluginProcessor::parseStateChunk(initNow.getData(), (int) initNow.getSize())))
            << name;

        juce::MemoryBlock coloursNow;
        ASSERT_TRUE(data.getChildFile("Colours.xml").loadFileAsData(coloursNow));
        EXPECT_EQ(coloursNow, juce::MemoryBlock(contents.data(), contents.size())) << name;
    }
}

} // namespace
