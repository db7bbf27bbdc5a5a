// Sending through the commands to a real Dovecot and SMTP sink: the mail is
// queued under the reader, the detached flush sends it, a refusal leaves the
// mail in the outbox and a notice.
#include <gtest/gtest.h>

#include <chrono>

#include "app/komposition/base64.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "app/mail/versand/uebernahme.hpp"
#include "core/testdata/abwarten.hpp"
#include "shell/mail/mailbefehle.hpp"
#include "shell/testdata/befehlsaufruf.hpp"
#include "standards/mail/testdata/postfach.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::shell {
namespace {

using platform::Antwortart;
using test::Ergebnis;

constexpr const char* kKonto = "absender@kelvo.test";

class Senden : public mail::test::Postfach {
  protected:
    explicit Senden(std::string smtp_modus = "normal")
        : mail::test::Postfach({}, std::move(smtp_modus)) {}

    void SetUp() override {
        const auto datenordner = ordner / "TARVEX";
        auto leser = store::store_open_in_data_dir(datenordner);
        auto kernspeicher = store::store_open_in_data_dir(datenordner);
        ASSERT_TRUE(leser && kernspeicher);
        store::test::sql(*leser, std::string("INSERT INTO accounts VALUES ('") + kKonto +
                                     "', 'A', '" + kKonto +
                                     "', 'imap'); INSERT INTO meta(key, value) VALUES "
                                     "('ms_konto', '" +
                                     kKonto + "')");
        state_->leser =
            std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(*leser));
        app::Kern api{kKonto,  app::Kontozugang{std::move(*kernspeicher), adapter()},
                      {},      app::test::index_im_speicher(),
                      nullptr, true};
        state_->kern = std::make_shared<core::Gesperrt<app::Kernzustand>>(
            std::in_place, app::Kernzustand{std::move(api), {}, {}, {}});
        state_->stand = std::make_shared<std::atomic<std::uint64_t>>(0);
        state_->hinweis = std::make_shared<app::Hinweisfach>();
        zustaende_->verwalten(state_);
        Befehlstabelle t;
        mailbefehle_eintragen(t);
        dispatcher_.emplace(std::move(t), zustaende_, laufzeit_,
                            [](std::string_view, std::uint64_t, std::string_view) {});
    }
    Ergebnis rufen(std::string befehl, std::string argumente) {
        return test::befehl_rufen(*dispatcher_, std::move(befehl), std::move(argumente));
    }
    std::string text(const std::string& abfrage) {
        auto z = state_->leser->sperren();
        return z ? store::test::text(**z, abfrage) : std::string();
    }
    // The follow-up raises the stamp once more when its pass has ended; a large mail takes half
    // a minute alone under the sanitizers, and a loaded machine can take any time longer.
    void nachlauf_abwarten(std::uint64_t stand) {
        core::test::abwarten_bis([&] { return state_->stand->load() >= stand; },
                                 "den Stempel " + std::to_string(stand) + " nach dem Nachlauf",
                                 std::chrono::milliseconds(20));
    }
    std::optional<std::string> hinweis() {
        auto z = state_->hinweis->sperren();
        return z ? **z : std::nullopt;
    }

    core::Laufzeit laufzeit_{2};
    std::shared_ptr<AppState> state_ = std::make_shared<AppState>();
    std::shared_ptr<Zustaende> zustaende_ = std::make_shared<Zustaende>();
    std::optional<Dispatcher> dispatcher_;
};

