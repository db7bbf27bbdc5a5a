/*
 * Reads and writes one form of address per account and normalised address in the table `anreden`.
 * Get, set, record and delete first pass the address through adresse_normalisieren and stop
 * without touching the database when it yields nothing, so different spellings of one address meet
 * the same row. Writes go through two upserts on the key (account, adresse): the user's choice
 * overwrites without conditions, while an inference carries its conditions inside the SQL. Reads
 * turn each row into an entry through store_read_anrede_row.
 */
#include "store/pim/anreden.hpp"

#include "core/utf8.hpp"
#include "core/versuch.hpp"
#include "platform/text.hpp"
#include "store/mail/adressen.hpp"

namespace kelvo::store {

namespace {

// Only `wort` is trimmed and folded here, so the second argument must already be lower-case;
// passing "Du" as the second argument would never match.
bool gleich_ascii(std::string_view wort, std::string_view klein_geschrieben) {
    return platform::klein_ascii(core::utf8::trimmen(wort)) == klein_geschrieben;
}

}  // namespace

std::string_view anrede_text(Anrede anrede) { return anrede == Anrede::du ? "du" : "sie"; }

std::expected<AnredeEintrag, StoreError> store_read_anrede_row(const Zeile& z) {
    AnredeEintrag e;
    KELVO_VERSUCH(e.adresse, z.text(0));
    KELVO_VERSUCH(auto anrede, z.text(1));
    KELVO_VERSUCH(auto herkunft, z.text(2));
    KELVO_VERSUCH(e.wann_ms, z.i64(3));
    // There is no error for an unknown word: " DU " gives du, while "ihr" or an empty text falls
    // to sie. The origin below works alike, with gesetzt as its fallback, so a row with an
    // unreadable origin is shielded in the entry as if the user had chosen it.
    e.anrede = gleich_ascii(anrede, "du") ? Anrede::du : Anrede::sie;
    e.herkunft = gleich_ascii(herkunft, "erschlossen") ? AnredeHerkunft::erschlossen
                                                       : AnredeHerkunft::gesetzt;
    return e;
}

std::expected<std::optional<AnredeEintrag>, StoreError> store_get_anrede(Store& store,
                                                                         std::string_view account,
                                                                         std::string_view adresse) {
    auto normal = adresse_normalisieren(adresse);
    if (!normal) return std::optional<AnredeEintrag>{};
    KELVO_VERSUCH(auto a, store.db().vorbereiten("SELECT adresse, anrede, herkunft, wann_ms FROM "
                                                 "anreden WHERE account = ?1 AND adresse = ?2"));
    return a.binden(account, *normal).erste(store_read_anrede_row);
}

std::expected<bool, StoreError> store_set_anrede(Store& store, std::string_view account,
                                                 std::string_view adresse, Anrede anrede,
                                                 std::int64_t wann_ms) {
    auto normal = adresse_normalisieren(adresse);
    if (!normal) return false;
    // The update has no WHERE, so time plays no part: a choice made at 10 replaces an inference
    // stored at 50 and also sets the origin to 'gesetzt'.
    KELVO_SCHRITT(store.db().ausfuehren(
        "INSERT INTO anreden (account, adresse, anrede, herkunft, wann_ms) VALUES (?1, ?2, ?3, "
        "'gesetzt', ?4) ON CONFLICT(account, adresse) DO UPDATE SET anrede = excluded.anrede, "
        "herkunft = excluded.herkunft, wann_ms = excluded.wann_ms",
        account, *normal, anrede_text(anrede), wann_ms));
    return true;
}

std::expected<bool, StoreError> store_record_erschlossene_anrede(Store& store,
                                                                 std::string_view account,
                                                                 std::string_view adresse,
                                                                 Anrede anrede,
                                                                 std::int64_t wann_ms) {
    auto normal = adresse_normalisieren(adresse);
    if (!normal) return false;
    // Both conditions sit in the upsert, so check and write are one statement. With an inferred
    // row at 20, an inference at 20 or 30 replaces it and one at 10 leaves it alone; a row marked
    // 'gesetzt' stays whatever the times are. A refused update changes no row, which makes n 0 and
    // the result false.
    KELVO_VERSUCH(auto n, store.db().ausfuehren(
                              "INSERT INTO anreden (account, adresse, anrede, herkunft, wann_ms) "
                              "VALUES (?1, ?2, ?3, 'erschlossen', ?4) ON CONFLICT(account, "
                              "adresse) DO UPDATE SET anrede = excluded.anrede, wann_ms = "
                              "excluded.wann_ms WHERE anreden.herkunft = 'erschlossen' AND "
                              "excluded.wann_ms >= anreden.wann_ms",
                              account, *normal, anrede_text(anrede), wann_ms));
    return n == 1;
}

std::expected<bool, StoreError> store_delete_anrede(Store& store, std::string_view account,
                                                    std::string_view adresse) {
    auto normal = adresse_normalisieren(adresse);
    if (!normal) return false;
    KELVO_VERSUCH(auto n,
                  store.db().ausfuehren("DELETE FROM anreden WHERE account = ?1 AND adresse = ?2",
                                        account, *normal));
    return n == 1;
}

std::expected<std::vector<AnredeEintrag>, StoreError> store_list_anreden(Store& store,
                                                                         std::string_view account) {
    // Sorting is by the normalised address, not by the spelling that was passed in when the entry
    // was written.
    KELVO_VERSUCH(auto a, store.db().vorbereiten("SELECT adresse, anrede, herkunft, wann_ms FROM "
                                                 "anreden WHERE account = ?1 ORDER BY adresse"));
    return a.binden(account).alle(store_read_anrede_row);
}

}  // namespace kelvo::store
