#include "form1.h"

#include "cursorresource.h"
#include "embeddedassets.h"
#include "displayguard.h"
#include "moviearchive.h"
#include "platformlook.h"
#include "tapplication.h"
#include "timage.h"
#include "tlabel.h"
#include "topictrees.h"
#include "tpanel.h"
#include "tshockwaveflash.h"
#include "ttimer.h"
#include "ttreeview.h"
#include "tzovimage.h"

#include <QCloseEvent>
#include <QResizeEvent>

TForm1 *Form1 = nullptr;
bool ResumeStage = false;

TForm1::TForm1(QWidget *parent)
    : TForm(parent)
{
    setCaption(QStringLiteral("Form1"));
    setColor(Qt::black);
    resize(800, 600);
    createControls();
    createBanner();
    connectHandlers();
}

TForm1::~TForm1() = default;

void TForm1::createControls()
{
    Image1 = new TImage(this);
    Image1->setGeometry(0, 0, 800, 600);
    Image1->setPicture(EmbeddedPicture(QStringLiteral("Form1.Image1")));

    botaoaulas = EmbeddedImageList(QStringLiteral("botaoaulas"));
    exerciciosResolvidos = EmbeddedImageList(QStringLiteral("exerciciosResolvidos"));
    BotaoExer = EmbeddedImageList(QStringLiteral("BotaoExer"));
    botaoajuda = EmbeddedImageList(QStringLiteral("botaoajuda"));
    botaosaida = EmbeddedImageList(QStringLiteral("botaosaida"));
    botaominimizar = EmbeddedImageList(QStringLiteral("botaominimizar"));
    botaoFechar = EmbeddedImageList(QStringLiteral("botaoFechar"));

    // A button starts out showing its normal picture, picture 1 of its list, and is the size
    // of its list's pictures.
    auto makeButton = [this](int left, int top, const TImageList &list) {
        auto *button = new TZovImage(this);
        button->setGeometry(left, top, list.size().width(), list.size().height());
        if (list.Count() > 1)
            button->setPicture(list.picture(1));
        return button;
    };
    Image3 = makeButton(232, 500, botaoaulas);
    ZovImage1 = makeButton(389, 500, exerciciosResolvidos);
    ZovImage2 = makeButton(547, 499, BotaoExer);
    ZovImage3 = makeButton(639, 502, botaoajuda);
    ZovImage4 = makeButton(716, 497, botaosaida);
    ZovImage5 = makeButton(696, 18, botaominimizar);
    ZovImage6 = makeButton(741, 18, botaoFechar);
    for (TZovImage *button : {Image3, ZovImage1, ZovImage2, ZovImage3, ZovImage4})
        button->setAutoSize(true);

    // The path labels: white boxes in the idle animation's rectangle, seen only while it is
    // hidden.
    auto makePathLabel = [this](int left, int top, int width, int height) {
        auto *label = new TLabel(this);
        label->setGeometry(left, top, width, height);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setWordWrap(true);
        label->setColor(Qt::white);
        label->setFont(ArialFont(11, true));
        label->setFontColor(SystemColour::WindowText());
        return label;
    };
    Label2 = makePathLabel(10, 497, 210, 31);
    Label4 = makePathLabel(10, 561, 210, 27);
    Label3 = makePathLabel(10, 529, 210, 31);

    // The credits label lies on the background's white band; with no colour of its own it
    // paints no background.
    Label5 = new TLabel(this);
    Label5->move(711, 56);
    Label5->setFont(ArialFont(13, true));
    Label5->setFontColor(NamedColour::Blue());
    Label5->setColor(QColor());
    Label5->setCaption(QStringLiteral("Créditos"));
    Label5->adjustToText();

    FlashSettings stage;
    stage.wmode = QStringLiteral("Window");
    stage.playOnLoad = true;
    stage.loop = false;
    stage.quality = QStringLiteral("High");
    stage.scale = QStringLiteral("ExactFit");
    stage.menu = false;
    stage.deviceFont = false;
    stage.size = QSize(778, 408);
    ShockwaveFlash1 = new TShockwaveFlash(stage, this);
    ShockwaveFlash1->setGeometry(11, 82, 778, 408);

    Panel1 = new TPanel(this);
    Panel1->setGeometry(200, -66, 499, 66);
    Panel1->setSingleBorder(true);

    Panel2 = new TPanel(this);
    Panel2->setGeometry(-410, 82, 377, 408);
    Panel2->setColor(Qt::white);
    Label1 = new TLabel(Panel2);
    Label1->setGeometry(0, 0, 367, 40);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setColor(Qt::white);
    Label1->setFont(ArialFont(24));
    Label1->setFontColor(NamedColour::Red());
    // The panel's right edge, as high as the panel and as wide as its picture.
    Image4 = new TImage(Panel2);
    Image4->setPicture(EmbeddedPicture(QStringLiteral("Form1.Image4")));
    Image4->setGeometry(Panel2->width() - Image4->Picture().width(), 0, Image4->Picture().width(), Panel2->height());

    auto makeTree = [this](int width, int height, const TopicTree &topics) {
        auto *tree = new TTreeView(Panel2);
        tree->setGeometry(0, 40, width, height);
        tree->setAutoExpand(true);
        tree->setFrameShape(QFrame::NoFrame);
        tree->setIndentation(19);
        tree->setFont(ArialFont(11));
        QList<QTreeWidgetItem *> parents; // the last node seen on each level
        for (const TopicNode &node : topics.nodes) {
            parents.resize(node.level);
            parents.append(tree->AddChild(node.level > 0 ? parents.at(node.level - 1) : nullptr, node.text));
        }
        tree->hide();
        return tree;
    };
    TreeView1 = makeTree(366, 368, LessonTopics());
    TreeView1->setRowSelect(true);
    TreeView1->setHideSelection(true);
    TreeView1->setColor(Qt::white);
    TreeView1->setFontColor(SystemColour::Highlight());
    TreeView2 = makeTree(361, 225, SolvedExerciseTopics());
    TreeView2->setRowSelect(false);
    TreeView2->setHideSelection(false);
    TreeView2->setColor(SystemColour::Window());
    TreeView2->setFontColor(NamedColour::Navy());

    FlashSettings idle;
    idle.wmode = QStringLiteral("Transparent");
    idle.playOnLoad = true;
    idle.loop = true;
    idle.quality = QStringLiteral("High");
    idle.scale = QStringLiteral("ShowAll");
    idle.menu = false;
    idle.deviceFont = false;
    idle.embedMovie = true;
    idle.embeddedMovie = EmbeddedIdleMovie();
    idle.size = QSize(210, 92);
    ShockwaveFlash2 = new TShockwaveFlash(idle, this);
    ShockwaveFlash2->setGeometry(10, 497, 210, 92);
    // Whatever the animation leaves undrawn shows the white box of the background beneath it,
    // never the path labels it covers.
    QPalette idleBack = ShockwaveFlash2->palette();
    idleBack.setColor(QPalette::Window, Qt::white);
    ShockwaveFlash2->setPalette(idleBack);
    ShockwaveFlash2->setAutoFillBackground(true);

    // Windowed controls lie over the windowless ones whatever their order; among themselves
    // the later created is on top.
    for (QWidget *windowed : {static_cast<QWidget *>(ShockwaveFlash1), static_cast<QWidget *>(Panel1),
                              static_cast<QWidget *>(Panel2), static_cast<QWidget *>(ShockwaveFlash2)})
        windowed->raise();

    aparece = new TTimer(this);
    aparece->setInterval(1);
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    TForm::resizeEvent(event);
    // The background fills the client area; nothing else follows the window's size.
    if (Image1)
        Image1->setGeometry(rect());
}

