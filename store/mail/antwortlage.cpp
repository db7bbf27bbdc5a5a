/*
 * Answers three questions about an account's mail with read-only SQL: which thread a message is
 * in, whether a reply has come, and how complete the incoming folders are. Each function prepares
 * one statement, binds its arguments by position and hands database and column errors on as
 * StoreError. The last three queries repeat the same list of excluded folder roles, so a change to
 * it has to be made in all of them.
 */
#include "store/mail/antwortlage.hpp"

#include "core/versuch.hpp"

namespace kelvo::store {

std::expected<std::optional<std::string>, StoreError> store_message_thread(Store& store,
                                                                           std::string_view account,
                                                                           std::string_view id) {
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten("SELECT thread FROM messages WHERE account=?1 AND id=?2"));
    return a.binden(account, id).erste([](const Zeile& z) { return z.text(0); });
}

std::expected<std::optional<Antwortfund>, StoreError> store_erste_antwort(
    Store& store, std::string_view account, std::string_view thread,
    const std::optional<std::string>& absender, std::optional<std::int64_t> nach, std::int64_t bis,
    std::string_view ausser) {
    // An absent `absender` or `nach` makes its comparison NULL, which is never true, so no row
    // comes back. The window is open at the start and closed at the end: with `nach` 100 and `bis`
    // 200, a mail at 100 is out and one at 200 is in. Equal times are settled by id, so repeated
    // calls agree.
    KELVO_VERSUCH(
        auto a,
        store.db().vorbereiten(
            "SELECT m.id,m.received_at FROM messages m JOIN folders f ON f.account=m.account AND "
            "f.id=m.folder WHERE m.account=?1 AND m.thread=?2 AND lower(trim(m.from_email))=?3 AND "
            "m.received_at>?4 AND m.received_at<=?5 AND m.id!=?6 AND f.role NOT IN "
            "('sent','drafts','trash','junk') ORDER BY m.received_at,m.id LIMIT 1"));
    return a.binden(account, thread, absender, nach, bis, ausser)
        .erste([](const Zeile& z) -> std::expected<Antwortfund, StoreError> {
            Antwortfund f;
            KELVO_VERSUCH(f.id, z.text(0));
            KELVO_VERSUCH(f.received_at, z.i64(1));
            return f;
        });
}

std::expected<std::vector<Eingangsordnerstand>, StoreError> store_eingangsordner_staende(
    Store& store, std::string_view account) {
    // Both lookups keep a folder that has no counterpart row: without a sync state its time is
    // NULL, without a stock row its local count is 0. An inner join would drop such a folder from
    // the answer.
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten(
                      "SELECT s.completed_at,f.total,COALESCE((SELECT b.anzahl FROM ordner_bestand "
                      "b WHERE b.account=f.account AND b.folder=f.id),0) FROM folders f LEFT JOIN "
                      "sync_state s ON s.account=f.account AND s.collection=f.id WHERE "
                      "f.account=?1 AND f.role NOT IN ('sent','drafts','trash','junk')"));
    return a.binden(account).alle(
        [](const Zeile& z) -> std::expected<Eingangsordnerstand, StoreError> {
            Eingangsordnerstand s;
            KELVO_VERSUCH(s.abgeglichen, z.i64_opt(0));
            KELVO_VERSUCH(s.gesamt, z.i64(1));
            KELVO_VERSUCH(s.lokal, z.i64(2));
            return s;
        });
}

// Without `nach` the comparison is NULL, so only messages with a time of 0 or less count. With
// `nach` 100, a mail at 50 lacking its sender is left out and one at 150 is counted.
std::expected<std::int64_t, StoreError> store_count_unvollstaendige_koepfe(
    Store& store, std::string_view account, std::optional<std::int64_t> nach) {
    // The last term repeats what the one before implies: it is the predicate of the index that
    // holds only messages with a missing header, so the count reads that index alone.
    KELVO_VERSUCH(
        auto a,
        store.db().vorbereiten(
            "SELECT count(*) FROM messages m JOIN folders f ON f.account=m.account AND "
            "f.id=m.folder WHERE m.account=?1 AND f.role NOT IN ('sent','drafts','trash','junk') "
            "AND (m.received_at<=0 OR (m.received_at>?2 AND (trim(m.from_email)='' OR "
            "trim(m.thread)=''))) AND (m.received_at <= 0 OR trim(m.from_email) = '' OR "
            "trim(m.thread) = '')"));
    KELVO_VERSUCH(auto n, a.binden(account, nach).erste([](const Zeile& z) { return z.i64(0); }));
    return n.value_or(0);
}

}  // namespace kelvo::store
