#pragma once

#include "dvfx/core/ParameterRange.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace dvfx
{

class PluginProcessor;

// One entry of the processor's host-parameter table. Bound to one property of the data tree and
// one range. A host change is taken over where it enters: the value is mapped to the range (a
// choice or on/off value between steps becomes the step it shows), the parameter's host action
// passes it on to the nodes at once on the calling thread, and the processor queues it for the
// tree, which learns of it later. A change of the property in the tree is reported to the host;
// nothing a host sets is ever reported back. Unbound (named after its placeholder, linear 0..1)
// it ignores the host, and so does a parameter bound to an invalid node (a feature position with
// nothing to act on): it keeps the value it holds.
class HostParam : public juce::AudioProcessorParameter, public juce::ValueTree::Listener
{
public:
    explicit HostParam(const juce::String& placeholderName);
    ~HostParam() override;

    // Binds the parameter; `range` is not owned and must outlive it. Binding again to the property
    // it already mirrors (same node, property and range) keeps the value it holds, so that a host
    // change still waiting for the tree is not replaced by the older tree value; names, index and
    // default are taken over.
    void attach(PluginProcessor* owner, const juce::ValueTree& node, const juce::Identifier& property,
                const ParameterRange* range, const juce::String& name, const juce::String& shortName, int index,
                float defaultValue);

    // What a host change does to the sound: called on the thread that makes the change (often the
    // audio thread), before the next block, with the new plain value. It must only store values
    // the audio thread reads (node parameters, atomics, routing requests): no lock, no allocation.
    // Set once while the processor is being built, before any host can call.
    void setHostAction(std::function<void(double)> action) { hostAction = std::move(action); }

    // The host's view: normalised values, always inside 0..1.
    float getValue() const override;
    void setValue(float normalisedValue) override;
    float getDefaultValue() const override;
    juce::String getName(int maximumStringLength) const override;
    juce::String getLabel() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText(float normalisedValue, int maximumStringLength) const override;
    float getValueForText(const juce::String& text) const override;
    bool isOrientationInverted() const override { return false; }
    bool isAutomatable() const override { return true; }
    bool isMetaParameter() const override { return true; }
    Category getCategory() const override { return genericParameter; }

    void valueTreePropertyChanged(juce::ValueTree& node, const juce::Identifier& changedProperty) override;

    bool isBound() const noexcept { return owner != nullptr; }
    float getPlainValue() const noexcept { return value.load(std::memory_order_relaxed); }
    float getPlainDefaultValue() const noexcept { return defaultValue; }
    const ParameterRange& getRange() const noexcept { return *range.load(std::memory_order_acquire); }
    const juce::ValueTree& getTree() const noexcept { return tree; }
    const juce::Identifier& getProperty() const noexcept { return property; }
    int getIndex() const noexcept { return index; }
    const juce::String& getShortName() const noexcept { return shortName; }

    // Applies the last host change to the tree: writes the stored plain value into the bound
    // property, without undo and without reporting that write back to the host (nothing is
    // written when the node is invalid). Used by the processor when it applies queued host changes.
    void applyHostChange();

    // After applyHostChange, outside the scope in which the tree's callbacks skip what a host change
    // has already asked for: a host change made while the tree's callbacks passed the written value
    // to the nodes may have reached them before that older value did. The nodes get the newest
    // value again, until it stays what they were given last.
    void catchUpWithHost();

    // Drops a host change the tree has not received: the parameter takes the tree's value again and
    // passes it to the nodes. Used by a restore, which wins over changes made before it.
    void revertToTree();

    // Passes the value held to the nodes (the host action), when there is one.
    void applyToNodes() const;

    // Limits a normalised value to what a host may be shown: 0..1, and 0 for NaN.
    static float toHostRange(float normalised) noexcept;

private:
    std::atomic<float> value { 0.0f };
    std::atomic<bool> hasNode { false };    // the bound node is valid
    float defaultValue = 0.0f;
    std::atomic<bool> updatingTree { false };
    // What applyHostChange wrote into the tree and the tree's callbacks passed on (tree's thread).
    float writtenToTree = 0.0f;
    bool treeWritten = false;
    PluginProcessor* owner = nullptr;
    juce::ValueTree tree;
    juce::Identifier property;
    juce::String name;
    juce::String shortName;
    int index = -1;
    // Read by host calls on any thread while a rebinding on the tree's thread may swap it.
    std::atomic<const ParameterRange*> range { nullptr };
    ParameterRange defaultRange;
    std::function<void(double)> hostAction;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HostParam)
};

} // namespace dvfx
