#pragma once

// The pending outbox orders as the user's outbox view, the co-worker's tools
// and the action previews show them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "store/mail/outbox.hpp"

namespace kelvo::sync {

// The three texts that describe an order: a title, the recipients of a
// queued mail and its body (both empty for the other orders).
struct Auftragstexte {
    std::string betreff;
    std::string an;
    std::string text;
};

// Reads a stored payload into its texts. Mail composition provides it (a
// queued mail is read as MIME); it never fails: an unreadable payload gives
// the title "(unlesbarer Auftrag)".
using Auftragsbeschreiber = std::function<Auftragstexte(std::string_view payload)>;

// One pending order.
struct OutboxEintrag {
    bool background = false;  // read, flag, answered or categories change
    std::string account;
    std::string marke;  // client token
    std::string text;
    std::string betreff;
    std::string an;
    std::uint32_t versuche = 0;
    std::optional<std::string> fehler;
    bool haengt = false;  // attempts at the limit: waits for the user
    std::int64_t eingereihtMs = 0;
    bool unklar = false;  // its outcome at the provider is in doubt
    bool laeuft = false;  // this program is carrying it out right now: not in doubt yet

    friend bool operator==(const OutboxEintrag&, const OutboxEintrag&) = default;
    static constexpr auto json_fields() {
        using E = OutboxEintrag;
        return core::json::record(
            "OutboxEintrag", core::json::field("background", &E::background),
            core::json::field("account", &E::account), core::json::field("marke", &E::marke),
            core::json::field("text", &E::text), core::json::field("betreff", &E::betreff),
            core::json::field("an", &E::an), core::json::field("versuche", &E::versuche),
            core::json::field("fehler", &E::fehler), core::json::field("haengt", &E::haengt),
            core::json::field("eingereihtMs", &E::eingereihtMs),
            core::json::field("unklar", &E::unklar), core::json::field("laeuft", &E::laeuft));
    }
};

[[nodiscard]] OutboxEintrag outbox_eintrag_aufbereiten(store::PendingOutboxRow row,
                                                       std::string_view account,
                                                       std::uint32_t versuchsgrenze,
                                                       const Auftragsbeschreiber& beschreiben);

// One entry per row, in the order of the rows.
[[nodiscard]] std::vector<OutboxEintrag> outbox_eintraege_aufbereiten(
    std::vector<store::PendingOutboxRow> rows, std::string_view account,
    std::uint32_t versuchsgrenze, const Auftragsbeschreiber& beschreiben);

}  // namespace kelvo::sync
