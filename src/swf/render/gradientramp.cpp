#include "gradientramp.h"

#include <algorithm>
#include <cmath>

namespace swf {

namespace {

// Gradient positions step in 1/255; a jump is drawn over a small fraction of one step.
constexpr double JumpWidth = 0.001;

Rgba mix(Rgba a, Rgba b, double t)
{
    auto ch = [t](uint8_t x, uint8_t y) { return uint8_t(std::clamp(std::lround(x + (y - x) * t), 0L, 255L)); };
    return Rgba{ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

double toLinear(uint8_t c)
{
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

uint8_t fromLinear(double v)
{
    const double s = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    return uint8_t(std::clamp(std::lround(s * 255.0), 0L, 255L));
}

} // namespace

std::vector<RampStop> linearLightRamp(const std::vector<RampStop> &ramp)
{
    constexpr int Steps = 16;
    std::vector<RampStop> out;
    for (size_t i = 0; i < ramp.size(); ++i) {
        if (i > 0 && !(ramp[i - 1].color == ramp[i].color) && ramp[i].position - ramp[i - 1].position > JumpWidth * 2) {
            const RampStop &a = ramp[i - 1], &b = ramp[i];
            for (int k = 1; k < Steps; ++k) {
                const double t = double(k) / Steps;
                auto ch = [t](uint8_t x, uint8_t y) { return fromLinear(toLinear(x) + (toLinear(y) - toLinear(x)) * t); };
                const uint8_t alpha = uint8_t(std::lround(a.color.a + (b.color.a - a.color.a) * t));
                out.push_back({a.position + (b.position - a.position) * t,
                               Rgba{ch(a.color.r, b.color.r), ch(a.color.g, b.color.g), ch(a.color.b, b.color.b), alpha}});
            }
        }
        out.push_back(ramp[i]);
    }
    return out;
}

std::vector<RampStop> gradientRamp(const std::vector<GradRecord> &records)
{
    std::vector<RampStop> stops;
    // A gradient without records fills opaque black.
    if (records.empty())
        return {RampStop{0.0, Rgba{0, 0, 0, 255}}};
    const double step = 1.0 / 255.0;
    int maxRatio = records[0].ratio;
    stops.push_back({maxRatio * step, records[0].color});
    for (size_t j = 1; j < records.size(); ++j) {
        const int r = records[j].ratio;
        if (r <= maxRatio)
            continue; // hidden: an earlier record already reaches past it
        const GradRecord &prev = records[j - 1];
        // The segment (maxRatio, r] runs from the previous record's colour towards this one.
        const double t = double(maxRatio - prev.ratio) / double(r - prev.ratio);
        const Rgba start = mix(prev.color, records[j].color, std::clamp(t, 0.0, 1.0));
        const double startPos = maxRatio * step + (start == stops.back().color ? 0.0 : JumpWidth);
        if (!(start == stops.back().color) || prev.ratio != maxRatio)
            stops.push_back({std::min(startPos, r * step), start});
        stops.push_back({r * step, records[j].color});
        maxRatio = r;
    }
    // Past the highest ratio: the colour of the record after the last one that holds it.
    size_t lastMax = 0;
    for (size_t j = 0; j < records.size(); ++j) {
        if (records[j].ratio == maxRatio)
            lastMax = j;
    }
    const Rgba last = records[std::min(lastMax + 1, records.size() - 1)].color;
    if (!(last == stops.back().color) && maxRatio < 255)
        stops.push_back({std::min(1.0, maxRatio * step + JumpWidth), last});
    return stops;
}

} // namespace swf
