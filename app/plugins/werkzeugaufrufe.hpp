#pragma once

// Core tool calls of plugin pages: the tools a plugin may list and call by its rights, the
// question before a consequential call or a file read outside the granted folders, and the
// user's answer. A call runs through the outside callers' one road
// (`werkzeugruf::werkzeugruf_verteilen`); the file tools read only beneath granted folders.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/laufzeit/betrieb.hpp"
#include "app/plugins/pluginliste.hpp"
#include "app/plugins/sichten_plugins.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/gesperrt.hpp"
#include "core/json.hpp"
#include "core/laufzeit.hpp"

namespace kelvo::app {

inline constexpr std::int64_t kFreigabeFristMs = 300'000;
inline constexpr std::string_view kRueckfrageWeg =
    "Diese Rückfrage gilt nicht mehr — sie ist entweder beantwortet oder zu alt. Der Chat muss "
    "sie neu stellen.";

// One pending question of a plugin page: the call exactly as the page sent it.
struct OffeneWerkzeugfreigabe {
    std::string plugin;
    std::string werkzeug;
    nlohmann::json argumente;
    std::int64_t erstellt_ms = 0;
    // A file read outside every grant: a yes grants this folder (canonical) first.
    std::optional<std::filesystem::path> ordner;
};

// The pending questions by mark, and the folders each plugin was granted until the program
// ends. Never stored.
struct Werkzeugfreigaben {
    std::map<std::string, OffeneWerkzeugfreigabe, std::less<>> offen;
    std::map<std::string, std::vector<std::filesystem::path>, std::less<>> ordner;
};
using WerkzeugfreigabenGriff = std::shared_ptr<core::Gesperrt<Werkzeugfreigaben>>;

struct WerkzeugbeschreibungDto {
    std::string name;
    std::string beschreibung;
    std::string recht;
    bool folgenreich = false;
    std::string schema;  // the schema's JSON text

    static constexpr auto json_fields() {
        using T = WerkzeugbeschreibungDto;
        return json::record(
            "Werkzeugbeschreibung", json::field("name", &T::name),
            json::field("beschreibung", &T::beschreibung), json::field("recht", &T::recht),
            json::field("folgenreich", &T::folgenreich), json::field("schema", &T::schema));
    }
};

struct WerkzeugrueckfrageDto {
    std::string marke;
    std::string werkzeug;
    std::string text;
    std::optional<nlohmann::json> planningMove;

    static constexpr auto json_fields() {
        using T = WerkzeugrueckfrageDto;
        return json::record("Werkzeugrueckfrage", json::field("marke", &T::marke),
                            json::field("werkzeug", &T::werkzeug), json::field("text", &T::text),
                            json::field("planningMove", &T::planningMove, json::omit_none));
    }
};

// A tool's value: a generic value, or the JSON text a tool wrote directly (a folder's listing),
// sent as it stands.
struct Werkzeugwert {
    nlohmann::json wert;
    std::string text;  // when not empty, the value instead of `wert`
};

// `ergebnis` when the call ran (may be null itself), else `rueckfrage`.
struct WerkzeugantwortDto {
    Werkzeugwert ergebnis;
    std::optional<WerkzeugrueckfrageDto> rueckfrage;

    static constexpr auto json_fields() {
        using T = WerkzeugantwortDto;
        return json::record("Werkzeugantwort", json::field("ergebnis", &T::ergebnis),
                            json::field("rueckfrage", &T::rueckfrage));
    }
};

// What a plugin page's call needs of the running application.
struct Pluginwerkzeugumgebung {
    Betrieb& betrieb;
    core::Laufzeit& laufzeit;
    const PluginsBeimStart& beim_start;
    core::Gesperrt<Werkzeugfreigaben>& freigaben;
};

// The plugin's rights, when it may call at all: a plugin with a `ui` only as it was at start.
[[nodiscard]] AppResult<std::vector<werkzeugruf::Werkzeugrecht>> plugin_laden_und_pruefen(
    const PluginsBeimStart& beim_start, std::string_view plugin);

// One descriptor per row, in order, whatever its right.
[[nodiscard]] std::vector<WerkzeugbeschreibungDto> plugin_werkzeug_beschreibungen(
    const std::vector<const werkzeugruf::KernWerkzeug*>& zeilen);
[[nodiscard]] AppResult<std::vector<WerkzeugbeschreibungDto>> werkzeug_liste(
    const PluginsBeimStart& beim_start, std::string_view plugin);
[[nodiscard]] AppResult<std::vector<TextPaar>> werkzeug_rechte(const PluginsBeimStart& beim_start,
                                                               std::string_view plugin);

// A call: refused before anything runs when the plugin, its right or (for a question) the
// arguments do not fit; a consequential call or a file read outside the grants answers a question.
[[nodiscard]] AppResult<WerkzeugantwortDto> werkzeug_rufen(const Pluginwerkzeugumgebung& u,
                                                           std::string_view plugin,
                                                           std::string_view werkzeug,
                                                           const nlohmann::json& argumente);

// The user's answer; the question is gone afterwards whatever happens.
[[nodiscard]] AppResult<WerkzeugantwortDto> werkzeug_freigeben(const Pluginwerkzeugumgebung& u,
                                                               std::string_view marke, bool ja);

// "wz-{ms}-{n}": distinct within one millisecond too.
[[nodiscard]] std::string freigabemarke(std::int64_t jetzt_ms);

}  // namespace kelvo::app

namespace kelvo::core::json::detail {

template <>
struct Coder<kelvo::app::Werkzeugwert> {
    static void write(Writer& w, const kelvo::app::Werkzeugwert& v) {
        if (v.text.empty())
            write_any(w, v.wert);
        else
            w.raw(v.text);
    }
};

}  // namespace kelvo::core::json::detail
