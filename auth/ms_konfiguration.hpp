#pragma once

// The Microsoft sign-in settings (application id, permissions, tenant, the
// consent target) and the shared context of the Microsoft sign-in: settings,
// HTTP client and credential store. The shell reads them from the environment
// once at start; everything here only reads them.

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/netz/http_client.hpp"
#include "platform/schluesselbund.hpp"

namespace kelvo::auth {

// The Microsoft identity platform. A constant on purpose: stored refresh
// tokens go to this host, so nothing from outside may move it.
inline constexpr std::string_view kMsAnmeldeBasis = "https://login.microsoftonline.com";
// The Microsoft Graph v1.0 service root, without a trailing slash; the access
// tokens go there, so it is a constant for the same reason.
inline constexpr std::string_view kGraphWurzel = "https://graph.microsoft.com/v1.0";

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

// The tenant's path segment: "organizations", "common" or the named tenant.
[[nodiscard]] std::string mandant_segment(const Mandant& mandant);

struct MsEinstellungen {
    std::string client_id;
    std::vector<std::string> scopes;
    std::string freigabe_ziel = "http://localhost";
    Mandant mandant = MandantOrganisationen{};
    // Scheme and host of the identity platform; tests put a loopback server here.
    std::string anmelde_basis{kMsAnmeldeBasis};
    // The Microsoft Graph service root; tests put a loopback server here.
    std::string graph_wurzel{kGraphWurzel};
};
using MsAnmeldeKonfiguration = MsEinstellungen;

// The settings with their HTTP client and the credential store, shared
// read-only by the account connection and the token sources.
struct MsAnmeldung {
    MsEinstellungen einstellungen;
    platform::HttpKlient http;
    std::shared_ptr<platform::Schluesselbund> anmeldespeicher;
};

// The fixed permission list: offline_access, openid, profile and twelve
// Microsoft Graph permissions in their fully qualified form.
[[nodiscard]] std::vector<std::string> ms_scopes();

// The permissions joined with single spaces, as `scope` sends them.
[[nodiscard]] std::string ms_scopes_text(const MsEinstellungen& e);

// Settings with the fixed permissions and the consent target "http://localhost".
[[nodiscard]] MsEinstellungen ms_konfiguration_neu(std::string client_id, Mandant mandant);

// Whether the text, trimmed, is a GUID: five groups of 8-4-4-4-12 hex digits.
[[nodiscard]] bool guid_pruefen(std::string_view text);

}  // namespace kelvo::auth
