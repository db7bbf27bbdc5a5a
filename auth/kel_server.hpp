#pragma once

// The Kel-Server client's request core: the access to one server, requests built from it and a
// path, one transfer that sends, classifies the reply by its status and reads the body within a
// byte limit, the id check for paths, the health and identity reads, and the parser of a run's
// event stream. Requests block; every failure is a `KelServerFehler`.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "auth/kel_adresse.hpp"
#include "auth/kel_server_fehler.hpp"
#include "auth/kel_tokens.hpp"
#include "core/json.hpp"
#include "platform/netz/http_client.hpp"

namespace kelvo::auth {

inline constexpr std::size_t kKelDetailGrenze = 16'384;
inline constexpr std::size_t kKelDetailZeichen = 400;
inline constexpr std::size_t kKelAntwortGrenze = 2'097'152;
inline constexpr std::size_t kKelGespraechGrenze = 50'331'648;
inline constexpr std::chrono::seconds kKelZeitlimit{30};
inline constexpr std::chrono::seconds kKelGespraechZeitlimit{60};
inline constexpr std::size_t kKelEreignisGrenze = 4'194'304;

inline constexpr std::string_view kKelUnlesbar = "Die Antwort des Kel-Servers ist unlesbar.";
inline constexpr std::string_view kKelZuGross = "Die Antwort des Kel-Servers ist zu groß.";

// The service of the stored access keys; the user is the link's server address.
inline constexpr std::string_view kKelSchluesselDienst = "Fenra Kelvo Kel-Server";
inline constexpr std::string_view kSchluesselNichtEntfernt =
    "Der Zugangsschlüssel konnte nicht aus dem Anmeldespeicher entfernt werden.";

// The access to one Kel-Server. Copies share the HTTP client and the OAuth sign-in (one token
// state for all of them).
struct KelServerZugang {
    std::string basis;  // origin without a trailing "/"
    std::variant<std::string, std::shared_ptr<OAuthZugang>> anmeldung;
    platform::HttpKlient client;

    [[nodiscard]] static KelServerZugang aus_schluessel(Schluesselzugang s);
    [[nodiscard]] static std::expected<KelServerZugang, KelServerFehler> aus_oauth(
        std::shared_ptr<OAuthZugang> oauth);
};

// How the body of a successful reply is taken: into memory up to `grenze` bytes (inclusive), or
// chunk by chunk into `teil` (no limit of ours; false ends the reading early). A stop request
// ends the transfer at once, as no answer.
struct KelEmpfang {
    std::size_t grenze = kKelAntwortGrenze;
    std::function<bool(std::string_view)> teil;
    std::stop_token stopp = {};
};

// A successful reply (status 200 to 299); `body` is empty when it went to `KelEmpfang::teil`.
struct KelAntwort {
    long status = 0;
    platform::Kopfzeilen kopfzeilen;
    std::string body;
};

// The base address followed directly by the path (which carries any query); nothing escaped.
[[nodiscard]] platform::HttpAnfrage kel_server_anfrage_bauen(const KelServerZugang& zugang,
                                                             std::string_view methode,
                                                             std::string_view pfad);

// Sends without authorisation and reads the reply: no reply or a body that breaks off is
// `KeineAntwort`; 408, 429 and 5xx are dropped unread as `KeineAntwort`; other refusals are
// classified with their "detail" (read from at most 16,384 bytes); a body over the limit is
// `Antwortfehler` "… zu groß.". Only the bytes that arrive count, not a declared length.
[[nodiscard]] std::expected<KelAntwort, KelServerFehler> kel_server_senden(
    const KelServerZugang& zugang, const platform::HttpAnfrage& anfrage,
    const KelEmpfang& empfang = {});

// The kind of a refused reply by its status and the body read for its detail (none when the
// body was not read, was cut off or was too long).
[[nodiscard]] KelServerFehler kel_server_ablehnung(long status,
                                                   std::optional<std::string_view> body);

// Authorised with the key or the OAuth token (renewed before sending when missing or used up,
// and once after a 401, with one repetition of the request).
[[nodiscard]] std::expected<KelAntwort, KelServerFehler> kel_server_anfrage_mit_anmeldung(
    const KelServerZugang& zugang, const platform::HttpAnfrage& anfrage,
    const KelEmpfang& empfang = {});

// One JSON value of any type, authorised, 30 s, reply up to 2,097,152 bytes; a stop request
// ends it at once as no answer.
[[nodiscard]] std::expected<nlohmann::json, KelServerFehler> kel_server_json_anfrage(
    const KelServerZugang& zugang, platform::HttpAnfrage anfrage, std::stop_token stopp = {});

// 1 to 64 bytes of ASCII letters, digits and "-".
[[nodiscard]] std::expected<std::string, KelServerFehler> kel_server_kennung_pruefen(
    std::string_view kennung);

// A record of the server read strictly: an object only (every record here is declared
// `objects_only`), unknown keys skipped, a repeated key, a missing required field or a value of
// another type (null included) refused, only white space after it. Any failure is
// `Antwortfehler` "… unlesbar.".
template <core::json::IsRecord T>
[[nodiscard]] std::expected<T, KelServerFehler> kel_record_lesen(std::string_view text) {
    auto r = core::json::from_json<T>(text);
    if (!r) return std::unexpected(KelServerFehler::antwortfehler(kKelUnlesbar));
    return std::move(*r);
}

struct Health {
    std::string status;
    std::string version;
    bool worker_ready = true;
    bool model_configured = true;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("Health", j::field("status", &Health::status),
                         j::field("version", &Health::version, j::defaulted),
                         j::field("worker_ready", &Health::worker_ready, j::defaulted),
                         j::field("model_configured", &Health::model_configured, j::defaulted))
            .objects_only();
    }
    friend bool operator==(const Health&, const Health&) = default;
};

