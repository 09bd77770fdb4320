/*
 * Ties an open editor to the processor's value tree for as long as it exists. The constructor
 * takes a share of the look and feel, loads the palette and then applies the stored settings by
 * calling the listener method by hand; the destructor takes this down again. In between, tree
 * changes drive the tooltip window, the timer rate and the preset name, while the timer looks for
 * pauses at which to split edits into undo steps. The static editor count decides who creates and
 * who releases the shared look and feel: the first editor in and the last one out.
 */
#include "dvfx/gui/PluginEditor.h"

#include "dvfx/core/PluginProcessor.h"
#include "dvfx/core/PresetFiles.h"
#include "dvfx/gui/ColorPalette.h"
#include "dvfx/gui/DragDistributionContainer.h"
#include "product/definitions/Identifiers.h"
#include "product/editor/PresetGUIManager.h"

#include <cmath>

namespace dvfx
{

std::atomic<int> PluginEditor::openEditorCount { 0 };
LookNFeel::Ptr PluginEditor::sharedLookAndFeel;

namespace
{
// The build date as "yymmdd ", from the compiler's "Mmm dd yyyy".
juce::String buildDateText()
{
    // A one-digit day is padded with a space, hence the trim: "Feb  7 2024" gives month 1 + 1, day
    // 7 and year 2024 % 100, so "240207 ".
    const juce::String date(__DATE__);
    const int month = juce::StringArray { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" }
                          .indexOf(date.substring(0, 3))
                      + 1;
    const int day = date.substring(4, 6).trim().getIntValue();
    const int year = date.substring(7).trim().getIntValue();
    return juce::String::formatted("%02d%02d%02d ", year % 100, month, day);
}

int intervalForRate(const juce::var& value)
{
    float rate = (float) (double) value;
    // The negated test also catches NaN, which fails every ordered comparison. A missing property
    // converts to 0 and is raised to 1 here as well, giving 1000 ms.
    if (! (rate >= 1.0f))
        rate = 1.0f;
    rate = std::min(rate, 250.0f);
    // The cast truncates: a rate of 60 gives 16 ms, and the top rate of 250 gives 4 ms.
    return std::max(1, (int) (1000.0f / rate));
}
} // namespace

void setParameterId(juce::Component& component, int index)
{
    component.getProperties().set(ids::parameterid, index);
}

PluginEditor::PluginEditor(PluginProcessor& owner) : juce::AudioProcessorEditor(owner), pluginProcessor(owner)
{
    // fetch_add returns the count before the increment, so 0 marks the first editor.
    if (openEditorCount.fetch_add(1) == 0)
    {
        sharedLookAndFeel = new LookNFeel();
        juce::Desktop::getInstance().setDefaultLookAndFeel(sharedLookAndFeel.get());
        // Fonts made before the install keep JUCE's cached default typeface otherwise.
        juce::Typeface::clearTypefaceCache();
        juce::MouseEvent::setDoubleClickTimeout(300);
    }
    lookAndFeelShare = sharedLookAndFeel;

    // Listening to the root covers "globalparams" too (a second listener on the child would hear
    // each of its changes twice).
    dataTree = owner.getPluginData();
    dataTree.addListener(this);
    globalTree = dataTree.getChildWithName(ids::globalparams);

    palette = std::make_unique<ColorPalette>(getDataSubfolder("ColorSchemes"));
    palette->loadScheme(globalTree.getProperty(ids::guicolorscheme).toString());

    auto params = getTreeChild(ids::params);
    // The null undo manager keeps the count out of the undo history. A missing property reads as
    // 0, so the first editor stores 1.
    params.setProperty(ids::editorsopen, (int) params.getProperty(ids::editorsopen) + 1, nullptr);

    // A listener hears only later changes, so the stored values are applied here; this call also
    // starts the timer. During construction it reaches this class's version, not an override in a
    // derived class.
    valueTreePropertyChanged(globalTree, ids::guirate);
    valueTreePropertyChanged(globalTree, ids::tooltips);
    applyLookAndFeelColors();
    // `true` includes nested children, so a wheel turn over any control restarts the countdown.
    addMouseListener(&wheelCountdown, true);
}

PluginEditor::~PluginEditor()
{
    auto params = getTreeChild(ids::params);
    const int open = params.getProperty(ids::editorsopen);
    // Never goes below zero: 2 becomes 1, while 1 or 0 becomes 0.
    params.setProperty(ids::editorsopen, open >= 2 ? open - 1 : 0, nullptr);

    removeMouseListener(&wheelCountdown);

    const bool last = openEditorCount.fetch_sub(1) == 1;
    if (last)
    {
        // JUCE's default must not refer to a look and feel that is about to go: switch it back to
        // JUCE's own (which tells every component) before the last share is released.
        juce::Desktop::getInstance().setDefaultLookAndFeel(nullptr);
        sharedLookAndFeel = nullptr;
    }
    lookAndFeelShare = nullptr;
    if (last)
        juce::Typeface::clearTypefaceCache();

    tooltipWindow.reset();
    // Listening ends before the handles are emptied, so no tree callback reaches the
    // half-dismantled editor.
    dataTree.removeListener(this);
    dataTree = {};
    globalTree = {};
    palette.reset();
    presetManager.reset();
    stopTimer();
}

juce::UndoManager& PluginEditor::getUndoManager() const noexcept
{
    return pluginProcessor.getUndoManager();
}

juce::ValueTree PluginEditor::getTreeChild(const juce::Identifier& type) const
{
    return dataTree.getChildWithName(type);
}

juce::Colour PluginEditor::getColor(const juce::String& id, const juce::String& fallbackId) const
{
    return palette != nullptr ? palette->getColor(id, fallbackId) : juce::Colour();
}

int PluginEditor::getWrapperType() const
{
    return getTreeChild(ids::params).getProperty(ids::wrappertype);
}

juce::String PluginEditor::getBuildInfoText() const
{
    juce::String format;
    switch (getWrapperType())
    {
        case 1: format = "vst "; break;
        case 2: format = "vst3 "; break;
        case 3: format = "au "; break;
        case 5: format = "aax "; break;
        // Numbers without a case, 0 among them, add a lone space, so the text then starts with a
        // blank.
        default: format = " "; break;
    }
#if JUCE_WINDOWS
    const juce::String platform = "win ";
#elif JUCE_MAC
    const juce::String platform = "mac ";
#else
    const juce::String platform = "linux ";
#endif
#if JUCE_64BIT && (JUCE_INTEL)
    const juce::String architecture = "x64 ";
#elif JUCE_64BIT
    const juce::String architecture = "arm64 ";
#else
    const juce::String architecture = "x86 ";
#endif
    return format + architecture + platform + buildDateText();
}

void PluginEditor::setPresetManager(std::unique_ptr<PresetGUIManager> manager)
{
    // Destroys any earlier manager. With null, openPresetMenu and the "progname" handling do
    // nothing.
    presetManager = std::move(manager);
}

void PluginEditor::openPresetMenu(juce::Component* anchor)
{
    if (presetManager != nullptr)
        presetManager->showPresetMenu(anchor, getTreeChild(ids::params).getProperty(ids::progname).toString(), {});
}

void PluginEditor::applyLookAndFeelColors()
{
    // When this resolves to the shared look and feel, other open editors get these colours too,
    // and the latest call wins.
    auto& lf = getLookAndFeel();
    const auto colour = [this](const char* id) { return getColor(id); };
    lf.setColour(juce::PopupMenu::highlightedBackgroundColourId, colour("selectionlist"));
    lf.setColour(juce::PopupMenu::backgroundColourId, colour("popupbackground").withAlpha((juce::uint8) 252));
    lf.setColour(juce::PopupMenu::textColourId, colour("popuptext"));
    lf.setColour(juce::PopupMenu::highlightedTextColourId, colour("popuptext"));
    lf.setColour(juce::PopupMenu::headerTextColourId, colour("popuptext"));
    lf.setColour(LookNFeel::tooltipTextColourId, colour("tooltiptext"));
    lf.setColour(LookNFeel::tooltipBackgroundColourId, colour("tooltipbackground"));
}

void PluginEditor::timerCallback()
{
    const int interval = getTimerInterval();
    // Goes on falling during a long gesture, so the transaction can close on the first tick after
    // it ends. At 16 ms a tick the 500 runs out on tick 32 (500 - 512 = -12).
    undoCountdownMs -= interval;
    if (wheelCountdown.msRemaining >= 0.0)
        wheelCountdown.msRemaining -= interval;

    if (undoCountdownMs < 0 && ! juce::ModifierKeys::getCurrentModifiers().isAnyMouseButtonDown()
        && wheelCountdown.msRemaining < 0.0 && ! holdsUndoTransaction())
    {
        auto& undo = getUndoManager();
        if (undo.getNumActionsInCurrentTransaction() > 0)
            undo.beginNewTransaction();
        // The wait starts over even when there was nothing to close.
        undoCountdownMs = 500;
    }

    periodicUpdate();
}

void PluginEditor::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    // Equality of value trees means the same underlying node, not equal contents.
    if (tree == globalTree)
    {
        if (property == ids::tooltips)
        {
            const bool wanted = tree.getProperty(property);
            if (wanted && tooltipWindow == nullptr)
            {
                tooltipWindow = std::make_unique<juce::TooltipWindow>(this);
                tooltipWindow->setOpaque(false);
            }
            else if (! wanted)
            {
                tooltipWindow.reset();
            }
        }
        else if (property == ids::guirate)
        {
            // Restarting would begin the current period anew, so an equal interval is left alone:
            // rates 60 and 62 both give 16 ms.
            if (const int interval = intervalForRate(tree.getProperty(property));
                ! isTimerRunning() || getTimerInterval() != interval)
                startTimer(interval);
        }
    }
    else if (tree.hasType(ids::params) && tree.getParent() == dataTree && property == ids::progname)
    {
        if (presetManager != nullptr)
            presetManager->setCurrentName(tree.getProperty(property).toString());
    }
}

int PluginEditor::getControlParameterIndex(juce::Component& component)
{
    const auto keys = juce::ModifierKeys::getCurrentModifiers().withoutMouseButtons();
    // The whole modifier set is compared: Alt alone reports no parameter, Alt with Shift still
    // does.
    if (keys == juce::ModifierKeys(juce::ModifierKeys::altModifier))
        return -1;

    // Over a drag-distribution container the host means the control under the sweep cover.
    juce::Component* target = &component;
    if (auto* cover = dynamic_cast<DragDistributionContainer::Cover*>(target))
    {
        target = cover->findChildAt(cover->getMouseXYRelative());
        if (target == nullptr)
            return -1;
    }

    // The nearest visible holder of an index wins, so a child without an index reports its
    // parent's. An invisible holder is passed over and the search goes on upwards.
    for (auto* c = target; c != nullptr; c = c->getParentComponent())
        if (c->isVisible() && c->getProperties().contains(ids::parameterid))
            return c->getProperties()[ids::parameterid];
    return -1;
}

} // namespace dvfx
