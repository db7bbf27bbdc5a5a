/*
 * Controls when a job may search the internet or read a page: it asks the user, records the answer
 * and lets the agreed call through. The state lives in the job's JSON content. The gate stores a
 * question (`internetFrage`) with the pending decision (`ausstehend`); the user's answer turns it
 * into a consent (`internetZusage`) or a refusal (`internetAbgelehnt`). The next pass through the
 * gate spends the consent, and the search result then lists the pages that may be read without a
 * new question. The consent compares arguments whole, so they must be the same at the question and
 * at the later run.
 */
#include "mitarbeiter/internet/internet.hpp"

#include <algorithm>
#include <utility>

#include "app/anbindungen/katalog.hpp"
#include "app/internet/oeffentlich.hpp"
#include "app/werkzeugruf/werkzeugfehler.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "mitarbeiter/entscheidung/antwortworte.hpp"
#include "mitarbeiter/speicher/auftraege/arbeitsstand.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/auftraege/warteschlange.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/tokenverbrauch.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"
#include "store/sqlite.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

constexpr std::string_view kStandSchluessel = "_kelvoKIStand";
constexpr std::string_view kAnbindungsstand = "_kelvoAnbindungStand";
constexpr std::string_view kNurImGespraech =
    "Internetrecherche beginnt nur in einem direkten Gespräch, nicht aus Hintergrundereignissen.";
constexpr std::string_view kZuerstIntern =
    "Zuerst passende interne Inhalte mit Gedächtnis-, Büro-, RAG- oder CRM-Werkzeugen prüfen. "
    "Eine Verbindungsliste allein ist keine Suche. Bei ausreichenden Belegen intern antworten; "
    "sonst erst Internet vorschlagen.";
constexpr std::string_view kAbgelehnt =
    "Der Nutzer möchte für diesen Auftrag keine Internetrecherche. Nicht nochmals fragen; "
    "fehlende interne Belege erklären.";
constexpr std::string_view kUmfangFehlt = "Rechercheumfang fehlt.";
constexpr std::string_view kSuchargumenteFehlen = "Suchargumente fehlen.";
constexpr std::string_view kSuchanfrageFehlt = "Suchanfrage fehlt.";
constexpr std::string_view kWeiterAntwort = "Ich recherchiere die besprochenen Internetquellen …";
constexpr std::string_view kAbgelehntHinweis =
    "Der Nutzer möchte bei internen Quellen bleiben. Keine Internetrecherche, keine erneute "
    "Nachfrage für diesen Auftrag.";
constexpr std::size_t kSucheHoechstBytes = 3'000;
// The question in `fragetext` promises at most five pages in words, so that text has to change
// together with this number.
constexpr std::size_t kHoechstGelesen = 5;
// More addresses are kept than may be read: out of eight candidates, five can be chosen.
constexpr std::size_t kHoechstUrls = 8;

// Compared with the whole normalised answer, so a longer sentence that merely contains "ja" is no
// consent. The last entry here and in `kNein` corresponds to the answers suggested by `fragetext`;
// keep them in step.
constexpr std::string_view kJa[] = {"ja",
                                    "ok",
                                    "okay",
                                    "gerne",
                                    "ja bitte",
                                    "ja gerne",
                                    "mach das",
                                    "ja mach das",
                                    "ja bitte im internet suchen",
                                    "ja recherchiere im internet"};
// "später" counts as a refusal for this job, not as a postponement.
constexpr std::string_view kNein[] = {"nein",
                                      "später",
                                      "nein danke",
                                      "nein bitte nicht",
                                      "bleib bei internen quellen",
                                      "nein bleib bei internen quellen"};

// A missing field or one of another type reads as false, so a damaged flag neither opens nor
// blocks anything by accident of its type.
bool wahr(const json& inhalt, std::string_view schluessel) {
    const auto* f = core::json::feld(inhalt, schluessel);
    return f && f->is_boolean() && f->get<bool>();
}

