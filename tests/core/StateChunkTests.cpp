// The state chunk as a host saves and restores it.

#include "core/StateTestProcessor.h"
#include "core/UserFolderSandbox.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using fwtest::StateTestProcessor;

// Saves the state of one processor and restores it into another, or back into the same one, and
// compares the results. Most checks compare whole saved chunks, so a stray change anywhere in the
// saved state shows up, and a few read single properties where a type or default matters. Several
// tests first give the target a value that the incoming chunk does not hold, so that an accepted
// chunk and a refused one leave visibly different states. The fixture's sandbox also supplies the
// folder for the files some tests write or watch for.
class StateChunkTest : public ::testing::Test
{
protected:
    fwtest::UserFolderSandbox sandbox;
};

// Moves the state away from its defaults with one value of each awkward kind: a fraction, an
// integer, a flag, texts made only of digits, a text with a backslash and an extra child node.
// Other tests rely on these exact values, such as drive 3.5 and type 2.
void makeChanges(StateTestProcessor& p)
{
    auto& undo = p.getUndoManager();
    // Opens one transaction, so the edits below form a single undo step.
    undo.beginNewTransaction();
    p.shaper.setProperty("drive", 3.5, &undo);
    p.shaper.setProperty("type", 2, &undo);
    p.shaper.setProperty("enabled", false, &undo);
    p.shaper.setProperty("label", "808", &undo);
    p.getParams().setProperty("presetdesc", "2024", &undo);
    p.getParams().setProperty("progname", "Bass\\Fat", &undo);
    // A ValueTree is a handle to shared data, so appending to this local copy changes the
    // processor's own tree.
    auto cables = p.getPluginData().getChildWithName("cablelist");
    juce::ValueTree extra("cable");
    extra.setProperty("amp", 25.0, nullptr);
    cables.appendChild(extra, &undo);
}

TEST_F(StateChunkTest, RoundTripIntoAFreshInstance)
{
    StateTestProcessor first;
    first.prepareToPlay(48000.0, 256);
    makeChanges(first);
    const auto chunk = first.state();

    // This instance is never prepared, unlike the first, so anything that prepareToPlay added to
    // the chunk would break the comparison below.
    StateTestProcessor second;
    second.getUndoManager().beginNewTransaction();
    second.shaper.setProperty("drive", 9.0, &second.getUndoManager());
    // Proves there is history to lose; without it the later check that undo is unavailable could
    // pass for no reason.
    ASSERT_TRUE(second.getUndoManager().canUndo());

    second.restore(chunk);
    EXPECT_EQ(second.state(), chunk);
    EXPECT_FALSE(second.getUndoManager().canUndo());

    // Texts made of digits stay texts; numbers and flags come back as numbers.
    EXPECT_TRUE(second.getParams().getProperty("presetdesc").equalsWithSameType("2024"));
    // A plain comparison of vars treats the text "808" and the number 808 as equal, so the type
    // has to be compared as well.
    EXPECT_TRUE(second.shaper.getProperty("label").equalsWithSameType("808"));
    EXPECT_EQ((double) second.shaper.getProperty("drive"), 3.5);
    EXPECT_FALSE((bool) second.shaper.getProperty("enabled"));
    EXPECT_EQ(second.getPluginData().getChildWithName("cablelist").getNumChildren(), 2);
    // The bound host parameter follows the tree.
    EXPECT_NEAR(second.getHostParam(1)->getPlainValue(), 3.5f, 1e-6f);
    // The stored name holds one backslash, which the program name given to the host shows as a
    // bar.
    EXPECT_EQ(second.getProgramName(0), "Bass|Fat");
}

