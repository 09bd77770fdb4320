#include "product/editor/fenwarpGUI.h"

#include "dvfx/core/PresetFiles.h"
#include "dvfx/dsp/FilterFactory.h"
#include "dvfx/gui/ColorPalette.h"
#include "dvfx/gui/GUIBlocker.h"
#include "dvfx/gui/IconButtonVT.h"
#include "dvfx/gui/Icons.h"
#include "dvfx/gui/Meter.h"
#include "dvfx/gui/ScalablePluginEditor.h"
#include "dvfx/gui/TextButtonVT.h"
#include "dvfx/gui/dvKnob2.h"
#include "dvfx/gui/dvStompleTabButton.h"
#include "dvfx/platform/ShellOpen.h"
#include "product/definitions/ColourIds.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"
#include "product/editor/GlobalSettingsPane.h"
#include "product/editor/PresetGUIManager.h"
#include "product/editor/PresetSection.h"
#include "product/processor/FenwarpAudioProcessor.h"
#include "product/shaperviews/ShaperSection.h"
#include "product/views/EnvLFOSection.h"
#include "product/views/FilterView.h"
#include "product/views/FrequencySection.h"
#include "product/views/ModulationView.h"
#include "product/views/OscilloscopeSection.h"

#include <cctype>

namespace
{
namespace ids = dvfx::ids;

const juce::String settingsTip { "Click this to open the plugin settings and info page." };

// The host parameter numbers of the window's controls.
enum HostParameter
{
    bypassParameter = 0,
    qualityParameter = 2,
    inputGainParameter = 3,
    inputPhaseParameter = 4,
    dcKillParameter = 5,
    mixParameter = 6,
    soloDirectParameter = 7,
    soloShapedParameter = 8,
    outputGainParameter = 9,
    outputPhaseParameter = 10,
};

template <typename T, typename... Args>
std::unique_ptr<T> makeVisible(juce::Component& parent, Args&&... args)
{
    auto child = std::make_unique<T>(std::forward<Args>(args)...);
    parent.addAndMakeVisible(*child);
    return child;
}
} // namespace

