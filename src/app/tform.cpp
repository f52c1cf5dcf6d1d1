#include "tform.h"

#include "scaledscreen.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

TForm::TForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    // On a Wayland session the forms share the one scaled full-screen window.
    if (!parent)
        ScaledScreen::Embed(this);
}

TForm::~TForm() = default;

void TForm::DoCreate()
{
    FormCreate();
}

void TForm::DoDestroy()
{
    if (m_destroyHandled)
        return;
    m_destroyHandled = true;
    FormDestroy();
}

void TForm::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void TForm::showMaximizedBorderless()
{
    if (ScaledScreen::IsEmbedded(this)) {
        resize(ScaledScreen::PageSize);
        ScaledScreen::Show(this);
        return;
    }
    // Without a window manager a maximise request may go unanswered, so take the screen's
    // geometry ourselves.
    QScreen *screen = QGuiApplication::primaryScreen();
    if (screen)
        setGeometry(screen->geometry());
    show();
    raise();
    activateWindow();
}

void TForm::ShowModal()
{
    if (m_modalLoop)
        return;
    const bool embedded = ScaledScreen::IsEmbedded(this);
    if (embedded)
        ScaledScreen::BeginModal(this);
    else
        setWindowModality(Qt::ApplicationModal);
    showMaximizedBorderless();
    QEventLoop loop;
    m_modalLoop = &loop;
    loop.exec();
    m_modalLoop = nullptr;
    hide();
    if (embedded)
        ScaledScreen::EndModal(this);
    else
        setWindowModality(Qt::NonModal);
}

void TForm::Close()
{
    if (m_modalLoop) {
        // quit() takes effect when control returns to the loop, after the current handler.
        m_modalLoop->quit();
        return;
    }
    close();
}

void TForm::closeEvent(QCloseEvent *event)
{
    if (m_modalLoop)
        m_modalLoop->quit();
    QWidget::closeEvent(event);
}

void TForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_color);
}
