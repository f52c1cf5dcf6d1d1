#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <utility>

// One HTTP response as read off the wire.
struct HttpResponse
{
    int status = 0;
    QByteArray reason;
    QList<std::pair<QByteArray, QByteArray>> fields; // names as sent, values trimmed
    QByteArray body;
    bool bodyTruncated = false; // the body went on past MaxBodyBytes and was cut there

    // The first field of that name (names compare without regard to case); null if absent.
    QByteArray field(QByteArrayView name) const;
};

// Reads an HTTP/1.x response fed to it piece by piece, as it arrives. Bounded: the header may
// not pass MaxHeaderBytes or MaxHeaderFields, and the body is cut at MaxBodyBytes. Anything
// that does not read as a response (a bad status line, a bad field, a bad Content-Length, a
// connection that closes inside the header) leaves it Broken with a reason; it never throws
// and never reads past what it was given.
class HttpResponseParser final
{
public:
    static constexpr qsizetype MaxHeaderBytes = 64 * 1024;
    static constexpr int MaxHeaderFields = 100;
    static constexpr qsizetype MaxBodyBytes = 1024 * 1024;

    enum class State { StatusLine, Fields, Body, Complete, Broken };

    // Takes the next bytes of the stream. Bytes after the response's end are ignored.
    void feed(QByteArrayView data);
    // The server closed the connection: a body without a length ends here.
    void finish();

    State state() const { return m_state; }
    bool done() const { return m_state == State::Complete || m_state == State::Broken; }
    // Whether any byte has been fed at all.
    bool receivedAny() const { return m_receivedAny; }
    QString brokenReason() const { return m_brokenReason; }
    const HttpResponse &response() const { return m_response; }

private:
    void breakWith(const QString &reason);
    bool takeLine(QByteArray &line);
    void parseStatusLine(const QByteArray &line);
    void parseFieldLine(const QByteArray &line);
    void endOfFields();
    void appendBody(QByteArrayView data);

    State m_state = State::StatusLine;
    QByteArray m_pending;   // header bytes not yet split into lines
    qsizetype m_headerBytes = 0;
    qint64 m_contentLength = -1; // -1: until the connection closes
    bool m_receivedAny = false;
    QString m_brokenReason;
    HttpResponse m_response;
};
