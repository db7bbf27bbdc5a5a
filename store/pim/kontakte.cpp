/*
 * Keeps contacts in `kontakte` and their mail addresses in `kontakt_adressen`, tied together by
 * account and contact id. Saving replaces the contact row and its whole address list in one
 * transaction. Reading works in two steps: store_read_kontakt_row builds a contact without
 * addresses, then the caller fills them in, for one contact at a time or for a whole list in one
 * pass. A contact with an empty `ordner` belongs to the account's standard address book, and the
 * queries by address book resolve that rule in SQL. The address books use the shared folder
 * functions, except for pruning, which also removes contacts.
 */
#include "store/pim/kontakte.hpp"

#include <unordered_map>
#include <unordered_set>

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "core/versuch.hpp"
#include "platform/text.hpp"
#include "store/behalten.hpp"
#include "store/json_spalten.hpp"
#include "store/mail/adressen.hpp"
#include "store/pim/pim_eintraege.hpp"
#include "store/pim/pim_ordner.hpp"

// store_read_kontakt_row reads these by index, so the order here and the numbers there must change
// together. `sortier_name` is left out on purpose of the list: it serves only ORDER BY and has no
// field in the contact.
#define KELVO_KONTAKT_SPALTEN \
    "id, account, display_name, telefone, organisation, extensions, ordner, anschrift"

