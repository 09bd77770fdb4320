/*
 * Carries filter settings from the property tree and from the host to pairs of filter nodes, and
 * reports movement back to the tree for display. initData fills the tree and needs the factory set
 * first, or the default type becomes -1. attachToData then pushes the current values through
 * forward, which skips null nodes, so the nodes must be in place before it runs. Tree callbacks
 * and host actions share the same conversion functions and so give a node the same number. Atomics
 * carry the band positions and the kind of binding between the threads, while update runs apart
 * from this as a display pass.
 */
#include "product/processor/FilterController.h"

#include "dvfx/core/NumberFormat.h"
#include "dvfx/core/HostParam.h"
#include "dvfx/core/PluginProcessor.h"
#include "dvfx/dsp/FilterFactory.h"
#include "dvfx/dsp/FilterProc.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"

#include <cmath>

namespace dvfx
{

namespace
{
const double defaultFrequencies[FilterController::numBands] { 250.0, 1000.0, 4000.0 };

// Pitch (note number) of a band frequency, in single precision. Frequencies that are not positive
// numbers (possible in a damaged state) are taken as the lowest band frequency, so that no
// logarithm of 0, a negative number or NaN reaches the node.
double frequencyToPitch(double hz) noexcept
{
    const float lowest = pr::filterFreq.getMinimum();
    float f = static_cast<float>(hz);
    // Written as a negated comparison because NaN fails every comparison and so lands here too.
    // The test uses the float, so a tiny double that rounds to 0 is caught as well.
    if (! (f > 0.0f))
        f = lowest;
    else if (! std::isfinite(f))
        f = pr::filterFreq.getMaximum();
    const float log2Reference = static_cast<float>(referencePitchLog2.load(std::memory_order_relaxed));
    // A frequency equal to the reference gives 69, and each doubling adds 12: twice the reference
    // gives 81, half of it gives 57.
    return static_cast<double>(69.0f + 12.0f * (std::log2(f) - log2Reference));
}

// Maps the control's range linearly onto 0 to 1. Nothing is clamped here, so a value outside the
// range gives a fraction outside 0 to 1.
float toneFraction(double v) noexcept
{
    const float lo = pr::toneControl.getMinimum();
    const float hi = pr::toneControl.getMaximum();
    return (static_cast<float>(v) - lo) / (hi - lo);
}

// Restarts the modulation read-out of every smoothed slot from its last offset.
void flipDisplayHalves(FilterProc& node) noexcept
{
    auto& slots = node.getSmoothedParams();
    for (int i = 0; i < slots.size(); ++i)
        slots[i].modulationReadout.restart();
}
} // namespace

FilterController::FilterController()
{
    // The callback captures this and may run later from the message queue, which is why the
    // destructor cancels a pending update. The processor is looked up when it runs, not when it is
    // set.
    announcer.announce = [this] {
        if (processor == nullptr)
            return;
        // The host reads every parameter's name and label now; an offline hand-over on the
        // rendering thread may be rebinding them.
        const juce::ScopedLock lock(processor->getDataTreeLock());
        processor->updateHostDisplay(juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged(true));
    };
}

FilterController::~FilterController()
{
    // A queued announcement would call back into this object, so it is withdrawn before the
    // members go.
    announcer.cancelPendingUpdate();
}

// Returns the first type whose name matches, ignoring case and skipping unnamed types. The result
// is -1 without a factory or a match; isToneStack later clamps that to type 0.
int FilterController::getDefaultType() const noexcept
{
    if (factory != nullptr)
        for (int t = 0; t < factory->getNumTypes(); ++t)
            if (const auto* name = factory->getPrototype(t)->getName())
                if (juce::String(name).equalsIgnoreCase("peak"))
                    return t;
    return -1;
}

bool FilterController::isToneStack(int type) const noexcept
{
    // An empty factory has to be ruled out first, since the clamp below would otherwise get an
    // upper limit of -1, under its lower limit of 0.
    if (factory == nullptr || factory->getNumTypes() == 0)
        return false;
    // With five types, -1 is looked up as type 0 and 9 as type 4, so a type value from a damaged
    // state never indexes outside the factory.
    const auto* prototype = factory->getPrototype(juce::jlimit(0, factory->getNumTypes() - 1, type));
    return prototype != nullptr && (prototype->getFlags() & toneStackFlag) != 0;
}

void FilterController::initData(juce::ValueTree filters, PluginProcessor* owner)
{
    // Kept because typeChanged rebinds the parameters later and attachToData installs the host
    // actions through it.
    processor = owner;
    filtersTree.setTree(filters, nullptr);
    filtersTree[ids::visibletab] = 0;

    for (int b = 0; b < numBands; ++b)
    {
        auto& band = bandTrees[(size_t) b];
        band.setTree(juce::ValueTree(ids::filter), nullptr);
        band[ids::freq] = defaultFrequencies[b];
        band[ids::gain] = 0.0;
        band[ids::bw] = 1.0;
        band[ids::poles] = 2.0;
        band[ids::slope] = 12.04;
        band[ids::enabled] = false;
        // Has to be written before bindHostParams below, which reads the type back to choose
        // between the two parameter sets.
        band[ids::type] = getDefaultType();
        band[ids::position] = 4;
        band[ids::bass] = 5.0;
        band[ids::middle] = 5.0;
        band[ids::treble] = 5.0;
        // The append order makes child b band b, and attachToData finds the bands by that index. A
        // second run on the same tree would append three more children.
        filters.appendChild(band.getValueTree(), nullptr);
        bindHostParams(b, owner);
    }
}

void FilterController::bindHostParams(int b, PluginProcessor* owner)
{
    if (owner == nullptr || b < 0 || b >= numBands)
        return;

    auto band = bandTrees[(size_t) b].getValueTree();
    const int type = static_cast<int>(band.getProperty(ids::type, 0));
    const bool toneStack = isToneStack(type);

    const juce::String letter = juce::String::charToString((juce::juce_wchar) ('A' + b));
    const juce::String name = "Filter " + letter;
    const juce::String shortName = "Filt" + letter;
    // Band A takes 88 to 95, band B 96 to 103 and band C 104 to 111. attachToData repeats this
    // formula to find the parameters, so both must change together.
    const int p = 88 + 8 * b;

    owner->addHostParam(band, ids::enabled, &pr::onOff, name + " Enabled", shortName + "Ena", p);
    owner->addHostParam(band, ids::type, &pr::filterType, name + " Type", shortName + "Typ", p + 1);
    owner->addHostParam(band, ids::position, &pr::filterPosition, name + " Pos", shortName + "Pos", p + 2);
    owner->addHostParam(band, ids::gain, &pr::filterGain, name + " Gain", shortName + "Gn", p + 4);
    owner->addHostParam(band, ids::poles, &pr::filterPoles, name + " Poles", shortName + "Pls", p + 6);
    // Both branches fill the same offsets 3, 5 and 7, so a band has eight parameters whichever
    // kind it is.
    if (toneStack)
    {
        owner->addHostParam(band, ids::bass, &pr::toneControl, name + " Bass", shortName + "Bas", p + 3);
        owner->addHostParam(band, ids::middle, &pr::toneControl, name + " Mid", shortName + "Mid", p + 5);
        owner->addHostParam(band, ids::treble, &pr::toneControl, name + " Treble", shortName + "Trb", p + 7);
    }
    else
    {
        owner->addHostParam(band, ids::freq, &pr::filterFreq, name + " Freq", shortName + "Frq", p + 3);
        owner->addHostParam(band, ids::bw, &pr::filterBandwidth, name + " BW", shortName + "BW", p + 5);
        owner->addHostParam(band, ids::slope, &pr::filterSlope, name + " Slope", shortName + "Slp", p + 7);
    }

    // Stored after the binding calls. The release pairs with the acquire in the host actions, so a
    // thread that sees the new kind also sees the writes made before it.
    toneStackBound[(size_t) b].store(toneStack, std::memory_order_release);

    // Names and ranges the host shows change only when the band switches between the two kinds.
    auto& bound = boundAsToneStack[(size_t) b];
    const int kind = toneStack ? 1 : 0;
    // The initial -1 keeps the first binding silent. Going from an ordinary type to a tone stack
    // (0 to 1) is announced; going from one ordinary type to another (0 to 0) is not.
    if (bound >= 0 && bound != kind)
        announceParameterInfo();
    bound = kind;
}

void FilterController::announceParameterInfo()
{
    if (processor == nullptr)
        return;
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // The direct call below covers an announcement still queued from another thread, so that
        // one is dropped to avoid telling the host twice.
        announcer.cancelPendingUpdate();
        announcer.handleAsyncUpdate();
    }
    else
    {
        // Triggers that arrive before the message thread gets to run are merged, so several bands
        // changing kind can lead to a single announcement.
        announcer.triggerAsyncUpdate();
    }
}

