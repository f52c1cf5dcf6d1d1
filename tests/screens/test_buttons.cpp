// The picture buttons: when they hear of the pointer and of the mouse buttons, and which picture
// each event shows.
#include "screenfixture.h"

#include "timage.h"
#include "tlabel.h"
#include "tpanel.h"
#include "tzovimage.h"

#include <QScreen>

using namespace fixture;

namespace {

// Three buttons on a window: A and B side by side, C disabled; every event they raise is logged
// as "<name>:<event>".
class Bench final
{
public:
    // Declared as a value and made the parent of the three buttons, so the buttons are deleted
    // with it and the raw pointers below own nothing.
    QWidget window;
    TZovImage *a;
    TZovImage *b;
    TZovImage *c;
    // Entries stay in the order the signals arrive. The test joins the list with spaces and
    // compares the whole text, so a wrong order or a repeated event fails a row just as a missing
    // one does.
    QStringList log;

    // Each button is 60 pixels square with a 40 pixel gap to the next, so a move between two of
    // them is a clear leave and enter. The point (350, 150) lies outside all three and serves as
    // the empty place.
    Bench()
    {
        window.resize(400, 200);
        a = make(QStringLiteral("A"), 20, 20);
        b = make(QStringLiteral("B"), 120, 20);
        c = make(QStringLiteral("C"), 220, 20);
        // Only C is disabled. It still has its signals connected, so the log can show which events
        // a disabled button raises and which it does not.
        c->setEnabled(false);
        window.show();
        // The mouse events are sent to the native window handle, which exists only once the window
        // has been shown.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Settle();
    }

    // Gives null for a name that is no button. The step "move out" relies on this to reach the
    // empty part of the window.
    QWidget *named(const QString &name)
    {
        if (name == QLatin1String("A"))
            return a;
        if (name == QLatin1String("B"))
            return b;
        if (name == QLatin1String("C"))
            return c;
        return nullptr;
    }

private:
    // Creates one button and connects its five signals to the log. The lambdas capture by value,
    // so each holds its own copy of the name after this call has returned.
    TZovImage *make(const QString &name, int left, int top)
    {
        auto *button = new TZovImage(&window);
        button->setGeometry(left, top, 60, 60);
        // Inverse of buttonOf() below: a button that is neither left nor right is logged as "M".
        auto letter = [](Qt::MouseButton button) {
            return button == Qt::LeftButton ? QStringLiteral("L")
                   : button == Qt::RightButton ? QStringLiteral("R") : QStringLiteral("M");
        };
        QObject::connect(button, &TZovImage::OnMouseEnter, &window, [=, this] { log << name + ":enter"; });
        QObject::connect(button, &TZovImage::OnMouseLeave, &window, [=, this] { log << name + ":leave"; });
        QObject::connect(button, &TZovImage::OnMouseDown, &window,
                         [=, this](Qt::MouseButton pressed) { log << name + ":down" + letter(pressed); });
        QObject::connect(button, &TZovImage::OnMouseUp, &window,
                         [=, this](Qt::MouseButton released) { log << name + ":up" + letter(released); });
        // With the mouse-up logged by its own signal, a proper left click reads "A:click
        // A:click-done A:upL". An up raised from within the click would land between or before the
        // two click entries.
        QObject::connect(button, &TZovImage::OnClick, &window, [=, this] {
            // The handler's end is logged too: the mouse-up must come after it.
            log << name + ":click";
            log << name + ":click-done";
        });
        return button;
    }
};

// A letter other than L or R means the middle button, so a mistyped letter in a row is not
// reported as an error.
Qt::MouseButton buttonOf(QChar letter)
{
    return letter == u'L' ? Qt::LeftButton : letter == u'R' ? Qt::RightButton : Qt::MiddleButton;
}

} // namespace

