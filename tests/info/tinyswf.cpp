#include "tinyswf.h"

#include <QtEndian>

namespace {
void appendU16(QByteArray &out, quint16 value)
{
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

// A tag with a short header: code in the top ten bits, length (< 63) in the low six.
void appendTag(QByteArray &out, int code, const QByteArray &body)
{
    appendU16(out, quint16((code << 6) | body.size()));
    out.append(body);
}

// RECT 0, 4000, 0, 4000 twips: 13 bits per value (4000 needs 12 plus the sign).
QByteArray frameRect()
{
    const int bits = 13;
    const int values[4] = {0, 4000, 0, 4000};
    QByteArray out;
    quint32 acc = 0;
    int filled = 0;
    auto put = [&](quint32 value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            acc = (acc << 1) | ((value >> i) & 1);
            if (++filled == 8) {
                out.append(char(acc));
                acc = 0;
                filled = 0;
            }
        }
    };
    put(bits, 5);
    for (int value : values)
        put(quint32(value), bits);
    if (filled)
        out.append(char(acc << (8 - filled)));
    return out;
}
} // namespace

QByteArray TinySwf(int frames, bool stopInFirstFrame)
{
    QByteArray body = frameRect();
    appendU16(body, 12 << 8); // frame rate 12.0 (8.8 fixed point)
    appendU16(body, quint16(frames));
    appendTag(body, 9, QByteArray("\xFF\xFF\xFF", 3)); // SetBackgroundColor
    for (int frame = 0; frame < frames; ++frame) {
        if (frame == 0 && stopInFirstFrame)
            appendTag(body, 12, QByteArray("\x07\x00", 2)); // DoAction: Stop, End
        appendTag(body, 1, {}); // ShowFrame
    }
    appendTag(body, 0, {}); // End

    QByteArray file("FWS");
    file.append(char(6));
    quint32 length = quint32(8 + body.size());
    for (int i = 0; i < 4; ++i)
        file.append(char((length >> (8 * i)) & 0xFF));
    file.append(body);
    return file;
}