fenwarpGUI::fenwarpGUI(FenwarpAudioProcessor& owner) : dvfx::PluginEditor(owner), fenwarpProcessor(owner)
{
    addDefaultColors();
    auto& undo = getUndoManager();

    // The children, in their order on screen.
    antialiasLabel = makeSmallLabel("antialias");
    mixKnob = makeVisible<dvfx::dvKnob2>(*this, "output mix");
    viewContainer = makeVisible<juce::Component>(*this, "new component");
    shaperSection = makeVisible<dvfx::ShaperSection>(*this, this);
    settingsButton = makeVisible<dvfx::IconButtonVT>(*this, "settings button");
    settingsButtonLarge = makeVisible<juce::TextButton>(*this, "settings button large");
    title = makeVisible<juce::Label>(*this, "title", "Fenwarp");
    presetBar = makeVisible<dvfx::PresetSection>(*this, this);
    undoButton = makeVisible<dvfx::IconButtonVT>(*this, "new button");
    redoButton = makeVisible<dvfx::IconButtonVT>(*this, "new button");
    qualityHigher = makeVisible<juce::TextButton>(*this, "quality higher");
    qualityHigh = makeVisible<juce::TextButton>(*this, "quality high");
    qualityNaive = makeVisible<juce::TextButton>(*this, "quality naive");
    inputGain = makeVisible<dvfx::dvKnob2>(*this, "input gain");
    inputLabel = makeSmallLabel("input");
    outputGain = makeVisible<dvfx::dvKnob2>(*this, "output gain");
    outputLabel = makeSmallLabel("output");
    dcKillLabel = makeSmallLabel("dc kill");
    filterSection = makeVisible<FilterView>(*this, this);
    envLfoSection = makeVisible<EnvLFOSection>(*this, *this);
    dcKillKnob = makeVisible<dvfx::dvKnob2>(*this, "dc kill");
    soloDirect = makeVisible<dvfx::IconButtonVT>(*this, "h1 phase");
    soloShaped = makeVisible<dvfx::IconButtonVT>(*this, "h2 phase");
    tabSpectrum = makeVisible<dvfx::dvStompleTabButton>(*this, "new button");
    tabSignal = makeVisible<dvfx::dvStompleTabButton>(*this, "new button");
    tabModulation = makeVisible<dvfx::dvStompleTabButton>(*this, "modulation");
    enableButton = makeVisible<dvfx::IconButtonVT>(*this, "enabled");
    inputPhase = makeVisible<dvfx::TextButtonVT>(*this, "input phase");
    mixLabel = makeSmallLabel("mix");
    dirLabel = makeSmallLabel("dir");
    shpLabel = makeSmallLabel("shp");
    outputPhase = makeVisible<dvfx::TextButtonVT>(*this, "output phase");
    inputMeter = makeVisible<dvfx::MeterVT>(*this);
    outputMeter = makeVisible<dvfx::MeterVT>(*this);
    qualityMax = makeVisible<juce::TextButton>(*this, "quality max");
    linearPhase = makeVisible<dvfx::TextButtonVT>(*this, "lin phase");

    // Their settings.
    struct KnobSetup
    {
        dvfx::dvKnob2& knob;
        const char* tooltip;
    };
    for (const auto& k : {
             KnobSetup { *inputGain, "Input gain. The incoming audio is boosted/cut by the set amount. This happens "
                                     "before any other processing. For the shaper to work well, the audio needs to "
                                     "have a good level." },
             KnobSetup { *outputGain, "**Output gain** in dB. Applied before the output meter." },
             KnobSetup { *dcKillKnob, "**DC kill filter frequency**. This uses a 12dB/oct highpass filter with very low "
                                      "cutoff frequency . At the minimum value, the filter is completely bypassed." },
             KnobSetup { *mixKnob, "Adjust the **mix** between the signal processed by the shaper engine and the direct "
                                   "signal." } })
    {
        k.knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        k.knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 80, 20);
        k.knob.setRange(0.0, 1.0, 0.0);
        k.knob.setTooltip(k.tooltip);
    }

    struct QualitySetup
    {
        juce::TextButton& button;
        const char* text;
        int edges;
        const char* tooltip;
    };
    using Edge = juce::Button::ConnectedEdgeFlags;
    for (const auto& q : {
             QualitySetup { *qualityMax, "max", Edge::ConnectedOnBottom,
                            "Maximum quality processing of the shaper engine. \nThe shaper algorithms use antiderivative "
                            "antialiasing and 8x oversampling." },
             QualitySetup { *qualityHigher, "higher", Edge::ConnectedOnTop | Edge::ConnectedOnBottom,
                            "Higher quality processing of the shaper engine. \nThe shaper algorithms use antiderivative "
                            "antialiasing and 4x oversampling." },
             QualitySetup { *qualityHigh, "high", Edge::ConnectedOnTop | Edge::ConnectedOnBottom,
                            "High quality processing of the shaper engine. \nThe shaper algorithms use antiderivative "
                            "antialiasing and 2x oversampling." },
             QualitySetup { *qualityNaive, "naive", Edge::ConnectedOnTop,
                            "Naive quality of the shaper engine. \nNothing is done to prevent antialiasing.\nThis is only "
                            "useful for testing/forcing digital aliasing noise." } })
    {
        q.button.setButtonText(q.text);
        q.button.setConnectedEdges(q.edges);
        q.button.setTooltip(q.tooltip);
    }

    for (auto* tab : { tabSpectrum.get(), tabSignal.get(), tabModulation.get() })
    {
        tab->setConnectedEdges(Edge::ConnectedOnTop | Edge::ConnectedOnBottom);
        tab->setTextOrientation(0);
        tab->setColour(juce::TextButton::buttonColourId, juce::Colours::white);
    }
    tabSpectrum->setButtonText("SPECTRUM");
    tabSignal->setButtonText("SIGNAL");
    tabModulation->setButtonText("MODULATION");
    tabSpectrum->setBounds(258, 159, 103, 22);
    tabSignal->setBounds(361, 159, 88, 22);
    tabModulation->setBounds(449, 159, 131, 22);

    inputMeter->setName("input meter");
    outputMeter->setName("output meter");
    inputMeter->setEdgeLines(true, false, false);
    outputMeter->setEdgeLines(false, true, true);
    outputMeter->setOpaque(false);

    inputPhase->setButtonText(juce::String::charToString((juce::juce_wchar) 0x00D8));
    outputPhase->setButtonText(juce::String::charToString((juce::juce_wchar) 0x00D8));
    linearPhase->setButtonText("lin-" + juce::String::charToString((juce::juce_wchar) 0x00D8));
    inputPhase->setTooltip("**Input phase** button. \nWhen enabled, the input audio is phase switched. If the shaper "
                           "engine has an asymmetrical shape, switching the phase makes a big difference.");
    outputPhase->setTooltip("**Output phase** button. \nWhen enabled, the output audio is phase switched. Usually this "
                            "makes no audible difference, but if multiple tracks are mixed, adjusting the phase can "
                            "affect the mix result.");
    linearPhase->setTooltip("Use linear phase oversampling. This leads to cleaner results, and leaves the dry signal "
                            "untouched but adds a few ms of latency.\nThe naive mode is always latency free and linear "
                            "phase.\n\n**Note**: This setting does not affect user filters!");
    soloDirect->setButtonText("s");
    soloShaped->setButtonText("s");
    enableButton->setButtonText("E");
    soloDirect->setTooltip("**Direct signal solo** button. Enable to feed just the direct signal to the output.");
    soloShaped->setTooltip("**Shaped signal solo** button. Enable to feed just the shaped signal to the output.");
    enableButton->setTooltip("Enable plugin audio processing. When disabled, the audio goes through the plugin unaltered. "
                             "Supported hosts hook up plugin bypass to this button.");
    settingsButton->setTooltip(settingsTip);
    settingsButtonLarge->setTooltip(settingsTip);
    settingsButtonLarge->setButtonText({});
    settingsButtonLarge->setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    settingsButtonLarge->setColour(juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    title->setFont(juce::Font(23.0f, juce::Font::bold));
    title->setJustificationType(juce::Justification::centredLeft);

    paramsTree.setTree(getTreeChild(ids::params), &undo);

    setPresetManager(std::make_unique<dvfx::PresetGUIManager>(getDataTree(), juce::String(), "fwrppreset",
                                                              dvfx::getDataSubfolder("Presets"),
                                                              dvfx::ids::loadprogram, dvfx::ids::exportprogram));

    settingsPane = std::make_unique<GlobalSettingsPane>(this);
    addChildComponent(*settingsPane);

    title->setInterceptsMouseClicks(false, false);
    setSize(designWidth, designHeight);
    setOpaque(true);
    setWantsKeyboardFocus(true);
    getLookAndFeel().setUsingNativeAlertWindows(false);
    title->setColour(juce::Label::textColourId, getColor("texttitle"));

    // The palette holds the scheme of "guicolorscheme" already (the editor base loaded it), and
    // the base listens to the whole data tree, "globalparams" included.

    frequencySection = std::make_unique<FrequencySection>(this);
    oscilloscopeSection = std::make_unique<OscilloscopeSection>(this);
    modulationView = std::make_unique<ModulationView>(*this);

    undoButton->setTooltip("**Undo** the last step.\nShortcut: Ctrl-Z");
    redoButton->setTooltip("**Redo** the last undo step.\nShortcut: Shift-Ctrl-Z, Ctrl-Y");
    const auto content = getColor("buttoncontent");
    undoButton->setImages(dvfx::makeUndoIcon(content).get());
    redoButton->setImages(dvfx::makeRedoIcon(content).get());
    undoButton->setIconMargin(1.0f);
    redoButton->setIconMargin(1.0f);
    // On the header itself, as the gear and the preset bar's arrows: the look and feel's default
    // button colour is a light grey that the light icons of a dark scheme do not stand out from.
    undoButton->setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    redoButton->setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    settingsButton->setImages(dvfx::makeGearIcon(content).get());
    settingsButton->setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    enableButton->setImages(dvfx::makePowerIcon(content).get());
    enableButton->setColour(juce::TextButton::buttonColourId, getColor("backgroundtop"));
    enableButton->setIconMargin(1.5f);
    for (auto* solo : { soloDirect.get(), soloShaped.get() })
    {
        solo->setImages(dvfx::makeSpeakerIcon(content).get());
        solo->setIconMargin(0.5f);
    }

    undo.addChangeListener(this);
    undoButton->setEnabled(undo.canUndo());
    redoButton->setEnabled(undo.canRedo());

    undoButton->onClick = [this] { getUndoManager().undo(); };
    redoButton->onClick = [this] { getUndoManager().redo(); };
    settingsButton->onClick = [this] { showGlobalSettings(); };
    settingsButtonLarge->onClick = [this] { showGlobalSettings(); };
    soloDirect->onClick = [this] { toggleSoloDirect(); };
    soloShaped->onClick = [this] { toggleSoloShaped(); };
    enableButton->onClick = [this] { toggleBypass(); };

    const auto params = paramsTree.getValueTree();
    inputGain->attachWithParamRange(params, ids::inputgain, &dvfx::pr::gain, &undo);
    outputGain->attachWithParamRange(params, ids::outputgain, &dvfx::pr::gain, &undo);
    dcKillKnob->attachWithParamRange(params, ids::dckillerfreq, &dvfx::pr::dcKillFreq, &undo);
    mixKnob->attachWithParamRange(params, ids::drywetmix, &dvfx::pr::percent, &undo);
    mixKnob->setResetValue(100.0);
    dvfx::setParameterId(*inputGain, inputGainParameter);
    dvfx::setParameterId(*outputGain, outputGainParameter);
    dvfx::setParameterId(*dcKillKnob, dcKillParameter);
    dvfx::setParameterId(*mixKnob, mixParameter);
    dvfx::setParameterId(*inputPhase, inputPhaseParameter);
    dvfx::setParameterId(*outputPhase, outputPhaseParameter);
    dvfx::setParameterId(*soloDirect, soloDirectParameter);
    dvfx::setParameterId(*soloShaped, soloShapedParameter);
    dvfx::setParameterId(*enableButton, bypassParameter);

    paramsTree.addPropertyCallback(ids::solodirect, [this](const juce::var& v) {
        soloDirect->setToggleState((bool) v, juce::dontSendNotification);
    });
    paramsTree.addPropertyCallback(ids::soloshaped, [this](const juce::var& v) {
        soloShaped->setToggleState((bool) v, juce::dontSendNotification);
    });
    paramsTree.addPropertyCallback(ids::bypass, [this](const juce::var& v) {
        enableButton->setToggleState(! (bool) v, juce::dontSendNotification);
    });
    paramsTree.addPropertyCallback(ids::widescopetab, [this](const juce::var& v) { showWideView(v); });
    paramsTree.addPropertyCallback(ids::renderquality, [this](const juce::var& v) {
        linearPhase->setEnabled((int) v != 2);
    });

    enableButton->setClickingTogglesState(true);
    struct Binding
    {
        dvfx::TextButtonVT& button;
        const juce::Identifier& property;
    };
    for (const auto& b : { Binding { *inputPhase, ids::inputphase }, Binding { *outputPhase, ids::outputphase },
                           Binding { *linearPhase, ids::linphaseprocessing } })
    {
        b.button.setClickingTogglesState(true);
        b.button.tree = params;
        b.button.property = b.property;
        b.button.undoManager = &undo;
        b.button.setToggleState((bool) params.getProperty(b.property), juce::dontSendNotification);
    }

    tabGroup = std::make_unique<dvfx::RadioButtonsEnumHelperVT>();
    qualityGroup = std::make_unique<dvfx::RadioButtonsEnumHelperVT>();
    tabGroup->addButton(tabSpectrum.get(), 0);
    tabGroup->addButton(tabSignal.get(), 1);
    tabGroup->addButton(tabModulation.get(), 2);

    for (juce::Button* b : std::initializer_list<juce::Button*> { inputPhase.get(), outputPhase.get(), soloDirect.get(),
                                                                   soloShaped.get(), qualityMax.get(), qualityHigher.get(),
                                                                   qualityHigh.get(), qualityNaive.get(), linearPhase.get() })
    {
        b->setColour(juce::TextButton::buttonColourId, getColor("backgroundtopmost"));
        b->setColour(juce::TextButton::buttonOnColourId, getColor("selectionmain"));
        b->setColour(juce::TextButton::textColourOffId, getColor("buttoncontent"));
        b->setColour(juce::TextButton::textColourOnId, getColor("buttoncontent"));
    }
    for (auto* label : { antialiasLabel.get(), inputLabel.get(), outputLabel.get(), dcKillLabel.get(), mixLabel.get(),
                         dirLabel.get(), shpLabel.get() })
        label->setColour(juce::Label::textColourId, getColor("textmain"));

    qualityGroup->addButton(qualityMax.get(), 3);
    qualityGroup->addButton(qualityHigher.get(), 0);
    qualityGroup->addButton(qualityHigh.get(), 1);
    qualityGroup->addButton(qualityNaive.get(), 2);
    for (auto* q : { qualityMax.get(), qualityHigher.get(), qualityHigh.get(), qualityNaive.get() })
        dvfx::setParameterId(*q, qualityParameter);
    tabGroup->attachToProperty(params, ids::widescopetab, &undo);
    qualityGroup->attachToProperty(params, ids::renderquality, &undo);

    setupMeter(*inputMeter, ids::inputmeter);
    setupMeter(*outputMeter, ids::outputmeter);
    for (auto* meter : { inputMeter.get(), outputMeter.get() })
    {
        meter->zones = true;
        meter->lowZoneEnd = -6.0f;
        meter->highZoneStart = 0.0f;
        meter->lowColour = getColor("gainmeterlow");
        meter->midColour = getColor("gainmetermed");
        meter->highColour = getColor("gainmeterhigh");
    }
}

