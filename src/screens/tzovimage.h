#pragma once

#include "timage.h"

// A picture control that also tells when the pointer enters and leaves it, a disabled control
// included, so a button can change its picture under the pointer. When and to whom the two are
// told is TGraphicControl's rule (worked out when the event queue runs empty; only the
// capturing control while one holds the capture).
class TZovImage final : public TImage
{
    Q_OBJECT
public:
    explicit TZovImage(QWidget *parent = nullptr);

signals:
    void OnMouseEnter();
    void OnMouseLeave();

protected:
    void MouseEntered() override;
    void MouseLeft() override;
};
