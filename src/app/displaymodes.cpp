#include "displaymodes.h"

#include "tapplication.h"
#include "xrandrdisplaymodes.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>


namespace {
// Where the window system has no display modes to offer (no X display: a Wayland session, an
// offscreen run): the screen is read through the window system, no mode is listed and nothing
// can be changed.
class ScreenOnlyDisplayModes final : public DisplayModes
{
public:
    ScreenMetrics currentMetrics() override
    {
        const QScreen *screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
        if (!screen)
            return {};
        const QSize size = screen->geometry().size() * screen->devicePixelRatio();
        return {size.width(), size.height(), screen->depth()};
    }

    bool enumerateMode(int, DisplayModeRecord &) override { return false; }
    bool applyMode(const DisplayModeRecord &) override { return false; }
};

std::unique_ptr<DisplayModes> &installed()
{
    static std::unique_ptr<DisplayModes> modes;
    return modes;
}
} // namespace

std::unique_ptr<DisplayModes> CreateSystemDisplayModes()
{
    // Only a program that really runs on X may change its modes: an offscreen run on a desktop
    // that happens to have a display must leave that display alone.
    if (qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (auto xrandr = XRandrDisplayModes::open())
            return xrandr;
    }
    return std::make_unique<ScreenOnlyDisplayModes>();
}

DisplayModes &CurrentDisplayModes()
{
    auto &modes = installed();
    if (!modes)
        modes = CreateSystemDisplayModes();
    return *modes;
}

void SetDisplayModes(std::unique_ptr<DisplayModes> modes)
{
    installed() = std::move(modes);
}

void WaitForWindowSystemScreen(int width, int height)
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    if (Application && Application->Terminated())
        return;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 2000) {
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            if (screen->geometry().size() * screen->devicePixelRatio() == QSize(width, height))
                return;
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(10);
    }
}
