// Array: the constructor, length semantics and every method of Flash 6, sort and sortOn with
// their flags. The methods work on any object through its `length` and numbered properties, as
// the original player's do (Array.prototype.shift.call(obj) shifts a plain object).
#include "arrayclass.h"
#include "format/asciicase.h"

#include "builtins.h"
#include "engine.h"
#include "numberformat.h"
#include "sortorder.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cmath>

namespace swf::script {

namespace {

// Elements a method copies or moves in one call; past this a script is asking for trouble
// (length can be set to two billion with one assignment).
constexpr int32_t kMaxElementsTouched = 1 << 20;

// The elements a method goes through, each an action of the script's budget: a loop of calls
// over a long array would otherwise run for hours within it. None past the budget.
int32_t clampCount(Engine &engine, int32_t n)
{
    n = std::clamp<int32_t>(n, 0, kMaxElementsTouched);
    return engine.chargeActions(uint64_t(n)) ? n : 0;
}

// An index property name: the decimal form of an integer, as the interpreter names a numeric
// key. Others ("1.1", "-3", "abc") are plain properties.
bool isLengthName(Engine &engine, std::string_view name)
{
    static constexpr std::string_view length = "length";
    if (name.size() != length.size())
        return false;
    if (!engine.heap().caseInsensitive())
        return name == length;
    for (size_t i = 0; i < name.size(); ++i) {
        if (asciiLower(name[i]) != length[i])
            return false;
    }
    return true;
}

bool parseIndexName(std::string_view name, int32_t &index)
{
    if (name.empty() || name.size() > 24)
        return false;
    const double n = parseNumber(name, 6);
    if (std::isnan(n) || std::isinf(n))
        return false;
    index = toInt32(n);
    return true;
}

// The methods see only the object's own length and elements: a place its prototype fills
// stays empty for join, and a length the prototype holds counts for nothing.
Value ownValue(Engine &engine, Object *o, std::string_view name)
{
    Value special;
    if (o->getSpecial(engine, name, special))
        return special;
    if (Property *p = o->findOwn(name))
        return p->getter ? engine.callFunction(p->getter, Value(o), {}) : p->value;
    return {};
}

int32_t ownLength(Engine &engine, Object *o)
{
    if (auto *array = asArray(o))
        return array->length();
    return toInt32(toNumber(engine, ownValue(engine, o, "length"), engine.version()));
}

Value ownElement(Engine &engine, Object *o, int32_t index)
{
    return ownValue(engine, o, indexName(index));
}

void setLengthOf(Engine &engine, Object *o, int32_t length)
{
    if (auto *array = asArray(o))
        array->setLength(engine, length);
    else
        o->set(engine, "length", Value(double(length)));
}

void setElement(Engine &engine, Object *o, int32_t index, const Value &v)
{
    o->set(engine, indexName(index), v);
}

std::string joinElements(NativeCall &call, Object *o, const std::string &separator)
{
    const int32_t n = clampCount(call.engine, ownLength(call.engine, o));
    std::string out;
    for (int32_t i = 0; i < n; ++i) {
        if (i > 0)
            out += separator;
        out += toString(call.engine, ownElement(call.engine, o, i), call.version);
        if (out.size() > ScriptLimits::MaxStringBytes)
            break;
    }
    return out;
}

// Start and end arguments as slice and splice read them: negative counts from the end.
int32_t relativeIndex(double value, int32_t length)
{
    if (std::isnan(value))
        return 0;
    double v = std::trunc(value);
    if (v < 0)
        v = std::max(0.0, v + length);
    return static_cast<int32_t>(std::min<double>(v, length));
}

Value arrayConstruct(NativeCall &call)
{
    ArrayObject *array = nullptr;
    if (call.constructing)
        array = asArray(call.thisObject());
    if (!array)
        array = makeArray(call.engine);
    if (call.count() == 1 && call.args[0].isNumber()) {
        // new Array(n): n empty elements.
        array->setLength(call.engine, toInt32(call.args[0].asNumber()));
    } else {
        for (const Value &v : call.args)
            array->push(v);
    }
    return Value(static_cast<Object *>(array));
}

Value arrayPush(NativeCall &call)
{
    Object *o = call.thisObject();
    if (!o)
        return {};
    int32_t length = ownLength(call.engine, o);
    for (const Value &v : call.args)
        setElement(call.engine, o, length++, v);
    setLengthOf(call.engine, o, length);
    return Value(double(length));
}

// The moving methods rewrite each element they move by deleting it and setting it again, as the
// original player does: holes become undefined elements, moved elements come last in for..in,
// and on an object that is not an array, `length` is left alone.
void rewrite(Engine &engine, Object *o, int32_t index, const Value &v)
{
    o->remove(engine, indexName(index));
    setElement(engine, o, index, v);
}

Value arrayPop(NativeCall &call)
{
    Object *o = call.thisObject();
    if (!o)
        return {};
    const int32_t length = ownLength(call.engine, o);
    if (length <= 0)
        return {};
    const Value last = ownElement(call.engine, o, length - 1);
    o->remove(call.engine, indexName(length - 1));
    if (ArrayObject *a = asArray(o))
        a->setLength(call.engine, length - 1);
    return last;
}

Value arrayShift(NativeCall &call)
{
    Object *o = call.thisObject();
    if (!o)
        return {};
    const int32_t length = clampCount(call.engine, ownLength(call.engine, o));
    if (length <= 0)
        return {};
    const Value first = ownElement(call.engine, o, 0);
    for (int32_t i = 0; i + 1 < length; ++i)
        rewrite(call.engine, o, i, ownElement(call.engine, o, i + 1));
    if (ArrayObject *a = asArray(o)) {
        o->remove(call.engine, indexName(length - 1));
        a->setLength(call.engine, length - 1);
    }
    return first;
}

Value arrayUnshift(NativeCall &call)
{
    Object *o = call.thisObject();
    if (!o)
        return {};
    const int32_t length = clampCount(call.engine, ownLength(call.engine, o));
    const auto added = static_cast<int32_t>(call.count());
    for (int32_t i = length - 1; i >= 0; --i)
        rewrite(call.engine, o, i + added, ownElement(call.engine, o, i));
    for (int32_t i = 0; i < added; ++i)
        rewrite(call.engine, o, i, call.args[static_cast<size_t>(i)]);
    return Value(double(length + added));
}

Value arrayReverse(NativeCall &call)
{
    Object *o = call.thisObject();
    if (!o)
        return {};
    const int32_t length = clampCount(call.engine, ownLength(call.engine, o));
    for (int32_t lo = 0, hi = length - 1; lo < hi; ++lo, --hi) {
        const Value vLo = ownElement(call.engine, o, lo);
        const Value vHi = ownElement(call.engine, o, hi);
        rewrite(call.engine, o, lo, vHi);
        rewrite(call.engine, o, hi, vLo);
    }
    return Value(o);
}

Value arrayJoin(NativeCall &call)
{
    Object *o = call.thisObject();
    if (!o)
        return {};
    const std::string separator = call.count() > 0 && !call.args[0].isUndefined() ? call.string(0) : std::string(",");
    return Value(joinElements(call, o, separator));
}

Value arrayToString(NativeCall &call)
{
    Object *o = call.thisObject();
    if (!o)
        return {};
    return Value(joinElements(call, o, ","));
}

Value arrayConcat(NativeCall &call)
{
    Object *o = call.thisObject();
    ArrayObject *result = makeArray(call.engine);
    if (o) {
        const int32_t n = clampCount(call.engine, ownLength(call.engine, o));
        for (int32_t i = 0; i < n; ++i)
            result->put(i, ownElement(call.engine, o, i));
        result->setLength(call.engine, n);
    }
    for (const Value &v : call.args) {
        // Arrays are spread one level; anything else is one element.
        if (auto *other = asArray(v.asObject())) {
            const int32_t base = result->length();
            const int32_t n = clampCount(call.engine, other->length());
            for (int32_t i = 0; i < n; ++i)
                result->put(base + i, ownElement(call.engine, other, i));
            result->setLength(call.engine, base + n);
        } else {
            result->push(v);
        }
    }
    return Value(static_cast<Object *>(result));
}

Value arraySlice(NativeCall &call)
{
    Object *o = call.thisObject();
    ArrayObject *result = makeArray(call.engine);
    if (!o)
        return Value(static_cast<Object *>(result));
    const int32_t length = ownLength(call.engine, o);
    const int32_t start = call.count() > 0 ? relativeIndex(call.number(0), length) : 0;
    const int32_t end = call.count() > 1 && !call.args[1].isUndefined() ? relativeIndex(call.number(1), length) : length;
    const int32_t count = std::min(std::max(0, end - start), kMaxElementsTouched);
    if (!call.engine.chargeActions(uint64_t(count)))
        return Value(static_cast<Object *>(result));
    for (int32_t k = 0; k < count; ++k)
        result->put(k, ownElement(call.engine, o, start + k));
    return Value(static_cast<Object *>(result));
}

Value arraySplice(NativeCall &call)
{
    Object *o = call.thisObject();
    if (!o || call.count() == 0)
        return {};
    const int32_t length = clampCount(call.engine, ownLength(call.engine, o));
    const double startArg = call.number(0);
    const int32_t start = relativeIndex(startArg, length);
    int32_t deleteCount = length - start;
    if (call.count() > 1) {
        const double d = call.number(1);
        if (std::isnan(d) || d < 0)
            return {}; // a negative count is refused outright
        deleteCount = static_cast<int32_t>(std::min<double>(std::trunc(d), length - start));
    }
    const std::vector<Value> items(call.args.begin() + std::min<size_t>(2, call.count()), call.args.end());
    const auto inserted = static_cast<int32_t>(items.size());

    ArrayObject *removed = makeArray(call.engine);
    for (int32_t i = 0; i < deleteCount; ++i)
        removed->put(i, ownElement(call.engine, o, start + i));

    // The whole array is written again in place, from its first element (a hole before the
    // splice point becomes an undefined element), then the length is set.
    std::vector<Value> values;
    values.reserve(static_cast<size_t>(length - deleteCount + inserted));
    for (int32_t i = 0; i < start; ++i)
        values.push_back(ownElement(call.engine, o, i));
    values.insert(values.end(), items.begin(), items.end());
    for (int32_t i = start + deleteCount; i < length; ++i)
        values.push_back(ownElement(call.engine, o, i));
    for (size_t i = 0; i < values.size(); ++i)
        setElement(call.engine, o, static_cast<int32_t>(i), values[i]);
    setLengthOf(call.engine, o, static_cast<int32_t>(values.size()));
    return Value(static_cast<Object *>(removed));
}

SortKey sortKeyOf(NativeCall &call, const Value &v)
{
    SortKey key;
    key.isNumber = v.isNumber();
    key.number = v.isNumber() ? v.asNumber() : 0;
    key.text = toString(call.engine, v, call.version);
    return key;
}

// No element at that index (sort reads it as undefined).
bool isHole(Object *o, int32_t index)
{
    return o->findOwnAnyVersion(indexName(index)) == nullptr;
}

// Writes the sorted order back, or makes the index array; what sort and sortOn return.
// `hole` says which elements were missing when the sort read them.
Value finishSort(NativeCall &call, Object *o, const std::vector<Value> &values, const std::vector<bool> &hole,
                 const std::optional<std::vector<size_t>> &order, unsigned flags)
{
    if (!order)
        return Value(0.0); // UNIQUESORT met two equal elements: nothing changes
    if (flags & kSortReturnIndexedArray) {
        ArrayObject *indices = makeArray(call.engine);
        for (size_t i : *order)
            indices->push(Value(double(i)));
        return Value(static_cast<Object *>(indices));
    }
    // Only the places that get another element are written, each deleted and set again, so they
    // come last in for..in; an element a compare function popped meanwhile stays gone where
    // nothing moved. A hole stays a hole where it lands on one; over an element it leaves that
    // element undefined.
    for (size_t k = 0; k < order->size(); ++k) {
        const size_t from = (*order)[k];
        if (from == k || (hole[from] && hole[k]))
            continue;
        rewrite(call.engine, o, static_cast<int32_t>(k), values[from]);
    }
    return Value(o);
}

Value arraySort(NativeCall &call)
{
    Object *o = call.thisObject();
    if (!o)
        return {};
    Object *compareFn = nullptr;
    unsigned flags = 0;
    size_t next = 0;
    if (call.count() > 0) {
        if (Object *f = call.args[0].asObject(); f && f->isFunction()) {
            compareFn = f;
            next = 1;
        }
    }
    if (!compareFn && call.count() > 0) {
        // An undefined comparison sorts nothing and gives nothing; an object that is no
        // function leaves the array as it is.
        if (call.args[0].isUndefined())
            return {};
        if (call.args[0].isObject() || call.args[0].isMovieClip())
            return Value(o);
    }
    if (call.count() > next && call.args[next].isNumber())
        flags = static_cast<unsigned>(toInt32(call.args[next].asNumber()));
    else if (next == 0 && call.count() > 0)
        return {}; // neither a function nor flags

    const int32_t length = clampCount(call.engine, ownLength(call.engine, o));
    std::vector<Value> values;
    std::vector<bool> hole;
    values.reserve(static_cast<size_t>(length));
    hole.reserve(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i) {
        values.push_back(ownElement(call.engine, o, i));
        hole.push_back(isHole(o, i));
    }

    // DESCENDING reverses the ascending order, ties included; with a compare function,
    // UNIQUESORT is not looked at.
    std::optional<std::vector<size_t>> order;
    if (compareFn) {
        Engine &engine = call.engine;
        const int version = call.version;
        order = sortOrder(values.size(), [&](size_t a, size_t b) {
            const Value args[] = {values[a], values[b]};
            const double r = toNumber(engine, engine.callFunction(compareFn, Value(), args), version);
            return r > 0 ? 1 : (r < 0 ? -1 : 0);
        }, false);
    } else {
        std::vector<SortKey> keys;
        keys.reserve(values.size());
        for (const Value &v : values)
            keys.push_back(sortKeyOf(call, v));
        const unsigned ascending = flags & ~unsigned(kSortDescending);
        order = sortOrder(keys.size(), [&](size_t a, size_t b) { return compareSortKeys(keys[a], keys[b], ascending); },
                          (flags & kSortUniqueSort) != 0);
    }
    if (order && (flags & kSortDescending))
        std::reverse(order->begin(), order->end());
    return finishSort(call, o, values, hole, order, flags);
}

// sortOn("field") / sortOn(["a", "b"]) with flags, or an array of flags, one per field.
Value arraySortOn(NativeCall &call)
{
    Object *o = call.thisObject();
    if (!o || call.count() == 0)
        return {};
    std::vector<std::string> fields;
    // A field named by an object that is no array sorts nothing.
    if (call.args[0].isObject() && !asArray(call.args[0].asObject()))
        return {};
    if (auto *list = asArray(call.args[0].asObject())) {
        const int32_t n = clampCount(call.engine, list->length());
        for (int32_t i = 0; i < n; ++i)
            fields.push_back(toString(call.engine, list->at(call.engine, i), call.version));
    } else {
        fields.push_back(call.string(0));
    }
    std::vector<unsigned> flags(fields.size(), 0u);
    if (call.count() > 1) {
        if (auto *flagList = asArray(call.args[1].asObject())) {
            // One flag per field, or they are ignored.
            if (flagList->length() == static_cast<int32_t>(fields.size())) {
                for (size_t i = 0; i < fields.size(); ++i)
                    flags[i] = static_cast<unsigned>(toInt32(toNumber(call.engine, flagList->at(call.engine, int32_t(i)), call.version)));
            }
        } else {
            const unsigned f = static_cast<unsigned>(toInt32(call.number(1)));
            std::fill(flags.begin(), flags.end(), f);
        }
    }
    // Unique and indexed-array apply to the whole sort: the first field's flags decide.
    const unsigned overall = flags.empty() ? 0u : flags[0];

    const int32_t length = clampCount(call.engine, ownLength(call.engine, o));
    std::vector<Value> values;
    std::vector<bool> hole;
    std::vector<std::vector<SortKey>> keys;
    values.reserve(static_cast<size_t>(length));
    hole.reserve(static_cast<size_t>(length));
    keys.reserve(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i) {
        const Value v = ownElement(call.engine, o, i);
        values.push_back(v);
        hole.push_back(isHole(o, i));
        std::vector<SortKey> row;
        Object *element = call.engine.toObject(v);
        for (const std::string &field : fields)
            row.push_back(sortKeyOf(call, element ? element->get(call.engine, field) : Value()));
        keys.push_back(std::move(row));
    }
    const auto order = sortOrder(keys.size(), [&](size_t a, size_t b) { return compareSortKeyLists(keys[a], keys[b], flags); },
                                 (overall & kSortUniqueSort) != 0);
    return finishSort(call, o, values, hole, order, overall);
}

const NativeMethod prototypeMethods[] = {
    {"push", arrayPush},       {"pop", arrayPop},         {"shift", arrayShift},   {"unshift", arrayUnshift},
    {"reverse", arrayReverse}, {"join", arrayJoin},       {"toString", arrayToString}, {"concat", arrayConcat},
    {"slice", arraySlice},     {"splice", arraySplice},   {"sort", arraySort},     {"sortOn", arraySortOn},
};

} // namespace

ArrayObject *asArray(Object *o)
{
    return o && std::strcmp(o->className(), "Array") == 0 ? static_cast<ArrayObject *>(o) : nullptr;
}

std::string indexName(int32_t index)
{
    return std::to_string(index);
}

void ArrayObject::setLength(Engine &engine, int32_t length)
{
    if (length < m_length) {
        // Elements at and past the new end go; a negative length drops them all. A huge drop
        // visits the properties rather than every index in between.
        const int32_t from = std::max<int32_t>(length, 0);
        if (static_cast<int64_t>(m_length) - from > static_cast<int64_t>(propertyCount()) * 4) {
            std::vector<std::string> doomed;
            forEachOwn([&](Property &p) {
                int32_t index = 0;
                if (parseIndexName(p.name, index) && index >= from && index < m_length && indexName(index) == p.name)
                    doomed.push_back(p.name);
            });
            for (const std::string &name : doomed)
                remove(engine, name);
        } else {
            for (int32_t i = from; i < m_length; ++i)
                remove(engine, indexName(i));
        }
    }
    m_length = length;
}

Value ArrayObject::at(Engine &engine, int32_t index)
{
    return get(engine, indexName(index));
}

void ArrayObject::put(int32_t index, const Value &value)
{
    defineOwn(indexName(index), value, 0);
    if (index >= m_length)
        m_length = static_cast<int32_t>(static_cast<uint32_t>(index) + 1u);
}

std::vector<Value> ArrayObject::elements(Engine &engine)
{
    std::vector<Value> out;
    const int32_t n = clampCount(engine, m_length);
    out.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        out.push_back(at(engine, i));
    return out;
}

void ArrayObject::assign(Engine &engine, const std::vector<Value> &values)
{
    setLength(engine, 0);
    for (const Value &v : values)
        push(v);
}

bool ArrayObject::getSpecial(Engine &engine, std::string_view name, Value &out)
{
    if (isLengthName(engine, name)) {
        out = Value(double(m_length));
        return true;
    }
    return false;
}

bool ArrayObject::setSpecial(Engine &engine, std::string_view name, const Value &value)
{
    if (isLengthName(engine, name)) {
        setLength(engine, toInt32(toNumber(engine, value, engine.version())));
        return true;
    }
    // An array keeps nothing under the empty name: the write is dropped and the length stays.
    if (name.empty())
        return true;
    // An element at or past the end moves the end; the value itself is stored as usual.
    int32_t index = 0;
    // The new length wraps at 2^31 like the index, and a wrapped (negative) one drops every
    // element, as in the original player.
    if (parseIndexName(name, index) && index >= m_length)
        setLength(engine, static_cast<int32_t>(static_cast<uint32_t>(index) + 1u));
    return false;
}

ArrayObject *makeArray(Engine &engine, std::span<const Value> values)
{
    Object *proto = engine.prototypeOf("Array");
    auto *array = engine.heap().make<ArrayObject>(proto ? proto : engine.objectPrototype());
    for (const Value &v : values)
        array->push(v);
    return array;
}

int32_t arrayLength(Engine &engine, Object *o)
{
    if (!o)
        return 0;
    if (auto *array = asArray(o))
        return array->length();
    return toInt32(toNumber(engine, o->get(engine, "length"), engine.version()));
}

Value arrayElement(Engine &engine, Object *o, int32_t index)
{
    return o ? o->get(engine, indexName(index)) : Value();
}

void installArrayClass(Engine &engine)
{
    Object *proto = engine.makeObject();
    engine.defineMethods(proto, prototypeMethods);
    FunctionObject *ctor = engine.makeConstructor("Array", arrayConstruct, proto);
    // `new Array` must make an ArrayObject, not a plain object, so the constructor makes its own.
    ctor->nativeConstruct = [](NativeCall &call) {
        NativeCall plain{call.engine, Value(), call.args, call.callee, call.version, false};
        return arrayConstruct(plain);
    };
    const struct {
        const char *name;
        unsigned value;
    } constants[] = {{"CASEINSENSITIVE", kSortCaseInsensitive}, {"DESCENDING", kSortDescending},
                     {"UNIQUESORT", kSortUniqueSort}, {"RETURNINDEXEDARRAY", kSortReturnIndexedArray},
                     {"NUMERIC", kSortNumeric}};
    for (const auto &c : constants)
        ctor->defineOwn(c.name, Value(double(c.value)), PropFlags::DontEnum | PropFlags::DontDelete | PropFlags::ReadOnly);
    engine.global()->defineOwn("Array", Value(static_cast<Object *>(ctor)), PropFlags::DontEnum);
}

} // namespace swf::script
