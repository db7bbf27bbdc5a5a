/*
 * Runs the compaction of one conversation: a prepared request goes to the model, the tokens it
 * used are written to `meta`, and an accepted answer is stored. gespraech_verdichten makes the
 * call and leaves the usage under a key for the conversation; verlauf_verdichten resets that row
 * first and books what it finds there afterwards. The row is the only link between the two, so
 * reset, call and booking must keep this order. verdichtung_ausfuehren is the forced variant for a
 * tool call and turns the outcome into JSON.
 */
#include "mitarbeiter/lauf/verdichtung.hpp"

#include <limits>

#include "core/json.hpp"
#include "mitarbeiter/aufbau/aufbau.hpp"
#include "mitarbeiter/aufbau/kel_einstellungen.hpp"
#include "mitarbeiter/briefing/tagesbriefing.hpp"
#include "mitarbeiter/kalender_chat/kalenderfakten.hpp"
#include "mitarbeiter/kontext/verdichtung.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/tokenverbrauch.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

constexpr std::string_view kVerbrauchsanlass = "desktop-gedaechtnis";

// In the declared order, which a JSON object would sort.
std::string verbrauch_text(const agent::Verbrauch& v) {
    return "{\"eingabe_token\":" + std::to_string(v.eingabe_token) +
           ",\"ausgabe_token\":" + std::to_string(v.ausgabe_token) + "}";
}

// Text that does not parse, is not an object or lacks a usable count gives nullopt, which
// verlauf_verdichten takes as nothing to book.
std::optional<agent::Verbrauch> verbrauch_lesen(std::string_view text) {
    auto wert = core::json::parse(text);
    if (!wert || !wert->is_object()) return std::nullopt;
    const auto zahl = [&](const char* name) -> std::optional<std::uint32_t> {
        const auto it = wert->find(name);
        // The range is checked on 64 bits before narrowing: 4294967296 would otherwise become 0.
        // Negative and fractional numbers already fail the unsigned test.
        if (it == wert->end() || !it->is_number_unsigned() ||
            it->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
        return static_cast<std::uint32_t>(it->get<std::uint64_t>());
    };
    const auto ein = zahl("eingabe_token");
    const auto aus = zahl("ausgabe_token");
    if (!ein || !aus) return std::nullopt;
    return agent::Verbrauch{.eingabe_token = *ein, .ausgabe_token = *aus};
}

}  // namespace

// The calendar rule keeps a reference to `db`, so the returned rules must not outlive it.
std::vector<kontext::Verlaufsregel> verlaufsregeln(MitarbeiterDb& db, app::Betrieb& betrieb) {
    return {briefing_verlaufsregel(db, betrieb),
            [&db](std::vector<kontext::Verlaufsnachricht>& nachrichten) {
                return kontext::als_json_umschreiben(nachrichten, [&db](json& liste) {
                    return kalenderbelege_anhaengen(werkzeugregister(), db, liste);
                });
            }};
}

