// The main window's layout: places and sizes, what lies on top of what, and how the labels,
// trees and Flash controls are set up.
#include "screenfixture.h"

#include <QFontInfo>
#include <QScreen>

using namespace fixture;

namespace {

// Built anew on each call, so the pointers are those of the Form1 that exists at that moment; a
// map kept between tests could hold widgets of an earlier window. A name that is not listed yields
// a null pointer from value(), which the callers check before using it.
QMap<QString, QWidget *> controlsByName()
{
    return {
        {QStringLiteral("Image1"), Form1->Image1},
        {QStringLiteral("Image3"), Form1->Image3},
        {QStringLiteral("ZovImage1"), Form1->ZovImage1},
        {QStringLiteral("ZovImage2"), Form1->ZovImage2},
        {QStringLiteral("ZovImage3"), Form1->ZovImage3},
        {QStringLiteral("ZovImage4"), Form1->ZovImage4},
        {QStringLiteral("ZovImage5"), Form1->ZovImage5},
        {QStringLiteral("ZovImage6"), Form1->ZovImage6},
        {QStringLiteral("Label2"), Form1->Label2},
        {QStringLiteral("Label4"), Form1->Label4},
        {QStringLiteral("Label3"), Form1->Label3},
        {QStringLiteral("Label5"), Form1->Label5},
        {QStringLiteral("ShockwaveFlash1"), Form1->ShockwaveFlash1},
        {QStringLiteral("Panel1"), Form1->Panel1},
        {QStringLiteral("Panel2"), Form1->Panel2},
        {QStringLiteral("ShockwaveFlash2"), Form1->ShockwaveFlash2},
        {QStringLiteral("Label1"), Form1->Label1},
        {QStringLiteral("Image4"), Form1->Image4},
        {QStringLiteral("TreeView1"), Form1->TreeView1},
        {QStringLiteral("TreeView2"), Form1->TreeView2},
    };
}

// The name of the control that owns `widget` (a tree's viewport belongs to its tree).
QString controlName(QWidget *widget)
{
    // The walk goes from the widget outwards, so the innermost listed control wins: a point on
    // Label1 gives "Label1", not the "Panel2" that holds it. A null widget, or Form1 itself, which
    // is not in the map, ends in "-".
    const auto controls = controlsByName();
    for (QWidget *at = widget; at; at = at->parentWidget()) {
        for (auto it = controls.cbegin(); it != controls.cend(); ++it) {
            if (it.value() == at)
                return it.key();
        }
    }
    return QStringLiteral("-");
}

// Pixels darker than mid-grey in a rectangle of the main window, as it is on the screen.
int darkPixelsOnScreen(const QRect &area)
{
    // Grabbing from the screen rather than rendering the widgets is what makes the count depend on
    // stacking: a covered label adds nothing. A grab that yields a null image has no pixels and
    // counts as 0.
    const QImage shown = QGuiApplication::primaryScreen()
                             ->grabWindow(Form1->winId(), area.x(), area.y(), area.width(), area.height())
                             .toImage();
    int dark = 0;
    // The bounds come from the grabbed image, not from the area, because on a scaled display the
    // image can have more pixels than the rectangle has units.
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            // qGray weighs the channels 11:16:5, so black gives 0, white 255 and pure red 255 * 11
            // / 32 = 87, which counts as dark too.
            if (qGray(shown.pixel(x, y)) < 128)
                ++dark;
        }
    }
    return dark;
}

} // namespace

class TestLayout : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init before each test function and each data row, and cleanup after it even
    // when it failed, so a row may move or hide controls without affecting the next one.
    void init() { m_screen.open(); }
    void cleanup() { m_screen.close(); }

    void placesAndSizes_data();
    void placesAndSizes();
    void stacking_data();
    void stacking();
    void pathLabelsHiddenUnderTheIdleAnimation();
    void labelsLook_data();
    void labelsLook();
    void creditsLabelIsSizedToItsText();
    void treesLook();
    void flashControlsAsStored();

