#pragma once

#include "dvfx/core/AudioProcessorGraphTS.h"
#include "dvfx/core/DataTree.h"
#include "dvfx/core/PluginProcessor.h"
#include "product/processor/HarmonicController.h"
#include "product/processor/RoutingInputs.h"
#include "product/processor/SaturationController.h"
#include "product/processor/StepsController.h"
#include "product/processor/TubeController.h"
#include "product/processor/WavefoldController.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace dvfx
{
class AudioGainProc;
class CableGainProc;
class DCKillerProc;
class EnvFollowerProc;
class FilterProc;
class FrequencyAnalyzerProc;
class HarmonicProc;
class KnobProc;
class LfoProc;
class MidiProc;
class NLPassthroughMixerProc;
class PhaseCompensationProc;
class SaturationProc;
class SignalDisplayProc;
class StepsProc;
class TubeProc;
class WavefoldProc;
class WavelengthDetectProc;
class fenwarpFilterFactory;
class DynamicsController;
class FilterController;
class FrequencyAnalyzerController;
class KnobController;
class LFOController;
class OscilloscopeController;
} // namespace dvfx

// The product's plug-in processor. It builds the processing graph under fixed node ids, publishes
// the host parameters, routes the graph for the current state and runs it for every audio block.
//
// Node ids (the one table of the system; modulation rules name endpoints as id * 256 + channel):
//   1 audio input, 2 audio output, 3 MIDI input;
//   100 tube, 101 saturation, 102 steps, 103 harmonic, 104 wavefold (inputs 0-1 audio, rest modulation);
//   110, 111 LFO A, B; 120, 121 envelope followers A, B; 125 macro knobs;
//   130 input gain, 131 output gain, 132 DC kill, 135 dry/wet mixer, 136 dry-path phase compensation,
//   137, 138 junctions feeding the followers' detectors;
//   200-202 filter bands A-C, 210-212 their second instances;
//   240 oscilloscope capture, 248 period detector, 250-253 analyzer taps (pre, post, follower A, B);
//   275 MIDI controllers; 300-315 gains of the modulation rules 0-15.
class FenwarpAudioProcessor : public dvfx::PluginProcessor
{
public:
    static constexpr int numHostParams = 112;
    static constexpr int numCableNodes = 16;
    // Connections reserved in the graph: well above the largest routing the state can ask for
    // (fewer than a hundred with every band, tap, sidechain, listening and all sixteen rules).
    static constexpr int maxConnections = 512;

    enum NodeId : uint32_t
    {
        tubeId = 100, saturationId = 101, stepsId = 102, harmonicId = 103, wavefoldId = 104,
        lfoAId = 110, lfoBId = 111, followerAId = 120, followerBId = 121, knobsId = 125,
        inputGainId = 130, outputGainId = 131, dcKillerId = 132, mixerId = 135, dryPhaseId = 136,
        detectorAId = 137, detectorBId = 138,
        bandAId = 200, secondBandAId = 210,
        scopeId = 240, periodDetectorId = 248, analyzerPreId = 250, analyzerPostId = 251,
        analyzerFollowerAId = 252, analyzerFollowerBId = 253,
        midiId = 275, firstCableId = 300
    };

    FenwarpAudioProcessor();
    ~FenwarpAudioProcessor() override;

