/*
 * Shows modal message boxes titled with the application title, unless an installed hook takes the
 * text instead; each hook is checked separately, so one dialog can be replaced while the other
 * stays real.
 */
#include "messagedialogs.h"

#include "tapplication.h"

#include <QMessageBox>
#include <QPushButton>

namespace {
MessageDialogHooks g_hooks;

QString dialogTitle()
{
    // Gives an empty caption while no TApplication exists.
    return Application ? Application->Title() : QString();
}
} // namespace

void setMessageDialogHooks(const MessageDialogHooks &hooks)
{
    g_hooks = hooks;
}

void ShowMessage(const QString &text)
{
    if (g_hooks.showMessage) {
        g_hooks.showMessage(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, dialogTitle(), text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

bool MessageDlgOkCancel(const QString &text)
{
    if (g_hooks.okCancel)
        return g_hooks.okCancel(text);
    QMessageBox box(QMessageBox::NoIcon, dialogTitle(), text, QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    // Esc or the window's close control makes exec() return Cancel, so the comparison below gives
    // false.
    box.setEscapeButton(QMessageBox::Cancel);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Ok;
}
