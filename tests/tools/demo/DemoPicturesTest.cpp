// The demo's spectrogram pictures: a tone shows at its frequency and time, at its level on the
// colour scale, and silence stays black.

#include "demo/DemoPictures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

constexpr double rate = 48000.0;

// Tones at (frequency, amplitude) one after the other, each `seconds` long, on two channels.
juce::AudioBuffer<float> toneSequence(std::initializer_list<std::pair<double, double>> tones, double seconds)
{
    const int each = (int) (rate * seconds);
    juce::AudioBuffer<float> audio(2, each * (int) tones.size());
    int start = 0;
    for (const auto& [frequency, amplitude] : tones)
    {
        for (int i = 0; i < each; ++i)
            for (int ch = 0; ch < 2; ++ch)
                audio.setSample(ch, start + i, (float) (amplitude * std::sin(2.0 * M_PI * frequency * i / rate)));
        start += each;
    }
    return audio;
}

// The level on the colour scale whose colour is nearest to `c`.
double levelOf(juce::Colour c, double floorDb)
{
    double best = floorDb, bestDistance = 1e9;
    for (double db = floorDb - 10.0; db <= 10.0; db += 0.05)
    {
        const auto s = fwdemo::levelColour(db, floorDb);
        const double d = std::pow(c.getRed() - s.getRed(), 2) + std::pow(c.getGreen() - s.getGreen(), 2)
                         + std::pow(c.getBlue() - s.getBlue(), 2);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = db;
        }
    }
    return best;
}

TEST(DemoSpectrogram, ColourScaleBrightensWithLevel)
{
    EXPECT_EQ(fwdemo::levelColour(-120.0, -120.0), juce::Colour(0xff000000));
    EXPECT_EQ(fwdemo::levelColour(-200.0, -120.0), juce::Colour(0xff000000));
    float previous = -1.0f;
    for (double db = -120.0; db <= 0.0; db += 5.0)
    {
        const float brightness = fwdemo::levelColour(db, -120.0).getPerceivedBrightness();
        EXPECT_GT(brightness, previous) << db << " dB";
        previous = brightness;
    }
}

TEST(DemoSpectrogram, TonesShowAtTheirFrequencyTimeAndLevel)
{
    // 3 kHz at -6 dBFS, then 12 kHz at -46 dBFS: both on bins of the 2048-point frames.
    const auto audio = toneSequence({ { 3000.0, 0.5 }, { 12000.0, 0.005 } }, 0.5);
    const fwdemo::SpectrogramStyle style;
    const auto image = fwdemo::renderSpectrogram(audio, style);
    ASSERT_EQ(image.getWidth(), style.width);
    ASSERT_EQ(image.getHeight(), style.height);

    const double rowHz = rate / 2.0 / style.height;
    for (int x = 0; x < style.width; ++x)
    {
        // Frames that straddle the change or an end hold both tones, or silence.
        const double t = (x + 0.5) / style.width;
        if (std::abs(t - 0.5) < 0.05 || t < 0.05 || t > 0.95)
            continue;
        const double frequency = t < 0.5 ? 3000.0 : 12000.0, level = t < 0.5 ? -6.02 : -46.02;

        int brightest = 0;
        for (int y = 1; y < style.height; ++y)
            if (image.getPixelAt(x, y).getPerceivedBrightness() > image.getPixelAt(x, brightest).getPerceivedBrightness())
                brightest = y;
        const double shownHz = (style.height - brightest - 0.5) * rowHz;
        ASSERT_NEAR(shownHz, frequency, rowHz) << "column " << x;
        ASSERT_NEAR(levelOf(image.getPixelAt(x, brightest), style.floorDb), level, 0.5) << "column " << x;

        // Far from the tone the picture is 90 dB down or black (the window's side lobes are 92 dB down).
        const int farRow = t < 0.5 ? 10 : style.height - 10;
        ASSERT_LT(levelOf(image.getPixelAt(x, farRow), style.floorDb), std::max(level - 90.0, style.floorDb + 0.5))
            << "column " << x;
    }
}

TEST(DemoSpectrogram, SilenceIsBlack)
{
    juce::AudioBuffer<float> silence(2, 24000);
    silence.clear();
    const auto image = fwdemo::renderSpectrogram(silence);
    for (int x = 0; x < image.getWidth(); x += 7)
        for (int y = 0; y < image.getHeight(); y += 5)
            ASSERT_EQ(image.getPixelAt(x, y), juce::Colour(0xff000000));
}

} // namespace
