// Menu commands, topic panel, topic trees and the stage's steps.
#include "form1.h"
#include "archiveloader.h"

#include "moviearchive.h"
#include "paintnow.h"
#include "tapplication.h"
#include "tfcarregando.h"
#include "tlabel.h"
#include "topictrees.h"
#include "tpanel.h"
#include "tshockwaveflash.h"
#include "ttimer.h"
#include "ttreeview.h"

#include "script/sharedobjectstore.h"

namespace {
// The stage's value for "no movie": one space, which the control takes as nothing to load.
const QString EmptyStage = QStringLiteral(" ");
// Where the topic panel waits off the screen, and where it comes to rest.
constexpr int PanelAway = -410;
constexpr int PanelInPlace = 10;
constexpr int PanelStep = 20;

// Sets the archive's paths; a failure is shown as any error a handler does not catch, and the
// caller stops there.
bool PrepareArchive()
{
    if (const auto error = PrepareArchivePaths()) {
        Application->ShowException(error->message);
        return false;
    }
    return true;
}
} // namespace

// Command "Aulas": the lessons tree in the topic panel, which slides in; the stage goes idle.
void TForm1::Image3Click()
{
    ShockwaveFlash1->setScale(QStringLiteral("ExactFit"));
    ShowIdleAnimation();
    if (!PrepareArchive())
        return;
    Label1->setCaption(QStringLiteral("Aulas"));
    TreeView1->setVisible(true);
    TreeView2->setVisible(false);
    aparece->setEnabled(true);
}

// Command "Exercícios Resolvidos": as "Aulas", with the solved exercises' tree.
void TForm1::ZovImage1Click()
{
    ShockwaveFlash1->setScale(QStringLiteral("ExactFit"));
    ShowIdleAnimation();
    if (!PrepareArchive())
        return;
    Label1->setCaption(QStringLiteral("Exercícios Resolvidos"));
    TreeView2->setVisible(true);
    TreeView1->setVisible(false);
    aparece->setEnabled(true);
}

// Command "Exercícios Propostos": the proposed exercises' movie straight onto the stage.
void TForm1::ZovImage2Click()
{
    ShowLoadingSplash();
    ShockwaveFlash1->setScale(QStringLiteral("ShowAll"));
    HideTopicPanel(Panel2);
    ShockwaveFlash2->Stop();
    ShockwaveFlash2->setVisible(false);
    Label2->setCaption(QString());
    Label3->setCaption(QStringLiteral("Exercícios Propostos"));
    Label4->setCaption(QString());
    // Until the new movie is loaded the stage shows whatever it held before.
    ShockwaveFlash1->setVisible(true);
    aparece->setEnabled(false);
    if (!PrepareArchive() || !ExtractMovie(MovieDataPath, MovieIndexPath, QStringLiteral("0000.swf"), TempMoviePath)) {
        // The error has been shown; a splash reading "loading" over a load that failed would
        // be wrong, so it goes. Everything else stays as the command left it.
        HideLoadingSplash();
        return;
    }
    // Emptying the stage first makes it read the file anew although the path never changes;
    // the control starts a newly loaded movie by itself.
    ShockwaveFlash1->setMovie(EmptyStage);
    stageMovieFromArchive(QStringLiteral("0000.swf"));
    ShockwaveFlash1->setMovie(TempMoviePath);
    Panel2->move(PanelAway, Panel2->y());
    HideLoadingSplash();
}

// A click on the background: the idle animation again if the stage is empty, and the topic
// panel away unless it is still sliding in.
void TForm1::Image1Click()
{
    if (ShockwaveFlash1->Movie() == EmptyStage) {
        ShockwaveFlash2->setVisible(true);
        ShockwaveFlash2->Play();
    }
    if (!aparece->Enabled())
        HideTopicPanel(Panel2);
}

// One step of the topic panel's slide-in; the tick that finds it in place stops the timer.
void TForm1::apareceTimer()
{
    if (Panel2->x() >= PanelInPlace)
        aparece->setEnabled(false);
    else
        Panel2->move(Panel2->x() + PanelStep, Panel2->y());
}

// Takes the topic panel off the screen at once, but only once it has fully arrived: in place at
// 10 it goes to -410.
void TForm1::HideTopicPanel(TPanel *panel)
{
    if (panel->x() > 0)
        panel->move(-panel->x() - 400, panel->y());
}

