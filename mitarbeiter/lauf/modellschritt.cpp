/*
 * Takes a job through one model step: it prepares the context, asks the model and acts on the
 * reply. modellschritt hands the reply to modellergebnis, which either queues a retry or passes a
 * readable decision to entscheidung_behandeln; from there it goes to a tool call or to endantwort.
 * Steps of the same job share inhalt_, which holds the retry counters, the markers for attempts
 * made once, the memory hits and the memory revision. That revision is compared before and after
 * the model call, so an answer based on outdated memory is not used. Abort and pause are asked
 * again after the long calls.
 */
#include "mitarbeiter/lauf/lauf.hpp"
#include "mitarbeiter/themen/themen.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "app/anbindungen/ablage.hpp"
#include "app/anbindungen/katalog.hpp"
#include "app/arbeitsplatz/arbeitsplatz.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/json_felder.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/ablauf/ablauf.hpp"
#include "mitarbeiter/anfrage/anweisungen.hpp"
#include "mitarbeiter/anfrage/modellanfrage.hpp"
#include "mitarbeiter/anfrage/richtlinien.hpp"
#include "mitarbeiter/arbeit/auftraege.hpp"
#include "mitarbeiter/arbeit/gedaechtnisbefehle.hpp"
#include "mitarbeiter/aufbau/aufbau.hpp"
#include "mitarbeiter/chat/aktivitaeten.hpp"
#include "mitarbeiter/folgefragen/folgefragen.hpp"
#include "mitarbeiter/freigabe/aktionsjournal.hpp"
#include "mitarbeiter/freigabe/belege.hpp"
#include "mitarbeiter/freigabe/etappen.hpp"
#include "mitarbeiter/gedaechtnissuche/gedaechtnisdienste.hpp"
#include "mitarbeiter/gedaechtnissuche/gedaechtnissuche.hpp"
#include "mitarbeiter/internet/internet.hpp"
#include "mitarbeiter/kalender_chat/kalenderfakten.hpp"
#include "mitarbeiter/kalender_chat/kalenderhinweise.hpp"
#include "mitarbeiter/kontext/analyse.hpp"
#include "mitarbeiter/kontext/auslagerung.hpp"
#include "mitarbeiter/kontext/bezuege.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/verdichtung.hpp"
#include "mitarbeiter/lauf/antwortpruefung.hpp"
#include "mitarbeiter/lauf/arbeitshilfen.hpp"
#include "mitarbeiter/lauf/automatik.hpp"
#include "mitarbeiter/lauf/initiative.hpp"
#include "mitarbeiter/lauf/nachrichtenanalyse.hpp"
#include "mitarbeiter/lauf/schrittpruefung.hpp"
#include "mitarbeiter/lauf/verdichtung.hpp"
#include "mitarbeiter/mail/mailbezug.hpp"
#include "mitarbeiter/mail/pruefung.hpp"
#include "mitarbeiter/mail/vorbereitung.hpp"
#include "mitarbeiter/rueckfragen/rueckfragen.hpp"
#include "mitarbeiter/skills/skills.hpp"
#include "mitarbeiter/speicher/auftraege/aktionen.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/auftraege/tagesbudget.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/tokenverbrauch.hpp"
#include "mitarbeiter/umgebung/kernsperre.hpp"
#include "mitarbeiter/vorschau/aktionsvorschau.hpp"
#include "mitarbeiter/vorschau/vorbereitung.hpp"
#include "mitarbeiter/werkzeuge/anbindungswerkzeuge.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

// How long a final answer waits for a change the outbox carries out, looking once a second.
constexpr std::int64_t kAbschlussWarteMs = 20'000;
constexpr std::int64_t kAbschlussTaktMs = 1'000;

// Goes along with an error from arbeitsplatz(), so the model does not take missing data for a
// missing feature.
constexpr std::string_view kArbeitsplatzUnbekannt =
    "Kontofähigkeiten unbekannt; keine fehlende Funktion daraus ableiten.";
constexpr std::string_view kArbeitsplatzAbgleich =
    "Konten werden gerade abgeglichen. Bei Bedarf buero.funktionen nachladen; keine fehlende "
    "Funktion daraus ableiten.";

