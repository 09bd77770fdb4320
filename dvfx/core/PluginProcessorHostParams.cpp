// The processor's side of the host-parameter mirror: binding parameters to properties, host
// changes queued and written into the tree, tree changes reported to the host inside gestures.

#include "dvfx/core/HostParam.h"
#include "dvfx/core/HostParamChanges.h"
#include "dvfx/core/PluginProcessor.h"

#include <algorithm>

namespace dvfx
{

// Carries parameter changes both ways between the host and the data tree. A host change goes to
// the nodes at once and into a sorted pending list; takePending moves that list into a single
// in-flight batch, which applyInFlight writes out. The inFlightBusy flag is set by the take and
// cleared by the apply or by dropAll, so a second batch cannot start before the first is done. In
// the other direction, tree changes made inside a TreeAccess scope are only marked in per-index
// slots, and the outermost scope sends them once it has released the tree lock. Gestures opened by
// these reports stay open until closeHostParamGestures finds the changes have paused.
PluginProcessor::HostParamChanges::HostParamChanges(int numHostParams, PluginProcessor& processor)
    : gestureOpen(std::make_unique<std::atomic<bool>[]>(static_cast<size_t>(numHostParams))), tableSize(numHostParams),
      deferredReports(std::make_unique<std::atomic<int>[]>(static_cast<size_t>(numHostParams))), owner(processor)
{
    // Every index may be open at once: reserving the whole table keeps insertions from
    // reallocating while another thread searches the list.
    openGestures.reserve(static_cast<size_t>(std::max(32, numHostParams)));
    pending.reserve(static_cast<size_t>(numHostParams));
    inFlight.reserve(static_cast<size_t>(numHostParams));
    // Room for a full pending list plus a full in-flight batch, so the noexcept dropAll never has
    // to allocate: 100 parameters reserve 200 entries.
    dropped.reserve(static_cast<size_t>(2 * numHostParams));
}

void PluginProcessor::HostParamChanges::handleAsyncUpdate()
{
    // The scope comes first so the batch is written under the tree lock. If applyQueuedHostChanges
    // got to the batch earlier, the busy flag is already clear and nothing happens.
    const TreeAccess access(owner);
    applyInFlight();
}

PluginProcessor::HostParamChanges::~HostParamChanges()
{
    cancelPendingUpdate();
}

void PluginProcessor::HostParamChanges::queue(HostParam* param) noexcept
{
    const juce::SpinLock::ScopedLockType lock(pendingLock);
    // The list is sorted by pointer, so a binary search finds duplicates. Entries carry no value:
    // a parameter moved ten times before the next take is queued once, and its value is read when
    // the batch is applied.
    const auto position = std::lower_bound(pending.begin(), pending.end(), param);
    if (position != pending.end() && *position == param)
        return;
    if (pending.size() == pending.capacity())
        return; // only table entries are queued, so the table size is never exceeded
    pending.insert(position, param);
}

bool PluginProcessor::HostParamChanges::takePending() noexcept
{
    // Claims the in-flight list. While an earlier batch is still unapplied this fails and the
    // pending entries simply wait for a later take. After a true result the flag stays set, so the
    // caller must see to it that applyInFlight runs.
    if (inFlightBusy.exchange(true, std::memory_order_acquire))
        return false;

    {
        const juce::SpinLock::ScopedLockType lock(pendingLock);
        if (! pending.empty())
        {
            // Copied rather than moved, so both vectors keep their reserved storage and nothing is
            // allocated under the spin lock.
            inFlight.assign(pending.begin(), pending.end());
            pending.clear();
            return true;
        }
    }

    // Nothing was taken, so the claim is given back; otherwise every later take would fail.
    inFlightBusy.store(false, std::memory_order_release);
    return false;
}

void PluginProcessor::HostParamChanges::applyInFlight()
{
    if (! inFlightBusy.load(std::memory_order_acquire))
        return;
    // Marks this thread for isApplyingHostChangesOnThisThread while values are written. The mark
    // is removed before the second loop, so catchUpWithHost runs unmarked and only after the whole
    // batch has been applied.
    owner.applyingHostChangesThread.store(juce::Thread::getCurrentThreadId(), std::memory_order_release);
    for (auto* param : inFlight)
        param->applyHostChange();
    owner.applyingHostChangesThread.store(nullptr, std::memory_order_release);
    for (auto* param : inFlight)
        param->catchUpWithHost();
    // Emptied before the flag is released, because from then on another thread may claim and fill
    // the list.
    inFlight.clear();
    inFlightBusy.store(false, std::memory_order_release);
}

void PluginProcessor::HostParamChanges::dropAll() noexcept
{
    // The result is left in `dropped` for the caller to work through and clear. A parameter
    // changed again after its batch was taken is in both lists and so appears here twice.
    dropped.clear();
    {
        const juce::SpinLock::ScopedLockType lock(pendingLock);
        dropped.insert(dropped.end(), pending.begin(), pending.end());
        pending.clear();
    }
    // A hand-over posted to the message thread and not applied yet: the scope the caller holds
    // keeps it from running now, and it finds nothing to apply afterwards.
    if (inFlightBusy.load(std::memory_order_acquire))
    {
        dropped.insert(dropped.end(), inFlight.begin(), inFlight.end());
        inFlight.clear();
        inFlightBusy.store(false, std::memory_order_release);
    }
}

//==================================================================================================
HostParam* PluginProcessor::addHostParam(const juce::ValueTree& node, const juce::Identifier& property,
                                         const ParameterRange* range, const juce::String& name,
                                         const juce::String& shortName, int index)
{
    auto* param = getHostParam(index);
    if (param == nullptr)
        return nullptr;
    // A property the node lacks is bound with a current value of 0.
    const float current = static_cast<float>(static_cast<double>(node.getProperty(property, 0.0)));
    param->attach(this, node, property, range, name, shortName, index, current);
    return param;
}

HostParam* PluginProcessor::getHostParam(int index) const noexcept
{
    return juce::isPositiveAndBelow(index, static_cast<int>(hostParams.size())) ? hostParams[static_cast<size_t>(index)]
                                                                                : nullptr;
}

void PluginProcessor::hostParamChanged(HostParam& param) noexcept
{
    param.applyToNodes();
    if (hostParamChanges != nullptr)
        hostParamChanges->queue(&param);
}

bool PluginProcessor::isApplyingHostChangesOnThisThread() const noexcept
{
    return applyingHostChangesThread.load(std::memory_order_acquire) == juce::Thread::getCurrentThreadId();
}

void PluginProcessor::reportTreeValue(int index, float normalisedValue)
{
    auto* changes = hostParamChanges.get();
    // Outside a TreeAccess scope, or for an index without a slot, the report goes out immediately
    // with the value passed in.
    if (changes == nullptr || ! juce::isPositiveAndBelow(index, changes->tableSize)
        || ! isInTreeAccessOnThisThread())
    {
        notifyHostParameterChanged(index, normalisedValue);
        return;
    }
    // Whether the report opens a gesture depends on the state now, not at the end of the scope.
    const int kind = initStateSnapshot.isValid() && ! loadingPresetFile.load() ? 2 : 1;
    // Slot values: 0 is no report, 1 sends the value, 2 also opens a gesture. The higher kind
    // wins, so 2 followed by 1 stays 2. The passed value is not kept, since the flush reads the
    // parameter's value at that time.
    auto& slot = changes->deferredReports[(size_t) index];
    if (slot.load(std::memory_order_relaxed) < kind)
        slot.store(kind, std::memory_order_relaxed);
    changes->anyDeferredReport.store(true, std::memory_order_release);
}

void PluginProcessor::flushHostReports()
{
    auto* changes = hostParamChanges.get();
    // The flag is cleared before the slots are scanned, so a report arriving during the scan
    // raises it again for the next flush.
    if (changes == nullptr || ! changes->anyDeferredReport.exchange(false, std::memory_order_acq_rel))
        return;
    for (int index = 0; index < changes->tableSize; ++index)
    {
        const int kind = changes->deferredReports[(size_t) index].exchange(0, std::memory_order_acq_rel);
        if (kind == 0)
            continue;
        if (auto* param = getHostParam(index))
        {
            if (kind == 2)
                openHostParamGesture(index, *param);
            // Several changes within one scope reach the host as one message: 0.2 then 0.5 sends
            // just 0.5.
            param->sendValueChangedMessageToListeners(param->getValue());
        }
    }
}

void PluginProcessor::openHostParamGesture(int index, HostParam& param)
{
    auto& changes = *hostParamChanges;
    // The atomic check spares the lock when the gesture is already open; the search under the lock
    // then decides, so two threads cannot both begin it.
    if (index < changes.tableSize && ! changes.gestureOpen[static_cast<size_t>(index)].load(std::memory_order_acquire))
    {
        const juce::ScopedLock lock(changes.gestureLock);
        auto& open = changes.openGestures;
        const auto position = std::lower_bound(open.begin(), open.end(), index);
        if (position == open.end() || *position != index)
        {
            open.insert(position, index);
            changes.gestureOpen[static_cast<size_t>(index)].store(true, std::memory_order_release);
            param.beginChangeGesture();
        }
    }
    // Restamped even when the gesture was already open, which extends it: with changes at 1.00 s
    // and 1.06 s, an unforced close has to wait until about 1.16 s.
    lastHostParamChangeTime.store(elapsedSeconds.load());
}

void PluginProcessor::notifyHostParameterChanged(int index, float normalisedValue)
{
    auto* param = getHostParam(index);
    if (param == nullptr)
        return;

    // Before the initial state has been captured, and during a preset load, the value is sent
    // without a gesture.
    if (hostParamChanges != nullptr && initStateSnapshot.isValid() && ! loadingPresetFile.load())
        openHostParamGesture(index, *param);

    param->sendValueChangedMessageToListeners(HostParam::toHostRange(normalisedValue));
}

void PluginProcessor::applyQueuedHostChanges()
{
    if (hostParamChanges == nullptr)
        return;
    hostParamChanges->applyInFlight(); // one posted to the message thread: the tree gets it now
    // Taken second because takePending refuses while a batch is in flight; this also applies the
    // older changes before the newer ones.
    if (hostParamChanges->takePending())
        hostParamChanges->applyInFlight();
}

void PluginProcessor::discardQueuedHostChanges()
{
    if (hostParamChanges == nullptr)
        return;
    hostParamChanges->dropAll();
    for (auto* param : hostParamChanges->dropped)
    {
        param->revertToTree();
        // restoreState calls this inside its TreeAccess scope, so the report is deferred and the
        // host hears the value that stands after the restore, not the one reverted to here.
        reportTreeValue(param->getIndex(), param->getValue());
    }
    hostParamChanges->dropped.clear();
}

//==================================================================================================
PluginProcessor::TreeAccess::TreeAccess(PluginProcessor& processor) : owner(processor)
{
    owner.dataTreeLock.enter();
    const auto self = juce::Thread::getCurrentThreadId();
    // Compared after the lock is held, so finding our own id means an enclosing scope on this
    // thread. Such a nested scope leaves the mark and the flushing to the outer one.
    if (owner.treeAccessThread.load(std::memory_order_acquire) != self)
    {
        owner.treeAccessThread.store(self, std::memory_order_release);
        outermost = true;
    }
}

PluginProcessor::TreeAccess::~TreeAccess()
{
    if (! outermost)
    {
        owner.dataTreeLock.exit();
        return;
    }
    // Cleared while the lock is still held; done later, it could wipe the id of the next thread to
    // enter. The flushes follow the unlock so that the host is not called with this scope's tree
    // lock held.
    owner.treeAccessThread.store(nullptr, std::memory_order_release);
    owner.dataTreeLock.exit();
    owner.flushHostReports();
    owner.flushHostDisplayReports();
}

bool PluginProcessor::isInTreeAccessOnThisThread() const noexcept
{
    return treeAccessThread.load(std::memory_order_acquire) == juce::Thread::getCurrentThreadId();
}

void PluginProcessor::reportLatency(int samples)
{
    // Negative means no report is waiting, so the latency is limited to 0 or more: 0 is a real
    // report, and -5 is reported as 0.
    latencyToReport.store(juce::jmax(0, samples), std::memory_order_release);
    if (! isInTreeAccessOnThisThread())
        flushHostDisplayReports();
}

void PluginProcessor::reportProgramChange()
{
    programChangeToReport.store(true, std::memory_order_release);
    if (! isInTreeAccessOnThisThread())
        flushHostDisplayReports();
}

void PluginProcessor::flushHostDisplayReports()
{
    const auto anyReport = [this] {
        return latencyToReport.load(std::memory_order_acquire) >= 0 || programChangeToReport.load(std::memory_order_acquire);
    };
    // A report made while the telling thread lets go is seen by the check after it let go.
    while (anyReport())
    {
        // One thread at a time tells the host. Others, and calls re-entered from the host's own
        // reaction, return and leave their report in the atomics for the loop below.
        if (reportingHostDisplay.exchange(true, std::memory_order_acq_rel))
            return;
        for (;;)
        {
            // Taking the value also marks it as told. If 64 and then 128 were reported before this
            // point, only 128 is sent.
            const int latency = latencyToReport.exchange(-1, std::memory_order_acq_rel);
            const bool program = programChangeToReport.exchange(false, std::memory_order_acq_rel);
            if (latency < 0 && ! program)
                break;
            if (latency >= 0)
                setLatencySamples(latency); // tells the host only when the latency differs
            if (program)
                updateHostDisplay(ChangeDetails().withProgramChanged(true));
        }
        reportingHostDisplay.store(false, std::memory_order_release);
    }
}

void PluginProcessor::closeHostParamGestures(bool force)
{
    if (hostParamChanges == nullptr)
        return;
    auto& changes = *hostParamChanges;

    const juce::ScopedLock lock(changes.gestureLock);
    if (changes.openGestures.empty())
        return;
    // Without `force`, gestures stay open while a mouse button is down or until 0.1 s have passed
    // since the last change, so a continuous movement remains one gesture.
    if (! force)
    {
        if (HostParamChanges::isMouseButtonDown())
            return;
        if (elapsedSeconds.load() - lastHostParamChangeTime.load() < 0.1)
            return;
    }

    for (const int index : changes.openGestures)
    {
        if (auto* param = getHostParam(index))
        {
            changes.gestureOpen[static_cast<size_t>(index)].store(false, std::memory_order_release);
            param->endChangeGesture();
        }
    }
    changes.openGestures.clear();
}

void PluginProcessor::pushHostParameterChangesToPluginData(bool async)
{
    // With `async` the batch stays claimed until the posted call applies it; host changes arriving
    // meanwhile collect in the pending list.
    if (hostParamChanges == nullptr || ! hostParamChanges->takePending())
        return;
    if (async)
        hostParamChanges->postApplication();
    else
        hostParamChanges->applyInFlight();
}

} // namespace dvfx
