#pragma once

// Lists of messages: folder and account lists, the page behind the folder
// view, and the message texts for the search and embedding indexes.

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/text.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/store.hpp"

namespace kelvo::store {

struct MessagePage {
    std::vector<MessageRow> rows;  // list form
    std::int64_t total = 0;        // all messages of the filter, regardless of limit and offset
    std::int64_t stand = 0;        // the list's change stamp it was read under
    std::optional<Seitenschluessel> letzter;  // the last row's place, for the rows after it
    std::size_t anzahl = 0;                   // the rows read, also those given to a visitor
};

// What a list shows of a page's row, as its statement holds it, for writing the row out at
// once: the texts are valid only while the row is read. Kept across the rows of one read, so
// that its list is not made anew for each. `antwort` is the stored word where it is one of
// antwort_text's, else "".
struct Listenansicht {
    std::string_view id, folder, thread, from_email;
    std::optional<std::string_view> from_name;
    std::string_view subject;
    std::int64_t received_at = 0;
    bool is_read = false;
    bool is_flagged = false;
    std::string_view empfaenger;
    bool has_attachments = false;
    std::string_view antwort;
    std::optional<core::Anlass> anlass;
    std::vector<std::string> kategorien;
};

// A reader that takes each row of a page as it is read, instead of `MessagePage::rows`: the
// row's list values and its text body's first 160 characters ("" without one), both valid only
// during the call. A failure ends the page's read with it.
using Seitenbesucher =
    std::function<std::expected<void, StoreError>(const Listenansicht&, std::string_view)>;

// The text of one message for the indexes.
struct MailText {
    std::string id;
    std::string folder;
    std::string subject;     // "" when NULL
    std::string body_text;   // the whole text body, "" when NULL
    std::string from_label;  // from_name when present and not empty, else from_email
    std::int64_t received_at = 0;

