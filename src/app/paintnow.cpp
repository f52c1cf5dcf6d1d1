/*
 * Puts a window on the screen and blocks until it is painted: it shows the window, runs a
 * restricted event loop until exposure or the timeout, repaints at once and, on X11, waits for the
 * server.
 */
#include "paintnow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>
#include <QWindow>

#if __has_include(<QtGui/qguiapplication_platform.h>)
#include <QtGui/qguiapplication_platform.h>
#endif
#if QT_CONFIG(xcb)
#include <X11/Xlib.h>
#endif

void ShowAndPaintNow(QWidget *window, int mapTimeoutMs)
{
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->show();
    window->raise();

    // Read after show(), which creates the native window; a null handle skips the wait.
    QWindow *handle = window->windowHandle();
    QElapsedTimer clock;
    clock.start();
    constexpr auto flags = QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers;
    // A timeout is no error: the repaint below still runs.
    while (handle && !handle->isExposed() && clock.elapsed() < mapTimeoutMs) {
        QCoreApplication::processEvents(flags);
        if (!handle->isExposed())
            QThread::msleep(1);
    }

    window->repaint();
#if QT_CONFIG(xcb)
    // The picture has been sent; wait until the server has drawn it.
    if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (Display *display = x11->display())
            XSync(display, False);
    }
#endif
}
