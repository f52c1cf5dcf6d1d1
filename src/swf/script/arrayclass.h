// Array instances. Elements are ordinary properties named by their index ("0", "1"...), as in
// the original player, so for..in, delete and hasOwnProperty see them like any property; the
// object adds a 32-bit length that grows when an element at or past it is written and drops the
// elements past it when it is set lower.
#pragma once

#include "object.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace swf::script {

class ArrayObject final : public Object
{
public:
    using Object::Object;
    const char *className() const override { return "Array"; }
    bool nativeKind() const override { return true; }

    int32_t length() const { return m_length; }
    // Sets length, removing elements at and past the new length.
    void setLength(Engine &engine, int32_t length);

    Value at(Engine &engine, int32_t index);
    // Writes element `index` (no setters or watches) and grows length past it.
    void put(int32_t index, const Value &value);
    void push(const Value &value) { put(m_length, value); }
    // Elements 0..length-1 (absent ones undefined).
    std::vector<Value> elements(Engine &engine);
    // Replaces every element.
    void assign(Engine &engine, const std::vector<Value> &values);

    bool getSpecial(Engine &engine, std::string_view name, Value &out) override;
    bool setSpecial(Engine &engine, std::string_view name, const Value &value) override;

private:
    int32_t m_length = 0;
};

std::string indexName(int32_t index);

// The object as an array, or nullptr.
ArrayObject *asArray(Object *o);

// A new array (with Array.prototype) holding `values`.
ArrayObject *makeArray(Engine &engine, std::span<const Value> values = {});

// The length and elements of any object used as an array (an ArrayObject or one with a
// `length` property, as arguments and apply() see them).
int32_t arrayLength(Engine &engine, Object *o);
Value arrayElement(Engine &engine, Object *o, int32_t index);

} // namespace swf::script
