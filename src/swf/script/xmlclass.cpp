// XML and XMLNode: a tree of element and text nodes that scripts build, walk, parse and print,
// and load from a file beside the movie.
#include "arrayclass.h"
#include "builtins.h"
#include "dataloader.h"
#include "engine.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace swf::script {

namespace {

// Deeper documents are refused by the parser and cut off by toString: a hostile file or a
// script must not run the stack out.
constexpr int kMaxDepth = 1024;

enum NodeType { kElement = 1, kText = 3 };

// Parse results as XML.status reports them.
enum ParseStatus {
    kOk = 0,
    kCdataUnterminated = -2,
    kDeclUnterminated = -3,
    kDoctypeUnterminated = -4,
    kCommentUnterminated = -5,
    kMalformedElement = -6,
    kAttributeUnterminated = -8,
    kUnclosedElement = -9,
    kUnmatchedEndTag = -10,
};

// A node's state, held by the script object it belongs to (`self`): nodes the parser makes, and
// any plain object the XML or XMLNode constructor is called on (new, or super() in a subclass).
struct XmlNode final : NativeState
{
    static constexpr char Kind[] = "XMLNode";
    const char *kind() const override { return Kind; }
    bool getSpecial(Engine &engine, Object &, std::string_view name, Value &out) override;
    bool setSpecial(Engine &engine, Object &, std::string_view name, const Value &value) override;
    void markChildren(Marker &m) override
    {
        if (parent)
            m.mark(parent->self);
        for (XmlNode *c : children)
            m.mark(c->self);
        m.mark(attributes);
        m.mark(loaded);
    }

    Object *self = nullptr;
    int type = kElement;
    bool isDocument = false;
    bool hasName = false; // element nodes made by the parser or createElement; a document has none
    std::string name;
    std::string value;
    XmlNode *parent = nullptr;
    std::vector<XmlNode *> children;
    Object *attributes = nullptr;
    Value loaded; // a document's `loaded` (kept by the accessor on XML.prototype)
};

XmlNode *asNode(Object *o)
{
    return nativeStateOf<XmlNode>(o);
}

XmlNode *asNode(const Value &v)
{
    return asNode(v.asObject());
}

void initNode(Engine &engine, XmlNode *n, Object *self, int type)
{
    n->self = self;
    n->type = type;
    n->attributes = engine.makeObject();
}

XmlNode *makeNode(Engine &engine, int type, Object *proto = nullptr)
{
    if (!proto)
        proto = engine.prototypeOf("XMLNode");
    Object *self = engine.makeObject(proto);
    auto state = std::make_unique<XmlNode>();
    XmlNode *n = state.get();
    initNode(engine, n, self, type);
    self->adoptNativeState(std::move(state));
    return n;
}

Value nodeValue(XmlNode *n)
{
    return n ? Value(n->self) : Value::null();
}

void detach(XmlNode *n)
{
    if (!n || !n->parent)
        return;
    auto &siblings = n->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), n), siblings.end());
    n->parent = nullptr;
}

bool isAncestorOf(const XmlNode *maybeAncestor, const XmlNode *n)
{
    int hops = 0;
    for (const XmlNode *p = n; p && hops < 100000; p = p->parent, ++hops) {
        if (p == maybeAncestor)
            return true;
    }
    return false;
}

XmlNode *sibling(XmlNode *n, int step)
{
    if (!n || !n->parent)
        return nullptr;
    const auto &siblings = n->parent->children;
    const auto it = std::find(siblings.begin(), siblings.end(), n);
    if (it == siblings.end())
        return nullptr;
    const auto index = (it - siblings.begin()) + step;
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(siblings.size()))
        return nullptr;
    return siblings[static_cast<size_t>(index)];
}

