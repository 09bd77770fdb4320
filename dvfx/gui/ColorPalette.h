#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

namespace dvfx
{

// The colours of one editor: a map from colour identifier to colour. It starts with the built-in
// colours, is overlaid by a colour-scheme file ("<name>.xml" in the scheme folder) and then
// receives the product's own colours where the scheme set none. An identifier the palette does not
// hold gives transparent black. Message thread only.
//
// Scheme file: any root element; each child element sets the colour of its "id", either from
// Okhsl ("ok_h" degrees, "ok_s" and "ok_l" percent) or from "r", "g", "b" (0..255, low 8 bits
// kept), each with "a" (0..255; an element without "a" sets a transparent colour). Numbers are read
// as C's atoi reads them (12.7 is 12). A child whose colour cannot be read (no id, a needed value
// missing or not a number) leaves that id's colour as it was; a file that does not parse leaves
// every colour.
class ColorPalette
{
public:
    explicit ColorPalette(const juce::File& schemeFolder);

    void setColor(const juce::Identifier& id, juce::Colour colour);
    // Sets the colour only when the palette does not hold the id yet.
    void setDefaultColor(const juce::Identifier& id, juce::Colour colour);
    // Okhsl hue in degrees, saturation and lightness in percent, alpha 0..255.
    void setOkhslColor(const juce::Identifier& id, int hueDegrees, int saturationPercent, int lightnessPercent,
                       int alpha);

    // The colour of `id`; else that of `fallbackId` when given and held; else transparent black.
    juce::Colour getColor(const juce::String& id, const juce::String& fallbackId = {}) const;
    bool hasColor(const juce::Identifier& id) const { return colours.count(id) > 0; }

    // Applies the scheme file `name`.xml of the scheme folder (an extension `name` carries is
    // replaced). `name` must be a bare file name: one with a path separator, a drive colon, or
    // that is "." or "..", is refused. True when the file parsed and its root has a child element.
    bool loadScheme(const juce::String& name);

    // The names of the "*.xml" files directly in the scheme folder (the file name up to its last
    // dot, or the whole name when it starts with its only dot), sorted by character codes. Returns
    // their number; with no folder returns 0 and leaves `names` as it was.
    int listSchemes(std::vector<juce::String>& names) const;

    // Clears the box and adds every listed scheme name, with its 1-based position as item id.
    void fillSchemeComboBox(juce::ComboBox& box) const;

    const juce::File& getSchemeFolder() const noexcept { return schemeFolder; }

    // Whether `name` can name a scheme file: a bare file name that stays inside the scheme folder.
    static bool isBareSchemeName(const juce::String& name);

private:
    void applySchemeEntry(const juce::XmlElement& entry);

    std::map<juce::Identifier, juce::Colour> colours;
    juce::File schemeFolder;
};

} // namespace dvfx
