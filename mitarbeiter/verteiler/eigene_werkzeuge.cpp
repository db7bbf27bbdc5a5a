/*
 * Builds the tool families for the co-worker's own state, memory, workflows, work plan and
 * settings questions, and holds the bodies of the first three. A family pairs its definitions with
 * a body; a call reaches the body by name, weg_von turns the name into a Weg, and a switch picks
 * the handler. Handlers share the Werkzeugkontext, which carries the database, the job's kind,
 * number and content, and the time. A failure comes back as an error, and where it goes through
 * abbruch it also ends the run.
 */
#include "mitarbeiter/verteiler/eigene_werkzeuge.hpp"

#include <limits>

#include "mitarbeiter/ablauf/ablauf.hpp"
#include "mitarbeiter/arbeit/einstellungen_speichern.hpp"
#include "mitarbeiter/arbeit/gedaechtnisbefehle.hpp"
#include "mitarbeiter/arbeitsplan/arbeitsplanwerkzeuge.hpp"
#include "mitarbeiter/arbeitsplan/wiedervorlagen.hpp"
#include "mitarbeiter/chat/stand.hpp"
#include "mitarbeiter/freigabe/freigaben.hpp"
#include "mitarbeiter/gedaechtnissuche/gedaechtnisdienste.hpp"
#include "mitarbeiter/gedaechtnissuche/gedaechtnissuche.hpp"
#include "mitarbeiter/kontext/bezuege.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/lesen.hpp"
#include "mitarbeiter/kontext/quellenpruefung.hpp"
#include "mitarbeiter/kontext/themenakte.hpp"
#include "mitarbeiter/rueckfragen/rueckfragen.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gedaechtnis/loeschvorschau.hpp"
#include "mitarbeiter/speicher/gedaechtnis/wissen.hpp"
#include "mitarbeiter/speicher/gespraeche/eintraege.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/umgebung/arbeitsumgebung.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

// An argument error: it ends the run with its text.
std::unexpected<kontext::Mitarbeiterfehler> abbruch(Werkzeugkontext& k, std::string_view text) {
    // Errors returned without this helper leave the flag as it was, so choosing between the two
    // decides whether the run ends here.
    k.lauf_beenden = true;
    return kontext::ohne_art(text);
}

namespace j = core::json;