// The memories the last model step showed, as the payload keeps them.
std::vector<std::int64_t> impulse(const json& inhalt) {
    // A missing list or one of another type gives no ids, and entries that are no integers are
    // passed over.
    std::vector<std::int64_t> ids;
    const auto* liste = core::json::feld(inhalt, "impulsErinnerungen");
    if (liste && liste->is_array())
        for (const auto& e : *liste)
            if (e.is_number_integer()) ids.push_back(e.get<std::int64_t>());
    return ids;
}

// Up to three distinct memories among the hits whose current version is due for a check at the
// source its care names, in list order.
std::vector<std::int64_t> nachzupruefen(const json& treffer) {
    std::vector<std::int64_t> ids;
    if (!treffer.is_array()) return ids;
    for (const auto& e : treffer) {
        if (ids.size() == 3) break;
        const auto id = json_ganzzahl(e, "erinnerung");
        // Compares with accepted ids alone. If memory 7 first appears in version 1 while 2 is
        // current, it is skipped, and a later hit of 7 in version 2 is still taken.
        if (!id || std::ranges::find(ids, *id) != ids.end()) continue;
        const auto* pflege = core::json::feld(e, "pflege");
        if (!pflege || !pflege->is_object()) continue;
        const auto* erneut = core::json::feld(*pflege, "erneutPruefen");
        const auto* referenz = core::json::feld(*pflege, "referenz");
        const auto* version = core::json::feld(e, "version");
        const auto* aktuell = core::json::feld(e, "aktuell");
        // erneutPruefen must be a literal true, and a referenz object must name where to look.
        if (!erneut || *erneut != true || !referenz || !referenz->is_object() || !version ||
            !aktuell || *version != *aktuell)
            continue;
        ids.push_back(*id);
    }
    return ids;
}

}  // namespace

// Returns JSON in every case and never ends the job: a closed core, a busy one or a failed
// description becomes an entry the model can read.
json Lauf::arbeitsplatz() {
    const auto fehlerobjekt = [](std::string fehler) {
        return json{{"fehler", std::move(fehler)}, {"hinweis", kArbeitsplatzUnbekannt}};
    };
    if (!u_.kern()) return fehlerobjekt("Der Kern ist nicht geöffnet.");
    // Two layers are told apart: an empty outer result is reported as a running update, an empty
    // inner one as the poisoned lock.
    auto versuch = u_.kern()->versuchen();
    if (!versuch) return {{"status", "wird_aktualisiert"}, {"hinweis", kArbeitsplatzAbgleich}};
    if (!*versuch) return fehlerobjekt(std::string(kSperreVergiftet));
    auto beschrieben = app::arbeitsplatz_beschreiben((**versuch)->api, std::nullopt);
    if (!beschrieben) return fehlerobjekt(beschrieben.error().text());
    json platz = std::move(*beschrieben);
    // With vollzugriff_ set, the mailboxes are narrowed to the accounts it names. Asking contains
    // first keeps operator[] from creating an empty entry.
    if (vollzugriff_ && platz.is_object() && platz.contains("postfaecher"))
        platz["postfaecher"] =
            ereignisse_auf_konten_beschraenken(platz["postfaecher"], *vollzugriff_);
    return platz;
}

