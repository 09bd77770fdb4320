// The demo: its signal, and the whole demo rendered by the host tool through the built VST3 at a
// short length, as scripts/demo.sh renders it through the installed one.

#include "plugin/PluginTestSupport.h"

#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace
{

TEST(DemoSignal, NeitherThePlucksNorTheEndsClick)
{
    constexpr double rate = 48000.0, seconds = 2.0;
    const auto audio = fwhost::makeDemoSignal(rate, seconds, 2);
    ASSERT_EQ(audio.getNumChannels(), 2);
    const int n = audio.getNumSamples();
    ASSERT_EQ(n, 96000);

    // The pluck is half the difference of the channels: an 82.4 Hz sine of peak 0.3 under an
    // envelope that rises over 3 ms along a raised cosine (slope at most pi / (2 * 3 ms)) and
    // otherwise decays or fades more slowly, so it moves by at most 0.3 (2 pi f + pi / 6 ms) per
    // second. A pluck struck while the last one still sounds jumps by more. (The first and last
    // 10 ms, where the whole signal fades, are left out.)
    const double smoothStep = 0.3 * (2.0 * M_PI * 82.40689 + M_PI / 0.006) / rate;
    const int edge = (int) (0.01 * rate);
    double largestStep = 0.0;
    for (int i = edge + 1; i < n - edge; ++i)
    {
        const double p1 = 0.5 * (audio.getSample(0, i) - audio.getSample(1, i));
        const double p0 = 0.5 * (audio.getSample(0, i - 1) - audio.getSample(1, i - 1));
        largestStep = std::max(largestStep, std::abs(p1 - p0));
    }
    EXPECT_LT(largestStep, smoothStep * 1.01);

    // Where one pluck ends and the next is struck, the pluck is silent.
    for (int strike = 1; strike < 4; ++strike)
    {
        const int at = (int) (strike * 0.5 * rate);
        for (int i = at - 2; i <= at + 2; ++i)
            EXPECT_LT(std::abs(audio.getSample(0, i) - audio.getSample(1, i)), 1e-4) << "sample " << i;
    }

    // The signal starts and ends at silence.
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_LT(std::abs(audio.getSample(ch, 0)), 1e-6f);
        EXPECT_LT(std::abs(audio.getSample(ch, n - 1)), 1e-3f);
    }
}

struct TableRow
{
    double peak, rms, thdPlusNoise, aliasRatio;
};

// The rows of the demo's table: "<name> <peak> <RMS> <THD+N> <alias ratio>", read until the
// settings. A figure that is not a number ("n/a") is read as NaN.
std::map<juce::String, TableRow> readTable(const juce::File& file)
{
    std::map<juce::String, TableRow> rows;
    juce::StringArray lines;
    lines.addLines(file.loadFileAsString());
    for (const auto& line : lines)
    {
        if (line.startsWith("Settings"))
            break;
        auto fields = juce::StringArray::fromTokens(line, " ", "");
        fields.removeEmptyStrings();
        if (fields.size() != 5 || fields[0] == "render")
            continue;
        const auto number = [](const juce::String& s) {
            return s.containsOnly("-+.0123456789") && s.isNotEmpty() ? s.getDoubleValue() : std::nan("");
        };
        rows[fields[0]] = { number(fields[1]), number(fields[2]), number(fields[3]), number(fields[4]) };
    }
    return rows;
}

// THD+N of a memoryless curve driven by a sine of amplitude `a`, from a fine sum over one period
// (the curve's continuous-time figure: at 441 Hz a smooth curve has nothing above 20 kHz).
double curveThdPlusNoiseDb(const std::function<double(double)>& curve, double a)
{
    constexpr int n = 4800;
    std::vector<double> y(n);
    double mean = 0.0;
    for (int i = 0; i < n; ++i)
    {
        y[(size_t) i] = curve(a * std::sin(2.0 * M_PI * i / n));
        mean += y[(size_t) i] / n;
    }
    double s = 0.0, c = 0.0, power = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double v = y[(size_t) i] - mean;
        s += v * std::sin(2.0 * M_PI * i / n) * 2.0 / n;
        c += v * std::cos(2.0 * M_PI * i / n) * 2.0 / n;
        power += v * v / n;
    }
    return 10.0 * std::log10((power - 0.5 * (s * s + c * c)) / power);
}

