#include "fenwarp-host/EditorRun.h"

#include "fenwarp-host/DemoSignal.h"
#include "fenwarp-host/EditorWindow.h"
#include "fenwarp-host/PluginHost.h"

#include <cmath>

namespace fwhost
{

BackgroundAudio::BackgroundAudio(PluginHost& host)
{
    const auto options = host.getOptions();
    thread = std::thread([this, &host, options] {
        // At least two blocks long, so that the loop always finds a whole block to copy.
        const auto seconds = juce::jmax(4.0, 2.0 * options.blockSize / options.sampleRate);
        const auto signal = makeDemoSignal(options.sampleRate, seconds, options.inputChannels);
        juce::AudioBuffer<float> block(juce::jmax(options.inputChannels, options.outputChannels), options.blockSize);
        juce::MidiBuffer midi;
        const auto blockMs = 1000.0 * options.blockSize / options.sampleRate;
        auto due = juce::Time::getMillisecondCounterHiRes();
        for (int start = 0; running.load(); start = (start + options.blockSize) % (signal.getNumSamples() - options.blockSize))
        {
            block.clear();
            for (int ch = 0; ch < signal.getNumChannels(); ++ch)
                block.copyFrom(ch, 0, signal, ch, start, options.blockSize);
            host.processBlock(block, midi);
            midi.clear();
            nonFinite += measure(block).nonFinite;
            ++blocks;
            // Paced by the clock from the start, as a sound card does: a block that took long is
            // made up for by the next ones. In short naps, so that a long block does not hold up
            // the end of the run.
            due += blockMs;
            while (running.load() && juce::Time::getMillisecondCounterHiRes() < due)
                juce::Thread::sleep(juce::jlimit(1, 10, (int) (due - juce::Time::getMillisecondCounterHiRes())));
        }
    });
}

BackgroundAudio::~BackgroundAudio()
{
    running.store(false);
    thread.join();
}

EditorRunResult runEditorWindow(PluginHost& host, double seconds)
{
    EditorRunResult result;
    if (! hasDisplay())
    {
        result.error = "--gui needs an X display (for example: tests/support/run-with-display.sh fenwarp-host ...)";
        return result;
    }

    BackgroundAudio audio(host);
    {
        EditorWindow window(*host.getInstance());
        if (window.getEditor() == nullptr)
        {
            result.error = "the plug-in has no editor";
            return result;
        }
        const auto end = juce::Time::getMillisecondCounter() + 5000;
        while (! window.isShowing() && juce::Time::getMillisecondCounter() < end)
            PluginHost::pumpMessages(10);
        if (! window.isShowing())
        {
            result.error = "the editor window did not appear";
            return result;
        }

        // In steps of a quarter second (or two blocks, when a block is longer), so that a stall
        // of the audio while the window is open shows; the rest of the time after them.
        const auto& options = host.getOptions();
        const double stepMs = juce::jmax(250.0, 2000.0 * options.blockSize / options.sampleRate);
        const double totalMs = 1000.0 * seconds;
        const int steps = (int) std::floor(totalMs / stepMs);
        for (int i = 0; i < steps && result.error.isEmpty(); ++i)
        {
            const int before = audio.getBlocks();
            PluginHost::pumpMessages((int) stepMs);
            if (audio.getBlocks() == before)
                result.error = "the audio stopped while the editor was open";
        }
        if (result.error.isEmpty())
            PluginHost::pumpMessages((int) (totalMs - steps * stepMs));
        result.editorSize = window.getEditor()->getBounds();
    }
    PluginHost::pumpMessages(50);
    result.blocks = audio.getBlocks();
    if (result.error.isEmpty() && audio.getNonFiniteSamples() > 0)
        result.error = "the output holds non-finite samples";
    return result;
}

} // namespace fwhost
