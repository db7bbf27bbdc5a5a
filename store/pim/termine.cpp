/*
 * Keeps calendar events as rows of `termine`, with organiser, attendees and extensions held as
 * JSON text. Writes go through one upsert keyed by account and id, and whole events come back
 * through one row reader that undoes the JSON. Full events are listed by overlap with a time
 * window, while the lists of ids and calendars go by start alone. Replacing a set of events
 * combines the deletion with the upsert inside one transaction. No function keeps state between
 * calls; a failure comes back as a StoreError.
 */
#include "store/pim/termine.hpp"

#include <unordered_set>

#include "core/versuch.hpp"
#include "store/json_spalten.hpp"

// The reader takes columns by position, so this order and the indices in store_read_termin_row
// must change together.
#define KELVO_TERMIN_SPALTEN                                                             \
    "id, account, collection, titel, beginn_ms, ende_ms, ganztaegig, ort, organisator, " \
    "teilnehmer, wiederholung, extensions, nachricht"

namespace kelvo::store {

std::expected<core::CalendarEvent, StoreError> store_read_termin_row(const Zeile& z) {
    core::CalendarEvent e;
    KELVO_VERSUCH(e.id, z.text(0));
    KELVO_VERSUCH(e.account, z.text(1));
    KELVO_VERSUCH(e.collection, z.text(2));
    KELVO_VERSUCH(e.title, z.text(3));
    KELVO_VERSUCH(e.starts_at, z.i64(4));
    KELVO_VERSUCH(e.ends_at, z.i64(5));
    KELVO_VERSUCH(e.all_day, z.flag(6));
    KELVO_VERSUCH(e.location, z.text_opt(7));
    KELVO_VERSUCH(auto organisator, z.text_opt(8));
    // The JSON readers return a value, not an error: a damaged organiser becomes none, and damaged
    // attendees or extensions become empty, so one bad column doesn't cost the whole event.
    e.organizer = json_spalte_lesen_opt<core::Address>(organisator);
    KELVO_VERSUCH(auto teilnehmer, z.text(9));
    e.attendees = json_spalte_lesen<std::vector<core::Address>>(teilnehmer);
    KELVO_VERSUCH(e.recurrence, z.text_opt(10));
    KELVO_VERSUCH(auto erweiterungen, z.text(11));
    e.extensions = json_spalte_lesen<core::Extensions>(erweiterungen);
    KELVO_VERSUCH(e.body, z.text_opt(12));
    return e;
}

std::expected<void, StoreError> store_upsert_termin(Store& store, const core::CalendarEvent& e) {
    // Refused before any SQL runs, as the id is half of the key under which the event is found
    // again.
    if (e.id.empty()) return std::unexpected(StoreError::corrupt("Termin ohne Kennung"));
    // Without an organiser this stays an empty optional, which differs from JSON text and is what
    // text_opt expects on reading.
    std::optional<std::string> organisator;
    if (e.organizer) organisator = json_spalte(*e.organizer);
    // The table refuses an end before the start; such an event lasts no time.
    const std::int64_t ende = e.ends_at >= e.starts_at ? e.ends_at : e.starts_at;
    // The conflict target needs a unique key over account and id in the table. The same id under
    // two accounts therefore gives two rows, and a repeated write keeps one. Values come from
    // `excluded`, the row just offered, so an absent location or body clears the stored one. A new
    // column has to be added to the insert list, the values and the update list alike.
    KELVO_SCHRITT(store.db().ausfuehren(
        "INSERT INTO termine (id, account, collection, titel, beginn_ms, ende_ms, ganztaegig, ort, "
        "organisator, teilnehmer, wiederholung, extensions, nachricht) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13) "
        "ON CONFLICT(account, id) DO UPDATE SET collection = excluded.collection, "
        "titel = excluded.titel, beginn_ms = excluded.beginn_ms, ende_ms = excluded.ende_ms, "
        "ganztaegig = excluded.ganztaegig, ort = excluded.ort, "
        "organisator = excluded.organisator, teilnehmer = excluded.teilnehmer, "
        "wiederholung = excluded.wiederholung, extensions = excluded.extensions, "
        "nachricht = excluded.nachricht",
        e.id, e.account, e.collection, e.title, e.starts_at, ende, e.all_day, e.location,
        organisator, json_spalte(e.attendees), e.recurrence, json_spalte(e.extensions), e.body));
    return {};
}

std::expected<std::optional<core::CalendarEvent>, StoreError> store_get_termin(
    Store& store, std::string_view account, std::string_view id) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten("SELECT " KELVO_TERMIN_SPALTEN
                                                 " FROM termine WHERE account = ?1 AND id = ?2"));
    return a.binden(account, id).erste(store_read_termin_row);
}

