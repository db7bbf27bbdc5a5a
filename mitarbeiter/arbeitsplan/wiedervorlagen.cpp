/*
 * Saves, lists and announces the follow-ups of conversations. A save lays the given arguments over
 * the stored entry or over defaults, checks the merged result, and writes row, condition,
 * references and version snapshot in one transaction. The report first checks conditions, then
 * marks the due entries and inserts their messages in one transaction of its own. Both hold the
 * write lock from their first read inside the transaction, so what they check still holds when
 * they commit.
 */
#include "mitarbeiter/arbeitsplan/wiedervorlagen.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json_felder.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/antwortbedingungen/bedingungen.hpp"
#include "mitarbeiter/antwortbedingungen/wiedervorlage.hpp"
#include "mitarbeiter/arbeitsplan/arbeitsplanwerkzeuge.hpp"
#include "mitarbeiter/aufbau/kel_einstellungen.hpp"
#include "mitarbeiter/kontext/bezuege.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/speicher/auftraege/arbeitsstand.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/planung/antwortbedingungen.hpp"
#include "mitarbeiter/speicher/planung/wiedervorlagen.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

constexpr std::string_view kOhneDirektauftrag =
    "Wiedervorlagen brauchen einen direkten Auftrag im offenen Gespräch.";
constexpr std::string_view kVersionOhneId = "Eine Version gehört zu einer vorhandenen ID.";
constexpr std::string_view kNeuNichtErledigt = "Neue Wiedervorlagen werden offen angelegt.";
constexpr std::string_view kTitelLaenge = "Bitte einen Titel mit 1–500 Zeichen angeben.";
constexpr std::string_view kFaelligkeitFehlt =
    "Eine gültige Fälligkeit fehlt; Datum und Uhrzeit bitte im Chat klären.";
constexpr std::string_view kQuelleZuLang = "Die Quellenkennung ist zu lang.";

// A missing value fails like one out of range. The 0 a new entry starts with fails too, so a due
// time has to be given.
bool faelligkeit_gueltig(std::optional<std::int64_t> ms) {
    return ms && *ms >= 1 && *ms <= kLetzteFaelligkeit;
}

// JSON null means no source. Anything else becomes compact JSON text, the form that is measured,
// stored and compared when looking for a duplicate.
std::optional<std::string> quelle_als_text(const json& quelle) {
    if (quelle.is_null()) return std::nullopt;
    return json_kompakt(quelle);
}

