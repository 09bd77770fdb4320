/*
 * Runs a fixed list of plug-in settings over one demo signal and two steady tones, and turns the
 * results into audio files, pictures and figures. demoRenders builds the list and runDemoSuite
 * walks through it: a RenderSession is opened with one entry's settings, then processes the three
 * signals in turn. The demo output feeds the WAV, the spectrogram and the levels, while the tones
 * feed only the distortion figures. Tiles and figures gathered in the loop become the overview
 * picture and the table at the end. The first error ends the run and leaves files already written
 * in place.
 */
#include "demo/DemoSuite.h"

#include "demo/DemoPictures.h"
#include "demo/ToneAnalysis.h"
#include "fenwarp-host/DemoSignal.h"
#include "fenwarp-host/PluginHost.h"

#include <cmath>

namespace fwdemo
{
namespace
{

// The settling time is scaled by the rate (24000 samples at 48 kHz), whereas the end margin is a
// fixed count of samples at every rate.
constexpr double settleSeconds = 0.5, toneSeconds = 1.0;
constexpr int toneEndMargin = 2048;
const char* const overviewName = "demo-overview.png";
const char* const tableName = "demo-table.txt";

// The engine shown at every quality; the others play at "high".
const char* const qualityEngine = "saturation";

// The shaper type has to stay the first entry, because engineRender inserts the quality right
// behind it and the settings are applied in list order. A name without an entry here gives an
// empty list, so its render would set the quality alone.
juce::StringArray engineSettings(const juce::String& engine)
{
    if (engine == "harmonic") // a few low harmonics over the fundamental, the input kept within full scale
        return { "Shaper Type=harmonic", "Input Gain=6", "Harmonic Pre-Clip=classic", "Harmonic Pre-Clip Knee=6",
                 "Harmonic Level 2=-12", "Harmonic Level 3=-18", "Harmonic Level 4=-24", "Harmonic Level 5=-30",
                 "OutputGain=-5" };
    if (engine == "tube") // a driven tube, biased so the negative half flattens first
        return { "Shaper Type=tube", "Tube Distortion=70", "Tube Floor=40" };
    if (engine == "saturation") // tape saturation driven by 18 dB
        return { "Shaper Type=saturation", "Saturation Type=tape", "Saturation Drive=18", "OutputGain=-8" };
    if (engine == "steps") // a coarse staircase of 8 steps, slightly tilted
        return { "Shaper Type=steps", "Steps 2^n=4", "Steps Slope=0.25", "Steps Skew=0.5" };
    if (engine == "wavefold") // one fold: above 0.3 the curve turns back down
        return { "Shaper Type=wavefold", "Wavefold X1=0.3", "Wavefold Y1=0.9", "Wavefold X2=1", "Wavefold Y2=-0.6",
                 "OutputGain=-5" };
    return {};
}

DemoRender engineRender(const juce::String& engine, const juce::String& quality)
{
    auto settings = engineSettings(engine);
    // For "tube" at "high" the list becomes Shaper Type=tube, Quality=high, Tube Distortion=70,
    // Tube Floor=40.
    settings.insert(1, "Quality=" + quality);
    return { engine + "-" + quality, engine + ", " + quality, settings };
}

juce::String figureText(double v, int decimals = 1)
{
    // Both NaN (no valid measurement) and minus infinity (the level of silence) print as n/a.
    return std::isfinite(v) ? juce::String(v, decimals) : juce::String("n/a");
}

juce::String paddedLeft(const juce::String& s, int width)
{
    // Text longer than the column is kept whole and pushes the rest of the line to the right;
    // nothing is cut.
    return juce::String::repeatedString(" ", juce::jmax(0, width - s.length())) + s;
}

juce::String paddedRight(const juce::String& s, int width)
{
    return s + juce::String::repeatedString(" ", juce::jmax(0, width - s.length()));
}

// The left channel of a test tone's render, without its last samples: the tone stops abruptly, and
// the oversampling filters ring around that point (before it too, where they are linear phase)
// for about as long as their delay. The analysis takes its window from the end of what is left.
std::vector<double> steadyLeftChannel(const juce::AudioBuffer<float>& audio)
{
    const float* data = audio.getReadPointer(0);
    // At 48 kHz a one-second tone keeps 45952 samples. The 441 Hz window is 16000 samples long
    // there, so it starts at sample 29952, well after the tone's 10 ms rise. A render shorter than
    // the margin gives an empty vector, which the analysis answers with NaN.
    const int kept = juce::jmax(0, audio.getNumSamples() - toneEndMargin);
    return { data, data + kept };
}

double decibels(double gain)
{
    // Takes an amplitude, so 0.5 gives about -6.02 dB. NaN fails the comparison and would come out
    // as minus infinity, which is why the caller tests for non-finite samples first.
    return gain > 0.0 ? 20.0 * std::log10(gain) : -std::numeric_limits<double>::infinity();
}

// One plug-in instance with one render's settings in effect.
class RenderSession
{
public:
    // Must succeed before render is called, since it loads the plug-in and finds the latency that
    // render relies on. Returns an error text, empty on success.
    juce::String open(const DemoOptions& options, const DemoRender& render)
    {
        // Stored before anything else because settle works out its length from it.
        rate = options.sampleRate;
        fwhost::PluginHost::Options hostOptions;
        hostOptions.sampleRate = options.sampleRate;
        hostOptions.blockSize = options.blockSize;
        hostOptions.nonRealtime = true;
        if (auto error = host.load(options.plugin, hostOptions); error.isNotEmpty())
            return error;

        for (const auto& s : render.settings)
            if (auto error = host.setParameterFromAssignment(s); error.isNotEmpty())
                return render.name + ": " + error;
        // The check below reads the parameters back only after this silence has been processed,
        // and so does the latency query.
        settle();
        // The plug-in reports a latency change to the host through the host's message thread.
        latency = juce::jmax(0, host.getReportedLatency());

        // A value text the parameter does not know would be taken silently as some other value.
        for (const auto& s : render.settings)
        {
            // Splitting at the last equals sign lets a parameter name contain one, but not a
            // value.
            const auto name = s.upToLastOccurrenceOf("=", false, false).trim();
            const auto wanted = s.fromLastOccurrenceOf("=", false, false).trim();
            const auto shown = host.getInstance()->getParameters()[host.findParameter(name)]->getCurrentValueAsText();
            // The comparison is on text, not on numbers: a setting must be written the way the
            // parameter displays it, so "18.0" would be refused where the plug-in shows "18".
            if (! shown.equalsIgnoreCase(wanted))
                return render.name + ": " + name + " shows \"" + shown + "\" where \"" + wanted + "\" was set";
        }
        return {};
    }

