/*
 * Turns audio into spectrogram pictures, frames them with titles and axes, and arranges them on
 * one sheet that can be saved as a PNG. renderSpectrogram measures windowed FFT frames against a
 * full-scale sine and colours each pixel through levelColour. Its picture can then go into a tile
 * for drawTile, and the finished tiles into drawOverview. The sheet's colour bar uses levelColour
 * too, so it reads correctly when its floorDb equals the one the pictures were rendered with.
 */
#include "demo/DemoPictures.h"

#include "dvfx/platform/RealFFT.h"

#include <algorithm>
#include <cmath>

namespace fwdemo
{
namespace
{

const juce::Colour background { 0xff16181c };
const juce::Colour textColour { 0xffe8e8e8 };
const juce::Colour dimText { 0xffa0a4ac };

// Shared by drawTile and drawOverview: the sheet's heading and colour bar start at margin +
// axisWidth, which lines them up with the plots of the first column.
constexpr int axisWidth = 44, titleHeight = 40, timeAxisHeight = 20, margin = 8;

// 4-term Blackman-Harris: side lobes 92 dB down, so a loud tone leaves the picture's floor dark.
std::vector<float> blackmanHarris(int n)
{
    std::vector<float> w((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        // Dividing by n rather than n - 1 gives the periodic form of the window, which suits FFT
        // frames; it starts near 0 and peaks at 1 where i = n / 2.
        const double x = 2.0 * juce::MathConstants<double>::pi * i / n;
        w[(size_t) i] = (float) (0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x));
    }
    return w;
}

// A tick step of 1, 2 or 5 times a power of ten giving at most `maxTicks` steps over `span`.
double tickStep(double span, int maxTicks)
{
    // The span must be positive, since its logarithm is taken and the axis loops advance by the
    // result. A span of 24 with 6 ticks gives raw 4 and decade 1, so the step is 5.
    const double raw = span / juce::jmax(1, maxTicks);
    const double decade = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : { 1.0, 2.0, 5.0, 10.0 })
        if (m * decade >= raw)
            return m * decade;
    return 10.0 * decade;
}

// A tick's number with as many decimals as it needs (up to two): "0.25", "0.5", "1".
juce::String tickText(double value)
{
    // The tolerance absorbs the rounding that builds up as the axis loops add their steps. 0.25
    // fails with no decimals and with one (2.5 is not whole), so it falls through to two.
    for (int decimals = 0; decimals < 2; ++decimals)
    {
        const double scale = std::pow(10.0, decimals);
        if (std::abs(value * scale - std::round(value * scale)) < 1e-6)
            return juce::String(std::round(value * scale) / scale, decimals);
    }
    return juce::String(value, 2);
}

} // namespace

juce::Colour levelColour(double db, double floorDb)
{
    // Built on the first call and kept, because renderSpectrogram asks for a colour per pixel.
    static const juce::ColourGradient scale = [] {
        juce::ColourGradient g(juce::Colour(0xff000000), 0.0f, 0.0f, juce::Colour(0xfffff5c0), 1.0f, 0.0f, false);
        g.addColour(0.2, juce::Colour(0xff1a0a3d));
        g.addColour(0.4, juce::Colour(0xff5a1a7a));
        g.addColour(0.6, juce::Colour(0xffb8325a));
        g.addColour(0.8, juce::Colour(0xfff08a30));
        return g;
    }();
    // Linear in decibels: with a floor of -120, a level of -120 gives 0, -60 gives 0.5 and 0 gives
    // 1. Levels outside that range are clamped, a non-finite position becomes black, and a floor
    // of zero or above selects the top colour.
    const double position = floorDb < 0.0 ? 1.0 - db / floorDb : 1.0;
    return scale.getColourAtPosition(juce::jlimit(0.0, 1.0, std::isfinite(position) ? position : 0.0));
}

