#pragma once

#include "tform.h"

class TImage;

// The help screen: one full-screen picture; Esc or a click closes it.
class TForm2 final : public TForm
{
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);

    TImage *Image1 = nullptr;
};

extern TForm2 *Form2;
