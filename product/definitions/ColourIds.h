#pragma once

#include "product/definitions/Identifiers.h"

// The colour vocabulary: the names used in colour-scheme files, the shared colour roles of the
// palette and the product's own colour keys. Like the data-tree vocabulary, every constant of
// dvfx::ids is named exactly like its text. "color" and "id" (scheme entries and their key) are
// declared with the data-tree vocabulary.

// Element and attribute names of a colour-scheme file besides "color" and "id". "ok_h", "ok_s"
// and "ok_l" (Okhsl hue, saturation, lightness) keep their underscores.
#define FENWARP_IDS_SCHEME_FILE(X) X(colorscheme) X(r) X(g) X(b) X(a) X(ok_h) X(ok_s) X(ok_l)

// Colour roles of graph displays. "bandwithfilldisabled" is spelt without the "d" of bandwidth:
// scheme files use this exact text.
#define FENWARP_IDS_ROLES_DISPLAY(X)                                                               \
    X(dispbackground) X(dispruler) X(dispsignal) X(handle) X(bandwidthfill) X(bandwithfilldisabled) \
    X(mouseguidebackground) X(mouseguideforeground) X(thresholdflag) X(thresholdtext)              \
    X(displaydragrect) X(displaydragrectframe)

// Colour roles of surfaces, text and popups.
#define FENWARP_IDS_ROLES_SURFACE(X)                                                               \
    X(backgroundbottommost) X(backgroundbottom) X(backgroundmiddle) X(backgroundtop)               \
    X(backgroundtopmost) X(textmain) X(texttitle) X(buttoncontent) X(presettext)                   \
    X(presetbackground) X(popupbackground) X(popuptext) X(tooltipbackground) X(tooltiptext)

// Colour roles of selections and controls. "widgetrail" has no built-in colour: the knob falls
// back to "backgroundbottom".
#define FENWARP_IDS_ROLES_CONTROLS(X)                                                              \
    X(selectionmain) X(selectionglow) X(selectiondisabled) X(selectionlist) X(sliderhandlearea)    \
    X(widgetrail) X(scrollbarrail) X(scrollbarhandle) X(scrollbarhandleselected)                   \
    X(scrollbarinternal)

// Colour roles that have built-in colours but that no component looks up; scheme files may set
// them.
#define FENWARP_IDS_ROLES_SPARE(X)                                                                 \
    X(dispzebrastripe) X(disphinttext) X(invaliddata) X(calloutoutline) X(xfadearea)               \
    X(dynamiclevellines) X(outsidethresholdarea) X(hysteresisarea) X(hysteresistext)               \
    X(triggerfill) X(waveformfill) X(waveformfillinactive) X(waveformbackgroundinactive)           \
    X(waveformfadefill) X(fftpre) X(fftpost) X(triggersignal) X(filtersum)

#define FENWARP_IDS_COLOUR_ROLES(X)                                                                \
    FENWARP_IDS_ROLES_DISPLAY(X) FENWARP_IDS_ROLES_SURFACE(X) FENWARP_IDS_ROLES_CONTROLS(X)       \
    FENWARP_IDS_ROLES_SPARE(X)

// The product's colour keys: signals, meters, section markers and filter-band positions.
#define FENWARP_IDS_COLOUR_KEYS(X)                                                                 \
    X(signalin) X(signalout) X(signalinout) X(signalenv) X(signalenv2) X(channelcenter)            \
    X(badsignalarea) X(gainmeterlow) X(gainmetermed) X(gainmeterhigh)                              \
    X(labelmarkerinput) X(labelmarkeroutput) X(labelmarkerdirect)                                  \
    X(filterinput) X(filtershaperin) X(filtershaperout) X(filterdirect) X(filteroutput)            \
    X(filterdynamicsin) X(filterdynamicsbin)

namespace dvfx::ids
{

FENWARP_IDS_SCHEME_FILE(FENWARP_DEFINE_IDENTIFIER)
FENWARP_IDS_COLOUR_ROLES(FENWARP_DEFINE_IDENTIFIER)
FENWARP_IDS_COLOUR_KEYS(FENWARP_DEFINE_IDENTIFIER)

// The colour key of a filter band drawn at a position (an index of the filter-position choices).
// The combined position "in + out -" (6) and unknown indices use the input colour.
inline const juce::Identifier& filterPositionColour(int bandPosition) noexcept
{
    switch (bandPosition)
    {
        case 1: return filtershaperin;
        case 2: return filtershaperout;
        case 3: return filterdirect;
        case 4: return filteroutput;
        case 5: return filterdynamicsin;
        case 7: return filterdynamicsbin;
        default: return filterinput;
    }
}

} // namespace dvfx::ids
