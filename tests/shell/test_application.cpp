/*
 * Runs a TApplication through its life and compares what happened, as text in g_log, with an exact
 * list. createAll makes the four forms, whose FormCreate and FormDestroy append lines; runWith
 * then queues a lambda and enters the loop. The lists are compared while the TApplication is still
 * in scope, so Run must have destroyed the forms before it returns. The log and the creation hook
 * are globals shared by the tests, so init resets them.
 */
#include "endrequestsignals.h"
#include "tapplication.h"
#include "tform.h"

#include <QTest>
#include <QTimer>

#include <csignal>
#include <functional>

// The application object's window set, message loop, end request and shutdown, seen through
// four small forms that log what happens to them.
namespace {

QStringList g_log;
std::function<void(int)> g_onCreate;

template <int N>
class TestForm;
template <int N>
TestForm<N> *g_form = nullptr;

template <int N>
class TestForm final : public TForm
{
public:
    // The child is parented to the form, so FormDestroy can tell whether the controls still exist
    // when it is called.
    TestForm() { m_child = new QWidget(this); }

protected:
    void FormCreate() override
    {
        // "reachable" requires the form's global pointer to be set before FormCreate runs, so code
        // called from a creation handler can already use it.
        g_log << QStringLiteral("create %1 %2").arg(N).arg(g_form<N> == this ? "reachable" : "unset");
        if (g_onCreate)
            g_onCreate(N);
    }
    void FormDestroy() override
    {
        // Records the state at the moment of the call: the expected lines need the form hidden
        // first and its child still attached.
        g_log << QStringLiteral("destroy %1 %2 %3")
                     .arg(N)
                     .arg(isVisible() ? "visible" : "hidden")
                     .arg(m_child && m_child->parent() == this ? "controls" : "gone");
    }

private:
    QWidget *m_child = nullptr;
};

// Creation order reversed, 4 down to 1.
const QStringList ShutdownLog = {"destroy 4 hidden controls", "destroy 3 hidden controls",
                                 "destroy 2 hidden controls", "destroy 1 hidden controls"};

// The order matters: form 1 comes first and is expected to become the main form.
void createAll(TApplication &app)
{
    app.Initialize();
    app.setTitle(QStringLiteral("Lumora"));
    app.CreateForm(g_form<1>);
    app.CreateForm(g_form<2>);
    app.CreateForm(g_form<3>);
    app.CreateForm(g_form<4>);
}

// Runs the loop with `during` as its first event; a request that never comes fails the test
// instead of hanging it.
void runWith(TApplication &app, const std::function<void()> &during)
{
    // A zero timer waits for an event loop, so the lambda cannot run before Run starts.
    QTimer::singleShot(0, during);
    // A local timer: it goes away when runWith returns and cannot fire into a later test.
    QTimer fallback;
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, [&app] {
        // This extra line makes the exact list comparison fail after Terminate has released the
        // loop.
        g_log << QStringLiteral("no end request");
        app.Terminate();
    });
    fallback.start(5000);
    app.Run();
}

} // namespace

