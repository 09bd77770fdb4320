/*
 * Builds the preset bar and turns its clicks into preset changes. The name label is bound to the
 * preset name in the tree, so edits and loaded names need no copying here, while the arrows work
 * out a neighbouring file and post a load request for it. One click on the name opens the menu and
 * a double click edits the name; as the open menu blocks the label, a global mouse listener has to
 * catch the second press. That listener is registered only between the first press and the next
 * one.
 */
#include "product/editor/PresetSection.h"

#include "dvfx/core/PresetFiles.h"
#include "dvfx/gui/Fonts.h"
#include "dvfx/gui/Icons.h"
#include "dvfx/gui/LookNFeel.h"
#include "dvfx/gui/PluginEditor.h"
#include "product/definitions/Identifiers.h"
#include "product/editor/PresetInfoEditor.h"

namespace dvfx
{

// The owner must not be null and has to outlive the section, which keeps a reference to it.
PresetSection::PresetSection(PluginEditor* owner) : editor(*owner), params(owner->getTreeChild(ids::params))
{
    const auto colour = [this](const char* id) { return editor.getColor(id); };
    const auto presetText = colour("presettext");
    const auto transparent = juce::Colours::transparentBlack;

    for (auto* button : { &prevButton, &nextButton })
    {
        const bool up = button == &prevButton;
        const auto icon = up ? makeUpTriangleIcon(presetText) : makeDownTriangleIcon(presetText);
        button->setImages(icon.get());
        button->setIconMargin(1.5f);
        button->setIconOffset(0.0f, up ? -0.25f : 0.25f);
        button->setColour(juce::TextButton::buttonColourId, transparent);
        // The up arrow steps back and the down arrow forward, hence the negation. The flag is
        // captured by value because it ends with this pass of the loop.
        button->onClick = [this, up] { stepPreset(! up); };
    }
    prevButton.setTooltip("Replace the currently loaded preset file with the previous one inside the same folder (alphabetically).");
    nextButton.setTooltip("Replace the currently loaded preset file with the next one inside the same folder (alphabetically).");

    descriptionButton.setButtonText({});
    descriptionButton.setColour(juce::TextButton::buttonColourId, transparent);
    descriptionButton.setColour(juce::TextButton::textColourOffId, presetText);
    descriptionButton.setColour(juce::TextButton::textColourOnId, presetText);
    descriptionButton.setTooltip(params.getProperty(ids::presetdesc).toString());
    descriptionButton.onClick = [this] { showDescriptionEditor(&infoLabel); };

    // The "i" lies over the description button and lets every click through to it.
    infoLabel.setFont(juce::Font(17.0f, juce::Font::bold));
    infoLabel.setJustificationType(juce::Justification::centred);
    infoLabel.setColour(juce::Label::textColourId, presetText);
    infoLabel.setColour(juce::Label::backgroundWhenEditingColourId, transparent);
    infoLabel.setTooltip("Show a user-editable description of the current preset.");
    infoLabel.setInterceptsMouseClicks(false, false);

    nameLabel.setFont(makeRegularFont15());
    nameLabel.setJustificationType(juce::Justification::centred);
    const auto border = nameLabel.getBorderSize();
    nameLabel.setBorderSize(juce::BorderSize<int>(border.getTop(), 2, border.getBottom(), 2));
    nameLabel.setColour(juce::Label::textColourId, presetText);
    nameLabel.setColour(juce::Label::backgroundColourId, juce::Colour(0x00ffffff));
    nameLabel.setColour(juce::Label::backgroundWhenEditingColourId, transparent);
    nameLabel.setColour(juce::Label::textWhenEditingColourId, presetText);
    nameLabel.setColour(juce::Label::outlineWhenEditingColourId, colour("selectionmain"));
    // The label creates its text editor only when editing starts, so its colours have to be set
    // each time it is shown.
    nameLabel.onEditorShow = [this, presetText, highlight = colour("selectionmain")] {
        if (auto* text = nameLabel.getCurrentTextEditor())
        {
            text->setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
            text->setColour(juce::TextEditor::textColourId, presetText);
            text->setColour(juce::TextEditor::highlightColourId, highlight);
            text->setColour(juce::TextEditor::highlightedTextColourId, presetText);
            text->setColour(juce::TextEditor::focusedOutlineColourId, highlight);
            text->setColour(juce::CaretComponent::caretColourId, presetText);
            text->applyColourToAllText(presetText);
        }
    };
    nameLabel.setTooltip("The name of the current preset.\nClick to switch presets. Double-click to edit the name.\n"
                         "This name is used when adding presets to the presets menu.");
    // A single click does not edit, a double click does, and losing the focus keeps the typed text
    // instead of discarding it.
    nameLabel.setEditable(false, true, false);
    // From here on the label shares its value with the preset name: edits go through the undo
    // manager, and changes made in the tree show up in the label.
    nameLabel.getTextValue().referTo(params.getPropertyAsValue(ids::progname, &editor.getUndoManager(), false));
    // The label receives its own clicks, so the section must listen to it for mouseDown to see
    // them.
    nameLabel.addMouseListener(this, false);

    addAndMakeVisible(descriptionButton);
    addAndMakeVisible(infoLabel);
    addAndMakeVisible(nameLabel);
    addAndMakeVisible(prevButton);
    addAndMakeVisible(nextButton);

    // The section itself takes no clicks, but its children still do.
    setInterceptsMouseClicks(false, true);
    params.addListener(this);
    setSize(280, 20);
}

PresetSection::~PresetSection()
{
    // The call-out box runs on its own, so ending its modal state is what closes it together with
    // the section.
    if (descriptionBox != nullptr)
        descriptionBox->exitModalState(0);
    // The desktop would otherwise keep a pointer to the watcher after it is destroyed with the
    // section.
    stopWatchingForDoubleClick();
    params.removeListener(this);
    nameLabel.removeMouseListener(this);
}

//==================================================================================================

void PresetSection::stepPreset(bool forward)
{
    const bool cycle = editor.getTreeChild(ids::globalparams).getProperty(ids::cycleallpresets);
    const auto presets = getPresetsFolder();

    // Only a name that is a place inside the presets folder is stepped from.
    const auto current = resolvePresetName(params.getProperty(ids::progname).toString(), presets);
    if (current == juce::File())
        return;

    // Cycling through all presets starts at the presets folder, otherwise stepping stays in the
    // folder of the current preset.
    const auto root = cycle ? presets : current.getParentDirectory();
    if (! root.isDirectory())
        return;

    const auto files = collectPresetFiles(root, cycle ? 0 : maxPresetFolderDepth);
    if (files.size() < 2)
        return;

    // The search ignores case because the name may be typed differently from the file's spelling.
    // A name without a matching file leaves the index at -1, and nothing is loaded.
    int index = -1;
    for (int i = 0; i < files.size() && index < 0; ++i)
        if (files[i].getFullPathName().equalsIgnoreCase(current.getFullPathName()))
            index = i;
    if (index < 0)
        return;

    // Stepping wraps at both ends. With 5 files, back from 0 gives (0 + 4) % 5 = 4 and forward
    // from 4 gives 5 % 5 = 0. Adding size - 1 instead of subtracting 1 keeps the value from going
    // negative, which % would not wrap.
    const auto& chosen = files[(index + (forward ? 1 : files.size() - 1)) % files.size()];
    if (chosen.getFullPathName() != current.getFullPathName())
        postPresetRequest(editor.getDataTree(), ids::loadprogram, chosen.getFullPathName());
}

void PresetSection::showDescriptionEditor(juce::Component* anchor)
{
    if (anchor == nullptr)
        return;

    auto info = std::make_unique<PresetInfoEditor>(params, &editor.getUndoManager());
    info->setColours(editor.getColor("popupbackground"), editor.getColor("popuptext"), editor.getColor("selectionmain"));

    // The box is a child of the editor, so the area it points to must be in the editor's
    // coordinates.
    const auto area = editor.getLocalArea(anchor, anchor->getLocalBounds());
    auto& box = juce::CallOutBox::launchAsynchronously(std::move(info), area, &editor);
    descriptionBox = &box;
    box.setColour(LookNFeel::calloutBackgroundColourId, editor.getColor("popupbackground"));
    box.setColour(LookNFeel::calloutOutlineColourId, editor.getColor("popuptext"));

    juce::Component::unfocusAllComponents();
}

//==================================================================================================

void PresetSection::mouseDown(const juce::MouseEvent& e)
{
    // Later presses of a multiple click are ignored, or the second one would open the menu again.
    if (e.eventComponent != &nameLabel || e.getNumberOfClicks() > 1)
        return;

    // Watch from before the menu opens: the menu takes the following presses.
    doubleClickWatcher.firstPress = e.eventTime;
    // The flag prevents a second registration; a new press while still watching only renews the
    // time.
    if (! doubleClickWatcher.watching)
    {
        doubleClickWatcher.watching = true;
        juce::Desktop::getInstance().addGlobalMouseListener(&doubleClickWatcher);
    }
    editor.openPresetMenu(&nameLabel);
}

void PresetSection::DoubleClickWatcher::mouseDown(const juce::MouseEvent& e)
{
    // The press that started the watch can reach this listener as well and is recognised by its
    // equal time. For example, a press at 1000 is skipped, and one at 1200 is judged below.
    if (e.eventTime == firstPress)
        return;
    // Whatever the next press turns out to be, it ends the watch.
    owner.stopWatchingForDoubleClick();

    // The name is edited only if the second press hit the label while the menu blocked it and a
    // menu was really dismissed. An unblocked label handles the double click itself.
    if (e.getNumberOfClicks() >= 2 && e.eventComponent == &owner.nameLabel
        && owner.nameLabel.isCurrentlyBlockedByAnotherModalComponent() && juce::PopupMenu::dismissAllActiveMenus())
        owner.nameLabel.showEditor();
}

void PresetSection::stopWatchingForDoubleClick()
{
    // The flag makes repeated calls harmless, as the watcher and the destructor may both end the
    // same watch.
    if (doubleClickWatcher.watching)
    {
        doubleClickWatcher.watching = false;
        juce::Desktop::getInstance().removeGlobalMouseListener(&doubleClickWatcher);
    }
}

void PresetSection::paint(juce::Graphics& g)
{
    g.setColour(editor.getColor("presetbackground"));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 4.0f);
}

void PresetSection::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    descriptionButton.setBounds(1, 0, 15, h);
    infoLabel.setBounds(1, 0, 16, h);
    // At the initial width of 280 the name spans 16 to 246, the previous button 246 to 262 and the
    // next button 262 to 278, so only the name grows with the bar.
    nameLabel.setBounds(16, 1, w - 50, h - 2);
    prevButton.setBounds(w - 34, 0, 16, h);
    nextButton.setBounds(w - 18, 0, 16, h);
}

void PresetSection::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    // Only the description is handled here, since the bound label follows the name without help.
    if (tree == params && property == ids::presetdesc)
        descriptionButton.setTooltip(tree.getProperty(property).toString());
}

} // namespace dvfx
