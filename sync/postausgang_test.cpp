/*
 * Checks how outbox rows become entries. One test sends nine rows through the list function and
 * compares kind, attempt limit, doubt and exact JSON; the other reads one claimed row while its
 * token is held as running and again after release. Rows from `zeile` carry payloads written by
 * `mutation_als_json`, so the parsing under test sees real serialized orders.
 */
#include "sync/postausgang.hpp"

#include <gtest/gtest.h>

#include "store/mail/ausgangsfehler.hpp"
#include "sync/auftrag.hpp"

namespace kelvo::sync {
namespace {

namespace mu = core::mutation;

// The texts mail composition gives; enough for the listing's own decisions.
Auftragstexte beschreiben(std::string_view payload) {
    auto m = mutation_aus_json(payload);
    if (!m) return {"(unlesbarer Auftrag)", "", ""};
    if (std::holds_alternative<mu::Send>(*m)) return {"Angebot", "b@x.de", "Hallo\n"};
    return {"Titel", "", ""};
}

// The fixed last value 100 is the creation time and comes back as `eingereihtMs`.
store::PendingOutboxRow zeile(std::string token, const core::Mutation& m, std::int64_t versuche,
                              std::optional<std::string> fehler = {}) {
    return {std::move(token), mutation_als_json(m), versuche, std::move(fehler), 100};
}

TEST(OutboxListing, EntriesByKindAndAttempts) {
    std::vector<store::PendingOutboxRow> rows{
        zeile("lese-1", mu::MarkRead{"1", true}, 0),
        zeile("stern-1", mu::Flag{"1", true}, 4, "Netzwerkfehler: weg"),
        zeile("antwort-1", mu::MarkAnswered{"1", core::Antwortstatus::geantwortet}, 5),
        zeile("etikett-1", mu::SetCategories{"1", {"x"}}, 0),
        zeile("ruecke-1", mu::Move{"1", "F"}, 0),
        zeile("weg-1", mu::Delete{"1"}, 0),
        zeile("kp-entwurf-1", mu::SaveDraft{"kp-entwurf-1", {}}, 0),
        zeile("kp-1", mu::Send{"kp-1", {'x'}}, 7, "Ausführung begonnen"),
        {"kaputt", "kein json", 0, std::nullopt, 100},
    };
    // With the limit 5, row 1 (4 attempts) stays below it, while row 2 (exactly 5) and row 7 (7
    // attempts) are stuck.
    const auto e = outbox_eintraege_aufbereiten(std::move(rows), "a", 5, beschreiben);
    ASSERT_EQ(e.size(), 9u);
    const bool hintergrund[] = {true, true, true, true, false, false, false, false, false};
    const bool haengt[] = {false, false, true, false, false, false, false, true, false};
    for (std::size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(e[i].background, hintergrund[i]) << i;
        EXPECT_EQ(e[i].haengt, haengt[i]) << i;
        EXPECT_EQ(e[i].account, "a");
        // Row 1 has an error too, but a plain network failure leaves no doubt; only the begun
        // execution in row 7 does.
        EXPECT_EQ(e[i].unklar, i == 7) << i;
    }
    EXPECT_EQ(e[1].fehler, "Netzwerkfehler: weg");
    EXPECT_EQ(e[8].betreff, "(unlesbarer Auftrag)");
    // Compares the whole string, so renaming or reordering a field in `json_fields` fails here.
    EXPECT_EQ(core::json::to_json(e[7]),
              R"({"background":false,"account":"a","marke":"kp-1","text":"Hallo\n",)"
              R"("betreff":"Angebot","an":"b@x.de","versuche":7,"fehler":"Ausführung begonnen",)"
              R"("haengt":true,"eingereihtMs":100,"unklar":true,"laeuft":false})");
    // An absent error is written as null, not left out.
    EXPECT_EQ(
        core::json::to_json(e[0]),
        R"({"background":true,"account":"a","marke":"lese-1","text":"","betreff":"Titel",)"
        R"("an":"","versuche":0,"fehler":null,"haengt":false,"eingereihtMs":100,"unklar":false,)"
        R"("laeuft":false})");
}

// A claim reads as running while this program carries the order out, and as in doubt only once
// it was left behind.
TEST(OutboxListing, EinLaufenderAuftragIstNichtUnklar) {
    // Builds a fresh row per call, since the function consumes it; both reads therefore differ
    // only in whether "kp-2" is running.
    const auto lesen = [] {
        return outbox_eintrag_aufbereiten(zeile("kp-2", mu::Send{"kp-2", {'x'}}, 1,
                                                "Ausführung begonnen; Ergebnis noch nicht "
                                                "bestätigt."),
                                          "a", 5, beschreiben);
    };
    {
        // Lives until the end of this block and must carry the row's token, by which the running
        // order is looked up.
        const store::LaufenderAuftrag laeuft("kp-2");
        const auto e = lesen();
        EXPECT_TRUE(e.laeuft);
        EXPECT_FALSE(e.unklar);
    }
    // Same row after the guard is gone: the unchanged error text now counts as doubt.
    const auto e = lesen();
    EXPECT_FALSE(e.laeuft);
    EXPECT_TRUE(e.unklar);
}

}  // namespace
}  // namespace kelvo::sync
