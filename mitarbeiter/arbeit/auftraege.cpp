/*
 * Builds a conversation's job list and the status line of its current job as JSON, and writes
 * failures into a job's payload. The failure object written there is later read back into flags,
 * which auftragseintrag_bauen combines with the job's action rows to decide whether the job may be
 * retried. Re-queueing relies on that same decision, read under the write lock that also covers
 * the reset. The list can be built entry by entry or served from a stock kept between calls, which
 * is put back only after its snapshot is committed.
 */
#include "mitarbeiter/arbeit/auftraege.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/freigabe/etappen.hpp"
#include "mitarbeiter/speicher/auftraege/arbeitsstand.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/auftraege/warteschlange.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/speicher/zeilenfolge.hpp"
#include "mitarbeiter/speicher/zeilenvorrat.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

// Text that does not parse comes back as an error with the parser's message. Callers that go on to
// write the payload back thus stop before overwriting it.
Ergebnis<json> inhalt_lesen(const std::string& text) {
    auto j = core::json::parse(text);
    if (!j) return kontext::ohne_art(j.error().text());
    return std::move(*j);
}

// The stored kinds of a job's failure, as rows have carried them from the start.
constexpr std::string_view kArtModellformat = "model_format";
constexpr std::string_view kArtMailvorbereitung = "mail_preparation";
constexpr std::string_view kArtAusfuehrung = "execution";

// The switch has no default, so a compiler can warn when an enumerator is added. Several kinds
// share "execution"; unusable tool data is told apart only by the extra flag fehlereintrag writes.
// The names are compared again in gespeicherter_fehler, so a changed name would no longer match
// rows already stored.
std::string_view gespeicherte_art(Fehlerart art) {
    switch (art) {
        case Fehlerart::modellformat:
            return kArtModellformat;
        case Fehlerart::mailvorbereitung:
            return kArtMailvorbereitung;
        case Fehlerart::sonstig:
        case Fehlerart::speicher:
        case Fehlerart::abgewiesen:
        case Fehlerart::freigabekarte:
        case Fehlerart::werkzeugdaten:
            break;
    }
    return kArtAusfuehrung;
}

// The flag is written for both outcomes, because its mere presence tells gespeicherter_fehler that
// the texts need not be compared. Fehlerart::werkzeugdaten, for example, is stored as kind
// "execution" with the flag true, a mail failure as "mail_preparation" with the flag false.
json fehlereintrag(const Mitarbeiterfehler& fehler, std::int64_t zeit) {
    return {{"message", fehler.text},
            {"kind", gespeicherte_art(fehler.art)},
            {"time", zeit},
            {kWerkzeugdatenFeld, fehler.art == Fehlerart::werkzeugdaten}};
}

// What the list decides on of a stored failure. A row keeps the kind it was stored with
// ("model_format", "mail_preparation", "provider_validation", "execution") and whether the tool's
// data was unusable. A row stored before the second was kept tells it, and its own kind of
// the failures it stored as "execution", by their fixed texts alone, once.
struct Fehlerbild {
    bool anbieterdaten = false;     // the provider refused the tool's data
    bool werkzeugdaten = false;     // the tool's data could not be resolved
    bool mailvorbereitung = false;  // the mail could not be prepared
    bool modellformat = false;      // the model gave no usable answer
};

