/*
 * Reads and changes the mode of one output over an Xlib connection of its own, apart from Qt's.
 * Every public call reads the server afresh through readOutput, which picks the output and its
 * CRTC, so nothing but the two version flags and the start-up mode is kept between calls. Each
 * call also holds an ErrorTrap, which turns X errors into a count. applyMode is the one that
 * writes: it picks a mode, works out the screen size that all lit CRTCs need, then sets mode and
 * size in the order the server accepts. currentMetrics has to run before the first applyMode for
 * the start-up mode to be remembered.
 */
#include "xrandrdisplaymodes.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QtGui/qguiapplication_platform.h>

// After Qt: Xlib's macros (None, Bool, Status) would clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <vector>

Q_LOGGING_CATEGORY(lcXRandr, "lumora.xrandr")

namespace {
struct ResourcesFree
{
    void operator()(XRRScreenResources *p) const { XRRFreeScreenResources(p); }
};
struct OutputInfoFree
{
    void operator()(XRROutputInfo *p) const { XRRFreeOutputInfo(p); }
};
struct CrtcInfoFree
{
    void operator()(XRRCrtcInfo *p) const { XRRFreeCrtcInfo(p); }
};
using Resources = std::unique_ptr<XRRScreenResources, ResourcesFree>;
using OutputInfo = std::unique_ptr<XRROutputInfo, OutputInfoFree>;
using CrtcInfo = std::unique_ptr<XRRCrtcInfo, CrtcInfoFree>;

// Xlib's default error handler ends the process; a refused change must only fail.
int g_errorCount = 0;
// Xlib ignores the returned value; the count is all that is left of the error. No X request may be
// made from inside an error handler, so it only counts and logs.
int countError(Display *, XErrorEvent *event)
{
    ++g_errorCount;
    qCDebug(lcXRandr) << "X error" << int(event->error_code) << "on request" << int(event->request_code)
                      << "/" << int(event->minor_code);
    return 0;
}

// Counts X errors instead of dying of them for as long as it lives. The count and Xlib's handler
// are global to the process, so a second trap inside the first would reset the first one's count;
// the helpers called under a trap therefore make none of their own.
class ErrorTrap
{
public:
    explicit ErrorTrap(Display *display)
        : m_display(display)
    {
        // Errors arrive later than the requests that caused them. Syncing first hands those of
        // earlier requests to the handler they belong to, before the count starts at zero.
        XSync(m_display, False);
        g_errorCount = 0;
        m_previous = XSetErrorHandler(countError);
    }
    ~ErrorTrap()
    {
        // Errors still on their way belong to requests made under the trap, so they are collected
        // before the old handler returns.
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
    }
    bool failed()
    {
        // Requests without a reply, such as setting the screen size, report a refusal only as an
        // error event; the round trip makes sure it has been counted.
        XSync(m_display, False);
        return g_errorCount > 0;
    }

private:
    Display *m_display;
    XErrorHandler m_previous = nullptr;
};

// An output lists its modes by id only; sizes are in the table of the screen resources. The result
// points into that table and is valid no longer than `resources`. Null when the id is not in it.
const XRRModeInfo *findMode(const XRRScreenResources *resources, RRMode id)
{
    for (int i = 0; i < resources->nmode; ++i) {
        if (resources->modes[i].id == id)
            return &resources->modes[i];
    }
    return nullptr;
}

// A CRTC turned a quarter shows its modes with width and height exchanged.
bool sideways(Rotation rotation)
{
    // A mask test, not a comparison, because a rotation value can carry reflection bits as well.
    return (rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0;
}

struct Size
{
    int width = 0;
    int height = 0;
};

// Asks the server for the root window's size now. DisplayWidth and DisplayHeight, the fallback,
// hold what Xlib was told on connecting and do not follow a later resize by themselves.
Size rootSize(Display *display)
{
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &width, &height, &border, &depth))
        return {DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display))};
    return {int(width), int(height)};
}
} // namespace

// One reading of the server. `info` is null when no connected output was found, and callers test
// it before using the modes. `resources` stays with it because findMode returns pointers into it.
struct XRandrDisplayModes::Output
{
    Resources resources;
    RROutput id = 0;
    OutputInfo info;
    CrtcInfo crtc; // null while the output shows nothing
};

