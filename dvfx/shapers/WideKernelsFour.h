#pragma once

// The batch kernels in their own four-lane forms on 256-bit vectors (AVX2), for processors with
// AVX2 but without AVX-512F, where the eight-lane bodies would have to stand in for 512-bit lane
// permutes with several 256-bit ones each. Same contracts and results, bit for bit, as the
// functions of the same names in WideKernels.h; WideKernelsAvx.cpp calls these where eightLanes
// is set and eightLanesNative is not, and the soft-knee one wherever eightLanes is set (where the
// eight lanes are native, for the pairs they leave). They are built with the paired forms
// (WideKernelsPaired.h, builtWithAvx2 tells). Plain declarations only (see WideKernels.h).

#include "dvfx/shapers/WideKernels.h"

namespace dvfx::wideKernels
{
namespace four
{
// The wave folder's kernels (WideKernelsFourFold.cpp). foldAntiderivative2 takes a multiple of two
// pairs.
int foldAntiderivative2 (const FoldSegments& table, bool symmetric, const double* args, double* values, int numPairs) noexcept;
void foldStepCoordinates (FoldStepCoordinates& coordinates, double* ramps, int at, int m) noexcept;
void foldStepTables (const FoldStepCoordinates& coordinates, int count, bool symmetric, FoldStepTable* tables, int numSteps) noexcept;
void foldStepsAntiderivative2 (const FoldStepTable* tables, bool symmetric, const double* args, double* values, int numSteps, int groupsPerStep) noexcept;
bool stepFirstQuotients (const double* args, const double* values, double* d1, unsigned char* ok, double threshold, int numSteps,
                         int groupsPerStep, int places, int lastPlaces) noexcept;
bool stepSecondQuotients (const double* args, const double* d1, double* q, unsigned char* ok, double threshold, int numSteps,
                          int groupsPerStep, int places, int lastPlaces) noexcept;
void foldStepValues (const FoldStepCoordinates& coordinates, int count, bool symmetric, double* const* channels, int numChannels, int from,
                     int numSteps) noexcept;

// The soft-knee clip on tanh (WideKernelsFourSoftKnee.cpp): every pair, an odd last one alone.
void softKneeTanhAntiderivative2 (const SoftKneeConstants& k, const double* args, double* values, int numPairs) noexcept;
} // namespace four
} // namespace dvfx::wideKernels
