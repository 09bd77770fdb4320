/*
 * Checks how the filter, dynamics, LFO and knob controllers carry values from host parameters and
 * property trees to the processing nodes. A test builds a ControllerRig, writes a property or
 * moves a host parameter, and compares what the rig recorded: node calls by node and index, and
 * counts of routing requests. hostRows() holds the expected bindings, and treeOf() and nodeOf()
 * resolve a row within a given rig. A host change must be at the node straight away and in the
 * tree after periodicUpdate(), while a tree write reaches the node directly. Meter values and
 * timestamps appear in the tree through the controllers' update().
 */
#include "ControllerTestRig.h"

#include "dvfx/core/NumberFormat.h"
#include "product/definitions/Ranges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{

using namespace fwtest;
namespace pr = dvfx::pr;

// Selects the tree and the node a row belongs to in treeOf() and nodeOf(). Follower B has no entry
// because it has no host parameters; a new entry needs a case in both functions, or they fall
// through to an empty result.
enum class Feature
{
    knobs,
    followerA,
    lfoA,
    lfoB,
    band
};

// One expected binding of a host parameter to a tree property. The two text pointers own nothing:
// for band rows they point into the static list inside hostRows(), so they hold only until that
// function is called again.
struct HostRow
{
    // Index in the processor's parameter table. It does not follow the order of the rows: Knob C
    // sits at 87, away from knobs A and B at 65 and 66.
    int index;
    const char* name;
    const char* shortId;
    // Compared by address, so this has to be the very range object the parameter is bound to;
    // another range with equal limits would not pass.
    const dvfx::ParameterRange* range;
    // Not unique on its own: type occurs in both LFOs and in the bands, amp in the follower and
    // the LFOs. Only together with feature and band does it name one value.
    juce::Identifier property;
    Feature feature;
    int band;      // for bands: 0..2
    int nodeIndex; // set-parameter index the value reaches; -1: a routing request instead
};

// Builds the rows for indices 65 to 111: 23 written out, then 8 for each of 3 bands, 47 in all.
// The band rows describe an ordinary filter type; after a switch to a tone stack, offsets 3, 5 and
// 7 no longer match.
std::vector<HostRow> hostRows()
{
    std::vector<HostRow> rows {
        { 65, "Knob A", "KnobA", &pr::unitRange, ids::knob1val, Feature::knobs, 0, 0 },
        { 66, "Knob B", "KnobB", &pr::unitRange, ids::knob2val, Feature::knobs, 0, 1 },
        { 87, "Knob C", "KnobC", &pr::unitRange, ids::knob3val, Feature::knobs, 0, 2 },
        { 67, "Dynamics Mode", "DynaMode", &pr::dynamicsMode, ids::dynamode, Feature::followerA, 0, 0 },
        { 68, "Dynamics Threshold", "DynaThrs", &pr::envThreshold, ids::threshold, Feature::followerA, 0, 4 },
        { 69, "Dynamics Window", "DynaWin", &pr::envWindowTime, ids::windowtime, Feature::followerA, 0, 1 },
        { 70, "Dynamics Attack", "DynaAtk", &pr::envAttack, ids::attack, Feature::followerA, 0, 2 },
        { 71, "Dynamics Release", "DynaRel", &pr::envRelease, ids::release, Feature::followerA, 0, 3 },
        { 72, "Dynamics Softknee", "DynaSftK", &pr::envSoftKnee, ids::softknee, Feature::followerA, 0, 7 },
        { 73, "Dynamics Amp", "DynaAmp", &pr::envAmp, ids::amp, Feature::followerA, 0, 5 },
        { 74, "Dynamics Lookahead", "DynLkahd", &pr::envLookahead, ids::lookahead, Feature::followerA, 0, 9 },
        { 75, "Lfo A Type", "LfoAType", &pr::lfoType, ids::type, Feature::lfoA, 0, 4 },
        { 76, "Lfo A Freq", "LfoAFreq", &pr::lfoFreq, ids::freq, Feature::lfoA, 0, 0 },
        { 77, "Lfo A Smooth", "LfoASmth", &pr::percent, ids::smoothing, Feature::lfoA, 0, 2 },
        { 78, "Lfo A Amp", "LfoAAmp", &pr::lfoAmp, ids::amp, Feature::lfoA, 0, 1 },
        { 79, "Lfo A Phase", "LfoAPhas", &pr::percent, ids::offset, Feature::lfoA, 0, 3 },
        { 80, "Lfo A Sync", "LfoASync", &pr::lfoSync, ids::syncmode, Feature::lfoA, 0, 5 },
        { 81, "Lfo B Type", "LfoBType", &pr::lfoType, ids::type, Feature::lfoB, 0, 4 },
        { 82, "Lfo B Freq", "LfoBFreq", &pr::lfoFreq, ids::freq, Feature::lfoB, 0, 0 },
        { 83, "Lfo B Smooth", "LfoBSmth", &pr::percent, ids::smoothing, Feature::lfoB, 0, 2 },
        { 84, "Lfo B Amp", "LfoBAmp", &pr::lfoAmp, ids::amp, Feature::lfoB, 0, 1 },
        { 85, "Lfo B Phase", "LfoBPhas", &pr::percent, ids::offset, Feature::lfoB, 0, 3 },
        { 86, "Lfo B Sync", "LfoBSync", &pr::lfoSync, ids::syncmode, Feature::lfoB, 0, 5 },
    };

    // The bands repeat one layout at 88, 96 and 104 with their letter in the names.
    struct BandRow
    {
        // Added to the band's first index, 88 + 8 * band: offset 3 in band B gives 88 + 8 + 3 =
        // 99.
        int offset;
        const char* suffix;
        const char* shortSuffix;
        const dvfx::ParameterRange* range;
        juce::Identifier property;
        int nodeIndex;
    };
    // The node's numbering is independent of the host's order, so both are listed: Enabled is host
    // offset 0 but node index 10. Pos has -1 because moving a band changes the routing and sends
    // the node no value.
    const BandRow bandLayout[] {
        { 0, " Enabled", "Ena", &pr::onOff, ids::enabled, 10 },
        { 1, " Type", "Typ", &pr::filterType, ids::type, 7 },
        { 2, " Pos", "Pos", &pr::filterPosition, ids::position, -1 },
        { 3, " Freq", "Frq", &pr::filterFreq, ids::freq, 0 },
        { 4, " Gain", "Gn", &pr::filterGain, ids::gain, 1 },
        { 5, " BW", "BW", &pr::filterBandwidth, ids::bw, 2 },
        { 6, " Poles", "Pls", &pr::filterPoles, ids::poles, 8 },
        { 7, " Slope", "Slp", &pr::filterSlope, ids::slope, 3 },
    };
    // Being static, the list is shared by all calls: clearing it here ends the texts of rows
    // returned earlier, so two results must not be used side by side.
    static std::vector<std::string> names; // keeps the composed texts alive for the rows
    names.clear();
    // The rows keep c_str() pointers, which a reallocation could leave dangling, above all for
    // short strings stored inside the string object. The loop adds 3 * 8 * 2 = 48 strings, so 64
    // is enough; raise it if bands or parameters are added.
    names.reserve(64);
    for (int b = 0; b < 3; ++b)
        for (const auto& r : bandLayout)
        {
            const std::string letter(1, (char) ('A' + b));
            names.push_back("Filter " + letter + r.suffix);
            // Taken before the next push_back, after which back() is the short name. The pointer
            // survives that push only because of the reserved capacity.
            const char* name = names.back().c_str();
            names.push_back("Filt" + letter + r.shortSuffix);
            rows.push_back({ 88 + 8 * b + r.offset, name, names.back().c_str(), r.range, r.property, Feature::band, b, r.nodeIndex });
        }
    return rows;
}

