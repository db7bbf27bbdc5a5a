#pragma once

// The co-worker's English-named mail tools: the fourteen that work through the account's
// provider (folders, inbox rules, the out-of-office reply, syncing, reloading a message,
// flushing the outbox) under the core lock, and the twenty-two administration tools over the
// local store. Results are JSON objects with their keys in byte order; refusals are
// `Werkzeugfehler` with a fixed German text, failures of a called operation pass unchanged.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/laufzeit/aufrufer.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/kern.hpp"
#include "app/laufzeit/sichten_abwesenheit.hpp"
#include "app/laufzeit/sichten_konto.hpp"
#include "app/laufzeit/sichten_ordner.hpp"
#include "app/werkzeuge/werkzeugkarte.hpp"
#include "app/werkzeugruf/werkzeugfehler.hpp"
#include "core/backend.hpp"
#include "store/store.hpp"

namespace kelvo::app::werkzeugruf {

inline constexpr std::string_view unbekanntes_mailwerkzeug_text = "Unbekanntes Mailwerkzeug.";

// The fourteen provider tools, by exact name through their cards; the caller holds the core
// lock.
[[nodiscard]] Werkzeugergebnis<nlohmann::json> mailwerkzeug_ausfuehren(
    Kern& kern, std::string_view name, const nlohmann::json& argumente, std::int64_t jetzt_ms);

// The twenty-two administration tools, by exact name through their cards, on the caller's
// store connection.
[[nodiscard]] Werkzeugergebnis<nlohmann::json> verwaltungswerkzeug_ausfuehren(
    Betrieb& b, const Aufrufer& aufrufer, store::Store& store, std::string_view name,
    const nlohmann::json& argumente, std::int64_t jetzt_ms);

// The bodies of the administration tools as their cards name them: over the caller's store
// (`Lokalausfuehrung`) and through the provider under the core lock (`Anbieterausfuehrung`).
Lokalform mail_list_page_eintrag;
Lokalform mail_list_outbox_eintrag;
Lokalform mail_retry_outbox_eintrag;
Lokalform mail_discard_draft_eintrag;
Lokalform mail_discard_outbox_eintrag;
Lokalform mail_get_preferences_eintrag;
Lokalform mail_set_preferences_eintrag;
Lokalform mail_list_signatures_eintrag;
Lokalform mail_save_signatures_eintrag;
Lokalform mail_set_folder_order_eintrag;
Lokalform mail_set_answer_status_eintrag;
Lokalform mail_get_sender_profile_eintrag;
Lokalform mail_set_sender_profile_eintrag;
Lokalform office_set_folder_order_eintrag;
Lokalform mail_set_favorite_order_eintrag;
Lokalform mail_set_category_color_eintrag;
Lokalform mail_set_folder_favorite_eintrag;
Lokalform office_set_calendar_color_eintrag;
Lokalform mail_list_category_colors_eintrag;
Lokalform mail_cancel_pending_change_eintrag;
Lokalform mail_delete_category_color_eintrag;
Lokalform office_list_calendar_colors_eintrag;
Anbieterform office_sync_eintrag;
Anbieterform mail_list_rules_eintrag;
Anbieterform mail_move_folder_eintrag;
Anbieterform mail_create_rule_eintrag;
Anbieterform mail_delete_rule_eintrag;
Anbieterform mail_sync_folder_eintrag;
Anbieterform mail_flush_outbox_eintrag;
Anbieterform mail_empty_folder_eintrag;
Anbieterform mail_rename_folder_eintrag;
Anbieterform mail_delete_folder_eintrag;
Anbieterform mail_get_auto_reply_eintrag;
Anbieterform mail_set_auto_reply_eintrag;
Anbieterform mail_refresh_folders_eintrag;
Anbieterform mail_refresh_message_eintrag;

// For `mail.list_page` only: the German key `ordner` becomes `folder`; both present and
// different is refused. Also run by job processing before the schema check.
[[nodiscard]] Werkzeugergebnis<void> list_page_ordner_normalisieren(std::string_view name,
                                                                    nlohmann::json& argumente);

// The account is byte for byte one of the stored mail accounts, else "Dieses Postfach ist
// nicht eingerichtet.".
[[nodiscard]] Werkzeugergebnis<void> postfach_eingerichtet_pruefen(store::Store& store,
                                                                   std::string_view konto);

// The rule's six fields as a value; the preview forms its marker with the same function.
[[nodiscard]] nlohmann::json regel_als_json(const core::Posteingangsregel& regel);
// The first rule whose id is the `id` argument's text byte for byte; none when `id` is no
// string.
[[nodiscard]] std::optional<core::Posteingangsregel> regel_nach_id_finden(
    std::vector<core::Posteingangsregel> regeln, const nlohmann::json& argumente);

// Merges `enabled`, `startMs`, `endMs`, `internalText`, `externalText` and `audience` into
// the current settings; shared with the action preview.
[[nodiscard]] Werkzeugergebnis<AbwesenheitDto> abwesenheit_argumente_lesen(
    AbwesenheitDto aktuell, const nlohmann::json& argumente);

// The elements as non-empty strings, else "Ungültige Ordnerkennung."; no partial list.
[[nodiscard]] Werkzeugergebnis<std::vector<std::string>> ordnerkennungen_aus_json(
    const nlohmann::json& elemente);
// `ids` of the arguments: absent or no array is "Ordnerliste fehlt.".
[[nodiscard]] Werkzeugergebnis<std::vector<std::string>> ordnerkennungen_lesen(
    const nlohmann::json& argumente);
// True when some id names none of the folders; an empty list never does.
[[nodiscard]] bool fremder_ordner_enthalten(const std::vector<std::string>& kennungen,
                                            const std::vector<OrdnerDto>& ordner);

}  // namespace kelvo::app::werkzeugruf
