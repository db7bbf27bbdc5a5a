// Outside input of the connections: the text of anbindungen.json (a file anyone with access to
// the data directory may have edited), an MCP server's event stream and its JSON answers (a
// tool-list page, a tool entry). A configuration that reads must write back to a text that
// reads as the same configuration.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/anbindungen/datensaetze.hpp"
#include "app/anbindungen/mcp_client.hpp"
#include "app/anbindungen/pruefung.hpp"
#include "app/anbindungen/transport.hpp"
#include "core/json.hpp"

using namespace kelvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto k = app::konfiguration_lesen(text)) {
        const auto datei = app::dateiform(*k);
        const auto wieder = app::konfiguration_lesen(datei);
        if (!wieder || app::kompakt(*wieder) != app::kompakt(*k)) std::abort();
        for (const auto& v : k->verbindungen) (void)app::verbindung_pruefen(v);
    }
    // The same bytes as an event stream, cut at an arbitrary point into two parts.
    app::McpStromleser strom(2);
    if (strom.teil(text.substr(0, size / 2))) (void)strom.teil(text.substr(size / 2));
    if (auto w = core::json::parse(text)) {
        (void)app::mcp_werkzeuge_lesen(*w);
        if (auto t = app::mcp_werkzeug_uebernehmen(*w, "w")) (void)app::mcp_werkzeug_stand(*w);
        (void)app::zugangsschluessel_schwaerzen(*w, std::string("a"));
    }
    return 0;
}
