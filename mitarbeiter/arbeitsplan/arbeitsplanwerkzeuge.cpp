/*
 * Checks and runs the work-plan tools: the daily briefing, its schedule, and the listing and
 * saving of reminders. The card found for a tool name decides the way taken, both when arguments
 * are checked and when the tool runs, and a card of another section counts as unknown.
 * arbeitsplan_werkzeug_pruefen judges a call by form, source, stored version and condition;
 * arbeitsplanwerkzeug, handed out through arbeitsplan_familie, carries it out and looks the source
 * up again. Reminders and settings are reached through the MitarbeiterDb, while the items a source
 * names are looked up behind the runtime's reader lock.
 */
#include "mitarbeiter/arbeitsplan/arbeitsplanwerkzeuge.hpp"

#include <limits>
#include <string>

#include "app/werkzeugruf/werkzeugfehler.hpp"
#include "mitarbeiter/antwortbedingungen/bedingungen.hpp"
#include "mitarbeiter/antwortbedingungen/wiedervorlage.hpp"
#include "mitarbeiter/arbeitsplan/wiedervorlagen.hpp"
#include "mitarbeiter/aufbau/kel_einstellungen.hpp"
#include "mitarbeiter/briefing/tagesbriefing.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/leser.hpp"
#include "mitarbeiter/umgebung/arbeitsumgebung.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "store/mitarbeiter_quellen.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

constexpr std::string_view kUnbekannt = "Unbekanntes Arbeitsplan-Werkzeug.";
constexpr std::string_view kVersionLesen =
    "Vor einer Änderung bitte die aktuelle Version mit wiedervorlagen.liste lesen.";
constexpr std::string_view kNeuBrauchtAngaben =
    "Eine neue Wiedervorlage braucht Titel und Fälligkeit. Fehlende Angaben bitte im Chat klären.";
constexpr std::string_view kTitelLeer = "Der Titel darf nicht leer sein.";
constexpr std::string_view kAusserhalbDatum =
    "Die Fälligkeit liegt außerhalb des gültigen Datumsbereichs.";
constexpr std::string_view kNeuOffen =
    "Neue Wiedervorlagen werden offen und ohne vorgegebene Version angelegt.";
constexpr std::string_view kQuellenartUnbekannt = "Unbekannte Quellenart.";
constexpr std::string_view kQuelleFehlt =
    "Die Quelle ist in diesem Postfach nicht vorhanden. Bitte den Bezug erneut lesen oder die "
    "Wiedervorlage ohne Quellenbezug anlegen.";
constexpr std::string_view kEinstellungenFehlen = "Einstellungen fehlen.";
// The first millisecond of the year -262143; the last one of 262142 ends the range.
constexpr std::int64_t kErsteFaelligkeit = -8'334'601'315'200'000;

namespace j = core::json;

// What a save must name before anything is read: a key given as null counts as given.
struct Speicherangaben {
    // Kept as raw JSON because only the presence of a key matters here, not its type.
    std::optional<json> id;
    std::optional<json> version;
    std::optional<json> titel;
    std::optional<json> faelligMs;
    static constexpr auto json_fields() {
        using S = Speicherangaben;
        constexpr auto gegeben = j::null_is_given;
        return j::record("Speicherangaben", j::field("id", &S::id, gegeben),
                         j::field("version", &S::version, gegeben),
                         j::field("titel", &S::titel, gegeben),
                         j::field("faelligMs", &S::faelligMs, gegeben))
            .lenient();
    }
};
struct Speichertitel {
    // Trimmed on reading, so a title of blanks arrives empty and is refused by speichern_pruefen.
    std::optional<std::string> titel;
    static constexpr auto json_fields() {
        return j::record("Speichertitel", j::field("titel", &Speichertitel::titel, j::trimmed))
            .lenient();
    }
};
struct Speicherfaelligkeit {
    // The default lies inside the range, so a change that leaves the due date out passes the
    // check.
    std::int64_t faelligMs = 1;
    static constexpr auto json_fields() {
        return j::record(
                   "Speicherfaelligkeit",
                   j::field("faelligMs", &Speicherfaelligkeit::faelligMs,
                            j::within(kErsteFaelligkeit, kLetzteFaelligkeit, kAusserhalbDatum)))
            .lenient();
    }
};
struct Seitenwahl {
    bool auchErledigte = false;
    std::int64_t nachId = 0;
    static constexpr auto json_fields() {
        return j::record("Seitenwahl", j::field("auchErledigte", &Seitenwahl::auchErledigte),
                         j::field("nachId", &Seitenwahl::nachId))
            .lenient();
    }
};
// A source as the model names it; each part that is no text is none.
struct Quellenangabe {
    std::optional<std::string> art;
    std::optional<std::string> konto;
    std::optional<std::string> kennung;
    static constexpr auto json_fields() {
        using Q = Quellenangabe;
        return j::record("Quellenangabe", j::field("art", &Q::art), j::field("konto", &Q::konto),
                         j::field("kennung", &Q::kennung))
            .lenient();
    }
};
// Read from the call alone, not from the merged plan: a missing key gives false, so a call that
// only changes the time does not count as switching the briefing on.
struct Briefingschalter {
    bool aktiv = false;
    static constexpr auto json_fields() {
        return j::record("Briefingschalter", j::field("aktiv", &Briefingschalter::aktiv)).lenient();
    }
};

