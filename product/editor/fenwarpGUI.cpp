/*
 * Builds the editor content around one child, JUCE's generic parameter editor, stretched over the
 * whole area. The constructor first fills in the palette's missing colours, then hands the base
 * class a preset manager working on the data tree, and last creates and sizes the child.
 */
#include "product/editor/fenwarpGUI.h"

#include "dvfx/core/PresetFiles.h"
#include "dvfx/gui/ColorPalette.h"
#include "product/definitions/ColourIds.h"
#include "product/editor/PresetGUIManager.h"
#include "product/processor/FenwarpAudioProcessor.h"

fenwarpGUI::fenwarpGUI(FenwarpAudioProcessor& owner) : dvfx::PluginEditor(owner)
{
    addDefaultColors();
    setPresetManager(std::make_unique<dvfx::PresetGUIManager>(getDataTree(), juce::String(), "fwrppreset",
                                                              dvfx::getDataSubfolder("Presets"),
                                                              dvfx::ids::loadprogram, dvfx::ids::exportprogram));

    parameterEditor = std::make_unique<juce::GenericAudioProcessorEditor>(owner);
    addAndMakeVisible(*parameterEditor);
    // setSize() calls resized() at once, so it comes last: placed earlier, it would find no child
    // to fit, and the child would keep its own size until the next resize.
    setSize(designWidth, designHeight);
}

fenwarpGUI::~fenwarpGUI()
{
    // A JUCE child takes itself off its parent when deleted, so it goes while this component is
    // still whole.
    parameterEditor.reset();
}

void fenwarpGUI::addDefaultColors()
{
    addDefaultColors(*getPalette());
}

// Static, so a palette can be filled without an editor. The values are ARGB: 0x14808080 is a mid
// grey with alpha 20 of 255, about 8 % opaque.
void fenwarpGUI::addDefaultColors(dvfx::ColorPalette& p)
{
    using namespace dvfx::ids;
    p.setDefaultColor(channelcenter, juce::Colour(0xFFFF8C00));
    p.setDefaultColor(signalin, juce::Colour(0xA014C80F));
    p.setDefaultColor(signalout, juce::Colour(0xA0FF1E28));
    p.setDefaultColor(signalinout, juce::Colour(0xA0F56E00));
    p.setDefaultColor(signalenv, juce::Colour(0xFF1010C8));
    p.setDefaultColor(signalenv2, juce::Colour(0xFFB408B4));
    p.setDefaultColor(gainmeterlow, juce::Colour(0xFF50C814));
    p.setDefaultColor(gainmetermed, juce::Colour(0xFFFFA014));
    p.setDefaultColor(gainmeterhigh, juce::Colour(0xFFFF1E14));
    p.setDefaultColor(badsignalarea, juce::Colour(0x14808080));
    p.setDefaultColor(filterinput, juce::Colour(0xFF00C800));
    p.setDefaultColor(filtershaperin, juce::Colour(0xFF009600));
    p.setDefaultColor(filtershaperout, juce::Colour(0xFFAA0000));
    p.setDefaultColor(filterdirect, juce::Colour(0xFF0028C8));
    p.setDefaultColor(filteroutput, juce::Colour(0xFFDC0000));
    p.setDefaultColor(filterdynamicsin, juce::Colour(0xFF008CA0));
    p.setDefaultColor(filterdynamicsbin, juce::Colour(0xFF9600AA));
    p.setDefaultColor(labelmarkerinput, juce::Colour(0x3C00C800));
    p.setDefaultColor(labelmarkeroutput, juce::Colour(0x3CFF2800));
    p.setDefaultColor(labelmarkerdirect, juce::Colour(0x3C0064F0));
}

void fenwarpGUI::paint(juce::Graphics& g)
{
    g.fillAll(getColor("backgroundmiddle"));
}

void fenwarpGUI::resized()
{
    // A size change before the child exists has nothing to lay out.
    if (parameterEditor != nullptr)
        parameterEditor->setBounds(getLocalBounds());
}
