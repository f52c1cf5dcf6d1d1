// The banner's network layers on their own: the response reader, the fetch, the probe and
// the local address query, against servers started here on 127.0.0.1.
#include "bannerfetch.h"
#include "bannerhost.h"
#include "bannerprobe.h"
#include "httpresponseparser.h"
#include "localaddress.h"
#include "nestedwait.h"
#include "testserver.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QTest>
#include <QTimer>

#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

using State = HttpResponseParser::State;

namespace {

// The type is qsizetype so that sums with it go into the qsizetype columns and QCOMPARE sees the
// same type on both sides when a size() is checked against it.
constexpr qsizetype MiB = 1024 * 1024;

// Feeds `wire` in pieces of `step` bytes (all at once for 0), then reports the close.
HttpResponseParser parse(const QByteArray &wire, qsizetype step, bool close)
{
    // The copy of the parser is returned after the last call, so a test sees the state that the
    // whole sequence left behind. With an empty `wire` and a step above zero feed() is not called
    // at all, and finish() alone has to settle the state.
    HttpResponseParser parser;
    if (step <= 0) {
        parser.feed(wire);
    } else {
        // The last piece is cut to what is left, since sliced() must not reach past the end: 16
        // bytes in steps of 7 go in as 7, 7 and 2.
        for (qsizetype at = 0; at < wire.size(); at += step)
            parser.feed(QByteArrayView(wire).sliced(at, std::min(step, wire.size() - at)));
    }
    if (close)
        parser.finish();
    return parser;
}

QByteArray manyFields(int count)
{
    // The names differ by their number, so a parser that merges or rejects repeated names would
    // not be what a test trips over. For a count of 101 they run from X-F0 to X-F100, 1001 bytes
    // in all.
    QByteArray fields;
    for (int i = 0; i < count; ++i)
        fields += "X-F" + QByteArray::number(i) + ": v\r\n";
    return fields;
}

} // namespace

