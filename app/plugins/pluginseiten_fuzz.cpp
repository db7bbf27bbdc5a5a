// A request path to a plugin scheme and to the quarantine view: answered once, a page always
// with the SDK tag, never a file outside the registry.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/plugins/pluginseiten.hpp"

using namespace kelvo::app;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const PluginsBeimStart beim_start = [] {
        PluginsBeimStart r;
        r.nach_schema["plugfuzz"].dateien = {{"index.html", "<head></head>"}, {"a/b.js", "1;"}};
        return r;
    }();
    const std::string pfad(reinterpret_cast<const char*>(data), size);
    const auto a = plugin_seite_liefern(beim_start, "plugfuzz", {"plugfuzz", "GET", pfad, ""});
    if (a.status == 200 && a.inhaltstyp.starts_with("text/html") &&
        a.koerper.find(kSdkMarke) == std::string::npos)
        __builtin_trap();
    (void)relativer_pfad_zulaessig(pfad);
    (void)quarantaene_seite_liefern({"quarantaene", "GET", pfad, ""});
    return 0;
}