private:
    MainScreen m_screen;
};

// Geometry is relative to the parent, so each row names the parent as well. Label5 has no row: its
// size follows from its text and is checked with a tolerance in creditsLabelIsSizedToItsText.
void TestLayout::placesAndSizes_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");

    const QString form = QStringLiteral("Form1");
    const QString panel = QStringLiteral("Panel2");
    QTest::newRow("Image1") << "Image1" << form << QRect(0, 0, 800, 600);
    QTest::newRow("Image3") << "Image3" << form << QRect(232, 500, 154, 87);
    QTest::newRow("ZovImage1") << "ZovImage1" << form << QRect(389, 500, 154, 87);
    QTest::newRow("ZovImage2") << "ZovImage2" << form << QRect(547, 499, 86, 87);
    QTest::newRow("ZovImage3") << "ZovImage3" << form << QRect(639, 502, 70, 85);
    QTest::newRow("ZovImage4") << "ZovImage4" << form << QRect(716, 497, 68, 90);
    QTest::newRow("ZovImage5") << "ZovImage5" << form << QRect(696, 18, 34, 35);
    QTest::newRow("ZovImage6") << "ZovImage6" << form << QRect(741, 18, 34, 35);
    QTest::newRow("Label2") << "Label2" << form << QRect(10, 497, 210, 31);
    QTest::newRow("Label4") << "Label4" << form << QRect(10, 561, 210, 27);
    QTest::newRow("Label3") << "Label3" << form << QRect(10, 529, 210, 31);
    QTest::newRow("ShockwaveFlash1") << "ShockwaveFlash1" << form << QRect(11, 82, 778, 408);
    // Both panels start outside the window: Panel1 ends at y = -66 + 66 = 0, just above it, and
    // Panel2 ends at x = -410 + 377 = -33, left of it.
    QTest::newRow("Panel1") << "Panel1" << form << QRect(200, -66, 499, 66);
    QTest::newRow("Panel2") << "Panel2" << form << QRect(-410, 82, 377, 408);
    // This rectangle covers all three path labels: it spans y 497 to 588, while Label2 starts at
    // 497 and Label4 ends at 587, with the same left edge and width.
    QTest::newRow("ShockwaveFlash2") << "ShockwaveFlash2" << form << QRect(10, 497, 210, 92);
    // From here on the coordinates are Panel2's. The parts fill it: the title's 40 plus
    // TreeView1's 368 make the height of 408, and Image4 runs from 367 to the panel's width of
    // 377. Both trees share one top left corner.
    QTest::newRow("Label1") << "Label1" << panel << QRect(0, 0, 367, 40);
    QTest::newRow("Image4") << "Image4" << panel << QRect(367, 0, 10, 408);
    QTest::newRow("TreeView1") << "TreeView1" << panel << QRect(0, 40, 366, 368);
    QTest::newRow("TreeView2") << "TreeView2" << panel << QRect(0, 40, 361, 225);
}

void TestLayout::placesAndSizes()
{
    QFETCH(QString, control);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QWidget *widget = controlsByName().value(control);
    QVERIFY(widget);
    // The casts give both branches one type; the conditional operator needs that, as the two
    // classes differ.
    QWidget *expectedParent = parent == QLatin1String("Form1") ? static_cast<QWidget *>(Form1)
                                                                : static_cast<QWidget *>(Form1->Panel2);
    // The parent is compared first, since the geometry means nothing against the wrong parent.
    QCOMPARE(widget->parentWidget(), expectedParent);
    QCOMPARE(widget->geometry(), geometry);
}

