/*
 * Checks the loading of mail attachments and work documents against a test store and a mail
 * provider whose answers the fixture sets. Each test stores a mail or documents, sets the bytes
 * the provider returns, and compares the outcome with the expected text. A counter of provider
 * fetches shows how far a call got before it was refused.
 */
#include "mitarbeiter/mail/anhaenge.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/mail/test_mail.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// Recorded sizes come from mail_mit_anhaengen, delivered bytes from inhalt. The two are
// independent, so the limit on the recorded size and the limit on the loaded total can be tested
// apart.
struct Anhangtest : test::Mailtest {
    int abrufe = 0;

    // The base SetUp runs first, then the hook is set on its provider. Each fetch of attachment
    // bytes raises the counter, while a refusal before the fetch leaves it alone.
    void SetUp() override {
        Mailtest::SetUp();
        anbieter.vor_anhang = [this] { ++abrufe; };
    }
    // Mail "m2" of account "a" with attachments of these recorded sizes ("a0", "a1", …).
    void mail_mit_anhaengen(std::vector<std::uint64_t> groessen) {
        auto m = store::test::nachricht("m2", 2000);
        m.has_attachments = true;
        for (std::size_t i = 0; i < groessen.size(); ++i)
            m.attachments.push_back({"a" + std::to_string(i), "datei" + std::to_string(i) + ".pdf",
                                     "application/pdf", groessen[i]});
        auto s = test::datenspeicher(ordner.pfad());
        ASSERT_TRUE(store::store_upsert_message(s, m));
    }
    void inhalt(std::size_t bytes) {
        anbieter.anhang = {std::vector<std::uint8_t>(bytes, 'x'), "application/pdf"};
    }
    Anhangsausgang laden(const json& a) { return anhaenge_vorbereiten(*auftrag, b, a); }
    // Without an account the key `konto` is left out altogether, so the entry falls back to the
    // account of the whole mail.
    static json eintrag(std::string anhang, json konto = nullptr) {
        json e = {{"kennung", "m2"}, {"anhang", std::move(anhang)}};
        if (!konto.is_null()) e["konto"] = std::move(konto);
        return e;
    }
};

// Folds the three outcomes into one string, so a table can hold a refusal text, "besetzt" or
// "bereit" in the same column.
std::string abweisung(const Anhangsausgang& r) {
    if (const auto* t = std::get_if<std::string>(&r)) return *t;
    if (std::holds_alternative<KernBesetzt>(r)) return "besetzt";
    return "bereit";
}

TEST_F(Anhangtest, CountAndSizeLimits) {
    constexpr std::uint64_t kMiB = 1'048'576;
    // "a4" is recorded one byte above the limit of 20,971,520. "a0" and "a1" fill it exactly
    // together, and "a2" with "a3" pass it although each fits alone.
    mail_mit_anhaengen({10 * kMiB, 10 * kMiB, 12 * kMiB, 12 * kMiB, 20'971'521});
    struct Fall {
        const char* name;
        json a;
        std::size_t bytes;
        std::string erwartet;
        int abrufe;
    };
    // 7 + 6 = 13 entries, split so that only the sum breaks the limit of 12. The document ids are
    // never looked at, as the count is checked first.
    json dreizehn = {{"anhaenge", json::array()}, {"dokumentAnhaenge", json::array()}};
    for (int i = 0; i < 7; ++i) dreizehn["anhaenge"].push_back(eintrag("a0"));
    for (int i = 0; i < 6; ++i) dreizehn["dokumentAnhaenge"].push_back(i);
    // The last column is the number of fetches: 0 where the count, the recorded size or the
    // document id already refuses, 2 where the total is known only after both loads.
    const Fall faelle[] = {
        {"7 and 6", dreizehn, 1, std::string(kZuVieleAnhaenge), 0},
        {"recorded above 20 MiB",
         {{"anhaenge", {eintrag("a4")}}},
         1,
         std::string(kAnhangZuGross),
         0},
        {"two of 12 MiB",
         {{"anhaenge", {eintrag("a2"), eintrag("a3")}}},
         12 * kMiB,
         std::string(kAnhaengeZuGross),
         2},
        {"two of exactly 10 MiB",
         {{"anhaenge", {eintrag("a0"), eintrag("a1")}}},
         10 * kMiB,
         "bereit",
         2},
        {"none at all", json::object(), 0, "bereit", 0},
        {"document id 3.5",
         {{"dokumentAnhaenge", {3.5}}},
         0,
         std::string(kDokumentkennungUngueltig),
         0},
        {"document id a string",
         {{"dokumentAnhaenge", {"7"}}},
         0,
         std::string(kDokumentkennungUngueltig),
         0},
        {"document id above 64 bits",
         {{"dokumentAnhaenge", {std::uint64_t{1} << 63}}},
         0,
         std::string(kDokumentkennungUngueltig),
         0},
        {"document of another topic",
         {{"dokumentAnhaenge", {7}}},
         0,
         "Dokument gehört nicht zum aktuellen Themenarchiv.",
         0},
    };
    for (const auto& f : faelle) {
        // The counter belongs to the fixture and would otherwise carry the fetches of earlier rows
        // into this one.
        abrufe = 0;
        inhalt(f.bytes);
        EXPECT_EQ(abweisung(laden(f.a)), f.erwartet) << f.name;
        EXPECT_EQ(abrufe, f.abrufe) << f.name;
    }
}

