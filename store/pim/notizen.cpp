/*
 * Stores, reads, searches and counts the notes of an account in the table `notizen`. The queries
 * that return notes share one column list, which a single row reader takes apart by position.
 * Searching compares text here in C++ and stops reading early, while listing leaves order and
 * limit to SQL. Moving, deleting and counting by folder go to functions shared with other PIM
 * entries. Database errors go back to the caller as StoreError.
 */
#include "store/pim/notizen.hpp"

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "core/versuch.hpp"

// A macro so that it joins the neighbouring string literals at compile time. The order is a
// contract with store_read_notiz_row, which reads by index: id is 0, ordner is 7. A new column
// belongs at the end, with its own read there.
#define KELVO_NOTIZ_SPALTEN "id, account, titel, text, erstellt_ms, geaendert_ms, html, ordner"

namespace kelvo::store {

// The first column that cannot be read ends the call with its error, so a half-filled note never
// gets out. Swapped columns of the same type, such as the two times at 4 and 5, would go
// unnoticed.
std::expected<core::Note, StoreError> store_read_notiz_row(const Zeile& z) {
    core::Note n;
    KELVO_VERSUCH(n.id, z.text(0));
    KELVO_VERSUCH(n.account, z.text(1));
    KELVO_VERSUCH(n.titel, z.text(2));
    KELVO_VERSUCH(n.text, z.text(3));
    KELVO_VERSUCH(n.erstellt_ms, z.i64(4));
    KELVO_VERSUCH(n.geaendert_ms, z.i64(5));
    KELVO_VERSUCH(n.html, z.text(6));
    KELVO_VERSUCH(n.ordner, z.text(7));
    return n;
}

std::expected<void, StoreError> store_upsert_notiz(Store& store, const core::Note& n) {
    // Checked before the database is touched: notes with an empty id would share one key per
    // account and overwrite each other.
    if (n.id.empty())
        return std::unexpected(
            StoreError::corrupt("Notiz ohne Kennung — ein Titel ist keine Kennung"));
    // `erstellt_ms` is missing from the update on purpose, so a known note keeps its first
    // creation time: written with 100/100 and again with 200/300, the row holds 100/300. The times
    // are not compared, so the last write wins even with an older `geaendert_ms`.
    KELVO_SCHRITT(store.db().ausfuehren(
        "INSERT INTO notizen (id, account, titel, text, erstellt_ms, geaendert_ms, html, ordner) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
        "ON CONFLICT(account, id) DO UPDATE SET titel = excluded.titel, text = excluded.text, "
        "html = excluded.html, geaendert_ms = excluded.geaendert_ms, ordner = excluded.ordner",
        n.id, n.account, n.titel, n.text, n.erstellt_ms, n.geaendert_ms, n.html, n.ordner));
    return {};
}

std::expected<std::optional<core::Note>, StoreError> store_get_notiz(Store& store,
                                                                     std::string_view account,
                                                                     std::string_view id) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten("SELECT " KELVO_NOTIZ_SPALTEN
                                                 " FROM notizen WHERE account = ?1 AND id = ?2"));
    return a.binden(account, id).erste(store_read_notiz_row);
}

std::expected<std::vector<core::Note>, StoreError> store_list_notizen(Store& store,
                                                                      std::string_view account,
                                                                      std::uint32_t limit) {
    // The id settles ties between equal times, so the limit cuts at the same place on every call.
    KELVO_VERSUCH(auto a, store.db().vorbereiten("SELECT " KELVO_NOTIZ_SPALTEN
                                                 " FROM notizen WHERE account = ?1 ORDER BY "
                                                 "geaendert_ms DESC, id LIMIT ?2"));
    return a.binden(account, limit).alle(store_read_notiz_row);
}

std::expected<std::vector<core::Note>, StoreError> store_search_notizen(Store& store,
                                                                        std::string_view account,
                                                                        std::string_view suche,
                                                                        std::uint32_t limit) {
    std::vector<core::Note> treffer;
    if (limit == 0) return treffer;
    const std::string nadel = core::klein(core::utf8::trimmen(suche));
    // A blank text would match every note, so the list query answers it and SQL applies the limit.
    if (nadel.empty()) return store_list_notizen(store, account, limit);
    // No LIMIT here, since it would cut before the text is compared. With a limit of 2 and matches
    // in rows 1, 5 and 9, the loop reads five rows and stops.
    KELVO_VERSUCH(auto a, store.db().vorbereiten("SELECT " KELVO_NOTIZ_SPALTEN
                                                 " FROM notizen WHERE account = ?1 ORDER BY "
                                                 "geaendert_ms DESC, id"));
    a.binden(account);
    // Reading stops as soon as the limit is reached; `html` is not searched.
    while (treffer.size() < limit) {
        KELVO_VERSUCH(bool zeile, a.schritt());
        if (!zeile) break;
        KELVO_VERSUCH(auto n, store_read_notiz_row(a.zeile()));
        // Both sides are lower-cased, the title first; the text is converted only if the title
        // does not match. A note that matches in both is added once.
        if (core::klein(n.titel).find(nadel) != std::string::npos ||
            core::klein(n.text).find(nadel) != std::string::npos)
            treffer.push_back(std::move(n));
    }
    return treffer;
}

// This and the next two functions only choose the table; result and error of the shared function
// pass through unchanged.
std::expected<bool, StoreError> store_move_notiz(Store& store, std::string_view account,
                                                 std::string_view id, std::string_view ordner) {
    return store_move_pim_eintrag(store, PimEintraege::notizen, account, id, ordner);
}

std::expected<bool, StoreError> store_delete_notiz(Store& store, std::string_view account,
                                                   std::string_view id) {
    return store_delete_pim_eintrag(store, PimEintraege::notizen, account, id);
}

std::expected<std::vector<OrdnerAnzahl>, StoreError> store_count_notizen_by_ordner(
    Store& store, std::string_view account) {
    return store_count_pim_eintraege_by_ordner(store, PimEintraege::notizen, account);
}

std::expected<NotizenAufgaben, StoreError> store_count_notizen_aufgaben(Store& store,
                                                                        std::string_view account) {
    // Both counts come from one statement and so from the same state of the database; ?1 is bound
    // once and used twice. An account without entries still gives one row, with two zeros.
    KELVO_VERSUCH(
        auto a, store.db().vorbereiten("SELECT (SELECT COUNT(*) FROM notizen WHERE account = ?1), "
                                       "(SELECT COUNT(*) FROM aufgaben WHERE account = ?1)"));
    KELVO_VERSUCH(auto r, a.binden(account).erste(
                              [](const Zeile& z) -> std::expected<NotizenAufgaben, StoreError> {
                                  KELVO_VERSUCH(auto notizen, z.i64(0));
                                  KELVO_VERSUCH(auto aufgaben, z.i64(1));
                                  // The low 32 bits; no account holds billions of items.
                                  return NotizenAufgaben{static_cast<std::uint32_t>(notizen),
                                                         static_cast<std::uint32_t>(aufgaben)};
                              }));
    return r.value_or(NotizenAufgaben{});
}

}  // namespace kelvo::store
