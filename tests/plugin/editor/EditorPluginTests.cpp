// The built VST3's editor in the headless host, on a virtual display: opened and closed while
// audio runs on another thread, and the host tool's screenshot of it.

#include "fenwarp-host/EditorWindow.h"
#include "plugin/PluginTestSupport.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{

void pump(int milliseconds)
{
    fwhost::PluginHost::pumpMessages(milliseconds);
}

// Runs the message loop in 5 ms slices between checks. The condition is tested once more after the
// deadline, so one that came true during the last slice still counts.
bool pumpUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition() && juce::Time::getMillisecondCounter() < end)
        pump(5);
    return condition();
}

// Opens and closes the editor 20 times on the message thread while a second thread renders without
// pause. The threads share only the atomic counters and the running flag, and the totals are
// judged after the join.
TEST(BuiltPluginEditor, OpensAndClosesWhileAudioRuns)
{
    ASSERT_TRUE(fwhost::hasDisplay()) << "run through tests/support/run-with-display.sh";
    auto host = fwtest::loadBuiltPlugin();
    ASSERT_NE(host, nullptr);
    auto* plugin = host->getInstance();

    // The audio thread: the demo signal in blocks, as fast as it goes, each block checked.
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, silentBlocks { 0 }, nonFinite { 0 };
    std::thread audio([&] {
        const auto signal = fwhost::makeDemoSignal(48000.0, 2.0, 2);
        juce::AudioBuffer<float> block(2, 512);
        juce::MidiBuffer midi;
        // The modulus keeps start below the length minus 512, so each copy stays inside the
        // signal. With 96000 samples, a start of 95232 moves to 95744 % 95488 = 256.
        for (int start = 0; running.load(); start = (start + 512) % (signal.getNumSamples() - 512))
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom(ch, 0, signal, ch, start, 512);
            host->processBlock(block, midi);
            const auto stats = fwhost::measure(block);
            nonFinite += stats.nonFinite;
            // A block counts as silent when its peak is under 0.0001, which is -80 dBFS.
            silentBlocks += stats.peak < 1.0e-4f ? 1 : 0;
            ++blocks;
            std::this_thread::yield();
        }
    });

    // Warm up: the first blocks after preparation may still be fading in.
    ASSERT_TRUE(pumpUntil([&] { return blocks.load() > 50; }, 10000));
    // Drops the silent blocks of the warm-up; nonFinite is not reset, so a bad sample in the very
    // first blocks still fails the test.
    silentBlocks = 0;

    for (int round = 0; round < 20; ++round)
    {
        // Taken before the window opens and compared after it has closed, so at least one block
        // must finish during the whole round.
        const int before = blocks.load();
        {
            fwhost::EditorWindow window(*plugin);
            ASSERT_NE(window.getEditor(), nullptr);
            ASSERT_TRUE(pumpUntil([&window] { return window.isShowing(); }, 5000)) << "round " << round;
            // Every fourth round keeps the editor open for 150 ms, the others close it after 20
            // ms, so both a settled editor and one barely shown get torn down.
            pump(round % 4 == 0 ? 150 : 20);
        }
        pump(10);
        EXPECT_GT(blocks.load(), before) << "the audio thread was held up during round " << round;
    }

    running = false;
    audio.join();
    EXPECT_EQ(nonFinite.load(), 0);
    EXPECT_EQ(silentBlocks.load(), 0) << "the output dropped out";
}

// A scale in percent, as text for the command line, with the editor size in pixels expected at it.
// The sizes grow from 684 x 312 at 100: at 125 that gives 855 x 390.
struct ScreenshotCase
{
    const char* scale;
    int width, height;
};