bool XmlNode::getSpecial(Engine &engine, Object &, std::string_view key, Value &out)
{
    if (engine.sameName(key, "nodeName")) {
        out = type == kElement && hasName ? Value(name) : Value::null();
    } else if (engine.sameName(key, "nodeValue")) {
        out = type == kText ? Value(value) : Value::null();
    } else if (engine.sameName(key, "nodeType")) {
        out = Value(double(type));
    } else if (engine.sameName(key, "firstChild")) {
        out = nodeValue(children.empty() ? nullptr : children.front());
    } else if (engine.sameName(key, "lastChild")) {
        out = nodeValue(children.empty() ? nullptr : children.back());
    } else if (engine.sameName(key, "parentNode")) {
        out = nodeValue(parent);
    } else if (engine.sameName(key, "nextSibling")) {
        out = nodeValue(sibling(this, 1));
    } else if (engine.sameName(key, "previousSibling")) {
        out = nodeValue(sibling(this, -1));
    } else if (engine.sameName(key, "childNodes")) {
        std::vector<Value> list;
        list.reserve(children.size());
        for (XmlNode *c : children)
            list.push_back(Value(c->self));
        out = Value(static_cast<Object *>(makeArray(engine, list)));
    } else if (engine.sameName(key, "attributes")) {
        out = Value(attributes);
    } else {
        return false;
    }
    return true;
}

bool XmlNode::setSpecial(Engine &engine, Object &, std::string_view key, const Value &v)
{
    if (engine.sameName(key, "nodeName")) {
        if (type == kElement) {
            name = toString(engine, v, engine.version());
            hasName = !v.isNullish();
        }
        return true;
    }
    if (engine.sameName(key, "nodeValue")) {
        if (type == kText)
            value = toString(engine, v, engine.version());
        return true;
    }
    if (engine.sameName(key, "attributes")) {
        if (Object *o = v.asObject())
            attributes = o;
        return true;
    }
    for (const char *readOnly : {"nodeType", "firstChild", "lastChild", "parentNode", "nextSibling", "previousSibling",
                                 "childNodes"}) {
        if (engine.sameName(key, readOnly))
            return true;
    }
    return false;
}

// ---- text ----


void appendUtf8(std::string &out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x110000) {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string unescapeXml(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        const size_t semi = s.find(';', i);
        if (semi == std::string_view::npos || semi - i > 12) {
            out += '&';
            continue;
        }
        const std::string_view entity = s.substr(i + 1, semi - i - 1);
        if (entity == "lt")
            out += '<';
        else if (entity == "gt")
            out += '>';
        else if (entity == "amp")
            out += '&';
        else if (entity == "quot")
            out += '"';
        else if (entity == "apos")
            out += '\'';
        else if (entity.size() > 1 && entity[0] == '#') {
            uint32_t cp = 0;
            const bool hex = entity[1] == 'x' || entity[1] == 'X';
            bool ok = entity.size() > (hex ? 2u : 1u);
            for (size_t k = hex ? 2 : 1; k < entity.size() && ok; ++k) {
                const char c = entity[k];
                int d = -1;
                if (c >= '0' && c <= '9')
                    d = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    d = c - 'A' + 10;
                ok = d >= 0 && cp < 0x110000;
                cp = cp * (hex ? 16u : 10u) + static_cast<uint32_t>(d);
            }
            if (!ok) {
                out += '&';
                continue;
            }
            appendUtf8(out, cp);
        } else {
            out += '&';
            continue;
        }
        i = semi;
    }
    return out;
}

void print(Engine &engine, XmlNode *n, std::string &out, int depth)
{
    if (depth > kMaxDepth || out.size() > ScriptLimits::MaxStringBytes)
        return;
    if (n->type == kText) {
        out += escapeXml(n->value);
        return;
    }
    const bool tag = n->hasName;
    if (tag) {
        out += '<';
        out += n->name;
        if (n->attributes) {
            // Attributes in the order they were set.
            std::vector<std::string> names = n->attributes->ownKeys(true);
            std::reverse(names.begin(), names.end());
            for (const std::string &a : names) {
                out += ' ';
                out += a;
                out += "=\"";
                out += escapeXml(toString(engine, n->attributes->get(engine, a), engine.version()));
                out += '"';
            }
        }
        if (n->children.empty()) {
            out += " />";
            return;
        }
        out += '>';
    }
    const std::vector<XmlNode *> children = n->children;
    for (XmlNode *c : children)
        print(engine, c, out, depth + 1);
    if (tag) {
        out += "</";
        out += n->name;
        out += '>';
    }
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool allWhite(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), isSpace);
}

