#pragma once

#include <QString>

#include <optional>

// The publisher's web server as the banner check reaches it. The build sets it once
// (LUMORA_BANNER_HOST, "host" or "host:port"); with no setting there is no host and the
// banner's probe can never connect.

// Where the banner page lives on the server.
inline constexpr char BannerPagePath[] = "/banners/banner.html";
inline constexpr quint16 DefaultBannerPort = 80;

struct BannerEndpoint
{
    QString host; // name or address, without brackets; empty when there is none
    quint16 port = DefaultBannerPort;

    bool isValid() const { return !host.isEmpty(); }
};

// Reads "host", "host:port", "[ipv6]" or "[ipv6]:port". Anything else (an empty text, a port
// that is not 1..65535, stray characters) gives an invalid endpoint.
BannerEndpoint ParseBannerHost(const QString &setting);

// The banner host as configured ("host" or "host:port"), or the tests' override.
QString BannerHost();

// Tests point the banner at a server they start themselves; nullopt puts the build's setting
// back. The program never calls this.
void OverrideBannerHostForTests(std::optional<QString> host);

// "http://" + host + page path: what the fetch asks for.
QString BannerFetchAddress(const QString &host);

// host + page path, with no scheme: what the strip's browser is told to show.
QString BannerBrowserAddress(const QString &host);
