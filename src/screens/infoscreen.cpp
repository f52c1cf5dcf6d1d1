#include "infoscreen.h"

#include "embeddedassets.h"
#include "timage.h"

#include <QKeyEvent>

namespace {
constexpr char16_t EscapeCharacter = 27;
} // namespace

TInfoScreen::TInfoScreen(const QString &caption, const QString &pictureName, QWidget *parent)
    : TForm(parent)
{
    setCaption(caption);
    resize(800, 600);
    // Drawn at its own size from the top-left corner; the form's colour shows past it.
    Image1 = new TImage(this);
    Image1->setGeometry(rect());
    Image1->setPicture(EmbeddedPicture(pictureName));

    connect(Image1, &TImage::OnClick, this, [this] { Image1Click(); });
}

void TInfoScreen::FormKeyPress(QChar Key)
{
    if (Key.unicode() == EscapeCharacter)
        Image1Click();
}

// The character the key types, as the key handler takes it: the event's text, or Esc for the
// Escape key on a platform that sends it without text. Keys that type nothing (Shift, arrows)
// reach no handler.
void TInfoScreen::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    if (!text.isEmpty())
        FormKeyPress(text.at(0));
    else if (event->key() == Qt::Key_Escape)
        FormKeyPress(QChar(EscapeCharacter));
}

void TInfoScreen::resizeEvent(QResizeEvent *event)
{
    Image1->setGeometry(rect());
    TForm::resizeEvent(event);
}
