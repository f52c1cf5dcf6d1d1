/*
 * Stands in for the local address query, the probe, the page fetch and the browser by overriding
 * their calls. A test fills the public fields before the tick it examines; an overridden call
 * notes what it was asked and answers from those fields, and the test reads the notes afterwards.
 * Nothing resets the counts and lists, so they add up over several ticks. Two hooks let a test act
 * in the middle of a query or a navigation.
 */
#pragma once

#include "bannerbrowser.h"
#include "bannerfetch.h"
#include "bannerprobe.h"
#include "localaddress.h"
#include "nestedwait.h"

#include <QStringList>

#include <functional>

// Twins of the banner's network layers that answer as told and count what was asked.

class FakeLocalAddress final : public LocalAddress
{
    Q_OBJECT
public:
    using LocalAddress::LocalAddress;

    QString LocalIP() override
    {
        ++calls;
        if (whileWaiting)
            whileWaiting();
        return text;
    }

    QString text = QStringLiteral("192.168.10.20");
    int calls = 0;
    // Runs inside the query, as if it waited on the resolver.
    std::function<void()> whileWaiting;
};

class FakeProbe final : public BannerProbe
{
    Q_OBJECT
public:
    using BannerProbe::BannerProbe;

    std::optional<NetError> Connect() override
    {
        ++calls;
        hosts << Host();
        ports << Port();
        // Answers with an error while connected stays true, so a caller has to ask Connected() to
        // learn whether a connection exists.
        if (connected)
            return NetError{QStringLiteral("Already connected"), false};
        if (!reachable)
            return NetError{QStringLiteral("Connection refused"), false};
        connected = true;
        return std::nullopt;
    }
    bool Connected() const override { return connected; }

    bool reachable = true;
    bool connected = false;
    int calls = 0;
    QStringList hosts;
    QList<quint16> ports;
};

class FakeFetch final : public BannerFetch
{
    Q_OBJECT
public:
    using BannerFetch::BannerFetch;

    std::optional<NetError> Get(const QString &url) override
    {
        ++calls;
        urls << url;
        // Cleared first so that a failed fetch does not leave the body of an earlier one.
        setBody({});
        if (error)
            return error;
        setBody(body);
        return std::nullopt;
    }

    QString body;
    std::optional<NetError> error;
    int calls = 0;
    QStringList urls;
};

class FakeBrowser final : public BannerBrowser
{
    Q_OBJECT
public:
    using BannerBrowser::BannerBrowser;

    std::optional<NetError> Navigate(const QString &address) override
    {
        addresses << address;
        if (onNavigate)
            onNavigate();
        return error;
    }

    QStringList addresses;
    std::optional<NetError> error;
    std::function<void()> onNavigate;
};
