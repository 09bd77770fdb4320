// The contents of a rule row's source and target menus: every endpoint a rule can name (node id *
// 256 + channel), the text of its item and the text the closed menu shows once it is chosen.

#include "dvfx/dsp/Filter.h"
#include "dvfx/dsp/FilterFactory.h"
#include "dvfx/gui/PluginEditor.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"
#include "product/views/ModulationRuleView.h"

namespace ids = dvfx::ids;

namespace
{
// A narrow gap for item texts such as "lfo A", used where a full space would look too wide.
const juce::String thinSpace = juce::String::charToString((juce::juce_wchar) 0x2009);
// The filter submenu and its display texts begin with the "fi" ligature character.
const juce::String filterWord = juce::String::charToString((juce::juce_wchar) 0xFB01) + "lter";

// Packs node and channel into one number: node 110, channel 3 gives 28163. The channel must stay
// below 256, or the result would name a channel of the next node. The value 0 is used for "no
// source" and "no target".
constexpr int endpoint(int node, int channel) noexcept
{
    return node * 256 + channel;
}

// The filter types, names and flags: the editor's factory, else the product's own list.
const dvfx::FilterFactory& filterTypes(dvfx::PluginEditor* editor)
{
    if (editor != nullptr)
        if (auto* factory = editor->getFilterFactory())
            return *factory;
    // Built on first use and kept until the program ends, so the returned reference stays valid.
    static const dvfx::fenwarpFilterFactory productTypes;
    return productTypes;
}

// A controller's position in this table, not its number, becomes the channel: cc 7 is at position
// 3 and gives endpoint(275, 3). Inserting or reordering entries would therefore change what
// existing rule values mean.
constexpr int midiControllers[] { 1, 2, 4, 7, 8, 10, 11, 70, 71, 72, 73, 75 };

void addMidiSubmenu(juce::PopupMenu& menu, dvfx::ComboBoxVT& combo)
{
    juce::PopupMenu midi;
    for (int j = 0; j < (int) std::size(midiControllers); ++j)
    {
        const juce::String number = "#" + juce::String(midiControllers[j]);
        addItemToMenuForValue(midi, combo, "cc" + thinSpace + number, endpoint(275, j), "midi cc" + thinSpace + number);
    }
    // Channel 12 is the first one after the twelve controllers, which take 0 to 11. A thirteenth
    // table entry would collide with it.
    addItemToMenuForValue(midi, combo, "pitchbend", endpoint(275, 12), "midi pitchbend");
    menu.addSubMenu("midi", midi, true);
}

struct EngineSubmenu
{
    const char* title;
    // Compared with the "shapertype" property; it differs from the entry's position in the menu
    // order.
    int shaperType;
    juce::PopupMenu menu;
};

// The five engine submenus, in the order tube, steps, saturation, harmonic, wavefold. All are
// built so that every engine parameter has its display text; only the active one is attached.
void addEngineSubmenu(juce::PopupMenu& menu, dvfx::ComboBoxVT& combo, int activeShaperType)
{
    // The calls below address the engines by position in this array, so its order and their
    // indices must change together.
    EngineSubmenu engines[] { { "tube", 1, {} }, { "steps", 3, {} }, { "saturation", 2, {} },
                              { "harmonic", 0, {} }, { "wavefold", 4, {} } };

    // The item shows the short text, since the submenu names the engine; the closed menu needs
    // both, as in "tube distortion".
    const auto add = [&combo](EngineSubmenu& engine, const juce::String& text, int value) {
        addItemToMenuForValue(engine.menu, combo, text, value, juce::String(engine.title) + " " + text);
    };

    add(engines[0], "distortion", endpoint(100, 2));
    add(engines[0], "floor", endpoint(100, 3));

    add(engines[1], "2^n", endpoint(102, 2));
    add(engines[1], "slope", endpoint(102, 3));
    add(engines[1], "skew", endpoint(102, 4));

    add(engines[2], "drive", endpoint(101, 2));
    add(engines[2], "floor" + thinSpace + "+", endpoint(101, 3));
    add(engines[2], "floor" + thinSpace + "-", endpoint(101, 4));
    add(engines[2], "knee" + thinSpace + "+", endpoint(101, 5));
    add(engines[2], "knee" + thinSpace + "-", endpoint(101, 6));

    // Levels 1 to 8 take channels 2 to 9, as the first parameter of each engine sits at channel 2.
    for (int n = 1; n <= 8; ++n)
        add(engines[3], "level" + thinSpace + juce::String(n), endpoint(103, n + 1));

    for (int n = 1; n <= 8; ++n)
    {
        // The x values fill channels 2 to 9 and the y values 10 to 17: x 3 is channel 4 and y 3 is
        // channel 12.
        add(engines[4], "x" + thinSpace + juce::String(n), endpoint(104, n + 1));
        add(engines[4], "y" + thinSpace + juce::String(n), endpoint(104, n + 9));
    }

    // At most one engine matches; with a type outside 0 to 4 no submenu is added.
    for (auto& engine : engines)
        if (engine.shaperType == activeShaperType)
            menu.addSubMenu(engine.title, engine.menu, true);
}

// Lists the LFO parameters as targets. Channel 0 is the frequency here, while the source menu uses
// the same endpoint for the LFO itself; a number has its meaning only together with the menu it
// came from.
void addLfoSubmenu(juce::PopupMenu& menu, dvfx::ComboBoxVT& combo)
{
    juce::PopupMenu lfo;
    const struct
    {
        const char* letter;
        int node;
    } lfos[] { { "A", 110 }, { "B", 111 } };
    const struct
    {
        const char* name;
        // Given for each entry because the menu order is not the channel order.
        int channel;
    } parameters[] { { " freq", 0 }, { " smooth", 3 }, { " phase", 2 }, { " amp", 1 } };

    for (const auto& l : lfos)
    {
        for (const auto& p : parameters)
            addItemToMenuForValue(lfo, combo, juce::String(l.letter) + p.name, endpoint(l.node, p.channel),
                                  "lfo" + thinSpace + l.letter + p.name);
        lfo.addSeparator();
    }
    menu.addSubMenu("lfo", lfo, true);
}

// Adds one section per filter band, with only the parameters that the band's current type has. The
// items depend on the types at the time of the call, so a changed type shows only after the menu
// is filled again.
void addFilterSubmenu(juce::PopupMenu& menu, dvfx::ComboBoxVT& combo, const juce::ValueTree& filters,
                      const dvfx::FilterFactory& types)
{
    // Flag bits of a filter type that decide which of its parameters a rule can modulate.
    constexpr int hasBandwidth = 0x1, hasGain = 0x4, noFrequency = 0x10, hasSlope = 0x80, toneStack = 0x1000000;

    juce::PopupMenu filterMenu;
    for (int k = 0; k < filters.getNumChildren(); ++k)
    {
        const auto band = filters.getChild(k);
        const juce::String letter = juce::String::charToString((juce::juce_wchar) ('A' + k));
        // Letter and node both follow from the child's position: the third band is C with node
        // 202.
        const int node = 200 + k;
        const auto* prototype = types.getPrototype(types.clampType((int) band.getProperty(ids::type, 0)));
        // Without a prototype the flags are 0, which leaves "freq" as the band's only item and an
        // empty type name.
        const int flags = prototype != nullptr ? (int) prototype->getFlags() : 0;
        const juce::String typeName = prototype != nullptr && prototype->getName() != nullptr ? prototype->getName() : "";

        filterMenu.addSectionHeader(letter + thinSpace + "-" + thinSpace + typeName);
        const juce::String display = filterWord + thinSpace + letter;
        const auto add = [&](const char* name, int channel) {
            addItemToMenuForValue(filterMenu, combo, name, endpoint(node, channel), display + " " + name);
        };
        // This flag works the other way round: it takes an item away, while the others add theirs.
        if ((flags & noFrequency) == 0)
            add("freq", 2);
        if ((flags & hasGain) != 0)
            add("gain", 3);
        if ((flags & hasBandwidth) != 0)
            add("bandwidth", 4);
        if ((flags & hasSlope) != 0)
            add("slope", 5);
        if ((flags & toneStack) != 0)
        {
            add("bass", 6);
            add("mid", 7);
            add("treble", 8);
        }
        if (k < 3)
            filterMenu.addSeparator();
    }

    bool hasItems = false;
    // Section headers and separators have ID 0, so only real items count. If no band offers a
    // parameter, the submenu is still shown but disabled.
    for (juce::PopupMenu::MenuItemIterator it(filterMenu); it.next();)
        hasItems = hasItems || it.getItem().itemID != 0;
    menu.addSubMenu(filterWord, filterMenu, hasItems);
}

// The default letter stands in only where the property is missing; a name that was set to empty
// text stays empty.
juce::String knobName(const juce::ValueTree& knobs, int index)
{
    static const char* const letters[] { "a", "b", "c" };
    const auto& name = knobs.getProperty(ids::knobNames[index]);
    return name.isVoid() ? juce::String(letters[index]) : name.toString();
}
} // namespace

