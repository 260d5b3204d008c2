// Failures as values: an operation gives either its value or an error. The error is a plain `Error` with a
// readable description, or a type of the operation's own (`Result<T, ApiError>`) when callers act on what
// kind of failure it was: they branch on its kind, never on its text.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tarvello {

struct Error {
    std::string message;
    bool operator==(const Error&) const = default;
};

template <class T, class E = Error>
class [[nodiscard]] Result {
  public:
    using ErrorType = E;

    Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : data_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(data_); }
    const T& value() const& { return std::get<0>(data_); }
    T&& value() && { return std::get<0>(std::move(data_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const E& error() const { return std::get<1>(data_); }

    T valueOr(T fallback) const& { return ok() ? value() : std::move(fallback); }

  private:
    std::variant<T, E> data_;
};

// An operation that gives no value: success, or an error.
template <class E>
class [[nodiscard]] Result<void, E> {
  public:
    using ErrorType = E;

    Result() = default;
    Result(E error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const E& error() const { return error_; }

  private:
    E error_{};
    bool failed_ = false;
};

inline Error makeError(std::string message) {
    return Error{std::move(message)};
}

}  // namespace tarvello