// The steps between BEGIN IMMEDIATE and COMMIT; the caller rolls back on every exit.
Ergebnis<json> speichern_in_transaktion(MitarbeiterDb& db, app::Betrieb& b, const json& a,
                                        std::int64_t arbeit, std::int64_t jetzt,
                                        store::Transaktion& t) {
    auto& v = db.verbindung;
    // Asked inside the transaction and before anything else, so the order cannot end on another
    // connection between this check and the commit.
    auto direkt = direktauftrag_offen(db, arbeit);
    if (!direkt) return std::unexpected(direkt.error());
    if (!*direkt) return kontext::ohne_art(std::string(kOhneDirektauftrag));

    auto angaben = argumente_lesen<Wiedervorlageangaben>(a);
    if (!angaben) return std::unexpected(angaben.error());
    json r;
    const auto id = angaben->id;
    if (id) {
        auto geladen = wiedervorlage_laden(db, *id);
        if (!geladen) return std::unexpected(geladen.error());
        r = std::move(*geladen);
        // A missing version counts as null, which never equals a stored number, so a change that
        // names no version is refused as well. Someone who read version 3 is refused once the row
        // stands at 4.
        if (angaben->version.value_or(json()) != r["version"])
            return kontext::ohne_art(std::string(kWiedervorlageGeaendert));
    } else if (angaben->version) {
        // A version given as null counts as given and is refused here too.
        return kontext::ohne_art(std::string(kVersionOhneId));
    } else if (angaben->erledigt()) {
        return kontext::ohne_art(std::string(kNeuNichtErledigt));
    } else {
        // The empty title and the due time 0 fail the checks below, so a new entry must bring
        // both; the other fields may stay at these values. Version 0 makes the first saved version
        // 1.
        r = {{"titel", ""},       {"art", "wiedervorlage"}, {"faelligMs", 0},
             {"status", "offen"}, {"quelle", nullptr},      {"version", 0}};
    }
    // Taken before the arguments overwrite `r`; compared further down to see whether the due time
    // moved.
    const auto alte_faelligkeit = json_ganzzahl(r, "faelligMs");
    // The condition is left out of this table, as it is prepared separately from its given and
    // stored form.
    const std::pair<const char*, std::optional<json>*> uebernommen[] = {
        {"titel", &angaben->titel},
        {"art", &angaben->art},
        {"faelligMs", &angaben->faelligMs},
        {"status", &angaben->status},
        {"quelle", &angaben->quelle}};
    // An absent key keeps the stored value, while a key given as null overwrites it: a null source
    // ends up as no source.
    for (const auto& [k, w] : uebernommen)
        if (*w) r[k] = std::move(**w);

    const auto* titel_roh = core::json::textfeld(r, "titel");
    // The checks from here on see the merged entry, so stored values that were not changed must
    // pass as well. The title is measured and saved trimmed, and its limit counts characters, not
    // bytes.
    const std::string titel(core::utf8::trimmen(titel_roh ? *titel_roh : std::string()));
    if (titel.empty() || core::utf8::zeichen_zahl(titel) > 500)
        return kontext::ohne_art(std::string(kTitelLaenge));
    const auto faellig = json_ganzzahl(r, "faelligMs");
    if (!faelligkeit_gueltig(faellig)) return kontext::ohne_art(std::string(kFaelligkeitFehlt));
    const auto quelle = quelle_als_text(r["quelle"]);
    // Measured in bytes of the JSON text, quotes and braces included; exactly 4000 still passes.
    if (quelle && quelle->size() > 4'000) return kontext::ohne_art(std::string(kQuelleZuLang));

    const json gespeichert = r.contains("condition") ? r["condition"] : json();
    // `bedingung()` is a null pointer when the key was absent and points to a JSON null when it
    // was given as null, which keeps "leave it" and "clear it" apart.
    auto bedingung = prepare_condition(b, r["quelle"], angaben->bedingung(), gespeichert, jetzt);
    if (!bedingung) return std::unexpected(bedingung.error());

    if (!id) {
        // Only new entries are compared. The search covers title, kind, due time and source; the
        // condition is compared afterwards, so an entry that differs only there is still created.
        auto dublette = gleiche_wiedervorlage_suchen(db, titel, core::json::textkopie(r, "art"),
                                                     *faellig, quelle);
        if (!dublette) return std::unexpected(dublette.error());
        if (*dublette) {
            auto vorhanden = wiedervorlage_laden(db, **dublette);
            if (!vorhanden) return std::unexpected(vorhanden.error());
            const json ihre = vorhanden->contains("condition") ? (*vorhanden)["condition"] : json();
            if (conditions_equal(ihre, *bedingung)) {
                // Nothing has been written yet; the rollback just ends the transaction before the
                // existing entry is returned.
                t.rollback();
                return json{{"bereitsVorhanden", true}, {"eintrag", std::move(*vorhanden)}};
            }
        }
    }
    // A new entry goes from 0 to 1, a change of version 3 writes version 4.
    const std::int64_t version = json_ganzzahl(r, "version").value_or(0) + 1;
    const Wiedervorlagewerte werte{.titel = titel,
                                   .art = core::json::textkopie(r, "art"),
                                   .status = core::json::textkopie(r, "status"),
                                   .quelle = quelle,
                                   .faellig = *faellig,
                                   .nutzerauftrag = arbeit,
                                   .version = version,
                                   .zeit = jetzt};
    std::int64_t eintrag = 0;
    if (id) {
        if (auto w = wiedervorlage_aendern(db, *id, werte); !w) return std::unexpected(w.error());
        eintrag = *id;
    } else {
        auto neu = wiedervorlage_einfuegen(db, werte);
        if (!neu) return std::unexpected(neu.error());
        eintrag = *neu;
    }
    // Stored after the row because it needs the entry's id, which a new entry only gets from the
    // insert.
    if (auto s = store_condition(v, eintrag, *bedingung); !s) return std::unexpected(s.error());
    // Runs for a new entry or a moved due time; a change of the title alone leaves the reply check
    // as it stands.
    if (!id || alte_faelligkeit != faellig)
        if (auto s = antwortpruefung_zuruecksetzen(v, eintrag); !s)
            return std::unexpected(s.error());
    if (auto s = wiedervorlage_bezuege_uebernehmen(db, eintrag, arbeit); !s)
        return std::unexpected(s.error());
    // Read back after the writes above, so the snapshot and the answer show the entry as stored,
    // with its new version and condition.
    auto neu = wiedervorlage_laden(db, eintrag);
    if (!neu) return std::unexpected(neu.error());
    if (auto s = wiedervorlagenversion_einfuegen(v, eintrag, version, json_kompakt(*neu), jetzt);
        !s)
        return std::unexpected(s.error());
    if (auto c = t.commit(); !c) return std::unexpected(c.error());
    return json{{"eintrag", std::move(*neu)}};
}

}  // namespace

