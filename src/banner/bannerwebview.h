#pragma once

#include <QtPlugin>

#include <functional>

class QUrl;
class QWidget;

// The web engine behind the banner strip's browser, kept in a module of its own that is
// loaded only when the first page is shown, so that the program neither loads nor starts a
// web engine while the banner sleeps.
class BannerWebView
{
public:
    virtual ~BannerWebView() = default;
    // The view's widget, a child of the parent given to createView.
    virtual QWidget *widget() = 0;
    virtual void navigate(const QUrl &url) = 0;
};

class BannerWebViewFactory
{
public:
    virtual ~BannerWebViewFactory() = default;
    // `loadFinished` is called each time a page has loaded (true) or failed to (false).
    virtual BannerWebView *createView(QWidget *parent, std::function<void(bool)> loadFinished) = 0;
    // Whether the engine's renderer processes run in their sandbox (decided on first use).
    virtual bool sandboxed() const = 0;
};

#define BannerWebViewFactory_iid "org.lumora.BannerWebViewFactory/1"
Q_DECLARE_INTERFACE(BannerWebViewFactory, BannerWebViewFactory_iid)
