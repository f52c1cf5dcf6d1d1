#include "gradientramp.h"

#include <algorithm>
#include <cmath>

namespace swf {

namespace {

// Blends in 8-bit steps as the original player does: the fraction is dropped.
uint8_t blend(int a, int b, double t)
{
    return uint8_t(std::clamp(int(std::floor(a + (b - a) * t + 1e-9)), 0, 255));
}

Rgba blendSrgb(Rgba a, Rgba b, double t)
{
    return Rgba{blend(a.r, b.r, t), blend(a.g, b.g, t), blend(a.b, b.b, t), blend(a.a, b.a, t)};
}

int toLinear8(uint8_t c)
{
    const double v = c / 255.0;
    const double l = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    return int(std::lround(l * 255.0));
}

uint8_t fromLinear8(int c)
{
    const double v = c / 255.0;
    const double s = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    return uint8_t(std::clamp(std::lround(s * 255.0), 0L, 255L));
}

Rgba blendLinear(Rgba a, Rgba b, double t)
{
    auto ch = [t](uint8_t x, uint8_t y) { return fromLinear8(blend(toLinear8(x), toLinear8(y), t)); };
    return Rgba{ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), blend(a.a, b.a, t)};
}

} // namespace

GradientTable gradientTable(const std::vector<GradRecord> &records, bool linearLight)
{
    GradientTable table;
    if (records.empty()) {
        table.fill(Rgba{0, 0, 0, 255});
        return table;
    }
    const size_t n = records.size();
    size_t next = 0; // the first record the walk has not passed
    for (int i = 0; i <= GradientEntries; ++i) {
        if (next < n && i > records[next].ratio)
            ++next;
        if (next == 0) {
            table[size_t(i)] = records[0].color;
        } else if (next == n) {
            table[size_t(i)] = records[n - 1].color;
        } else {
            const GradRecord &a = records[next - 1], &b = records[next];
            if (b.ratio <= a.ratio) {
                table[size_t(i)] = a.color;
            } else {
                const double t = std::clamp(double(i - a.ratio) / double(b.ratio - a.ratio), 0.0, 1.0);
                table[size_t(i)] = linearLight ? blendLinear(a.color, b.color, t) : blendSrgb(a.color, b.color, t);
            }
        }
    }
    return table;
}

double gradientPosition(GradientShape shape, double x, double y, double focal)
{
    constexpr double perEntry = 2 * GradientHalfSize / GradientEntries;
    switch (shape) {
    case GradientShape::Linear:
        return (x + GradientHalfSize) / perEntry;
    case GradientShape::Radial:
        return std::hypot(x, y) / (GradientHalfSize / GradientEntries);
    case GradientShape::Focal: {
        // The share of the way from the focal point F to the circle, along the ray through p.
        const double fx = focal, px = x / GradientHalfSize, py = y / GradientHalfSize;
        const double dx = px - fx, dy = py;
        const double dd = dx * dx + dy * dy;
        if (dd == 0)
            return 0;
        const double b = fx * dx;
        const double t = (-b + std::sqrt(b * b - dd * (fx * fx - 1))) / dd; // F + t*d on the circle
        return GradientEntries / t;
    }
    }
    return 0;
}

int gradientEntry(double position, GradientSpread spread)
{
    if (std::isnan(position))
        return 0;
    if (std::isinf(position))
        return position < 0 ? 0 : GradientEntries;
    // Far beyond the square every spread is past any difference a double can hold.
    const double p = std::clamp(position, -1e9, 1e9);
    switch (spread) {
    case GradientSpread::Pad:
        return p < 0 ? 0 : p >= GradientEntries ? GradientEntries : int(p);
    case GradientSpread::Repeat: {
        const long long k = (long long)std::floor(p);
        return int(((k % GradientEntries) + GradientEntries) % GradientEntries);
    }
    case GradientSpread::Reflect: {
        const long long k = (long long)std::floor(p);
        const int m = int(((k % (2 * GradientEntries)) + 2 * GradientEntries) % (2 * GradientEntries));
        return m < GradientEntries ? m : 2 * GradientEntries - 1 - m;
    }
    }
    return 0;
}

void gradientRow(GradientShape shape, GradientSpread spread, double focal, double x, double y, double dx,
                 double dy, int count, const uint32_t *colours, uint32_t *out)
{
    // The common case, padded linear and radial gradients, without a call per pixel.
    if (spread == GradientSpread::Pad && shape != GradientShape::Focal) {
        constexpr double perEntry = 2 * GradientHalfSize / GradientEntries;
        constexpr double radialPerEntry = GradientHalfSize / GradientEntries;
        for (int i = 0; i < count; ++i, x += dx, y += dy) {
            const double p = shape == GradientShape::Linear ? (x + GradientHalfSize) / perEntry
                                                            : std::sqrt(x * x + y * y) / radialPerEntry;
            // Also takes not-a-number to the first entry.
            out[i] = colours[p >= GradientEntries ? GradientEntries : p >= 0 ? int(p) : 0];
        }
        return;
    }
    for (int i = 0; i < count; ++i, x += dx, y += dy)
        out[i] = colours[gradientEntry(gradientPosition(shape, x, y, focal), spread)];
}

} // namespace swf
