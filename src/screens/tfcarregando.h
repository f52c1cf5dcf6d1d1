#pragma once

#include "tform.h"

class TImage;

// The loading splash: a small borderless picture centred on the screen while a movie is
// extracted.
class TFcarregando final : public TForm
{
    Q_OBJECT
public:
    explicit TFcarregando(QWidget *parent = nullptr);

    TImage *Image1 = nullptr;
};

extern TFcarregando *Fcarregando;