// A returned text is the error; `nullopt` means the arguments fit.
std::optional<std::string> schema_pruefen(const json& definition, const json& argumente) {
    auto r = app::werkzeugruf::werkzeugargumente_pruefen(definition.at("schema"), argumente);
    if (!r) return std::move(r.error());
    return std::nullopt;
}

// The page a reading call names; another kind reads as no address (refused by the URL check).
struct Seitenadresse {
    std::string url;
    static constexpr auto json_fields() {
        return core::json::record("Seitenadresse", core::json::field("url", &Seitenadresse::url))
            .lenient();
    }
};

std::string url_argument(const json& argumente) {
    auto adresse = argumente_lesen<Seitenadresse>(argumente);
    return adresse ? std::move(adresse->url) : std::string();
}

bool enthaelt(const json& liste, std::string_view text) {
    return liste.is_array() && std::any_of(liste.begin(), liste.end(), [&](const json& e) {
               return e.is_string() && e.get_ref<const std::string&>() == text;
           });
}

// A consent that still holds at `jetzt`.
bool zusage_aktuell(const json* zusage, std::int64_t jetzt) {
    if (!zusage || !zusage->is_object()) return false;
    const auto zeit = json_ganzzahl(*zusage, "zeit");
    // The lower bounds come first: with 1 <= zeit <= jetzt the difference is never negative and
    // cannot overflow. An age of exactly `kInternetGueltigMs` still counts.
    return zeit && *zeit >= 1 && *zeit <= jetzt && jetzt - *zeit <= kInternetGueltigMs;
}

// `zusage` is the one agreed call, `folgeseite` a page found by it, and `keiner` makes the gate
// ask the user.
enum class Durchlass { keiner, zusage, folgeseite };

Durchlass durchlass_finden(const json& inhalt, std::string_view name, const json& argumente,
                           std::int64_t jetzt) {
    const auto* zusage = core::json::feld(inhalt, "internetZusage");
    if (!zusage_aktuell(zusage, jetzt)) return Durchlass::keiner;
    // An unspent consent opens nothing but the very call the user agreed to. Any other call yields
    // `keiner`, and the question that follows erases this consent.
    if (!wahr(*zusage, "verbraucht")) {
        const auto* werkzeug = core::json::textfeld(*zusage, "werkzeug");
        const auto* zugesagt = core::json::feld(*zusage, "argumente");
        // nlohmann's `==` takes 1 and 1.0 for equal; the consent does not.
        return werkzeug && *werkzeug == name && zugesagt && core::json::gleich(*zugesagt, argumente)
                   ? Durchlass::zusage
                   : Durchlass::keiner;
    }
    // Once the consent is spent, only page reads can still pass; repeating the same search needs a
    // new question.
    if (!hat_weg(name, Weg::Webseite)) return Durchlass::keiner;
    const auto adresse = app::oeffentliche_url_pruefen(url_argument(argumente));
    if (!adresse) return Durchlass::keiner;
    // Compares the text of the checked address, the form in which `urls` and `gelesen` are filled,
    // not the spelling the model used.
    const auto text = adresse->text();
    const auto* gelesen = core::json::feld(*zusage, "gelesen");
    // After five reads the sixth page leads to a new question, and so does a page that was already
    // read.
    if (gelesen && gelesen->is_array() &&
        (gelesen->size() >= kHoechstGelesen || enthaelt(*gelesen, text)))
        return Durchlass::keiner;
    const auto* urls = core::json::feld(*zusage, "urls");
    return urls && enthaelt(*urls, text) ? Durchlass::folgeseite : Durchlass::keiner;
}

