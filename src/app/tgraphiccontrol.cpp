#include "tgraphiccontrol.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <optional>

// Works out pointer enter and leave for the whole application. Qt's own enter and leave events
// do not fit the screens: they follow the implicit grab of a held button rather than the
// capture rule below, and are delivered as the pointer moves rather than when the application
// is idle. So the pointer's position is taken from the mouse events reaching the top-level
// windows, and each time the event queue runs empty the control under it is compared with the
// one recorded before.
class PointerWatch final : public QObject
{
public:
    static PointerWatch &instance()
    {
        if (!s_watch)
            s_watch = new PointerWatch(qApp);
        return *s_watch;
    }
    // The watch if one is running; never starts one (a control may outlive the application).
    static PointerWatch *existing() { return s_watch; }

    TGraphicControl *capture() const { return m_capture; }
    QWidget *mouseControl() const { return m_mouseControl; }

    void setCapture(TGraphicControl *control) { m_capture = control; }
    void releaseCapture(TGraphicControl *control)
    {
        if (m_capture == control)
            m_capture = nullptr;
    }

    // The control under a global position: the deepest visible widget there, disabled ones
    // included, or the top-level window itself.
    QWidget *controlAt(QPoint global)
    {
        // Which window lies there is a question to the window system, a round trip; its answer
        // holds until some window shows, hides, moves or sees the pointer come or go, all of
        // which reach the filter below. The widgets inside are asked every time.
        if (!m_topKnown || m_topAt != global) {
            m_top = QApplication::topLevelAt(global);
            m_topAt = global;
            m_topKnown = true;
        }
        QWidget *top = m_top;
        if (!top)
            return nullptr;
        QWidget *child = top->childAt(top->mapFromGlobal(global));
        return child ? child : top;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWindowType())
            return false;
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::Expose:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
        case QEvent::ZOrderChange:
        case QEvent::PlatformSurface:
            m_topKnown = false;
            break;
        default:
            break;
        }
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            m_pointer = mouse->globalPosition().toPoint();
            m_pointerWindow = static_cast<QWindow *>(watched);
            // A release that never reached the capturing control (a window that went away
            // under it, say) must not leave every other control deaf for good.
            if (m_capture && event->type() == QEvent::MouseMove && !(mouse->buttons() & Qt::LeftButton))
                m_capture = nullptr;
            m_soon.start();
            break;
        }
        case QEvent::Enter:
            m_pointer = static_cast<QEnterEvent *>(event)->globalPosition().toPoint();
            m_pointerWindow = static_cast<QWindow *>(watched);
            m_soon.start();
            break;
        case QEvent::Leave:
            if (watched == m_pointerWindow) {
                m_pointer.reset();
                m_pointerWindow = nullptr;
            }
            m_soon.start();
            break;
        case QEvent::Expose:
        case QEvent::Show:
        case QEvent::Hide:
            // A window that comes or goes under a pointer at rest changes what lies under it.
            m_soon.start();
            break;
        default:
            break;
        }
        return false;
    }

private:
    explicit PointerWatch(QObject *parent)
        : QObject(parent)
    {
        qApp->installEventFilter(this);
        m_soon.setSingleShot(true);
        m_soon.setInterval(0);
        connect(&m_soon, &QTimer::timeout, this, &PointerWatch::check);
        // The real idle moment; the zero timer above only makes sure a check follows every
        // pointer event also where the loop never blocks (processEvents in a busy handler).
        if (auto *dispatcher = QAbstractEventDispatcher::instance(thread()))
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &PointerWatch::check);
    }

    void check()
    {
        QWidget *target = m_pointer ? controlAt(*m_pointer) : nullptr;
        if (target == m_mouseControl)
            return;
        const QPointer<QWidget> previous = m_mouseControl;
        // The record follows the pointer even during a capture; only the notifications are
        // held back from every control but the capturing one.
        m_mouseControl = target;
        const QPointer<TGraphicControl> capture = m_capture;
        if (previous && (!capture || previous == capture)) {
            if (auto *control = qobject_cast<TGraphicControl *>(previous.data()))
                control->MouseLeft();
        }
        if (target && target == m_mouseControl && (!capture || target == capture)) {
            if (auto *control = qobject_cast<TGraphicControl *>(target))
                control->MouseEntered();
        }
    }

    static inline QPointer<PointerWatch> s_watch;
    std::optional<QPoint> m_pointer; // global; none while it is outside every window
    QPointer<QWindow> m_pointerWindow;
    QPointer<QWidget> m_mouseControl;
    QPointer<TGraphicControl> m_capture;
    QTimer m_soon;
    // The window last found under m_topAt; see controlAt.
    QPointer<QWidget> m_top;
    QPoint m_topAt;
    bool m_topKnown = false;
};

TGraphicControl::TGraphicControl(QWidget *parent)
    : QWidget(parent)
{
    PointerWatch::instance();
}

TGraphicControl::~TGraphicControl()
{
    if (PointerWatch *watch = PointerWatch::existing())
        watch->releaseCapture(this);
}

TGraphicControl *TGraphicControl::CaptureControl()
{
    return PointerWatch::instance().capture();
}

QWidget *TGraphicControl::MouseControl()
{
    return PointerWatch::instance().mouseControl();
}

void TGraphicControl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_clicked = true;
        PointerWatch::instance().setCapture(this);
    }
    emit OnMouseDown(event->button());
}

void TGraphicControl::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click: down and capture, but its release raises no click.
    if (event->button() == Qt::LeftButton) {
        m_clicked = false;
        PointerWatch::instance().setCapture(this);
    }
    emit OnMouseDown(event->button());
}

void TGraphicControl::mouseReleaseEvent(QMouseEvent *event)
{
    const Qt::MouseButton button = event->button();
    if (button == Qt::LeftButton) {
        // The capture ends before the click, so the click's command runs without it.
        PointerWatch::instance().releaseCapture(this);
        const bool click = m_clicked && rect().contains(event->position().toPoint());
        m_clicked = false;
        const QPointer<TGraphicControl> self = this;
        if (click)
            emit OnClick();
        if (self)
            emit OnMouseUp(button);
        return;
    }
    // Right and middle buttons take no capture: the release belongs to whichever control is
    // under the pointer now (Qt hands it to the pressed widget).
    auto *target = qobject_cast<TGraphicControl *>(
        PointerWatch::instance().controlAt(event->globalPosition().toPoint()));
    if (target && target->isEnabled())
        emit target->OnMouseUp(button);
}

void TGraphicControl::hideEvent(QHideEvent *event)
{
    if (PointerWatch *watch = PointerWatch::existing())
        watch->releaseCapture(this);
    m_clicked = false;
    QWidget::hideEvent(event);
}
