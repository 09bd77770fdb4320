#include "dvfx/dsp/HalfbandTables.h"

#include <cstddef>

namespace dvfx::halfband
{
namespace
{

// The nonzero branch of a halfband FIR with DC gain 1 sums to 0.25 (the centre tap 0.5 gives the
// other half). The published values are rounded to single precision, and the longest table misses that
// sum by 6.7e-6, which would leave the resampler pair short of unity gain at DC; every table is
// therefore rescaled so that its branch sums to 0.25.
template <std::size_t N>
constexpr std::array<float, N> normalisedBranch(const float (&raw)[N])
{
    double sum = 0.0;
    for (float c : raw)
        sum += (double) c;
    std::array<float, N> out {};
    for (std::size_t i = 0; i < N; ++i)
        out[i] = (float) ((double) raw[i] * (0.25 / sum));
    return out;
}

constexpr float kC60Raw[kC60Size] = {
    -1.5423568e-06f, 1.9228198e-06f,  -3.0965446e-06f, 4.72317e-06f,    -6.921795e-06f,  9.832726e-06f,
    -1.3619743e-05f, 1.8472412e-05f,  -2.4608442e-05f, 3.2276068e-05f,  -4.1756437e-05f, 5.3365966e-05f,
    -6.745871e-05f,  8.442866e-05f,   -0.00010471201f, 0.00012878937f,  -0.00015718795f, 0.00019048376f,
    -0.00022930364f, 0.00027432755f,  -0.00032629087f, 0.00038598673f,  -0.00045426868f, 0.00053205393f,
    -0.00062032684f, 0.00072014326f,  -0.0008326358f,  0.0009590205f,   -0.0011006054f,  0.0012588004f,
    -0.0014351311f,  0.0016312555f,   -0.0018489853f,  0.0020903137f,   -0.0023574503f,  0.0026528651f,
    -0.002979348f,   0.0033400813f,   -0.003738739f,   0.0041796113f,   -0.0046677743f,  0.005209313f,
    -0.0058116224f,  0.006483824f,    -0.007237337f,   0.008086697f,    -0.00905073f,    0.0101542985f,
    -0.011430958f,   0.012927124f,    -0.014708883f,   0.016873598f,    -0.019570813f,   0.023042422f,
    -0.027706698f,   0.034354314f,    -0.044680413f,   0.06309363f,     -0.10576117f,    0.31819475f
};

constexpr float kC8Raw[kC8Size] = { -9.536916e-06f, 0.00012465601f, -0.00081464543f, 0.0035562383f,
                             -0.01177451f,   0.03237642f,    -0.083425656f,   0.30996704f };

constexpr float kC7Raw[kC7Size] = { 3.372646e-05f, -0.00039878066f, 0.002362247f, -0.009414795f,
                             0.029097635f,  -0.08040306f,    0.30872303f };

constexpr float kC6Raw[kC6Size] = { -1.4418813e-05f, 0.00030409583f, -0.0028421737f,
                             0.015956694f,    -0.064879745f,  0.30147555f };

} // namespace

const double kA10[kA10Size] = { 0.0313271132216883, 0.117950786937133, 0.241306072068623, 0.379526135088163,
                                0.51460710485232,   0.635729987028936, 0.739009969369948, 0.825562244884755,
                                0.899512803596861,  0.966725087760872 };

const double kA4[kA4Size] = { 0.0408381815427529, 0.165432098243999, 0.385314483340241, 0.740415184702868 };

const double kA4b[kA4Size] = { 0.0331779134470338, 0.13967841186184, 0.345055389190489, 0.712590266241945 };

constinit const std::array<float, kC60Size> kC60 = normalisedBranch(kC60Raw);
constinit const std::array<float, kC8Size> kC8 = normalisedBranch(kC8Raw);
constinit const std::array<float, kC7Size> kC7 = normalisedBranch(kC7Raw);
constinit const std::array<float, kC6Size> kC6 = normalisedBranch(kC6Raw);

} // namespace dvfx::halfband
