// Sending: the journal against stalls, parallel attempts, a full quota and a
// foreign sender.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "core/sha256.hpp"
#include "platform/testdata/testprozess.hpp"
#include "standards/mail/adapter.hpp"
#include "standards/mail/testdata/postfach.hpp"

namespace kelvo::mail {
namespace {

using test::DovecotOptionen;

// More than the 1K quota of the quota test, in lines SMTP accepts.
const std::string roh_text = [] {
    // The Message-ID is fixed so that repeated attempts carry the same bytes, and with them the
    // same digest. The From address is the one the journal's key is built from.
    std::string t =
        "From: absender@kelvo.test\r\nTo: a@kelvo.test\r\nSubject: Versand\r\nMessage-ID: "
        "<j-1@kelvo.test>\r\n\r\n";
    // 40 lines of 62 bytes make a body of 2480 bytes, so the message exceeds 1024 bytes even
    // without its header.
    for (int i = 0; i < 40; ++i) t += std::string(60, 'x') + "\r\n";
    return t;
}();

// Two calls with the defaults give the same token and the same bytes, which is how the tests ask
// for the same order again. A test that needs an independent journal entry passes its own token.
core::Mutation senden(const std::string& roh = roh_text, std::string token = "t-1") {
    return core::mutation::Send{std::move(token),
                                std::vector<std::uint8_t>(roh.begin(), roh.end())};
}

// Looks at the first outcome alone. An empty list makes at() throw, so the test fails instead of
// reading past the end; an outcome other than Failed counts as "ok".
std::string ergebnis(const std::vector<core::MutationOutcome>& r) {
    if (const auto* f = std::get_if<core::outcome::Failed>(&r.at(0))) return f->message;
    return "ok";
}

// Mailbox fixture for the sending tests. The mode goes on to Postfach at construction, so a test
// that needs the sink to behave differently from the start derives a class of its own.
class Versand : public test::Postfach {
  protected:
    explicit Versand(std::string modus = "normal")
        : Postfach(DovecotOptionen{}, std::move(modus)) {}
    // Reads the entry straight from disk, under the SHA-256 of sender, NUL and token. A file that
    // is missing cannot be opened and reads as "", so "" stands for no entry as well as for an
    // empty one.
    std::string journal(const std::string& token = "t-1") {
        std::string schluessel = "absender@kelvo.test";
        // Appended as a character: inside a string literal the NUL would end the conversion to
        // std::string and be lost.
        schluessel.push_back('\0');
        schluessel += token;
        std::ifstream ein(ordner / "versandjournal" / core::sha256_hex(schluessel));
        return {std::istreambuf_iterator<char>(ein), {}};
    }
    // Taken over the whole raw message, header included. Journal entries have the form
    // "step:digest", so comparing with it checks the step and the message at once.
    const std::string digest = core::sha256_hex(roh_text);
};

TEST_F(Versand, ZweiGleichzeitigeErsteVersucheEinData) {
    auto a = adapter();
    std::vector<core::MutationOutcome> eins, zwei;
    // Both threads use one adapter with the same token and message. Each writes to its own vector,
    // and these are read after both joins, so the test itself needs no lock.
    std::thread t1([&] { eins = *a->apply_mutation({senden()}); });
    std::thread t2([&] { zwei = *a->apply_mutation({senden()}); });
    t1.join();
    t2.join();
    EXPECT_EQ(senke.eintraege("data").size(), 1u);
    const std::string e1 = ergebnis(eins), e2 = ergebnis(zwei);
    // False just when both calls fail. One of the two may report a failure, for which of them wins
    // the race is open; what must hold is the single transfer above and the finished entry below.
    EXPECT_TRUE((e1 == "ok") != (e2 == "ok") || (e1 == "ok" && e2 == "ok")) << e1 << " / " << e2;
    EXPECT_EQ(journal(), "done:" + digest);
}

TEST_F(Versand, FremderAbsenderWirdAbgelehnt) {
    auto r =
        adapter()->apply_mutation({senden(test::testnachricht("x", "f@k", "fremd@kelvo.test"))});
    EXPECT_EQ(ergebnis(*r), "Ungültiger Absender.");
    EXPECT_TRUE(senke.eintraege("data").empty());
    // Holds when the directory was never created and also when it exists but is empty. The order
    // matters: is_empty would throw on a missing path, and && keeps it from being called then.
    EXPECT_FALSE(std::filesystem::exists(ordner / "versandjournal") &&
                 !std::filesystem::is_empty(ordner / "versandjournal"));
}

TEST_F(Versand, VolleQuoteDannNurDieKopie) {
    // The quota binds the mailbox, not the SMTP sink: the transfer succeeds while storing the copy
    // of about 2.5 KB in a 1 KB mailbox fails.
    dovecot.benutzer_aendern(benutzer, kennwort, "userdb_quota_rule=*:storage=1K");
    auto a = adapter();
    auto r = a->apply_mutation({senden()});
    EXPECT_TRUE(
        ergebnis(*r).starts_with("Nachricht wurde versendet; die Kopie in Gesendet fehlt noch: "))
        << ergebnis(*r);
    // "sent:" records that the transfer is done and the copy is outstanding. The next call with
    // this token goes on from there.
    EXPECT_EQ(journal(), "sent:" + digest);
    dovecot.benutzer_aendern(benutzer, kennwort, "");
    r = a->apply_mutation({senden()});
    EXPECT_EQ(ergebnis(*r), "ok");
    // Still one transfer after two calls: the second one added the missing copy without sending
    // the message again.
    EXPECT_EQ(senke.eintraege("data").size(), 1u);
    EXPECT_EQ(journal(), "done:" + digest);
    const std::string kopien = dovecot.doveadm("search -u " + benutzer + " mailbox Sent ALL");
    // The search prints one line for each hit, so the number of line breaks is the number of
    // copies.
    EXPECT_EQ(std::count(kopien.begin(), kopien.end(), '\n'), 1) << kopien;
}

// A delivery that ends before the final "." or whose message the server
// refuses cannot have been accepted: the attempt is taken back for good (no
// journal entry), the failure says it never arrived, and the same order
// later goes out exactly once. A connection lost after the "." stays open.
TEST_F(Versand, NichtAngenommenNimmtDenVersuchZurueck) {
    // Each row is one way for the first attempt to fail. nicht_angekommen decides what is expected
    // afterwards: true means no entry and a second attempt that sends, false a "data:" entry that
    // blocks it.
    const struct {
        const char* name;
        const char* modus;  // nullptr: nothing listens
        const char* kennwort;
        bool nicht_angekommen;
        const char* meldung;  // how the failure begins
    } faelle[] = {
        {"verbindung_verweigert", nullptr, "smtp-geheim", true, "SMTP-Verbindung gescheitert"},
        {"anmeldung", "normal", "anders", true, "SMTP-Anmeldung abgelehnt"},
        {"absender", "mail_ablehnen", "smtp-geheim", true,
         "Der Server lehnte ab: 5.7.1 Absender abgelehnt"},
        {"empfaenger", "rcpt_ablehnen", "smtp-geheim", true,
         "Der Server lehnte ab: 5.1.1 Empfaenger unbekannt"},
        {"nachricht_5xx", "daten_ablehnen", "smtp-geheim", true,
         "Der Server lehnte ab: 5.6.0 Nachricht abgelehnt"},
        {"nachricht_4xx", "daten_spaeter", "smtp-geheim", true,
         "Der Server lehnte ab: 4.3.0 Bitte spaeter"},
        {"verloren_nach_punkt", "abbruch", "smtp-geheim", false, "SMTP hat den Versand nicht"},
    };
    int nummer = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // A token for each case, "t-stufe-1" and so on, keeps the journal entries apart although
        // the message is the same throughout.
        const std::string token = "t-stufe-" + std::to_string(++nummer);
        std::optional<platform::test::SmtpSenke> scheitert;
        auto e = einstellungen();
        // Without a mode this free port stays in the settings and the connection is refused;
        // otherwise the port of the failing server replaces it below.
        e.smtp.port = platform::test::freier_port();
        if (f.modus != nullptr) {
            scheitert.emplace(ordner.pfad(), zertifikat, f.modus, "absender@kelvo.test",
                              f.kennwort);
            e.smtp.port = scheitert->starttls_port();
        }
        auto r = adapter(e)->apply_mutation({senden(roh_text, token)});
        ASSERT_TRUE(r);
        // Points into r, so it must not be used once r is assigned again for the second attempt.
        const auto* fehl = std::get_if<core::outcome::Failed>(&r->at(0));
        ASSERT_NE(fehl, nullptr);
        EXPECT_EQ(fehl->nicht_angekommen, f.nicht_angekommen) << fehl->message;
        EXPECT_NE(fehl->message.find(f.meldung), std::string::npos) << fehl->message;
        EXPECT_FALSE(fehl->abgelehnt) << "waits for the server, is not refused for good";
        EXPECT_EQ(journal(token), f.nicht_angekommen ? "" : "data:" + digest);
        scheitert.reset();

        // The fixture's sink serves the second attempt of each case, so its count grows from case
        // to case. Taken here, it lets the checks below ask for exactly one more or none.
        const std::size_t vorher = senke.eintraege("data").size();
        r = adapter()->apply_mutation({senden(roh_text, token)});
        ASSERT_TRUE(r);
        if (f.nicht_angekommen) {
            EXPECT_EQ(ergebnis(*r), "ok");
            EXPECT_EQ(journal(token), "done:" + digest);
            EXPECT_EQ(senke.eintraege("data").size(), vorher + 1);
        } else {
            EXPECT_TRUE(ergebnis(*r).starts_with("Der frühere SMTP-Versuch")) << ergebnis(*r);
            EXPECT_EQ(senke.eintraege("data").size(), vorher);
        }
    }
}

// A message larger than the server takes is refused for good with its size
// in German: with SIZE in the EHLO before MAIL FROM (nothing of it goes
// out), else by the server's 552 after the final ".". Nothing is left in
// the journal, and the limit is kept for the next queueing.
TEST_F(Versand, ZuGrosseNachrichtWirdEndgueltigAbgelehnt) {
    // Lines of 76 bytes are added until the size reaches 1,600,000, so it ends at most 75 bytes
    // above that: over the limit of 1,048,576 and shown as 1,6 MB in both messages.
    std::string gross = "From: absender@kelvo.test\r\nTo: a@kelvo.test\r\nSubject: Gross\r\n\r\n";
    while (gross.size() < 1'600'000) gross += std::string(74, 'x') + "\r\n";
    // grenze is what the adapter should know afterwards: the announced number in the first case,
    // nothing in the second, where the refusal names no limit.
    const struct {
        const char* name;
        const char* modus;
        const char* meldung;
        std::optional<std::uint64_t> grenze;
    } faelle[] = {
        {"angekuendigt", "groesse_1048576",
         "Die Nachricht ist mit Anhängen 1,6 MB groß; der Server nimmt höchstens 1 MB an.",
         1048576},
        {"nach_dem_punkt", "groesse_still_1048576",
         "Die Nachricht ist mit Anhängen 1,6 MB groß; das ist dem Server zu groß.", std::nullopt},
    };
    int nummer = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        platform::test::SmtpSenke klein(ordner.pfad(), zertifikat, f.modus, "absender@kelvo.test",
                                        "smtp-geheim");
        auto e = einstellungen();
        e.smtp.port = klein.starttls_port();
        // Kept in a variable because the limit learned from the refusal is asked of this same
        // adapter at the end.
        auto a = adapter(e);
        const std::string token = "t-gross-" + std::to_string(++nummer);
        auto r = a->apply_mutation({senden(gross, token)});
        ASSERT_TRUE(r);
        const auto* fehl = std::get_if<core::outcome::Failed>(&r->at(0));
        ASSERT_NE(fehl, nullptr);
        EXPECT_EQ(fehl->message, f.meldung);
        // Unlike the refusals of the test before, this one is final: abgelehnt is set and retry is
        // 0, as the same bytes would be too large again.
        EXPECT_TRUE(fehl->abgelehnt);
        EXPECT_EQ(fehl->retry, 0);
        EXPECT_EQ(journal(token), "");
        EXPECT_TRUE(klein.eintraege("data").empty());
        EXPECT_EQ(a->groesste_nachricht(), f.grenze);
    }
}

