#pragma once

#include "dvfx/dsp/HalfbandStages.h"
#include "dvfx/dsp/HalfbandTables.h"

#include <memory>

// Per-channel resamplers by 2, 4 and 8. Each object holds the states of one channel for both
// directions: upsampling reads n base-rate samples and writes factor * n, downsampling reads
// factor * n and writes n. The minimum-phase path cascades allpass halfbands (double precision),
// the linear-phase path symmetric FIR halfbands (single precision). Nothing here allocates; objects
// are created by their factory (64-byte aligned, tables loaded, states zero) and freed by destroy().

namespace dvfx
{

class alignas(64) Oversampler2x
{
public:
    static constexpr int factor = 2;

    static Oversampler2x* create();
    static void destroy(Oversampler2x* p) noexcept;

    void upsampleMinPhase(const double* src, double* dst, int n) noexcept;
    void downsampleMinPhase(const double* src, double* dst, int n) noexcept;
    void upsampleLinPhase(const double* src, double* dst, int n) noexcept;
    void downsampleLinPhase(const double* src, double* dst, int n) noexcept;
    void reset() noexcept;

    // Both channels of a stereo pair in one pass (src and dst: two channel pointers each): each
    // channel's result is the one its own object's single-channel call gives, bit for bit.
    static void upsampleMinPhasePair(Oversampler2x& left, Oversampler2x& right, const double* const* src, double* const* dst, int n) noexcept;
    static void downsampleMinPhasePair(Oversampler2x& left, Oversampler2x& right, const double* const* src, double* const* dst, int n) noexcept;

private:
    Oversampler2x();

    halfband::AllpassStage<halfband::kA10Size> upA10, downA10;
    halfband::FirInterpolator<halfband::kC60Size> upC60;
    halfband::FirDecimator<halfband::kC60Size, 64> downC60;
};

class alignas(64) Oversampler4x
{
public:
    static constexpr int factor = 4;

    static Oversampler4x* create();
    static void destroy(Oversampler4x* p) noexcept;

    void upsampleMinPhase(const double* src, double* dst, int n) noexcept;
    void downsampleMinPhase(const double* src, double* dst, int n) noexcept;
    void upsampleLinPhase(const double* src, double* dst, int n) noexcept;
    void downsampleLinPhase(const double* src, double* dst, int n) noexcept;
    void reset() noexcept;

    // Both channels of a stereo pair in one pass (src and dst: two channel pointers each): each
    // channel's result is the one its own object's single-channel call gives, bit for bit.
    static void upsampleMinPhasePair(Oversampler4x& left, Oversampler4x& right, const double* const* src, double* const* dst, int n) noexcept;
    static void downsampleMinPhasePair(Oversampler4x& left, Oversampler4x& right, const double* const* src, double* const* dst, int n) noexcept;

private:
    Oversampler4x();

    halfband::AllpassStage<halfband::kA10Size> upA10;
    halfband::AllpassStage<halfband::kA4Size> upA4;
    halfband::FirInterpolator<halfband::kC60Size> upC60;
    halfband::FirInterpolator<halfband::kC7Size> upC7;
    halfband::AllpassStage<halfband::kA10Size> downA10;
    halfband::AllpassStage<halfband::kA4Size> downA4;
    halfband::FirDecimator<halfband::kC60Size, 64> downC60;
    halfband::FirDecimator<halfband::kC8Size, 16> downC8;
};

class alignas(64) Oversampler8x
{
public:
    static constexpr int factor = 8;

    static Oversampler8x* create();
    static void destroy(Oversampler8x* p) noexcept;

    void upsampleMinPhase(const double* src, double* dst, int n) noexcept;
    void downsampleMinPhase(const double* src, double* dst, int n) noexcept;
    void upsampleLinPhase(const double* src, double* dst, int n) noexcept;
    void downsampleLinPhase(const double* src, double* dst, int n) noexcept;
    void reset() noexcept;

    // Both channels of a stereo pair in one pass (src and dst: two channel pointers each): each
    // channel's result is the one its own object's single-channel call gives, bit for bit.
    static void upsampleMinPhasePair(Oversampler8x& left, Oversampler8x& right, const double* const* src, double* const* dst, int n) noexcept;
    static void downsampleMinPhasePair(Oversampler8x& left, Oversampler8x& right, const double* const* src, double* const* dst, int n) noexcept;

private:
    Oversampler8x();

    halfband::AllpassStage<halfband::kA10Size> upA10;
    halfband::AllpassStage<halfband::kA4Size> upA4, upA4b;
    halfband::FirInterpolator<halfband::kC60Size> upC60;
    halfband::FirInterpolator<halfband::kC7Size> upC7, upC7second;
    halfband::AllpassStage<halfband::kA10Size> downA10;
    halfband::AllpassStage<halfband::kA4Size> downA4, downA4b;
    halfband::FirDecimator<halfband::kC60Size, 64> downC60;
    halfband::FirDecimator<halfband::kC8Size, 16> downC8;
    halfband::FirDecimator<halfband::kC6Size, 8> downC6;
};

// Owning pointer that frees a resampler with its deleter.
template <class T>
struct OversamplerDeleter
{
    void operator()(T* p) const noexcept { T::destroy(p); }
};

template <class T>
using OversamplerPtr = std::unique_ptr<T, OversamplerDeleter<T>>;

template <class T>
OversamplerPtr<T> makeOversampler()
{
    return OversamplerPtr<T>(T::create());
}

} // namespace dvfx
