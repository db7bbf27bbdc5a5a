/*
 * Takes one user message through a row of early exits to a single model call, then stores what the
 * answer yields. Nothing is asked when the setting is off or the preparation comes back empty. The
 * prepared analysis `a` is used three times: it fills the request, decides the origin of the
 * statements and is handed to the take-over with the answer text.
 */
#include "mitarbeiter/lauf/nachrichtenanalyse.hpp"

#include "mitarbeiter/anfrage/modellanfrage.hpp"
#include "mitarbeiter/aufbau/kel_einstellungen.hpp"
#include "mitarbeiter/kontext/analyse.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/tokenverbrauch.hpp"

namespace kelvo::mitarbeiter {

Ergebnis<void> nachricht_analysieren(MitarbeiterDb& db, const agent::KiVerbindung& modell,
                                     app::Betrieb& betrieb, std::int64_t arbeit,
                                     std::int64_t nachricht, std::stop_token stopp) {
    auto einstellungen = mitarbeiter_einstellungen_laden(db);
    if (!einstellungen) return std::unexpected(einstellungen.error());
    if (!einstellungen->kontext.themenAutomatisch) return {};
    auto vorbereitet = kontext::analyse_vorbereiten(db.verbindung, db.gespraech, nachricht);
    if (!vorbereitet) return std::unexpected(vorbereitet.error());
    // The result has two levels: the outer one carries an error, the inner one may be empty. Empty
    // ends as a success that leaves an earlier note as it was.
    if (!*vorbereitet) return {};
    auto& a = **vorbereitet;
    const Modellanfrage anfrage{a.anweisung, a.kontext, a.antwortschema,
                                kontext::kAnalyseAntwortToken};
    // The window as it is set now, not as the job found it.
    auto jetzt_eingestellt = mitarbeiter_einstellungen_laden(db);
    if (!jetzt_eingestellt) return std::unexpected(jetzt_eingestellt.error());
    // An estimate equal to the usable window still passes. A larger one ends before the call, so
    // nothing is booked.
    if (modellanfrage_schaetzen(anfrage) >
        kontext::analysefenster(jetzt_eingestellt->kontext.fensterToken))
        return kontext::ohne_art(std::string(kontext::kAnalyseFensterZuKlein));
    auto antwort = modell.antwort_holen(agent::Anfrage{.system = anfrage.anweisung,
                                                       .nutzer = anfrage.kontext,
                                                       .schema = anfrage.antwortschema,
                                                       .max_token = anfrage.antwort_reserve},
                                        std::move(stopp));
    // A failed call carries a usage too. Booking comes before the check of the answer, otherwise a
    // failed call would leave no entry.
    const agent::Verbrauch verbrauch = antwort ? antwort->verbrauch : antwort.error().verbrauch;
    tokenverbrauch_speichern(betrieb, db.gespraech, modell.modell(), "desktop-gedaechtnis-analyse",
                             verbrauch.eingabe_token, verbrauch.ausgabe_token);
    if (!antwort) return kontext::ohne_art(std::string(kontext::kAnalyseNichtVerfuegbar));
    // What the request held decides where the statements' words came from, not the words.
    auto herkunft = analyseherkunft_bestimmen(db, a);
    if (!herkunft) return std::unexpected(herkunft.error());
    auto satz = kontext::analyse_uebernehmen(db.verbindung, db.gespraech, nachricht, arbeit, a,
                                             antwort->text, modell.modell(), *herkunft);
    if (!satz) return std::unexpected(satz.error());
    // The key is built from the conversation, not from the message.
    return anzeige_schreiben(db, kontext::analysehinweis_schluessel(db.gespraech), *satz);
}

}  // namespace kelvo::mitarbeiter
