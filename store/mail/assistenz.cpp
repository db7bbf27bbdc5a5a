/*
 * Stores and looks up assistant results in assist_ergebnis, one row per account, message and kind.
 * The stamp decides only in store_get_assist_ergebnis; the other queries go by the row being
 * there, so a result from older content still counts as a result for them. Callers pass the stamp
 * in; no function here compares it with the message's present content.
 */
#include "store/mail/assistenz.hpp"

#include "core/versuch.hpp"
#include "store/mail/nachrichten.hpp"

namespace kelvo::store {

namespace {

// Reads columns by position, so both SELECTs that use it must name art, inhalt, modell and wann_ms
// in this order.
std::expected<AssistErgebnis, StoreError> ergebnis_lesen(const Zeile& z) {
    AssistErgebnis e;
    KELVO_VERSUCH(e.art, z.text(0));
    KELVO_VERSUCH(e.inhalt, z.text(1));
    KELVO_VERSUCH(e.modell, z.text(2));
    KELVO_VERSUCH(e.wann_ms, z.i64(3));
    return e;
}

}  // namespace

// Stamps are stored and compared as text, so any change to this result makes the results already
// saved unfindable by stamp. The loop takes unsigned bytes because a negative char would be
// sign-extended and flip the upper bits too. The multiplication wraps modulo 2^64, as the hash
// requires.
std::string inhalt_stand_hash(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char b : bytes) {
        h ^= b;
        h *= 0x100000001b3ULL;
    }
    static constexpr char ziffern[] = "0123456789abcdef";
    std::string text(16, '0');
    // Fills from the right, lowest four bits first, and keeps leading zeros: 0x2a becomes fourteen
    // zeros followed by "2a".
    for (int i = 15; i >= 0; --i, h >>= 4) text[static_cast<std::size_t>(i)] = ziffern[h & 0xf];
    return text;
}

// The stamp is not part of the conflict key, so saving for new content replaces the result of the
// old content instead of standing beside it.
std::expected<void, StoreError> store_save_assist_ergebnis(
    Store& store, std::string_view account, std::string_view id, std::string_view art,
    std::string_view stand, std::string_view inhalt, std::string_view modell,
    std::int64_t wann_ms) {
    KELVO_SCHRITT(store.db().ausfuehren(
        "INSERT INTO assist_ergebnis (account, id, art, stand, inhalt, modell, wann_ms) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(account, id, art) DO UPDATE SET "
        "stand = excluded.stand, inhalt = excluded.inhalt, modell = excluded.modell, "
        "wann_ms = excluded.wann_ms",
        account, id, art, stand, inhalt, modell, wann_ms));
    return {};
}

// A result with another stamp gives an empty optional, just like one that was never saved; neither
// is an error.
std::expected<std::optional<AssistErgebnis>, StoreError> store_get_assist_ergebnis(
    Store& store, std::string_view account, std::string_view id, std::string_view art,
    std::string_view stand) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten("SELECT art, inhalt, modell, wann_ms FROM "
                                                 "assist_ergebnis WHERE account = ?1 AND id = ?2 "
                                                 "AND art = ?3 AND stand = ?4"));
    return a.binden(account, id, art, stand).erste(ergebnis_lesen);
}

std::expected<std::vector<AssistErgebnis>, StoreError> store_list_assist_ergebnisse(
    Store& store, std::string_view account, std::string_view id) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten("SELECT art, inhalt, modell, wann_ms FROM "
                                                 "assist_ergebnis WHERE account = ?1 AND id = ?2 "
                                                 "ORDER BY art"));
    return a.binden(account, id).alle(ergebnis_lesen);
}

// One walk down the folder's page index, newest first, that stops as soon
// as `limit` unread mails are found; the read ones met on the way fill up
// the rest. No sort of the whole folder under the reader, and the read flag
// is fetched only for mails without a result. Same order as "is_read (0
// before 1), newest first".
std::expected<std::vector<std::string>, StoreError> store_list_messages_without_assist(
    Store& store, std::string_view account, std::string_view folder, std::string_view art,
    std::uint32_t limit) {
    std::vector<std::string> ungelesen, gelesen;
    if (limit == 0) return ungelesen;
    // INDEXED BY makes preparing fail when that index is missing or unusable, rather than falling
    // back to another plan. The order must stay newest first, since the loop relies on it to stop
    // early.
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten(
                      "SELECT m.id, m.is_read FROM messages m INDEXED BY "
                      "idx_messages_ordner_seite WHERE m.account = ?1 AND m.folder = ?2 "
                      "AND NOT EXISTS (SELECT 1 FROM assist_ergebnis a WHERE a.account = "
                      "m.account AND a.id = m.id AND a.art = ?3) ORDER BY " KELVO_NEUESTE_ZUERST));
    a.binden(account, folder, art);
    while (ungelesen.size() < limit) {
        KELVO_VERSUCH(const bool da, a.schritt());
        if (!da) break;
        const auto z = a.zeile();
        KELVO_VERSUCH(const auto gelesen_flag, z.i64(1));
        auto& ziel = gelesen_flag == 0 ? ungelesen : gelesen;
        // A full read list must not end the walk, because unread mails may still follow further
        // down. With `limit` 1 and a read mail newer than an unread one, the read mail is
        // collected first, yet the unread one is returned.
        if (ziel.size() >= limit) continue;
        KELVO_VERSUCH(auto id, z.text(0));
        ziel.push_back(std::move(id));
    }
    // Read mails only take the places left over: with `limit` 3 and two unread found, one read
    // mail is appended.
    for (auto& id : gelesen) {
        if (ungelesen.size() >= limit) break;
        ungelesen.push_back(std::move(id));
    }
    return ungelesen;
}

// A message with nothing but a pre-check result is missing here and from
// store_list_messages_without_assist as well, because that query accepts a row from any model.
std::expected<std::vector<std::string>, StoreError> store_list_assisted_message_ids(
    Store& store, std::string_view account, std::string_view art, std::string_view folder) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten(
                              "SELECT a.id FROM assist_ergebnis a JOIN messages m ON m.account = "
                              "a.account AND m.id = a.id WHERE a.account = ?1 AND a.art = ?2 AND "
                              "m.folder = ?3 AND a.modell <> 'vorpruefung'"));
    return a.binden(account, art, folder).alle([](const Zeile& z) { return z.text(0); });
}

// Works across all accounts, and matches on account and id together, so an equal id in another
// account does not keep a result alive.
std::expected<std::int64_t, StoreError> store_prune_assist_ergebnisse(Store& store) {
    return store.db().ausfuehren(
        "DELETE FROM assist_ergebnis WHERE NOT EXISTS (SELECT 1 FROM messages m WHERE m.account "
        "= assist_ergebnis.account AND m.id = assist_ergebnis.id)");
}

}  // namespace kelvo::store
