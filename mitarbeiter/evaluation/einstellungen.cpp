/*
 * Converts the settings between stored text, parsed value and record, and keeps them under one
 * meta key. Loading goes through the text reader and saving through the text writer, so both share
 * one format. Only the configuring function checks ranges, and it does so before it opens the
 * database.
 */
#include "mitarbeiter/evaluation/einstellungen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"

#include <nlohmann/json.hpp>

namespace kelvo::mitarbeiter {

Ergebnis<EvaluationSettings> evaluationseinstellungen_lesen(std::string_view text) {
    auto e = core::json::from_json<EvaluationSettings>(text);
    if (!e) return kontext::ohne_art(e.error().text());
    return *e;
}

Ergebnis<EvaluationSettings> evaluationseinstellungen_aus_wert(const nlohmann::json& wert) {
    // Scalars such as 5 are turned away here with a fixed text, before the field reader sees them.
    if (!wert.is_object() && !wert.is_array())
        return kontext::ohne_art(std::string("invalid type, expected struct EvaluationSettings"));
    auto e = core::json::from_value<EvaluationSettings>(wert);
    if (!e) return kontext::ohne_art(e.error().text());
    return *e;
}

std::string evaluationseinstellungen_text(const EvaluationSettings& e) {
    return core::json::to_json(e);
}

Ergebnis<EvaluationSettings> evaluation_einstellungen_laden(MitarbeiterDb& db) {
    auto text = meta_lesen(db, "evaluationSettings");
    if (!text) return std::unexpected(std::move(text.error()));
    // Only an absent record gives the defaults; a stored text that cannot be read is an error.
    if (!*text) return EvaluationSettings{};
    return evaluationseinstellungen_lesen(**text);
}

Ergebnis<void> evaluation_einstellungen_speichern(MitarbeiterDb& db, const EvaluationSettings& e) {
    return meta_schreiben(db, "evaluationSettings", evaluationseinstellungen_text(e));
}

Ergebnis<void> evaluation_konfigurieren(const std::filesystem::path& datenordner,
                                        const EvaluationSettings& e) {
    // The limits themselves are allowed: 1 and 64 calls pass, 0 and 65 do not. A refused record
    // leaves the stored one untouched.
    if (e.dailyCalls < 1 || e.dailyCalls > 64 || e.dailyTokens < 20'000 ||
        e.dailyTokens > 2'000'000 || e.intervalHours < 1 || e.intervalHours > 168)
        return kontext::ohne_art(std::string(kEvaluationsbudgetUngueltig));
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(std::move(db.error()));
    return evaluation_einstellungen_speichern(*db, e);
}

}  // namespace kelvo::mitarbeiter