// The memory tools' arguments; an entry's new text is read after the entry is found.
struct Vorgabequelle {
    std::optional<std::string> quelle;
    static constexpr auto json_fields() {
        return j::record("Vorgabequelle",
                         j::field(kVorgabequelleschluessel, &Vorgabequelle::quelle))
            .lenient();
    }
};
// A missing text and an empty one stay distinguishable: merken refuses the first and passes the
// second on to wissen_eintragen.
struct Gedaechtnisnotiz {
    std::optional<std::string> text;  // also empty
    static constexpr auto json_fields() {
        return j::record("Gedaechtnisnotiz", j::field("text", &Gedaechtnisnotiz::text)).lenient();
    }
};
// A missing and a negative id give the same message. 0 passes the range, but the entry must still
// be found in the loaded list.
struct Gedaechtniseintrag {
    std::int64_t id = 0;
    static constexpr auto json_fields() {
        constexpr std::string_view fehlt = "Gedächtnis-ID fehlt.";
        return j::record("Gedaechtniseintrag",
                         j::field("id", &Gedaechtniseintrag::id, j::required(fehlt),
                                  j::within(0, std::numeric_limits<std::int64_t>::max(), fehlt)))
            .lenient();
    }
};
// Read only when an entry is changed, so a call to forget needs no text. A missing text has its
// own message, and the length is capped at 8'000.
struct Gedaechtnisfassung {
    std::string text;
    static constexpr auto json_fields() {
        return j::record("Gedaechtnisfassung",
                         j::field("text", &Gedaechtnisfassung::text,
                                  j::required("Gültiger Gedächtnistext fehlt."), j::at_most(8'000)))
            .lenient();
    }
};
struct Gedaechtnisfrage {
    std::string frage;
    static constexpr auto json_fields() {
        return j::record("Gedaechtnisfrage", j::field("frage", &Gedaechtnisfrage::frage)).lenient();
    }
};
// No range is set for the id here, unlike Gedaechtniseintrag; erinnerung_pruefen receives it as
// given.
struct Erinnerungswahl {
    std::int64_t id = 0;
    static constexpr auto json_fields() {
        return j::record("Erinnerungswahl", j::field("id", &Erinnerungswahl::id,
                                                     j::required(kontext::kErinnerungsIdFehlt)))
            .lenient();
    }
};

// An approved call brings the source its preparation saw; the approval's own
// job knows nothing of the dialog it came from.
std::string vorgabe_quelle_des_aufrufs(const Werkzeugkontext& k, const json& argumente) {
    // A source that is present wins even when it is empty. If it is absent or the arguments cannot
    // be read, the source is derived from the current job.
    if (auto q = argumente_lesen<Vorgabequelle>(argumente); q && q->quelle) return *q->quelle;
    return vorgabe_quelle(k.art, k.arbeit, k.inhalt);
}

// Keys with this prefix are notes travelling along with the arguments. einstellen tolerates them
// but keeps them out of the settings.
bool ist_vermerk(std::string_view schluessel) { return schluessel.starts_with("_kelvo"); }

// Collects the co-worker's state in one object. Any part that fails to load fails the whole call,
// so the model does not get a partial picture; only the settings and the knowledge also end the
// run.
Ergebnis<json> stand(Werkzeugkontext& k) {
    auto e = mitarbeiter_einstellungen_laden(k.db);
    if (!e) return abbruch(k, e.error().text);
    auto wissen = regeln_und_erinnerungen_laden(k.db);
    if (!wissen) return abbruch(k, wissen.error().text);
    // The 100 applies before the filter below: if 4 of 100 loaded actions are still unsettled, the
    // result lists those 4, and an unsettled one beyond the 100 does not show up.
    auto aktionen = letzte_aktionen_laden(k.db, 100);
    if (!aktionen) return std::unexpected(aktionen.error());
    json unbereinigt = json::array();
    for (auto& a : *aktionen)
        if (aktion_unbereinigt(k.db.verbindung, a)) {
            // Rewritten in place before the move, so the model gets the arguments in the form
            // meant for it and not as stored.
            a["argumente"] = argumente_fuer_modell(a["argumente"]);
            // The card's fingerprint is the user's answer's, not the model's.
            a.erase("fingerabdruck");
            unbereinigt.push_back(std::move(a));
        }
    auto wiedervorlagen = wiedervorlagen_seite(k.db, false, 0);
    if (!wiedervorlagen) return std::unexpected(wiedervorlagen.error());
    auto rueckfragen = rueckfragen_liste(k.db);
    if (!rueckfragen) return std::unexpected(rueckfragen.error());
    return json{{"verhalten", core::json::to_value(*e)},
                {"rueckfragen", std::move(*rueckfragen)},
                {"wissen", std::move(*wissen)},
                {"aktionen", std::move(unbereinigt)},
                {"wiedervorlagen", std::move(*wiedervorlagen)}};
}

// Changes only the settings named in the call. All keys are checked before anything is loaded or
// written, so {"aktiv":true,"farbe":1} is refused as a whole and aktiv keeps its value.
Ergebnis<json> einstellen(Werkzeugkontext& k, const json& argumente) {
    // Needed before the loop, because key() on an array's iterator throws, and null would pass as
    // a call without changes.
    if (!argumente.is_object()) return abbruch(k, kUnbekannteEinstellung);
    for (auto it = argumente.begin(); it != argumente.end(); ++it)
        if (it.key() != "aktiv" && it.key() != "proaktiv" && it.key() != "tageslimit" &&
            it.key() != "persoenlichkeit" && !ist_vermerk(it.key()))
            return abbruch(k, kUnbekannteEinstellung);
    auto e = mitarbeiter_einstellungen_laden(k.db);
    if (!e) return abbruch(k, e.error().text);
    // Starts from the stored settings and lays the given keys over them: {"tageslimit":10}
    // replaces the limit and leaves the rest. einstellungen_aus_wert then judges the merged
    // object, so values are checked together with the ones they will stand beside.
    json wert = core::json::to_value(*e);
    for (auto it = argumente.begin(); it != argumente.end(); ++it)
        if (!ist_vermerk(it.key())) wert[it.key()] = it.value();
    auto neu = einstellungen_aus_wert(wert);
    if (!neu) return std::unexpected(neu.error());
    if (auto r = mitarbeiter_einstellungen_speichern(k.db, k.umgebung.datenordner(), *neu); !r)
        return std::unexpected(r.error());
    return json{{"gespeichert", true}, {"verhalten", core::json::to_value(*neu)}};
}

Ergebnis<json> merken(Werkzeugkontext& k, bool regel, const json& argumente) {
    const auto notiz = argumente_lesen<Gedaechtnisnotiz>(argumente);
    if (!notiz || !notiz->text) return abbruch(k, "Gedächtnistext fehlt.");
    // A rule is traced to the user's instruction, and so is a memory whose call brings that source
    // key. Any other memory names the job that wrote it, such as "chat · Auftrag 12".
    const std::string quelle = regel || j::has_argument(argumente, kVorgabequelleschluessel)
                                   ? vorgabe_quelle_des_aufrufs(k, argumente)
                                   : k.art + " · Auftrag " + std::to_string(k.arbeit);
    if (auto r = wissen_eintragen(k.db, regel ? "regel" : "erinnerung", *notiz->text, quelle,
                                  k.jetzt, k.arbeit);
        !r)
        return std::unexpected(r.error());
    return json{{"gespeichert", true}};
}

// Both ways share the lookup: the id must be in the list loaded for this conversation's database
// context, so an id from elsewhere is turned away before anything is deleted or rewritten.
Ergebnis<json> aendern_oder_vergessen(Werkzeugkontext& k, bool vergessen, const json& argumente) {
    const auto eintrag = argumente_lesen<Gedaechtniseintrag>(argumente);
    if (!eintrag) return abbruch(k, eintrag.error().text);
    const std::int64_t id = eintrag->id;
    auto wissen = regeln_und_erinnerungen_laden(k.db);
    if (!wissen) return std::unexpected(wissen.error());
    if (!id_in_liste(*wissen, id))
        return abbruch(k, "Eintrag liegt außerhalb des aktuellen Gedächtnisbereichs.");
    // Branches off before the new text is read, which forgetting does not have. Both branches
    // report under "geaendert" what the store returned, not a fixed true.
    if (vergessen) {
        auto r = wissen_loeschen(k.db, id);
        if (!r) return std::unexpected(std::move(r.error()));
        return json{{"geaendert", *r}};
    }
    const auto fassung = argumente_lesen<Gedaechtnisfassung>(argumente);
    if (!fassung) return abbruch(k, fassung.error().text);
    auto r =
        wissen_aendern(k.db, id, fassung->text, vorgabe_quelle_des_aufrufs(k, argumente), k.jetzt);
    if (!r) return std::unexpected(std::move(r.error()));
    return json{{"geaendert", *r}};
}

// A name without a card yields Weg::Keiner, which falls to the default branch of the switches
// below. A new Weg therefore needs its own case, or it is handled as that default.
Weg weg_von(std::string_view name) {
    const auto* karte = mitarbeiterkarte_finden(name);
    return karte ? karte->weg : Weg::Keiner;
}

Ergebnis<json> eigenes_werkzeug(Werkzeugkontext& k, std::string_view name, const json& argumente) {
    switch (weg_von(name)) {
        case Weg::Stand:
            return stand(k);
        case Weg::Einstellen:
            return einstellen(k, argumente);
        case Weg::Merken:
        case Weg::RegelMerken:
            // Both cases share one body; the Weg is looked up again only to tell a rule from a
            // memory.
            return merken(k, weg_von(name) == Weg::RegelMerken, argumente);
        case Weg::Vergessen:
            return aendern_oder_vergessen(k, true, argumente);
        default:
            return aendern_oder_vergessen(k, false, argumente);
    }
}

Ergebnis<json> ablaufwerkzeug(Werkzeugkontext& k, std::string_view name, const json& argumente) {
    auto& v = k.db.verbindung;
    switch (weg_von(name)) {
        case Weg::Ablaufliste:
            return ablaeufe_des_gespraechs_laden(v, k.db.gespraech);
        case Weg::Ablaufplan:
            // Only a chat job may create a plan. A job of kind "ereignis" gets this error without
            // lauf_beenden being set; listing plans and working on a step are not restricted here.
            if (k.art != "chat")
                return kontext::ohne_art(
                    std::string("Ablaufpläne brauchen einen direkten Nutzerauftrag."));
            return ablauf_anlegen(v, k.db.gespraech, argumente, k.arbeit, k.jetzt);
        default:
            return ablaufschritt_bearbeiten(v, k.db.gespraech, argumente, k.arbeit);
    }
}

// The memory's reading tools; a read records which statements the job saw.
Ergebnis<json> gedaechtniswerkzeug(Werkzeugkontext& k, std::string_view name,
                                   const json& argumente) {
    auto& v = k.db.verbindung;
    switch (weg_von(name)) {
        case Weg::GedaechtnisSuchen: {
            // Unreadable arguments do not fail the call: the search then runs with an empty
            // question. The view points into frage, which lives until the search has returned.
            const auto frage = argumente_lesen<Gedaechtnisfrage>(argumente);
            return gedaechtnis_suche_ausfuehren(
                k.db, gedaechtnisdienste(*k.umgebung.betrieb, k.umgebung.schluesselbund()),
                frage ? std::string_view(frage->frage) : std::string_view());
        }
        case Weg::Aufbewahrung:
            return aufbewahrung_werkzeug(v, k.db.gespraech);
        case Weg::GedaechtnisAkte: {
            // The page is fetched first and then passed through the recording step, whose result
            // is what the model gets. A failed fetch records nothing.
            auto seite = kontext::themenakte_seite(v, k.db.gespraech, argumente);
            if (!seite) return seite;
            return kontext::aktenbezuege_erfassen(v, k.db.gespraech, k.arbeit, std::move(*seite));
        }
        case Weg::GedaechtnisPruefen: {
            const auto wahl = argumente_lesen<Erinnerungswahl>(argumente);
            if (!wahl) return std::unexpected(std::move(wahl.error()));
            auto geprueft = erinnerung_pruefen(k.db, k.umgebung.datenordner(),
                                               k.umgebung.schluesselbund().get(), wahl->id);
            // The check's own record raises the revision by one; the job that asked for it goes
            // on from there instead of refreshing as if the memory had changed under it.
            if (geprueft)
                if (const auto neu = json_ganzzahl(*geprueft, "revision");
                    neu && json_ganzzahl(k.inhalt, "gedaechtnisRevision") == *neu - 1)
                    k.inhalt["gedaechtnisRevision"] = *neu;
            return geprueft;
        }
        case Weg::Verdichten:
            // The compaction is a callable supplied with the context. Where none is set, the call
            // answers with a message instead of invoking an empty function.
            if (!k.verdichten) return kontext::ohne_art(std::string(kNochNichtVerfuegbar));
            return k.verdichten(k);
        // Plain reading, in the same two steps as the file page above: read, then record what this
        // job saw.
        default: {
            auto gelesen =
                kontext::gedaechtnis_lesen_werkzeug(v, k.db.gespraech, k.arbeit, argumente);
            if (!gelesen) return gelesen;
            return kontext::lesebezuege_erfassen(v, k.db.gespraech, k.arbeit, std::move(*gelesen));
        }
    }
}

// The family of that section among the cards job processing carries.
Werkzeugfamilie selbst_getragen(Werkzeugabschnitt abschnitt, Werkzeugkoerper koerper) {
    for (auto& f : kartenfamilien(Traeger::Selbst))
        if (f.abschnitt == abschnitt) {
            // The body is moved only on a match, and the function returns right after, so the
            // fallback below still holds it when no section fits.
            f.koerper = std::move(koerper);
            return std::move(f);
        }
    // Without a matching section the family has a body but no definitions from the cards.
    return {.abschnitt = abschnitt, .koerper = std::move(koerper)};
}

// The settings questions' two tools, their body in their own room.
Werkzeugfamilie rueckfragen_familie() {
    // Definitions come from the questions' own function, not from the cards. The lambda captures
    // nothing and takes database, job and time from the context of each call.
    return Werkzeugfamilie{
        .abschnitt = Werkzeugabschnitt::Rueckfragen,
        .definitionen = rueckfragen_werkzeugdefinitionen(),
        .koerper = [](Werkzeugkontext& k, std::string_view name, const json& argumente) {
            return rueckfragen_werkzeug_ausfuehren(k.db, k.arbeit, k.jetzt, name, argumente);
        }};
}

}  // namespace

Werkzeugfamilie eigene_familie() {
    return selbst_getragen(Werkzeugabschnitt::Eigen, &eigenes_werkzeug);
}

Werkzeugfamilie ablauf_familie() {
    return selbst_getragen(Werkzeugabschnitt::Ablauf, &ablaufwerkzeug);
}

Werkzeugfamilie gedaechtnis_familie() {
    return selbst_getragen(Werkzeugabschnitt::Gedaechtnis, &gedaechtniswerkzeug);
}

// Builds the list anew on each call and gives it to the caller. A further family has to be added
// here to be part of it; the work plan's comes ready made from its own module.
std::vector<Werkzeugfamilie> gebaute_familien() {
    std::vector<Werkzeugfamilie> f;
    f.push_back(eigene_familie());
    f.push_back(ablauf_familie());
    f.push_back(gedaechtnis_familie());
    f.push_back(arbeitsplan_familie());
    f.push_back(rueckfragen_familie());
    return f;
}

}  // namespace kelvo::mitarbeiter
