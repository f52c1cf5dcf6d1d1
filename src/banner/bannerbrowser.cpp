#include "bannerbrowser.h"

#include "bannerlog.h"
#include "bannerwebview.h"

#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>
#include <QOpenGLContext>
#include <QPluginLoader>
#include <QResizeEvent>

// The application's shared OpenGL context, which the web engine renders against. QtGui exports
// these for modules that come after the application object; they have no public header.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

namespace {

// The engine expects the application to have been made with a shared OpenGL context, which
// would cost every start of the program a GL driver load (about 0.7 s and 60 MB with a
// software renderer). It is made here instead, once, just before the engine is loaded. A
// context that fails to create (no GL at all) still serves: the engine then draws in
// software.
void provideSharedGLContext()
{
    if (qt_gl_global_share_context())
        return;
    auto *context = new QOpenGLContext(qApp);
    if (!context->create())
        qCInfo(lcBanner) << "no OpenGL: the web view draws in software";
    qt_gl_set_global_share_context(context);
    QObject::connect(context, &QObject::destroyed, [] { qt_gl_set_global_share_context(nullptr); });
}

} // namespace

BannerBrowser::BannerBrowser(QWidget *parent)
    : QWidget(parent)
{
}

BannerBrowser::~BannerBrowser()
{
    // The view is a child widget and goes with this one; the module stays loaded, as the
    // engine cannot be started twice in one process.
}

bool BannerBrowser::sandboxed() const
{
    return m_factory && m_factory->sandboxed();
}

QUrl BannerBrowser::urlFor(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.contains(QLatin1String("://")))
        return QUrl(trimmed, QUrl::StrictMode);
    return QUrl(QStringLiteral("http://") + trimmed, QUrl::StrictMode);
}

QStringList BannerBrowser::moduleCandidates()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    QStringList candidates;
    // Installed: next to the program's libraries.
    candidates << QDir::cleanPath(appDir + QStringLiteral("/" LUMORA_WEBVIEW_INSTALL_RELDIR "/")
                                  + QStringLiteral(LUMORA_WEBVIEW_FILE_NAME));
    // In the build tree, only for programs that run from that same tree.
    const QString buildDir = QDir::cleanPath(QStringLiteral(LUMORA_BUILD_DIR));
    if (QDir::cleanPath(appDir).startsWith(buildDir + u'/'))
        candidates << QStringLiteral(LUMORA_WEBVIEW_BUILD_PATH);
    return candidates;
}

std::optional<NetError> BannerBrowser::loadEngine()
{
    if (!m_factory) {
        QString why = QStringLiteral("not found");
        for (const QString &path : moduleCandidates()) {
            if (!QFileInfo::exists(path))
                continue;
            provideSharedGLContext();
            QPluginLoader loader(path);
            // The engine cannot be unloaded and started again; keep it for the process's life.
            loader.setLoadHints(QLibrary::PreventUnloadHint);
            m_factory = qobject_cast<BannerWebViewFactory *>(loader.instance());
            if (m_factory)
                break;
            why = loader.errorString();
        }
        if (!m_factory) {
            qCWarning(lcBanner) << "cannot load the web view module:" << why;
            return NetError{QStringLiteral("Cannot load the web browser"), false};
        }
    }
    m_view = m_factory->createView(this, [this](bool ok) { emit DocumentComplete(ok); });
    QWidget *widget = m_view->widget();
    widget->setGeometry(rect());
    widget->show();
    qCInfo(lcBanner) << "web view created" << (m_factory->sandboxed() ? "(sandboxed)" : "(not sandboxed)");
    return std::nullopt;
}

std::optional<NetError> BannerBrowser::Navigate(const QString &address)
{
    const QUrl url = urlFor(address);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return NetError{QStringLiteral("Invalid address: ") + address, false};
    if (!m_view) {
        if (auto error = loadEngine())
            return error;
    }
    m_location = address;
    m_view->navigate(url);
    return std::nullopt;
}

void BannerBrowser::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_view)
        m_view->widget()->setGeometry(rect());
}
