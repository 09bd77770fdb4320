/*
 * Checks the state of a graph node that belongs to no graph, the masks that track its connected
 * channels, and the helper that wraps raw channel pointers in a buffer. Pins are first marked as
 * pending and become active when commitPendingPins runs, so the mask tests look on both sides of
 * that call.
 */
#include "dvfx/core/NodeProc.h"

#include <gtest/gtest.h>

TEST(NodeProcTest, NewNodeIsDetachedWithItsChannelLayout)
{
    struct Case
    {
        int ins, outs;
        int expectedIns, expectedOuts;
    };
    // Zero inputs are raised to one, while zero outputs stay zero.
    const Case cases[] = { { 2, 1, 2, 1 }, { 3, 2, 3, 2 }, { 0, 2, 1, 2 }, { 4, 0, 4, 0 } };
    for (const auto& c : cases)
    {
        dvfx::NodeProc node(nullptr, c.ins, c.outs);
        EXPECT_EQ(node.getTotalNumInputChannels(), c.expectedIns);
        EXPECT_EQ(node.getTotalNumOutputChannels(), c.expectedOuts);
        EXPECT_EQ(node.getNodeId(), -1);
        EXPECT_EQ(node.getGraph(), nullptr);
        EXPECT_EQ(node.getActiveInputPins(), 0u);
        EXPECT_EQ(node.getActiveOutputPins(), 0u);
        EXPECT_EQ(node.getNumConnectedInputs(), 0);
        EXPECT_EQ(node.getNumConnectedOutputs(), 0);
        EXPECT_EQ(node.getName(), "NodeProc");
        EXPECT_FALSE(node.acceptsMidi());
        EXPECT_FALSE(node.producesMidi());
        EXPECT_FALSE(node.hasEditor());
        EXPECT_EQ(node.getNumPrograms(), 0);
        EXPECT_TRUE(node.supportsDoublePrecisionProcessing());
        EXPECT_TRUE(node.isReadyForRemoval());
    }
}

TEST(NodeProcTest, PinsOutsideTheNodeOrBeyondThirtyTwoHaveNoBit)
{
    dvfx::NodeProc node(nullptr, 40, 2);
    // Channels 32 and 39 exist among the 40 inputs but have no place in a 32-bit mask; -1 and 4096
    // lie outside the node.
    for (const int ch : { -1, 0, 5, 31, 32, 39, 4096 })
        node.markInputPinPending(ch);
    // Marking channel 1 twice counts once, and channel 2 is past the two outputs.
    for (const int ch : { 1, 1, 2 })
        node.markOutputPinPending(ch);
    EXPECT_EQ(node.getPendingInputPins(), (1u << 0) | (1u << 5) | (1u << 31));
    EXPECT_EQ(node.getNumConnectedInputs(), 3);
    EXPECT_EQ(node.getPendingOutputPins(), 1u << 1);
    EXPECT_EQ(node.getNumConnectedOutputs(), 1);
    EXPECT_FALSE(node.isInputPinActive(5));
    node.commitPendingPins();
    EXPECT_TRUE(node.isInputPinActive(5));
    EXPECT_FALSE(node.isInputPinActive(32));
}

TEST(NodeProcTest, ReferToChannelsMakesASegmentView)
{
    juce::AudioBuffer<double> block(2, 100);
    block.clear();
    juce::AudioBuffer<double> view;
    double* pointers[2] = { block.getWritePointer(0) + 30, block.getWritePointer(1) + 30 };
    dvfx::referToChannels(view, pointers, 2, 10);
    EXPECT_EQ(view.getNumChannels(), 2);
    EXPECT_EQ(view.getNumSamples(), 10);
    // The source block was cleared, but the view must not claim to be, since JUCE skips work on
    // buffers flagged as clear.
    EXPECT_FALSE(view.hasBeenCleared());
    view.setSample(1, 0, 0.5);
    EXPECT_EQ(block.getSample(1, 30), 0.5);

    dvfx::referToChannels(view, pointers, 1, 5);
    EXPECT_EQ(view.getNumChannels(), 1);
    EXPECT_EQ(view.getNumSamples(), 5);
}
