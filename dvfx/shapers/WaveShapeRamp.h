#pragma once

namespace dvfx
{
/** One linearly ramped parameter of a shaper: the value in use, where it is heading and the
    change per ramp step. */
struct RampedValue
{
    double current = 0.0;
    double target = 0.0;
    double increment = 0.0;

    /** Sets a new target and the increment that reaches it in the given number of steps
        (invSteps = 1 / steps). */
    void startRamp (double newTarget, double invSteps) noexcept
    {
        target = newTarget;
        increment = (target - current) * invSteps;
    }

    /** Jumps to the target and stops. */
    void snap() noexcept
    {
        current = target;
        increment = 0.0;
    }

    /** One ramp step; the last step lands exactly on the target. */
    void step (bool last) noexcept
    {
        if (last)
            snap();
        else
            current += increment;
    }
};
} // namespace dvfx
