#pragma once

#include "timage.h"

// A picture control that also tells when the pointer enters and leaves it (a disabled control
// included), so a button can change its picture under the pointer.
class TZovImage final : public TImage
{
    Q_OBJECT
public:
    explicit TZovImage(QWidget *parent = nullptr);

signals:
    void OnMouseEnter();
    void OnMouseLeave();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
};
