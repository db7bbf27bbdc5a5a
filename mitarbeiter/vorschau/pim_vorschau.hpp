#pragma once

// The previews of changes to existing calendar events, contacts, tasks and
// notes (the entry as stored now, then what the call sets), of removing a
// task or note folder, and of answering a meeting request.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/laufzeit/appfehler.hpp"
#include "core/model.hpp"
#include "mitarbeiter/vorschau/aktionsvorschau.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter {

// The summary of a stored task: `title`, `details` ("Offen" or "Erledigt"), `dueMs`.
[[nodiscard]] nlohmann::json aufgabe_uebersicht(const core::Task& aufgabe);

// The summary of entry `kennung` of the account in `bereich` ("notizen",
// "kontakte", "kalender", "aufgaben") from the local store; none when it has
// no such entry.
[[nodiscard]] app::AppResult<std::optional<nlohmann::json>> eintrag_uebersicht_laden(
    store::Store& speicher, std::string_view konto, std::string_view bereich,
    std::string_view kennung);

// `kalender.einladung_beantworten`: the invitation mail, the answer and
// whether the organiser is told.
[[nodiscard]] std::expected<Vorgangsvorschau, std::string> einladungsantwort_vorschau_bauen(
    store::Store& speicher, const nlohmann::json& argumente);

// Calls of an area's tools that name an existing entry by `kennung`; a new
// entry is not its own.
[[nodiscard]] Vorschauausgang pim_vorschau_bauen(store::Store& speicher, std::string_view werkzeug,
                                                 const nlohmann::json& argumente);

}  // namespace kelvo::mitarbeiter
