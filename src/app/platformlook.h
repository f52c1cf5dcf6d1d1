#pragma once

#include <QColor>
#include <QFont>
#include <QString>

// The fonts and system colours the screens were designed with, and what stands in for them.

// Arial at a character height in pixels (the designs give heights such as 11, 13 and 24).
// Liberation Sans has Arial's metrics, so text keeps the widths the layout was made for.
inline QFont ArialFont(int pixelHeight, bool bold = false)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

// System colours of the platform's default desktop scheme.
namespace SystemColour {
inline QColor Window() { return Qt::white; }
inline QColor WindowText() { return Qt::black; }
inline QColor Highlight() { return QColor(0x33, 0x99, 0xFF); }
inline QColor HighlightText() { return Qt::white; }
inline QColor BtnFace() { return QColor(0xF0, 0xF0, 0xF0); }
} // namespace SystemColour

// Named colours.
namespace NamedColour {
inline QColor Blue() { return QColor(0x00, 0x00, 0xFF); }
inline QColor Red() { return QColor(0xFF, 0x00, 0x00); }
inline QColor Navy() { return QColor(0x00, 0x00, 0x80); }
} // namespace NamedColour