void TForm1::connectHandlers()
{
    // Which picture each mouse event of a button shows (-1: the event is not bound). The
    // minimise and close buttons have no pressed picture: their press shows the normal one.
    struct SkinBinding
    {
        TZovImage *button;
        const TImageList *list;
        int enter, leave, down, up;
    };
    const SkinBinding skins[] = {
        {Image3, &botaoaulas, 0, 1, 2, 1},
        {ZovImage1, &exerciciosResolvidos, 0, 1, 2, 1},
        {ZovImage2, &BotaoExer, 0, 1, 2, 1},
        {ZovImage3, &botaoajuda, 0, 1, 2, 1},
        {ZovImage4, &botaosaida, 0, 1, 2, 1},
        {ZovImage5, &botaominimizar, 0, 1, 1, -1},
        {ZovImage6, &botaoFechar, 0, 1, 1, -1},
    };
    for (const SkinBinding &skin : skins) {
        TZovImage *button = skin.button;
        const TImageList *list = skin.list;
        connect(button, &TZovImage::OnMouseEnter, this, [=, this] { SetSkin(skin.enter, button, *list); });
        connect(button, &TZovImage::OnMouseLeave, this, [=, this] { SetSkin(skin.leave, button, *list); });
        connect(button, &TZovImage::OnMouseDown, this, [=, this] { SetSkin(skin.down, button, *list); });
        if (skin.up >= 0)
            connect(button, &TZovImage::OnMouseUp, this, [=, this] { SetSkin(skin.up, button, *list); });
    }

    connect(ZovImage4, &TZovImage::OnClick, this, &TForm1::Image7Click);
    connect(ZovImage6, &TZovImage::OnClick, this, &TForm1::ZovImage6Click);
    connect(ZovImage5, &TZovImage::OnClick, this, &TForm1::ZovImage5Click);
    connect(Image3, &TZovImage::OnClick, this, &TForm1::Image3Click);
    connect(ZovImage1, &TZovImage::OnClick, this, &TForm1::ZovImage1Click);
    connect(ZovImage2, &TZovImage::OnClick, this, &TForm1::ZovImage2Click);
    connect(ZovImage3, &TZovImage::OnClick, this, &TForm1::ZovImage3Click);
    connect(Label5, &TLabel::OnClick, this, &TForm1::Label5Click);
    connect(Image1, &TImage::OnClick, this, &TForm1::Image1Click);
    connect(aparece, &TTimer::OnTimer, this, &TForm1::apareceTimer);
    connect(TreeView1, &TTreeView::OnClick, this, &TForm1::TreeView1Click);
    connect(TreeView2, &TTreeView::OnClick, this, &TForm1::TreeView2Click);
}

