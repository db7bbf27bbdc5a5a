#pragma once

// The Microsoft sign-in settings, read once at start from the environment
// and kept as one shared, read-only context: client id, scopes, the address
// the administrator-consent page returns to, the tenant, an HTTP client and
// the credential store. Nothing here talks to the network.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/http_client.hpp"
#include "platform/schluesselbund.hpp"

namespace kelvo::shell {

// The product name under which the credential store keeps our entries.
inline constexpr std::string_view kAnmeldeDienst = "Fenra Kelvo";

// The build's application id at the Microsoft identity platform. No public
// client is registered for this build, so it is empty: set
// TARVEX_MS_CLIENT_ID to the id of the organisation's own registration.
inline constexpr std::string_view kMsClientIdVorgabe = "";

struct MandantOrganisationen {
    bool operator==(const MandantOrganisationen&) const = default;
};
struct MandantAllgemein {
    bool operator==(const MandantAllgemein&) const = default;
};
struct MandantBenannt {
    std::string name;
    bool operator==(const MandantBenannt&) const = default;
};
using Mandant = std::variant<MandantOrganisationen, MandantAllgemein, MandantBenannt>;

struct MsEinstellungen {
    std::string client_id;
    std::vector<std::string> scopes;
    std::string freigabe_ziel = "http://localhost";
    Mandant mandant = MandantOrganisationen{};
};

struct MsAnmeldung {
    MsEinstellungen einstellungen;
    platform::HttpKlient http;
    std::shared_ptr<platform::Schluesselbund> anmeldespeicher;
};

// The variable when it is set, valid UTF-8 and not blank (used untrimmed),
// else the default.
[[nodiscard]] std::optional<std::string> umgebung_oder_vorgabe(
    const char* name, std::optional<std::string_view> vorgabe);

// The fixed scope list of the default settings.
[[nodiscard]] std::vector<std::string> ms_scopes();

[[nodiscard]] MsEinstellungen ms_login_config();
[[nodiscard]] MsEinstellungen ms_freigabe_ziel_setzen(MsEinstellungen e, std::string_view ziel);
// Request time-out 30 s, connect time-out 10 s; a default client otherwise.
[[nodiscard]] platform::HttpKlient ms_anmeldung_http();

// The shared context of the start-up sequence.
[[nodiscard]] std::shared_ptr<const MsAnmeldung> ms_anmeldung_bauen(
    std::shared_ptr<platform::Schluesselbund> anmeldespeicher);

}  // namespace kelvo::shell
