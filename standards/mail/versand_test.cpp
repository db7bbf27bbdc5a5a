// Sending: the journal against stalls, parallel attempts, a full quota and a
// foreign sender.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "core/sha256.hpp"
#include "standards/mail/testdata/postfach.hpp"

namespace kelvo::mail {
namespace {

using test::DovecotOptionen;

// More than the 1K quota of the quota test, in lines SMTP accepts.
const std::string roh_text = [] {
    std::string t = "From: absender@kelvo.test\r\nTo: a@kelvo.test\r\nSubject: Versand\r\nMessage-ID: <j-1@kelvo.test>\r\n\r\n";
    for (int i = 0; i < 40; ++i) t += std::string(60, 'x') + "\r\n";
    return t;
}();

core::Mutation senden(const std::string& roh = roh_text, std::string token = "t-1") {
    return core::mutation::Send{std::move(token), std::vector<std::uint8_t>(roh.begin(), roh.end())};
}

std::string ergebnis(const std::vector<core::MutationOutcome>& r) {
    if (const auto* f = std::get_if<core::outcome::Failed>(&r.at(0))) return f->message;
    return "ok";
}

class Versand : public test::Postfach {
  protected:
    explicit Versand(std::string modus = "normal") : Postfach(DovecotOptionen{}, std::move(modus)) {}
    std::string journal(const std::string& token = "t-1") {
        std::string schluessel = "absender@kelvo.test";
        schluessel.push_back('\0');
        schluessel += token;
        std::ifstream ein(ordner / "versandjournal" / core::sha256_hex(schluessel));
        return {std::istreambuf_iterator<char>(ein), {}};
    }
    const std::string digest = core::sha256_hex(roh_text);
};

TEST_F(Versand, ZweiGleichzeitigeErsteVersucheEinData) {
    auto a = adapter();
    std::vector<core::MutationOutcome> eins, zwei;
    std::thread t1([&] { eins = *a->apply_mutation({senden()}); });
    std::thread t2([&] { zwei = *a->apply_mutation({senden()}); });
    t1.join();
    t2.join();
    EXPECT_EQ(senke.eintraege("data").size(), 1u);
    const std::string e1 = ergebnis(eins), e2 = ergebnis(zwei);
    EXPECT_TRUE((e1 == "ok") != (e2 == "ok") || (e1 == "ok" && e2 == "ok")) << e1 << " / " << e2;
    EXPECT_EQ(journal(), "done:" + digest);
}

TEST_F(Versand, FremderAbsenderWirdAbgelehnt) {
    auto r = adapter()->apply_mutation({senden(test::testnachricht("x", "f@k", "fremd@kelvo.test"))});
    EXPECT_EQ(ergebnis(*r), "Ungültiger Absender.");
    EXPECT_TRUE(senke.eintraege("data").empty());
    EXPECT_FALSE(std::filesystem::exists(ordner / "versandjournal") &&
                 !std::filesystem::is_empty(ordner / "versandjournal"));
}

TEST_F(Versand, VolleQuoteDannNurDieKopie) {
    dovecot.benutzer_aendern(benutzer, kennwort, "userdb_quota_rule=*:storage=1K");
    auto a = adapter();
    auto r = a->apply_mutation({senden()});
    EXPECT_TRUE(ergebnis(*r).starts_with("Nachricht wurde versendet; die Kopie in Gesendet fehlt noch: ")) << ergebnis(*r);
    EXPECT_EQ(journal(), "sent:" + digest);
    dovecot.benutzer_aendern(benutzer, kennwort, "");
    r = a->apply_mutation({senden()});
    EXPECT_EQ(ergebnis(*r), "ok");
    EXPECT_EQ(senke.eintraege("data").size(), 1u);
    EXPECT_EQ(journal(), "done:" + digest);
    const std::string kopien = dovecot.doveadm("search -u " + benutzer + " mailbox Sent ALL");
    EXPECT_EQ(std::count(kopien.begin(), kopien.end(), '\n'), 1) << kopien;
}

class Stau : public Versand {
  protected:
    Stau() : Versand("stau") {}
};

TEST_F(Stau, UnklarerVersandWirdNieWiederholt) {
    Grenzen g;
    g.imap = std::chrono::seconds(5);
    g.smtp_schritt = std::chrono::seconds(2);
    g.auftrag = std::chrono::seconds(10);
    auto a = adapter(einstellungen(), g);
    auto r = a->apply_mutation({senden()});
    EXPECT_EQ(ergebnis(*r),
              "SMTP hat den Versand nicht eindeutig bestätigt. Bitte den Versand prüfen; es erfolgt keine "
              "automatische Wiederholung.");
    EXPECT_EQ(journal(), "pending:" + digest);
    r = a->apply_mutation({senden()});
    EXPECT_EQ(ergebnis(*r),
              "Der frühere SMTP-Versuch hat keinen eindeutigen Abschluss. Bitte beim Empfänger oder im "
              "Postfach prüfen; Kelvo sendet diese Nachricht nicht automatisch doppelt.");
    EXPECT_EQ(senke.eintraege("data").size(), 1u);

    // The change's own limit below the step limit cuts the transfer itself.
    g.auftrag = std::chrono::milliseconds(1500);
    auto knapp = adapter(einstellungen(), g);
    r = knapp->apply_mutation({senden(roh_text, "t-2")});
    EXPECT_EQ(ergebnis(*r), "Zeitüberschreitung nach 1500 ms");
    EXPECT_EQ(journal("t-2"), "pending:" + digest);
}

}  // namespace
}  // namespace kelvo::mail
