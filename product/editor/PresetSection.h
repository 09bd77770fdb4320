#pragma once

#include "dvfx/gui/IconButtonVT.h"
#include "dvfx/gui/LabelLeftEllipses.h"
#include "dvfx/gui/PluginComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvfx
{

class PluginEditor;

// The preset bar (280 x 20 at the design size): the current preset's name ("progname" of
// "params", shortened at the left when too long), an "i" button that opens the description editor
// in a call-out box, and two small buttons that load the previous or next preset file. A press on
// the name opens the preset menu under the whole bar; a double click edits the name (written
// through the undo manager; no file is renamed). The bar itself takes no clicks, its children do.
//
// Stepping goes through the current preset's folder, or with "cycleallpresets" of "globalparams"
// through every preset below the presets folder in menu order, and wraps at both ends. It acts
// only when "progname" names a preset file inside the presets folder (see resolvePresetName) that
// the list holds, and asks the processor for the load ("loadprogram" in "guievents"). The
// description button's tooltip follows "presetdesc". Message thread only.
class PresetSection : public juce::Component, public PluginComponent
{
public:
    explicit PresetSection(PluginEditor* editor);
    ~PresetSection() override;

    // Loads the next (true) or previous preset file, when there is one to step to.
    void stepPreset(bool forward);
    // Opens the description editor in a call-out box inside the editor, pointing at `anchor`.
    void showDescriptionEditor(juce::Component* anchor);

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;

    LabelLeftEllipses& getNameLabel() noexcept { return nameLabel; }
    juce::Label& getInfoLabel() noexcept { return infoLabel; }
    juce::TextButton& getDescriptionButton() noexcept { return descriptionButton; }
    IconButtonVT& getPreviousButton() noexcept { return prevButton; }
    IconButtonVT& getNextButton() noexcept { return nextButton; }

private:
    // While the menu opened by a press on the name is open, the second press of a double click is
    // held back from the name by the menu; this listener, registered for the whole desktop, sees it
    // there and turns it into the name's edit.
    struct DoubleClickWatcher : juce::MouseListener
    {
        explicit DoubleClickWatcher(PresetSection& section) : owner(section) {}
        void mouseDown(const juce::MouseEvent& e) override;
        PresetSection& owner;
        juce::Time firstPress;
        bool watching = false;
    };

    void stopWatchingForDoubleClick();

    PluginEditor& editor;
    juce::ValueTree params;

    IconButtonVT nextButton { "next preset" };
    juce::TextButton descriptionButton { "new button" };
    juce::Label infoLabel { "new label", "i" };
    LabelLeftEllipses nameLabel { "preset name", "Preset Name" };
    IconButtonVT prevButton { "prev preset" };
    DoubleClickWatcher doubleClickWatcher { *this };
    // The description editor's box while it is open: it ends with the bar, so that no invisible
    // box is left holding the modal state after the editor closed.
    juce::Component::SafePointer<juce::CallOutBox> descriptionBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetSection)
};

} // namespace dvfx