// Rests of a replacement cut by a crash: a whole later entry of the same
// message is put in place, anything else of this journal's form is removed,
// another provider's files are left as they are.
TEST(Versandjournal, RestEinesAbgebrochenenUeberschreibens) {
    // Needs no mailbox or server, since the clean-up works on a directory alone.
    platform::test::Testordner t;
    const auto ordner = t.pfad() / "versandjournal";
    std::filesystem::create_directories(ordner);
    // d stands for the message of the entry, x for a different one. Both are full digests, so a
    // row with x fails for the wrong message and not for its form.
    const std::string d = core::sha256_hex("a"), x = core::sha256_hex("b");
    // A leftover wins when its digest matches and its step is later: "sent:" replaces "pending:"
    // or "data:", but "pending:" does not replace "sent:". A digest cut to 20 characters is
    // dropped, and a leftover without an entry beside it does not create one.
    const struct {
        const char* name;
        std::optional<std::string> alt;
        std::string neu;
        std::optional<std::string> danach;  // the file afterwards
        bool rest_bleibt;
    } faelle[] = {
        {"gesendet", "pending:" + d, "sent:" + d, "sent:" + d, false},
        {"erledigt", "sent:" + d, "done:" + d, "done:" + d, false},
        {"pending_zu_done", "pending:" + d, "done:" + d, "done:" + d, false},
        {"rueckwaerts", "sent:" + d, "pending:" + d, "sent:" + d, false},
        {"andere_nachricht", "pending:" + d, "sent:" + x, "pending:" + d, false},
        {"abgeschnitten", "pending:" + d, "sent:" + d.substr(0, 20), "pending:" + d, false},
        {"daten", "prepared:" + d, "data:" + d, "data:" + d, false},
        {"nach_den_daten", "data:" + d, "sent:" + d, "sent:" + d, false},
        {"daten_rueckwaerts", "data:" + d, "prepared:" + d, "data:" + d, false},
        {"ohne_datei", std::nullopt, "sent:" + d, std::nullopt, false},
        {"fremdes_journal", "begonnen", "fertig:abc", "begonnen", true},
    };
    int i = 0;
    for (const auto& f : faelle) {
        // Names come from the running number, so the second loop finds the same files again as
        // long as it starts from 0 and keeps the order.
        const std::string name = core::sha256_hex(std::to_string(++i));
        if (f.alt) std::ofstream(ordner / name) << *f.alt;
        // The stream is a temporary and closes at the end of the statement, so the content is on
        // file before the clean-up reads it.
        std::ofstream(ordner / (name + ".0123456789abcdef.neu")) << f.neu;
    }
    // One call handles the pairs of all rows together, so a leftover that has to stay must not
    // keep the others from being settled.
    ASSERT_TRUE(versandjournal_reste_abschliessen(ordner));
    i = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const std::string name = core::sha256_hex(std::to_string(++i));
        const auto datei = ordner / name;
        if (f.danach) {
            std::ifstream ein(datei);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(ein), {}), *f.danach);
        } else {
            EXPECT_FALSE(std::filesystem::exists(datei));
        }
        EXPECT_EQ(std::filesystem::exists(ordner / (name + ".0123456789abcdef.neu")),
                  f.rest_bleibt);
    }
}