// What lies on top at a point of the window, for the visibility of the stage and the idle
// animation and the place of the topic panel.
void TestLayout::stacking_data()
{
    QTest::addColumn<bool>("stageShown");
    QTest::addColumn<bool>("idleShown");
    QTest::addColumn<int>("panelLeft");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QString>("onTop");

    // With the panel at -410 it lies outside the window and cannot cover any of the points; the
    // rows that use 10 bring it over the stage.
    QTest::newRow("idle animation over the upper path label") << false << true << -410 << QPoint(15, 500) << "ShockwaveFlash2";
    QTest::newRow("idle animation over the lower path label") << false << true << -410 << QPoint(200, 580) << "ShockwaveFlash2";
    QTest::newRow("path label once the animation hides") << false << false << -410 << QPoint(15, 500) << "Label2";
    QTest::newRow("middle path label") << false << false << -410 << QPoint(100, 540) << "Label3";
    QTest::newRow("lower path label") << false << false << -410 << QPoint(100, 570) << "Label4";
    QTest::newRow("hidden stage shows the background") << false << true << -410 << QPoint(500, 300) << "Image1";
    QTest::newRow("stage over the background") << true << true << -410 << QPoint(500, 300) << "ShockwaveFlash1";
    // At 10 the panel spans x 10 to 386 and y 82 to 489. The point (100, 300) is (90, 218) inside
    // it, below the 40 pixel title and so on the tree; (380, 300) is (370, 218), on the edge image
    // that starts at 367; x = 390 is already past the panel.
    QTest::newRow("panel over the stage") << true << true << 10 << QPoint(100, 300) << "TreeView1";
    QTest::newRow("panel title over the stage") << true << true << 10 << QPoint(100, 90) << "Label1";
    QTest::newRow("panel edge over the stage") << true << true << 10 << QPoint(380, 300) << "Image4";
    QTest::newRow("stage right of the panel") << true << true << 10 << QPoint(390, 300) << "ShockwaveFlash1";
    QTest::newRow("panel over the hidden stage") << false << true << 10 << QPoint(100, 300) << "TreeView1";
    QTest::newRow("button over the background") << false << true << -410 << QPoint(300, 540) << "Image3";
    QTest::newRow("credits label over the background") << false << true << -410 << QPoint(720, 62) << "Label5";
}

void TestLayout::stacking()
{
    QFETCH(bool, stageShown);
    QFETCH(bool, idleShown);
    QFETCH(int, panelLeft);
    QFETCH(QPoint, point);
    QFETCH(QString, onTop);
    Form1->ShockwaveFlash1->setVisible(stageShown);
    Form1->ShockwaveFlash2->setVisible(idleShown);
    // Only the left edge varies; 82 is the panel's designed top, which is also the stage's.
    Form1->Panel2->move(panelLeft, 82);
    // The trees are hidden when the window opens, as treesLook checks, and childAt skips hidden
    // widgets, so without this the panel itself would be found at the tree's points.
    Form1->TreeView1->setVisible(true);
    // childAt returns the deepest child at the point, which for a tree is its viewport;
    // controlName maps that back to the tree.
    QCOMPARE(controlName(Form1->childAt(point)), onTop);
}

void TestLayout::pathLabelsHiddenUnderTheIdleAnimation()
{
    const QRect box(10, 497, 210, 92);
    // All three labels get text, because a label with nothing to draw would give no dark pixels
    // whether it was covered or not.
    Form1->Label2->setCaption(QStringLiteral("Estática II"));
    Form1->Label3->setCaption(QStringLiteral("Princípio de Arquimedes"));
    Form1->Label4->setCaption(QStringLiteral("WWWW"));
    Settle();
    // Zero also requires that the idle animation's own area shows nothing darker than mid-grey.
    QCOMPARE(darkPixelsOnScreen(box), 0);
    Form1->ShockwaveFlash2->setVisible(false);
    Settle();
    // This is the control for the two zero counts: it proves that the captions are drawn and that
    // the grab sees them. The bound is kept low so that it does not depend on how exactly the
    // glyphs are rasterised.
    QVERIFY(darkPixelsOnScreen(box) > 100);
    // Hiding and showing again must leave the animation above the labels, not merely visible.
    Form1->ShockwaveFlash2->setVisible(true);
    Settle();
    QCOMPARE(darkPixelsOnScreen(box), 0);
}

