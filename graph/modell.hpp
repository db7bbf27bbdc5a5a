#pragma once

// The readers and writers of Microsoft Graph records: messages, recipients,
// date-and-zone objects, mail folders, attachments, events and recurrences,
// To Do tasks, contacts, notes and inbox rules. No requests, no state. The
// readers live by area in graph/modell/.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/backend.hpp"
#include "core/model.hpp"
#include "core/zeit/wiederholung.hpp"

namespace kelvo::graph {

// The field list of the delta query, the batch reads and the single re-read.
inline constexpr std::string_view graph_mail_select =
    "id,conversationId,subject,receivedDateTime,sentDateTime,isRead,hasAttachments,parentFolderId,"
    "flag,from,"
    "toRecipients,ccRecipients,body,bodyPreview,categories,internetMessageId,"
    "internetMessageHeaders";

// Every byte outside A-Z a-z 0-9 - . _ ~ as "%XX".
[[nodiscard]] std::string graph_escape_segment(std::string_view text);

[[nodiscard]] std::optional<core::Address> graph_recipient_model(const nlohmann::json& r);

// Unix ms and the offset in minutes that the text carried, or the German error.
[[nodiscard]] std::expected<std::pair<std::int64_t, std::optional<std::int64_t>>, std::string>
graph_datetime_text(const nlohmann::json& zeit);
// Unix ms in UTC, or the German error.
[[nodiscard]] std::expected<std::int64_t, std::string> graph_datetime_read(
    const nlohmann::json& zeit);

// None exactly when "id" is no string.
[[nodiscard]] std::optional<core::Message> graph_message_model(const nlohmann::json& m,
                                                               std::string_view konto);

// Whether the entry carries what the model needs: a readable receive time,
// "subject", "body" and a boolean "isRead".
[[nodiscard]] bool graph_message_complete(const nlohmann::json& m);
// Those of receivedDateTime, subject, body, isRead that are absent or null, joined by ", ".
[[nodiscard]] std::string graph_missing_fields(const nlohmann::json& m);

// Whether "@odata.type" names a meeting message.
[[nodiscard]] bool graph_ist_terminnachricht(const nlohmann::json& m);

[[nodiscard]] core::FolderRole graph_folder_role(std::optional<std::string_view> well_known,
                                                 std::string_view anzeigename);
[[nodiscard]] std::optional<core::Folder> graph_folder_model(const nlohmann::json& o,
                                                             std::string_view konto);

[[nodiscard]] bool graph_is_mail_attachment(const nlohmann::json& a);
[[nodiscard]] std::optional<core::Attachment> graph_attachment_model(const nlohmann::json& a);

// ---------------------------------------------------------------------------------------------
// Calendar, tasks, contacts, notes, rules

// The field list of the calendar view; the single read adds ",body,recurrence".
inline constexpr std::string_view graph_event_select =
    "id,subject,start,end,isAllDay,location,organizer,attendees,type,seriesMasterId";

// The extension that keeps an event's HTML body, so that a save does not turn it into text.
inline constexpr std::string_view kGraphBodyHtml = "graph.body_html";

// {"dateTime": "YYYY-MM-DDTHH:MM:SS", "timeZone": "UTC"}.
[[nodiscard]] nlohmann::ordered_json graph_datetime_write(std::int64_t ms);

// The event, or the German text naming what made it unreadable.
[[nodiscard]] std::expected<core::CalendarEvent, std::string> graph_event_read(
    const nlohmann::json& e, std::string_view konto, std::string_view kalender);
// None for what the model cannot hold; never an error.
[[nodiscard]] std::optional<core::Wiederholung> graph_recurrence_read(const nlohmann::json& e);
[[nodiscard]] nlohmann::ordered_json graph_event_write(const core::CalendarEvent& e);
[[nodiscard]] nlohmann::ordered_json graph_attendees_write(const std::vector<core::Address>& liste);
[[nodiscard]] nlohmann::ordered_json graph_recurrence_write(const core::Wiederholung& w,
                                                            std::int64_t start_ms);

[[nodiscard]] std::expected<core::Task, std::string> graph_task_read(const nlohmann::json& t,
                                                                     std::string_view konto,
                                                                     std::string_view liste);
[[nodiscard]] nlohmann::ordered_json graph_task_write(const core::Task& t);

// None without a string "id".
[[nodiscard]] std::optional<core::Contact> graph_contact_model(const nlohmann::json& c,
                                                               std::string_view konto,
                                                               std::string_view buch);
[[nodiscard]] nlohmann::ordered_json graph_contact_write(const core::Contact& c);

[[nodiscard]] std::optional<core::Note> graph_note_read(const nlohmann::json& n,
                                                        std::string_view konto);

[[nodiscard]] std::optional<core::Posteingangsregel> graph_message_rule_model(
    const nlohmann::json& r);

// Whether a member may be copied into a new Graph object (no id, change key,
// parent, times or OData annotation).
[[nodiscard]] bool graph_copyable_key(std::string_view name);

}  // namespace kelvo::graph