void addItemToMenuForValue(juce::PopupMenu& menu, dvfx::ComboBoxVT& combo, const juce::String& text, int value,
                           const juce::String& displayText)
{
    // An entry without an item records the display text only; the item goes into `menu`.
    combo.addItemForValue({}, value, displayText);
    // JUCE returns ID 0 when a menu is dismissed, but 0 is also a real value here ("no source"),
    // so the value is shifted by idOffset.
    menu.addItem(juce::PopupMenu::Item(text).setID(value + dvfx::ComboBoxVT::idOffset));
}

void ModulationRuleView::addRemoveItem(dvfx::ComboBoxVT& menu)
{
    menu.getRootMenu()->addSeparator();
    // Carries its own action instead of an endpoint value. The safe pointer covers the case that
    // the row is deleted while the menu still exists.
    menu.getRootMenu()->addItem(juce::PopupMenu::Item("remove rule")
                                    .setID(removeRuleItemId)
                                    .setAction([row = juce::Component::SafePointer<ModulationRuleView>(this)] {
                                        if (row != nullptr)
                                            row->removeRule();
                                    }));
}

// Fills the source menu from scratch; the caller must have cleared it. An unbound row has no rule
// to reset or remove, so it gets neither "no source" nor "remove rule".
void ModulationRuleView::fillSourceMenu(bool bound)
{
    auto& root = *sourceMenu.getRootMenu();
    if (bound)
        addItemToMenuForValue(root, sourceMenu, "no source", 0, {});
    addItemToMenuForValue(root, sourceMenu, "lfo" + thinSpace + "A", endpoint(110, 0), {});
    addItemToMenuForValue(root, sourceMenu, "lfo" + thinSpace + "B", endpoint(111, 0), {});
    addItemToMenuForValue(root, sourceMenu, "dynamics" + thinSpace + "A", endpoint(120, 0), {});
    addItemToMenuForValue(root, sourceMenu, "dynamics" + thinSpace + "B", endpoint(121, 0), {});
    // The channel is the knob's index, so renaming a knob leaves rules intact. The name is copied
    // into the item text, and a new one appears only when the menu is filled again.
    for (int i = 0; i < ids::numKnobs; ++i)
        addItemToMenuForValue(root, sourceMenu, "knob" + thinSpace + knobName(knobsTree.getValueTree(), i),
                              endpoint(125, i), {});
    addMidiSubmenu(root, sourceMenu);
    if (bound)
        addRemoveItem(sourceMenu);
    else
        root.addSeparator();
}

