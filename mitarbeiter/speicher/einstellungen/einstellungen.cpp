/*
 * Turns settings from JSON values or stored text into typed records and refuses unknown keys in
 * the nested ones. The core reader does the conversion, and the checks here add what it lets pass.
 * Reading a briefing plan covers its shape only; uhrzeit_zeitzone_pruefen judges its contents and
 * has to be called separately.
 */
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"

#include <algorithm>
#include <charconv>

#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "core/zeit/zeitzone.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"

namespace kelvo::mitarbeiter {

namespace {

template <class R>
Ergebnis<void> unbekannte_felder_pruefen(const nlohmann::json& wert) {
    // Values that are not objects have no keys to check; whether they fit the record is left to
    // the conversion that follows.
    if (!wert.is_object()) return {};
    std::string erlaubt;
    std::vector<std::string_view> namen;
    std::apply([&](const auto&... f) { (namen.push_back(f.name), ...); }, R::json_fields().fields);
    for (std::size_t i = 0; i < namen.size(); ++i)
        erlaubt += (i ? ", `" : "`") + std::string(namen[i]) + "`";
    // The first unknown key ends the check, so the message names one key even if there are
    // several.
    for (const auto& [schluessel, _] : wert.items()) {
        bool bekannt = false;
        for (auto n : namen) bekannt = bekannt || n == schluessel;
        if (!bekannt)
            return kontext::ohne_art("unknown field `" + schluessel + "`, expected one of " +
                                     erlaubt);
    }
    return {};
}

// The nested records refuse keys they do not know; the outer one skips them.
Ergebnis<void> innere_felder_pruefen(const nlohmann::json& wert) {
    // A record may also arrive as an array of its fields in order, so a member is looked up by
    // name or by position. The positions 4 and 5 below must follow the field order of
    // Einstellungen; an array of five elements has a `kontext` but no `briefing`.
    auto glied = [&](const char* name, std::size_t position) -> const nlohmann::json* {
        if (wert.is_object()) {
            auto t = wert.find(name);
            return t == wert.end() ? nullptr : &*t;
        }
        if (wert.is_array() && wert.size() > position) return &wert[position];
        return nullptr;
    };
    if (const auto* k = glied("kontext", 4))
        if (auto r = unbekannte_felder_pruefen<KontextEinstellungen>(*k); !r) return r;
    if (const auto* b = glied("briefing", 5))
        if (auto r = unbekannte_felder_pruefen<BriefingPlan>(*b); !r) return r;
    return {};
}

// Rebuilds the earlier default text from the current one by swapping its first sentence. This
// relies on kStandardPersoenlichkeit beginning with exactly that sentence; the length is counted
// in bytes, as replace expects.
std::string ehemalige_persoenlichkeit() {
    std::string alt(kStandardPersoenlichkeit);
    alt.replace(0, std::string_view("Ich heiße Kel.").size(), "Ich heiße Kelvo.");
    return alt;
}

}  // namespace

Ergebnis<Einstellungen> einstellungen_aus_wert(const nlohmann::json& wert) {
    if (auto r = innere_felder_pruefen(wert); !r) return std::unexpected(r.error());
    auto e = core::json::from_value<Einstellungen>(wert);
    if (!e) return kontext::ohne_art(e.error().text());
    return std::move(*e);
}

Ergebnis<BriefingPlan> briefingplan_aus_wert(const nlohmann::json& wert) {
    if (auto r = unbekannte_felder_pruefen<BriefingPlan>(wert); !r)
        return std::unexpected(r.error());
    auto p = core::json::from_value<BriefingPlan>(wert);
    if (!p) return kontext::ohne_art(p.error().text());
    return std::move(*p);
}

// The typed read comes first and supplies the result; the second parse serves only the check of
// the nested keys.
Ergebnis<Einstellungen> einstellungen_lesen(std::string_view text) {
    // The text reader sees repeated keys, which a parsed value has lost.
    auto e = core::json::from_json<Einstellungen>(text);
    if (!e) return kontext::ohne_art(e.error().text());
    auto wert = core::json::parse(text);
    if (!wert) return kontext::ohne_art(wert.error().text());
    if (auto r = innere_felder_pruefen(*wert); !r) return std::unexpected(r.error());
    return std::move(*e);
}

Ergebnis<KontextEinstellungen> kontext_aus_wert(const nlohmann::json& wert) {
    if (auto r = unbekannte_felder_pruefen<KontextEinstellungen>(wert); !r)
        return std::unexpected(r.error());
    auto k = core::json::from_value<KontextEinstellungen>(wert);
    if (!k) return kontext::ohne_art(k.error().text());
    return std::move(*k);
}

Ergebnis<void> uhrzeit_zeitzone_pruefen(const BriefingPlan& plan) {
    const auto& u = plan.uhrzeit;
    const auto ziffer = [](char c) { return c >= '0' && c <= '9'; };
    // The length is tested first, so the indexing stays in range, and the digits before the
    // arithmetic. "23:59" passes, "24:00" fails on the hour and "7:30" on the length.
    const bool zeit_ok = u.size() == 5 && ziffer(u[0]) && ziffer(u[1]) && u[2] == ':' &&
                         ziffer(u[3]) && ziffer(u[4]) && (u[0] - '0') * 10 + (u[1] - '0') <= 23 &&
                         (u[3] - '0') * 10 + (u[4] - '0') <= 59;
    if (!zeit_ok)
        return kontext::ohne_art(std::string("Bitte eine Uhrzeit im Format HH:MM angeben."));
    if (!core::Zeitzone::nach_name(plan.zeitzone))
        return kontext::ohne_art(
            std::string("Unbekannte IANA-Zeitzone, zum Beispiel Europe/Berlin."));
    if (plan.gespraech <= 0) return kontext::ohne_art(std::string("Das Zielgespräch fehlt."));
    return {};
}

// Defaults stand in only when nothing is stored; stored text that cannot be read is an error, so
// damaged settings are not silently replaced.
Ergebnis<Einstellungen> gespeicherte_einstellungen_laden(MitarbeiterDb& db) {
    auto text = meta_lesen(db, "einstellungen");
    if (!text) return std::unexpected(text.error());
    if (!*text) return Einstellungen{};
    auto e = einstellungen_lesen(**text);
    if (!e) return std::unexpected(e.error());
    // Only an exact match counts as the old default, so a text the user changed is kept. The
    // replacement affects the returned value; the stored text is not rewritten here.
    if (e->persoenlichkeit == ehemalige_persoenlichkeit())
        e->persoenlichkeit = std::string(kStandardPersoenlichkeit);
    return std::move(*e);
}

}  // namespace kelvo::mitarbeiter
