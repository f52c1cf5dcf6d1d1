#pragma once

#include <QList>
#include <QMap>
#include <QString>

// The course's two topic trees: the lessons and the solved exercises. Each tree is listed in
// walk order (every node before its children), so a node's place in the list is its absolute
// index; the movie tables are keyed by that index, never by a node's text, as two nodes of the
// solved exercises read "Exercício 1" and lead to different movies.

struct TopicNode
{
    int level = 0; // 0 for a root
    QString text;
};

struct TopicTree
{
    QList<TopicNode> nodes;         // in walk order
    QMap<int, QString> movies;      // absolute index -> movie name in the archive
};

const TopicTree &LessonTopics();
const TopicTree &SolvedExerciseTopics();

// The movie of the node at `absoluteIndex`, or empty when it has none (a root, or no node).
QString TopicMovie(const TopicTree &tree, int absoluteIndex);
