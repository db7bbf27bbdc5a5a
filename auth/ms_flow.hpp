#pragma once

// The Microsoft sign-in: authorization, token and consent addresses, the
// browser sign-in over a loopback redirect, redeeming the code, the token
// request that renewals share, and the administrator consent.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "auth/anmeldefehler.hpp"
#include "auth/formular.hpp"
#include "auth/loopback.hpp"
#include "auth/ms_konfiguration.hpp"
#include "auth/pkce.hpp"
#include "auth/speicher.hpp"
#include "platform/netz/http_client.hpp"

namespace kelvo::auth {

// A prepared browser sign-in. Dropping it closes the listener.
struct MsAnmeldeVorbereitung {
    PkcePaar pkce;
    std::string state;
    std::string adresse;  // the authorization address to open
    Lauscher listener;
};

// A prepared administrator consent.
struct MsFreigabeVorbereitung {
    std::string state;
    std::string adresse;
    Lauscher listener;
};

[[nodiscard]] std::string microsoft_autorisierungs_url(const MsEinstellungen& e,
                                                       const PkcePaar& pkce,
                                                       std::string_view redirect_uri,
                                                       std::string_view state,
                                                       std::optional<std::string_view> hinweis);
[[nodiscard]] std::string microsoft_token_url(const MsEinstellungen& e);
[[nodiscard]] std::string microsoft_freigabe_url(const MsEinstellungen& e, std::string_view mandant,
                                                 std::string_view redirect_uri,
                                                 std::string_view state);

// The trimmed address when it can be sent as `login_hint`.
[[nodiscard]] std::optional<std::string> login_hint_pruefen(std::string_view adresse);
// The lower-case domain after the last "@", when it looks like one.
[[nodiscard]] std::optional<std::string> mandant_aus_adresse(std::string_view adresse);
// None when `client_id` is an application id, else the message to show.
[[nodiscard]] std::optional<std::string> ms_client_id_pruefen(const MsEinstellungen& e);

[[nodiscard]] std::expected<MsAnmeldeVorbereitung, Anmeldefehler> microsoft_anmeldung_vorbereiten(
    const MsEinstellungen& e, std::optional<std::string_view> hinweis);
// Blocks until the code arrives (the caller passes 300 s).
[[nodiscard]] std::expected<std::string, Anmeldefehler> microsoft_code_abwarten(
    MsAnmeldeVorbereitung& v, std::chrono::nanoseconds zeitlimit);
[[nodiscard]] std::expected<Anmeldung, Anmeldefehler> microsoft_code_einloesen(
    const MsAnmeldung& ms, const MsAnmeldeVorbereitung& v, std::string_view code);

// POSTs the pairs to the token endpoint; a 2xx answer becomes the sign-in.
[[nodiscard]] std::expected<Anmeldung, Anmeldefehler> microsoft_token_anfrage(
    const MsAnmeldung& ms, const Formularpaare& paare, const Anmeldung* vorher);
[[nodiscard]] std::expected<Anmeldung, Anmeldefehler> anmeldung_aus_token_antwort(
    std::string_view body, std::int64_t jetzt_ms, const Anmeldung* vorher);

[[nodiscard]] std::expected<MsFreigabeVorbereitung, Anmeldefehler> microsoft_freigabe_vorbereiten(
    const MsEinstellungen& e, std::string_view admin_adresse);
[[nodiscard]] std::expected<void, Anmeldefehler> microsoft_freigabe_abwarten(
    MsFreigabeVorbereitung& v, std::chrono::nanoseconds zeitlimit);

// An `Abgelehnt` whose description names AADSTS65001 or AADSTS90094.
[[nodiscard]] bool microsoft_zustimmung_fehlt(const Anmeldefehler& f);
// A consent address for the IT department, when consent is missing and the
// address yields a tenant.
[[nodiscard]] std::optional<std::string> microsoft_freigabe_link(
    const MsEinstellungen& e, const Anmeldefehler& f, std::optional<std::string_view> adresse);
// The error's text with the optional consent link (`text`, `freigabe`).
[[nodiscard]] std::pair<std::string, std::optional<std::string>> anmeldefehler_mit_freigabelink(
    const Anmeldefehler& f, const MsEinstellungen& e, std::optional<std::string_view> adresse);

}  // namespace kelvo::auth
