/*
 * Chooses the oldest rounds of a conversation to be summarised by a model, and stores the summary
 * that comes back. `verdichtung_vorbereiten` collects whole rounds until one is unsuitable or
 * exceeds the token budget, and packs them with instruction, schema, section end and memory
 * revision. The caller gets the answer and passes it with the same request to
 * `verdichtung_uebernehmen`. That function stores it only if the revision is still the one in the
 * request.
 */
#include "mitarbeiter/kontext/verdichtung.hpp"

#include <algorithm>

#include "core/json.hpp"
#include "mitarbeiter/kontext/auswahl.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"

namespace kelvo::kontext {

namespace {

using nlohmann::json;

constexpr std::uint64_t kHoechstbudget = 12'000;

// A message without a readable id makes its whole round ineligible. An empty round passes here,
// but the selection loop stops at it because it holds no answer.
bool unter_grenze(const std::vector<json>& runde, std::int64_t grenze) {
    return std::ranges::all_of(runde, [&](const json& n) {
        const auto id = ganzzahl_feld(n, "id");
        return id && *id < grenze;
    });
}

// The compact length of an array of elements whose own lengths add up to `inhalt`.
std::uint64_t arraylaenge(std::uint64_t inhalt, std::size_t glieder) {
    // Two brackets plus a comma between neighbours: elements of 10 and 20 bytes give 2 + 30 + 1 =
    // 33.
    return 2 + inhalt + (glieder > 0 ? glieder - 1 : 0);
}

}  // namespace

// Conversation 42 gives "kompressionVerbrauch:42"; the differing prefixes keep its two rows apart.
std::string kompressionsverbrauch_schluessel(std::int64_t gespraech) {
    return "kompressionVerbrauch:" + std::to_string(gespraech);
}

std::string kompressionshinweis_schluessel(std::int64_t gespraech) {
    return "kompressionHinweis:" + std::to_string(gespraech);
}

std::uint64_t verdichtungsbudget(std::uint32_t fenster_token) {
    // The product in 32 bits, as the window's setting is kept.
    const std::uint32_t anteil = static_cast<std::uint32_t>(fenster_token * 85U) / 100U;
    // Both subtractions are guarded because the values are unsigned and would wrap. A window of
    // 20,000 gives 17,000, then 14,000, then 11,500; one of 32,000 would reach 21,700 and is
    // capped at 12,000; one of 6,000 ends at 0.
    const std::uint64_t nutzbar = anteil > 3'000 ? anteil - 3'000 : 0;
    return std::min<std::uint64_t>(kHoechstbudget, nutzbar > 2'500 ? nutzbar - 2'500 : 0);
}

json verdichtungsschema() {
    const json zahlen = {{"type", "array"}, {"items", {{"type", "integer"}}}};
    // In nlohmann's braces a list made up of pairs that start with a string becomes an object and
    // other lists become arrays, so `required` stays an array of names.
    const json notiz = {
        {"type", "object"},
        {"required", {"art", "text", "belege"}},
        {"additionalProperties", false},
        {"properties",
         {{"art", {{"type", "string"}, {"enum", {"fakt", "entscheidung", "offen", "widerspruch"}}}},
          {"text", {{"type", "string"}}},
          {"belege", zahlen}}}};
    return {{"type", "object"},
            {"required", {"zusammenfassung", "behandelteNachrichten", "notizen"}},
            {"additionalProperties", false},
            {"properties",
             {{"zusammenfassung", {{"type", "string"}}},
              {"behandelteNachrichten", zahlen},
              {"notizen", {{"type", "array"}, {"items", notiz}}}}}};
}

Ergebnis<std::optional<Verdichtungsanfrage>> verdichtung_vorbereiten(
    store::Verbindung& v, std::int64_t gespraech, std::uint32_t fenster_token,
    std::uint64_t letzte_runden, std::span<const Verlaufsregel> regeln) {
    auto verlauf = gespraechsverlauf_laden(v, gespraech, std::nullopt, regeln);
    if (!verlauf) return std::unexpected(verlauf.error());
    auto grenze = offene_chat_grenze(v, gespraech);
    if (!grenze) return std::unexpected(grenze.error());
    const auto runden = verlauf_in_runden(std::vector<json>(verlauf->begin(), verlauf->end()));
    // Counts only the unbroken run from the oldest round; a later round below the limit no longer
    // counts once one has failed.
    std::size_t geeignet = 0;
    while (geeignet < runden.size() && unter_grenze(runden[geeignet], *grenze)) ++geeignet;
    // With 9 eligible rounds and 4 to keep, the first 5 may be sent; with 3 eligible, none.
    const std::size_t n = geeignet > letzte_runden ? geeignet - letzte_runden : 0;

    // The estimate of [S, round] is counted from the messages' own lengths, each written once.
    const auto budget = verdichtungsbudget(fenster_token);
    json auswahl = json::array();
    std::uint64_t auswahllaenge = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& runde = runden[i];
        // Stops instead of skipping, so the selection stays a gapless run from the oldest round.
        if (std::ranges::none_of(runde, ist_antwort) || !unter_grenze(runde, *grenze)) break;
        std::uint64_t laenge = 0;
        for (const auto& m : runde) laenge += core::json::dump(m).size();
        // Length of "[S,round]". With nothing selected yet and a round of 40 and 60 bytes: 1 + 2 +
        // 1 + 103 + 1 = 108.
        const auto paar = 1 + arraylaenge(auswahllaenge, auswahl.size()) + 1 +
                          arraylaenge(laenge, runde.size()) + 1;
        // A round goes in whole or not at all. If already the oldest one is too large, the
        // selection stays empty.
        if (token_schaetzen_laenge(paar) > budget) break;
        auswahllaenge += laenge;
        for (const auto& m : runde) auswahl.push_back(m);
    }
    // An empty optional is a success, distinct from an error.
    if (auswahl.empty()) return std::optional<Verdichtungsanfrage>{};