// Finds the tree that holds the row's property in this rig. The result belongs to the rig passed
// in, so rows can be reused with a fresh rig for each pass.
juce::ValueTree treeOf(ControllerRig& rig, const HostRow& row)
{
    switch (row.feature)
    {
        case Feature::knobs: return rig.knobTree();
        case Feature::followerA: return rig.follower(0);
        case Feature::lfoA: return rig.lfo(0);
        case Feature::lfoB: return rig.lfo(1);
        case Feature::band: return rig.band(row.band);
    }
    return {};
}

// Finds the node that must hear of the row's value. For a band this is the first of its two filter
// instances, at filterNodes[band]; the second sits three places further on and is covered by the
// mirror test below.
const void* nodeOf(ControllerRig& rig, const HostRow& row)
{
    switch (row.feature)
    {
        case Feature::knobs: return rig.knobNode.get();
        case Feature::followerA: return rig.followerNodes[0].get();
        case Feature::lfoA: return rig.lfoNodes[0].get();
        case Feature::lfoB: return rig.lfoNodes[1].get();
        case Feature::band: return rig.filterNodes[(size_t) row.band].get();
    }
    return nullptr;
}

// Counts the logged calls that match both the node and the index. The index alone would mix nodes
// up, since 0 is a frequency for an LFO or a filter and a knob value for the knob node.
int callsTo(const ControllerRig& rig, const void* node, int index)
{
    int n = 0;
    for (const auto& c : rig.log)
        n += c.node == node && c.index == index ? 1 : 0;
    return n;
}

// Compares names, range, property and tree of the parameters with hostRows(), then makes sure that
// no bound parameter in the whole table of 112 points at follower B.
TEST(ModulationHostParams, TableOfIndices65To111)
{
    ControllerRig rig;
    const auto rows = hostRows();
    ASSERT_EQ(rows.size(), 47u); // every index from 65 to 111 once

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.index);
        auto* p = rig.processor.table(row.index);
        // Has to be an ASSERT, as the lines below dereference the pointer.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getName(100), juce::String(row.name));
        EXPECT_EQ(p->getShortName(), juce::String(row.shortId));
        EXPECT_LE(p->getShortName().length(), 9);
        // Identity of the object is tested, not equality of limits: several rows share one range,
        // such as percent for smoothing and phase.
        EXPECT_EQ(&p->getRange(), row.range);
        EXPECT_EQ(p->getProperty(), row.property);
        EXPECT_EQ(p->getTree(), treeOf(rig, row));
        // The default a host resets to is the value the tree starts with.
        EXPECT_FLOAT_EQ(p->getPlainDefaultValue(), (float) (double) treeOf(rig, row).getProperty(row.property));
    }

    // Follower B and nothing else of these features has host parameters.
    for (int i = 0; i < 112; ++i)
    {
        // Unbound entries are skipped; only a bound one has a tree worth comparing.
        if (rig.processor.table(i)->isBound())
        {
            EXPECT_NE(rig.processor.table(i)->getTree(), rig.follower(1)) << i;
        }
    }
}