std::unique_ptr<XRandrDisplayModes> XRandrDisplayModes::open()
{
    // The display Qt runs on, even when it was named on the command line rather than in DISPLAY.
    QByteArray name;
#if QT_CONFIG(xcb)
    if (qGuiApp) {
        if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
            if (Display *qtDisplay = x11->display())
                name = DisplayString(qtDisplay);
        }
    }
#endif
    // With no name from Qt, null makes Xlib use DISPLAY.
    Display *display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!display) {
        qCDebug(lcXRandr) << "cannot connect to the X display" << name;
        return nullptr;
    }
    return std::unique_ptr<XRandrDisplayModes>(new XRandrDisplayModes(display));
}

XRandrDisplayModes::XRandrDisplayModes(_XDisplay *display)
    : m_display(display)
{
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Without the extension both flags stay false: currentMetrics then reports the root window's
    // size, and enumerateMode and applyMode return false.
    if (XRRQueryExtension(m_display, &eventBase, &errorBase) && XRRQueryVersion(m_display, &major, &minor)) {
        m_outputs = major > 1 || (major == 1 && minor >= 2);
        m_primary = major > 1 || (major == 1 && minor >= 3);
    }
    qCDebug(lcXRandr) << "RandR" << major << minor << (m_outputs ? "with outputs" : "without outputs");
}

XRandrDisplayModes::~XRandrDisplayModes()
{
    XCloseDisplay(m_display);
}

// Tries the primary output first, then the others in the server's order, and keeps the first that
// is connected. The second reading, with a probe, happens at most once, as a call with `probe` set
// never calls itself again.
XRandrDisplayModes::Output XRandrDisplayModes::readOutput(bool probe) const
{
    Output out;
    const Window root = DefaultRootWindow(m_display);
    // The current resources need no probe of the hardware; a server that never probed has none
    // to tell, and then a probe is worth its time.
    out.resources.reset(probe ? XRRGetScreenResources(m_display, root) : XRRGetScreenResourcesCurrent(m_display, root));
    if (!out.resources)
        return out;
    XRRScreenResources *resources = out.resources.get();

    // Leaves `out` untouched unless the output is connected, so a refused candidate leaves no
    // trace.
    auto take = [&](RROutput id) {
        OutputInfo info(XRRGetOutputInfo(m_display, resources, id));
        if (!info || info->connection != RR_Connected)
            return false;
        out.id = id;
        out.info = std::move(info);
        return true;
    };
    const RROutput primary = m_primary ? XRRGetOutputPrimary(m_display, root) : 0;
    bool found = primary != 0 && take(primary);
    for (int i = 0; !found && i < resources->noutput; ++i)
        found = take(resources->outputs[i]);

    if (!probe && (!found || out.info->nmode == 0))
        return readOutput(true);
    if (found && out.info->crtc != 0) {
        out.crtc.reset(XRRGetCrtcInfo(m_display, resources, out.info->crtc));
        // A CRTC without a mode is switched off; dropping it here lets callers take a non-null
        // `crtc` to mean that a picture is shown.
        if (out.crtc && out.crtc->mode == 0)
            out.crtc.reset();
    }
    return out;
}

int XRandrDisplayModes::bitsPerPixel() const
{
    // What a pixel of the root window takes in memory: 32 for the usual depth of 24.
    const int depth = DefaultDepth(m_display, DefaultScreen(m_display));
    int count = 0;
    XPixmapFormatValues *formats = XListPixmapFormats(m_display, &count);
    // The depth itself is the answer when the server lists no format for it.
    int bits = depth;
    for (int i = 0; i < count; ++i) {
        if (formats[i].depth == depth)
            bits = formats[i].bits_per_pixel;
    }
    if (formats)
        XFree(formats);
    return bits;
}

