// The topic trees: their nodes, what a click on each node does, the selection and the branches
// it opens, the path labels, and a missing or damaged archive.
#include "screenfixture.h"

#include "topictrees.h"

using namespace fixture;

namespace {

QString nodesOf(const TTreeView *tree)
{
    QStringList nodes;
    for (int i = 0; i < tree->NodeCount(); ++i) {
        const QTreeWidgetItem *node = tree->NodeAt(i);
        int level = 0;
        for (const QTreeWidgetItem *at = node->parent(); at; at = at->parent())
            ++level;
        nodes << QStringLiteral("%1:%2").arg(level).arg(node->text(0));
    }
    return nodes.join(QStringLiteral(" | "));
}

QString expandedNodes(const TTreeView *tree)
{
    QStringList expanded;
    for (int i = 0; i < tree->NodeCount(); ++i) {
        if (tree->NodeAt(i)->childCount() > 0 && tree->NodeAt(i)->isExpanded())
            expanded << QString::number(i);
    }
    return expanded.join(u',');
}

// A click on a node as the user makes it: on the node's text.
void clickNode(TTreeView *tree, int absoluteIndex, Qt::MouseButton button = Qt::LeftButton)
{
    const QRect row = tree->visualItemRect(tree->NodeAt(absoluteIndex));
    QVERIFY2(row.isValid() && tree->viewport()->rect().contains(row.center()),
             qPrintable(QStringLiteral("node %1 is not on view").arg(absoluteIndex)));
    ClickOn(tree->viewport(), QPoint(row.left() + 8, row.center().y()), button);
}

} // namespace

class TestTrees : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_screen.open(); }
    void cleanup() { m_screen.close(); }

    void nodesAndMovieTables();
    void clicks_data();
    void clicks();
    void sameTopicAgainExtractsAgain();
    void pathOfDeeperTrees_data();
    void pathOfDeeperTrees();

private:
    MainScreen m_screen;
};

void TestTrees::nodesAndMovieTables()
{
    QCOMPARE(nodesOf(Form1->TreeView1),
             QStringLiteral("0:Estática I | 1:Estática dos corpos rígidos | 0:Estática II | 1:Princípio de Arquimedes"));
    QCOMPARE(nodesOf(Form1->TreeView2), QStringLiteral("0:Estática I | 1:Exercício 1 | 1:Exercício 2 | 1:Exercício 3 | "
                                                       "0:Estática II | 1:Exercício 1"));
    for (const TTreeView *tree : {Form1->TreeView1, Form1->TreeView2}) {
        for (int i = 0; i < tree->NodeCount(); ++i)
            QCOMPARE(tree->AbsoluteIndex(tree->NodeAt(i)), i);
        QCOMPARE(tree->NodeAt(tree->NodeCount()), nullptr);
    }
    // Every movie hangs under a root; no root has one.
    for (const TopicTree *topics : {&LessonTopics(), &SolvedExerciseTopics()}) {
        for (int i = 0; i < topics->nodes.size(); ++i)
            QCOMPARE(TopicMovie(*topics, i).isEmpty(), topics->nodes.at(i).level == 0);
    }
}