// A host change reaches the node at once, on the host's thread; when the timer later writes it
// into the tree the node hears nothing new (at most the same value again), and a routing switch is
// asked for once.
TEST(ModulationHostParams, AHostChangeReachesTheNodeAtOnceAndTheTreeAtTheTimerPass)
{
    for (const auto& row : hostRows())
    {
        SCOPED_TRACE(row.index);
        ControllerRig rig; // fresh each time: a type change rebinds a band's parameters
        auto* p = rig.processor.table(row.index);
        const void* node = nodeOf(rig, row);
        // Construction has already caused node calls and routing requests, so only differences
        // from this point count.
        const int before = row.nodeIndex >= 0 ? callsTo(rig, node, row.nodeIndex) : rig.filterRouting;
        const auto firstNew = rig.log.size();

        // Move the parameter well away from where it is.
        const float target = p->getValue() < 0.5f ? 0.9f : 0.1f;
        p->setValueNotifyingHost(target);
        if (row.nodeIndex >= 0)
            EXPECT_EQ(callsTo(rig, node, row.nodeIndex) - before, 1) << "before the timer pass";
        else
            EXPECT_EQ(rig.filterRouting - before, 1) << "before the timer pass";
        // Splits the log in two: entries from firstNew up to here came from the host call itself,
        // later ones from the timer pass.
        const auto atOnce = rig.log.size();
        rig.processor.periodicUpdate(); // the timer hands the change over into the tree

        EXPECT_NEAR((double) treeOf(rig, row).getProperty(row.property), p->getRange().convertFrom0to1(target), 1e-4);
        if (row.nodeIndex >= 0)
        {
            // The last value the host call sent to the node. Repeats during the timer pass are
            // allowed but must equal it exactly, otherwise the trip through the tree would make
            // the sound jump a second time.
            double reached = 0.0;
            for (size_t i = firstNew; i < atOnce; ++i)
                if (rig.log[i].node == node && rig.log[i].index == row.nodeIndex)
                    reached = rig.log[i].value;
            for (size_t i = atOnce; i < rig.log.size(); ++i)
            {
                if (rig.log[i].node == node && rig.log[i].index == row.nodeIndex)
                {
                    EXPECT_EQ(rig.log[i].value, reached) << "the tree write told the node something new";
                }
            }
        }
        else
        {
            // Still one request after the timer pass: the tree write must not ask for the same
            // routing switch again.
            EXPECT_EQ(rig.filterRouting - before, 1);
        }

        // The same value once more (from the host) changes nothing.
        const auto logSize = rig.log.size();
        p->setValueNotifyingHost(target);
        rig.processor.periodicUpdate();
        // The whole log is compared, not just this node's entries, so a repeated value may not
        // cause a call to any other logged node either.
        EXPECT_EQ(rig.log.size(), logSize);
    }
}

//==================================================================================================
TEST(FilterController, DefaultsAfterDataSetup)
{
    ControllerRig rig;
    auto filters = rig.processor.getPluginData().getChildWithName(ids::filters);
    EXPECT_EQ((int) filters.getProperty(ids::visibletab), 0);
    ASSERT_EQ(filters.getNumChildren(), 3);
    const double freqs[] { 250.0, 1000.0, 4000.0 };
    for (int b = 0; b < 3; ++b)
    {
        auto band = filters.getChild(b);
        EXPECT_TRUE(band.hasType(ids::filter));
        EXPECT_EQ((double) band.getProperty(ids::freq), freqs[b]);
        EXPECT_EQ((double) band.getProperty(ids::gain), 0.0);
        EXPECT_EQ((double) band.getProperty(ids::bw), 1.0);
        EXPECT_EQ((double) band.getProperty(ids::poles), 2.0);
        EXPECT_EQ((double) band.getProperty(ids::slope), 12.04);
        EXPECT_FALSE((bool) band.getProperty(ids::enabled));
        EXPECT_EQ((int) band.getProperty(ids::type), 2);
        // Ties the bare number 2 to a type: if the factory's order changes, the default would
        // silently become a different filter, and this line shows it.
        EXPECT_STRCASEEQ(rig.factory.getPrototype(2)->getName(), "peak");
        EXPECT_EQ((int) band.getProperty(ids::position), 4);
        for (const auto& tone : { ids::bass, ids::middle, ids::treble })
            EXPECT_EQ((double) band.getProperty(tone), 5.0);
        // The timestamp first appears with an update pass, which has not run yet at this point.
        EXPECT_FALSE(band.hasProperty(ids::timestamp));
    }
    // The attach raised one routing request per band.
    EXPECT_EQ(rig.filterRouting, 3);
}