// The order matters: analysis and compaction come before the revision is read, and the request is
// built after that. An abort returns success without writing a status; a pause noticed before the
// model call sets the job to "pausiert".
Ergebnis<void> Lauf::modellschritt() {
    // Three things can be missing: the callback, its result and the model inside the result. The
    // first and last give the same message, the middle one passes on its own error.
    if (!u_.modell) return kontext::ohne_art(std::string(kKeineKi));
    auto modell = u_.modell();
    if (!modell) return std::unexpected(modell.error());
    if (!*modell) return kontext::ohne_art(std::string(kKeineKi));
    // Booked before any other work, so a step that ends early has already booked. Past the limit a
    // chat carries on, while other jobs are parked with status "budget" and the day noted.
    auto gebucht = tagesbudget_buchen(db_, jetzt(), einstellungen_.tageslimit);
    if (!gebucht) return std::unexpected(gebucht.error());
    if (!*gebucht && !chat()) {
        inhalt_["budgetTag"] = budget_tag(jetzt());
        if (auto r = einreihen(); !r) return r;
        if (auto r = arbeit_status_setzen(db_, arbeit_, "budget"); !r) return r;
        return status(kTageslimitErreicht);
    }
    if (auto r =
            status(chat() ? "Kel denkt über deine Nachricht nach …" : "Kel prüft neue Einträge …");
        !r)
        return r;
    // The model sees large results as references into the archive; the stored dialog keeps them
    // whole for the answer checks.
    auto ausgelagert = kontext::dialog_auslagern(db_.verbindung, db_.gespraech, arbeit_, dialog());
    if (!ausgelagert) return std::unexpected(ausgelagert.error());
    const json schritte = arbeitsschritte_bauen(*ausgelagert);
    // The first step of a chat job analyses its message once, before the context is built, so
    // that the context already holds what the analysis stored.
    if (chat() && inhalt_.value("analyseVersucht", json()) != true &&
        !inhalt_.contains("gedaechtnisRevision")) {
        // Set before the analysis starts, so a failed attempt is not repeated by the next step. A
        // gedaechtnisRevision in the job also rules the analysis out, since an earlier step has
        // then got as far as the request.
        inhalt_["analyseVersucht"] = true;
        if (const auto n = json_ganzzahl(inhalt_, "nachricht"); n && *n >= 0) {
            if (auto r = inhalt_vormerken(); !r) return r;
            // A failed analysis leaves a notice for display and the job goes on; just a failure to
            // write that notice ends it.
            if (auto a = nachricht_analysieren(db_, **modell, *u_.betrieb, arbeit_, *n, u_.stopp);
                !a)
                if (auto r = anzeige_schreiben(
                        db_, kontext::analysehinweis_schluessel(db_.gespraech), a.error().text);
                    !r)
                    return r;
            // The analysis can take a while, so the job may have been aborted in the meantime.
            auto ab = abgebrochen();
            if (!ab) return std::unexpected(ab.error());
            if (*ab) return {};
        }
        // The memory found for the request leads the memory share; a failed search costs only
        // that lead.
        const auto* text = core::json::feld(inhalt_, "text");
        // A long message is searched by its opening part, with a limit of 2,000. Without a text
        // the search runs on an empty question.
        const std::string_view frage =
            text && text->is_string()
                ? core::utf8::zeichen_anfang(text->get_ref<const std::string&>(), 2'000)
                : std::string_view();
        if (auto treffer = gedaechtnis_suche_ausfuehren(
                db_, gedaechtnisdienste(*u_.betrieb, u_.schluesselbund()), frage);
            treffer) {
            if (const auto* e = core::json::feld(*treffer, "erinnerungen")) {
                // Kept in the job, so later steps use the same hits without searching again.
                inhalt_["erinnerungsTreffer"] = *e;
                // What the check finds stands in the care state; the context reads it from there.
                const auto bund = u_.schluesselbund();
                // At most three checks, with the abort asked before each. A failed check is
                // ignored and costs just its fresh result.
                for (const auto id : nachzupruefen(*e)) {
                    auto ab = abgebrochen();
                    if (!ab) return std::unexpected(ab.error());
                    if (*ab) return {};
                    (void)erinnerung_pruefen(db_, u_.datenordner(), bund.get(), id);
                }
            }
        }
    }

    // Decides what the tool catalogue offers. A failed load counts as no plans here, whereas for a
    // chat the load below reports the error.
    const bool titelplaene = [&] {
        auto a = ablaeufe_des_gespraechs_laden(db_.verbindung, db_.gespraech);
        return a && a->is_array() && !a->empty();
    }();
    json kontext = json::object();
    if (chat()) {
        auto ablaeufe = ablaeufe_des_gespraechs_laden(db_.verbindung, db_.gespraech);
        if (!ablaeufe) return std::unexpected(ablaeufe.error());
        kontext["workflows"] = std::move(*ablaeufe);
    } else {
        // Other jobs get the same keys with empty values, so the context has one shape for both.
        // The same goes for topic and recentActivities.
        kontext["workflows"] = json::array();
    }
    kontext["topic"] = nullptr;
    if (chat()) {
        auto akte = themenakte_kontext(db_);
        if (!akte) return std::unexpected(akte.error());
        kontext["topic"] = std::move(*akte);
    }
    // A missing entry becomes null instead of leaving the key out. The lines below with json() as
    // default work the same way.
    kontext["loopRecovery"] = inhalt_.value("loopRecovery", json());
    auto journal = aktionsjournal_erstellen(db_, arbeit_, jetzt());
    if (!journal) return std::unexpected(journal.error());
    kontext["executionJournal"] = std::move(*journal);
    if (chat()) {
        auto feed = aktivitaeten_laden(db_, arbeit_, jetzt());
        if (!feed) return std::unexpected(feed.error());
        kontext["recentActivities"] = std::move(*feed);
    } else {
        kontext["recentActivities"] = json::array();
    }
    auto etappe = etappenbericht_erstellen(r_, db_, arbeit_, inhalt_);
    if (!etappe) return std::unexpected(etappe.error());
    kontext["stage"] = std::move(*etappe);
    kontext["jetztMs"] = jetzt();
    kontext["arbeitsplatz"] = arbeitsplatz();
    kontext["automatischePostfaecher"] =
        vollzugriff_ ? vollzugriff_beschreiben(*vollzugriff_) : json();
    kontext["verhalten"] = core::json::to_value(einstellungen_);
    auto rueckfragen = rueckfragen_liste(db_);
    if (!rueckfragen) return std::unexpected(rueckfragen.error());
    kontext["rueckfragen"] = std::move(*rueckfragen);
    // modellanfrage_bauen tests this value to decide whether the history is loaded.
    kontext["art"] = art_;
    kontext["auswahl"] = inhalt_.value("kontext", json());
    kontext["zeitzone"] = einstellungen_.briefing.zeitzone;
    // Null outside a chat; modellanfrage_bauen then ranks the memories against an empty question.
    kontext["nutzerauftrag"] = chat() ? inhalt_.value("text", json()) : json();
    kontext["ereignisse"] = inhalt_.value("ereignisse", json());
    kontext["anlass"] = inhalt_.value("anlass", json());
    kontext["arbeitsschritte"] = schritte;
    // Travels just as far as modellanfrage_bauen, which removes it and uses it to rank the
    // memories.
    kontext["erinnerungsTreffer"] = inhalt_.value("erinnerungsTreffer", json());
    if (auto t = ortszeit_text(einstellungen_.briefing.zeitzone, jetzt()))
        kontext["currentLocalTime"] = std::move(*t);
    kontext["attachedDocuments"] = inhalt_.value("attachedDocuments", json::array());
    // Taken from the full dialog, not from the shortened one behind schritte, so results replaced
    // by references are still there as evidence.
    json belege = dialog();
    auto fakten = kalenderergebnisse_anreichern(belege, einstellungen_.briefing.zeitzone);
    if (!fakten) return std::unexpected(fakten.error());
    kontext["calendarEvidence"] = std::move(*fakten);
    auto konfiguration = app::anbindungen_laden(u_.datenordner());
    if (!konfiguration) return kontext::ohne_art(konfiguration.error());
    kontext["connectionAvailability"] = app::anbindungen_stand_kontext(*konfiguration);
    // The compact text serves as a fingerprint. The first step stores it, and a later step that
    // finds another text ends the job, because earlier steps worked with different connections.
    const std::string anbindungen = app::kompakt(*konfiguration);
    if (const auto* stand = core::json::feld(inhalt_, "anbindungenStand");
        stand && *stand != anbindungen)
        return kontext::ohne_art(std::string(
            "Die Unternehmensanbindungen wurden während des Auftrags geändert. Bitte den Auftrag "
            "mit den aktuellen Verbindungen neu stellen."));
    inhalt_["anbindungenStand"] = anbindungen;
    // The same catalogue feeds the skills and the instructions, so neither refers to tools from a
    // different offer. A chat is treated as proactive whatever the setting says.
    const json katalog =
        werkzeugangebot(r_, Angebotslage{.chat = chat(),
                                         .titelplaene = titelplaene,
                                         .proaktiv = einstellungen_.proaktiv || chat(),
                                         .anbindungen = anbindungsdefinitionen(*konfiguration)});
    kontext["computerSession"] = nullptr;
    kontext["activeSkills"] = skills_fuer_auftrag(inhalt_, katalog);
    // Unreadable guidance leaves the key out rather than end the job.
    if (auto erfahrung = gepruefte_erfahrung_text(db_)) kontext["testedExperience"] = *erfahrung;

    if (auto r = inhalt_vormerken(); !r) return r;
    const auto versuche = zaehler(inhalt_, "formatversuche");
    std::string anweisung = persona_prompt_bauen(einstellungen_.persoenlichkeit, katalog);
    // After a format error the model is told to correct itself. The same counter also goes into
    // the size of the answer below.
    if (versuche > 0) {
        anweisung += '\n';
        anweisung += kKorrekturabsatz;
    }
    const auto regeln = verlaufsregeln(db_, *u_.betrieb);
    // Comes after the instructions and context are complete, because the due check takes both into
    // account.
    if (chat() && inhalt_.value("kompressionVersucht", json()) != true) {
        const auto& k = einstellungen_.kontext;
        auto faellig = kontext::verdichtung_faellig(db_.verbindung, db_.gespraech,
                                                    {.fenster_token = k.fensterToken,
                                                     .antwort_token = k.antwortToken,
                                                     .ab_prozent = k.verdichtenAbProzent,
                                                     .automatisch = k.automatisch},
                                                    anweisung, kontext);
        if (!faellig) return std::unexpected(faellig.error());
        if (*faellig) {
            // Once per job, also when this run ends during the attempt.
            inhalt_["kompressionVersucht"] = true;
            if (auto r = inhalt_schreiben(); !r) return r;
            // The history is loaded later, in modellanfrage_bauen, so a successful compaction
            // already takes effect in this step. A failure is noted under its own key and the job
            // continues with the uncompacted history.
            if (auto v = verlauf_verdichten(db_, **modell, *u_.betrieb, arbeit_, false, jetzt(),
                                            u_.stopp);
                !v)
                if (auto r =
                        meta_schreiben(db_, kontext::kompressionshinweis_schluessel(db_.gespraech),
                                       v.error().text);
                    !r)
                    return r;
        }
    }
    // Last chance to stop before the request is built and sent.
    auto ab = abgebrochen();
    if (!ab) return std::unexpected(ab.error());
    if (*ab) return {};
    auto halt = angehalten();
    if (!halt) return std::unexpected(halt.error());
    if (*halt) return arbeit_status_setzen(db_, arbeit_, "pausiert");
    auto revision = kontext::gedaechtnis_revision_lesen(db_.verbindung);
    if (!revision) return std::unexpected(revision.error());
    // The job remembers the revision its earlier steps relied on. With 12 stored and 13 now, the
    // job is refreshed instead of asking the model. A missing or negative value means there is
    // nothing to compare.
    if (const auto rev = json_ganzzahl(inhalt_, "gedaechtnisRevision");
        rev && *rev >= 0 && *rev != *revision)
        return gedaechtnis_auffrischen(db_, arbeit_, inhalt_, *revision);
    // Read after the analysis, so what the analysis itself stored does not count as a change.
    inhalt_["gedaechtnisRevision"] = *revision;
    const auto token = antworttoken(einstellungen_.kontext.antwortToken,
                                    einstellungen_.kontext.fensterToken, versuche);
    if (chat())
        if (auto r = fortschritt_melden(db_, arbeit_, "memory",
                                        "ruft Erinnerungen und Verlauf ab …", jetzt());
            !r)
            return r;
    const auto nachricht = json_ganzzahl(inhalt_, "nachricht");
    // Consumes anweisung and kontext, which must not be used afterwards. Follow-up questions are
    // part of the schema for events alone, and a negative message number is passed as none.
    auto anfrage = modellanfrage_bauen(
        db_, einstellungen_, std::move(anweisung), std::move(kontext), token,
        antwortschema_mit_followups(art_ == "ereignis"),
        nachricht && *nachricht >= 0 ? nachricht : std::optional<std::int64_t>{}, jetzt(), regeln);
    if (!anfrage) return std::unexpected(anfrage.error());
    // Works on the finished context text, so it sees what survived the budget, not what was
    // offered.
    if (auto r = kontext::kontextbezuege_erfassen(db_.verbindung, db_.gespraech, arbeit_,
                                                  anfrage->kontext);
        !r)
        return std::unexpected(r.error());
    // endantwort reads these ids back through impulse() when the answer is stored.
    inhalt_["impulsErinnerungen"] = impulse_vermerken(*anfrage);
    // Descriptions of the connections also come from outside, so they join the sources, without
    // duplicates.
    for (auto& q : anbindungsbeschreibungen_von_aussen(*konfiguration))
        if (std::ranges::find(anfrage->fremdquellen, q) == anfrage->fremdquellen.end())
            anfrage->fremdquellen.push_back(std::move(q));
    // What the model has seen from outside stays with the job: the own-orders guard asks it.
    if (!anfrage->fremdquellen.empty()) {
        // The list grows over the steps of a job and is not cleared here: a source seen in step
        // one still counts in step five. The first access creates null, hence the change to an
        // array.
        auto& fremd = inhalt_["fremdquellen"];
        if (!fremd.is_array()) fremd = json::array();
        for (auto& q : anfrage->fremdquellen)
            if (std::ranges::find(fremd, json(q)) == fremd.end()) fremd.push_back(std::move(q));
    }
    const std::string live = "live:" + std::to_string(db_.gespraech);
    // Cleared before the call so no text of an earlier step shows, and again right after it,
    // before the outcome is examined.
    if (auto r = anzeige_schreiben(db_, live, ""); !r) return r;
    if (chat())
        if (auto r = fortschritt_melden(db_, arbeit_, "thinking", "denkt nach …", jetzt()); !r)
            return r;
    auto antwort =
        (*modell)->antwort_holen(agent::Anfrage{.system = std::move(anfrage->anweisung),
                                                .nutzer = std::move(anfrage->kontext),
                                                .schema = std::move(anfrage->antwortschema),
                                                .max_token = anfrage->antwort_reserve},
                                 u_.stopp);
    if (auto r = anzeige_schreiben(db_, live, ""); !r) return r;
    auto nachher = kontext::gedaechtnis_revision_lesen(db_.verbindung);
    if (!nachher) return std::unexpected(nachher.error());
    // A failed call carries its consumption too. It is booked before the revision check, since the
    // tokens are spent even if the answer is then dropped.
    const agent::Verbrauch verbrauch = antwort ? antwort->verbrauch : antwort.error().verbrauch;
    tokenverbrauch_speichern(*u_.betrieb, db_.gespraech, (*modell)->modell(), "desktop-agent",
                             verbrauch.eingabe_token, verbrauch.ausgabe_token);
    // The memory changed while the model was working, so its answer rests on an old state and is
    // not evaluated.
    if (*nachher != *revision) return gedaechtnis_auffrischen(db_, arbeit_, inhalt_, *nachher);
    return modellergebnis(std::move(antwort), *revision);
}

// Sorts the outcome into a usable decision, a format error, a passing outage or a final error.
// Each of the two retry cases has its own counter in inhalt_.
Ergebnis<void> Lauf::modellergebnis(
    std::expected<agent::Modellantwort, agent::ModellFehler> antwort, std::int64_t) {
    using K = agent::ModellFehler::Kind;
    if (antwort) {
        // Any answer ends the series of network failures, even one that cannot be read as a
        // decision.
        inhalt_["netzversuche"] = 0;
        auto e = entscheidung_lesen(r_, antwort->text);
        // A tool nothing in this build can carry out is corrected like an
        // unknown name, so that no approval is asked for a call that could not run.
        if (e && !e->werkzeug.empty() && !ausfuehrbar(r_, e->werkzeug)) e.reset();
        if (e) modellschritt_bereinigen(*e);
        if (e) {
            // Reset on success, so the limit applies to format errors in a row, not to the whole
            // job.
            inhalt_["formatversuche"] = 0;
            inhalt_.erase("formatErrorReason");
            return entscheidung_behandeln(*e);
        }
        // Kept for formatfehler_zaehlen, which quotes it when the attempts run out.
        inhalt_["formatErrorReason"] = kFormatGrund;
        if (auto r = einreihen(); !r) return r;
        return formatfehler_zaehlen();
    }
    const auto& f = antwort.error();
    if (f.kind == K::Unlesbar) {
        inhalt_["formatErrorReason"] = f.text();
        if (auto r = einreihen(); !r) return r;
        return formatfehler_zaehlen();
    }
    // A 503 or 429 is worth waiting for; a 401 ends the job at once.
    const bool voruebergehend =
        f.kind == K::NichtErreichbar ||
        (f.kind == K::Fehlermeldung && (f.status >= 500 || f.status == 429));
    if (!voruebergehend) return kontext::ohne_art(f.text());
    const auto bisher = zaehler(inhalt_, "netzversuche");
    // Three retries are allowed, and the fourth failure in a row ends the job.
    if (bisher > 2) return kontext::ohne_art(f.text());
    const auto n = bisher + 1;
    inhalt_["netzversuche"] = n;
    // The wait doubles: n is 1, 2, 3, which gives 60, 120 and 240 seconds. The message below
    // computes the same figure in seconds, so change both together.
    inhalt_["bereitMs"] = std::max<std::int64_t>(jetzt(), 0) + (std::int64_t{30'000} << n);
    if (auto r = einreihen(); !r) return r;
    return status("KI vorübergehend nicht erreichbar; erneuter Leseversuch in " +
                  std::to_string(30 << n) + " Sekunden.");
}

// The first two errors in a row queue another try after 1.5 seconds. The third finds the counter
// at 2 and ends the job with the stored reason.
Ergebnis<void> Lauf::formatfehler_zaehlen() {
    const auto n = zaehler(inhalt_, "formatversuche");
    if (n > 1) {
        const auto* g = core::json::feld(inhalt_, "formatErrorReason");
        const std::string grund =
            g && g->is_string() ? g->get<std::string>() : std::string(kFormatGrundStandard);
        return std::unexpected(Mitarbeiterfehler(
            Fehlerart::modellformat,
            "Die KI konnte nach drei Versuchen keinen gültigen nächsten Arbeitsschritt liefern. " +
                grund +
                " Der letzte Schritt wurde nicht ausgeführt; bisherige Ergebnisse bleiben "
                "gespeichert."));
    }
    inhalt_["formatversuche"] = n + 1;
    inhalt_["bereitMs"] = std::max<std::int64_t>(jetzt(), 0) + 1'500;
    if (auto r = einreihen(); !r) return r;
    return status(
        "Die KI-Antwort war unvollständig. Kelvo fordert den nächsten Schritt erneut "
        "an …");
}

// Asks for abort and pause once more, because the model call may have taken long and a tool or an
// answer has effects. An empty tool name marks the final answer.
Ergebnis<void> Lauf::entscheidung_behandeln(const Entscheidung& e) {
    auto ab = abgebrochen();
    if (!ab) return std::unexpected(ab.error());
    if (*ab) return {};
    auto halt = angehalten();
    if (!halt) return std::unexpected(halt.error());
    if (*halt) return arbeit_status_setzen(db_, arbeit_, "pausiert");
    if (!e.werkzeug.empty()) return werkzeugruf(e);
    return endantwort(e);
}

// Turns the model's text into the stored answer. In a chat it can still send the job back for
// another step; otherwise the sources and, for events, the follow-up questions are dealt with
// before the text is stored.
Ergebnis<void> Lauf::endantwort(const Entscheidung& e) {
    if (chat()) {
        // The answer is written from the settled journal: a change the outbox is carrying out
        // right now is waited for, a while; after that its line says it is still running.
        auto unterwegs = aktionen_unterwegs(db_.verbindung, db_.gespraech, arbeit_);
        if (!unterwegs) return std::unexpected(unterwegs.error());
        const auto seit = json_ganzzahl(inhalt_, "abschlussSeitMs");
        // Counts from the first time a running change was seen. If that was at 1,000,000 ms, the
        // answer is put off second by second until 1,020,000 ms and is then written even if the
        // change is still running.
        if (*unterwegs && (!seit || jetzt() - *seit < kAbschlussWarteMs)) {
            if (!seit) inhalt_["abschlussSeitMs"] = jetzt();
            if (auto r = aufschieben(e, kAbschlussTaktMs); !r) return r;
            return status("Kel wartet auf die Bestätigung der Änderung …");
        }
        // Removed once the wait is over, so a later final answer of the same job starts its own
        // wait.
        inhalt_.erase("abschlussSeitMs");
        inhalt_.erase("ausstehend");
    }
    std::string text_vorlage = e.antwort;
    if (chat()) {
        auto gehalten =
            kalenderantwort_halten(r_, inhalt_, e.antwort, einstellungen_.briefing.zeitzone);
        if (!gehalten) return std::unexpected(gehalten.error());
        // An empty result is no error: the answer is held back and the job takes another step.
        // Otherwise the returned text replaces the model's.
        if (!*gehalten) return naechster_schritt();
        text_vorlage = std::move(**gehalten);
    }
    const auto hinweis =
        art_ == "ereignis" ? kalenderhinweis_antwort(inhalt_, text_vorlage) : std::nullopt;
    // An event that needs nothing posts nothing: a blank answer without any counted action stays
    // blank there.
    const Arbeitsbeschreibung beschreiben =
        chat() ? Arbeitsbeschreibung(aktionszusammenfassung_erstellen)
               : [](MitarbeiterDb& db, std::int64_t arbeit) -> Ergebnis<std::string> {
        // The standard sentence for "no action" becomes an empty text; errors pass through
        // unchanged.
        auto z = aktionszusammenfassung_erstellen(db, arbeit);
        if (z && *z == kKeineAktionBestaetigt) return std::string();
        return z;
    };
    auto antwort =
        erledigungsbehauptung_belegen(db_, arbeit_, text_vorlage, beschreiben, werkzeugregister());
    if (!antwort) return std::unexpected(antwort.error());
    // Replaces the checked answer, but before the failures are added, so those are reported along
    // with the notice as well.
    if (hinweis) *antwort = *hinweis;
    // What did not run is said in the journal's words, whatever the model claimed.
    auto fehlschlaege = fehlschlaege_der_arbeit(db_, arbeit_, werkzeugregister());
    if (!fehlschlaege) return std::unexpected(fehlschlaege.error());
    *antwort = antwort_mit_fehlschlaegen(*antwort, *fehlschlaege);
    if (chat()) {
        // A copy that the check works with. If the check fails, the next step is queued with this
        // very dialog.
        json d = dialog();
        auto gepruefte = datenantwort_pruefen(inhalt_, d, {}, *antwort);
        if (!gepruefte) return naechsten_schritt_einreihen(db_, arbeit_, inhalt_, std::move(d));
        // Passes the memories of the last request along. If the result is false, the method ends
        // without setting a final status.
        auto abgelegt = antwort_mit_initiative_speichern(db_, arbeit_, *gepruefte, impulse(inhalt_),
                                                         jetzt(), &rueckfrage_waehlen);
        if (!abgelegt) return std::unexpected(abgelegt.error());
        if (!*abgelegt) return {};
        return endstatus_setzen();
    }
    if (auto r = benachrichtigungsquellen_eintragen(db_, arbeit_, *u_.betrieb, inhalt_); !r)
        return r;
    // Gets the model's own answer, not the text amended above. Keep it before the lookup of
    // followUpTopics, which reads the same inhalt_.
    if (art_ == "ereignis")
        if (auto r =
                folgefragen_anwenden(db_, *u_.betrieb, arbeit_, inhalt_, e.antwort, e.followUps,
                                     std::max<std::int64_t>(jetzt(), 0), u_.thema_anlegen);
            !r)
            return r;
    std::string text = *antwort;
    // With topics present, a blank text or one that claims completion gives way to a pointer to
    // the cards, since questions are still open. Any other text stays.
    const auto* themen = core::json::feld(inhalt_, "followUpTopics");
    if (themen && themen->is_array() && !themen->empty() &&
        (core::utf8::ist_leer(text) || behauptet_erledigung(text)))
        text =
            "Für die offenen Rückfragen sind einzelne Mailthemen verfügbar. Öffne die jeweilige "
            "Karte, um gezielt zu antworten.";
    if (auto r = assistentennachricht_speichern(db_, arbeit_, text, jetzt()); !r) return r;
    return endstatus_setzen();
}

// The last stop for chats and other jobs alike. The status follows from the job's actions, not
// from the answer. Unless it is "erledigt", a "job" message with the job's id is added first; if
// that fails, the status stays as it was.
Ergebnis<void> Lauf::endstatus_setzen() {
    auto endstatus = job_status_from_actions(db_.verbindung, db_.gespraech, arbeit_);
    if (!endstatus) return std::unexpected(endstatus.error());
    if (*endstatus != "erledigt")
        if (auto n = nachricht_zur_arbeit_einfuegen(db_, arbeit_, "job",
                                                    json_kompakt({{"jobId", arbeit_}}), jetzt());
            !n)
            return std::unexpected(n.error());
    if (auto r = arbeit_status_setzen(db_, arbeit_, *endstatus); !r) return r;
    return status(kBereit);
}

}  // namespace kelvo::mitarbeiter
