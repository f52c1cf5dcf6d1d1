#pragma once

#include <QString>

#include <functional>

// The program's own message dialogs, of the platform's "custom" kind: no icon, the application
// title as caption, centred, modal, the platform's own button captions.

// One OK button.
void ShowMessage(const QString &text);

// OK and Cancel, OK the default. True for OK; Cancel, Esc and closing the dialog give false.
bool MessageDlgOkCancel(const QString &text);

// Tests put a twin in place of the real dialogs. Null restores the real ones.
struct MessageDialogHooks
{
    std::function<void(const QString &)> showMessage;
    std::function<bool(const QString &)> okCancel;
};
void setMessageDialogHooks(const MessageDialogHooks &hooks);