// Gate step 6: the use of the consent is written before the call runs, and
// only while the job still runs.
std::expected<Internetzugriff, std::string> durchlassen(MitarbeiterDb& db, std::int64_t arbeit,
                                                        json& inhalt, Durchlass weg,
                                                        const json& argumente) {
    // Changes go to a copy, and `inhalt` takes them over only after the row is written; on an
    // error the caller's content still agrees with the database.
    json neu = inhalt;
    auto& zusage = neu["internetZusage"];
    if (weg == Durchlass::zusage) {
        // Spent before the call runs, so a call that fails or is interrupted has used up the
        // consent as well.
        zusage["verbraucht"] = true;
    } else {
        const auto adresse = app::oeffentliche_url_pruefen(url_argument(argumente));
        if (!adresse) return std::unexpected(adresse.error());
        auto& gelesen = zusage["gelesen"];
        // `operator[]` creates a null for a missing list. `durchlass_finden` lets that case pass,
        // so the refusal happens here, before anything is written.
        if (!gelesen.is_array()) return std::unexpected(std::string(kUmfangFehlt));
        gelesen.push_back(adresse->text());
    }
    auto r = laufenden_inhalt_setzen(db, arbeit, json_kompakt(neu));
    if (!r) return std::unexpected(std::move(r.error().text));
    // The return value is the number of rows changed; anything but one means the job is no longer
    // running and the call must not start.
    if (*r != 1) return std::unexpected(std::string(kRechercheGestoppt));
    inhalt = std::move(neu);
    return Internetzugriff::erlaubt;
}

void ersetzen(std::string& text, char alt, char neu) {
    std::replace(text.begin(), text.end(), alt, neu);
}

std::string fragetext(std::string_view name, const json& argumente, std::string_view bezeichnung) {
    std::string text;
    if (hat_weg(name, Weg::Webseite)) {
        text = "Soll ich ergänzend diese Internetseite lesen?\n\n" + url_argument(argumente);
    } else {
        std::string begriffe;
        // The keys of a JSON object iterate in ascending byte order.
        for (auto it = argumente.begin(); it != argumente.end(); ++it) {
            // The stamps mean nothing to the user and are left out of the display only. The stored
            // arguments keep them, because the consent is compared with them included.
            if (it.key() == kStandSchluessel || it.key() == kAnbindungsstand) continue;
            if (!begriffe.empty()) begriffe += " · ";
            // Only values are shown, joined by " · "; a value that is no string appears as compact
            // JSON.
            begriffe += it->is_string() ? it->get<std::string>() : json_kompakt(*it);
        }
        text =
            "Intern reichen mir die bisherigen Belege noch nicht für eine verlässliche Antwort. "
            "Soll ich im Internet weitersuchen?\n\nSuchdienst: " +
            std::string(bezeichnung) + "\nSuchbegriffe: " + begriffe +
            "\n\nDabei würde ich die Suchanfrage übermitteln und bis zu fünf gefundene Webseiten "
            "lesen.";
    }
    // Nothing in the question may open or close a code block or a list of suggestions.
    ersetzen(text, '`', '\'');
    ersetzen(text, '[', '(');
    ersetzen(text, ']', ')');
    // Appended after the replacements, since this block needs its own backticks and brackets to
    // survive.
    return text +
           "\n\n```vorschlaege\n[\"Ja, recherchiere im Internet.\",\"Nein, bleib bei internen "
           "Quellen.\"]\n```";
}

