/*
 * Holds an editor's colours by identifier and overlays them from an XML scheme. The constructor
 * fills in the built-in set, loadScheme then overwrites single entries through applySchemeEntry,
 * and setDefaultColor adds only ids still absent, so it replaces neither a built-in nor a scheme
 * colour. Okhsl and RGB input both end in setColor, the one write that overwrites. The listing
 * methods look only at the folder and leave the colours alone.
 */
#include "dvfx/gui/ColorPalette.h"

#include "dvfx/gui/Okhsl.h"
#include "product/definitions/ColourIds.h"

#include <algorithm>
#include <optional>

namespace dvfx
{
namespace
{
// An attribute read as C's atoi reads it: leading white space, an optional sign and the digits
// that follow. Nothing when the attribute is missing or does not start with a number.
std::optional<int> readInteger(const juce::XmlElement& element, const juce::Identifier& name)
{
    if (! element.hasAttribute(name.toString()))
        return std::nullopt;
    auto p = element.getStringAttribute(name.toString()).getCharPointer();
    while (p.isWhitespace())
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = p.getAndAdvance() == '-';
    // A sign must be followed directly by a digit: "-5" is read, while "-" and "- 5" give nothing.
    if (! p.isDigit())
        return std::nullopt;
    juce::int64 value = 0;
    while (p.isDigit())
    {
        // Limited after each digit, so a long run of digits cannot overflow the 64-bit value:
        // 99999999999 stays at 2147483647, or gives -2147483647 with a minus sign.
        value = std::min<juce::int64>(value * 10 + (p.getAndAdvance() - '0'), std::numeric_limits<int>::max());
    }
    return (int) (negative ? -value : value);
}
} // namespace

ColorPalette::ColorPalette(const juce::File& folder) : schemeFolder(folder)
{
    using namespace ids;
    setColor(backgroundbottommost, juce::Colour(0xFF808080));
    setColor(backgroundbottom, juce::Colour(0xFF9E9E9E));
    setColor(backgroundmiddle, juce::Colour(0xFFBEBEBE));
    setColor(backgroundtop, juce::Colour(0xFFDCDCDC));
    setColor(backgroundtopmost, juce::Colour(0xFFFFFFFF));
    setColor(textmain, juce::Colour(0xFF141414));
    setColor(texttitle, juce::Colour(0xFF202020));
    setColor(buttoncontent, juce::Colour(0xFF141414));
    setColor(dispbackground, juce::Colour(0xFFFFFFFF));
    // The top byte is alpha: 0xAA makes this black with an opacity of 170/255.
    setColor(dispruler, juce::Colour(0xAA000000));
    setColor(dispsignal, juce::Colour(0xFFFF0000));
    setColor(disphinttext, juce::Colour(0xFFFFA500));
    setColor(invaliddata, juce::Colour(0xFFDC2828));
    setColor(handle, juce::Colour(0xFF000000));
    setColor(bandwidthfill, juce::Colour(0x1A008000));
    setColor(bandwithfilldisabled, juce::Colour(0x0D000000));
    setColor(scrollbarrail, juce::Colour(0xFFC8C8C8));
    setColor(scrollbarhandle, juce::Colour(0xFF404040));
    setColor(scrollbarhandleselected, juce::Colour(0xFFC86400));
    setColor(scrollbarinternal, juce::Colour(0x40000000));
    setColor(mouseguidebackground, juce::Colour(0xBFFFFFFF));
    setColor(mouseguideforeground, juce::Colour(0xFFC8281E));
    setColor(dispzebrastripe, juce::Colour(0x0D808080));
    setOkhslColor(selectionmain, 68, 100, 76, 255);
    // The same colour as selectionmain, but with alpha 89 of 255, about 35 percent opaque.
    setOkhslColor(selectionglow, 68, 100, 76, 89);
    setColor(selectiondisabled, juce::Colour(0xFF808080));
    // Half-way to white: red and blue rise from 0 to about 127, green from 128 to about 191.
    setColor(selectionlist, juce::Colour(0xFF008000).interpolatedWith(juce::Colours::white, 0.5f));
    setColor(calloutoutline, juce::Colour(0x40000000));
    setColor(sliderhandlearea, juce::Colour(0x33000000));
    setColor(displaydragrect, juce::Colour(0x66FFFFFF));
    setColor(displaydragrectframe, juce::Colour(0x66000000));
    setColor(popupbackground, juce::Colour(0xFFFFFFFF));
    setColor(popuptext, juce::Colour(0xFF000000));
    setColor(presettext, juce::Colour(0xFF000000));
    setColor(presetbackground, juce::Colour(0xFFFFFFFF));
    setColor(tooltiptext, juce::Colour(0xFF000000));
    setColor(tooltipbackground, juce::Colour(0xFFFFE8BE));
    setColor(thresholdflag, juce::Colour(0xFF000000));
    setColor(thresholdtext, juce::Colour(0xFFFFFFFF));
    setColor(xfadearea, juce::Colour(0x1A808080));
    setColor(dynamiclevellines, juce::Colour(0xFF555555));
    setColor(outsidethresholdarea, juce::Colour(0xAF8C8C8C));
    setColor(hysteresisarea, juce::Colour(0x80808080));
    setColor(hysteresistext, juce::Colour(0x66000000));
    setColor(triggerfill, juce::Colour(0x1AFF0000));
    setColor(waveformfill, juce::Colour(0x99FF0000));
    setColor(waveformfillinactive, juce::Colour(0xFF969696));
    setColor(waveformbackgroundinactive, juce::Colour(0xAF8C8C8C));
    setColor(waveformfadefill, juce::Colour(0x33008000));
    setColor(fftpre, juce::Colour(0xFF0000FF));
    setColor(fftpost, juce::Colour(0xFFFF0000));
    setColor(triggersignal, juce::Colour(0xFFFF0000));
    setColor(filtersum, juce::Colour(0xFF008000));
}

void ColorPalette::setColor(const juce::Identifier& id, juce::Colour colour)
{
    colours[id] = colour;
}

void ColorPalette::setDefaultColor(const juce::Identifier& id, juce::Colour colour)
{
    colours.emplace(id, colour);
}

void ColorPalette::setOkhslColor(const juce::Identifier& id, int hueDegrees, int saturationPercent,
                                 int lightnessPercent, int alpha)
{
    // The conversion takes fractions: hue 68 becomes 68/360, about 0.189, lightness 76 becomes
    // 0.76 and alpha 89 about 0.349.
    setColor(id, colourFromOkhsl((float) hueDegrees / 360.0f, (float) saturationPercent / 100.0f,
                                 (float) lightnessPercent / 100.0f, (float) alpha / 255.0f));
}

juce::Colour ColorPalette::getColor(const juce::String& id, const juce::String& fallbackId) const
{
    // Tries id, then the fallback. The emptiness test comes before the Identifier is built,
    // because JUCE asserts that an identifier is not made from an empty string.
    for (const auto* key : { &id, &fallbackId })
        if (key->isNotEmpty())
            if (const auto found = colours.find(juce::Identifier(*key)); found != colours.end())
                return found->second;
    return juce::Colour();
}

bool ColorPalette::isBareSchemeName(const juce::String& name)
{
    // Both slashes and the colon are refused on every platform, so "sub/Dark" and "C:Dark" fail
    // everywhere. The last test matters because getChildFile drops the folder when it is given an
    // absolute path; outside Windows JUCE also counts a leading "~" as one.
    return name.isNotEmpty() && ! name.containsAnyOf("/\\:") && name != "." && name != ".."
           && ! juce::File::isAbsolutePath(name);
}

bool ColorPalette::loadScheme(const juce::String& name)
{
    if (schemeFolder == juce::File() || ! isBareSchemeName(name))
        return false;

    const auto file = schemeFolder.getChildFile(name).withFileExtension("xml");
    // Tests the resolved path as well as the name: the file has to lie directly in the scheme
    // folder.
    if (file.getParentDirectory() != schemeFolder || ! file.existsAsFile())
        return false;

    const auto document = juce::parseXML(file);
    // Comes before the first entry is applied, so a refused document changes no colour. Past this
    // point the result is true, even if applySchemeEntry skips entries.
    if (document == nullptr || document->getNumChildElements() == 0)
        return false;

    for (const auto* entry : document->getChildIterator())
        applySchemeEntry(*entry);
    return true;
}

// Applies one child of the scheme, whatever its tag name. All needed numbers are read and tested
// before the colour is set, so an entry takes effect as a whole or not at all.
void ColorPalette::applySchemeEntry(const juce::XmlElement& entry)
{
    const auto idText = entry.getStringAttribute(ids::id.toString());
    if (idText.isEmpty())
        return;

    // A present alpha that is not a number makes the entry unreadable; a missing one is 0.
    const bool hasAlpha = entry.hasAttribute(ids::a.toString());
    const auto alpha = readInteger(entry, ids::a);
    if (hasAlpha && ! alpha)
        return;

    // The presence of ok_h alone picks this branch. An entry with ok_h but no ok_s is skipped,
    // even if it also carries r, g and b.
    if (entry.hasAttribute(ids::ok_h.toString()))
    {
        const auto h = readInteger(entry, ids::ok_h), s = readInteger(entry, ids::ok_s), l = readInteger(entry, ids::ok_l);
        if (! h || ! s || ! l)
            return;
        setOkhslColor(juce::Identifier(idText), *h, *s, *l, alpha.value_or(0));
        return;
    }

    const auto r = readInteger(entry, ids::r), g = readInteger(entry, ids::g), b = readInteger(entry, ids::b);
    if (! r || ! g || ! b)
        return;
    // Values wrap instead of stopping at the limits: 256 becomes 0, 300 becomes 44 and -1 becomes
    // 255.
    const auto byte = [](int value) { return (juce::uint8) (value & 0xFF); };
    setColor(juce::Identifier(idText), juce::Colour(byte(*r), byte(*g), byte(*b), byte(alpha.value_or(0))));
}

int ColorPalette::listSchemes(std::vector<juce::String>& names) const
{
    if (schemeFolder == juce::File() || ! schemeFolder.isDirectory())
        return 0;

    // Cleared only after the folder test, so the caller's list survives when there is no folder.
    names.clear();
    for (const auto& entry : juce::RangedDirectoryIterator(schemeFolder, false, "*.xml", juce::File::findFiles))
    {
        const auto fileName = entry.getFile().getFileName();
        const int lastDot = fileName.lastIndexOfChar('.');
        // "Dark.xml" gives "Dark". A file called ".xml" has its only dot at index 0 and keeps its
        // whole name, which would otherwise be empty.
        names.push_back(lastDot > 0 ? fileName.substring(0, lastDot) : fileName);
    }
    // Directory order is not dependable; sorting gives the same files the same ids in
    // fillSchemeComboBox. The comparison is case-sensitive, so "Zinc" comes before "amber".
    std::sort(names.begin(), names.end(), [](const juce::String& x, const juce::String& y) { return x.compare(y) < 0; });
    return (int) names.size();
}

void ColorPalette::fillSchemeComboBox(juce::ComboBox& box) const
{
    box.clear();
    std::vector<juce::String> names;
    listSchemes(names);
    // Ids start at 1 because a JUCE combo box uses 0 for no selection. They follow the index, so
    // id - 1 finds the name in the sorted list even if an empty name was skipped.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].isNotEmpty())
            box.addItem(names[i], (int) i + 1);
}

} // namespace dvfx
