#pragma once

#include <QString>

// A failed network operation of the banner: the message the user may be shown, or, when the
// wait was cut short because the program is ending, no message at all.
struct NetError
{
    QString message;
    bool aborted = false; // the application is quitting; nothing should be reported
};