// The first test works on a Bench of bare buttons; the others work on the real main window and
// open and close it themselves, since the class has no init() or cleanup(). A function ending in
// _data supplies the rows for the test of the same name, which then runs once for each row.
class TestButtons : public QObject
{
    Q_OBJECT
private slots:
    void pointerAndButtons_data();
    void pointerAndButtons();
    void skinsFollowTheBindingTable_data();
    void skinsFollowTheBindingTable();
    void pressedPictureIsOnScreenBeforeRelease();
    void pressedPictureStaysWhileTheCommandRuns();
    void afterAClickTheButtonRestsUntilThePointerComesBack();
    void buttonsStartWithTheirNormalPicture();

private:
    // Shared by the tests, but each open() builds a new main window in a new directory, so nothing
    // is carried over from one test to the next.
    MainScreen m_screen;
};

// Each step: "move X" (X a button, or "out" for the empty window), "press L|R|M", "release L|R|M"
// and "dclick L" at the pointer's place.
void TestButtons::pointerAndButtons_data()
{
    // Steps are separated by a semicolon and a space, expected events by one space; both
    // separators must be exact because the text is split and compared literally.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("events");

    QTest::newRow("enter and leave") << "move A; move B; move out" << "A:enter A:leave B:enter B:leave";
    QTest::newRow("a disabled control hears the pointer") << "move C; move out" << "C:enter C:leave";
    QTest::newRow("a disabled control hears no button") << "move C; press L; release L; press R; release R"
                                                          << "C:enter";
    QTest::newRow("left click: click, its handler, then up")
        << "move A; press L; release L" << "A:enter A:downL A:click A:click-done A:upL";
    // While the left button is held, A alone is told about the pointer: moving to B gives
    // "A:leave" and no "B:enter", going on to the empty part adds nothing, and coming back gives
    // "A:enter". The release is then over A, so it counts as a click.
    QTest::newRow("capture: only the capturing control hears the pointer")
        << "move A; press L; move B; move out; move A; release L"
        << "A:enter A:downL A:leave A:enter A:click A:click-done A:upL";
    QTest::newRow("release outside: up on the pressed control, no click")
        << "move A; press L; move B; release L" << "A:enter A:downL A:leave A:upL";
    QTest::newRow("right click: down and up, no click") << "move A; press R; release R" << "A:enter A:downR A:upR";
    QTest::newRow("middle click: down and up, no click") << "move A; press M; release M" << "A:enter A:downM A:upM";
    // The opposite of the left button: B hears the pointer while the right button is still down,
    // and the up goes to B although the press was on A.
    QTest::newRow("right button takes no capture; up where it is released")
        << "move A; press R; move B; release R" << "A:enter A:downR A:leave B:enter B:upR";
    QTest::newRow("right release over no button raises no up") << "move A; press R; move out; release R"
                                                               << "A:enter A:downR A:leave";
    // The double click arrives as two press and release pairs. The first gives down, click and up;
    // the second gives only down and up, so a command cannot run twice.
    QTest::newRow("double click: one click, two downs")
        << "move A; dclick L" << "A:enter A:downL A:click A:click-done A:upL A:downL A:upL";
}

