/*
 * Turns the bytes of an HTTP response, cut at arbitrary points, into a status, fields and a body.
 * feed() gathers header bytes in m_pending, takeLine() cuts whole lines from it, and the line
 * parsers move m_state on until endOfFields() settles how long the body is; later bytes go
 * straight to appendBody(). Complete and Broken are final. The caller must report the closed
 * connection through finish(), since that is what completes a body with no declared length.
 */
#include "httpresponseparser.h"

#include <algorithm>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// RFC 9110 token characters, as allowed in a field name.
bool isTokenChar(char c)
{
    if (isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

// Field values may hold visible characters, spaces, tabs and bytes >= 0x80, but no other
// control characters (a bare CR or a NUL is a sign of a broken or hostile server).
bool isValidFieldValue(QByteArrayView value)
{
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7F;
    });
}

} // namespace

QByteArray HttpResponse::field(QByteArrayView name) const
{
    for (const auto &[fieldName, value] : fields) {
        if (fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

void HttpResponseParser::feed(QByteArrayView data)
{
    if (data.isEmpty() || done())
        return;
    m_receivedAny = true;
    if (m_state == State::Body) {
        appendBody(data);
        return;
    }
    // Only what can still belong to the header is kept; the rest of the chunk is body.
    m_pending.append(data);
    QByteArray line;
    // A line may change the state, so it is tested before each cut: once it is Body, what is left
    // in m_pending is body and must not be split into lines.
    while (!done() && m_state != State::Body && takeLine(line)) {
        if (m_state == State::StatusLine)
            parseStatusLine(line);
        else
            parseFieldLine(line);
    }
    if (done())
        return;
    if (m_state == State::Body) {
        const QByteArray rest = std::exchange(m_pending, {});
        appendBody(rest);
        return;
    }
    // An unfinished line counts too; otherwise a server that never sends a line feed could grow
    // m_pending without bound.
    if (m_headerBytes + m_pending.size() > MaxHeaderBytes)
        breakWith(QStringLiteral("header too long"));
}

void HttpResponseParser::finish()
{
    switch (m_state) {
    case State::StatusLine:
    case State::Fields:
        // m_receivedAny tells a server that closed without sending a byte from one that stopped
        // midway.
        breakWith(m_receivedAny ? QStringLiteral("connection closed inside the header")
                                : QStringLiteral("empty reply"));
        break;
    case State::Body:
        // A Content-Length the server did not keep to is not held against it: the page is
        // what came.
        m_state = State::Complete;
        break;
    case State::Complete:
    case State::Broken:
        break;
    }
}

void HttpResponseParser::breakWith(const QString &reason)
{
    m_state = State::Broken;
    m_brokenReason = reason;
    m_pending.clear();
}

// Cuts the next line off m_pending, without its LF or CR LF. False means either that the line is
// still unfinished and stays for the next feed(), or that the size limit has just broken the
// response.
bool HttpResponseParser::takeLine(QByteArray &line)
{
    const qsizetype end = m_pending.indexOf('\n');
    if (end < 0)
        return false;
    // This count is not reset between responses, so interim ones share a single limit with the
    // final one.
    m_headerBytes += end + 1;
    if (m_headerBytes > MaxHeaderBytes) {
        breakWith(QStringLiteral("header too long"));
        return false;
    }
    line = m_pending.left(end);
    m_pending.remove(0, end + 1);
    if (line.endsWith('\r'))
        line.chop(1);
    return true;
}

void HttpResponseParser::parseStatusLine(const QByteArray &line)
{
    // HTTP/<major>.<minor> SP <3 digits> [SP reason]
    if (!line.startsWith("HTTP/")) {
        breakWith(QStringLiteral("bad status line"));
        return;
    }
    qsizetype i = 5;
    // Reads one to three digits and leaves i just behind them; a fourth digit then fails the
    // caller's test for the dot or the space.
    auto digits = [&] {
        const qsizetype start = i;
        while (i < line.size() && isDigit(line[i]) && i - start < 3)
            ++i;
        return i > start;
    };
    if (!digits() || i >= line.size() || line[i] != '.') {
        breakWith(QStringLiteral("bad status line"));
        return;
    }
    ++i;
    if (!digits() || i >= line.size() || line[i] != ' ') {
        breakWith(QStringLiteral("bad status line"));
        return;
    }
    ++i;
    // In "HTTP/1.1 200 OK" i is 9 here: the code is at 9 to 11, the space at 12 and the reason
    // starts at 13. The length is tested first so that no index runs past the line.
    if (i + 3 > line.size() || !isDigit(line[i]) || !isDigit(line[i + 1]) || !isDigit(line[i + 2])
        || (i + 3 < line.size() && line[i + 3] != ' ')) {
        breakWith(QStringLiteral("bad status code"));
        return;
    }
    // With no reason given, mid() starts beyond the end and yields an empty array, which passes
    // the check below.
    const QByteArray reason = line.mid(i + 4);
    if (!isValidFieldValue(reason)) {
        breakWith(QStringLiteral("bad reason phrase"));
        return;
    }
    // Starting from an empty response keeps the fields of an interim one out of the final one.
    m_response = {};
    m_response.status = (line[i] - '0') * 100 + (line[i + 1] - '0') * 10 + (line[i + 2] - '0');
    m_response.reason = reason;
    m_state = State::Fields;
}

void HttpResponseParser::parseFieldLine(const QByteArray &line)
{
    if (line.isEmpty()) {
        endOfFields();
        return;
    }
    if (line.startsWith(' ') || line.startsWith('\t')) {
        // An obsolete folded line continues the previous field's value.
        if (m_response.fields.isEmpty() || !isValidFieldValue(line)) {
            breakWith(QStringLiteral("bad header field"));
            return;
        }
        QByteArray &value = m_response.fields.last().second;
        // "a" followed by a folded "  b" becomes "a b"; the outer trim drops the added space when
        // either part is empty.
        value = (value + ' ' + line.trimmed()).trimmed();
        return;
    }
    const qsizetype colon = line.indexOf(':');
    // Covers both a missing colon (-1) and an empty name (0).
    if (colon <= 0) {
        breakWith(QStringLiteral("bad header field"));
        return;
    }
    const QByteArray name = line.left(colon);
    const QByteArray value = line.mid(colon + 1).trimmed();
    // The name is not trimmed, so a space before the colon makes the field bad.
    if (!std::all_of(name.begin(), name.end(), isTokenChar) || !isValidFieldValue(value)) {
        breakWith(QStringLiteral("bad header field"));
        return;
    }
    if (m_response.fields.size() >= MaxHeaderFields) {
        breakWith(QStringLiteral("too many header fields"));
        return;
    }
    m_response.fields.append({name, value});
}

void HttpResponseParser::endOfFields()
{
    // Interim responses (100 Continue and the like) are skipped; the final one follows.
    if (m_response.status >= 100 && m_response.status < 200) {
        m_state = State::StatusLine;
        return;
    }
    m_contentLength = -1;
    for (const auto &[name, value] : std::as_const(m_response.fields)) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        // Eighteen digits always fit in a qint64, so the conversion below cannot overflow; signs
        // and inner spaces fail the digit test.
        if (value.isEmpty() || value.size() > 18 || !std::all_of(value.begin(), value.end(), isDigit)) {
            breakWith(QStringLiteral("bad Content-Length"));
            return;
        }
        const qint64 length = value.toLongLong();
        // A repeated field is accepted as long as it gives the same length.
        if (m_contentLength >= 0 && m_contentLength != length) {
            breakWith(QStringLiteral("conflicting Content-Length"));
            return;
        }
        m_contentLength = length;
    }
    // These statuses carry no body whatever their Content-Length says; a length of 0 completes the
    // response now instead of waiting for the connection to close.
    if (m_response.status == 204 || m_response.status == 304)
        m_contentLength = 0;
    m_state = State::Body;
    if (m_contentLength == 0)
        m_state = State::Complete;
}

// Takes only what still fits the declared length and the size limit. With a length of 10 and 8
// bytes held, a chunk of 5 gives 2 bytes to the body and completes it.
void HttpResponseParser::appendBody(QByteArrayView data)
{
    qint64 room = MaxBodyBytes - m_response.body.size();
    if (m_contentLength >= 0)
        room = std::min<qint64>(room, m_contentLength - m_response.body.size());
    const qsizetype take = qsizetype(std::min<qint64>(room, data.size()));
    m_response.body.append(data.first(take));
    // Tested before the size limit, so a declared body of exactly MaxBodyBytes is not marked as
    // cut.
    if (m_contentLength >= 0 && m_response.body.size() >= m_contentLength) {
        m_state = State::Complete;
        return;
    }
    if (m_response.body.size() >= MaxBodyBytes) {
        // The length was unknown or over the limit and more came (or will come): cut here.
        m_response.bodyTruncated = m_contentLength > MaxBodyBytes || take < data.size() || m_contentLength < 0;
        m_state = State::Complete;
    }
}