// Gate step 7, in one transaction. A job stopped meanwhile changes no row:
// then nothing of the question stays and the gate refuses.
std::expected<Internetzugriff, std::string> fragen(MitarbeiterDb& db, std::int64_t arbeit,
                                                   json& inhalt, const Entscheidung& entscheidung,
                                                   const json& argumente,
                                                   std::string_view bezeichnung,
                                                   std::int64_t jetzt) {
    // `fragetext` calls `key()` on the iterator, which throws for anything but an object.
    if (!argumente.is_object()) return std::unexpected(std::string(kSuchargumenteFehlen));
    const auto nachricht = fragetext(entscheidung.werkzeug, argumente, bezeichnung);
    // Immediate takes SQLite's write lock at the start, so no other writer can come between the
    // message and the change to the job. Each early return below leaves the transaction
    // uncommitted.
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error().text());
    auto id = nachricht_einfuegen(db, "assistent", nachricht, jetzt);
    if (!id) return std::unexpected(id.error().text);
    json neu = inhalt.is_object() ? inhalt : json::object();
    // The id ties the question to its message: `frage_offen` later compares it with the newest id.
    neu["internetFrage"] = {{"nachricht", *id}, {"zeit", jetzt}};
    // The arguments are stored as JSON text, not as a nested object;
    // `internet_antwort_verarbeiten` parses them again on a yes.
    neu["ausstehend"] = {{"antwort", kWeiterAntwort},
                         {"werkzeug", entscheidung.werkzeug},
                         {"argumente", json_kompakt(argumente)}};
    // An older consent, spent or not, ends with the new question; otherwise its page list would
    // still open reads while the user is being asked.
    neu.erase("internetZusage");
    if (auto r = arbeit_erneut_einreihen(db, arbeit, neu); !r)
        return std::unexpected(r.error().text);
    // Has to come after the re-queueing and directly before the count is read: another statement
    // in between would change what `geaendert()` reports.
    if (auto r = arbeit_status_setzen(db, arbeit, "rueckfrage"); !r)
        return std::unexpected(r.error().text);
    // The one statement just run: a cancelled job keeps its status.
    if (db.verbindung.geaendert() != 1) return std::unexpected(std::string(kRechercheGestoppt));
    if (auto r = meta_schreiben(db, "status", kInternetWartet); !r)
        return std::unexpected(r.error().text);
    if (auto c = t->commit(); !c) return std::unexpected(c.error().text());
    // The caller sees the new content only after the commit, so a failed transaction leaves
    // `inhalt` as it was.
    inhalt = std::move(neu);
    return Internetzugriff::gefragt;
}

// The waiting question is answered only by the very next message, within
// the validity.
bool frage_offen(const json& inhalt, std::int64_t neueste, std::int64_t jetzt) {
    const auto* frage = core::json::feld(inhalt, "internetFrage");
    if (!frage) return false;
    const auto nachricht = json_ganzzahl(*frage, "nachricht");
    // Equality is required: as soon as a message with a higher id exists, the question is closed.
    if (!nachricht || *nachricht < 0 || *nachricht != neueste) return false;
    const auto* zeitfeld = core::json::feld(*frage, "zeit");
    // A missing time counts as 0, while a time that cannot be read gives `nullopt` and closes the
    // question.
    const auto zeit = zeitfeld ? json_ganzzahl(zeitfeld) : std::optional<std::int64_t>{0};
    // A time after now is stale too; so no difference can overflow.
    return zeit && *zeit <= jetzt && *zeit >= jetzt - kInternetGueltigMs;
}

}  // namespace

json internet_suchen_definition() { return kartendefinition_json(Weg::Internetsuche); }

json internet_lesen_definition() { return kartendefinition_json(Weg::Webseite); }

// The built-in search and page tools are recognised by name; for other names the kind of the
// configured connection decides.
bool ist_internetwerkzeug(const app::Konfiguration& anbindungen, std::string_view name) {
    if (hat_weg(name, Weg::Internetsuche) || hat_weg(name, Weg::Webseite)) return true;
    const auto treffer = app::anbindung_werkzeug_finden(anbindungen, name);
    return treffer && treffer->verbindung->art == app::Art::internet;
}

bool ist_interne_suche(const app::Konfiguration& anbindungen, std::string_view name,
                       const json& ergebnis) {
    // A failed call proves nothing.
    if (ergebnis.is_object() && ergebnis.contains("fehler")) return false;
    const auto* kern = app::werkzeugruf::kern_werkzeugdefinition_finden(name);
    const auto* eigene = mitarbeiterkarte_finden(name);
    // Built-in tools carry an explicit mark for this. Being a reading tool is enough only for
    // tools of a connection, checked below.
    if ((kern && kern->mitarbeiter_interne_suche) || (eigene && eigene->interne_suche)) return true;
    const auto treffer = app::anbindung_werkzeug_finden(anbindungen, name);
    // A connection's tool counts if it only reads and the connection is not itself an internet
    // one; a writing tool proves no search.
    return treffer && treffer->werkzeug->wirkung == app::Wirkung::lesen &&
           treffer->verbindung->art != app::Art::internet;
}

