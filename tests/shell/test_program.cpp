/*
 * Starts the built program as a child process, waits until its log says that the loop is running,
 * sends it a signal and requires exit code 0. The log read from standard error is then reduced to
 * the shell lines and compared as a whole, so a missing, extra or misplaced step fails the test.
 * It runs once for each signal.
 */
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// The program itself, as a desktop session or a terminal ends it: start-up in order, then a
// signal, then the whole ordered shutdown and a normal exit.
class TestProgram : public QObject
{
    Q_OBJECT
private slots:
    void signalEndsTheProgramThroughTheNormalShutdown_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void signalEndsTheProgramThroughTheNormalShutdown()
    {
        QFETCH(int, signal);
        QTemporaryDir workdir;
        QProcess lumora;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No display is needed with this platform plugin.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Turns on the category's debug messages, which the test depends on for timing as well as
        // for the comparison.
        env.insert("QT_LOGGING_RULES", "lumora.shell.debug=true");
        // Keeps the program's temporary files inside a directory that the test removes.
        env.insert("XDG_RUNTIME_DIR", workdir.path());
        lumora.setProcessEnvironment(env);
        lumora.setWorkingDirectory(workdir.path());
        lumora.setProcessChannelMode(QProcess::SeparateChannels);
        lumora.start(QStringLiteral(LUMORA_PROGRAM), {});
        QVERIFY(lumora.waitForStarted());
        QString log;
        // The condition is evaluated again on each try, and every try appends what has arrived.
        // Nothing read is lost, and a line split between two reads is still found. Signalling
        // before this line appears could hit the program during start-up.
        QTRY_VERIFY_WITH_TIMEOUT((log += QString::fromLocal8Bit(lumora.readAllStandardError()))
                                     .contains("message loop running"),
                                 20000);
        QCOMPARE(::kill(pid_t(lumora.processId()), signal), 0);
        QVERIFY(lumora.waitForFinished(20000));
        // Fetches the shutdown lines written since the last read.
        log += QString::fromLocal8Bit(lumora.readAllStandardError());
        // A process killed by the signal itself would report CrashExit here.
        QCOMPARE(lumora.exitStatus(), QProcess::NormalExit);
        QCOMPARE(lumora.exitCode(), 0);

        QStringList shell;
        static const QRegularExpression prefix(QStringLiteral("^lumora\\.shell: "));
        // A copy of each line, because remove changes it. Lines without the prefix, such as
        // messages from Qt itself, are ignored.
        for (QString line : log.split('\n'))
            if (line.contains(prefix))
                shell << line.remove(prefix);
        const QStringList expected = {"title \"Lumora\"",
                                      "created TForm1",
                                      "FormCreate: cursor registered, stage hidden, checking the display",
                                      "created TForm6",
                                      "created TForm2",
                                      "created TFcarregando",
                                      "message loop running",
                                      "end request",
                                      "message loop ended",
                                      "destroying TFcarregando (hidden)",
                                      "destroying TForm2 (hidden)",
                                      "destroying TForm6 (hidden)",
                                      "destroying TForm1 (hidden)",
                                      "FormDestroy: restoring the display mode",
                                      "FormDestroy: deleting the temp movie file \"\""};
        QCOMPARE(shell, expected);
    }
};

// This side needs no windows, so a core application is enough to run the process and its timeouts.
QTEST_GUILESS_MAIN(TestProgram)
#include "test_program.moc"