// An entry that shows the final "." never went out (only the first step,
// or what a power loss left of its creation) starts over and the message
// goes out once; an entry that may have reached the "." (the data step, or
// an earlier version's single first step) is never sent again.
TEST_F(Versand, JournalOhneDatenschrittBeginntNeu) {
    const std::string x = core::sha256_hex("andere Bytes");
    // stand is what the adapter reports before sending, gesendet whether the message then goes
    // out. A damaged entry such as "pend" counts as unbekannt and is sent; a whole "prepared:"
    // with another message's digest counts as begonnen and is not.
    const struct {
        const char* name;
        std::string eintrag;
        core::Versandstand stand;
        bool gesendet;
    } faelle[] = {
        {"leer", "", core::Versandstand::unbekannt, true},
        {"angeschnitten", "pend", core::Versandstand::unbekannt, true},
        {"halber_digest", "prepared:" + digest.substr(0, 30), core::Versandstand::unbekannt, true},
        {"vorbereitet", "prepared:" + digest, core::Versandstand::fortsetzbar, true},
        {"daten", "data:" + digest, core::Versandstand::begonnen, false},
        {"frueheres_pending", "pending:" + digest, core::Versandstand::begonnen, false},
        {"andere_nachricht", "prepared:" + x, core::Versandstand::begonnen, false},
    };
    auto a = adapter();
    // Created by hand because the entries are written before the first sending; without the
    // directory the ofstream would fail silently and each case would run without an entry.
    std::filesystem::create_directories(ordner / "versandjournal");
    int nummer = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const std::string token = "t-neu-" + std::to_string(++nummer);
        {
            // The same key as in journal(); if the two differed, the adapter would not see the
            // prepared entry.
            std::string schluessel = "absender@kelvo.test";
            schluessel.push_back('\0');
            schluessel += token;
            std::ofstream(ordner / "versandjournal" / core::sha256_hex(schluessel)) << f.eintrag;
        }
        const auto send = senden(roh_text, token);
        // Asked before apply_mutation, which moves the entry on to "done:" in the cases that send.
        EXPECT_EQ(a->versandstand(std::get<core::mutation::Send>(send)), f.stand);
        const std::size_t vorher = senke.eintraege("data").size();
        auto r = a->apply_mutation({send});
        ASSERT_TRUE(r);
        EXPECT_EQ(senke.eintraege("data").size(), vorher + (f.gesendet ? 1 : 0));
        if (f.gesendet) {
            EXPECT_EQ(ergebnis(*r), "ok");
            EXPECT_EQ(journal(token), "done:" + digest);
        } else {
            EXPECT_TRUE(ergebnis(*r).starts_with("Der frühere SMTP-Versuch")) << ergebnis(*r);
            // The refused attempt leaves the entry as it was, so a further one meets the same
            // state.
            EXPECT_EQ(journal(token), f.eintrag);
        }
    }
}