Ergebnis<json> wiedervorlagen_seite(MitarbeiterDb& db, bool auch_erledigte, std::int64_t nach_id) {
    auto gefunden = wiedervorlagen_der_seite(db, auch_erledigte, nach_id);
    if (!gefunden) return std::unexpected(gefunden.error());
    json eintraege = json::array();
    // A 101st id only tells that more follow. It is cut off, and the 100th becomes `weiterNachId`,
    // from which the next call goes on; with exactly 100 ids that field is null.
    const bool weiter = gefunden->size() > 100;
    if (weiter) gefunden->resize(100);
    // Filled at the first entry, so an empty page does not load the memories at all.
    std::optional<json> erinnerungen;
    for (const auto id : *gefunden) {
        auto e = wiedervorlage_laden(db, id);
        if (!e) return std::unexpected(e.error());
        // The topic's memories are the same for every entry of the page.
        if (!erinnerungen) {
            auto t = kontext::erinnerungen_des_themas(db.verbindung, db.gespraech);
            if (!t) return std::unexpected(t.error());
            erinnerungen = std::move(*t);
        }
        auto bedarf = kontext::pruefbedarf_ermitteln(db.verbindung, db.gespraech, "wiedervorlage",
                                                     id, *erinnerungen);
        if (!bedarf) return std::unexpected(bedarf.error());
        (*e)["pruefbedarf"] = std::move(*bedarf);
        eintraege.push_back(std::move(*e));
    }
    return json{{"eintraege", std::move(eintraege)},
                {"weiterNachId", weiter ? json(gefunden->back()) : json()},
                {"nurHier", true},
                {"hinweis", kWiedervorlagenHinweis}};
}

Ergebnis<json> wiedervorlage_speichern(MitarbeiterDb& db, app::Betrieb& b, const json& argumente,
                                       std::int64_t arbeit, std::int64_t jetzt) {
    // Bad arguments are turned away before the write lock is taken.
    if (auto r = arbeitsplan_argumente_pruefen(kartenname(Weg::WiedervorlagenSpeichern), argumente);
        !r)
        return std::unexpected(r.error());
    json ergebnis;
    {
        // The block ends the transaction's life before the settings are read; on an error the
        // return leaves it without a commit.
        auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
        if (!t) return std::unexpected(t.error());
        auto r = speichern_in_transaktion(db, b, argumente, arbeit, jetzt, *t);
        if (!r) return std::unexpected(r.error());
        ergebnis = std::move(*r);
    }
    // A duplicate is answered as found, without the two fields added below.
    if (ergebnis.contains("bereitsVorhanden")) return ergebnis;
    auto e = mitarbeiter_einstellungen_laden(db);
    if (!e) return std::unexpected(e.error());
    ergebnis["nurHier"] = true;
    ergebnis["hinweiseAktiv"] = e->aktiv;
    return ergebnis;
}

Ergebnis<json> arbeitsplan_hinweise_laden(MitarbeiterDb& db) {
    return arbeitsplanmeldungen_laden(db);
}

namespace {

Ergebnis<std::int64_t> melden_in_transaktion(MitarbeiterDb& db, std::int64_t jetzt,
                                             store::Transaktion& t) {
    auto& v = db.verbindung;
    // Read again under the lock: background work may have been switched off while the conditions
    // were being checked.
    auto e = mitarbeiter_einstellungen_laden(db);
    if (!e) return std::unexpected(e.error());
    if (!e->aktiv) return 0;
    auto zeilen = ungemeldete_wiedervorlagen(v, jetzt);
    if (!zeilen) return std::unexpected(zeilen.error());
    std::map<std::int64_t, json> je_gespraech;
    for (auto& [gespraech, eintrag] : *zeilen) {
        if (auto r = attach_condition(v, eintrag); !r) return std::unexpected(r.error());
        // The mark shares the commit with the message below. If a later step fails, neither stays
        // and the entry is announced by a later run.
        if (auto r = wiedervorlage_gemeldet(v, eintrag["id"].get<std::int64_t>()); !r)
            return std::unexpected(r.error());
        auto& liste = je_gespraech[gespraech];
        if (liste.is_null()) liste = json::array();
        liste.push_back(std::move(eintrag));
    }
    // One message per conversation: two due entries in conversation 1 and one in conversation 2
    // give two messages.
    for (auto& [gespraech, liste] : je_gespraech)
        if (auto r = wiedervorlagenmeldung_einfuegen(
                v, json_kompakt(json{{"eintraege", std::move(liste)}}), jetzt, gespraech);
            !r)
            return std::unexpected(r.error());
    if (auto c = t.commit(); !c) return std::unexpected(c.error());
    // Counts entries, not messages, so the example above answers 3. Moving the entries out left
    // the size of the list unchanged.
    return static_cast<std::int64_t>(zeilen->size());
}

}  // namespace

Ergebnis<std::int64_t> wiedervorlagen_melden(MitarbeiterDb& db, app::Betrieb& b,
                                             std::int64_t jetzt) {
    auto e = mitarbeiter_einstellungen_laden(db);
    if (!e) return std::unexpected(e.error());
    // With background work off, the conditions are not checked either.
    if (!e->aktiv) return 0;
    // Runs before the transaction opens, so the report does not hold its write lock during these
    // checks, and their results are in place when the due entries are selected.
    if (auto r = check_due_conditions(db, b, jetzt); !r) return std::unexpected(r.error());
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error());
    return melden_in_transaktion(db, jetzt, *t);
}

}  // namespace kelvo::mitarbeiter