TEST_F(StateChunkTest, TheChunkIsFilteredXmlWithTheProductStamp)
{
    StateTestProcessor p;
    p.prepareToPlay(48000.0, 256);
    auto& root = p.getPluginData();
    // These values and the nodes below go into the live tree on purpose: the save has to leave
    // them out.
    p.getParams().setProperty("editorsopen", 1, nullptr);
    p.getParams().setProperty("timestamp", 12.5, nullptr);
    p.getParams().setProperty("presetundotimestamp", (juce::int64) 1234, nullptr);
    root.appendChild(juce::ValueTree("valranges"), nullptr);
    root.appendChild(juce::ValueTree("stringtables"), nullptr);
    // The name vd is used both for a child and for a property here. Both must go while the
    // analyzer node itself stays.
    juce::ValueTree analyzer("analyzer");
    analyzer.appendChild(juce::ValueTree("vd"), nullptr);
    juce::MemoryBlock curve(16, true);
    analyzer.setProperty("vd", curve, nullptr);
    root.appendChild(analyzer, nullptr);

    const auto text = p.stateText();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<plugindata ")) << text;
    EXPECT_TRUE(text.endsWith(">\r\n"));

    auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    const int n = xml->getNumAttributes();
    // The stamp is read from the end: with 5 attributes it sits at indices 2, 3 and 4. Stopping
    // here keeps n - 3 from going negative.
    ASSERT_GE(n, 3);
    EXPECT_EQ(xml->getAttributeName(n - 3), "magic");
    EXPECT_EQ(xml->getAttributeValue(n - 3), "Fenwarp");
    EXPECT_EQ(xml->getAttributeName(n - 2), "version");
    EXPECT_EQ(xml->getAttributeValue(n - 2), "0.9.0");
    EXPECT_EQ(xml->getAttributeName(n - 1), "pluginversion");
    EXPECT_EQ(xml->getAttributeValue(n - 1), "1.2.7");

    // This is a plain substring search over the whole text, so "timestamp" would also match inside
    // a longer name. The vd child and the vd attribute need separate patterns.
    for (const auto* absent : { "guievents", "globalparams", "valranges", "stringtables", "<vd", "vd=", "presetundotimestamp",
                                "wrappertype", "samplerate", "numinch", "numoutch", "editorsopen", "timestamp" })
        EXPECT_FALSE(text.contains(absent)) << absent;
    EXPECT_TRUE(text.contains("<analyzer"));
    EXPECT_TRUE(text.contains("progname=\"Init\""));
}

TEST_F(StateChunkTest, RefusedChunksChangeNothing)
{
    StateTestProcessor source;
    makeChanges(source);
    const auto good = source.stateText();

    struct Case
    {
        const char* what;
        juce::MemoryBlock data;
    };
    const auto textBlock = [](const juce::String& s) { return juce::MemoryBlock(s.toRawUTF8(), s.getNumBytesAsUTF8()); };
    // A replacement that matched nothing would leave a valid chunk, which would set drive to 3.5
    // and fail the check below. The version pattern includes 0.9.0, so the XML header's version
    // and the pluginversion attribute stay untouched.
    std::vector<Case> cases = {
        { "lower-case magic", textBlock(good.replace("magic=\"Fenwarp\"", "magic=\"fenwarp\"")) },
        { "no magic", textBlock(good.replace("magic=\"Fenwarp\"", "")) },
        { "newer version", textBlock(good.replace("version=\"0.9.0\"", "version=\"1.2.8\"")) },
        { "version 1.3", textBlock(good.replace("version=\"0.9.0\"", "version=\"1.3\"")) },
        { "version that would overflow", textBlock(good.replace("version=\"0.9.0\"", "version=\"40000.0.0\"")) },
        { "bytes before the header", textBlock("\xef\xbb\xbf" + good) },
        { "truncated", textBlock(good.substring(0, good.length() / 2)) },
        { "garbage", textBlock("not a state at all, just some words") },
        { "empty", {} },
        { "four bytes", textBlock("<?xm") },
    };
    // The fixed seed gives the same 20 blocks on every run.
    juce::Random random(11);
    for (int i = 0; i < 20; ++i)
    {
        // nextInt(500) gives 0 to 499, so the blocks are 1 to 500 bytes long and never empty.
        juce::MemoryBlock noise((size_t) random.nextInt(500) + 1);
        random.fillBitsRandomly(noise.getData(), noise.getSize());
        cases.push_back({ "random bytes", noise });
    }

    StateTestProcessor target;
    target.getUndoManager().beginNewTransaction();
    target.shaper.setProperty("drive", 7.0, &target.getUndoManager());
    const auto before = target.state();

    for (const auto& c : cases)
    {
        target.setStateInformation(c.data.getData(), (int) c.data.getSize());
        EXPECT_EQ(target.state(), before) << c.what;
        // A refused chunk must also leave the undo history alone, not just the values.
        EXPECT_TRUE(target.getUndoManager().canUndo()) << c.what;
    }
    target.setStateInformation(nullptr, 0);
    EXPECT_EQ(target.state(), before);

    // Accepted versions, for contrast.
    for (const auto* version : { "1.2.7", "0.9.0", "1.2.7.9" })
    {
        target.restore(textBlock(good.replace("version=\"0.9.0\"", juce::String("version=\"") + version + "\"")));
        EXPECT_EQ((double) target.shaper.getProperty("drive"), 3.5) << version;
        // Puts the marker back, so the next version has to bring in 3.5 itself instead of passing
        // on what the last one left.
        target.shaper.setProperty("drive", 7.0, nullptr);
    }
}