// Null stands both for an unknown name and for a tool of another section; callers need not tell
// them apart.
const Mitarbeiterkarte* arbeitsplankarte(std::string_view name) {
    const auto* k = mitarbeiterkarte_finden(name);
    return k && k->abschnitt == Werkzeugabschnitt::Arbeitsplan ? k : nullptr;
}

// The approval's own keys are no arguments of the plan.
json ohne_vermerke(const json& argumente) {
    // Anything but an object is passed on unchanged, so that the readers after it report the wrong
    // kind.
    if (!argumente.is_object()) return argumente;
    json a = json::object();
    for (auto it = argumente.begin(); it != argumente.end(); ++it)
        if (!it.key().starts_with("_kelvo")) a[it.key()] = it.value();
    return a;
}

Ergebnis<void> speichern_pruefen(const json& a) {
    auto angaben = argumente_lesen<Speicherangaben>(a);
    if (!angaben) return std::unexpected(angaben.error());
    // An id means a change, no id means a new entry. A call with id 7 and a title but no version
    // is told to read the version first; a title alone is told that a new entry needs a due date
    // too.
    const bool mit_id = angaben->id.has_value();
    if (mit_id && !angaben->version) return kontext::ohne_art(std::string(kVersionLesen));
    if (!mit_id && (!angaben->titel || !angaben->faelligMs))
        return kontext::ohne_art(std::string(kNeuBrauchtAngaben));
    auto titel = argumente_lesen<Speichertitel>(a);
    if (!titel) return std::unexpected(titel.error());
    // A missing title is fine for a change; only one that is given and blank is refused.
    if (titel->titel && titel->titel->empty()) return kontext::ohne_art(std::string(kTitelLeer));
    if (auto faellig = argumente_lesen<Speicherfaelligkeit>(a); !faellig)
        return std::unexpected(faellig.error());
    return {};
}

// The kind of item a source names.
std::optional<store::Eintragsart> quellenart(const std::optional<std::string>& art) {
    // An empty optional equals none of the texts, so a missing kind ends as nullopt like an
    // unknown one.
    if (art == "mail") return store::Eintragsart::Mail;
    if (art == "termin") return store::Eintragsart::Termin;
    if (art == "aufgabe") return store::Eintragsart::Aufgabe;
    return std::nullopt;
}

Ergebnis<json> briefing_lesen(Werkzeugkontext& k) {
    auto e = mitarbeiter_einstellungen_laden(k.db);
    if (!e) {
        // Unreadable settings also end the run. The other tools below return their errors without
        // setting this.
        k.lauf_beenden = true;
        return std::unexpected(e.error());
    }
    // A clock before 1970 counts as 0.
    return tagesbriefing_erstellen(k.db, *k.umgebung.betrieb, std::max<std::int64_t>(k.jetzt, 0),
                                   e->briefing.zeitzone);
}

