/*
 * Keeps one page per shaper engine alive and attaches the one the shaper type property selects.
 * The constructor builds all pages, then registers the callback that leads to showTabFor; resizing
 * reaches only the attached page.
 */
#include "product/shaperviews/ShaperSection.h"

#include "dvfx/gui/PluginEditor.h"
#include "product/definitions/Identifiers.h"
#include "product/shaperviews/HarmonicTab.h"
#include "product/shaperviews/SaturationTab.h"
#include "product/shaperviews/StepsTab.h"
#include "product/shaperviews/TubeTab.h"
#include "product/shaperviews/WavefoldTab.h"

namespace dvfx
{

ShaperSection::ShaperSection(PluginEditor* editor) : PluginComponent(editor)
{
    tree.setTree(getTreeChild(ids::params), getUndoManager());

    stepsTab = std::make_unique<StepsTab>(editor);
    harmonicTab = std::make_unique<HarmonicTab>(editor);
    saturationTab = std::make_unique<SaturationTab>(editor);
    tubeTab = std::make_unique<TubeTab>(editor);
    wavefoldTab = std::make_unique<WavefoldTab>(editor);

    // The pages' own size until the main window places the section.
    setSize(SaturationTab::tabWidth, SaturationTab::tabHeight);

    // Registered last, so every page exists when showTabFor picks one.
    tree.addPropertyCallback(ids::shapertype, [this](const juce::var& v) { showTabFor(static_cast<int>(v)); });
}

ShaperSection::~ShaperSection()
{
    removeAllChildren();
    tubeTab.reset();
    wavefoldTab.reset();
    saturationTab.reset();
    harmonicTab.reset();
    stepsTab.reset();
}

void ShaperSection::showTabFor(int shaperType)
{
    // Indexed by the property's value, so the order must match engineNames in ShaperTab.cpp, not
    // the member order.
    juce::Component* tabs[] { harmonicTab.get(), tubeTab.get(), saturationTab.get(), stepsTab.get(), wavefoldTab.get() };
    currentTab = shaperType >= 0 && shaperType < (int) std::size(tabs) ? tabs[shaperType] : harmonicTab.get();

    // Counts down because each removal shifts the later indices. Removing a child does not delete
    // it.
    for (int i = getNumChildComponents(); --i >= 0;)
        removeChildComponent(i);
    // A page coming back may have missed resizes while detached.
    currentTab->setBounds(getLocalBounds());
    currentTab->setVisible(true);
    addAndMakeVisible(currentTab);
}

void ShaperSection::resized()
{
    if (currentTab != nullptr)
        currentTab->setBounds(getLocalBounds());
}

} // namespace dvfx
