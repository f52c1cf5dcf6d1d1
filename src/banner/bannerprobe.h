#pragma once

#include "neterror.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>

#include <optional>

// The connection probe: does the banner server take a TCP connection at all? It opens a bare
// connection, sends nothing and keeps it open; the check only asks whether it is connected.
class BannerProbe : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 DefaultPort = 80;
    static constexpr int DefaultTimeOutMs = 15000;

    using QObject::QObject;

    QString Host() const { return m_host; }
    void setHost(const QString &host) { m_host = host; }
    quint16 Port() const { return m_port; }
    void setPort(quint16 port) { m_port = port; }
    int TimeOut() const { return m_timeOut; }
    void setTimeOut(int ms) { m_timeOut = ms; }

    // Resolves Host and connects to Port, waiting until the connection is established, refused
    // or TimeOut has passed. An error for any failure, and also when already connected.
    virtual std::optional<NetError> Connect() = 0;

    // True from the moment a connection is established until the server closes it.
    virtual bool Connected() const = 0;

private:
    QString m_host;
    quint16 m_port = DefaultPort;
    int m_timeOut = DefaultTimeOutMs;
};

// The real probe on a TCP socket. The window's events keep flowing while it waits.
class TcpBannerProbe final : public BannerProbe
{
    Q_OBJECT
public:
    explicit TcpBannerProbe(QObject *parent = nullptr);
    ~TcpBannerProbe() override;

    std::optional<NetError> Connect() override;
    bool Connected() const override;

private:
    QPointer<QTcpSocket> m_socket;
};
