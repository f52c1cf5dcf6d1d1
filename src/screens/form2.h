#pragma once

#include "infoscreen.h"

// The help screen: one full-screen picture. Esc or a click on the picture closes it and lets
// the stage run on if it was playing when the screen opened.
class TForm2 final : public TInfoScreen
{
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);

    void Image1Click() override;
};

extern TForm2 *Form2;