std::expected<std::vector<core::CalendarEvent>, StoreError> store_list_termine_in_range(
    Store& store, std::string_view account, std::int64_t von_ms, std::int64_t bis_ms) {
    // Both comparisons are strict. A point event at 100 has the effective end 101, so [100, 101)
    // finds it (101 > 100, 100 < 101) and [101, 300) doesn't. `ende_wirksam` isn't among the
    // columns the upsert writes, so the table itself has to supply it.
    KELVO_VERSUCH(
        auto a, store.db().vorbereiten("SELECT " KELVO_TERMIN_SPALTEN
                                       " FROM termine WHERE account = ?1 AND ende_wirksam > ?2 AND "
                                       "beginn_ms < ?3 ORDER BY beginn_ms, id"));
    return a.binden(account, von_ms, bis_ms).alle(store_read_termin_row);
}

std::expected<std::vector<std::string>, StoreError> store_list_termin_ids_in_range(
    Store& store, std::string_view account, std::int64_t von_ms, std::int64_t bis_ms) {
    // Testing the start alone puts an event into exactly one of two adjoining windows; one that
    // began earlier and lasts into this window isn't listed.
    KELVO_VERSUCH(auto a, store.db().vorbereiten("SELECT id FROM termine WHERE account = ?1 AND "
                                                 "beginn_ms >= ?2 AND beginn_ms < ?3"));
    return a.binden(account, von_ms, bis_ms).alle([](const Zeile& z) { return z.text(0); });
}

std::expected<std::vector<TerminOrt>, StoreError> store_list_termin_orte_in_range(
    Store& store, std::string_view account, std::int64_t von_ms, std::int64_t bis_ms) {
    // The condition must stay the same as in store_list_termin_ids_in_range, since both promise
    // the same events.
    KELVO_VERSUCH(auto a, store.db().vorbereiten("SELECT id, collection FROM termine WHERE "
                                                 "account = ?1 AND beginn_ms >= ?2 AND "
                                                 "beginn_ms < ?3"));
    return a.binden(account, von_ms, bis_ms)
        .alle([](const Zeile& z) -> std::expected<TerminOrt, StoreError> {
            TerminOrt o;
            KELVO_VERSUCH(o.id, z.text(0));
            KELVO_VERSUCH(o.collection, z.text(1));
            return o;
        });
}

std::expected<void, StoreError> store_termine_ersetzen(Store& store, std::string_view account,
                                                       std::span<const std::string> ids,
                                                       std::span<const core::CalendarEvent> neu) {
    auto& db = store.db();
    KELVO_VERSUCH(auto t, Transaktion::beginnen(db));
    // Passing `neu` as the kept events leaves rows that will be overwritten anyway in place. The
    // deletion begins a Transaktion of its own inside this one, so nesting has to keep working.
    KELVO_SCHRITT(store_delete_termine(store, account, ids, neu));
    // The upsert takes the account from each event, the deletion from the parameter; callers must
    // pass events of that same account.
    for (const auto& e : neu) KELVO_SCHRITT(store_upsert_termin(store, e));
    KELVO_SCHRITT(t.commit());
    return {};
}

std::expected<std::int64_t, StoreError> store_delete_termine(
    Store& store, std::string_view account, std::span<const std::string> ids,
    std::span<const core::CalendarEvent> kept) {
    // Holds views into the ids of `kept`, which must stay unchanged during the call. Only ids are
    // compared, not accounts.
    std::unordered_set<std::string_view> behalten;
    for (const auto& e : kept) behalten.insert(e.id);
    auto& db = store.db();
    KELVO_VERSUCH(auto t, Transaktion::beginnen(db));
    std::int64_t geloescht = 0;
    {
        KELVO_VERSUCH(auto a, db.vorbereiten("DELETE FROM termine WHERE account = ?1 AND id = ?2"));
        for (const auto& id : ids) {
            if (behalten.contains(id)) continue;
            KELVO_SCHRITT(a.binden(account, id).ausfuehren());
            // Read straight after its own statement, because the next one replaces the count. An
            // id that is unknown or listed twice adds 0.
            geloescht += db.geaendert();
        }
    }
    KELVO_SCHRITT(t.commit());
    return geloescht;
}

std::expected<bool, StoreError> store_delete_termin(Store& store, std::string_view account,
                                                    std::string_view id) {
    KELVO_VERSUCH(auto n, store.db().ausfuehren(
                              "DELETE FROM termine WHERE account = ?1 AND id = ?2", account, id));
    // Account and id match at most one row, so the count is 0 or 1.
    return n == 1;
}

}  // namespace kelvo::store
