#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <optional>

// A small HTTP server on 127.0.0.1 for the banner's tests. Each connection's request is read
// up to its blank line and handed to `respond`; what it returns is sent and the connection
// closed from the server's side. nullopt keeps the connection open and silent. Connections
// that send nothing (the probe's) are counted and left open.
class TestHttpServer final : public QObject
{
    Q_OBJECT
public:
    using Responder = std::function<std::optional<QByteArray>(const QByteArray &request)>;

    explicit TestHttpServer(Responder respond, QObject *parent = nullptr)
        : QObject(parent)
        , m_respond(std::move(respond))
    {
        connect(&m_server, &QTcpServer::newConnection, this, &TestHttpServer::accept);
    }

    ~TestHttpServer() override { close(); }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }
    // The banner host setting that points at this server.
    QString hostSetting() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

    // Stops listening and drops every connection.
    void close()
    {
        m_server.close();
        for (const auto &connection : std::as_const(m_connections)) {
            if (connection->socket)
                connection->socket->abort();
        }
    }

    // Closes every open connection from the server's side.
    void dropConnections()
    {
        for (const auto &connection : std::as_const(m_connections)) {
            if (connection->socket)
                connection->socket->disconnectFromHost();
        }
    }

    int connectionCount() const { return int(m_connections.size()); }
    const QList<QByteArray> &requests() const { return m_requests; }
    // Bytes received so far on connections that have not sent a complete request.
    qint64 bytesWithoutRequest() const
    {
        qint64 total = 0;
        for (const auto &connection : std::as_const(m_connections)) {
            if (!connection->requested)
                total += connection->received.size();
        }
        return total;
    }

    // An HTTP/1.0 response with the given status line and body, with a Content-Length.
    static QByteArray response(const QByteArray &statusLine, const QByteArray &body,
                               const QByteArray &extraFields = {})
    {
        return statusLine + "\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size())
             + "\r\n" + extraFields + "\r\n" + body;
    }

private:
    struct Connection
    {
        QPointer<QTcpSocket> socket;
        QByteArray received;
        bool requested = false;
    };

    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            auto connection = std::make_shared<Connection>();
            connection->socket = socket;
            m_connections.append(connection);
            connect(socket, &QTcpSocket::readyRead, this, [this, connection] { read(*connection); });
        }
    }

    void read(Connection &connection)
    {
        QTcpSocket *socket = connection.socket;
        if (!socket)
            return;
        const QByteArray data = socket->readAll();
        if (connection.requested)
            return;
        connection.received.append(data);
        const qsizetype end = connection.received.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        connection.requested = true;
        m_requests.append(connection.received.left(end + 4));
        if (const auto reply = m_respond(m_requests.last())) {
            socket->write(*reply);
            socket->disconnectFromHost();
        }
    }

    QTcpServer m_server;
    Responder m_respond;
    QList<std::shared_ptr<Connection>> m_connections;
    QList<QByteArray> m_requests;
};
