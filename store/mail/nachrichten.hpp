#pragma once

// Message rows of `messages`: writing a `Message`, reading rows back as
// `MessageRow`, and the operations on single messages.

#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/model.hpp"
#include "store/store.hpp"

namespace kelvo::store {

// The columns of a message row, the values of one row and what an upsert
// changes on a stored one; a statement of several rows repeats the values.
// The row keeps its text body's first 160 characters as the list's preview;
// the bodies are written to `message_bodies` right after (kKoerperUpsertSql).
#define KELVO_NACHRICHT_SPALTEN_SQL                                                 \
    "INSERT INTO messages (id, account, folder, thread, from_email, from_name, "    \
    "subject, received_at, is_read, is_flagged, vorschau, extensions, "             \
    "empfaenger, has_attachments, antwort, anlass_art, anlass_start, anlass_ende, " \
    "anlass_ort, an_liste, cc_liste, kategorien, anhaenge, einladung_art, "         \
    "einladung_zusage, kopf_datum, uid) VALUES "
#define KELVO_NACHRICHT_AKTUALISIEREN_SQL                                                 \
    " ON CONFLICT(account, id) DO UPDATE SET folder = "                                   \
    "excluded.folder, "                                                                   \
    "thread = excluded.thread, from_email = excluded.from_email, from_name = "            \
    "excluded.from_name, subject = excluded.subject, received_at = "                      \
    "excluded.received_at, is_read = excluded.is_read, is_flagged = "                     \
    "excluded.is_flagged, vorschau = excluded.vorschau, extensions = "                    \
    "excluded.extensions, empfaenger = "                                                  \
    "excluded.empfaenger, has_attachments = excluded.has_attachments, antwort = "         \
    "excluded.antwort, anlass_art = excluded.anlass_art, anlass_start = "                 \
    "excluded.anlass_start, anlass_ende = excluded.anlass_ende, anlass_ort = "            \
    "excluded.anlass_ort, an_liste = excluded.an_liste, cc_liste = excluded.cc_liste, "   \
    "kategorien = excluded.kategorien, anhaenge = excluded.anhaenge, einladung_art = "    \
    "excluded.einladung_art, einladung_zusage = excluded.einladung_zusage, kopf_datum = " \
    "excluded.kopf_datum, uid = excluded.uid"
// The preview as the list shows it: the text body's first 160 characters.
#define KELVO_VORSCHAU(wert) "substr(" wert ", 1, 160)"

// The statement that stores a message row, new or replaced (the benchmark runs it raw).
inline constexpr std::string_view kMessageUpsertSql = KELVO_NACHRICHT_SPALTEN_SQL
    "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10," KELVO_VORSCHAU("?11") ",?12,?13,?14,?15,?16,?17,?18,?19,"
    "?20,?21,?22,?23,?24,?25,?26,kelvo_mail_uid(?1))" KELVO_NACHRICHT_AKTUALISIEREN_SQL;
// Parameters of one row of it.
inline constexpr int kNachrichtParameter = 26;

// The bodies of rows just stored, by account and id.
#define KELVO_KOERPER_SPALTEN_SQL "INSERT INTO message_bodies (zeile, body_text, body_html) VALUES "
#define KELVO_KOERPER_ZEILE(account, id) \
    "(SELECT rowid FROM messages WHERE account = " account " AND id = " id ")"
#define KELVO_KOERPER_AKTUALISIEREN_SQL                                                       \
    " ON CONFLICT(zeile) DO UPDATE SET body_text = excluded.body_text, body_html = excluded." \
    "body_html"
inline constexpr std::string_view kKoerperUpsertSql = KELVO_KOERPER_SPALTEN_SQL
    "(" KELVO_KOERPER_ZEILE("?1", "?2") ",?3,?4)" KELVO_KOERPER_AKTUALISIEREN_SQL;
inline constexpr int kKoerperParameter = 4;

// The order of message lists, newest first: arrival, then the Date header,
// then the UID as a number, then the id (the page indexes carry it).
#define KELVO_NEUESTE_ZUERST "received_at DESC, kopf_datum DESC, uid DESC, id DESC"

// `kopf_datum` of a message whose Date header is unknown: after all others.
inline constexpr std::int64_t kKopfdatumUnbekannt = std::numeric_limits<std::int64_t>::min();

// The UID a standard account's message id carries (base64url of its compact
// JSON record folder, validity, uid, server); 0 for every other id. The
// store's SQL calls it as kelvo_mail_uid(id).
[[nodiscard]] std::int64_t store_mail_uid(std::string_view id);
// The Date header's time from the message's extensions; kKopfdatumUnbekannt without it.
[[nodiscard]] std::int64_t store_kopfdatum(const core::Extensions& extensions);

// One stored message as the message reads return it (no account: the caller knows it).
struct MessageRow {
    std::string id;
    std::string folder;
    std::string thread;
    std::string from_email;
    std::optional<std::string> from_name;
    std::string subject;
    std::int64_t received_at = 0;
    bool is_read = false;
    bool is_flagged = false;
    std::optional<std::string> body_text;  // list form: at most its first 160 characters
    std::optional<std::string> body_html;  // list form: always none
    std::string empfaenger;
    bool has_attachments = false;
    core::Antwortstatus antwort = core::Antwortstatus::keine;
    std::optional<core::Anlass> anlass;
    std::vector<std::string> kategorien;
    std::vector<core::Attachment> anhaenge;

