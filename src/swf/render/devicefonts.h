#pragma once

#include "text/fonts.h"

#include <QPainterPath>
#include <QRawFont>

#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

namespace swf {

// The system's fonts standing in for device fonts: metrics for layout and outlines for drawing,
// in EM units of 1024, unhinted, so that text measures the same at every scale.
class QtDeviceFonts final : public DeviceFonts
{
public:
    static const QtDeviceFonts &instance();
    // The system font that draws `family` in this style, at 1024 pixels.
    QRawFont rawFont(DeviceFamily family, bool bold, bool italic) const;

    VerticalMetrics vertical(DeviceFamily family, bool bold, bool italic) const override;
    double advance(DeviceFamily family, bool bold, bool italic, char32_t c) const override;
    // The outline of `c`, origin on the baseline.
    QPainterPath outline(DeviceFamily family, bool bold, bool italic, char32_t c) const;

private:
    QtDeviceFonts();

    struct Face
    {
        QRawFont raw;
        std::unordered_map<char32_t, double> advances;
        std::unordered_map<char32_t, QPainterPath> outlines;
    };
    Face &face(DeviceFamily family, bool bold, bool italic) const;
    quint32 glyphIndex(Face &f, char32_t c) const;

    mutable std::recursive_mutex m_mutex;
    mutable std::map<std::tuple<int, bool, bool>, Face> m_faces;
};

} // namespace swf
