#pragma once

#include "tform.h"
#include "timagelist.h"
#include "ttreeview.h" // complete, so the trees convert to QWidget * wherever this header goes

#include <QString>

class QResizeEvent;
class TImage;
class TLabel;
class TPanel;
class TShockwaveFlash;
class TTimer;
class TZovImage;
class BannerBrowser;
class LocalAddress;
class BannerProbe;
class BannerFetch;

// The main window: the working screen with its menu buttons, stage, idle animation, topic
// panel and banner strip. Controls are created in the order of the screen's layout, which also
// decides what lies on top.
class TForm1 final : public TForm
{
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Controls, in creation order.
    TImage *Image1 = nullptr;           // background
    TZovImage *Image3 = nullptr;        // "Aulas"
    TZovImage *ZovImage1 = nullptr;     // "Exercícios Resolvidos"
    TZovImage *ZovImage2 = nullptr;     // "Exercícios Propostos"
    TZovImage *ZovImage3 = nullptr;     // help
    TZovImage *ZovImage4 = nullptr;     // exit
    TZovImage *ZovImage5 = nullptr;     // minimise
    TZovImage *ZovImage6 = nullptr;     // close
    TLabel *Label2 = nullptr;           // path, upper line
    TLabel *Label4 = nullptr;           // path, lower line
    TLabel *Label3 = nullptr;           // path, middle line
    TLabel *Label5 = nullptr;           // "Créditos"
    TShockwaveFlash *ShockwaveFlash1 = nullptr; // the stage
    TPanel *Panel1 = nullptr;           // banner strip
    TPanel *Panel2 = nullptr;           // topic panel
    TShockwaveFlash *ShockwaveFlash2 = nullptr; // idle animation

    // Inside the topic panel.
    TLabel *Label1 = nullptr;
    TImage *Image4 = nullptr;
    TTreeView *TreeView1 = nullptr;     // lessons
    TTreeView *TreeView2 = nullptr;     // solved exercises

    // Inside the banner strip.
    BannerBrowser *WebBrowser1 = nullptr;
    TImage *Image2 = nullptr;

    // Components without a place on the screen.
    TImageList botaoaulas;
    TImageList exerciciosResolvidos;
    TImageList BotaoExer;
    TImageList botaoajuda;
    TImageList botaosaida;
    TImageList botaominimizar;
    TImageList botaoFechar;
    TTimer *aparece = nullptr;
    TTimer *Contador_Tempo = nullptr;
    TTimer *desce = nullptr;
    LocalAddress *TCP = nullptr;
    BannerProbe *NMFinger1 = nullptr;
    BannerFetch *NMHTTP1 = nullptr;

    // Skins and button handlers.
    void SetSkin(int Index, QObject *Sender, const TImageList &List);

    // Shell (start-up, commands that end or minimise the program).
    void FormCreate() override;
    void FormDestroy() override;
    void Image7Click();
    void ZovImage6Click();
    void ZovImage5Click();

    // Menu commands and topic panel.
    void Image3Click();
    void ZovImage1Click();
    void ZovImage2Click();
    void Image1Click();
    void apareceTimer();
    void HideTopicPanel(TPanel *panel);

    // Topic trees.
    void TreeView1Click();
    void TreeView2Click();
    void ChamaSWFT1(const QString &movie);
    void ChamaSWFT2(const QString &movie);
    void ShowTopicPath(TTreeView *tree);

    // Stage steps.
    void ShowIdleAnimation();
    void ShowLoadingSplash();
    void HideLoadingSplash();

    // Information screens.
    void ZovImage3Click();
    void Label5Click();

    // Banner.
    void Contador_TempoTimer();
    void desceTimer();
    void SpeedButton1Click();

    // The movie archive's steps, as the window's own operations: on failure they show the error
    // through Application->ShowException and return false, and the caller returns at once.
    static bool PrepareArchivePaths();
    static bool ExtractMovie(const QString &dataPath, const QString &indexPath,
                             const QString &movieName, const QString &targetPath);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The steps ChamaSWFT1 and ChamaSWFT2 share, for the tree they act on.
    void playTopicMovie(TTreeView *tree, const QString &movie);
    // The stage's next movie, `movie` of the archive, loads what it names from the same
    // archive; what it saves is kept in the user's data folder under its name.
    void stageMovieFromArchive(const QString &movie);
    void createControls();
    void createBanner();
    void connectHandlers();

    bool m_bannerCheckRunning = false; // a banner check is waiting on the network
};

extern TForm1 *Form1;

// Whether the stage was playing when an information screen last opened.
extern bool ResumeStage;