// A click in the lessons tree: the selected node's movie, or the idle stage for a node
// without one.
void TForm1::TreeView1Click()
{
    const int index = TreeView1->AbsoluteIndex(TreeView1->Selected());
    ShockwaveFlash1->setMovie(EmptyStage);
    ShockwaveFlash1->setVisible(true);
    ShockwaveFlash1->setLoop(false);
    const QString movie = TopicMovie(LessonTopics(), index);
    if (!movie.isEmpty()) {
        ChamaSWFT1(movie);
        return;
    }
    ShowIdleAnimation();
}

// A click in the solved exercises' tree, as in the lessons tree.
void TForm1::TreeView2Click()
{
    const int index = TreeView2->AbsoluteIndex(TreeView2->Selected());
    ShockwaveFlash1->setMovie(EmptyStage);
    ShockwaveFlash1->setVisible(true);
    ShockwaveFlash1->setLoop(false);
    const QString movie = TopicMovie(SolvedExerciseTopics(), index);
    if (!movie.isEmpty()) {
        ChamaSWFT2(movie);
        return;
    }
    ShowIdleAnimation();
}

void TForm1::ChamaSWFT1(const QString &movie)
{
    playTopicMovie(TreeView1, movie);
}

void TForm1::ChamaSWFT2(const QString &movie)
{
    playTopicMovie(TreeView2, movie);
}

// Plays a topic's movie: extracted under the splash, started on the stage, the panel away, the
// topic's path under the stage, and the tree's selection back on the topic's parent, opened.
void TForm1::playTopicMovie(TTreeView *tree, const QString &movie)
{
    ShowLoadingSplash();
    ShockwaveFlash2->Stop();
    ShockwaveFlash2->setVisible(false);
    if (!ExtractMovie(MovieDataPath, MovieIndexPath, movie, TempMoviePath)) {
        // The error has been shown; the splash goes, everything else stays as it is.
        HideLoadingSplash();
        return;
    }
    stageMovieFromArchive(movie);
    ShockwaveFlash1->setMovie(TempMoviePath);
    ShockwaveFlash1->Play();
    HideTopicPanel(Panel2);
    ShowTopicPath(tree);
    // Every movie hangs under a root; a movie on a root would have no parent to go back to.
    if (QTreeWidgetItem *topic = tree->Selected(); topic && topic->parent()) {
        QTreeWidgetItem *parent = topic->parent();
        tree->setSelected(parent);
        parent->setExpanded(true);
    }
    HideLoadingSplash();
}

void TForm1::stageMovieFromArchive(const QString &movie)
{
    ShockwaveFlash1->setMovieSources(
        std::make_shared<ArchiveDataLoader>(MovieDataPath, MovieIndexPath),
        std::make_shared<swf::script::FileSharedObjectStore>(swf::script::FileSharedObjectStore::defaultRoot()), movie);
}

// Writes the path of the tree's selected leaf into the path labels: its root over it, or, three
// levels deep, all three lines. A node with children writes nothing.
void TForm1::ShowTopicPath(TTreeView *tree)
{
    const QTreeWidgetItem *node = tree->Selected();
    if (!node || node->childCount() > 0)
        return;
    // Own text first, then the parent's, then the grandparent's; deeper ancestors do not fit
    // the three lines.
    QString texts[3];
    int count = 0;
    for (const QTreeWidgetItem *at = node; at && count < 3; at = at->parent())
        texts[count++] = at->text(0);
    if (!texts[2].isEmpty()) {
        Label2->setCaption(texts[2]);
        Label3->setCaption(texts[1]);
        Label4->setCaption(texts[0]);
    } else {
        Label2->setCaption(texts[1]);
        Label3->setCaption(texts[0]);
    }
}

// The idle stage: the small animation plays, the path labels are empty, the stage is emptied
// and hidden.
void TForm1::ShowIdleAnimation()
{
    ShockwaveFlash2->setVisible(true);
    ShockwaveFlash2->Play();
    Label2->setCaption(QString());
    Label3->setCaption(QString());
    Label4->setCaption(QString());
    ShockwaveFlash1->setMovie(EmptyStage);
    ShockwaveFlash1->setVisible(false);
}

// The loading splash, on the screen and fully drawn before the caller goes on to the
// extraction, which handles no events until it is done.
void TForm1::ShowLoadingSplash()
{
    ShowAndPaintNow(Fcarregando);
}

void TForm1::HideLoadingSplash()
{
    Fcarregando->hide();
}
