/*
 * Supplies the banner host that was fixed at build time.
 */
#include "bannernet.h"

QString BannerHost()
{
    return QStringLiteral(LUMORA_BANNER_HOST);
}
