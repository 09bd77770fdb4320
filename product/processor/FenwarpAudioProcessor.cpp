#include "product/processor/FenwarpAudioProcessor.h"

#include "dvfx/core/GainNodes.h"
#include "dvfx/core/GlobalSettings.h"
#include "dvfx/core/HostParam.h"
#include "dvfx/core/StateTree.h"
#include "dvfx/dsp/DCKiller.h"
#include "dvfx/dsp/EnvelopeFollower.h"
#include "dvfx/dsp/FilterFactory.h"
#include "dvfx/dsp/FilterProc.h"
#include "dvfx/dsp/FrequencyAnalyzerProc.h"
#include "dvfx/dsp/Lfo.h"
#include "dvfx/dsp/MacroKnob.h"
#include "dvfx/dsp/MidiProc.h"
#include "dvfx/dsp/PhaseCompensation.h"
#include "dvfx/dsp/SignalDisplayProc.h"
#include "dvfx/dsp/WavelengthDetectProc.h"
#include "dvfx/gui/ScalablePluginEditor.h"
#include "dvfx/shapers/HarmonicProc.h"
#include "dvfx/shapers/NLPassthroughMixer.h"
#include "dvfx/shapers/Saturation.h"
#include "dvfx/shapers/StepsProc.h"
#include "dvfx/shapers/TubeProc.h"
#include "dvfx/shapers/WavefoldProc.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"
#include "product/editor/fenwarpGUI.h"
#include "product/processor/DynamicsController.h"
#include "product/processor/FilterController.h"
#include "product/processor/FrequencyAnalyzerController.h"
#include "product/processor/KnobController.h"
#include "product/processor/LFOController.h"
#include "product/processor/OscilloscopeController.h"

#include <cmath>

namespace ids = dvfx::ids;

namespace
{
// A number read from the tree for a node: NaN and infinities fall back to the given value.
double finiteOr(const juce::var& value, double fallback)
{
    const double d = (double) value;
    return std::isfinite(d) ? d : fallback;
}
} // namespace

FenwarpAudioProcessor::FenwarpAudioProcessor()
    : dvfx::PluginProcessor(numHostParams)
{
    saveStateAsXml = true;
    getUndoManager().setMaxNumberOfStoredUnits(100000000, 1000);

    const double rate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    tubeController = std::make_unique<dvfx::TubeController>();
    wavefoldController = std::make_unique<dvfx::WavefoldController>();
    harmonicController = std::make_unique<dvfx::HarmonicController>();
    saturationController = std::make_unique<dvfx::SaturationController>();
    stepsController = std::make_unique<dvfx::StepsController>();
    knobController = std::make_unique<dvfx::KnobController>();
    for (size_t i = 0; i < 2; ++i)
    {
        dynamicsControllers[i] = std::make_unique<dvfx::DynamicsController>();
        lfoControllers[i] = std::make_unique<dvfx::LFOController>();
    }
    filterController = std::make_unique<dvfx::FilterController>();
    analyzerController = std::make_unique<dvfx::FrequencyAnalyzerController>();
    oscilloscopeController = std::make_unique<dvfx::OscilloscopeController>();
    filterFactory = std::make_unique<dvfx::fenwarpFilterFactory>();
    createNodes(rate);
    tubeController->node = tubeNode;
    wavefoldController->node = wavefoldNode;
    harmonicController->node = harmonicNode;
    saturationController->node = saturationNode;
    stepsController->node = stepsNode;

    setupData();

    // Every instance's mirror of the per-user settings follows the file as it is now on disk.
    auto& settingsFile = dvfx::GlobalSettings::getSettingsFile();
    settingsFile.reload();
    settingsFile.sendSynchronousChangeMessage();

    loadInitialState();
    currentShaperType.referTo(getParams(), ids::shapertype, nullptr, 0);

    captureRoutingInputs();
    rebuildRouting();
}

FenwarpAudioProcessor::~FenwarpAudioProcessor()
{
    // The timer pass reaches the controllers and the graph's nodes: it ends before any of them goes.
    stopTimerPass();
    // Host actions reach nodes and controllers that go before the parameters do.
    for (int i = 0; i < getNumHostParams(); ++i)
        if (auto* param = getHostParam(i))
            param->setHostAction({});

    // The node pointers die with the graph; nothing may reach them from a late callback.
    cableListData.onAnyPropertyChange = nullptr;
    cableListData.onChildAdded = nullptr;
    cableListData.onChildRemoved = nullptr;
}

//==================================================================================================
// Nodes

