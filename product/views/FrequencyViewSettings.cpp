/*
 * Builds a small panel of three button columns for spectrum resolution, tilt and decay, and ties
 * each column to a property of the analyzer tree. Resolution and tilt store the row number, so two
 * radio helpers link their buttons to the properties. Decay stores a rate instead, so its clicks
 * write the rate and a property callback lights the matching button. The constructor creates the
 * children, then binds the tree, and sets the size last, which triggers the layout in resized().
 */
#include "product/views/FrequencyViewSettings.h"

#include "dvfx/gui/PluginEditor.h"
#include "product/definitions/ColourIds.h"
#include "product/definitions/Identifiers.h"

namespace ids = dvfx::ids;

namespace
{
// The character lies outside ASCII, so its bytes have to be decoded explicitly as UTF-8.
const juce::String thinSpace = juce::String::fromUTF8("\xe2\x80\x89");

juce::String fftTooltip(int points)
{
    return "Use " + juce::String(points) + "-point FFTs to calculate the frequency spectrum.\nShort FFT = faster time "
           "response.\nLarge FFT = better frequency resolution.";
}

// The buttons of a column touch: the top one joined at its bottom, the lowest at its top.
int connectedEdges(int row)
{
    if (row == 0)
        return juce::Button::ConnectedOnBottom;
    if (row == 3)
        return juce::Button::ConnectedOnTop;
    return juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom;
}
} // namespace

FrequencyViewSettings::FrequencyViewSettings(dvfx::PluginEditor* editor) : dvfx::PluginComponent(editor)
{
    // In these arrays the index is the row and, for resolution and tilt, also the stored value.
    // Reordering one array alone would put a wrong text on a button, and moving a row changes what
    // saved settings mean.
    const juce::String fftTexts[] { "4k", "8k", "16k", "32k" };
    const juce::String tiltTexts[] { "0" + thinSpace + "dB", "3" + thinSpace + "dB", "4.5dB", "6" + thinSpace + "dB" };
    const juce::String tiltNames[] { "tilt0dBButton", "tilt3dBButton", "tilt4_5dBButton", "tilt6db" };
    const juce::String tiltTips[] {
        "Do not tilt the frequency spectrum. White noise is displayed as a horizontal line.",
        "Tilt the frequency spectrum by 3.01dB per octave. Purple noise is displayed as a horizontal line.",
        "Tilt the frequency spectrum by 4.515dB per octave. This settings makes most mixes display a \"horizontal\" graph.",
        "Tilt the frequency spectrum by 6.02dB per octave. Brown noise is displayed as a horizontal line.",
    };
    const juce::String decayTexts[] { "frz", "slow", "med", "fast" };
    const juce::String decayTips[] {
        "Turn off frequency graph spectrum decay. The curve keeps displaying the maximum values encountered.",
        "Set frequency spectrum decay to 10dB/sec",
        "Set frequency spectrum decay to 30dB/sec",
        "Set frequency spectrum decay to 120dB/sec",
    };

    const auto prepare = [this](juce::TextButton& b, const juce::String& name, const juce::String& text,
                                const juce::String& tip, int row) {
        b.setName(name);
        b.setButtonText(text);
        b.setTooltip(tip);
        b.setConnectedEdges(connectedEdges(row));
        b.setColour(juce::TextButton::buttonColourId, juce::Colours::white);
        addAndMakeVisible(b);
    };
    const auto prepareLabel = [this](juce::Label& l, const juce::String& text) {
        l.setName("new label");
        l.setText(text, juce::dontSendNotification);
        l.setFont(juce::Font(13.0f));
        l.setJustificationType(juce::Justification::centred);
        l.setEditable(false, false, false);
        addAndMakeVisible(l);
    };

    // Each row doubles the size: 4096 << i gives 4096, 8192, 16384 and 32768, matching the texts
    // 4k to 32k.
    for (int i = 0; i < 4; ++i)
        prepare(fftButtons[(size_t) i], "new button", fftTexts[i], fftTooltip(4096 << i), i);
    prepareLabel(resolutionLabel, "res");
    for (int i = 0; i < 4; ++i)
        prepare(tiltButtons[(size_t) i], tiltNames[i], tiltTexts[i], tiltTips[i], i);
    prepareLabel(tiltLabel, "tilt");
    prepareLabel(decayLabel, "decay");
    for (int i = 0; i < 4; ++i)
        prepare(decayButtons[(size_t) i], "new button", decayTexts[i], decayTips[i], i);

    applyColorsToChildren(*this);

    auto* undo = &editor->getUndoManager();
    // The tree has to be set before the helpers below are attached, since they take their
    // ValueTree from analyzerData.
    analyzerData.setTree(editor->getTreeChild(ids::analyzer), undo);
    for (int i = 0; i < 4; ++i)
    {
        resolutionChoice.addButton(&fftButtons[(size_t) i], i);
        tiltChoice.addButton(&tiltButtons[(size_t) i], i);
    }
    resolutionChoice.attachToProperty(analyzerData.getValueTree(), ids::analyzerresolution, undo);
    tiltChoice.attachToProperty(analyzerData.getValueTree(), ids::analyzertilt, undo);

    // i is captured by value because the handler outlives the loop.
    for (int i = 0; i < 4; ++i)
        decayButtons[(size_t) i].onClick = [this, i] { analyzerData[ids::analyzerdecay] = (double) decayRates[i]; };
    // The buttons follow the property (a click lights its button through this callback).
    analyzerData.addPropertyCallback(ids::analyzerdecay, [this](const juce::var& value) {
        // The rates 0, 10, 30 and 120 are exact in float, so they can be compared with ==. A
        // stored 45 matches none and switches all four buttons off. Lighting a button sends no
        // notification, as that would run onClick and write the property again.
        const auto rate = (float) (double) value;
        for (int i = 0; i < 4; ++i)
            decayButtons[(size_t) i].setToggleState(rate == decayRates[i], juce::dontSendNotification);
    });

    // The size follows from the layout: the last column ends at 85 + 30 = 115 and the last row at
    // 65 + 15 = 80, which leaves margins of 5 and 6.
    setSize(120, 86);
}

FrequencyViewSettings::~FrequencyViewSettings() = default;

void FrequencyViewSettings::paint(juce::Graphics& g)
{
    g.fillAll(getColor(ids::backgroundtop.toString()));
}

void FrequencyViewSettings::resized()
{
    resolutionLabel.setBounds(5, 2, 30, 16);
    tiltLabel.setBounds(45, 2, 30, 16);
    // Wider than its buttons to fit the longer word, yet centred at x = 100 like the column below
    // it.
    decayLabel.setBounds(79, 2, 42, 16);
    for (int i = 0; i < 4; ++i)
    {
        // The step equals the button height, giving tops at 20, 35, 50 and 65, so the buttons
        // touch as connectedEdges() assumes.
        const int y = 20 + 15 * i;
        fftButtons[(size_t) i].setBounds(5, y, 30, 15);
        tiltButtons[(size_t) i].setBounds(45, y, 30, 15);
        decayButtons[(size_t) i].setBounds(85, y, 30, 15);
    }
}