TEST_F(Anhangtest, DescriptionsNameTheAccountAsUsed) {
    mail_mit_anhaengen({3});
    inhalt(3);
    // The mail's account is given as " a " and the entry names none. The description must show
    // "a", the account as it was resolved, not as it was written.
    const auto mit = laden({{"konto", " a "}, {"anhaenge", {eintrag("a0")}}});
    ASSERT_EQ(abweisung(mit), "bereit");
    const auto& g = std::get<GeladeneAnhaenge>(mit);
    EXPECT_EQ(
        g.vermerke,
        json::parse(R"([{"anhang":"a0","bytes":3,"kennung":"m2","konto":"a",)"
                    R"("name":"datei0.pdf","sha256":)"
                    R"("cd2eb0837c9b4c962c22d2ff8b5441b7b45805887f051d39bf133b583baf6860"}])"));
    ASSERT_EQ(g.anhaenge.size(), 1u);
    EXPECT_EQ(g.anhaenge[0], (app::GeladenerAnhang{"datei0.pdf", "application/pdf", "xxx"}));
    // Neither names one: the main account, and no account in the description.
    const auto ohne = laden({{"anhaenge", {eintrag("a0")}}});
    ASSERT_EQ(abweisung(ohne), "bereit");
    EXPECT_EQ(std::get<GeladeneAnhaenge>(ohne).vermerke[0]["konto"], nullptr);
}

TEST_F(Anhangtest, WorkDocumentsOfTheTopic) {
    // Work documents of the conversation's own topic, through the store's own topic check.
    ASSERT_TRUE(db->verbindung.stapel(
        "INSERT INTO arbeitsdokumente (id,gespraech,name,sha,original,quelle,status,zeit) VALUES "
        "(1,1,'Plan.PNG','a',x'0102','{}','fertig',0),(2,1,'plan.png.txt','b',x'03','{}','fertig',"
        "0),(3,1,'weg.txt','geloescht:3',x'','{}','bereinigt',0)"));
    // Document 3 exists in the same conversation but has the status 'bereinigt', and is refused
    // with the text for a document outside the topic.
    EXPECT_EQ(abweisung(laden({{"dokumentAnhaenge", {3}}})), kDokumentNichtImThema);
    const auto r = laden({{"dokumentAnhaenge", {1, 2}}});
    ASSERT_EQ(abweisung(r), "bereit");
    const auto& g = std::get<GeladeneAnhaenge>(r);
    // The type follows the end of the name without regard to case: "Plan.PNG" is a PNG,
    // "plan.png.txt" is not.
    EXPECT_EQ(g.anhaenge[0].art, "image/png");
    EXPECT_EQ(g.anhaenge[1].art, "application/octet-stream");
    EXPECT_EQ(g.vermerke[0]["dokument"], 1);
    EXPECT_EQ(g.vermerke[0]["bytes"], 2);
}

TEST_F(Anhangtest, ABusyCoreLoadsNothing) {
    mail_mit_anhaengen({3});
    const test::Kernhalter gehalten(*b.kern);
    EXPECT_EQ(abweisung(laden({{"anhaenge", {eintrag("a0")}}})), "besetzt");
    // Even a call that names no attachment takes the lock, so it too reports a busy core instead
    // of an empty set.
    EXPECT_EQ(abweisung(laden(json::object())), "besetzt");
    EXPECT_EQ(abrufe, 0);
}

// Background work that holds the core batch after batch gives way to the waiting step.
TEST_F(Anhangtest, ACoreHeldInBatchesGivesWay) {
    mail_mit_anhaengen({3});
    inhalt(3);
    const test::Stapelhalter stapel(*b.kern);
    const auto r = laden({{"anhaenge", {eintrag("a0")}}});
    ASSERT_EQ(abweisung(r), "bereit");
    EXPECT_EQ(std::get<GeladeneAnhaenge>(r).anhaenge.size(), 1u);
    EXPECT_EQ(abrufe, 1);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