TEST(HostToolScreenshot, WritesTheEditorAtTheRequestedScale)
{
    ASSERT_TRUE(fwhost::hasDisplay()) << "run through tests/support/run-with-display.sh";
    for (const auto& c : { ScreenshotCase { "100", 684, 312 }, ScreenshotCase { "200", 1368, 624 } })
    {
        // Removes the picture when the loop pass ends, so each scale writes to its own file.
        juce::TemporaryFile png(".png");
        const auto result = fwtest::runHost({ "--plugin", fwtest::builtBundle().getFullPathName(), "--screenshot",
                                              png.getFile().getFullPathName(), "--scale", c.scale });
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_TRUE(result.output.contains("screenshot: " + juce::String(c.width) + " x " + juce::String(c.height)))
            << result.output;

        const auto image = juce::ImageFileFormat::loadFrom(png.getFile());
        ASSERT_TRUE(image.isValid()) << c.scale;
        EXPECT_EQ(image.getWidth(), c.width);
        EXPECT_EQ(image.getHeight(), c.height);
        // The editor drew something: more than one colour in the picture.
        const auto first = image.getPixelAt(0, 0);
        bool varied = false;
        // Samples every seventh pixel in both directions and stops at the first that differs from
        // the top left corner, which is enough to tell a drawn editor from a blank one.
        for (int y = 0; y < image.getHeight() && ! varied; y += 7)
            for (int x = 0; x < image.getWidth() && ! varied; x += 7)
                varied = image.getPixelAt(x, y) != first;
        EXPECT_TRUE(varied) << c.scale;
    }
}

TEST(HostToolGui, KeepsTheEditorOpenInAWindowWhileAudioRuns)
{
    ASSERT_TRUE(fwhost::hasDisplay()) << "run through tests/support/run-with-display.sh";
    for (const auto& c : { ScreenshotCase { "125", 855, 390 }, ScreenshotCase { "200", 1368, 624 } })
    {
        const auto result = fwtest::runHost({ "--plugin", fwtest::builtBundle().getFullPathName(), "--gui", "3", "--scale", c.scale });
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_TRUE(result.output.contains("gui: editor " + juce::String(c.width) + " x " + juce::String(c.height) + " open for 3 s"))
            << result.output;
        // About 280 blocks of 512 samples at 48 kHz in three seconds.
        const auto blocks = result.output.fromFirstOccurrenceOf(" s, ", false, false).getIntValue();
        // The count is read from the text after " s, " in the tool's output. 3 x 48000 / 512 gives
        // about 281, so a limit of 150 leaves room for a slow machine.
        EXPECT_GT(blocks, 150) << result.output;
    }

    // Blocks longer than the demo signal and than the whole run: the audio thread still finds
    // whole blocks to copy, and the run ends on time.
    const auto start = juce::Time::getMillisecondCounter();
    // One block of 40000 samples at 8000 Hz lasts 5 s, longer than the 1 s run. Exactly one block
    // is expected, and ending within 4 s shows that the tool did not sit out the block's length.
    const auto result = fwtest::runHost({ "--plugin", fwtest::builtBundle().getFullPathName(), "--gui", "1", "--rate",
                                          "8000", "--block", "40000" });
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(result.output.contains("open for 1 s, 1 blocks processed")) << result.output;
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 4000u) << "the end waited for the block's time";
}

TEST(HostToolScreenshot, RefusesScaleOptionsItCannotUse)
{
    const auto bundle = fwtest::builtBundle().getFullPathName();
    // Covers values out of range, values that are not numbers, options missing their value, and a
    // scale or scheme given without a screenshot or window to apply it to.
    const juce::StringArray bad[] = {
        { "--plugin", bundle, "--screenshot", "x.png", "--scale", "900" },
        { "--plugin", bundle, "--screenshot", "x.png", "--scale", "big" },
        { "--plugin", bundle, "--scale", "150" },
        { "--plugin", bundle, "--scheme", "dark" },
        { "--plugin", bundle, "--screenshot" },
        { "--plugin", bundle, "--gui", "0" },
        { "--plugin", bundle, "--gui", "soon" },
        { "--plugin", bundle, "--gui" },
    };
    for (const auto& args : bad)
    {
        const auto result = fwtest::runHost(args);
        // Exit code 2 together with an "error:" text marks a refused command line, as distinct
        // from the 0 of a successful run.
        EXPECT_EQ(result.exitCode, 2) << args.joinIntoString(" ") << "\n" << result.output;
        EXPECT_TRUE(result.output.contains("error:")) << result.output;
    }
}

} // namespace