// Each band has two filter instances, at b and b + 3. For gain the second gets the negated value,
// for a tone control the complement: bass 7.5 on the scale of 10 becomes 0.75 and 1 - 0.75 = 0.25.
// Frequency, bandwidth, slope, poles and the enabled switch reach both alike.
TEST(FilterController, SecondInstanceMirrorsGainAndToneControls)
{
    struct Case
    {
        juce::Identifier property;
        double value;
        int index;
        double bandNode, secondNode;
    };
    // Pitch is against the reference 440 Hz: 440 Hz is note 69, an octave up 81.
    const Case cases[] {
        { ids::gain, 6.0, 1, 6.0, -6.0 },      { ids::gain, -12.5, 1, -12.5, 12.5 },
        { ids::bass, 7.5, 4, 0.75, 0.25 },     { ids::middle, 2.0, 5, 0.2, 0.8 },
        { ids::treble, 10.0, 6, 1.0, 0.0 },    { ids::freq, 440.0, 0, 69.0, 69.0 },
        { ids::freq, 880.0, 0, 81.0, 81.0 },   { ids::bw, 2.5, 2, 2.5, 2.5 },
        { ids::slope, 24.0, 3, 24.0, 24.0 },   { ids::poles, 4.0, 8, 4.0, 4.0 },
        { ids::enabled, 1.0, 10, 1.0, 1.0 },
    };
    ControllerRig rig;
    rig.band(0).setProperty(ids::position, 6, nullptr); // before and after the shaper
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.property.toString() + " " + juce::String(c.value));
        rig.band(0).setProperty(c.property, c.value, nullptr);
        EXPECT_NEAR(rig.filterNodes[0]->last(c.index), c.bandNode, 1e-4);
        EXPECT_NEAR(rig.filterNodes[3]->last(c.index), c.secondNode, 1e-4);
        // Nodes 1 and 4 belong to band B, 2 and 5 to band C. Setup treats both bands alike, so the
        // two sums part as soon as a write to band A reaches one of these bands and not the other.
        EXPECT_EQ(rig.filterNodes[1]->count(c.index) + rig.filterNodes[4]->count(c.index),
                  rig.filterNodes[2]->count(c.index) + rig.filterNodes[5]->count(c.index)); // other bands untouched
    }
}

// Frequencies are limited to 10 to 25000 Hz before the logarithm turns them into a pitch, giving
// about 3.49 to 138.94. Zero, negative values, NaN and minus infinity end at the lower limit, plus
// infinity at the upper one. Text that is not a number reads as 0 and so ends at the bottom as
// well.
TEST(FilterController, FrequenciesThatAreNotPositiveNumbersNeverReachTheNodes)
{
    ControllerRig rig;
    const double lowestPitch = 69.0 + 12.0 * std::log2(10.0 / 440.0);
    const double highestPitch = 69.0 + 12.0 * std::log2(25000.0 / 440.0);
    const struct
    {
        juce::var value;
        double pitch;
    } cases[] { { 0.0, lowestPitch },
                { -300.0, lowestPitch },
                { std::nan(""), lowestPitch },
                { -std::numeric_limits<double>::infinity(), lowestPitch },
                { std::numeric_limits<double>::infinity(), highestPitch },
                { "garbage", lowestPitch } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value.toString());
        // An ordinary frequency goes first so that the nodes leave the previous case's limit;
        // otherwise a value that was simply dropped could pass on the pitch left over from the
        // case before.
        rig.band(1).setProperty(ids::freq, 1234.0, nullptr);
        rig.band(1).setProperty(ids::freq, c.value, nullptr);
        for (auto* node : { rig.filterNodes[1].get(), rig.filterNodes[4].get() })
        {
            // Asserted before the comparison, so that a NaN or an infinity is reported as such.
            ASSERT_TRUE(std::isfinite(node->last(0)));
            EXPECT_NEAR(node->last(0), c.pitch, 1e-3);
        }
    }
}

