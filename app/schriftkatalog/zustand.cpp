/*
 * Puts a new font catalogue in force while earlier ones stay searchable, finds font ids across
 * them, and masks the head of a font file.
 */
#include "app/schriftkatalog/zustand.hpp"

#include <algorithm>

namespace kelvo::app {

void schriftkatalog_einsetzen(Schriftkatalogzustand& z, std::shared_ptr<const Schriftkatalog> neu) {
    if (auto alt = std::move(z.aktuell)) {
        z.fruehere.push_front(std::move(alt));
        while (z.fruehere.size() > kFruehereKataloge) z.fruehere.pop_back();
    }
    z.aktuell = std::move(neu);
}

const Eintrag* schrift_finden(const Schriftkatalogzustand& z, const std::string& id) {
    auto in = [&](const std::shared_ptr<const Schriftkatalog>& k) -> const Eintrag* {
        // `aktuell` may be null, before the first exchange or after one that set none.
        if (!k) return nullptr;
        const auto it = k->tafel.find(id);
        return it == k->tafel.end() ? nullptr : &it->second;
    };
    // The pointer lies inside a catalogue's map, so it is valid only while some handle keeps that
    // catalogue alive.
    if (const auto* e = in(z.aktuell)) return e;
    for (const auto& k : z.fruehere)
        if (const auto* e = in(k)) return e;
    return nullptr;
}

void schrift_verkleiden(std::string& daten, const std::array<std::uint8_t, 16>& schluessel) {
    const std::size_t n = std::min<std::size_t>(32, daten.size());
    // The key repeats: byte 16 meets `schluessel[0]` again.
    for (std::size_t i = 0; i < n; ++i)
        daten[i] = static_cast<char>(static_cast<std::uint8_t>(daten[i]) ^ schluessel[i % 16]);
}

}  // namespace kelvo::app
