/*
 * Keeps one current row of kind and state per entry and appends history beside it. The model's
 * path only fills a gap, while the user's path overwrites. Both write the current row first and
 * the history second, with no transaction opened here, so a failed second statement leaves the
 * first in place unless the caller rolls back.
 */
#include "mitarbeiter/kontext/tabellen/ordnung.hpp"

#include "core/zeit/zeit.hpp"
#include "mitarbeiter/kontext/tabellen/abfrage.hpp"

namespace kelvo::kontext {

Ergebnis<Ordnungsleser> Ordnungsleser::oeffnen(store::Verbindung& v) {
    auto a = v.vorbereiten("SELECT art,zustand FROM gedaechtnis_ordnung WHERE erinnerung=?");
    if (!a) return kontext::aus_speicher(a.error());
    return Ordnungsleser(std::move(*a));
}

Ergebnis<std::optional<std::pair<std::string, std::string>>> Ordnungsleser::lesen(
    std::int64_t erinnerung) {
    // Replaces the entry bound by the previous call, so one statement serves a whole series of
    // lookups.
    a_.binden(erinnerung);
    auto r = a_.erste([](const store::Zeile& z)
                          -> std::expected<std::pair<std::string, std::string>, store::StoreError> {
        auto art = z.text(0);
        if (!art) return std::unexpected(art.error());
        auto zustand = z.text(1);
        if (!zustand) return std::unexpected(zustand.error());
        return std::pair{std::move(*art), std::move(*zustand)};
    });
    if (!r) return kontext::aus_speicher(r.error());
    return std::move(*r);
}

Ergebnis<void> ordnung_der_ki_eintragen(store::Verbindung& v, std::int64_t erinnerung,
                                        std::string_view art) {
    // The state is not named, so the column default 'aktiv' applies; the history row below spells
    // out the same word and has to follow if that default changes.
    auto r = v.ausfuehren("INSERT OR IGNORE INTO gedaechtnis_ordnung(erinnerung,art) VALUES(?,?)",
                          erinnerung, art);
    if (!r) return kontext::aus_speicher(r.error());
    // An entry that has an order (the user's, say) keeps it without history.
    if (*r == 0) return {};
    if (auto h = v.ausfuehren(
            "INSERT INTO gedaechtnis_ordnung_verlauf(erinnerung,art,zustand,quelle,zeit) "
            "VALUES(?,?,'aktiv','KI-Zuordnung',?)",
            erinnerung, art, core::jetzt_ms());
        !h)
        return kontext::aus_speicher(h.error());
    return {};
}

Ergebnis<void> ordnung_des_nutzers_setzen(store::Verbindung& v, std::int64_t erinnerung,
                                          std::string_view art, std::string_view zustand) {
    if (auto r = mit_art::aendern(
            v,
            "INSERT INTO gedaechtnis_ordnung(erinnerung,art,zustand) VALUES(?,?,?) "
            "ON CONFLICT(erinnerung) DO UPDATE SET "
            "art=excluded.art,zustand=excluded.zustand",
            erinnerung, art, zustand);
        !r)
        return std::unexpected(r.error());
    // Runs on every call, so saving the same kind and state twice leaves one current row but two
    // history rows.
    if (auto r = mit_art::aendern(
            v,
            "INSERT INTO gedaechtnis_ordnung_verlauf(erinnerung,art,zustand,quelle,"
            "zeit) VALUES(?,?,?,'Nutzerentscheidung',?)",
            erinnerung, art, zustand, core::jetzt_ms());
        !r)
        return std::unexpected(r.error());
    return {};
}

}  // namespace kelvo::kontext