    friend bool operator==(const MessageRow&, const MessageRow&) = default;
};
// The stored mail as the application API names it.
using GespeicherteMail = MessageRow;

// The 22 columns of a full message read, in MessageRow order (from `messages`
// without an alias: the bodies are looked up by its rowid).
#define KELVO_KOERPER_SPALTE(spalte) \
    "(SELECT " spalte " FROM message_bodies WHERE zeile = messages.rowid)"
inline constexpr std::string_view NACHRICHT_SPALTEN =
    "id, folder, thread, from_email, from_name, subject, received_at, is_read, is_flagged, "
    KELVO_KOERPER_SPALTE("body_text") ", " KELVO_KOERPER_SPALTE("body_html")
    ", empfaenger, has_attachments, antwort, anlass_art, anlass_start, "
    "anlass_ende, anlass_ort, kategorien, anhaenge, einladung_art, einladung_zusage";
#undef KELVO_KOERPER_SPALTE
// The same for lists: the stored preview and no HTML body.
inline constexpr std::string_view NACHRICHT_LISTENSPALTEN =
    "id, folder, thread, from_email, from_name, subject, received_at, is_read, is_flagged, "
    "vorschau, NULL, empfaenger, has_attachments, antwort, anlass_art, "
    "anlass_start, anlass_ende, anlass_ort, kategorien, anhaenge, einladung_art, "
    "einladung_zusage";

// Reads a row of the 22 columns above. Wrong storage classes fail with Db;
// damaged `kategorien` / `anhaenge` read as empty lists.
[[nodiscard]] std::expected<MessageRow, StoreError> store_read_message_row(const Zeile& z);

// The occasion from the columns at the given positions (anlass_art,
// anlass_start, anlass_ende, anlass_ort, einladung_art, einladung_zusage).
struct AnlassSpalten {
    int art, start, ende, ort, einladung_art, einladung_zusage;
};
[[nodiscard]] std::expected<std::optional<core::Anlass>, StoreError> store_read_anlass(
    const Zeile& z, AnlassSpalten spalten);

// The stored words of the text codes.
[[nodiscard]] std::string_view antwort_text(core::Antwortstatus a);
[[nodiscard]] std::string_view einladungsart_text(core::Einladungsart a);
[[nodiscard]] std::string_view zusage_text(core::Zusage z);

// The recipients label: the first To recipient's name (its address when the
// name is missing or empty), ", +N" for N further ones; "" without recipients.
[[nodiscard]] std::string empfaenger_text(const std::vector<core::Address>& to);

// Inserts the row or updates every column but id and account in place (the
// rowid stays). A new row also counts its sender, To and Cc addresses in
// `adressen_bekannt`; storing the same message again does not count them
// again. Its categories are recorded as known with `received_at`. Row and
// records are written together or not at all.
[[nodiscard]] std::expected<void, StoreError> store_upsert_message(Store& store,
                                                                   const core::Message& m);
// The same inside a caller's open transaction that is rolled back as a whole
// when this fails: without a savepoint of its own, which made the full-text
// table flush its pending terms once per message. Outside a transaction it
// is store_upsert_message.
[[nodiscard]] std::expected<void, StoreError> store_upsert_message_im_ganzen(
    Store& store, const core::Message& m);
// Several messages as store_upsert_message_im_ganzen of each in turn, with
// one statement for up to kNachrichtenJeAnweisung rows: the full-text table
// writes out the terms it holds at the start of every statement, so a
// statement per message left a segment per message to be merged again.
inline constexpr std::size_t kNachrichtenJeAnweisung = 100;
[[nodiscard]] std::expected<void, StoreError> store_upsert_messages_im_ganzen(
    Store& store, std::span<const core::Message> nachrichten);

[[nodiscard]] std::expected<std::optional<MessageRow>, StoreError> store_get_message(
    Store& store, std::string_view account, std::string_view id);

// Whether the stored message carries `core::kUnlesbarErweiterung` (false when
// it is missing or its extensions are damaged).
[[nodiscard]] std::expected<bool, StoreError> store_message_unlesbar(Store& store,
                                                                     std::string_view account,
                                                                     std::string_view id);

// A missing message is no error for the three setters.
[[nodiscard]] std::expected<void, StoreError> store_set_message_read(Store& store,
                                                                     std::string_view account,
                                                                     std::string_view id,
                                                                     bool read);
[[nodiscard]] std::expected<void, StoreError> store_set_message_flagged(Store& store,
                                                                        std::string_view account,
                                                                        std::string_view id,
                                                                        bool flagged);
[[nodiscard]] std::expected<void, StoreError> store_set_message_antwort(
    Store& store, std::string_view account, std::string_view id, core::Antwortstatus antwort);
// Sets a stored message's read mark, flag, answered state and categories,
// and the change's extension values over its stored ones; its texts, body
// and search rows stay. The categories are recorded as known with the
// message's `received_at`. False when the account holds no such message.
[[nodiscard]] std::expected<bool, StoreError> store_set_message_flags(
    Store& store, std::string_view account, const core::change::Flags& flags);

// Those of `ids` the account holds a message of.
[[nodiscard]] std::expected<std::unordered_set<std::string>, StoreError> store_held_message_ids(
    Store& store, std::string_view account, const std::vector<std::string>& ids);

// Only for a message with an invitation.
[[nodiscard]] std::expected<void, StoreError> store_set_einladung_zusage(Store& store,
                                                                         std::string_view account,
                                                                         std::string_view id,
                                                                         core::Zusage zusage);

// True when a row was deleted.
[[nodiscard]] std::expected<bool, StoreError> store_delete_message(Store& store,
                                                                   std::string_view account,
                                                                   std::string_view id);

// What tells one mail from another across folders and ids: its Message-ID
// ("mail.message_id" of its extensions) where the provider gives one, else
// its sender address, subject and received time.
struct Nachrichtenkennung {
    std::optional<std::string> message_id;
    std::string from_email;
    std::string subject;
    std::int64_t received_at = 0;

