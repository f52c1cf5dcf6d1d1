#pragma once

#include "tform.h"

class TImage;

// The credits screen: one full-screen picture; Esc or a click closes it.
class TForm6 final : public TForm
{
    Q_OBJECT
public:
    explicit TForm6(QWidget *parent = nullptr);

    TImage *Image1 = nullptr;
};

extern TForm6 *Form6;
