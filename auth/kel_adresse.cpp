/*
 * Turns what the user typed into a canonical origin and builds the HTTP client and the access-key
 * link on it. kel_server_schluesselzugang_bauen runs the chain: address check, key check, client
 * for the checked address; the first failure ends it with a message ready to show. The client
 * builder expects the text that kel_server_adresse_pruefen returned, since it reads the https rule
 * from that text's lower-case prefix.
 */
#include "auth/kel_adresse.hpp"

#include <algorithm>
#include <cctype>

#include "core/url.hpp"
#include "core/utf8.hpp"
#include "platform/text.hpp"

namespace kelvo::auth {
namespace {

constexpr std::string_view kBeispiel =
    "Bitte die Adresse des Kel-Servers eingeben, etwa https://kel.example.com.";
constexpr std::string_view kNurHttps =
    "Der Kel-Server muss über https:// erreichbar sein. Der Zugangsschlüssel ginge sonst "
    "unverschlüsselt über die Leitung.";

// A scheme as URLs write one: a letter, then letters, digits, "+", "-", ".".
bool ist_schema(std::string_view s) {
    // isalpha and isalnum are undefined for negative values other than EOF, so a byte of a UTF-8
    // letter is cast to unsigned char first.
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

}  // namespace

std::expected<std::string, KelServerFehler> kel_server_adresse_pruefen(std::string_view eingabe) {
    const auto getrimmt = core::utf8::trimmen(eingabe);
    const std::string text = getrimmt.find("://") != std::string_view::npos
                                 ? std::string(getrimmt)
                                 : "https://" + std::string(getrimmt);
    const auto url = core::Url::lesen(text);
    if (!url) {
        // The URL module reads http and https only; another scheme in front of an
        // address that would otherwise do is a wrong scheme, not a typo.
        const auto doppelpunkt = text.find(':');
        const auto schema = std::string_view(text).substr(0, doppelpunkt);
        if (ist_schema(schema) && !platform::gleich_ohne_ascii_gross(schema, "http") &&
            !platform::gleich_ohne_ascii_gross(schema, "https")) {
            const auto ersatz = core::Url::lesen("https" + text.substr(doppelpunkt));
            if (ersatz) return std::unexpected(KelServerFehler::vorbereitung(kNurHttps));
        }
        return std::unexpected(KelServerFehler::vorbereitung(kBeispiel));
    }
    if (url->host().empty())
        return std::unexpected(
            KelServerFehler::vorbereitung("In der Adresse des Kel-Servers fehlt der Rechnername."));
    const bool loopback = platform::ist_loopback_host(url->host());
    if (!(url->schema() == "https" || (url->schema() == "http" && loopback)))
        return std::unexpected(KelServerFehler::vorbereitung(kNurHttps));
    if (!url->benutzer().empty() || !url->passwort().empty())
        return std::unexpected(KelServerFehler::vorbereitung(
            "Die Adresse des Kel-Servers darf keine Zugangsdaten enthalten."));
    // query() and fragment() are optionals, so a bare "?" or "#" with nothing after it is refused
    // as well.
    if ((url->pfad() != "/" && !url->pfad().empty()) || url->query() || url->fragment())
        return std::unexpected(KelServerFehler::vorbereitung(
            "Bitte nur die Adresse des Kel-Servers eingeben, ohne Pfad dahinter."));
    std::string ursprung = url->schema() + "://" + url->host();
    if (url->port()) ursprung += ":" + std::to_string(*url->port());
    return ursprung;
}

std::expected<platform::HttpKlient, KelServerFehler> kel_server_http_client_bauen(
    std::string_view adresse) {
    platform::HttpOptionen o;
    o.verbindungs_zeitlimit = std::chrono::seconds(10);
    // Zero means no overall limit; a caller that needs one sets it on the request, as the metadata
    // fetch does.
    o.gesamt_zeitlimit = std::chrono::milliseconds(0);
    o.weiterleitungen_folgen = false;
    o.nur_https = adresse.starts_with("https://");
    auto k = platform::HttpKlient::neu(std::move(o));
    if (!k)
        return std::unexpected(KelServerFehler::vorbereitung(
            "Die Verbindung zum Kel-Server konnte nicht vorbereitet werden."));
    return std::move(*k);
}

bool sichtbares_token_pruefen(std::string_view text, std::size_t hoechst) {
    if (text.empty() || text.size() > hoechst) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x21 && b <= 0x7E;
    });
}

std::expected<Schluesselzugang, KelServerFehler> kel_server_schluesselzugang_bauen(
    std::string_view eingabe, std::string_view schluessel) {
    auto server = kel_server_adresse_pruefen(eingabe);
    if (!server) return std::unexpected(server.error());
    // The token check caps the key at 256 bytes but would accept a single one, so the lower bound
    // of 8 is tested here.
    if (schluessel.size() < 8 || !sichtbares_token_pruefen(schluessel, 256))
        return std::unexpected(KelServerFehler::vorbereitung(
            "Bitte den persönlichen Zugangsschlüssel vollständig und ohne Leerzeichen eingeben."));
    auto client = kel_server_http_client_bauen(*server);
    if (!client) return std::unexpected(client.error());
    return Schluesselzugang{std::move(*server), std::string(schluessel), std::move(*client)};
}

}  // namespace kelvo::auth
