// Sending, drafts and the send journal against a real Cyrus 3.6 and the SMTP sink it submits to.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "core/base64url.hpp"
#include "core/sha256.hpp"
#include "platform/testdata/dateiprotokoll.hpp"
#include "platform/testdata/kindumgebung.hpp"
#include "platform/testdata/nginx.hpp"
#include "platform/testdata/testordner.hpp"
#include "standards/dav/eintrag.hpp"
#include "standards/dav/kennung.hpp"
#include "standards/formats/vcard.hpp"
#include "standards/jmap/adapter.hpp"
#include "standards/jmap/anhang.hpp"
#include "standards/jmap/methode.hpp"
#include "standards/jmap/ordner.hpp"
#include "standards/jmap/testdata/cyrus.hpp"
#include "standards/jmap/testdata/cyrusumfeld.hpp"
#include "standards/jmap/versand.hpp"

namespace kelvo::jmap {
namespace {

using namespace cyrustest;

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::string ausgehend(const std::string& von, const std::string& betreff) {
    return "From: " + von + "\r\nTo: anna-" + betreff + "@example.org\r\nBcc: geheim-" + betreff +
           "@example.org\r\nSubject: " + betreff + "\r\nMessage-ID: <" + betreff +
           "@example.org>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nHallo\r\n";
}

// The mails of the mailbox with `rolle` as Email objects (id, keywords, blobId, size).
std::vector<nlohmann::json> mails_mit_rolle(JmapAdapter& a, const std::string& rolle) {
    const auto s = *a.sitzung();
    auto postfaecher = jmap_ordner_laden(a.zugang(), s);
    if (!postfaecher) return {};
    for (const auto& p : *postfaecher) {
        if (p.value("role", nlohmann::json()) != rolle) continue;
        auto q = jmap_methode_aufrufen(a.zugang(), s, "Email/query",
                                       {{"filter", {{"inMailbox", p["id"]}}}});
        if (!q) return {};
        auto g = jmap_methode_aufrufen(
            a.zugang(), s, "Email/get",
            {{"ids", (*q)["ids"]},
             {"properties", {"id", "keywords", "blobId", "size", "mailboxIds"}}});
        if (!g) return {};
        return (*g)["list"].get<std::vector<nlohmann::json>>();
    }
    return {};
}

std::size_t alle_mails(JmapAdapter& a) {
    auto q =
        jmap_methode_aufrufen(a.zugang(), *a.sitzung(), "Email/query", nlohmann::json::object());
    return q ? (*q)["ids"].size() : 0;
}

// The DATA the sink took for a recipient.
std::vector<nlohmann::json> daten_an(const std::string& empfaenger) {
    std::vector<nlohmann::json> aus;
    for (auto& e : cyrus().senke()->eintraege("data")) {
        for (const auto& an : e["an"]) {
            if (an == empfaenger) {
                aus.push_back(e);
                break;
            }
        }
    }
    return aus;
}

std::string journal_von(JmapAdapter& a, const std::string& token, bool senden = true) {
    std::ifstream ein(
        jmap_journaldatei(umfeld->ordner / "journal", a.sitzung()->scope, token, senden));
    return {std::istreambuf_iterator<char>(ein), {}};
}

TEST(JmapCyrus, ASendWithBccGoesOutOnceWithoutItsBccAndIsFiledInSentOnly) {
    auto a = konto("versand");
    const std::string roh = ausgehend("versand@example.org", "bcc");
    auto r = a->apply_mutation({core::mutation::Send{"t-bcc", bytes(roh)}});
    ASSERT_TRUE(r) << r.error().debug();
    const auto* done = std::get_if<core::outcome::Done>(&(*r)[0]);
    ASSERT_NE(done, nullptr) << std::get<core::outcome::Failed>((*r)[0]).message;
    ASSERT_TRUE(done->new_id);

    const auto daten = daten_an("anna-bcc@example.org");
    ASSERT_EQ(daten.size(), 1u);
    EXPECT_EQ(daten[0]["an"], (nlohmann::json{"anna-bcc@example.org", "geheim-bcc@example.org"}));
    const auto inhalt = core::base64_streng_dekodieren(daten[0]["daten"].get<std::string>());
    ASSERT_TRUE(inhalt);
    const std::string& text = *inhalt;
    EXPECT_EQ(text.find("Bcc"), std::string::npos) << text;
    EXPECT_NE(text.find("Subject: bcc"), std::string::npos);

    const auto gesendet = mails_mit_rolle(*a, "sent");
    ASSERT_EQ(gesendet.size(), 1u);
    EXPECT_FALSE(gesendet[0]["keywords"].contains("$draft"));
    EXPECT_EQ(gesendet[0]["mailboxIds"].size(), 1u);
    EXPECT_TRUE(mails_mit_rolle(*a, "drafts").empty());
    const auto k = jmap_kennung_lesen(*done->new_id);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->email, gesendet[0]["id"]);
    EXPECT_EQ(journal_von(*a, "t-bcc"),
              R"({"digest":")" + core::sha256_hex(roh) + R"(","email":")" + k->email +
                  R"(","import_offen":false,"versand_offen":false,"fertig":true})");
    EXPECT_EQ(a->versandstand(core::mutation::Send{"t-bcc", bytes(roh)}),
              core::Versandstand::erledigt);

    // The same order again sends nothing; the token with other bytes is refused.
    auto nochmal = a->apply_mutation({core::mutation::Send{"t-bcc", bytes(roh)},
                                      core::mutation::Send{"t-bcc", bytes(roh + "x")}});
    ASSERT_TRUE(nochmal);
    EXPECT_EQ((*nochmal)[0], core::MutationOutcome(core::outcome::Done{}));
    EXPECT_EQ(std::get<core::outcome::Failed>((*nochmal)[1]).message,
              "Versandkennung wurde für eine andere Nachricht verwendet.");
    EXPECT_EQ(daten_an("anna-bcc@example.org").size(), 1u);
    EXPECT_EQ(mails_mit_rolle(*a, "sent").size(), 1u);
}

