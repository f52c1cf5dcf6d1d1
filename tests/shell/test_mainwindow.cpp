/*
 * Creates the real forms in a Program, operates them from inside the running loop and checks
 * widgets, files and log lines. A message handler copies the "lumora.shell" category into
 * g_shellLog, so the order of start-up and shutdown can be compared as text. The form pointers,
 * TempMoviePath and ModeChanged are globals that outlive a Program, so a test sets those it
 * depends on, and init clears the log and the path.
 */
#include "displayguard.h"
#include "form1.h"
#include "form2.h"
#include "form6.h"
#include "moviearchive.h"
#include "tapplication.h"
#include "tfcarregando.h"
#include "tlabel.h"
#include "tshockwaveflash.h"
#include "tzovimage.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <set>

// The program's own windows: what the main window's creation does, how its commands end or
// minimise the program, and what shutdown does.
namespace {

QStringList g_shellLog;
// Set in initTestCase before the first message can arrive; captureShellLog calls it without a
// check.
QtMessageHandler g_previousHandler = nullptr;

void captureShellLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The category pointer can be null, so it is tested before it is compared.
    if (context.category && QLatin1String(context.category) == QLatin1String("lumora.shell"))
        g_shellLog << message;
    // Every message is passed on, captured or not, so the test's normal output stays complete.
    g_previousHandler(type, context, message);
}

// Builds the window set as the program does.
struct Program
{
    TApplication app;
    Program()
    {
        app.Initialize();
        app.setTitle(QStringLiteral("Lumora"));
        // Form1 comes first as the main window. This order is what the creation list checks and,
        // reversed, what ShutdownLog expects.
        app.CreateForm(Form1);
        app.CreateForm(Form6);
        app.CreateForm(Form2);
        app.CreateForm(Fcarregando);
    }

    // Runs the loop with `during` as its first event; fails instead of hanging.
    void runWith(const std::function<void()> &during)
    {
        QTimer::singleShot(0, during);
        // The timer's context object: leaving this function cancels the timer, which otherwise
        // could call into a Program that no longer exists.
        QObject scope;
        QTimer::singleShot(5000, &scope, [this] {
            // An additional line, so that tests comparing the whole log fail when the time runs
            // out.
            g_shellLog << QStringLiteral("no end request");
            app.Terminate();
        });
        app.Run();
    }
};