void TestLayout::labelsLook_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("textColour");
    QTest::addColumn<QColor>("background"); // invalid: none
    // Alignment is held as a plain int, so the flags are converted both here and where they are
    // compared.
    QTest::addColumn<int>("alignment");
    QTest::addColumn<bool>("wordWrap");
    QTest::addColumn<QString>("caption");

    const int centredTop = int(Qt::AlignHCenter | Qt::AlignTop);
    QTest::newRow("Label1") << "Label1" << 24 << false << QColor(Qt::red) << QColor(Qt::white) << centredTop << false << "";
    QTest::newRow("Label2") << "Label2" << 11 << true << QColor(Qt::black) << QColor(Qt::white) << centredTop << true << "";
    QTest::newRow("Label3") << "Label3" << 11 << true << QColor(Qt::black) << QColor(Qt::white) << centredTop << true << "";
    QTest::newRow("Label4") << "Label4" << 11 << true << QColor(Qt::black) << QColor(Qt::white) << centredTop << true << "";
    // The default QColor is invalid and stands for a label that paints no background.
    QTest::newRow("Label5") << "Label5" << 13 << true << QColor(Qt::blue) << QColor() << int(Qt::AlignLeft | Qt::AlignTop)
                            << false << "Créditos";
}

void TestLayout::labelsLook()
{
    QFETCH(QString, label);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    QFETCH(QColor, textColour);
    QFETCH(QColor, background);
    QFETCH(int, alignment);
    QFETCH(bool, wordWrap);
    QFETCH(QString, caption);
    // The cast gives null both for an unknown name and for a control that is not a TLabel, so one
    // check covers both.
    auto *control = qobject_cast<TLabel *>(controlsByName().value(label));
    QVERIFY(control);
    // The stand-in for Arial must really be there, not a fallback.
    QCOMPARE(QFontInfo(control->font()).family(), QStringLiteral("Liberation Sans"));
    // pixelSize() is -1 for a font set in points, so this also checks that the size was set in
    // pixels.
    QCOMPARE(control->font().pixelSize(), pixelSize);
    QCOMPARE(control->font().bold(), bold);
    QCOMPARE(control->FontColor(), textColour);
    // A label counts as having no background either when its colour is invalid or when it is
    // transparent, whatever colour it then holds.
    QCOMPARE(control->Color().isValid() && !control->Transparent(), background.isValid());
    if (background.isValid())
        QCOMPARE(control->Color(), background);
    QCOMPARE(int(control->alignment()), alignment);
    QCOMPARE(control->wordWrap(), wordWrap);
    QCOMPARE(control->Caption(), caption);
}

void TestLayout::creditsLabelIsSizedToItsText()
{
    // Liberation Sans keeps Arial's widths, so the label keeps its designed place of 52 x 16
    // give or take a pixel or two of rounding.
    QVERIFY2(qAbs(Form1->Label5->width() - 52) <= 2, qPrintable(QString::number(Form1->Label5->width())));
    QVERIFY2(qAbs(Form1->Label5->height() - 16) <= 2, qPrintable(QString::number(Form1->Label5->height())));
    // The position is exact, unlike the size: any rounding of the text may only move the right and
    // bottom edges.
    QCOMPARE(Form1->Label5->pos(), QPoint(711, 56));
    // Nothing of its own behind the text: the white band of the background shows.
    const QImage band = Form1->Image1->Picture().copy(Form1->Label5->geometry());
    // repaint() draws at once instead of queuing a paint event, so the grab below does not need
    // the event loop.
    Form1->repaint();
    // The grab starts at the label's top left corner, checked just above, and only that first
    // pixel is compared. Both images are brought to the same format so that a differing depth or
    // alpha cannot make equal colours compare unequal.
    const QImage shown = QGuiApplication::primaryScreen()
                             ->grabWindow(Form1->winId(), 711, 56, 3, 3)
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.pixel(0, 0), band.convertToFormat(QImage::Format_RGB32).pixel(0, 0));
}

