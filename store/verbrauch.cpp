/*
 * Books language-model calls as rows of llm_verbrauch and sums them up again for a start time or a
 * filtered window. Single, batched and non-waiting bookings end in the same INSERT; the batch puts
 * a transaction around it, and the non-waiting form runs that batch through the connection's
 * ohne_warten. The readers let SQLite do the grouping and copy the columns by index, so a SELECT
 * list and its row lambda must change together.
 */
#include "store/verbrauch.hpp"

#include "core/versuch.hpp"

// The shared tail of both report queries, so that totals and groups cover the same rows. It starts
// with a space because it is pasted straight onto a string literal. Parameters ?1 to ?5 are bound
// in the order von_ms, bis_ms, conversation_id, konto, modell. A filter bound as NULL lets every
// row pass; a bare conversation_id = NULL would match none.
#define KELVO_VERBRAUCH_FILTER                                 \
    " FROM llm_verbrauch WHERE wann_ms >= ?1 AND wann_ms < ?2" \
    " AND (?3 IS NULL OR conversation_id = ?3)"                \
    " AND (?4 IS NULL OR konto = ?4 COLLATE NOCASE)"           \
    " AND (?5 IS NULL OR modell = ?5)"

namespace kelvo::store {

namespace {

// Two's-complement sum: wraps instead of overflowing.
std::int64_t summe(std::int64_t a, std::int64_t b) {
    // The addition runs on unsigned values because signed overflow is undefined behaviour in C++;
    // the largest value plus 1 gives the smallest one.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

// Tied to the LIMIT 201 in the group query, which must stay one higher for the cut to be noticed.
constexpr std::size_t MAX_GRUPPEN = 200;

}  // namespace

std::expected<void, StoreError> store_record_llm_verbrauch(Store& store, const LlmVerbrauch& v) {
    KELVO_SCHRITT(store.db().ausfuehren(
        "INSERT INTO llm_verbrauch (konto, anlass, modell, eingabe_token, ausgabe_token, wann_ms, "
        "conversation_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        v.konto, v.anlass, v.modell, v.eingabe_token, v.ausgabe_token, v.wann_ms,
        v.conversation_id));
    return {};
}

std::expected<void, StoreError> store_record_llm_verbrauch_alle(
    Store& store, std::span<const LlmVerbrauch> zeilen) {
    // Immediate takes the write lock before the first insert, so a busy database is reported here
    // and not halfway through. A failing insert returns before commit is reached.
    KELVO_VERSUCH(auto t, Transaktion::beginnen(store.db(), Transaktion::Art::Immediate));
    for (const auto& z : zeilen) KELVO_SCHRITT(store_record_llm_verbrauch(store, z));
    return t.commit();
}

std::expected<void, StoreError> store_record_llm_verbrauch_ohne_warten(
    Store& store, std::span<const LlmVerbrauch> zeilen) {
    return store.db().ohne_warten([&] { return store_record_llm_verbrauch_alle(store, zeilen); });
}

std::expected<void, StoreError> store_record_llm_verbrauch(
    Store& store, std::string_view konto, std::string_view anlass, std::string_view modell,
    std::uint32_t eingabe_token, std::uint32_t ausgabe_token, std::int64_t wann_ms) {
    return store_record_llm_verbrauch(
        store, LlmVerbrauch{std::string(konto), std::string(anlass), std::string(modell),
                            eingabe_token, ausgabe_token, wann_ms, std::nullopt});
}

std::expected<VerbrauchSumme, StoreError> store_sum_llm_verbrauch(Store& store,
                                                                  std::int64_t since_ms) {
    // SUM over no rows is NULL, which COALESCE turns into 0; COUNT(*) is 0 by itself.
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten(
                      "SELECT COALESCE(SUM(eingabe_token), 0), COALESCE(SUM(ausgabe_token), "
                      "0), COUNT(*) FROM llm_verbrauch WHERE wann_ms >= ?1"));
    KELVO_VERSUCH(auto r, a.binden(since_ms).erste(
                              [](const Zeile& z) -> std::expected<VerbrauchSumme, StoreError> {
                                  VerbrauchSumme s;
                                  KELVO_VERSUCH(s.eingabe_token, z.i64(0));
                                  KELVO_VERSUCH(s.ausgabe_token, z.i64(1));
                                  KELVO_VERSUCH(s.aufrufe, z.i64(2));
                                  return s;
                              }));
    return r.value_or(VerbrauchSumme{});
}

std::expected<std::vector<VerbrauchKontoAnlass>, StoreError> store_llm_verbrauch_nach_konto_anlass(
    Store& store, std::int64_t since_ms) {
    // A group has at least one row, so the sums need no COALESCE here. Equal totals fall back to
    // konto and anlass, which keeps the order stable.
    KELVO_VERSUCH(auto a, store.db().vorbereiten(
                              "SELECT konto, anlass, SUM(eingabe_token), SUM(ausgabe_token), "
                              "COUNT(*) FROM llm_verbrauch WHERE wann_ms >= ?1 GROUP BY konto, "
                              "anlass ORDER BY SUM(eingabe_token) + SUM(ausgabe_token) DESC, "
                              "konto, anlass"));
    return a.binden(since_ms).alle(
        [](const Zeile& z) -> std::expected<VerbrauchKontoAnlass, StoreError> {
            VerbrauchKontoAnlass v;
            KELVO_VERSUCH(v.konto, z.text(0));
            KELVO_VERSUCH(v.anlass, z.text(1));
            KELVO_VERSUCH(v.eingabe_token, z.i64(2));
            KELVO_VERSUCH(v.ausgabe_token, z.i64(3));
            KELVO_VERSUCH(v.aufrufe, z.i64(4));
            return v;
        });
}

std::expected<std::optional<std::int64_t>, StoreError> store_llm_verbrauch_gespraeche_seit(
    Store& store) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten("SELECT MIN(wann_ms) FROM llm_verbrauch WHERE "
                                                 "conversation_id IS NOT NULL"));
    // MIN without matches still yields one row, holding NULL. The result is thus an optional
    // inside an optional, and value_or flattens both kinds of emptiness into one.
    KELVO_VERSUCH(auto r, a.binden().erste([](const Zeile& z) { return z.i64_opt(0); }));
    return r.value_or(std::nullopt);
}