    //==============================================================================================
    // juce::AudioProcessor
    void releaseResources() override {}
    bool supportsDoublePrecisionProcessing() const override { return true; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    double getTailLengthSeconds() const override { return 0.1; }

    //==============================================================================================
    // Hooks of the processor base.
    void prepareProcessing(double sampleRate, int blockSize) override;
    void processDouble(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processFloat(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool processFloatSanitising(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, float limit) override;
    void reprepareIfIdle() override;
    void receiveMidiWhileDry(const juce::MidiBuffer& midi) override;
    bool isProcessingStable() override;
    int getProcessingLatency() const override;
    void periodicUpdate() override;
    bool isStateCompatible(const juce::ValueTree& stored) override;
    // State hooks (FenwarpAudioProcessorState.cpp).
    void prepareStateForSaving(juce::ValueTree& state) override;
    void afterStateMerged(juce::ValueTree& merged) override;
    void afterStateRestored() override;
    void handleGuiEvent(juce::ValueTree& event) override;
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded(juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved(juce::ValueTree& parent, juce::ValueTree& child, int formerIndex) override;

    //==============================================================================================
    // Routing: one full rebuild of the graph's connections from the latest captured state. Called
    // by the construction, the preparation, the audio thread for a plain rebuild (it never reads
    // the tree, and within the reserved connections it allocates nothing) and the clean switch
    // (the timer pass in real time, the rendering thread offline).
    void updateRouting();

    // Marks the routing for a rebuild, after capturing the state it needs from the tree (on the
    // thread that changes the tree: the message thread, a host's state call, the rendering thread
    // in offline rendering). With cleanSwitch the rebuild happens inside a forced-bypass fade.
    void requestRouting(bool cleanSwitch);

    // Asks for a clean switch without reading the tree: the inputs it changes (shaper type,
    // quality, phases, band positions, engine stages) are values the rebuild reads directly. Any
    // thread, including the audio thread (a host change): atomics only. A request raised by the
    // tree callbacks of a host change that has already asked for it is not raised again.
    void requestCleanSwitch() noexcept;
    bool isRoutingDirty() const noexcept;
    bool isCleanSwitchPending() const noexcept;

    // Whether a modulation rule may connect these endpoints (node id * 256 + channel): sources are
    // the outputs of the modulation sources, targets the modulation inputs of the nodes.
    static bool isModulationSource(int endpoint) noexcept;
    static bool isModulationTarget(int endpoint) noexcept;

    // The filter node of the band a "filter" tree describes (its position among its parent's
    // children), or null.
    dvfx::FilterProc* getFilterProcForTree(const juce::ValueTree& tree) const;

    AudioProcessorGraphTS& getGraph() noexcept { return *graph; }
    // The engine controllers; their nodes are the live engine nodes, which the editor's curve views
    // read (single values, without a lock) on the message thread.
    dvfx::HarmonicController& getHarmonicController() noexcept { return *harmonicController; }
    dvfx::TubeController& getTubeController() noexcept { return *tubeController; }
    dvfx::SaturationController& getSaturationController() noexcept { return *saturationController; }
    dvfx::StepsController& getStepsController() noexcept { return *stepsController; }
    dvfx::WavefoldController& getWavefoldController() noexcept { return *wavefoldController; }
    dvfx::FilterController& getFilterController() noexcept { return *filterController; }
    dvfx::OscilloscopeController& getOscilloscopeController() noexcept { return *oscilloscopeController; }
    dvfx::FrequencyAnalyzerController& getAnalyzerController() noexcept { return *analyzerController; }
    dvfx::DynamicsController& getDynamicsController(int follower) noexcept { return *dynamicsControllers[(size_t) follower]; }
    double getProcessedTime() const noexcept { return processedTime.load(std::memory_order_relaxed); }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }

    // Level in dB of a peak as the meters publish it (-1000 for silence).
    static double peakToMeterDb(double peak) noexcept;

    // The play-head query of one sub-block: the host's position shifted to the sub-block's start.
    // False (info at JUCE's defaults) without a play head or position.
    static bool getSubBlockPosition(int offsetSamples, juce::AudioProcessor& processor,
                                    juce::AudioPlayHead::CurrentPositionInfo& info);

private:
    void setupData();
    void createNodes(double sampleRate);
    template <typename Node>
    Node* addNodeUnder(uint32_t id, Node* node);

    // Calls f(node, type) for each of the five engine nodes, type being the engine's entry in the
    // shaper type choice.
    template <typename F>
    void forEachEngine(F&& f)
    {
        f(*harmonicNode, 0);
        f(*tubeNode, 1);
        f(*saturationNode, 2);
        f(*stepsNode, 3);
        f(*wavefoldNode, 4);
    }

    void captureRoutingInputs();
    void rebuildRouting();
    // The block path of both precisions: routing and latency upkeep, the transport, the graph.
    // With sampleLimit > 0 (single precision) the graph sanitises the block on the way; true when
    // it did (it rendered the block).
    template <typename Sample>
    bool processWithGraph(juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi, float sampleLimit = 0.0f);
    template <typename Sample>
    bool runGraph(juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi, bool hasPosition, float sampleLimit);
    // The clean switch proper: routing rebuild and graph re-preparation while the output is held
    // on the dry path (under a claim of the dry hold and of the graph's rebuild). On the audio
    // thread (mayAllocate false) it runs within the room the graph has reserved. When a claim
    // fails, or the room does not suffice, nothing changes: the routing stays dirty, and the next
    // chance (the next block, or the timer pass) tries again. With waitForRebuild (the audio
    // thread offline) a rebuild another thread runs is waited for instead.
    void switchWhileDry(bool mayAllocate, bool waitForRebuild = false);
    bool isHeldOnDryPath() noexcept;
    // What the global properties do to nodes and routing: real-time safe, called by the tree
    // callbacks and, for a host change, as the parameters' host actions.
    void setShaperType(double value) noexcept;
    void setRenderQuality(double value) noexcept;
    void setInputGain(double db) noexcept;
    void setOutputGain(double db) noexcept;
    void setInputPhase(double value) noexcept;
    void setOutputPhase(double value) noexcept;
    void updateMixer() noexcept;
    void updateDcKiller(double value) noexcept;
    // Takes the graph's latency over for the block path (the dry path's delay) and, with report,
    // tells the host (not from a real-time block).
    void syncLatency(bool report);
    // The routing rebuild of a plain request on the audio thread, with its render sequence when
    // the graph's room allows; otherwise the timer pass completes the sequence.
    void rebuildRoutingNow();

    // Routing bookkeeping of one rebuild: node-level edges for the cycle check.
    bool connect(uint32_t source, int sourceChannel, uint32_t dest, int destChannel);
    bool reaches(uint32_t from, uint32_t to) const noexcept;

    //==============================================================================================
    int preparedBlockSize = 512;

    // Routing requests are counted; a rebuild records the counts it has served, so a request
    // raised while a rebuild runs is never lost. The clean-switch count is raised first (release),
    // the plain count after it; readers load the plain count first (acquire).
    std::atomic<uint32_t> routingRequests { 0 };
    std::atomic<uint32_t> cleanSwitchRequests { 0 };
    std::atomic<uint32_t> routingServed { 0 };
    std::atomic<uint32_t> cleanSwitchServed { 0 };
    dvfx::LatestValue<dvfx::RoutingInputs> routingInputs;

    // Routing inputs and node values that host changes set directly (any thread).
    std::atomic<int> shaperTypeInput { 0 };
    std::atomic<int> renderQualityInput { 1 };
    std::atomic<bool> inputPhaseInverted { false };
    std::atomic<bool> outputPhaseInverted { false };
    std::atomic<double> inputGainDb { 0.0 };
    std::atomic<double> outputGainDb { 0.0 };
    std::atomic<double> mixPercent { 100.0 };
    std::atomic<bool> soloDirect { false };
    std::atomic<bool> soloShaped { false };

    std::atomic<double> processedTime { 0.0 };
    std::atomic<int> processingLatency { 0 };
    juce::AudioBuffer<double> workBuffer;
    juce::AudioPlayHead::CurrentPositionInfo position;

    std::unique_ptr<AudioProcessorGraphTS> graph;
    dvfx::DataTree paramsData;
    dvfx::DataTree shaperMinMaxData;

    // The engine controllers bind the engine trees and host parameters 11 to 64 to the engine
    // nodes. Declared after the graph, so they are gone before the nodes they point to.
    std::unique_ptr<dvfx::StepsController> stepsController;
    std::unique_ptr<dvfx::SaturationController> saturationController;
    std::unique_ptr<dvfx::HarmonicController> harmonicController;
    std::unique_ptr<dvfx::WavefoldController> wavefoldController;
    std::unique_ptr<dvfx::TubeController> tubeController;

    // Controllers of the modulation sources, filter bands and displays (they refer to graph nodes
    // and are destroyed before the graph).
    std::unique_ptr<dvfx::KnobController> knobController;
    std::array<std::unique_ptr<dvfx::DynamicsController>, 2> dynamicsControllers;
    std::array<std::unique_ptr<dvfx::LFOController>, 2> lfoControllers;
    std::unique_ptr<dvfx::FrequencyAnalyzerController> analyzerController;
    std::unique_ptr<dvfx::OscilloscopeController> oscilloscopeController;
    std::unique_ptr<dvfx::FilterController> filterController;

    dvfx::TubeProc* tubeNode = nullptr;
    dvfx::SaturationProc* saturationNode = nullptr;
    dvfx::StepsProc* stepsNode = nullptr;
    dvfx::HarmonicProc* harmonicNode = nullptr;
    dvfx::WavefoldProc* wavefoldNode = nullptr;
    std::array<dvfx::LfoProc*, 2> lfoNodes {};
    std::array<dvfx::EnvFollowerProc*, 2> followerNodes {};
    dvfx::KnobProc* knobNode = nullptr;
    dvfx::AudioGainProc* inputGainNode = nullptr;
    dvfx::AudioGainProc* outputGainNode = nullptr;
    dvfx::DCKillerProc* dcKillerNode = nullptr;
    dvfx::MidiProc* midiNode = nullptr;
    dvfx::NLPassthroughMixerProc* mixerNode = nullptr;
    dvfx::PhaseCompensationProc* dryPhaseNode = nullptr;
    std::array<dvfx::NodeProc*, 2> dynamicsInputNodes {};
    std::array<dvfx::FilterProc*, 3> bandNodes {};
    std::array<dvfx::FilterProc*, 3> secondBandNodes {};
    dvfx::SignalDisplayProc* scopeNode = nullptr;
    dvfx::WavelengthDetectProc* periodNode = nullptr;
    std::array<dvfx::FrequencyAnalyzerProc*, 4> analyzerNodes {};

    std::unique_ptr<dvfx::fenwarpFilterFactory> filterFactory;
    dvfx::DataTree cableListData;
    std::vector<dvfx::CableGainProc*> cableGainNodes;
    juce::CachedValue<int> currentShaperType;

    // Edges made by the running rebuild (node ids), for the cycle check of modulation rules.
    static constexpr int maxEdges = 1024;
    std::array<std::pair<uint16_t, uint16_t>, maxEdges> edges {};
    int numEdges = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FenwarpAudioProcessor)
};