// Two lower-case hex digits per byte, high half first: 0xa7 becomes "a7". The text is compared for
// equality later, so its form must stay the same while jobs with stored arguments are waiting.
std::string ki_stand_text(const agent::KiVerbindung& verbindung) {
    static constexpr char kZiffern[] = "0123456789abcdef";
    std::string text;
    for (const auto b : verbindung.stempel()) {
        text += kZiffern[b >> 4];
        text += kZiffern[b & 0x0f];
    }
    return text;
}

// Returns the error text, or `nullopt` once `argumente` has been stamped. On an error after the
// first check the model's own stamp is already gone and no new one is set.
std::optional<std::string> internet_suche_vorbereiten(const Modellgeber& modell, json& argumente) {
    if (!argumente.is_object()) return std::string(kSuchfrageFehlt);
    // A stamp never comes from the model.
    argumente.erase(std::string(kStandSchluessel));
    // Checked while the stamp is absent, so the schema need not know that key.
    if (auto f = schema_pruefen(internet_suchen_definition(), argumente)) return f;
    if (!modell) return std::string(kKiZuerstVerbinden);
    auto verbindung = modell();
    if (!verbindung) return std::move(verbindung.error().text);
    // The call can succeed and still deliver no connection, which is reported like a missing
    // `modell`.
    if (!*verbindung) return std::string(kKiZuerstVerbinden);
    // From here the stamp travels with the arguments into the question and the consent. If the
    // connection is replaced in the meantime, `internetsuche_ausfuehren` sees a different stamp
    // and refuses.
    argumente[std::string(kStandSchluessel)] = ki_stand_text(**verbindung);
    return std::nullopt;
}

// As with the preparation, a returned text is the error. Pages are checked against the schema and
// as a public address; any other tool only has its size limited.
std::optional<std::string> internet_argumente_pruefen(std::string_view name,
                                                      const json& argumente) {
    if (hat_weg(name, Weg::Webseite)) {
        if (auto f = schema_pruefen(internet_lesen_definition(), argumente)) return f;
        if (auto a = app::oeffentliche_url_pruefen(url_argument(argumente)); !a)
            return std::move(a.error());
        return std::nullopt;
    }
    // Measured in bytes of the compact JSON, so an umlaut counts twice and a stamp already set
    // counts too.
    if (json_kompakt(argumente).size() > kSucheHoechstBytes)
        return std::string(kSucheZuUmfangreich);
    return std::nullopt;
}

std::string internet_dienstbezeichnung(const app::Konfiguration& anbindungen,
                                       std::string_view name) {
    // A configured connection is named with its base address, so the question shows the user where
    // the search terms would go.
    if (const auto t = app::anbindung_werkzeug_finden(anbindungen, name))
        return t->verbindung->name + " (" + t->verbindung->basisUrl + ")";
    return std::string(hat_weg(name, Weg::Internetsuche) ? kKiSuchdienst : kWebseiteDienst);
}

// An error is the text of a refusal; `gefragt` means the job now waits for the user and the call
// must not run; `erlaubt` means the use is already recorded. In both of these cases `inhalt` has
// been replaced by the stored state.
std::expected<Internetzugriff, std::string> internetzugriff_pruefen(
    MitarbeiterDb& db, std::int64_t arbeit, std::string_view art, json& inhalt,
    const Entscheidung& entscheidung, const json& argumente, std::string_view bezeichnung,
    std::int64_t jetzt) {
    // The refusals stand before the look at the consent, so they win even over a valid one. A
    // failed search therefore also blocks the pages of an earlier result, and nothing here clears
    // that flag or the user's refusal.
    if (art != "chat") return std::unexpected(std::string(kNurImGespraech));
    if (!wahr(inhalt, "internGeprueft")) return std::unexpected(std::string(kZuerstIntern));
    if (wahr(inhalt, "internetAbgelehnt")) return std::unexpected(std::string(kAbgelehnt));
    if (wahr(inhalt, "internetSucheFehlgeschlagen"))
        return std::unexpected(std::string(kSucheFehlgeschlagen));
    const auto weg = durchlass_finden(inhalt, entscheidung.werkzeug, argumente, jetzt);
    if (weg != Durchlass::keiner) return durchlassen(db, arbeit, inhalt, weg, argumente);
    return fragen(db, arbeit, inhalt, entscheidung, argumente, bezeichnung, jetzt);
}

