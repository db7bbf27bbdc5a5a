/*
 * Reads, stores and removes the model's access key as a sign-in record in the credential store,
 * turning errors into display text. modellschluessel_genau_lesen keeps a failed read apart from a
 * missing key, and modellschluessel_lesen folds both into none.
 */
#include "app/laufzeit/modellschluessel.hpp"

#include "app/laufzeit/modellzugang.hpp"

namespace kelvo::app {

namespace {

constexpr std::string_view kSpeicherFehlt = "Anmeldespeicher ist nicht verfügbar.";

}  // namespace

auth::Anmeldeablage modell_ablage(std::shared_ptr<platform::Schluesselbund> speicher) {
    // A null `speicher` is accepted here; reading and writing check for it and answer with
    // kSpeicherFehlt.
    return {std::string(auth::kAnmeldeDienst), std::move(speicher)};
}

std::expected<std::optional<std::string>, std::string> modellschluessel_genau_lesen(
    const auth::Anmeldeablage& ablage) {
    if (!ablage.speicher) return std::unexpected(std::string(kSpeicherFehlt));
    auto a = auth::abgelegte_anmeldung_laden(ablage, kModellSchluesselEintrag);
    if (!a) return std::unexpected(a.error().text());
    if (!*a || (*a)->refresh_token.empty()) return std::nullopt;
    return std::move((*a)->refresh_token);
}

std::optional<std::string> modellschluessel_lesen(const auth::Anmeldeablage& ablage) {
    auto s = modellschluessel_genau_lesen(ablage);
    return s ? std::move(*s) : std::nullopt;
}

std::expected<void, std::string> modellschluessel_schreiben(
    const auth::Anmeldeablage& ablage, const std::optional<std::string>& schluessel) {
    if (!ablage.speicher) return std::unexpected(std::string(kSpeicherFehlt));
    // Only none removes the entry. An empty string takes the storing branch, and a record with an
    // empty secret reads back as no key.
    auto r = schluessel
                 ? auth::anmeldung_ablegen(ablage, {.name = std::string(kModellSchluesselEintrag),
                                                    .access_token = {},
                                                    .refresh_token = *schluessel,
                                                    .ablauf_ms = 0})
                 : auth::abgelegte_anmeldung_entfernen(ablage, kModellSchluesselEintrag);
    if (!r) return std::unexpected(r.error().text());
    return {};
}

}  // namespace kelvo::app
