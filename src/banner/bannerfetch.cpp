/*
 * Fetches the banner page over plain HTTP with a blocking call that runs on socket signals. Get
 * checks the address, then loops: fetchOnce makes one connection per hop, feeds what arrives to an
 * HttpResponseParser while a NestedWait holds the caller, and returns either an error or the
 * parsed response. Get follows redirects from that or stores the body. The handlers in fetchOnce
 * share its local variables, so they must be cut off before it returns.
 */
#include "bannerfetch.h"

#include "bannerlog.h"
#include "nestedwait.h"

#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Serves both as the cap on the socket's buffer and as the size of one read.
constexpr qint64 SocketReadChunk = 64 * 1024;

NetError connectionFailed()
{
    return {QStringLiteral("Connection Failed"), false};
}

NetError timedOut()
{
    return {QStringLiteral("Connection Timed out"), false};
}

bool isFetchable(const QUrl &url)
{
    // Used for the first address and for each redirect target alike. A user name or password is
    // refused, as requestFor would not send it.
    return url.isValid() && url.scheme() == QLatin1String("http") && !url.host().isEmpty()
        && url.userInfo().isEmpty();
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

HttpBannerFetch::HttpBannerFetch(QObject *parent)
    : BannerFetch(parent)
{
}

QByteArray HttpBannerFetch::requestFor(const QUrl &url)
{
    // The request line needs a path: an empty one with the query a=1 is sent as "/?a=1".
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // QUrl gives an IPv6 host without its brackets; the Host field needs them, or the port could
    // not be told apart.
    if (host.contains(':'))
        host = '[' + host + ']';
    // Port 80 is left out whether implied or written; 8080 is appended as ":8080".
    if (url.port(80) != 80)
        host += ':' + QByteArray::number(url.port());
    return "GET " + target + " HTTP/1.0\r\n"
           "Host: " + host + "\r\n"
           "User-Agent: Lumora\r\n"
           "Accept: */*\r\n"
           "Connection: close\r\n"
           "\r\n";
}

std::optional<NetError> HttpBannerFetch::Get(const QString &address)
{
    // Cleared first, so every error return below leaves Body empty.
    setBody({});
    QUrl url(address, QUrl::StrictMode);
    if (!isFetchable(url)) {
        qCInfo(lcBanner) << "fetch address not usable:" << address;
        return connectionFailed();
    }
    for (int hop = 0;; ++hop) {
        Outcome outcome = fetchOnce(url);
        if (outcome.error)
            return outcome.error;
        const HttpResponse &response = outcome.response;
        qCDebug(lcBanner) << "fetch of" << url.toString() << "status" << response.status << "body"
                          << response.body.size() << "bytes" << (response.bodyTruncated ? "(cut)" : "");
        // Hops 0 to 4 may redirect, which makes six requests at most. The sixth response is taken
        // as it is, and so is a redirect without a usable target, for instance one to https: its
        // own body becomes the result.
        if (hop < MaxRedirects && isRedirect(response.status)) {
            const QByteArray location = response.field("Location");
            const QUrl next = url.resolved(QUrl(QString::fromLatin1(location), QUrl::StrictMode));
            if (!location.isEmpty() && isFetchable(next)) {
                url = next;
                continue;
            }
        }
        // Bytes, not characters, as the page is only searched for an ASCII marker: Latin-1
        // keeps one character per byte whatever the page's encoding.
        setBody(QString::fromLatin1(response.body));
        return std::nullopt;
    }
}

HttpBannerFetch::Outcome HttpBannerFetch::fetchOnce(const QUrl &url)
{
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    // Bounded reads: the server cannot make the socket buffer more than this between two
    // passes of the event loop.
    socket.setReadBufferSize(SocketReadChunk);

    HttpResponseParser parser;
    NestedWait waiter;
    bool connected = false;
    bool overLimit = false;
    std::optional<NetError> failure;

    // Unlike the silence timeout, which restarts on connecting and on each read, this one runs
    // through from before the connection.
    QTimer transferLimit;
    transferLimit.setSingleShot(true);
    QObject::connect(&transferLimit, &QTimer::timeout, &socket, [&] {
        // finish() ends the wait as a completed response does, so the flag is what tells the two
        // apart afterwards.
        overLimit = true;
        waiter.finish();
    });

    auto readSome = [&] {
        while (socket.bytesAvailable() > 0 && !parser.done())
            parser.feed(socket.read(SocketReadChunk));
        if (parser.done())
            waiter.finish();
        else
            waiter.restartTimeout(TimeOut());
    };
    QObject::connect(&socket, &QTcpSocket::connected, &socket, [&] {
        connected = true;
        socket.write(requestFor(url));
        waiter.restartTimeout(TimeOut());
    });
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, readSome);
    QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [&] {
        // Data can still be buffered when the connection closes; it is fed before the parser is
        // told that no more will come.
        readSome();
        parser.finish();
        waiter.finish();
    });
    // Before the connection stands, any error means the server was not reached. Afterwards, an
    // error other than a close by the server, with nothing received, fails too. Otherwise the
    // parser judges whether what came is a response.
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket, [&](QAbstractSocket::SocketError error) {
        if (!connected) {
            qCDebug(lcBanner) << "fetch cannot reach" << url.host() << url.port(80) << socket.errorString();
            failure = connectionFailed();
        } else if (error != QAbstractSocket::RemoteHostClosedError && !parser.receivedAny()) {
            qCDebug(lcBanner) << "fetch connection to" << url.host() << "lost:" << socket.errorString();
            failure = connectionFailed();
        } else {
            readSome();
            parser.finish();
        }
        waiter.finish();
    });

    transferLimit.start(m_transferLimit);
    socket.connectToHost(url.host(), quint16(url.port(80)));
    const auto waited = waiter.wait(TimeOut());
    transferLimit.stop();
    // abort() can emit disconnected, whose handler would feed and finish the parser again. The
    // socket is also declared before the parser and the waiter and so outlives them; a late signal
    // would reach destroyed objects.
    socket.disconnect();
    socket.abort();

    if (waited == NestedWait::Outcome::Aborted)
        return {NetError{QStringLiteral("Transfer aborted"), true}, {}};
    if (waited == NestedWait::Outcome::TimedOut || overLimit) {
        qCDebug(lcBanner) << "fetch of" << url.toString() << "timed out";
        return {timedOut(), {}};
    }
    if (failure)
        return {failure, {}};
    if (parser.state() == HttpResponseParser::State::Broken) {
        qCInfo(lcBanner) << "fetch of" << url.toString() << "got a broken response:" << parser.brokenReason();
        return {NetError{QStringLiteral("Invalid HTTP response"), false}, {}};
    }
    return {std::nullopt, parser.response()};
}