fenwarpGUI::~fenwarpGUI()
{
    getUndoManager().removeChangeListener(this);
    paramsTree.setTree({}, nullptr);
    tabGroup.reset();
    qualityGroup.reset();

    antialiasLabel.reset();
    mixKnob.reset();
    viewContainer.reset();
    shaperSection.reset();
    settingsButtonLarge.reset();
    title.reset();
    presetBar.reset();
    undoButton.reset();
    redoButton.reset();
    qualityHigher.reset();
    qualityHigh.reset();
    qualityNaive.reset();
    inputGain.reset();
    inputLabel.reset();
    outputGain.reset();
    outputLabel.reset();
    dcKillLabel.reset();
    filterSection.reset();
    envLfoSection.reset();
    dcKillKnob.reset();
    soloDirect.reset();
    soloShaped.reset();
    tabSpectrum.reset();
    tabSignal.reset();
    tabModulation.reset();
    enableButton.reset();
    inputPhase.reset();
    mixLabel.reset();
    dirLabel.reset();
    shpLabel.reset();
    outputPhase.reset();
    inputMeter.reset();
    outputMeter.reset();
    qualityMax.reset();
    linearPhase.reset();

    modulationView.reset();
    oscilloscopeSection.reset();
    frequencySection.reset();
    settingsButton.reset();
    blocker.reset();
    settingsPane.reset();
    filterFactory.reset();
}