juce::Image renderSpectrogram(const juce::AudioBuffer<float>& audio, const SpectrogramStyle& style)
{
    const int width = juce::jmax(1, style.width), height = juce::jmax(1, style.height);
    dvfx::RealFFT fft(1 << style.fftOrder, dvfx::RealFFT::Directions::forwardOnly);
    const int size = fft.getSize(), bins = size / 2;
    const auto window = blackmanHarris(size);

    // A full-scale sine on a bin gives |X| = (sum of the window) / 2.
    double windowSum = 0.0;
    for (float w : window)
        windowSum += w;
    // Squared because the bins are compared as powers: (sum / 2)^2 is the 0 dB level.
    const double reference = 0.25 * windowSum * windowSum;

    const int n = audio.getNumSamples(), channels = audio.getNumChannels();
    std::vector<float> frame((size_t) size);
    std::vector<double> power((size_t) bins);
    juce::Image image(juce::Image::RGB, width, height, true);

    for (int x = 0; x < width; ++x)
    {
        // The frame is centred on the middle of its column's time span. With 24000 samples over
        // 480 columns, column 0 is centred on sample 25, so a 2048-point frame starts at -999.
        const auto centre = (juce::int64) ((x + 0.5) * n / width);
        const auto start = centre - size / 2;
        std::fill(power.begin(), power.end(), 0.0);
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* data = audio.getReadPointer(ch);
            for (int i = 0; i < size; ++i)
            {
                const auto s = start + i;
                // Positions before the start or past the end count as silence, so edge columns
                // still use full-size frames and an empty buffer gives a picture at the floor.
                frame[(size_t) i] = s >= 0 && s < n ? data[s] * window[(size_t) i] : 0.0f;
            }
            fft.forward(frame.data());
            const float* packed = fft.getPacked();
            for (int k = 0; k < bins; ++k)
            {
                const double re = packed[2 * k], im = packed[2 * k + 1];
                // Averaging powers instead of samples keeps channels of opposite phase from
                // cancelling. A tone in one of two channels shows about 3 dB lower than the same
                // tone in both.
                power[(size_t) k] += (re * re + im * im) / juce::jmax(1, channels);
            }
        }

        for (int row = 0; row < height; ++row)
        {
            // Row 0 is the top: the band just below half the rate.
            const int fromBottom = height - 1 - row;
            // Neighbouring rows meet without gaps: 1024 bins over 300 rows give bins 0 to 2, then
            // 3 to 5. With more rows than bins, the minimum of one bin per row makes some rows
            // repeat.
            const int first = fromBottom * bins / height;
            const int last = juce::jmax(first + 1, (fromBottom + 1) * bins / height);
            // The maximum, not the mean, keeps a narrow tone at its level however many bins share
            // the row.
            double loudest = 0.0;
            for (int k = first; k < last; ++k)
                loudest = std::max(loudest, power[(size_t) k]);
            const double db = loudest > 0.0 ? 10.0 * std::log10(loudest / reference) : style.floorDb;
            image.setPixelAt(x, row, levelColour(db, style.floorDb));
        }
    }
    return image;
}

juce::Image drawTile(const SpectrogramTile& tile, double sampleRate, double seconds)
{
    const auto& picture = tile.spectrogram;
    const int w = axisWidth + picture.getWidth() + margin, h = titleHeight + picture.getHeight() + timeAxisHeight;
    juce::Image image(juce::Image::RGB, w, h, true);
    juce::Graphics g(image);
    g.fillAll(background);

    g.setColour(textColour);
    g.setFont(juce::Font(15.0f, juce::Font::bold));
    g.drawText(tile.title, axisWidth, 2, picture.getWidth(), 18, juce::Justification::centredLeft);
    g.setColour(dimText);
    g.setFont(juce::Font(12.5f));
    g.drawText(tile.figures, axisWidth, 20, picture.getWidth(), 16, juce::Justification::centredLeft);

    // The picture is drawn unscaled, and the axes take it to span 0 to half of sampleRate and the
    // whole of seconds, so both must describe the audio it was rendered from.
    const juce::Rectangle<int> plot(axisWidth, titleHeight, picture.getWidth(), picture.getHeight());
    g.drawImageAt(picture, plot.getX(), plot.getY());

    g.setFont(juce::Font(11.0f));
    const double nyquistKHz = sampleRate / 2000.0;
    const double fStep = tickStep(nyquistKHz, 6);
    for (double f = 0.0; f <= nyquistKHz + 1e-9; f += fStep)
    {
        const int y = plot.getBottom() - (int) std::round(f / nyquistKHz * plot.getHeight());
        g.setColour(dimText);
        // The plot's bottom lies one row past the picture, so the mark for 0 moves up a pixel to
        // stay beside it.
        g.fillRect(plot.getX() - 4, y - (f > 0.0 ? 0 : 1), 4, 1);
        g.drawText(tickText(f), 0, y - 7, axisWidth - 6, 14, juce::Justification::centredRight);
    }
    g.drawText("kHz", 0, titleHeight - 16, axisWidth - 6, 14, juce::Justification::centredRight);

    const double tStep = tickStep(seconds, 8);
    for (double t = 0.0; t <= seconds + 1e-9; t += tStep)
    {
        const int x = plot.getX() + (int) std::round(t / seconds * plot.getWidth());
        g.fillRect(x, plot.getBottom(), 1, 4);
        g.drawText(tickText(t), x - 20, plot.getBottom() + 4, 40, 14, juce::Justification::centred);
    }
    g.drawText("s", 0, plot.getBottom() + 4, axisWidth - 6, 14, juce::Justification::centredRight);
    return image;
}

