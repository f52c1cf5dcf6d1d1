// The banner in the main window: the check timer's tick step by step, the strip's slide and
// its close picture, with twins for the network and then against a server on 127.0.0.1.
#include "bannerhost.h"
#include "bannerprobe.h"
#include "fakes.h"
#include "form1.h"
#include "tapplication.h"
#include "testserver.h"
#include "timage.h"
#include "tpanel.h"
#include "ttimer.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>

namespace {

// Carries the phrase "was not found on this server." in lower case. Rows below use the page as it
// stands for a missing banner, and through toUpper() for a text that must no longer match, so the
// search for the phrase has to stay case sensitive.
const QString NotFoundPage = QStringLiteral(
    "<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1>"
    "<p>The requested URL /banners/banner.html was not found on this server.</p></body></html>");

// The main window with twins in place of the network layers and the browser.
struct BannerRig
{
    // Builds the real form first, since the twins take it or its Panel1 as constructor argument,
    // then points the form's own members at them. The browser twin copies the geometry of the box
    // it replaces before that pointer is overwritten. The swap has to come before the first tick.
    BannerRig()
    {
        form = std::make_unique<TForm1>();
        address = new FakeLocalAddress(form.get());
        probe = new FakeProbe(form.get());
        fetch = new FakeFetch(form.get());
        browser = new FakeBrowser(form->Panel1);
        browser->setGeometry(form->WebBrowser1->geometry());
        form->TCP = address;
        form->NMFinger1 = probe;
        form->NMHTTP1 = fetch;
        form->WebBrowser1 = browser;
        // Captures this, so a rig has to stay where it was built: moving it would leave the hook
        // writing through a stale pointer. The timer's state is sampled inside Navigate because
        // afterwards there is no telling whether it was turned off before or after the call.
        browser->onNavigate = [this] { checkTimerAtNavigate = form->Contador_Tempo->Enabled(); };
    }

    int top() const { return form->Panel1->y(); }

    std::unique_ptr<TForm1> form;
    FakeLocalAddress *address;
    FakeProbe *probe;
    FakeFetch *fetch;
    FakeBrowser *browser;
    // Stays empty when no navigation took place, which keeps that case apart from a navigation
    // with the timer off.
    std::optional<bool> checkTimerAtNavigate;
};

} // namespace