std::unique_ptr<juce::Label> fenwarpGUI::makeSmallLabel(const juce::String& text)
{
    auto label = makeVisible<juce::Label>(*this, "new label", text);
    label->setFont(juce::Font(13.0f));
    label->setJustificationType(juce::Justification::centred);
    label->setEditable(false, false, false);
    return label;
}

void fenwarpGUI::setupMeter(dvfx::MeterVT& meter, const juce::Identifier& property)
{
    meter.setRange(12.0f, -48.0f, 30.0f, -48.0f);
    meter.holdTime = 1.0f;
    meter.labelSize = 10.0f;
    meter.addMark(6.0f, "6", 8.0f);
    meter.addMark(-6.0f, "6", 8.0f);
    meter.addMark(-12.0f, "12", 8.0f);
    meter.addMark(-24.0f, "24", 8.0f);
    meter.setText("dB");
    meter.addMark(0.0f, "0", 10.0f);
    meter.attachToProperty(paramsTree.getValueTree(), property);
    meter.setColors(getColor("dispbackground"), getColor("dispruler"));
}

void fenwarpGUI::addDefaultColors()
{
    addDefaultColors(*getPalette());
}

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

juce::String fenwarpGUI::getProductPageAddress()
{
    return "https://dovetronic.com/fenwarp";
}