// Carried-over attachments go first, the hand-over is gone afterwards, and
// the recipient is known to the address completion.
TEST_F(Senden, GehtMitUebernommenenAnhaengenHinaus) {
    auto& vorrat = *app::uebernahmevorrat(*state_);
    auto wartet = app::weiterleitung_anlegen(
        vorrat, std::nullopt, "m1", {core::Attachment{"a1", "plan.pdf", "application/pdf", 9}},
        false, 1);
    ASSERT_TRUE(wartet);
    const std::string felder = R"("an":["Anna Beispiel <anna@kelvo.test>"],"betreff":"Bericht",)"
                               R"("html":"<p>Anbei</p>")";
    EXPECT_EQ(rufen("senden", "{" + felder + R"(,"uebernahme":")" + *wartet + "\"}"),
              (Ergebnis{Antwortart::fehler,
                        R"("Ablage: „plan.pdf“ wird noch geholt — einen Moment, dann geht die )"
                        R"(Nachricht mit allen Anhängen hinaus.")"}));
    EXPECT_EQ(rufen("senden", "{" + felder +
                                  R"(,"anhaenge":[{"name":"x.txt","art":"text/plain",)"
                                  R"("daten":"%%%","groesse":3}]})"),
              (Ergebnis{Antwortart::fehler, R"("Der Anhang „x.txt“ kam unlesbar an.")"}));
    EXPECT_EQ(text("SELECT count(*) FROM outbox"), "0");

    auto marke =
        app::bearbeitung_hinterlegen(vorrat, "brief.txt", "text/plain", "Erster Anhang", 2);
    ASSERT_TRUE(marke);
    EXPECT_EQ(rufen("senden", "{" + felder +
                                  R"(,"anhaenge":[{"name":"b.txt","art":"text/plain","daten":")" +
                                  app::base64_kodieren("Zweiter Anhang") +
                                  R"("}],"uebernahme":" )" + *marke + " \"}"),
              (Ergebnis{Antwortart::erfolg, "null"}));
    // The follow-up may already have raised it again.
    EXPECT_GE(state_->stand->load(), 1u);
    EXPECT_FALSE(app::weiterleitung_holen(vorrat, *marke));
    EXPECT_TRUE(app::weiterleitung_holen(vorrat, *wartet));
    nachlauf_abwarten(2);

    const auto daten = senke.eintraege("data");
    ASSERT_EQ(daten.size(), 1u);
    const auto roh = app::base64_dekodieren(daten[0]["daten"].get<std::string>()).value_or("");
    const auto erster = roh.find("brief.txt");
    const auto zweiter = roh.find("b.txt\"");
    ASSERT_NE(erster, std::string::npos) << roh;
    ASSERT_NE(zweiter, std::string::npos) << roh;
    EXPECT_LT(erster, zweiter);
    EXPECT_EQ(text("SELECT done_at IS NOT NULL FROM outbox"), "1");
    EXPECT_EQ(hinweis(), std::nullopt);

    auto bekannt = rufen("adressen", "{}");
    EXPECT_NE(bekannt.json.find(R"({"name":"Anna Beispiel","email":"anna@kelvo.test"})"),
              std::string::npos)
        << bekannt.json;
}

// An attachment larger than the general argument limit goes out byte for
// byte: its Base64 is decoded while the arguments are read.
TEST_F(Senden, GrosserAnhangKommtUnveraendertAn) {
    std::string bytes(6 * 1024 * 1024 + 5, '\0');
    std::uint32_t zustand = 12345;
    for (auto& b : bytes) {
        zustand = zustand * 1103515245u + 12345u;
        b = static_cast<char>(zustand >> 24);
    }
    const auto argumente = R"({"an":["anna@kelvo.test"],"betreff":"Gross","html":"<p>x</p>",)"
                           R"("anhaenge":[{"name":"gross.bin","art":"application/octet-stream",)"
                           R"("daten":")" +
                           app::base64_kodieren(bytes) + R"(","groesse":6291461}]})";
    ASSERT_TRUE(versandargumente_lesen(argumente));
    EXPECT_EQ(rufen("senden", argumente), (Ergebnis{Antwortart::erfolg, "null"}));
    nachlauf_abwarten(2);
    const auto daten = senke.eintraege("data");
    ASSERT_EQ(daten.size(), 1u);
    const auto roh = app::base64_dekodieren(daten[0]["daten"].get<std::string>()).value_or("");
    EXPECT_NE(roh.find(app::mime_base64_zeilen(bytes)), std::string::npos);
}

class SendenAbgelehnt : public Senden {
  protected:
    SendenAbgelehnt() : Senden("rcpt_ablehnen") {}
};

// The pass itself succeeds while the server refuses the recipient: the
// notice still tells the user, and since a refusal before the message proves
// nothing went out, the mail waits in the outbox, not blocked, no attempt spent.
TEST_F(SendenAbgelehnt, HinweisUndMailBleibt) {
    EXPECT_EQ(rufen("senden", R"({"an":["anna@kelvo.test"],"cc":null,"betreff":"B","html":"x"})"),
              (Ergebnis{Antwortart::erfolg, "null"}));
    nachlauf_abwarten(2);
    // The flush raises the stamp before it writes the notice.
    std::optional<std::string> h;
    core::test::abwarten_bis([&] { return (h = hinweis()).has_value(); },
                             "der Hinweis des Versands");
    EXPECT_EQ(*h,
              "Die Nachricht liegt im Postausgang, ging aber noch nicht hinaus: Der Server lehnte "
              "ab: 5.1.1 Empfaenger unbekannt");
    EXPECT_EQ(text("SELECT done_at IS NULL AND attempts = 0 AND last_error = 'Der Server lehnte "
                   "ab: 5.1.1 Empfaenger unbekannt' FROM outbox"),
              "1");
}

}  // namespace
}  // namespace kelvo::shell
