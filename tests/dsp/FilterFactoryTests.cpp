/*
 * Checks the filter factory's table of types and the clones it hands out. The first test pins
 * names, flags and order, since a type is chosen by its index and a reordering would change what a
 * stored number selects. The second asks for indices outside the table, uses clones after their
 * factory is gone, and queries a factory that has no types.
 */
#include "dvfx/dsp/FilterFactory.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

namespace
{

TEST (FilterFactory, RegistersTheThirteenTypesInOrder)
{
    const dvfx::fenwarpFilterFactory factory;
    const char* names[] = { "Low pass", "High pass", "Peak", "Band stop", "Band pass", "Low shelf", "High shelf",
                            "Tilt shelf", "low pass vs", "vintage 1", "vintage 2", "vintage bass", "modern" };
    const std::int32_t flags[] = { 0x200024, 0x100024, 0x4000065, 0x400061, 0x400165, 0x4010024, 0x4020024,
                                   0x4020024, 0x84, 0x1000014, 0x1000014, 0x1000014, 0x5000014 };

    ASSERT_EQ (factory.getNumTypes(), 13);
    for (int i = 0; i < 13; ++i)
    {
        // A failed size check ends the test before this loop, so the indexing stays in range.
        const auto& p = *factory.prototypes[(size_t) i];
        EXPECT_STREQ (p.getName(), names[i]);
        EXPECT_EQ (p.getFlags(), flags[i]);
        EXPECT_EQ (p.typeIndex, i);
        EXPECT_EQ (factory.menuOrder[(size_t) i], i);

        // every type clones its own type, fresh
        auto clone = factory.create (i);
        ASSERT_NE (clone, nullptr);
        EXPECT_STREQ (clone->getName(), names[i]) << i;
        EXPECT_EQ (clone->typeIndex, i);
        EXPECT_NE (clone.get(), &p);
    }

    // The choice texts run parallel to the type table but are spelled on their own, with \"low
    // pass\" here against \"Low pass\" as the filter's name.
    const auto texts = dvfx::filterTypeChoiceTexts();
    ASSERT_EQ (texts.size(), 13u);
    EXPECT_EQ (texts.front(), "low pass");
    EXPECT_EQ (texts[7], "tilt shelf");
    EXPECT_EQ (texts.back(), "modern");
}

TEST (FilterFactory, OutOfRangeTypesAreClampedAndClonesOutliveTheFactory)
{
    std::unique_ptr<dvfx::Filter> low, last;
    {
        const dvfx::fenwarpFilterFactory factory;
        struct Case { int asked; const char* name; };
        for (const auto& c : { Case { -3, "Low pass" }, Case { 20, "modern" }, Case { 12, "modern" }, Case { 0, "Low pass" },
                               Case { std::numeric_limits<int>::min(), "Low pass" }, Case { std::numeric_limits<int>::max(), "modern" } })
        {
            auto f = factory.create (c.asked);
            EXPECT_STREQ (f->getName(), c.name) << c.asked;
            // Only the choice of prototype is clamped; the clone keeps the index that was asked
            // for. Asking for 20 gives a \"modern\" filter whose typeIndex is 20, so code that
            // uses typeIndex to index a table has to clamp it again.
            EXPECT_EQ (f->typeIndex, c.asked);
        }
        // These two are used after the inner scope has destroyed the factory, so a clone must own
        // all it needs and not point back into its prototype.
        low = factory.create (-1);
        last = factory.create (99);
    }

    juce::AudioBuffer<double> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 0, 1.0);
    for (auto* f : { low.get(), last.get() })
    {
        // Sample rate first, then coefficients, then a reset for two channels, and only then
        // audio. Both filters work on the same buffer, one after the other.
        f->setSampleRate (48000.0);
        f->updateCoefficients();
        f->reset (2);
        f->processBlock (buffer);
    }
    EXPECT_TRUE (std::isfinite (buffer.getSample (0, 10)));

    // The base class starts without prototypes, so there is nothing to clamp to and the answer is
    // null.
    dvfx::FilterFactory empty;
    EXPECT_EQ (empty.create (0), nullptr);
    EXPECT_EQ (empty.getPrototype (3), nullptr);
}

} // namespace