template <typename Node>
Node* FenwarpAudioProcessor::addNodeUnder(uint32_t id, Node* node)
{
    node->setProcessingPrecision(juce::AudioProcessor::doublePrecision);
    graph->addNode(node, id);
    return node;
}

void FenwarpAudioProcessor::createNodes(double sampleRate)
{
    using namespace dvfx;

    graph = std::make_unique<AudioProcessorGraphTS>(this, sampleRate);
    graph->setProcessingPrecision(doublePrecision);
    // Room for the largest routing, so that rebuilds on the audio thread never grow the list.
    graph->reserveConnections(maxConnections);
    auto* g = graph.get();

    inputGainNode = addNodeUnder(inputGainId, new AudioGainProc(g));
    outputGainNode = addNodeUnder(outputGainId, new AudioGainProc(g));
    dcKillerNode = addNodeUnder(dcKillerId, new DCKillerProc(g));
    midiNode = addNodeUnder(midiId, new MidiProc(g));
    mixerNode = addNodeUnder(mixerId, new NLPassthroughMixerProc(g));
    dryPhaseNode = addNodeUnder(dryPhaseId, new PhaseCompensationProc(g));
    dryPhaseNode->setup(0, 0);
    mixerNode->setDirectCompensation(dryPhaseNode);
    dynamicsInputNodes[0] = addNodeUnder(detectorAId, new JunctionProc(g, 2, 2));
    dynamicsInputNodes[1] = addNodeUnder(detectorBId, new JunctionProc(g, 2, 2));
    tubeNode = addNodeUnder(tubeId, new TubeProc(g));
    saturationNode = addNodeUnder(saturationId, new SaturationProc(g));
    stepsNode = addNodeUnder(stepsId, new StepsProc(g));
    for (int i = 0; i < 2; ++i)
    {
        lfoNodes[(size_t) i] = addNodeUnder(lfoAId + (uint32_t) i, new LfoProc(g));
        followerNodes[(size_t) i] = addNodeUnder(followerAId + (uint32_t) i, new EnvFollowerProc(g));
    }
    harmonicNode = addNodeUnder(harmonicId, new HarmonicProc(g));
    wavefoldNode = addNodeUnder(wavefoldId, new WavefoldProc(g));
    knobNode = addNodeUnder(knobsId, new KnobProc(g));
    knobController->node = knobNode;
    for (size_t i = 0; i < 2; ++i)
    {
        lfoControllers[i]->node = lfoNodes[i];
        dynamicsControllers[i]->node = followerNodes[i];
    }

    for (int b = 0; b < 3; ++b)
    {
        for (auto* slot : { &bandNodes[(size_t) b], &secondBandNodes[(size_t) b] })
        {
            auto* filter = new FilterProc(g);
            filter->setFactory(filterFactory.get());
            *slot = filter;
        }
        addNodeUnder(bandAId + (uint32_t) b, bandNodes[(size_t) b]);
        addNodeUnder(secondBandAId + (uint32_t) b, secondBandNodes[(size_t) b]);
        filterController->nodes[(size_t) b] = bandNodes[(size_t) b];
        filterController->nodes[(size_t) b + 3] = secondBandNodes[(size_t) b];
    }
    filterController->processor = this;
    filterController->factory = filterFactory.get();

    // The display nodes hold their captures and spectra only while an editor shows them (their
    // controllers' read-outs hand them memory), so an instance without an editor stays small.
    scopeNode = addNodeUnder(scopeId, new SignalDisplayProc(g));
    scopeNode->setMemoryOnDemand(true);
    periodNode = addNodeUnder(periodDetectorId, new WavelengthDetectProc(g));
    for (int a = 0; a < 4; ++a)
    {
        analyzerNodes[(size_t) a] = addNodeUnder(analyzerPreId + (uint32_t) a, new FrequencyAnalyzerProc(g));
        analyzerNodes[(size_t) a]->setMemoryOnDemand(true);
    }
    analyzerController->analyzers = analyzerNodes;
    oscilloscopeController->captureNode = scopeNode;
    oscilloscopeController->periodDetector = periodNode;

    cableGainNodes.reserve(numCableNodes);
    for (int n = 0; n < numCableNodes; ++n)
    {
        auto* cable = new CableGainProc(g);
        cableGainNodes.push_back(cable);
        addNodeUnder(firstCableId + (uint32_t) n, cable);
    }
}

//==================================================================================================
// Data

