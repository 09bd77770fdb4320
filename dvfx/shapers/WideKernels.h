#pragma once

// Wide forms of the hottest shaper evaluations, chosen once at run time: four lanes on processors
// with 256-bit vectors (AVX), eight on those with 512-bit vectors (AVX-512F) or, as pairs of
// 256-bit vectors, with AVX2 (WideKernelsPaired.h). They live in translation units of their own,
// built with AVX enabled (the eight-lane functions with AVX-512F as their target; the paired ones
// with AVX2) and floating-point contraction off: every lane does the IEEE additions,
// subtractions, multiplications and divisions of the two-lane form in the same order, and those
// round alike on any vector width, so the results are the same bits. Every other machine, and the
// portable (scalar) build, runs the two-lane form.
//
// This header holds plain declarations only: the AVX translation units include it, and nothing
// inline may be compiled there that other translation units could link in its AVX form.

namespace dvfx::wideKernels
{
/** The processor and the build run the wide forms (decided once). */
bool available() noexcept;

/** The fewest argument pairs a wide form is called for: its evaluation of one group of lanes
    takes longer from argument to result than the two-lane form inline in a caller's loop, which
    matters where a caller waits for a few results (a ramp step at a low factor). */
inline constexpr int minimumPairs = 8;

/** The AVX translation unit was built with AVX (false in the portable build and off x86-64). */
extern const bool builtWithAvx;

/** The eight-lane forms run (set with available()): on 512-bit vectors where the processor has
    AVX-512F (eightLanesNative), otherwise on 256-bit vectors where it has AVX2 (in pairs,
    WideKernelsPaired.h; the wave folder's in four lanes, WideKernelsFour.h), with the same
    results. */
extern bool eightLanes;

/** The eight-lane forms run on 512-bit vectors (AVX-512F); set with available(). Tests may clear it
    where eightLanes is set to run the AVX2 forms on such a processor. */
extern bool eightLanesNative;

/** The wave folder takes its ramp steps in batches and its second antiderivative several lanes
    at a time (only where eightLanes is set): eight lanes where they are native, otherwise its own
    four-lane forms on 256-bit vectors (WideKernelsFour.h). Set with available() wherever
    eightLanes is; tests may clear it to compare the two-lane form step by step. */
extern bool foldBatches;

/** The tanh second antiderivative's table by columns for the soft-knee forms in eight lanes and
    in four with AVX2: coefficient k of interval n at [k][n], the intervals' left ends at [13][n]
    (31 intervals, the 32nd repeats the last). Filled once where eightLanes, before available()
    first returns true. */
struct TanhColumns
{
    alignas (64) double c[14][32];
};
extern TanhColumns tanhColumns;

/** The constants of the soft-knee clip's second antiderivative, as its two-lane form reads them. */
struct SoftKneeConstants
{
    double u0, l0;                ///< knee starts (upper, lower magnitude)
    double widthUCube, widthLCube;
    double invWidthU, invWidthL;
    double halfU0, halfL0;        ///< u0 * 0.5, l0 * 0.5
    double u0Cube6, l0Cube6;
    bool mirrored;                ///< the lower side's constants are the upper side's, bit for bit
};

/** The soft-knee clip on tanh: second antiderivatives of numPairs interleaved argument pairs
    (channel 0 first), eight lanes at a time where eightLanesNative, otherwise (and for the last
    pairs) four. Only to be called when available(). */
void softKneeTanhAntiderivative2 (const SoftKneeConstants& k, const double* args, double* values, int numPairs) noexcept;

/** The constants of the soft-knee clip's plain value, as its scalar form reads them. */
struct SoftKneeValueConstants
{
    double u0, l0;               ///< knee starts (upper, lower magnitude)
    double widthU, widthL;       ///< widths between the knees and the limits
    double invWidthU, invWidthL;
};

/** The soft-knee clip on tanh: the plain values of g x[i] for the n samples of x, in place, each
    the scalar value (with tanhFast) bit for bit, except where tanhFast takes the library's tanh
    (a tanh argument below 0.55 in magnitude, or not a number): those samples are left holding
    g x[i], and their places are written to rest (room for n), in increasing order; returns how
    many. Only to be called when eightLanes. */
int softKneeTanhValues (const SoftKneeValueConstants& k, double g, double* x, int n, int* rest) noexcept;

/** The wave folder's segment tables (eight segments each), as its two-lane form reads them. */
struct FoldSegments
{
    const double* nodeX;     ///< segment starts
    const double* cubic;     ///< coefficients of d^3
    const double* halfY;     ///< coefficients of d^2
    const double* integral1; ///< first antiderivative at the starts
    const double* integral2; ///< second antiderivative at the starts
};

/** The wave folder's second antiderivatives of the first pairs of numPairs interleaved argument
    pairs (channel 0 first), eight (or four) lanes at a time; symmetric: point-mirrored at 0, as
    the symmetric mode. Returns how many pairs it took (a multiple of four, or of two on four lanes;
    the caller takes the rest). Only to be called when eightLanes. */
int foldAntiderivative2 (const FoldSegments& table, bool symmetric, const double* args, double* values, int numPairs) noexcept;

/** The second-order kernel's state before a chunk of samples, one pair each: the two arguments
    before, the second antiderivative at the newer one and the first-level value before. */
struct QuotientHistory
{
    double x2[2], x1[2], f2x1[2], d1prev[2];
};

/** The second-order kernel's quotients, for a function without linear pieces, on numGroups whole
    groups of four stereo samples (interleaved pairs, channel 0 first), each lane with the two-lane
    loop's operations: the first level d1 = (F2(u) - F2 one back) / (u - u one back), from the
    arguments args and their second antiderivatives values; then, once the caller has put the
    fallbacks of the lanes it left into d1, the second level q = (d1 - d1 one back) / ((u - u two
    back) 0.5). The places before the chunk's first ones come from before. ok: lane bits of four
    samples each (bit 2 s: channel 0 of sample s of the group), set where the quotient passed its
    test (|den| > threshold and |num| > |scale| threshold, scale the level's own value); false where
    any did not. values, d1 and q 64-byte aligned. Only to be called when eightLanes. */
bool chunkFirstQuotients (const QuotientHistory& before, const double* args, const double* values, double* d1, unsigned char* ok, double threshold,
                          int numGroups) noexcept;
bool chunkSecondQuotients (const QuotientHistory& before, const double* args, const double* d1, double* q, unsigned char* ok, double threshold,
                           int numGroups) noexcept;

/** The pure staircase of equal steps (no tilt) in the second-order kernel, on one chunk of at most
    maxSamples stereo samples, interleaved (channel 0 first) in the work arrays: the history in,
    then the first pass (second antiderivatives, pieces, first-level quotients), the caller's
    fallbacks of the lanes the first pass left, the second pass (second-level quotients, the shared
    pieces' values, the outputs) and the caller's fallbacks of the lanes that one left. Each lane
    does the two-lane kernel's operations in their order. */
struct StaircaseChunk
{
    static constexpr int maxSamples = 64;
    static constexpr int maxGroups = maxSamples / 4;