// A job without a failure arrives with an empty kind, no flag and perhaps no text; without a
// matching text all four values then stay false.
Fehlerbild gespeicherter_fehler(std::string_view art, const json* werkzeugdaten,
                                const std::optional<std::string>& text) {
    const auto beginnt = [&](std::string_view anfang) { return text && text->starts_with(anfang); };
    Fehlerbild b;
    // gespeicherte_art does not produce this kind; it is recognised only when reading. It implies
    // unusable tool data in both branches below.
    b.anbieterdaten = art == "provider_validation";
    // A boolean flag settles the matter by kind and flag alone, and the early return keeps the
    // message out of it. Kind "execution" with the flag true sets only werkzeugdaten, whatever the
    // text says.
    if (werkzeugdaten && werkzeugdaten->is_boolean()) {
        b.werkzeugdaten = b.anbieterdaten || werkzeugdaten->get<bool>();
        b.mailvorbereitung = art == kArtMailvorbereitung;
        b.modellformat = art == kArtModellformat;
        return b;
    }
    // These literals have to stay letter for letter as stored rows carry them. Rewording one to
    // match a newer message would stop the older failures from being recognised, and with that
    // from being retryable.
    b.werkzeugdaten =
        b.anbieterdaten || beginnt("ablauf.schritt: Ablauf gehört nicht zu diesem Gespräch.") ||
        beginnt(
            "Die Werkzeugangaben konnten nach drei Korrekturversuchen nicht aufgelöst "
            "werden:");
    // Compared as a whole, where the other texts are compared by their beginning. A missing text
    // equals no literal, so it counts as no match.
    b.mailvorbereitung = art == kArtMailvorbereitung ||
                         text == "Die gewählte Nachricht ist kein Entwurf dieses Postfachs.";
    b.modellformat =
        art == kArtModellformat ||
        beginnt("Die KI hat auch nach drei Versuchen keine vollständige Arbeitsantwort geliefert.");
    return b;
}

// A job with usable text of its own is titled by it, any other by a fixed phrase for its kind. The
// view points into the payload or at a literal, so the payload must live until the copy is made at
// the end.
std::string titel(const json& inhalt, std::string_view art) {
    const auto* t = core::json::textfeld(inhalt, "text");
    std::string_view ganz;
    if (t && !core::utf8::ist_leer(*t))
        ganz = *t;
    else if (art == "ereignis")
        ganz = "Neue Einträge prüfen";
    else if (art == "briefing")
        ganz = "Tagesbriefing erstellen";
    else if (art == "freigabe")
        ganz = "Bestätigte Aktion ausführen";
    else
        ganz = "Hintergrundarbeit bearbeiten";
    return std::string(core::utf8::zeichen_anfang(ganz, 240));
}