// Clicks in one tree after the command that shows it. Each click is "N" (left click on node N),
// "RN" (right click on node N) or "blank" (left click below the nodes). The last click is the one
// whose effect is checked; the tree's selection and open branches are given by absolute index.
void TestTrees::clicks_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("archive"); // ok, missing, damaged
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("expanded");

    const QString idleAulas = QStringLiteral(
        "stage.visible=0; stage.movie=space; stage.scale=ExactFit; stage.loop=0; stage.playing=0; idle.visible=1; "
        "idle.playing=1; labels=//; title=Aulas; trees=1,0; panel=in; splash=0; temp=-; errors=-");
    const QString idleResolvidos = QStringLiteral(
        "stage.visible=0; stage.movie=space; stage.scale=ExactFit; stage.loop=0; stage.playing=0; idle.visible=1; "
        "idle.playing=1; labels=//; title=Exercícios Resolvidos; trees=0,1; panel=in; splash=0; temp=-; errors=-");
    auto playing = [](const char *labels, const char *title, const char *trees, const char *movie) {
        return QStringLiteral("stage.visible=1; stage.movie=temp; stage.scale=ExactFit; stage.loop=0; stage.playing=1; "
                              "idle.visible=0; idle.playing=0; labels=%1; title=%2; trees=%3; panel=away; splash=0; "
                              "temp=%4; errors=-")
            .arg(QString::fromUtf8(labels), QString::fromUtf8(title), QString::fromUtf8(trees), QString::fromUtf8(movie));
    };

    QTest::newRow("lessons: a root shows the idle stage and opens") << "aulas" << "ok" << "0" << idleAulas << 0 << "0";
    QTest::newRow("lessons: Estática dos corpos rígidos")
        << "aulas" << "ok" << "0 1" << playing("Estática I/Estática dos corpos rígidos/", "Aulas", "1,0", "2100.swf") << 0 << "0";
    QTest::newRow("lessons: Princípio de Arquimedes")
        << "aulas" << "ok" << "2 3" << playing("Estática II/Princípio de Arquimedes/", "Aulas", "1,0", "2700.swf") << 2 << "2";
    // The press selects and opens Estática II and closes Estática I above it, so the release
    // lands on another row; the click still belongs to the node the press selected.
    QTest::newRow("lessons: another root closes the branch selected before") << "aulas" << "ok" << "0 2" << idleAulas << 2 << "2";
    QTest::newRow("lessons: a click below the nodes reads the selection") << "aulas" << "ok" << "0 blank" << idleAulas << 0 << "0";
    QTest::newRow("lessons: a click with nothing selected shows the idle stage") << "aulas" << "ok" << "blank" << idleAulas << -1 << "";
    QTest::newRow("lessons: a right click neither selects nor plays") << "aulas" << "ok" << "0 R2" << idleAulas << 0 << "0";
    QTest::newRow("exercises: first Exercício 1")
        << "resolvidos" << "ok" << "0 1" << playing("Estática I/Exercício 1/", "Exercícios Resolvidos", "0,1", "e2101.swf") << 0 << "0";
    QTest::newRow("exercises: Exercício 2")
        << "resolvidos" << "ok" << "0 2" << playing("Estática I/Exercício 2/", "Exercícios Resolvidos", "0,1", "e2102.swf") << 0 << "0";
    QTest::newRow("exercises: Exercício 3")
        << "resolvidos" << "ok" << "0 3" << playing("Estática I/Exercício 3/", "Exercícios Resolvidos", "0,1", "e2103.swf") << 0 << "0";
    QTest::newRow("exercises: second Exercício 1 has its own movie")
        << "resolvidos" << "ok" << "4 5" << playing("Estática II/Exercício 1/", "Exercícios Resolvidos", "0,1", "e2_03.swf") << 4 << "4";
    QTest::newRow("exercises: a root shows the idle stage") << "resolvidos" << "ok" << "4" << idleResolvidos << 4 << "4";

    // A failed extraction: the error is shown, the splash goes, the rest stays as it was left.
    QTest::newRow("missing archive")
        << "aulas" << "missing" << "0 1"
        << "stage.visible=1; stage.movie=space; stage.scale=ExactFit; stage.loop=0; stage.playing=0; idle.visible=0; "
           "idle.playing=0; labels=//; title=Aulas; trees=1,0; panel=in; splash=0; temp=-; errors=Cannot open file ./lmr.dat"
        << 1 << "0";
    QTest::newRow("missing index")
        << "resolvidos" << "no-index" << "4 5"
        << "stage.visible=1; stage.movie=space; stage.scale=ExactFit; stage.loop=0; stage.playing=0; idle.visible=0; "
           "idle.playing=0; labels=//; title=Exercícios Resolvidos; trees=0,1; panel=in; splash=0; temp=-; "
           "errors=Cannot open file ./lmr1.dat"
        << 5 << "4";
    QTest::newRow("damaged archive")
        << "resolvidos" << "damaged" << "4 5"
        << "stage.visible=1; stage.movie=space; stage.scale=ExactFit; stage.loop=0; stage.playing=0; idle.visible=0; "
           "idle.playing=0; labels=//; title=Exercícios Resolvidos; trees=0,1; panel=in; splash=0; temp=?; "
           "errors=Stream read error"
        << 5 << "4";
}

void TestTrees::clicks()
{
    QFETCH(QString, command);
    QFETCH(QString, archive);
    QFETCH(QString, clicks);
    QFETCH(QString, expected);
    QFETCH(int, selected);
    QFETCH(QString, expanded);

    const QString dir = m_screen.dir;
    if (archive == QLatin1String("ok") || archive == QLatin1String("no-index")) {
        WriteCourseArchive(dir);
        if (archive == QLatin1String("no-index"))
            QVERIFY(QFile::remove(dir + QStringLiteral("/lmr1.dat")));
    } else if (archive == QLatin1String("damaged")) {
        // The last record says its movie is longer than what the data file holds.
        const QByteArray movie = CourseMovies().value(QStringLiteral("e2_03.swf"));
        WriteArchive(dir, {{"e2101.swf", CourseMovies().value(QStringLiteral("e2101.swf"))},
                           {"e2_03.swf", movie, qint32(movie.size() + 4096)}});
    }

    TTreeView *tree = command == QLatin1String("aulas") ? Form1->TreeView1 : Form1->TreeView2;
    ClickOn(command == QLatin1String("aulas") ? static_cast<QWidget *>(Form1->Image3)
                                              : static_cast<QWidget *>(Form1->ZovImage1));
    QVERIFY(MainScreen::WaitForPanelInPlace());
    const QStringList steps = clicks.split(u' ');
    for (int i = 0; i < steps.size(); ++i) {
        if (i == steps.size() - 1)
            m_screen.errors.clear();
        const QString &step = steps.at(i);
        if (step == QLatin1String("blank"))
            ClickOn(tree->viewport(), QPoint(100, tree->viewport()->height() - 10));
        else if (step.startsWith(u'R'))
            clickNode(tree, step.mid(1).toInt(), Qt::RightButton);
        else
            clickNode(tree, step.toInt());
        if (QTest::currentTestFailed())
            return;
    }

    CompareState(m_screen, expected);
    QCOMPARE(tree->AbsoluteIndex(tree->Selected()), selected);
    QCOMPARE(expandedNodes(tree), expanded);
    // While the stage is empty a click on the background brings the idle animation back.
    if (Form1->ShockwaveFlash1->Movie() == QLatin1String(" ") && !Form1->ShockwaveFlash1->isHidden()) {
        ClickOn(Form1->Image1, QPoint(400, 30));
        QVERIFY(!Form1->ShockwaveFlash2->isHidden());
        QVERIFY(Form1->ShockwaveFlash2->IsPlaying());
    }
}