namespace kelvo::store {

namespace {

using core::klein;
using core::utf8::trimmen;

// The display name trimmed with A to Z lower-cased; a contact without one
// sorts by its first address that normalises.
std::string sortier_name(const core::Contact& k) {
    auto name = platform::klein_ascii(trimmen(k.display_name));
    if (!name.empty()) return name;
    for (const auto& e : k.emails)
        if (auto n = adresse_normalisieren(e)) return *n;
    return {};
}

// Reads the addresses of the whole account with one query instead of one query per contact. The
// contacts must come with empty `emails`, since addresses are only appended.
std::expected<void, StoreError> adressen_einfuellen(Store& store, std::string_view account,
                                                    std::vector<core::Contact>& kontakte) {
    // Rows come grouped by contact in their order; each goes straight into
    // its contact, found by id, with no copy of the whole list.
    std::unordered_map<std::string_view, core::Contact*> nach_id;
    nach_id.reserve(kontakte.size());
    // The map holds views of the ids and pointers into the vector. Until the loop below ends,
    // `kontakte` must not grow, shrink or be reordered, and no id may change; appending to
    // `emails` is harmless to both.
    for (auto& k : kontakte) nach_id.emplace(k.id, &k);
    KELVO_VERSUCH(auto a, store.db().vorbereiten("SELECT kontakt, anzeige FROM kontakt_adressen "
                                                 "WHERE account = ?1 ORDER BY kontakt, rang, "
                                                 "adresse"));
    a.binden(account);
    core::Contact* aktuell = nullptr;
    for (;;) {
        KELVO_VERSUCH(bool zeile, a.schritt());
        if (!zeile) break;
        auto z = a.zeile();
        // Only a value that is not text takes the checked read, for its error. For text the raw
        // view below is enough and spares building a string for each row.
        if (z.typ(0) != Spaltentyp::Text) KELVO_SCHRITT(z.text(0));
        const std::string_view kontakt = z.roh(0);
        // The lookup runs only when the id changes: a contact with three addresses is looked up
        // once, as its rows are adjacent. This relies on ORDER BY starting with `kontakt`.
        if (!aktuell || aktuell->id != kontakt) {
            auto it = nach_id.find(kontakt);
            aktuell = it == nach_id.end() ? nullptr : it->second;
        }
        KELVO_VERSUCH(auto anzeige, z.text(1));
        // The query covers the account while the list may hold one address book only; rows of
        // contacts outside the list find no target and are passed over.
        if (aktuell) aktuell->emails.push_back(std::move(anzeige));
    }
    return {};
}

// The canonical empty texts skip the JSON reader; they read as T{} anyway.
template <class T>
T json_oder_leer(std::string_view text, std::string_view leer) {
    // The comparison is exact, so any other spelling of an empty value, such as "[ ]", still goes
    // through the reader.
    return text == leer ? T{} : json_spalte_lesen<T>(text);
}

// Whether the contact's name, else its organisation, contains the needle.
bool passt(const core::Contact& k, std::string_view nadel) {
    // `nadel` must already be folded with klein, as only the contact's side is folded here. An
    // empty needle accepts every contact, which turns a blank search into a plain listing up to
    // the limit.
    if (nadel.empty()) return true;
    if (klein(k.display_name).find(nadel) != std::string::npos) return true;
    return k.organization && klein(*k.organization).find(nadel) != std::string::npos;
}

}  // namespace

// `emails` stays empty, because addresses live in their own table; whoever calls this must fill
// them in before handing the contact on.
std::expected<core::Contact, StoreError> store_read_kontakt_row(const Zeile& z) {
    core::Contact k;
    KELVO_VERSUCH(k.id, z.text(0));
    KELVO_VERSUCH(k.account, z.text(1));
    KELVO_VERSUCH(k.display_name, z.text(2));
    KELVO_VERSUCH(auto telefone, z.text(3));
    k.phones = json_oder_leer<std::vector<std::string>>(telefone, "[]");
    KELVO_VERSUCH(k.organization, z.text_opt(4));
    KELVO_VERSUCH(auto erweiterungen, z.text(5));
    k.extensions = json_oder_leer<core::Extensions>(erweiterungen, "{}");
    KELVO_VERSUCH(k.collection, z.text(6));
    KELVO_VERSUCH(auto anschrift, z.text_opt(7));
    // An absent postal address is NULL in the column and stays an empty optional in the contact.
    k.address = json_spalte_lesen_opt<core::Anschrift>(anschrift);
    return k;
}

// Returns how many address rows were written, which can be fewer than `emails` holds and is 0 for
// a contact without usable addresses.
std::expected<std::int64_t, StoreError> store_upsert_kontakt(Store& store, const core::Contact& k) {
    if (k.id.empty()) return std::unexpected(StoreError::corrupt("Kontakt ohne Kennung"));
    std::optional<std::string> anschrift;
    // A postal address with nothing in it is stored as NULL, the same as none, so the two are no
    // longer distinct after reading back.
    if (k.address && !k.address->ist_leer()) anschrift = json_spalte(*k.address);

    auto& db = store.db();
    // The contact row, the removal of its old addresses and the new ones belong together; one
    // transaction keeps a contact from being left with half of its address list. The commit comes
    // only after the last insert.
    KELVO_VERSUCH(auto t, Transaktion::beginnen(db));
    KELVO_SCHRITT(db.ausfuehren(
        "INSERT INTO kontakte (id, account, display_name, sortier_name, telefone, organisation, "
        "extensions, ordner, anschrift) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) "
        "ON CONFLICT(account, id) DO UPDATE SET display_name = excluded.display_name, "
        "sortier_name = excluded.sortier_name, telefone = excluded.telefone, "
        "organisation = excluded.organisation, extensions = excluded.extensions, "
        "ordner = excluded.ordner, anschrift = excluded.anschrift",
        k.id, k.account, k.display_name, sortier_name(k), json_spalte(k.phones), k.organization,
        json_spalte(k.extensions), k.collection, anschrift));
    // Old addresses go first. Otherwise those dropped from the contact would remain, and INSERT OR
    // IGNORE would keep an existing row with its old spelling and rank.
    KELVO_SCHRITT(db.ausfuehren("DELETE FROM kontakt_adressen WHERE account = ?1 AND kontakt = ?2",
                                k.account, k.id));
    std::int64_t geschrieben = 0;
    {
        // OR IGNORE: a second spelling of one address, and an address the
        // table's check refuses, are dropped; the first keeps its place.
        KELVO_VERSUCH(auto a, db.vorbereiten("INSERT OR IGNORE INTO kontakt_adressen (account, "
                                             "kontakt, adresse, anzeige, rang) VALUES (?1, ?2, "
                                             "?3, ?4, ?5)"));
        for (std::size_t i = 0; i < k.emails.size(); ++i) {
            auto normal = adresse_normalisieren(k.emails[i]);
            if (!normal) continue;
            // Two forms are stored: the normalised one as the key for lookups, and the trimmed
            // original spelling, which is what reading a contact returns.
            KELVO_SCHRITT(a.binden(k.account, k.id, *normal, trimmen(k.emails[i]),
                                   static_cast<std::int64_t>(i))
                              .ausfuehren());
            // Counted after each insert from what the database changed, because an ignored row
            // must not count as written.
            geschrieben += db.geaendert();
        }
    }
    KELVO_SCHRITT(t.commit());
    return geschrieben;
}

std::expected<std::optional<core::Contact>, StoreError> store_get_kontakt(Store& store,
                                                                          std::string_view account,
                                                                          std::string_view id) {
    std::optional<core::Contact> kontakt;
    {
        KELVO_VERSUCH(auto a, store.db().vorbereiten("SELECT " KELVO_KONTAKT_SPALTEN
                                                     " FROM kontakte WHERE account = ?1 AND id "
                                                     "= ?2"));
        KELVO_VERSUCH(kontakt, a.binden(account, id).erste(store_read_kontakt_row));
    }
    // An unknown id is an empty optional and not an error; the address query is skipped.
    if (!kontakt) return kontakt;
    KELVO_VERSUCH(kontakt->emails, store_list_kontakt_adressen(store, account, id));
    return kontakt;
}

std::expected<std::vector<core::Contact>, StoreError> store_list_kontakte(
    Store& store, std::string_view account, std::optional<std::string_view> ordner) {
    std::vector<core::Contact> kontakte;
    // No `ordner` means all contacts of the account. A given one is matched exactly and, if it
    // names the standard book, also takes the contacts whose `ordner` is empty: with K as the
    // standard book, a contact without a folder is listed under K but not under F.
    if (ordner) {
        KELVO_VERSUCH(
            auto a,
            store.db().vorbereiten(
                "SELECT " KELVO_KONTAKT_SPALTEN
                " FROM kontakte WHERE account = ?1 AND (ordner = ?2 OR (ordner = '' AND EXISTS "
                "(SELECT 1 FROM kontaktordner o WHERE o.account = ?1 AND o.id = ?2 AND "
                "o.standard <> 0))) ORDER BY sortier_name, id"));
        KELVO_VERSUCH(kontakte, a.binden(account, *ordner).alle(store_read_kontakt_row));
    } else {
        KELVO_VERSUCH(auto a, store.db().vorbereiten("SELECT " KELVO_KONTAKT_SPALTEN
                                                     " FROM kontakte WHERE account = ?1 ORDER BY "
                                                     "sortier_name, id"));
        KELVO_VERSUCH(kontakte, a.binden(account).alle(store_read_kontakt_row));
    }
    // This comes after both branches, so either listing returns contacts complete with addresses
    // in their stored order.
    KELVO_SCHRITT(adressen_einfuellen(store, account, kontakte));
    return kontakte;
}

std::expected<std::vector<core::Contact>, StoreError> store_search_kontakte(
    Store& store, std::string_view account, std::string_view suche,
    std::optional<std::string_view> ordner, std::uint32_t limit) {
    std::vector<core::Contact> treffer;
    // Returned before the statement is prepared, as no row could be taken.
    if (limit == 0) return treffer;
    // Folded once before the loop, because passt expects a prepared needle.
    const std::string nadel = klein(trimmen(suche));
    {
        KELVO_VERSUCH(
            auto a,
            store.db().vorbereiten(
                "SELECT " KELVO_KONTAKT_SPALTEN
                " FROM kontakte WHERE account = ?1 AND (?2 IS NULL OR ordner = ?2 OR (ordner = "
                "'' AND EXISTS (SELECT 1 FROM kontaktordner o WHERE o.account = ?1 AND o.id = ?2 "
                "AND o.standard <> 0))) ORDER BY sortier_name, id"));
        // An absent `ordner` is bound as NULL and switches the folder condition off through ?2 IS
        // NULL, so one statement serves both cases.
        a.binden(account, ordner);
        // Rows come in sort order; reading stops as soon as the limit is reached.
        while (treffer.size() < limit) {
            KELVO_VERSUCH(bool zeile, a.schritt());
            if (!zeile) break;
            KELVO_VERSUCH(auto k, store_read_kontakt_row(a.zeile()));
            // The limit counts matches, not rows read, which is why the SQL has no LIMIT: it would
            // cut before this filter. With limit 2, needle "an" and the rows Anna, Bert, Anton,
            // reading ends after the third row.
            if (passt(k, nadel)) treffer.push_back(std::move(k));
        }
    }
    // Addresses are fetched only for the hits, at most `limit` queries, instead of reading those
    // of the whole account. They take no part in the matching.
    for (auto& k : treffer) {
        KELVO_VERSUCH(k.emails, store_list_kontakt_adressen(store, account, k.id));
    }
    return treffer;
}

// Returns the spellings as entered, by rank; the normalised address only settles equal ranks.
std::expected<std::vector<std::string>, StoreError> store_list_kontakt_adressen(
    Store& store, std::string_view account, std::string_view kontakt) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten("SELECT anzeige FROM kontakt_adressen WHERE "
                                                 "account = ?1 AND kontakt = ?2 ORDER BY rang, "
                                                 "adresse"));
    return a.binden(account, kontakt).alle([](const Zeile& z) { return z.text(0); });
}