    double scale, invScale;
    double firstThreshold, secondThreshold, linearMinimum;
    /** History, one pair each: the two arguments before the chunk, their pieces, F2 at x1, the
        first-level value before and whether it was a quotient (two bits). */
    double x2[2], x1[2], piece2[2], piece1[2], f2x1[2], d1prev[2];
    int quotientBefore;

    alignas (64) double u[2 * maxSamples];     ///< the arguments
    alignas (64) double f2[2 * maxSamples];    ///< their second antiderivatives
    alignas (64) double piece[2 * maxSamples]; ///< their pieces (the step with its side)
    alignas (64) double d1[2 * maxSamples];    ///< first level: quotient, +0 on the middle step, or left for the fallback
    alignas (64) double q[2 * maxSamples];     ///< second level, as d1
    /** Lane bits of four samples each (bit 2 s: channel 0 of sample s of the group): the first-level
        quotient passed its test; the first level is done (quotient or +0; lanes past the chunk set);
        the second level is done (quotient, or the piece's value where the three arguments share a
        piece or lie on the middle step with first levels of 0). */
    unsigned char firstQuotient[maxGroups], firstDone[maxGroups], secondDone[maxGroups];
};

/** The first pass of a chunk of count samples from left and right; false where a lane lies
    beyond the steps or is not a number (the chunk is then left to the two-lane form). Only to be
    called when eightLanes. */
bool staircaseFirstPass (StaircaseChunk& c, const double* left, const double* right, int count) noexcept;

/** The second pass: writes the outputs of the lanes it finishes into left and right (the caller
    writes the others). Only to be called when eightLanes. */
void staircaseSecondPass (StaircaseChunk& c, double* left, double* right, int count) noexcept;

/** Ramp steps of the pure staircase in the second-order kernel, each with its own scale: step k
    takes groupsPerStep groups of four stereo samples (interleaved, channel 0 first) from group
    k groupsPerStep on, holding its two arguments before (x2, x1), then its own samples, then
    zeros. Every step starts from its two arguments before, evaluated with its scale, as the
    history's refresh at a ramp step does; the arrays hold what StaircaseChunk's do, by place in
    this layout. */
struct StaircaseSteps
{
    static constexpr int maxSteps = 32;
    static constexpr int maxGroups = 64;