juce::TextButton& fenwarpGUI::getQualityButton(int value) const
{
    switch (value)
    {
        case 0: return *qualityHigher;
        case 1: return *qualityHigh;
        case 2: return *qualityNaive;
        default: return *qualityMax;
    }
}

dvfx::dvStompleTabButton& fenwarpGUI::getTabButton(int value) const
{
    return value == 0 ? *tabSpectrum : (value == 1 ? *tabSignal : *tabModulation);
}

//==================================================================================================
// Controls

void fenwarpGUI::toggleSoloDirect()
{
    const bool on = ! paramsTree[ids::solodirect].getBool();
    paramsTree[ids::solodirect] = on;
    if (on)
        paramsTree[ids::soloshaped] = false;
}

void fenwarpGUI::toggleSoloShaped()
{
    const bool on = ! paramsTree[ids::soloshaped].getBool();
    paramsTree[ids::soloshaped] = on;
    if (on)
        paramsTree[ids::solodirect] = false;
}

void fenwarpGUI::toggleBypass()
{
    paramsTree[ids::bypass] = ! paramsTree[ids::bypass].getBool();
}

void fenwarpGUI::showWideView(const juce::var& tab)
{
    viewContainer->removeAllChildren();
    // The joint between the selected tab and the panel is painted here.
    repaint();
    juce::Component* view = nullptr;
    switch ((int) tab)
    {
        case 0: view = frequencySection.get(); break;
        case 1: view = oscilloscopeSection.get(); break;
        case 2: view = modulationView.get(); break;
        default: break;
    }
    if (view == nullptr)
        return;
    view->setBounds(0, 0, viewContainer->getWidth(), viewContainer->getHeight());
    view->setVisible(true);
    viewContainer->addAndMakeVisible(view);
}