    Verdichtungsanfrage a;
    auto stand = verdichtet_bis(v, gespraech);
    if (!stand) return std::unexpected(stand.error());
    auto revision = gedaechtnis_revision_lesen(v);
    if (!revision) return std::unexpected(revision.error());
    auto thema = gespraech_thema_json(v, gespraech);
    if (!thema) return std::unexpected(thema.error());
    a.anweisung = std::string(kVerdichtungsanweisung);
    // The braces copy `auswahl`, so moving it into `a.nachrichten` must come afterwards.
    a.kontext = core::json::dump(json{{"nachrichten", auswahl}, {"thema", std::move(*thema)}});
    a.antwortschema = verdichtungsschema();
    a.nachrichten = std::move(auswahl);
    a.stand = *stand;
    a.revision = *revision;
    return a;
}

Ergebnis<bool> verdichtung_uebernehmen(store::Verbindung& v, std::int64_t gespraech,
                                       const Verdichtungsanfrage& anfrage, std::string_view antwort,
                                       std::string_view modell, std::int64_t zeit,
                                       std::span<const Verlaufsregel> regeln) {
    auto revision = gedaechtnis_revision_lesen(v);
    if (!revision) return std::unexpected(revision.error());
    // Checked before the answer is parsed: after a memory change even a malformed answer gives
    // false, not an error.
    if (*revision != anfrage.revision) return false;
    auto verdichtung = core::json::from_json<Verdichtung>(antwort);
    if (!verdichtung) return kontext::ohne_art(std::string(kVerdichtungUnvollstaendig));
    // Carries the section end read before the request, not a fresh one, so the section is stored
    // against the state the model was shown.
    const Verdichtungsstand gelesen{
        .stand = anfrage.stand, .revision = anfrage.revision, .modell = modell, .zeit = zeit};
    if (auto r =
            abschnitt_speichern(v, gespraech, anfrage.nachrichten, *verdichtung, gelesen, regeln);
        !r)
        return std::unexpected(r.error());
    return true;
}

}  // namespace kelvo::kontext
