// The analyzer options panel: its three columns, each click one undoable write that reaches the
// analyzer controller (FFT size and decay of every spectrum tap) or the view (tilt), and the
// buttons following the properties, also for a decay rate none of them stands for.

#include "gui/views/support/FrequencyViewFixture.h"

#include "dvfx/dsp/FrequencyAnalyzerProc.h"
#include "product/definitions/Identifiers.h"
#include "product/processor/FrequencyAnalyzerController.h"
#include "product/views/FrequencyViewSettings.h"

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;

// Mounts the options panel on the editor of the base fixture, clicks its buttons with simulated
// mouse input and compares three things: the property in the analyzer tree, the state of the
// controller's spectrum taps, and the buttons that are lit. Clicks whose undo is tested sit
// between startGesture and finishGesture; expectOneUndoStep then takes the write back. A test that
// goes on from the clicked value therefore has to set it again, which it does with a null undo
// manager so that the history stays as it was.
class AnalyzerSettingsTest : public FrequencyViewFixture
{
protected:
    void SetUp() override
    {
        // The base fixture has to be up first, because the panel's constructor takes its editor.
        FrequencyViewFixture::SetUp();
        panel = std::make_unique<FrequencyViewSettings>(&editor());
        addToEditor(*panel, { 40, 40, 120, 86 });
    }
    void TearDown() override
    {
        // The reverse of SetUp: the panel was built on the editor, so it goes while the fixture
        // still stands.
        panel.reset();
        FrequencyViewFixture::TearDown();
    }

    dvfx::FrequencyAnalyzerController& controller() { return processor().getAnalyzerController(); }

    // The lit buttons of a column, as their texts.
    static juce::String lit(std::array<juce::TextButton, 4>& column)
    {
        // Joining the texts lets one comparison catch a missing button as well as an extra one:
        // none lit gives "", two would give "4k,8k".
        juce::StringArray on;
        for (auto& b : column)
            if (b.getToggleState())
                on.add(b.getButtonText());
        return on.joinIntoString(",");
    }

    std::unique_ptr<FrequencyViewSettings> panel;
};

TEST_F(AnalyzerSettingsTest, ThreeColumnsOfFourButtons)
{
    EXPECT_EQ(panel->getWidth(), 120);
    EXPECT_EQ(panel->getHeight(), 86);
    // The UTF-8 form of U+2009, a thin space. A label with an ordinary space would not match, and
    // "4.5dB" has no space at all.
    const auto thin = juce::String::fromUTF8("\xe2\x80\x89");
    const char* fft[] { "4k", "8k", "16k", "32k" };
    const juce::String tilt[] { "0" + thin + "dB", "3" + thin + "dB", "4.5dB", "6" + thin + "dB" };
    const char* decay[] { "frz", "slow", "med", "fast" };
    for (int i = 0; i < 4; ++i)
    {
        // Rows are 15 px high from 20 down, so the last ends at 80. The columns cover 5 to 35, 45
        // to 75 and 85 to 115, with gaps of 10 px.
        const int y = 20 + 15 * i;
        EXPECT_EQ(panel->fftButtons[(size_t) i].getBounds(), juce::Rectangle<int>(5, y, 30, 15));
        EXPECT_EQ(panel->tiltButtons[(size_t) i].getBounds(), juce::Rectangle<int>(45, y, 30, 15));
        EXPECT_EQ(panel->decayButtons[(size_t) i].getBounds(), juce::Rectangle<int>(85, y, 30, 15));
        EXPECT_EQ(panel->fftButtons[(size_t) i].getButtonText(), fft[i]);
        EXPECT_EQ(panel->tiltButtons[(size_t) i].getButtonText(), tilt[i]);
        EXPECT_EQ(panel->decayButtons[(size_t) i].getButtonText(), decay[i]);
    }
    EXPECT_EQ(panel->tiltButtons[2].getName(), "tilt4_5dBButton");
    // Wider than the buttons below it but on the same centre line: 79 + 21 = 85 + 15 = 100.
    EXPECT_EQ(panel->decayLabel.getBounds(), juce::Rectangle<int>(79, 2, 42, 16));
    EXPECT_EQ(panel->resolutionLabel.getText(), "res");
    EXPECT_TRUE(panel->fftButtons[3].getTooltip().startsWith("Use 32768-point FFTs"));

    // The processor's defaults: 8k, no tilt, slow.
    EXPECT_EQ(lit(panel->fftButtons), "8k");
    EXPECT_EQ(lit(panel->tiltButtons), "0" + thin + "dB");
    EXPECT_EQ(lit(panel->decayButtons), "slow");

    for (const auto* scheme : { "bright", "dark" })
    {
        if (juce::String(scheme) == "dark")
        {
            useProductScheme("dark");
            // Rebuilt after the switch, so the dark pictures show a panel constructed under the
            // dark scheme.
            panel = std::make_unique<FrequencyViewSettings>(&editor());
            addToEditor(*panel, { 40, 40, 120, 86 });
        }
        for (const float scale : { 1.0f, 1.25f, 2.0f })
        {
            const auto picture = render(*panel, scale);
            keepImage(picture, juce::String("analyzer-settings-") + scheme + "-" + juce::String(juce::roundToInt(scale * 100)));
            // The panel's own background shows between the columns.
            EXPECT_TRUE(closeColours(colourAt(picture, (int) (40 * scale), (int) (10 * scale)), editor().getColor("backgroundtop"), 3));
        }
    }
}

