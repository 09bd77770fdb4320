#pragma once

#include "dvfx/gui/LookNFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace dvfx
{

class ColorPalette;
class FilterFactory;
class PluginProcessor;
class PresetGUIManager;

// Stores a host parameter index on a control (component property "parameterid"): the editor
// reports it when the host asks which parameter lies under the mouse.
void setParameterId(juce::Component& component, int index);

// Base of the product's editor content. Ties the editor to the processor's data tree, owns the
// colour palette and the preset manager, keeps the process-wide look and feel alive while any
// editor exists, counts the open editors in "editorsopen" of "params", closes undo transactions
// from its timer so that one gesture is one undo step, follows "tooltips" and "guirate" of
// "globalparams", and answers the host's parameter-under-mouse query (over a drag-distribution
// container, for the control under its cover). Message thread only.
//
// The timer runs at the "guirate" rate (interval max(1, truncate(1000 / rate)) ms, rate limited
// to 1..250, anything that is no number counting as 1). A tick closes the processor's current
// undo transaction when at least 500 ms have passed since the last close, no mouse button is down,
// the wheel has rested for 250 ms and holdsUndoTransaction() is false; then periodicUpdate() runs.
class PluginEditor : public juce::AudioProcessorEditor, public juce::Timer, public juce::ValueTree::Listener
{
public:
    explicit PluginEditor(PluginProcessor& owner);
    ~PluginEditor() override;

    //==============================================================================================
    // Overridable operations.
    int getControlParameterIndex(juce::Component& component) override;
    virtual FilterFactory* getFilterFactory() { return nullptr; }
    virtual void openWebsite() {}
    virtual void closeSettingsOverlay() {}
    // Called at the end of every timer tick.
    virtual void periodicUpdate() {}
    // While true the timer leaves the current undo transaction open.
    virtual bool holdsUndoTransaction() { return false; }

    void timerCallback() override;
    // Overrides must call this first: it follows "tooltips", "guirate" and "progname".
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;

    //==============================================================================================
    PluginProcessor& getPluginProcessor() const noexcept { return pluginProcessor; }
    juce::UndoManager& getUndoManager() const noexcept;
    // The processor's root data tree, and one of its children by type (invalid when absent).
    juce::ValueTree getDataTree() const { return dataTree; }
    juce::ValueTree getTreeChild(const juce::Identifier& type) const;

    ColorPalette* getPalette() const noexcept { return palette.get(); }
    // The palette's colour (transparent black without a palette).
    juce::Colour getColor(const juce::String& id, const juce::String& fallbackId = {}) const;

    // The plug-in format of the instance (JUCE's wrapper-type number; 0 when unknown).
    int getWrapperType() const;
    // Format word, architecture, platform and build date: "vst3 x64 linux 240131 ".
    juce::String getBuildInfoText() const;

    void setPresetManager(std::unique_ptr<PresetGUIManager> manager);
    PresetGUIManager* getPresetManager() const noexcept { return presetManager.get(); }
    // Opens the preset menu at `anchor` with the current "progname" (nothing without a manager).
    void openPresetMenu(juce::Component* anchor);

    // Sets the popup-menu and tooltip colours of the look and feel in use from the palette.
    void applyLookAndFeelColors();

    // Process-wide: editors that exist now, and the shared look and feel (null while none does).
    static int getOpenEditorCount() noexcept { return openEditorCount.load(); }
    static LookNFeel* getSharedLookAndFeel() noexcept { return sharedLookAndFeel.get(); }

protected:
    struct MouseWheelCountdown : public juce::MouseListener
    {
        void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override { msRemaining = 250.0; }
        double msRemaining = 0.0;
    };

    std::unique_ptr<PresetGUIManager> presetManager;
    std::unique_ptr<ColorPalette> palette;
    juce::ValueTree dataTree;
    juce::ValueTree globalTree;
    int undoCountdownMs = 500;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    MouseWheelCountdown wheelCountdown;

private:
    PluginProcessor& pluginProcessor;
    // This editor's share of the look and feel.
    LookNFeel::Ptr lookAndFeelShare;

    static std::atomic<int> openEditorCount;
    static LookNFeel::Ptr sharedLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginEditor)
};

} // namespace dvfx
