#pragma once

// The streaming channel from the core to one page. Each message reaches the
// page as {"index":n,"message":...} with n counting from 0, in the order in
// which it was sent; the end of the stream as {"end":true}. The page names a
// channel by the token "__CHANNEL__:" and a decimal id of its own.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::platform {

inline constexpr std::string_view kKanalPraefix = "__CHANNEL__:";

// The id of a channel token; none when the text is not one.
[[nodiscard]] std::optional<std::uint64_t> kanal_kennung(std::string_view token);

class Kanal {
  public:
    // Hands one framed message on towards the page, in call order; false
    // once the page is gone.
    using Zustellung = std::function<bool(std::string rahmen)>;

    explicit Kanal(Zustellung zustellung) : zustellung_(std::move(zustellung)) {}
    Kanal(const Kanal&) = delete;
    Kanal& operator=(const Kanal&) = delete;

    // `nachricht` is JSON text. False when the page no longer takes messages
    // (it was closed, reloaded or the stream ended).
    bool senden(std::string_view nachricht);
    // Sends the end marker; later messages are not sent.
    bool beenden();
    [[nodiscard]] bool offen() const;

  private:
    mutable std::mutex m_;
    Zustellung zustellung_;
    std::uint64_t naechster_ = 0;
    bool zu_ = false;
};

}  // namespace kelvo::platform
