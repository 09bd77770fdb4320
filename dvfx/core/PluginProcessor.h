#pragma once

#include "dvfx/core/BlockSplitter.h"
#include "dvfx/core/BypassCrossfader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace dvfx
{

class GlobalSettings;
class HostParam;
class ParameterRange;
class ParameterRangeFrequency;

// Base of the plug-in processor: every host call enters the system through this class. It owns
// the shared data tree ("plugindata" with "guievents", "params" and "globalparams"), the undo
// manager, the mirror of the global settings, the table of host parameters and a timer that drives
// the periodic pass on the message thread. The derived product processor takes part through the
// own virtual operations declared below.
class PluginProcessor : public juce::AudioProcessor, public juce::ValueTree::Listener, public juce::Timer
{
public:
    explicit PluginProcessor(int numHostParams);
    ~PluginProcessor() override;

    //==============================================================================================
    // juce::AudioProcessor
    const juce::String getName() const override { return "Fenwarp"; }
    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool supportsDoublePrecisionProcessing() const override { return false; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return nullptr; }

    int getNumPrograms() override;
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported(const BusesLayout&) const override { return true; }

    //==============================================================================================
    // Own operations of the base, in the order the derived class may override them.

    // Last step of prepareToPlay; never called with more than 1024 samples.
    virtual void prepareProcessing(double sampleRate, int blockSize);
    // The wet path of a block, after bus routing: main channels first, then as many sidechain
    // channels. Audio thread.
    virtual void processDouble(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi);
    virtual void processFloat(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    // The single-precision wet path for a block that reaches it unsanitised: it processes the
    // block with the samples it reads sanitised (sanitiseSamples with `limit`), as if every
    // channel had been sanitised first, and gives true when every channel it hands back is
    // sanitised too. By default it sanitises the channels, runs processFloat and gives false.
    virtual bool processFloatSanitising(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, float limit);
    // Loads a preset or state file. Message thread.
    virtual void loadStateFromFile(const juce::File& file);
    // Handles one request appended to the root's "guievents" child, on the appending thread.
    virtual void handleGuiEvent(juce::ValueTree& event);
    // Called by the bypass cross-fader on the audio thread whenever a cross-fade ends.
    virtual void reprepareIfIdle();
    // The MIDI of a block whose wet path did not run (the output held on the dry path by either
    // bypass), so that what it carries (a program change, controller values) is not lost. Audio
    // thread.
    virtual void receiveMidiWhileDry(const juce::MidiBuffer& midi);
    // Asked while a fade-in is requested; true lets the forced bypass end.
    virtual bool isProcessingStable();
    // The latency of the wet path now, which the dry path is delayed by. The host is told of it
    // through setLatencySamples (not from a real-time block, where telling the host allocates), so
    // the two can differ for a moment. Audio thread.
    virtual int getProcessingLatency() const { return getLatencySamples(); }
    // Tells the host of a new latency of the wet path (setLatencySamples): at once, or, inside a
    // TreeAccess scope of this thread, once the scope has let go of the tree's lock, so that a host
    // that takes the report over under a lock of its own never waits for the tree. Not from a
    // real-time block (telling the host allocates).
    void reportLatency(int samples);
    // Strips run-time content from a tree that is saved or restored. Overrides call the base first.
    virtual void prepareStateForSaving(juce::ValueTree& state);
    virtual void afterStateMerged(juce::ValueTree& merged);
    virtual void afterStateRestored();
    virtual bool isStateCompatible(const juce::ValueTree& stored);
    // The timer pass on the message thread. Overrides call the base first.
    virtual void periodicUpdate();
    // Whether an editor is open ("editorsopen" of "params" above 0, or an active editor of the
    // JUCE base); safe on the audio thread.
    virtual bool isEditorOpen() const;

    //==============================================================================================
    // juce::ValueTree::Listener and juce::Timer
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded(juce::ValueTree& parent, juce::ValueTree& child) override;
    void timerCallback() override;

    //==============================================================================================
    // State and presets.

    // Captures the built-in defaults and loads the "Init" preset (writing it once per user when
    // missing). Called once by the derived constructor after all properties and parameters exist.
    void loadInitialState();
    // Chooses a preset of the current preset's folder by number (a MIDI program change) and asks
    // for it to be loaded. Off the message thread the choice is deferred to the timer pass.
    void loadPresetByIndex(int index);
    // True for a tree that carries this product's "magic".
    static bool isOwnState(const juce::ValueTree& tree);
    // A state chunk as a tree: XML text when it begins with "<?xml", else the binary form; an
    // invalid tree when it is neither.
    static juce::ValueTree parseStateChunk(const void* data, int sizeInBytes);

    const juce::ValueTree& getDefaultState() const noexcept { return defaultState; }
    const juce::ValueTree& getInitStateSnapshot() const noexcept { return initStateSnapshot; }
    bool isLoadingPresetFile() const noexcept { return loadingPresetFile.load(); }

    //==============================================================================================
    // Access for the derived class and the editor.
    juce::ValueTree& getPluginData() noexcept { return pluginData; }
    juce::ValueTree& getParams() noexcept { return params; }
    juce::ValueTree& getGlobalParams() noexcept { return globalParams; }
    juce::ValueTree& getGuiEvents() noexcept { return guiEvents; }
    juce::UndoManager& getUndoManager() noexcept { return *undoManager; }
    double getElapsedSeconds() const noexcept { return elapsedSeconds; }
    int getNumHostParams() const noexcept { return (int) hostParams.size(); }
    BypassCrossfader& getBypass() noexcept { return bypass; }
    double getLastBlockTime() const noexcept { return lastBlockTime.load(); }

    // Held by the message thread's passes over the data tree (the timer pass, the posted
    // hand-over, announcements to the host of renamed parameters), by the rendering thread while
    // it writes host changes into the tree in offline rendering, and by every host call that
    // reads or writes the tree (preparation, state and program-name operations), on whatever
    // thread the host makes it: the tree, its listeners and the parameter bindings they change are
    // never used by two of them at once. None of them needs the message thread to respond (a caller
    // waits at most for a pass that holds the lock to end), and none tells the host of anything
    // while holding it (TreeAccess defers parameter values, latency and program reports; the timer
    // ends gestures after its pass), so a host that blocks its message thread on one of these
    // calls, or takes a report over under a lock its engine thread holds during one, cannot
    // deadlock. Real-time blocks never take it.
    juce::CriticalSection& getDataTreeLock() const noexcept { return dataTreeLock; }

    // A scope holding the data-tree lock. Parameter values that tree changes report to the host
    // inside it are sent once the outermost scope of the thread has released the lock.
    class TreeAccess
    {
    public:
        explicit TreeAccess(PluginProcessor& processor);
        ~TreeAccess();

    private:
        PluginProcessor& owner;
        bool outermost = false;
        JUCE_DECLARE_NON_COPYABLE(TreeAccess)
    };

    // The preset file waiting to be loaded by the timer pass (none when its path is empty).
    // Guarded: a MIDI program change may request a load from the audio thread.
    juce::File getPendingPresetFile() const;
    void setPendingPresetFile(const juce::File& file);
    // Whether a preset load waits for the timer pass; lock-free, for the audio thread.
    bool isPresetLoadWaiting() const noexcept { return presetLoadWaiting.load(std::memory_order_acquire); }

    // The block path for one host block of either precision: sub-blocks, floating-point mode,
    // bypass cross-fades and, on the wet path, sanitising, bus routing and the derived class.
    template <typename Sample>
    void processHostBlock(juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi);

    // Offline: how long a block waits at most for another thread to release the dry hold.
    static constexpr double offlineDryHoldWaitSeconds = 2.0;
    // Returns once no other thread claims the dry hold, or after maxSeconds.
    void waitForDryHoldRelease(double maxSeconds) noexcept;

    // A buffer that refers to the host's channels rearranged into the fixed layout: the main
    // channels first, then as many sidechain channels (from the scratch buffer where the host has
    // none). Audio thread.
    template <typename Sample>
    juce::AudioBuffer<Sample> arrangeBuses(juce::AudioBuffer<Sample>& host);
    // Whether arrangeBuses sums host channels for this block (rather than referring to or
    // copying them).
    template <typename Sample>
    bool arrangementSumsChannels(const juce::AudioBuffer<Sample>& host) const;
    template <typename Sample>
    static bool isAmongChannels(const Sample* channel, const juce::AudioBuffer<Sample>& block) noexcept;

    // The display frequency range (10 Hz to 30 kHz) shared by the derived class and the editor.
    const ParameterRangeFrequency& getFrequencyRange() const noexcept { return *frequencyRange; }

    //==============================================================================================
    // Host-parameter hand-over (PluginProcessorHostParams.cpp).

    // The locks and lists through which host changes reach the tree and gestures are tracked
    // (dvfx/core/HostParamChanges.h).
    struct HostParamChanges;

    // Binds the pre-created parameter at `index` to a property, with the property's current value
    // as default. Null (and nothing bound) for an index outside the table.
    HostParam* addHostParam(const juce::ValueTree& node, const juce::Identifier& property, const ParameterRange* range,
                            const juce::String& name, const juce::String& shortName, int index);

    // Reports a value of a bound parameter to the host and the parameter's listeners; opens a
    // change gesture for it once the initial state exists and no preset file is loading.
    void notifyHostParameterChanged(int index, float normalisedValue);

    // A bound property's new value, to be reported to the host: at once, or, inside a TreeAccess
    // scope of this thread, when the scope ends (whether a gesture opens is decided now).
    void reportTreeValue(int index, float normalisedValue);

    // The parameter at a table index, or null.
    HostParam* getHostParam(int index) const noexcept;

    // A host change a parameter has taken over: passed on to the nodes at once and queued for the
    // tree's next hand-over. Any thread, including the audio thread: no allocation, one short lock.
    void hostParamChanged(HostParam& param) noexcept;

    // True while this thread writes queued host changes into the tree: what their tree callbacks
    // request has already been requested by the changes themselves when they arrived.
    bool isApplyingHostChangesOnThisThread() const noexcept;

protected:
    std::unique_ptr<ParameterRangeFrequency> frequencyRange;
    std::unique_ptr<GlobalSettings> globalSettings;
    std::unique_ptr<juce::UndoManager> undoManager;
    BypassCrossfader bypass;
    BlockSplitter splitter;

    juce::ValueTree pluginData;
    juce::ValueTree guiEvents;
    juce::ValueTree globalParams;
    juce::ValueTree params;
    juce::ValueTree initStateSnapshot;
    juce::ValueTree defaultState;

    bool programNameChanged = false;
    std::atomic<bool> loadingPresetFile { false };
    bool saveStateAsXml = false;
    std::atomic<double> lastBlockTime { -1.0 };

    // The host-parameter table, index = host index; the JUCE base owns the objects.
    std::vector<HostParam*> hostParams;

    // Timer time, and the timer time of the last host-parameter change sent to the host (also
    // written by changes reported from other threads).
    std::atomic<double> elapsedSeconds { 0.0 };
    std::atomic<double> lastHostParamChangeTime { 0.0 };

    mutable juce::CriticalSection dataTreeLock;
    std::unique_ptr<HostParamChanges> hostParamChanges;

    // Ends the open change gestures: with `force` unconditionally (destruction), otherwise only
    // when no mouse button is held and 0.1 s of timer time have passed since the last change.
    void closeHostParamGestures(bool force);

    // Ends the timer pass for good, with the message thread held: the timer stops, no tick is
    // running once this returns, and a later "guirate" change no longer starts it. The pass reaches
    // the derived processor's members (controllers, graph nodes), so the derived destructor calls
    // this before anything of it goes; the base destructor calls it again. Any thread.
    void stopTimerPass();

    juce::AudioBuffer<float> sidechainScratchFloat;
    juce::AudioBuffer<double> sidechainScratchDouble;

private:
    void setupBaseData();
    // Restores a chunk; false when it was refused and nothing changed.
    bool restoreState(const void* data, int sizeInBytes);
    void choosePresetByIndex(int index);
    // Removes what a stored state must never carry (event lists, global settings, run-time nodes).
    static void stripStoredContent(juce::ValueTree& state);
    // Brings every value of `tree` that a bound host parameter reads (found by the parameter's
    // path in the live tree) inside the parameter's range, and a value between the steps of a
    // stepped range onto the step it shows; a value that is no finite number takes the default
    // state's value. `tree` is the live tree or a tree of its shape. True when a value was changed.
    bool limitBoundValues(juce::ValueTree& tree, juce::UndoManager* undo);
    juce::File takePendingPresetFile();
    template <typename Sample>
    juce::AudioBuffer<Sample>& sidechainScratch() noexcept;

    mutable juce::SpinLock pendingPresetLock;
    juce::File pendingPresetFile; // guarded by pendingPresetLock
    std::atomic<bool> presetLoadWaiting { false }; // pendingPresetFile is not empty
    std::atomic<int> editorsOpen { 0 };
    std::atomic<int> pendingProgramIndex { -1 };
    std::atomic<bool> timerPassStopped { false };

    // Moves queued host changes into the tree: at once, or (async) through a message to the
    // message thread. Timer pass, and before each block in offline rendering.
    void pushHostParameterChangesToPluginData(bool async);

    // Writes every host change the tree has not received yet (also one posted to the message
    // thread) into it now. Inside a TreeAccess scope.
    void applyQueuedHostChanges();
    // Drops every host change the tree has not received yet: each parameter takes the tree's value
    // again, passes it to the nodes and tells the host. Inside a TreeAccess scope.
    void discardQueuedHostChanges();
    // Sends the reports deferred by TreeAccess scopes.
    void flushHostReports();
    // Tells the host of a renamed program, as reportLatency tells it of a latency.
    void reportProgramChange();
    // Sends the latency and program reports deferred by TreeAccess scopes. One thread at a time
    // tells the host (the latency it reads is written there only); a thread that finds another
    // one telling leaves its reports to it.
    void flushHostDisplayReports();
    // True inside a TreeAccess scope of this thread.
    bool isInTreeAccessOnThisThread() const noexcept;
    // Opens the change gesture of a parameter unless it is open, and notes the time of the change.
    void openHostParamGesture(int index, HostParam& param);

    std::atomic<juce::Thread::ThreadID> treeAccessThread { nullptr };
    std::atomic<juce::Thread::ThreadID> applyingHostChangesThread { nullptr };
    std::atomic<int> latencyToReport { -1 };
    std::atomic<bool> programChangeToReport { false };
    std::atomic<bool> reportingHostDisplay { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginProcessor)
};

} // namespace dvfx