TEST(JmapCyrus, ADraftKeepsItsBccInADraftsMailboxMadeWhenMissing) {
    auto a = konto("entwurf");
    ASSERT_TRUE(mails_mit_rolle(*a, "drafts").empty());
    const std::string roh = ausgehend("entwurf@example.org", "entwurf");
    auto r = a->apply_mutation({core::mutation::SaveDraft{"t-e", bytes(roh)}});
    ASSERT_TRUE(r);
    ASSERT_TRUE(std::holds_alternative<core::outcome::Done>((*r)[0]))
        << std::get<core::outcome::Failed>((*r)[0]).message;
    const auto entwuerfe = ordner_mit_rolle(*a, core::FolderRole::drafts);
    EXPECT_EQ(entwuerfe.name, "Entwürfe");
    const auto mails = mails_mit_rolle(*a, "drafts");
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0]["keywords"]["$draft"], true);
    auto blob = jmap_blob_laden(a->zugang(), *a->sitzung(), mails[0]);
    ASSERT_TRUE(blob) << blob.error().debug();
    EXPECT_NE(blob->find("Bcc: geheim-entwurf@example.org"), std::string::npos);
    EXPECT_TRUE(daten_an("anna-entwurf@example.org").empty());
}

// A message larger than the submission server takes is refused for good with
// its size in German, goes out to no one, and leaves no imported draft behind.
TEST(JmapCyrus, ATooLargeSendIsRefusedForGoodAndLeavesNoDraft) {
    auto& server = umfeld->cyrus_klein();
    const std::string benutzer = "gross@example.org";
    server.benutzer_anlegen(benutzer, "geheim1");
    server.einliefern({test::Cyrus::mail("gross")}, benutzer);
    JmapEinstellungen e;
    e.url = server.basis();
    e.benutzer = benutzer;
    auto a = jmap_adapter_neu(benutzer, e, JmapGeheimnisse{"geheim1", "", ""},
                              umfeld->ordner / "journal-klein");
    ASSERT_TRUE(a) << a.error().debug();
    std::string roh = ausgehend(benutzer, "gross");
    const auto kopf_ende = roh.find("\r\n\r\n") + 4;
    std::string koerper;
    while (koerper.size() < 1'600'000) koerper += std::string(74, 'x') + "\r\n";
    roh.insert(kopf_ende, koerper);
    auto r = (*a)->apply_mutation({core::mutation::Send{"t-gross", bytes(roh)}});
    ASSERT_TRUE(r) << r.error().debug();
    const auto* f = std::get_if<core::outcome::Failed>(&(*r)[0]);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->message.starts_with("Die Nachricht ist mit Anhängen 1,6 MB groß; "))
        << f->message;
    // Cyrus names its submission server's SIZE: nothing is even uploaded.
    EXPECT_EQ((*a)->groesste_nachricht(), 1048576u);
    EXPECT_TRUE(f->abgelehnt);
    EXPECT_TRUE(mails_mit_rolle(**a, "drafts").empty());
    EXPECT_TRUE(mails_mit_rolle(**a, "sent").empty());
    EXPECT_TRUE(server.senke()->eintraege("data").empty());
}