struct Identity {
    std::string id;
    std::string name;
    std::string role;
    nlohmann::json tools;
    nlohmann::json limits;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("Identity", j::field("id", &Identity::id),
                         j::field("name", &Identity::name), j::field("role", &Identity::role),
                         j::field("tools", &Identity::tools, j::defaulted),
                         j::field("limits", &Identity::limits, j::defaulted))
            .objects_only();
    }
};

// A run as the server reports it on submission or fetch.
struct Run {
    std::string id;
    std::string status;
    std::optional<std::string> answer;
    std::optional<std::string> last_error;
    std::optional<std::string> conversation_id;
    bool history_invalidated = false;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("Run", j::field("id", &Run::id), j::field("status", &Run::status),
                         j::field("answer", &Run::answer), j::field("last_error", &Run::last_error),
                         j::field("conversation_id", &Run::conversation_id),
                         j::field("history_invalidated", &Run::history_invalidated, j::defaulted))
            .objects_only();
    }
    friend bool operator==(const Run&, const Run&) = default;
};

struct RunSummary {
    std::string id;
    std::string status;
    std::optional<std::string> conversation_id;
    std::string prompt;
    std::optional<std::string> last_error;
    std::optional<std::string> created_at;
    bool history_invalidated = false;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record(
                   "RunSummary", j::field("id", &RunSummary::id),
                   j::field("status", &RunSummary::status),
                   j::field("conversation_id", &RunSummary::conversation_id),
                   j::field("prompt", &RunSummary::prompt, j::defaulted),
                   j::field("last_error", &RunSummary::last_error),
                   j::field("created_at", &RunSummary::created_at),
                   j::field("history_invalidated", &RunSummary::history_invalidated, j::defaulted))
            .objects_only();
    }
};

struct Approval {
    std::string id;
    std::string job_id;
    std::string tool;
    nlohmann::json args;
    std::string decision;
    std::optional<bool> can_decide;
    std::optional<std::string> required_approver;
    std::optional<std::string> created_at;
    std::optional<std::string> job_status;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("Approval", j::field("id", &Approval::id),
                         j::field("job_id", &Approval::job_id), j::field("tool", &Approval::tool),
                         j::field("args", &Approval::args, j::defaulted),
                         j::field("decision", &Approval::decision),
                         j::field("can_decide", &Approval::can_decide),
                         j::field("required_approver", &Approval::required_approver),
                         j::field("created_at", &Approval::created_at),
                         j::field("job_status", &Approval::job_status))
            .objects_only();
    }
};

struct Automation {
    std::string id;
    std::string name;
    bool enabled = false;
    std::optional<std::string> next_due_at;
    std::string origin;
    std::optional<std::string> last_error;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("Automation", j::field("id", &Automation::id),
                         j::field("name", &Automation::name, j::defaulted),
                         j::field("enabled", &Automation::enabled, j::defaulted),
                         j::field("next_due_at", &Automation::next_due_at),
                         j::field("origin", &Automation::origin, j::defaulted),
                         j::field("last_error", &Automation::last_error))
            .objects_only();
    }
};

struct ConversationSummary {
    std::string id;
    std::string title;
    std::optional<std::string> updated_at;
    std::uint32_t run_count = 0;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("ConversationSummary", j::field("id", &ConversationSummary::id),
                         j::field("title", &ConversationSummary::title, j::defaulted),
                         j::field("updated_at", &ConversationSummary::updated_at),
                         j::field("run_count", &ConversationSummary::run_count, j::defaulted))
            .objects_only();
    }
};