void FenwarpAudioProcessor::setupData()
{
    using namespace dvfx;

    auto& global = getGlobalParams();
    const auto setMissing = [](juce::ValueTree& tree, const juce::Identifier& key, const juce::var& value) {
        if (! tree.hasProperty(key))
            tree.setProperty(key, value, nullptr);
    };
    setMissing(global, ids::midich, 0);
    setMissing(global, ids::cycleallpresets, false);
    setMissing(global, ids::hosttimesync, true);

    paramsData.setTree(getParams(), nullptr);
    auto& p = paramsData;
    auto& root = getPluginData();
    const auto clean = [this](const juce::var&) { requestRouting(true); };

    p[ids::progname] = "Init";
    p[ids::presetdesc] = "Click to edit this preset description.";
    p[ids::bypass] = false;
    addHostParam(getParams(), ids::bypass, &pr::onOff, "Bypass", "Bypass", 0);
    p[ids::timestamp] = 0.0;

    // Each global property has one function that brings nodes and routing up to date: the tree
    // callback calls it, and so does the host action of its parameter, at once, for a host change.
    const auto bind = [this](const juce::Identifier& property, const dvfx::ParameterRange* range, const char* name,
                             const char* shortName, int index, std::function<void(double)> apply) {
        if (auto* param = addHostParam(getParams(), property, range, name, shortName, index))
            param->setHostAction(apply);
        paramsData.setPropertyCallback(property, [apply](const juce::var& v) { apply((double) v); });
        apply((double) getParams().getProperty(property));
    };
    p[ids::shapertype] = 0;
    bind(ids::shapertype, &pr::shaperType, "Shaper Type", "ShaprTyp", 1, [this](double v) { setShaperType(v); });
    p[ids::renderquality] = 1;
    bind(ids::renderquality, &pr::quality, "Quality", "Quality", 2, [this](double v) { setRenderQuality(v); });
    p[ids::inputgain] = 0.0;
    bind(ids::inputgain, &pr::gain, "Input Gain", "InGain", 3, [this](double v) { setInputGain(v); });
    p[ids::inputphase] = false;
    bind(ids::inputphase, &pr::phase, "Input Phase", "InPhase", 4, [this](double v) { setInputPhase(v); });
    p[ids::outputgain] = 0.0;
    bind(ids::outputgain, &pr::gain, "OutputGain", "OutGain", 9, [this](double v) { setOutputGain(v); });
    p[ids::outputphase] = false;
    bind(ids::outputphase, &pr::phase, "Output Phase", "OutPhase", 10, [this](double v) { setOutputPhase(v); });

    p[ids::drywetmix] = 100.0;
    // Each of the three stores only its own value (another may change at the same time on
    // another thread), then the mixer takes all three.
    bind(ids::drywetmix, &pr::percent, "Dry Wet Mix", "DryWet", 6, [this](double v) {
        mixPercent.store(std::isfinite(v) ? v : 100.0);
        updateMixer();
    });
    p[ids::solodirect] = false;
    bind(ids::solodirect, &pr::onOff, "Solo Direct", "SoloDir", 7, [this](double v) {
        soloDirect.store(v != 0.0);
        updateMixer();
    });
    p[ids::soloshaped] = false;
    bind(ids::soloshaped, &pr::onOff, "Solo Shaped", "SoloShp", 8, [this](double v) {
        soloShaped.store(v != 0.0);
        updateMixer();
    });

    p[ids::deltamode] = false;
    p.addPropertyCallback(ids::deltamode, clean);
    getParams().setProperty(ids::widescopetab, 0, nullptr);
    getParams().setProperty(ids::inputmeter, -100.0, nullptr);
    getParams().setProperty(ids::outputmeter, -100.0, nullptr);
    p[ids::dckillerfreq] = 2.5;
    bind(ids::dckillerfreq, &pr::dcKillFreq, "DC Kill Freq", "DcKill", 5, [this](double v) { updateDcKiller(v); });
    getParams().setProperty(ids::visibleenvlfotab, 2, nullptr);

    shaperMinMaxData.setTree(juce::ValueTree(ids::shaperminmax), nullptr);
    shaperMinMaxData[ids::min] = 0.0;
    shaperMinMaxData[ids::max] = 0.0;
    getParams().appendChild(shaperMinMaxData.getValueTree(), nullptr);
    p.addProperty(ids::linphaseprocessing, false, clean);

    // The feature trees, in their fixed order, each filled by its controller before it joins the root.
    // Routing inputs that only the tree holds are captured by the request; the ones host
    // parameters change are read by the rebuild itself, so their requests read nothing.
    const auto plainRouting = [this] { requestRouting(false); };
    const auto cleanRouting = [this] { requestRouting(true); };
    const auto cleanSwitch = [this] { requestCleanSwitch(); };

    juce::ValueTree scope(ids::signaldisplay);
    oscilloscopeController->setupData(scope, plainRouting);
    root.appendChild(scope, nullptr);
    juce::ValueTree analyzer(ids::analyzer);
    analyzerController->setupData(analyzer, plainRouting);
    root.appendChild(analyzer, nullptr);

    juce::ValueTree lfoList(ids::lfolist);
    root.appendChild(lfoList, nullptr);
    for (int i = 0; i < 2; ++i)
    {
        juce::ValueTree lfo(ids::lfo);
        lfo.setProperty(ids::type, i == 0 ? 0 : 1, nullptr);
        lfo.setProperty(ids::freq, i == 0 ? 1.0 : 2.5, nullptr);
        lfo.setProperty(ids::amp, 100.0, nullptr);
        lfo.setProperty(ids::offset, 0.0, nullptr);
        lfo.setProperty(ids::smoothing, 0.0, nullptr);
        lfo.setProperty(ids::syncmode, 0, nullptr);
        lfoList.appendChild(lfo, nullptr);
        lfoControllers[(size_t) i]->attachToData(i, lfo, this);
    }

    juce::ValueTree knobs(ids::knobs);
    knobController->initData(knobs);
    knobController->attachToData(knobs, this);
    root.appendChild(knobs, nullptr);

    for (int f = 0; f < 2; ++f)
    {
        juce::ValueTree dynamics(f == 0 ? ids::dynamics : ids::dynamics2);
        dynamicsControllers[(size_t) f]->initData(f, dynamics, this);
        dynamicsControllers[(size_t) f]->attachToData(dynamics, cleanRouting, getParams());
        root.appendChild(dynamics, nullptr);
    }

    juce::ValueTree filters(ids::filters);
    filterController->initData(filters, this);
    filterController->attachToData(filters, cleanSwitch);
    root.appendChild(filters, nullptr);

    // The engine trees: defaults and bindings first, so each tree has reached its node when it
    // joins the state. Structural engine changes are switched inside a cross-fade.
    juce::ValueTree harmonic(ids::harmonic);
    harmonicController->initData(harmonic, this);
    harmonicController->attachToData(harmonic, cleanSwitch, {});
    root.appendChild(harmonic, nullptr);
    juce::ValueTree tube(ids::tube);
    tubeController->initData(tube);
    tubeController->attachToData(tube, this, cleanSwitch, {});
    root.appendChild(tube, nullptr);
    juce::ValueTree saturation(ids::saturation);
    saturationController->initData(saturation);
    saturationController->attachToData(saturation, this, cleanSwitch, {});
    root.appendChild(saturation, nullptr);
    juce::ValueTree steps(ids::steps);
    stepsController->initData(steps);
    stepsController->attachToData(steps, this, {});
    root.appendChild(steps, nullptr);
    juce::ValueTree wavefold(ids::wavefold);
    wavefoldController->initData(wavefold, this);
    wavefoldController->attachToData(wavefold, cleanSwitch, {});
    root.appendChild(wavefold, nullptr);

    cableListData.setTree(juce::ValueTree(ids::cablelist), &getUndoManager());
    root.appendChild(cableListData.getValueTree(), nullptr);
    cableListData.onAnyPropertyChange = [this](juce::ValueTree& tree, juce::Identifier property) {
        if (property == ids::source || property == ids::target || property == ids::enabled)
        {
            requestRouting(false);
        }
        else if (property == ids::amp && tree.hasType(ids::cable))
        {
            const int n = cableListData.getValueTree().indexOf(tree);
            if (n >= 0 && n < numCableNodes)
                cableGainNodes[(size_t) n]->setParameter(0, finiteOr(tree.getProperty(ids::amp), 0.0) * 0.01);
        }
    };
    cableListData.onChildAdded = [this](juce::ValueTree&, juce::ValueTree&) { requestRouting(false); };
    cableListData.onChildRemoved = [this](juce::ValueTree&, juce::ValueTree&, int) { requestRouting(false); };

    requestRouting(false);
}