// Returning before the model call leaves the usage row untouched, so a caller that books from it
// has to reset it first.
Ergebnis<bool> gespraech_verdichten(MitarbeiterDb& db, const agent::KiVerbindung& modell,
                                    const KontextEinstellungen& einstellungen, std::int64_t arbeit,
                                    bool erzwingen, std::int64_t jetzt,
                                    std::span<const kontext::Verlaufsregel> regeln,
                                    std::stop_token stopp) {
    if (!erzwingen && !einstellungen.automatisch) return false;
    auto anfrage =
        kontext::verdichtung_vorbereiten(db.verbindung, db.gespraech, einstellungen.fensterToken,
                                         einstellungen.letzteRunden, regeln);
    if (!anfrage) return std::unexpected(anfrage.error());
    // An empty request is a success with nothing to compact, not an error.
    if (!*anfrage) return false;
    const auto& a = **anfrage;
    auto antwort =
        modell.antwort_holen(agent::Anfrage{.system = a.anweisung,
                                            .nutzer = a.kontext,
                                            .schema = a.antwortschema,
                                            .max_token = kontext::kVerdichtungAntwortReserve},
                             std::move(stopp));
    // A failed call carries its usage in the error, so tokens are counted either way.
    const agent::Verbrauch verbrauch = antwort ? antwort->verbrauch : antwort.error().verbrauch;
    // Written before the answer is judged: the returns below for a failed call, a cancelled job or
    // a rejected answer would otherwise lose the usage.
    if (auto r = meta_schreiben(db, kontext::kompressionsverbrauch_schluessel(db.gespraech),
                                verbrauch_text(verbrauch));
        !r)
        return std::unexpected(r.error());
    if (!antwort) return kontext::ohne_art(antwort.error().text());
    // Asked only after the call, because the job can be cancelled while the model writes. The
    // answer is then dropped, its usage stays.
    auto abgebrochen = arbeit_ist_abgebrochen(db, arbeit);
    if (!abgebrochen) return std::unexpected(abgebrochen.error());
    if (*abgebrochen) return false;
    // Takes the same request and rules the answer was made from, so the answer can be checked
    // against the messages that were sent.
    return kontext::verdichtung_uebernehmen(db.verbindung, db.gespraech, a, antwort->text,
                                            modell.modell(), jetzt, regeln);
}

Ergebnis<bool> verlauf_verdichten(MitarbeiterDb& db, const agent::KiVerbindung& modell,
                                  app::Betrieb& betrieb, std::int64_t arbeit, bool erzwingen,
                                  std::int64_t jetzt, std::stop_token stopp) {
    const auto schluessel = kontext::kompressionsverbrauch_schluessel(db.gespraech);
    // Without this reset, a run that never reaches the model would book the previous run's usage
    // again.
    if (auto r = meta_schreiben(db, schluessel, ""); !r) return std::unexpected(r.error());
    auto einstellungen = mitarbeiter_einstellungen_laden(db);
    if (!einstellungen) return std::unexpected(einstellungen.error());
    const auto regeln = verlaufsregeln(db, betrieb);
    // An error is held back here instead of returned at once, so that the usage of a failed call
    // is still booked below.
    auto ergebnis = gespraech_verdichten(db, modell, einstellungen->kontext, arbeit, erzwingen,
                                         jetzt, regeln, std::move(stopp));
    auto zeile = meta_lesen(db, schluessel);
    if (!zeile) return std::unexpected(zeile.error());
    if (*zeile)
        if (const auto v = verbrauch_lesen(**zeile))
            tokenverbrauch_speichern(betrieb, db.gespraech, modell.modell(), kVerbrauchsanlass,
                                     v->eingabe_token, v->ausgabe_token);
    return ergebnis;
}

json verdichtung_ergebnis(bool verdichtet) {
    return {{"hinweis", verdichtet ? kRundenVerdichtet : kNichtsZuVerdichten},
            {"verdichtet", verdichtet}};
}

// The model can be missing in two ways, no provider set or a provider that yields none; both give
// the same message. An error from the provider itself is passed on.
Ergebnis<nlohmann::json> verdichtung_ausfuehren(Werkzeugkontext& k) {
    if (!k.umgebung.modell) return kontext::ohne_art(std::string(kKeineKi));
    auto modell = k.umgebung.modell();
    if (!modell) return std::unexpected(modell.error());
    if (!*modell) return kontext::ohne_art(std::string(kKeineKi));
    // `true` forces the compaction, so the tool works with automatic compaction switched off.
    auto verdichtet = verlauf_verdichten(k.db, **modell, *k.umgebung.betrieb, k.arbeit, true,
                                         k.jetzt, k.umgebung.stopp);
    if (!verdichtet) return std::unexpected(verdichtet.error());
    return verdichtung_ergebnis(*verdichtet);
}

}  // namespace kelvo::mitarbeiter
