/*
 * Splits a banner host setting into host and port, and builds the page's addresses from a host.
 * ParseBannerHost accepts a name, an IPv4 address or a bracketed IPv6 address, each with an
 * optional port, and gives a default-constructed endpoint for the rest. BannerHost returns the
 * built-in host unless an override is set. The address builders join strings without checking
 * them.
 */
#include "bannerhost.h"

#include <QRegularExpression>

namespace {

std::optional<QString> &hostOverride()
{
    static std::optional<QString> value;
    return value;
}

// Digits are checked one by one because toInt would also take a sign. Five digits at most keep the
// value within int; `port` is written only on success.
bool parsePort(const QString &text, quint16 &port)
{
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    const int value = text.toInt();
    if (value < 1 || value > 65535)
        return false;
    port = quint16(value);
    return true;
}

} // namespace

BannerEndpoint ParseBannerHost(const QString &setting)
{
    BannerEndpoint endpoint;
    QString host = setting;
    QString portText;
    bool hasPort = false;
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close < 0)
            return {};
        const QString rest = host.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':'))
                return {};
            portText = rest.mid(1);
            hasPort = true;
        }
        // For "[::1]:8080" the bracket closes at 4, so the host is the 3 characters "::1" and the
        // port text "8080".
        host = host.mid(1, close - 1);
        static const QRegularExpression ipv6(QStringLiteral("^[0-9A-Fa-f:.]+$"));
        if (!ipv6.match(host).hasMatch())
            return {};
    } else {
        // An IPv6 address without brackets is cut at its first colon: "::1" leaves an empty host,
        // which the pattern refuses.
        const qsizetype colon = host.indexOf(u':');
        if (colon >= 0) {
            portText = host.mid(colon + 1);
            host = host.left(colon);
            hasPort = true;
        }
        // Host names and IPv4 addresses; nothing that could carry a path, user or query.
        static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
        if (!name.match(host).hasMatch())
            return {};
    }
    // Without a colon the endpoint keeps its default port; a colon with nothing after it is
    // refused.
    if (hasPort && !parsePort(portText, endpoint.port))
        return {};
    endpoint.host = host;
    return endpoint;
}

QString BannerHost()
{
    // An override holding an empty string still counts; only nullopt brings the built-in host
    // back.
    if (hostOverride())
        return *hostOverride();
    return QStringLiteral(LUMORA_BANNER_HOST);
}

void OverrideBannerHostForTests(std::optional<QString> host)
{
    hostOverride() = std::move(host);
}

QString BannerFetchAddress(const QString &host)
{
    return QStringLiteral("http://") + host + QLatin1String(BannerPagePath);
}

QString BannerBrowserAddress(const QString &host)
{
    return host + QLatin1String(BannerPagePath);
}
