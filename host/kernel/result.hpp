// What the kernel's operations that can fail (opening a database, loading it, committing a run's
// changes, loading a plug-in) give back: the value, or the one line that tells a person what
// failed and why. Inside, the store and the loaders raise StoreError and LoadError; these
// operations turn them into a Result, so nothing of theirs throws.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace host {

struct Failure {
    std::string message; // one line, no line feed
};

template <class T> class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Failure failure) : message_(std::move(failure.message)) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    T &value() { return *value_; }
    T &operator*() { return *value_; }
    T *operator->() { return &*value_; }
    // Why it failed; empty when it did not.
    const std::string &error() const { return message_; }
    Failure failure() const { return {message_}; }

private:
    std::optional<T> value_;
    std::string message_;
};

template <> class Result<void> {
public:
    Result() = default;
    Result(Failure failure) : failed_(true), message_(std::move(failure.message)) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string &error() const { return message_; }
    Failure failure() const { return {message_}; }

private:
    bool failed_ = false;
    std::string message_;
};

// Runs body, which returns a Result<T> or a T, and gives its Result; an exception it raises (a
// StoreError or LoadError, or one of the standard library's) becomes the failure, with the
// exception's text as the message.
template <class Body> auto resultOf(Body &&body) {
    using Returned = decltype(body());
    using R = std::conditional_t<std::is_constructible_v<Returned, Failure>, Returned, Result<Returned>>;
    try {
        if constexpr (std::is_void_v<Returned>) {
            body();
            return R();
        } else {
            return R(body());
        }
    } catch (const std::exception &e) {
        return R(Failure{e.what()});
    }
}

} // namespace host
