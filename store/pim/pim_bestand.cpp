/*
 * Gathers the PIM counts of one account. Open and overdue tasks come from the task code, which
 * gets `now`; the other three are plain row counts made by `zaehlen`. A caller gets either all the
 * counts or an error, not a half-filled result.
 */
#include "store/pim/pim_bestand.hpp"

#include "core/versuch.hpp"
#include "store/pim/aufgaben.hpp"

namespace kelvo::store {

namespace {

// `sql` must take the account as ?1 and give its number in column 0. COUNT(*) without GROUP BY
// yields one row even for an account with no entries, so the fallback 0 is not the usual way to
// zero.
std::expected<std::int64_t, StoreError> zaehlen(Store& store, std::string_view sql,
                                                std::string_view account) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten(sql));
    KELVO_VERSUCH(auto n, a.binden(account).erste([](const Zeile& z) { return z.i64(0); }));
    return n.value_or(0);
}

}  // namespace

std::expected<PimBestand, StoreError> store_count_pim_overview(Store& store,
                                                               std::string_view account,
                                                               std::int64_t now) {
    PimBestand b;
    KELVO_VERSUCH(auto offen, store_count_open_aufgaben(store, account, now));
    b.aufgaben_offen = offen.offen;
    b.aufgaben_ueberfaellig = offen.ueberfaellig;
    KELVO_VERSUCH(b.kontakte,
                  zaehlen(store, "SELECT COUNT(*) FROM kontakte WHERE account = ?1", account));
    KELVO_VERSUCH(b.termine,
                  zaehlen(store, "SELECT COUNT(*) FROM termine WHERE account = ?1", account));
    KELVO_VERSUCH(b.notizen,
                  zaehlen(store, "SELECT COUNT(*) FROM notizen WHERE account = ?1", account));
    return b;
}

}  // namespace kelvo::store
