// Typing into a movie's input fields through the Flash control: real key events and input
// method events on the widget, focus by the mouse and by Tab, the clipboard, the key codes.

#include "flashkeys.h"
#include "tshockwaveflash.h"

// moc needs none of the engine's headers.
#ifndef Q_MOC_RUN
#include "format/writer.h"
#include "moviebuilder.h"
#include "player/player.h"
#include "script/clip.h"
#include "script/engine.h"
#include "text/utf.h"
#endif

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QTest>

namespace {

using namespace testmovie;

// Position and size are in pixels and are stored in twips, 20 to a pixel. The corners go in as x
// range, then y range: field 2 at (10, 10), 200x24, becomes x 200 to 4200 and y 200 to 680. The
// variable name is also the key by which field() and textOf() find the field.
Tag editText(uint16_t id, int x, int y, int w, int h, const std::string &variable, bool multiline = false,
             std::optional<std::string> text = std::nullopt)
{
    DefineEditText d;
    d.characterId = id;
    d.bounds = Rect{Twips{x * 20}, Twips{(x + w) * 20}, Twips{y * 20}, Twips{(y + h) * 20}};
    d.border = true;
    d.multiline = multiline;
    d.wordWrap = multiline;
    // Refers to the font by id, so a movie that uses this field has to define font 1 before it.
    d.fontId = 1;
    d.fontHeight = Twips{12 * 20};
    d.textColor = Rgba{0, 0, 0, 255};
    d.variableName = variable;
    d.initialText = text;
    return tag(TagCode::DefineEditText, d);
}

// A 300x200 stage with a device font and two input fields: "resposta" at (10, 10) 200x24 and
// "nome" at (10, 60) 200x60, multi-line.
QByteArray fieldMovie()
{
    DefineFont2 font;
    font.fontId = 1;
    font.fontName = "_sans";
    // Definitions come before the placements that use them. The second argument of place() is the
    // character id, so 2 and 3 here are the two fields. The stop action keeps the movie on this
    // frame, so nothing but the tests changes the fields.
    std::vector<Tag> tags{background(Rgba{255, 255, 255, 255}), tag(TagCode::DefineFont2, font),
                          editText(2, 10, 10, 200, 24, "resposta"), editText(3, 10, 60, 200, 60, "nome", true),
                          place(1, 2), place(2, 3), stopAction(), showFrame()};
    const auto bytes = swf::writeMovie(movie(std::move(tags), 300, 200, 12));
    if (!bytes)
        qFatal("cannot write the test movie: %s", bytes.error().c_str());
    // QByteArray copies the bytes, so the result outlives the local buffer.
    return QByteArray(reinterpret_cast<const char *>(bytes->data()), qsizetype(bytes->size()));
}

// Builds one ActionPush record. Each string becomes a type byte 0, its bytes and a closing zero,
// and the header is 0x96 with the payload length in two bytes, low byte first. For {"!"} the
// payload is 00 21 00 and the record 96 03 00 00 21 00. The length field holds 16 bits, so the
// payload must stay below 65536 bytes, and a string must not contain a zero byte.
std::vector<uint8_t> pushStrings(std::initializer_list<std::string> strings)
{
    std::vector<uint8_t> payload;
    for (const std::string &s : strings) {
        payload.push_back(0);
        payload.insert(payload.end(), s.begin(), s.end());
        payload.push_back(0);
    }
    std::vector<uint8_t> out{0x96, uint8_t(payload.size() & 0xFF), uint8_t(payload.size() >> 8)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// A version 6 movie, two frames that loop: an input field bound to "resposta" and a frame
// script that reads it: eco = resposta + "!".
QByteArray echoMovie()
{
    DefineFont2 font;
    font.fontId = 1;
    font.fontName = "_sans";
    // The name "eco" is pushed first and waits at the bottom of the stack for SetVariable.
    // GetVariable replaces "resposta" by its value, and StringAdd joins that with "!". With "50 "
    // in the field the stack goes from eco, "50 " to eco, "50 !".
    std::vector<uint8_t> script = pushStrings({"eco", "resposta"});
    script.push_back(0x1C); // GetVariable
    const std::vector<uint8_t> bang = pushStrings({"!"});
    script.insert(script.end(), bang.begin(), bang.end());
    script.push_back(0x21); // StringAdd
    script.push_back(0x1D); // SetVariable
    script.push_back(0x00);
    // There is no stop action here: the movie has to keep looping so that the script in the second
    // frame runs again after the test has typed.
    std::vector<Tag> tags{background(Rgba{255, 255, 255, 255}), tag(TagCode::DefineFont2, font),
                          editText(2, 10, 10, 200, 24, "resposta"), place(1, 2), showFrame(), actions(script),
                          showFrame()};
    Movie m = movie(std::move(tags), 300, 200, 30);
    // From version 6 on, strings in a movie are UTF-8, which the accented letters in the test
    // depend on.
    m.header.version = 6;
    const auto bytes = swf::writeMovie(m);
    if (!bytes)
        qFatal("cannot write the test movie: %s", bytes.error().c_str());
    return QByteArray(reinterpret_cast<const char *>(bytes->data()), qsizetype(bytes->size()));
}

// Needs a running script engine, so callers check flash.engine() first. A value that is not a
// string gives a marker text instead of failing, which lets a polling comparison go on until the
// script has set the variable.
QString rootVariable(TShockwaveFlash &flash, const char *name)
{
    swf::script::Engine &engine = *flash.engine();
    const swf::script::Value v = engine.rootClip()->get(engine, name);
    return v.isString() ? QString::fromStdString(v.asString()) : QStringLiteral("<not a string>");
}

// The mouse positions in the tests depend on this size: with ExactFit, one stage pixel covers two
// widget pixels in each direction.
FlashSettings settingsFor(const QByteArray &movie)
{
    FlashSettings s;
    s.scale = QStringLiteral("ExactFit");
    s.embedMovie = true;
    s.embeddedMovie = movie;
    s.size = QSize(600, 400); // the stage at twice its size
    return s;
}

// Returns the first field bound to the variable, or null when there is none. The pointer is
// borrowed from the player's object and must not be deleted.
swf::TextField *field(TShockwaveFlash &flash, const std::string &variable)
{
    for (const auto &place : flash.player()->textFields()) {
        if (place.object->text->variable() == variable)
            return place.object->text.get();
    }
    return nullptr;
}

// A missing field gives a marker rather than an empty string, so a comparison with QString()
// passes only for a field that exists and is empty.
QString textOf(TShockwaveFlash &flash, const std::string &variable)
{
    swf::TextField *f = field(flash, variable);
    return f ? QString::fromStdU16String(f->text()) : QStringLiteral("<no field>");
}

// Catches what the control lets through to its window.
class Window : public QWidget
{
public:
    QList<int> keys;

protected:
    // Qt offers a key press that a child widget ignores to its parent, so this list holds the keys
    // the control did not take. The base class is not called, and the event stops here.
    void keyPressEvent(QKeyEvent *e) override { keys.append(e->key()); }
};

} // namespace

// Each test that needs a control builds its own movie and window, so text and focus do not carry
// over from one to the next. The system clipboard is the exception, being shared with the whole
// desktop session.
class TestTyping : public QObject
{
    Q_OBJECT

private slots:
    void clickFocusesAndKeysType()
    {
        // The window is declared before the control so that it is destroyed after it. In the other
        // order the window would delete its child, which lives on the stack.
        Window window;
        TShockwaveFlash flash(settingsFor(fieldMovie()), &window);
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(flash.player());
        // Keys before any field has the keyboard go on to the window.
        QTest::keyClick(&flash, Qt::Key_A, Qt::NoModifier);
        QCOMPARE(window.keys, QList<int>{Qt::Key_A});
        QCOMPARE(textOf(flash, "resposta"), QString());

        // Into the first field (stage (50, 20) is widget (100, 40)).
        QTest::mouseClick(&flash, Qt::LeftButton, Qt::NoModifier, QPoint(100, 40));
        QVERIFY(flash.player()->focusedText() == field(flash, "resposta"));
        QTest::keyClicks(&flash, QStringLiteral("9,8 m"));
        QCOMPARE(textOf(flash, "resposta"), QStringLiteral("9,8 m"));
        // Two backspaces take "m" and the space from "9,8 m" and leave "9,8"; Home and Delete then
        // remove the "9" in front.
        QTest::keyClick(&flash, Qt::Key_Backspace);
        QTest::keyClick(&flash, Qt::Key_Backspace);
        QTest::keyClick(&flash, Qt::Key_Home);
        QTest::keyClick(&flash, Qt::Key_Delete);
        QCOMPARE(textOf(flash, "resposta"), QStringLiteral(",8"));

        // Accented letters: as keys of their own (ABNT2 ç), composed by a dead key (the key
        // event carries the letter), and committed by an input method.
        QTest::keyClick(&flash, Qt::Key_End);
        // These events are built by hand because the key and its text have to be chosen
        // separately, as with Key_A carrying ã below. sendEvent delivers at once and takes no
        // ownership, so events on the stack are fine.
        QKeyEvent cedilla(QEvent::KeyPress, Qt::Key_Ccedilla, Qt::NoModifier, QStringLiteral("\u00e7"));
        QCoreApplication::sendEvent(&flash, &cedilla);
        // A dead key carries no text, so it must add nothing to the field. The four letters
        // expected after ",8" come from the cedilla, the composed key and the two characters
        // committed together.
        QKeyEvent deadTilde(QEvent::KeyPress, Qt::Key_Dead_Tilde, Qt::NoModifier, QString());
        QCoreApplication::sendEvent(&flash, &deadTilde);
        QKeyEvent composed(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("\u00e3"));
        QCoreApplication::sendEvent(&flash, &composed);
        QInputMethodEvent im;
        im.setCommitString(QStringLiteral("\u00e9\u00f4"));
        QCoreApplication::sendEvent(&flash, &im);
        QCOMPARE(textOf(flash, "resposta"), QStringLiteral(",8\u00e7\u00e3\u00e9\u00f4"));
        // Without this attribute Qt does not deliver a real input method's events to the widget;
        // the event sent above by hand would not reveal that.
        QVERIFY(flash.testAttribute(Qt::WA_InputMethodEnabled));

        // Enter does nothing in a single-line field; Esc still reaches the window.
        QTest::keyClick(&flash, Qt::Key_Return);
        QCOMPARE(textOf(flash, "resposta"), QStringLiteral(",8\u00e7\u00e3\u00e9\u00f4"));
        // The list still holds the A from the start of the test, so it is emptied to make the next
        // comparison see Esc alone.
        window.keys.clear();
        QTest::keyClick(&flash, Qt::Key_Escape);
        QCOMPARE(window.keys, QList<int>{Qt::Key_Escape});
    }

    void tabMovesThroughTheFieldsAndSelectsTheirText()
    {
        Window window;
        TShockwaveFlash flash(settingsFor(fieldMovie()), &window);
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Gives the widget Qt's focus without a click, so no text field has the keyboard when the
        // first Tab arrives.
        flash.setFocus();
        QTest::keyClick(&flash, Qt::Key_Tab);
        QVERIFY(flash.player()->focusedText() == field(flash, "resposta"));
        QTest::keyClicks(&flash, QStringLiteral("um"));
        QTest::keyClick(&flash, Qt::Key_Tab);
        QVERIFY(flash.player()->focusedText() == field(flash, "nome"));
        QTest::keyClicks(&flash, QStringLiteral("linha"));
        // In a multi-line field Enter inserts a carriage return, not a line feed, which is why the
        // expected text has \r.
        QTest::keyClick(&flash, Qt::Key_Return);
        QTest::keyClicks(&flash, QStringLiteral("outra"));
        QCOMPARE(textOf(flash, "nome"), QStringLiteral("linha\routra"));
        // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still
        // set.
        QTest::keyClick(&flash, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(flash.player()->focusedText() == field(flash, "resposta"));
        // Tabbing in selects the whole text: typing replaces it.
        QTest::keyClicks(&flash, QStringLiteral("dois"));
        QCOMPARE(textOf(flash, "resposta"), QStringLiteral("dois"));
        // Tab normally moves Qt's focus to another widget. Here it has to stay inside the control
        // and move between the movie's fields.
        QVERIFY(flash.hasFocus());
    }

    void selectionAndTheClipboard()
    {
        Window window;
        TShockwaveFlash flash(settingsFor(fieldMovie()), &window);
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(&flash, Qt::LeftButton, Qt::NoModifier, QPoint(100, 40));
        QTest::keyClicks(&flash, QStringLiteral("peso 50 N"));
        // The caret starts after the ninth character of "peso 50 N". Two steps left with Shift
        // select " N", and Ctrl+Shift+Left extends the selection by a word to the start of "50".
        QTest::keyClick(&flash, Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(&flash, Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(&flash, Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier);
        QCOMPARE(QString::fromStdU16String(flash.player()->selectedText()), QStringLiteral("50 N"));
        QTest::keyClick(&flash, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("50 N"));
        QTest::keyClick(&flash, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(textOf(flash, "resposta"), QStringLiteral("peso "));
        QTest::keyClick(&flash, Qt::Key_Home);
        // Pasted at the start of "peso ", the line feed turns into a space: "o segundo " and then
        // "peso ".
        QGuiApplication::clipboard()->setText(QStringLiteral("o\nsegundo "));
        QTest::keyClick(&flash, Qt::Key_V, Qt::ControlModifier);
        // A single-line field takes pasted lines as one.
        QCOMPARE(textOf(flash, "resposta"), QStringLiteral("o segundo peso "));
        QTest::keyClick(&flash, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&flash, Qt::Key_Delete);
        QCOMPARE(textOf(flash, "resposta"), QString());
        // Dragging the mouse over the text selects it.
        QTest::keyClicks(&flash, QStringLiteral("abcdefghij"));
        // The drag starts at stage (12, 20), just inside the left edge of the field at x 10, and
        // ends at stage (200, 20), beyond the tenth letter but still inside the field, so the
        // selection covers the whole text.
        QTest::mousePress(&flash, Qt::LeftButton, Qt::NoModifier, QPoint(24, 40));
        QTest::mouseMove(&flash, QPoint(400, 40));
        QTest::mouseRelease(&flash, Qt::LeftButton, Qt::NoModifier, QPoint(400, 40));
        QCOMPARE(QString::fromStdU16String(flash.player()->selectedText()), QStringLiteral("abcdefghij"));
        // A press outside every field takes the keyboard from them.
        QTest::mouseClick(&flash, Qt::LeftButton, Qt::NoModifier, QPoint(500, 380));
        QVERIFY(!flash.player()->focusedText());
    }

    void theCaretBlinksAndShows()
    {
        TShockwaveFlash flash(settingsFor(fieldMovie()));
        flash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&flash));
        QTest::mouseClick(&flash, Qt::LeftButton, Qt::NoModifier, QPoint(100, 40));
        QTest::keyClicks(&flash, QStringLiteral("x"));
        swf::TextField *f = field(flash, "resposta");
        QVERIFY(f->caretVisible());
        // The test waits for a full blink, off and on again, so that the first grab comes at the
        // beginning of a visible phase and not near its end.
        QTRY_VERIFY_WITH_TIMEOUT(!f->caretVisible(), 1500);
        QTRY_VERIFY_WITH_TIMEOUT(f->caretVisible(), 1500);
        // The caret is drawn: a dark column right of the x, inside the field.
        const QImage shown = flash.grab().toImage();
        QTRY_VERIFY_WITH_TIMEOUT(!f->caretVisible(), 1500);
        QCoreApplication::processEvents();
        const QImage hidden = flash.grab().toImage();
        // Whole images are compared. That works because the movie is stopped, and the blinking
        // caret is what changes between the two grabs.
        QVERIFY(shown != hidden);
    }

    void aScriptReadsWhatIsTypedAndTheFieldShowsTheVariable()
    {
        TShockwaveFlash flash(settingsFor(echoMovie()));
        flash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&flash));
        QVERIFY(flash.engine());
        QTest::mouseClick(&flash, Qt::LeftButton, Qt::NoModifier, QPoint(100, 40));
        QTest::keyClicks(&flash, QStringLiteral("50 "));
        QKeyEvent cedilla(QEvent::KeyPress, Qt::Key_Ccedilla, Qt::NoModifier, QStringLiteral("\u00e7"));
        QCoreApplication::sendEvent(&flash, &cedilla);
        QInputMethodEvent im;
        im.setCommitString(QStringLiteral("\u00e3"));
        QCoreApplication::sendEvent(&flash, &im);
        // Typing sets the variable at once; the frame script reads it as the movie plays.
        QCOMPARE(rootVariable(flash, "resposta"), QStringLiteral("50 \u00e7\u00e3"));
        // Unlike the field's variable, eco changes only when playback reaches the script's frame,
        // so the comparison is repeated for up to three seconds.
        QTRY_COMPARE_WITH_TIMEOUT(rootVariable(flash, "eco"), QStringLiteral("50 \u00e7\u00e3!"), 3000);
        // A script's value shows in the field after the frame.
        swf::script::Engine &engine = *flash.engine();
        engine.rootClip()->set(engine, "resposta", swf::script::Value(std::string("9,8")));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(flash, "resposta"), QStringLiteral("9,8"), 3000);
    }

    // The code follows the physical key and the ascii value follows the text. The rows "a" and "A"
    // share scan code 38 and code 65, but give 97 and 65 as ascii.
    void keyCodesAsTheOriginalPlayerGivesThem_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("scanCode");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("ascii");
        QTest::newRow("a") << int(Qt::Key_A) << 0 << "a" << 38 << 65 << 97;
        QTest::newRow("A") << int(Qt::Key_A) << int(Qt::ShiftModifier) << "A" << 38 << 65 << 65;
        QTest::newRow("5") << int(Qt::Key_5) << 0 << "5" << 14 << 53 << 53;
        // Same Qt key and text as the row above; the keypad modifier and scan code 84 are what
        // turn code 53 into 101.
        QTest::newRow("keypad 5") << int(Qt::Key_5) << int(Qt::KeypadModifier) << "5" << 84 << 101 << 53;
        QTest::newRow("space") << int(Qt::Key_Space) << 0 << " " << 65 << 32 << 32;
        QTest::newRow("enter") << int(Qt::Key_Return) << 0 << "\r" << 36 << 13 << 13;
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << 0 << "\b" << 22 << 8 << 8;
        QTest::newRow("tab") << int(Qt::Key_Tab) << 0 << "\t" << 23 << 9 << 9;
        QTest::newRow("escape") << int(Qt::Key_Escape) << 0 << "\x1b" << 9 << 27 << 27;
        // The event has no text, yet ascii 127 is expected, so this value cannot come from the
        // text. The arrow and Home rows, also without text, expect 0.
        QTest::newRow("delete") << int(Qt::Key_Delete) << 0 << "" << 119 << 46 << 127;
        QTest::newRow("left") << int(Qt::Key_Left) << 0 << "" << 113 << 37 << 0;
        QTest::newRow("home") << int(Qt::Key_Home) << 0 << "" << 110 << 36 << 0;
        QTest::newRow("shift") << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << "" << 50 << 16 << 0;
        QTest::newRow("F1") << int(Qt::Key_F1) << 0 << "" << 67 << 112 << 0;
        // ABNT2: ç has its own key; the acute and tilde are dead keys.
        QTest::newRow("abnt2 ç") << int(Qt::Key_Ccedilla) << 0 << "\u00e7" << 47 << 186 << 231;
        QTest::newRow("abnt2 dead acute") << int(Qt::Key_Dead_Acute) << 0 << "" << 34 << 219 << 0;
        QTest::newRow("abnt2 dead tilde") << int(Qt::Key_Dead_Tilde) << 0 << "" << 48 << 222 << 0;
        QTest::newRow("abnt2 ã") << int(Qt::Key_A) << 0 << "\u00e3" << 38 << 65 << 227;
        QTest::newRow("abnt2 é") << int(Qt::Key_E) << 0 << "\u00e9" << 26 << 69 << 233;
        QTest::newRow("abnt2 ô") << int(Qt::Key_O) << int(Qt::ShiftModifier) << "\u00d4" << 32 << 79 << 212;
        QTest::newRow("abnt2 ;") << int(Qt::Key_Semicolon) << 0 << ";" << 61 << 191 << 59;
        QTest::newRow("abnt2 /") << int(Qt::Key_Slash) << 0 << "/" << 97 << 193 << 47;
        // US international: the apostrophe key is the dead acute; ' then c gives ç.
        QTest::newRow("us-intl dead acute") << int(Qt::Key_Dead_Acute) << 0 << "" << 48 << 222 << 0;
        QTest::newRow("us-intl ç") << int(Qt::Key_C) << 0 << "\u00e7" << 54 << 67 << 231;
        QTest::newRow("us-intl dead grave") << int(Qt::Key_Dead_Grave) << 0 << "" << 49 << 192 << 0;
        // The semicolon gives 186 here and 191 on ABNT2, again because it sits on another physical
        // key: scan code 47, where ABNT2 has its ç.
        QTest::newRow("us ;") << int(Qt::Key_Semicolon) << 0 << ";" << 47 << 186 << 59;
        // Synthetic events without a scan code: by the key's name, on ABNT2.
        QTest::newRow("no scan ç") << int(Qt::Key_Ccedilla) << 0 << "\u00e7" << 0 << 186 << 231;
        QTest::newRow("no scan dead tilde") << int(Qt::Key_Dead_Tilde) << 0 << "" << 0 << 222 << 0;
        // With no scan code an accented letter falls back to the code of its base letter, 65 for
        // A, while ascii keeps the accented character, 195.
        QTest::newRow("no scan Ã") << int(Qt::Key_Atilde) << 0 << "\u00c3" << 0 << 65 << 195;
    }

    void keyCodesAsTheOriginalPlayerGivesThem()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(int, scanCode);
        QFETCH(int, code);
        QFETCH(int, ascii);
        // The mapping is a plain function of these four values, so no control, movie or focus is
        // involved.
        const FlashKey k = flashKeyFor(key, Qt::KeyboardModifiers(modifiers), text, quint32(scanCode));
        QCOMPARE(k.code, code);
        QCOMPARE(k.ascii, ascii);
    }
};

QTEST_MAIN(TestTyping)
#include "test_typing.moc"
