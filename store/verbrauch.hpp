#pragma once

// Token usage of the language-model calls, one booking per call in
// `llm_verbrauch`, and the sums that the usage views read from it.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "store/fehler.hpp"
#include "store/store.hpp"

namespace kelvo::store {

// One call to book.
struct LlmVerbrauch {
    std::string konto;
    std::string anlass;
    std::string modell;
    std::uint32_t eingabe_token = 0;
    std::uint32_t ausgabe_token = 0;
    std::int64_t wann_ms = 0;
    std::optional<std::int64_t> conversation_id;

    friend bool operator==(const LlmVerbrauch&, const LlmVerbrauch&) = default;
};

// The window of a report: [von_ms, bis_ms) and optional filters; the
// account compares without regard to ASCII case, the model exactly.
struct VerbrauchsFilter {
    std::int64_t von_ms = 0;
    std::int64_t bis_ms = 0;
    std::optional<std::int64_t> conversation_id;
    std::optional<std::string> konto;
    std::optional<std::string> modell;
};

struct TokenUsageTotals {
    std::int64_t inputTokens = 0;
    std::int64_t outputTokens = 0;
    std::int64_t totalTokens = 0;
    std::int64_t calls = 0;
    std::int64_t zeroTokenCalls = 0;
    std::int64_t unassignedCalls = 0;  // without a conversation
    std::optional<std::int64_t> firstRecordedAtMs;
    std::optional<std::int64_t> lastRecordedAtMs;

    friend bool operator==(const TokenUsageTotals&, const TokenUsageTotals&) = default;
    static constexpr auto json_fields() {
        using T = TokenUsageTotals;
        namespace j = core::json;
        return j::record("TokenUsageTotals", j::field("inputTokens", &T::inputTokens),
                         j::field("outputTokens", &T::outputTokens),
                         j::field("totalTokens", &T::totalTokens), j::field("calls", &T::calls),
                         j::field("zeroTokenCalls", &T::zeroTokenCalls),
                         j::field("unassignedCalls", &T::unassignedCalls),
                         j::field("firstRecordedAtMs", &T::firstRecordedAtMs),
                         j::field("lastRecordedAtMs", &T::lastRecordedAtMs));
    }
};

// One group of the report: account, occasion and model.
struct VerbrauchGruppe {
    std::string account;
    std::string activity;
    std::string model;
    std::int64_t inputTokens = 0;
    std::int64_t outputTokens = 0;
    std::int64_t totalTokens = 0;
    std::int64_t calls = 0;

    friend bool operator==(const VerbrauchGruppe&, const VerbrauchGruppe&) = default;
    static constexpr auto json_fields() {
        using G = VerbrauchGruppe;
        namespace j = core::json;
        return j::record("VerbrauchGruppe", j::field("account", &G::account),
                         j::field("activity", &G::activity), j::field("model", &G::model),
                         j::field("inputTokens", &G::inputTokens),
                         j::field("outputTokens", &G::outputTokens),
                         j::field("totalTokens", &G::totalTokens), j::field("calls", &G::calls));
    }
};

struct VerbrauchsBericht {
    TokenUsageTotals totals;
    std::vector<VerbrauchGruppe> rows;  // largest first, at most 200
    bool rowsTruncated = false;         // more than 200 groups
    // The earliest booking with a conversation: from then on the figures per
    // conversation are complete.
    std::optional<std::int64_t> conversationTrackingFirstRecordMs;

    friend bool operator==(const VerbrauchsBericht&, const VerbrauchsBericht&) = default;
    static constexpr auto json_fields() {
        using B = VerbrauchsBericht;
        namespace j = core::json;
        return j::record(
            "VerbrauchsBericht", j::field("totals", &B::totals), j::field("rows", &B::rows),
            j::field("rowsTruncated", &B::rowsTruncated),
            j::field("conversationTrackingFirstRecordMs", &B::conversationTrackingFirstRecordMs));
    }
};

// The report as the co-worker code names it.
using TokenUsageReport = VerbrauchsBericht;

struct VerbrauchSumme {
    std::int64_t eingabe_token = 0;
    std::int64_t ausgabe_token = 0;
    std::int64_t aufrufe = 0;

    friend bool operator==(const VerbrauchSumme&, const VerbrauchSumme&) = default;
};

struct VerbrauchKontoAnlass {
    std::string konto;
    std::string anlass;
    std::int64_t eingabe_token = 0;
    std::int64_t ausgabe_token = 0;
    std::int64_t aufrufe = 0;

    friend bool operator==(const VerbrauchKontoAnlass&, const VerbrauchKontoAnlass&) = default;
};

[[nodiscard]] std::expected<void, StoreError> store_record_llm_verbrauch(
    Store& store, const LlmVerbrauch& verbrauch);
// The rows in one transaction.
[[nodiscard]] std::expected<void, StoreError> store_record_llm_verbrauch_alle(
    Store& store, std::span<const LlmVerbrauch> zeilen);
// The same without waiting for another writer: while another connection
// writes tarvex.db (a sync pass, the index drain) it answers an error with
// `belegt()` at once and stores none of them.
[[nodiscard]] std::expected<void, StoreError> store_record_llm_verbrauch_ohne_warten(
    Store& store, std::span<const LlmVerbrauch> zeilen);
// A call outside any conversation.
[[nodiscard]] std::expected<void, StoreError> store_record_llm_verbrauch(
    Store& store, std::string_view konto, std::string_view anlass, std::string_view modell,
    std::uint32_t eingabe_token, std::uint32_t ausgabe_token, std::int64_t wann_ms);

// Sums and calls since the time (inclusive); zeros when there are none.
[[nodiscard]] std::expected<VerbrauchSumme, StoreError> store_sum_llm_verbrauch(
    Store& store, std::int64_t since_ms);

// Per account and occasion since the time, largest total first, then konto, anlass.
[[nodiscard]] std::expected<std::vector<VerbrauchKontoAnlass>, StoreError>
store_llm_verbrauch_nach_konto_anlass(Store& store, std::int64_t since_ms);

// The earliest booking that carries a conversation; none when there is none.
[[nodiscard]] std::expected<std::optional<std::int64_t>, StoreError>
store_llm_verbrauch_gespraeche_seit(Store& store);

// Totals and groups of the window, read in one transaction.
[[nodiscard]] std::expected<VerbrauchsBericht, StoreError> store_llm_verbrauch_auswerten(
    Store& store, const VerbrauchsFilter& filter);

}  // namespace kelvo::store
