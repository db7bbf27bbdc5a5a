/*
 * Stores, expires and reads the dismissals of the overview page. The table must exist before the
 * other two functions run. Writing checks each entry just before storing it and ends with the
 * clean-up; reading returns one kind at a time.
 */
#include "mitarbeiter/speicher/einstellungen/uebersichtsausblendungen.hpp"

#include <algorithm>

#include "core/utf8.hpp"

namespace kelvo::mitarbeiter {

namespace {

bool art_bekannt(std::string_view kind) {
    return kind == "job" || kind == "run" || kind == "action" || kind == "background";
}

}  // namespace

Ergebnis<void> uebersicht_ausblendungen_anlegen(store::Verbindung& v) {
    if (auto r = v.stapel(
            "CREATE TABLE IF NOT EXISTS overview_dismissed(kind TEXT NOT NULL, key TEXT NOT NULL, "
            "until INTEGER NOT NULL, zeit INTEGER NOT NULL, PRIMARY KEY(kind,key))");
        !r)
        return kontext::aus_speicher(r.error());
    return {};
}

Ergebnis<void> uebersicht_ausblenden(store::Verbindung& v,
                                     const std::vector<Ausblendung>& eintraege,
                                     std::int64_t jetzt) {
    // Checked before the first write, so a list that is too long stores nothing.
    if (eintraege.size() > kAusblendungenJeAufruf)
        return kontext::ohne_art(std::string(kZuVieleEintraege));
    for (const auto& e : eintraege) {
        if (!art_bekannt(e.kind) || e.key.empty() || core::utf8::zeichen_zahl(e.key) > 300)
            return kontext::ohne_art(std::string(kNichtAusblendbar));
        // For "background" the given time counts but is capped at now: with `jetzt` 1000, an
        // `until` of 700 stays 700, while 1500 or none gives 1000. Other kinds take 1000 whatever
        // they pass.
        const std::int64_t bis =
            e.kind == "background" ? std::min(jetzt, e.until.value_or(jetzt)) : jetzt;
        // A repeated dismissal never moves `until` back: a stored 900 survives a new 700. `zeit`
        // is renewed even then, which restarts the row's retention.
        if (auto r = v.ausfuehren(
                "INSERT INTO overview_dismissed(kind,key,until,zeit) VALUES (?1,?2,?3,?4) ON "
                "CONFLICT(kind,key) DO UPDATE SET "
                "until=max(until,excluded.until),zeit=excluded.zeit",
                e.kind, e.key, bis, jetzt);
            !r)
            return kontext::aus_speicher(r.error());
    }
    // Runs for an empty list too, and covers rows of every kind. A row exactly as old as the limit
    // stays.
    if (auto r = v.ausfuehren("DELETE FROM overview_dismissed WHERE zeit<?",
                              jetzt - kAusblendungAufbewahrenMs);
        !r)
        return kontext::aus_speicher(r.error());
    return {};
}

Ergebnis<std::map<std::string, std::int64_t, std::less<>>> uebersicht_ausblendungen_laden(
    store::Verbindung& v, std::string_view kind) {
    auto a = v.vorbereiten("SELECT key,until FROM overview_dismissed WHERE kind=?");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(kind);
    auto zeilen =
        a->alle([](const store::Zeile& z)
                    -> std::expected<std::pair<std::string, std::int64_t>, store::StoreError> {
            auto k = z.text(0);
            if (!k) return std::unexpected(k.error());
            auto u = z.i64(1);
            if (!u) return std::unexpected(u.error());
            return std::pair{std::move(*k), *u};
        });
    if (!zeilen) return kontext::aus_speicher(zeilen.error());
    std::map<std::string, std::int64_t, std::less<>> aus;
    // Kind and key form the primary key, so within one kind no key comes twice and nothing is
    // overwritten.
    for (auto& [k, u] : *zeilen) aus.insert_or_assign(std::move(k), u);
    return aus;
}

}  // namespace kelvo::mitarbeiter
