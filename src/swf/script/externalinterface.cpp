// flash.external.ExternalInterface: calls between the movie and the page around the player.
// The course player has no page and no container that answers calls, so it is never
// available: call() gives null and addCallback() false. The helpers that turn values into the
// call protocol's XML and script text, and the protocol's XML back into values, work as
// described for that protocol. As in the later player, all but call are hidden from files
// older than version 8.
#include "engine.h"

#include "arrayclass.h"
#include "builtins.h"

#include <cmath>

namespace swf::script {

namespace {

// Reads left to right and never rescans what it has written, so "&amp;lt;" comes out as the text
// "&lt;" and not as "<". An ampersand that starts none of the five entities is copied as it
// stands.
std::string unescapeXml(const std::string &s)
{
    static constexpr std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < s.size();) {
        bool replaced = false;
        for (const auto &[entity, c] : entities) {
            if (s.compare(i, entity.size(), entity) == 0) {
                out += c;
                i += entity.size();
                replaced = true;
                break;
            }
        }
        // One byte is copied and i moves on by one, while a matched entity moves it by the
        // entity's length, so the loop advances on each pass.
        if (!replaced)
            out += s[i++];
    }
    return out;
}

// The result carries its own surrounding quotes. Quotes and backslashes are escaped because they
// would end or alter the literal, and line breaks because a script string cannot span lines; other
// bytes are copied unchanged.
std::string quoteJs(const std::string &s)
{
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

constexpr int kMaxDepth = 64; // nested arrays and objects beyond this are left out

std::string toXml(Engine &e, const Value &v, int version, int depth);

// Recurses through toXml with depth + 1, where the depth limit is checked. An array holding 7
// gives <array><property id="0"><number>7</number></property></array>; an object has the same
// shape with its property names as ids.
std::string propertiesToXml(Engine &e, Object *o, int version, int depth, bool array)
{
    std::string out = array ? "<array>" : "<object>";
    std::vector<std::string> names;
    if (array) {
        // The length is whatever the script stored, so it is converted first. The isfinite test
        // stands before the cast to int, so NaN or infinity gives no elements, and a huge length
        // stops at a million.
        const double n = toNumber(e, o->get(e, "length"), version);
        for (int i = 0; std::isfinite(n) && i < int(std::min(n, 1e6)); ++i)
            names.push_back(std::to_string(i));
    } else {
        names = o->enumerate(e);
    }
    // The name is escaped too, since a quote or "<" in it would break out of the id attribute.
    for (const std::string &name : names)
        out += "<property id=\"" + escapeXml(name) + "\">" + toXml(e, o->get(e, name), version, depth + 1) + "</property>";
    return out + (array ? "</array>" : "</object>");
}

// Starts at the object's prototype and climbs, so an instance of a class that extends Array also
// counts, while Array's own prototype object does not match itself.
bool isArray(Engine &e, Object *o)
{
    Object *proto = e.prototypeOf("Array");
    for (Object *p = o->proto(); p; p = p->proto()) {
        if (p == proto)
            return true;
    }
    return false;
}

// Primitives are written directly, with text escaped; objects go on to propertiesToXml, which
// calls back here for each value.
std::string toXml(Engine &e, const Value &v, int version, int depth)
{
    switch (v.type()) {
    case ValueType::Undefined: return "<undefined/>";
    case ValueType::Null: return "<null/>";
    case ValueType::Boolean: return v.asBoolean() ? "<true/>" : "<false/>";
    case ValueType::Number: return "<number>" + toString(e, v, version) + "</number>";
    case ValueType::String: return "<string>" + escapeXml(v.asString()) + "</string>";
    default: break;
    }
    Object *o = v.asObject();
    // Functions and values with no object behind them have no form in this XML and become null.
    // The depth test also ends the recursion for an object that contains itself: the outermost
    // value is at depth 0, so depths 0 to 64 are written and depth 65 becomes <null/>.
    if (!o || o->isFunction() || depth > kMaxDepth)
        return "<null/>";
    return propertiesToXml(e, o, version, depth, isArray(e, o));
}

// Follows the same choices as toXml but writes an expression: an object whose a is an array of 1
// and "x" gives ({"a":[1,"x"]}). The parentheses make the braces read as an object literal and not
// as a block when the text is evaluated.
std::string toJs(Engine &e, const Value &v, int version, int depth)
{
    switch (v.type()) {
    case ValueType::Undefined: return "undefined";
    case ValueType::Null: return "null";
    case ValueType::Boolean: return v.asBoolean() ? "true" : "false";
    case ValueType::Number: return toString(e, v, version);
    case ValueType::String: return quoteJs(v.asString());
    default: break;
    }
    Object *o = v.asObject();
    if (!o || o->isFunction() || depth > kMaxDepth)
        return "null";
    std::string out;
    if (isArray(e, o)) {
        const double n = toNumber(e, o->get(e, "length"), version);
        // Index i decides the comma, and the length is guarded as in propertiesToXml.
        for (int i = 0; std::isfinite(n) && i < int(std::min(n, 1e6)); ++i)
            out += std::string(i ? "," : "") + toJs(e, o->get(e, std::to_string(i)), version, depth + 1);
        return "[" + out + "]";
    }
    // Each entry adds at least a quoted name and a colon, so an empty out reliably means that no
    // entry has been written and no comma is due.
    for (const std::string &name : o->enumerate(e))
        out += std::string(out.empty() ? "" : ",") + quoteJs(name) + ":" + toJs(e, o->get(e, name), version, depth + 1);
    return "({" + out + "})";
}

// The protocol's XML, as an XML node a script parsed, back into a value.
Value toAs(Engine &e, const Value &node, int version, int depth);

// Follows the script properties firstChild and nextSibling until one holds no object. These links
// can be set by scripts, so the cap of 100000 also ends a chain that loops back on itself.
std::vector<Object *> childNodes(Engine &e, Object *node)
{
    std::vector<Object *> out;
    for (Value c = node->get(e, "firstChild"); c.asObject() && out.size() < 100000; c = c.asObject()->get(e, "nextSibling"))
        out.push_back(c.asObject());
    return out;
}

// The reverse of propertiesToXml: each child's id attribute names the slot and its first child is
// the value. The node must not be null; the callers check that. The children's own tag names are
// not looked at.
Value propertiesToAs(Engine &e, Object *node, int version, int depth, bool array)
{
    Object *out = array ? makeArray(e, {}) : e.makeObject();
    for (Object *p : childNodes(e, node)) {
        Object *attributes = p->get(e, "attributes").asObject();
        const std::string id = attributes ? toString(e, attributes->get(e, "id"), version) : std::string();
        // A property element with no child still creates its slot, holding undefined, because toAs
        // gives undefined for a missing node.
        out->set(e, id, toAs(e, p->get(e, "firstChild"), version, depth + 1));
    }
    return Value(out);
}

// The node's name picks the type, so <number>5</number> gives the number 5. Names not tested here,
// "undefined" among them, fall through to the final return and give undefined, as do missing nodes
// and those nested too deep.
Value toAs(Engine &e, const Value &nodeValue, int version, int depth)
{
    Object *node = nodeValue.asObject();
    if (!node || depth > kMaxDepth)
        return {};
    const std::string name = toString(e, node->get(e, "nodeName"), version);
    const Value first = node->get(e, "firstChild");
    // Text is taken from the first child alone; an element without children, such as <string/>,
    // counts as empty text.
    const std::string text = first.asObject() ? unescapeXml(toString(e, first.asObject()->get(e, "nodeValue"), version)) : "";
    if (name == "string")
        return Value(text);
    if (name == "number")
        return Value(toNumber(e, Value(text), version));
    if (name == "true" || name == "false")
        return Value(name == "true");
    if (name == "null")
        return Value::null();
    if (name == "array" || name == "object")
        return propertiesToAs(e, node, version, depth, name == "array");
    return {};
}

Value eiEscapeXml(NativeCall &call)
{
    return Value(escapeXml(call.string(0)));
}

Value eiUnescapeXml(NativeCall &call)
{
    return Value(unescapeXml(call.string(0)));
}

Value eiJsQuoteString(NativeCall &call)
{
    return Value(quoteJs(call.string(0)));
}

Value eiToXml(NativeCall &call)
{
    return Value(toXml(call.engine, call.arg(0), call.version, 0));
}

// The method fixes the form and isArray is not asked, so an object with a length property is
// written by index; an argument that is no object gives an empty array element.
Value eiArrayToXml(NativeCall &call)
{
    Object *o = call.object(0);
    return o ? Value(propertiesToXml(call.engine, o, call.version, 0, true)) : Value("<array></array>");
}

// Goes by enumerated names even when the argument is an array.
Value eiObjectToXml(NativeCall &call)
{
    Object *o = call.object(0);
    return o ? Value(propertiesToXml(call.engine, o, call.version, 0, false)) : Value("<object></object>");
}

// _argumentsToXML(args, start): the values of an array from `start`, as the call's arguments.
Value eiArgumentsToXml(NativeCall &call)
{
    Object *args = call.object(0);
    std::string out = "<arguments>";
    if (args) {
        const double n = toNumber(call.engine, args->get(call.engine, "length"), call.version);
        // A negative or NaN start becomes 0.
        const double start = std::max(0.0, toInteger(call.number(1)));
        // The counter stays a double so that a huge start is compared before it is cast to int.
        // With length 3 and start 1, elements 1 and 2 are written.
        for (double i = start; std::isfinite(n) && i < std::min(n, 1e6); ++i)
            out += toXml(call.engine, args->get(call.engine, std::to_string(int(i))), call.version, 0);
    }
    return Value(out + "</arguments>");
}

// Serves _toJS, _arrayToJS and _objectToJS alike, since toJs picks the form from the value itself.
Value eiToJs(NativeCall &call)
{
    return Value(toJs(call.engine, call.arg(0), call.version, 0));
}

Value eiToAs(NativeCall &call)
{
    return toAs(call.engine, call.arg(0), call.version, 0);
}

// The node's own name is not checked: the method decides that the result is an array.
Value eiArrayToAs(NativeCall &call)
{
    Object *node = call.object(0);
    return node ? propertiesToAs(call.engine, node, call.version, 0, true) : Value();
}

Value eiObjectToAs(NativeCall &call)
{
    Object *node = call.object(0);
    return node ? propertiesToAs(call.engine, node, call.version, 0, false) : Value();
}

// _argumentsToAS(node): the values of an <arguments> node, as an array.
Value eiArgumentsToAs(NativeCall &call)
{
    Object *node = call.object(0);
    std::vector<Value> values;
    if (node) {
        // The values are kept in document order; unlike propertiesToAs, no ids are read.
        for (Object *c : childNodes(call.engine, node))
            values.push_back(toAs(call.engine, Value(c), call.version, 0));
    }
    return Value(static_cast<Object *>(makeArray(call.engine, values)));
}

// With no container: nothing to call out to or evaluate, no callback to call in.
Value eiNull(NativeCall &)
{
    return Value::null();
}

// Answers addCallback and also serves as the getter of available.
Value eiFalse(NativeCall &)
{
    return Value(false);
}

Value eiNothing(NativeCall &)
{
    return {};
}

// The same text toXml writes for undefined, so the answer is already in the protocol's form.
Value eiCallIn(NativeCall &)
{
    return Value("<undefined/>");
}

Value eiConstruct(NativeCall &call)
{
    return call.thisValue;
}

// These go on the constructor itself, as scripts use them without an instance. The entry for call
// names no flags and takes the default ones.
const NativeMethod hiddenMethods[] = {
    {"addCallback", eiFalse, PropFlags::DontEnum | PropFlags::Since8},
    {"_argumentsToAS", eiArgumentsToAs, PropFlags::DontEnum | PropFlags::Since8},
    {"_argumentsToXML", eiArgumentsToXml, PropFlags::DontEnum | PropFlags::Since8},
    {"_arrayToAS", eiArrayToAs, PropFlags::DontEnum | PropFlags::Since8},
    {"_arrayToJS", eiToJs, PropFlags::DontEnum | PropFlags::Since8},
    {"_arrayToXML", eiArrayToXml, PropFlags::DontEnum | PropFlags::Since8},
    {"_callIn", eiCallIn, PropFlags::DontEnum | PropFlags::Since8},
    {"_callOut", eiNull, PropFlags::DontEnum | PropFlags::Since8},
    {"_escapeXML", eiEscapeXml, PropFlags::DontEnum | PropFlags::Since8},
    {"_evalJS", eiNull, PropFlags::DontEnum | PropFlags::Since8},
    {"_initJS", eiNothing, PropFlags::DontEnum | PropFlags::Since8},
    {"_jsQuoteString", eiJsQuoteString, PropFlags::DontEnum | PropFlags::Since8},
    {"_objectToAS", eiObjectToAs, PropFlags::DontEnum | PropFlags::Since8},
    {"_objectToJS", eiToJs, PropFlags::DontEnum | PropFlags::Since8},
    {"_objectToXML", eiObjectToXml, PropFlags::DontEnum | PropFlags::Since8},
    {"_toAS", eiToAs, PropFlags::DontEnum | PropFlags::Since8},
    {"_toJS", eiToJs, PropFlags::DontEnum | PropFlags::Since8},
    {"_toXML", eiToXml, PropFlags::DontEnum | PropFlags::Since8},
    {"_unescapeXML", eiUnescapeXml, PropFlags::DontEnum | PropFlags::Since8},
    {"call", eiNull},
};

} // namespace

// Adds to the flash object that installGeomClasses puts on the global object, so it must run after
// that; where no such object exists, as in files older than version 6, it installs nothing.
void installExternalInterface(Engine &engine)
{
    // The package is flagged Since8, so it is looked up regardless of version; the class is then
    // installed for version 6 and 7 files too, ready for a script that clears the flags.
    const Property *flashProperty = engine.global()->findOwnAnyVersion("flash");
    Object *flash = flashProperty ? flashProperty->value.asObject() : nullptr;
    if (!flash)
        return;
    Object *external = engine.makeObject();
    flash->defineOwn("external", Value(external), PropFlags::DontEnum);
    FunctionObject *ei = engine.makeConstructor("flash.external.ExternalInterface", eiConstruct, engine.makeObject());
    engine.defineMethods(ei, hiddenMethods);
    // No setter is given, so the value comes from the getter at each read.
    ei->defineAccessor("available", engine.makeNative("available", eiFalse), nullptr, PropFlags::DontEnum | PropFlags::Since8);
    ei->defineAccessor("_objectID", engine.makeNative("_objectID", eiNull), nullptr, PropFlags::DontEnum | PropFlags::Since8);
    external->defineOwn("ExternalInterface", Value(static_cast<Object *>(ei)), PropFlags::DontEnum);
}

} // namespace swf::script