std::expected<std::vector<std::string>, StoreError> store_list_kontakt_anzeigen(
    Store& store, std::string_view account, std::string_view kontakt) {
    return store_list_kontakt_adressen(store, account, kontakt);
}

// Several contacts may share one address. The smallest contact id is then taken, so repeated
// lookups agree as long as the data does not change.
std::expected<std::optional<core::Contact>, StoreError> store_find_kontakt_by_adresse(
    Store& store, std::string_view account, std::string_view adresse) {
    auto normal = adresse_normalisieren(adresse);
    if (!normal) return std::optional<core::Contact>{};
    std::optional<std::string> kontakt;
    {
        KELVO_VERSUCH(auto a, store.db().vorbereiten("SELECT kontakt FROM kontakt_adressen WHERE "
                                                     "account = ?1 AND adresse = ?2 ORDER BY "
                                                     "kontakt LIMIT 1"));
        KELVO_VERSUCH(kontakt,
                      a.binden(account, *normal).erste([](const Zeile& z) { return z.text(0); }));
    }
    if (!kontakt) return std::optional<core::Contact>{};
    // The address row yields only an id; the full contact, with all its addresses and not just the
    // one searched for, comes from the regular read.
    return store_get_kontakt(store, account, *kontakt);
}

// The ids come without a defined order, so callers must not rely on one.
std::expected<std::vector<std::string>, StoreError> store_list_kontakt_ids_in_ordner(
    Store& store, std::string_view account, std::string_view ordner) {
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten(
                      "SELECT id FROM kontakte WHERE account = ?1 AND (ordner = ?2 OR (ordner = '' "
                      "AND EXISTS (SELECT 1 FROM kontaktordner WHERE account = ?1 AND id = ?2 AND "
                      "standard = 1)))"));
    return a.binden(account, ordner).alle([](const Zeile& z) { return z.text(0); });
}

