#pragma once
#include <functional>
#include <utility>

namespace velmora {

// Ends a subscription, timer or request when it dies: a controller holds tokens, and destroying the
// controller ends every callback into it. Move-only; cancel() may be called early and is idempotent.
class Token {
public:
    Token() = default;
    explicit Token(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Token(Token &&other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Token &operator=(Token &&other) noexcept
    {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Token(const Token &) = delete;
    Token &operator=(const Token &) = delete;
    ~Token() { cancel(); }

    void cancel()
    {
        if (auto c = std::exchange(cancel_, nullptr))
            c();
    }
    // Keeps the subscription alive for good (for objects that live as long as the program).
    void release() { cancel_ = nullptr; }
    explicit operator bool() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

} // namespace velmora
