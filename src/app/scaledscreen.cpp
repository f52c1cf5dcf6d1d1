/*
 * Hosts the forms as children of one full-screen frame and lets Qt's global scale factor enlarge
 * it. SetUp computes the factor and creates the frame; TForm's constructor then passes each
 * parentless form to Embed, and Show and the modal calls work on the forms held there. The frame
 * pointer is the shared state: while it is null, embedding, showing and modal calls do nothing.
 * The frame's application-wide event filter centres forms as they appear and keeps input from
 * those under a modal one.
 */
#include "scaledscreen.h"

#include "tapplication.h"
#include "tform.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QList>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QtGui/private/qhighdpiscaling_p.h>
#include <qpa/qplatformscreen.h>

#include <algorithm>

Q_LOGGING_CATEGORY(lcScaled, "lumora.scaled", QtInfoMsg)

namespace ScaledScreen {
namespace {

class ScaledFrame final : public QWidget
{
public:
    ScaledFrame()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Input is delivered to the forms' child controls, so a filter on the frame alone would
        // miss it.
        qApp->installEventFilter(this);
    }

    void adopt(QWidget *form)
    {
        // Qt::Widget replaces the window flags the form was built with, making it a plain child
        // that the frame owns.
        form->setParent(this, Qt::Widget);
        form->hide();
        m_forms.append(form);
    }
    bool holds(const QWidget *form) const { return m_forms.contains(form); }

    void place(QWidget *form)
    {
        // A frame 1066 wide puts an 800 wide form at x = 133.
        form->move((width() - form->width()) / 2, (height() - form->height()) / 2);
    }

    // Modal forms stack: the last one appended is the one that receives input.
    void beginModal(QWidget *form) { m_modal.append(form); }
    void endModal(QWidget *form) { m_modal.removeOne(form); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), Qt::black);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        for (const QPointer<QWidget> &form : std::as_const(m_forms)) {
            // The pointer is null once a form has been deleted; its entry stays in the list.
            if (form)
                place(form);
        }
        qCDebug(lcScaled) << "frame" << size() << "at factor" << Factor();
    }

    void closeEvent(QCloseEvent *event) override
    {
        // Closing the window from the taskbar closes the main form, as it would on its own.
        event->ignore();
        if (!Application)
            return;
        if (TForm *main = Application->MainForm())
            main->close();
        else
            Application->Terminate();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            // Also centres a form that becomes visible without going through Show().
            if (m_forms.contains(watched))
                place(static_cast<QWidget *>(watched));
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
            break;
        default:
            return false;
        }
        if (m_modal.isEmpty() || !watched->isWidgetType())
            return false;
        // The forms are not windows here, so the window system's modality cannot keep input
        // from the forms under a modal one: that is done here.
        auto *widget = static_cast<QWidget *>(watched);
        // Windows of their own, such as message boxes, keep their input even while an embedded
        // form is modal.
        if (widget == this || widget->window() != this)
            return false;
        const QWidget *modal = m_modal.last();
        // True drops the event. The modal form and its descendants still get theirs, and a modal
        // form deleted without EndModal blocks nothing.
        return modal && widget != modal && !modal->isAncestorOf(widget);
    }

private:
    QList<QPointer<QWidget>> m_forms;
    QList<QPointer<QWidget>> m_modal;
};

QPointer<ScaledFrame> &frame()
{
    static QPointer<ScaledFrame> instance;
    return instance;
}

double g_factor = 1.0;

} // namespace

double FactorFor(QSize output)
{
    if (output.isEmpty())
        return 1.0;
    // The smaller ratio makes the whole page fit: 1920 x 1080 gives 2.4 and 1.8, so 1.8 is used
    // and the page covers 1440 x 1080.
    return std::min(double(output.width()) / PageSize.width(), double(output.height()) / PageSize.height());
}

bool SetUp()
{
    if (frame())
        return true;
    if (!qGuiApp || !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return false;
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->handle())
        return false;
    // The output in the window system's own units, before any scaling of ours.
    const QSize output = screen->handle()->geometry().size();
    g_factor = FactorFor(output);
    QHighDpiScaling::setGlobalFactor(g_factor);
    frame() = new ScaledFrame;
    qCDebug(lcScaled) << "Wayland output" << output << "shows the" << PageSize << "page at factor" << g_factor;
    return true;
}

bool Active()
{
    return !frame().isNull();
}

double Factor()
{
    // g_factor keeps its value after TearDown, so the frame decides whether it counts.
    return Active() ? g_factor : 1.0;
}

QWidget *Frame()
{
    return frame();
}

void Embed(QWidget *form)
{
    if (ScaledFrame *f = frame())
        f->adopt(form);
}

bool IsEmbedded(const QWidget *form)
{
    ScaledFrame *f = frame();
    return f && f->holds(form);
}

void Show(QWidget *form)
{
    ScaledFrame *f = frame();
    if (!f || !f->holds(form))
        return;
    if (!f->isVisible())
        f->showFullScreen();
    // Uses the frame's present size; if the full-screen size arrives later, resizeEvent centres
    // the form again.
    f->place(form);
    form->show();
    form->raise();
    // An embedded form is no window and cannot be activated itself, so the frame is activated and
    // the form then takes the focus.
    f->activateWindow();
    form->setFocus(Qt::ActiveWindowFocusReason);
}

void BeginModal(QWidget *form)
{
    if (ScaledFrame *f = frame())
        f->beginModal(form);
}

void EndModal(QWidget *form)
{
    if (ScaledFrame *f = frame())
        f->endModal(form);
}

void Minimize()
{
    if (ScaledFrame *f = frame())
        f->showMinimized();
}

void TearDown()
{
    // Forms that are still children die here without their destroy handler, which is why
    // TApplication destroys its forms first. With no frame this deletes null, which does nothing.
    delete frame().data();
    frame() = nullptr;
}

} // namespace ScaledScreen
