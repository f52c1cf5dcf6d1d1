#pragma once

#include "httpresponseparser.h"
#include "neterror.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

// The fetch of the banner page: an HTTP GET whose response body the check reads as text.
class BannerFetch : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultTimeOutMs = 15000;

    using QObject::QObject;

    int TimeOut() const { return m_timeOut; }
    void setTimeOut(int ms) { m_timeOut = ms; }

    // GETs `url`. Returns normally whatever the status of the final response (a missing page
    // too) and leaves its body, without the header, in Body. An error when the server cannot
    // be reached ("Connection Failed"), stays silent for TimeOut ("Connection Timed out"), or
    // sends something that is not an HTTP response.
    virtual std::optional<NetError> Get(const QString &url) = 0;

    // The body of the last response; empty after a failed Get.
    QString Body() const { return m_body; }

protected:
    void setBody(const QString &body) { m_body = body; }

private:
    int m_timeOut = DefaultTimeOutMs;
    QString m_body;
};

// The real fetch: HTTP/1.0 on a TCP socket, no proxy, following a few plain-HTTP redirects.
// Nothing the server sends is written anywhere but into Body, which is capped at
// HttpResponseParser::MaxBodyBytes. The window's events keep flowing while it waits.
class HttpBannerFetch final : public BannerFetch
{
    Q_OBJECT
public:
    static constexpr int MaxRedirects = 5;
    // Bound on one whole transfer, so that a server trickling a byte now and then cannot hold
    // the check for ever.
    static constexpr int DefaultTransferLimitMs = 60000;

    explicit HttpBannerFetch(QObject *parent = nullptr);

    int transferLimit() const { return m_transferLimit; }
    void setTransferLimit(int ms) { m_transferLimit = ms; }

    std::optional<NetError> Get(const QString &url) override;

    // The request line and header sent for `url`.
    static QByteArray requestFor(const QUrl &url);

private:
    struct Outcome
    {
        std::optional<NetError> error;
        HttpResponse response;
    };
    Outcome fetchOnce(const QUrl &url);

    int m_transferLimit = DefaultTransferLimitMs;
};
