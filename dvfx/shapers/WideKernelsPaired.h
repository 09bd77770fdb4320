#pragma once

// The eight-lane kernels over pairs of 256-bit vectors (AVX2), for processors without AVX-512F:
// the bodies of the AVX-512F forms with each 512-bit operation done as two 256-bit ones, so every
// lane rounds as the two-lane form does. WideKernelsAvx.cpp calls these where eightLanes is set
// and eightLanesNative is not. Plain declarations only (see WideKernels.h).

#include "dvfx/shapers/WideKernels.h"

namespace dvfx::wideKernels
{
/** The paired translation unit was built with AVX2 (false in the portable build and off x86-64). */
extern const bool builtWithAvx2;

namespace paired
{
int softKneeTanhValues (const SoftKneeValueConstants& k, double g, double* x, int n, int* rest) noexcept;
int foldAntiderivative2 (const FoldSegments& table, bool symmetric, const double* args, double* values, int numPairs) noexcept;
bool staircaseFirstPass (StaircaseChunk& c, const double* left, const double* right, int count) noexcept;
void staircaseSecondPass (StaircaseChunk& c, double* left, double* right, int count) noexcept;
bool staircaseStepsFirstPass (StaircaseSteps& c, int numSteps, int groupsPerStep) noexcept;
void staircaseStepsSecondPass (StaircaseSteps& c, int numSteps, int groupsPerStep) noexcept;
void foldStepCoordinates (FoldStepCoordinates& coordinates, double* ramps, int at, int m) noexcept;
void foldStepTables (const FoldStepCoordinates& coordinates, int count, bool symmetric, FoldStepTable* tables) noexcept;
void foldStepsAntiderivative2 (const FoldStepTable* tables, bool symmetric, const double* args, double* values, int numSteps, int groupsPerStep) noexcept;
bool stepFirstQuotients (const double* args, const double* values, double* d1, unsigned char* ok, double threshold, int numSteps,
                         int groupsPerStep, int places, int lastPlaces) noexcept;
bool stepSecondQuotients (const double* args, const double* d1, double* q, unsigned char* ok, double threshold, int numSteps,
                          int groupsPerStep, int places, int lastPlaces) noexcept;
void foldStepValues (const FoldStepCoordinates& coordinates, int count, bool symmetric, double* const* channels, int numChannels, int from,
                     int numSteps) noexcept;
} // namespace paired
} // namespace dvfx::wideKernels
