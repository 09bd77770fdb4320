#include "product/processor/OscilloscopeController.h"

#include "dvfx/dsp/SignalDisplayProc.h"
#include "dvfx/dsp/WavelengthDetectProc.h"
#include "product/definitions/Identifiers.h"

namespace dvfx
{

void OscilloscopeController::setupData(juce::ValueTree newTree, std::function<void()> onRoutingChange)
{
    tree.setTree(newTree, nullptr);
    routingCallback = std::move(onRoutingChange);
    tree[ids::timestamp] = -1.0;

    const std::pair<const juce::Identifier*, int> switches[] {
        { &ids::preenabled, 2 }, { &ids::postenabled, 3 }, { &ids::envenabled, 0 }, { &ids::env2enabled, 1 }
    };
    for (const auto& [property, capture] : switches)
    {
        const int index = capture;
        tree.addProperty(*property, *property == ids::postenabled, [this, index](const juce::var& v) {
            captureSwitches[(size_t) index].store(static_cast<bool>(v), std::memory_order_release);
            if (routingCallback)
                routingCallback();
        });
    }

    // Below 0.2 s the window is aligned to the detected period, so a periodic signal stands still.
    // The detector listens only while the read-out runs.
    tree.addProperty(ids::duration, 0.1, [this](const juce::var& v) {
        periodSyncWanted = static_cast<double>(v) < 0.2;
        applyDetectorSwitch();
    });
    tree[ids::yscale] = 1.0;
}

void OscilloscopeController::applyDetectorSwitch()
{
    if (periodDetector != nullptr)
        periodDetector->setEnabled(readingOut && periodSyncWanted);
}

void OscilloscopeController::update()
{
    readingOut = true;
    applyDetectorSwitch();
    if (captureNode == nullptr)
        return;

    std::array<bool, numCaptures> shown {};
    for (int i = 0; i < numCaptures; ++i)
        shown[(size_t) i] = isCaptureEnabled(i);
    captureNode->setCapturesShown(shown);

    const bool synced = periodDetector != nullptr && periodDetector->isEnabled();
    const double period = juce::jmax(1.0e-6, periodDetector != nullptr ? periodDetector->getPeriod() : 0.0);

    // The window ends where the last switched-on capture (output before input before the
    // followers) says: at its latest period-aligned time, or at its newest sample.
    double end = 1.0e20;
    for (int i = 0; i < numCaptures; ++i)
    {
        if (! isCaptureEnabled(i))
            continue;
        auto& capture = captureNode->getCapture(i);
        if (synced)
        {
            capture.syncPeriod.store(period, std::memory_order_release);
            end = capture.syncAnchor.load(std::memory_order_acquire);
        }
        else
        {
            end = capture.latestTime.load(std::memory_order_acquire) - capture.getSamplePeriod();
        }
    }

    if (end == 1.0e20)
    {
        tree[ids::timestamp] = 0.0;
        return;
    }

    const double duration = static_cast<double>(tree.getProperty(ids::duration));
    const double start = end - 1.05 * duration;
    end = juce::jmax(start, end);

    bool publish = true;
    {
        const juce::ScopedLock sl(lock);
        for (int i = 0; i < numCaptures; ++i)
        {
            auto& capture = captureNode->getCapture(i);
            capture.newData.store(false, std::memory_order_release);
            // A capture whose memory went holds nothing any more: its list goes too, so that when
            // it is switched on again publishing waits for its new points.
            if (captureNode->isMemoryOnDemand() && ! capture.isRecording())
                pointLists[(size_t) i].clear();
            capture.readRange(pointLists[(size_t) i], start, end);
            // A capture that never recorded has nothing to show yet; keep the last windows.
            if (isCaptureEnabled(i) && pointLists[(size_t) i].empty())
            {
                publish = false;
                break;
            }
        }
    }

    if (publish)
        tree[ids::timestamp] = end;
}

void OscilloscopeController::stopReadOut()
{
    readingOut = false;
    applyDetectorSwitch();
    if (captureNode == nullptr || ! captureNode->isMemoryOnDemand())
        return;

    captureNode->setCapturesShown({});
    const juce::ScopedLock sl(lock);
    for (auto& points : pointLists)
        points.clear();
}

} // namespace dvfx