void TestLayout::treesLook()
{
    // Holds just what differs between the two trees or is worth stating per tree; the settings
    // they share are checked directly in the loop.
    struct Expected
    {
        TTreeView *tree;
        bool rowSelect;
        bool hideSelection;
        QColor background;
        QColor text;
    };
    const Expected trees[] = {
        {Form1->TreeView1, true, true, Qt::white, QColor(0x33, 0x99, 0xFF)},
        {Form1->TreeView2, false, false, Qt::white, QColor(0x00, 0x00, 0x80)},
    };
    // A failed check returns from the whole function, so a fault in TreeView1 leaves TreeView2
    // unchecked in that run.
    for (const Expected &expected : trees) {
        TTreeView *tree = expected.tree;
        QVERIFY(tree->AutoExpand());
        QCOMPARE(tree->RowSelect(), expected.rowSelect);
        QCOMPARE(tree->HideSelection(), expected.hideSelection);
        QVERIFY(tree->ShowLines());
        QVERIFY(tree->rootIsDecorated());
        // No expand buttons: branches open only by selection.
        QVERIFY(!tree->itemsExpandable());
        QCOMPARE(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(tree->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(tree->frameShape(), QFrame::NoFrame);
        QCOMPARE(tree->indentation(), 19);
        QCOMPARE(tree->Color(), expected.background);
        QCOMPARE(tree->FontColor(), expected.text);
        QCOMPARE(QFontInfo(tree->font()).family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(tree->font().pixelSize(), 11);
        QVERIFY(!tree->font().bold());
        // isHidden() asks about the tree's own flag; !isVisible() would also hold if only the
        // panel around it were hidden.
        QVERIFY(tree->isHidden());
    }
    QCOMPARE(Form1->Panel2->Color(), QColor(Qt::white));
    QVERIFY(!Form1->Panel2->SingleBorder());
}

void TestLayout::flashControlsAsStored()
{
    // The stage plays a movie once, stretched to its box, while the idle animation below loops and
    // keeps its proportions.
    const FlashSettings &stage = Form1->ShockwaveFlash1->settings();
    QCOMPARE(stage.wmode, QStringLiteral("Window"));
    QCOMPARE(stage.scale, QStringLiteral("ExactFit"));
    QCOMPARE(stage.quality, QStringLiteral("High"));
    QVERIFY(stage.playOnLoad);
    QVERIFY(!stage.loop);
    QVERIFY(!stage.menu);
    QVERIFY(!stage.deviceFont);
    QVERIFY(!stage.embedMovie);
    QCOMPARE(Form1->ShockwaveFlash1->Movie(), QString());

    const FlashSettings &idle = Form1->ShockwaveFlash2->settings();
    // The mode is Transparent, yet the path labels must not show through;
    // pathLabelsHiddenUnderTheIdleAnimation checks that on the screen.
    QCOMPARE(idle.wmode, QStringLiteral("Transparent"));
    QCOMPARE(idle.scale, QStringLiteral("ShowAll"));
    QCOMPARE(idle.quality, QStringLiteral("High"));
    QVERIFY(idle.playOnLoad);
    QVERIFY(idle.loop);
    QVERIFY(!idle.menu);
    QVERIFY(!idle.deviceFont);
    QVERIFY(idle.embedMovie);
    // isVisible() needs the parents to be shown too, so this says that the idle animation is up as
    // soon as the window is open, without any step having been called by the test.
    QVERIFY(Form1->ShockwaveFlash2->isVisible());
    QVERIFY(!Form1->aparece->Enabled());
    QCOMPARE(Form1->aparece->Interval(), 1);
}

// The .moc include after this is needed because a class with Q_OBJECT is defined in a .cpp file;
// without it the class's meta-object code would be missing at link time.
LUMORA_SCREENS_TEST_MAIN(TestLayout)
#include "test_layout.moc"
