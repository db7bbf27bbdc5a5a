// The provider contract: `Backend`, the one interface through which the application reaches an
// account, with its error `BackendError`, the capability record `Faehigkeiten` and the placeholder
// `KeinPostfach`.
//
// Operations block and return std::expected<…, BackendError>. Providers are shared between
// threads (std::shared_ptr<Backend>): any operation may be called from any thread at once, so an
// implementation keeps its own mutable state behind its own locks.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/model.hpp"

namespace kelvo::core {

// ---------------------------------------------------------------------------------------------
// Errors

struct BackendError {
    enum class Kind : std::uint8_t {
        Network,
        Timeout,
        Server,
        Unavailable,
        RateLimited,
        Auth,
        NotFound,
        Protocol,
        Unsupported,
        Other,
    };

    Kind kind = Kind::Other;
    // Network, Auth, NotFound, Protocol, Unsupported, Other: the text; Server: the message;
    // Unavailable: the service.
    std::string message;
    // Timeout: milliseconds waited; Server, Unavailable: the status; RateLimited: seconds.
    std::uint64_t number = 0;
    // Set only where the request provably never reached the server (no
    // connection, TLS or the sign-in failed before the command went out): an
    // order that must not run twice may then simply be tried again.
    bool nicht_angekommen = false;
    // The server refused it for good and carried nothing out (as on
    // `outcome::Failed`): a later try would only be refused again.
    bool abgelehnt = false;
    // The server named the mailbox unknown or refused all access to it: a shared mailbox may
    // have been withdrawn. Set from the server's code, never from a message's words.
    bool zugriff_verweigert = false;
    // The provider's own send journal failed, not the server ("[JMAP-]Versandjournal: {}").
    bool journal = false;

    static BackendError network(std::string text) { return {Kind::Network, std::move(text), 0}; }
    static BackendError timeout(std::uint64_t ms) { return {Kind::Timeout, {}, ms}; }
    static BackendError server(std::uint16_t status, std::string message) {
        return {Kind::Server, std::move(message), status};
    }
    static BackendError unavailable(std::string service, std::uint16_t status) {
        return {Kind::Unavailable, std::move(service), status};
    }
    static BackendError rate_limited(std::uint64_t retry_after_secs) {
        return {Kind::RateLimited, {}, retry_after_secs};
    }
    static BackendError auth(std::string text) { return {Kind::Auth, std::move(text), 0}; }
    static BackendError not_found(std::string text) { return {Kind::NotFound, std::move(text), 0}; }
    static BackendError protocol(std::string text) { return {Kind::Protocol, std::move(text), 0}; }
    static BackendError unsupported(std::string text) {
        return {Kind::Unsupported, std::move(text), 0};
    }
    static BackendError other(std::string text) { return {Kind::Other, std::move(text), 0}; }
    // A failure of the provider's send journal: "Versandjournal: {}".
    static BackendError journalfehler(std::string_view text) {
        BackendError e = other("Versandjournal: " + std::string(text));
        e.journal = true;
        return e;
    }

    // A message larger than the server takes, refused for good; `grenze` is
    // the server's limit where it named one.
    static BackendError zu_gross(std::uint64_t bytes, std::optional<std::uint64_t> grenze);

    [[nodiscard]] BackendError vor_dem_senden() && {
        nicht_angekommen = true;
        return std::move(*this);
    }

    [[nodiscard]] std::uint64_t timeout_ms() const { return number; }
    [[nodiscard]] std::uint16_t status() const { return static_cast<std::uint16_t>(number); }
    [[nodiscard]] std::uint64_t retry_after_secs() const { return number; }
    [[nodiscard]] const std::string& service() const { return message; }

    // The German display text, e.g. "Nicht unterstützt: Dieses Postfach fuehrt keine Notizen."
    [[nodiscard]] std::string text() const;
    // The form for logs: `Timeout(30000)`, `Server { status: 503, message: "…" }`.
    [[nodiscard]] std::string debug() const;

