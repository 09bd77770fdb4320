// The host-parameter table beyond the global parameters (indices 0 to 10, bound by the data
// setup): every other index belongs to a feature's controller, which binds it when it attaches —
// the engine controllers 11 to 64; the knob, envelope-follower, LFO and filter controllers 65 to
// 111 (a filter band binds its indices again when its type switches to or from a tone stack).

#include "product/processor/FenwarpAudioProcessor.h"

void FenwarpAudioProcessor::allocateFeatureHostParams()
{
}