    friend bool operator==(const Nachrichtenkennung&, const Nachrichtenkennung&) = default;
};

[[nodiscard]] std::expected<std::optional<Nachrichtenkennung>, StoreError>
store_get_message_identity(Store& store, std::string_view account, std::string_view id);

// What a reply to a stored mail names of it: its Message-ID and the ids it
// referred to ("mail.references" of its extensions, blank-separated, oldest
// first); each none when the provider gave none.
struct Antwortkennungen {
    std::optional<std::string> message_id;
    std::optional<std::string> references;

    friend bool operator==(const Antwortkennungen&, const Antwortkennungen&) = default;
};

[[nodiscard]] std::expected<std::optional<Antwortkennungen>, StoreError> store_get_reply_ids(
    Store& store, std::string_view account, std::string_view id);

// The lowest id of a message stored in `folder`, other than `ausser`, with
// that identity (by Message-ID where it has one); none when there is none.
[[nodiscard]] std::expected<std::optional<std::string>, StoreError> store_find_same_message(
    Store& store, std::string_view account, std::string_view folder, std::string_view ausser,
    const Nachrichtenkennung& kennung);

// Deletes the message only when it is stored in `folder`. True when the
// account no longer holds the id (deleted here, or never stored); false when
// the message lives in another folder and was left alone.
[[nodiscard]] std::expected<bool, StoreError> store_delete_message_in_folder(
    Store& store, std::string_view account, std::string_view id, std::string_view folder);

// (To, Cc); a damaged list and a missing message give empty lists.
[[nodiscard]] std::expected<std::pair<std::vector<core::Address>, std::vector<core::Address>>,
                            StoreError>
store_get_message_recipients(Store& store, std::string_view account, std::string_view id);

[[nodiscard]] std::expected<std::int64_t, StoreError> store_count_messages(
    Store& store, std::string_view account);
// The stored messages of every account.
[[nodiscard]] std::expected<std::int64_t, StoreError> store_count_all_messages(Store& store);

// The newest `limit` messages of a thread (both bodies), oldest first.
[[nodiscard]] std::expected<std::vector<MessageRow>, StoreError> store_list_thread_messages(
    Store& store, std::string_view account, std::string_view thread, std::uint32_t limit);

// Whether a message is stored under the index key `key` (account "/" id): a
// lookup by the primary key at each slash, so an account or id holding one is
// found too.
[[nodiscard]] std::expected<bool, StoreError> store_message_key_exists(Store& store,
                                                                       std::string_view key);

// The index keys of the messages in folders the search covers (all but the
// trash and junk folders), in no order, one at a time.
[[nodiscard]] std::expected<void, StoreError> store_each_searchable_message_key(
    Store& store, const std::function<void(std::string)>& je);

// Retention: deletes the account's messages received before `before` and
// returns the ids of exactly the rows deleted (one write transaction).
[[nodiscard]] std::expected<std::vector<std::string>, StoreError> store_delete_messages_before(
    Store& store, std::string_view account, std::int64_t before);

namespace detail {
// The statement of store_list_message_stubs (for its query plan).
inline constexpr std::string_view platzhalter_sql =
    "SELECT id FROM messages WHERE account=?1 AND folder=?2 AND received_at=0 AND subject='' AND "
    "from_email='' ORDER BY id LIMIT ?3";
}  // namespace detail

// Placeholders without header data (received_at 0, no subject, no sender),
// ascending by id, at most `limit`.
[[nodiscard]] std::expected<std::vector<std::string>, StoreError> store_list_message_stubs(
    Store& store, std::string_view account, std::string_view folder, std::uint32_t limit);

// Stores the fetched attachment details when the stored list still holds
// exactly `expected_ids` in order and differs from `neu`; compare-and-set on
// the text read. False when nothing was written. A stored list that does not
// read is Corrupt.
[[nodiscard]] std::expected<bool, StoreError> store_replace_message_anhaenge(
    Store& store, std::string_view account, std::string_view id,
    const std::vector<std::string>& expected_ids, const std::vector<core::Attachment>& neu);

}  // namespace kelvo::store