// One job's entry of the list.
Ergebnis<json> auftragseintrag_bauen(MitarbeiterDb& db, const Werkzeugregister& register_,
                                     const Auftragszeile& job, bool vorrat) {
    // A job the cycle has not yet marked is listed with the failure it will get.
    std::shared_ptr<const json> inhalt;
    // The substitute payload holds nothing but the failure, so the title falls back to the phrase
    // for the job's kind, and steps, context and retry time stay empty. Its kind and flag set none
    // of the retry flags, so the job is not offered for retry.
    if (auto gelesen = json_gemerkt_lesen(job.inhalt))
        inhalt = std::move(*gelesen);
    else
        inhalt = std::make_shared<const json>(json{{"failure",
                                                    {{"message", kArbeitUnlesbar},
                                                     {"kind", kArtAusfuehrung},
                                                     {kWerkzeugdatenFeld, false}}}});
    // The message read next must begin with exactly this prefix, as its length is cut off below:
    // for job 12 that is the 12 characters of "Auftrag 12: ". A message shorter than the prefix
    // would make substr throw.
    const std::string praefix = "Auftrag " + std::to_string(job.id) + ": ";
    auto meldung = auftragsmeldung_lesen(db, job.id);
    if (!meldung) return std::unexpected(std::move(meldung.error()));
    const auto* fehler = core::json::feld(*inhalt, "failure");
    const auto* art = fehler ? core::json::textfeld(*fehler, "kind") : nullptr;
    const std::string fehlerart = art ? *art : std::string();
    std::optional<std::string> fehlertext;
    // The message stored with the failure wins; the conversation's message serves only jobs
    // without one. With neither, the entry's error is null.
    if (const auto* m = fehler ? core::json::textfeld(*fehler, "message") : nullptr)
        fehlertext = *m;
    else if (*meldung)
        fehlertext = (*meldung)->substr(praefix.size());
    auto erledigt = erledigte_aktionen_zaehlen(db, job.id);
    if (!erledigt) return std::unexpected(erledigt.error());
    auto unsicher = arbeit_hat_unsichere_aktionen(db, job.id);
    if (!unsicher) return std::unexpected(unsicher.error());
    json schritte = json::array();
    // Steps are the tool names in the order of the dialog; dialog entries without a tool name are
    // skipped.
    if (const auto* d = core::json::feld(*inhalt, "dialog"); d && d->is_array())
        for (const auto& e : *d)
            if (const auto* w = core::json::textfeld(e, "werkzeug")) schritte.push_back(*w);
    const auto bild = gespeicherter_fehler(
        fehlerart, fehler ? core::json::feld(*fehler, kWerkzeugdatenFeld) : nullptr, fehlertext);
    auto nur_abgewiesen = arbeit_nur_abgewiesene_aktionen(db, job.id);
    if (!nur_abgewiesen) return std::unexpected(nur_abgewiesen.error());
    auto ohne_aktionen = arbeit_ohne_aktionen(db, job.id);
    if (!ohne_aktionen) return std::unexpected(ohne_aktionen.error());
    // Only a failed chat job without uncertain actions can be retried, since an action of unknown
    // outcome might otherwise be carried out twice. Unusable tool data further requires that all
    // actions were rejected, a failed mail preparation that there are no actions at all; a missing
    // model answer requires neither. So a job with unusable tool data and one completed action is
    // not retryable.
    const bool wiederholbar = job.art == "chat" && job.status == "fehler" && !*unsicher &&
                              ((bild.werkzeugdaten && *nur_abgewiesen) ||
                               (*ohne_aktionen && bild.mailvorbereitung) || bild.modellformat);
    // Replaces the text for display only; the row keeps its own. This has to come after
    // gespeicherter_fehler, which may recognise the failure by the original text. Data refused by
    // the provider keeps the stored message.
    if (bild.werkzeugdaten && *nur_abgewiesen && !bild.anbieterdaten)
        fehlertext =
            "Die angegebenen Werkzeugdaten waren ungültig. Die betroffenen Aufrufe wurden vor "
            "jeder Änderung abgewiesen. Du kannst diesen Auftrag mit den vorhandenen Angaben "
            "erneut versuchen.";
    json etappe = nullptr;
    const auto* frage = core::json::feld(*inhalt, "stageQuestion");
    // Chat jobs get a stage report, as does any other job whose payload holds a question object;
    // for the rest the stage stays null.
    if (job.art == "chat" || (frage && frage->is_object())) {
        auto b = etappenbericht_erstellen(register_, db, job.id, *inhalt, vorrat);
        if (!b) return std::unexpected(b.error());
        auto fuer_nutzer = etappe_fuer_nutzer(db, job.id, std::move(*b), job.status);
        if (!fuer_nutzer) return std::unexpected(fuer_nutzer.error());
        etappe = std::move(*fuer_nutzer);
    }
    const auto* kontext = core::json::feld(*inhalt, "kontext");
    const auto* bereit = core::json::feld(*inhalt, "bereitMs");
    // Absent values are written as null, so each entry has the same keys.
    // fehlgeschlagene_arbeit_einreihen depends on "id" and "retryable" being there.
    return json{{"id", job.id},
                {"title", titel(*inhalt, job.art)},
                {"status", job.status},
                {"createdAt", job.zeit},
                {"error", fehlertext ? json(*fehlertext) : json()},
                {"completedActions", *erledigt},
                {"steps", std::move(schritte)},
                {"retryable", wiederholbar},
                {"uncertainActions", *unsicher},
                {"retryAt", bereit ? *bereit : json()},
                {"stage", std::move(etappe)},
                {"context", kontext ? *kontext : json()}};
}

// The list's entries are kept between polls, one record a job with the change markers of every
// stored row its entry was built from: the job's row, the rows of its actions in the
// conversation, and the bytes of its newest "Auftrag n: " message. A record whose markers are the
// same keeps the entry a build gives; a poll after a change reads back and builds only the entries
// of the jobs it touched. A conversation with a work plan builds every entry (a plan's steps name
// actions of any job).
struct Auftragsstock {
    // Compared by address only, to tell whose entries these are; the stock neither owns the
    // registry nor calls it.
    const Werkzeugregister* reg = nullptr;
    Auftragssaetze saetze;
};
// The stock is taken out for a poll and put back at its end. A poll that fails in between returns
// without putting it back, so its half-updated records are not kept.
Entnahmevorrat<Auftragsstock> auftragsvorrat;

