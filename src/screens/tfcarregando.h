#pragma once

#include "tform.h"

class TImage;

// The loading splash: a small borderless picture at the centre of the screen while a movie is
// extracted. It has no handlers of its own; the main window shows and hides it.
class TFcarregando final : public TForm
{
    Q_OBJECT
public:
    explicit TFcarregando(QWidget *parent = nullptr);

    TImage *Image1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};

extern TFcarregando *Fcarregando;
