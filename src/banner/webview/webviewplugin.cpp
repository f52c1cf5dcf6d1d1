// The banner's web engine, loaded on demand by BannerBrowser.
#include "bannerwebview.h"

#include <QLoggingCategory>
#include <QObject>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcBannerWebView, "lumora.banner.webview")


namespace {

// Whether this process may create the user, PID and network namespaces that the engine's
// sandbox is built on. Tried in a forked child, since a process with threads cannot enter a
// new user namespace and the parent must not change.
bool canCreateSandboxNamespaces()
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const bool ok = unshare(CLONE_NEWUSER) == 0 && unshare(CLONE_NEWPID | CLONE_NEWNET) == 0;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The engine refuses to start its sandbox as root, and aborts the whole process when it has
// no namespaces to build one; in those two cases it runs without one. Must happen before the
// engine starts, which it does with the first profile.
bool decideSandbox()
{
    if (geteuid() == 0) {
        qCWarning(lcBannerWebView) << "running as root: the web view's sandbox is off";
    } else if (!canCreateSandboxNamespaces()) {
        qCWarning(lcBannerWebView) << "no user namespaces on this machine: the web view's sandbox is off";
    } else {
        return true;
    }
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return false;
}

class WebView final : public QWebEngineView, public BannerWebView
{
public:
    WebView(QWidget *parent, std::function<void(bool)> loadFinished)
        : QWebEngineView(parent)
        // Off the record: no cookies, cache or storage of the server's on disk.
        , m_profile(new QWebEngineProfile(this))
    {
        m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        // Downloads are never accepted: with no handler the engine cancels them.
        m_page = new QWebEnginePage(m_profile, this);
        QWebEngineSettings *settings = m_page->settings();
        // A link to an unknown scheme would otherwise be handed to the desktop, which may
        // start a program.
        settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
        settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
        settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
        settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
        settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        setPage(m_page);
        setContextMenuPolicy(Qt::NoContextMenu);
        connect(m_page, &QWebEnginePage::loadFinished, this, [cb = std::move(loadFinished)](bool ok) {
            if (cb)
                cb(ok);
        });
    }

    ~WebView() override
    {
        // The page must go before the profile it was made with; the view lets go of a page
        // that is deleted.
        delete m_page;
        delete m_profile;
    }

    QWidget *widget() override { return this; }
    void navigate(const QUrl &url) override { m_page->load(url); }

private:
    QWebEngineProfile *m_profile;
    QWebEnginePage *m_page = nullptr;
};

} // namespace

class WebViewPlugin final : public QObject, public BannerWebViewFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID BannerWebViewFactory_iid)
    Q_INTERFACES(BannerWebViewFactory)
public:
    BannerWebView *createView(QWidget *parent, std::function<void(bool)> loadFinished) override
    {
        if (!m_started) {
            m_sandboxed = decideSandbox();
            m_started = true;
        }
        return new WebView(parent, std::move(loadFinished));
    }

    bool sandboxed() const override { return m_sandboxed; }

private:
    bool m_started = false;
    bool m_sandboxed = false;
};

#include "webviewplugin.moc"
