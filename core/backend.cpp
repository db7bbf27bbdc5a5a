/*
 * Turns provider errors into display and log text, tells which of them may pass by themselves, and
 * supplies the behaviour a provider inherits for operations it does not override. Reasons are
 * stored bare: the helpers put them into a `BackendError`, and `BackendError::text` adds the
 * prefix of the kind when the error is shown. The inherited operations reach no server by
 * themselves; depending on the operation they answer an error with a German reason or an empty
 * result that counts as success. `KeinPostfach` builds on them, and its change stream simply
 * blocks until it is stopped.
 */
#include "core/backend.hpp"

#include "core/json.hpp"

#include <cstdio>

namespace kelvo::core {

namespace {

// Copies the view, since the error owns its message. The text is the reason alone:
// `BackendError::text` puts "Nicht unterstützt: " before it, so a reason that began with those
// words would show them twice.
BackendError unsupported(std::string_view text) {
    return BackendError::unsupported(std::string(text));
}
BackendError protocol(std::string_view text) { return BackendError::protocol(std::string(text)); }

// Shared by the three rule operations, so that listing, saving and deleting give the user the same
// reason.
constexpr std::string_view regeln_text = "Regeln führt dieser Anbieter nicht.";
constexpr std::string_view notizen_text = "Dieses Postfach fuehrt keine Notizen.";

}  // namespace

// The views point at string literals and stay valid for good. `debug` builds its log form on these
// names, so renaming one changes the logs too.
std::string_view backend_error_kind_name(BackendError::Kind kind) {
    using K = BackendError::Kind;
    switch (kind) {
        case K::Network:
            return "Network";
        case K::Timeout:
            return "Timeout";
        case K::Server:
            return "Server";
        case K::Unavailable:
            return "Unavailable";
        case K::RateLimited:
            return "RateLimited";
        case K::Auth:
            return "Auth";
        case K::NotFound:
            return "NotFound";
        case K::Protocol:
            return "Protocol";
        case K::Unsupported:
            return "Unsupported";
        case K::Other:
            return "Other";
    }
    // Reached only by a value outside the enumeration, for instance from a cast; it then reads as
    // the catch-all kind.
    return "Other";
}

namespace {

// Takes tenths of a megabyte, already rounded by the caller in the direction it needs. A zero
// decimal is dropped and the separator is the German comma: 359 gives "35,9 MB", 250 gives "25
// MB".
std::string zehntel_mb(std::uint64_t zehntel) {
    std::string t = std::to_string(zehntel / 10);
    if (zehntel % 10 != 0) t += "," + std::to_string(zehntel % 10);
    return t + " MB";
}

}  // namespace

// Adding the divisor less one before the integer division rounds up. 1,048,576 bytes give 10
// tenths, "1 MB"; a single byte more gives 11 tenths, "1,1 MB".
std::string megabyte_text(std::uint64_t bytes) {
    // Rounded up to a tenth: a message just over a limit never reads as the limit.
    return zehntel_mb((bytes * 10 + 1024 * 1024 - 1) / (1024 * 1024));
}

// Opposite rounding keeps the two figures apart: with a limit of 26,214,400 bytes, a message one
// byte larger reads as "25,1 MB" against "25 MB". Were both rounded the same way, the sentence
// could name one size twice.
BackendError BackendError::zu_gross(std::uint64_t bytes, std::optional<std::uint64_t> grenze) {
    std::string text = "Die Nachricht ist mit Anhängen " + megabyte_text(bytes) + " groß; ";
    // The limit rounded down, for the same reason.
    text += grenze
                ? "der Server nimmt höchstens " + zehntel_mb(*grenze * 10 / (1024 * 1024)) + " an."
                : std::string("das ist dem Server zu groß.");
    // Kind Other is displayed without a prefix, so the sentence appears just as built here, and
    // `voruebergehend` answers false for it.
    BackendError e = other(std::move(text));
    e.abgelehnt = true;
    return e;
}

// What `message` and `number` mean depends on the kind: for Unavailable the message is the name of
// the service and opens the sentence, while Timeout and RateLimited use only the number. The
// flags, such as `abgelehnt` or `journal`, do not show in the text.
std::string BackendError::text() const {
    switch (kind) {
        case Kind::Network:
            return "Netzwerkfehler: " + message;
        case Kind::Timeout:
            return "Zeitüberschreitung nach " + std::to_string(number) + " ms";
        case Kind::Server:
            return "Der Server meldet einen Fehler (" + std::to_string(status()) + "): " + message;
        case Kind::Unavailable:
            return message + " antwortet gerade nicht (" + std::to_string(status()) +
                   "). Kelvo versucht es beim nächsten Abgleich erneut.";
        case Kind::RateLimited:
            return "Zu viele Anfragen, frühestens in " + std::to_string(number) + " s erneut";
        case Kind::Auth:
            return "Anmeldung erforderlich: " + message;
        case Kind::NotFound:
            return "Nicht gefunden: " + message;
        case Kind::Protocol:
            return "Unerwartete Antwort des Anbieters: " + message;
        case Kind::Unsupported:
            return "Nicht unterstützt: " + message;
        case Kind::Other:
            return message;
    }
    return message;
}

// Timeout, Server, Unavailable and RateLimited have forms of their own because their number
// matters; the default covers the kinds that carry just a text, e.g. `Auth("…")`. As in `text`,
// the flags are left out.
std::string BackendError::debug() const {
    const std::string name(backend_error_kind_name(kind));
    switch (kind) {
        case Kind::Timeout:
            return name + "(" + std::to_string(number) + ")";
        case Kind::Server:
            return name + " { status: " + std::to_string(status()) +
                   ", message: " + json::debug_quoted(message) + " }";
        case Kind::Unavailable:
            return name + " { service: " + json::debug_quoted(message) +
                   ", status: " + std::to_string(status()) + " }";
        case Kind::RateLimited:
            return name + " { retry_after_secs: " + std::to_string(number) + " }";
        default:
            return name + "(" + json::debug_quoted(message) + ")";
    }
}

std::string backend_error_text(const BackendError& error) { return error.text(); }

// Goes by the kind and, for Server, by the status alone: 503 answers true, 404 false. The flags
// are not consulted, so a caller that cares about `abgelehnt` or `nicht_angekommen` has to look at
// them itself.
bool voruebergehend(const BackendError& error) {
    using K = BackendError::Kind;
    switch (error.kind) {
        case K::Network:
        case K::Timeout:
        case K::Unavailable:
        case K::RateLimited:
            return true;
        case K::Server:
            return error.status() >= 500;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Change streams

BackendResult<std::optional<ChangeHint>> StilleChangeSignal::next(std::stop_token stop) {
    // The predicate is never true, so spurious wake-ups go back to waiting and only the stop token
    // ends the wait. A token that can never be stopped, such as a default-constructed one, would
    // block here for good. The empty optional that follows means the end of the stream, not an
    // error.
    std::unique_lock lock(mutex_);
    cv_.wait(lock, stop, [] { return false; });
    return std::optional<ChangeHint>{};
}

BackendResult<std::optional<ChangeHint>> AbfrageChangeSignal::next(std::stop_token stop) {
    // The one hint was already given, so the stream has ended and answers at once without waiting
    // another `takt_`.
    if (fertig_) return std::optional<ChangeHint>{};
    std::unique_lock lock(mutex_);
    // With a predicate that stays false, `wait_for` returns false on timeout and on stop alike;
    // `stop_requested` tells them apart. A stop that coincides with the end of the interval
    // therefore wins and no hint goes out.
    if (cv_.wait_for(lock, stop, takt_, [] { return false; }) || stop.stop_requested())
        return std::optional<ChangeHint>{};
    // Set only when the hint is really handed out: after a stop the flag stays false, and another
    // call with a fresh token waits the full interval again. The hint rests on elapsed time alone;
    // nothing here has asked the server.
    fertig_ = true;
    return std::optional<ChangeHint>(ChangeHint{folder_});
}

// ---------------------------------------------------------------------------------------------
// Defaults of the optional operations

std::optional<std::uint64_t> Backend::estimate_folder(std::string_view, SyncAnfrage) {
    // This operation has no way to report an error, so no value stands for "no estimate"; it must
    // not be read as zero.
    return std::nullopt;
}

BackendResult<void> Backend::empty_folder(std::string_view) {
    return std::unexpected(unsupported("Dieser Anbieter kann keinen Ordner leeren."));
}

BackendResult<Folder> Backend::create_folder(std::string_view, std::optional<std::string_view>) {
    return std::unexpected(unsupported("Dieser Anbieter kann keinen Ordner anlegen."));
}

// `supports_folder_changes` returns this answer as well, while the inherited `change_folder`
// refuses every action. A provider that keeps that refusal has to answer false here, as
// `KeinPostfach` does.
bool Backend::can_rename_note_folders() const { return true; }

BackendResult<std::optional<std::string>> Backend::change_folder(std::string_view, std::string_view,
                                                                 std::optional<std::string_view>,
                                                                 std::optional<std::string_view>) {
    return std::unexpected(
        unsupported("Diese Anbindung kann Mailordner nicht umordnen, umbenennen oder entfernen."));
}

BackendResult<AttachmentContent> Backend::fetch_attachment(std::string_view, std::string_view) {
    // Kind Protocol, unlike the Unsupported of the neighbouring defaults: a caller that tests for
    // Unsupported does not catch this one, and the text is shown as an unexpected answer of the
    // provider.
    return std::unexpected(protocol("Anhänge kann dieser Anbieter nicht nachliefern."));
}

BackendResult<std::vector<Posteingangsregel>> Backend::list_rules() {
    return std::unexpected(unsupported(regeln_text));
}

BackendResult<std::string> Backend::save_rule(Posteingangsregel) {
    return std::unexpected(unsupported(regeln_text));
}

BackendResult<void> Backend::delete_rule(std::string_view) {
    return std::unexpected(unsupported(regeln_text));
}

BackendResult<Abwesenheit> Backend::get_auto_reply() {
    return std::unexpected(unsupported("Dieses Postfach fuehrt keinen Abwesenheits-Assistenten."));
}

BackendResult<void> Backend::set_auto_reply(const Abwesenheit&) {
    return std::unexpected(
        unsupported("Dieses Postfach kann den Abwesenheits-Assistenten nicht einstellen."));
}

// A provider without contacts has an empty list, not a failure, so reading goes through while
// `save_contact` and `delete_contact` refuse. Tasks and notes follow the same pattern; rules and
// the auto-reply refuse reading too.
BackendResult<std::vector<Contact>> Backend::list_contacts() { return std::vector<Contact>{}; }

BackendResult<std::vector<Contact>> Backend::list_contacts_in(std::string_view address_book_id) {
    if (!address_book_id.empty()) return std::vector<Contact>{};
    // A virtual call: a provider that overrides only `list_contacts` gets its own contacts here
    // for the empty id.
    return list_contacts();
}

BackendResult<KalenderAuszug> Backend::list_events(std::int64_t, std::int64_t) {
    // Its `fehler` and `ungelesen` are empty as well, so the answer reports a complete reading
    // that found no events.
    return KalenderAuszug{};
}

// With the id as its own resource, each event stands alone. A provider that groups a series under
// one resource overrides this together with `list_events_of`, which refuses by default.
std::string Backend::event_resource(std::string_view event_id) const {
    return std::string(event_id);
}

BackendResult<std::vector<CalendarEvent>> Backend::list_events_of(std::string_view, std::int64_t,
                                                                  std::int64_t) {
    return std::unexpected(unsupported("Dieses Postfach liest Termine nicht einzeln nach."));
}

BackendResult<void> Backend::respond_invitation(std::string_view, Einladungsantwort,
                                                std::optional<std::string_view>, bool) {
    return std::unexpected(
        unsupported("Dieses Postfach kann Besprechungsanfragen nicht beantworten."));
}

BackendResult<std::vector<Task>> Backend::list_tasks() { return std::vector<Task>{}; }

BackendResult<std::string> Backend::save_task(const Task&) {
    return std::unexpected(unsupported("Dieses Postfach kann keine Aufgaben schreiben."));
}

BackendResult<void> Backend::delete_task(const Task&) {
    return std::unexpected(unsupported("Dieses Postfach kann keine Aufgaben loeschen."));
}

BackendResult<std::vector<PimOrdner>> Backend::list_task_folders() {
    return std::vector<PimOrdner>{};
}

BackendResult<PimOrdner> Backend::create_task_folder(std::string_view) {
    return std::unexpected(unsupported("Dieses Postfach kann keine Aufgabenordner anlegen."));
}

BackendResult<void> Backend::delete_task_folder(std::string_view) {
    return std::unexpected(unsupported("Dieses Postfach kann keine Aufgabenordner loeschen."));
}

BackendResult<std::string> Backend::move_task(const Task&, std::string_view) {
    return std::unexpected(unsupported("Dieses Postfach kann Aufgaben nicht verschieben."));
}

BackendResult<std::vector<Note>> Backend::list_notes() { return std::vector<Note>{}; }

BackendResult<std::string> Backend::save_note(const Note&) {
    return std::unexpected(unsupported(notizen_text));
}

BackendResult<void> Backend::delete_note(std::string_view) {
    return std::unexpected(unsupported(notizen_text));
}

BackendResult<std::vector<PimOrdner>> Backend::list_note_folders() {
    return std::vector<PimOrdner>{};
}

BackendResult<PimOrdner> Backend::create_note_folder(std::string_view) {
    return std::unexpected(unsupported("Dieses Postfach kann keine Notizordner anlegen."));
}

BackendResult<void> Backend::delete_note_folder(std::string_view) {
    return std::unexpected(unsupported("Dieses Postfach kann keine Notizordner loeschen."));
}

BackendResult<std::string> Backend::move_note(const Note&, std::string_view) {
    return std::unexpected(unsupported("Dieses Postfach kann Notizen nicht verschieben."));
}

BackendResult<std::string> Backend::save_event(const CalendarEvent&) {
    return std::unexpected(unsupported("Dieses Postfach kann keine Termine schreiben."));
}

BackendResult<std::optional<CalendarEvent>> Backend::get_event(std::string_view) {
    // An error rather than an empty optional, because the empty one means that the provider does
    // not know the event; a caller could otherwise take an existing event for deleted.
    return std::unexpected(
        unsupported("Dieses Postfach kann keinen einzelnen Termin nachschlagen."));
}

BackendResult<void> Backend::delete_event(std::string_view) {
    return std::unexpected(unsupported("Dieses Postfach kann keine Termine loeschen."));
}

BackendResult<std::vector<PimOrdner>> Backend::list_contact_folders() {
    return std::vector<PimOrdner>{};
}

BackendResult<std::string> Backend::save_contact(const Contact&) {
    return std::unexpected(unsupported("Dieses Postfach kann keine Kontakte schreiben."));
}

BackendResult<void> Backend::delete_contact(std::string_view, std::string_view) {
    return std::unexpected(unsupported("Dieses Postfach kann keine Kontakte loeschen."));
}

BackendResult<std::string> Backend::move_contact(std::string_view, std::string_view,
                                                 std::string_view) {
    return std::unexpected(unsupported("Dieses Postfach kann keine Kontakte verschieben."));
}

// ---------------------------------------------------------------------------------------------
// KeinPostfach

Faehigkeiten KeinPostfach::capabilities() const {
    Faehigkeiten f;
    // Everything not set here stays false, so calendar, contacts, tasks, notes and rules are
    // reported as absent.
    f.mail = true;
    f.ohne_push = true;
    return f;
}

BackendResult<std::vector<Folder>> KeinPostfach::list_folders() { return std::vector<Folder>{}; }

BackendResult<SyncBatch> KeinPostfach::sync_folder(std::string_view, SyncAnfrage) {
    // An empty batch would pass for a successful sync with an empty state token; the error keeps
    // the caller from storing one.
    return std::unexpected(unsupported(kein_postfach_text));
}

BackendResult<std::vector<Item>> KeinPostfach::fetch_message(const std::vector<std::string>&) {
    return std::vector<Item>{};
}

// Keeps the contract of one outcome per mutation, in order: three mutations give three failures,
// an empty list gives an empty one. Retry 0 keeps them from being repeated automatically, and the
// other flags of `Failed` keep their false defaults.
BackendResult<std::vector<MutationOutcome>> KeinPostfach::apply_mutation(
    std::vector<Mutation> mutations) {
    std::vector<MutationOutcome> out;
    out.reserve(mutations.size());
    for (std::size_t i = 0; i < mutations.size(); ++i)
        out.emplace_back(outcome::Failed{std::string(kein_postfach_text), 0});
    return out;
}

BackendResult<std::unique_ptr<ChangeSignal>> KeinPostfach::watch_changes(std::string_view) {
    // A silent stream rather than an error or an ended one: the watcher sleeps until it is stopped
    // and has no cause to ask again.
    return std::make_unique<StilleChangeSignal>();
}

bool KeinPostfach::can_rename_note_folders() const { return false; }

// ---------------------------------------------------------------------------------------------
// Forwarding

BackendResult<std::vector<Folder>> list_folders_weiterleiten(const BackendHandle& backend) {
    // The handle is used by reference and not checked: it must not be null, and the caller's own
    // shared pointer has to keep the provider alive until the blocking call returns. The same
    // holds for the other forwarding functions.
    return backend->list_folders();
}

BackendResult<SyncBatch> sync_folder_weiterleiten(const BackendHandle& backend,
                                                  std::string_view folder_id, SyncAnfrage anfrage) {
    return backend->sync_folder(folder_id, std::move(anfrage));
}

std::optional<std::uint64_t> estimate_folder_weiterleiten(const BackendHandle& backend,
                                                          std::string_view folder_id,
                                                          SyncAnfrage anfrage) {
    return backend->estimate_folder(folder_id, std::move(anfrage));
}

BackendResult<std::vector<Item>> fetch_message_weiterleiten(
    const BackendHandle& backend, const std::vector<std::string>& message_ids) {
    return backend->fetch_message(message_ids);
}

BackendResult<std::vector<MutationOutcome>> apply_mutation_weiterleiten(
    const BackendHandle& backend, std::vector<Mutation> mutations) {
    return backend->apply_mutation(std::move(mutations));
}

BackendResult<AttachmentContent> fetch_attachment_weiterleiten(const BackendHandle& backend,
                                                               std::string_view message_id,
                                                               std::string_view attachment_id) {
    return backend->fetch_attachment(message_id, attachment_id);
}

BackendResult<std::unique_ptr<ChangeSignal>> watch_changes_weiterleiten(
    const BackendHandle& backend, std::string_view folder_id) {
    return backend->watch_changes(folder_id);
}

std::string join_with_slash(std::string_view first, std::string_view second) {
    std::string out;
    // Reserves the exact final length, so the appends need no further allocation. A slash already
    // present stays: "a/" and "b" give "a//b", and two empty texts give "/".
    out.reserve(first.size() + 1 + second.size());
    out.append(first);
    out += '/';
    out.append(second);
    return out;
}

}  // namespace kelvo::core
