#pragma once

#include "format/types.h"

#include <vector>

namespace swf {

struct RampStop
{
    double position = 0; // 0..1 along the gradient
    Rgba color;
};

// The colour ramp a gradient's records describe, as rising stops for a backend to interpolate
// linearly. Records out of ratio order follow the original player: a position takes the
// colour between the first record whose ratio reaches it and the record before that one (which
// may make a jump where an earlier, higher ratio ends), and everything beyond the highest ratio
// takes the colour of the record that follows the last record holding it. A gradient without
// records is one opaque black stop; one stop fills its colour everywhere.
std::vector<RampStop> gradientRamp(const std::vector<GradRecord> &records);

// The same ramp for a gradient that blends in linear light (interpolation mode 1 of later
// files): each segment is cut into short steps whose ends are blended in linear RGB, so a
// backend that blends the stops in sRGB draws nearly the same colours.
std::vector<RampStop> linearLightRamp(const std::vector<RampStop> &ramp);

} // namespace swf
