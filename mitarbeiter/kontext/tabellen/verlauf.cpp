/*
 * Reads what is stored about one memory entry as JSON arrays for a caller to pass on. The three
 * history queries hand their SQL, column list and bound values to `zeilen`, which prepares, binds,
 * reads and turns each row into an object. The topic check needs a single flag and goes through
 * `erste_zeile` instead. Nothing here writes, and a store error comes back wrapped as
 * `Mitarbeiterfehler`.
 */
#include "mitarbeiter/kontext/tabellen/verlauf.hpp"

#include <initializer_list>
#include <string_view>
#include <vector>

#include "mitarbeiter/kontext/tabellen/abfrage.hpp"

namespace kelvo::kontext {

namespace {

using nlohmann::json;

enum class Spalte { zahl, text };
// `zeilen` matches columns by position, not by name: entry i of the list reads column i of the
// SELECT. Reordering one without the other puts values under the wrong keys.
struct Feld {
    std::string_view name;
    Spalte art;
};

// Every row as an object of the named columns, in the order selected.
template <class... T>
Ergebnis<json> zeilen(store::Verbindung& v, std::string_view sql,
                      std::initializer_list<Feld> felder, const T&... werte) {
    auto a = v.vorbereiten(sql);
    if (!a) return std::unexpected(Mitarbeiterfehler(a.error()));
    a->binden(werte...);
    auto r = a->alle([&](const store::Zeile& z) -> std::expected<json, store::StoreError> {
        json o = json::object();
        int i = 0;
        for (const auto& f : felder) {
            if (f.art == Spalte::zahl) {
                auto w = z.i64(i);
                // One unreadable column fails the whole query, so a caller never gets a partial
                // list.
                if (!w) return std::unexpected(w.error());
                o[f.name] = *w;
            } else {
                auto w = z.text(i);
                if (!w) return std::unexpected(w.error());
                o[f.name] = std::move(*w);
            }
            ++i;
        }
        return o;
    });
    if (!r) return std::unexpected(Mitarbeiterfehler(r.error()));
    json liste = json::array();
    // Moves the rows in as the array's own storage instead of copying each. `get_ref` needs
    // `liste` to be an array already; without rows it stays [].
    liste.get_ref<json::array_t&>() = std::move(*r);
    return liste;
}

}  // namespace

Ergebnis<bool> erinnerung_im_thema(store::Verbindung& v, std::int64_t gespraech,
                                   std::int64_t erinnerung) {
    // The placeholders take the entry first and the conversation second, the reverse of the
    // parameters. A conversation without a topic makes the subquery NULL, which equals nothing, so
    // the answer is false.
    auto da = mit_art::erste_zeile(
        v,
        "SELECT EXISTS(SELECT 1 FROM gedaechtnis_erinnerungen e JOIN gespraech_themen g ON "
        "g.gespraech=e.gespraech WHERE e.id=? AND g.thema=(SELECT thema FROM gespraech_themen "
        "WHERE gespraech=?))",
        lies_flag, erinnerung, gespraech);
    if (!da) return std::unexpected(da.error());
    return da->value_or(false);
}

Ergebnis<json> versionsverlauf_laden(store::Verbindung& v, std::int64_t gespraech,
                                     std::int64_t erinnerung) {
    using enum Spalte;
    // The inner join on `nachrichten` drops a version whose evidence message no longer exists.
    return zeilen(
        v,
        "SELECT v.id,v.nummer,v.text,v.beleg,v.zitat,v.quelle,v.zeit FROM gedaechtnis_versionen "
        "v JOIN nachrichten n ON n.id=v.beleg JOIN gespraech_themen g ON g.gespraech=n.gespraech "
        "WHERE v.erinnerung=? AND g.thema=(SELECT thema FROM gespraech_themen WHERE gespraech=?) "
        "ORDER BY v.nummer DESC",
        {{"version", zahl},
         {"nummer", zahl},
         {"text", text},
         {"beleg", zahl},
         {"zitat", text},
         {"quelle", text},
         {"zeit", zahl}},
        erinnerung, gespraech);
}

Ergebnis<json> konfliktverlauf_laden(store::Verbindung& v, std::int64_t erinnerung) {
    using enum Spalte;
    // Filters by entry alone, with no look at the topic; `erinnerung_im_thema` answers that
    // question separately.
    return zeilen(v,
                  "SELECT id,alt,neu,grund,status FROM gedaechtnis_konflikte WHERE erinnerung=? "
                  "ORDER BY id DESC",
                  {{"id", zahl}, {"alt", zahl}, {"neu", zahl}, {"grund", text}, {"status", text}},
                  erinnerung);
}

Ergebnis<json> ordnungsverlauf_laden(store::Verbindung& v, std::int64_t erinnerung) {
    using enum Spalte;
    // Newest means highest id, not latest `zeit`, and the limit cuts after that sort.
    return zeilen(
        v,
        "SELECT art,zustand,quelle,zeit FROM gedaechtnis_ordnung_verlauf WHERE erinnerung=? ORDER "
        "BY id DESC LIMIT 100",
        {{"art", text}, {"zustand", text}, {"quelle", text}, {"zeit", zahl}}, erinnerung);
}

}  // namespace kelvo::kontext
