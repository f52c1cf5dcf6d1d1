// Camera and Microphone: the player's capture devices. The course player captures nothing, so
// get() gives a device that stays muted with no picture or sound: its mode never takes (width,
// height and fps read -1, activity -1), while the settings a script makes (quality, motion and
// silence levels, gain, rate) are kept, checked and read back as the player keeps them.
// As in the original player, the properties appear on the prototype when get() first runs.
#include "engine.h"

#include <algorithm>
#include <cmath>

namespace swf::script {

namespace {

class CameraObject final : public Object
{
public:
    using Object::Object;
    const char *className() const override { return "Camera"; }
    double bandwidth = 16384;
    double quality = 0;
    double motionLevel = 50;
    double motionTimeout = 2000;
    double keyFrameInterval = 15;
    bool loopback = false;
};

class MicrophoneObject final : public Object
{
public:
    using Object::Object;
    const char *className() const override { return "Microphone"; }
    double gain = 50;
    double rate = 8;
    double silenceLevel = 10;
    double silenceTimeout = 2000;
    double echoSuppression = 0;
};

// get(): one device per class, made on first use; the function keeps it.
class DeviceGetter final : public FunctionObject
{
public:
    using FunctionObject::FunctionObject;
    Object *device = nullptr;
    void markChildren(Marker &m) override
    {
        FunctionObject::markChildren(m);
        m.mark(device);
    }
};

template <class T>
T *self(NativeCall &call, const char *cls)
{
    Object *o = call.thisObject();
    return o && std::string_view(o->className()) == cls ? static_cast<T *>(o) : nullptr;
}

// A number argument clamped to [lo, hi]; `keep` when absent or not a number.
double clampedArg(NativeCall &call, size_t i, double lo, double hi, double keep)
{
    if (i >= call.count())
        return keep;
    const double v = call.number(i);
    return std::isnan(v) ? keep : std::clamp(v, lo, hi);
}

// ---- Camera

Value cameraConstruct(NativeCall &call)
{
    return call.thisValue;
}

#define CAMERA_GETTER(fn, expr)                                                                                        \
    Value fn(NativeCall &call)                                                                                         \
    {                                                                                                                  \
        CameraObject *c = self<CameraObject>(call, "Camera");                                                          \
        return c ? Value(expr) : Value();                                                                              \
    }
CAMERA_GETTER(cameraActivityLevel, -1.0)
CAMERA_GETTER(cameraBandwidth, c->bandwidth)
CAMERA_GETTER(cameraCurrentFps, 0.0)
CAMERA_GETTER(cameraFps, -1.0)
CAMERA_GETTER(cameraHeight, -1.0)
CAMERA_GETTER(cameraWidth, -1.0)
CAMERA_GETTER(cameraIndex, "0")
CAMERA_GETTER(cameraMotionLevel, c->motionLevel)
CAMERA_GETTER(cameraMotionTimeout, c->motionTimeout)
CAMERA_GETTER(cameraMuted, true)
CAMERA_GETTER(cameraName, "")
CAMERA_GETTER(cameraQuality, c->quality)
CAMERA_GETTER(cameraKeyFrameInterval, c->keyFrameInterval)
CAMERA_GETTER(cameraLoopback, c->loopback)
#undef CAMERA_GETTER

// setMode(width, height, fps, favorArea): there is no device to take the mode.
Value cameraSetMode(NativeCall &)
{
    return {};
}

// setMotionLevel(level 0-100, timeout ms).
Value cameraSetMotionLevel(NativeCall &call)
{
    if (CameraObject *c = self<CameraObject>(call, "Camera")) {
        c->motionLevel = clampedArg(call, 0, 0, 100, c->motionLevel);
        c->motionTimeout = clampedArg(call, 1, 0, 1e15, c->motionTimeout);
    }
    return {};
}

// setQuality(bandwidth bytes/s, quality 0-100).
Value cameraSetQuality(NativeCall &call)
{
    if (CameraObject *c = self<CameraObject>(call, "Camera")) {
        c->bandwidth = clampedArg(call, 0, 0, 1e15, c->bandwidth);
        c->quality = clampedArg(call, 1, 0, 100, c->quality);
    }
    return {};
}

Value cameraSetKeyFrameInterval(NativeCall &call)
{
    if (CameraObject *c = self<CameraObject>(call, "Camera"))
        c->keyFrameInterval = clampedArg(call, 0, 1, 48, c->keyFrameInterval);
    return {};
}

Value cameraSetLoopback(NativeCall &call)
{
    if (CameraObject *c = self<CameraObject>(call, "Camera"))
        c->loopback = call.count() > 0 && toBoolean(call.arg(0), call.version);
    return {};
}

Value deviceNothing(NativeCall &)
{
    return {};
}

const NativeMethod cameraMethods[] = {
    {"setMode", cameraSetMode},
    {"setMotionLevel", cameraSetMotionLevel},
    {"setQuality", cameraSetQuality},
    {"setCursor", deviceNothing},
    {"setKeyFrameInterval", cameraSetKeyFrameInterval},
    {"setLoopback", cameraSetLoopback},
};

const NativeMethod cameraProperties[] = {
    {"activityLevel", cameraActivityLevel}, {"bandwidth", cameraBandwidth},     {"currentFps", cameraCurrentFps},
    {"fps", cameraFps},                     {"height", cameraHeight},           {"index", cameraIndex},
    {"width", cameraWidth},                 {"motionLevel", cameraMotionLevel}, {"motionTimeout", cameraMotionTimeout},
    {"muted", cameraMuted},                 {"name", cameraName},               {"quality", cameraQuality},
    {"keyFrameInterval", cameraKeyFrameInterval}, {"loopback", cameraLoopback},
};

// ---- Microphone

Value microphoneConstruct(NativeCall &call)
{
    return call.thisValue;
}

#define MICROPHONE_GETTER(fn, expr)                                                                                    \
    Value fn(NativeCall &call)                                                                                         \
    {                                                                                                                  \
        MicrophoneObject *m = self<MicrophoneObject>(call, "Microphone");                                              \
        return m ? Value(expr) : Value();                                                                              \
    }
MICROPHONE_GETTER(microphoneActivityLevel, -1.0)
MICROPHONE_GETTER(microphoneGain, m->gain)
MICROPHONE_GETTER(microphoneIndex, 0.0)
MICROPHONE_GETTER(microphoneMuted, true)
MICROPHONE_GETTER(microphoneName, "")
MICROPHONE_GETTER(microphoneRate, m->rate)
MICROPHONE_GETTER(microphoneSilenceLevel, m->silenceLevel)
MICROPHONE_GETTER(microphoneSilenceTimeout, m->silenceTimeout)
MICROPHONE_GETTER(microphoneUseEchoSuppression, m->echoSuppression)
#undef MICROPHONE_GETTER

Value microphoneSetGain(NativeCall &call)
{
    if (MicrophoneObject *m = self<MicrophoneObject>(call, "Microphone"))
        m->gain = clampedArg(call, 0, 0, 100, m->gain);
    return {};
}

// setRate(kHz): the nearest rate the player records at.
Value microphoneSetRate(NativeCall &call)
{
    MicrophoneObject *m = self<MicrophoneObject>(call, "Microphone");
    if (!m || call.count() < 1 || std::isnan(call.number(0)))
        return {};
    static constexpr double rates[] = {5, 8, 11, 22, 44};
    const double want = call.number(0);
    double best = rates[0];
    for (double r : rates) {
        if (std::abs(r - want) < std::abs(best - want))
            best = r;
    }
    m->rate = best;
    return {};
}

// setSilenceLevel(level 0-100, timeout ms).
Value microphoneSetSilenceLevel(NativeCall &call)
{
    if (MicrophoneObject *m = self<MicrophoneObject>(call, "Microphone")) {
        m->silenceLevel = clampedArg(call, 0, 0, 100, m->silenceLevel);
        m->silenceTimeout = clampedArg(call, 1, 0, 1e15, m->silenceTimeout);
    }
    return {};
}

// The player keeps echo suppression as a number (0 or 1).
Value microphoneSetUseEchoSuppression(NativeCall &call)
{
    if (MicrophoneObject *m = self<MicrophoneObject>(call, "Microphone"))
        m->echoSuppression = toBoolean(call.arg(0), call.version) ? 1 : 0;
    return {};
}

const NativeMethod microphoneMethods[] = {
    {"setGain", microphoneSetGain},
    {"setRate", microphoneSetRate},
    {"setSilenceLevel", microphoneSetSilenceLevel},
    {"setUseEchoSuppression", microphoneSetUseEchoSuppression},
};

const NativeMethod microphoneProperties[] = {
    {"activityLevel", microphoneActivityLevel},
    {"gain", microphoneGain},
    {"index", microphoneIndex},
    {"muted", microphoneMuted},
    {"name", microphoneName},
    {"rate", microphoneRate},
    {"silenceLevel", microphoneSilenceLevel},
    {"silenceTimeout", microphoneSilenceTimeout},
    {"useEchoSuppression", microphoneUseEchoSuppression},
};

// get(): the device (the same one each time), with its properties put on the prototype.
template <class T>
Value deviceGet(NativeCall &call, const char *cls, std::span<const NativeMethod> properties)
{
    auto *getter = static_cast<DeviceGetter *>(call.callee);
    Object *proto = call.engine.prototypeOf(cls);
    if (!getter || !proto)
        return Value::null();
    if (!getter->device) {
        for (const NativeMethod &p : properties)
            proto->defineAccessor(p.name, call.engine.makeNative(p.name, p.fn), nullptr, PropFlags::DontEnum);
        getter->device = call.engine.heap().make<T>(proto);
    }
    return Value(getter->device);
}

Value cameraGet(NativeCall &call)
{
    return deviceGet<CameraObject>(call, "Camera", cameraProperties);
}

Value microphoneGet(NativeCall &call)
{
    return deviceGet<MicrophoneObject>(call, "Microphone", microphoneProperties);
}

void installDevice(Engine &engine, const char *cls, NativeFunction construct, std::span<const NativeMethod> methods,
                   NativeFunction get)
{
    Object *proto = engine.makeObject();
    engine.defineMethods(proto, methods);
    FunctionObject *ctor = engine.makeConstructor(cls, construct, proto);
    auto *getter = engine.heap().make<DeviceGetter>(engine.functionPrototype());
    getter->name = "get";
    getter->native = get;
    ctor->defineOwn("get", Value(static_cast<Object *>(getter)), PropFlags::DontEnum);
    // No devices: an empty list of their names.
    ctor->defineOwn("names", Value(engine.makeArray({})), PropFlags::DontEnum);
    engine.global()->defineOwn(cls, Value(static_cast<Object *>(ctor)), PropFlags::DontEnum);
}

} // namespace

void installDeviceClasses(Engine &engine)
{
    installDevice(engine, "Camera", cameraConstruct, cameraMethods, cameraGet);
    installDevice(engine, "Microphone", microphoneConstruct, microphoneMethods, microphoneGet);
}

} // namespace swf::script