// Switches band B to a tone stack and back. Host indices 99, 101 and 103 (88 + 8 + 3, 5 and 7)
// must swap frequency, bandwidth and slope for bass, middle and treble, while the other five stay
// as they were and the host is told once for each real change.
TEST(FilterController, ToneStackTypeRebindsFrequencyBandwidthAndSlopeAndBack)
{
    ControllerRig rig;
    // Looks the type up by its flag instead of fixing its index, so the test does not depend on
    // the order of types in the factory. It stays -1 if no prototype carries the flag, which the
    // assertion catches.
    int toneStack = -1;
    for (int t = 0; t < rig.factory.getNumTypes() && toneStack < 0; ++t)
        if ((rig.factory.getPrototype(t)->getFlags() & 0x1000000) != 0)
            toneStack = t;
    ASSERT_GE(toneStack, 0);

    // Counts only notices that parameter information changed. The counters are atomic because the
    // type is also set from a second thread, and a notice raised there would arrive on it.
    struct HostSeen : juce::AudioProcessorListener
    {
        std::atomic<int> infoChanges { 0 };
        std::atomic<int> offMessageThread { 0 };
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& d) override
        {
            if (! d.parameterInfoChanged)
                return;
            ++infoChanges;
            if (! juce::MessageManager::existsAndIsCurrentThread())
                ++offMessageThread;
        }
    } host;
    rig.processor.addListener(&host);

    // Takes a table index, not a band offset, and checks against band 1 throughout.
    const auto expectBinding = [&](int index, const juce::Identifier& property, const dvfx::ParameterRange* range,
                                   const char* name) {
        auto* p = rig.processor.table(index);
        EXPECT_EQ(p->getProperty(), property) << index;
        EXPECT_EQ(&p->getRange(), range) << index;
        EXPECT_EQ(p->getName(100), juce::String(name)) << index;
        EXPECT_EQ(p->getTree(), rig.band(1)) << index;
    };
    const auto expectUnchanged = [&] {
        expectBinding(96, ids::enabled, &pr::onOff, "Filter B Enabled");
        expectBinding(97, ids::type, &pr::filterType, "Filter B Type");
        expectBinding(98, ids::position, &pr::filterPosition, "Filter B Pos");
        expectBinding(100, ids::gain, &pr::filterGain, "Filter B Gain");
        expectBinding(102, ids::poles, &pr::filterPoles, "Filter B Poles");
    };

    rig.band(1).setProperty(ids::type, toneStack, nullptr);
    expectBinding(99, ids::bass, &pr::toneControl, "Filter B Bass");
    expectBinding(101, ids::middle, &pr::toneControl, "Filter B Mid");
    expectBinding(103, ids::treble, &pr::toneControl, "Filter B Treble");
    EXPECT_EQ(rig.processor.table(99)->getShortName(), "FiltBBas");
    expectUnchanged();
    // Both instances of the band have to switch type together.
    EXPECT_EQ(rig.filterNodes[1]->last(7), (double) toneStack);
    EXPECT_EQ(rig.filterNodes[4]->last(7), (double) toneStack);
    // The type was set on the message thread, so the host has been told by the time setProperty
    // returns; no dispatch loop is needed.
    EXPECT_EQ(host.infoChanges.load(), 1);

    // Bands A and C keep their ordinary bindings.
    EXPECT_EQ(rig.processor.table(91)->getProperty(), ids::freq);
    EXPECT_EQ(rig.processor.table(107)->getProperty(), ids::freq);

    // Back to an ordinary type, this time from another thread (the offline rendering thread hands
    // host changes over there): the host hears of it only from the message thread.
    std::thread renderer([&] { rig.band(1).setProperty(ids::type, 0, nullptr); });
    // Joined before anything is read, so the new bindings are compared without a race.
    renderer.join();
    expectBinding(99, ids::freq, &pr::filterFreq, "Filter B Freq");
    expectBinding(101, ids::bw, &pr::filterBandwidth, "Filter B BW");
    expectBinding(103, ids::slope, &pr::filterSlope, "Filter B Slope");
    expectUnchanged();
    // The bindings have already changed, but the count is still 1: the notice is waiting for the
    // message thread, which has not dispatched anything yet.
    EXPECT_EQ(host.infoChanges.load(), 1);
    // Lets the message thread deliver the waiting notice, which raises the count to 2.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(host.infoChanges.load(), 2);
    EXPECT_EQ(host.offMessageThread.load(), 0);

    // A change between two ordinary types keeps names and ranges: nothing to announce.
    rig.band(1).setProperty(ids::type, 1, nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_EQ(host.infoChanges.load(), 2);
    // The listener is declared after the rig and so destroyed before it; the processor must not
    // keep a pointer to it.
    rig.processor.removeListener(&host);
}

// The position decides where the band sits in the signal path, not how it filters, so the expected
// result is one routing request and not a single new node call.
TEST(FilterController, PositionChangeIsARoutingRequestOnly)
{
    ControllerRig rig;
    const auto logSize = rig.log.size();
    const int before = rig.filterRouting;
    rig.band(2).setProperty(ids::position, 1, nullptr);
    EXPECT_EQ(rig.filterRouting - before, 1);
    EXPECT_EQ(rig.log.size(), logSize);
}

// The stamp is the audio time passed to update() if a watched parameter was modulated since the
// last pass, otherwise the time of the filter's last redesign. The steps build on each other,
// because an update pass uses up the movement recorded before it.
TEST(FilterController, UpdatePassTimestamps)
{
    ControllerRig rig;
    auto& bandA = *rig.filterNodes[0];
    const auto stamp = [&](int b) { return rig.band(b).getProperty(ids::timestamp); };
    // Slots use the same numbering as the node's parameters: 0 is the frequency, 5 the middle tone
    // control.
    const auto moveSlot = [](dvfx::FilterProc& node, int slot) {
        // As the audio thread records a block whose offsets went from -0.25 to 0.5.
        node.getSmoothedParams()[slot].modulationReadout.record(0.0f, -0.25f, 0.5f);
    };

    // Nothing moved: the band's time is that of its filter's last redesign (none yet: 0), and it
    // stays there from tick to tick.
    rig.filters.update(1.0);
    EXPECT_EQ((double) stamp(0), bandA.getLastChangeTime());
    rig.filters.update(2.0);
    EXPECT_EQ((double) stamp(0), bandA.getLastChangeTime());

    // A modulation moved the frequency during the tick: the band follows the audio time.
    moveSlot(bandA, 0);
    rig.filters.update(3.0);
    EXPECT_EQ((double) stamp(0), 3.0);
    // Band B did not move, so band A's modulation must not touch its stamp.
    EXPECT_EQ((double) stamp(1), rig.filterNodes[1]->getLastChangeTime());
    // The halves were switched: without new movement the stamp falls back.
    rig.filters.update(4.0);
    EXPECT_EQ((double) stamp(0), bandA.getLastChangeTime());

    // A tone stack watches gain and the tone controls, not the pitch.
    int toneStack = 0;
    while (! rig.filters.isToneStack(toneStack))
        ++toneStack;
    rig.band(0).setProperty(ids::type, toneStack, nullptr);
    // For a tone stack slot 0 is not watched, so this movement has to leave the stamp at the
    // redesign time; slot 5 below then moves it to 6.0.
    moveSlot(bandA, 0);
    rig.filters.update(5.0);
    EXPECT_EQ((double) stamp(0), bandA.getLastChangeTime());
    moveSlot(bandA, 5);
    rig.filters.update(6.0);
    EXPECT_EQ((double) stamp(0), 6.0);
}

