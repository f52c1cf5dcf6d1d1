#pragma once

#include "tform.h"

#include <QChar>

class TImage;

// What the help and credits screens share: one full-screen picture, closed by Esc or a click on
// it. Each screen decides in its own Image1Click how it leaves and lets the stage run on.
class TInfoScreen : public TForm
{
    Q_OBJECT
public:
    TInfoScreen(const QString &caption, const QString &pictureName, QWidget *parent);

    TImage *Image1 = nullptr;

    // A character typed while the screen is shown; only Esc (27) does anything.
    void FormKeyPress(QChar Key);
    virtual void Image1Click() = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};