// Each private slot is a test, and a slot named with _data fills the table whose rows its partner
// runs through one by one. The servers live in the same thread as the code under test, so they
// accept and answer only while events are processed: inside a waiting Get() or Connect(), in
// qWait() or in a QTRY_ macro.
class TestBannerNet : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and each data row, also after a failed one. The
    // override outlives a single test, and a QCOMPARE that fails returns early, so a reset at the
    // end of the test body would not be enough.
    void cleanup() { OverrideBannerHostForTests(std::nullopt); }

    // --- The banner host setting -----------------------------------------------------------

    void hostSetting_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        // An empty host in the second column stands for a setting that must be refused. The port
        // is compared for valid endpoints alone, so the 80 in the refused rows is a filler.
        QTest::newRow("empty: no host") << "" << "" << 80;
        QTest::newRow("name, default port") << "banners.example.org" << "banners.example.org" << 80;
        QTest::newRow("name and port") << "banners.example.org:8080" << "banners.example.org" << 8080;
        QTest::newRow("IPv4 and port") << "127.0.0.1:5000" << "127.0.0.1" << 5000;
        QTest::newRow("bracketed IPv6") << "[::1]" << "::1" << 80;
        QTest::newRow("bracketed IPv6 and port") << "[::1]:8080" << "::1" << 8080;
        QTest::newRow("port zero") << "host:0" << "" << 80;
        // 65535 is the largest TCP port. 65536 needs a 17th bit and would turn into 0 if it were
        // cut to 16 bits before the range check.
        QTest::newRow("port too big") << "host:65536" << "" << 80;
        QTest::newRow("port not a number") << "host:http" << "" << 80;
        QTest::newRow("empty port") << "host:" << "" << 80;
        QTest::newRow("path smuggled in") << "host/evil" << "" << 80;
        QTest::newRow("user smuggled in") << "user@host" << "" << 80;
        // Without brackets the last colon could start a port as well as belong to the address, so
        // an IPv6 address is accepted in brackets only.
        QTest::newRow("bare IPv6") << "::1" << "" << 80;
        QTest::newRow("unclosed bracket") << "[::1" << "" << 80;
        QTest::newRow("space") << "ho st" << "" << 80;
    }

    void hostSetting()
    {
        QFETCH(QString, setting);
        QFETCH(QString, host);
        QFETCH(int, port);
        const BannerEndpoint endpoint = ParseBannerHost(setting);
        QCOMPARE(endpoint.host, host);
        // Validity must follow from the host: a refused setting has both an empty host and
        // isValid() false.
        QCOMPARE(endpoint.isValid(), !host.isEmpty());
        if (endpoint.isValid())
            QCOMPARE(int(endpoint.port), port);
    }

    // The build's setting reaches the library unchanged; tests may only override it.
    void buildSetting()
    {
        // QStringLiteral takes a string literal, so the build has to define this macro with its
        // quotes included.
        QCOMPARE(BannerHost(), QStringLiteral(EXPECTED_BANNER_HOST));
        OverrideBannerHostForTests(QStringLiteral("127.0.0.1:1234"));
        QCOMPARE(BannerHost(), QStringLiteral("127.0.0.1:1234"));
        // Passing nullopt removes the override instead of setting an empty host, and the next line
        // shows that the built-in value is back.
        OverrideBannerHostForTests(std::nullopt);
        QCOMPARE(BannerHost(), QStringLiteral(EXPECTED_BANNER_HOST));
    }

    void addresses()
    {
        // The fetch address carries a scheme and the browser address does not. Both add the same
        // path, and a port in the setting stays in front of it.
        QCOMPARE(BannerFetchAddress(QStringLiteral("banners.example.org")),
                 QStringLiteral("http://banners.example.org/banners/banner.html"));
        QCOMPARE(BannerBrowserAddress(QStringLiteral("banners.example.org:8080")),
                 QStringLiteral("banners.example.org:8080/banners/banner.html"));
    }

    // --- Reading responses -----------------------------------------------------------------

    void parser_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("close");   // the server closes after sending `wire`
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        const int complete = int(State::Complete);
        const int broken = int(State::Broken);
        const int inBody = int(State::Body);

        // The length ends the response without a close: after 5 body bytes the state is Complete
        // and "EXTRA" must not reach the body.
        QTest::newRow("length given") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA")
                                      << false << complete << 200 << QByteArray("hello");
        QTest::newRow("body to the close") << QByteArray("HTTP/1.0 200 OK\r\nServer: x\r\n\r\n<html>a</html>")
                                           << true << complete << 200 << QByteArray("<html>a</html>");
        // The same kind of response as the one before, but with no close reported. Nothing marks
        // its end, so the parser stays in Body while the bytes so far can already be read.
        QTest::newRow("body not ended until the close") << QByteArray("HTTP/1.0 200 OK\r\n\r\npart")
                                                        << false << inBody << 200 << QByteArray("part");
        QTest::newRow("bare LF line ends") << QByteArray("HTTP/1.0 404 Not Found\nA: b\n\nmissing")
                                           << true << complete << 404 << QByteArray("missing");
        QTest::newRow("no reason phrase") << QByteArray("HTTP/1.1 500\r\n\r\noops") << true << complete << 500
                                          << QByteArray("oops");
        // The status line and fields of the 100 response have to be dropped and reading started
        // afresh, or the status would come out as 100 and the second header as body.
        QTest::newRow("interim response skipped")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok") << false
            << complete << 200 << QByteArray("ok");
        // The folded line belongs to X-A. The length after it must still be recognised, since
        // without a close it is what ends this response.
        QTest::newRow("folded field") << QByteArray("HTTP/1.0 200 OK\r\nX-A: one\r\n two\r\nContent-Length: 1\r\n\r\nz")
                                      << false << complete << 200 << QByteArray("z");
        // With neither a length nor a close, the status alone has to end this response at the
        // blank line.
        QTest::newRow("204 has no body") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << complete << 204
                                         << QByteArray();
        // A close before the promised length is accepted: 5 of 50 bytes arrive, the state is
        // Complete, and bodyTruncated stays false because that flag is about the size limit.
        QTest::newRow("shorter than its length") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\nshort")
                                                 << true << complete << 200 << QByteArray("short");
        // Field names are matched without regard to case, so these are two values of one field.
        // Equal values are accepted, while different ones break the response in the row for
        // conflicting lengths.
        QTest::newRow("same length twice") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 1\r\nContent-length: 1\r\n\r\nq")
                                           << false << complete << 200 << QByteArray("q");
        // The explicit length is needed because the constructor would otherwise stop at the NUL.
        // It adds up as 15 for the status line, 4 for the two line ends and 3 for the body, so 22.
        QTest::newRow("NUL bytes in body kept") << QByteArray("HTTP/1.0 200 OK\r\n\r\na\0b", 22) << true << complete
                                                << 200 << QByteArray("a\0b", 3);

        // From here on the rows expect Broken. parser() then checks just the state and that a
        // reason is given, so the status and body columns of these rows are not compared.
        QTest::newRow("empty reply") << QByteArray() << true << broken << 0 << QByteArray();
        QTest::newRow("not HTTP") << QByteArray("ICY 200 OK\r\n\r\nx") << true << broken << 0 << QByteArray();
        QTest::newRow("HTML with no header") << QByteArray("<html>hello</html>\n") << true << broken << 0
                                             << QByteArray();
        QTest::newRow("four-digit status") << QByteArray("HTTP/1.1 2000 OK\r\n\r\n") << true << broken << 0
                                           << QByteArray();
        QTest::newRow("two-digit status") << QByteArray("HTTP/1.1 20 OK\r\n\r\n") << true << broken << 0
                                          << QByteArray();
        QTest::newRow("bad version") << QByteArray("HTTP/x.1 200 OK\r\n\r\n") << true << broken << 0 << QByteArray();
        QTest::newRow("huge version") << QByteArray("HTTP/11111111111.1 200 OK\r\n\r\n") << true << broken << 0
                                      << QByteArray();
        QTest::newRow("field without colon") << QByteArray("HTTP/1.0 200 OK\r\nNoColonHere\r\n\r\nx") << true
                                             << broken << 200 << QByteArray();
        QTest::newRow("space in field name") << QByteArray("HTTP/1.0 200 OK\r\nBad Name: v\r\n\r\nx") << true
                                             << broken << 200 << QByteArray();
        QTest::newRow("empty field name") << QByteArray("HTTP/1.0 200 OK\r\n: v\r\n\r\nx") << true << broken << 200
                                          << QByteArray();
        QTest::newRow("NUL in field value") << QByteArray("HTTP/1.0 200 OK\r\nA: x\0y\r\n\r\nx", 30) << true << broken
                                            << 200 << QByteArray();
        QTest::newRow("fold before any field") << QByteArray("HTTP/1.0 200 OK\r\n folded\r\n\r\nx") << true << broken
                                               << 200 << QByteArray();
        // A length that cannot be used breaks the response rather than being ignored. Ignoring it
        // would make the body run to the close, and the state would be Complete.
        QTest::newRow("length not a number") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: abc\r\n\r\nx") << true
                                             << broken << 200 << QByteArray();
        QTest::newRow("negative length") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\nx") << true
                                         << broken << 200 << QByteArray();
        // Twenty nines are above 18446744073709551615, the largest unsigned 64-bit value, so the
        // conversion has to notice the overflow instead of wrapping to some smaller length.
        QTest::newRow("absurd length") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n")
                                       << true << broken << 200 << QByteArray();
        QTest::newRow("conflicting lengths")
            << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nxy") << true << broken
            << 200 << QByteArray();
        // A close is an error here because the blank line has not been seen. Once the body has
        // begun, a close ends the response normally.
        QTest::newRow("closed inside the header") << QByteArray("HTTP/1.0 200 OK\r\nServer: x") << true << broken
                                                  << 200 << QByteArray();
        // The fields take about 1 KB together, far less than the header in the next row, so it is
        // their number and not their size that must break the response.
        QTest::newRow("too many fields") << QByteArray("HTTP/1.0 200 OK\r\n" + manyFields(101) + "\r\nx") << true
                                         << broken << 200 << QByteArray();
        // No close is reported in this row and the next, so the parser has to give up by itself on
        // what it has been fed. In this row the end of the header is present and must not rescue
        // it.
        QTest::newRow("header too long")
            << QByteArray("HTTP/1.0 200 OK\r\nX-Long: " + QByteArray(70 * 1024, 'a') + "\r\n\r\nx") << false
            << broken << 200 << QByteArray();
        // There is no line end at all, so a limit that is checked only on finished lines would let
        // this input grow without bound.
        QTest::newRow("endless status line") << QByteArray(70 * 1024, 'H') << false << broken << 0 << QByteArray();
    }

    // Every response reads the same whether it comes in one piece, in 7-byte pieces or one
    // byte at a time.
    void parser()
    {
        QFETCH(QByteArray, wire);
        QFETCH(bool, close);
        QFETCH(int, state);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // Single bytes split each CRLF and the blank line, and pieces of 7 put the cuts at
        // shifting places inside lines. A parser that looks for a line end just within the current
        // piece fails here though the whole wire passes.
        for (const qsizetype step : {qsizetype(0), qsizetype(7), qsizetype(1)}) {
            const HttpResponseParser parser = parse(wire, step, close);
            QCOMPARE(int(parser.state()), state);
            if (state == int(State::Broken)) {
                // What a broken response holds besides its reason is left open, so the loop goes
                // on to the next step size.
                QVERIFY(!parser.brokenReason().isEmpty());
                continue;
            }
            QCOMPARE(parser.response().status, status);
            QCOMPARE(parser.response().body, body);
            QVERIFY(!parser.response().bodyTruncated);
        }
    }

    void parserFields()
    {
        const HttpResponseParser parser =
            parse("HTTP/1.1 302 Found\r\nlocation:  /next \r\nX-A: one\r\n\ttwo\r\n\r\n", 0, true);
        // Blanks around a value are stripped, so ":  /next " gives "/next", and the lookup ignores
        // case in either direction.
        QCOMPARE(parser.response().field("Location"), QByteArray("/next"));
        // The line end and the tab of the fold become a single space between the two parts.
        QCOMPARE(parser.response().field("x-a"), QByteArray("one two"));
        // A null result is how a caller tells an absent field from one that is present with an
        // empty value.
        QVERIFY(parser.response().field("Missing").isNull());
        QCOMPARE(parser.response().reason, QByteArray("Found"));
    }

    void parserCutsBodyAtOneMebibyte_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<qsizetype>("sent");
        QTest::addColumn<qsizetype>("kept");
        QTest::addColumn<bool>("truncated");
        QTest::newRow("no length, 3 MiB") << QByteArray("HTTP/1.0 200 OK\r\n\r\n") << 3 * MiB << MiB << true;
        QTest::newRow("length 2 MiB") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 2097152\r\n\r\n") << 2 * MiB
                                      << MiB << true;
        // The limit itself is still allowed: 1048576 bytes are kept whole and nothing counts as
        // cut. The flag must therefore depend on bytes dropped, not on the buffer being full.
        QTest::newRow("length exactly 1 MiB")
            << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 1048576\r\n\r\n") << MiB << MiB << false;
        QTest::newRow("no length, just under") << QByteArray("HTTP/1.0 200 OK\r\n\r\n") << MiB - 1 << MiB - 1 << false;
    }

    void parserCutsBodyAtOneMebibyte()
    {
        QFETCH(QByteArray, header);
        QFETCH(qsizetype, sent);
        QFETCH(qsizetype, kept);
        QFETCH(bool, truncated);
        HttpResponseParser parser;
        parser.feed(header);
        // The chunk size does not divide the limit, so one chunk has to be split. Fifteen chunks
        // make 983085 bytes, and of the sixteenth 65491 bytes still fit while 48 are over.
        const QByteArray chunk(64 * 1024 + 3, 'b');
        for (qsizetype fed = 0; fed < sent; fed += chunk.size())
            parser.feed(QByteArrayView(chunk).first(std::min(chunk.size(), sent - fed)));
        // The rows without a length need this to complete. For those with one, a close after the
        // end must leave the state as it is.
        parser.finish();
        QCOMPARE(parser.state(), State::Complete);
        QCOMPARE(parser.response().body.size(), kept);
        QCOMPARE(parser.response().bodyTruncated, truncated);
    }

    // --- The fetch against a real server ---------------------------------------------------

    void fetch_data()
    {
        // An error column left empty means that Get() must succeed. An HTTP error status is no
        // failure for the fetch: the page that comes with a 404 or a 500 is its result.
        QTest::addColumn<QByteArray>("reply"); // what the server sends to the first request
        QTest::addColumn<QString>("error");
        QTest::addColumn<QByteArray>("body");

        const QByteArray notFound =
            "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<html><head><title>404 Not Found</title>"
            "</head><body><h1>Not Found</h1><p>The requested URL /banners/banner.html was not found on this "
            "server.</p></body></html>\n";
        QTest::newRow("not found page") << TestHttpServer::response("HTTP/1.1 404 Not Found", notFound) << QString()
                                        << notFound;
        QTest::newRow("banner") << TestHttpServer::response("HTTP/1.1 200 OK", "<html>banner</html>") << QString()
                                << QByteArray("<html>banner</html>");
        QTest::newRow("server error page") << TestHttpServer::response("HTTP/1.0 500 Internal Server Error", "boom")
                                           << QString() << QByteArray("boom");
        QTest::newRow("empty body") << TestHttpServer::response("HTTP/1.0 200 OK", {}) << QString() << QByteArray();
        QTest::newRow("no length, body to the close") << QByteArray("HTTP/1.0 200 OK\r\n\r\nto the end") << QString()
                                                      << QByteArray("to the end");
        // A redirect to another scheme is not followed, and the body of the redirect itself
        // becomes the result. The same holds for a redirect that names no target.
        QTest::newRow("redirect elsewhere not http")
            << TestHttpServer::response("HTTP/1.1 302 Found", "moved", "Location: https://example.invalid/\r\n")
            << QString() << QByteArray("moved");
        QTest::newRow("redirect without location") << TestHttpServer::response("HTTP/1.1 301 Moved", "here")
                                                   << QString() << QByteArray("here");
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << "Invalid HTTP response" << QByteArray();
        QTest::newRow("bad field") << QByteArray("HTTP/1.0 200 OK\r\nno colon\r\n\r\nx") << "Invalid HTTP response"
                                   << QByteArray();
        // The responder returns an optional that holds an empty array, not nullopt, so the server
        // writes nothing and closes the connection. This gives a parse error, whereas silence
        // would end in a time-out.
        QTest::newRow("closed without a word") << QByteArray() << "Invalid HTTP response" << QByteArray();
    }

    void fetch()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, error);
        QFETCH(QByteArray, body);
        // The lambda refers to `reply` in this scope, which outlives the server. Get() has to
        // process events while it waits, since otherwise this server could neither accept nor
        // answer.
        TestHttpServer server([&](const QByteArray &) { return std::optional<QByteArray>(reply); });
        QVERIFY(server.listen());
        HttpBannerFetch fetch;
        const auto result = fetch.Get(BannerFetchAddress(server.hostSetting()));
        QCOMPARE(result ? result->message : QString(), error);
        QCOMPARE(fetch.Body(), QString::fromLatin1(body));
        // One request shows for the redirect rows that no second address was tried, and for the
        // failing rows that the fetch does not retry.
        QCOMPARE(server.requests().size(), 1);
    }

    void fetchSendsAPlainHttp10Get()
    {
        TestHttpServer server([](const QByteArray &) { return TestHttpServer::response("HTTP/1.0 200 OK", "x"); });
        QVERIFY(server.listen());
        HttpBannerFetch fetch;
        QVERIFY(!fetch.Get(BannerFetchAddress(server.hostSetting())));
        QCOMPARE(server.requests().size(), 1);
        const QByteArray request = server.requests().first();
        QVERIFY2(request.startsWith("GET /banners/banner.html HTTP/1.0\r\n"), request.constData());
        // The port has to appear in the Host field because it is not 80. The line ends on both
        // sides make sure that the whole field line is matched.
        QVERIFY(request.contains("\r\nHost: 127.0.0.1:" + QByteArray::number(server.port()) + "\r\n"));
    }

    void fetchCutsALongBodyAtOneMebibyte()
    {
        const QByteArray page = QByteArray(3 * MiB, 'x');
        // Without a length the close marks the end, so the fetch cannot know beforehand that the
        // page is too long.
        TestHttpServer server([&](const QByteArray &) { return "HTTP/1.0 200 OK\r\n\r\n" + page; });
        QVERIFY(server.listen());
        HttpBannerFetch fetch;
        // Cutting the page is not an error: Get() reports success and Body() holds the first
        // 1048576 characters, one for each byte.
        QVERIFY(!fetch.Get(BannerFetchAddress(server.hostSetting())));
        QCOMPARE(fetch.Body().size(), MiB);
    }

    void fetchFollowsPlainRedirects()
    {
        // The blank after each path makes the match exact. A wrongly resolved target would get the
        // 404 page, and its body "no" would show up in the comparison below.
        TestHttpServer server([](const QByteArray &request) -> std::optional<QByteArray> {
            if (request.startsWith("GET /banners/banner.html "))
                return TestHttpServer::response("HTTP/1.1 302 Found", "moved", "Location: /b/new.html\r\n");
            if (request.startsWith("GET /b/new.html "))
                return TestHttpServer::response("HTTP/1.1 200 OK", "the new place");
            return TestHttpServer::response("HTTP/1.1 404 Not Found", "no");
        });
        QVERIFY(server.listen());
        HttpBannerFetch fetch;
        QVERIFY(!fetch.Get(BannerFetchAddress(server.hostSetting())));
        QCOMPARE(fetch.Body(), QStringLiteral("the new place"));
        // The target has no host, so it must be resolved against the first address with its port.
        // Both requests arriving at this server show that it was.
        QCOMPARE(server.requests().size(), 2);
    }

    void fetchGivesUpOnARedirectLoop()
    {
        TestHttpServer server([](const QByteArray &) {
            return TestHttpServer::response("HTTP/1.1 302 Found", "again", "Location: /banners/banner.html\r\n");
        });
        QVERIFY(server.listen());
        HttpBannerFetch fetch;
        QVERIFY(!fetch.Get(BannerFetchAddress(server.hostSetting())));
        QCOMPARE(fetch.Body(), QStringLiteral("again"));
        // The first request does not count as a redirect, so MaxRedirects further ones follow it.
        // The last redirect is then taken as an ordinary page, which is why Get() succeeds with
        // the body "again".
        QCOMPARE(server.requests().size(), HttpBannerFetch::MaxRedirects + 1);
    }

    void fetchFailures_data()
    {
        QTest::addColumn<QByteArray>("partial"); // sent before the server falls silent; null: closed port
        QTest::addColumn<QString>("error");
        QTest::newRow("refused") << QByteArray() << "Connection Failed";
        // An array built from "" is empty but not null, which keeps this row apart from the one
        // before: the server goes on listening and writes zero bytes.
        QTest::newRow("never answers") << QByteArray("") << "Connection Timed out";
        QTest::newRow("stalls inside the header") << QByteArray("HTTP/1.0 200 OK\r\nServer") << "Connection Timed out";
        QTest::newRow("stalls inside the body")
            << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nsome") << "Connection Timed out";
    }

    // A server that cannot be reached or falls silent. The time-out is shortened here through
    // the fetch's own TimeOut setting.
    void fetchFailures()
    {
        QFETCH(QByteArray, partial);
        QFETCH(QString, error);
        // What the server sends once the request is in; the connection then stays open.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        // The port is read before the server may be closed, because serverPort() returns 0 once it
        // no longer listens. Listening first yields a free port number that refuses connections
        // after the close.
        const QString host = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
        if (partial.isNull())
            server.close();
        connect(&server, &QTcpServer::newConnection, &server, [&] {
            QTcpSocket *socket = server.nextPendingConnection();
            // The socket pointer and the data are captured by value because the inner lambda runs
            // after the outer one has returned.
            connect(socket, &QTcpSocket::readyRead, socket, [socket, partial] {
                if (socket->readAll().contains("\r\n\r\n"))
                    socket->write(partial);
            });
        });

        HttpBannerFetch fetch;
        fetch.setTimeOut(300);
        QElapsedTimer clock;
        clock.start();
        const auto result = fetch.Get(BannerFetchAddress(host));
        QVERIFY(result);
        QCOMPARE(result->message, error);
        QVERIFY(!result->aborted);
        // Whatever part of a body came in is dropped on failure: in the last row "some" has been
        // received, yet Body() is empty.
        QVERIFY(fetch.Body().isEmpty());
        // 250 instead of the 300 set above allows for a timer that fires a little early. A refused
        // connection may fail at once, so it is not timed.
        if (error == QLatin1String("Connection Timed out"))
            QVERIFY2(clock.elapsed() >= 250, qPrintable(QString::number(clock.elapsed())));
    }

    // A server that sends a byte now and then, never silent long enough for the time-out,
    // is cut off by the bound on the whole transfer (both shortened here).
    void fetchGivesUpOnATricklingServer()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QTimer drip;
        QList<QTcpSocket *> clients;
        connect(&server, &QTcpServer::newConnection, &server, [&] {
            QTcpSocket *socket = server.nextPendingConnection();
            clients << socket;
            socket->write("HTTP/1.0 200 OK\r\n\r\n");
        });
        connect(&drip, &QTimer::timeout, &server, [&] {
            for (QTcpSocket *client : std::as_const(clients))
                client->write("x");
        });
        // A byte each 30 ms keeps the silence far below the 500 ms time-out set below, so only the
        // 800 ms limit on the transfer can end the fetch. With the time-out alone it would run for
        // as long as the drip does.
        drip.start(30);
        HttpBannerFetch fetch;
        fetch.setTimeOut(500);
        fetch.setTransferLimit(800);
        const auto result = fetch.Get(QStringLiteral("http://127.0.0.1:%1/banners/banner.html").arg(server.serverPort()));
        QVERIFY(result);
        // Both limits report the same text, so a caller cannot tell a slow server from a silent
        // one by the message.
        QCOMPARE(result->message, QStringLiteral("Connection Timed out"));
        QVERIFY(fetch.Body().isEmpty());
    }

    // While a fetch waits, the window's events and other timers go on.
    void fetchKeepsEventsFlowing()
    {
        TestHttpServer server([](const QByteArray &) -> std::optional<QByteArray> { return std::nullopt; });
        QVERIFY(server.listen());
        int ticks = 0;
        QTimer other;
        connect(&other, &QTimer::timeout, [&] { ++ticks; });
        other.start(20);
        HttpBannerFetch fetch;
        fetch.setTimeOut(400);
        QVERIFY(fetch.Get(BannerFetchAddress(server.hostSetting())));
        // The 400 ms wait has room for about 20 ticks of 20 ms. Asking for 5 still proves that
        // events were processed and leaves slack for a busy machine.
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    }

    // A program that is told to end while a fetch waits gets an error that asks for no
    // message, at once rather than after the time-out.
    void fetchEndsQuietlyWhenTheProgramQuits()
    {
        TestHttpServer server([](const QByteArray &) -> std::optional<QByteArray> { return std::nullopt; });
        QVERIFY(server.listen());
        HttpBannerFetch fetch;
        std::optional<NetError> result;
        // An empty `result` could mean success as well as a Get() that has not come back, so the
        // return is recorded separately.
        bool returned = false;
        // Get() has to start inside exec() for the exit to concern it. The zero timer fires once
        // the loop runs, Get() then waits within that call, and the exit after 100 ms must end
        // both waits.
        QTimer::singleShot(0, [&] {
            result = fetch.Get(BannerFetchAddress(server.hostSetting()));
            returned = true;
        });
        QTimer::singleShot(100, [] { QCoreApplication::exit(0); });
        QElapsedTimer clock;
        clock.start();
        QCoreApplication::exec();
        QVERIFY(returned);
        QVERIFY(result);
        QVERIFY(result->aborted);
        // The fetch keeps its default time-out here, so returning sooner shows that the exit ended
        // the wait and not the time-out.
        QVERIFY2(clock.elapsed() < BannerFetch::DefaultTimeOutMs, qPrintable(QString::number(clock.elapsed())));
    }

    // --- The probe -------------------------------------------------------------------------

    void probeConnectsSendsNothingAndStaysConnected()
    {
        TestHttpServer server([](const QByteArray &) { return TestHttpServer::response("HTTP/1.0 200 OK", "x"); });
        QVERIFY(server.listen());
        TcpBannerProbe probe;
        probe.setHost(QStringLiteral("127.0.0.1"));
        probe.setPort(server.port());
        QVERIFY(!probe.Connected());
        const auto first = probe.Connect();
        // The condition in the message keeps an empty optional from being dereferenced when the
        // connect succeeded.
        QVERIFY2(!first, first ? qPrintable(first->message) : "");
        QVERIFY(probe.Connected());
        // The client side can be connected before the server's newConnection slot has run, so the
        // count is awaited instead of read at once.
        QTRY_COMPARE(server.connectionCount(), 1);
        // Data sent by mistake would need a moment to arrive. Without this pause the zero below
        // would prove little.
        QTest::qWait(100);
        QCOMPARE(server.bytesWithoutRequest(), 0);
        QVERIFY(server.requests().isEmpty());

        // Asked again while still connected: an error, and the connection is kept.
        const auto second = probe.Connect();
        QVERIFY(second);
        QVERIFY(!second->aborted);
        QVERIFY(probe.Connected());
        QCOMPARE(server.connectionCount(), 1);

        // The server closes it; a later connect opens a new one.
        server.dropConnections();
        QTRY_VERIFY(!probe.Connected());
        QVERIFY(!probe.Connect());
        QVERIFY(probe.Connected());
        // connectionCount() includes connections that have since been closed, so the dropped one
        // and the new one make 2.
        QTRY_COMPARE(server.connectionCount(), 2);
    }

    void probeThrowsAwayWhatTheServerSends()
    {
        // A plain QTcpServer is used because TestHttpServer writes nothing until a request has
        // come in, and the probe sends none.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QTcpSocket *accepted = nullptr;
        connect(&server, &QTcpServer::newConnection, [&] { accepted = server.nextPendingConnection(); });
        TcpBannerProbe probe;
        probe.setHost(QStringLiteral("127.0.0.1"));
        probe.setPort(server.serverPort());
        QVERIFY(!probe.Connect());
        QTRY_VERIFY(accepted);
        accepted->write(QByteArray(256 * 1024, 'n'));
        // This tells that the data has left the server's buffer, not that the probe has received
        // it, hence the further pause.
        QTRY_VERIFY(accepted->bytesToWrite() == 0);
        QTest::qWait(100);
        // The lookup relies on the probe's socket being its child in the QObject tree. Reading the
        // socket directly shows that the data was taken out of its buffer and not just left there
        // unread.
        const QTcpSocket *socket = probe.findChild<QTcpSocket *>();
        QVERIFY(socket);
        QCOMPARE(socket->bytesAvailable(), 0);
        QVERIFY(probe.Connected());
    }

    void probeFailures_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("closedPort");
        QTest::newRow("refused") << "127.0.0.1" << true;
        QTest::newRow("no host") << "" << false;
    }

    void probeFailures()
    {
        QFETCH(QString, host);
        QFETCH(bool, closedPort);
        quint16 port = 80;
        if (closedPort) {
            // The server is destroyed at the end of this block, which leaves a port number that
            // was free a moment ago and on which nothing listens.
            QTcpServer server;
            QVERIFY(server.listen(QHostAddress::LocalHost, 0));
            port = server.serverPort();
        }
        TcpBannerProbe probe;
        probe.setHost(host);
        probe.setPort(port);
        const auto error = probe.Connect();
        QVERIFY(error);
        QVERIFY(!error->message.isEmpty());
        QVERIFY(!error->aborted);
        QVERIFY(!probe.Connected());
    }

    // A server whose listen queue is full never completes the handshake: the probe gives up
    // after its TimeOut (shortened here through that setting).
    void probeTimesOut()
    {
        // Plain sockets are used because a QTcpServer accepts connections by itself as events run,
        // which would keep emptying the queue that has to stay full.
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(listener >= 0);
        // The braces set the port to 0, which lets the system choose a free one at bind().
        // getsockname() reads the choice back, in network byte order.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        QCOMPARE(::listen(listener, 0), 0);
        socklen_t length = sizeof address;
        QCOMPARE(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
        const quint16 port = ntohs(address.sin_port);
        // Fill the queue with connections nobody accepts.
        QList<QTcpSocket *> fillers;
        for (int i = 0; i < 4; ++i) {
            auto *filler = new QTcpSocket(this);
            filler->connectToHost(QHostAddress::LocalHost, port);
            fillers << filler;
        }
        // The connects are asynchronous, so events have to run for the queue to fill up before the
        // probe tries its luck.
        QTest::qWait(200);

        TcpBannerProbe probe;
        probe.setHost(QStringLiteral("127.0.0.1"));
        probe.setPort(port);
        probe.setTimeOut(500);
        const auto error = probe.Connect();
        ::close(listener);
        // The listener and the fillers are released before the checks, since a failing check or
        // the skip leaves the function at once.
        qDeleteAll(fillers);
        // How many connections fit beyond a backlog of 0 is up to the system. If the probe did get
        // through, the time-out cannot be tested here, and that is no failure of the probe.
        if (!error && probe.Connected())
            QSKIP("this machine's network stack completes handshakes beyond the listen queue");
        QVERIFY(error);
        QCOMPARE(error->message, QStringLiteral("Connection Timed out"));
        QVERIFY(!probe.Connected());
    }

    // --- The local address -----------------------------------------------------------------

    void firstIPv4_data()
    {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QStringList{} << "";
        QTest::newRow("IPv6 only") << QStringList{"::1", "fe80::1"} << "";
        // The choice goes by address family first and by order second: IPv6 entries are passed
        // over, and among several IPv4 ones the first wins.
        QTest::newRow("IPv4 after IPv6") << QStringList{"::1", "10.1.2.3"} << "10.1.2.3";
        QTest::newRow("first of two") << QStringList{"192.168.0.1", "10.0.0.1"} << "192.168.0.1";
        // This row and the next show that the kind of IPv4 address does not matter, so even a
        // network or broadcast address is returned as it stands.
        QTest::newRow("network address") << QStringList{"127.0.0.0"} << "127.0.0.0";
        QTest::newRow("all ones") << QStringList{"255.255.255.255"} << "255.255.255.255";
        QTest::newRow("no leading zeros") << QStringList{"1.2.3.4"} << "1.2.3.4";
    }

    void firstIPv4()
    {
        QFETCH(QStringList, addresses);
        QFETCH(QString, text);
        QList<QHostAddress> list;
        for (const QString &address : addresses)
            list << QHostAddress(address);
        QCOMPARE(FirstIPv4Text(list), text);
    }

    // The real lookup, on names that the resolver answers without going out on the network.
    void localAddressLookup_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        // The resolver may list ::1 for this name too, and the result must still be the IPv4
        // address.
        QTest::newRow("localhost") << "localhost" << "127.0.0.1";
        QTest::newRow("lookup fails: empty text") << "" << "";
    }

    void localAddressLookup()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        HostLocalAddress local;
        local.setHostName(name);
        // LocalIP() returns the text itself, so it has to finish the lookup before it returns. A
        // failed lookup shows up as empty text, with no separate error.
        QCOMPARE(local.LocalIP(), text);
    }

    void localAddressLooksUpTheMachinesName()
    {
        HostLocalAddress local;
        // Only the default name is compared. What it resolves to depends on the machine's
        // configuration and would make the result differ from one to the next.
        QCOMPARE(local.hostName(), QHostInfo::localHostName());
    }

};

// The macro supplies main() with an application object, which the sockets, the timers and the
// exec() call above depend on. The moc output is included after it because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_MAIN(TestBannerNet)
#include "test_banner_net.moc"
