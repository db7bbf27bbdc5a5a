#pragma once

// The records of the user's external connections as `anbindungen.json` holds them: the whole
// configuration, one connection, one tool, a tool's source mapping, and the three enumerations.
// Reading is strict (an unknown or repeated key, a missing required key, a wrong type or an
// unknown spelling fails the whole record; object and positional forms); writing gives three
// forms from the same field lists: the compact text, the indented file text and the generic
// object form (keys in byte order) handed to the interface.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json.hpp"

namespace kelvo::app {

enum class Art : std::uint8_t { rag, crm, internet, sonstige };
enum class Protokoll : std::uint8_t { rest, mcp };
enum class Wirkung : std::uint8_t { lesen, schreiben };

constexpr std::array<std::string_view, 4> json_names(Art) {
    return {"rag", "crm", "internet", "sonstige"};
}
constexpr std::array<std::string_view, 2> json_names(Protokoll) { return {"rest", "mcp"}; }
constexpr std::array<std::string_view, 2> json_names(Wirkung) { return {"lesen", "schreiben"}; }

// How the hits of a tool's result become its sources: JSON Pointers.
struct Quellen {
    std::string liste{};
    std::string text{};
    std::string titel{};
    std::string url{};
    std::string kennung{};
    std::string stelle{};
    std::string aktualisiert{};

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("Quellen", j::field("liste", &Quellen::liste, j::defaulted),
                         j::field("text", &Quellen::text, j::defaulted),
                         j::field("titel", &Quellen::titel, j::defaulted),
                         j::field("url", &Quellen::url, j::defaulted),
                         j::field("kennung", &Quellen::kennung, j::defaulted),
                         j::field("stelle", &Quellen::stelle, j::defaulted),
                         j::field("aktualisiert", &Quellen::aktualisiert, j::defaulted))
            .deny_unknown_keys();
    }
    friend bool operator==(const Quellen&, const Quellen&) = default;
};

// {"type":"object","properties":{},"additionalProperties":false}: admits only an empty object.
[[nodiscard]] nlohmann::json standard_eingabeschema();

// One tool of a connection. Read and written by its own coder (below): `legacyNames` is left
// out when empty, `remoteReadOnly` when absent; `rumpf` and `quellen` are null when absent.
struct Werkzeug {
    std::string kennung;
    std::vector<std::string> legacyNames;
    std::string beschreibung;
    bool aktiv = false;
    Wirkung wirkung = Wirkung::schreiben;
    nlohmann::json schema = standard_eingabeschema();
    std::string methode = "GET";
    std::string pfad;
    std::map<std::string, std::string> parameter;
    std::optional<nlohmann::json> rumpf;
    std::string ergebnisPfad;
    std::optional<Quellen> quellen;
    std::string remoteName;
    std::string remoteStand;
    std::optional<bool> remoteReadOnly;
};

// One connection.
struct Verbindung {
    std::string kennung{};
    std::string name{};
    Art art = Art::sonstige;
    Protokoll protokoll = Protokoll::rest;
    std::string basisUrl{};
    bool aktiv = false;
    bool httpErlaubt = false;
    std::string schluesselHeader{};
    bool bearer = false;
    std::vector<Werkzeug> werkzeuge{};
    std::uint64_t revision = 0;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("Verbindung", j::field("kennung", &Verbindung::kennung),
                         j::field("name", &Verbindung::name),
                         j::field("art", &Verbindung::art, j::defaulted),
                         j::field("protokoll", &Verbindung::protokoll, j::defaulted),
                         j::field("basisUrl", &Verbindung::basisUrl, j::defaulted),
                         j::field("aktiv", &Verbindung::aktiv, j::defaulted),
                         j::field("httpErlaubt", &Verbindung::httpErlaubt, j::defaulted),
                         j::field("schluesselHeader", &Verbindung::schluesselHeader, j::defaulted),
                         j::field("bearer", &Verbindung::bearer, j::defaulted),
                         j::field("werkzeuge", &Verbindung::werkzeuge, j::defaulted),
                         j::field("revision", &Verbindung::revision, j::defaulted))
            .deny_unknown_keys();
    }
};

// The whole file.
struct Konfiguration {
    std::uint32_t version = 1;
    std::vector<Verbindung> verbindungen;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("Konfiguration",
                         j::field("version", &Konfiguration::version, j::defaulted),
                         j::field("verbindungen", &Konfiguration::verbindungen, j::defaulted))
            .deny_unknown_keys();
    }
};

// The setting of the document-conversion service, kept in mitarbeiter.db.
inline constexpr std::string_view kDataloaderStandardadresse =
    "https://opendataloader.dorvani.de/v1/dataloader";
struct DataloaderEinstellungen {
    bool aktiv = false;
    std::string basisUrl = std::string(kDataloaderStandardadresse);
    bool httpErlaubt = false;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record(
                   "DataloaderEinstellungen",
                   j::field("aktiv", &DataloaderEinstellungen::aktiv, j::defaulted),
                   j::field("basisUrl", &DataloaderEinstellungen::basisUrl, j::defaulted),
                   j::field("httpErlaubt", &DataloaderEinstellungen::httpErlaubt, j::defaulted))
            .deny_unknown_keys();
    }
};

// Reading: the text of `anbindungen.json` (a failure carries the reader's own detail, which
// loading replaces by its message), or one connection from an already parsed value.
[[nodiscard]] core::json::ReadResult<Konfiguration> konfiguration_lesen(std::string_view text);
[[nodiscard]] core::json::ReadResult<Verbindung> verbindung_lesen(const nlohmann::json& wert);

// Writing. The compact forms are the texts that are hashed and compared.
[[nodiscard]] std::string kompakt(const Konfiguration& k);
[[nodiscard]] std::string kompakt(const Verbindung& v);
// The file form: two spaces per level, one member or element a line, no final line break.
[[nodiscard]] std::string dateiform(const Konfiguration& k);
// The object forms handed to the interface.
[[nodiscard]] nlohmann::json objektform(const Verbindung& v);
[[nodiscard]] nlohmann::json objektform(const std::vector<Werkzeug>& werkzeuge);

// Compact JSON text re-laid in the file form.
[[nodiscard]] std::string einruecken(std::string_view kompakter_text);

}  // namespace kelvo::app

namespace kelvo::core::json::detail {

template <>
struct Coder<app::Werkzeug> {
    static Status read(Cursor& c, app::Werkzeug& out);
    static void write(Writer& w, const app::Werkzeug& v);
};

}  // namespace kelvo::core::json::detail
