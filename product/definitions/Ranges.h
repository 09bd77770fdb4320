#pragma once

#include "dvfx/core/ParameterRange.h"

// The value ranges of every parameter of the product: limits, mapping, default, unit, scale ticks,
// special value texts and choice lists. Host parameters, controllers, widgets, views and a few DSP
// clamps all read these objects; nothing changes them after they are built.
//
// Each range is a C++17 inline variable: one object in the whole module, built on first use during
// static initialisation. Every source file that includes this header sees the ranges initialised
// before its own static objects, so no static-initialisation-order dependency can arise. The
// builders live in Ranges.cpp and read no other global object.

namespace dvfx::pr
{

namespace build
{
// Shared set.
ParameterRangePowerSym gain();
ParameterRangePower dcKillFreq();
ParameterRangeStrings phase();
ParameterRangeStrings quality();
ParameterRangeStrings shaperType();
ParameterRangeStrings clipType();

// Shaper engines.
ParameterRangeStrings saturationType();
ParameterRangePower knee();
ParameterRangePower kneeClip();
ParameterRangePower saturationFloor();
ParameterRangePowerSym saturationDrive();
ParameterRange levelDb();
ParameterRangePower stepsN();
ParameterRange stepsSlope();
ParameterRange stepsSkew();
ParameterRangeStrings wavefoldSymmetry();
ParameterRange wavefoldX();
ParameterRange wavefoldXSymm();
ParameterRange wavefoldY();

// Envelope followers.
ParameterRangeStrings dynamicsMode();
ParameterRangePower envWindowTime();
ParameterRangePower envAttack();
ParameterRangePower envRelease();
ParameterRange envThreshold();
ParameterRangePower envSoftKnee();
ParameterRangePower envRange();
ParameterRange envLookahead();
ParameterRange envAmp();

// Filter bands.
ParameterRangeStrings filterPosition();
ParameterRangeStrings filterType();
ParameterRangeFrequency filterFreq();
ParameterRange filterGain();
ParameterRangePower filterBandwidth();
ParameterRange filterSlope();
ParameterRangeInt filterPoles();
ParameterRangeEvenInt filterPolesEven();
ParameterRange toneControl();

// Modulation, LFOs and settings.
ParameterRangeOnOff onOff();
ParameterRange percent();
ParameterRange percent200();
ParameterRange bipolarPercent();
ParameterRange unitRange();
ParameterRangeStrings lfoType();
ParameterRangeStrings lfoSync();
ParameterRangeLog lfoFreq();
ParameterRangeLog lfoRatio();
ParameterRangeInt midiChannel();

// Displays.
ParameterRangeFrequency frequency();
ParameterRange displayGain();
ParameterRangeLog scopeDuration();
ParameterRangeLog scopeYScale();
} // namespace build

// Shared set: input and output gain (dB), DC-kill frequency ("off" at its minimum), polarity,
// quality, shaper type and clip type.
inline const ParameterRangePowerSym gain = build::gain();
inline const ParameterRangePower dcKillFreq = build::dcKillFreq();
inline const ParameterRangeStrings phase = build::phase();
inline const ParameterRangeStrings quality = build::quality();
inline const ParameterRangeStrings shaperType = build::shaperType();
inline const ParameterRangeStrings clipType = build::clipType();

// Shaper engines. The clip list and the saturation list hold the same shapes in different orders;
// only the clip list has "off". knee shows "∞" at its maximum; kneeClip shows every value from 48 dB
// up as 48 (for the hard-clip shapes, where an infinite knee means nothing).
inline const ParameterRangeStrings saturationType = build::saturationType();
inline const ParameterRangePower knee = build::knee();
inline const ParameterRangePower kneeClip = build::kneeClip();
inline const ParameterRangePower saturationFloor = build::saturationFloor();
inline const ParameterRangePowerSym saturationDrive = build::saturationDrive();
inline const ParameterRange levelDb = build::levelDb();
inline const ParameterRangePower stepsN = build::stepsN();
inline const ParameterRange stepsSlope = build::stepsSlope();
inline const ParameterRange stepsSkew = build::stepsSkew();
inline const ParameterRangeStrings wavefoldSymmetry = build::wavefoldSymmetry();
inline const ParameterRange wavefoldX = build::wavefoldX();
inline const ParameterRange wavefoldXSymm = build::wavefoldXSymm();
inline const ParameterRange wavefoldY = build::wavefoldY();

// Envelope followers.
inline const ParameterRangeStrings dynamicsMode = build::dynamicsMode();
inline const ParameterRangePower envWindowTime = build::envWindowTime();
inline const ParameterRangePower envAttack = build::envAttack();
inline const ParameterRangePower envRelease = build::envRelease();
inline const ParameterRange envThreshold = build::envThreshold();
inline const ParameterRangePower envSoftKnee = build::envSoftKnee();
inline const ParameterRangePower envRange = build::envRange();
inline const ParameterRange envLookahead = build::envLookahead();
inline const ParameterRange envAmp = build::envAmp();

// Filter bands. filterType lists the filter factory's types in registration order, lower case.
inline const ParameterRangeStrings filterPosition = build::filterPosition();
inline const ParameterRangeStrings filterType = build::filterType();
inline const ParameterRangeFrequency filterFreq = build::filterFreq();
inline const ParameterRange filterGain = build::filterGain();
inline const ParameterRangePower filterBandwidth = build::filterBandwidth();
inline const ParameterRange filterSlope = build::filterSlope();
inline const ParameterRangeInt filterPoles = build::filterPoles();
inline const ParameterRangeEvenInt filterPolesEven = build::filterPolesEven();
inline const ParameterRange toneControl = build::toneControl();

// Modulation, LFOs and settings.
inline const ParameterRangeOnOff onOff = build::onOff();
inline const ParameterRange percent = build::percent();
inline const ParameterRange percent200 = build::percent200();
inline const ParameterRange bipolarPercent = build::bipolarPercent();
inline const ParameterRange unitRange = build::unitRange();
inline const ParameterRangeStrings lfoType = build::lfoType();
inline const ParameterRangeStrings lfoSync = build::lfoSync();
inline const ParameterRangeLog lfoFreq = build::lfoFreq();
inline const ParameterRangeLog lfoRatio = build::lfoRatio();
inline const ParameterRangeInt midiChannel = build::midiChannel();

// Displays.
inline const ParameterRangeFrequency frequency = build::frequency();
inline const ParameterRange displayGain = build::displayGain();
inline const ParameterRangeLog scopeDuration = build::scopeDuration();
inline const ParameterRangeLog scopeYScale = build::scopeYScale();

// Other names under which views know some of the ranges.
inline const ParameterRange& lfoAmp = percent200;        // LFO amount
inline const ParameterRange& ruleAmp = bipolarPercent;   // modulation rule amount
inline const ParameterRange& analyzerLevel = displayGain; // spectrum level-range slider

} // namespace dvfx::pr