//==================================================================================================
TEST(DynamicsController, DefaultsAndForwardedParameterIndices)
{
    ControllerRig rig;
    auto a = rig.follower(0);
    EXPECT_EQ((int) a.getProperty(ids::dynamode), 1);
    EXPECT_EQ((double) a.getProperty(ids::windowtime), 20.0);
    EXPECT_EQ((double) a.getProperty(ids::release), 100.0);
    EXPECT_EQ((double) a.getProperty(ids::threshold), -20.0);
    EXPECT_EQ((double) a.getProperty(ids::range), 60.0);
    EXPECT_FALSE((bool) a.getProperty(ids::sidechain));

    const struct
    {
        juce::Identifier property;
        double value;
        int index;
    } cases[] { { ids::dynamode, 3, 0 },   { ids::windowtime, 5, 1 }, { ids::attack, 3, 2 },
                { ids::release, 250, 3 }, { ids::threshold, -30, 4 }, { ids::softknee, 4, 7 },
                { ids::amp, -2, 5 },      { ids::lookahead, 1, 9 },   { ids::range, 24, 10 } };
    for (int f = 0; f < 2; ++f)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.property.toString());
            auto& node = *rig.followerNodes[(size_t) f];
            rig.follower(f).setProperty(c.property, c.value, nullptr);
            // Two views of one write: the logged call, and the value the node itself reports
            // afterwards.
            EXPECT_EQ(node.last(c.index), c.value);
            EXPECT_EQ(node.getParameterValue(c.index), c.value);
        }
    // Indices 6 and 8 belong to none of the properties above, so neither setup nor the writes may
    // have called them.
    EXPECT_EQ(rig.followerNodes[0]->count(6) + rig.followerNodes[0]->count(8), 0);

    // Sidechain settings only ask for a rebuild.
    const auto logSize = rig.log.size();
    const int before = rig.followerRouting[1];
    rig.follower(1).setProperty(ids::sidechain, true, nullptr);
    EXPECT_EQ(rig.followerRouting[1] - before, 1);
    EXPECT_EQ(rig.log.size(), logSize);
}

// Leaving a follower's tab switches its listening off and raises one routing request for that
// follower. What counts is whether the panel is shown after the change: going from 4 to 1 with
// both listening, B is switched off and A stays on.
TEST(DynamicsController, ListeningSwitchedOffWhenThePanelIsNotShown)
{
    // "visibleenvlfotab": 1 shows follower A, 4 follower B; 0, 2 and 3 show neither.
    struct Case
    {
        int fromTab;
        bool listenA, listenB;
        int toTab;
        bool expectA, expectB;
        int routingA, routingB; // requests raised by the tab change
    };
    const Case cases[] {
        { 1, true, false, 0, false, false, 1, 0 },
        { 1, true, false, 4, false, false, 1, 0 },
        { 4, false, true, 1, false, false, 0, 1 },
        { 4, false, true, 2, false, false, 0, 1 },
        { 1, true, false, 1, true, false, 0, 0 }, // no change of the tab
        { 2, false, false, 3, false, false, 0, 0 },
        { 4, true, true, 1, true, false, 0, 1 }, // A was hidden, now shown: stays on
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.fromTab) + " -> " + juce::String(c.toTab));
        ControllerRig rig;
        auto params = rig.processor.getParams();
        // The tab is set before the listening switches, since a tab change clears listening for
        // the follower it hides and would undo the starting state.
        params.setProperty(ids::visibleenvlfotab, c.fromTab, nullptr);
        // Switched on while shown, or (for the hidden one) on anyway: it stays on until the tab changes.
        rig.follower(0).setProperty(ids::sidechainlisten, c.listenA, nullptr);
        rig.follower(1).setProperty(ids::sidechainlisten, c.listenB, nullptr);
        EXPECT_EQ(rig.followers[0].isSidechainListen(), c.listenA);
        EXPECT_EQ(rig.followers[1].isSidechainListen(), c.listenB);
        // Taken after the setup, so only requests raised by the tab change are counted.
        const auto before = rig.followerRouting;

        params.setProperty(ids::visibleenvlfotab, c.toTab, nullptr);
        EXPECT_EQ(rig.followers[0].isSidechainListen(), c.expectA);
        EXPECT_EQ(rig.followers[1].isSidechainListen(), c.expectB);
        EXPECT_EQ(rig.followerRouting[0] - before[0], c.routingA);
        EXPECT_EQ(rig.followerRouting[1] - before[1], c.routingB);
    }
}