class TestApplication : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        g_log.clear();
        // The hook may hold a reference to the previous test's application, which is gone by now.
        g_onCreate = nullptr;
    }

    void formsAreCreatedHiddenInOrderEachReachableFromItsCreation()
    {
        TApplication app;
        createAll(app);
        QCOMPARE(g_log, QStringList({"create 1 reachable", "create 2 reachable", "create 3 reachable",
                                     "create 4 reachable"}));
        QCOMPARE(app.MainForm(), g_form<1>);
        QCOMPARE(app.Title(), QStringLiteral("Lumora"));
        QVERIFY(!g_form<1>->isVisible() && !g_form<2>->isVisible() && !g_form<3>->isVisible()
                && !g_form<4>->isVisible());
    }

    void loopShowsTheMainFormAndShutdownGoesLastCreatedFirst()
    {
        TApplication app;
        createAll(app);
        // Drops the four creation lines so that the comparison starts at the loop.
        g_log.clear();
        runWith(app, [&app] {
            g_log << QStringLiteral("main %1, others %2")
                         .arg(g_form<1>->isVisible() ? "shown" : "hidden")
                         .arg(g_form<2>->isVisible() || g_form<3>->isVisible() || g_form<4>->isVisible()
                                  ? "shown"
                                  : "hidden");
            app.Terminate();
        });
        QCOMPARE(g_log, QStringList{"main shown, others hidden"} + ShutdownLog);
    }

    void endRequestOnlyPostsTheHandlerRunsToItsEnd()
    {
        TApplication app;
        createAll(app);
        g_log.clear();
        runWith(app, [&app] {
            app.Terminate();
            QVERIFY(app.Terminated());
            // Still inside the handler: nothing has been torn down yet.
            g_log << QStringLiteral("handler end, main %1").arg(g_form<1>->isVisible() ? "shown" : "hidden");
        });
        QCOMPARE(g_log, QStringList{"handler end, main shown"} + ShutdownLog);
    }

    void endRequestInsideANestedModalLoop()
    {
        TApplication app;
        createAll(app);
        g_log.clear();
        runWith(app, [&app] {
            // Queued before ShowModal blocks, so it fires inside the modal form's nested loop.
            // "after modal" in the expected list proves that the request also makes ShowModal
            // return.
            QTimer::singleShot(0, [&app] {
                g_log << QStringLiteral("modal %1").arg(g_form<3>->isModal() ? "open" : "closed");
                app.Terminate();
                g_log << QStringLiteral("request made");
            });
            g_form<3>->ShowModal();
            g_log << QStringLiteral("after modal");
        });
        QCOMPARE(g_log, QStringList({"modal open", "request made", "after modal"}) + ShutdownLog);
    }

    void endRequestDuringCreationStillCreatesAllThenEnds()
    {
        // As the display guard's refusal does: the request comes from inside the main form's
        // creation, start-up goes on, and the loop ends before anything is shown.
        TApplication app;
        // The request comes before the loop exists, so it has to be remembered until Run is
        // called.
        g_onCreate = [&app](int n) {
            if (n == 1) {
                app.Terminate();
                g_log << QStringLiteral("creation 1 goes on");
            }
        };
        createAll(app);
        QObject scope; // the event dies with the test if it never runs
        // Its text is absent from the expected list: Run must return without delivering even an
        // event that is already queued.
        QTimer::singleShot(0, &scope, [] { g_log << QStringLiteral("an event ran"); });
        app.Run();
        QCOMPARE(g_log, QStringList({"create 1 reachable", "creation 1 goes on", "create 2 reachable",
                                     "create 3 reachable", "create 4 reachable"})
                            + ShutdownLog);
    }

    void minimizeTakesEveryShownWindowOffTheScreen()
    {
        TApplication app;
        createAll(app);
        g_log.clear();
        runWith(app, [&app] {
            app.Minimize();
            // Form 4 was not shown in this run, so "hidden" means that Minimize did not bring it
            // up.
            g_log << QStringLiteral("main %1, splash %2")
                         .arg(g_form<1>->isMinimized() ? "minimised" : "normal")
                         .arg(g_form<4>->isVisible() ? "shown" : "hidden");
            g_form<1>->showNormal();
            g_log << QStringLiteral("restored %1").arg(g_form<1>->isMinimized() ? "no" : "yes");
            app.Terminate();
        });
        QCOMPARE(g_log, QStringList({"main minimised, splash hidden", "restored yes"}) + ShutdownLog);
    }

    void signalsAreEndRequests_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void signalsAreEndRequests()
    {
        QFETCH(int, signal);
        TApplication app;
        createAll(app);
        // Must come before raise, since the default action of these three signals is to end the
        // process.
        InstallEndRequestSignals();
        g_log.clear();
        // raise returns after the signal has been handled, so "handler end" ahead of the shutdown
        // lines shows that the signal leaves the running handler undisturbed.
        runWith(app, [signal] {
            ::raise(signal);
            g_log << QStringLiteral("handler end");
        });
        QCOMPARE(g_log, QStringList{"handler end"} + ShutdownLog);
    }
};

// Creates the Qt application object once for the whole run, while each test makes its own
// TApplication inside it.
QTEST_MAIN(TestApplication)
#include "test_application.moc"
