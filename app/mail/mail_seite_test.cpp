#include "app/mail/mail_seite.hpp"

#include <gtest/gtest.h>

#include "app/laufzeit/testdata/test_kern.hpp"

namespace kelvo::app {
namespace {

using store::test::nachricht;

struct Seiten : ::testing::Test {
    store::Store s = store::test::speicher_mit_konten();
    void SetUp() override {
        for (int i = 0; i < 5; ++i)
            test::nachricht_speichern(s, nachricht("m" + std::to_string(i), 100 + i));
        test::nachricht_speichern(s, nachricht("x", 200, "Papierkorb"));
        // Equal times: ordered by id, descending.
        test::nachricht_speichern(s, nachricht("g1", 50));
        test::nachricht_speichern(s, nachricht("g2", 50));
    }
    std::vector<std::string> ids(const MailSeiteDto& seite) {
        std::vector<std::string> r;
        for (const auto& z : seite.messages) r.push_back(z.id);
        return r;
    }
};

TEST_F(Seiten, GrenzenUndVersatz) {
    struct Fall {
        const char* name;
        std::uint32_t offset, limit;
        std::vector<std::string> erwartet;
    };
    const Fall faelle[] = {
        {"limit_null_gilt_als_eins", 0, 0, {"m4"}},
        {"zwei", 1, 2, {"m3", "m2"}},
        {"gleiche_zeit_nach_id", 5, 10, {"g2", "g1"}},
        {"hinter_dem_ende", 50, 10, {}},
        {"riesig", 0, 50'000, {"m4", "m3", "m2", "m1", "m0", "g2", "g1"}},
    };
    for (const auto& f : faelle) {
        auto seite = ordner_mails_seite(s, std::string_view("a"), std::string_view("inbox"),
                                        f.offset, f.limit);
        ASSERT_TRUE(seite) << f.name;
        EXPECT_EQ(ids(*seite), f.erwartet) << f.name;
        EXPECT_EQ(seite->total, 7u) << f.name;
    }
}

TEST_F(Seiten, OhneOrdnerDasGanzeKontoOhneKontoDasHauptkonto) {
    auto ganz = ordner_mails_seite(s, std::string_view("a"), std::nullopt, 0, 1);
    ASSERT_TRUE(ganz);
    EXPECT_EQ(ganz->total, 8u);  // the trash included
    EXPECT_EQ(ids(*ganz), std::vector<std::string>{"x"});

    auto ohne_konto = ordner_mails_seite(s, std::nullopt, std::nullopt, 0, 10);
    ASSERT_TRUE(ohne_konto);
    EXPECT_EQ(ohne_konto->total, 0u);
    ASSERT_TRUE(store::store_set_meta(s, "ms_konto", "a"));
    ohne_konto = ordner_mails_seite(s, std::nullopt, std::nullopt, 0, 10);
    EXPECT_EQ(ohne_konto->total, 8u);
}

TEST_F(Seiten, NeuesteNachrichten) {
    auto liste = neueste_nachrichten_auflisten(s, "a", std::string_view("inbox"), 2);
    ASSERT_TRUE(liste);
    ASSERT_EQ(liste->size(), 2u);
    EXPECT_EQ((*liste)[0].id, "m4");
    auto konto = neueste_nachrichten_auflisten(s, "a", std::nullopt, 1);
    ASSERT_TRUE(konto);
    EXPECT_EQ((*konto)[0].id, "x");
}

}  // namespace
}  // namespace kelvo::app
