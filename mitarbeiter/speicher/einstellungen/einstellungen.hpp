#pragma once

// The co-worker's own settings: one record with the context budget and the
// daily briefing plan nested in it, stored as JSON under meta "einstellungen"
// of mitarbeiter.db. Reading checks JSON types and widths only; the ranges
// are checked when a record is saved.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json.hpp"
#include "mitarbeiter/speicher/einstellungen/sichten_mitarbeiter.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kStandardPersoenlichkeit =
    "Ich heiße Kel. Ich arbeite aufmerksam, verlässlich und freundlich. Ich fasse mich kurz, "
    "benenne Unsicherheit und mache konkrete Vorschläge. Ich lerne aus unserer Zusammenarbeit, "
    "ohne Erfahrungen oder Gefühle zu erfinden.";

struct KontextEinstellungen {
    std::uint32_t fensterToken = 250'000;
    std::uint32_t antwortToken = 6'000;
    std::uint32_t verdichtenAbProzent = 70;
    std::uint64_t letzteRunden = 4;
    std::uint32_t erinnerungToken = 6'000;
    bool automatisch = true;
    bool themenAutomatisch = true;
    bool semantischeSuche = true;

    friend bool operator==(const KontextEinstellungen&, const KontextEinstellungen&) = default;
    static constexpr auto json_fields() {
        using K = KontextEinstellungen;
        namespace j = core::json;
        return j::record("KontextEinstellungen",
                         j::field("fensterToken", &K::fensterToken, j::defaulted),
                         j::field("antwortToken", &K::antwortToken, j::defaulted),
                         j::field("verdichtenAbProzent", &K::verdichtenAbProzent, j::defaulted),
                         j::field("letzteRunden", &K::letzteRunden, j::defaulted),
                         j::field("erinnerungToken", &K::erinnerungToken, j::defaulted),
                         j::field("automatisch", &K::automatisch, j::defaulted),
                         j::field("themenAutomatisch", &K::themenAutomatisch, j::defaulted),
                         j::field("semantischeSuche", &K::semantischeSuche, j::defaulted));
    }
};

// The daily briefing plan is the record the planning view shares.

struct Einstellungen {
    bool aktiv = false;
    bool proaktiv = true;
    std::string persoenlichkeit = std::string(kStandardPersoenlichkeit);
    std::uint32_t tageslimit = 120;
    KontextEinstellungen kontext;
    BriefingPlan briefing;

    friend bool operator==(const Einstellungen&, const Einstellungen&) = default;
    static constexpr auto json_fields() {
        using E = Einstellungen;
        namespace j = core::json;
        return j::record("Einstellungen", j::field("aktiv", &E::aktiv, j::defaulted),
                         j::field("proaktiv", &E::proaktiv, j::defaulted),
                         j::field("persoenlichkeit", &E::persoenlichkeit, j::defaulted),
                         j::field("tageslimit", &E::tageslimit, j::defaulted),
                         j::field("kontext", &E::kontext, j::defaulted),
                         j::field("briefing", &E::briefing, j::defaulted));
    }
};

// Reading from text or from a parsed value: the same shapes, the same
// record, the same failures. Keys unknown to the context or the plan fail;
// those unknown to the outer record are skipped.
[[nodiscard]] Ergebnis<Einstellungen> einstellungen_lesen(std::string_view text);
[[nodiscard]] Ergebnis<Einstellungen> einstellungen_aus_wert(const nlohmann::json& wert);
[[nodiscard]] Ergebnis<KontextEinstellungen> kontext_aus_wert(const nlohmann::json& wert);
// A plan alone, by the same rules (unknown keys fail).
[[nodiscard]] Ergebnis<BriefingPlan> briefingplan_aus_wert(const nlohmann::json& wert);

// The plan's time "HH:MM", its IANA zone and its target conversation.
[[nodiscard]] Ergebnis<void> uhrzeit_zeitzone_pruefen(const BriefingPlan& plan);

// The stored record, the defaults while none is stored; an unreadable one is an error. A stored
// former default persona reads as today's; the window stands as stored, for the page that says
// it was raised and for the readers of other fields.
[[nodiscard]] Ergebnis<Einstellungen> gespeicherte_einstellungen_laden(MitarbeiterDb& db);

}  // namespace kelvo::mitarbeiter