// Runs the sink in "stau" mode, where the transfer gets no clear end.
class Stau : public Versand {
  protected:
    Stau() : Versand("stau") {}
};

TEST_F(Stau, UnklarerVersandWirdNieWiederholt) {
    Grenzen g;
    g.imap = std::chrono::seconds(5);
    // Shorter than the 10 seconds for the whole order, so the step limit is the one that ends the
    // first attempt.
    g.smtp_schritt = std::chrono::seconds(2);
    g.auftrag = std::chrono::seconds(10);
    auto a = adapter(einstellungen(), g);
    auto r = a->apply_mutation({senden()});
    EXPECT_EQ(ergebnis(*r),
              "SMTP hat den Versand nicht eindeutig bestätigt. Bitte den Versand prüfen; es "
              "erfolgt keine "
              "automatische Wiederholung.");
    EXPECT_EQ(journal(), "data:" + digest);
    // Same token and message again: the "data:" entry is answered with a different text, and the
    // count below shows that nothing was transferred a second time.
    r = a->apply_mutation({senden()});
    EXPECT_EQ(
        ergebnis(*r),
        "Der frühere SMTP-Versuch hat keinen eindeutigen Abschluss. Bitte beim Empfänger oder im "
        "Postfach prüfen; Kelvo sendet diese Nachricht nicht automatisch doppelt.");
    EXPECT_EQ(senke.eintraege("data").size(), 1u);

    // The change's own limit below the step limit cuts the transfer itself.
    g.auftrag = std::chrono::milliseconds(1500);
    auto knapp = adapter(einstellungen(), g);
    // A new token, since "t-1" would be turned away by its entry before a transfer starts. With
    // 1.5 seconds for the order against 2 for a step, the failure names 1500 ms.
    r = knapp->apply_mutation({senden(roh_text, "t-2")});
    EXPECT_EQ(ergebnis(*r), "Zeitüberschreitung nach 1500 ms");
    // Cut off by the order's own limit, the transfer is just as undecided as after the stall, so
    // the entry stays at "data:".
    EXPECT_EQ(journal("t-2"), "data:" + digest);
}

}  // namespace
}  // namespace kelvo::mail