Ergebnis<json> arbeitsplanwerkzeug(Werkzeugkontext& k, std::string_view name,
                                   const json& argumente) {
    const auto* karte = arbeitsplankarte(name);
    // A name without a card becomes Weg::Keiner and so reaches the default branch instead of
    // following a null pointer.
    switch (karte ? karte->weg : Weg::Keiner) {
        case Weg::Briefing:
            return briefing_lesen(k);
        case Weg::BriefingEinstellen:
            // The approval's keys have to go first, because briefing_einstellen checks the
            // arguments against the schema and merges every key it gets into the stored plan.
            return briefing_einstellen(k.db, ohne_vermerke(argumente));
        case Weg::WiedervorlagenListe: {
            auto seite = argumente_lesen<Seitenwahl>(argumente);
            if (!seite) return std::unexpected(seite.error());
            return wiedervorlagen_seite(k.db, seite->auchErledigte, seite->nachId);
        }
        case Weg::WiedervorlagenSpeichern: {
            auto angaben = argumente_lesen<Wiedervorlageangaben>(argumente);
            if (!angaben) return std::unexpected(angaben.error());
            // Looked up at the time of saving, since the item may have gone after the call was
            // checked. Without a source the value is null, which passes.
            if (auto r = arbeitsplan_quelle_pruefen(*k.umgebung.betrieb,
                                                    angaben->quelle.value_or(json()));
                !r)
                return std::unexpected(r.error());
            return wiedervorlage_speichern(k.db, *k.umgebung.betrieb, ohne_vermerke(argumente),
                                           k.arbeit, std::max<std::int64_t>(k.jetzt, 0));
        }
        default:
            return kontext::ohne_art(std::string(kUnbekannt));
    }
}

}  // namespace

std::vector<Werkzeugdefinition> arbeitsplan_werkzeugdefinitionen() {
    std::vector<Werkzeugdefinition> d;
    // Filters by the same section as arbeitsplankarte, so the tools offered are exactly the ones
    // accepted by name.
    for (const auto& k : mitarbeiterkarten())
        if (k.abschnitt == Werkzeugabschnitt::Arbeitsplan) d.push_back(kartendefinition(k));
    return d;
}

bool ist_arbeitsplanname(std::string_view name) { return arbeitsplankarte(name) != nullptr; }

Ergebnis<void> arbeitsplan_argumente_pruefen(std::string_view name, const json& argumente) {
    const auto* karte = arbeitsplankarte(name);
    if (!karte) return kontext::ohne_art(std::string(kUnbekannt));
    // The schema comes first; rules that link several fields, such as id and version, follow once
    // the shape is right.
    if (auto r =
            app::werkzeugruf::werkzeugargumente_pruefen(kartendefinition(*karte).schema, argumente);
        !r)
        return kontext::ohne_art(r.error());
    if (karte->weg == Weg::BriefingEinstellen) {
        // Only the keys of this call are judged here. briefing_einstellen repeats the check on the
        // plan merged with the stored one.
        auto plan = briefingplan_aus_wert(argumente);
        if (!plan) return std::unexpected(plan.error());
        return uhrzeit_zeitzone_pruefen(*plan);
    }
    if (karte->weg == Weg::WiedervorlagenSpeichern) return speichern_pruefen(argumente);
    return {};
}

Ergebnis<void> arbeitsplan_quelle_pruefen(app::Betrieb& b, const json& quelle) {
    // Null means that no source was given, which is allowed.
    if (quelle.is_null()) return {};
    auto angabe = argumente_lesen<Quellenangabe>(quelle);
    if (!angabe) return std::unexpected(angabe.error());
    const auto art = quellenart(angabe->art);
    if (!art) return kontext::ohne_art(std::string(kQuellenartUnbekannt));
    // Without an account or id no item matches.
    if (!angabe->konto || !angabe->kennung) return kontext::ohne_art(std::string(kQuelleFehlt));
    // Locked only after the checks that need no store, then held until the function returns.
    auto leser = leser_sperren(b);
    if (!leser) return std::unexpected(std::move(leser.error()));
    // Three outcomes follow: the lookup failed, the item is missing, or it is there. Only the
    // first is reported as a store error.
    auto da = store::eintrag_vorhanden((*leser)->db(), *art, *angabe->konto, *angabe->kennung);
    if (!da) return kontext::aus_speicher(da.error());
    if (!*da) return kontext::ohne_art(std::string(kQuelleFehlt));
    return {};
}