    friend bool operator==(const BackendError&, const BackendError&) = default;
};

[[nodiscard]] std::string backend_error_text(const BackendError& error);

// A size for people: "35,9 MB" (1 MB = 1,048,576 bytes, one decimal where it is not whole).
[[nodiscard]] std::string megabyte_text(std::uint64_t bytes);

// A later attempt may succeed: the provider was not reached or is overloaded.
[[nodiscard]] bool voruebergehend(const BackendError& error);
// "Network", "Timeout", … as in the enumeration.
[[nodiscard]] std::string_view backend_error_kind_name(BackendError::Kind kind);

template <class T>
using BackendResult = std::expected<T, BackendError>;

// ---------------------------------------------------------------------------------------------
// Records that pass through the interface

struct Faehigkeiten {
    bool mail = false;
    bool kalender = false;
    bool kontakte = false;
    bool aufgaben = false;
    bool notizen = false;
    bool ohne_push = false;
    bool aenderungen = false;
    bool regeln = false;
    bool mailordner_anlegen = false;
    bool pim_ordner_anlegen = false;
    bool abwesenheit = false;
    bool einladungen_beantworten = false;

    friend bool operator==(const Faehigkeiten&, const Faehigkeiten&) = default;
    static constexpr auto json_fields() {
        using F = Faehigkeiten;
        return json::record(
            "Faehigkeiten", json::field("mail", &F::mail), json::field("kalender", &F::kalender),
            json::field("kontakte", &F::kontakte), json::field("aufgaben", &F::aufgaben),
            json::field("notizen", &F::notizen), json::field("ohne_push", &F::ohne_push),
            json::field("aenderungen", &F::aenderungen), json::field("regeln", &F::regeln),
            json::field("mailordner_anlegen", &F::mailordner_anlegen),
            json::field("pim_ordner_anlegen", &F::pim_ordner_anlegen),
            json::field("abwesenheit", &F::abwesenheit),
            json::field("einladungen_beantworten", &F::einladungen_beantworten));
    }
};

// What a sync or an estimate is asked for.
struct SyncAnfrage {
    std::optional<std::int64_t> seit_ms;  // earliest receipt time of interest; none: no bound
    std::optional<std::string> stand;     // the token stored after the previous sync
    friend bool operator==(const SyncAnfrage&, const SyncAnfrage&) = default;
};

// The answer of one incremental sync step.
struct SyncBatch {
    std::vector<Change> changes;  // in the order to apply
    std::string new_state;        // opaque token to store and pass back as `stand`
    bool has_more = false;        // call again at once with the new token
    bool reset_baseline = false;  // this batch begins a full listing of the folder
    // Only mail that came while a listing is handed out, put ahead of its rest: someone may be
    // waiting for it, so it is stored and made searchable before what was listed.
    bool neu_eingetroffen = false;
    friend bool operator==(const SyncBatch&, const SyncBatch&) = default;
};

namespace outcome {
struct Done {
    std::optional<std::string> new_id;  // the item's new id where it changed
    friend bool operator==(const Done&, const Done&) = default;
};
struct Failed {
    std::string message;
    std::uint8_t retry = 0;  // 0: do not repeat automatically; otherwise a later try may work
    bool nicht_angekommen = false;  // as on `BackendError`: the server never saw the request
    // The server refused it for good and carried nothing out: a claimed order
    // is known not to have happened and waits for the user with this reason.
    bool abgelehnt = false;
    // The server does not know what the order names (its not-found answer): the message
    // may live on under the id a completed move gave it.
    bool unbekannt = false;
    bool journal = false;  // as on `BackendError`: the provider's own send journal failed
    friend bool operator==(const Failed&, const Failed&) = default;
};

// The failed change `e` tells: its text, whether it reached the server, whether the server
// named the message unknown and whether the send journal failed; the caller says whether a later
// try may work and whether it was refused for good.
[[nodiscard]] inline Failed gescheitert(const BackendError& e, std::uint8_t retry, bool abgelehnt) {
    return Failed{
        e.text(), retry, e.nicht_angekommen, abgelehnt, e.kind == BackendError::Kind::NotFound,
        e.journal};
}
}  // namespace outcome

// The provider's answer to one `Mutation`.
using MutationOutcome = std::variant<outcome::Done, outcome::Failed>;

struct AttachmentContent {
    std::vector<std::uint8_t> bytes;
    std::string mime_type;
    friend bool operator==(const AttachmentContent&, const AttachmentContent&) = default;
};

// One inbox rule as the provider keeps it.
struct Posteingangsregel {
    std::string id;  // empty for a rule not yet saved
    std::string name;
    bool aktiv = false;
    std::vector<std::string> von;              // sender addresses the rule applies to
    std::optional<std::string> ziel;           // folder that matching mail moves to
    std::vector<std::string> subjectContains;  // texts the subject must contain