TEST_F(AnalyzerSettingsTest, ResolutionAndDecayReachTheSpectrumTaps)
{
    for (int i = 0; i < 4; ++i)
    {
        // Starting from 8k, index 1, the values before the four clicks are 1, 0, 1 and 2, so each
        // click is a real change with something to undo.
        const int before = (int) analyzer()[ids::analyzerresolution];
        startGesture();
        input::click(panel->fftButtons[(size_t) i], input::centreOf(panel->fftButtons[(size_t) i]));
        EXPECT_EQ((int) analyzer()[ids::analyzerresolution], i);
        // The property holds an index, the taps a size: 0 gives 4096 and 3 gives 4096 << 3 =
        // 32768.
        for (auto* tap : controller().analyzers)
            EXPECT_EQ(tap->getAnalyzer().getFFTSize(), 4096 << i);
        EXPECT_TRUE(panel->fftButtons[(size_t) i].getToggleState());
        finishGesture();
        if (before != i)
        {
            expectOneUndoStep(analyzer(), ids::analyzerresolution, before);
            for (auto* tap : controller().analyzers)
                EXPECT_EQ(tap->getAnalyzer().getFFTSize(), 4096 << before) << "the undo reaches the taps too";
            EXPECT_TRUE(panel->fftButtons[(size_t) before].getToggleState()) << "the buttons follow the undo";
            // The undo has put the old index back; this makes i the starting point of the next
            // round.
            analyzer().setProperty(ids::analyzerresolution, i, nullptr);
        }
    }

    const float rates[] { 0.0f, 10.0f, 30.0f, 120.0f };
    // Slow, index 1, is where the test begins, so it is left out. The others each change the rate:
    // 10 to 0, 0 to 120, 120 to 30.
    for (int i : { 0, 3, 2 })
    {
        const auto before = analyzer()[ids::analyzerdecay];
        startGesture();
        input::click(panel->decayButtons[(size_t) i], input::centreOf(panel->decayButtons[(size_t) i]));
        EXPECT_DOUBLE_EQ((double) analyzer()[ids::analyzerdecay], (double) rates[i]);
        for (auto* tap : controller().analyzers)
            EXPECT_FLOAT_EQ(tap->getAnalyzer().getDecayRate(), rates[i]);
        // Comparing the whole column also proves that the button lit before has gone out.
        EXPECT_EQ(lit(panel->decayButtons), panel->decayButtons[(size_t) i].getButtonText()) << "lit by the property";
        finishGesture();
        expectOneUndoStep(analyzer(), ids::analyzerdecay, before);
        analyzer().setProperty(ids::analyzerdecay, rates[i], nullptr);
    }
}

TEST_F(AnalyzerSettingsTest, TiltIsWrittenAndTheButtonsFollowEveryChange)
{
    // Written straight to the tree, so the buttons can follow only through the property. It also
    // gives the click a known value to return to: 2 becomes 3, and the undo lights "4.5dB" again.
    analyzer().setProperty(ids::analyzertilt, 2, nullptr);
    EXPECT_EQ(lit(panel->tiltButtons), "4.5dB");
    startGesture();
    input::click(panel->tiltButtons[3], input::centreOf(panel->tiltButtons[3]));
    EXPECT_EQ((int) analyzer()[ids::analyzertilt], 3);
    finishGesture();
    expectOneUndoStep(analyzer(), ids::analyzertilt, 2);
    EXPECT_EQ(lit(panel->tiltButtons), "4.5dB");

    // Values no button stands for (a preset may hold any decay rate) light none.
    analyzer().setProperty(ids::analyzerdecay, 15.0, nullptr);
    EXPECT_EQ(lit(panel->decayButtons), "");
    // The four tilts have the indices 0 to 3, so 7 matches none of them and must not light the
    // nearest.
    analyzer().setProperty(ids::analyzertilt, 7, nullptr);
    EXPECT_EQ(lit(panel->tiltButtons), "");
    // A click still works from a state with no lit button, and the column is back to exactly one.
    input::click(panel->decayButtons[2], input::centreOf(panel->decayButtons[2]));
    EXPECT_EQ(lit(panel->decayButtons), "med");
}

} // namespace
