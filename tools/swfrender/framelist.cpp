#include "framelist.h"

#include <QRegularExpression>
#include <QStringList>

#include <set>

QList<int> parseFrameList(const QString &text, QString *error, int limit)
{
    static const QRegularExpression item(QStringLiteral("^\\s*(\\d+)\\s*(?:-\\s*(\\d+)\\s*(?::\\s*(\\d+)\\s*)?)?$"));
    std::set<int> frames;
    const QStringList parts = text.split(QLatin1Char(','));
    for (const QString &part : parts) {
        const QRegularExpressionMatch m = item.match(part);
        bool ok1 = false, ok2 = true, ok3 = true;
        if (!m.hasMatch()) {
            if (error)
                *error = QStringLiteral("bad frame list item \"%1\"").arg(part.trimmed());
            return {};
        }
        const long long first = m.captured(1).toLongLong(&ok1);
        const long long last = m.captured(2).isEmpty() ? first : m.captured(2).toLongLong(&ok2);
        const long long step = m.captured(3).isEmpty() ? 1 : m.captured(3).toLongLong(&ok3);
        if (!ok1 || !ok2 || !ok3 || first < 1 || last < first || step < 1 || last > 0x7fffffff) {
            if (error)
                *error = QStringLiteral("bad frame range \"%1\"").arg(part.trimmed());
            return {};
        }
        if ((last - first) / step + 1 + (long long)frames.size() > limit) {
            if (error)
                *error = QStringLiteral("frame list names more than %1 frames").arg(limit);
            return {};
        }
        for (long long f = first; f <= last; f += step)
            frames.insert(int(f));
    }
    return QList<int>(frames.begin(), frames.end());
}

bool parseSize(const QString &text, int *width, int *height)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,5})\\s*[xX]\\s*(\\d{1,5})\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    const int w = m.captured(1).toInt(), h = m.captured(2).toInt();
    if (w <= 0 || h <= 0)
        return false;
    *width = w;
    *height = h;
    return true;
}
