/*
 * Checks how the saturation node turns decibel settings into the linear gains its shapes work
 * with, and which shape receives them. applyParameter acts on the active shape at once, so its
 * values can be read straight afterwards without running a block; the modulation test instead
 * sends audio through processBlock. The conversions clamp their input to a range, and a shape's
 * dirty flag records that a value really changed.
 */
#include "dvfx/shapers/Saturation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using dvfx::SaturationProc;

struct Conversion
{
    double dB;
    double expected;
};

TEST(Saturation, ParameterConversions)
{
    // The tolerance scales with the expected gain, as these span 0.1 to 1000. Drive is 10^(dB /
    // 20) with a ceiling of 60 dB, so 80 gives the same gain as 60.
    for (const auto& c : { Conversion { -20.0, 0.09999995 }, Conversion { 0.0, 1.0 }, Conversion { 20.0, 10.000005 },
                           Conversion { 60.0, 1000.0002 }, Conversion { 80.0, 1000.0002 } })
        EXPECT_NEAR(SaturationProc::driveGain(c.dB), c.expected, c.expected * 2e-7) << "drive " << c.dB;
    EXPECT_EQ(SaturationProc::driveGain(0.0), 1.0);

    // Floors are attenuations: 20 dB becomes 0.1, and a negative setting counts as 0 dB.
    for (const auto& c : { Conversion { 0.0, 1.0 }, Conversion { 20.0, 0.1 }, Conversion { 60.0, 0.001 }, Conversion { -5.0, 1.0 } })
        EXPECT_NEAR(SaturationProc::floorGain(c.dB), c.expected, c.expected * 1e-5) << "floor " << c.dB;

    // At 100 dB the gain drops to exactly 0 instead of the 1e-5 that 10^(-dB / 20) would give. An
    // expected 0 makes the tolerance 0 too, so those rows demand equality.
    for (const auto& c : { Conversion { 0.001, 0.99988 }, Conversion { 99.999, 1.0e-5 }, Conversion { 100.0, 0.0 }, Conversion { 500.0, 0.0 } })
        EXPECT_NEAR(SaturationProc::kneeGain(c.dB), c.expected, 2e-4 * c.expected) << "knee " << c.dB;
    EXPECT_EQ(SaturationProc::kneeGain(100.0), 0.0);

    // Not a number goes to the bottom of each range.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(SaturationProc::driveGain(nan), SaturationProc::driveGain(-20.0));
    EXPECT_EQ(SaturationProc::floorGain(nan), 1.0);
}

TEST(Saturation, LinkedFloorsAndKneesFollowThePositiveSide)
{
    SaturationProc node(nullptr);
    auto& shape = node.classicShape;

    node.applyParameter(SaturationProc::floorPos, 20.0);
    EXPECT_NEAR(shape.getFloorPos(), 0.1, 1e-6);
    EXPECT_EQ(shape.getFloorNeg(), shape.getFloorPos());
    node.applyParameter(SaturationProc::floorNeg, 40.0); // linked: ignored
    EXPECT_EQ(shape.getFloorNeg(), shape.getFloorPos());

    node.applyParameter(SaturationProc::kneePos, 100.0);
    EXPECT_EQ(shape.getKneePos(), 0.0);
    EXPECT_EQ(shape.getKneeNeg(), 0.0);

    // Both links are on in a new node. Once they are off, the negative settings reach the shape
    // and the positive side keeps its values.
    node.setFloorLink(false);
    node.setKneeLink(false);
    node.applyParameter(SaturationProc::floorNeg, 40.0);
    node.applyParameter(SaturationProc::kneeNeg, 6.0);
    EXPECT_NEAR(shape.getFloorNeg(), 0.01, 1e-7);
    EXPECT_NEAR(shape.getFloorPos(), 0.1, 1e-6);
    EXPECT_NEAR(shape.getKneeNeg(), 0.501, 1e-3);
    EXPECT_EQ(shape.getKneePos(), 0.0);

    // The drive goes to the shape and to the dry copy's gain.
    node.applyParameter(SaturationProc::drive, 20.0);
    EXPECT_NEAR(shape.inputGain, 10.000005, 1e-5);
    EXPECT_EQ(node.chain.passthroughShape.inputGain, shape.inputGain);
}

TEST(Saturation, AnUnchangedValueLeavesTheShapeClean)
{
    SaturationProc node(nullptr);
    auto& shape = node.classicShape;
    node.applyParameter(SaturationProc::drive, 6.0);
    // Cleared by hand so that the flag shows only what the next call does.
    shape.dirty = false;
    node.applyParameter(SaturationProc::drive, 6.0);
    EXPECT_FALSE(shape.dirty);
    node.applyParameter(SaturationProc::drive, 6.5);
    EXPECT_TRUE(shape.dirty);
}

// A node without a graph switches type at once, while a graph node keeps its old shape until
// prepareToPlay; settings applied in between go to that old shape.
TEST(Saturation, TypeChangeWaitsForPrepareOnAGraphNode)
{
    SaturationProc privateNode(nullptr);
    privateNode.setType(SaturationProc::clip);
    EXPECT_EQ(privateNode.getActiveType(), SaturationProc::clip);

    AudioProcessorGraphTS graph(nullptr, 44100.0);
    SaturationProc node(&graph);
    node.setType(SaturationProc::tape);
    EXPECT_EQ(node.getActiveType(), SaturationProc::classic);
    node.applyParameter(SaturationProc::drive, 12.0); // reaches the active (classic) shape only
    EXPECT_EQ(node.tapeShape.inputGain, 1.0);
    node.prepareToPlay(44100.0, 64);
    EXPECT_EQ(node.getActiveType(), SaturationProc::tape);
}

// A modulation signal of 1.0 adds 40 dB: with a drive of 30 dB it reaches the 60 dB clamp.
TEST(Saturation, DriveModulationIsClampedAtTheTopOfTheRange)
{
    SaturationProc node(nullptr);
    for (int ch = 0; ch < 7; ++ch)
        node.markInputPinPending(ch);
    node.markOutputPinPending(0);
    node.commitPendingPins();
    node.setParameter(SaturationProc::drive, 30.0);
    node.prepareToPlay(44100.0, 64);
    juce::AudioBuffer<double> buf(7, 64);
    buf.clear();
    // Channel 2 carries the drive modulation: 30 + 40 = 70 dB, held at 60, a gain of about 1000.
    for (int i = 0; i < 64; ++i)
        buf.setSample(2, i, 1.0);
    juce::MidiBuffer midi;
    node.processBlock(buf, midi);
    EXPECT_NEAR(node.classicShape.inputGain, 1000.0002, 1e-3);
}

} // namespace