// Ticks are mostly made by calling the form's handlers directly: SpeedButton1Click arms the check,
// Contador_TempoTimer is one tick of the check timer and desceTimer one tick of the slide. The
// outcome is then ready when the call returns, and the number of ticks is exact.
class TestBannerCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_app = std::make_unique<TApplication>();
        m_app->setTitle(QStringLiteral("Lumora"));
        m_app->exceptionHandler = [this](const QString &message) { m_messages << message; };
    }

    void init()
    {
        // Qt Test calls this before each test function and again before each data row, so messages
        // from one row cannot show up in the next, and a host set by a test is replaced.
        m_messages.clear();
        OverrideBannerHostForTests(QStringLiteral("banners.example.org"));
    }

    void cleanup() { OverrideBannerHostForTests(std::nullopt); }

    // As created: hidden above the window, nothing enabled that could start a check, and no
    // web engine behind the browser box.
    void dormantAtCreation()
    {
        TForm1 form;
        QCOMPARE(form.Panel1->geometry(), QRect(200, -66, 499, 66));
        QVERIFY(form.Panel1->SingleBorder());
        QCOMPARE(form.WebBrowser1->parentWidget(), form.Panel1);
        QCOMPARE(form.WebBrowser1->geometry(), QRect(2, 2, 468, 60));
        QVERIFY(!form.WebBrowser1->engineLoaded());
        QCOMPARE(form.Image2->parentWidget(), form.Panel1);
        QCOMPARE(form.Image2->geometry(), QRect(476, 25, 12, 15));
        QVERIFY(form.Image2->Transparent());
        QVERIFY(form.Image2->isEnabled());
        QVERIFY(!form.Contador_Tempo->Enabled());
        QCOMPARE(form.Contador_Tempo->Interval(), 300000);
        QVERIFY(!form.desce->Enabled());
        QCOMPARE(form.desce->Interval(), 1);
        QCOMPARE(form.NMFinger1->Port(), quint16(80));
        QCOMPARE(form.NMFinger1->TimeOut(), 15000);
        QCOMPARE(form.NMHTTP1->TimeOut(), 15000);
        QVERIFY(!form.NMFinger1->Connected());

        // The close picture, the only way to arm the check, lies wholly above the window.
        const QRect closeInWindow(form.Image2->mapTo(&form, QPoint(0, 0)), form.Image2->size());
        // The strip's -66 plus the picture's 25 puts its top at -41, and with a height of 15
        // QRect::bottom() gives -41 + 15 - 1 = -27.
        QVERIFY2(closeInWindow.bottom() < 0, qPrintable(QString::number(closeInWindow.bottom())));

        // Later windowed controls lie over the strip.
        const QObjectList children = form.children();
        // Qt stacks sibling widgets in the order of the parent's child list, so a higher index
        // means drawn on top.
        QVERIFY(children.indexOf(form.Panel2) > children.indexOf(form.Panel1));
    }

    // Each row gives the inputs in column order and then what the tick must have done. The counts
    // show how far the check got through probe, fetch and navigation: a stop at one step leaves
    // the later counts at 0.
    void checkSteps_data()
    {
        QTest::addColumn<QString>("localIP");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<bool>("alreadyConnected");
        QTest::addColumn<QString>("fetchError"); // empty: the fetch returns normally
        QTest::addColumn<bool>("fetchAborted");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("navigateError");
        // What the tick did:
        QTest::addColumn<int>("probes");
        QTest::addColumn<int>("fetches");
        QTest::addColumn<int>("navigations");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("checkTimerAfter");
        QTest::addColumn<bool>("slideTimerAfter");

        const QString ok;
        QTest::newRow("network address stops at once")
            << "127.0.0.0" << true << false << ok << false << "<b>banner</b>" << ok
            << 0 << 0 << 0 << QStringList{} << true << false;
        QTest::newRow("loopback host address goes on")
            << "127.0.0.1" << true << false << ok << false << "<b>banner</b>" << ok
            << 1 << 1 << 1 << QStringList{} << false << true;
        // The probe is set to refuse so that the row stops right after the step in question: one
        // probe is proof enough that the empty text was let through.
        QTest::newRow("failed lookup (empty text) goes on")
            << "" << false << false << ok << false << "" << ok
            << 1 << 0 << 0 << QStringList{} << true << false;
        QTest::newRow("probe refused: no fetch, no message")
            << "10.0.0.5" << false << false << ok << false << "<b>banner</b>" << ok
            << 1 << 0 << 0 << QStringList{} << true << false;
        // Connect() fails here because the twin starts out connected, yet one fetch is expected:
        // what counts is that a connection exists, not that this call made it. The not found page
        // then ends the check without a navigation.
        QTest::newRow("probe still connected from before")
            << "10.0.0.5" << true << true << ok << false << NotFoundPage << ok
            << 1 << 1 << 0 << QStringList{} << true << false;
        QTest::newRow("not found page")
            << "10.0.0.5" << true << false << ok << false << NotFoundPage << ok
            << 1 << 1 << 0 << QStringList{} << true << false;
        QTest::newRow("marker in other capitals is a banner")
            << "10.0.0.5" << true << false << ok << false << NotFoundPage.toUpper() << ok
            << 1 << 1 << 1 << QStringList{} << false << true;
        QTest::newRow("marker with one letter changed is a banner")
            << "10.0.0.5" << true << false << ok << false << "The page Was not found on this server." << ok
            << 1 << 1 << 1 << QStringList{} << false << true;
        QTest::newRow("empty body is a banner")
            << "10.0.0.5" << true << false << ok << false << "" << ok
            << 1 << 1 << 1 << QStringList{} << false << true;
        QTest::newRow("error page worded otherwise is a banner")
            << "10.0.0.5" << true << false << ok << false << "<h1>404 - File or directory not found.</h1>" << ok
            << 1 << 1 << 1 << QStringList{} << false << true;
        QTest::newRow("fetch cannot connect")
            << "10.0.0.5" << true << false << "Connection Failed" << false << "" << ok
            << 1 << 1 << 0 << QStringList{"Connection Failed"} << true << false;
        QTest::newRow("fetch times out")
            << "10.0.0.5" << true << false << "Connection Timed out" << false << "" << ok
            << 1 << 1 << 0 << QStringList{"Connection Timed out"} << true << false;
        // The second member of NetError is true here, and no message is expected, unlike in the
        // two rows above.
        QTest::newRow("fetch cut short by the program ending")
            << "10.0.0.5" << true << false << "Transfer aborted" << true << "" << ok
            << 1 << 1 << 0 << QStringList{} << true << false;
        QTest::newRow("browser fails: both timers stay off")
            << "10.0.0.5" << true << false << ok << false << "<b>banner</b>" << "Cannot load the web browser"
            << 1 << 1 << 1 << QStringList{"Cannot load the web browser"} << false << false;
    }

    // One tick of the check timer from the Armed state.
    void checkSteps()
    {
        QFETCH(QString, localIP);
        QFETCH(bool, reachable);
        QFETCH(bool, alreadyConnected);
        QFETCH(QString, fetchError);
        QFETCH(bool, fetchAborted);
        QFETCH(QString, body);
        QFETCH(QString, navigateError);
        QFETCH(int, probes);
        QFETCH(int, fetches);
        QFETCH(int, navigations);
        QFETCH(QStringList, messages);
        QFETCH(bool, checkTimerAfter);
        QFETCH(bool, slideTimerAfter);

        BannerRig rig;
        rig.address->text = localIP;
        rig.probe->reachable = reachable;
        rig.probe->connected = alreadyConnected;
        // Tested for emptiness first because an optional that holds a NetError with no text would
        // still count as a failure in the twin's Get().
        if (!fetchError.isEmpty())
            rig.fetch->error = NetError{fetchError, fetchAborted};
        rig.fetch->body = body;
        if (!navigateError.isEmpty())
            rig.browser->error = NetError{navigateError, false};
        rig.form->SpeedButton1Click(); // Armed

        // Called directly and answered by twins, so the whole check is over on return. The test
        // itself runs no event loop, which keeps a freshly enabled desce from ticking before the
        // position is compared below.
        rig.form->Contador_TempoTimer();

        QCOMPARE(rig.address->calls, 1);
        QCOMPARE(rig.probe->calls, probes);
        QCOMPARE(rig.fetch->calls, fetches);
        QCOMPARE(rig.browser->addresses.size(), navigations);
        QCOMPARE(m_messages, messages);
        QCOMPARE(rig.form->Contador_Tempo->Enabled(), checkTimerAfter);
        if (checkTimerAfter)
            QCOMPARE(rig.form->Contador_Tempo->Interval(), 40000);
        QCOMPARE(rig.form->desce->Enabled(), slideTimerAfter);
        if (slideTimerAfter)
            QCOMPARE(rig.form->desce->Interval(), 1);
        if (navigations > 0) {
            // The check timer is off before the browser is told where to go.
            QCOMPARE(rig.checkTimerAtNavigate, std::optional<bool>(false));
        }
        // Nothing moves during the tick itself.
        QCOMPARE(rig.top(), -66);
        // The picture starts out enabled, so it must have been disabled on the way here; it comes
        // back when the slide has ended.
        QVERIFY(!rig.form->Image2->isEnabled());
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("probeHost");
        QTest::addColumn<int>("probePort");
        QTest::addColumn<QString>("fetchUrl");
        QTest::addColumn<QString>("browserAddress");
        QTest::newRow("host, port 80") << "banners.example.org" << "banners.example.org" << 80
                                       << "http://banners.example.org/banners/banner.html"
                                       << "banners.example.org/banners/banner.html";
        QTest::newRow("host and port") << "127.0.0.1:8080" << "127.0.0.1" << 8080
                                       << "http://127.0.0.1:8080/banners/banner.html"
                                       << "127.0.0.1:8080/banners/banner.html";
    }

    // The banner host reaches the probe, the fetch and the browser in their three forms.
    void addresses()
    {
        QFETCH(QString, setting);
        QFETCH(QString, probeHost);
        QFETCH(int, probePort);
        QFETCH(QString, fetchUrl);
        QFETCH(QString, browserAddress);
        OverrideBannerHostForTests(setting);
        BannerRig rig;
        rig.form->SpeedButton1Click();
        // The fetch twin's body is left as constructed, without the not found phrase, so the tick
        // runs through to the browser and the three forms of the address are recorded.
        rig.form->Contador_TempoTimer();
        QCOMPARE(rig.probe->hosts, QStringList{probeHost});
        QCOMPARE(rig.probe->ports, QList<quint16>{quint16(probePort)});
        QCOMPARE(rig.fetch->urls, QStringList{fetchUrl});
        QCOMPARE(rig.browser->addresses, QStringList{browserAddress});
        QCOMPARE(BannerBrowser::urlFor(browserAddress), QUrl(fetchUrl));
    }

    // With no banner host the real probe cannot connect, and the check ends there.
    void noHostStopsAtTheProbe()
    {
        OverrideBannerHostForTests(QString());
        TForm1 form;
        auto *address = new FakeLocalAddress(&form);
        auto *fetch = new FakeFetch(&form);
        form.TCP = address;
        form.NMHTTP1 = fetch;
        form.SpeedButton1Click();
        form.Contador_TempoTimer();
        QCOMPARE(address->calls, 1);
        QVERIFY(!form.NMFinger1->Connected());
        QCOMPARE(fetch->calls, 0);
        QVERIFY(m_messages.isEmpty());
        QVERIFY(form.Contador_Tempo->Enabled());
    }

    // A tick that comes while a check still waits does not start a second one; the next tick
    // after it has ended does.
    void noSecondCheckWhileOneWaits()
    {
        BannerRig rig;
        rig.form->SpeedButton1Click();
        rig.fetch->body = NotFoundPage;
        // Starts at -1 so that the comparison with 1 also proves that the inner tick ran.
        int callsSeenByInnerTick = -1;
        rig.address->whileWaiting = [&] {
            // The twin counts the call before it runs this hook, so the first query sees 1. Later
            // queries return at once; otherwise an inner tick that did start a check would nest
            // another wait, and the final tick would wait as well.
            if (rig.address->calls != 1)
                return;
            // Spins an event loop in the middle of the query, as a slow resolver would, and the 10
            // ms timer fires inside it. The callback ends that loop with finish(); 5000 ms is the
            // limit should it fail to come.
            NestedWait wait;
            QTimer::singleShot(10, [&] {
                rig.form->Contador_TempoTimer(); // the timer's next tick, while this one waits
                callsSeenByInnerTick = rig.address->calls;
                wait.finish();
            });
            QCOMPARE(wait.wait(5000), NestedWait::Outcome::Finished);
        };
        rig.form->Contador_TempoTimer();
        // Still 1 after the inner tick, which returned without a query of its own. The counts
        // below, taken once the outer tick is over, show that the dropped tick was not made up for
        // afterwards.
        QCOMPARE(callsSeenByInnerTick, 1);
        QCOMPARE(rig.address->calls, 1);
        QCOMPARE(rig.probe->calls, 1);
        QCOMPARE(rig.fetch->calls, 1);

        rig.form->Contador_TempoTimer();
        QCOMPARE(rig.address->calls, 2);
        QCOMPARE(rig.fetch->calls, 2);
    }

    // The slide: one pixel a tick from -66 to 11 in 77 ticks; the 78th enables the close
    // picture and stops the slide.
    void slideTickByTick()
    {
        BannerRig rig;
        rig.form->SpeedButton1Click();
        rig.form->Contador_TempoTimer();
        QVERIFY(rig.form->desce->Enabled());
        // Tick 1 gives -65 and tick 77 gives -66 + 77 = 11. Reaching 11 does not itself end the
        // slide, so desce is still enabled and the picture still disabled after the last pass.
        for (int tick = 1; tick <= 77; ++tick) {
            rig.form->desceTimer();
            QCOMPARE(rig.top(), -66 + tick);
            QVERIFY(!rig.form->Image2->isEnabled());
            QVERIFY(rig.form->desce->Enabled());
        }
        QCOMPARE(rig.top(), 11);
        rig.form->desceTimer();
        QCOMPARE(rig.top(), 11);
        QVERIFY(rig.form->Image2->isEnabled());
        QVERIFY(!rig.form->desce->Enabled());
        QVERIFY(!rig.form->Contador_Tempo->Enabled());
    }

    // The same on the real timer: 78 ticks of at least 10 ms each.
    void slideOnTheTimer()
    {
        BannerRig rig;
        rig.form->SpeedButton1Click();
        int ticks = 0;
        connect(rig.form->desce, &TTimer::OnTimer, [&] { ++ticks; });
        QElapsedTimer clock;
        clock.start();
        rig.form->Contador_TempoTimer();
        // Enabled() goes false on the last tick. 78 ticks of 10 ms take at least 780 ms, so the
        // 10000 ms limit leaves room for a slow machine; the time taken is logged but not
        // compared.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.form->desce->Enabled(), 10000);
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(ticks, 78);
        QCOMPARE(rig.top(), 11);
        QVERIFY(rig.form->Image2->isEnabled());
        qInfo("slide took %lld ms", elapsed);
    }

    // Clicks on the close picture: ignored while it is disabled (Armed, Sliding); once
    // Shown, a click puts the strip back at once and arms the check with 40000 ms.
    void closePicture()
    {
        BannerRig rig;
        rig.form->show();
        // Waiting for the window turns the event loop, so it comes before the slide is started;
        // later it would let desce tick on its own and spoil the counted position.
        QVERIFY(QTest::qWaitForWindowExposed(rig.form.get()));
        rig.form->SpeedButton1Click();
        rig.form->Contador_TempoTimer();
        for (int tick = 0; tick < 30; ++tick)
            rig.form->desceTimer();
        QCOMPARE(rig.top(), -36);

        QTest::mouseClick(rig.form->Image2, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(rig.top(), -36);
        QVERIFY(rig.form->desce->Enabled());

        // 47 more moves reach 11 and one further tick disables desce, which ends the loop: 30 + 47
        // + 1 = 78.
        while (rig.form->desce->Enabled())
            rig.form->desceTimer();
        QCOMPARE(rig.top(), 11);
        QTest::mouseClick(rig.form->Image2, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(rig.top(), -66);
        QCOMPARE(rig.form->Panel1->x(), 200);
        QVERIFY(!rig.form->desce->Enabled());
        QVERIFY(rig.form->Contador_Tempo->Enabled());
        QCOMPARE(rig.form->Contador_Tempo->Interval(), 40000);
        QVERIFY(!rig.form->Image2->isEnabled());
        // The page stays where it was; the next check navigates again.
        QCOMPARE(rig.browser->addresses.size(), 1);
        rig.form->Contador_TempoTimer();
        QCOMPARE(rig.browser->addresses.size(), 2);
    }

    // --- Against a server on 127.0.0.1, with the real probe and fetch ----------------------

    void againstALocalServer_data()
    {
        QTest::addColumn<int>("mode"); // 0 answers, 1 silent, 2 closed port
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("navigations");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("checkTimerAfter");
        // In these rows a navigation goes with a stopped check timer, and the other outcomes leave
        // it running for another try. The HTTP status does not decide: a 404 worded otherwise
        // counts as a banner, just as a 200 does.
        QTest::newRow("not found page") << 0
            << TestHttpServer::response("HTTP/1.1 404 Not Found", NotFoundPage.toLatin1()) << 0 << QStringList{} << 1
            << true;
        QTest::newRow("marker in capitals")
            << 0 << TestHttpServer::response("HTTP/1.1 404 Not Found", NotFoundPage.toUpper().toLatin1()) << 1
            << QStringList{} << 1 << false;
        QTest::newRow("empty body") << 0 << TestHttpServer::response("HTTP/1.1 200 OK", {}) << 1 << QStringList{}
                                    << 1 << false;
        QTest::newRow("error page worded otherwise")
            << 0 << TestHttpServer::response("HTTP/1.1 404 Not Found", "<h1>Nothing here</h1>") << 1
            << QStringList{} << 1 << false;
        QTest::newRow("banner") << 0 << TestHttpServer::response("HTTP/1.1 200 OK", "<img src=b.gif>") << 1
                                << QStringList{} << 1 << false;
        QTest::newRow("broken response") << 0 << QByteArray("HTTP/1.1 OK\r\n\r\n") << 0
                                         << QStringList{"Invalid HTTP response"} << 1 << true;
        // One request is expected although nothing comes back: the server has read it and stays
        // silent until the fetch's time-out ends the wait.
        QTest::newRow("server never answers") << 1 << QByteArray() << 0 << QStringList{"Connection Timed out"} << 1
                                              << true;
        QTest::newRow("probe refused") << 2 << QByteArray() << 0 << QStringList{} << 0 << true;
    }

    void againstALocalServer()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, reply);
        QFETCH(int, navigations);
        QFETCH(QStringList, messages);
        QFETCH(int, requests);
        QFETCH(bool, checkTimerAfter);

        TestHttpServer server([&](const QByteArray &) -> std::optional<QByteArray> {
            if (mode == 1)
                return std::nullopt;
            return reply;
        });
        QVERIFY(server.listen());
        OverrideBannerHostForTests(server.hostSetting());
        // Closed after its address has been taken, so that the host setting names a port whose
        // listener has just gone and the probe is refused.
        if (mode == 2)
            server.close();

        TForm1 form;
        // The real query, for a name the resolver answers from the hosts file.
        auto *local = qobject_cast<HostLocalAddress *>(form.TCP);
        QVERIFY(local);
        local->setHostName(QStringLiteral("localhost"));
        // The fetch's own time-out setting, shortened for the silent server.
        form.NMHTTP1->setTimeOut(500);
        auto *browser = new FakeBrowser(form.Panel1);
        form.WebBrowser1 = browser;
        form.SpeedButton1Click();

        form.Contador_TempoTimer();

        QCOMPARE(server.requests().size(), requests);
        for (const QByteArray &request : server.requests())
            QVERIFY(request.startsWith("GET /banners/banner.html HTTP/1.0\r\n"));
        QCOMPARE(form.NMFinger1->Connected(), mode != 2);
        QCOMPARE(m_messages, messages);
        QCOMPARE(browser->addresses.size(), navigations);
        if (navigations)
            QCOMPARE(browser->addresses.first(), server.hostSetting() + QStringLiteral("/banners/banner.html"));
        QCOMPARE(form.Contador_Tempo->Enabled(), checkTimerAfter);
        QCOMPARE(form.desce->Enabled(), navigations > 0);
        // The probe's connection (and, for the silent server, the fetch's) reached it.
        QCOMPARE(server.connectionCount(), mode == 2 ? 0 : 1 + requests);
    }

    // The probe's connection stays open from one check to the next: the second check's
    // connect fails as already connected, and the check still goes on to the fetch.
    void probeConnectionCarriesOver()
    {
        TestHttpServer server([](const QByteArray &) {
            return TestHttpServer::response("HTTP/1.1 404 Not Found", NotFoundPage.toLatin1());
        });
        QVERIFY(server.listen());
        OverrideBannerHostForTests(server.hostSetting());
        TForm1 form;
        qobject_cast<HostLocalAddress *>(form.TCP)->setHostName(QStringLiteral("localhost"));
        form.SpeedButton1Click();
        form.Contador_TempoTimer();
        form.Contador_TempoTimer();
        QCOMPARE(server.requests().size(), 2);
        // The second Connect() opens nothing new; a probe that reconnected would make this 4.
        QCOMPARE(server.connectionCount(), 3); // one probe, two fetches
        QVERIFY(form.Contador_Tempo->Enabled());
        // The probe's error on the second tick must not reach the user as a message.
        QVERIFY(m_messages.isEmpty());
    }

private:
    std::unique_ptr<TApplication> m_app;
    QStringList m_messages;
};

QTEST_MAIN(TestBannerCheck)
#include "test_banner_check.moc"