void FenwarpAudioProcessor::setShaperType(double value) noexcept
{
    const int type = std::isfinite(value) ? (int) value : 0;
    if (shaperTypeInput.exchange(type) != type)
        requestCleanSwitch();
}

void FenwarpAudioProcessor::setRenderQuality(double value) noexcept
{
    const int quality = std::isfinite(value) ? (int) value : 0;
    if (renderQualityInput.exchange(quality) != quality)
        requestCleanSwitch();
}

void FenwarpAudioProcessor::setInputGain(double db) noexcept
{
    inputGainDb.store(std::isfinite(db) ? db : 0.0);
    inputGainNode->setParameter(0, inputGainDb.load());
}

void FenwarpAudioProcessor::setOutputGain(double db) noexcept
{
    outputGainDb.store(std::isfinite(db) ? db : 0.0);
    outputGainNode->setParameter(0, outputGainDb.load());
}

void FenwarpAudioProcessor::setInputPhase(double value) noexcept
{
    const bool inverted = value != 0.0;
    if (inputPhaseInverted.exchange(inverted) != inverted)
        requestCleanSwitch();
}

void FenwarpAudioProcessor::setOutputPhase(double value) noexcept
{
    const bool inverted = value != 0.0;
    if (outputPhaseInverted.exchange(inverted) != inverted)
        requestCleanSwitch();
}

