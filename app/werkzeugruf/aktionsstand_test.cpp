#include "app/werkzeugruf/aktionsstand.hpp"

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "store/mail/outbox.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

using nlohmann::json;

TEST(Aktionsstand, ZustaendeJeAusgangszeile) {
    auto s = store::test::speicher_mit_konten();
    constexpr std::string_view kBegonnen =
        "Ausführung begonnen; Ergebnis noch nicht bestätigt. Vor erneutem Versand beim Anbieter "
        "prüfen.";
    const struct {
        const char* marke;
        const char* payload;
        std::uint32_t fehlversuche;
        std::string fehler;
        std::optional<std::int64_t> erledigt;
        std::optional<std::string> neu;
        const char* zustand;
        json vorgang;
    } faelle[] = {
        {"t1", R"({"Send":{}})", 0, "", 42, std::nullopt, "confirmed", "Send"},
        {"t2", R"({"Move":{"id":"A","to":"F"}})", 0, "", 43, std::string("B"), "confirmed", "Move"},
        {"t3", R"({"Send":{}})", 1, std::string(kBegonnen), 44, std::nullopt, "confirmed", "Send"},
        {"t4", R"({"Send":{}})", 1, std::string(kBegonnen), std::nullopt, std::nullopt, "uncertain",
         "Send"},
        {"t5", R"({"Delete":{}})", 1,
         "Adapter lieferte kein Ergebnis. Vor einer Wiederholung den Ausgang prüfen.", std::nullopt,
         std::nullopt, "uncertain", "Delete"},
        {"t6", R"({"Flag":{}})", 4, "Netzwerkfehler", std::nullopt, std::nullopt, "queued", "Flag"},
        {"t7", R"({"Flag":{}})", 5, "Netzwerkfehler", std::nullopt, std::nullopt, "failed", "Flag"},
        {"t8", R"({"Other":{}})", 1, "Fehler: Ausführung begonnen", std::nullopt, std::nullopt,
         "queued", nullptr},
    };
    for (const auto& f : faelle) {
        ASSERT_TRUE(store::store_enqueue_outbox(s, f.marke, "a", f.payload, 1));
        for (std::uint32_t i = 0; i < f.fehlversuche; ++i)
            ASSERT_TRUE(store::store_record_outbox_failure(s, f.marke, f.fehler, 2));
        if (f.erledigt)
            ASSERT_TRUE(store::store_complete_outbox_entry(
                s, f.marke, *f.erledigt,
                f.neu ? std::optional<std::string_view>(*f.neu) : std::nullopt));
        // Completion clears the error; a row may still carry one from before.
        if (f.erledigt && !f.fehler.empty())
            store::test::sql(s, "UPDATE outbox SET last_error='" + f.fehler +
                                    "' WHERE client_token='" + f.marke + "'");
        auto r = aktionsstand_lesen(s, "a", f.marke);
        ASSERT_TRUE(r) << f.marke;
        EXPECT_EQ((*r)["state"], f.zustand) << f.marke;
        EXPECT_EQ((*r)["confirmed"], f.erledigt.has_value()) << f.marke;
        EXPECT_EQ((*r)["operation"], f.vorgang) << f.marke;
        EXPECT_EQ((*r)["attempts"], f.fehlversuche) << f.marke;
        EXPECT_EQ((*r)["error"], f.fehler.empty() ? json() : json(f.fehler)) << f.marke;
        EXPECT_EQ((*r)["confirmedAt"], f.erledigt ? json(*f.erledigt) : json()) << f.marke;
        EXPECT_EQ((*r)["newId"], f.neu ? json(*f.neu) : json()) << f.marke;
    }
    // Another account's mark, an unknown one and an empty one.
    for (auto [konto, marke] : {std::pair{"b", "t1"}, std::pair{"a", "nie"}, std::pair{"", ""}})
        EXPECT_EQ(*aktionsstand_lesen(s, konto, marke),
                  json({{"state", "unknown"}, {"confirmed", false}}));
    EXPECT_EQ(
        core::json::dump(*aktionsstand_lesen(s, "a", "t1")),
        R"({"attempts":0,"confirmed":true,"confirmedAt":42,"error":null,"newId":null,"operation":"Send","state":"confirmed"})");
}

}  // namespace
}  // namespace kelvo::app