bool fenwarpGUI::keyPressed(const juce::KeyPress& key)
{
    int code = key.getKeyCode();
    if (code >= 0 && code < 256)
        code = std::toupper(code);
    const auto mods = key.getModifiers().withoutMouseButtons();
    const juce::ModifierKeys ctrl(juce::ModifierKeys::ctrlModifier);
    const juce::ModifierKeys shiftCtrl(juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);

    if (mods == ctrl && code == 'Z')
    {
        undoButton->onClick();
        return true;
    }
    if ((mods == shiftCtrl && code == 'Z') || (mods == ctrl && code == 'Y'))
    {
        redoButton->onClick();
        return true;
    }
    return false;
}

void fenwarpGUI::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    auto& undo = getUndoManager();
    if (source != &undo)
        return;
    undoButton->setEnabled(undo.canUndo());
    redoButton->setEnabled(undo.canRedo());
}

dvfx::FilterFactory* fenwarpGUI::getFilterFactory()
{
    if (filterFactory == nullptr)
        filterFactory = std::make_unique<dvfx::fenwarpFilterFactory>();
    return filterFactory.get();
}

void fenwarpGUI::openWebsite()
{
    dvfx::platform::openWebAddress(getProductPageAddress());
}

void fenwarpGUI::periodicUpdate()
{
    if (frequencySection->isShowing())
        frequencySection->view.timerUpdate();
    for (int i = 0; i < 2; ++i)
        if (auto& follower = envLfoSection->getEnvFollowerView(i); follower.isShowing())
            follower.stepLevelMeter();
    inputMeter->updateDecay();
    outputMeter->updateDecay();
}