Ergebnis<void> arbeitsplan_werkzeug_pruefen(MitarbeiterDb& db, app::Betrieb& b,
                                            std::string_view name, const json& argumente,
                                            std::int64_t jetzt) {
    // Has to run first: it refuses names without a card, so the lookup on the next line cannot be
    // null.
    if (auto r = arbeitsplan_argumente_pruefen(name, argumente); !r) return r;
    if (arbeitsplankarte(name)->weg != Weg::WiedervorlagenSpeichern) return {};
    auto angaben = argumente_lesen<Wiedervorlageangaben>(argumente);
    if (!angaben) return std::unexpected(angaben.error());
    const auto& quelle = angaben->quelle;
    if (auto r = arbeitsplan_quelle_pruefen(b, quelle.value_or(json())); !r) return r;
    json gespeichert;
    json alte_quelle;
    if (const auto id = angaben->id) {
        auto e = wiedervorlage_laden(db, *id);
        if (!e) return std::unexpected(e.error());
        // Guards against overwriting a change made since the model read the entry: if version 3 is
        // stored and the call names 2, it is refused. A version left out is compared as null.
        if ((*e)["version"] != angaben->version.value_or(json()))
            return kontext::ohne_art(std::string(kWiedervorlageGeaendert));
        if (e->contains("condition")) gespeichert = (*e)["condition"];
        alte_quelle = (*e)["quelle"];
    } else if (angaben->version || angaben->erledigt()) {
        // A new entry has no stored version to compare with and cannot start as done.
        return kontext::ohne_art(std::string(kNeuOffen));
    }
    // A source in the call takes precedence; otherwise the stored one is used, so a change to the
    // condition alone is still judged against the entry's source. For a new entry without a source
    // both are null.
    auto bedingung = prepare_condition(b, quelle ? *quelle : alte_quelle, angaben->bedingung(),
                                       gespeichert, jetzt);
    if (!bedingung) return std::unexpected(bedingung.error());
    return {};
}

Ergebnis<json> briefing_einstellen(MitarbeiterDb& db, const json& argumente) {
    if (auto r = arbeitsplan_argumente_pruefen(kartenname(Weg::BriefingEinstellen), argumente); !r)
        return std::unexpected(r.error());
    // Immediate takes the write lock before the settings are read. Otherwise another writer could
    // store settings between this read and the write below, and its change would be lost.
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error());
    auto e = mitarbeiter_einstellungen_laden(db);
    if (!e) return std::unexpected(e.error());
    json plan = core::json::to_value(e->briefing);
    if (!argumente.is_object()) return kontext::ohne_art(std::string(kEinstellungenFehlen));
    // Keys of the call replace those of the stored plan and the rest stays. With 08:00 stored, a
    // call that only sets `aktiv` keeps 08:00.
    for (auto it = argumente.begin(); it != argumente.end(); ++it) plan[it.key()] = it.value();
    auto schalter = argumente_lesen<Briefingschalter>(argumente);
    if (!schalter) return std::unexpected(schalter.error());
    // Set after the merge, so the current conversation wins over any value merged before.
    // Switching off or changing the time alone keeps the stored conversation.
    if (schalter->aktiv) plan["gespraech"] = db.gespraech;
    auto neu = briefingplan_aus_wert(plan);
    if (!neu) return std::unexpected(neu.error());
    // The merged plan is checked as a whole, because a new time now stands beside a stored zone or
    // the other way round.
    if (auto r = uhrzeit_zeitzone_pruefen(*neu); !r) return std::unexpected(r.error());
    e->briefing = *neu;
    // The whole settings record is written back under one key, not just the briefing, which is why
    // reading and writing share one transaction.
    if (auto r = meta_schreiben(db, "einstellungen", core::json::to_json(*e)); !r)
        return std::unexpected(r.error());
    if (auto r = t->commit(); !r) return std::unexpected(r.error());
    // The background switch is reported beside the plan because it is a separate setting: a
    // briefing can be switched on while `e->aktiv` is false.
    return json{{"briefing", core::json::to_value(*neu)},
                {"hintergrundAktiv", e->aktiv},
                {"hinweis", kBriefingplanHinweis}};
}

Werkzeugfamilie arbeitsplan_familie() {
    // The body has internal linkage, so this pointer is the way other parts of the program reach
    // it.
    Werkzeugfamilie f{.abschnitt = Werkzeugabschnitt::Arbeitsplan,
                      .definitionen = arbeitsplan_werkzeugdefinitionen(),
                      .koerper = &arbeitsplanwerkzeug};
    return f;
}

}  // namespace kelvo::mitarbeiter