struct ConversationRun {
    std::string id;
    std::string prompt;
    std::string status;
    std::optional<std::string> answer;
    bool history_invalidated = false;
    std::optional<std::string> last_error;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("ConversationRun", j::field("id", &ConversationRun::id),
                         j::field("prompt", &ConversationRun::prompt, j::defaulted),
                         j::field("status", &ConversationRun::status),
                         j::field("answer", &ConversationRun::answer),
                         j::field("history_invalidated", &ConversationRun::history_invalidated,
                                  j::defaulted),
                         j::field("last_error", &ConversationRun::last_error),
                         j::field("created_at", &ConversationRun::created_at),
                         j::field("updated_at", &ConversationRun::updated_at))
            .objects_only();
    }
};

struct ConversationDetail {
    std::string id;
    std::string title;
    std::vector<ConversationRun> runs;
    bool has_more = false;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("ConversationDetail", j::field("id", &ConversationDetail::id),
                         j::field("title", &ConversationDetail::title, j::defaulted),
                         j::field("runs", &ConversationDetail::runs, j::defaulted),
                         j::field("has_more", &ConversationDetail::has_more, j::defaulted))
            .objects_only();
    }
};

struct MailCandidate {
    std::uint32_t number = 0;
    std::vector<nlohmann::json> sources;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("MailCandidate", j::field("number", &MailCandidate::number),
                         j::field("sources", &MailCandidate::sources, j::defaulted))
            .objects_only();
    }
};

struct MailQuestion {
    std::string id;
    std::string code;
    std::string address;
    std::string reason;
    std::vector<MailCandidate> candidates;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("MailQuestion", j::field("id", &MailQuestion::id),
                         j::field("code", &MailQuestion::code),
                         j::field("address", &MailQuestion::address),
                         j::field("reason", &MailQuestion::reason, j::defaulted),
                         j::field("candidates", &MailQuestion::candidates, j::defaulted))
            .objects_only();
    }
};

// The reply to POST "/mail-questions/open".
struct OpenedQuestions {
    std::string run_id;
    std::string conversation_id;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("OpenedQuestions", j::field("run_id", &OpenedQuestions::run_id),
                         j::field("conversation_id", &OpenedQuestions::conversation_id))
            .objects_only();
    }
};

// Knowledge for the server's namespace (the body of a real import).
struct KnowledgeItem {
    std::string external_id;
    std::uint64_t revision = 0;
    std::string kind;
    std::string title;
    std::string content;
    std::optional<std::string> source_ref;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("KnowledgeItem", j::field("external_id", &KnowledgeItem::external_id),
                         j::field("revision", &KnowledgeItem::revision),
                         j::field("kind", &KnowledgeItem::kind),
                         j::field("title", &KnowledgeItem::title),
                         j::field("content", &KnowledgeItem::content),
                         j::field("source_ref", &KnowledgeItem::source_ref, j::omit_none))
            .objects_only();
    }
    friend bool operator==(const KnowledgeItem&, const KnowledgeItem&) = default;
};

struct KnowledgeBatch {
    std::string source;
    std::string namespace_;
    std::vector<KnowledgeItem> items;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("KnowledgeBatch", j::field("source", &KnowledgeBatch::source),
                         j::field("namespace", &KnowledgeBatch::namespace_),
                         j::field("items", &KnowledgeBatch::items))
            .objects_only();
    }
    friend bool operator==(const KnowledgeBatch&, const KnowledgeBatch&) = default;
};

struct KnowledgeItemResult {
    std::string external_id;
    std::string status;
    std::optional<std::string> id;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("KnowledgeItemResult",
                         j::field("external_id", &KnowledgeItemResult::external_id),
                         j::field("status", &KnowledgeItemResult::status),
                         j::field("id", &KnowledgeItemResult::id))
            .objects_only();
    }
    friend bool operator==(const KnowledgeItemResult&, const KnowledgeItemResult&) = default;
};

// The server's receipt of one import; every field may be absent.
struct KnowledgeReceipt {
    std::optional<std::string> import_id;
    bool dry_run = false;
    std::uint64_t inserted = 0;
    std::uint64_t updated = 0;
    std::uint64_t unchanged = 0;
    std::uint64_t stale = 0;
    std::uint64_t blocked_deleted = 0;
    std::uint64_t total = 0;
    std::uint64_t characters = 0;
    std::vector<KnowledgeItemResult> items;
    bool replayed = false;

