// The scalable editor: its size from "guiscale", the content's scale factor, host resizes and
// the second sizing 100 ms after opening.

#include "dvfx/gui/ScalablePluginEditor.h"
#include "gui/support/EditorHarness.h"
#include "product/definitions/Identifiers.h"

#include <limits>

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;

// Content of a given design size.
struct SizedContent : juce::AudioProcessorEditor
{
    // The size set here is the design size. The scalable editor takes it as 100 % when it receives
    // the content.
    SizedContent(juce::AudioProcessor& p, int w, int h) : juce::AudioProcessorEditor(p) { setSize(w, h); }
};

class ScaledEditor : public ::testing::Test
{
protected:
    // The content is built at its design size and handed over to the outer editor. Both refer to
    // the fixture's processor, which outlives them because fixture members are destroyed after the
    // test's locals.
    std::unique_ptr<dvfx::ScalablePluginEditor> open(int w, int h)
    {
        return std::make_unique<dvfx::ScalablePluginEditor>(*processor, std::make_unique<SizedContent>(*processor, w, h));
    }
    void setScale(const juce::var& v) { processor->getGlobalParams().setProperty(ids::guiscale, v, nullptr); }

    std::unique_ptr<FenwarpAudioProcessor> processor = makePreparedProcessor();
};

struct ScaleCase
{
    int designWidth, designHeight;
    juce::var guiscale;
    int width, height;
};

TEST_F(ScaledEditor, SizeFollowsTheScaleSetting)
{
    // Width and height are each multiplied by the setting and rounded: 684 x 312 at 125 gives 855
    // x 390, and 685 x 313 at 150 gives 1027.5 x 469.5, rounded to 1028 x 470. Settings from 25 to
    // 800 are accepted. Outside them, 24 or 900 falls back to 100 % and is not moved to the
    // nearest limit. Text holding a number is read as that number; other text, a missing property
    // and infinity also give 100 %.
    const ScaleCase cases[] = {
        { 684, 312, 125.0, 855, 390 },    { 1000, 600, 125.0, 1250, 750 }, { 1000, 600, 333.0, 3330, 1998 },
        { 684, 312, 100.0, 684, 312 },    { 684, 312, 200.0, 1368, 624 },  { 684, 312, 25.0, 171, 78 },
        { 100, 60, 800.0, 800, 480 },     { 684, 312, 24.0, 684, 312 },    { 684, 312, 900.0, 684, 312 },
        { 684, 312, 0.0, 684, 312 },      { 684, 312, -50.0, 684, 312 },   { 684, 312, juce::var(), 684, 312 },
        { 684, 312, "150", 1026, 468 },   { 684, 312, "many", 684, 312 },  { 685, 313, 150.0, 1028, 470 },
        { 684, 312, std::numeric_limits<double>::infinity(), 684, 312 },
    };
    for (const auto& c : cases)
    {
        // A void entry stands for a setting that is not there at all, so the property is removed
        // instead of written.
        if (c.guiscale.isVoid())
            processor->getGlobalParams().removeProperty(ids::guiscale, nullptr);
        else
            setScale(c.guiscale);
        auto editor = open(c.designWidth, c.designHeight);
        const auto label = juce::String(c.designWidth) + "x" + juce::String(c.designHeight) + " at " + c.guiscale.toString();
        EXPECT_EQ(editor->getWidth(), c.width) << label;
        EXPECT_EQ(editor->getHeight(), c.height) << label;
        // The content keeps its design size at every scale. The enlargement lies in its transform
        // alone.
        EXPECT_EQ(editor->getContent()->getBounds(), juce::Rectangle<int>(c.designWidth, c.designHeight)) << label;
        // The factor comes from the rounded width, for example 1028 / 685 = 1.5007 and not 1.5,
        // hence the tolerance of 0.01 below.
        const float factor = (float) c.width / (float) c.designWidth;
        EXPECT_NEAR(editor->getContent()->getTransform().mat00, factor, 0.01f) << label;
        EXPECT_NEAR(editor->getContent()->getTransform().mat11, factor, 0.01f) << label;
    }
}

TEST_F(ScaledEditor, FollowsChangesWhileOpenButNotANumber)
{
    auto editor = open(684, 312);
    // Nothing has set the scale yet, so this is the processor's starting value of 125: 684 * 1.25
    // = 855.
    EXPECT_EQ(editor->getBounds().getWidth(), 855);
    setScale(200.0);
    EXPECT_EQ(editor->getWidth(), 1368);
    setScale(std::nan(""));
    EXPECT_EQ(editor->getWidth(), 1368) << "not a number changes nothing";
    setScale(50.0);
    EXPECT_EQ(editor->getWidth(), 342);
    EXPECT_FLOAT_EQ(editor->getScale(), 0.5f);
}

TEST_F(ScaledEditor, AHostResizeScalesByTheLargerRatioAndKeepsTheSetting)
{
    setScale(125.0);
    auto editor = open(1000, 600);
    // The ratios are 1500 / 1000 = 1.5 and 600 / 600 = 1. The larger one is used in both
    // directions, so the content is not distorted.
    editor->setSize(1500, 600);
    EXPECT_FLOAT_EQ(editor->getContent()->getTransform().mat00, 1.5f);
    EXPECT_FLOAT_EQ(editor->getContent()->getTransform().mat11, 1.5f);
    // The content is cut off at the bottom: it reaches 900 pixels down a 600 pixel window.
    EXPECT_EQ(editor->getLocalArea(editor->getContent(), editor->getContent()->getLocalBounds()).getBottom(), 900);
    // The host's size changes only what is shown. The stored setting stays as it was.
    EXPECT_EQ((double) processor->getGlobalParams().getProperty(ids::guiscale), 125.0);

    // A value that gives the same scale does not resize; a different one does.
    setScale(125.0000001);
    // The new value is compared with the scale last taken from the setting, 1.25, and not with the
    // 1.5 that came from the host. Otherwise this write would have resized the editor to 1250.
    EXPECT_EQ(editor->getWidth(), 1500);
    setScale(100.0);
    EXPECT_EQ(editor->getWidth(), 1000);
    EXPECT_FLOAT_EQ(editor->getContent()->getTransform().mat00, 1.0f);
}

TEST_F(ScaledEditor, SizesItselfAgainShortlyAfterOpening)
{
    auto editor = open(684, 312);
    editor->setSize(700, 700);
    // The host's early size is replaced by the one from the setting when the delayed sizing runs.
    EXPECT_TRUE(pumpUntil([&editor] { return editor->getWidth() == 855; }, 2000));
    EXPECT_EQ(editor->getHeight(), 390);
    editor->setSize(700, 700);
    // Three times the delay of the second sizing, long enough to show that it does not run again.
    pump(300);
    EXPECT_EQ(editor->getWidth(), 700) << "only once";
}

} // namespace
