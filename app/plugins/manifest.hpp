#pragma once

// A plugin package's manifest `plugin.json`: the record, how it is read, the
// check every manifest passes before it is installed or loaded, the two field
// rules other steps reuse with their own labels, and the supply answer
// `Nachschub`. Pure functions on values: nothing here touches a file.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/plugins/sichten_plugins.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/json.hpp"

namespace kelvo::app {

enum class PluginArt : std::uint8_t { editor, modell };
constexpr std::array<std::string_view, 2> json_names(PluginArt) { return {"editor", "modell"}; }

// The plugin contract this version speaks.
inline constexpr std::uint32_t kPluginVertrag = 2;

// Allowed characters of the text rule.
inline constexpr std::string_view kKennungZeichen = "abcdefghijklmnopqrstuvwxyz0123456789-";
inline constexpr std::string_view kFassungZeichen =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.+-_";

struct Modellangaben {
    std::string zweck;
    std::string gewichte;
    std::string wortschatz;
    std::string aufbau;
    std::string sprache;

    friend bool operator==(const Modellangaben&, const Modellangaben&) = default;
    static constexpr auto json_fields() {
        using T = Modellangaben;
        return json::record(
            "Modellangaben", json::field("zweck", &T::zweck), json::field("gewichte", &T::gewichte),
            json::field("wortschatz", &T::wortschatz), json::field("aufbau", &T::aufbau),
            json::field("sprache", &T::sprache, json::defaulted));
    }
};

struct Manifest {
    std::string kennung;
    std::string name;
    std::string fassung;
    PluginArt art = PluginArt::editor;
    std::string schema;
    std::string einstieg;
    std::optional<Modellangaben> modell;
    std::vector<std::string> rechte;
    std::optional<PluginUi> ui;
    std::vector<std::string> endungen;
    std::map<std::string, std::string> vorlagen;
    std::vector<std::string> kann;
    std::uint32_t vertrag = 0;
    std::string lizenz;
    std::string quelltext;
    std::string pruefsumme;
    std::string gebaut;
    std::string nachschub;

    friend bool operator==(const Manifest&, const Manifest&) = default;
    static constexpr auto json_fields() {
        using T = Manifest;
        const auto d = json::defaulted;
        return json::record(
            "Manifest", json::field("kennung", &T::kennung), json::field("name", &T::name),
            json::field("fassung", &T::fassung), json::field("art", &T::art, d),
            json::field("schema", &T::schema, d), json::field("einstieg", &T::einstieg, d),
            json::field("modell", &T::modell), json::field("rechte", &T::rechte, d),
            json::field("ui", &T::ui), json::field("endungen", &T::endungen, d),
            json::field("vorlagen", &T::vorlagen, d), json::field("kann", &T::kann, d),
            json::field("vertrag", &T::vertrag), json::field("lizenz", &T::lizenz, d),
            json::field("quelltext", &T::quelltext, d),
            json::field("pruefsumme", &T::pruefsumme, d), json::field("gebaut", &T::gebaut, d),
            json::field("nachschub", &T::nachschub, d));
    }
};

// The answer of a supply address.
struct Nachschub {
    std::string kennung;
    std::string fassung;
    std::string paket;
    std::string hinweise;

    friend bool operator==(const Nachschub&, const Nachschub&) = default;
    static constexpr auto json_fields() {
        using T = Nachschub;
        return json::record("Nachschub", json::field("kennung", &T::kennung),
                            json::field("fassung", &T::fassung), json::field("paket", &T::paket),
                            json::field("hinweise", &T::hinweise, json::defaulted));
    }
};

// Reads one JSON object from the whole text; the failure is the reader's message.
[[nodiscard]] std::expected<Manifest, std::string> manifest_lesen(std::string_view text);
[[nodiscard]] std::expected<Nachschub, std::string> nachschub_lesen(std::string_view text);

// 1 to `hoechstens` bytes, each among `erlaubt`; `feld` names the field in the texts.
[[nodiscard]] AppResult<void> textfeld_pruefen(std::string_view wert, std::string_view erlaubt,
                                               std::size_t hoechstens, std::string_view feld);
// A relative path inside a package: "/" as separator, plain names, at most 200 bytes.
[[nodiscard]] AppResult<void> paketpfad_pruefen(std::string_view wert, std::string_view feld);

// The order of two versions: negative when `a` is the older. Parts between dots compare as
// numbers where both are digits, else as text; a part after "-" marks a pre-release, older than
// the version without it; anything after "+" is no part of the order.
[[nodiscard]] int fassungen_vergleichen(std::string_view a, std::string_view b);

// The check of every manifest before any other use; the first failing rule.
[[nodiscard]] AppResult<void> pruefen(const Manifest& m);

// The rights a manifest asks for, in its order; names that are no right are skipped.
[[nodiscard]] std::vector<werkzeugruf::Werkzeugrecht> plugin_rechte(const Manifest& m);
// Each right with its description, as the plugin list shows them.
[[nodiscard]] std::vector<TextPaar> rechte_mit_beschreibung(
    std::span<const werkzeugruf::Werkzeugrecht> rechte);

}  // namespace kelvo::app
