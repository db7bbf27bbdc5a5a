/*
 * Turns loaded packages into what the commands show, and compares them with what was recorded at
 * start. The list and editor builders work on results handed to them, while the check and supply
 * functions load the package anew by its id. A package changed on disk since start is still
 * listed, but pages and origin are held back, because what is served comes from the start
 * registry. Failures travel as display texts, either in the variant or as the unexpected value.
 */
#include "app/plugins/pluginliste.hpp"

#include <fmt/format.h>

#include <system_error>

#include "app/plugins/holen.hpp"

namespace kelvo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEditorKennung = "euro-office";
constexpr std::string_view kEditorSchema = "editor";

// The overload with an error code does not throw on a file system error; an unreadable or missing
// path simply counts as no file.
bool ist_datei(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

}  // namespace

// The map is ordered by scheme, so finding an id takes a walk through all entries. The pointer
// leads into `beim_start` and holds only while that entry stays in the map.
const Seitenplugin* seitenplugin_von(const PluginsBeimStart& beim_start, std::string_view kennung) {
    for (const auto& [schema, eintrag] : beim_start.nach_schema)
        if (eintrag.manifest.kennung == kennung) return &eintrag;
    return nullptr;
}

bool manifestdateien_wie_beim_start(const PluginsBeimStart& beim_start,
                                    const Seitenplugin& eintrag) {
    // Without a recorded identity there is nothing to compare, and `wachgruppe` still has its
    // default 0, which may be another entry's group. This test must therefore come before the
    // watch is asked.
    if (!eintrag.kennung) return false;
    const auto pruefen = [&] { return manifestkennung_gilt(*eintrag.kennung); };
    return beim_start.wache ? beim_start.wache->unveraendert(eintrag.wachgruppe, pruefen)
                            : pruefen();
}

bool manifest_unveraendert(const PluginsBeimStart& beim_start, const Manifest& m) {
    const auto it = beim_start.nach_schema.find(m.schema);
    return it != beim_start.nach_schema.end() && it->second.manifest == m;
}

Editorpaket editor_plugin_pruefen() {
    auto p = plugin_laden(kEditorKennung);
    if (!p) return appfehler_text(p.error());
    if (p->manifest.schema != kEditorSchema)
        return fmt::format(
            "„{}“ will das Protokoll „{}“, Fenra Kelvo meldet aber „{}“ an — ein Schema ist ein "
            "Ursprung "
            "und steht beim Start fest. Dieses Paket passt nicht zu dieser Fassung.",
            p->manifest.name, p->manifest.schema, kEditorSchema);
    // The plugin is moved out of the expected value into the variant; without the move the whole
    // package description would be copied.
    return std::move(*p);
}

std::vector<PluginDto> plugin_eintraege_bauen(const std::vector<PluginLadung>& liste,
                                              const Editorpaket& editor,
                                              const PluginsBeimStart& beim_start,
                                              const platform::Fensterhost& host) {
    const auto* editor_plugin = std::get_if<InstalliertesPlugin>(&editor);
    std::vector<PluginDto> eintraege;
    eintraege.reserve(liste.size());
    for (const auto& element : liste) {
        PluginDto e;
        // A package that could not be loaded still gets its entry, with just a name and the
        // complaint, so the result keeps one entry per element.
        if (const auto* klage = std::get_if<std::string>(&element)) {
            e.name = "Unbrauchbares Paket";
            e.klage = *klage;
            eintraege.push_back(std::move(e));
            continue;
        }
        const auto& p = std::get<InstalliertesPlugin>(element);
        const auto& m = p.manifest;
        const bool unveraendert = manifest_unveraendert(beim_start, m);
        // Page entries are passed on only if the manifest equals the one recorded at start.
        if (unveraendert && m.ui) e.ui = m.ui;
        e.kennung = m.kennung;
        e.name = m.name;
        e.fassung = m.fassung;
        e.lizenz = m.lizenz;
        e.quelltext = m.quelltext;
        e.endungen = m.endungen;
        e.ordner = p.ordner.string();
        // The editor is matched by id and version instead of the registry. If start-up loaded 1.0
        // and 1.1 now lies on disk, this half is false.
        e.laeuft = unveraendert || (editor_plugin && editor_plugin->manifest.kennung == m.kennung &&
                                    editor_plugin->manifest.fassung == m.fassung);
        for (const char* datei : {"LIZENZ.txt", "LIZENZEN.md"})
            if (ist_datei(p.ordner / datei)) e.lizenzdateien.emplace_back(datei);
        e.nachschub = m.nachschub;
        // A plugin without pages gets its origin regardless; one with pages loses it as soon as
        // its manifest differs from the start's.
        if (!m.ui || unveraendert) e.ursprung = plugin_ursprung(m.schema, host);
        e.rechte = rechte_mit_beschreibung(plugin_rechte(m));
        eintraege.push_back(std::move(e));
    }
    return eintraege;
}

PluginEditorDto plugin_editor(const Editorpaket& editor, const platform::Fensterhost& host) {
    PluginEditorDto d;
    // Set before the complaint is looked at, so the origin is filled in even when the editor is
    // not there.
    d.ursprung = plugin_ursprung(kEditorSchema, host);
    if (const auto* klage = std::get_if<std::string>(&editor)) {
        d.klage = *klage;
        return d;
    }
    const auto& m = std::get<InstalliertesPlugin>(editor).manifest;
    d.da = true;
    d.name = m.name;
    d.fassung = m.fassung;
    d.lizenz = m.lizenz;
    d.quelltext = m.quelltext;
    d.einstieg = d.ursprung + "/" + m.einstieg;
    d.endungen = m.endungen;
    // Only the file endings go out; the template paths inside the package stay here.
    for (const auto& [endung, pfad] : m.vorlagen) d.vorlagen.push_back(endung);
    d.kann = m.kann;
    return d;
}

std::expected<std::string, std::string> plugin_pruefen_ausfuehren(std::string_view kennung) {
    auto p = plugin_laden(kennung);
    if (!p) return std::unexpected(appfehler_text(p.error()));
    auto zahl = paket_pruefen(p->ordner, p->manifest);
    if (!zahl) return std::unexpected(appfehler_text(zahl.error()));
    return fmt::format("„{}“ {}: {} Dateien geprüft, keine Abweichung.", p->manifest.name,
                       p->manifest.fassung, *zahl);
}

std::expected<PluginNachschubDto, std::string> plugin_nachschub_ausfuehren(
    std::string_view kennung) {
    auto p = plugin_laden(kennung);
    if (!p) return std::unexpected(appfehler_text(p.error()));
    const auto& m = p->manifest;
    // Three outcomes that are no error: no supply address gives an empty answer without asking, an
    // address with nothing to offer gives false with the installed version, and an offer gives
    // true with its version, package and notes.
    if (m.nachschub.empty()) return PluginNachschubDto{};
    auto angebot = nachschub_erfragen(m.nachschub, m.kennung, m.fassung);
    if (!angebot) return std::unexpected(appfehler_text(angebot.error()));
    if (!*angebot) return PluginNachschubDto{false, m.fassung, "", ""};
    return PluginNachschubDto{true, (*angebot)->fassung, (*angebot)->paket, (*angebot)->hinweise};
}

}  // namespace kelvo::app
