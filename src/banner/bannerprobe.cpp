#include "bannerprobe.h"

#include "bannerlog.h"
#include "nestedwait.h"

#include <QPointer>
#include <QTcpSocket>

TcpBannerProbe::TcpBannerProbe(QObject *parent)
    : BannerProbe(parent)
{
}

TcpBannerProbe::~TcpBannerProbe()
{
    if (m_socket)
        m_socket->abort();
}

bool TcpBannerProbe::Connected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

std::optional<NetError> TcpBannerProbe::Connect()
{
    if (Connected())
        return NetError{QStringLiteral("Already connected"), false};
    if (Host().isEmpty())
        return NetError{QStringLiteral("No host"), false};

    // A fresh socket for each attempt; one left from a failed or closed connection is dropped
    // later, since its own signals may still be on the stack.
    if (m_socket) {
        m_socket->abort();
        m_socket->deleteLater();
    }
    auto *raw = new QTcpSocket(this);
    m_socket = raw;
    const QPointer<QTcpSocket> socket = raw;
    // The probe never reads; what the server sends is thrown away so that it cannot pile up
    // in memory while the connection stays open.
    connect(raw, &QTcpSocket::readyRead, raw, [raw] { raw->skip(raw->bytesAvailable()); });

    NestedWait waiter;
    QString failure;
    const auto connectedConn = connect(raw, &QTcpSocket::connected, raw, [&waiter] { waiter.finish(); });
    const auto errorConn = connect(raw, &QTcpSocket::errorOccurred, raw, [&waiter, &failure, raw] {
        failure = raw->errorString();
        waiter.finish();
    });
    raw->connectToHost(Host(), Port());
    const auto outcome = waiter.wait(TimeOut());
    disconnect(connectedConn);
    disconnect(errorConn);

    // Only the socket this call opened is judged; a nested call may have replaced it.
    if (!socket || socket != m_socket)
        return NetError{QStringLiteral("Connect interrupted"), true};
    switch (outcome) {
    case NestedWait::Outcome::Finished:
        if (raw->state() == QAbstractSocket::ConnectedState) {
            qCDebug(lcBanner) << "probe connected to" << Host() << Port();
            return std::nullopt;
        }
        raw->abort();
        qCDebug(lcBanner) << "probe of" << Host() << Port() << "failed:" << failure;
        return NetError{failure.isEmpty() ? QStringLiteral("Connection Failed") : failure, false};
    case NestedWait::Outcome::TimedOut:
        raw->abort();
        qCDebug(lcBanner) << "probe of" << Host() << Port() << "timed out";
        return NetError{QStringLiteral("Connection Timed out"), false};
    case NestedWait::Outcome::Aborted:
        break;
    }
    raw->abort();
    return NetError{QStringLiteral("Connect aborted"), true};
}