// The one place where values enter the nodes. The band index is not checked, and either node may
// be null, in which case the other still gets its value.
void FilterController::forward(int band, int index, double bandValue, double secondValue)
{
    if (auto* n = nodes[(size_t) band])
        n->setParameter(index, bandValue);
    if (auto* n = nodes[(size_t) band + numBands])
        n->setParameter(index, secondValue);
}

void FilterController::typeChanged(int band, const juce::var& value)
{
    // Rebinding comes first, so the parameters at offsets 3, 5 and 7 already match the new type
    // when the nodes receive it.
    bindHostParams(band, processor);
    const double v = static_cast<double>(value);
    forward(band, FilterProc::filterType, v, v);
}

void FilterController::positionChanged(int band, double value)
{
    // Converting NaN or infinity to int is undefined, so those become -1; other values lose their
    // fraction. The store precedes the callback because the routing reads the position through
    // getPosition.
    positions[(size_t) band].store(std::isfinite(value) ? static_cast<int>(value) : -1, std::memory_order_release);
    if (routingCallback)
        routingCallback();
}

void FilterController::frequencyChanged(int band, double hz)
{
    const double pitch = frequencyToPitch(hz);
    forward(band, FilterProc::frequencyNote, pitch, pitch);
}

void FilterController::gainChanged(int band, double db)
{
    // A gain of 6 dB reaches the band node as 6 and the second instance as -6.
    forward(band, FilterProc::gainDb, db, -db);
}