void TestTrees::sameTopicAgainExtractsAgain()
{
    WriteCourseArchive(m_screen.dir);
    ClickOn(Form1->Image3);
    QVERIFY(MainScreen::WaitForPanelInPlace());
    clickNode(Form1->TreeView1, 2);
    clickNode(Form1->TreeView1, 3);
    QCOMPARE(MovieInTempFile(), QStringLiteral("2700.swf"));
    QFile temp(TempMoviePath);
    QVERIFY(temp.open(QIODevice::WriteOnly | QIODevice::Truncate));
    temp.write("scribbled over");
    temp.close();
    QCOMPARE(MovieInTempFile(), QStringLiteral("?"));

    ClickOn(Form1->Image3);
    QVERIFY(MainScreen::WaitForPanelInPlace());
    // The selection went back to the topic's parent, which stays open.
    QCOMPARE(Form1->TreeView1->AbsoluteIndex(Form1->TreeView1->Selected()), 2);
    clickNode(Form1->TreeView1, 3);
    QCOMPARE(MovieInTempFile(), QStringLiteral("2700.swf"));
    QCOMPARE(Form1->ShockwaveFlash1->Movie(), TempMoviePath);
    QVERIFY(Form1->ShockwaveFlash1->IsPlaying());
    QCOMPARE(m_screen.errors, QStringList());
}

// The path of a node in a tree deeper than the course's, with the labels holding "x", "y", "z"
// beforehand to show which ones are written.
void TestTrees::pathOfDeeperTrees_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("labels");
    QTest::newRow("three levels fill all three lines") << "C" << "A/B/C";
    QTest::newRow("two levels leave the lower line alone") << "E" << "A/E/z";
    QTest::newRow("a root without children empties the upper line") << "F" << "/F/z";
    QTest::newRow("a node with children writes nothing") << "B" << "x/y/z";
    QTest::newRow("four levels show the nearest three") << "J" << "H/I/J";
    QTest::newRow("nothing selected writes nothing") << "" << "x/y/z";
}

void TestTrees::pathOfDeeperTrees()
{
    QFETCH(QString, node);
    QFETCH(QString, labels);
    TTreeView tree;
    QMap<QString, QTreeWidgetItem *> nodes;
    // A > B > C, A > E, F, G > H > I > J
    nodes[QStringLiteral("A")] = tree.AddChild(nullptr, QStringLiteral("A"));
    nodes[QStringLiteral("B")] = tree.AddChild(nodes[QStringLiteral("A")], QStringLiteral("B"));
    nodes[QStringLiteral("C")] = tree.AddChild(nodes[QStringLiteral("B")], QStringLiteral("C"));
    nodes[QStringLiteral("E")] = tree.AddChild(nodes[QStringLiteral("A")], QStringLiteral("E"));
    nodes[QStringLiteral("F")] = tree.AddChild(nullptr, QStringLiteral("F"));
    nodes[QStringLiteral("G")] = tree.AddChild(nullptr, QStringLiteral("G"));
    nodes[QStringLiteral("H")] = tree.AddChild(nodes[QStringLiteral("G")], QStringLiteral("H"));
    nodes[QStringLiteral("I")] = tree.AddChild(nodes[QStringLiteral("H")], QStringLiteral("I"));
    nodes[QStringLiteral("J")] = tree.AddChild(nodes[QStringLiteral("I")], QStringLiteral("J"));
    if (!node.isEmpty())
        tree.setSelected(nodes.value(node));
    Form1->Label2->setCaption(QStringLiteral("x"));
    Form1->Label3->setCaption(QStringLiteral("y"));
    Form1->Label4->setCaption(QStringLiteral("z"));
    Form1->ShowTopicPath(&tree);
    QCOMPARE(Form1->Label2->Caption() + u'/' + Form1->Label3->Caption() + u'/' + Form1->Label4->Caption(), labels);
}

LUMORA_SCREENS_TEST_MAIN(TestTrees)
#include "test_trees.moc"
