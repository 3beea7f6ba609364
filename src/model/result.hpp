// A value or an error, and TRY to pass an error up.
//
//   Result<Key> load();                      // a Key, or an error text
//   Result<void, int> flush(int fd);         // nothing, or an error number
//   return Err{"backup write failed: " + why};
//   Key key = TRY(load());                   // returns load()'s error as is
//   TRY(flush(fd));
//
// TRY is a statement expression (GCC and Clang); the function it is used in
// must return a Result whose error type the failed one's converts to.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace hl {

template <class E>
struct Err {
    E error;
};
template <class E>
Err(E) -> Err<E>;
Err(const char*) -> Err<std::string>;

template <class T, class E = std::string>
class [[nodiscard]] Result {
public:
    using Value = T;
    using Error = E;

    Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
    template <class F, class = std::enable_if_t<std::is_constructible_v<E, F>>>
    Result(Err<F> e) : data_(std::in_place_index<1>, std::move(e.error)) {}

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(data_); }
    const T& value() const& { return std::get<0>(data_); }
    T release_value() { return std::move(std::get<0>(data_)); }

    const E& error() const { return std::get<1>(data_); }
    E release_error() { return std::move(std::get<1>(data_)); }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

private:
    std::variant<T, E> data_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    using Value = void;
    using Error = E;

    Result() = default;
    template <class F, class = std::enable_if_t<std::is_constructible_v<E, F>>>
    Result(Err<F> e) : failed_(true), error_(std::move(e.error)) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }

    void release_value() {}
    const E& error() const { return error_; }
    E release_error() { return std::move(error_); }

private:
    bool failed_ = false;
    E error_{};
};

}  // namespace hl

// The value of a Result, or a return of its error from the enclosing function.
#define TRY(expr)                                                   \
    ({                                                              \
        auto&& hl_try_result_ = (expr);                             \
        if (!hl_try_result_.ok()) return ::hl::Err{hl_try_result_.release_error()}; \
        hl_try_result_.release_value();                             \
    })