// True means the text was taken as the answer and the job is queued again. False means it was not,
// either because no job was asking or because the job was dropped, and the caller goes on with it
// as an ordinary message.
Ergebnis<bool> internet_antwort_verarbeiten(MitarbeiterDb& db, std::string_view text,
                                            std::int64_t jetzt) {
    auto zeile = fragende_chatarbeit(db);
    if (!zeile) return std::unexpected(zeile.error());
    if (!*zeile) return false;
    const auto arbeit = (*zeile)->first;
    auto inhalt = json_lesen((*zeile)->second);
    if (!inhalt) return std::unexpected(inhalt.error());
    // `frage_offen` wants the question to be the newest message, so the user's answer must not yet
    // count towards the highest id when this runs.
    auto hoechste = hoechste_nachricht_id(db);
    if (!hoechste) return std::unexpected(hoechste.error());
    const bool offen = frage_offen(*inhalt, *hoechste, jetzt);

    const auto wort = antwort_normalisieren(text, "!,.");
    const bool ja = std::find(std::begin(kJa), std::end(kJa), wort) != std::end(kJa);
    const bool nein = std::find(std::begin(kNein), std::end(kNein), wort) != std::end(kNein);
    // An answer that comes too late is treated like an unclear one, even if it reads "ja".
    if (!offen || (!ja && !nein)) {
        // The research is dropped; the message counts as a new request.
        if (auto r = arbeit_status_setzen(db, arbeit, "abgebrochen"); !r)
            return std::unexpected(r.error());
        return false;
    }
    json& j = *inhalt;
    if (ja) {
        const auto* aus = core::json::feld(j, "ausstehend");
        const auto* argumente = aus ? core::json::textfeld(*aus, "argumente") : nullptr;
        if (!argumente) return kontext::ohne_art(std::string(kSuchanfrageFehlt));
        auto wert = json_lesen(*argumente);
        if (!wert) return std::unexpected(wert.error());
        // Points into `j`. Adding the new key below does not invalidate it, because objects of
        // `nlohmann::json` are held in a `std::map`.
        const auto* werkzeug = core::json::feld(*aus, "werkzeug");
        // `ausstehend` stays: the next run resumes that very decision.
        j["internetZusage"] = {{"werkzeug", werkzeug ? *werkzeug : json()},
                               {"argumente", std::move(*wert)},
                               {"zeit", jetzt},
                               {"verbraucht", false},
                               {"urls", json::array()},
                               {"gelesen", json::array()}};
    } else {
        j["internetAbgelehnt"] = true;
        // Moved out before the erase, since the tool's name is still needed for the dialogue.
        // Without a pending decision it stays null, and so does the name.
        json entfernt;
        if (auto it = j.find("ausstehend"); it != j.end()) {
            entfernt = std::move(*it);
            j.erase(it);
        }
        const auto* werkzeug = core::json::feld(entfernt, "werkzeug");
        auto& dialog = j["dialog"];
        // A missing dialogue arises as null through `operator[]`; it and any other non-array
        // become an empty list so that the entry can be appended.
        if (!dialog.is_array()) dialog = json::array();
        dialog.push_back({{"werkzeug", werkzeug ? *werkzeug : json()},
                          {"ergebnis", {{"abgelehnt", true}, {"hinweis", kAbgelehntHinweis}}}});
    }
    // With the question gone, a second answer finds nothing open and cannot change the decision.
    j.erase("internetFrage");
    j["bereitMs"] = 0;
    // Yes and no both send the job on: after a no it continues with the refusal in its dialogue
    // instead of ending.
    if (auto r = arbeit_erneut_einreihen(db, arbeit, j); !r) return std::unexpected(r.error());
    return true;
}

