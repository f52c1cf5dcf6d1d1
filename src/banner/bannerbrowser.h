#pragma once

#include "neterror.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class BannerWebView;
class BannerWebViewFactory;

// The browser control in the banner strip. It is an empty box until the first Navigate; only
// then is the web engine loaded (a separate module) and its view created inside the box.
class BannerBrowser : public QWidget
{
    Q_OBJECT
public:
    explicit BannerBrowser(QWidget *parent = nullptr);
    ~BannerBrowser() override;

    // Shows the page at `address`. An address without a scheme is taken as http, as a browser
    // takes what is typed into its address bar. An error when the web engine cannot be loaded
    // or the address is not a web address.
    virtual std::optional<NetError> Navigate(const QString &address);

    // The address last navigated to, as given.
    QString LocationURL() const { return m_location; }

    // Whether the web engine has been loaded and its view created.
    bool engineLoaded() const { return m_view != nullptr; }
    // Whether the engine's renderer runs sandboxed; false until the engine is loaded.
    bool sandboxed() const;

    // What Navigate loads for `address`.
    static QUrl urlFor(const QString &address);

    // Where the web engine module is looked for, in order.
    static QStringList moduleCandidates();

signals:
    // A page finished loading (true) or failed to (false).
    void DocumentComplete(bool ok);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::optional<NetError> loadEngine();

    QString m_location;
    BannerWebViewFactory *m_factory = nullptr;
    BannerWebView *m_view = nullptr;
};
