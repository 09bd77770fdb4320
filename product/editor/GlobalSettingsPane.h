#pragma once

#include "dvfx/gui/ComboBoxLargeItems.h"
#include "dvfx/gui/IconButtonVT.h"
#include "dvfx/gui/PluginComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

class fenwarpGUI;

// The settings overlay of the editor (420 x 222): an about area on the left (title, build line,
// credits, buttons that open the manual, the maker's web site and the update-check page) and the
// settings of "globalparams" on the right (MIDI channel, tooltips, LFO timeline sync, cycling
// through all presets, interface scale, redraw rate, colour scheme).
//
// Only a user's action writes a setting (through the processor's undo manager, once per action):
// the pane's own updates of its widgets from the tree never write, so a value set elsewhere that
// the widgets cannot show exactly (a scale of 112.5 %, MIDI channel 40) stays as it is. The manual
// is opened only when it is an existing regular .pdf file in the data folder, web pages only at
// https:// addresses, both by starting the system's opener with an argument list; the plug-in
// itself sends and receives nothing. Message thread only.
class GlobalSettingsPane : public juce::Component,
                           public dvfx::PluginComponent,
                           public juce::Button::Listener,
                           public juce::ComboBox::Listener
{
public:
    static constexpr int paneWidth = 420;
    static constexpr int paneHeight = 222;

    explicit GlobalSettingsPane(fenwarpGUI* editor);
    ~GlobalSettingsPane() override;

    void visibilityChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* box) override;

    // Replaces every space in the texts of the box's items with a thin space (U+2009), keeping ids.
    static void useThinSpaces(juce::ComboBox& box);

    // The maker's pages and the manual's place.
    static juce::String getWebsiteAddress();
    static juce::String getUpdateCheckAddress();
    static juce::File getManualFile();

    dvfx::IconButtonVT& getCloseButton() noexcept { return closeButton; }
    juce::Label& getAboutLabel() noexcept { return aboutLabel; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::ToggleButton& getTooltipsToggle() noexcept { return tooltipsToggle; }
    juce::ToggleButton& getLfoSyncToggle() noexcept { return lfoSyncToggle; }
    juce::ToggleButton& getCycleAllToggle() noexcept { return cycleAllToggle; }
    juce::TextButton& getManualButton() noexcept { return manualButton; }
    juce::TextButton& getWebsiteButton() noexcept { return websiteButton; }
    juce::TextButton& getUpdateCheckButton() noexcept { return updateCheckButton; }
    juce::ComboBox& getScaleCombo() noexcept { return scaleCombo; }
    juce::ComboBox& getRateCombo() noexcept { return rateCombo; }
    juce::ComboBox& getSchemeCombo() noexcept { return schemeCombo; }
    juce::ComboBox& getMidiChannelCombo() noexcept { return midiChannelCombo; }

private:
    // Shows the stored value of a setting in its combo box, without any notification.
    void showProperty(const juce::Identifier& property);
    void showText(juce::ComboBox& box, const juce::String& text);
    void writeSetting(const juce::Identifier& property, const juce::var& value);
    void openManual();

    dvfx::PluginEditor& editor;
    juce::ValueTree globals;

    dvfx::IconButtonVT closeButton { "close button" };
    juce::Label aboutLabel;
    juce::ToggleButton tooltipsToggle { "tooltips" };
    juce::TextButton updateCheckButton { "update check.." };
    juce::TextButton manualButton { "view manual.." };
    juce::Label globalHeader { {}, "GLOBAL" };
    juce::Label titleLabel;
    juce::TextButton websiteButton { "Dovetronic website.." };
    dvfx::ComboBoxLargeItems scaleCombo { "gui scale" };
    juce::Label scaleLabel { {}, "gui scale" };
    dvfx::ComboBoxLargeItems rateCombo { "redraw rate" };
    juce::Label rateLabel { {}, "redraw rate" };
    dvfx::ComboBoxLargeItems schemeCombo { "color scheme" };
    juce::Label schemeLabel { {}, "color scheme" };
    dvfx::ComboBoxLargeItems midiChannelCombo { "midi channel" };
    juce::Label midiChannelLabel { {}, "midi channel" };
    juce::Label instanceHeader { {}, "INSTANCE" };
    juce::ToggleButton lfoSyncToggle { "lfo timeline sync" };
    juce::ToggleButton cycleAllToggle { "cycle all presets" };

    // What the pane itself last put into each combo box: a change notification that finds this
    // text (or item) there comes from the pane's own update (JUCE's clear() posts one), not from
    // the user, and writes nothing.
    juce::String shownScale, shownRate, shownScheme;
    int shownMidiChannel = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GlobalSettingsPane)
};
