#include "infoscreenkeys.h"

#include <QKeyEvent>

std::optional<QChar> TypedCharacter(const QKeyEvent *event)
{
    const QString text = event->text();
    if (!text.isEmpty())
        return text.at(0);
    if (event->key() == Qt::Key_Escape)
        return QChar(EscapeCharacter);
    return std::nullopt;
}
