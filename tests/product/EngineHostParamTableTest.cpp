// The engines' host parameters 11 to 64 as a host sees them (names, short ids, ranges, defaults)
// and the path of a value from the host to the node: a host change reaches the node exactly once,
// also when the processor's timer then writes the same value into the tree.

#include "EngineControllerFixture.h"

#include "product/definitions/Ranges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace
{

using fwtest::EngineHost;
namespace ids = dvfx::ids;
namespace pr = dvfx::pr;

// What a node holds for one host parameter, read back after the node has taken over its requests
// (a prepare, as the routing's re-preparation would do).
using Probe = std::function<double(EngineHost&)>;
// The value the probe must show for the parameter's plain value.
using Expect = std::function<double(double plain)>;

// One entry drives one run of the parameterised test below. The rows are filled by position, so a
// new or moved field means touching the push_back calls in makeRows() as well.
struct Row
{
    // Host parameter index handed to host.table(). It also indexes a 112-element counter in the
    // coverage test, so it has to stay within 0 to 111.
    int index;
    juce::String name;
    juce::String shortId;
    // Compared by address in the test, so this must point at the shared definition in pr, not at a
    // copy with equal limits.
    const dvfx::ParameterRange* range;
    double defaultValue;
    juce::Identifier engine;
    juce::Identifier property;
    int breakpoint;     // position in "breakpointlist", -1 for a property of the engine tree
    // Has to differ from defaultValue, otherwise the probe could not tell an applied change from
    // the initial state.
    double newValue;    // plain value the host sets
    bool routes;        // the change also asks for a routing switch
    Probe probe;        // null: no node parameter (a point position the list does not have)
    // Gets the plain value read back from the parameter rather than newValue, so rounding in the
    // normalised host value does not count as an error.
    Expect expect;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Row.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.index << " \"" << row.name << "\"";
}

template <class Node>
void prepare(Node* node)
{
    node->prepareToPlay(44100.0, 256);
}

// The round trip through float gives the value a float store would hold: 0.7 becomes about
// 0.69999999.
Expect same()
{
    return [](double v) { return static_cast<double>(static_cast<float>(v)); };
}
Expect truncated()
{
    return [](double v) { return static_cast<double>(static_cast<int>(v)); };
}
Expect nonZero()
{
    return [](double v) { return v != 0.0 ? 1.0 : 0.0; };
}
// A knee of v dB is 10^(-v / 20) of the clip limit; the top of the knee range (100 dB) stands for
// an infinite knee, 0.
Expect kneeValue()
{
    // 20 dB gives 0.1 and 6 dB about 0.501. Without the case for 100 the formula would yield
    // 0.00001 instead of 0.
    return [](double v) { return v >= 100.0 ? 0.0 : std::pow(10.0, -v / 20.0); };
}

// The member pointer picks the engine's controller, so one helper serves engines of different
// types. It reads the requested target without a prepare, which shows the value as soon as the
// host has set it.
template <class Controller>
Probe target(Controller EngineHost::*controller, int slot)
{
    // Captured by value because the probe is stored in a Row and runs long after this function has
    // returned.
    return [controller, slot](EngineHost& h) {
        return static_cast<double>((h.*controller).node->chain.params.getTarget(slot));
    };
}

// Unlike target(), this looks at the clipper's own knee, which is a gain and not dB, so it is
// paired with kneeValue(). The prepare has to come before the read.
template <class Controller>
Probe postKnee(Controller EngineHost::*controller)
{
    return [controller](EngineHost& h) {
        auto* node = (h.*controller).node;
        prepare(node);
        return node->chain.postClip.classic.getKneePos();
    };
}

// 1 when the node couples the negative value to the positive one (floor or knee link on).
Probe satLink(int posIndex, int negIndex, bool floor)
{
    return [=](EngineHost& h) {
        auto* node = h.saturation.node;
        // The link state requested by the host must be taken over before the two values below are
        // applied.
        prepare(node);
        // The order matters: the negative side gets 6 first, then the positive side gets 24. With
        // the link on, the second call must pull the negative side along and both read the same;
        // with it off they stay apart and the probe returns 0. Both values are set again on each
        // call, so the probe can run twice in one test.
        node->applyParameter(negIndex, 6.0);
        node->applyParameter(posIndex, 24.0);
        auto& shape = node->classicShape;
        const double neg = floor ? shape.getFloorNeg() : shape.getKneeNeg();
        const double pos = floor ? shape.getFloorPos() : shape.getKneePos();
        return neg == pos ? 1.0 : 0.0;
    };
}

std::vector<Row> makeRows()
{
    using H = EngineHost;
    std::vector<Row> rows;

    // Levels and phases alternate: n = 1 gives indices 11 and 12, n = 8 gives 25 and 26. The
    // identifier arrays and node slots count from 0, hence n - 1.
    for (int n = 1; n <= 8; ++n)
    {
        const auto k = juce::String(n);
        rows.push_back({ 9 + 2 * n, "Harmonic Level " + k, "HarmLev" + k, &pr::levelDb, n == 1 ? 0.0 : -80.0,
                         ids::harmonic, ids::harmonicLevels[n - 1], -1, -12.0, false,
                         target(&H::harmonic, n - 1), same() });
        rows.push_back({ 10 + 2 * n, "Harmonic Phase " + k, "HarmPhs" + k, &pr::phase, 0.0, ids::harmonic,
                         ids::harmonicPhases[n - 1], -1, 1.0, true,
                         [n](EngineHost& h) {
                             prepare(h.harmonic.node);
                             return h.harmonic.node->getActivePhase(n - 1) ? 1.0 : 0.0;
                         },
                         nonZero() });
    }
    rows.push_back({ 27, "Harmonic Pre-Clip", "HarmPreC", &pr::clipType, 0.0, ids::harmonic, ids::clippreenabled, -1,
                     3.0, true, [](EngineHost& h) { return (double) h.harmonic.node->chain.preClipType.load(); },
                     truncated() });
    // The 12 dB set here must arrive in the pre-clipper as about 0.251.
    rows.push_back({ 28, "Harmonic Pre-Clip Knee", "HarmPreK", &pr::knee, 0.001, ids::harmonic, ids::clippreknee, -1,
                     12.0, false,
                     [](EngineHost& h) {
                         prepare(h.harmonic.node);
                         return h.harmonic.node->chain.preClip.classic.getKneePos();
                     },
                     kneeValue() });
    rows.push_back({ 29, "Harmonic Post-Clip", "HarmPosC", &pr::clipType, 0.0, ids::harmonic, ids::clippostenabled,
                     -1, 5.0, true, [](EngineHost& h) { return (double) h.harmonic.node->chain.postClipType.load(); },
                     truncated() });
    rows.push_back({ 30, "Harmonic Post-Clip Knee", "HarmPosK", &pr::knee, 0.001, ids::harmonic, ids::clippostknee,
                     -1, 3.0, false, postKnee(&H::harmonic), kneeValue() });

    rows.push_back({ 31, "Tube Distortion", "TubeDist", &pr::percent, 50.0, ids::tube, ids::tubedistortion, -1, 80.0,
                     false, target(&H::tube, 0), same() });
    rows.push_back({ 32, "Tube Floor", "TubeFlr", &pr::percent, 25.0, ids::tube, ids::tubefloor, -1, 60.0, false,
                     target(&H::tube, 1), same() });
    rows.push_back({ 33, "Tube Clip", "TubeClip", &pr::clipType, 0.0, ids::tube, ids::clippostenabled, -1, 2.0, true,
                     [](EngineHost& h) { return (double) h.tube.node->chain.postClipType.load(); }, truncated() });
    rows.push_back({ 34, "Tube Clip Knee", "TubeClKn", &pr::knee, 0.001, ids::tube, ids::clippostknee, -1, 6.0,
                     false, postKnee(&H::tube), kneeValue() });

    rows.push_back({ 35, "Saturation Type", "SatType", &pr::saturationType, 1.0, ids::saturation, ids::type, -1, 3.0,
                     true,
                     [](EngineHost& h) {
                         prepare(h.saturation.node);
                         return (double) h.saturation.node->getActiveType();
                     },
                     truncated() });
    rows.push_back({ 36, "Saturation Drive", "SatDrive", &pr::saturationDrive, 0.0, ids::saturation, ids::drive, -1,
                     12.0, false, target(&H::saturation, 0), same() });
    rows.push_back({ 37, "Saturation Floor +", "SatFlr+", &pr::saturationFloor, 0.0, ids::saturation, ids::floorpos,
                     -1, 18.0, false, target(&H::saturation, 1), same() });
    // The floor link is on by default, yet slot 2 is expected to hold the 30 set here: the link
    // shows in the shape that satLink() reads, not in the requested targets.
    rows.push_back({ 38, "Saturation Floor -", "SatFlr_", &pr::saturationFloor, 0.0, ids::saturation, ids::floorneg,
                     -1, 30.0, false, target(&H::saturation, 2), same() });
    // The default is on, so the change tested is switching the link off, after which the probe
    // must return 0.
    rows.push_back({ 39, "Saturation Floor Link", "SatFlLnk", &pr::onOff, 1.0, ids::saturation, ids::floorlink, -1,
                     0.0, false, satLink(dvfx::SaturationProc::floorPos, dvfx::SaturationProc::floorNeg, true),
                     nonZero() });
    // The saturation knees reach their slots in dB, so they use same() where the clip knees use
    // kneeValue().
    rows.push_back({ 40, "Saturation Knee +", "SatKnee+", &pr::knee, 100.0, ids::saturation, ids::softkneepos, -1,
                     6.0, false, target(&H::saturation, 3), same() });
    rows.push_back({ 41, "Saturation Knee -", "SatKnee-", &pr::knee, 100.0, ids::saturation, ids::softkneeneg, -1,
                     9.0, false, target(&H::saturation, 4), same() });
    rows.push_back({ 42, "Saturation Knee Link", "SatKnLnk", &pr::onOff, 1.0, ids::saturation, ids::softkneelink, -1,
                     0.0, false, satLink(dvfx::SaturationProc::kneePos, dvfx::SaturationProc::kneeNeg, false),
                     nonZero() });

    rows.push_back({ 43, "Steps 2^n", "Step2n", &pr::stepsN, 3.0, ids::steps, ids::steps_n, -1, 6.0, false,
                     target(&H::steps, 0), same() });
    rows.push_back({ 44, "Steps Slope", "StepSlp", &pr::stepsSlope, 0.0, ids::steps, ids::stepsslope, -1, 1.5, false,
                     target(&H::steps, 1), same() });
    rows.push_back({ 45, "Steps Skew", "StepSkew", &pr::stepsSkew, 0.4, ids::steps, ids::stepsskew, -1, 0.7, false,
                     target(&H::steps, 2), same() });
    rows.push_back({ 46, "Steps Clip Knee", "StepClpKn", &pr::knee, 0.0, ids::steps, ids::clippostknee, -1, 20.0,
                     false, postKnee(&H::steps), kneeValue() });

    // Positions of the two breakpoints a new wavefold list holds; X and Y start out equal at each.
    const double defaults[2] = { 0.25, 1.0 };
    for (int k = 1; k <= 8; ++k)
    {
        const auto text = juce::String(k);
        // Positions 3 to 8 have parameters but no breakpoint. Their rows carry a null probe, and
        // the test then expects the value to stay at 0 and nothing to be logged.
        const bool present = k <= 2;
        rows.push_back({ 45 + 2 * k, "Wavefold X" + text, "WvefldX" + text, &pr::wavefoldX,
                         present ? defaults[k - 1] : 0.0, ids::wavefold, ids::xp, k - 1, -0.5, false,
                         present ? target(&H::wavefold, k - 1) : Probe(), same() });
        // Y targets follow the eight X slots: k = 1 reads slot 8, k = 2 slot 9. The host indices
        // interleave instead, X1 at 47, Y1 at 48, up to Y8 at 62.
        rows.push_back({ 46 + 2 * k, "Wavefold Y" + text, "WvefldY" + text, &pr::wavefoldY,
                         present ? defaults[k - 1] : 0.0, ids::wavefold, ids::yp, k - 1, 1.5, false,
                         present ? target(&H::wavefold, k + 7) : Probe(), same() });
    }
    rows.push_back({ 63, "Wavefold Asym", "Wvfldasy", &pr::wavefoldSymmetry, 0.0, ids::wavefold, ids::asym, -1, 1.0,
                     true,
                     [](EngineHost& h) {
                         prepare(h.wavefold.node);
                         return h.wavefold.node->isAsymmetric() ? 1.0 : 0.0;
                     },
                     nonZero() });
    rows.push_back({ 64, "Wavefold Clip Knee", "Wvfldclk", &pr::knee, 0.0, ids::wavefold, ids::clippostknee, -1, 40.0,
                     false, postKnee(&H::wavefold), kneeValue() });
    return rows;
}

juce::ValueTree treeOf(EngineHost& host, const Row& row)
{
    auto engine = host.engineTree(row.engine);
    if (row.breakpoint < 0)
        return engine;
    // getChild() returns an invalid tree for a position past the end, which is how a missing
    // breakpoint shows up in the test.
    return engine.getChildWithName(ids::breakpointlist).getChild(row.breakpoint);
}

class EngineHostParamTable : public ::testing::TestWithParam<Row>
{
};

// The steps build on each other: published data first, then the host change, the node before the
// hand-over, the hand-over itself, and last the echo through the tree. A new host for each row
// keeps the log free of other rows' events.
TEST_P(EngineHostParamTable, PublishesTheParameterAndAHostChangeReachesTheNodeOnce)
{
    const auto& row = GetParam();
    auto host = std::make_unique<EngineHost>();
    auto* param = host->table(row.index);
    ASSERT_NE(param, nullptr);

    EXPECT_EQ(param->getName(100), row.name);
    EXPECT_EQ(param->getShortName(), row.shortId);
    EXPECT_LE(row.shortId.length(), 9);
    if (row.name.length() > 9)
    {
        // When the full name does not fit, the host must get the short id and not a cut-off name.
        // Names of exactly 9 characters, such as "Tube Clip", skip this check.
        EXPECT_EQ(param->getName(9), row.shortId);
    }
    EXPECT_EQ(&param->getRange(), row.range);
    EXPECT_NEAR(param->getPlainValue(), row.defaultValue, 1e-6);
    EXPECT_NEAR(param->getPlainDefaultValue(), row.defaultValue, 1e-6);

    const auto tree = treeOf(*host, row);
    // True for engine properties (-1) and for breakpoints 0 and 1.
    EXPECT_EQ(tree.isValid(), row.breakpoint < 2);
    // ValueTree equality means the same underlying node, not equal contents; two invalid trees
    // also compare equal.
    EXPECT_TRUE(param->getTree() == tree);

    // A position without a breakpoint has nothing to act on: it keeps the value it holds.
    param->setValueNotifyingHost(row.range->convertTo0to1(static_cast<float>(row.newValue)));
    const double plain = param->getPlainValue();
    const double kept = tree.isValid() ? row.newValue : row.defaultValue;
    // The tolerance is relative above 1 and absolute below: 0.06 for a value of 60, 0.001 for 0.7.
    EXPECT_NEAR(plain, kept, 1e-3 * juce::jmax(1.0, std::abs(kept)));

    // The node has the value at once, before the tree does.
    if (row.probe)
    {
        EXPECT_NEAR(row.probe(*host), row.expect(plain), 1e-6) << "node value of index " << row.index << " before the hand-over";
    }

    host->periodicUpdate(); // the timer's hand-over writes the value into the tree

    // The whole log is compared, so a second "change", a missing "routing" or a swapped order
    // fails. It stays empty for a position without a breakpoint.
    std::vector<std::string> expected;
    if (row.probe)
    {
        EXPECT_NEAR(static_cast<double>(tree.getProperty(row.property)), plain, 1e-9);
        if (row.routes)
            expected.push_back("routing");
        expected.push_back("change");
    }
    EXPECT_EQ(host->log, expected) << "host change of index " << row.index;

    // The same value arriving again through the tree is no change.
    if (tree.isValid())
        juce::ValueTree(tree).setProperty(row.property, plain, nullptr);
    // The echo is written through a temporary handle, since tree is const; both refer to the same
    // data. The log must not have grown.
    EXPECT_EQ(host->log, expected) << "tree echo of index " << row.index;

    if (row.probe)
    {
        // Within the dB-to-gain approximation's 1.5e-6 of the value.
        EXPECT_NEAR(row.probe(*host), row.expect(plain), 2e-6) << "node value of index " << row.index;
    }
}

// GoogleTest needs unique test names made of letters, digits and underscores; the index provides
// that as long as no two rows share one.
INSTANTIATE_TEST_SUITE_P(Indices11To64, EngineHostParamTable, ::testing::ValuesIn(makeRows()),
                         [](const ::testing::TestParamInfo<Row>& rowInfo) { return "index" + std::to_string(rowInfo.param.index); });

// Guards the table itself: a forgotten row would otherwise just mean one test less. The neighbours
// 10 and 65 must still be reserved, which pins both ends of the block.
TEST(EngineHostParamTableCoverage, EveryIndexFrom11To64IsBoundOnce)
{
    std::vector<int> seen(112, 0);
    for (const auto& row : makeRows())
        ++seen[(size_t) row.index];
    EngineHost host;
    for (int i = 11; i <= 64; ++i)
    {
        EXPECT_EQ(seen[(size_t) i], 1) << i;
        EXPECT_FALSE(host.table(i)->getName(100).startsWith("reserve")) << i;
    }
    EXPECT_TRUE(host.table(10)->getName(100).startsWith("reserve"));
    EXPECT_TRUE(host.table(65)->getName(100).startsWith("reserve"));
}

} // namespace
