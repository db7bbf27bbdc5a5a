#pragma once

// The Microsoft Graph provider of one mailbox (the signed-in user's own or a
// shared one): folders, delta sync, batched reads, attachments and the outbox
// mutations, with a send journal on disk so that no draft or send goes out
// twice, also across a restart.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/backend.hpp"
#include "graph/transport.hpp"

namespace kelvo::graph {

// Waits between the attempts of a read that met 502, 503 or 504.
struct GraphPausen {
    std::chrono::milliseconds erste{400};
    std::chrono::milliseconds zweite{1200};
};

class GraphAdapter final : public core::Backend, public core::Versandjournal {
  public:
    GraphAdapter(std::string konto, std::optional<std::string> inhaber,
                 GraphTransportHandle transport, std::filesystem::path versandjournal,
                 GraphPausen pausen = {});

    [[nodiscard]] const std::string& konto() const { return konto_; }
    [[nodiscard]] const std::optional<std::string>& inhaber() const { return inhaber_; }
    [[nodiscard]] const GraphTransport& transport() const { return *transport_; }

    [[nodiscard]] core::Faehigkeiten capabilities() const override;
    core::BackendResult<std::vector<core::Folder>> list_folders() override;
    core::BackendResult<core::SyncBatch> sync_folder(std::string_view folder_id,
                                                     core::SyncAnfrage anfrage) override;
    core::BackendResult<std::vector<core::Item>> fetch_message(
        const std::vector<std::string>& message_ids) override;
    core::BackendResult<std::vector<core::MutationOutcome>> apply_mutation(
        std::vector<core::Mutation> mutations) override;
    // The folder once per poll interval (60 s), then the stream ends.
    core::BackendResult<std::unique_ptr<core::ChangeSignal>> watch_changes(
        std::string_view folder_id) override;
    void abfragetakt_setzen(std::chrono::milliseconds takt) { takt_ = takt; }
    [[nodiscard]] bool can_rename_note_folders() const override { return true; }
    core::BackendResult<core::AttachmentContent> fetch_attachment(
        std::string_view message_id, std::string_view attachment_id) override;

    [[nodiscard]] core::Versandstand versandstand(const core::mutation::Send& send) const override;

    // Mail folder actions.
    core::BackendResult<void> empty_folder(std::string_view folder_id) override;
    core::BackendResult<core::Folder> create_folder(
        std::string_view name, std::optional<std::string_view> parent_id) override;
    core::BackendResult<std::optional<std::string>> change_folder(
        std::string_view folder_id, std::string_view action,
        std::optional<std::string_view> new_name,
        std::optional<std::string_view> new_parent_id) override;

    // Inbox rules, out-of-office, invitation replies.
    core::BackendResult<std::vector<core::Posteingangsregel>> list_rules() override;
    core::BackendResult<std::string> save_rule(core::Posteingangsregel rule) override;
    core::BackendResult<void> delete_rule(std::string_view rule_id) override;
    core::BackendResult<core::Abwesenheit> get_auto_reply() override;
    core::BackendResult<void> set_auto_reply(const core::Abwesenheit& settings) override;
    core::BackendResult<void> respond_invitation(std::string_view message_id,
                                                 core::Einladungsantwort antwort,
                                                 std::optional<std::string_view> comment,
                                                 bool send_response) override;

    // The default calendar.
    core::BackendResult<core::KalenderAuszug> list_events(std::int64_t start_ms,
                                                          std::int64_t end_ms) override;
    core::BackendResult<std::string> save_event(const core::CalendarEvent& event) override;
    core::BackendResult<std::optional<core::CalendarEvent>> get_event(
        std::string_view event_id) override;
    core::BackendResult<void> delete_event(std::string_view event_id) override;

    // To Do tasks and lists.
    core::BackendResult<std::vector<core::Task>> list_tasks() override;
    core::BackendResult<std::string> save_task(const core::Task& task) override;
    core::BackendResult<void> delete_task(const core::Task& task) override;
    core::BackendResult<std::vector<core::PimOrdner>> list_task_folders() override;
    core::BackendResult<core::PimOrdner> create_task_folder(std::string_view name) override;
    core::BackendResult<void> delete_task_folder(std::string_view folder_id) override;
    core::BackendResult<std::string> move_task(const core::Task& task,
                                               std::string_view target_folder_id) override;

    // Contacts and contact folders.
    core::BackendResult<std::vector<core::Contact>> list_contacts() override;
    core::BackendResult<std::vector<core::Contact>> list_contacts_in(
        std::string_view address_book_id) override;
    core::BackendResult<std::vector<core::PimOrdner>> list_contact_folders() override;
    core::BackendResult<std::string> save_contact(const core::Contact& contact) override;
    core::BackendResult<void> delete_contact(std::string_view contact_id,
                                             std::string_view address_book_id) override;
    core::BackendResult<std::string> move_contact(std::string_view contact_id,
                                                  std::string_view source_address_book_id,
                                                  std::string_view target_address_book_id) override;

    // Notes of the own mailbox.
    core::BackendResult<std::vector<core::Note>> list_notes() override;
    core::BackendResult<std::string> save_note(const core::Note& note) override;
    core::BackendResult<void> delete_note(std::string_view note_id) override;

