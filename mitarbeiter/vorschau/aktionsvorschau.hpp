#pragma once

// The preview of a planned co-worker call with effects, in two stages:
// preparation writes it into the call's own arguments before the action is
// stored (`_kelvoOperationPreview`, `_kelvoMailPreview`), so that what the user
// approves is what was computed then; display adds `preview`, `references` and
// `referenceErrors` to every listed action of the chat state and the overview.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/sichten_konto.hpp"
#include "app/laufzeit/sichten_ordner.hpp"
#include "core/json.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kVorgangsschluessel = "_kelvoOperationPreview";
inline constexpr std::string_view kMailvorschauschluessel = "_kelvoMailPreview";

// The account a call names; a value of another kind reads as missing.
struct Postfachbezug {
    std::optional<std::string> konto;
    static constexpr auto json_fields() {
        return core::json::record("Postfachbezug",
                                  core::json::field("konto", &Postfachbezug::konto))
            .lenient();
    }
};

// One fact of an operation: a German label and any JSON value.
struct Vorschauzeile {
    std::string label;
    nlohmann::json value;
};

// An operation preview; `zusatz` holds a builder's own keys beside the five.
struct Vorgangsvorschau {
    std::string account;
    std::string summary;
    std::vector<Vorschauzeile> rows;
    nlohmann::json zusatz = nlohmann::json::object();

    [[nodiscard]] nlohmann::json als_json() const;
};

// The preview of one of the four mail message tools.
struct Mailvorschau {
    std::string account;
    std::optional<std::string> subject;
    std::optional<std::string> sender;
    std::optional<std::string> senderName;
    std::optional<std::int64_t> receivedAt;
    std::optional<std::string> sourceFolder;
    std::optional<std::string> targetFolder;
    bool resolved = false;

    [[nodiscard]] nlohmann::json als_json() const;
};

// A builder's answer: none when the tool is not its own, else a refusal text
// or the preview.
using Vorschauausgang = std::optional<std::expected<Vorgangsvorschau, std::string>>;

[[nodiscard]] inline Vorschauausgang vorschau_abweisen(std::string text) {
    return std::expected<Vorgangsvorschau, std::string>(std::unexpected(std::move(text)));
}

// Whether attachment saving is prepared or an action is being listed.
enum class Vorschaumodus { Vorbereitung, Anzeige };

[[nodiscard]] bool ist_mailnachrichtwerkzeug(std::string_view werkzeug);

// The account's folders in their JSON form, for the path texts.
[[nodiscard]] nlohmann::json ordnerliste_als_json(const std::vector<app::OrdnerDto>& ordner);
// The account's folder list as JSON; the failure is the application error's text.
[[nodiscard]] std::expected<nlohmann::json, std::string> ordnerliste_laden(store::Store& speicher,
                                                                           std::string_view konto);
// The first folder object of the list with that id.
[[nodiscard]] const nlohmann::json* ordner_nach_id_finden(const nlohmann::json& ordner,
                                                          std::string_view id);

// The names from the top folder down to `id`, joined by " / "; none for an
// empty id, a folder the account lacks, a nameless folder or a parent loop.
[[nodiscard]] std::optional<std::string> ordnerpfad_text(const nlohmann::json& ordner,
                                                         std::string_view konto,
                                                         std::string_view id);

// `mail` is the mail's JSON view when one was found.
[[nodiscard]] Mailvorschau mailvorschau_bauen(std::string_view werkzeug,
                                              const nlohmann::json& argumente,
                                              const nlohmann::json* mail,
                                              const nlohmann::json& ordner);

// Checks the call against the main store and writes its preview marker; a
// refusal text goes back to the model.
[[nodiscard]] std::expected<void, std::string> aktion_vorschau_vorbereiten(
    store::Store& speicher, std::string_view werkzeug, nlohmann::json& argumente);

// Adds the display keys to every action of the list, reading tarvex.db under
// the runtime's reader (a reader that cannot be had leaves the stored keys);
// never fails.
void aktion_vorschau_bauen(app::Betrieb& b, nlohmann::json& aktionen);
// The same under a reader taken already (none: no store to read).
void aktion_vorschau_bauen(store::Store* speicher, nlohmann::json& aktionen);
// What the previews read, as a key: the store's connection and every attached file's commits
// by other connections (PRAGMA data_version); none when it cannot be read.
[[nodiscard]] std::optional<std::string> vorschaustand(store::Store& speicher);

}  // namespace kelvo::mitarbeiter