ScreenMetrics XRandrDisplayModes::currentMetrics()
{
    ErrorTrap trap(m_display);
    ScreenMetrics metrics;
    metrics.bitsPerPixel = bitsPerPixel();
    if (m_outputs) {
        const Output output = readOutput(false);
        if (output.crtc) {
            // A CRTC's size already takes its rotation into account, unlike the sizes in the mode
            // table, so nothing is exchanged here.
            metrics.width = int(output.crtc->width);
            metrics.height = int(output.crtc->height);
            // Set once, by the first reading that finds a lit CRTC, and kept through later changes
            // so that applyMode can find the way back.
            if (!m_startupMode)
                m_startupMode = output.crtc->mode;
            return metrics;
        }
    }
    const Size root = rootSize(m_display);
    metrics.width = root.width;
    metrics.height = root.height;
    return metrics;
}

bool XRandrDisplayModes::enumerateMode(int index, DisplayModeRecord &record)
{
    if (!m_outputs || index < 0)
        return false;
    ErrorTrap trap(m_display);
    const Output output = readOutput(false);
    if (!output.info || index >= output.info->nmode)
        return false;
    const XRRModeInfo *mode = findMode(output.resources.get(), output.info->modes[index]);
    if (!mode)
        return false;
    // The table holds unturned sizes: on a CRTC turned by 90 degrees, a mode of 1920 x 1080 is
    // reported as 1080 x 1920, the form applyMode compares against.
    const bool turned = output.crtc && sideways(output.crtc->rotation);
    record.width = int(turned ? mode->height : mode->width);
    record.height = int(turned ? mode->width : mode->height);
    record.bitsPerPixel = bitsPerPixel();
    return true;
}

