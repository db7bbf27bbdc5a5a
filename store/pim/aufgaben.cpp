/*
 * Stores tasks in the table `aufgaben` and reads them back as core::Task. Queries that return
 * whole tasks select one shared column list and pass their rows to store_read_aufgabe_row, which
 * relies on the position of each column. Saving is a single upsert on (account, id). Moving,
 * deleting and counting per folder are handed to the shared PIM entry functions with the selector
 * for tasks, while the search for an equal task and the count of open ones run their own SQL.
 */
#include "store/pim/aufgaben.hpp"

#include "core/versuch.hpp"
#include "store/json_spalten.hpp"

// The order is a contract with store_read_aufgabe_row, which reads by index: `ordner` is 7 there
// because it is the eighth name here. A new column belongs at the end, together with a new index
// in the reader. As a string literal it joins the SQL around it at compile time.
#define KELVO_AUFGABE_SPALTEN \
    "id, account, titel, faellig_ms, erledigt, quelle_nachricht, extensions, ordner"

namespace kelvo::store {

std::expected<core::Task, StoreError> store_read_aufgabe_row(const Zeile& z) {
    core::Task t;
    KELVO_VERSUCH(t.id, z.text(0));
    KELVO_VERSUCH(t.account, z.text(1));
    KELVO_VERSUCH(t.title, z.text(2));
    KELVO_VERSUCH(t.due_at, z.i64_opt(3));
    KELVO_VERSUCH(t.completed, z.flag(4));
    KELVO_VERSUCH(t.source_message, z.text_opt(5));
    // NULL and the empty text both mean that the task has no source mail, so callers need only
    // test the optional.
    if (t.source_message && t.source_message->empty()) t.source_message.reset();
    KELVO_VERSUCH(auto erweiterungen, z.text(6));
    // Unlike the other columns, damaged JSON does not fail the row; the task stays readable with
    // empty extensions.
    t.extensions = json_spalte_lesen<core::Extensions>(erweiterungen);
    KELVO_VERSUCH(t.collection, z.text(7));
    return t;
}

std::expected<void, StoreError> store_upsert_aufgabe(Store& store, const core::Task& t) {
    if (t.id.empty()) return std::unexpected(StoreError::corrupt("Aufgabe ohne Kennung"));
    // Account and id are missing from the update list because they are the conflict key and
    // therefore already equal. Each other column is overwritten, so the caller must pass the whole
    // task: a task without a due time clears the stored one.
    KELVO_SCHRITT(store.db().ausfuehren(
        "INSERT INTO aufgaben (id, account, titel, faellig_ms, erledigt, quelle_nachricht, "
        "extensions, ordner) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
        "ON CONFLICT(account, id) DO UPDATE SET titel = excluded.titel, "
        "faellig_ms = excluded.faellig_ms, erledigt = excluded.erledigt, "
        "quelle_nachricht = excluded.quelle_nachricht, extensions = excluded.extensions, "
        "ordner = excluded.ordner",
        t.id, t.account, t.title, t.due_at, t.completed, t.source_message,
        json_spalte(t.extensions), t.collection));
    return {};
}

std::expected<std::optional<core::Task>, StoreError> store_get_aufgabe(Store& store,
                                                                       std::string_view account,
                                                                       std::string_view id) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten("SELECT " KELVO_AUFGABE_SPALTEN
                                                 " FROM aufgaben WHERE account = ?1 AND id = ?2"));
    return a.binden(account, id).erste(store_read_aufgabe_row);
}

std::expected<std::vector<core::Task>, StoreError> store_list_aufgaben(Store& store,
                                                                       std::string_view account,
                                                                       std::uint32_t limit) {
    // `faellig_ms IS NULL` is 0 or 1 and puts tasks without a due time last; SQLite would
    // otherwise sort NULL first. Due times 200, none and 100 thus come out as 100, 200, none. The
    // final sort by id makes ties stable, so that `limit` cuts at the same place each time.
    KELVO_VERSUCH(auto a, store.db().vorbereiten(
                              "SELECT " KELVO_AUFGABE_SPALTEN
                              " FROM aufgaben WHERE account = ?1 ORDER BY erledigt, faellig_ms IS "
                              "NULL, faellig_ms, id LIMIT ?2"));
    return a.binden(account, limit).alle(store_read_aufgabe_row);
}

