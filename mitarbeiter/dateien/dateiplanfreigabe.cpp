#include <string>
#include <utility>
#include <vector>

#include "core/sha256.hpp"
#include "mitarbeiter/dateien/dateiplanteile.hpp"
#include "mitarbeiter/vorschau/aktionsvorschau.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"

namespace kelvo::mitarbeiter {

namespace dateiplan {

namespace {

constexpr std::string_view kAbbruchbezug = "Abbruchbezug der Vorschau fehlt.";

}  // namespace

// The batch a tool may take now, with its rows, in the order it takes them: pending entries
// from the first for applying; for an undo completed ones from the last, without a copy that
// is the last one (its undo was refused, or its source is gone or differs now): the card
// offers only what the undo may remove.
Ergebnis<std::vector<Dateiplaneintrag>> abschnitt_laden(MitarbeiterDb& db, const Geladen& g,
                                                        std::string_view werkzeug,
                                                        std::uint64_t groesse) {
    const auto hoechstens = static_cast<std::int64_t>(groesse);
    if (werkzeug != kZuruecknehmen)
        return dateiplaneintraege_gewaehlt(db.verbindung, g.plan.id, Eintragswahl::offen,
                                           hoechstens);
    // Every candidate (a row is small); a source is read only until the batch is full.
    auto alle =
        dateiplaneintraege_gewaehlt(db.verbindung, g.plan.id, Eintragswahl::zuruecknehmbar, -1);
    if (!alle) return alle;
    std::vector<Dateiplaneintrag> abschnitt;
    for (auto& e : *alle) {
        if (std::cmp_greater_equal(abschnitt.size(), hoechstens)) break;
        const auto& c = e.change;
        if (c.action != "move" && c.source && !kopierquelle_pruefen(g.ordner, c)) continue;
        abschnitt.push_back(std::move(e));
    }
    return abschnitt;
}
namespace {

Ergebnis<std::vector<Dateiplaneintrag>> abschnitt_laden(MitarbeiterDb& db, const Geladen& g,
                                                        std::string_view werkzeug,
                                                        const json& argumente) {
    // Read without a text of its own: it never fails.
    return abschnitt_laden(db, g, werkzeug, angaben_lesen<Abschnittswahl>(argumente).batchSize);
}

}  // namespace

// The stamp against the batch the tool would take now.
Ergebnis<Freigegeben> stempel_pruefen(const Plan& kopf, std::string_view werkzeug,
                                      std::vector<Dateiplaneintrag> abschnitt,
                                      const Freigabestempel& s) {
    bool passt = s.tool == werkzeug && s.indexes && s.indexes->size() == abschnitt.size();
    for (std::size_t k = 0; passt && k < abschnitt.size(); ++k)
        passt = (*s.indexes)[k] == abschnitt[k].index;
    if (!passt || s.digest != dateiplan_pruefsumme(kopf, abschnitt))
        return kontext::ohne_art(std::string(kFreigabeVeraltet));
    if (!s.cancelGeneration) return kontext::ohne_art(std::string(kAbbruchbezug));
    return Freigegeben{std::move(abschnitt), *s.cancelGeneration};
}
Ergebnis<Freigegeben> dateiplan_freigabe_pruefen(MitarbeiterDb& db, std::string_view werkzeug,
                                                 const Geladen& g, const json& argumente) {
    auto abschnitt = abschnitt_laden(db, g, werkzeug, argumente);
    if (!abschnitt) return std::unexpected(abschnitt.error());
    auto angaben = argumente_lesen<Freigabeangaben>(argumente);
    if (!angaben) return std::unexpected(std::move(angaben.error()));
    return stempel_pruefen(g.plan, werkzeug, std::move(*abschnitt), angaben->stempel);
}

}  // namespace dateiplan

using namespace dateiplan;

std::string dateiplan_pruefsumme(const Plan& plan, std::span<const Dateiplaneintrag> abschnitt) {
    // The header's text, then one line per entry: position, change and source identity, each
    // compact JSON, which holds no raw line break or space outside its strings.
    auto text = core::json::to_json(Plan{plan.id, plan.scopeId, plan.root, plan.createdAt, {}});
    for (const auto& e : abschnitt) {
        text += '\n';
        text += std::to_string(e.index);
        text += ' ';
        text += core::json::to_json(e.change);
        text += ' ';
        text += e.quelle ? json(*e.quelle).dump() : "null";
    }
    return core::sha256_hex(text);
}

Ergebnis<void> dateiplan_freigabe_vorbereiten(MitarbeiterDb& db, std::string_view werkzeug,
                                              json& argumente) {
    if (werkzeug != kAnwenden && werkzeug != kZuruecknehmen) return {};
    if (auto t = datei_tabellen_anlegen(db.verbindung); !t) return std::unexpected(t.error());
    auto wahl = argumente_lesen<Planwahl>(argumente);
    if (!wahl) return std::unexpected(std::move(wahl.error()));
    auto geladen = kopf_laden_und_entscheiden(db, {}, wahl->planId);
    if (!geladen) return std::unexpected(geladen.error());
    const auto& plan = geladen->plan;
    const auto abschnitt = abschnitt_laden(db, *geladen, werkzeug, argumente);
    if (!abschnitt) return std::unexpected(abschnitt.error());
    if (werkzeug == kZuruecknehmen && abschnitt->empty())
        return kontext::ohne_art(std::string(kNichtsZurueckzunehmen));
    json indexes = json::array();
    for (const auto& e : *abschnitt) indexes.push_back(e.index);
    argumente[std::string(kFreigabeschluessel)] =
        json{{"tool", werkzeug},
             {"digest", dateiplan_pruefsumme(plan, *abschnitt)},
             {"indexes", std::move(indexes)},
             {"cancelGeneration", abbruchgeneration_lesen(db.gespraech)}};
    json rows = json::array({json{{"label", "Arbeitsordner"}, {"value", plan.root}}});
    for (const auto& e : *abschnitt) {
        const auto& c = e.change;
        if (werkzeug == kAnwenden)
            rows.push_back(json{
                {"label", c.action == "move" ? "Verschieben" : "Neue Datei"},
                {"value", c.source.value_or("gespeicherte Unterlage") + " → " + c.destination}});
        else if (c.action != "move" && c.source)
            rows.push_back(
                json{{"label", "Rücknahme"}, {"value", "Kopie " + c.destination + " entfernen"}});
        else
            rows.push_back(json{
                {"label", "Rücknahme"},
                {"value", c.destination + " → " + c.source.value_or("erzeugte Kopie entfernen")}});
    }
    argumente[std::string(kVorgangsschluessel)] = json{
        {"kind", "operation"},
        {"resolved", true},
        {"summary", werkzeug == kAnwenden
                        ? "Nur die angezeigten Dateien werden bearbeitet. Bestehende Zieldateien "
                          "werden nicht überschrieben."
                        : "Diese bestätigten Dateiänderungen werden zurückgenommen. Nachträglich "
                          "geänderte Dateien bleiben geschützt."},
        {"rows", std::move(rows)}};
    return {};
}

}  // namespace kelvo::mitarbeiter
