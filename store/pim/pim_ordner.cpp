/*
 * Lists, writes, orders, prunes and deletes the folders of contacts, tasks and notes. The table is
 * chosen by a `PimTabelle` value, which `sql` turns into a set of fixed statements; ids, names and
 * ranks are bound as parameters. The functions for task and note folders only fix that value and
 * pass on to the general ones. Reordering and pruning take several statements and run in a
 * transaction, the rest are single statements.
 */
#include "store/pim/pim_ordner.hpp"

#include "core/versuch.hpp"
#include "store/behalten.hpp"

namespace kelvo::store {

namespace {

// The statements of each table, written out: no name is ever spliced into SQL.
struct Sql {
    std::string_view name;
    // The error text for a folder with an empty id, not a statement.
    std::string_view fehlt_kennung;
    std::string_view liste;
    std::string_view schreiben;
    std::string_view rang;
    // Reads the ids to keep from a temporary table, which must be filled before this runs.
    std::string_view ausduennen;
    std::string_view loeschen;
};

// The parts fill `Sql` by position, and since all fields have the same type, a swapped pair would
// still compile. In the list, `rang IS NULL` is 0 for ordered folders and 1 for the others, which
// puts the ordered ones first; SQLite alone would sort NULL to the front. The upsert leaves `rang`
// out, so a known folder keeps its place when its name or standard flag changes.
#define KELVO_PIM_SQL(tabelle, fehler)                                                \
    Sql {                                                                             \
        tabelle, fehler,                                                              \
            "SELECT id, name, standard FROM " tabelle                                 \
            " WHERE account = ?1 ORDER BY rang IS NULL, rang, name, id",              \
            "INSERT INTO " tabelle                                                    \
            " (id, account, name, standard) VALUES (?1, ?2, ?3, ?4) "                 \
            "ON CONFLICT(account, id) DO UPDATE SET name = excluded.name, "           \
            "standard = excluded.standard",                                           \
            "UPDATE " tabelle " SET rang = ?3 WHERE account = ?1 AND id = ?2",        \
            "DELETE FROM " tabelle                                                    \
            " WHERE account = ?1 AND id NOT IN (SELECT id FROM temp.kelvo_behalten)", \
            "DELETE FROM " tabelle " WHERE account = ?1 AND id = ?2"                  \
    }

// The error text is passed apart from the table name because the contact text begins with a
// capital letter.
constexpr Sql KONTAKTORDNER = KELVO_PIM_SQL("kontaktordner", "Kontaktordner ohne Kennung");
constexpr Sql AUFGABENORDNER = KELVO_PIM_SQL("aufgabenordner", "aufgabenordner ohne Kennung");
constexpr Sql NOTIZORDNER = KELVO_PIM_SQL("notizordner", "notizordner ohne Kennung");

// The last case leaves the switch and shares the final return, so each path yields a reference to
// a constant that lives as long as the program.
const Sql& sql(PimTabelle t) {
    switch (t) {
        case PimTabelle::kontaktordner:
            return KONTAKTORDNER;
        case PimTabelle::aufgabenordner:
            return AUFGABENORDNER;
        case PimTabelle::notizordner:
            break;
    }
    return NOTIZORDNER;
}

// Deletes the account's folders that are not in `keep` and answers how many went. Ids in `keep`
// that match no folder have no effect.
std::expected<std::int64_t, StoreError> ausduennen(Store& store, PimTabelle t,
                                                   std::string_view account,
                                                   std::span<const std::string> keep) {
    // NOT IN over an empty set holds for every row, so without this line an empty list would
    // delete all folders of the account.
    if (keep.empty()) return 0;
    auto& db = store.db();
    KELVO_VERSUCH(auto tx, Transaktion::beginnen(db));
    // The ids go into a temporary table instead of the statement itself, so the length of `keep`
    // is not bound by SQLite's limit on parameters.
    KELVO_SCHRITT(behalten_fuellen(db, keep));
    KELVO_VERSUCH(auto n, db.ausfuehren(sql(t).ausduennen, account));
    // A temporary table lasts as long as its connection, so the ids would otherwise still be there
    // after the commit.
    KELVO_SCHRITT(behalten_leeren(db));
    KELVO_SCHRITT(tx.commit());
    return n;
}

std::expected<bool, StoreError> loeschen(Store& store, PimTabelle t, std::string_view account,
                                         std::string_view id) {
    KELVO_VERSUCH(auto n, store.db().ausfuehren(sql(t).loeschen, account, id));
    return n == 1;
}

}  // namespace

// The view points at a string literal and stays valid for the whole run.
std::string_view pim_tabelle_name(PimTabelle tabelle) { return sql(tabelle).name; }

std::expected<std::vector<core::PimOrdner>, StoreError> store_list_pim_ordner(
    Store& store, PimTabelle tabelle, std::string_view account) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten(sql(tabelle).liste));
    // The statement does not select the account, so each folder gets it from this copy.
    const std::string konto(account);
    return a.binden(account).alle(
        [&](const Zeile& z) -> std::expected<core::PimOrdner, StoreError> {
            core::PimOrdner o;
            KELVO_VERSUCH(o.id, z.text(0));
            o.account = konto;
            KELVO_VERSUCH(o.name, z.text(1));
            // Any number other than 0 reads as true.
            KELVO_VERSUCH(o.standard, z.flag(2));
            return o;
        });
}

