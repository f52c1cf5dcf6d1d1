#pragma once

#include "format/types.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace swf {

// A point in twips.
struct Point
{
    double x = 0;
    double y = 0;
};

// An affine map in floating point: x' = a*x + c*y + tx, y' = b*x + d*y + ty (twips).
struct Affine
{
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Affine from(const Matrix &m)
    {
        return Affine{m.a(), m.b(), m.c(), m.d(), double(m.translateX.value), double(m.translateY.value)};
    }
    static Affine translation(double x, double y) { return Affine{1, 0, 0, 1, x, y}; }
    static Affine scaling(double sx, double sy) { return Affine{sx, 0, 0, sy, 0, 0}; }

    // (*this) after `inner`: inner is applied first.
    Affine operator*(const Affine &inner) const
    {
        return Affine{a * inner.a + c * inner.b,  b * inner.a + d * inner.b,
                      a * inner.c + c * inner.d,  b * inner.c + d * inner.d,
                      a * inner.tx + c * inner.ty + tx, b * inner.tx + d * inner.ty + ty};
    }
    double mapX(double x, double y) const { return a * x + c * y + tx; }
    double mapY(double x, double y) const { return b * x + d * y + ty; }
    double determinant() const { return a * d - b * c; }
    friend bool operator==(const Affine &, const Affine &) = default;
};

// A colour transform in floating point: channel' = channel * mult + add (add in 0..255 units).
struct ColorTransform
{
    double rm = 1, gm = 1, bm = 1, am = 1;
    double ra = 0, ga = 0, ba = 0, aa = 0;

    static ColorTransform from(const CxForm &cx)
    {
        return ColorTransform{cx.redMult / 256.0, cx.greenMult / 256.0, cx.blueMult / 256.0, cx.alphaMult / 256.0,
                              double(cx.redAdd), double(cx.greenAdd), double(cx.blueAdd), double(cx.alphaAdd)};
    }

    // (*this) after `inner`: the child's transform is applied first, then the parent's.
    ColorTransform operator*(const ColorTransform &inner) const
    {
        return ColorTransform{rm * inner.rm, gm * inner.gm, bm * inner.bm, am * inner.am,
                              rm * inner.ra + ra, gm * inner.ga + ga, bm * inner.ba + ba, am * inner.aa + aa};
    }

    bool isIdentity() const
    {
        return rm == 1 && gm == 1 && bm == 1 && am == 1 && ra == 0 && ga == 0 && ba == 0 && aa == 0;
    }
    bool changesOnlyAlpha() const { return rm == 1 && gm == 1 && bm == 1 && ra == 0 && ga == 0 && ba == 0; }

    // The original player multiplies in 8.8 fixed point and drops the fraction.
    static uint8_t clampChannel(double v) { return uint8_t(std::clamp(std::floor(v + 1e-9), 0.0, 255.0)); }

    Rgba apply(Rgba c) const
    {
        return Rgba{clampChannel(c.r * rm + ra), clampChannel(c.g * gm + ga), clampChannel(c.b * bm + ba),
                    clampChannel(c.a * am + aa)};
    }
    friend bool operator==(const ColorTransform &, const ColorTransform &) = default;
};

} // namespace swf
