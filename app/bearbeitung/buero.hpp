#pragma once

// The co-worker's office state (its requests to editor windows and the
// exports those windows uploaded) under one lock, and the hand-over that
// checks an upload against the running request before it is kept. The
// office tools queue and complete the requests; here only the uploads land.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/gesperrt.hpp"

namespace kelvo::app {

inline constexpr std::uint64_t kBueroExportHoechstBytes = 26'214'400;   // 25 MiB
inline constexpr std::uint64_t kBueroExporteHoechstBytes = 67'108'864;  // 64 MiB

struct Bueroexport {
    std::string format;
    std::string bytes;
};

struct Buerozustand {
    std::uint64_t zaehler = 0;  // the last request id handed out
    // By session key: the editor windows' registrations.
    std::map<std::string, nlohmann::json> sitzungen;
    // By request id: at least `session`, `status`, `tool`, `arguments`, `name`.
    std::map<std::uint64_t, nlohmann::json> anfragen;
    std::map<std::uint64_t, Bueroexport> exporte;
    // By transfer id ("office-chart-<n>"): charts copied for a later paste.
    std::map<std::string, nlohmann::json> diagrammkopien;
};
using Bueroablage = core::Gesperrt<Buerozustand>;

// What the upload of a request is for, by the request's tool: the tools are known above this
// library, so the caller answers it.
enum class Bueroupload : std::uint8_t {
    Keiner,
    Speichern,  // the document in its own format, named as it is
    Export,     // the format the request's arguments ask for
};
using Bueroanfrageart = Bueroupload (*)(std::string_view werkzeug);

// Keeps the upload for the request, or the German refusal; a refusal changes nothing.
[[nodiscard]] std::optional<std::string> office_export_uebernehmen(
    Bueroablage& buero, Bueroanfrageart art, std::string_view schluessel, std::uint64_t auftrag,
    std::string_view format, std::string bytes);

}  // namespace kelvo::app