Ergebnis<Eintragsliste> auftragsliste_aus_vorrat(MitarbeiterDb& db,
                                                 const Werkzeugregister& register_) {
    // One snapshot for the markers and the entries built from the rows.
    auto t = store::Transaktion::beginnen(db.verbindung);
    if (!t) return kontext::aus_speicher(t.error());
    // Keyed by data folder and conversation, so that entries of one conversation do not turn up in
    // another's list.
    auto alt = auftragsvorrat.nehmen(db.datenordner, db.gespraech);
    auto plaene = gespraech_hat_arbeitsplan(db);
    if (!plaene) return std::unexpected(plaene.error());
    // The entries of another registry or beside a plan are not the ones a build gives now.
    if (alt.reg != &register_ || *plaene)
        for (auto& s : alt.saetze.saetze) s.eintrag = nullptr;
    // Must follow the clearing above: a record that still has its entry after this call is put
    // into the list without being built again.
    auto saetze = auftragssaetze_lesen(db, std::move(alt.saetze));
    if (!saetze) return std::unexpected(std::move(saetze.error()));
    Eintragsliste liste;
    liste.reserve(saetze->saetze.size());
    for (auto& s : saetze->saetze) {
        if (!s.eintrag) {
            // The row is loaded only for records without an entry, so an unchanged job costs
            // neither this read nor a build.
            auto job = auftragszeile_laden(db, s.id);
            if (!job) return std::unexpected(std::move(job.error()));
            if (!*job) continue;  // not in this snapshot's list
            auto gebaut = auftragseintrag_bauen(db, register_, **job, true);
            if (!gebaut) return std::unexpected(std::move(gebaut.error()));
            auto e = std::make_shared<const json>(std::move(*gebaut));
            // Kept only if the record carries change markers and no plan exists; otherwise the
            // entry serves this one list and is built again next time. List and stock share the
            // same immutable JSON, so keeping it needs no copy.
            if (s.markiert() && !*plaene) s.eintrag = e;
            liste.push_back(std::move(e));
            continue;
        }
        liste.push_back(s.eintrag);
    }
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    // Put back after the commit, together with the registry the entries were built with, which the
    // next poll compares with its own.
    auftragsvorrat.ablegen(db.datenordner, db.gespraech,
                           Auftragsstock{&register_, std::move(*saetze)});
    return liste;
}
}  // namespace

// Picks one status text for the current job, and the order of the cases decides: a prepared step
// that waits comes before a running job, and whatever is left counts as queued. Without a current
// job the id is null and the status "Bereit".
Ergebnis<json> aktueller_auftrag_stand(MitarbeiterDb& db) {
    auto z = aktuelle_arbeit_laden(db);
    if (!z) return std::unexpected(std::move(z.error()));
    if (!*z) return json{{"jobId", nullptr}, {"status", "Bereit"}};
    const auto& job = **z;
    auto inhalt = inhalt_lesen(job.inhalt);
    if (!inhalt) return std::unexpected(inhalt.error());
    auto laufend = meta_lesen(db, "runningJob");
    if (!laufend) return std::unexpected(laufend.error());
    auto gespraech = meta_lesen(db, "runningConversation");
    if (!gespraech) return std::unexpected(gespraech.error());
    // Both markers must match as text: job 7 in conversation 2 needs "7" and "2". A missing marker
    // equals neither, so a row that says "laeuft" without them is reported as queued.
    const bool aktuell =
        *laufend == std::to_string(job.id) && *gespraech == std::to_string(db.gespraech);
    const auto* warten = core::json::feld(*inhalt, "waitingForAccount");
    const auto* ausstehend = core::json::feld(*inhalt, "ausstehend");
    std::string text;
    // Only a JSON true counts for the account flag, not 1 or "true", and it counts in any job
    // status. A pending step alone counts only while the job's status is "wartet".
    if ((warten && *warten == true) ||
        (ausstehend && ausstehend->is_object() && job.status == "wartet")) {
        // Without a tool name, or with a tool that saves neither note nor task, the general text
        // is used. The other two add that nothing has been saved yet.
        const auto* w = ausstehend ? core::json::textfeld(*ausstehend, "werkzeug") : nullptr;
        const auto eintrag = w ? kernpimeintrag(*w) : app::werkzeugruf::Pimeintrag::Keiner;
        text = eintrag == app::werkzeugruf::Pimeintrag::NotizSpeichern
                   ? "Notiz vorbereitet – wartet auf freien Kontozugriff. Noch nicht gespeichert."
               : eintrag == app::werkzeugruf::Pimeintrag::AufgabeSpeichern
                   ? "Aufgabe vorbereitet – wartet auf freien Kontozugriff. Noch nicht gespeichert."
                   : "Arbeitsschritt vorbereitet – wartet auf freien Kontozugriff.";
    } else if (job.status == "laeuft" && aktuell) {
        auto status = meta_lesen(db, "status");
        if (!status) return std::unexpected(status.error());
        // Falls back to a fixed sentence while no status has been stored.
        text = status->value_or("Kel bearbeitet deinen Auftrag …");
    } else {
        text = "Dein Auftrag ist eingereiht.";
    }
    return json{{"jobId", job.id}, {"status", std::move(text)}};
}

