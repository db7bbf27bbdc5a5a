#include "mitarbeiter/arbeitsplan/arbeitsplanwerkzeuge.hpp"

#include <limits>
#include <string>

#include "app/werkzeugruf/werkzeugfehler.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/arbeitsplan/wiedervorlagen.hpp"
#include "mitarbeiter/briefing/tagesbriefing.hpp"
#include "mitarbeiter/follow_up_conditions/bedingungen.hpp"
#include "mitarbeiter/lauf/verarbeitung.hpp"
#include "mitarbeiter/speicher/einstellungen.hpp"
#include "mitarbeiter/speicher/leser.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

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

const Mitarbeiterkarte* arbeitsplankarte(std::string_view name) {
    const auto* k = mitarbeiterkarte_finden(name);
    return k && k->abschnitt == Werkzeugabschnitt::Arbeitsplan ? k : nullptr;
}

// The approval's own keys are no arguments of the plan.
json ohne_vermerke(const json& argumente) {
    if (!argumente.is_object()) return argumente;
    json a = json::object();
    for (auto it = argumente.begin(); it != argumente.end(); ++it)
        if (!it.key().starts_with("_kelvo")) a[it.key()] = it.value();
    return a;
}

Ergebnis<void> speichern_pruefen(const json& a) {
    const bool mit_id = a.contains("id");
    if (mit_id && !a.contains("version")) return std::unexpected(std::string(kVersionLesen));
    if (!mit_id && (!a.contains("titel") || !a.contains("faelligMs")))
        return std::unexpected(std::string(kNeuBrauchtAngaben));
    if (const auto* t = json_textfeld(a, "titel"); t && core::utf8::trimmen(*t).empty())
        return std::unexpected(std::string(kTitelLeer));
    if (const auto ms = json_ganzzahl(a, "faelligMs");
        ms && (*ms < kErsteFaelligkeit || *ms > kLetzteFaelligkeit))
        return std::unexpected(std::string(kAusserhalbDatum));
    return {};
}

// The table a source kind names; a fixed text, never the argument.
std::optional<std::string_view> quellentabelle(const json& quelle) {
    const auto* art = json_textfeld(quelle, "art");
    if (!art) return std::nullopt;
    if (*art == "mail") return "messages";
    if (*art == "termin") return "termine";
    if (*art == "aufgabe") return "aufgaben";
    return std::nullopt;
}

std::optional<std::string> text_oder_null(const json& objekt, std::string_view schluessel) {
    if (const auto* t = json_textfeld(objekt, schluessel)) return *t;
    return std::nullopt;
}

Ergebnis<json> briefing_lesen(Werkzeugkontext& k) {
    auto e = mitarbeiter_einstellungen_laden(k.db);
    if (!e) {
        k.lauf_beenden = true;
        return std::unexpected(e.error());
    }
    return tagesbriefing_erstellen(k.db, *k.umgebung.betrieb, std::max<std::int64_t>(k.jetzt, 0),
                                   e->briefing.zeitzone);
}

Ergebnis<json> arbeitsplanwerkzeug(Werkzeugkontext& k, std::string_view name,
                                   const json& argumente) {
    const auto* karte = arbeitsplankarte(name);
    switch (karte ? karte->weg : Weg::Keiner) {
        case Weg::Briefing:
            return briefing_lesen(k);
        case Weg::BriefingEinstellen:
            return briefing_einstellen(k.db, ohne_vermerke(argumente));
        case Weg::WiedervorlagenListe: {
            const auto* auch = json_feld(argumente, "auchErledigte");
            return wiedervorlagen_seite(k.db, auch && *auch == true,
                                        json_ganzzahl(argumente, "nachId").value_or(0));
        }
        case Weg::WiedervorlagenSpeichern: {
            const auto* q = json_feld(argumente, "quelle");
            if (auto r = arbeitsplan_quelle_pruefen(*k.umgebung.betrieb, q ? *q : json()); !r)
                return std::unexpected(r.error());
            return wiedervorlage_speichern(k.db, *k.umgebung.betrieb, argumente, k.arbeit,
                                           std::max<std::int64_t>(k.jetzt, 0));
        }
        default:
            return std::unexpected(std::string(kUnbekannt));
    }
}

}  // namespace

std::vector<Werkzeugdefinition> arbeitsplan_werkzeugdefinitionen() {
    std::vector<Werkzeugdefinition> d;
    for (const auto& k : mitarbeiterkarten())
        if (k.abschnitt == Werkzeugabschnitt::Arbeitsplan) d.push_back(kartendefinition(k));
    return d;
}

bool ist_arbeitsplanname(std::string_view name) { return arbeitsplankarte(name) != nullptr; }