// Parses `text` into `doc` (whose children are replaced). Returns the status; on an error the
// nodes read up to it stay, as in the original player.
int parseInto(Engine &engine, XmlNode *doc, std::string_view text, bool ignoreWhite, std::string &xmlDecl,
              std::string &docType)
{
    for (XmlNode *c : doc->children)
        c->parent = nullptr;
    doc->children.clear();
    std::vector<XmlNode *> open{doc};
    auto addText = [&](std::string decoded) {
        if (decoded.empty() || (ignoreWhite && allWhite(decoded)))
            return;
        XmlNode *t = makeNode(engine, kText);
        t->value = std::move(decoded);
        t->parent = open.back();
        open.back()->children.push_back(t);
    };
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '<') {
            const size_t lt = text.find('<', i);
            const size_t end = lt == std::string_view::npos ? text.size() : lt;
            addText(unescapeXml(text.substr(i, end - i)));
            i = end;
            continue;
        }
        if (text.compare(i, 4, "<!--") == 0) {
            const size_t end = text.find("-->", i + 4);
            if (end == std::string_view::npos)
                return kCommentUnterminated;
            i = end + 3;
        } else if (text.compare(i, 9, "<![CDATA[") == 0) {
            const size_t end = text.find("]]>", i + 9);
            if (end == std::string_view::npos)
                return kCdataUnterminated;
            XmlNode *t = makeNode(engine, kText);
            t->value = std::string(text.substr(i + 9, end - i - 9));
            t->parent = open.back();
            open.back()->children.push_back(t);
            i = end + 3;
        } else if (text.compare(i, 2, "<?") == 0) {
            const size_t end = text.find("?>", i + 2);
            if (end == std::string_view::npos)
                return kDeclUnterminated;
            xmlDecl += std::string(text.substr(i, end + 2 - i));
            i = end + 2;
        } else if (text.compare(i, 2, "<!") == 0) {
            const size_t end = text.find('>', i + 2);
            if (end == std::string_view::npos)
                return kDoctypeUnterminated;
            docType += std::string(text.substr(i, end + 1 - i));
            i = end + 1;
        } else if (text.compare(i, 2, "</") == 0) {
            const size_t end = text.find('>', i + 2);
            if (end == std::string_view::npos)
                return kMalformedElement;
            std::string_view name = text.substr(i + 2, end - i - 2);
            while (!name.empty() && isSpace(name.back()))
                name.remove_suffix(1);
            if (open.size() < 2 || open.back()->name != name)
                return kUnmatchedEndTag;
            open.pop_back();
            i = end + 1;
        } else {
            // A start tag: name, attributes, then '>' or '/>'.
            size_t k = i + 1;
            while (k < text.size() && !isSpace(text[k]) && text[k] != '>' && text[k] != '/')
                ++k;
            if (k == i + 1)
                return kMalformedElement;
            XmlNode *e = makeNode(engine, kElement);
            e->name = std::string(text.substr(i + 1, k - i - 1));
            e->hasName = true;
            bool selfClosing = false;
            while (true) {
                while (k < text.size() && isSpace(text[k]))
                    ++k;
                if (k >= text.size())
                    return kMalformedElement;
                if (text[k] == '>') {
                    ++k;
                    break;
                }
                if (text[k] == '/') {
                    if (k + 1 >= text.size() || text[k + 1] != '>')
                        return kMalformedElement;
                    selfClosing = true;
                    k += 2;
                    break;
                }
                const size_t nameStart = k;
                while (k < text.size() && !isSpace(text[k]) && text[k] != '=' && text[k] != '>' && text[k] != '/')
                    ++k;
                const std::string attrName(text.substr(nameStart, k - nameStart));
                while (k < text.size() && isSpace(text[k]))
                    ++k;
                if (attrName.empty() || k >= text.size() || text[k] != '=')
                    return kMalformedElement;
                ++k;
                while (k < text.size() && isSpace(text[k]))
                    ++k;
                if (k >= text.size() || (text[k] != '"' && text[k] != '\''))
                    return kMalformedElement;
                const char quote = text[k];
                const size_t valueEnd = text.find(quote, k + 1);
                if (valueEnd == std::string_view::npos)
                    return kAttributeUnterminated;
                // The first of two attributes with one name counts.
                if (!e->attributes->findOwn(attrName))
                    e->attributes->set(engine, attrName, Value(unescapeXml(text.substr(k + 1, valueEnd - k - 1))));
                k = valueEnd + 1;
            }
            e->parent = open.back();
            open.back()->children.push_back(e);
            if (!selfClosing) {
                if (static_cast<int>(open.size()) > kMaxDepth)
                    return kMalformedElement;
                open.push_back(e);
            }
            i = k;
        }
    }
    return open.size() > 1 ? kUnclosedElement : kOk;
}

