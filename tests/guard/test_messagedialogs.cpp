/*
 * Runs the real message boxes behind ShowMessage and MessageDlgOkCancel and checks their look,
 * their answers and the hooks that replace them. A dialog call blocks in its own modal loop, so a
 * test arms onNextDialog first and calls the dialog second. The poll timer then finds the box from
 * inside that loop, and the test's callback notes what it needs and ends the box through reply().
 * Callbacks write to locals of the test by reference, and the checks on those locals run after the
 * dialog call has returned.
 */
#include "messagedialogs.h"
#include "tapplication.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {
enum class Reply { Return, Escape, ClickOk, ClickCancel, CloseWindow };

// Waits (up to a few seconds) for the next modal message box and hands it to `act`.
void onNextDialog(const std::function<void(QMessageBox *)> &act)
{
    // The clock and the timer live on the heap because this function returns before the first
    // tick. The tick that finds a box, or gives up, frees both.
    auto *clock = new QElapsedTimer;
    clock->start();
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, clock, act] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // After 5000 ms without a visible box the polling ends and, with no box at all, `act` is
        // not called, so the caller's "shown" flag stays false and its check fails.
        if ((!box || !box->isVisible()) && clock->elapsed() < 5000)
            return;
        // Stopped before `act` runs: an event loop inside `act` could otherwise tick again and
        // read the deleted clock. The timer is inside its own signal here, hence deleteLater() and
        // not delete.
        poll->stop();
        poll->deleteLater();
        delete clock;
        if (box)
            act(box);
    });
    poll->start();
}

void reply(QMessageBox *box, Reply how)
{
    switch (how) {
    case Reply::Return:
        QTest::keyClick(box, Qt::Key_Return);
        break;
    // With a single OK button Qt treats that button as the escape button, so Esc ends a plain
    // message as well as a question.
    case Reply::Escape:
        QTest::keyClick(box, Qt::Key_Escape);
        break;
    case Reply::ClickOk:
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        break;
    // Needs a box with a Cancel button, because button() returns null for one the box lacks.
    // message_data() therefore has no such row.
    case Reply::ClickCancel:
        QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
        break;
    case Reply::CloseWindow:
        box->close();
        break;
    }
}

// A copy of the box's properties, taken while it is up, because the checks run after the dialog
// call has ended and the box may be gone.
struct Look
{
    bool seen = false;
    QMessageBox::Icon icon = QMessageBox::Information;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    // The two button pointers are for comparing with each other or with null; they must not be
    // dereferenced once the dialog has closed.
    QAbstractButton *defaultButton = nullptr;
    QAbstractButton *okButton = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
    QPoint centre;
};

Look lookAt(QMessageBox *box)
{
    Look look;
    look.seen = true;
    look.icon = box->icon();
    look.title = box->windowTitle();
    look.text = box->text();
    look.buttons = box->standardButtons();
    look.defaultButton = box->defaultButton();
    look.okButton = box->button(QMessageBox::Ok);
    look.modality = box->windowModality();
    // The frame is measured, not the client area, so a title bar counts towards the centring.
    look.centre = box->frameGeometry().center();
    return look;
}
} // namespace

// Lets QTest carry a Reply in a data column. The macro specialises a Qt template, so it stands
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Reply)

class TestMessageDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Owned by the test object through the parent, so no cleanup slot deletes it. The title
        // set next is what kind() expects on the dialogs.
        m_app = new TApplication(this);
        m_app->setTitle(QStringLiteral("Lumora"));
    }

    // Both dialogs are of the custom kind: no icon, the application's title, modal, centred on
    // the screen, the platform's standard buttons.
    void kind_data()
    {
        QTest::addColumn<bool>("question");
        QTest::addColumn<QString>("text");
        QTest::newRow("message") << false << QString::fromUtf8("Seu monitor nao suporta a resolucao minima !");
        QTest::newRow("question")
            << true << QString::fromUtf8("A resolução do seu monitor será alterada para 800x600. Continuar ?");
    }

    void kind()
    {
        QFETCH(bool, question);
        QFETCH(QString, text);

        Look look;
        onNextDialog([&](QMessageBox *box) {
            // The snapshot must come before the reply, which ends the box.
            look = lookAt(box);
            reply(box, Reply::Escape);
        });
        if (question)
            MessageDlgOkCancel(text);
        else
            ShowMessage(text);

        QVERIFY(look.seen);
        QCOMPARE(look.icon, QMessageBox::NoIcon);
        QCOMPARE(look.title, QStringLiteral("Lumora"));
        QCOMPARE(look.text, text);
        QCOMPARE(look.modality, Qt::ApplicationModal);
        if (question) {
            QCOMPARE(look.buttons, QMessageBox::Ok | QMessageBox::Cancel);
            QVERIFY(look.okButton);
            QCOMPARE(look.defaultButton, look.okButton);
        } else {
            // The explicit StandardButtons gives QCOMPARE the same type on both sides; a lone
            // QMessageBox::Ok is a plain enum value, whereas Ok | Cancel already yields the flags
            // type.
            QCOMPARE(look.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        }
        const QPoint screenCentre = QGuiApplication::primaryScreen()->geometry().center();
        // Leaves room for rounding in the integer halving: an offset of (2, 2) adds up to 4 and
        // passes, (3, 2) adds up to 5 and fails.
        QVERIFY2((look.centre - screenCentre).manhattanLength() <= 4,
                 qPrintable(QStringLiteral("dialog centre %1,%2").arg(look.centre.x()).arg(look.centre.y())));
    }

    // OK (the default, so Return too) lets the switch go ahead; Cancel, Esc and closing the
    // dialog decline it.
    void question_data()
    {
        QTest::addColumn<Reply>("how");
        QTest::addColumn<bool>("agreed");
        QTest::newRow("Return") << Reply::Return << true;
        QTest::newRow("click OK") << Reply::ClickOk << true;
        QTest::newRow("Esc") << Reply::Escape << false;
        QTest::newRow("click Cancel") << Reply::ClickCancel << false;
        QTest::newRow("close the dialog") << Reply::CloseWindow << false;
    }

    void question()
    {
        QFETCH(Reply, how);
        QFETCH(bool, agreed);
        bool shown = false;
        onNextDialog([&](QMessageBox *box) {
            shown = true;
            reply(box, how);
        });
        QCOMPARE(MessageDlgOkCancel(QStringLiteral("?")), agreed);
        QVERIFY(shown);
    }

    // A message leaves on each of its ways out.
    void message_data()
    {
        QTest::addColumn<Reply>("how");
        QTest::newRow("Return") << Reply::Return;
        QTest::newRow("Esc") << Reply::Escape;
        QTest::newRow("click OK") << Reply::ClickOk;
        QTest::newRow("close the dialog") << Reply::CloseWindow;
    }

    void message()
    {
        QFETCH(Reply, how);
        bool shown = false;
        onNextDialog([&](QMessageBox *box) {
            shown = true;
            reply(box, how);
        });
        ShowMessage(QStringLiteral("!"));
        QVERIFY(shown);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The hooks stand in for both dialogs, and clearing them brings the real ones back.
    void hooks()
    {
        QStringList shown;
        // Both hooks refer to the local list, so they must not stay installed after this test
        // returns.
        setMessageDialogHooks({[&](const QString &text) { shown << text; },
                               [&](const QString &text) {
                                   shown << text;
                                   return true;
                               }});
        ShowMessage(QStringLiteral("a"));
        QVERIFY(MessageDlgOkCancel(QStringLiteral("b")));
        QCOMPARE(shown, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        setMessageDialogHooks({});

        bool real = false;
        onNextDialog([&](QMessageBox *box) {
            real = true;
            // Cancel is chosen because the hook answered true: a false result can come from the
            // real dialog but not from a leftover hook.
            reply(box, Reply::ClickCancel);
        });
        QVERIFY(!MessageDlgOkCancel(QStringLiteral("c")));
        QVERIFY(real);
    }

private:
    TApplication *m_app = nullptr;
};

QTEST_MAIN(TestMessageDialogs)
#include "test_messagedialogs.moc"
