#include "mitarbeiter/kontext/auslagerung.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// A JSON string whose compact text has exactly `bytes` bytes.
json mit_laenge(std::size_t bytes) { return std::string(bytes - 2, 'x'); }

TEST(Auslagerung, GrosseEintraegeWerdenVerweise) {
    test::Ablage a;
    const auto job = *arbeit_einreihen(a.db, "chat", json::object(), 1);
    const json umlaute = {{"werkzeug", "mail.lesen"}, {"text", std::string(1'000, 'a') + "ä"}};
    const json dialog =
        json::array({mit_laenge(2'400), mit_laenge(2'401), umlaute,
                     json{{"ergebnis", std::string(3'000, '\xc3')}}, mit_laenge(18'000)});
    auto d = kontext::dialog_auslagern(a.db.verbindung, 1, job, dialog);
    ASSERT_TRUE(d) << d.error().text;
    ASSERT_EQ(d->size(), dialog.size());
    EXPECT_EQ((*d)[0], dialog[0]);
    EXPECT_TRUE((*d)[1].contains("archivObjekt"));
    EXPECT_EQ((*d)[1]["werkzeug"], nullptr);
    EXPECT_EQ((*d)[1]["hinweis"], kontext::kArchivverweisHinweis);
    EXPECT_EQ((*d)[1]["vorschau"].get<std::string>().size(), 400U);
    EXPECT_EQ((*d)[2]["werkzeug"], "mail.lesen");
    EXPECT_EQ((*d)[4], dialog[4]);  // the last entry stays up to 6,000 tokens
    // The preview counts characters and never splits one.
    std::string ae;
    for (int i = 0; i < 1'500; ++i) ae += "ä";
    auto zeichen = kontext::dialog_auslagern(a.db.verbindung, 1, job, json::array({ae, 1}));
    ASSERT_TRUE(zeichen);
    EXPECT_EQ((*zeichen)[0]["vorschau"], "\"" + ae.substr(0, 399 * 2));
    // The same entries at the same places give the same objects.
    auto nochmal = kontext::dialog_auslagern(a.db.verbindung, 1, job, dialog);
    ASSERT_TRUE(nochmal);
    EXPECT_EQ((*nochmal)[1]["archivObjekt"], (*d)[1]["archivObjekt"]);
    auto letzter =
        kontext::dialog_auslagern(a.db.verbindung, 1, job, json::array({mit_laenge(18'001)}));
    ASSERT_TRUE(letzter);
    EXPECT_TRUE((*letzter)[0].contains("archivObjekt"));
}

TEST(Auslagerung, VerdichtungFaelligAbDerSchwelle) {
    test::Ablage a;
    // Empty history "[]" and input "{}" count 1 token each, the answer 6,000: the instruction
    // fills the rest up to 70 % of 250,000.
    struct Fall {
        std::size_t anweisung;
        bool automatisch;
        bool faellig;
    };
    for (const auto& f : std::vector<Fall>{
             {506'994, true, true}, {506'991, true, false}, {506'994, false, false}}) {
        const kontext::Verdichtungsgrenze g{.fenster_token = 250'000,
                                            .antwort_token = 6'000,
                                            .ab_prozent = 70,
                                            .automatisch = f.automatisch};
        auto r = kontext::verdichtung_faellig(a.db.verbindung, 1, g, std::string(f.anweisung, 'a'),
                                              json::object());
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_EQ(*r, f.faellig) << f.anweisung;
    }
}

}  // namespace
}  // namespace kelvo::mitarbeiter