Ergebnis<void> arbeitsplan_argumente_pruefen(std::string_view name, const json& argumente) {
    const auto* karte = arbeitsplankarte(name);
    if (!karte) return std::unexpected(std::string(kUnbekannt));
    if (auto r = app::werkzeugruf::werkzeugargumente_pruefen(kartendefinition(*karte).schema,
                                                             argumente);
        !r)
        return std::unexpected(r.error());
    if (karte->weg == Weg::BriefingEinstellen) {
        auto plan = briefingplan_aus_wert(argumente);
        if (!plan) return std::unexpected(plan.error());
        return uhrzeit_zeitzone_pruefen(*plan);
    }
    if (karte->weg == Weg::WiedervorlagenSpeichern) return speichern_pruefen(argumente);
    return {};
}

Ergebnis<void> arbeitsplan_quelle_pruefen(app::Betrieb& b, const json& quelle) {
    if (quelle.is_null()) return {};
    const auto tabelle = quellentabelle(quelle);
    if (!tabelle) return std::unexpected(std::string(kQuellenartUnbekannt));
    const std::string sql = "SELECT EXISTS(SELECT 1 FROM " + std::string(*tabelle) +
                            " WHERE account=? AND id=?)";
    auto leser = leser_sperren(b);
    if (!leser) return std::unexpected(std::move(leser.error()));
    auto da = abfrage_wahr((*leser)->db(), sql, text_oder_null(quelle, "konto"),
                           text_oder_null(quelle, "kennung"));
    if (!da) return std::unexpected(da.error());
    if (!*da) return std::unexpected(std::string(kQuelleFehlt));
    return {};
}

Ergebnis<void> arbeitsplan_werkzeug_pruefen(MitarbeiterDb& db, app::Betrieb& b,
                                            std::string_view name, const json& argumente,
                                            std::int64_t jetzt) {
    if (auto r = arbeitsplan_argumente_pruefen(name, argumente); !r) return r;
    if (arbeitsplankarte(name)->weg != Weg::WiedervorlagenSpeichern) return {};
    const auto* quelle = json_feld(argumente, "quelle");
    if (auto r = arbeitsplan_quelle_pruefen(b, quelle ? *quelle : json()); !r) return r;
    json gespeichert;
    json alte_quelle;
    if (const auto id = json_ganzzahl(argumente, "id")) {
        auto e = wiedervorlage_laden(db, *id);
        if (!e) return std::unexpected(e.error());
        const auto* version = json_feld(argumente, "version");
        if ((*e)["version"] != (version ? *version : json()))
            return std::unexpected(std::string(kWiedervorlageGeaendert));
        if (e->contains("condition")) gespeichert = (*e)["condition"];
        alte_quelle = (*e)["quelle"];
    } else {
        const auto* status = json_textfeld(argumente, "status");
        if (argumente.contains("version") || (status && *status == "erledigt"))
            return std::unexpected(std::string(kNeuOffen));
    }
    auto bedingung = prepare_condition(b, quelle ? *quelle : alte_quelle,
                                       json_feld(argumente, "condition"), gespeichert, jetzt);
    if (!bedingung) return std::unexpected(bedingung.error());
    return {};
}

Ergebnis<json> briefing_einstellen(MitarbeiterDb& db, const json& argumente) {
    if (auto r = arbeitsplan_argumente_pruefen(kartenname(Weg::BriefingEinstellen), argumente); !r)
        return std::unexpected(r.error());
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error());
    auto e = mitarbeiter_einstellungen_laden(db);
    if (!e) return std::unexpected(e.error());
    json plan = core::json::to_value(e->briefing);
    if (!argumente.is_object()) return std::unexpected(std::string(kEinstellungenFehlen));
    for (auto it = argumente.begin(); it != argumente.end(); ++it) plan[it.key()] = it.value();
    if (const auto* aktiv = json_feld(argumente, "aktiv"); aktiv && *aktiv == true)
        plan["gespraech"] = db.gespraech;
    auto neu = briefingplan_aus_wert(plan);
    if (!neu) return std::unexpected(neu.error());
    if (auto r = uhrzeit_zeitzone_pruefen(*neu); !r) return std::unexpected(r.error());
    e->briefing = *neu;
    if (auto r = meta_schreiben(db, "einstellungen", core::json::to_json(*e)); !r)
        return std::unexpected(r.error());
    if (auto r = t->commit(); !r) return std::unexpected(r.error());
    return json{{"briefing", core::json::to_value(*neu)},
                {"hintergrundAktiv", e->aktiv},
                {"hinweis", kBriefingplanHinweis}};
}

Werkzeugfamilie arbeitsplan_familie() {
    Werkzeugfamilie f{.abschnitt = Werkzeugabschnitt::Arbeitsplan,
                      .definitionen = arbeitsplan_werkzeugdefinitionen(),
                      .koerper = &arbeitsplanwerkzeug};
    return f;
}

}  // namespace kelvo::mitarbeiter
