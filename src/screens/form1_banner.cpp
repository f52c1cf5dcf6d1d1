// The online banner: the check timer's tick (local address, probe, fetch), the strip's slide
// down and its close picture.
#include "form1.h"

#include "bannerbrowser.h"
#include "bannerfetch.h"
#include "bannerhost.h"
#include "bannerprobe.h"
#include "embeddedassets.h"
#include "localaddress.h"
#include "tapplication.h"
#include "timage.h"
#include "tpanel.h"
#include "ttimer.h"

#include <QPointer>

namespace {

// The network address (not the loopback host address) that a machine with no network
// reports for itself; the check goes no further then.
const QString NoNetworkAddress = QStringLiteral("127.0.0.0");
// What the server's page for a missing file says.
const QString NotFoundMarker = QStringLiteral("was not found on this server");

constexpr int StripShownTop = 11;
constexpr int StripHiddenTop = -66;
constexpr int RearmIntervalMs = 40000;

} // namespace

void TForm1::createBanner()
{
    // The strip's contents: the browser box, then the close picture.
    WebBrowser1 = new BannerBrowser(Panel1);
    WebBrowser1->setGeometry(2, 2, 468, 60);
    Image2 = new TImage(Panel1);
    Image2->setGeometry(476, 25, 12, 15);
    Image2->setTransparent(true);
    Image2->setAutoSize(true);
    Image2->setPicture(EmbeddedPicture(QStringLiteral("Form1.Image2")));
    // The browser is a windowed control: it lies over the strip's windowless ones.
    WebBrowser1->raise();

    Contador_Tempo = new TTimer(this);
    Contador_Tempo->setInterval(300000);
    desce = new TTimer(this);
    desce->setInterval(1);

    TCP = new HostLocalAddress(this);
    NMFinger1 = new TcpBannerProbe(this);
    NMFinger1->setPort(BannerProbe::DefaultPort);
    NMFinger1->setTimeOut(15000);
    NMHTTP1 = new HttpBannerFetch(this);
    NMHTTP1->setTimeOut(15000);

    connect(Contador_Tempo, &TTimer::OnTimer, this, &TForm1::Contador_TempoTimer);
    connect(desce, &TTimer::OnTimer, this, &TForm1::desceTimer);
    connect(Image2, &TImage::OnClick, this, &TForm1::SpeedButton1Click);
}

void TForm1::Contador_TempoTimer()
{
    // One check at a time: its waits (lookup, probe, fetch) can together outlast the timer's
    // interval, and a tick that comes meanwhile is dropped rather than stacked inside it.
    if (m_bannerCheckRunning)
        return;
    m_bannerCheckRunning = true;
    const QPointer<TForm1> self(this);
    struct Reset
    {
        const QPointer<TForm1> &form;
        ~Reset()
        {
            if (form)
                form->m_bannerCheckRunning = false;
        }
    } reset{self};

    const QString localAddress = TCP->LocalIP();
    if (!self || localAddress == NoNetworkAddress)
        return;

    const QString host = BannerHost();
    const BannerEndpoint endpoint = ParseBannerHost(host);
    NMFinger1->setHost(endpoint.host);
    NMFinger1->setPort(endpoint.port);
    // The probe's errors are not reported: a server that cannot be reached is simply not
    // there this time. One still connected from an earlier check counts as reached.
    (void)NMFinger1->Connect();
    if (!self || !NMFinger1->Connected())
        return;

    if (const auto error = NMHTTP1->Get(BannerFetchAddress(host))) {
        if (self && !error->aborted)
            Application->ShowException(error->message);
        return;
    }
    if (!self)
        return;
    const QString body = NMHTTP1->Body();
    if (body.contains(NotFoundMarker, Qt::CaseSensitive))
        return;

    Contador_Tempo->setEnabled(false);
    if (const auto error = WebBrowser1->Navigate(BannerBrowserAddress(host))) {
        Application->ShowException(error->message);
        return;
    }
    desce->setEnabled(true);
    desce->setInterval(1);
}

void TForm1::desceTimer()
{
    if (Panel1->y() != StripShownTop) {
        Panel1->move(Panel1->x(), Panel1->y() + 1);
        return;
    }
    Image2->setEnabled(true);
    desce->setEnabled(false);
}

void TForm1::SpeedButton1Click()
{
    desce->setEnabled(false);
    Panel1->move(Panel1->x(), StripHiddenTop);
    Contador_Tempo->setEnabled(true);
    Contador_Tempo->setInterval(RearmIntervalMs);
    Image2->setEnabled(false);
}