    // The request helpers.
    [[nodiscard]] std::string graph_mailbox_root() const;
    core::BackendResult<nlohmann::json> graph_get_json(std::string_view pfad) const;
    core::BackendResult<nlohmann::json> graph_write(
        GraphMethod methode, std::string_view pfad,
        const std::optional<nlohmann::ordered_json>& body) const;
    core::BackendResult<std::vector<nlohmann::json>> graph_get_all_pages(
        std::string_view pfad, const Kopfpaare& kopf) const;
    core::BackendResult<nlohmann::json> graph_get_message_with_event(std::string_view id) const;
    core::BackendResult<std::vector<core::Attachment>> graph_list_attachments(
        std::string_view message_id) const;

  private:
    friend std::unique_ptr<GraphAdapter> graph_postfach_setzen(std::unique_ptr<GraphAdapter>,
                                                               std::string_view);
    template <class Anfrage>
    core::BackendResult<GraphResponse> mit_wiederholung(Anfrage anfrage) const;
    core::BackendResult<core::MutationOutcome> journal_versand(
        std::string_view token, const std::vector<std::uint8_t>& mime, bool entwurf);
    core::BackendResult<std::optional<std::string>> kopie_suchen(
        const std::vector<std::uint8_t>& mime, bool entwurf) const;
    core::BackendResult<nlohmann::json> graph_mime_post(std::string_view pfad,
                                                        std::string_view mime) const;
    // A mail too large for one request: draft, attachments apart, then send;
    // `liegengeblieben` after a try that stopped before its send (the id of
    // its draft, or empty when none came back).
    core::MutationOutcome gross_versenden(const std::filesystem::path& datei,
                                          const std::vector<std::uint8_t>& mime, bool entwurf,
                                          std::optional<std::string> liegengeblieben);
    core::BackendResult<void> anhang_hochladen(std::string_view entwurf_id, const std::string& name,
                                               const std::string& medientyp,
                                               const std::string& inhalt) const;
    core::BackendResult<std::vector<std::pair<std::string, core::FolderRole>>> rollen_holen() const;

    struct Kalender {
        std::string id;
        std::string name;
        bool standard = false;
        bool bearbeitbar = true;
    };
    struct Aufgabenliste {
        std::string id;
        std::string name;
        bool standard = false;
        bool markierte_mails = false;
    };
    core::BackendResult<std::vector<Kalender>> graph_calendars_list() const;
    // The default calendar (else the first); none in a mailbox without calendars.
    core::BackendResult<std::optional<Kalender>> standardkalender() const;
    // The default calendar's id; none in a mailbox without calendars.
    core::BackendResult<std::optional<std::string>> gewaehlter_kalender() const;
    core::BackendResult<std::vector<Aufgabenliste>> graph_todo_lists_list() const;
    core::BackendResult<std::vector<core::Task>> graph_tasks_of_list(std::string_view liste) const;
    core::BackendResult<std::string> graph_task_list_of(const core::Task& task) const;
    core::BackendResult<std::vector<core::Contact>> graph_contacts_list(
        std::string_view buch) const;
    [[nodiscard]] std::string kontakte_pfad(std::string_view buch) const;

    std::string konto_;
    std::optional<std::string> inhaber_;
    std::chrono::milliseconds takt_{std::chrono::seconds(60)};
    GraphTransportHandle transport_;
    std::filesystem::path versandjournal_;
    GraphPausen pausen_;
};

// The provider error of an answer: the JSON body for 2xx, else by status.
[[nodiscard]] core::BackendResult<nlohmann::json> graph_check_status(const GraphResponse& antwort,
                                                                     std::string_view kontext);

// The text itself up to 80 characters, else its first 80 and " …".
[[nodiscard]] std::string graph_short_label(std::string_view text);

// The journal file of a send or draft save of the account.
[[nodiscard]] std::filesystem::path graph_journaldatei(const std::filesystem::path& versandjournal,
                                                       std::string_view konto,
                                                       std::string_view token);

// Drops the journal entry of a send the user has chosen to send once more.
[[nodiscard]] std::expected<void, std::string> graph_journal_verwerfen(
    const std::filesystem::path& versandjournal, std::string_view konto, std::string_view token);

// The provider of a mailbox: the own one without owner, a shared one with the
// owner's address (then also the account id).
[[nodiscard]] std::unique_ptr<GraphAdapter> graph_adapter_neu(std::string konto,
                                                              std::optional<std::string> inhaber,
                                                              GraphTransportHandle transport,
                                                              std::filesystem::path versandjournal,
                                                              GraphPausen pausen = {});

// The record taken over, its mailbox set to the shared mailbox `adresse`.
[[nodiscard]] std::unique_ptr<GraphAdapter> graph_postfach_setzen(
    std::unique_ptr<GraphAdapter> adapter, std::string_view adresse);

inline constexpr std::string_view journal_refusal_text =
    "Frühere Ausführung ist nicht bestätigt. Bitte beim Anbieter prüfen.";

}  // namespace kelvo::graph