void FilterController::toneChanged(int band, int slot, double value)
{
    const float x = toneFraction(value);
    // A control a quarter of the way up gives 0.25 to the band node and 0.75 to its mirror; at the
    // centre both get 0.5.
    forward(band, slot, static_cast<double>(x), static_cast<double>(1.0f - x));
}

void FilterController::attachToData(juce::ValueTree filters, std::function<void()> onRoutingChange)
{
    filtersTree.setTree(filters, nullptr);
    // Must be set before the loop, because binding a position calls it. It runs once per band
    // during the attach, and only the last call sees the new positions of all three bands.
    routingCallback = std::move(onRoutingChange);

    for (int b = 0; b < numBands; ++b)
    {
        auto& band = bandTrees[(size_t) b];
        band.setTree(filters.getChild(b), nullptr);

        // Registers the callback and then runs it with the stored value, so the nodes start from
        // the tree's state without waiting for a change.
        const auto bind = [&band](const juce::Identifier& property, DataTree::PropertyCallback callback) {
            band.setPropertyCallback(property, callback);
            callback(band.getProperty(property));
        };

        bind(ids::freq, [this, b](const juce::var& v) { frequencyChanged(b, static_cast<double>(v)); });
        bind(ids::gain, [this, b](const juce::var& v) { gainChanged(b, static_cast<double>(v)); });
        bind(ids::bw, [this, b](const juce::var& v) {
            forward(b, FilterProc::bandwidthOctaves, static_cast<double>(v), static_cast<double>(v));
        });
        bind(ids::slope, [this, b](const juce::var& v) {
            forward(b, FilterProc::slopeDb, static_cast<double>(v), static_cast<double>(v));
        });
        const std::pair<const juce::Identifier*, int> tones[] { { &ids::bass, FilterProc::bassValue },
                                                                { &ids::middle, FilterProc::midValue },
                                                                { &ids::treble, FilterProc::trebleValue } };
        for (const auto& [property, index] : tones)
        {
            // A structured binding cannot be captured by a lambda before C++20, hence the plain
            // copy.
            const int slot = index;
            bind(*property, [this, b, slot](const juce::var& v) { toneChanged(b, slot, static_cast<double>(v)); });
        }
        bind(ids::poles, [this, b](const juce::var& v) {
            forward(b, FilterProc::filterOrder, static_cast<double>(v), static_cast<double>(v));
        });
        bind(ids::enabled, [this, b](const juce::var& v) {
            const double on = static_cast<bool>(v) ? 1.0 : 0.0;
            forward(b, FilterProc::enabled, on, on);
        });
        // This first run of typeChanged also binds the host parameters to the attached tree, so it
        // has to come before the host actions are installed below.
        bind(ids::type, [this, b](const juce::var& v) { typeChanged(b, v); });
        bind(ids::position, [this, b](const juce::var& v) { positionChanged(b, static_cast<double>(v)); });

        // Host changes reach both nodes of the band at once. Offsets 3, 5 and 7 act as the
        // binding they have now: frequency, bandwidth and slope, or the three tone controls. A
        // type change rebinds them when the tree receives it.
        if (processor == nullptr)
            continue;
        const int p = 88 + 8 * b;
        const auto action = [this](int index, std::function<void(double)> apply) {
            if (auto* param = processor->getHostParam(index))
                param->setHostAction(std::move(apply));
        };
        // The kind is tested on every call, not when the action is installed, so one action serves
        // both bindings. On band A, parameter 91 drives the bass of a tone stack and the frequency
        // of any other type.
        const auto either = [this, b](int slot, std::function<void(double)> ordinary) {
            return [this, b, slot, ordinary](double v) {
                if (toneStackBound[(size_t) b].load(std::memory_order_acquire))
                    toneChanged(b, slot, v);
                else
                    ordinary(v);
            };
        };
        action(p, [this, b](double v) { forward(b, FilterProc::enabled, v != 0.0 ? 1.0 : 0.0, v != 0.0 ? 1.0 : 0.0); });
        // Only the nodes change here. Until the tree receives the type, toneStackBound keeps the
        // former kind and offsets 3, 5 and 7 go on acting as before.
        action(p + 1, [this, b](double v) { forward(b, FilterProc::filterType, v, v); });
        action(p + 2, [this, b](double v) { positionChanged(b, v); });
        action(p + 3, either(FilterProc::bassValue, [this, b](double v) { frequencyChanged(b, v); }));
        action(p + 4, [this, b](double v) { gainChanged(b, v); });
        action(p + 5, either(FilterProc::midValue, [this, b](double v) { forward(b, FilterProc::bandwidthOctaves, v, v); }));
        action(p + 6, [this, b](double v) { forward(b, FilterProc::filterOrder, v, v); });
        action(p + 7, either(FilterProc::trebleValue, [this, b](double v) { forward(b, FilterProc::slopeDb, v, v); }));
    }
}

