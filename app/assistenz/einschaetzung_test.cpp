/*
 * Runs the assessment against a real store and a fake model server. The fixture saves one mail and
 * sets one good answer; the tests then change the stored row, the scope settings, the server's
 * answer or the model connection. What they compare is the returned JSON, the stored row, the
 * booked usage and the number of requests that reached the server, and that last number is what
 * proves whether a result was computed or reused.
 */
#include "app/assistenz/einschaetzung.hpp"

#include <gtest/gtest.h>

#include "app/assistenz/ergebnisse.hpp"
#include "app/assistenz/testdata/assistenzbetrieb.hpp"
#include "app/ki_umfang.hpp"
#include "store/konten.hpp"

namespace kelvo::app {
namespace {

using agent::EinbettTestserver;
using test::chatantwort;

using test::kHauptkonto;
// The model's form and the app's form differ: "hoch" becomes "Hoch" and needs_reply becomes
// needsReply, and the name of the model is added.
constexpr std::string_view kAntwort =
    R"({"priority":"hoch","bullets":["Antwort bis Freitag erbeten."],"needs_reply":true})";
constexpr std::string_view kBewertet =
    R"({"priority":"Hoch","bullets":["Antwort bis Freitag erbeten."],"needsReply":true,"model":"qwen3","uebergangen":null,"ausAblage":false})";

class EinschaetzungHolen : public ::testing::Test, protected test::Assistenzbetrieb {
  protected:
    void SetUp() override {
        speichern(mail("m1", "Petra Sommer <p.sommer@kunde.example>", "Rückfrage zum Angebot",
                       "Guten Tag, bitte schicken Sie mir das Angebot bis Freitag. Gruss Petra"));
        // The answer stays in force until the next call of antworten, so several requests in one
        // test get the same one. The pair gives the input and output tokens, which show up as
        // 120|30 in the booking.
        fake.antworten(chatantwort(std::string(kAntwort), {{120, 30}}));
    }