void TestButtons::pointerAndButtons()
{
    QFETCH(QString, steps);
    QFETCH(QString, events);
    // A new bench for each row, so no pointer position or log entry is left from the row before.
    Bench bench;
    QWindow *window = bench.window.windowHandle();
    // The pointer is parked on no button first, so that the first "move A" is a true enter. The
    // log is cleared only after Settle(), which drops whatever the parking itself raised.
    QPoint at(350, 150); // empty part of the window
    QTest::mouseMove(window, at);
    Settle();
    bench.log.clear();
    for (const QString &step : steps.split(QStringLiteral("; "))) {
        // Splits a step at its space: "press L" gives the verb "press" and the argument "L".
        const QString verb = step.section(u' ', 0, 0);
        const QString what = step.section(u' ', 1, 1);
        if (verb == QLatin1String("move")) {
            QWidget *control = bench.named(what);
            // The buttons are direct children of the window, so their geometry is already in
            // window coordinates: A at (20, 20) with size 60 gives the centre (49, 49). The point
            // is kept, because later presses and releases happen there.
            at = control ? control->geometry().center() : QPoint(350, 150);
            QTest::mouseMove(window, at);
        } else if (verb == QLatin1String("press")) {
            QTest::mousePress(window, buttonOf(what.at(0)), {}, at);
        } else if (verb == QLatin1String("release")) {
            QTest::mouseRelease(window, buttonOf(what.at(0)), {}, at);
        } else if (verb == QLatin1String("dclick")) {
            QTest::mouseDClick(window, buttonOf(what.at(0)), {}, at);
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
        // Enter and leave are worked out only when the event queue is empty, so each step must be
        // settled before the next one is sent.
        Settle();
    }
    QCOMPARE(bench.log.join(u' '), events);
    // Whatever the row did, the capture must be given up at the end; one left behind would keep
    // other controls from hearing the pointer.
    QCOMPARE(TGraphicControl::CaptureControl(), nullptr);
}

// The seven buttons of the main window: the list each one uses and whether it has a pressed
// picture. Right-button presses show the skins without running any command.
void TestButtons::skinsFollowTheBindingTable_data()
{
    // Picture numbers are 0 for hover, 1 for normal and 2 for pressed. The last two buttons have
    // lists of two pictures, so pressing them is expected to show picture 1, the normal one.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("pressedPicture");

    QTest::newRow("Image3") << "Image3" << "botaoaulas" << 2;
    QTest::newRow("ZovImage1") << "ZovImage1" << "exerciciosResolvidos" << 2;
    QTest::newRow("ZovImage2") << "ZovImage2" << "BotaoExer" << 2;
    QTest::newRow("ZovImage3") << "ZovImage3" << "botaoajuda" << 2;
    QTest::newRow("ZovImage4") << "ZovImage4" << "botaosaida" << 2;
    QTest::newRow("ZovImage5") << "ZovImage5" << "botaominimizar" << 1;
    QTest::newRow("ZovImage6") << "ZovImage6" << "botaoFechar" << 1;
}

namespace {
TZovImage *buttonNamed(const QString &name)
{
    // Built anew on each call, because every open() creates another Form1 and a static map would
    // keep pointers to the deleted one.
    const QMap<QString, TZovImage *> buttons = {
        {QStringLiteral("Image3"), Form1->Image3},       {QStringLiteral("ZovImage1"), Form1->ZovImage1},
        {QStringLiteral("ZovImage2"), Form1->ZovImage2}, {QStringLiteral("ZovImage3"), Form1->ZovImage3},
        {QStringLiteral("ZovImage4"), Form1->ZovImage4}, {QStringLiteral("ZovImage5"), Form1->ZovImage5},
        {QStringLiteral("ZovImage6"), Form1->ZovImage6},
    };
    return buttons.value(name);
}

// The name must be one of the keys, since the looked-up pointer is dereferenced unchecked. The
// list belongs to Form1, so the reference is good only until the screen is closed.
const TImageList &listNamed(const QString &name)
{
    const QMap<QString, const TImageList *> lists = {
        {QStringLiteral("botaoaulas"), &Form1->botaoaulas},
        {QStringLiteral("exerciciosResolvidos"), &Form1->exerciciosResolvidos},
        {QStringLiteral("BotaoExer"), &Form1->BotaoExer},
        {QStringLiteral("botaoajuda"), &Form1->botaoajuda},
        {QStringLiteral("botaosaida"), &Form1->botaosaida},
        {QStringLiteral("botaominimizar"), &Form1->botaominimizar},
        {QStringLiteral("botaoFechar"), &Form1->botaoFechar},
    };
    return *lists.value(name);
}

// Which picture of the list the button shows, -1 for none of them.
int shownPicture(const TZovImage *button, const TImageList &list)
{
    // Both sides are brought to one pixel format, so that size and colours decide the comparison
    // and not the way the pixels are stored.
    const QImage shown = button->Picture().convertToFormat(QImage::Format_RGB32);
    // The first match wins, so two equal pictures would both be reported under the lower number.
    for (int i = 0; i < list.Count(); ++i) {
        if (shown == list.picture(i).convertToFormat(QImage::Format_RGB32))
            return i;
    }
    return -1;
}

// What the screen shows where the button is, as a picture of the list, -1 for none.
int pictureOnScreen(const TZovImage *button, const TImageList &list)
{
    // The grab below takes coordinates relative to Form1's window, so the button's corner is
    // mapped to it whatever parents lie between.
    const QPoint origin = button->mapTo(Form1, QPoint(0, 0));
    // Reads the painted pixels and not the button's property, so a picture that was set but not
    // yet drawn is told apart from one the user can see.
    const QImage screen = QGuiApplication::primaryScreen()
                              ->grabWindow(Form1->winId(), origin.x(), origin.y(), button->width(), button->height())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
    for (int i = 0; i < list.Count(); ++i) {
        if (screen == list.picture(i).convertToFormat(QImage::Format_RGB32))
            return i;
    }
    return -1;
}
} // namespace

void TestButtons::skinsFollowTheBindingTable()
{
    QFETCH(QString, button);
    QFETCH(QString, list);
    QFETCH(int, pressedPicture);
    m_screen.open();
    TZovImage *control = buttonNamed(button);
    const TImageList &pictures = listNamed(list);
    // The placeholder lists must tell their pictures apart for this test to mean anything.
    QVERIFY(pictures.picture(0) != pictures.picture(1));
    // Pictures of different sizes never compare equal, so the picture checks below need the button
    // to be exactly as large as its list's pictures.
    QCOMPARE(control->size(), pictures.size());

    // open() leaves the pointer on the white band, so the button starts without hover.
    QCOMPARE(shownPicture(control, pictures), 1);
    MoveTo(control);
    QCOMPARE(shownPicture(control, pictures), 0);
    Press(control, Qt::RightButton, control->rect().center());
    QCOMPARE(shownPicture(control, pictures), pressedPicture);
    Release(control, Qt::RightButton, control->rect().center());
    // The up shows the normal picture even though the pointer is still on the button. The hover
    // picture needs a leave and a new enter, which the next two moves provide.
    QCOMPARE(shownPicture(control, pictures), 1);
    MoveTo(Form1->Image1, QPoint(400, 30));
    QCOMPARE(shownPicture(control, pictures), 1);
    MoveTo(control);
    QCOMPARE(shownPicture(control, pictures), 0);
    // A left press dragged off: the leave shows the normal picture, coming back the hover one;
    // the release outside runs no command.
    Press(control, Qt::LeftButton, control->rect().center());
    QCOMPARE(shownPicture(control, pictures), pressedPicture);
    MoveTo(Form1->Image1, QPoint(400, 30));
    QCOMPARE(shownPicture(control, pictures), 1);
    MoveTo(control);
    QCOMPARE(shownPicture(control, pictures), 0);
    MoveTo(Form1->Image1, QPoint(400, 30));
    // Image1 only supplies the position here. The button still holds the capture from the left
    // press, so it is the one that hears this release.
    Release(Form1->Image1, Qt::LeftButton, QPoint(400, 30));
    QCOMPARE(shownPicture(control, pictures), 1);
    // The directory holds no movie archive, so running the ZovImage2 command by accident would
    // have put an error in this list.
    QVERIFY(m_screen.errors.isEmpty());
    m_screen.close();
}

void TestButtons::pressedPictureIsOnScreenBeforeRelease()
{
    m_screen.open();
    MoveTo(Form1->Image3);
    QCOMPARE(pictureOnScreen(Form1->Image3, Form1->botaoaulas), 0);
    Press(Form1->Image3, Qt::LeftButton, Form1->Image3->rect().center());
    // Checked between press and release: the pressed picture has to be painted during the press,
    // not merely set and drawn later together with the normal one.
    QCOMPARE(pictureOnScreen(Form1->Image3, Form1->botaoaulas), 2);
    Release(Form1->Image3, Qt::LeftButton, Form1->Image3->rect().center());
    QCOMPARE(pictureOnScreen(Form1->Image3, Form1->botaoaulas), 1);
    m_screen.close();
}

void TestButtons::pressedPictureStaysWhileTheCommandRuns()
{
    m_screen.open();
    QList<int> duringCommand;
    // The handler records the picture set on the button and the picture on the screen. It captures
    // a local by reference, which holds because close() deletes Form1, and the connection with it,
    // before the function ends.
    QObject::connect(Form1->Image3, &TZovImage::OnClick, Form1, [&] {
        duringCommand << shownPicture(Form1->Image3, Form1->botaoaulas)
                      << pictureOnScreen(Form1->Image3, Form1->botaoaulas);
    });
    ClickOn(Form1->Image3);
    // Both values are 2 because the click is raised before the mouse-up, and it is the mouse-up
    // that puts the normal picture back.
    QCOMPARE(duringCommand, (QList<int>{2, 2}));
    QCOMPARE(Form1->Label1->Caption(), QStringLiteral("Aulas")); // the command did run
    m_screen.close();
}

void TestButtons::afterAClickTheButtonRestsUntilThePointerComesBack()
{
    m_screen.open();
    int clicks = 0;
    QObject::connect(Form1->ZovImage1, &TZovImage::OnClick, Form1, [&] { ++clicks; });
    ClickOn(Form1->ZovImage1);
    QCOMPARE(clicks, 1);
    // Still under the pointer, yet normal: the hover picture comes back only with a new enter.
    QCOMPARE(shownPicture(Form1->ZovImage1, Form1->exerciciosResolvidos), 1);
    // A move inside the button raises no new enter, so the picture has to stay normal.
    MoveTo(Form1->ZovImage1, QPoint(5, 5));
    QCOMPARE(shownPicture(Form1->ZovImage1, Form1->exerciciosResolvidos), 1);
    MoveTo(Form1->Image1, QPoint(400, 30));
    MoveTo(Form1->ZovImage1);
    QCOMPARE(shownPicture(Form1->ZovImage1, Form1->exerciciosResolvidos), 0);

    // A double click runs the command once.
    QTest::mouseDClick(Form1->window()->windowHandle(), Qt::LeftButton, {}, WindowPoint(Form1->ZovImage1, QPoint(20, 20)));
    Settle();
    // One click from before plus one from the double click; a second click from its second press
    // would make this 3.
    QCOMPARE(clicks, 2);
    QCOMPARE(shownPicture(Form1->ZovImage1, Form1->exerciciosResolvidos), 1);
    m_screen.close();
}

void TestButtons::buttonsStartWithTheirNormalPicture()
{
    m_screen.open();
    const QList<QPair<TZovImage *, const TImageList *>> buttons = {
        {Form1->Image3, &Form1->botaoaulas},       {Form1->ZovImage1, &Form1->exerciciosResolvidos},
        {Form1->ZovImage2, &Form1->BotaoExer},     {Form1->ZovImage3, &Form1->botaoajuda},
        {Form1->ZovImage4, &Form1->botaosaida},    {Form1->ZovImage5, &Form1->botaominimizar},
        {Form1->ZovImage6, &Form1->botaoFechar},
    };
    // The pointer rests on none of the seven, so each must show picture 1 both as its property and
    // on the screen.
    for (const auto &[button, list] : buttons) {
        QCOMPARE(shownPicture(button, *list), 1);
        QCOMPARE(pictureOnScreen(button, *list), 1);
    }
    // These two lists have no picture 2, which is why the binding table expects 1 for their press.
    QCOMPARE(Form1->botaominimizar.Count(), 2);
    QCOMPARE(Form1->botaoFechar.Count(), 2);
    m_screen.close();
}

LUMORA_SCREENS_TEST_MAIN(TestButtons)
#include "test_buttons.moc"