// True when every byte was accepted. The file is closed on return, so the tests can look at it at
// once.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The display line comes after "destroying TForm1" because that form's destruction writes it.
// Deleting the movie file is left out, as its line contains a path that varies.
const QStringList ShutdownLog = {
    "message loop ended",
    "destroying TFcarregando (hidden)",
    "destroying TForm2 (hidden)",
    "destroying TForm6 (hidden)",
    "destroying TForm1 (hidden)",
    "FormDestroy: restoring the display mode",
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { g_previousHandler = qInstallMessageHandler(captureShellLog); }

    void init()
    {
        g_shellLog.clear();
        // A path left from an earlier test would otherwise be deleted and logged by the next
        // shutdown.
        TempMoviePath.clear();
    }

    void creationRegistersTheCursorGivesItToTheTenAndHidesTheStage()
    {
        ModeChanged = true; // FormCreate must put it back to false
        Program program;
        QVERIFY(Screen->Cursors.contains(1));
        QCOMPARE(Screen->Cursors[1].shape(), Qt::BitmapCursor);
        QVERIFY(!ModeChanged);
        QVERIFY(Form1->ShockwaveFlash1->isHidden());

        // Sets, because the order in which findChildren returns widgets does not matter here.
        const std::set<QWidget *> ten = {Form1->ZovImage5, Form1->ZovImage6, Form1->ZovImage1, Form1->ZovImage2,
                                         Form1->ZovImage3, Form1->ZovImage4, Form1->Label5,   Form1->Image3,
                                         Form1->TreeView1, Form1->TreeView2};
        std::set<QWidget *> withCursor;
        // A widget without the property yields 0, so it is not counted.
        for (QWidget *w : Form1->findChildren<QWidget *>())
            if (w->property("cursorNumber").toInt() == 1)
                withCursor.insert(w);
        // Equality works both ways: none of the ten may lack the number and no other child may
        // have it.
        QVERIFY(withCursor == ten);
        // The number alone is not enough; the widget must really carry the bitmap cursor.
        for (QWidget *w : ten)
            QCOMPARE(w->cursor().shape(), Qt::BitmapCursor);
        // The casts give three different form classes one common type for the list.
        for (TForm *other : {static_cast<TForm *>(Form6), static_cast<TForm *>(Form2),
                             static_cast<TForm *>(Fcarregando)})
            QVERIFY(other->findChildren<QWidget *>().isEmpty()
                    || std::none_of(other->findChildren<QWidget *>().cbegin(), other->findChildren<QWidget *>().cend(),
                                    [](QWidget *w) { return w->property("cursorNumber").toInt() == 1; }));
        // Other start-up messages are filtered out, leaving the order of creation.
        QStringList created;
        for (const QString &line : std::as_const(g_shellLog))
            if (line.startsWith(QLatin1String("created")))
                created << line;
        QCOMPARE(created, QStringList({"created TForm1", "created TForm6", "created TForm2", "created TFcarregando"}));
    }

    void commandsThatEndTheProgram_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("exit button") << "exit";
        QTest::newRow("close button") << "close";
        QTest::newRow("closing the main window") << "window";
    }

    void commandsThatEndTheProgram()
    {
        QFETCH(QString, command);
        QTemporaryDir dir;
        // Set by hand in place of a menu command, so that shutdown has a file to delete.
        TempMoviePath = dir.filePath("lmr.ext");
        QVERIFY(writeFile(TempMoviePath, "movie"));
        Program program;
        // Start-up lines are dropped; the comparison begins with "message loop running".
        g_shellLog.clear();
        program.runWith([&] {
            if (command == "exit")
                QTest::mouseClick(Form1->ZovImage4, Qt::LeftButton);
            else if (command == "close")
                QTest::mouseClick(Form1->ZovImage6, Qt::LeftButton);
            else
                Form1->close();
            // Written right after the command returns: all three ways, even close(), must merely
            // request the end and leave the main window shown.
            g_shellLog << QStringLiteral("after command: main %1").arg(Form1->isVisible() ? "shown" : "hidden");
        });
        QCOMPARE(g_shellLog, QStringList({"message loop running", "end request", "after command: main shown"}) + ShutdownLog
                                 + QStringList{QStringLiteral("FormDestroy: deleting the temp movie file \"%1\"")
                                                   .arg(TempMoviePath)});
        QVERIFY(!QFile::exists(TempMoviePath));
    }

    void minimiseButtonMinimisesAndChangesNothingElse()
    {
        Program program;
        // Both flags start with the wrong answer, so the test fails if the lambda never runs.
        bool minimised = false;
        bool terminated = true;
        program.runWith([&] {
            QTest::mouseClick(Form1->ZovImage5, Qt::LeftButton);
            minimised = Form1->isMinimized();
            // Read before the test's own Terminate, which is there just to leave the loop.
            terminated = program.app.Terminated();
            program.app.Terminate();
        });
        QVERIFY(minimised);
        QVERIFY(!terminated);
    }

    void endingBeforeAnyMenuCommandDeletesNothing()
    {
        QTemporaryDir runtime;
        // Points the program at an empty directory, away from the user's real one.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        // Access for the owner alone; the next test shows that PrepareArchivePaths refuses a
        // directory open to others.
        QVERIFY(QDir().mkdir(runtime.filePath("lumora"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString leftOver = runtime.filePath("lumora/lmr.ext");
        QVERIFY(writeFile(leftOver, "from an earlier run"));
        {
            // The inner block ends this Program before the second one is built. No path was
            // prepared, so the old file must survive.
            Program program;
            program.runWith([&] { program.app.Terminate(); });
        }
        QVERIFY(QFile::exists(leftOver));
        {
            // The same run with one difference, the PrepareArchivePaths call, which makes shutdown
            // delete the file even though an earlier run left it.
            Program program;
            program.runWith([&] {
                QVERIFY(TForm1::PrepareArchivePaths()); // as a menu command does first
                program.app.Terminate();
            });
        }
        QVERIFY(!QFile::exists(leftOver));
        // Later tests must not inherit a directory that is removed when this function returns.
        qunsetenv("XDG_RUNTIME_DIR");
    }

    void archiveErrorsReachTheDefaultErrorHandler()
    {
        QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        QVERIFY(QDir().mkdir(runtime.filePath("lumora")));
        QFile::setPermissions(runtime.filePath("lumora"), QFile::Permissions(0x7777)); // open to all
        Program program;
        QStringList shown;
        // Collects the messages in place of the default display, so the test can read them.
        program.app.exceptionHandler = [&shown](const QString &message) { shown << message; };
        QVERIFY(!TForm1::PrepareArchivePaths());
        // The archive does not exist. The failure must come back as false with a message, not as
        // an exception reaching the caller.
        QVERIFY(!TForm1::ExtractMovie(runtime.filePath("none.dat"), runtime.filePath("none1.dat"), "2100.swf",
                                      runtime.filePath("t")));
        // One message per failed call, in call order.
        QCOMPARE(shown, QStringList({QStringLiteral("Unsafe temporary directory %1: other users have access to it")
                                         .arg(runtime.filePath("lumora")),
                                     QStringLiteral("Cannot open file %1").arg(runtime.filePath("none.dat"))}));
        qunsetenv("XDG_RUNTIME_DIR");
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