    // Goes through einschaetzung_auf_wunsch, so the count of running calls is exercised too.
    // Errors become text with a prefix, which lets one comparison cover both outcomes.
    std::string holen(std::string_view id, bool erzwingen = false,
                      std::optional<std::string> konto = {}) {
        auto r = einschaetzung_auf_wunsch(b, id, konto, erzwingen);
        return r ? core::json::to_json(*r) : "Fehler: " + r.error();
    }
    std::string gespeichert(std::string_view id) {
        // The inner select yields NULL when there is no row, which ifnull turns into a visible
        // "(nichts)".
        return text(
            "SELECT ifnull((SELECT modell || '|' || inhalt FROM assist_ergebnis WHERE id = '" +
            std::string(id) + "'), '(nichts)')");
    }
};

// An assessment is stored for the mail's text and answered from the store
// until that text changes.
TEST_F(EinschaetzungHolen, GespeichertBisSichDerTextAendert) {
    EXPECT_EQ(holen("m1"), kBewertet);
    EXPECT_EQ(fake.anfragen().size(), 1u);
    // The stored JSON says "ausAblage":false; the flag turns true only when the row is read back.
    EXPECT_EQ(gespeichert("m1"), "qwen3|" + std::string(kBewertet));
    EXPECT_EQ(buchungen(), "a@example.org|einschaetzung|qwen3|120|30");

    std::string aus_ablage(kBewertet);
    // 17 is the length of "ausAblage":false with its quotes, so exactly that piece is exchanged.
    aus_ablage.replace(aus_ablage.find("\"ausAblage\":false"), 17, "\"ausAblage\":true");
    EXPECT_EQ(holen("m1"), aus_ablage);
    EXPECT_EQ(fake.anfragen().size(), 1u);
    // Forcing asks again.
    EXPECT_EQ(holen("m1", true), kBewertet);
    EXPECT_EQ(fake.anfragen().size(), 2u);

    // The same id with a different text: the row stored for the old text no longer answers, and
    // the third request reaches the server.
    auto neu = mail("m1", "Petra Sommer <p.sommer@kunde.example>", "Rückfrage zum Angebot",
                    "Guten Tag, bitte schicken Sie mir das Angebot doch erst bis Montag.");
    speichern(neu);
    EXPECT_EQ(holen("m1"), kBewertet);
    EXPECT_EQ(fake.anfragen().size(), 3u);
    EXPECT_EQ(b.ki_anfragen->load(), 0u);
}

// What a stored row must look like to be reused; anything else is assessed anew.
TEST_F(EinschaetzungHolen, GespeicherteFormen) {
    // Missing or null uebergangen and surrounding whitespace are accepted. A second object,
    // trailing text, a wrong type or a stored skip makes the row count as absent.
    const struct {
        std::string inhalt;
        bool wiederverwendet;
    } faelle[] = {
        {R"({"priority":"Niedrig","bullets":["a"],"needsReply":false,"model":"m"})", true},
        {R"( {"priority":"Niedrig","bullets":[],"needsReply":false,"model":"m","uebergangen":null} )",
         true},
        {R"({"priority":"Niedrig","bullets":[],"needsReply":false,"model":"m"}{})", false},
        {R"({"priority":"Niedrig","bullets":[],"needsReply":false,"model":"m"} x)", false},
        {R"({"priority":"Niedrig","bullets":[],"needsReply":"ja","model":"m"})", false},
        {R"({"priority":"","bullets":[],"needsReply":false,"model":"","uebergangen":"Rundschreiben"})",
         false},
    };
    for (const auto& f : faelle) {
        // Each round overwrites the row, which matters because a case that is not reused leaves a
        // fresh, valid assessment behind. The reader is released at the end of this statement,
        // before the request below takes it.
        ASSERT_TRUE(assistenz_ergebnis_speichern(**b.leser->sperren(), std::nullopt, "m1",
                                                 kArtEinschaetzung, f.inhalt, "m", 1));
        const auto vorher = fake.anfragen().size();
        auto r = einschaetzung_holen(b, "m1", std::nullopt, false);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->ausAblage, f.wiederverwendet) << f.inhalt;
        // The difference to the count before the call is compared, since the server's list keeps
        // growing over the rounds.
        EXPECT_EQ(fake.anfragen().size(), vorher + (f.wiederverwendet ? 0 : 1)) << f.inhalt;
    }
}

// Newsletters are kept from the model with their reason, stored as a skip;
// the next request runs the pre-check again.
TEST_F(EinschaetzungHolen, VorpruefungHaeltRundschreibenZurueck) {
    speichern(mail("n1", "newsletter@shop.example", "Angebot der Woche",
                   "Nur diese Woche: alle Stühle zum halben Preis in unserem Laden."));
    const std::string skip =
        R"j({"priority":"","bullets":[],"needsReply":false,"model":"","uebergangen":"Sieht nach Rundschreiben aus (Absender „newsletter“, Betreff „angebot der woche“)","ausAblage":false})j";
    EXPECT_EQ(holen("n1"), skip);
    // The skip is stored under the name "vorpruefung" in place of a model.
    EXPECT_EQ(gespeichert("n1"), "vorpruefung|" + skip);
    // The second answer still says "ausAblage":false, so it comes from a new run of the pre-check
    // and not from the stored row.
    EXPECT_EQ(holen("n1"), skip);
    EXPECT_TRUE(fake.anfragen().empty());
    EXPECT_EQ(buchungen(), "");
    // Asked for by the user, the model assesses it.
    EXPECT_EQ(holen("n1", true), kBewertet);
    EXPECT_EQ(fake.anfragen().size(), 1u);
}

// The mailbox's AI scope: off stays off, "on request" needs the user.
TEST_F(EinschaetzungHolen, KiUmfang) {
    auto& s = **b.leser->sperren();
    ASSERT_TRUE(store::store_set_meta(s, "ki_automatisch", "0"));
    EXPECT_EQ(
        holen("m1"),
        R"({"priority":"","bullets":[],"needsReply":false,"model":"","uebergangen":"Für dieses Postfach rechnet der Assistent nur auf Klick","ausAblage":false})");
    // Unlike a skip from the pre-check, one from the scope leaves no row.
    EXPECT_EQ(gespeichert("m1"), "(nichts)");
    EXPECT_TRUE(fake.anfragen().empty());
    EXPECT_EQ(holen("m1", true), kBewertet);
    EXPECT_EQ(fake.anfragen().size(), 1u);

    // "00" and "0 " are not the one switch-off value.
    for (const char* wert : {"00", "0 "}) {
        ASSERT_TRUE(store::store_set_meta(s, "ki_automatisch", wert));
        // Without this the row from the round before would answer, and the switch would not be
        // tested.
        sql("DELETE FROM assist_ergebnis");
        const auto vorher = fake.anfragen().size();
        EXPECT_EQ(holen("m1"), kBewertet) << wert;
        EXPECT_EQ(fake.anfragen().size(), vorher + 1) << wert;
    }

    // The mailbox's own level, however it is written, wins over the old switch.
    ASSERT_TRUE(store::store_set_account_setting(s, kHauptkonto, "ki_umfang", " AUS "));
    const std::string aus =
        R"({"priority":"","bullets":[],"needsReply":false,"model":"","uebergangen":"Für dieses Postfach ist der Assistent abgeschaltet","ausAblage":false})";
    const auto vorher = fake.anfragen().size();
    // Forced, so the assessment stored by the loop above is not consulted and the scope decides
    // even against the user's request.
    EXPECT_EQ(holen("m1", true), aus);
    // A stored assessment comes first; without one the scope answers.
    sql("DELETE FROM assist_ergebnis");
    EXPECT_EQ(holen("m1"), aus);
    // Covers both requests since the mailbox was switched off: neither reached the model.
    EXPECT_EQ(fake.anfragen().size(), vorher);
}

// Failures store nothing; tokens are booked only where the call cost some.
TEST_F(EinschaetzungHolen, FehlerUndBuchung) {
    // The answer is valid JSON, but its one bullet is blank, so the form is refused after the
    // model has done its work. The 9 and 3 tokens are therefore booked although nothing is stored.
    fake.antworten(
        chatantwort(R"({"priority":"hoch","bullets":[" "],"needs_reply":true})", {{9, 3}}));
    EXPECT_EQ(holen("m1"), "Fehler: Antwort passt nicht zur erwarteten Form: Kurzfassung ist leer");
    EXPECT_EQ(buchungen(), "a@example.org|einschaetzung|qwen3|9|3");
    EXPECT_EQ(gespeichert("m1"), "(nichts)");

    // Emptied so that the next comparison sees the bookings of the next call alone.
    sql("DELETE FROM llm_verbrauch");
    fake.antworten(chatantwort("kein json", {{7, 1}}));
    // Only the beginning is compared, as the rest is the detail of what could not be read.
    EXPECT_TRUE(holen("m1").starts_with("Fehler: Antwort des Modells unlesbar: "));
    EXPECT_EQ(buchungen(), "a@example.org|einschaetzung|qwen3|7|1");
    EXPECT_EQ(gespeichert("m1"), "(nichts)");

    sql("DELETE FROM llm_verbrauch");
    fake.antworten(EinbettTestserver::mit_status(503, "besetzt"));
    EXPECT_EQ(holen("m1"), "Fehler: " + agent::ModellFehler::mit_status(503, "besetzt").text());
    **b.modell->sperren() = ki_verbindung_bauen({"http://127.0.0.1:9/v1", "qwen3", false}, {});
    EXPECT_TRUE(holen("m1").starts_with("Fehler: Modell nicht erreichbar: "));
    // Neither the 503 nor the unreachable model reported tokens, so no row is booked, not even one
    // with zeros.
    EXPECT_EQ(buchungen(), "");

    **b.modell->sperren() = nullptr;
    EXPECT_EQ(holen("m1"), "Fehler: Es ist kein Modell eingerichtet.");
    // Puts a working connection back, so the next failure comes from the unknown mail and not from
    // the missing model.
    modell_einsetzen();
    EXPECT_EQ(holen("fehlt"), "Fehler: " + AppError::not_found("fehlt").text());
    EXPECT_EQ(gespeichert("m1"), "(nichts)");
    // After all these failures the count is back at zero; a count left behind would keep the
    // background assessment waiting.
    EXPECT_EQ(b.ki_anfragen->load(), 0u);
}

// Which failures belong to the mail: the background assessment passes over
// those, and retries the endpoint's.
TEST_F(EinschaetzungHolen, FehlerDerMailOderDesEndpunkts) {
    const struct {
        EinbettTestserver::Antwort antwort;
        bool an_der_mail;
    } faelle[] = {
        {chatantwort(R"({"priority":"hoch","bullets":[" "],"needs_reply":true})"), true},
        {chatantwort("kein json"), true},
        {EinbettTestserver::mit_status(400, "context length"), true},
        {EinbettTestserver::mit_status(413, "zu gross"), true},
        {EinbettTestserver::mit_status(422, "unprocessable"), true},
        {EinbettTestserver::mit_status(401, "wer"), false},
        {EinbettTestserver::mit_status(404, "weg"), false},
        {EinbettTestserver::mit_status(429, "langsam"), false},
        {EinbettTestserver::mit_status(503, "besetzt"), false},
    };
    for (const auto& f : faelle) {
        fake.antworten(f.antwort);
        // Forced, so neither a stored row nor the pre-check can answer in place of the server.
        const auto r = einschaetzung_versuchen(b, "m1", std::nullopt, true);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().an_der_mail, f.an_der_mail) << r.error().text;
    }
    **b.modell->sperren() = ki_verbindung_bauen({"http://127.0.0.1:9/v1", "qwen3", false}, {});
    EXPECT_FALSE(einschaetzung_versuchen(b, "m1", std::nullopt, true).error().an_der_mail);
    // The connection is still the unreachable one, but the error arises while the mail is loaded,
    // before the model is asked. An unknown mail is a store error and so not marked as the mail's
    // own.
    EXPECT_FALSE(einschaetzung_versuchen(b, "fehlt", std::nullopt, true).error().an_der_mail);
}