XmlNode *thisNode(NativeCall &call)
{
    return asNode(call.thisObject());
}

// ---- XMLNode ----

Value xmlNodeConstruct(NativeCall &call)
{
    // new XMLNode(type, value): 1 makes an element named value, 3 a text node. Without both the
    // object stays a plain one.
    if (call.count() < 2)
        return call.thisValue;
    XmlNode *n = giveNativeState<XmlNode>(call);
    if (!n)
        return call.thisValue;
    const int type = toInt32(call.number(0)) == kText ? kText : kElement;
    initNode(call.engine, n, call.thisObject(), type);
    if (type == kText) {
        n->value = call.string(1);
    } else {
        n->name = call.string(1);
        n->hasName = true;
    }
    return call.thisValue;
}

Value xmlAppendChild(NativeCall &call)
{
    XmlNode *self = thisNode(call);
    XmlNode *child = asNode(call.arg(0));
    if (!self || !child || isAncestorOf(child, self))
        return {};
    detach(child);
    child->parent = self;
    self->children.push_back(child);
    return {};
}

Value xmlInsertBefore(NativeCall &call)
{
    XmlNode *self = thisNode(call);
    XmlNode *child = asNode(call.arg(0));
    XmlNode *before = asNode(call.arg(1));
    if (!self || !child || !before || before->parent != self || isAncestorOf(child, self) || child == before)
        return {};
    detach(child);
    const auto it = std::find(self->children.begin(), self->children.end(), before);
    child->parent = self;
    self->children.insert(it, child);
    return {};
}

Value xmlRemoveNode(NativeCall &call)
{
    detach(thisNode(call));
    return {};
}

Value xmlHasChildNodes(NativeCall &call)
{
    XmlNode *self = thisNode(call);
    return Value(self && !self->children.empty());
}

XmlNode *cloneOf(Engine &engine, XmlNode *n, bool deep, int depth)
{
    XmlNode *c = makeNode(engine, n->type, n->self->proto());
    c->name = n->name;
    c->hasName = n->hasName;
    c->value = n->value;
    std::vector<std::string> names = n->attributes ? n->attributes->ownKeys(true) : std::vector<std::string>();
    std::reverse(names.begin(), names.end());
    for (const std::string &a : names)
        c->attributes->set(engine, a, n->attributes->get(engine, a));
    if (deep && depth < kMaxDepth) {
        for (XmlNode *child : n->children) {
            XmlNode *cc = cloneOf(engine, child, true, depth + 1);
            cc->parent = c;
            c->children.push_back(cc);
        }
    }
    return c;
}

Value xmlCloneNode(NativeCall &call)
{
    XmlNode *self = thisNode(call);
    if (!self)
        return {};
    return Value(cloneOf(call.engine, self, toBoolean(call.arg(0), call.version), 0)->self);
}

Value xmlToString(NativeCall &call)
{
    XmlNode *self = thisNode(call);
    if (!self)
        return Value("");
    std::string out;
    if (self->isDocument) {
        for (const char *decl : {"xmlDecl", "docTypeDecl"}) {
            const Value v = self->self->get(call.engine, decl);
            if (!v.isNullish())
                out += toString(call.engine, v, call.version);
        }
    }
    print(call.engine, self, out, 0);
    return Value(out);
}

const NativeMethod nodeMethods[] = {
    {"appendChild", xmlAppendChild}, {"insertBefore", xmlInsertBefore}, {"removeNode", xmlRemoveNode},
    {"hasChildNodes", xmlHasChildNodes}, {"cloneNode", xmlCloneNode},   {"toString", xmlToString},
};

// ---- XML ----

void parseDocument(NativeCall &call, XmlNode *doc, const std::string &text)
{
    std::string xmlDecl, docType;
    Object *self = doc->self;
    const bool ignoreWhite = toBoolean(self->get(call.engine, "ignoreWhite"), call.version);
    const int status = parseInto(call.engine, doc, text, ignoreWhite, xmlDecl, docType);
    self->set(call.engine, "status", Value(double(status)));
    if (!xmlDecl.empty())
        self->set(call.engine, "xmlDecl", Value(xmlDecl));
    if (!docType.empty())
        self->set(call.engine, "docTypeDecl", Value(docType));
}