Ergebnis<json> internetsuche_ausfuehren(std::int64_t gespraech, app::Betrieb& b,
                                        const Modellgeber& modell, const json& argumente,
                                        std::stop_token stopp) {
    if (!modell) return kontext::ohne_art(std::string(kKiZuerstVerbinden));
    auto geholt = modell();
    if (!geholt) return std::unexpected(std::move(geholt.error()));
    if (!*geholt) return kontext::ohne_art(std::string(kKiZuerstVerbinden));
    // The connection is held for this run only; a replaced one stays alive until it ends.
    const std::shared_ptr<const agent::KiVerbindung> verbindung = std::move(*geholt);
    // The user agreed to a search over one particular connection. If it was replaced between the
    // question and this run, the stamps differ and nothing is sent.
    const auto* stand = core::json::textfeld(argumente, kStandSchluessel);
    if (!stand || *stand != ki_stand_text(*verbindung))
        return kontext::ohne_art(std::string(kKiGeaendert));
    const auto* frage = core::json::textfeld(argumente, "frage");
    if (!frage) return kontext::ohne_art(std::string(kSuchfrageFehlt));
    auto ergebnis = verbindung->websuche(*frage, std::move(stopp));
    // Stays at its defaults for errors that carry no usage. An unreadable answer has still cost
    // tokens, so its figures are taken from the error.
    agent::Verbrauch verbrauch;
    if (ergebnis)
        verbrauch = ergebnis->verbrauch;
    else if (ergebnis.error().kind == agent::ModellFehler::Kind::Unlesbar)
        verbrauch = ergebnis.error().verbrauch;
    // Saved before the error return below; the other way round, the tokens of an unreadable answer
    // would go uncounted.
    tokenverbrauch_speichern(b, gespraech, verbindung->modell(), "desktop-internetsuche",
                             verbrauch.eingabe_token, verbrauch.ausgabe_token);
    if (!ergebnis) return kontext::ohne_art(ergebnis.error().text());
    return app::websuche_ergebnis_bauen("KI-Websuche", ergebnis->treffer);
}

void internet_ergebnis_vermerken(json& inhalt, std::string_view name, const json& ergebnis) {
    if (!inhalt.is_object()) return;
    // Shuts the gate for the rest of the job. The name is checked only for not being the page
    // tool, so an error of any other tool passed in here has the same effect.
    if (!hat_weg(name, Weg::Webseite) && ergebnis.is_object() && ergebnis.contains("fehler"))
        inhalt["internetSucheFehlgeschlagen"] = true;
    // A read, failed or not, changes nothing of the consent.
    if (hat_weg(name, Weg::Webseite)) return;
    const auto* art = core::json::textfeld(ergebnis, "art");
    auto zusage = inhalt.find("internetZusage");
    // Only a result of the kind "internet" may widen the consent, and only if there is one; the
    // list is never created without it.
    if (!art || *art != "internet" || zusage == inhalt.end() || !zusage->is_object()) return;
    // Built afresh and put in place of the old list, even when it stays empty, so pages of an
    // earlier result are no longer open.
    json urls = json::array();
    if (const auto* quellen = core::json::feld(ergebnis, "quellen"); quellen && quellen->is_array())
        for (const auto& q : *quellen) {
            // Counts accepted addresses, not sources: of ten sources with three refused by the
            // check, the other seven are all kept.
            if (urls.size() >= kHoechstUrls) break;
            const auto* url = core::json::textfeld(q, "url");
            if (!url) continue;
            if (auto adresse = app::oeffentliche_url_pruefen(*url)) urls.push_back(adresse->text());
        }
    (*zusage)["urls"] = std::move(urls);
}

}  // namespace kelvo::mitarbeiter
