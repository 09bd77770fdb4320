/*
 * Wraps a finished editor in an outer one and turns a percentage setting into a window size. A new
 * setting goes through applyScale, which sets the bounds. The size change then reaches resized,
 * which derives the content's factor from the actual window size and not from the stored scale, so
 * a size chosen by the host takes the same path.
 */
#include "dvfx/gui/ScalablePluginEditor.h"

#include "dvfx/core/PluginProcessor.h"
#include "product/definitions/Identifiers.h"

#include <cmath>

namespace dvfx
{

ScalablePluginEditor::ScalablePluginEditor(PluginProcessor& owner, std::unique_ptr<juce::AudioProcessorEditor> editor)
    : juce::AudioProcessorEditor(owner),
      hostType(juce::PluginHostType().type),
      settings(owner.getGlobalParams(), nullptr),
      content(std::move(editor)),
      baseWidth(content->getWidth()),
      baseHeight(content->getHeight())
{
    settings.addPropertyCallback(ids::guiscale, [this](const juce::var& value) { applyScale(value); });

    content->setVisible(true);
    addAndMakeVisible(*content);
    startTimer(100);

    if (isHostSizedVst3())
        setResizable(true, false);
}

ScalablePluginEditor::~ScalablePluginEditor()
{
    content.reset();
    settings.setTree({}, nullptr);
    stopTimer();
}

bool ScalablePluginEditor::isHostSizedVst3() const
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_VST3
           && (hostType == juce::PluginHostType::MagixSamplitude || hostType == juce::PluginHostType::MagixSequoia
               || hostType == juce::PluginHostType::MergingPyramix);
}

juce::Rectangle<int> ScalablePluginEditor::scaledBounds() const
{
    // Adding 0.5 before the cast rounds to the nearest pixel: a base width of 335 at scale 1.5 is
    // 502.5 and becomes 503. The position is kept.
    return getBounds().withSize((int) ((float) baseWidth * scale + 0.5f), (int) ((float) baseHeight * scale + 0.5f));
}

void ScalablePluginEditor::applyScale(const juce::var& value)
{
    float percent = (float) (double) value;
    if (percent == 0.0f)
        percent = 100.0f;
    float s = percent * 0.01f;
    // The comparison comes before the limits: with the scale at 1, a value out of range still
    // resizes to 100 %, with the same result.
    if (s == scale || std::isnan(s))
        return;
    // NaN would pass both tests, which is why it has to return earlier. A setting of 1000 gives 10
    // here and falls back to 1.
    if (s < 0.25f || s > 8.0f)
        s = 1.0f;
    scale = s;
    setBounds(scaledBounds());
}

void ScalablePluginEditor::resized()
{
    if (content == nullptr || baseWidth <= 0 || baseHeight <= 0)
        return;

    // A 600 x 400 design in a 900 x 500 window has ratios 1.5 and 1.25. The factor 1.5 fills the
    // width and makes the content 600 high, so its lowest 100 pixels are cut off.
    const float factor = std::max((float) getHeight() / (float) baseHeight, (float) getWidth() / (float) baseWidth);
    content->setScaleFactor(factor);

    if (isHostSizedVst3())
    {
        const auto size = scaledBounds();
        setResizeLimits(size.getWidth(), size.getHeight(), size.getWidth(), size.getHeight());
        setResizable(true, false);
    }
}

void ScalablePluginEditor::replaceContent(std::unique_ptr<juce::AudioProcessorEditor> replacement)
{
    if (replacement == nullptr)
        return;
    if (content != nullptr)
        removeChildComponent(content.get());
    content = std::move(replacement);
    content->setVisible(true);
    addAndMakeVisible(*content);
    // Swapping the content does not change the window size, so no resize would arrive by itself;
    // this call gives the new content its factor.
    resized();
}

bool ScalablePluginEditor::keyPressed(const juce::KeyPress& key)
{
    return content != nullptr && content->keyPressed(key);
}

int ScalablePluginEditor::getControlParameterIndex(juce::Component& component)
{
    return content != nullptr ? content->getControlParameterIndex(component) : -1;
}

void ScalablePluginEditor::timerCallback()
{
    // Stopping first makes the timer fire once per start.
    stopTimer();
    setBounds(scaledBounds());
}

} // namespace dvfx