// The child's half of the crash test: one send, killed by SIGKILL right after the n-th journal
// write; only run when the parent starts this program again with the order in the environment.
TEST(JmapVersandKind, SendenBisZumAbbruch) {
    const char* auftrag = std::getenv("KELVO_VERSAND_KIND");
    if (auftrag == nullptr) GTEST_SKIP() << "nur als Kindprozess";
    // The child dies by SIGKILL: its own test folder goes now (the parent's certificate serves).
    std::filesystem::remove_all(umfeld->ordner.pfad());
    std::istringstream ein(auftrag);
    std::string url, benutzer, journal, token, roh;
    unsigned schritt = 0;
    std::getline(ein, url, '\n');
    std::getline(ein, benutzer, '\n');
    std::getline(ein, journal, '\n');
    std::getline(ein, token, '\n');
    ein >> schritt;
    ein.ignore();
    roh.assign(std::istreambuf_iterator<char>(ein), {});
    JmapEinstellungen e;
    e.url = url;
    e.benutzer = benutzer;
    auto a = jmap_adapter_neu(benutzer, e, JmapGeheimnisse{"geheim1", "", ""}, journal);
    ASSERT_TRUE(a);
    std::filesystem::create_directories(journal);
    platform::test::Dateiprotokoll protokoll(journal);
    // Every journal write ends with the folder made durable.
    protokoll.abbrechen_nach("fsync .", schritt);
    (void)(*a)->apply_mutation({core::mutation::Send{token, bytes(roh)}});
    std::_Exit(3);  // the send ran past the write it should have died after
}

// What the server did with a request whose answer died with the child, done by the test.
enum class AmServer {
    nichts,
    entwurf_angelegt,  // the import: the draft is there
    eingereicht,       // the submission: the draft went out and was filed in Sent
    entwurf_entfernt,  // the user deleted the draft meanwhile
};

// Submits the draft of the journal's job `token` as our own submission request does.
void einreichen(JmapAdapter& a, const std::string& token, const std::string& an) {
    const auto s = *a.sitzung();
    const auto email = nlohmann::json::parse(journal_von(a, token))["email"].get<std::string>();
    auto identitaeten =
        jmap_methode_aufrufen(a.zugang(), s, "Identity/get", nlohmann::json::object());
    ASSERT_TRUE(identitaeten);
    auto entwuerfe = jmap_rollenordner_holen(a.zugang(), s, "drafts");
    auto gesendet = jmap_rollenordner_holen(a.zugang(), s, "sent");
    ASSERT_TRUE(entwuerfe && gesendet);
    auto r =
        jmap_methode_aufrufen(a.zugang(), s, "EmailSubmission/set",
                              {{"create",
                                {{"neu",
                                  {{"identityId", (*identitaeten)["list"][0]["id"]},
                                   {"emailId", email},
                                   {"envelope",
                                    {{"mailFrom", {{"email", a.zugang().einstellungen.benutzer}}},
                                     {"rcptTo", nlohmann::json::array({{{"email", an}}})}}}}}}},
                               {"onSuccessUpdateEmail",
                                {{"#neu",
                                  {{"keywords/$draft", nullptr},
                                   {"mailboxIds/" + *entwuerfe, nullptr},
                                   {"mailboxIds/" + *gesendet, true}}}}}});
    ASSERT_TRUE(r && r->contains("created")) << (r ? r->dump() : r.error().debug());
}

void entwurf_entfernen(JmapAdapter& a, const std::string& token) {
    const auto email = nlohmann::json::parse(journal_von(a, token))["email"].get<std::string>();
    auto r = jmap_methode_aufrufen(a.zugang(), *a.sitzung(), "Email/set",
                                   {{"destroy", nlohmann::json::array({email})}});
    ASSERT_TRUE(r && r->contains("destroyed")) << (r ? r->dump() : r.error().debug());
}