// Deletes the contacts in `ids` that lie in the given address book and are not in `kept`, all in
// one transaction. The result counts rows really deleted: unknown ids, ids in another book and
// kept ones add nothing.
std::expected<std::int64_t, StoreError> store_delete_kontakte_in_ordner(
    Store& store, std::string_view account, std::string_view ordner,
    std::span<const std::string> ids, std::span<const core::Contact> kept) {
    // Holds views into `kept`, whose contacts must stay unchanged during the call.
    std::unordered_set<std::string_view> behalten;
    for (const auto& k : kept) behalten.insert(k.id);
    auto& db = store.db();
    KELVO_VERSUCH(auto t, Transaktion::beginnen(db));
    std::int64_t geloescht = 0;
    {
        // A listed id that lies in another address book is not touched.
        KELVO_VERSUCH(
            auto a,
            db.vorbereiten("DELETE FROM kontakte WHERE account = ?1 AND id = ?3 AND (ordner = ?2 "
                           "OR (ordner = '' AND EXISTS (SELECT 1 FROM kontaktordner WHERE account "
                           "= ?1 AND id = ?2 AND standard = 1)))"));
        for (const auto& id : ids) {
            // `kept` wins over `ids`: a contact in both lists stays.
            if (behalten.contains(id)) continue;
            // The values follow the parameter numbers, not their place in the SQL text, where ?3
            // comes before ?2.
            KELVO_SCHRITT(a.binden(account, ordner, id).ausfuehren());
            geloescht += db.geaendert();
        }
    }
    KELVO_SCHRITT(t.commit());
    return geloescht;
}

