#include "form1.h"

#include "cursorresource.h"
#include "displayguard.h"
#include "moviearchive.h"
#include "tapplication.h"
#include "timage.h"
#include "tlabel.h"
#include "tpanel.h"
#include "tshockwaveflash.h"
#include "ttimer.h"
#include "tzovimage.h"

#include <QCloseEvent>
#include <QTreeWidget>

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

    auto makeButton = [this](int left, int top, int width, int height) {
        auto *button = new TZovImage(this);
        button->setGeometry(left, top, width, height);
        return button;
    };
    Image3 = makeButton(232, 500, 154, 87);
    ZovImage1 = makeButton(389, 500, 154, 87);
    ZovImage2 = makeButton(547, 499, 86, 87);
    ZovImage3 = makeButton(639, 502, 70, 85);
    ZovImage4 = makeButton(716, 497, 68, 90);
    ZovImage5 = makeButton(696, 18, 34, 35);
    ZovImage6 = makeButton(741, 18, 34, 35);

    auto makeLabel = [this](int left, int top, int width, int height) {
        auto *label = new TLabel(this);
        label->setGeometry(left, top, width, height);
        return label;
    };
    Label2 = makeLabel(10, 497, 210, 31);
    Label4 = makeLabel(10, 561, 210, 27);
    Label3 = makeLabel(10, 529, 210, 31);
    Label5 = makeLabel(711, 56, 52, 16);
    Label5->setCaption(QStringLiteral("Créditos"));

    FlashSettings stage;
    stage.wmode = QStringLiteral("Window");
    stage.loop = false;
    stage.scale = QStringLiteral("ExactFit");
    stage.menu = false;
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
    Image4 = new TImage(Panel2);
    Image4->setGeometry(367, 0, 10, 408);
    TreeView1 = new QTreeWidget(Panel2);
    TreeView1->setGeometry(0, 40, 366, 368);
    TreeView1->hide();
    TreeView2 = new QTreeWidget(Panel2);
    TreeView2->setGeometry(0, 40, 361, 225);
    TreeView2->hide();

    FlashSettings idle;
    idle.wmode = QStringLiteral("Transparent");
    idle.loop = true;
    idle.scale = QStringLiteral("ShowAll");
    idle.menu = false;
    idle.embedMovie = true;
    idle.size = QSize(210, 92);
    ShockwaveFlash2 = new TShockwaveFlash(idle, this);
    ShockwaveFlash2->setGeometry(10, 497, 210, 92);

    // Windowed controls lie over the windowless ones whatever their order; among themselves
    // the later created is on top.
    for (QWidget *windowed : {static_cast<QWidget *>(ShockwaveFlash1), static_cast<QWidget *>(Panel1),
                              static_cast<QWidget *>(Panel2), static_cast<QWidget *>(ShockwaveFlash2)})
        windowed->raise();

    aparece = new TTimer(this);
    aparece->setInterval(1);
}

void TForm1::connectHandlers()
{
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
    connect(TreeView1, &QTreeWidget::itemClicked, this, &TForm1::TreeView1Click);
    connect(TreeView2, &QTreeWidget::itemClicked, this, &TForm1::TreeView2Click);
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
