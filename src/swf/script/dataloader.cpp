/*
 * Reads text and variable files for scripts and hands the results over later, from a queue. A
 * request reads its file at once through the installed DataLoader, but the target hears of it when
 * deliverLoads runs, so a script never gets its answer inside the call that asked. Objects get the
 * text through onData; clips get decoded variables, then a data event. takeLoadedText handles the
 * text passed to such a handler: it parses, sets the load state and calls onLoad. loadNow bypasses
 * the queue and returns the text directly.
 */
#include "dataloader.h"
#include "format/asciicase.h"

#include "clip.h"
#include "engine.h"
#include "object.h"
#include "urlcodec.h"

#include <cctype>
#include <vector>

namespace swf::script {

namespace {

// Loads delivered in one tick at most; the rest wait for the next.
constexpr size_t kMaxDeliveriesPerTick = 64;

class LoadQueue final : public Object
{
public:
    using Object::Object;
    const char *className() const override { return "LoadQueue"; }
    struct Pending
    {
        // Held as a bare pointer, so markChildren must reach it: a waiting load may be the last
        // thing that refers to its target.
        Object *target;
        // Empty optional means the load was refused or failed; an empty string is a file that was
        // read and had no content.
        std::optional<std::string> text;
        bool variables = false; // loadVariables into a clip, not an object's onData
    };
    void markChildren(Marker &m) override
    {
        for (const Pending &p : pending)
            m.mark(p.target);
    }
    std::shared_ptr<DataLoader> loader;
    std::vector<Pending> pending;
};

// The queue lives in the engine's prototype table under a reserved key, which gives each engine
// its own. With `create` false the result may be nullptr.
LoadQueue *queue(Engine &engine, bool create)
{
    auto *q = static_cast<LoadQueue *>(engine.prototypeOf("__loadQueue"));
    if (!q && create) {
        q = engine.heap().make<LoadQueue>(nullptr);
        engine.setPrototypeOf("__loadQueue", q);
    }
    return q;
}

bool isNetworkAddress(const std::string &url)
{
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon < 2)
        return false; // no scheme, or a drive letter
    std::string scheme;
    for (size_t i = 0; i < colon; ++i)
        scheme += asciiLower(url[i]);
    return scheme != "file";
}

} // namespace

void setDataLoader(Engine &engine, std::shared_ptr<DataLoader> loader)
{
    queue(engine, true)->loader = std::move(loader);
}

std::optional<std::string> loadNow(Engine &engine, const std::string &url)
{
    LoadQueue *q = queue(engine, false);
    if (!q || !q->loader || url.empty() || isNetworkAddress(url))
        return std::nullopt;
    return q->loader->load(url);
}

namespace {

// Returns false only for a null target. True means that an answer is queued, not that the file was
// read.
bool enqueue(Engine &engine, Object *target, const std::string &url, bool variables)
{
    LoadQueue *q = queue(engine, true);
    if (!target)
        return false;
    std::optional<std::string> text;
    if (q->loader && !url.empty() && !isNetworkAddress(url))
        text = q->loader->load(url);
    // A refused or missing file still answers, with onData(undefined), as a failed load does.
    q->pending.push_back({target, std::move(text), variables});
    return true;
}

// The variables arrive on the clip, then its data event; a clip gone meanwhile takes nothing.
void deliverVariables(Engine &engine, ClipObject *clip, const std::optional<std::string> &text)
{
    // The object is looked up at delivery, since the clip may have gone after the request. A
    // failed load sets nothing and sends no event.
    DisplayObject *obj = clip->displayObject(engine);
    if (!obj || !text)
        return;
    for (const auto &[name, value] : decodeFormData(*text))
        clip->set(engine, name, Value(value));
    engine.player().notify(*obj, ClipEventKind::Data);
}

} // namespace

bool requestLoad(Engine &engine, Object *target, const std::string &url)
{
    return enqueue(engine, target, url, false);
}

bool requestVariables(Engine &engine, ClipObject *clip, const std::string &url)
{
    return clip && clip->alive() && enqueue(engine, clip, url, true);
}

void deliverLoads(Engine &engine)
{
    LoadQueue *q = queue(engine, false);
    if (!q || q->pending.empty())
        return;
    // The batch leaves the queue before any handler runs: a handler may request another load, and
    // that push_back would invalidate iterators into `pending`. With 100 waiting, 64 go now and 36
    // stay, in order.
    std::vector<LoadQueue::Pending> now;
    const size_t n = std::min(q->pending.size(), kMaxDeliveriesPerTick);
    now.assign(q->pending.begin(), q->pending.begin() + static_cast<std::ptrdiff_t>(n));
    q->pending.erase(q->pending.begin(), q->pending.begin() + static_cast<std::ptrdiff_t>(n));
    for (const auto &p : now) {
        if (p.variables) {
            deliverVariables(engine, static_cast<ClipObject *>(p.target), p.text);
            continue;
        }
        // The byte counts are the file's; the text handed on loses a UTF-8 byte order mark.
        Value arg;
        if (p.text) {
            // Taken before the mark is cut: a 10-byte file with a mark reports 10 and hands on 7
            // bytes.
            const auto size = double(p.text->size());
            p.target->defineOwn("_bytesLoaded", Value(size), PropFlags::DontEnum);
            p.target->defineOwn("_bytesTotal", Value(size), PropFlags::DontEnum);
            std::string_view body = *p.text;
            if (body.substr(0, 3) == "\xEF\xBB\xBF")
                body.remove_prefix(3);
            arg = Value(body);
        }
        engine.callMethod(Value(p.target), "onData", std::span<const Value>(&arg, 1));
    }
}

Value takeLoadedText(NativeCall &call, const char *parseMethod)
{
    Object *self = call.thisObject();
    if (!self)
        return {};
    const Value src = call.arg(0);
    if (src.isUndefined()) {
        // Undefined stands for a failed load: onLoad(false) is called, with no parsing and
        // `loaded` left as it was.
        const Value ok(false);
        call.engine.callMethod(call.thisValue, "onLoad", std::span<const Value>(&ok, 1));
        return {};
    }
    call.engine.callMethod(call.thisValue, parseMethod, std::span<const Value>(&src, 1));
    // Set after parsing and before onLoad, so the handler sees the parsed content, `loaded` and
    // the byte counts in place.
    self->set(call.engine, "loaded", Value(true));
    // Text that came from a load keeps the file's byte counts; text a script hands in counts itself.
    const Property *total = self->findOwn("_bytesTotal");
    if (!total || !total->value.isNumber()) {
        const double size = double(toString(call.engine, src, call.version).size());
        self->defineOwn("_bytesLoaded", Value(size), PropFlags::DontEnum);
        self->defineOwn("_bytesTotal", Value(size), PropFlags::DontEnum);
    }
    const Value ok(true);
    call.engine.callMethod(call.thisValue, "onLoad", std::span<const Value>(&ok, 1));
    return {};
}

Value loadedByteCount(NativeCall &call, const char *property)
{
    Object *self = call.thisObject();
    return self ? self->get(call.engine, property) : Value();
}

} // namespace swf::script