void FenwarpAudioProcessor::updateMixer() noexcept
{
    const bool direct = soloDirect.load();
    const bool shaped = soloShaped.load();
    double mix;
    if (direct == shaped)
        mix = juce::jlimit(0.0, 1.0, mixPercent.load() * 0.01);
    else
        mix = direct ? 0.0 : 1.0;
    mixerNode->setParameter(0, mix);
}

void FenwarpAudioProcessor::updateDcKiller(double value) noexcept
{
    const auto& range = dvfx::pr::dcKillFreq;
    const float lowest = std::min(range.getMinimum(), range.getMaximum());
    const float highest = std::max(range.getMinimum(), range.getMaximum());

    // A stored value that is no number, or lies outside the range, must not reach the filters:
    // non-numbers take the default 2.5 Hz, the rest is limited to the range (its lowest value
    // means off).
    double f = std::isfinite(value) ? value : 2.5;
    f = juce::jlimit((double) lowest, (double) highest, f);
    if ((float) f == lowest)
        f = 0.0;

    dcKillerNode->setCutoff(f);
    const float cutoff = (float) f;
    forEachEngine([cutoff](auto& engine, int) { engine.chain.dcKiller.setCutoff(cutoff); });
}

//==================================================================================================
// JUCE processor interface

juce::AudioProcessorParameter* FenwarpAudioProcessor::getBypassParameter() const
{
    return getHostParam(0);
}

bool FenwarpAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    if (layouts.inputBuses.isEmpty() || layouts.outputBuses.isEmpty())
        return false;
    const int in = layouts.getMainInputChannels();
    const int out = layouts.getMainOutputChannels();
    const int side = layouts.inputBuses.size() > 1 ? layouts.getNumChannels(true, 1) : 0;
    return in >= 1 && in <= 2 && out >= 1 && out <= 2 && in <= out && side <= 2;
}

juce::AudioProcessorEditor* FenwarpAudioProcessor::createEditor()
{
    // Opening the editor changes nothing the host reads (latency, parameter info, programs are
    // reported where they change), so nothing is announced here: a latency notice would make
    // hosts re-query or re-initialise the plug-in on every open.
    return new dvfx::ScalablePluginEditor(*this, std::make_unique<fenwarpGUI>(*this));
}

bool FenwarpAudioProcessor::isStateCompatible(const juce::ValueTree& stored)
{
    // States written by a newer version may hold what this one cannot represent.
    return dvfx::parseVersionNumber(stored.getProperty("version").toString()) <= dvfx::parseVersionNumber("1.2.7");
}

void FenwarpAudioProcessor::receiveMidiWhileDry(const juce::MidiBuffer& midi)
{
    // The MIDI node is not run while the output is held dry; a program change sent during a
    // preset load or a clean switch would otherwise be lost.
    midiNode->receiveMidi(midi);
}

void FenwarpAudioProcessor::handleGuiEvent(juce::ValueTree& event)
{
    dvfx::PluginProcessor::handleGuiEvent(event);
    if (event.hasType(ids::midipresetchange))
        loadPresetByIndex((int) event.getProperty(ids::val));
}

dvfx::FilterProc* FenwarpAudioProcessor::getFilterProcForTree(const juce::ValueTree& tree) const
{
    if (! tree.isValid() || ! tree.hasType(ids::filter))
        return nullptr;
    const auto parent = tree.getParent();
    if (! parent.isValid())
        return nullptr;
    const int index = parent.indexOf(tree);
    return index >= 0 && index < (int) bandNodes.size() ? bandNodes[(size_t) index] : nullptr;
}