    static constexpr auto json_fields() {
        namespace j = core::json;
        using R = KnowledgeReceipt;
        return j::record("KnowledgeReceipt", j::field("import_id", &R::import_id),
                         j::field("dry_run", &R::dry_run, j::defaulted),
                         j::field("inserted", &R::inserted, j::defaulted),
                         j::field("updated", &R::updated, j::defaulted),
                         j::field("unchanged", &R::unchanged, j::defaulted),
                         j::field("stale", &R::stale, j::defaulted),
                         j::field("blocked_deleted", &R::blocked_deleted, j::defaulted),
                         j::field("total", &R::total, j::defaulted),
                         j::field("characters", &R::characters, j::defaulted),
                         j::field("items", &R::items, j::defaulted),
                         j::field("replayed", &R::replayed, j::defaulted))
            .objects_only();
    }
    friend bool operator==(const KnowledgeReceipt&, const KnowledgeReceipt&) = default;
};

// The reply of every list request: one page, no further pages followed.
template <core::json::IsRecord T>
struct Page {
    std::vector<T> items;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("Page", j::field("items", &Page::items)).objects_only();
    }
};

// GET "/health" without authorisation, 30 s.
[[nodiscard]] std::expected<Health, KelServerFehler> kel_server_health_abrufen(
    const KelServerZugang& zugang);
// The body of a successful health reply.
[[nodiscard]] std::expected<Health, KelServerFehler> kel_server_health_lesen(
    const KelAntwort& antwort);
// GET "/me", authorised, 30 s.
[[nodiscard]] std::expected<Identity, KelServerFehler> kel_server_identitaet_abrufen(
    const KelServerZugang& zugang);

// The five lists of the overview: GET, 30 s, authorised, one page of up to 2,097,152 bytes.
[[nodiscard]] std::expected<Page<Approval>, KelServerFehler> kel_server_freigaben_abrufen(
    const KelServerZugang& zugang);
[[nodiscard]] std::expected<Page<RunSummary>, KelServerFehler> kel_server_laeufe_abrufen(
    const KelServerZugang& zugang);
[[nodiscard]] std::expected<Page<Automation>, KelServerFehler> kel_server_automationen_abrufen(
    const KelServerZugang& zugang);
[[nodiscard]] std::expected<Page<MailQuestion>, KelServerFehler> kel_server_mailfragen_abrufen(
    const KelServerZugang& zugang);
[[nodiscard]] std::expected<Page<ConversationSummary>, KelServerFehler>
kel_server_gespraeche_abrufen(const KelServerZugang& zugang);

// POST "/runs/{id}/cancel"; the reply must be a JSON value and is dropped.
[[nodiscard]] std::expected<void, KelServerFehler> kel_server_lauf_abbrechen(
    const KelServerZugang& zugang, std::string_view lauf);

// GET "/conversations/{id}", 60 s, up to 50,331,648 bytes; `has_more` is not followed.
[[nodiscard]] std::expected<ConversationDetail, KelServerFehler> kel_server_gespraech_abrufen(
    const KelServerZugang& zugang, std::string_view gespraech);

// POST "/knowledge/import" with "X-Kel-User" and, when given, "Idempotency-Key". A real import
// sends the prepared text byte for byte once it reads as a `KnowledgeBatch` and needs its key;
// a dry run takes any object, sets "dry_run" to true and sends it with its keys in byte order.
[[nodiscard]] std::expected<KnowledgeReceipt, KelServerFehler> kel_server_wissen_importieren(
    const KelServerZugang& zugang, std::optional<std::string_view> schluessel,
    std::string_view paket, std::string_view owner, bool probelauf);

// POST "/mail-questions/open" with an empty object: the conversation the open questions went to.
[[nodiscard]] std::expected<OpenedQuestions, KelServerFehler> kel_server_mailfragen_oeffnen(
    const KelServerZugang& zugang);

// The access key stored for a server address; none when nothing is stored.
[[nodiscard]] std::expected<std::optional<std::string>, KelServerFehler>
kel_server_schluessel_lesen(Anmeldespeicher& speicher, std::string_view server);
// Removes the stored access key of the address; none stored is no failure.
[[nodiscard]] std::expected<void, KelServerFehler> kel_server_schluessel_entfernen(
    Anmeldespeicher& speicher, std::string_view server);

// One complete event of a run's stream.
struct KelEreignis {
    std::string name;
    std::uint64_t id = 0;
    nlohmann::json data;
};

// The bytes of one opened event stream that are not consumed yet, and where the search for the
// next block end resumes (so that a block arriving byte by byte is scanned once).
struct KelEreignisPuffer {
    std::string bytes;
    std::size_t weiter = 0;
};

// Appends the chunk and returns the events it completed, in order. More than 4,194,304 bytes
// without a block end, invalid UTF-8 in a block, or an event whose data is no JSON value is an
// `Antwortfehler`; the events completed before it are dropped with it.
[[nodiscard]] std::expected<std::vector<KelEreignis>, KelServerFehler> kel_ereignisse_lesen(
    KelEreignisPuffer& puffer, std::string_view neu);

}  // namespace kelvo::auth
