#pragma once

// The co-worker's side of the connections: the catalogue entries of every switched-on tool of a
// switched-on connection, the one lookup by qualified name (former names included), the
// co-worker's call, the state of the connection behind a memory's reference, and the status of
// every connection for the model's context. All but the call and the reference state are pure
// functions of a loaded configuration; none contacts a connection.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/anbindungen/datensaetze.hpp"
#include "app/anbindungen/transport.hpp"
#include "core/json.hpp"
#include "platform/schluesselbund.hpp"

namespace kelvo::app {

inline constexpr std::string_view kNichtEingerichtet =
    "Diese Unternehmensfunktion ist nicht eingerichtet oder wurde deaktiviert.";

// A memory's reference to one field of one object in an external system: which reading tool
// of which connection to call with which arguments, where the answer names the object, its
// tenant and account, and which value the memory asserts. Read strictly: all fifteen members,
// no other; stored as the compact text of `fachreferenz_als_json`.
struct Fachreferenz {
    std::string anbindung{};  // the connection's `kennung`
    std::string werkzeug{};   // the tool's `kennung` (or a former one)
    std::string mandant{};
    std::string konto{};
    std::string objekttyp{};
    std::string kennung{};
    nlohmann::json argumente{};
    std::string kennungArgument{};  // JSON Pointers into `argumente`
    std::string mandantArgument{};
    std::string kontoArgument{};
    std::string kennungPfad{};  // JSON Pointers into the tool's answer
    std::string mandantPfad{};
    std::string kontoPfad{};
    std::string wertPfad{};
    nlohmann::json erwarteterWert{};

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("Fachreferenz", j::field("anbindung", &Fachreferenz::anbindung),
                         j::field("werkzeug", &Fachreferenz::werkzeug),
                         j::field("mandant", &Fachreferenz::mandant),
                         j::field("konto", &Fachreferenz::konto),
                         j::field("objekttyp", &Fachreferenz::objekttyp),
                         j::field("kennung", &Fachreferenz::kennung),
                         j::field("argumente", &Fachreferenz::argumente),
                         j::field("kennungArgument", &Fachreferenz::kennungArgument),
                         j::field("mandantArgument", &Fachreferenz::mandantArgument),
                         j::field("kontoArgument", &Fachreferenz::kontoArgument),
                         j::field("kennungPfad", &Fachreferenz::kennungPfad),
                         j::field("mandantPfad", &Fachreferenz::mandantPfad),
                         j::field("kontoPfad", &Fachreferenz::kontoPfad),
                         j::field("wertPfad", &Fachreferenz::wertPfad),
                         j::field("erwarteterWert", &Fachreferenz::erwarteterWert))
            .objects_only()
            .deny_unknown_keys();
    }
    friend bool operator==(const Fachreferenz&, const Fachreferenz&) = default;
};

// The stored form: one JSON value, then only blanks, tabs and line ends.
[[nodiscard]] std::expected<Fachreferenz, std::string> fachreferenz_aus_text(std::string_view text);
// All fifteen members, none left out; its compact text is the stored form.
[[nodiscard]] nlohmann::json fachreferenz_als_json(const Fachreferenz& referenz);

struct Anbindungstreffer {
    const Verbindung* verbindung = nullptr;
    const Werkzeug* werkzeug = nullptr;
};

[[nodiscard]] std::string_view anbindung_art_text(Art art);

// Catalogue entries {"beschreibung","name","schema"}.
[[nodiscard]] std::vector<nlohmann::json> anbindung_werkzeugdefinitionen(const Verbindung& v);
[[nodiscard]] std::vector<nlohmann::json> anbindungen_werkzeugdefinitionen_sammeln(
    const Konfiguration& k);
[[nodiscard]] std::expected<Anbindungstreffer, std::string> anbindung_werkzeug_finden(
    const Konfiguration& k, std::string_view name);

// The co-worker's call: loads the configuration afresh, finds the tool, reads its key when the
// connection names a key header and calls it with the stamped arguments.
[[nodiscard]] std::expected<nlohmann::json, std::string> anbindung_aufruf_ausfuehren(
    platform::Schluesselbund& bund, const std::filesystem::path& datenordner, std::string_view name,
    const nlohmann::json& argumente, const Transportgrenzen& grenzen = {});
[[nodiscard]] std::expected<std::string, std::string> referenz_anbindungsstand(
    const std::filesystem::path& datenordner, const Fachreferenz& referenz);

// Status for the model ("connectionAvailability") and for `anbindungen.liste`.
[[nodiscard]] std::vector<std::string> anbindung_aktive_werkzeugnamen(const Verbindung& v);
[[nodiscard]] nlohmann::json anbindung_werkzeugstatus(const Verbindung& v, const Werkzeug& w);
[[nodiscard]] nlohmann::json anbindung_stand_eintrag(const Verbindung& v);
[[nodiscard]] nlohmann::json anbindungen_stand_kontext(const Konfiguration& k);
[[nodiscard]] nlohmann::json anbindungen_stand_mit_werkzeugen(const Konfiguration& k);

}  // namespace kelvo::app