    friend bool operator==(const Posteingangsregel&, const Posteingangsregel&) = default;
    static constexpr auto json_fields() {
        using P = Posteingangsregel;
        return json::record("Posteingangsregel", json::field("id", &P::id),
                            json::field("name", &P::name), json::field("aktiv", &P::aktiv),
                            json::field("von", &P::von), json::field("ziel", &P::ziel),
                            json::field("subjectContains", &P::subjectContains));
    }
};

enum class Abwesenheitsstand : std::uint8_t { aus, an, geplant };
constexpr std::array<std::string_view, 3> json_names(Abwesenheitsstand) {
    return {"aus", "an", "geplant"};
}

enum class Aussenkreis : std::uint8_t { niemand, bekannte, alle };
constexpr std::array<std::string_view, 3> json_names(Aussenkreis) {
    return {"niemand", "bekannte", "alle"};
}

// The auto-reply settings.
struct Abwesenheit {
    Abwesenheitsstand stand = Abwesenheitsstand::aus;
    std::optional<std::int64_t> von_ms;
    std::optional<std::int64_t> bis_ms;
    std::string innen;   // reply to senders inside the organisation
    std::string aussen;  // reply to outside senders
    Aussenkreis aussenkreis = Aussenkreis::niemand;
    friend bool operator==(const Abwesenheit&, const Abwesenheit&) = default;
};

enum class Einladungsantwort : std::uint8_t { zusagen, vorlaeufig, absagen };
constexpr std::array<std::string_view, 3> json_names(Einladungsantwort) {
    return {"zusagen", "vorlaeufig", "absagen"};
}

// The answer of `list_events`: the events of the window, one text per calendar that failed and
// the names of the calendars read, as the provider names them (empty where it names none).
// `ungelesen` names what could not be read, each as `Backend::event_resource` names a resource or
// as an event's `collection` names its calendar: the stored events there are kept as they are.
struct KalenderAuszug {
    std::vector<CalendarEvent> events;
    std::vector<std::string> fehler;
    std::vector<std::string> kalender;
    std::vector<std::string> ungelesen;
    friend bool operator==(const KalenderAuszug&, const KalenderAuszug&) = default;
};

// One item of a change stream: where something may have changed (none: anywhere).
struct ChangeHint {
    std::optional<std::string> folder;
    friend bool operator==(const ChangeHint&, const ChangeHint&) = default;
};

// The stream `watch_changes` answers. `next` blocks until the provider's data may have changed;
// it answers no value when the stream has ended or `stop` was requested, and a failure as error.
class ChangeSignal {
  public:
    virtual ~ChangeSignal() = default;
    virtual BackendResult<std::optional<ChangeHint>> next(std::stop_token stop) = 0;
};

// A stream that never yields and ends only when stopped.
class StilleChangeSignal final : public ChangeSignal {
  public:
    BackendResult<std::optional<ChangeHint>> next(std::stop_token stop) override;

  private:
    std::mutex mutex_;
    std::condition_variable_any cv_;
};

// For a provider without push: names the folder once after `takt`, then ends, so that the
// watcher synchronises it and asks again; a stop ends it at once.
class AbfrageChangeSignal final : public ChangeSignal {
  public:
    AbfrageChangeSignal(std::string folder, std::chrono::milliseconds takt)
        : folder_(std::move(folder)), takt_(takt) {}
    BackendResult<std::optional<ChangeHint>> next(std::stop_token stop) override;

  private:
    std::string folder_;
    std::chrono::milliseconds takt_;
    bool fertig_ = false;
    std::mutex mutex_;
    std::condition_variable_any cv_;
};

// ---------------------------------------------------------------------------------------------
// The provider trait: 42 operations in their fixed order.

class Backend {
  public:
    virtual ~Backend() = default;