//==================================================================================================
// The settings overlay

void fenwarpGUI::showGlobalSettings()
{
    if (blocker == nullptr)
        blocker = std::make_unique<dvfx::GUIBlocker>();
    addAndMakeVisible(*blocker);
    blocker->toFront(false);
    addAndMakeVisible(*settingsPane);
    settingsPane->toFront(false);

    blocker->setBounds(getLocalBounds());
    settingsPane->setCentrePosition(getLocalBounds().getCentre());
    settingsPane->toFront(true);

    blocker->onMouseUp = [pane = juce::Component::SafePointer<GlobalSettingsPane>(settingsPane.get())] {
        // The blocker and this function go in closeSettingsOverlay: nothing of them is used after it.
        const auto target = pane;
        if (target == nullptr || ! target->isVisible())
            return;
        if (auto* window = target->findParentComponentOfClass<fenwarpGUI>())
            window->closeSettingsOverlay();
        if (target != nullptr)
        {
            if (auto* parent = target->getParentComponent())
                parent->removeChildComponent(target.getComponent());
            target->setVisible(false);
        }
    };
}

bool fenwarpGUI::isSettingsPaneShowing() const
{
    return settingsPane->getParentComponent() != nullptr && settingsPane->isVisible();
}

void fenwarpGUI::closeSettingsOverlay()
{
    if (blocker == nullptr)
        return;
    removeChildComponent(blocker.get());
    blocker.reset();
}

//==================================================================================================
// The colour-scheme rebuild

void fenwarpGUI::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    dvfx::PluginEditor::valueTreePropertyChanged(tree, property);
    if (tree != globalTree || property != ids::guicolorscheme)
        return;

    const bool paneShowing = isSettingsPaneShowing();
    juce::Component::SafePointer<dvfx::ScalablePluginEditor> outer(
        dynamic_cast<dvfx::ScalablePluginEditor*>(getParentComponent()));
    juce::Component::SafePointer<fenwarpGUI> self(this);
    auto* processorPointer = &fenwarpProcessor;
    juce::MessageManager::callAsync([paneShowing, outer, processorPointer, self] {
        rebuildEditor(paneShowing, outer, processorPointer, self);
    });
}

void fenwarpGUI::rebuildEditor(bool paneWasShowing, juce::Component::SafePointer<dvfx::ScalablePluginEditor> outer,
                               FenwarpAudioProcessor* processor, juce::Component::SafePointer<fenwarpGUI> oldWindow)
{
    // A second change posted before the first job ran finds its window replaced already: the new
    // window was built with the scheme of that moment.
    if (outer == nullptr || oldWindow == nullptr || outer->getContent() != oldWindow.getComponent())
        return;

    auto window = std::make_unique<fenwarpGUI>(*processor);
    if (paneWasShowing)
        window->showGlobalSettings();
    outer->replaceContent(std::move(window));
}

//==================================================================================================
// Layout and painting

