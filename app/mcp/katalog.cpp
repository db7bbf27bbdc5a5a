/*
 * Turns the applied settings into the tool list an MCP client receives, and decides whether a
 * single call may run. Both entry points lock the settings first and hold that lock to the end, so
 * the switch, rights, cached list and stamp they read belong together. The finished list is kept
 * beside the rights it was built for. The stamp returned on admission can be passed back later to
 * learn whether the grant has changed since.
 */
#include "app/mcp/katalog.hpp"

#include <algorithm>
#include <vector>

#include "app/werkzeuge/anhaenge/anhaenge.hpp"
#include "app/werkzeugruf/rueckfrage.hpp"

namespace kelvo::app {

namespace {

using Json = nlohmann::json;
using werkzeugruf::KernWerkzeug;

// The cards are constant: each descriptor is read once, on first use.
template <std::size_t N>
const std::expected<Json, std::string>& beschreibung_der_karte(
    const std::array<KernWerkzeug, N>& karten, const KernWerkzeug& karte) {
    // One static exists per array length N, not per table, so the tables passed here must differ
    // in length; two of equal length would share the descriptors of whichever came first.
    static const auto alle = [&karten] {
        std::vector<std::expected<Json, std::string>> v;
        for (const auto& k : karten) v.push_back(kernwerkzeug_beschreibung(k));
        return v;
    }();
    // The index comes from the card's address, so `karte` must be an element of `karten` itself,
    // not a copy.
    return alle[static_cast<std::size_t>(&karte - karten.data())];
}

bool gewaehrt(const Konfig& k, Recht r) {
    return std::find(k.rechte.begin(), k.rechte.end(), r) != k.rechte.end();
}

}  // namespace

std::expected<Json, std::string> kernwerkzeug_beschreibung(const KernWerkzeug& zeile) {
    Json schema;
    try {
        schema = Json::parse(zeile.schema);
    } catch (const Json::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    return Json{{"name", std::string(zeile.name)},
                {"description", std::string(zeile.beschreibung)},
                {"inputSchema", std::move(schema)},
                {"annotations",
                 {{"readOnlyHint", werkzeugruf::eingebautes_werkzeug_ist_lesend(zeile)},
                  // The server's own tools destroy nothing: a saved attachment never
                  // replaces a file.
                  {"destructiveHint", zeile.folgenreich && zeile.mcp == nullptr}}}};
}

std::expected<std::shared_ptr<const Json>, std::string> mcp_tool_list(McpZustand& zustand) {
    auto e = zustand.einstellungen.sperren();
    if (!e) return std::unexpected(std::string(kMcpKernUnklar));
    auto& s = **e;
    const Konfig& k = s.config;
    // Asked before the cache, so a list built earlier is not handed out while the server is off.
    if (!k.aktiv) return std::unexpected(std::string("MCP ist ausgeschaltet."));
    // Vector equality minds order: the same rights in another order miss the cache and build the
    // list again.
    if (s.katalog && s.katalog_rechte == k.rechte) return s.katalog;
    std::vector<werkzeugruf::Werkzeugrecht> rechte;
    for (const auto r : k.rechte)
        if (ist_postfachrecht(r)) rechte.push_back(als_werkzeugrecht(r));
    Json liste = Json::array();
    for (const auto* zeile : werkzeugruf::werkzeuge_mit_rechten(rechte)) {
        const auto& d = beschreibung_der_karte(werkzeugruf::KERN_WERKZEUGE, *zeile);
        // One unreadable schema fails the whole list; the cache is written last and so stays as it
        // was.
        if (!d) return std::unexpected(d.error());
        liste.push_back(*d);
    }
    for (const auto& karte : werkzeugruf::MCP_KARTEN) {
        if (!gewaehrt(k, static_cast<Recht>(karte.recht))) continue;
        const auto& d = beschreibung_der_karte(werkzeugruf::MCP_KARTEN, karte);
        if (!d) return std::unexpected(d.error());
        liste.push_back(*d);
    }
    s.katalog = std::make_shared<const Json>(std::move(liste));
    s.katalog_rechte = k.rechte;
    return s.katalog;
}

AppResult<std::uint64_t> mcp_werkzeug_zulassen(McpZustand& zustand, std::string_view name,
                                               bool stempel_pruefen, std::uint64_t stempel) {
    auto e = zustand.einstellungen.sperren();
    if (!e) return abgewiesen(kMcpKernUnklar);
    const auto& s = **e;
    if (!s.config.aktiv || (stempel_pruefen && stempel != s.stempel))
        return abgewiesen(kMcpFreigabeAufgehoben);
    if (const auto* eigen = werkzeugruf::mcp_karte_finden(name)) {
        if (gewaehrt(s.config, static_cast<Recht>(eigen->recht))) return s.stempel;
        return abgewiesen("Das erforderliche MCP-Mailrecht fehlt.");
    }
    std::vector<werkzeugruf::Werkzeugrecht> rechte;
    // All rights go in here, mailbox or not. With dateien_lesen (12) granted, a tool needing it
    // passes this check and is turned away below, where the range is 2 to 11.
    for (const auto r : s.config.rechte) rechte.push_back(als_werkzeugrecht(r));
    auto zeile = werkzeugruf::werkzeug_recht_pruefen(name, rechte);
    if (!zeile) return abgewiesen(werkzeugruf::werkzeug_recht_fehler_text(zeile.error()));
    if (ist_postfachrecht(static_cast<Recht>((*zeile)->recht))) return s.stempel;
    return abgewiesen("Dieses Werkzeug wird nicht über MCP angeboten.");
}

}  // namespace kelvo::app
