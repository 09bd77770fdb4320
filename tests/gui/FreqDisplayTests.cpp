// The frequency display: the level grid's steps and labels for several ranges, the frequency grid's
// labels for several widths (the density follows the octaves per hundredth of the width), the
// label texts, grid lines and the kept-free label column.

#include "dvfx/gui/FreqDisplay.h"
#include "gui/support/EditorHarness.h"

#include <set>

namespace
{
using namespace fwtest::gui;

// The marks and labels that one grid operation queues, drawn at a physical scale of 1.5 (where
// marks are not snapped, so their positions map back to exact values).
struct Queued
{
    std::vector<dvfx::GraphDisplay::AxisMark> marks;
    std::vector<dvfx::GraphDisplay::AxisLabel> labels;

    juce::StringArray labelTexts() const
    {
        juce::StringArray texts;
        for (const auto& l : labels)
            texts.add(l.text);
        return texts;
    }
};

template <typename Queue>
Queued queue(dvfx::FreqDisplay& display, Queue&& fill)
{
    juce::Image image(juce::Image::ARGB, 4, 4, true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(1.5f));
    display.labels.clear();
    display.marks.clear();
    fill(g);
    return { display.marks, display.labels };
}

struct LevelGridCase
{
    int placement;
    int height;
    double minimum, maximum;
    std::vector<float> majors; // values of the long ticks
    float minorStep;
    bool emphasisedMiddle; // a tick of length 6 half-way between majors
    juce::StringArray labels;
};

const LevelGridCase levelGridCases[] = {
    // 2.5 px per unit: 24 px need 9.6 units, so 10 / 5; -40 is on the bottom edge, 40 is never reached.
    { 1, 200, -40, 40, { -30, -20, -10, 0, 10, 20, 30 }, 5, false, { "30", "20", "10", "0", "10", "20", "30" } },
    // 1.25 px per unit: 19.2 units, so 20 / 5 with the middle tick emphasised.
    { 1, 200, -80, 80, { -60, -40, -20, 0, 20, 40, 60 }, 5, true, { "60", "40", "20", "0", "20", "40", "60" } },
    // 20 px per unit: 2 / 0.5.
    { 1, 200, -5, 5, { -4, -2, 0, 2, 4 }, 0.5f, true, { "4", "2", "0", "2", "4" } },
    // 100 px per unit: 1 / 0.5.
    { 1, 200, 0, 2, { 1 }, 0.5f, false, { "1" } },
    // -30 lies 7.5 px above the bottom: at the right edge (code 1) it is dropped with its label...
    { 1, 200, -33, 47, { -20, -10, 0, 10, 20, 30, 40 }, 5, false, { "20", "10", "0", "10", "20", "30", "40" } },
    // ... at the left edge (code 0) its tick stays and only the label goes.
    { 0, 200, -33, 47, { -30, -20, -10, 0, 10, 20, 30, 40 }, 5, false, { "20", "10", "0", "10", "20", "30", "40" } },
};

class FreqDisplayTest : public ToolkitFixture
{
protected:
    void SetUp() override
    {
        ToolkitFixture::SetUp();
        addToEditor(display, { 0, 0, 600, 200 });
    }

    Queued frequencyGrid(int width)
    {
        display.setSize(width, 200);
        return queue(display, [this](juce::Graphics& g) { display.drawFrequencyGrid(g); });
    }