// A state may hold 10,000 nodes and 20,000 properties (a real one holds a few dozen nodes): a
// chunk with more is refused whole, in either form, and the state stays as it was.
TEST_F(StateChunkTest, ChunksBeyondTheSizeLimitsAreRefused)
{
    StateTestProcessor source;
    const auto base = juce::ValueTree::fromXml(source.stateText());
    const auto countNodes = [](const juce::ValueTree& tree) {
        int n = 0;
        // A lambda cannot call itself by name, so the recursion goes through a std::function
        // captured by reference. The root counts as a node too.
        std::function<void(const juce::ValueTree&)> walk = [&](const juce::ValueTree& t) {
            ++n;
            for (const auto& child : t)
                walk(child);
        };
        walk(tree);
        return n;
    };
    const auto countProperties = [](const juce::ValueTree& tree) {
        int n = 0;
        std::function<void(const juce::ValueTree&)> walk = [&](const juce::ValueTree& t) {
            n += t.getNumProperties();
            for (const auto& child : t)
                walk(child);
        };
        walk(tree);
        return n;
    };
    // The state with cables added up to `nodes` nodes, then cables of up to 20 properties added
    // up to `properties` properties.
    const auto grown = [&](int nodes, int properties) {
        // Without the copy, every case would add its cables to the shared base tree and the totals
        // would be wrong.
        auto tree = base.createCopy();
        auto cables = tree.getChildWithName("cablelist");
        for (int n = countNodes(tree); n < nodes; ++n)
            cables.appendChild(juce::ValueTree("cable"), nullptr);
        // The inner loop advances n. If 45 properties are missing, it adds cables with 20, 20 and
        // 5. Reaching 20,000 takes about 1,000 cables at most, far below the node limit, so only
        // the property limit is tested.
        for (int n = countProperties(tree); n < properties;)
        {
            juce::ValueTree cable("cable");
            for (int i = 0; i < 20 && n < properties; ++i, ++n)
                cable.setProperty("amp" + juce::String(i), i, nullptr);
            cables.appendChild(cable, nullptr);
        }
        return tree;
    };

    const struct
    {
        const char* what;
        juce::ValueTree tree;
        bool refused;
    } cases[] = {
        { "10000 nodes", grown(10000, 0), false },
        { "10001 nodes", grown(10001, 0), true },
        { "20000 properties", grown(0, 20000), false },
        { "20001 properties", grown(0, 20001), true },
    };

    StateTestProcessor target;
    for (const auto& c : cases)
    {
        const auto xml = c.tree.toXmlString(juce::XmlElement::TextFormat().singleLine());
        juce::MemoryOutputStream binary;
        c.tree.writeToStream(binary);
        const juce::MemoryBlock forms[] = { { xml.toRawUTF8(), xml.getNumBytesAsUTF8() }, binary.getMemoryBlock() };
        for (const auto& chunk : forms)
        {
            // Comparing addresses works only because the loop variable is a reference; a copy
            // would match neither element.
            const bool isXml = &chunk == &forms[0];
            // Starts each form from the same state, so cables accepted from the previous chunk do
            // not carry over.
            target.restore(source.state());
            // The chunks hold drive at its default 0.0, so 7.0 afterwards means refused and 0.0
            // means accepted.
            target.shaper.setProperty("drive", 7.0, nullptr);
            const auto before = target.state();
            target.restore(chunk);
            if (c.refused)
            {
                EXPECT_EQ(target.state(), before) << c.what << (isXml ? " (XML)" : " (binary)");
            }
            else
            {
                EXPECT_EQ((double) target.shaper.getProperty("drive"), 0.0) << c.what << (isXml ? " (XML)" : " (binary)");
                // An accepted chunk must arrive whole, not cut down to fit.
                EXPECT_EQ(target.getPluginData().getChildWithName("cablelist").getNumChildren(),
                          c.tree.getChildWithName("cablelist").getNumChildren())
                    << c.what;
            }
        }
    }
}

TEST_F(StateChunkTest, TheBinaryFormIsAccepted)
{
    StateTestProcessor source;
    makeChanges(source);
    const auto chunk = source.state();
    // A tree parsed from XML holds its plain attributes as texts, so the binary stream carries
    // "3.5" rather than a number, and the restore still has to end in the same saved chunk.
    auto tree = juce::ValueTree::fromXml(source.stateText());
    juce::MemoryOutputStream binary;
    tree.writeToStream(binary);

    StateTestProcessor target;
    target.setStateInformation(binary.getData(), (int) binary.getDataSize());
    EXPECT_EQ(target.state(), chunk);
}