void FilterController::update(double time)
{
    const float lo = pr::filterFreq.getMinimum();
    // Keeps the upper limit from falling below the lower one.
    const float hi = juce::jmax(lo, pr::filterFreq.getMaximum());

    for (int b = 0; b < numBands; ++b)
    {
        auto* bandNode = nodes[(size_t) b];
        auto* secondNode = nodes[(size_t) b + numBands];
        auto& band = bandTrees[(size_t) b];

        if (bandNode != nullptr)
        {
            const double typeValue = static_cast<double>(band.getProperty(ids::type));
            const int type = std::isfinite(typeValue) ? static_cast<int>(std::lround(typeValue)) : 0;
            static constexpr int ordinarySlots[] { FilterProc::frequencyNote, FilterProc::gainDb,
                                                   FilterProc::bandwidthOctaves, FilterProc::slopeDb };
            static constexpr int toneStackSlots[] { FilterProc::gainDb, FilterProc::bassValue, FilterProc::midValue,
                                                    FilterProc::trebleValue };
            // Both lists hold four entries, matching the fixed count in the loop below. A longer
            // list needs that count changed too.
            const int* watched = isToneStack(type) ? toneStackSlots : ordinarySlots;

            bool moved = false;
            auto& slots = bandNode->getSmoothedParams();
            for (int i = 0; i < 4 && ! moved; ++i)
            {
                const auto range = slots[watched[i]].modulationReadout.read();
                moved = range.maximum - range.minimum > 0.0f;
            }
            // While modulation moves a watched slot, the stamp takes the current time and so
            // advances with the audio; otherwise it stays at the node's last change time.
            band[ids::timestamp] = moved ? time : bandNode->getLastChangeTime();
        }

        for (auto* n : { bandNode, secondNode })
        {
            if (n == nullptr)
                continue;
            // Has to follow the read above, since a restart discards the range gathered since the
            // previous pass. The second instance is restarted as well, though its range is not
            // read.
            flipDisplayHalves(*n);
            n->setFrequencyLimits(lo, hi);
        }
    }
}

} // namespace dvfx
