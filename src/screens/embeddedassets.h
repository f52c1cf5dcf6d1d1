#pragma once

#include "timagelist.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// The pictures, image lists and idle animation held inside the program. Nothing here is read
// from files at run time.

// A picture control's stored picture, by "Window.Control": "Form1.Image1" (background),
// "Form1.Image2" (banner close triangle), "Form1.Image4" (topic panel edge), "Form1.Image3" and
// "Form1.ZovImage1".."Form1.ZovImage6" (buttons at rest), "Form2.Image1" (help), "Form6.Image1"
// (credits), "Fcarregando.Image1" (loading splash). A null image for an unknown name.
QImage EmbeddedPicture(const QString &name);

// A button's image list by its name: "botaoaulas", "exerciciosResolvidos", "BotaoExer",
// "botaoajuda", "botaosaida", "botaominimizar", "botaoFechar".
TImageList EmbeddedImageList(const QString &name);

// The idle animation's movie (a complete SWF file).
QByteArray EmbeddedIdleMovie();
