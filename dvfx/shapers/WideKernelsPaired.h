#pragma once

// The eight-lane kernels over pairs of 256-bit vectors (AVX2), for processors without AVX-512F:
// the bodies of the AVX-512F forms with each 512-bit operation done as two 256-bit ones, so every
// lane rounds as the two-lane form does. WideKernelsAvx.cpp calls these where eightLanes is set
// and eightLanesNative is not (the wave folder's kernels have four-lane forms of their own there,
// WideKernelsFour.h). Plain declarations only (see WideKernels.h).

#include "dvfx/shapers/WideKernels.h"

namespace dvfx::wideKernels
{
/** The paired translation unit was built with AVX2 (false in the portable build and off x86-64). */
extern const bool builtWithAvx2;

namespace paired
{
int softKneeTanhValues (const SoftKneeValueConstants& k, double g, double* x, int n, int* rest) noexcept;
bool staircaseFirstPass (StaircaseChunk& c, const double* left, const double* right, int count) noexcept;
void staircaseSecondPass (StaircaseChunk& c, double* left, double* right, int count) noexcept;
bool staircaseStepsFirstPass (StaircaseSteps& c, int numSteps, int groupsPerStep) noexcept;
void staircaseStepsSecondPass (StaircaseSteps& c, int numSteps, int groupsPerStep) noexcept;
bool chunkFirstQuotients (const QuotientHistory& before, const double* args, const double* values, double* d1, unsigned char* ok, double threshold,
                          int numGroups) noexcept;
bool chunkSecondQuotients (const QuotientHistory& before, const double* args, const double* d1, double* q, unsigned char* ok, double threshold,
                           int numGroups) noexcept;
} // namespace paired
} // namespace dvfx::wideKernels