void ModulationRuleView::fillTargetMenu(bool bound)
{
    auto& root = *targetMenu.getRootMenu();
    if (bound)
        addItemToMenuForValue(root, targetMenu, "no target", 0, {});
    addItemToMenuForValue(root, targetMenu, "input gain", endpoint(130, 2), {});
    addItemToMenuForValue(root, targetMenu, "output gain", endpoint(131, 2), {});
    addItemToMenuForValue(root, targetMenu, "direct/shaped mix", endpoint(135, 4), {});
    // The engine is read once per fill, so switching it calls for another configureComboBoxes.
    addEngineSubmenu(root, targetMenu, (int) paramsTree.getProperty(ids::shapertype));
    addLfoSubmenu(root, targetMenu);
    addFilterSubmenu(root, targetMenu, filtersTree.getValueTree(), filterTypes(getPluginEditor()));
    if (bound)
        addRemoveItem(targetMenu);
    else
        root.addSeparator();
}

// Rebuilds both menus and puts the row into one of two states: bound to a rule, or a placeholder
// that creates a rule on the first choice. It can be run again whenever names, filters or the
// engine change.
void ModulationRuleView::configureComboBoxes()
{
    const bool bound = isBound();
    // Clearing also drops the selection; without a notification this is not taken for a choice by
    // the user.
    sourceMenu.clear(juce::dontSendNotification);
    targetMenu.clear(juce::dontSendNotification);
    fillSourceMenu(bound);
    fillTargetMenu(bound);

    if (bound)
    {
        auto rule = ruleTree.getValueTree();
        auto* undoManager = ruleTree.getUndoManager();
        // Removed before attaching, so that a selection set while binding cannot run createRule
        // for a row that already has its rule.
        sourceMenu.onChange = nullptr;
        targetMenu.onChange = nullptr;
        sourceMenu.attachWithParamRange(rule, ids::source, nullptr, undoManager);
        targetMenu.attachWithParamRange(rule, ids::target, nullptr, undoManager);
        // The combo boxes are attached anew after each rebuild, but the slider and the button keep
        // their binding, so they are bound only once.
        if (! widgetsBound)
        {
            amplitudeSlider.attachWithParamRange(rule, ids::amp, &dvfx::pr::ruleAmp, undoManager);
            enableButton.getToggleStateValue().referTo(ruleTree.getPropertyAsValue(ids::enabled, true));
            widgetsBound = true;
        }
        amplitudeSlider.setVisible(true);
        enableButton.setVisible(true);
    }
    else
    {
        // The prompt is set silently and before the handlers below, so it cannot create a rule by
        // itself.
        sourceMenu.setText("new source..", juce::dontSendNotification);
        targetMenu.setText("new target..", juce::dontSendNotification);
        // A choice in either menu is enough to create the rule.
        sourceMenu.onChange = [this] { createRule(); };
        targetMenu.onChange = [this] { createRule(); };
        amplitudeSlider.setVisible(false);
        enableButton.setVisible(false);
    }
}
