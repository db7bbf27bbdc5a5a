#pragma once

// `JmapAdapter`: the provider of a JMAP account behind `core::Backend`. It holds the settings,
// the secret, one HTTP client and the session cache; every operation takes a copy of the cached
// session and works with it to the end, never holding the cache's lock during its own calls.
// Ids of folders and mails are the text form of `Kennung`, which carries the session's scope.

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/backend.hpp"
#include "core/json.hpp"
#include "standards/dav/erkennung.hpp"
#include "standards/jmap/abgleich.hpp"
#include "standards/jmap/anfrage.hpp"
#include "standards/jmap/einstellungen.hpp"
#include "standards/jmap/push.hpp"
#include "standards/jmap/sitzung.hpp"

namespace kelvo::jmap {

struct Kennung {
    std::string scope;
    std::string folder;  // the Mailbox id
    std::string email;   // the Email id; empty for a folder

    friend bool operator==(const Kennung&, const Kennung&) = default;
    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("Kennung", j::field("scope", &Kennung::scope),
                         j::field("folder", &Kennung::folder),
                         j::field("email", &Kennung::email, j::defaulted));
    }
};

// Other "Ungültige Objektkennung." for anything but the strict base64url of a `Kennung`.
[[nodiscard]] core::BackendResult<Kennung> jmap_kennung_lesen(std::string_view text);
[[nodiscard]] std::string kennung_bilden(const JmapSitzung& sitzung, std::string_view folder,
                                         std::string_view email);
// As `jmap_kennung_lesen`, and the scope must be the session's.
[[nodiscard]] core::BackendResult<Kennung> kennung_pruefen(const JmapSitzung& sitzung,
                                                           std::string_view text);

class JmapAdapter final : public core::Backend,
                          public core::Versandjournal,
                          public core::Versandgrenze {
  public:
    // Checks the settings, refuses an empty secret, builds the client and the DAV part.
    [[nodiscard]] static core::BackendResult<std::unique_ptr<JmapAdapter>> neu(
        std::string konto, JmapEinstellungen einstellungen, JmapGeheimnisse geheimnisse,
        std::filesystem::path journal_verzeichnis);

    [[nodiscard]] const JmapZugang& zugang() const { return zugang_; }
    // A copy of the session (cached up to 299 s). An error means nothing of the operation left.
    [[nodiscard]] core::BackendResult<JmapSitzung> sitzung() const;

    [[nodiscard]] core::Faehigkeiten capabilities() const override;
    core::BackendResult<std::vector<core::Folder>> list_folders() override;
    core::BackendResult<core::SyncBatch> sync_folder(std::string_view folder_id,
                                                     core::SyncAnfrage anfrage) override;
    core::BackendResult<std::vector<core::Item>> fetch_message(
        const std::vector<std::string>& message_ids) override;
    core::BackendResult<std::vector<core::MutationOutcome>> apply_mutation(
        std::vector<core::Mutation> mutations) override;
    core::BackendResult<void> empty_folder(std::string_view folder_id) override;
    core::BackendResult<core::Folder> create_folder(
        std::string_view name, std::optional<std::string_view> parent_id) override;
    // Over the session's event source when it offers one, else (and as the fallback) the folder
    // is named once per poll interval (60 s); then the stream ends.
    core::BackendResult<std::unique_ptr<core::ChangeSignal>> watch_changes(
        std::string_view folder_id) override;
    void abfragetakt_setzen(std::chrono::milliseconds takt) { takt_ = takt; }
    [[nodiscard]] bool can_rename_note_folders() const override { return true; }
    core::BackendResult<std::optional<std::string>> change_folder(
        std::string_view folder_id, std::string_view action,
        std::optional<std::string_view> new_name,
        std::optional<std::string_view> new_parent_id) override;
    core::BackendResult<core::AttachmentContent> fetch_attachment(
        std::string_view message_id, std::string_view attachment_id) override;

    // Calendars over CalDAV, contacts over CardDAV beside the JMAP server.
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

    // What the send journal holds of a send under the current connection.
    [[nodiscard]] core::Versandstand versandstand(const core::mutation::Send& send) const override;
    // Every open step is looked up at the server.
    [[nodiscard]] bool unterbrechung_klaerbar() const override { return true; }
    // From the session at hand (never fetched for it): its upload limit and
    // the submission server's SIZE.
    [[nodiscard]] std::optional<std::uint64_t> groesste_nachricht() const override;
    [[nodiscard]] const dav::DavTeil& dav() const { return dav_; }

  private:
    JmapAdapter(JmapZugang zugang, JmapGeheimnisse geheimnisse, std::filesystem::path journal,
                dav::DavTeil dav);

    JmapZugang zugang_;
    JmapGeheimnisse geheimnisse_;
    std::filesystem::path journal_;
    dav::DavTeil dav_;
    mutable Sitzungscache cache_;
    // The Email/get answers of the delta steps' mails that stay, by email id, until
    // fetch_message takes them, so a changed mail is asked for once: a minute at most, and
    // at most `hoechstens` at a time.
    struct Vorabmails {
        static constexpr std::size_t hoechstens = 10'000;
        static constexpr std::chrono::seconds frist{60};
        struct Eintrag {
            nlohmann::json mail;
            std::chrono::steady_clock::time_point gelesen;
        };
        std::mutex mutex;
        std::string scope;
        std::unordered_map<std::string, Eintrag> mails;
    };
    Vorabmails vorab_;
    // The Stand behind the last token handed out for a folder while entries of it are pending,
    // the latest folders within a budget of bytes.
    struct Ausgaben {
        static constexpr std::size_t hoechstens_bytes = 64u * 1024 * 1024;
        std::mutex mutex;
        std::vector<std::unique_ptr<Standausgabe>> offen;
        std::size_t bytes = 0;
    };
    Ausgaben ausgaben_;
    // The next step of `a`, which is kept when entries of it stay pending.
    [[nodiscard]] core::BackendResult<core::SyncBatch> schritt_ausgeben(
        std::unique_ptr<Standausgabe> a, bool neu_begonnen);
    [[nodiscard]] std::unique_ptr<Standausgabe> ausgabe_nehmen(std::string_view postfach,
                                                               std::string_view token);
    std::chrono::milliseconds takt_{std::chrono::seconds(60)};
    std::shared_ptr<Pushstand> push_ = std::make_shared<Pushstand>();
};

// `JmapAdapter::neu`.
[[nodiscard]] inline core::BackendResult<std::unique_ptr<JmapAdapter>> jmap_adapter_neu(
    std::string konto, JmapEinstellungen einstellungen, JmapGeheimnisse geheimnisse,
    std::filesystem::path journal_verzeichnis) {
    return JmapAdapter::neu(std::move(konto), std::move(einstellungen), std::move(geheimnisse),
                            std::move(journal_verzeichnis));
}

}  // namespace kelvo::jmap
