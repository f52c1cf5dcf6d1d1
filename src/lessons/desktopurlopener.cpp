/*
 * Parses a script's address in QUrl's tolerant mode, silently drops one still invalid, and ignores
 * whether the desktop opened it.
 */
#include "desktopurlopener.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(lcUrls, "lumora.flash.urls")

void DesktopUrlOpener::open(const std::string &url)
{
    const QUrl address(QString::fromStdString(url), QUrl::TolerantMode);
    if (!address.isValid())
        return;
    qCDebug(lcUrls) << "opening" << address.toDisplayString();
    QDesktopServices::openUrl(address);
}
