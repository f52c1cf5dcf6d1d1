#pragma once

#include <QString>

// The banner host as the build configured it (host or host:port); empty when none was given.
QString BannerHost();
