#include "platform/fenster/fenster_kanal.hpp"

#include <charconv>

namespace kelvo::platform {

std::optional<std::uint64_t> kanal_kennung(std::string_view token) {
    if (!token.starts_with(kKanalPraefix)) return std::nullopt;
    auto ziffern = token.substr(kKanalPraefix.size());
    if (ziffern.empty() || ziffern.size() > 20) return std::nullopt;
    std::uint64_t kennung = 0;
    auto [ende, fehler] = std::from_chars(ziffern.data(), ziffern.data() + ziffern.size(), kennung);
    if (fehler != std::errc{} || ende != ziffern.data() + ziffern.size()) return std::nullopt;
    return kennung;
}

bool Kanal::senden(std::string_view nachricht) {
    // The lock spans numbering and hand-over, so the order of the indices is
    // the order in which the transport queues the frames.
    std::lock_guard sperre(m_);
    if (zu_) return false;
    std::string rahmen;
    rahmen.reserve(nachricht.size() + 32);
    rahmen += "{\"index\":";
    rahmen += std::to_string(naechster_);
    rahmen += ",\"message\":";
    rahmen += nachricht;
    rahmen += '}';
    if (!zustellung_(std::move(rahmen))) {
        zu_ = true;
        return false;
    }
    ++naechster_;
    return true;
}

bool Kanal::beenden() {
    std::lock_guard sperre(m_);
    if (zu_) return false;
    zu_ = true;
    return zustellung_("{\"end\":true}");
}

bool Kanal::offen() const {
    std::lock_guard sperre(m_);
    return !zu_;
}

}  // namespace kelvo::platform