    // Processes `input` in place, shifted back by the plug-in's latency.
    void render(juce::AudioBuffer<float>& audio)
    {
        const int n = audio.getNumSamples();
        // The extra zeros push the delayed end of the signal out of the plug-in. With a latency of
        // 100 and 48000 samples, 48100 are processed and samples 100 to 48099 are kept, so output
        // sample i lines up with input sample i.
        juce::AudioBuffer<float> padded(audio.getNumChannels(), n + latency);
        padded.clear();
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            padded.copyFrom(ch, 0, audio, ch, 0, n);
        host.process(padded);
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            audio.copyFrom(ch, 0, padded, ch, latency, n);
        // Leaves the instance quiet for the next signal, so that the demo's tail doesn't leak into
        // the tone measured after it.
        settle();
    }

private:
    // Silence in which ramps, a clean switch and the previous signal's tail run out.
    void settle()
    {
        juce::AudioBuffer<float> silence(2, (int) std::lround(rate * settleSeconds));
        silence.clear();
        host.process(silence);
    }

    fwhost::PluginHost host;
    double rate = 48000.0;
    int latency = 0;
};

} // namespace

std::vector<DemoRender> demoRenders()
{
    // The order sets the file numbers, the table rows and the tile positions. The nine renders
    // fill three rows of three.
    std::vector<DemoRender> renders { { "dry", "dry (mix 0 %)", { "Dry Wet Mix=0" } } };
    for (const auto* engine : { "harmonic", "tube", "saturation", "steps", "wavefold" })
        renders.push_back(engineRender(engine, "high"));
    // "high" is left out because the loop above has already added the saturation engine at that
    // quality.
    for (const auto* quality : { "naive", "higher", "max" })
        renders.push_back(engineRender(qualityEngine, quality));
    return renders;
}

juce::String formatTable(const std::vector<DemoFigures>& figures)
{
    juce::String table;
    // The column widths here and in the rows below must match: 20, 8, 8, 9 and 13.
    table << paddedRight("render", 20) << paddedLeft("peak", 8) << paddedLeft("RMS", 8) << paddedLeft("THD+N", 9)
          << paddedLeft("alias ratio", 13) << "\n"
          << paddedRight("", 20) << paddedLeft("dB", 8) << paddedLeft("dB", 8) << paddedLeft("dB", 9)
          << paddedLeft("dB", 13) << "\n";
    for (const auto& f : figures)
        table << paddedRight(f.name, 20) << paddedLeft(figureText(f.peakDb), 8) << paddedLeft(figureText(f.rmsDb), 8)
              << paddedLeft(figureText(f.thdPlusNoiseDb), 9) << paddedLeft(figureText(f.signalToAliasDb), 13) << "\n";
    return table;
}

juce::String runDemoSuite(const DemoOptions& options, std::ostream& log, std::vector<DemoFigures>& figures)
{
    const double rate = options.sampleRate;
    const int wholeRate = (int) std::lround(rate);
    // The tone analysis counts in whole hertz, so 44100.5 is refused. Testing the higher tone is
    // enough: a rate above 19752 Hz also has room for the 441 Hz one.
    if (std::abs(rate - wholeRate) > 1e-9 || coherentWindowLength(wholeRate, aliasTestFrequency) == 0)
        return "the demo needs a sample rate of whole hertz above " + juce::String(2 * aliasTestFrequency) + " Hz";
    if (! options.folder.createDirectory())
        return "cannot create " + options.folder.getFullPathName();

    const auto demo = fwhost::makeDemoSignal(rate, options.seconds, 2);
    const auto thdTone = fwhost::makeTone(rate, toneSeconds, thdTestFrequency, testToneAmplitude, 2);
    const auto aliasTone = fwhost::makeTone(rate, toneSeconds, aliasTestFrequency, testToneAmplitude, 2);

    const auto renders = demoRenders();
    std::vector<juce::Image> tiles;
    // If a later step fails, the caller keeps the figures of the renders measured up to then.
    figures.clear();
    for (size_t i = 0; i < renders.size(); ++i)
    {
        const auto& r = renders[i];
        // Declared inside the loop so that no setting or signal state carries over from one render
        // to the next.
        RenderSession session;
        if (auto error = session.open(options, r); error.isNotEmpty())
            return error;

        // render overwrites its buffer, so each pass works on copies and the three source signals
        // stay unchanged.
        auto audio = demo;
        session.render(audio);
        auto thd = thdTone;
        session.render(thd);
        auto alias = aliasTone;
        session.render(alias);

        const auto stats = fwhost::measure(audio);
        DemoFigures f;
        f.name = r.name;
        f.peakDb = stats.nonFinite > 0 ? std::numeric_limits<double>::quiet_NaN() : decibels(stats.peak);
        f.rmsDb = stats.nonFinite > 0 ? std::numeric_limits<double>::quiet_NaN() : decibels(stats.rms);
        f.thdPlusNoiseDb = thdPlusNoiseDb(steadyLeftChannel(thd), wholeRate, thdTestFrequency, measuredBandTopHz);
        // At 48 kHz the second harmonic, 19752 Hz, still lies in the band and counts as signal.
        // The third, 29628 Hz, folds down to 18372 Hz and counts as alias.
        f.signalToAliasDb = signalToAliasDb(steadyLeftChannel(alias), wholeRate, aliasTestFrequency, measuredBandTopHz);
        figures.push_back(f);

        const auto stem = juce::String(i + 1).paddedLeft('0', 2) + "-" + r.name;
        const auto wav = options.folder.getChildFile(stem + ".wav");
        if (auto error = fwhost::writeWavFile(wav, audio, rate); error.isNotEmpty())
            return error;

        SpectrogramTile tile;
        tile.title = r.title;
        tile.figures = "peak " + figureText(f.peakDb) + " dB   RMS " + figureText(f.rmsDb) + " dB   THD+N "
                       + figureText(f.thdPlusNoiseDb) + " dB   alias ratio " + figureText(f.signalToAliasDb) + " dB";
        tile.spectrogram = renderSpectrogram(audio);
        tiles.push_back(drawTile(tile, rate, options.seconds));
        if (auto error = writePng(tiles.back(), options.folder.getChildFile(stem + ".png")); error.isNotEmpty())
            return error;
    }

    // The sweep range and the note are written out here, so they have to follow makeDemoSignal
    // when that changes.
    const auto heading = "Fenwarp demo: the demo signal (a sweep from 55 Hz to 7 kHz and a plucked E2) through each engine, "
                         + juce::String(rate / 1000.0) + " kHz";
    const auto overview = options.folder.getChildFile(overviewName);
    // The scale bar takes its floor from the default style because the spectrograms above were
    // drawn with it; a different floor would mislabel their colours.
    if (auto error = writePng(drawOverview(tiles, 3, heading, SpectrogramStyle {}.floorDb), overview); error.isNotEmpty())
        return error;

    juce::String text;
    // The -6 dBFS and 20 kHz in this text are literals that must be kept in step with
    // testToneAmplitude and measuredBandTopHz.
    text << "THD+N of a " << thdTestFrequency << " Hz tone and signal-to-alias ratio of a " << aliasTestFrequency
         << " Hz tone, both at -6 dBFS through the same setting, up to 20 kHz; peak and RMS of the demo render.\n\n"
         << formatTable(figures) << "\nSettings:\n";
    for (const auto& r : renders)
        text << "  " << paddedRight(r.name, 18) << r.settings.joinIntoString(", ") << "\n";
    const auto table = options.folder.getChildFile(tableName);
    if (! table.replaceWithText(text))
        return "cannot write " + table.getFullPathName();

    log << text << "\nRenders (WAV and spectrogram PNG): " << options.folder.getFullPathName() << "\n"
        << "Overview picture: " << overview.getFullPathName() << "\n";
    return {};
}

} // namespace fwdemo
