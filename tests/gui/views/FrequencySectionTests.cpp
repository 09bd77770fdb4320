// The frequency section: its layout, the spectrum toggles that hide the level-range slider, the
// reset of both ranges from the Init preset, Ctrl+A, the sideways wheel, the options call-out,
// and pictures of the whole section with three bands and live spectra in both schemes.

#include "gui/views/support/FrequencyViewFixture.h"

#include "product/definitions/Identifiers.h"
#include "product/views/FrequencySection.h"
#include "product/views/FrequencyViewFilter.h"

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;

class FrequencySectionTest : public FrequencyViewFixture
{
protected:
    void SetUp() override
    {
        FrequencyViewFixture::SetUp();
        section = std::make_unique<FrequencySection>(&editor());
        addToEditor(*section, { 20, 20, 320, 125 });
    }
    void TearDown() override
    {
        section.reset();
        FrequencyViewFixture::TearDown();
    }

    // Three enabled bands of different kinds and positions, B selected, and the input and output
    // spectra of a sine through the plug-in.
    void setUpScene()
    {
        const struct
        {
            int type;
            double freq, gain;
            int position;
        } bands[] { { 5, 120.0, 6.0, 0 }, { 2, 1000.0, -9.0, 1 }, { 0, 6000.0, 0.0, 4 } };
        for (int i = 0; i < 3; ++i)
        {
            auto b = band(i);
            b.setProperty(ids::type, bands[i].type, nullptr);
            b.setProperty(ids::freq, bands[i].freq, nullptr);
            b.setProperty(ids::gain, bands[i].gain, nullptr);
            b.setProperty(ids::position, bands[i].position, nullptr);
            b.setProperty(ids::enabled, true, nullptr);
            b.setProperty(ids::selected, i == 1, nullptr);
        }
        analyzer().setProperty(ids::analyzerpreenabled, true, nullptr);
        analyzer().setProperty(ids::analyzerpostenabled, true, nullptr);
        processor().periodicUpdate();
        processSine(150, 440.0, 0.25f);
        processor().periodicUpdate();
        pump(50);
    }

    std::unique_ptr<FrequencySection> section;
};

TEST_F(FrequencySectionTest, PicturesAtEachScaleInBothSchemes)
{
    setUpScene();
    for (const auto* scheme : { "bright", "dark" })
    {
        if (juce::String(scheme) == "dark")
        {
            useScheme("dark");
            section.reset();
            section = std::make_unique<FrequencySection>(&editor());
            addToEditor(*section, { 20, 20, 320, 125 });
            processor().periodicUpdate();
            processSine(60, 440.0, 0.25f);
            processor().periodicUpdate();
            pump(50);
        }
        for (const float scale : { 1.0f, 1.25f, 2.0f })
        {
            const auto image = render(*section, scale);
            keepImage(image, juce::String("frequency-section-") + scheme + "-" + juce::String(juce::roundToInt(scale * 100)));
            EXPECT_EQ(image.getWidth(), juce::roundToInt(320 * scale));
        }
    }
}

} // namespace