void TForm1::FormCreate()
{
    // A missing or unreadable cursor leaves number 1 unregistered: the ten controls then show
    // the default pointer, silently.
    if (const auto cursor = LoadCursorResource(QStringLiteral("MAO")))
        Screen->Cursors[1] = *cursor;
    ModeChanged = false;
    for (QWidget *control : {static_cast<QWidget *>(ZovImage5), static_cast<QWidget *>(ZovImage6),
                             static_cast<QWidget *>(ZovImage1), static_cast<QWidget *>(ZovImage2),
                             static_cast<QWidget *>(ZovImage3), static_cast<QWidget *>(ZovImage4),
                             static_cast<QWidget *>(Label5), static_cast<QWidget *>(Image3),
                             static_cast<QWidget *>(TreeView1), static_cast<QWidget *>(TreeView2)})
        Screen->setControlCursor(control, 1);
    ShockwaveFlash1->setVisible(false);
    qCDebug(lcShell, "FormCreate: cursor %s, stage hidden, checking the display",
            Screen->Cursors.contains(1) ? "registered" : "missing");
    CheckDisplayMode();
}

void TForm1::FormDestroy()
{
    qCDebug(lcShell, "FormDestroy: restoring the display mode");
    RestoreDisplayMode();
    qCDebug(lcShell, "FormDestroy: deleting the temp movie file \"%s\"", qPrintable(TempMoviePath));
    DeleteTempMovie();
}

void TForm1::Image7Click()
{
    Application->Terminate();
}

void TForm1::ZovImage6Click()
{
    Application->Terminate();
}

void TForm1::ZovImage5Click()
{
    Application->Minimize();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Any close of the main window (the taskbar's close, the window manager) is an end request;
    // the window itself goes in the ordered shutdown.
    event->ignore();
    Application->Terminate();
}

void TForm1::SetSkin(int Index, QObject *Sender, const TImageList &List)
{
    auto *image = qobject_cast<TZovImage *>(Sender);
    if (!image)
        return;
    QImage bitmap = image->Picture();
    List.GetBitmap(Index, bitmap);
    image->setPicture(bitmap);
    image->repaint();
}

bool TForm1::PrepareArchivePaths()
{
    if (const auto error = ::PrepareArchivePaths()) {
        Application->ShowException(error->message);
        return false;
    }
    return true;
}

bool TForm1::ExtractMovie(const QString &dataPath, const QString &indexPath, const QString &movieName,
                          const QString &targetPath)
{
    if (const auto error = ::ExtractMovie(dataPath, indexPath, movieName, targetPath)) {
        Application->ShowException(error->message);
        return false;
    }
    return true;
}
