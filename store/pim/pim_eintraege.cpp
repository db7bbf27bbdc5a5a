/*
 * Moves and deletes single items and counts them per folder in three tables. `sql` picks the fixed
 * statements for the table asked for, and the public functions bind account, id and folder as
 * parameters. Each statement filters by account, so an equal id in another account is left alone.
 */
#include "store/pim/pim_eintraege.hpp"

#include "core/utf8.hpp"
#include "core/versuch.hpp"

namespace kelvo::store {

namespace {

// The statements of each table, written out: no name is ever spliced into SQL.
struct Sql {
    std::string_view verschieben;
    std::string_view loeschen;
    std::string_view zaehlen;
};

// `tabelle` must be a string literal, because it is joined to its neighbours at compile time. The
// parameter numbers follow the order in which the functions below pass their values: ?1 account,
// ?2 id, ?3 folder. The parts must stay in the order of the fields of `Sql`.
#define KELVO_EINTRAG_SQL(tabelle)                                           \
    Sql {                                                                    \
        "UPDATE " tabelle " SET ordner = ?3 WHERE account = ?1 AND id = ?2", \
            "DELETE FROM " tabelle " WHERE account = ?1 AND id = ?2",        \
            "SELECT ordner, COUNT(*) FROM " tabelle                          \
            " WHERE account = ?1 AND ordner <> '' GROUP BY ordner"           \
    }

constexpr Sql AUFGABEN = KELVO_EINTRAG_SQL("aufgaben");
constexpr Sql NOTIZEN = KELVO_EINTRAG_SQL("notizen");
constexpr Sql KONTAKTE = KELVO_EINTRAG_SQL("kontakte");

#undef KELVO_EINTRAG_SQL

// Without a default case a compiler can warn when a new enum value is not handled; until then such
// a value would get the contact statements.
const Sql& sql(PimEintraege t) {
    switch (t) {
        case PimEintraege::aufgaben:
            return AUFGABEN;
        case PimEintraege::notizen:
            return NOTIZEN;
        case PimEintraege::kontakte:
            break;
    }
    return KONTAKTE;
}

}  // namespace

// The column order is that of the `zaehlen` statement: folder first, count second.
std::expected<OrdnerAnzahl, StoreError> store_read_ordner_anzahl(const Zeile& z) {
    OrdnerAnzahl o;
    KELVO_VERSUCH(o.ordner, z.text(0));
    KELVO_VERSUCH(o.anzahl, z.i64(1));
    return o;
}

std::expected<bool, StoreError> store_move_pim_eintrag(Store& store, PimEintraege tabelle,
                                                       std::string_view account,
                                                       std::string_view id,
                                                       std::string_view ordner) {
    KELVO_VERSUCH(auto n, store.db().ausfuehren(sql(tabelle).verschieben, account, id,
                                                core::utf8::trimmen(ordner)));
    // SQLite also counts a matched row whose value stays the same, so moving an item into the
    // folder it already lies in answers true.
    return n == 1;
}

std::expected<bool, StoreError> store_delete_pim_eintrag(Store& store, PimEintraege tabelle,
                                                         std::string_view account,
                                                         std::string_view id) {
    KELVO_VERSUCH(auto n, store.db().ausfuehren(sql(tabelle).loeschen, account, id));
    // An unknown id matches no row and gives false, not an error.
    return n == 1;
}

std::expected<std::vector<OrdnerAnzahl>, StoreError> store_count_pim_eintraege_by_ordner(
    Store& store, PimEintraege tabelle, std::string_view account) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten(sql(tabelle).zaehlen));
    return a.binden(account).alle(store_read_ordner_anzahl);
}

}  // namespace kelvo::store
