/*
 * Runs the SELECTs that read `messages` for lists, pages and plain mail texts. The functions take
 * the account as ?1, so no query crosses accounts, and leave turning a row into a value to one of
 * two row readers: `store_read_message_row` for whole rows or `store_read_mail_text` for the short
 * text form. Only the page needs two queries that agree, so only it opens a transaction.
 */
#include "store/seiten.hpp"

#include <algorithm>
#include <span>

#include "store/versuch.hpp"

namespace kelvo::store {

namespace {

// `rest` brings its own leading space; without it the last column and FROM would run together.
std::string liste(std::string_view spalten, std::string_view rest) {
    return "SELECT " + std::string(spalten) + std::string(rest);
}

// The order of these columns is a contract with `store_read_mail_text`, which reads them by index:
// id is 0, received_at is 6. A column added in the middle shifts the indices after it.
constexpr std::string_view kTextSpalten =
    "SELECT id, folder, subject, body_text, from_name, from_email, received_at FROM messages ";

}  // namespace

std::expected<MailText, StoreError> store_read_mail_text(const Zeile& z) {
    KELVO_VERSUCH(auto from_name, z.text_opt(4));
    KELVO_VERSUCH(auto from_email, z.text(5));
    KELVO_VERSUCH(auto id, z.text(0));
    KELVO_VERSUCH(auto folder, z.text(1));
    KELVO_VERSUCH(auto subject, z.text_opt(2));
    KELVO_VERSUCH(auto body_text, z.text_opt(3));
    KELVO_VERSUCH(auto received_at, z.i64(6));
    MailText t;
    t.id = std::move(id);
    t.folder = std::move(folder);
    t.subject = std::move(subject).value_or("");
    t.body_text = std::move(body_text).value_or("");
    // A sender without a usable name is shown by address: both a NULL name and an empty one fall
    // through to `from_email`.
    t.from_label = from_name && !from_name->empty() ? std::move(*from_name) : std::move(from_email);
    t.received_at = received_at;
    return t;
}

// Newest first. Rows with the same received_at have no fixed order among themselves here;
// `store_messages_page` adds the id for that, because it continues at an offset.
std::expected<std::vector<MessageRow>, StoreError> store_list_folder_messages(
    Store& store, std::string_view account, std::string_view folder, std::uint32_t limit) {
    static const auto sql = liste(NACHRICHT_LISTENSPALTEN,
                                  " FROM messages WHERE account = ?1 AND folder = ?2 ORDER BY "
                                  "received_at DESC LIMIT ?3");
    KELVO_VERSUCH(auto a, store.db().vorbereiten(sql));
    return a.binden(account, folder, limit).alle(store_read_message_row);
}

std::expected<std::vector<MessageRow>, StoreError> store_list_recent_messages(
    Store& store, std::string_view account, std::uint32_t limit) {
    static const auto sql =
        liste(NACHRICHT_LISTENSPALTEN,
              " FROM messages WHERE account = ?1 ORDER BY received_at DESC LIMIT ?2");
    KELVO_VERSUCH(auto a, store.db().vorbereiten(sql));
    return a.binden(account, limit).alle(store_read_message_row);
}

std::expected<std::vector<MessageRow>, StoreError> store_list_account_messages(
    Store& store, std::string_view account, std::uint32_t limit) {
    return store_list_recent_messages(store, account, limit);
}

// Takes the full column list, so the body comes uncut and with its HTML. The row reader is the
// same as for the short list, so both column lists must keep the positions it reads.
std::expected<std::vector<MessageRow>, StoreError> store_list_recent_messages_full(
    Store& store, std::string_view account, std::uint32_t limit) {
    static const auto sql = liste(
        NACHRICHT_SPALTEN, " FROM messages WHERE account = ?1 ORDER BY received_at DESC LIMIT ?2");
    KELVO_VERSUCH(auto a, store.db().vorbereiten(sql));
    return a.binden(account, limit).alle(store_read_message_row);
}

// `total` counts all matches, whatever `limit` and `offset` are: an offset past the end gives no
// rows but still the true total. A folder that is set filters even when it is empty; only nullopt
// means the whole account. Called inside an open transaction, `t` is a savepoint of it.
std::expected<MessagePage, StoreError> store_messages_page(Store& store, std::string_view account,
                                                           const std::optional<std::string>& folder,
                                                           std::uint32_t limit,
                                                           std::uint32_t offset) {
    auto& db = store.db();
    // Count and rows see the same snapshot while another handle writes.
    KELVO_VERSUCH(auto t, Transaktion::beginnen(db));
    MessagePage seite;
    if (folder) {
        KELVO_VERSUCH(
            auto zaehlen,
            db.vorbereiten("SELECT count(*) FROM messages WHERE account=?1 AND folder=?2"));
        KELVO_VERSUCH(auto n, zaehlen.binden(account, *folder).erste([](const Zeile& z) {
            return z.i64(0);
        }));
        seite.total = n.value_or(0);
        // The id breaks ties in received_at, so that pages at successive offsets neither repeat
        // nor skip a row while the data stay the same.
        static const auto sql = liste(NACHRICHT_LISTENSPALTEN,
                                      " FROM messages WHERE account=?1 AND folder=?2 ORDER BY "
                                      "received_at DESC,id DESC LIMIT ?3 OFFSET ?4");
        KELVO_VERSUCH(auto a, db.vorbereiten(sql));
        KELVO_VERSUCH(auto rows,
                      a.binden(account, *folder, limit, offset).alle(store_read_message_row));
        seite.rows = std::move(rows);
    } else {
        KELVO_VERSUCH(auto zaehlen,
                      db.vorbereiten("SELECT count(*) FROM messages WHERE account=?1"));
        KELVO_VERSUCH(auto n,
                      zaehlen.binden(account).erste([](const Zeile& z) { return z.i64(0); }));
        seite.total = n.value_or(0);
        // Without the folder there is one parameter fewer, so LIMIT and OFFSET move up to ?2 and
        // ?3.
        static const auto sql = liste(NACHRICHT_LISTENSPALTEN,
                                      " FROM messages WHERE account=?1 ORDER BY received_at "
                                      "DESC,id DESC LIMIT ?2 OFFSET ?3");
        KELVO_VERSUCH(auto a, db.vorbereiten(sql));
        KELVO_VERSUCH(auto rows, a.binden(account, limit, offset).alle(store_read_message_row));
        seite.rows = std::move(rows);
    }
    // The statements of either branch are reset by now, as their scope has ended. One still on a
    // row would hold the read open, and builds with checks abort at such a COMMIT. An earlier
    // return leaves the rollback to the destructor of `t`.
    if (auto r = t.commit(); !r) return std::unexpected(std::move(r.error()));
    return seite;
}

// The result cannot be paired with `ids` by position: an unknown id has no row, and within a chunk
// the database picks the order. An id given twice yields one row inside a chunk, but one row for
// each chunk it appears in.
std::expected<std::vector<MailText>, StoreError> store_get_message_texts_by_ids(
    Store& store, std::string_view account, const std::vector<std::string>& ids) {
    constexpr std::size_t kStueck = 400;
    std::vector<MailText> ergebnis;
    ergebnis.reserve(ids.size());
    for (std::size_t ab = 0; ab < ids.size(); ab += kStueck) {
        // 1003 ids make chunks of 400, 400 and 203. With no ids the loop does not run, so no empty
        // IN list is built.
        auto stueck = std::span(ids).subspan(ab, std::min(kStueck, ids.size() - ab));
        std::string sql(kTextSpalten);
        sql += "WHERE account = ?1 AND id IN (";
        sql += platzhalter_liste(stueck.size());
        sql += ")";
        // Only the last chunk differs in size; full chunks reuse one cached statement.
        auto a = stueck.size() == kStueck ? store.db().vorbereiten(sql)
                                          : store.db().vorbereiten_einmalig(sql);
        if (!a) return std::unexpected(std::move(a.error()));
        // `a` goes back to the statement cache at the end of each pass, which is what lets the
        // next full chunk find it there.
        KELVO_VERSUCH(auto rows, a->binden(account, stueck).alle(store_read_mail_text));
        std::move(rows.begin(), rows.end(), std::back_inserter(ergebnis));
    }
    return ergebnis;
}

std::expected<std::vector<MailText>, StoreError> store_list_recent_message_texts(
    Store& store, std::string_view account, std::uint32_t limit) {
    static const auto sql =
        std::string(kTextSpalten) + "WHERE account = ?1 ORDER BY received_at DESC LIMIT ?2";
    KELVO_VERSUCH(auto a, store.db().vorbereiten(sql));
    return a.binden(account, limit).alle(store_read_mail_text);
}

}  // namespace kelvo::store
