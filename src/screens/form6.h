#pragma once

#include "infoscreen.h"

// The credits screen: one full-screen picture. Esc or a click on the picture closes it and lets
// the stage run on if it was playing when the screen opened.
class TForm6 final : public TInfoScreen
{
    Q_OBJECT
public:
    explicit TForm6(QWidget *parent = nullptr);

    void Image1Click() override;
};

extern TForm6 *Form6;