// The core is never taken: a sync pass holding it does not delay anything.
TEST_F(EinschaetzungHolen, KernGehaltenWartetNicht) {
    // Held until the test ends. If any step took the core, the request below would have to wait
    // for a lock this very test holds.
    auto gehalten = b.kern->sperren();
    EXPECT_EQ(holen("m1"), kBewertet);
    EXPECT_EQ(buchungen(), "a@example.org|einschaetzung|qwen3|120|30");
}

TEST(KiAnfrageLaeuft, ZaehltAufJedemWeg) {
    Betrieb b;
    // The counter is set by hand because this test runs without the fixture.
    b.ki_anfragen = std::make_shared<std::atomic<std::uint64_t>>(0);
    {
        // Two objects alive at once count as 2, so this is a number of running calls and not a
        // flag.
        const KiAnfrageLaeuft eins(b);
        const KiAnfrageLaeuft zwei(b);
        EXPECT_EQ(b.ki_anfragen->load(), 2u);
    }
    EXPECT_EQ(b.ki_anfragen->load(), 0u);
    // Leaving by an exception must lower the count as well; the destructor does it while the stack
    // unwinds, before the handler runs.
    try {
        const KiAnfrageLaeuft laeuft(b);
        throw std::runtime_error("weg");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(b.ki_anfragen->load(), 0u);
}

}  // namespace
}  // namespace kelvo::app