bool XRandrDisplayModes::applyMode(const DisplayModeRecord &record)
{
    if (!m_outputs)
        return false;
    ErrorTrap trap(m_display);
    Output output = readOutput(false);
    if (!output.info)
        return false;
    XRRScreenResources *resources = output.resources.get();
    const Size root = rootSize(m_display);
    const bool turned = output.crtc && sideways(output.crtc->rotation);

    // Members the record does not name keep what the screen shows now.
    const int shownWidth = output.crtc ? int(output.crtc->width) : root.width;
    const int shownHeight = output.crtc ? int(output.crtc->height) : root.height;
    // A record that names only a width of 1280 on a 1920 x 1080 screen asks for 1280 x 1080, and
    // fails below if no mode has that size.
    const int width = (record.fields & DM_PELSWIDTH) ? record.width : shownWidth;
    const int height = (record.fields & DM_PELSHEIGHT) ? record.height : shownHeight;

    // The first mode of that size in the server's order, or the one shown at start-up when it
    // has that size, so that a restore brings back its refresh rate too.
    RRMode chosen = 0;
    for (int i = 0; i < output.info->nmode; ++i) {
        const XRRModeInfo *mode = findMode(resources, output.info->modes[i]);
        if (!mode)
            continue;
        const int w = int(turned ? mode->height : mode->width);
        const int h = int(turned ? mode->width : mode->height);
        if (w != width || h != height)
            continue;
        // The first match is kept, but the search goes on in case the start-up mode comes later in
        // the list.
        if (!chosen)
            chosen = mode->id;
        if (mode->id == m_startupMode) {
            chosen = mode->id;
            break;
        }
    }
    if (!chosen) {
        qCDebug(lcXRandr) << "no mode of" << width << "x" << height;
        return false;
    }
    // Already shown: success without touching the server or waiting for a new size.
    if (output.crtc && output.crtc->mode == chosen)
        return true;

    RRCrtc crtc = output.info->crtc;
    int x = 0, y = 0;
    Rotation rotation = RR_Rotate_0;
    std::vector<RROutput> outputs{output.id};
    if (output.crtc) {
        x = output.crtc->x;
        y = output.crtc->y;
        rotation = output.crtc->rotation;
        // Outputs that mirror this one share its CRTC. All of them are passed on, as setting the
        // CRTC with ours alone would take the others off it.
        outputs.assign(output.crtc->outputs, output.crtc->outputs + output.crtc->noutput);
    } else {
        // A connected output that shows nothing: light it on a CRTC nobody uses.
        crtc = 0;
        // Only the CRTCs this output can be driven by are tried.
        for (int i = 0; i < output.info->ncrtc && !crtc; ++i) {
            CrtcInfo info(XRRGetCrtcInfo(m_display, resources, output.info->crtcs[i]));
            if (info && info->mode == 0 && info->noutput == 0)
                crtc = output.info->crtcs[i];
        }
        if (!crtc)
            return false;
    }

    // The screen must hold every lit CRTC, ours with its new mode.
    int needWidth = x + width;
    int needHeight = y + height;
    for (int i = 0; i < resources->ncrtc; ++i) {
        // Ours counts with its new size, already in the sums above; its old size would keep the
        // screen from shrinking.
        if (resources->crtcs[i] == crtc)
            continue;
        CrtcInfo info(XRRGetCrtcInfo(m_display, resources, resources->crtcs[i]));
        if (!info || info->mode == 0)
            continue;
        // With a neighbour 1920 wide at x = 0 and ours at x = 1920 going to 1280, the width needed
        // is 1920 + 1280 = 3200.
        needWidth = std::max(needWidth, info->x + int(info->width));
        needHeight = std::max(needHeight, info->y + int(info->height));
    }
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    if (XRRGetScreenSizeRange(m_display, DefaultRootWindow(m_display), &minWidth, &minHeight, &maxWidth, &maxHeight)) {
        needWidth = std::max(needWidth, minWidth);
        needHeight = std::max(needHeight, minHeight);
        if (needWidth > maxWidth || needHeight > maxHeight)
            return false;
    }

    // Keep the screen's physical size per pixel as the server was told it at connection time.
    const int screenNumber = DefaultScreen(m_display);
    // Millimetres and pixels both date from the connection, so earlier mode changes do not shift
    // the ratio. If the server gave no physical size, 25.4 / 96 makes 1920 pixels 508 mm.
    const double mmPerPixelX = DisplayWidthMM(m_display, screenNumber) > 0
        ? double(DisplayWidthMM(m_display, screenNumber)) / DisplayWidth(m_display, screenNumber) : 25.4 / 96;
    const double mmPerPixelY = DisplayHeightMM(m_display, screenNumber) > 0
        ? double(DisplayHeightMM(m_display, screenNumber)) / DisplayHeight(m_display, screenNumber) : 25.4 / 96;
    const Window rootWindow = DefaultRootWindow(m_display);
    auto setScreenSize = [&](int w, int h) {
        XRRSetScreenSize(m_display, rootWindow, w, h, int(std::lround(w * mmPerPixelX)), int(std::lround(h * mmPerPixelY)));
    };

    // Growing: the screen first, so the larger mode fits it. Shrinking: the mode first, so the
    // smaller screen still holds every CRTC.
    XGrabServer(m_display);
    // Growing on one axis is enough. From 1920 x 1080 to a needed 1280 x 1440, the screen first
    // becomes 1920 x 1440, which holds both the old and the new mode, and is cut to 1280 x 1440
    // once the mode is set.
    const bool grow = needWidth > root.width || needHeight > root.height;
    Size screen = root;
    if (grow) {
        screen = {std::max(root.width, needWidth), std::max(root.height, needHeight)};
        setScreenSize(screen.width, screen.height);
    }
    const Status status = XRRSetCrtcConfig(m_display, resources, crtc, CurrentTime, x, y, chosen, rotation,
                                           outputs.data(), int(outputs.size()));
    if (status == RRSetConfigSuccess) {
        if (screen.width != needWidth || screen.height != needHeight)
            setScreenSize(needWidth, needHeight);
    } else if (grow) {
        // The mode was refused, so the enlarged screen goes back to its old size. When not
        // growing, the size has not been touched yet.
        setScreenSize(root.width, root.height);
    }
    // Other clients' requests wait during the grab, so no path may return between the two calls.
    XUngrabServer(m_display);
    const bool done = status == RRSetConfigSuccess && !trap.failed();
    qCDebug(lcXRandr) << "set" << width << "x" << height << "screen" << needWidth << "x" << needHeight
                      << (done ? "done" : "refused") << "status" << status;
    if (done)
        WaitForWindowSystemScreen(width, height);
    return done;
}
