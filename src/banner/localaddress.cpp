/*
 * Finds this machine's IPv4 address by looking up its own host name. LocalIP() starts an
 * asynchronous lookup and blocks in a NestedWait until the answer, the time-out or the
 * application's end; FirstIPv4Text() then picks the address. Failures are logged and give an empty
 * text.
 */
#include "localaddress.h"

#include "bannerlog.h"
#include "nestedwait.h"

#include <QHostInfo>
#include <QPointer>

Q_LOGGING_CATEGORY(lcBanner, "lumora.banner")

QString FirstIPv4Text(const QList<QHostAddress> &addresses)
{
    for (const QHostAddress &address : addresses) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        // The value is in host byte order with the first part on top: 0xC0A80105 gives
        // 192.168.1.5.
        const quint32 ip = address.toIPv4Address();
        return QString::asprintf("%d.%d.%d.%d", int(ip >> 24), int((ip >> 16) & 0xFF),
                                 int((ip >> 8) & 0xFF), int(ip & 0xFF));
    }
    return {};
}

HostLocalAddress::HostLocalAddress(QObject *parent)
    : LocalAddress(parent)
    , m_hostName(QHostInfo::localHostName())
{
}

QString HostLocalAddress::LocalIP()
{
    NestedWait waiter;
    QHostInfo result;
    // The receiver is a context object that dies with this call, so a lookup that answers
    // after the time-out is dropped rather than delivered into a finished wait.
    QObject context;
    // The callback writes to locals by reference; context is declared after them, so it is
    // destroyed first and no late answer can reach them.
    const int id = QHostInfo::lookupHost(m_hostName, &context, [&](const QHostInfo &info) {
        result = info;
        waiter.finish();
    });
    const auto outcome = waiter.wait(LookupTimeoutMs);
    if (outcome != NestedWait::Outcome::Finished) {
        QHostInfo::abortHostLookup(id);
        qCInfo(lcBanner) << "local address lookup of" << m_hostName
                         << (outcome == NestedWait::Outcome::TimedOut ? "timed out" : "aborted");
        return {};
    }
    if (result.error() != QHostInfo::NoError) {
        qCInfo(lcBanner) << "local address lookup of" << m_hostName << "failed:" << result.errorString();
        return {};
    }
    const QString text = FirstIPv4Text(result.addresses());
    if (text.isEmpty())
        qCInfo(lcBanner) << "local host name" << m_hostName << "has no IPv4 address";
    return text;
}
