#include "topictrees.h"

const TopicTree &LessonTopics()
{
    static const TopicTree tree{
        {
            {0, QStringLiteral("Estática I")},
            {1, QStringLiteral("Estática dos corpos rígidos")},
            {0, QStringLiteral("Estática II")},
            {1, QStringLiteral("Princípio de Arquimedes")},
        },
        {
            {1, QStringLiteral("2100.swf")},
            {3, QStringLiteral("2700.swf")},
        },
    };
    return tree;
}

const TopicTree &SolvedExerciseTopics()
{
    static const TopicTree tree{
        {
            {0, QStringLiteral("Estática I")},
            {1, QStringLiteral("Exercício 1")},
            {1, QStringLiteral("Exercício 2")},
            {1, QStringLiteral("Exercício 3")},
            {0, QStringLiteral("Estática II")},
            {1, QStringLiteral("Exercício 1")},
        },
        {
            {1, QStringLiteral("e2101.swf")},
            {2, QStringLiteral("e2102.swf")},
            {3, QStringLiteral("e2103.swf")},
            {5, QStringLiteral("e2_03.swf")},
        },
    };
    return tree;
}

QString TopicMovie(const TopicTree &tree, int absoluteIndex)
{
    return tree.movies.value(absoluteIndex);
}
