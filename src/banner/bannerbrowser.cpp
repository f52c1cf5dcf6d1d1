#include "bannerbrowser.h"

#include "bannerlog.h"
#include "bannerwebview.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>
#include <QResizeEvent>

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
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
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
