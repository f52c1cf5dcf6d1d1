// The strip's browser box with its real web engine, which it loads only on the first
// navigation, showing a page from a server on 127.0.0.1.
#include "bannerbrowser.h"
#include "testserver.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

namespace {

// Whether a library whose file name contains `name` is mapped into this process.
bool libraryMapped(const QByteArray &name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains(name);
}

} // namespace

class TestBannerBrowser : public QObject
{
    Q_OBJECT
private slots:
    void urlFor_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QUrl>("url");
        QTest::newRow("host and path") << "banners.example.org/banners/banner.html"
                                       << QUrl("http://banners.example.org/banners/banner.html");
        QTest::newRow("host, port and path") << "127.0.0.1:8080/banners/banner.html"
                                             << QUrl("http://127.0.0.1:8080/banners/banner.html");
        QTest::newRow("IPv6 literal") << "[::1]:8080/banners/banner.html"
                                      << QUrl("http://[::1]:8080/banners/banner.html");
        QTest::newRow("scheme kept") << "https://example.org/a" << QUrl("https://example.org/a");
    }

    void urlFor()
    {
        QFETCH(QString, address);
        QFETCH(QUrl, url);
        QCOMPARE(BannerBrowser::urlFor(address), url);
    }

    void refusesAddressesThatAreNotWebPages_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("javascript") << "javascript://alert(1)";
        QTest::newRow("no host") << "http:///banners/banner.html";
    }

    void refusesAddressesThatAreNotWebPages()
    {
        QFETCH(QString, address);
        BannerBrowser browser;
        QVERIFY(browser.Navigate(address));
        QVERIFY(!browser.engineLoaded());
    }

    // Nothing of the engine is in the process until the first page; then it is loaded and
    // shows the page, which the server sees asked for.
    void loadsTheEngineOnTheFirstNavigation()
    {
        const QByteArray page = "<html><head><title>Banner</title></head><body>banner</body></html>";
        TestHttpServer server([&](const QByteArray &request) -> std::optional<QByteArray> {
            if (request.startsWith("GET /banners/banner.html "))
                return TestHttpServer::response("HTTP/1.1 200 OK", page);
            return TestHttpServer::response("HTTP/1.1 404 Not Found", "no");
        });
        QVERIFY(server.listen());

        QWidget strip;
        strip.resize(499, 66);
        auto *browser = new BannerBrowser(&strip);
        browser->setGeometry(2, 2, 468, 60);
        strip.show();
        QVERIFY(!browser->engineLoaded());
        QVERIFY(!libraryMapped("libQt6WebEngineCore"));

        QSignalSpy complete(browser, &BannerBrowser::DocumentComplete);
        const QString address = server.hostSetting() + QStringLiteral("/banners/banner.html");
        const auto error = browser->Navigate(address);
        QVERIFY2(!error, error ? qPrintable(error->message) : "");
        QVERIFY(browser->engineLoaded());
        QVERIFY(libraryMapped("libQt6WebEngineCore"));
        QCOMPARE(browser->LocationURL(), address);

        QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 1, 60000);
        QCOMPARE(complete.first().first().toBool(), true);
        QVERIFY(!server.requests().isEmpty());
        QVERIFY(server.requests().first().startsWith("GET /banners/banner.html HTTP/1.1\r\n"));

        // The engine's view fills the box.
        QWidget *view = nullptr;
        for (QWidget *child : browser->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            view = child;
        QVERIFY(view);
        QCOMPARE(view->geometry(), QRect(0, 0, 468, 60));

        // Root cannot have the engine's sandbox; everyone else where namespaces allow.
        if (geteuid() == 0)
            QVERIFY(!browser->sandboxed());
        qInfo("web view sandboxed: %s", browser->sandboxed() ? "yes" : "no");

        // A second navigation reuses the engine.
        QVERIFY(!browser->Navigate(address));
        QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 2, 60000);
    }
};

QTEST_MAIN(TestBannerBrowser)
#include "test_banner_browser.moc"