std::expected<VerbrauchsBericht, StoreError> store_llm_verbrauch_auswerten(
    Store& store, const VerbrauchsFilter& f) {
    auto& db = store.db();
    // Keeps one snapshot across the three reads; a booking committed in between could otherwise
    // appear in the groups but not in the totals.
    KELVO_VERSUCH(auto t, Transaktion::beginnen(db));
    VerbrauchsBericht bericht;
    {
        // A comparison is 0 or 1 in SQLite, so SUM over it counts the rows where it holds. MIN and
        // MAX stay without COALESCE because an empty window has no first or last time.
        KELVO_VERSUCH(auto a,
                      db.vorbereiten("SELECT COALESCE(SUM(eingabe_token),0), "
                                     "COALESCE(SUM(ausgabe_token),0), COUNT(*), "
                                     "COALESCE(SUM(eingabe_token=0 AND ausgabe_token=0),0), "
                                     "COALESCE(SUM(conversation_id IS NULL),0), MIN(wann_ms), "
                                     "MAX(wann_ms)" KELVO_VERBRAUCH_FILTER));
        KELVO_VERSUCH(auto summen,
                      a.binden(f.von_ms, f.bis_ms, f.conversation_id, f.konto, f.modell)
                          .erste([](const Zeile& z) -> std::expected<TokenUsageTotals, StoreError> {
                              TokenUsageTotals s;
                              KELVO_VERSUCH(s.inputTokens, z.i64(0));
                              KELVO_VERSUCH(s.outputTokens, z.i64(1));
                              KELVO_VERSUCH(s.calls, z.i64(2));
                              KELVO_VERSUCH(s.zeroTokenCalls, z.i64(3));
                              KELVO_VERSUCH(s.unassignedCalls, z.i64(4));
                              KELVO_VERSUCH(s.firstRecordedAtMs, z.i64_opt(5));
                              KELVO_VERSUCH(s.lastRecordedAtMs, z.i64_opt(6));
                              s.totalTokens = summe(s.inputTokens, s.outputTokens);
                              return s;
                          }));
        bericht.totals = summen.value_or(TokenUsageTotals{});
    }
    {
        // Asks for one group more than is kept: 250 groups come back as 201 rows, which sets
        // rowsTruncated and leaves 200, while exactly 200 groups stay uncut. The totals come from
        // the query above and still cover the groups cut off.
        KELVO_VERSUCH(
            auto a,
            db.vorbereiten("SELECT konto, anlass, modell, SUM(eingabe_token), SUM(ausgabe_token), "
                           "COUNT(*)" KELVO_VERBRAUCH_FILTER
                           " GROUP BY konto, anlass, modell ORDER BY "
                           "SUM(eingabe_token)+SUM(ausgabe_token) DESC, konto, anlass, modell "
                           "LIMIT 201"));
        KELVO_VERSUCH(bericht.rows,
                      a.binden(f.von_ms, f.bis_ms, f.conversation_id, f.konto, f.modell)
                          .alle([](const Zeile& z) -> std::expected<VerbrauchGruppe, StoreError> {
                              VerbrauchGruppe g;
                              KELVO_VERSUCH(g.inputTokens, z.i64(3));
                              KELVO_VERSUCH(g.outputTokens, z.i64(4));
                              KELVO_VERSUCH(g.account, z.text(0));
                              KELVO_VERSUCH(g.activity, z.text(1));
                              KELVO_VERSUCH(g.model, z.text(2));
                              KELVO_VERSUCH(g.calls, z.i64(5));
                              g.totalTokens = summe(g.inputTokens, g.outputTokens);
                              return g;
                          }));
    }
    bericht.rowsTruncated = bericht.rows.size() > MAX_GRUPPEN;
    if (bericht.rowsTruncated) bericht.rows.resize(MAX_GRUPPEN);
    // Reads the whole table, not the window or its filters, so the time may lie before von_ms. It
    // uses the same connection and therefore runs inside t.
    KELVO_VERSUCH(bericht.conversationTrackingFirstRecordMs,
                  store_llm_verbrauch_gespraeche_seit(store));
    KELVO_SCHRITT(t.commit());
    return bericht;
}

}  // namespace kelvo::store