    double firstThreshold, secondThreshold, linearMinimum;
    double scale[maxSteps], invScale[maxSteps];
    int used[maxSteps]; ///< the places of step k in use: its samples + 2

    alignas (64) double u[8 * maxGroups];
    alignas (64) double f2[8 * maxGroups];
    alignas (64) double piece[8 * maxGroups];
    alignas (64) double d1[8 * maxGroups];
    alignas (64) double q[8 * maxGroups];
    /** As StaircaseChunk's; the lanes whose level nothing reads (the first level at a step's first
        place, the second at its first two, the places past its samples) are set done. */
    unsigned char firstQuotient[maxGroups], firstDone[maxGroups], secondDone[maxGroups];
};

/** The first pass over numSteps steps; false where a lane lies beyond the steps or is not a
    number (the steps are then left to the two-lane form). Only to be called when eightLanes. */
bool staircaseStepsFirstPass (StaircaseSteps& c, int numSteps, int groupsPerStep) noexcept;

/** The second pass: the second levels in q (the caller writes the outputs). Only to be called
    when eightLanes. */
void staircaseStepsSecondPass (StaircaseSteps& c, int numSteps, int groupsPerStep) noexcept;

/** The wave folder's tables of one ramp step (eight segments each), as its two-lane form reads
    and its build stores them. */
struct FoldStepTable
{
    alignas (64) double nodeX[8];
    alignas (64) double nodeY[8];
    alignas (64) double slope[8];
    alignas (64) double integral1[8];
    alignas (64) double integral2[8];
    alignas (64) double cubic[8];
    alignas (64) double halfY[8];
};

/** The breakpoint coordinates of eight ramp steps, step k in lane k: x of breakpoint i at
    x[i][k], y at y[i][k]. */
struct FoldStepCoordinates
{
    alignas (64) double x[8][8];
    alignas (64) double y[8][8];
};

/** The coordinates of m ramp steps of a batch from step `at` on (at + m at most 8), each step the
    one before plus the increments. ramps: the sixteen coordinates' ramps, three doubles each
    (current, target, increment; the x of breakpoints 0 .. 7, then their y), current as the step
    before left it; step at + j gets current plus j + 1 increments, added one after the other as a
    step at a time adds them, and each current ends at the last step's value. Step at - 1 (when
    at > 0) is taken as the values current held, the steps before it are kept, and the lanes past
    the last step repeat it. Only to be called when eightLanes. */
void foldStepCoordinates (FoldStepCoordinates& coordinates, double* ramps, int at, int m) noexcept;

/** The wave folder's tables of up to eight ramp steps at once, one step per lane, for the
    second-order kernel (first and second antiderivatives): each step's tables are those the
    folder's own build gives for its coordinates, bit for bit. count: the breakpoints in use;
    numSteps: the steps in use (the tables past them may be left unbuilt). Only to be called when
    eightLanes. */
void foldStepTables (const FoldStepCoordinates& coordinates, int count, bool symmetric, FoldStepTable* tables, int numSteps) noexcept;

/** The wave folder's second antiderivatives of numSteps ramp steps' arguments: step k's
    groupsPerStep groups of four interleaved pairs (channel 0 first) from args + 8 groupsPerStep k
    on, each with the tables of step k, into values at the same places; each lane the two-lane
    result bit for bit. Only to be called when eightLanes. */
void foldStepsAntiderivative2 (const FoldStepTable* tables, bool symmetric, const double* args, double* values, int numSteps, int groupsPerStep) noexcept;

/** The first-level quotients of the second-order recurrence over numSteps batched ramp steps laid
    out as for foldStepsAntiderivative2 (step k's groupsPerStep groups of four interleaved pairs
    from 8 groupsPerStep k on: its two arguments before, then its samples; the steps use `places`
    places each, the last one lastPlaces), with their second antiderivatives in values: at every
    place of a step but its first, d1 = (F2 here - F2 at the place before) / (argument here - the
    one before), with the recurrence's check of the quotient (|du| > threshold and |dF2| > |F2
    here| threshold) as lane bits, eight per group (the lanes of pair j at bits 2 (j mod 4) of
    group j / 4); the lanes nothing reads (a step's first place, the places past those in use) are
    set as passed, and their quotients are undefined. Each lane the two-lane recurrence's
    operations. Returns whether every lane passed. Only to be called when eightLanes. */
bool stepFirstQuotients (const double* args, const double* values, double* d1, unsigned char* ok, double threshold, int numSteps,
                         int groupsPerStep, int places, int lastPlaces) noexcept;

/** The second-level quotients of the same layout from the first-level ones (their fallbacks in
    place): at every place of a step from its third on, q = (d1 here - d1 at the place before) /
    ((argument here - the one two places before) 0.5), with the check (|half span| > threshold and
    |dd| > |d1 here| threshold) as lane bits as above (a step's first two places set as passed).
    Returns whether every lane passed. Only to be called when eightLanes. */
bool stepSecondQuotients (const double* args, const double* d1, double* q, unsigned char* ok, double threshold, int numSteps,
                          int groupsPerStep, int places, int lastPlaces) noexcept;

/** The wave folder's plain values of numSteps ramp steps of one sample each (at most eight): sample
    from + k of each of the numChannels channels, in place, with the curve of step k's coordinates
    (lane k); each value the folder's own evaluation with that step's tables, bit for bit. Only to
    be called when eightLanes. */
void foldStepValues (const FoldStepCoordinates& coordinates, int count, bool symmetric, double* const* channels, int numChannels, int from,
                     int numSteps) noexcept;

//==================================================================================================
// Resampling: the minimum-phase halfband allpass stages of a stereo pair in four lanes (two
// channels x two branches), where the two-lane form runs one vector per channel.

/** One halfband allpass stage of both channels of a stereo pair, as the resampler's stages hold
    it: per channel its coefficients and its states, section i's branch 0 at 2 i and branch 1 at
    2 i + 1 (16-byte aligned). */
struct AllpassStagePair
{
    const double* coefficients[2];
    double* states[2];
};

/** The minimum-phase upsampling of a stereo pair by factor (2, 4 or 8): stages[0] the stage of
    five sections per branch at the base rate, then for 4 and 8 the stages of two sections at twice
    and four times the base rate. Reads n samples of src[c] and writes factor n to dst[c]; every
    lane does the two-lane form's operations in their order, so each channel's outputs and states
    are the bits its own single-channel pass gives. Only to be called when available(). */
void allpassUpsamplePair (const AllpassStagePair* stages, int factor, const double* const* src, double* const* dst, int n) noexcept;

/** The minimum-phase downsampling of a stereo pair by factor (2, 4 or 8), stages as above (the
    last one runs first): reads factor n samples of src[c] and writes n to dst[c], the same bits
    as each channel's own pass. Only to be called when available(). */
void allpassDownsamplePair (const AllpassStagePair* stages, int factor, const double* const* src, double* const* dst, int n) noexcept;

//==================================================================================================
/** samples[i] limited to low .. high in place, with the results of juce::FloatVectorOperations::clip:
    every sample of the count's whole pairs as that one's vector loop gives it (a not-a-number
    becomes high), the last of an odd count as its scalar tail (a not-a-number stays). Only to be
    called when available(). */
void clipLikeVectorOperations (double* samples, int n, double low, double high) noexcept;

//==================================================================================================
// The chain's correction: the fixed sections of a stereo biquad cascade in four lanes (two sections
// x two channels), where the two-lane form runs one vector per section.

/** The coefficients of one second-order section, y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2, in the
    order the biquad cascade holds them. */
struct CascadeCoefficients
{
    double a1, a2, b0, b1, b2;
};

/** A section's history on one channel: the last two inputs and outputs. */
struct CascadeHistory
{
    double x1, x2, y1, y2;
};

/** The most sections cascadeStereo takes at once. */
inline constexpr int cascadeMaxSections = 6;

/** count (1 to cascadeMaxSections) sections with fixed coefficients in series on the n samples of
    left and right, in place, in double precision: two sections per four-lane vector, one channel
    per lane pair, section k a sample behind section k - 1 twice over, so that the sections of one
    step wait for nothing of that step. Each section does the two-lane cascade's operations in their
    order on its own input history, so every channel keeps the bits of its own pass; the histories
    are read from and written back to history0 and history1 (one per section and channel). Only to
    be called when available(). */
void cascadeStereo (const CascadeCoefficients* sections, CascadeHistory* history0, CascadeHistory* history1, int count, double* left, double* right, int n) noexcept;
} // namespace dvfx::wideKernels
