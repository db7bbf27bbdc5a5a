/*
 * Checks a connection record and stops at the first rule it breaks. verbindung_pruefen goes from
 * the record's own fields through base address and key header to the tools, and hands the address
 * and the tool schemas to the two other public checks, which can also be called alone. The order
 * of the checks decides which sentence the user sees when several rules are broken. One set of
 * names, shared by the tools of a call, finds duplicates.
 */
#include "app/anbindungen/pruefung.hpp"

#include <unordered_set>

#include "core/json_schema.hpp"
#include "core/utf8.hpp"
#include "platform/netz/http_client.hpp"
#include "platform/text.hpp"

namespace kelvo::app {

namespace {

using Fehler = std::unexpected<std::string>;

Fehler fehler(std::string_view text) { return std::unexpected(std::string(text)); }

// RFC 9110 token characters.
bool ist_headername(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        const bool ok = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') ||
                        (u >= 'A' && u <= 'Z') ||
                        std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

bool zeiger_oder_leer(std::string_view p) { return p.empty() || p.front() == '/'; }

bool pfad_bleibt_unten(std::string_view pfad) {
    // A percent sign is refused because an escaped slash or dot, as in a%2Fb, would slip past the
    // segment test below; ? and # would end the path, and many URL parsers read a backslash as a
    // slash.
    if (pfad.find_first_of("?#\\%") != std::string_view::npos) return false;
    if (pfad.starts_with("//") || pfad.find("://") != std::string_view::npos) return false;
    std::size_t start = 0;
    while (start <= pfad.size()) {
        // min turns npos into the end of the text, so the last segment is tested too. For a/../b
        // the segments are a and then .., which ends the check with false; an empty path has one
        // empty segment and passes.
        const auto ende = std::min(pfad.find('/', start), pfad.size());
        const auto teil = pfad.substr(start, ende - start);
        if (teil == "." || teil == "..") return false;
        start = ende + 1;
    }
    return true;
}

// Every `$ref`, at any depth, must point inside the schema.
bool nur_lokale_verweise(const nlohmann::json& w) {
    if (w.is_array()) {
        for (const auto& e : w)
            if (!nur_lokale_verweise(e)) return false;
    } else if (w.is_object()) {
        for (auto it = w.begin(); it != w.end(); ++it) {
            if (it.key() == "$ref") {
                // The type is tested first because get_ref throws if the value is not a string.
                // "#/definitions/a" passes.
                if (!it->is_string() || !it->get_ref<const std::string&>().starts_with('#'))
                    return false;
            } else if (!nur_lokale_verweise(*it)) {
                return false;
            }
        }
    }
    return true;
}

constexpr std::string_view kVerbindungUngueltig =
    "Anbindung braucht eine eindeutige Kennung (a–z, 0–9, _) und einen Namen; höchstens 128 "
    "Werkzeuge.";

}  // namespace

bool ist_kennung(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    for (const char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

std::expected<core::Url, std::string> basisadresse_pruefen(const Verbindung& v) {
    auto url = core::Url::pruefen(v.basisUrl);
    constexpr std::string_view kNurHttps =
        "Bitte HTTPS verwenden oder HTTP im eigenen Netz ausdrücklich erlauben.";
    // An address with another scheme, such as ftp, gets the HTTPS advice instead of the sentence
    // for an unreadable address.
    if (!url && url.error() == core::UrlFehler::AnderesSchema) return fehler(kNurHttps);
    if (!url) return fehler("Bitte eine vollständige HTTP(S)-Basisadresse eingeben.");
    // Query and fragment are tested for presence, not content: a bare ? or # at the end is already
    // refused.
    if (!url->benutzer().empty() || !url->passwort().empty() || url->query() || url->fragment() ||
        url->host().empty())
        return fehler("Zugangsdaten, Parameter und Fragmente gehören nicht in die Basisadresse.");
    if (url->schema() == "https") return std::move(*url);
    if (url->schema() == "http" && (v.httpErlaubt || platform::ist_loopback_host(url->host())))
        return std::move(*url);
    return fehler(kNurHttps);
}

std::expected<void, std::string> eingabeschema_pruefen(const nlohmann::json& schema) {
    // For a schema that is not an object typ stays null, and the test below stops at !typ before
    // it touches the iterators. A type given as a list fails at is_string, even if the list holds
    // just "object".
    const auto* typ = schema.is_object() ? &schema : nullptr;
    const auto t = typ ? typ->find("type") : schema.end();
    if (!typ || t == typ->end() || !t->is_string() || *t != "object" ||
        core::json::dump(schema).size() > kMaxSchemabytes)
        return fehler("Das Eingabeschema muss ein JSON-Objektschema sein (maximal 64 KB).");
    if (!nur_lokale_verweise(schema))
        return fehler(
            "Externe Schema-Verweise sind nicht erlaubt; bitte ein vollständiges lokales Schema "
            "verwenden.");
    // The compiled validator is thrown away; what counts here is whether compiling succeeds.
    if (!core::json_schema::Validator::kompilieren(schema))
        return fehler("Das JSON-Eingabeschema ist ungültig.");
    return {};
}

std::expected<void, std::string> verbindung_pruefen(const Verbindung& v) {
    // Sizes are counted in bytes, so an umlaut in the name takes two of the 120; a name of blanks
    // counts as empty.
    if (!ist_kennung(v.kennung) || core::utf8::trimmen(v.name).empty() || v.name.size() > 120 ||
        v.werkzeuge.size() > kMaxWerkzeuge)
        return fehler(kVerbindungUngueltig);
    // A switched-off connection may lack an address, but one that is filled in has to be valid
    // even then.
    if (v.aktiv || !v.basisUrl.empty()) {
        if (auto a = basisadresse_pruefen(v); !a) return std::unexpected(std::move(a.error()));
    }
    if (!v.schluesselHeader.empty()) {
        const auto name = platform::klein_ascii(v.schluesselHeader);
        if (!ist_headername(name) || !(name == "authorization" || name == "api-key" ||
                                       name == "x-api-key" || name.starts_with("x-")))
            return fehler(
                "Als Schlüsselheader ist Authorization, API-Key oder ein X-Header zulässig.");
        // These two would pass the x- rule above, hence the separate refusal.
        if (name == "x-forwarded-for" || name == "x-forwarded-host")
            return fehler("Dieser Header ist kein Schlüsselheader.");
    }
    // The views point into v, which outlives the set. Current and earlier identifiers share it, so
    // an earlier name may repeat neither another tool's identifier nor the tool's own.
    std::unordered_set<std::string_view> namen;
    for (const auto& w : v.werkzeuge) {
        if (v.art == Art::internet) {
            if (w.wirkung != Wirkung::lesen || !w.quellen)
                return fehler(
                    "Internetsuche benötigt lesende Werkzeuge mit einer Quellenzuordnung für "
                    "Titel, URL und Text.");
            if (w.quellen->url.empty())
                return fehler("Internetsuche benötigt einen URL-Pointer für die Suchtreffer.");
        }
        if (!ist_kennung(w.kennung) || !namen.insert(w.kennung).second ||
            core::utf8::trimmen(w.beschreibung).empty() || w.beschreibung.size() > 4000)
            return fehler("Werkzeuge brauchen eindeutige Kennungen und eine Beschreibung.");
        if (auto s = eingabeschema_pruefen(w.schema); !s) return s;
        if (w.legacyNames.size() > 32)
            return fehler("Frühere Werkzeugkennungen müssen eindeutig und gültig sein.");
        for (const auto& alt : w.legacyNames)
            if (!ist_kennung(alt) || !namen.insert(alt).second)
                return fehler("Frühere Werkzeugkennungen müssen eindeutig und gültig sein.");
        if (!zeiger_oder_leer(w.ergebnisPfad))
            return fehler("Ergebnis-Pfade sind JSON-Pointer, z. B. /data.");
        if (w.quellen) {
            const auto& q = *w.quellen;
            if (q.text.empty() || !zeiger_oder_leer(q.liste) || !zeiger_oder_leer(q.text) ||
                !zeiger_oder_leer(q.titel) || !zeiger_oder_leer(q.url) ||
                !zeiger_oder_leer(q.kennung) || !zeiger_oder_leer(q.stelle) ||
                !zeiger_oder_leer(q.aktualisiert))
                return fehler(
                    "Quellen brauchen einen Text-Pointer; alle Pfade müssen JSON-Pointer sein.");
        }
        // For MCP the remote name counts, and continue skips the HTTP rules below. The
        // 64-character remoteStand is required once the tool is active.
        if (v.protokoll == Protokoll::mcp) {
            if (w.remoteName.empty() || w.remoteName.size() > 128 ||
                (w.aktiv && w.remoteStand.size() != 64))
                return fehler("Ein MCP-Werkzeug braucht seinen ursprünglichen Werkzeugnamen.");
            continue;
        }
        // Methods are compared exactly, so "get" fails. DELETE has to be declared as writing,
        // while POST may belong to a reading tool.
        const auto& m = w.methode;
        if (!(m == "GET" || m == "POST" || m == "PUT" || m == "PATCH" || m == "DELETE") ||
            (m == "DELETE" && w.wirkung != Wirkung::schreiben))
            return fehler("HTTP-Methode oder Wirkung des Werkzeugs ist ungültig.");
        if (!pfad_bleibt_unten(w.pfad))
            return fehler(
                "Werkzeugpfade bleiben unter der Basisadresse, ohne URL-Parameter oder "
                "Pfadausbrüche.");
        // Presence is tested, so even an empty JSON object counts as a body.
        if (m == "GET" && w.rumpf)
            return fehler("GET-Werkzeuge verwenden Parameter statt eines Anfragekörpers.");
    }
    return {};
}

}  // namespace kelvo::app