    friend bool operator==(const MailText&, const MailText&) = default;
};
// The text of a message as its row holds it once written (its strings moved out).
[[nodiscard]] MailText store_mail_text(core::Message&& m);

// Newest first; equal times in no defined order (list form).
[[nodiscard]] std::expected<std::vector<MessageRow>, StoreError> store_list_folder_messages(
    Store& store, std::string_view account, std::string_view folder, std::uint32_t limit);
[[nodiscard]] std::expected<std::vector<MessageRow>, StoreError> store_list_recent_messages(
    Store& store, std::string_view account, std::uint32_t limit);
// The same under the name the mail commands use.
[[nodiscard]] std::expected<std::vector<MessageRow>, StoreError> store_list_account_messages(
    Store& store, std::string_view account, std::uint32_t limit);
// The same with both bodies.
[[nodiscard]] std::expected<std::vector<MessageRow>, StoreError> store_list_recent_messages_full(
    Store& store, std::string_view account, std::uint32_t limit);

// The newest receipt time of the folder's messages at or before `bis`; none when it holds none.
[[nodiscard]] std::expected<std::optional<std::int64_t>, StoreError> store_newest_received_at(
    Store& store, std::string_view account, std::string_view folder, std::int64_t bis);

// Count and page in one read transaction, ordered by received_at, then id,
// both descending; without a folder the whole account.
[[nodiscard]] std::expected<MessagePage, StoreError> store_messages_page(
    Store& store, std::string_view account, const std::optional<std::string>& folder,
    std::uint32_t limit, std::uint32_t offset, const Seitenbesucher* besucher = nullptr);

// The rows after `nach` in the same order, at most `limit`, and the total now: the next
// piece of a page read in pieces. Whatever changed since the piece before, no row comes twice
// and none that stayed is skipped (rows that came meanwhile before `nach` are not in it).
// `offset` is the first row's place and `stand` the first piece's stamp: while the stamp
// is the same, the page that follows starts from the last key. `vorausgelesen`: the rows were
// asked of the disk already (store_messages_vorlauf), so the piece does not do it again.
[[nodiscard]] std::expected<MessagePage, StoreError> store_messages_page_nach(
    Store& store, std::string_view account, const std::optional<std::string>& folder,
    std::uint32_t limit, const Seitenschluessel& nach, std::uint32_t offset, std::int64_t stand,
    const Seitenbesucher* besucher = nullptr, bool vorausgelesen = false);

// The rows after `nach` asked of the disk for the next `eintraege` rows of the page, on the
// process's helper thread (nebenlauf), while the caller reads the rows before: the pages are
// found the same way the pieces' own read-ahead finds them, and it is only a hint (no answer
// changes by it). Answers how many of those rows have been asked for so far, rising in steps of
// 1,000 while it runs; none for a store in memory.
[[nodiscard]] std::shared_ptr<const std::atomic<std::size_t>> store_messages_vorlauf(
    Store& store, std::string_view account, const std::optional<std::string>& folder,
    const Seitenschluessel& nach, std::size_t eintraege);

// The keys of the rows `schritt`, 2 · `schritt`, … places after `nach` in the list's order, at
// most `anzahl`, all from one read, each given to `gefunden` as it is found (false: no more):
// where the later pieces of a page read in pieces begin, so that they can be read side by side.
// Fewer where the list ends.
[[nodiscard]] std::expected<void, StoreError> store_messages_grenzen(
    Store& store, std::string_view account, const std::optional<std::string>& folder,
    const Seitenschluessel& nach, std::uint32_t schritt, std::size_t anzahl,
    const std::function<bool(const Seitenschluessel&)>& gefunden);

// Remembers, as store_messages_page_nach does for the piece it read, that the rows after the
// list's first `offset` begin after `schluessel` while its stamp is `stand`: for a piece read
// on another connection.
void store_messages_anker_merken(Store& store, std::string_view account,
                                 const std::optional<std::string>& folder, std::uint32_t offset,
                                 std::int64_t stand, Seitenschluessel schluessel);

// The main file's state as this connection sees it: other connections' commits
// (`PRAGMA data_version`) and its own changes. The same pair later means that nothing was
// written to it in between.
[[nodiscard]] std::expected<std::array<std::int64_t, 2>, StoreError> store_hauptstand(Store& store);

namespace detail {
// The statements of store_messages_page for one folder or the whole account
// (for comparisons). The folder's parameter comes right after the account.
struct Seitenanweisungen {
    std::string_view bestand;         // total and change stamp, from the kept counts
    std::string_view erste;           // rows from the newest on
    std::string_view danach;          // rows after a key
    std::string_view schluessel_bei;  // the key at an offset, from the index alone
    std::string_view zeilen_erste;    // the rowids of `erste`'s rows, from the index alone
    std::string_view zeilen_danach;   // the same for `danach`
    std::string_view grenze;          // the key some places after a key, from the index alone
};
[[nodiscard]] const Seitenanweisungen& seiten_sql(bool mit_ordner);
}  // namespace detail

// Texts of the given messages, in chunks of 400 ids as given, each chunk's
// rows by id ascending, an id once; unknown ids give no row.
inline constexpr std::size_t texte_je_abfrage = 400;
[[nodiscard]] std::expected<std::vector<MailText>, StoreError> store_get_message_texts_by_ids(
    Store& store, std::string_view account, const std::vector<std::string>& ids);
// The texts of rows just written, by id, each as its last write in the
// transaction bound them: what the row holds once that commits.
using GeschriebeneTexte =
    std::unordered_map<std::string, MailText, platform::TextStreuwert, std::equal_to<>>;
// The answer of store_get_message_texts_by_ids after the transaction that
// wrote `geschrieben` committed, rows and order alike; only the ids it lacks
// are read. Takes the texts out of `geschrieben`.
[[nodiscard]] std::expected<std::vector<MailText>, StoreError>
store_get_message_texts_nach_schreiben(Store& store, std::string_view account,
                                       std::span<const std::string> ids,
                                       GeschriebeneTexte& geschrieben);
// A message's place as the embedding queue's refill looks at it.
struct Mailkopf {
    std::string id;
    std::string folder;
    bool eingereiht = false;  // its key "<account>/<id>" waits in embed_queue
    friend bool operator==(const Mailkopf&, const Mailkopf&) = default;
};
// The newest messages' places, newest first, in one statement that reads the
// account's page index and the queue's keys, not the rows.
[[nodiscard]] std::expected<std::vector<Mailkopf>, StoreError> store_list_recent_message_heads(
    Store& store, std::string_view account, std::uint32_t limit);

[[nodiscard]] std::expected<MailText, StoreError> store_read_mail_text(const Zeile& z);

}  // namespace kelvo::store
