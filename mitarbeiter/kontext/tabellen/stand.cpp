/*
 * Keeps the memory's counters and cached state in rows that are upserted, so a missing row and an
 * existing one take the same path. Reporting a change reads the revision and writes it back plus
 * one; a stored text that is no number counts as 0, so counting goes on at 1.
 */
#include "mitarbeiter/kontext/tabellen/stand.hpp"

#include <charconv>
#include <string>

#include "core/zeit/zeit.hpp"
#include "mitarbeiter/kontext/tabellen/abfrage.hpp"

namespace kelvo::kontext {

// If a step after the first fails, the new activity time stands beside the old revision until the
// caller rolls back. A stored 41 becomes 42.
Ergebnis<void> gedaechtnis_geaendert_melden(store::Verbindung& v, std::int64_t gespraech) {
    // The activity row first: from it on this connection holds the write
    // lock, so no other one moves the counter between its read and write.
    if (auto r = v.ausfuehren(
            "INSERT INTO gedaechtnis_aktivitaet VALUES(?,?) ON CONFLICT(gespraech) DO UPDATE SET "
            "zeit=excluded.zeit",
            gespraech, core::jetzt_ms());
        !r)
        return kontext::aus_speicher(r.error());
    auto rev = gedaechtnis_revision_lesen(v);
    if (!rev) return std::unexpected(rev.error());
    if (auto r = v.ausfuehren(
            "INSERT INTO meta VALUES ('gedaechtnisRevision',?1) ON CONFLICT(id) DO UPDATE SET "
            "wert=excluded.wert",
            std::to_string(*rev + 1));
        !r)
        return kontext::aus_speicher(r.error());
    return {};
}

Ergebnis<void> kontextstand_leeren(store::Verbindung& v, std::int64_t gespraech) {
    if (auto r = v.ausfuehren(
            "INSERT INTO meta VALUES (?1,?2) ON CONFLICT(id) DO UPDATE SET wert=excluded.wert",
            "kontextStand:" + std::to_string(gespraech), "");
        !r)
        return kontext::aus_speicher(r.error());
    return {};
}

Ergebnis<std::int64_t> gedaechtnis_revision_lesen(store::Verbindung& v) {
    auto a = v.vorbereiten("SELECT wert FROM meta WHERE id='gedaechtnisRevision'");
    if (!a) return kontext::aus_speicher(a.error());
    auto r = a->erste([](const store::Zeile& z) { return z.text(0); });
    if (!r) return kontext::aus_speicher(r.error());
    if (!*r) return 0;
    const std::string& t = **r;
    std::int64_t n = 0;
    // from_chars accepts no leading plus, so one is skipped here: "+7" gives 7.
    const char* anfang = t.data() + (!t.empty() && t[0] == '+' ? 1 : 0);
    auto [p, ec] = std::from_chars(anfang, t.data() + t.size(), n);
    // The whole text has to be the number: "12a" stops early, a lone "+" has no digits and a value
    // beyond 64 bits overflows; each gives 0.
    if (ec != std::errc() || p != t.data() + t.size() || anfang == t.data() + t.size()) return 0;
    return n;
}

}  // namespace kelvo::kontext