// The detector runs while its panel is shown, and update() publishes the highest level since the
// previous tick. The test goes from hidden to shown, then to a tick without a new block, and ends
// with a quieter block.
TEST(DynamicsController, ShownPanelMetersTheDetectorAndPublishesItsPeak)
{
    ControllerRig rig;
    auto& nodeA = *rig.followerNodes[0];
    nodeA.prepareToPlay(44100.0, 256);
    juce::AudioBuffer<double> block(2, 256);
    juce::MidiBuffer midi;
    // Fills the left channel with samples of alternating sign that grow to full level. The peak is
    // the last one: i = 255 is odd, so it is -level * 255 / 255, and a reading of exactly level
    // shows that the magnitude is metered.
    const auto runBlock = [&](double level) {
        block.clear();
        for (int i = 0; i < 256; ++i)
            block.setSample(0, i, (i % 2 == 0 ? 1.0 : -1.0) * level * (i / 255.0));
        nodeA.processBlock(block, midi);
    };

    // Panel hidden and no output connected: the detector does not run.
    runBlock(0.5);
    rig.followers[0].update();
    EXPECT_EQ((double) rig.follower(0).getProperty(ids::insignal), 0.0);

    rig.processor.getParams().setProperty(ids::visibleenvlfotab, 1, nullptr);
    runBlock(0.5);
    rig.followers[0].update();
    EXPECT_DOUBLE_EQ((double) rig.follower(0).getProperty(ids::insignal), 0.5);
    // No block between two ticks: the last peak again.
    rig.followers[0].update();
    EXPECT_DOUBLE_EQ((double) rig.follower(0).getProperty(ids::insignal), 0.5);
    // A quieter block after a tick starts a new maximum.
    runBlock(0.125);
    rig.followers[0].update();
    // The reading falls from 0.5 to 0.125, so the maximum is started afresh after a tick and not
    // held for good.
    EXPECT_DOUBLE_EQ((double) rig.follower(0).getProperty(ids::insignal), 0.125);
}

//==================================================================================================
TEST(LFOController, PropertyConversions)
{
    const double lowestNote = 69.0 + 12.0 * std::log2(0.01 / 440.0);
    const struct
    {
        juce::Identifier property;
        juce::var value;
        int index;
        double expected;
    } cases[] {
        { ids::freq, 440.0, 0, 69.0 },     { ids::freq, 220.0, 0, 57.0 },       { ids::freq, 1.0, 0, -36.3763 },
        { ids::freq, 0.0, 0, lowestNote }, { ids::freq, -4.0, 0, lowestNote }, { ids::freq, "none", 0, lowestNote },
        { ids::amp, 150.0, 1, 1.5 },       { ids::offset, 25.0, 3, 0.25 },      { ids::smoothing, 50.0, 2, 0.5 },
        { ids::type, 2.9, 4, 2.0 },        { ids::syncmode, 1, 5, 1.0 },
    };
    for (int i = 0; i < 2; ++i)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.property.toString() + " " + c.value.toString());
            ControllerRig rig;
            rig.lfo(i).setProperty(c.property, c.value, nullptr);
            const double sent = rig.lfoNodes[(size_t) i]->last(c.index);
            // Comes before the comparison so that an unbounded logarithm, as from a rate of 0, is
            // reported plainly.
            ASSERT_TRUE(std::isfinite(sent));
            EXPECT_NEAR(sent, c.expected, 1e-4);
        }

    // A rate that is no number at all is not passed on.
    ControllerRig rig;
    const int calls = rig.lfoNodes[0]->count(0);
    rig.lfo(0).setProperty(ids::freq, std::nan(""), nullptr);
    // Unlike a filter frequency, which falls back to the lower limit, a NaN rate causes no call at
    // all and the node keeps its last rate.
    EXPECT_EQ(rig.lfoNodes[0]->count(0), calls);
}

// The rate goes to the node on the fixed scale of 440 Hz at note 69, whatever the tuning.
TEST(LFOController, RateToNoteIgnoresTheTuning)
{
    // The reference pitch is global and outlives this test, so both values are saved here and put
    // back at the end. The checks inside the loop are EXPECTs, which do not leave the function
    // before that.
    const double saved = dvfx::referencePitch.load();
    const double savedLog = dvfx::referencePitchLog2.load();
    const std::pair<double, double> rates[] = { { 440.0, 69.0 }, { 220.0, 57.0 }, { 1.0, -36.3763 }, { 100.0, 43.35 } };
    for (const double tuning : { 440.0, 432.0, 466.0 })
        for (const auto& [hz, note] : rates)
        {
            ControllerRig rig;
            dvfx::referencePitch.store(tuning);
            // The pitch and its logarithm are stored separately and have to be changed as a pair.
            // If the rate did follow the tuning, 440 Hz at a reference of 432 would give about
            // 69.32, far outside the tolerance.
            dvfx::referencePitchLog2.store(std::log2(tuning));
            rig.lfo(0).setProperty(ids::freq, hz, nullptr);
            EXPECT_NEAR(rig.lfoNodes[0]->last(0), note, 1e-4) << tuning << " " << hz;
        }
    dvfx::referencePitch.store(saved);
    dvfx::referencePitchLog2.store(savedLog);
}