TEST_F(StateChunkTest, MissingPropertiesReturnToTheirDefaults)
{
    // The processor already holds the changed values, so a restore that merely skipped missing
    // properties would leave 3.5 and "808" behind.
    StateTestProcessor p;
    makeChanges(p);
    auto tree = juce::ValueTree::fromXml(p.stateText());
    tree.getChildWithName("shaper").removeProperty("drive", nullptr);
    tree.getChildWithName("shaper").removeProperty("label", nullptr);
    const auto xml = tree.toXmlString();

    p.restore(juce::MemoryBlock(xml.toRawUTF8(), xml.getNumBytesAsUTF8()));
    EXPECT_EQ((double) p.shaper.getProperty("drive"), 0.0);
    // A property that was simply removed would read as void and fail the type comparison.
    EXPECT_TRUE(p.shaper.getProperty("label").equalsWithSameType(juce::String()));
    EXPECT_EQ((int) p.shaper.getProperty("type"), 2);
}

TEST_F(StateChunkTest, StoredEventsAndSettingsAreIgnored)
{
    const auto target = sandbox.getRoot().getChildFile("written-by-a-state.fwrppreset");

    StateTestProcessor source;
    auto tree = juce::ValueTree::fromXml(source.stateText());
    juce::ValueTree event("exportprogram");
    event.setProperty("filepath", target.getFullPathName(), nullptr);
    juce::ValueTree nested("guievents");
    // A node can have only one parent, so each event list gets its own copy.
    nested.appendChild(event.createCopy(), nullptr);
    tree.getChildWithName("shaper").appendChild(nested, nullptr);
    // The event is planted at two depths, inside the shaper and directly under the root, because
    // both places must be ignored.
    juce::ValueTree rootEvents("guievents");
    rootEvents.appendChild(event.createCopy(), nullptr);
    tree.appendChild(rootEvents, nullptr);
    juce::ValueTree settings("globalparams");
    settings.setProperty("guiscale", 999.0, nullptr);
    settings.setProperty("tuning", 380.0, nullptr);
    tree.appendChild(settings, nullptr);
    const auto xml = tree.toXmlString();

    StateTestProcessor p;
    const auto scale = p.getGlobalParams().getProperty("guiscale");
    p.restore(juce::MemoryBlock(xml.toRawUTF8(), xml.getNumBytesAsUTF8()));
    // Lets work posted to the message loop run first; otherwise the file check could pass before
    // an export had its chance.
    fwtest::pumpMessages(20);

    EXPECT_FALSE(target.exists());
    EXPECT_EQ(p.getGlobalParams().getProperty("guiscale"), scale);
    EXPECT_EQ(p.getGlobalParams().getProperty("tuning").toString().getDoubleValue(), 440.0);
    // Nor does any event list survive in the live tree.
    EXPECT_EQ(p.getPluginData().getChildWithName("shaper").getChildWithName("guievents").isValid(), false);
}

TEST_F(StateChunkTest, APresetLoadKeepsTheBypassAndCanBeUndone)
{
    StateTestProcessor source;
    makeChanges(source);
    // The source is bypassed when saved, so in the run with bypassed false the processor must stay
    // active despite that.
    source.getParams().setProperty("bypass", true, nullptr);
    const auto file = sandbox.getRoot().getChildFile("Loud.fwrppreset");
    ASSERT_TRUE(file.replaceWithData(source.state().getData(), source.state().getSize()));

    for (const bool bypassed : { false, true })
    {
        StateTestProcessor p;
        // Set without the undo manager, so the undo below does not touch the bypass.
        p.getParams().setProperty("bypass", bypassed, nullptr);
        p.getUndoManager().beginNewTransaction();
        p.loadStateFromFile(file);

        EXPECT_EQ((bool) p.getParams().getProperty("bypass"), bypassed);
        EXPECT_EQ(p.getHostParam(0)->getValue() != 0.0f, bypassed);
        EXPECT_EQ((double) p.shaper.getProperty("drive"), 3.5);
        // The name comes from the file name without its extension, not from the program name set
        // by makeChanges.
        EXPECT_EQ(p.getParams().getProperty("progname").toString(), "Loud");
        EXPECT_NE((juce::int64) p.getParams().getProperty("presetundotimestamp"), 0);

        // One undo has to take back both the values and the program name, so the load must form a
        // single transaction.
        p.getUndoManager().undo();
        EXPECT_EQ((double) p.shaper.getProperty("drive"), 0.0);
        EXPECT_EQ(p.getParams().getProperty("progname").toString(), "Init");
    }
}

} // namespace
