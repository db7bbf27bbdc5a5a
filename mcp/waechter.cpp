#include "mcp/waechter.hpp"

#include "platform/netz/http_client.hpp"
#include "platform/zufall.hpp"

namespace kelvo::mcp {

std::string kopftext(const platform::Anfragekopf& kopf, std::string_view name) {
    for (const auto& [n, wert] : kopf.kopf) {
        if (n == name) return platform::kopfwert_als_text(wert).value_or("");
    }
    return {};
}

std::uint16_t mcp_http_guard(const McpServerState& zustand, const platform::Anfragekopf& kopf) {
    if (!zustand.offen.load()) return 503;
    if (kopf.anzahl("origin") > 0) return 403;
    if (kopf.anzahl("host") != 1) return 403;
    if (kopf.anzahl("authorization") != 1) return 401;
    if (kopftext(kopf, "host") != zustand.adresstext) return 403;
    // Formed anew for every request; compared in a time that depends only
    // on the two lengths.
    const std::string erwartet = "Bearer " + zustand.zugriffsschluessel;
    if (!platform::gleich_konstant(kopftext(kopf, "authorization"), erwartet)) return 401;
    return 0;
}

}  // namespace kelvo::mcp