// With vorrat the list comes from the stock, which opens its own transaction. Without it every job
// is built anew and no transaction is opened here, so a consistent view of several jobs is up to
// the caller.
Ergebnis<json> auftragsliste_laden(MitarbeiterDb& db, const Werkzeugregister& register_,
                                   bool vorrat) {
    if (vorrat) {
        auto liste = auftragsliste_aus_vorrat(db, register_);
        if (!liste) return std::unexpected(liste.error());
        return als_json(*liste);
    }
    auto zeilen = auftragszeilen_laden(db);
    if (!zeilen) return std::unexpected(std::move(zeilen.error()));
    json liste = json::array();
    for (const auto& job : *zeilen) {
        // The first entry that cannot be built ends the whole list with its error; a partial list
        // is not returned.
        auto e = auftragseintrag_bauen(db, register_, job, false);
        if (!e) return std::unexpected(std::move(e.error()));
        liste.push_back(std::move(*e));
    }
    return liste;
}

// The same list for callers that can work with shared entries: those from the stock are handed on
// as they are, while the other way builds the array first and then splits it.
Ergebnis<Eintragsliste> auftragsliste_teilen(MitarbeiterDb& db, const Werkzeugregister& register_,
                                             bool vorrat) {
    if (vorrat) return auftragsliste_aus_vorrat(db, register_);
    auto liste = auftragsliste_laden(db, register_);
    if (!liste) return std::unexpected(liste.error());
    return geteilt(std::move(*liste));
}

Ergebnis<void> fehlgeschlagene_arbeit_einreihen(MitarbeiterDb& db, std::int64_t arbeit,
                                                const Werkzeugregister& register_) {
    // Immediate: the list is read and the job written under one write lock.
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
    if (!t) return kontext::aus_speicher(t.error());
    auto liste = auftragsliste_laden(db, register_);
    if (!liste) return std::unexpected(liste.error());
    bool gefunden = false;
    // Asks the list itself instead of repeating the retry rules, so a job is re-queued exactly
    // when its entry says it is retryable. A job that the list does not contain ends in the same
    // refusal as one that may not be retried.
    for (const auto& e : *liste)
        gefunden = gefunden || (e["id"] == arbeit && e["retryable"] == true);
    if (!gefunden) return kontext::ohne_art(std::string(kNichtWiederholbar));
    if (auto r = fehlgeschlagene_arbeit_zuruecksetzen(db, arbeit); !r) return r;
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    return {};
}

Ergebnis<void> auftrag_erneut_versuchen(const std::filesystem::path& datenordner,
                                        std::optional<std::int64_t> gespraech,
                                        std::int64_t arbeit) {
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    // Without a conversation, 1 is meant. The check comes first, so a missing conversation gives
    // its own error and not the one for a job that cannot be retried.
    if (auto r = gespraech_vorhanden_pruefen(*db, gespraech.value_or(1)); !r) return r;
    return fehlgeschlagene_arbeit_einreihen(*db, arbeit);
}