std::expected<void, StoreError> store_upsert_pim_ordner(Store& store, PimTabelle tabelle,
                                                        const core::PimOrdner& o) {
    // Checked before the database is touched, so a refused folder leaves no trace.
    if (o.id.empty())
        return std::unexpected(StoreError::corrupt(std::string(sql(tabelle).fehlt_kennung)));
    KELVO_SCHRITT(
        store.db().ausfuehren(sql(tabelle).schreiben, o.id, o.account, o.name, o.standard));
    return {};
}

std::expected<void, StoreError> store_reorder_pim_ordner(Store& store, PimTabelle tabelle,
                                                         std::string_view account,
                                                         std::span<const std::string> ids) {
    auto& db = store.db();
    // An error in the loop returns before the commit, so a partly assigned order is not committed.
    KELVO_VERSUCH(auto t, Transaktion::beginnen(db));
    {
        // Prepared once and bound anew for each id; the block ends the statement's life before the
        // commit.
        KELVO_VERSUCH(auto a, db.vorbereiten(sql(tabelle).rang));
        std::int64_t rang = 0;
        // The number goes up for each entry, repeated or not: for d, x, d the folder d gets 0, x
        // gets 1, then d gets 2. An id without a folder updates no row and is no error, but it
        // uses up its number. Folders not listed keep their old `rang`, which may equal a new one;
        // name and id then decide.
        for (const auto& id : ids) KELVO_SCHRITT(a.binden(account, id, rang++).ausfuehren());
    }
    return t.commit();
}

std::expected<std::vector<core::PimOrdner>, StoreError> store_list_aufgabenordner(
    Store& store, std::string_view account) {
    return store_list_pim_ordner(store, PimTabelle::aufgabenordner, account);
}

std::expected<std::vector<core::PimOrdner>, StoreError> store_list_notizordner(
    Store& store, std::string_view account) {
    return store_list_pim_ordner(store, PimTabelle::notizordner, account);
}

std::expected<void, StoreError> store_upsert_aufgabenordner(Store& store,
                                                            const core::PimOrdner& ordner) {
    return store_upsert_pim_ordner(store, PimTabelle::aufgabenordner, ordner);
}

std::expected<void, StoreError> store_upsert_notizordner(Store& store,
                                                         const core::PimOrdner& ordner) {
    return store_upsert_pim_ordner(store, PimTabelle::notizordner, ordner);
}

// Only the folder rows go: tasks in a pruned folder still name it in their own `ordner`.
std::expected<std::int64_t, StoreError> store_prune_aufgabenordner(
    Store& store, std::string_view account, std::span<const std::string> keep) {
    return ausduennen(store, PimTabelle::aufgabenordner, account, keep);
}

std::expected<std::int64_t, StoreError> store_prune_notizordner(Store& store,
                                                                std::string_view account,
                                                                std::span<const std::string> keep) {
    return ausduennen(store, PimTabelle::notizordner, account, keep);
}

std::expected<void, StoreError> store_reorder_aufgabenordner(Store& store, std::string_view account,
                                                             std::span<const std::string> ids) {
    return store_reorder_pim_ordner(store, PimTabelle::aufgabenordner, account, ids);
}

std::expected<void, StoreError> store_reorder_notizordner(Store& store, std::string_view account,
                                                          std::span<const std::string> ids) {
    return store_reorder_pim_ordner(store, PimTabelle::notizordner, account, ids);
}

// Takes out a single folder by id, without a look at whether tasks still lie in it.
std::expected<bool, StoreError> store_delete_aufgabenordner(Store& store, std::string_view account,
                                                            std::string_view id) {
    return loeschen(store, PimTabelle::aufgabenordner, account, id);
}

std::expected<bool, StoreError> store_delete_notizordner(Store& store, std::string_view account,
                                                         std::string_view id) {
    return loeschen(store, PimTabelle::notizordner, account, id);
}

}  // namespace kelvo::store
