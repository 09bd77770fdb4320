/*
 * Supplies the widget fonts and the typefaces behind them. The font functions only name the
 * family, style and height and load nothing. createLomiraTypeface() reads a face from memory and
 * wraps it in a typeface that swaps characters before the text reaches the face. Only text is
 * swapped; glyph numbers pass through unchanged, as they already belong to the wrapped face.
 */
#include "dvfx/gui/Fonts.h"

#include "LomiraFontData.h"

namespace dvfx
{
namespace
{
// A compiled-in face with stand-ins for the characters it lacks: every text reaches the face
// through this typeface, so no text shows the face's empty box for them.
class LomiraTypeface : public juce::Typeface
{
public:
    // The face must not be null, as every method uses it unchecked. The base class is given
    // lomiraFamily, so the typeface carries that name whatever the font data calls itself.
    LomiraTypeface(juce::Typeface::Ptr faceToUse, const juce::String& styleName)
        : juce::Typeface(lomiraFamily, styleName), face(std::move(faceToUse))
    {
    }

    float getAscent() const override { return face->getAscent(); }
    float getDescent() const override { return face->getDescent(); }
    float getHeightToPointsFactor() const override { return face->getHeightToPointsFactor(); }
    // Measures the same substituted text that getGlyphPositions() lays out; otherwise widths and
    // drawn glyphs would disagree.
    float getStringWidth(const juce::String& text) override { return face->getStringWidth(withStandIns(text)); }

    void getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
    {
        face->getGlyphPositions(withStandIns(text), glyphs, xOffsets);
    }

    bool getOutlineForGlyph(int glyphNumber, juce::Path& path) override
    {
        return face->getOutlineForGlyph(glyphNumber, path);
    }

    juce::EdgeTable* getEdgeTableForGlyph(int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override
    {
        return face->getEdgeTableForGlyph(glyphNumber, transform, fontHeight);
    }

    bool isHinted() const override { return face->isHinted(); }

private:
    static juce::String withStandIns(const juce::String& text)
    {
        // Looks for a first character to replace, so text that needs none is returned without
        // building a new string.
        for (auto c : text)
            if (lomiraStandIn(c) != c)
            {
                juce::String result;
                // Reserves room only; the string can still grow. U+2B62 and U+203A both take three
                // bytes in UTF-8, so that swap adds nothing.
                result.preallocateBytes(text.getNumBytesAsUTF8() + 8);
                for (auto d : text)
                    result += lomiraStandIn(d);
                return result;
            }
        return text;
    }

    juce::Typeface::Ptr face;
};

juce::Font makeRegularFont(float height)
{
    return juce::Font(lomiraFamily, "Regular", height);
}
} // namespace

juce::Font makeRegularFont10()
{
    return makeRegularFont(10.0f);
}

juce::Font makeRegularFont13()
{
    return makeRegularFont(13.0f);
}

juce::Font makeRegularFont15()
{
    return makeRegularFont(15.0f);
}

juce::Typeface::Ptr createLomiraTypeface(bool bold)
{
    const auto* data = bold ? LomiraFontData::LomiraBold_ttf : LomiraFontData::LomiraRegular_ttf;
    const auto size = (size_t) (bold ? LomiraFontData::LomiraBold_ttfSize : LomiraFontData::LomiraRegular_ttfSize);
    auto face = juce::Typeface::createSystemTypefaceFor(data, size);
    // A face without a name counts as unreadable too, so callers have just null to test for.
    if (face == nullptr || face->getName().isEmpty())
        return nullptr;
    return new LomiraTypeface(face, bold ? "Bold" : "Regular");
}

juce::juce_wchar lomiraStandIn(juce::juce_wchar c) noexcept
{
    // Each character maps to exactly one other, so glyph positions still match the characters of
    // the original text. A new case here takes effect in measuring and layout alike.
    switch (c)
    {
        case 0x2B62: return 0x203A;
        default: return c;
    }
}

juce::String applyLigatures(const juce::String& text)
{
    // Matching is case-sensitive, so "Fi" stays. "offline" becomes "of", U+FB02, "ine": each
    // replacement shortens the text by one character, so indices into the result do not fit the
    // original.
    return text.replace("fi", juce::String::charToString(0xFB01)).replace("fl", juce::String::charToString(0xFB02));
}

} // namespace dvfx
