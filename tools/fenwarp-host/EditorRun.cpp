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
        const auto signal = makeDemoSignal(options.sampleRate, 4.0, options.inputChannels);
        juce::AudioBuffer<float> block(juce::jmax(options.inputChannels, options.outputChannels), options.blockSize);
        juce::MidiBuffer midi;
        const auto blockMs = 1000.0 * options.blockSize / options.sampleRate;
        for (int start = 0; running.load(); start = (start + options.blockSize) % (signal.getNumSamples() - options.blockSize))
        {
            block.clear();
            for (int ch = 0; ch < signal.getNumChannels(); ++ch)
                block.copyFrom(ch, 0, signal, ch, start, options.blockSize);
            host.processBlock(block, midi);
            midi.clear();
            nonFinite += measure(block).nonFinite;
            ++blocks;
            juce::Thread::sleep(juce::jmax(1, (int) blockMs));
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

        // In steps, so that a stall of the audio while the window is open shows.
        const int steps = juce::jmax(1, (int) std::ceil(seconds * 4.0));
        for (int i = 0; i < steps && result.error.isEmpty(); ++i)
        {
            const int before = audio.getBlocks();
            PluginHost::pumpMessages((int) (1000.0 * seconds / steps));
            if (audio.getBlocks() == before)
                result.error = "the audio stopped while the editor was open";
        }
        result.editorSize = window.getEditor()->getBounds();
    }
    PluginHost::pumpMessages(50);
    result.blocks = audio.getBlocks();
    if (result.error.isEmpty() && audio.getNonFiniteSamples() > 0)
        result.error = "the output holds non-finite samples";
    return result;
}

} // namespace fwhost
