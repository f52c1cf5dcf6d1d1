// A value or the reason there is none. Decoders and the action parser return these; nothing in
// this library throws.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace swf {

struct Error {
    std::string message;
};

template <class T>
class Expected {
public:
    Expected(T value) : m_v(std::move(value)) {}
    Expected(Error error) : m_v(std::move(error)) {}

    bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }

    T &value() & { return std::get<0>(m_v); }
    const T &value() const & { return std::get<0>(m_v); }
    T &&value() && { return std::get<0>(std::move(m_v)); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }
    T &operator*() { return value(); }
    const T &operator*() const { return value(); }

    // Empty when ok().
    const std::string &error() const
    {
        static const std::string none;
        return ok() ? none : std::get<1>(m_v).message;
    }

private:
    std::variant<T, Error> m_v;
};

} // namespace swf
