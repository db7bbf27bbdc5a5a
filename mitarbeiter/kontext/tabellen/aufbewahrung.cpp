/*
 * Counts rows over all conversations of a topic, using statements that write a placeholder where
 * the range belongs. `bereich_einsetzen` swaps the placeholder for the shared subquery,
 * `bereich_zaehlen` binds the conversation and runs the count, and `bezuege_zu_anderen_zaehlen`
 * adds up the fixed counts of links that cross the border of the range.
 */
#include "mitarbeiter/kontext/tabellen/aufbewahrung.hpp"

#include <array>
#include <string>

#include "mitarbeiter/kontext/tabellen/abfrage.hpp"
#include "mitarbeiter/kontext/tabellen/spalten.hpp"

namespace kelvo::kontext {

namespace {

constexpr std::string_view kPlatzhalter = "$bereich";

// The comparison `(x IN range)!=(y IN range)` is true when exactly one end lies inside: 1!=0
// counts, 1!=1 and 0!=0 do not, and an end whose conversation is NULL is not counted. The last
// statement looks one way only, at logs of outside conversations that name a conversation of the
// range in their snapshot.
constexpr std::array<std::string_view, 7> kBezuege{
    "SELECT count(*) FROM dokument_quellen q JOIN arbeitsdokumente d ON d.id=q.dokument JOIN "
    "arbeitsdokumente s ON s.id=q.quelle WHERE (d.gespraech IN $bereich)!=(s.gespraech IN "
    "$bereich)",
    "SELECT count(*) FROM gedaechtnis_bezuege b JOIN gedaechtnis_erinnerungen e ON "
    "e.id=b.erinnerung WHERE (b.gespraech IN $bereich)!=(e.gespraech IN $bereich)",
    "SELECT count(*) FROM gedaechtnis_versionen v JOIN gedaechtnis_erinnerungen e ON "
    "e.id=v.erinnerung JOIN nachrichten n ON n.id=v.beleg WHERE (e.gespraech IN "
    "$bereich)!=(n.gespraech IN $bereich)",
    "SELECT count(*) FROM gedaechtnis_erinnerungen e JOIN gedaechtnis_faeden f ON f.id=e.faden "
    "WHERE (e.gespraech IN $bereich)!=(f.gespraech IN $bereich)",
    "SELECT count(*) FROM gedaechtnis_zuordnung z JOIN nachrichten n ON n.id=z.nachricht JOIN "
    "gedaechtnis_faeden f ON f.id=z.faden WHERE (n.gespraech IN $bereich)!=(f.gespraech IN "
    "$bereich)",
    "SELECT count(*) FROM gedaechtnis_faden_alias a JOIN gedaechtnis_faeden q ON q.id=a.quelle "
    "JOIN gedaechtnis_faeden z ON z.id=a.ziel WHERE (q.gespraech IN $bereich)!=(z.gespraech IN "
    "$bereich)",
    "SELECT count(*) FROM gedaechtnis_pflege_protokoll p,json_each(p.vorher,'$.faeden') f WHERE "
    "p.gespraech NOT IN $bereich AND json_extract(f.value,'$[1]') IN $bereich",
};

}  // namespace

std::string bereich_einsetzen(std::string_view sql) {
    std::string text;
    text.reserve(sql.size() + 256);
    for (std::size_t pos = 0;;) {
        const auto treffer = sql.find(kPlatzhalter, pos);
        // Without a further hit `treffer` is npos and the length becomes huge; substr cuts it to
        // what is left, so the tail is copied before the return.
        text.append(sql.substr(pos, treffer - pos));
        if (treffer == std::string_view::npos) return text;
        text.append(kThemenbereich);
        // The search goes on in `sql` behind the placeholder, not in the built text, so inserted
        // text is never searched again.
        pos = treffer + kPlatzhalter.size();
    }
}

Ergebnis<std::int64_t> bereich_zaehlen(store::Verbindung& v, std::int64_t gespraech,
                                       std::string_view sql) {
    auto a = v.vorbereiten(bereich_einsetzen(sql));
    if (!a) return std::unexpected(Mitarbeiterfehler(a.error()));
    // One value is enough however often the range was inserted, because each copy refers to the
    // same numbered parameter ?1.
    a->binden(gespraech);
    auto w = a->erste([](const store::Zeile& z) { return z.i64(0); });
    if (!w) return std::unexpected(Mitarbeiterfehler(w.error()));
    if (!*w) return std::unexpected(Mitarbeiterfehler(kKeineZeile));
    return **w;
}

Ergebnis<std::int64_t> bezuege_zu_anderen_zaehlen(store::Verbindung& v, std::int64_t gespraech) {
    std::int64_t summe = 0;
    for (const auto sql : kBezuege) {
        // The first failing count ends the sum with its error, so a partial sum is never taken for
        // the whole. A result of 0 means that none of the listed kinds of link crosses the border.
        auto n = bereich_zaehlen(v, gespraech, sql);
        if (!n) return n;
        summe += *n;
    }
    return summe;
}

}  // namespace kelvo::kontext
