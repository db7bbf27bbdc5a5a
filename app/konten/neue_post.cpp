#include "app/konten/neue_post.hpp"

#include <algorithm>
#include <exception>

namespace kelvo::app {

std::optional<Neupostmeldung> neupostmeldung(const std::vector<MailZeileDto>& neueste,
                                             std::int64_t schwelle_ms) {
    const MailZeileDto* erste = nullptr;
    std::size_t anzahl = 0;
    for (const auto& zeile : neueste) {
        if (zeile.receivedAt <= schwelle_ms || zeile.isRead) continue;
        if (!erste) erste = &zeile;
        ++anzahl;
    }
    if (!erste) return std::nullopt;
    if (anzahl == 1) return Neupostmeldung{erste->fromLabel, erste->subject};
    return Neupostmeldung{erste->fromLabel,
                          erste->subject + " · und " + std::to_string(anzahl - 1) + " weitere"};
}

std::optional<std::int64_t> neue_mail_benachrichtigen(const NeuePostWege& wege, store::Store* store,
                                                      std::string_view konto,
                                                      const std::optional<std::string>& ordner,
                                                      std::int64_t schwelle_ms) {
    constexpr std::size_t grenze = 25;
    if (!wege.zeigen || !store) return std::nullopt;
    // The notifier's next pass must start as usual, whatever fails in here.
    try {
        const std::optional<bool> an =
            wege.meldungen_an ? wege.meldungen_an(*store, konto) : std::nullopt;
        std::vector<MailZeileDto> zeilen;
        if (wege.neueste) {
            if (auto gelesen = wege.neueste(*store, konto, ordner, grenze))
                zeilen = std::move(*gelesen);
        }
        std::optional<std::int64_t> neueste;
        for (const auto& z : zeilen)
            neueste = std::max(neueste.value_or(z.receivedAt), z.receivedAt);
        if (an && !*an) return neueste;
        if (const auto meldung = neupostmeldung(zeilen, schwelle_ms)) {
            wege.zeigen(meldung->titel, meldung->text);
        }
        return neueste;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace kelvo::app
