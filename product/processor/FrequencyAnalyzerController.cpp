/*
 * Holds the spectrum display's settings in a property tree and passes them to the analyzer taps.
 * setupData fills the tree and registers callbacks that reach the taps or store a switch and then
 * call the routing. After that, a timer calls either update to publish spectra or stopReadOut to
 * let the taps rest. The switches are atomics because the routing and the timer pass read them
 * outside the tree callbacks.
 */
#include "product/processor/FrequencyAnalyzerController.h"

#include "product/definitions/Identifiers.h"

namespace dvfx
{

int FrequencyAnalyzerController::fftSizeFor(int resolution) noexcept
{
    // Clamping before the shift avoids a negative or oversized shift count. 1 gives 8192, while 3
    // and 7 both give 32768.
    return 4096 << juce::jlimit(0, 3, resolution);
}

// Meant to run once per tree, since the range and data children are appended without checking for
// existing ones.
void FrequencyAnalyzerController::setupData(juce::ValueTree newTree, std::function<void()> onRoutingChange)
{
    tree.setTree(newTree, nullptr);
    routingCallback = std::move(onRoutingChange);

    tree[ids::analyzertilt] = 0;
    tree[ids::filterviewrange] = 20.0;
    tree[ids::analyzerresolution] = 1;

    const juce::Identifier* switches[numTaps] { &ids::analyzerpreenabled, &ids::analyzerpostenabled,
                                                &ids::analyzerdynaenabled, &ids::analyzerdynbenabled };
    for (int i = 0; i < numTaps; ++i)
    {
        // Only the tap at index 1 starts switched on.
        tree.addProperty(*switches[i], i == 1, [this, i](const juce::var& v) {
            // Stored before the routing callback, which can then read the new state through
            // isAnalyzerEnabled.
            analyzerSwitches[(size_t) i].store(static_cast<bool>(v), std::memory_order_release);
            if (routingCallback)
                routingCallback();
        });
    }

    tree.addProperty(ids::analyzerdecay, 10.0, [this](const juce::var& v) {
        // The taps are looked up at each change; one that is still null is skipped and gets no
        // value until a later change.
        for (auto* tap : analyzers)
            if (tap != nullptr)
                tap->getAnalyzer().setDecayRate(static_cast<float>(static_cast<double>(v)));
    });
    tree.addProperty(ids::analyzerresolution, 1, [this](const juce::var& v) {
        const int size = fftSizeFor(static_cast<int>(v));
        for (auto* tap : analyzers)
            if (tap != nullptr)
                tap->getAnalyzer().setFFTSize(size);
    });

    juce::ValueTree frequencyRange(ids::freqrange);
    frequencyRange.setProperty(ids::min, 50.0, nullptr);
    frequencyRange.setProperty(ids::max, 15000.0, nullptr);
    newTree.appendChild(frequencyRange, nullptr);

    juce::ValueTree gainRange(ids::gainrange);
    gainRange.setProperty(ids::min, -80.0, nullptr);
    gainRange.setProperty(ids::max, 0.0, nullptr);
    // Stores the float nearest to 0.2, about 0.200000003, rather than the double 0.2.
    gainRange.setProperty(ids::minwidth, static_cast<double>(0.2f), nullptr);
    newTree.appendChild(gainRange, nullptr);

    for (const auto& child : { ids::anlzdatapre, ids::anlzdatapost, ids::anlzdatapre1, ids::anlzdatapost1,
                               ids::anlzdatadyna, ids::anlzdatadyna1, ids::anlzdatadynb, ids::anlzdatadynb1 })
        newTree.appendChild(juce::ValueTree(child), nullptr);
}

void FrequencyAnalyzerController::update()
{
    std::array<bool, numTaps> enabled {};
    // Takes one snapshot, so a switch changed from another thread during the pass counts from the
    // next one.
    for (int i = 0; i < numTaps; ++i)
        enabled[(size_t) i] = isAnalyzerEnabled(i);
    updateFrequencyAnalyzers(tree.getValueTree(), analyzers, enabled);
}

void FrequencyAnalyzerController::stopReadOut()
{
    releaseFrequencyAnalyzers(analyzers);
}

} // namespace dvfx