std::expected<std::vector<core::Task>, StoreError> store_list_open_aufgaben(
    Store& store, std::string_view account, std::uint32_t limit) {
    // With erledigt fixed to 0 the leading sort key of the full list is not needed; the rest of
    // the order must stay the same in both.
    KELVO_VERSUCH(auto a, store.db().vorbereiten(
                              "SELECT " KELVO_AUFGABE_SPALTEN
                              " FROM aufgaben WHERE account = ?1 AND erledigt = 0 ORDER BY "
                              "faellig_ms IS NULL, faellig_ms, id LIMIT ?2"));
    return a.binden(account, limit).alle(store_read_aufgabe_row);
}

std::expected<std::vector<core::Task>, StoreError> store_list_aufgaben_of_nachricht(
    Store& store, std::string_view account, std::string_view nachricht) {
    // There is no limit here: the result holds as many tasks as the mail has.
    KELVO_VERSUCH(auto a, store.db().vorbereiten(
                              "SELECT " KELVO_AUFGABE_SPALTEN
                              " FROM aufgaben WHERE account = ?1 AND quelle_nachricht = ?2 ORDER "
                              "BY erledigt, faellig_ms IS NULL, faellig_ms, id"));
    return a.binden(account, nachricht).alle(store_read_aufgabe_row);
}

std::expected<std::optional<std::string>, StoreError> store_find_gleiche_aufgabe(
    Store& store, std::string_view account, std::string_view quelle, std::string_view titel) {
    // Either match is enough, so an equal title counts even when the task came from another mail,
    // and completed tasks are found too. The test ?2<>'' keeps an empty `quelle` from matching
    // rows whose source is the empty text. SQLite's lower() folds only ASCII by default: " Steuer
    // " equals "STEUER", but "Ärger" does not equal "ärger".
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten(
                      "SELECT id FROM aufgaben WHERE account=?1 AND ((?2<>'' AND "
                      "quelle_nachricht=?2) OR lower(trim(titel))=lower(trim(?3))) LIMIT 1"));
    return a.binden(account, quelle, titel).erste([](const Zeile& z) { return z.text(0); });
}

std::expected<bool, StoreError> store_move_aufgabe(Store& store, std::string_view account,
                                                   std::string_view id, std::string_view ordner) {
    return store_move_pim_eintrag(store, PimEintraege::aufgaben, account, id, ordner);
}

std::expected<bool, StoreError> store_delete_aufgabe(Store& store, std::string_view account,
                                                     std::string_view id) {
    return store_delete_pim_eintrag(store, PimEintraege::aufgaben, account, id);
}

std::expected<std::vector<OrdnerAnzahl>, StoreError> store_count_aufgaben_by_ordner(
    Store& store, std::string_view account) {
    return store_count_pim_eintraege_by_ordner(store, PimEintraege::aufgaben, account);
}

std::expected<OffeneAufgaben, StoreError> store_count_open_aufgaben(Store& store,
                                                                    std::string_view account,
                                                                    std::int64_t jetzt_ms) {
    // The comparison yields 0 or 1 per row, so its sum counts overdue tasks. With open tasks due
    // at 100, 200, 200 and without a time, `jetzt_ms` 200 gives 4 open and 1 overdue, 201 gives 4
    // and 3. Without any open task SUM is NULL, which COALESCE turns into 0 so that the integer
    // read works.
    KELVO_VERSUCH(
        auto a, store.db().vorbereiten("SELECT COUNT(*), COALESCE(SUM(faellig_ms IS NOT NULL AND "
                                       "faellig_ms < ?2), 0) FROM aufgaben WHERE account = ?1 AND "
                                       "erledigt = 0"));
    KELVO_VERSUCH(auto r,
                  a.binden(account, jetzt_ms)
                      .erste([](const Zeile& z) -> std::expected<OffeneAufgaben, StoreError> {
                          OffeneAufgaben o;
                          KELVO_VERSUCH(o.offen, z.i64(0));
                          KELVO_VERSUCH(o.ueberfaellig, z.i64(1));
                          return o;
                      }));
    // An aggregate without GROUP BY yields one row even for an empty table; the fallback only
    // unwraps the optional that erste() returns.
    return r.value_or(OffeneAufgaben{});
}

}  // namespace kelvo::store