//==================================================================================================
TEST(KnobController, KnobRampsLinearlyOverATenthOfASecond)
{
    ControllerRig rig;
    auto& node = *rig.knobNode;
    node.prepareToPlay(48000.0, 480);
    // The output pins are marked first and take effect together with the commit below; the blocks
    // are rendered after that.
    for (int k = 0; k < 3; ++k)
        node.markOutputPinPending(k);
    node.commitPendingPins();

    juce::AudioBuffer<double> block(3, 480);
    juce::MidiBuffer midi;
    std::vector<double> out;
    // Collects channel 1 only, the output of knob B. Callers clear the list before a new ramp so
    // that index 0 is its first sample.
    const auto runBlocks = [&](int count) {
        for (int b = 0; b < count; ++b)
        {
            node.processBlock(block, midi);
            for (int i = 0; i < 480; ++i)
                out.push_back(block.getSample(1, i));
        }
    };

    runBlocks(1);
    EXPECT_EQ(out.back(), 0.0);
    out.clear();

    rig.knobTree().setProperty(ids::knob2val, 1.0, nullptr);
    // Ten blocks hold the ramp and the eleventh shows that it stays at 1. The first sample is
    // already one step up, 1 / 4800, so sample 4799 is exactly 4800 / 4800.
    runBlocks(11);
    for (int i = 0; i < 4800; ++i)
        ASSERT_NEAR(out[(size_t) i], (i + 1) / 4800.0, 1e-12) << i;
    for (size_t i = 4800; i < out.size(); ++i)
        ASSERT_EQ(out[i], 1.0);

    // The same value again starts nothing.
    const auto calls = node.count(1);
    rig.knobTree().setProperty(ids::knob2val, 1.0, nullptr);
    EXPECT_EQ(node.count(1), calls);

    // Changed twice within 0.1 s: the second ramp starts where the first one got to.
    out.clear();
    rig.knobTree().setProperty(ids::knob2val, 0.0, nullptr);
    runBlocks(5); // 2400 samples: half way down, at 0.5
    EXPECT_NEAR(out.back(), 0.5, 1e-12);
    out.clear();
    // The second ramp again takes the full 4800 samples, not the time left of the first: from 0.5
    // it climbs 0.25, so sample 2399 is at 0.625.
    rig.knobTree().setProperty(ids::knob2val, 0.75, nullptr);
    runBlocks(10);
    for (int i = 0; i < 4800; ++i)
        ASSERT_NEAR(out[(size_t) i], 0.5 + 0.25 * (i + 1) / 4800.0, 1e-12) << i;
    // Knobs A and C were not touched, so their channels must still be silent.
    EXPECT_EQ(block.getSample(0, 479), 0.0);
    EXPECT_EQ(block.getSample(2, 479), 0.0);
}

TEST(KnobController, DefaultsAndNamesAndAHostChangeWhileTheAudioThreadRuns)
{
    ControllerRig rig;
    auto knobs = rig.knobTree();
    EXPECT_EQ(knobs.getProperty(ids::knob1name).toString(), "a");
    EXPECT_EQ(knobs.getProperty(ids::knob3name).toString(), "c");
    EXPECT_EQ((double) knobs.getProperty(ids::knob3val), 0.0);

    // The host's automation thread sets knob A while the audio thread renders; every output
    // sample is a point of some ramp between values the host sent (never a torn mix).
    auto& node = *rig.knobNode;
    node.prepareToPlay(48000.0, 64);
    node.markOutputPinPending(0);
    node.commitPendingPins();
    std::atomic<bool> done { false };
    // Alternates between 1 and 0 so quickly that ramps are cut off in the middle. The timer pass
    // is not run here, so what reaches the node comes from the host call on this thread.
    std::thread automation([&] {
        for (int i = 0; i < 2000; ++i)
            rig.processor.table(65)->setValueNotifyingHost((i % 2) == 0 ? 1.0f : 0.0f);
        done = true;
    });
    juce::AudioBuffer<double> block(3, 64);
    juce::MidiBuffer midi;
    // Failures are gathered in a flag and checked after the join. An ASSERT inside the loop would
    // return while the thread is still joinable, and destroying it then ends the program.
    bool inside = true;
    while (! done)
    {
        // Rendering overlaps the host's writes on purpose. A ramp between values of 0 and 1 cannot
        // leave that interval, so apart from rounding a sample outside it means an inconsistent
        // ramp state was read.
        node.processBlock(block, midi);
        for (int i = 0; i < 64; ++i)
            inside = inside && block.getSample(0, i) >= -1e-12 && block.getSample(0, i) <= 1.0 + 1e-12;
    }
    automation.join();
    EXPECT_TRUE(inside);
}

} // namespace