TEST(DemoSuite, RendersEveryEngineAudiblyAndTheDryPathClean)
{
    const juce::TemporaryFile folder;
    const auto dir = folder.getFile();
    const auto result = fwtest::runHost({ "--plugin", fwtest::builtBundle().getFullPathName(), "--demo-suite",
                                          dir.getFullPathName(), "--seconds", "1" });
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(result.output.contains("demo-overview.png")) << result.output;

    const auto rows = readTable(dir.getChildFile("demo-table.txt"));
    const juce::StringArray names { "dry", "harmonic-high", "tube-high", "saturation-high", "steps-high",
                                    "wavefold-high", "saturation-naive", "saturation-higher", "saturation-max" };
    ASSERT_EQ(rows.size(), (size_t) names.size()) << result.output;

    juce::Image firstPicture;
    for (int i = 0; i < names.size(); ++i)
    {
        const auto& name = names[i];
        SCOPED_TRACE(name);
        ASSERT_EQ(rows.count(name), 1u);
        const auto& row = rows.at(name);
        for (double v : { row.peak, row.rms, row.thdPlusNoise, row.aliasRatio })
            EXPECT_TRUE(std::isfinite(v));
        EXPECT_LT(row.peak, 0.0) << "the renders stay below full scale";
        if (name == "dry")
            EXPECT_LT(row.thdPlusNoise, -90.0);
        else
            EXPECT_GT(row.thdPlusNoise, -40.0);

        const auto stem = juce::String(i + 1).paddedLeft('0', 2) + "-" + name;
        juce::AudioBuffer<float> audio;
        double rate = 0.0;
        ASSERT_TRUE(fwhost::readAudioFile(dir.getChildFile(stem + ".wav"), audio, rate).isEmpty());
        EXPECT_EQ(rate, 48000.0);
        EXPECT_EQ(audio.getNumChannels(), 2);
        EXPECT_EQ(audio.getNumSamples(), 48000);

        const auto picture = juce::ImageFileFormat::loadFrom(dir.getChildFile(stem + ".png"));
        ASSERT_TRUE(picture.isValid());
        if (i == 0)
            firstPicture = picture;
        EXPECT_EQ(picture.getBounds(), firstPicture.getBounds());
    }

    // The tube and tape settings distort the 441 Hz tone as their curves do: the tube's
    // (f(g x + b) - f(b)) / g on f(u) = u / (1 - exp(-u)) with g = 10^(70 / 20 - 2) and
    // b = g 10^(1 - 40 / 25); tape saturation without a knee, erf(sqrt(pi) / 2 g x) with g the
    // drive of 18 dB.
    const auto f = [](double u) { return u / -std::expm1(-u); };
    const double tubeGain = std::pow(10.0, 70.0 / 20.0 - 2.0), bias = tubeGain * std::pow(10.0, 1.0 - 40.0 / 25.0);
    const double tube = curveThdPlusNoiseDb([&](double x) { return (f(tubeGain * x + bias) - f(bias)) / tubeGain; }, 0.5);
    const double drive = std::pow(10.0, 18.0 / 20.0);
    const double tape = curveThdPlusNoiseDb([&](double x) { return std::erf(std::sqrt(M_PI) / 2.0 * drive * x); }, 0.5);
    EXPECT_NEAR(rows.at("tube-high").thdPlusNoise, tube, 0.2);
    for (const auto* name : { "saturation-naive", "saturation-high", "saturation-higher", "saturation-max" })
        EXPECT_NEAR(rows.at(name).thdPlusNoise, tape, 0.2) << name;

    // Oversampling with antialiasing removes nearly all the aliasing of plain shaping.
    EXPECT_LT(rows.at("saturation-naive").aliasRatio, rows.at("saturation-max").aliasRatio - 60.0);

    // The overview holds the nine pictures in three rows of three.
    const auto overview = juce::ImageFileFormat::loadFrom(dir.getChildFile("demo-overview.png"));
    ASSERT_TRUE(overview.isValid());
    EXPECT_GE(overview.getWidth(), 3 * firstPicture.getWidth());
    EXPECT_GE(overview.getHeight(), 3 * firstPicture.getHeight());
    dir.deleteRecursively();
}

} // namespace
