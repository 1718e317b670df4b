// Errors returned by the database layer: a category the caller can act on,
// and a reason a person can read. Nothing in the layer prints; it returns these.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace porutomu::data {

enum class ErrorCode {
    NotFound,       // the file (or a table, a column) does not exist
    Io,             // the operating system refused a read
    NotJet,         // not a Jet database file at all
    Unsupported,    // a Jet-family file we do not read (2007 and later)
    WrongPassword,  // the database password does not match
    Damaged,        // structure inconsistent: an offset, length or page pointer out of bounds
    Encoding,       // text could not be converted between code pages
    Syntax,         // SQL or connection-string syntax
    Semantic,       // SQL refers to something that does not exist, or types do not fit
    State,          // an operation not allowed in the object's current state
    Changed,        // the file changed while it was read: what was read may mix two versions
    OutOfMemory,    // there was not enough memory for the work
};

struct Error {
    ErrorCode code;
    std::string reason;
    // The reason names the file it is about already, so a caller that
    // names the file need not say it again.
    bool namesFile = false;
};

// A value or the error that prevented it. Small stand-in for std::expected,
// which our compilers do not offer in C++20 mode. Dropping one unread is a
// compile error: a failure must be handled or passed on.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}      // NOLINT: implicit by design
    Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}  // NOLINT

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, Error> m_state;
};

// For operations that produce nothing but may fail; like Result, it cannot
// be dropped unread.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error) : m_error(std::move(error)), m_failed(true) {}  // NOLINT

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return m_error; }

private:
    Error m_error{ErrorCode::State, {}};
    bool m_failed = false;
};

inline Error makeError(ErrorCode code, std::string reason) { return Error{code, std::move(reason)}; }
inline Error makeFileError(ErrorCode code, std::string reason) { return Error{code, std::move(reason), true}; }

}  // namespace porutomu::data
