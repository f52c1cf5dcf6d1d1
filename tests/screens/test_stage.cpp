// The stage's steps and the loading splash: the splash is on the screen and fully drawn before
// the extraction starts, and goes once the movie is on the stage or the error has been shown.
#include "screenfixture.h"

#include "embeddedassets.h"

#include <QScreen>

using namespace fixture;

namespace {

// What the screen shows of the splash window right now, without letting the event loop run.
QImage splashOnScreen()
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(Fcarregando->winId(), 0, 0, Fcarregando->width(), Fcarregando->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

bool splashPictureShown()
{
    const QImage picture = EmbeddedPicture(QStringLiteral("Fcarregando.Image1")).convertToFormat(QImage::Format_RGB32);
    const QImage shown = splashOnScreen();
    return !picture.isNull() && shown.size() == QSize(200, 88) && shown.copy(0, 0, 200, 87) == picture;
}

} // namespace

class TestStage : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_screen.open(); }
    void cleanup() { m_screen.close(); }

    void splashIsCentredAndDrawnWhenTheStepReturns();
    void splashIsOnTheScreenDuringTheExtraction_data();
    void splashIsOnTheScreenDuringTheExtraction();
    void idleStep();

private:
    MainScreen m_screen;
};

void TestStage::splashIsCentredAndDrawnWhenTheStepReturns()
{
    QVERIFY(!Fcarregando->isVisible());
    const QImage picture = EmbeddedPicture(QStringLiteral("Fcarregando.Image1"));
    QCOMPARE(picture.size(), QSize(200, 87));
    Form1->ShowLoadingSplash();
    // No event has been handled since: what is on the screen was drawn by the step itself.
    QVERIFY(Fcarregando->isVisible());
    QCOMPARE(Fcarregando->size(), QSize(200, 88));
    QCOMPARE(Fcarregando->frameGeometry().center(), QGuiApplication::primaryScreen()->geometry().center());
    QVERIFY(splashPictureShown());
    // The row under the picture is the window's own colour.
    QCOMPARE(QColor(splashOnScreen().pixel(100, 87)), Fcarregando->Color());
    Form1->HideLoadingSplash();
    QVERIFY(!Fcarregando->isVisible());
}

// The moment the error is shown is after the extraction has run: the splash must be fully on the
// screen then, and gone once the error box has closed.
void TestStage::splashIsOnTheScreenDuringTheExtraction_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("Exercícios Propostos") << "propostos";
    QTest::newRow("a lesson") << "lesson";
}

void TestStage::splashIsOnTheScreenDuringTheExtraction()
{
    QFETCH(QString, road);
    // An index without the wanted movie, so the extraction runs through it and fails.
    WriteArchive(m_screen.dir, {{"other.swf", TinyMovie(1, 2, 3)}});
    if (road == QLatin1String("lesson")) {
        ClickOn(Form1->Image3);
        QVERIFY(MainScreen::WaitForPanelInPlace());
    }
    QList<bool> whileShowingError;
    m_screen.onError = [&](const QString &) {
        whileShowingError << Fcarregando->isVisible() << splashPictureShown();
    };
    if (road == QLatin1String("lesson")) {
        const QRect row = Form1->TreeView1->visualItemRect(Form1->TreeView1->NodeAt(0));
        ClickOn(Form1->TreeView1->viewport(), QPoint(row.left() + 8, row.center().y()));
        const QRect child = Form1->TreeView1->visualItemRect(Form1->TreeView1->NodeAt(1));
        ClickOn(Form1->TreeView1->viewport(), QPoint(child.left() + 8, child.center().y()));
    } else {
        ClickOn(Form1->ZovImage2);
    }
    QCOMPARE(m_screen.errors.size(), 1);
    QCOMPARE(whileShowingError, (QList<bool>{true, true}));
    QVERIFY(!Fcarregando->isVisible());
}

void TestStage::idleStep()
{
    Form1->ShockwaveFlash2->Stop();
    Form1->ShockwaveFlash2->setVisible(false);
    Form1->ShockwaveFlash1->setVisible(true);
    for (TLabel *label : {Form1->Label2, Form1->Label3, Form1->Label4})
        label->setCaption(QStringLiteral("path"));
    Form1->ShowIdleAnimation();
    QVERIFY(!Form1->ShockwaveFlash2->isHidden());
    QVERIFY(Form1->ShockwaveFlash2->IsPlaying());
    QVERIFY(Form1->ShockwaveFlash1->isHidden());
    QCOMPARE(Form1->ShockwaveFlash1->Movie(), QStringLiteral(" "));
    for (TLabel *label : {Form1->Label2, Form1->Label3, Form1->Label4})
        QCOMPARE(label->Caption(), QString());
}

LUMORA_SCREENS_TEST_MAIN(TestStage)
#include "test_stage.moc"