TEST(JmapCyrus, ASendKilledAfterAnyJournalWriteIsNeverSentTwice) {
    const std::string offen =
        "Ein früherer JMAP-Auftrag ist nicht eindeutig abgeschlossen. Bitte Entwürfe und Versand "
        "prüfen; keine "
        "automatische Wiederholung.";
    struct Fall {
        unsigned schritt;          // the journal write after which the child dies
        AmServer server;           // what the lost request did at the server
        bool erledigt;             // the next run ends Done (else refused)
        bool mit_kennung;          // ... with an id of its own
        std::size_t daten;         // DATA at the sink afterwards
        core::Versandstand stand;  // what the journal says after the kill
    };
    using S = core::Versandstand;
    using A = AmServer;
    // new, import open (made or not: looked up by the Message-ID), imported, submission open
    // (made, not made or undecidable: looked up among the submissions and by the draft's
    // place), complete
    const Fall faelle[] = {{1, A::nichts, true, true, 1, S::fortsetzbar},
                           {2, A::nichts, true, true, 1, S::nachzusehen},
                           {2, A::entwurf_angelegt, true, true, 1, S::nachzusehen},
                           {3, A::nichts, true, true, 1, S::fortsetzbar},
                           {4, A::nichts, true, true, 1, S::nachzusehen},
                           {4, A::eingereicht, true, true, 1, S::nachzusehen},
                           {4, A::entwurf_entfernt, false, false, 0, S::nachzusehen},
                           {5, A::nichts, true, false, 1, S::erledigt}};
    for (const auto& f : faelle) {
        const std::string name =
            "absturz" + std::to_string(f.schritt) +
            std::string(1, static_cast<char>('a' + static_cast<int>(f.server)));
        SCOPED_TRACE(name);
        auto a = konto(name);
        const std::string roh = ausgehend(name + "@example.org", name);
        const std::string an = "anna-" + name + "@example.org";
        const std::string journal = (umfeld->ordner / "journal").string();
        const std::string auftrag = cyrus().basis() + "\n" + name + "@example.org\n" + journal +
                                    "\nt\n" + std::to_string(f.schritt) + "\n" + roh;
        const platform::test::Kindumgebung umgebung({{"KELVO_VERSAND_KIND", auftrag}});
        const int status =
            platform::test::test_als_kind("--gtest_filter=JmapVersandKind.*", umgebung);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(a->versandstand(core::mutation::Send{"t", bytes(roh)}), f.stand);
        if (f.server == A::entwurf_angelegt) {
            auto e = a->apply_mutation({core::mutation::SaveDraft{"t-e", bytes(roh)}});
            ASSERT_TRUE(e && std::holds_alternative<core::outcome::Done>((*e)[0]));
        }
        if (f.server == A::eingereicht) einreichen(*a, "t", an);
        if (f.server == A::entwurf_entfernt) entwurf_entfernen(*a, "t");

        const std::size_t vorher = alle_mails(*a);
        auto r = a->apply_mutation({core::mutation::Send{"t", bytes(roh)}});
        ASSERT_TRUE(r) << r.error().debug();
        if (f.erledigt) {
            const auto* done = std::get_if<core::outcome::Done>(&(*r)[0]);
            ASSERT_NE(done, nullptr) << std::get<core::outcome::Failed>((*r)[0]).message;
            EXPECT_EQ(done->new_id.has_value(), f.mit_kennung);
        } else {
            EXPECT_EQ(std::get<core::outcome::Failed>((*r)[0]).message, offen);
        }
        // Imported before the crash: the submission took the stored draft, nothing new came in.
        if (f.schritt >= 3 || f.server == A::entwurf_angelegt) {
            EXPECT_EQ(alle_mails(*a), vorher);
        }
        if (f.erledigt) {
            EXPECT_TRUE(mails_mit_rolle(*a, "drafts").empty());
            EXPECT_EQ(a->versandstand(core::mutation::Send{"t", bytes(roh)}), S::erledigt);
        }
        EXPECT_EQ(daten_an(an).size(), f.daten);
        EXPECT_EQ(mails_mit_rolle(*a, "sent").size(), f.daten);
    }
}

}  // namespace
}  // namespace kelvo::jmap
