#include "mitarbeiter/speicher/auftraege/tagesbudget.hpp"

namespace kelvo::mitarbeiter {

Ergebnis<bool> tagesbudget_buchen(MitarbeiterDb& db, std::int64_t jetzt, std::uint32_t limit) {
    const auto tag = budget_tag(jetzt);
    // Immediate: the write lock is taken before the first statement, so a
    // concurrent booker waits instead of failing with a locked database. A count waits for no
    // device: the next synced commit carries it (the message or the step the call is made for);
    // a power loss before that commit leaves at most the one request it was booked for uncounted.
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate,
                                          store::Transaktion::Sicherung::Aufgeschoben);
    if (!t) return kontext::aus_speicher(t.error());
    if (auto r = db.verbindung.ausfuehren("INSERT OR IGNORE INTO verbrauch(tag) VALUES (?)", tag);
        !r)
        return kontext::aus_speicher(r.error());
    auto r =
        db.verbindung.ausfuehren("UPDATE verbrauch SET aufrufe=aufrufe+1 WHERE tag=? AND aufrufe<?",
                                 tag, static_cast<std::int64_t>(limit));
    if (!r) return kontext::aus_speicher(r.error());
    const bool gebucht = *r == 1;
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    return gebucht;
}

std::int64_t tagesbudget_verbraucht(MitarbeiterDb& db, std::int64_t jetzt) {
    auto a = db.verbindung.vorbereiten("SELECT aufrufe FROM verbrauch WHERE tag=?");
    if (!a) return 0;
    a->binden(budget_tag(jetzt));
    auto n = a->erste([](const store::Zeile& z) { return z.i64(0); });
    return n && *n ? **n : 0;
}

}  // namespace kelvo::mitarbeiter
