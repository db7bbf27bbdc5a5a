/*
 * Prepares the preview of a rule removal or an out-of-office change by first reading the present
 * state from the provider. The tool name is mapped to a preview kind, which decides whether this
 * step is needed and which of two branches runs. Each branch fills the same preview with rows and
 * a summary and puts the state it read into the arguments; the finished preview is the last write.
 * These writes come after the steps that can return an error, so a refused call leaves nothing
 * half-added.
 */
#include "mitarbeiter/vorschau/serverstand.hpp"

#include "app/mail/regeln/abwesenheit.hpp"
#include "app/mail/regeln/regeln.hpp"
#include "app/werkzeuge/mailwerkzeuge/mailwerkzeuge.hpp"
#include "core/json.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/vorschau/aktionsvorschau.hpp"
#include "mitarbeiter/vorschau/ortszeit.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

// Null stands both for a time that is not set and for one `ortszeit_text` cannot express, so the
// row stays in place either way.
json zeit_oder_null(const std::optional<std::int64_t>& ms) {
    if (!ms) return nullptr;
    auto t = ortszeit_text(*ms);
    return t ? json(*t) : json(nullptr);
}

}  // namespace

// Must hold before `serverstand_vorschau_bauen` is called, since that function treats any tool
// other than the rule removal as an out-of-office change.
bool braucht_serverstand(std::string_view w) {
    const auto v = kernvorschau(w);
    return v == app::werkzeugruf::Vorschau::RegelLoeschen ||
           v == app::werkzeugruf::Vorschau::Abwesenheit;
}

std::expected<void, std::string> serverstand_vorschau_bauen(app::Kern& kern,
                                                            std::string_view werkzeug,
                                                            json& argumente) {
    const auto konto = angaben_lesen<Postfachbezug>(argumente).konto;
    if (!konto) return std::unexpected(std::string("Postfach fehlt."));
    Vorgangsvorschau v{.account = *konto, .summary = {}, .rows = {{"Postfach", *konto}}};
    if (kernvorschau(werkzeug) == app::werkzeugruf::Vorschau::RegelLoeschen) {
        auto regeln = app::regeln_abrufen(kern, *konto);
        if (!regeln) return std::unexpected(app::appfehler_text(regeln.error()));
        // The id is searched only in the list just read for this account, so a rule of another
        // account is not found.
        auto regel = app::werkzeugruf::regel_nach_id_finden(std::move(*regeln), argumente);
        if (!regel)
            return std::unexpected(std::string(
                "Diese Regel gehört nicht zu diesem Postfach oder ist nicht mehr vorhanden."));
        v.rows.push_back({"Regelname", regel->name});
        v.rows.push_back({"Absenderbedingungen", regel->von});
        v.summary =
            "Diese serverseitige Posteingangsregel wird entfernt. Vorhandene E-Mails bleiben "
            "erhalten.";
        argumente["_kelvoPreviousRule"] = app::werkzeugruf::regel_als_json(*regel);
    } else {
        auto aktuell = app::abwesenheit_abrufen(kern, *konto);
        if (!aktuell) return std::unexpected(app::appfehler_text(aktuell.error()));
        // Lays the arguments over the present state, so the rows show the outcome: with only
        // `enabled` false given, the reply texts are still the stored ones.
        auto neu = app::werkzeugruf::abwesenheit_argumente_lesen(*aktuell, argumente);
        if (!neu) return std::unexpected(app::werkzeugruf::werkzeugfehler_text(neu.error()));
        const bool geplant = neu->stand == "geplant";
        v.rows.push_back({"Status", neu->stand == "aus" ? "Ausgeschaltet"
                                    : geplant           ? "Geplanter Zeitraum"
                                                        : "Eingeschaltet"});
        v.rows.push_back({"Interne Antwort", neu->innen});
        v.rows.push_back({"Externe Antwort", neu->aussen});
        v.rows.push_back({"Externe Empfänger", neu->aussenkreis == "bekannte" ? "Bekannte Kontakte"
                                               : neu->aussenkreis == "alle"   ? "Alle Absender"
                                                                              : "Keine"});
        if (geplant) {
            v.rows.push_back({"Beginn", zeit_oder_null(neu->vonMs)});
            v.rows.push_back({"Ende", zeit_oder_null(neu->bisMs)});
        }
        v.summary =
            "Die Abwesenheitsantwort wird mit diesen Angaben beim Anbieter eingestellt. Nicht "
            "genannte Angaben bleiben erhalten.";
        // Keeps the state as read, not the merged one, because the later comparison needs what the
        // provider held.
        argumente["_kelvoPreviousAutoReply"] = core::json::to_value(*aktuell);
    }
    argumente[std::string(kVorgangsschluessel)] = v.als_json();
    return {};
}

}  // namespace kelvo::mitarbeiter
