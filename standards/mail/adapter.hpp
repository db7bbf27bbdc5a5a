#pragma once

// `ImapAdapter`: the provider of a standard account behind `core::Backend`.
// It holds its settings and, for the sync and fetch calls, one signed-in
// session at rest and the state behind the tokens it returned last (`Vorrat`);
// every other operation opens its own IMAP or SMTP connection and ends it
// before it returns. One adapter serves any number of threads at once.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "core/abgleichvorlauf.hpp"
#include "core/backend.hpp"
#include "platform/netz/smtp_client.hpp"
#include "standards/dav/erkennung.hpp"
#include "standards/mail/einstellungen.hpp"
#include "standards/mail/grenzen.hpp"
#include "standards/mail/mailserver.hpp"

namespace kelvo::mail {

class Vorrat;

class ImapAdapter final : public core::Backend,
                          public core::Versandjournal,
                          public core::Versandgrenze,
                          public core::Abgleichvorlauf,
                          public core::NeuePostJeSeite {
  public:
    ImapAdapter(std::string konto, Einstellungen einstellungen, Geheimnisse geheimnisse,
                std::filesystem::path versandjournal, Grenzen grenzen, dav::DavTeil dav = {});
    ~ImapAdapter() override;

    [[nodiscard]] const std::string& konto() const { return konto_; }
    [[nodiscard]] const Einstellungen& einstellungen() const { return einstellungen_; }
    [[nodiscard]] const Geheimnisse& geheimnisse() const { return geheimnisse_; }
    [[nodiscard]] const std::filesystem::path& versandjournal() const { return versandjournal_; }
    [[nodiscard]] const Grenzen& grenzen() const { return grenzen_; }
    [[nodiscard]] const dav::DavTeil& dav() const { return dav_; }
    // The server fingerprint of ids and sync states.
    [[nodiscard]] const std::string& fingerabdruck() const { return fingerabdruck_; }
    // The session at rest and the kept token states; safe from any thread.
    [[nodiscard]] Vorrat& vorrat() const { return *vorrat_; }
    // Takes over the session `von` left at rest (its rest time running on),
    // so the next sync signs in no second time; only from an adapter of the
    // same account, server and password.
    void sitzung_uebernehmen(const ImapAdapter& von);

    [[nodiscard]] core::Faehigkeiten capabilities() const override;
    // What the send journal holds for the send's token and bytes.
    [[nodiscard]] core::Versandstand versandstand(const core::mutation::Send& send) const override;
    // Removes the token's done entry and its lock file.
    void versand_vergessen(std::string_view client_token) const override;
    // The SIZE the SMTP server named in its last EHLO; none before the first send.
    [[nodiscard]] std::optional<std::uint64_t> groesste_nachricht() const override;
    void groessengrenze_merken(std::optional<std::uint64_t> grenze) const;
    core::BackendResult<std::vector<core::Folder>> list_folders() override;
    // Signs in the session the next listing takes instead of signing in itself, unless one
    // waits already; a failure leaves the listing to sign in as usual.
    void naechsten_abgleich_vorbereiten() override;
    // Signs in a session the next listing takes, within the IMAP deadline; the sign-in's error
    // as the listing would tell it.
    core::BackendResult<void> anmelden();
    core::BackendResult<core::SyncBatch> sync_folder(std::string_view folder_id,
                                                     core::SyncAnfrage anfrage) override;
    core::BackendResult<std::vector<core::Item>> fetch_message(
        const std::vector<std::string>& message_ids) override;
    core::BackendResult<std::vector<core::MutationOutcome>> apply_mutation(
        std::vector<core::Mutation> mutations) override;
    core::BackendResult<void> empty_folder(std::string_view folder_id) override;
    core::BackendResult<core::Folder> create_folder(
        std::string_view name, std::optional<std::string_view> parent_id) override;
    core::BackendResult<std::unique_ptr<core::ChangeSignal>> watch_changes(
        std::string_view folder_id) override;
    core::BackendResult<std::optional<std::string>> change_folder(
        std::string_view folder_id, std::string_view action,
        std::optional<std::string_view> new_name,
        std::optional<std::string_view> new_parent_id) override;
    core::BackendResult<core::AttachmentContent> fetch_attachment(
        std::string_view message_id, std::string_view attachment_id) override;

    // Contacts over CardDAV, calendars over CalDAV; without the server, empty lists and
    // "nicht eingerichtet" for every change.
    core::BackendResult<std::vector<core::Contact>> list_contacts() override;
    core::BackendResult<std::vector<core::Contact>> list_contacts_in(
        std::string_view address_book_id) override;
    core::BackendResult<core::KalenderAuszug> list_events(std::int64_t start_ms,
                                                          std::int64_t end_ms) override;
    core::BackendResult<std::string> save_event(const core::CalendarEvent& event) override;
    core::BackendResult<std::optional<core::CalendarEvent>> get_event(
        std::string_view event_id) override;
    core::BackendResult<void> delete_event(std::string_view event_id) override;
    [[nodiscard]] std::string event_resource(std::string_view event_id) const override;
    core::BackendResult<std::vector<core::CalendarEvent>> list_events_of(
        std::string_view event_id, std::int64_t start_ms, std::int64_t end_ms) override;
    core::BackendResult<std::vector<core::PimOrdner>> list_contact_folders() override;
    core::BackendResult<std::string> save_contact(const core::Contact& contact) override;
    core::BackendResult<void> delete_contact(std::string_view contact_id,
                                             std::string_view address_book_id) override;
    core::BackendResult<std::string> move_contact(std::string_view contact_id,
                                                  std::string_view source_address_book_id,
                                                  std::string_view target_address_book_id) override;

  private:
    std::string konto_;
    Einstellungen einstellungen_;
    Geheimnisse geheimnisse_;
    std::filesystem::path versandjournal_;
    Grenzen grenzen_;
    std::string fingerabdruck_;
    dav::DavTeil dav_;
    std::shared_ptr<Vorrat> vorrat_;                        // shared with the change streams
    mutable std::atomic<std::uint64_t> groessengrenze_{0};  // 0: not known
};

// Checks the settings and the two passwords and builds the DAV part; no network traffic.
[[nodiscard]] core::BackendResult<std::shared_ptr<ImapAdapter>> imap_adapter_neu(
    std::string konto, Einstellungen einstellungen, Geheimnisse geheimnisse,
    std::filesystem::path versandjournal, Grenzen grenzen = {});

// Settles the rests a crash left in the journal folder while an entry was
// replaced: a whole entry that moves its file forward (same digest) is put
// in place, every other rest of this journal's form is removed. Runs at
// start, before any send.
[[nodiscard]] core::BackendResult<void> versandjournal_reste_abschliessen(
    const std::filesystem::path& ordner);

// The account's SMTP transport (no network traffic); `Other` "Ungültiger
// SMTP-Server." when its host cannot be used. The connection test calls its
// `testen`, the send operation its `senden`.
[[nodiscard]] core::BackendResult<platform::SmtpTransport> smtp_transport_bauen(
    const ImapAdapter& adapter);

}  // namespace kelvo::mail