    // 0
    [[nodiscard]] virtual Faehigkeiten capabilities() const = 0;
    // 1
    virtual BackendResult<std::vector<Folder>> list_folders() = 0;
    // 2
    virtual BackendResult<SyncBatch> sync_folder(std::string_view folder_id,
                                                 SyncAnfrage anfrage) = 0;
    // 3: never an error
    virtual std::optional<std::uint64_t> estimate_folder(std::string_view folder_id,
                                                         SyncAnfrage anfrage);
    // 4: the items found for the ids, in the provider's order; an id missing from the answer is
    // an item the provider does not have. Callers use the `Message` items.
    virtual BackendResult<std::vector<Item>> fetch_message(
        const std::vector<std::string>& message_ids) = 0;
    // 5: one outcome per mutation, in order
    virtual BackendResult<std::vector<MutationOutcome>> apply_mutation(
        std::vector<Mutation> mutations) = 0;
    // 6
    virtual BackendResult<void> empty_folder(std::string_view folder_id);
    // 7
    virtual BackendResult<Folder> create_folder(std::string_view name,
                                                std::optional<std::string_view> parent_id);
    // 8
    virtual BackendResult<std::unique_ptr<ChangeSignal>> watch_changes(
        std::string_view folder_id) = 0;
    // 9: whether folder changes (`change_folder`, renaming note folders) can be carried out
    [[nodiscard]] virtual bool can_rename_note_folders() const;
    [[nodiscard]] bool supports_folder_changes() const { return can_rename_note_folders(); }
    // 10: action "move", "rename" or "delete"; `new_parent_id` is the parent the folder is to
    // have (none: top level). Answers the folder's id afterwards where the provider reports one
    // (it may differ from the old id).
    virtual BackendResult<std::optional<std::string>> change_folder(
        std::string_view folder_id, std::string_view action,
        std::optional<std::string_view> new_name, std::optional<std::string_view> new_parent_id);
    // 11
    virtual BackendResult<AttachmentContent> fetch_attachment(std::string_view message_id,
                                                              std::string_view attachment_id);
    // 12
    virtual BackendResult<std::vector<Posteingangsregel>> list_rules();
    // 13: answers the rule's id at the provider
    virtual BackendResult<std::string> save_rule(Posteingangsregel rule);
    // 14
    virtual BackendResult<void> delete_rule(std::string_view rule_id);
    // 15
    virtual BackendResult<Abwesenheit> get_auto_reply();
    // 16
    virtual BackendResult<void> set_auto_reply(const Abwesenheit& settings);
    // 17
    virtual BackendResult<std::vector<Contact>> list_contacts();
    // 18: empty id: `list_contacts`; another id: empty list
    virtual BackendResult<std::vector<Contact>> list_contacts_in(std::string_view address_book_id);
    // 19
    virtual BackendResult<KalenderAuszug> list_events(std::int64_t start_ms, std::int64_t end_ms);
    // 20
    virtual BackendResult<void> respond_invitation(std::string_view message_id,
                                                   Einladungsantwort antwort,
                                                   std::optional<std::string_view> comment,
                                                   bool send_response);
    // 21
    virtual BackendResult<std::vector<Task>> list_tasks();
    // 22
    virtual BackendResult<std::string> save_task(const Task& task);
    // 23: the task as stored locally
    virtual BackendResult<void> delete_task(const Task& task);
    // 24
    virtual BackendResult<std::vector<PimOrdner>> list_task_folders();
    // 25
    virtual BackendResult<PimOrdner> create_task_folder(std::string_view name);
    // 26
    virtual BackendResult<void> delete_task_folder(std::string_view folder_id);
    // 27: answers the task's id after the move
    virtual BackendResult<std::string> move_task(const Task& task,
                                                 std::string_view target_folder_id);
    // 28
    virtual BackendResult<std::vector<Note>> list_notes();
    // 29
    virtual BackendResult<std::string> save_note(const Note& note);
    // 30
    virtual BackendResult<void> delete_note(std::string_view note_id);
    // 31
    virtual BackendResult<std::vector<PimOrdner>> list_note_folders();
    // 32
    virtual BackendResult<PimOrdner> create_note_folder(std::string_view name);
    // 33
    virtual BackendResult<void> delete_note_folder(std::string_view folder_id);
    // 34
    virtual BackendResult<std::string> move_note(const Note& note,
                                                 std::string_view target_folder_id);
    // 35
    virtual BackendResult<std::string> save_event(const CalendarEvent& event);
    // 36: none for an id the provider does not know
    virtual BackendResult<std::optional<CalendarEvent>> get_event(std::string_view event_id);
    // 37
    virtual BackendResult<void> delete_event(std::string_view event_id);
    // The stored resource an event id lives in (a series and all its occurrences share one);
    // the id itself where the provider keeps every event apart.
    [[nodiscard]] virtual std::string event_resource(std::string_view event_id) const;
    // The events of that resource in [start_ms, end_ms) as `list_events` reads them, read anew
    // after a write (none when it is gone); Unsupported where the provider keeps no resources.
    virtual BackendResult<std::vector<CalendarEvent>> list_events_of(std::string_view event_id,
                                                                     std::int64_t start_ms,
                                                                     std::int64_t end_ms);
    // 38
    virtual BackendResult<std::vector<PimOrdner>> list_contact_folders();
    // 39
    virtual BackendResult<std::string> save_contact(const Contact& contact);
    // 40: the contact's address book may be empty where it is not known
    virtual BackendResult<void> delete_contact(std::string_view contact_id,
                                               std::string_view address_book_id);
    // 41
    virtual BackendResult<std::string> move_contact(std::string_view contact_id,
                                                    std::string_view source_address_book_id,
                                                    std::string_view target_address_book_id);
};

using BackendHandle = std::shared_ptr<Backend>;

// What a provider's send journal on disk records of one send.
enum class Versandstand {
    unbekannt,    // no entry: no attempt has started
    begonnen,     // an attempt started without a clear end, or other bytes under the token
    gesendet,     // the server accepted it; the copy in the sent folder may be missing
    erledigt,     // sent and, where wanted, its copy stored
    nachzusehen,  // started without a clear end; the provider settles it by looking at the
                  // server (the copy in the sent folder), never by sending again
    fortsetzbar,  // an entry that shows no step whose outcome is open: a repeated send goes on
                  // from the last confirmed step and nothing happens twice
};

// A provider that guards every send with a journal answers a repeated
// `Send` from it without sending again. The outbox asks it to settle a send
// whose result was lost after the provider had carried it out.
class Versandjournal {
  public:
    virtual ~Versandjournal() = default;
    [[nodiscard]] virtual Versandstand versandstand(const mutation::Send& send) const = 0;
    // True when a send cut short at any step is settled at the server by the next run (sent
    // once, or found sent), so its outcome is never in doubt for the user.
    [[nodiscard]] virtual bool unterbrechung_klaerbar() const { return false; }
    // The outbox's completion of the send under this token is on the device:
    // a finished entry is no longer needed to keep it from going out twice.
    virtual void versand_vergessen(std::string_view /*client_token*/) const {}
};

// A provider that knows the largest message its server takes (SMTP's EHLO
// SIZE, JMAP's upload limit) tells it, so that a larger one is refused
// before it is queued; none while it does not know.
class Versandgrenze {
  public:
    virtual ~Versandgrenze() = default;
    [[nodiscard]] virtual std::optional<std::uint64_t> groesste_nachricht() const = 0;
};

// The placeholder provider while no mailbox is connected; it holds no data.
class KeinPostfach final : public Backend {
  public:
    [[nodiscard]] Faehigkeiten capabilities() const override;
    BackendResult<std::vector<Folder>> list_folders() override;
    BackendResult<SyncBatch> sync_folder(std::string_view folder_id, SyncAnfrage anfrage) override;
    BackendResult<std::vector<Item>> fetch_message(
        const std::vector<std::string>& message_ids) override;
    BackendResult<std::vector<MutationOutcome>> apply_mutation(
        std::vector<Mutation> mutations) override;
    BackendResult<std::unique_ptr<ChangeSignal>> watch_changes(std::string_view folder_id) override;
    [[nodiscard]] bool can_rename_note_folders() const override;
};

// "Es ist kein Postfach verbunden."
inline constexpr std::string_view kein_postfach_text = "Es ist kein Postfach verbunden.";

// Forwarding functions: call the one operation on a shared handle and pass its result on, so a
// caller can start a provider call without holding the core lock.
BackendResult<std::vector<Folder>> list_folders_weiterleiten(const BackendHandle& backend);
BackendResult<SyncBatch> sync_folder_weiterleiten(const BackendHandle& backend,
                                                  std::string_view folder_id, SyncAnfrage anfrage);
std::optional<std::uint64_t> estimate_folder_weiterleiten(const BackendHandle& backend,
                                                          std::string_view folder_id,
                                                          SyncAnfrage anfrage);
BackendResult<std::vector<Item>> fetch_message_weiterleiten(
    const BackendHandle& backend, const std::vector<std::string>& message_ids);
BackendResult<std::vector<MutationOutcome>> apply_mutation_weiterleiten(
    const BackendHandle& backend, std::vector<Mutation> mutations);
BackendResult<AttachmentContent> fetch_attachment_weiterleiten(const BackendHandle& backend,
                                                               std::string_view message_id,
                                                               std::string_view attachment_id);
BackendResult<std::unique_ptr<ChangeSignal>> watch_changes_weiterleiten(
    const BackendHandle& backend, std::string_view folder_id);

// The first text, exactly one "/", then the second; nothing trimmed or escaped.
[[nodiscard]] std::string join_with_slash(std::string_view first, std::string_view second);

}  // namespace kelvo::core