juce::Image drawOverview(const std::vector<juce::Image>& tiles, int columns, const juce::String& heading, double floorDb)
{
    columns = juce::jmax(1, columns);
    int tileW = 1, tileH = 1;
    for (const auto& t : tiles)
    {
        tileW = juce::jmax(tileW, t.getWidth());
        tileH = juce::jmax(tileH, t.getHeight());
    }
    // Rounds up so that a partly filled last row gets its space: 7 tiles in 3 columns need 3 rows.
    const int rows = ((int) tiles.size() + columns - 1) / columns;
    const int headingH = 34, barH = 46;
    const int w = columns * tileW + 2 * margin, h = headingH + rows * (tileH + margin) + barH;

    juce::Image image(juce::Image::RGB, w, h, true);
    juce::Graphics g(image);
    g.fillAll(background);
    g.setColour(textColour);
    g.setFont(juce::Font(18.0f, juce::Font::bold));
    g.drawText(heading, margin + axisWidth, 6, w - 2 * margin - axisWidth, 24, juce::Justification::centredLeft);

    for (size_t i = 0; i < tiles.size(); ++i)
        g.drawImageAt(tiles[i], margin + (int) (i % (size_t) columns) * tileW,
                      headingH + (int) (i / (size_t) columns) * (tileH + margin));

    // The colour scale, floor to 0 dB, with a label every 20 dB.
    const juce::Rectangle<int> bar(margin + axisWidth, h - barH + 6, juce::jmin(600, w - 2 * margin - axisWidth - 80), 12);
    for (int x = 0; x < bar.getWidth(); ++x)
    {
        // Inverts levelColour's mapping at the pixel's centre, so the colour position runs evenly
        // along the bar.
        g.setColour(levelColour(floorDb * (1.0 - (x + 0.5) / bar.getWidth()), floorDb));
        g.fillRect(bar.getX() + x, bar.getY(), 1, bar.getHeight());
    }
    g.setColour(dimText);
    g.setFont(juce::Font(11.0f));
    // Labels count up from the floor, so 0 dB gets one when the floor is a multiple of 20; a floor
    // of -90 ends at -10.
    for (double db = floorDb; db <= 1e-9; db += 20.0)
    {
        const int x = bar.getX() + (int) std::round((1.0 - db / floorDb) * bar.getWidth());
        g.fillRect(x, bar.getBottom(), 1, 3);
        g.drawText(tickText(db), x - 20, bar.getBottom() + 3, 40, 14, juce::Justification::centred);
    }
    g.drawText("dB (0 dB: a full-scale sine)", bar.getRight() + 10, bar.getY() - 2, 220, 16, juce::Justification::centredLeft);
    return image;
}

juce::String writePng(const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // FileOutputStream continues at the end of an existing file, so an old picture has to go
    // first. Failures up to here surface when the stream opens; an empty string means success.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    if (stream.failedToOpen())
        return "cannot write " + file.getFullPathName();
    juce::PNGImageFormat png;
    if (! png.writeImageToStream(image, stream))
        return "writing the picture failed: " + file.getFullPathName();
    return {};
}

} // namespace fwdemo