void fenwarpGUI::resized()
{
    const int w = getWidth(), h = getHeight();

    settingsButtonLarge->setBounds(0, 1, 140, 26);
    settingsButton->setBounds(3, 3, 22, 22);
    title->setBounds(22, 0, 125, 26);

    // The preset name stands centred in the window: the bar lays out its children at its own
    // size first, then moves so that its name field is centred.
    presetBar->setBounds(0, 5, 250, 18);
    const auto& name = presetBar->getNameLabel();
    presetBar->setTopLeftPosition(w / 2 - name.getWidth() / 2 - name.getX(), 5);
    undoButton->setBounds(presetBar->getRight() + 4, 4, 20, 20);
    redoButton->setBounds(undoButton->getRight(), 4, 20, 20);
    enableButton->setBounds(w - 24, 4, 20, 20);

    inputMeter->setBounds(0, 28, 10, 174);
    inputLabel->setBounds(10, 31, 44, 20);
    inputGain->setBounds(13, 49, 38, 38);
    inputPhase->setBounds(24, 87, 16, 16);
    antialiasLabel->setBounds(-1, 203, 56, 20);
    qualityMax->setBounds(8, 222, 38, 16);
    qualityHigher->setBounds(8, 238, 38, 16);
    qualityHigh->setBounds(8, 254, 38, 16);
    qualityNaive->setBounds(8, 270, 38, 16);
    linearPhase->setBounds(8, 290, 38, 16);

    shaperSection->setBounds(55, 28, 202, h - 28);
    filterSection->setBounds(258, 28, 198, 130);
    envLfoSection->setBounds(w - 227, 28, 227, 130);
    viewContainer->setBounds(258, h - 131, 322, 131);
    for (auto* view : viewContainer->getChildren())
        view->setBounds(viewContainer->getLocalBounds());

    mixLabel->setBounds(w - 77, h - 152, 40, 20);
    mixKnob->setBounds(w - 77, h - 134, 40, 40);
    soloDirect->setBounds(w - 93, h - 125, 16, 16);
    dirLabel->setBounds(w - 101, h - 111, 32, 20);
    soloShaped->setBounds(w - 37, h - 125, 16, 16);
    shpLabel->setBounds(w - 45, h - 111, 32, 20);
    dcKillLabel->setBounds(w - 101, 233, 48, 20);
    dcKillKnob->setBounds(w - 97, h - 61, 40, 40);
    outputLabel->setBounds(w - 59, 233, 48, 20);
    outputGain->setBounds(w - 55, h - 61, 40, 40);
    outputPhase->setBounds(w - 43, h - 21, 16, 16);
    outputMeter->setBounds(w - 10, 159, 10, h - 159);

    if (blocker != nullptr)
        blocker->setBounds(getLocalBounds());
}

void fenwarpGUI::paint(juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();

    g.setColour(getColor("backgroundbottom"));
    g.fillRect(juce::Rectangle<float>(-2.0f, 26.0f, w + 4.0f, h - 24.0f));
    g.setColour(getColor("backgroundmiddle"));
    g.fillRect(juce::Rectangle<float>(-2.0f, 0.0f, w + 4.0f, 27.0f));

    g.setColour(getColor("backgroundtop"));
    for (const auto& panel : { juce::Rectangle<float>(-2.0f, 28.0f, 56.0f, h - 138.0f),
                               juce::Rectangle<float>(-2.0f, h - 109.0f, 56.0f, 111.0f),
                               juce::Rectangle<float>(55.0f, 28.0f, 202.0f, h - 26.0f),
                               juce::Rectangle<float>(258.0f, 50.0f, 198.0f, 108.0f),
                               juce::Rectangle<float>(w - 227.0f, 50.0f, 227.0f, 108.0f),
                               juce::Rectangle<float>(258.0f, h - 131.0f, 322.0f, 131.0f),
                               juce::Rectangle<float>(w - 103.0f, 159.0f, 105.0f, h - 157.0f) })
        g.fillRect(panel);

    g.setColour(getColor("labelmarkerinput"));
    g.fillRoundedRectangle(16.0f, 35.0f, 32.0f, 12.0f, 6.0f);
    g.setColour(getColor("labelmarkeroutput"));
    g.fillRoundedRectangle(w - 53.0f, 237.0f, 36.0f, 12.0f, 6.0f);
    g.setColour(getColor("labelmarkerdirect"));
    g.fillRoundedRectangle(w - 95.5f, 205.0f, 22.0f, 12.0f, 6.0f);

    g.setColour(getColor("backgroundtop"));
    for (auto* tab : { tabSpectrum.get(), tabSignal.get(), tabModulation.get() })
    {
        if (! tab->getToggleState())
            continue;
        const float joinHeight = std::min((float) tab->getHeight(), 2.0f);
        g.fillRect(juce::Rectangle<float>((float) tab->getX(), (float) tab->getBottom() - joinHeight,
                                          (float) tab->getWidth(), std::max(joinHeight + 2.0f, 0.0f)));
    }
}