    dvfx::FreqDisplay display;
};

TEST_F(FreqDisplayTest, LevelGridStepsAndLabelsFollowThePixelsPerUnit)
{
    for (const auto& c : levelGridCases)
    {
        SCOPED_TRACE(juce::String(c.minimum) + ".." + juce::String(c.maximum) + " code " + juce::String(c.placement));
        display.setSize(400, c.height);
        display.levelAxis.minimum = c.minimum;
        display.levelAxis.maximum = c.maximum;
        display.levelAxis.updateScale();
        const auto q = queue(display, [this, &c](juce::Graphics& g) {
            display.drawLevelGrid(g, &display.levelAxis, c.placement, false);
        });

        std::vector<float> majors, all;
        bool emphasised = false;
        for (const auto& m : q.marks)
        {
            const auto v = (float) display.levelAxis.pixelToValue(m.area.getY());
            all.push_back(v);
            if (m.area.getWidth() == 11.0f)
                majors.push_back(v);
            emphasised = emphasised || m.area.getWidth() == 6.0f;
        }
        ASSERT_EQ(majors.size(), c.majors.size());
        for (size_t i = 0; i < majors.size(); ++i)
            EXPECT_NEAR(majors[i], c.majors[i], 1e-3);
        for (size_t i = 1; i < all.size(); ++i)
            EXPECT_NEAR(all[i] - all[i - 1], c.minorStep, 1e-3);
        EXPECT_EQ(emphasised, c.emphasisedMiddle);
        EXPECT_EQ(q.labelTexts(), c.labels);
    }
}

TEST_F(FreqDisplayTest, HugeLevelRangesUseFiftyUnitMajorsWithTenUnitMinors)
{
    display.setSize(400, 200);
    display.levelAxis.minimum = -1000;
    display.levelAxis.maximum = 1000;
    display.levelAxis.updateScale();
    const auto q = queue(display, [this](juce::Graphics& g) { display.drawLevelGrid(g, &display.levelAxis, 1, false); });
    int majors = 0, minors = 0;
    for (const auto& m : q.marks)
        (m.area.getWidth() == 11.0f ? majors : minors) += 1;
    // 200 lines from -1000 to 990, 10 units (1 px) apart, every fifth a major. Right-edge ticks
    // within 8 px of the bottom (-920 and below) and within 1 px of the top (990) are dropped.
    EXPECT_EQ(majors, 40 - 2);
    EXPECT_EQ(minors, 160 - 7 - 1);
    EXPECT_EQ(q.labels.front().text, "900") << "-950 lies 5 px above the bottom and loses its label";
}

TEST_F(FreqDisplayTest, MajorOnlyGridLinesSpanTheDisplayBetweenTheLabelColumns)
{
    display.setSize(400, 200);
    const auto q = queue(display, [this](juce::Graphics& g) { display.drawLevelGrid(g, &display.levelAxis, 10, true); });
    ASSERT_EQ(q.marks.size(), 7u);
    for (const auto& m : q.marks)
    {
        EXPECT_EQ(m.area.getX(), 17.0f);
        EXPECT_EQ(m.area.getWidth(), 400.0f - 17.0f);
    }
    EXPECT_EQ(q.labels.size(), 7u);
}

struct FrequencyGridCase
{
    int width;
    juce::StringArray labels; // left to right
};

const FrequencyGridCase frequencyGridCases[] = {
    // 9.45 octaves over 200 px: 4.7 octaves per hundredth, only decades labelled.
    { 200, { "100", "1k", "10k" } },
    // 2.4 octaves: decades and fives.
    { 400, { "50", "100", "500", "1k", "5k", "10k" } },
    // 1.6 octaves: 1, 2, 3 and 5; 30 Hz lies on the left edge and is dropped with its label.
    { 600, { "50", "100", "200", "300", "500", "1k", "2k", "3k", "5k", "10k", "20k" } },
    // 0.63 octaves: every multiplier.
    { 1500, { "40", "50", "60", "70", "80", "90", "100", "200", "300", "400", "500", "600", "700", "800", "900",
              "1k", "2k", "3k", "4k", "5k", "6k", "7k", "8k", "9k", "10k", "20k" } },
    // 0.32 octaves: half steps, only whole multipliers labelled.
    { 3000, { "40", "50", "60", "70", "80", "90", "100", "200", "300", "400", "500", "600", "700", "800", "900",
              "1k", "2k", "3k", "4k", "5k", "6k", "7k", "8k", "9k", "10k", "20k" } },
};

TEST_F(FreqDisplayTest, FrequencyGridLabelsFollowTheOctavesPerWidth)
{
    for (const auto& c : frequencyGridCases)
    {
        SCOPED_TRACE("width " + std::to_string(c.width));
        auto q = frequencyGrid(c.width);
        std::sort(q.labels.begin(), q.labels.end(), [](auto& a, auto& b) { return a.area.getX() < b.area.getX(); });
        EXPECT_EQ(q.labelTexts(), c.labels);
        for (const auto& l : q.labels)
        {
            EXPECT_EQ(l.area.getY(), 200.0f - 14.0f) << "ticks at the bottom edge, labels 14 px above it";
            EXPECT_EQ(l.justification, juce::Justification::left);
        }
    }
    // Half steps: 35, 40, ..., 95 Hz, 18 lines in each of the next two decades, 10k, 15k and 20k.
    EXPECT_EQ(frequencyGrid(3000).marks.size(), 13u + 18u + 18u + 3u);
}

TEST_F(FreqDisplayTest, FineFrequencyGridLabelsEveryOtherTenthStep)
{
    const auto texts = frequencyGrid(6000).labelTexts(); // 0.16 octaves per hundredth
    for (const auto* labelled : { "32", "36", "120", "1.2k", "1.4k", "4.6k", "10k", "12k", "20k" })
        EXPECT_TRUE(texts.contains(labelled)) << labelled;
    for (const auto* unlabelled : { "31", "33", "1.1k", "1.3k", "11k" })
        EXPECT_FALSE(texts.contains(unlabelled)) << unlabelled;
}

TEST(FreqDisplayLabels, FrequencyTextsUseKiloWithOneDecimalOnlyWhenItCounts)
{
    const std::pair<float, const char*> cases[] = {
        { 30.0f, "30" },     { 500.0f, "500" },    { 999.0f, "999" },   { 1000.0f, "1k" },  { 1500.0f, "1.5k" },
        { 1200.0f, "1.2k" }, { 10000.0f, "10k" },  { 12500.0f, "12.5k" }, { 20000.0f, "20k" },
        { 2030.0f, "2k" } // the first decimal rounds to 0
    };
    for (const auto& [frequency, text] : cases)
        EXPECT_EQ(dvfx::FreqDisplay::frequencyLabel(frequency), text) << frequency;
}

TEST_F(FreqDisplayTest, GridLinesSpanTheHeightAndKeepTheLabelColumnFree)
{
    display.setSize(600, 200);
    display.gridLines = true;
    auto q = queue(display, [this](juce::Graphics& g) {
        display.drawFrequencyLine(g, 1000.0f, true);
        display.drawFrequencyLine(g, 1500.0f, false);
    });
    ASSERT_EQ(q.marks.size(), 2u);
    EXPECT_EQ(q.marks[0].area.getHeight(), 200.0f) << "labelled lines run the full height";
    EXPECT_EQ(q.marks[1].area.getHeight(), 190.0f) << "the others stop 10 px above the bottom";
    ASSERT_EQ(q.labels.size(), 1u);
    EXPECT_EQ(q.labels[0].text, "1k");
    EXPECT_EQ(q.labels[0].area.getY(), 190.0f);

    // 40 Hz lands about 5 px from the left edge of a range starting at 38 Hz.
    display.frequencyAxis.minimum = 38.0;
    display.frequencyAxis.updateScale();
    const auto near = [this] {
        return queue(display, [this](juce::Graphics& g) { display.drawFrequencyLine(g, 40.0f, true); }).marks.size();
    };
    EXPECT_EQ(near(), 0u) << "inside the label column";
    display.keepLabelColumnFree = false;
    EXPECT_EQ(near(), 1u);
}

TEST_F(FreqDisplayTest, ConstructedAxesAndLayout)
{
    dvfx::FreqDisplay fresh;
    EXPECT_EQ(fresh.getWidth(), 400);
    EXPECT_EQ(fresh.getHeight(), 200);
    EXPECT_EQ(fresh.xAxis, &fresh.frequencyAxis);
    EXPECT_EQ(fresh.yAxis, &fresh.levelAxis);
    EXPECT_TRUE(fresh.isOpaque());
    fresh.setSize(500, 100);
    EXPECT_EQ(fresh.levelAxis.valueToPixel(-40.0), 100.0f);
    EXPECT_EQ(fresh.leftLevelAxis.valueToPixel(0.0), 0.0f);
    EXPECT_NEAR(fresh.frequencyAxis.valueToPixel(21000.0), 500.0f, 1e-3);

    // The whole grid: both level scales and the frequency ticks, in the label colour.
    display.setColors(juce::Colours::white, juce::Colour(0xff203040));
    display.setSize(600, 200);
    const auto q = queue(display, [this](juce::Graphics& g) { display.paintGrid(g); });
    const auto texts = q.labelTexts();
    EXPECT_TRUE(texts.contains("70")) << "left scale down to -80";
    EXPECT_TRUE(texts.contains("20k"));
    for (const auto& l : q.labels)
        EXPECT_EQ(l.colour, juce::Colour(0xff203040));
}

} // namespace
