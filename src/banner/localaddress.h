#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

// The machine's own network address, as the banner check asks for it before it goes out.
class LocalAddress : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Dotted decimal text ("%d.%d.%d.%d") of the first IPv4 address that the name lookup
    // gives for the machine's host name; empty when the lookup fails or gives none.
    virtual QString LocalIP() = 0;
};

// The first IPv4 address of `addresses` as dotted decimal text; empty when there is none.
QString FirstIPv4Text(const QList<QHostAddress> &addresses);

// The real query: a name lookup of the machine's host name through the system's resolver.
// The window's events keep flowing while the lookup runs.
class HostLocalAddress final : public LocalAddress
{
    Q_OBJECT
public:
    static constexpr int LookupTimeoutMs = 15000;

    explicit HostLocalAddress(QObject *parent = nullptr);

    QString LocalIP() override;

    // The name to look up; the machine's host name unless set.
    void setHostName(const QString &name) { m_hostName = name; }
    QString hostName() const { return m_hostName; }

private:
    QString m_hostName;
};