// Stores the failure in the payload, then reports it to the optional incident hook and posts a
// message, with a single commit at the end. An error at any step returns before that commit.
Ergebnis<void> arbeitsfehler_vermerken(MitarbeiterDb& db, std::int64_t arbeit,
                                       const Mitarbeiterfehler& fehler, std::int64_t zeit,
                                       const Vorfallerfassung& vorfaelle) {
    // Immediate: the payload is read and written back under one write lock.
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
    if (!t) return kontext::aus_speicher(t.error());
    auto text = arbeitsinhalt_im_gespraech(db.verbindung, arbeit, db.gespraech);
    if (!text) return kontext::ohne_art(std::move(text.error().text));
    // A job that is not found in this conversation is an error here, whereas
    // verwaiste_arbeit_vermerken takes a missing job as done.
    if (!*text) return kontext::ohne_art(std::string("Query returned no rows"));
    auto inhalt = inhalt_lesen(**text);
    if (!inhalt) return std::unexpected(inhalt.error());
    (*inhalt)["failure"] = fehlereintrag(fehler, zeit);
    auto r = arbeitsfehler_schreiben(db, arbeit, json_kompakt(*inhalt));
    if (!r) return std::unexpected(std::move(r.error()));
    // When the write reports false, the call ends as a success without incident, message or
    // commit.
    if (!*r) return {};
    // The hook may be empty. It runs inside the transaction and gets the payload with the failure
    // already in it; an error from it keeps the failure from being committed.
    if (vorfaelle)
        if (auto v = vorfaelle(db, arbeit, *inhalt, zeit); !v) return v;
    // The message carries only the job's id, for job 7 an object with "jobId" 7; the failure's
    // text stays in the payload, where the list reads it.
    if (auto n = nachricht_zur_arbeit_einfuegen(db, arbeit, "job",
                                                json_kompakt({{"jobId", arbeit}}), zeit);
        !n)
        return std::unexpected(n.error());
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    return {};
}

// Same payload change as arbeitsfehler_vermerken, but with neither incident nor message. A payload
// that does not parse is an error and is left unchanged.
Ergebnis<void> verwaiste_arbeit_vermerken(MitarbeiterDb& db, std::int64_t arbeit,
                                          const Mitarbeiterfehler& fehler, std::int64_t zeit) {
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
    if (!t) return kontext::aus_speicher(t.error());
    auto text = arbeitsinhalt_lesen(db, arbeit);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!*text) return {};
    auto inhalt = inhalt_lesen(**text);
    if (!inhalt) return std::unexpected(inhalt.error());
    (*inhalt)["failure"] = fehlereintrag(fehler, zeit);
    if (auto r = verwaisten_fehler_schreiben(db, arbeit, json_kompakt(*inhalt)); !r) return r;
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    return {};
}

// Puts the job back in the queue for a new memory revision and changes the caller's payload in
// place. No transaction is opened here, so the writes form one unit only if the caller holds one.
Ergebnis<void> gedaechtnis_auffrischen(MitarbeiterDb& db, std::int64_t arbeit, json& inhalt,
                                       std::int64_t revision) {
    if (!inhalt.is_object()) inhalt = json::object();
    inhalt["gedaechtnisRevision"] = revision;
    // A missing or negative count starts again at 1; a stored 2 becomes 3 and reaches the limit
    // below.
    const auto bisher = json_ganzzahl(inhalt, "memoryRefreshes");
    const std::int64_t mal = bisher && *bisher >= 0 ? *bisher + 1 : 1;
    inhalt["memoryRefreshes"] = mal;
    // The next run must not go on with values from before the new revision. A pending step left in
    // a waiting job would also make aktueller_auftrag_stand report it as prepared.
    for (auto k : {"ausstehend", "erinnerungsTreffer", "impulsErinnerungen"}) inhalt.erase(k);
    // Zero lies in the past, so an earlier waiting time does not carry over.
    inhalt["bereitMs"] = 0;
    if (auto r = arbeit_erneut_einreihen(db, arbeit, inhalt); !r) return r;
    // The first two refreshes end here with the job queued. From the third on the job is set to
    // ask the user instead, which stops a memory that keeps changing from restarting it endlessly.
    // The payload with its count has been handed to the queue by then.
    if (mal < 3) return {};
    if (auto r = arbeit_status_setzen(db, arbeit, "rueckfrage"); !r) return r;
    if (auto n = nachricht_zur_arbeit_einfuegen(db, arbeit, "assistent", kGrundlagenGeaendert,
                                                core::jetzt_ms());
        !n)
        return std::unexpected(n.error());
    return {};
}

}  // namespace kelvo::mitarbeiter
