#pragma once

#include "tform.h"

class TImage;

// The credits screen: one full-screen picture. Esc or a click on the picture closes it and lets
// the stage run on if it was playing when the screen opened.
class TForm6 final : public TForm
{
    Q_OBJECT
public:
    explicit TForm6(QWidget *parent = nullptr);

    TImage *Image1 = nullptr;

    // A character typed while the screen is shown; only Esc (27) does anything.
    void FormKeyPress(QChar Key);
    void Image1Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};

extern TForm6 *Form6;
