// Median time of a pointer move over a course movie (finding the button under the pointer and
// changing its state), next to the median time of one frame tick of the same movie, in the
// same run. The pointer sweeps the stage, over the control buttons and away from them.
#include "moviearchive.h"

#include "format/reader.h"
#include "player/player.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double medianMicros(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::unique_ptr<swf::Player> load(const QString &name)
{
    const QString dir = QStringLiteral(LUMORA_COURSE_DIR);
    QTemporaryDir tmp;
    const QString target = tmp.filePath(QStringLiteral("lmr.ext"));
    if (ExtractMovie(dir + QStringLiteral("/lmr.dat"), dir + QStringLiteral("/lmr1.dat"), name, target))
        return nullptr;
    QFile f(target);
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = f.readAll();
    swf::ReadResult read =
        swf::readMovie(std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())));
    if (!read.ok())
        return nullptr;
    return std::make_unique<swf::Player>(std::make_shared<const swf::Movie>(std::move(read.movie)));
}

} // namespace

int main()
{
    std::printf("%-10s %12s %12s %8s %12s\n", "movie", "move (us)", "tick (us)", "ratio", "on a button");
    for (const char *name : {"2100.swf", "2700.swf", "e2101.swf", "0000.swf"}) {
        auto ticked = load(QString::fromLatin1(name));
        auto pointed = load(QString::fromLatin1(name));
        if (!ticked || !pointed) {
            std::printf("%-10s cannot be read from the built course\n", name);
            return 1;
        }
        for (int i = 0; i < 60; ++i) {
            ticked->tick();
            pointed->tick();
        }
        const swf::Rect stage = pointed->stageRect();
        std::vector<double> moves, ticks;
        int over = 0;
        for (int i = 0; i < 400; ++i) {
            // Along the bottom row of controls and across the middle of the stage, in turns.
            const double x = stage.xMin.value + (stage.xMax.value - stage.xMin.value) * ((i * 37) % 400) / 400.0;
            const double y = i % 2 ? stage.yMax.value - 19 * 20 : (stage.yMin.value + stage.yMax.value) / 2.0;
            auto t0 = Clock::now();
            pointed->mouseMove(x, y);
            moves.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            over += pointed->pointerOverButton();
            t0 = Clock::now();
            ticked->tick();
            ticks.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
        const double m = medianMicros(moves);
        const double t = medianMicros(ticks);
        std::printf("%-10s %12.2f %12.2f %8.2f %11.0f%%\n", name, m, t, t > 0 ? m / t : 0.0, 100.0 * over / 400);
    }
    return 0;
}