// new XML(text), or super(text) in a subclass: the object becomes a document.
Value xmlConstruct(NativeCall &call)
{
    XmlNode *doc = giveNativeState<XmlNode>(call);
    if (!doc)
        return call.thisValue;
    initNode(call.engine, doc, call.thisObject(), kElement);
    doc->isDocument = true;
    if (call.count() > 0 && !call.args[0].isNullish())
        parseDocument(call, doc, call.string(0));
    return call.thisValue;
}

Value xmlParseXML(NativeCall &call)
{
    if (XmlNode *doc = thisNode(call))
        parseDocument(call, doc, call.string(0));
    return {};
}

Value xmlCreateElement(NativeCall &call)
{
    XmlNode *n = makeNode(call.engine, kElement);
    n->name = call.string(0);
    n->hasName = true;
    return Value(n->self);
}

Value xmlCreateTextNode(NativeCall &call)
{
    XmlNode *n = makeNode(call.engine, kText);
    n->value = call.string(0);
    return Value(n->self);
}

Value xmlLoad(NativeCall &call)
{
    Object *self = call.thisObject();
    if (!self || call.count() == 0)
        return Value(false);
    self->set(call.engine, "loaded", Value(false));
    return Value(requestLoad(call.engine, self, call.string(0)));
}

Value xmlSend(NativeCall &)
{
    return Value(false);
}

Value xmlSendAndLoad(NativeCall &call)
{
    Object *target = call.arg(1).asObject();
    if (!target || call.count() < 2)
        return Value(false);
    target->set(call.engine, "loaded", Value(false));
    return Value(requestLoad(call.engine, target, call.string(0)));
}

Value xmlOnData(NativeCall &call)
{
    return takeLoadedText(call, "parseXML");
}

Value xmlOnLoad(NativeCall &)
{
    return {};
}

Value xmlBytesLoaded(NativeCall &call)
{
    return loadedByteCount(call, "_bytesLoaded");
}

Value xmlBytesTotal(NativeCall &call)
{
    return loadedByteCount(call, "_bytesTotal");
}

Value xmlAddRequestHeader(NativeCall &)
{
    return {};
}

// loaded is an accessor of the prototype: a document keeps it without owning the property.
Value xmlGetLoaded(NativeCall &call)
{
    XmlNode *n = asNode(call.thisObject());
    return n ? n->loaded : Value();
}

Value xmlSetLoaded(NativeCall &call)
{
    if (XmlNode *n = asNode(call.thisObject()))
        n->loaded = call.arg(0);
    return {};
}

const NativeMethod documentMethods[] = {
    {"parseXML", xmlParseXML},           {"createElement", xmlCreateElement}, {"createTextNode", xmlCreateTextNode},
    {"load", xmlLoad},                   {"send", xmlSend},                   {"sendAndLoad", xmlSendAndLoad},
    {"onData", xmlOnData},               {"onLoad", xmlOnLoad},               {"getBytesLoaded", xmlBytesLoaded},
    {"getBytesTotal", xmlBytesTotal},    {"addRequestHeader", xmlAddRequestHeader},
};

} // namespace

std::string escapeXml(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

void installXmlClass(Engine &engine)
{
    Object *nodeProto = engine.makeObject();
    engine.defineMethods(nodeProto, nodeMethods);
    FunctionObject *nodeCtor = engine.makeConstructor("XMLNode", xmlNodeConstruct, nodeProto);
    nodeCtor->nativeConstruct = xmlNodeConstruct;
    engine.global()->defineOwn("XMLNode", Value(static_cast<Object *>(nodeCtor)), PropFlags::DontEnum);

    Object *proto = engine.makeObject(nodeProto);
    engine.defineMethods(proto, documentMethods);
    proto->defineOwn("contentType", Value("application/x-www-form-urlencoded"), PropFlags::DontEnum);
    proto->defineOwn("ignoreWhite", Value(false), PropFlags::DontEnum);
    proto->defineOwn("status", Value(0), PropFlags::DontEnum);
    proto->defineAccessor("loaded", engine.makeNative("loaded", xmlGetLoaded), engine.makeNative("loaded", xmlSetLoaded),
                          PropFlags::DontEnum);
    FunctionObject *ctor = engine.makeConstructor("XML", xmlConstruct, proto);
    ctor->nativeConstruct = xmlConstruct;
    engine.global()->defineOwn("XML", Value(static_cast<Object *>(ctor)), PropFlags::DontEnum);
}

} // namespace swf::script