std::expected<bool, StoreError> store_delete_kontakt(Store& store, std::string_view account,
                                                     std::string_view id) {
    return store_delete_pim_eintrag(store, PimEintraege::kontakte, account, id);
}

// --- Address books ---

std::expected<std::vector<core::PimOrdner>, StoreError> store_list_kontaktordner(
    Store& store, std::string_view account) {
    // The address books share their folder code with other PIM folders; PimTabelle selects the
    // table, here and in the two calls for saving and reordering below.
    return store_list_pim_ordner(store, PimTabelle::kontaktordner, account);
}

std::expected<void, StoreError> store_upsert_kontaktordner(Store& store,
                                                           const core::PimOrdner& ordner) {
    return store_upsert_pim_ordner(store, PimTabelle::kontaktordner, ordner);
}

std::expected<std::int64_t, StoreError> store_prune_kontaktordner(
    Store& store, std::string_view account, std::span<const std::string> keep) {
    // An empty list deletes nothing. Without this guard NOT IN over an empty table would hold for
    // every book, and all of them would go along with their contacts.
    if (keep.empty()) return 0;
    auto& db = store.db();
    KELVO_VERSUCH(auto t, Transaktion::beginnen(db));
    // The ids go into a temporary table that both deletes read, so the two statements work from
    // the same list however long it is.
    KELVO_SCHRITT(behalten_fuellen(db, keep));
    // The contacts first: they are found through the address books that the
    // second statement removes. Contacts of the standard book (empty
    // `ordner`) are never touched.
    KELVO_SCHRITT(db.ausfuehren(
        "DELETE FROM kontakte WHERE account = ?1 AND ordner IN (SELECT id FROM kontaktordner "
        "WHERE account = ?1 AND id NOT IN (SELECT id FROM temp.kelvo_behalten))",
        account));
    // n counts the address books only, not the contacts removed before. With the books A and B and
    // `keep` holding A, the contacts in B go first, then B itself, and the result is 1. A contact
    // whose `ordner` matches no stored book is left alone by the first statement.
    KELVO_VERSUCH(auto n, db.ausfuehren("DELETE FROM kontaktordner WHERE account = ?1 AND id NOT "
                                        "IN (SELECT id FROM temp.kelvo_behalten)",
                                        account));
    // Emptied within the same transaction, so the ids do not linger on the connection for the next
    // use of the table.
    KELVO_SCHRITT(behalten_leeren(db));
    KELVO_SCHRITT(t.commit());
    return n;
}

// Inserts nothing: it only removes the books missing from `keep`, and an empty `keep` leaves
// everything as it is. New books have to be saved separately.
std::expected<std::int64_t, StoreError> store_replace_kontaktordner(
    Store& store, std::string_view account, std::span<const std::string> keep) {
    return store_prune_kontaktordner(store, account, keep);
}

std::expected<void, StoreError> store_reorder_kontaktordner(Store& store, std::string_view account,
                                                            std::span<const std::string> ids) {
    return store_reorder_pim_ordner(store, PimTabelle::kontaktordner, account, ids);
}

}  // namespace kelvo::store
