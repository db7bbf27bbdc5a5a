// The send path against the fake JMAP server: what the journal, the limits and odd answers do.
// The runs against Cyrus (Bcc, crashes, drafts) are in cyrus_test.cpp.

#include "standards/jmap/versand.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "core/sha256.hpp"
#include "platform/sperrdatei.hpp"
#include "platform/testdata/testordner.hpp"
#include "standards/jmap/adapter.hpp"
#include "standards/jmap/testdata/jmap_attrappe.hpp"

namespace kelvo::jmap {
namespace {

namespace fs = std::filesystem;

const std::string nachricht =
    "From: Max <MAX@example.org>\r\nTo: anna@example.org\r\nBcc: geheim@example.org\r\nSubject: "
    "Hallo\r\n"
    "Message-ID: <v1@example.org>\r\nMIME-Version: 1.0\r\nContent-Type: "
    "text/plain\r\n\r\nHallo\r\n";

// Runs a real JmapAdapter against the fake server with a journal folder of its own. The server's
// default handler reads `identitaeten` and `einreichen` at each call, so a test changes an answer
// by assigning the field, even after the adapter was made. Tests that need more replace
// `attrappe.methode` and pass the remaining names on to the handler that was there.
class JmapVersandTest : public ::testing::Test {
  protected:
    JmapVersandTest() {
        // Must come before an adapter is made: the fake server's certificate is the test's own,
        // and this variable names it as a trusted one.
        umgebung.setzen("SSL_CERT_FILE", zertifikat.zertifikat.string());
        // The answers of a server on which all goes well. A method not named here gets an empty
        // object, which the code under test sees as an answer lacking its members.
        attrappe.methode = [this](const std::string& name,
                                  const nlohmann::json&) -> nlohmann::json {
            if (name == "Mailbox/query")
                return {
                    {"queryState", "q"}, {"ids", {"d/1~", "s1"}}, {"total", 2}, {"position", 0}};
            // The Drafts id holds both characters a JSON pointer must escape: "/" becomes "~1" and
            // "~" becomes "~0", so "d/1~" has to appear as "d~11~0" in a patch path.
            if (name == "Mailbox/get") {
                return {{"state", "m"},
                        {"list",
                         {{{"id", "d/1~"}, {"name", "Entwürfe"}, {"role", "drafts"}},
                          {{"id", "s1"}, {"name", "Gesendet"}, {"role", "sent"}}}}};
            }
            if (name == "Identity/get") return {{"list", identitaeten}};
            // A new import is e7 unless a test says otherwise. An outcome naming e1, e3, e5 or e9
            // therefore shows that the id came from the journal, a look-up or a refusal.
            if (name == "Email/import") return {{"created", {{"neu", {{"id", "e7"}}}}}};
            if (name == "EmailSubmission/set") return einreichen;
            return nlohmann::json::object();
        };
    }

    // The adapter gets the folder `journal` names at this moment. A test that points the field
    // elsewhere has to make a new adapter afterwards.
    std::unique_ptr<JmapAdapter> adapter() {
        JmapEinstellungen e;
        e.url = attrappe.basis();
        e.benutzer = "max";
        auto a = jmap_adapter_neu("max@example.org", e, JmapGeheimnisse{"geheim", "", ""}, journal);
        EXPECT_TRUE(a) << a.error().debug();
        return std::move(*a);
    }

    // Send and SaveDraft carry the same token and bytes and differ in the mutation's type alone,
    // so a test can give both kinds one token and see that they stay apart.
    static core::Mutation senden(const std::string& token, const std::string& roh = nachricht,
                                 bool entwurf = false) {
        std::vector<std::uint8_t> b(roh.begin(), roh.end());
        if (entwurf) return core::mutation::SaveDraft{token, std::move(b)};
        return core::mutation::Send{token, std::move(b)};
    }

    // Runs one mutation and returns its outcome. A refused order is a Failed outcome inside a
    // successful call; an error of the call itself fails the test here.
    core::MutationOutcome ausfuehren(JmapAdapter& a, core::Mutation m) {
        auto r = a.apply_mutation({std::move(m)});
        EXPECT_TRUE(r) << r.error().debug();
        return r ? (*r)[0] : core::MutationOutcome{};
    }

    // The entry's path follows from the folder, the session's scope, the token and the kind of
    // order. It needs the session, so tests that count calls ask for the path or the session
    // before they clear the server's log.
    fs::path journaldatei(JmapAdapter& a, const std::string& token, bool send = true) {
        return jmap_journaldatei(journal, a.sitzung()->scope, token, send);
    }

    // Reads binary, so the comparisons see the entry byte for byte. A file that cannot be opened
    // reads as an empty string; whether an entry exists has to be asked with fs::exists.
    static std::string lesen(const fs::path& p) {
        std::ifstream ein(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(ein), {}};
    }

    // The order of these members matters: the certificate and the journal path are built from
    // `ordner`, the server from the certificate. They are destroyed in reverse, so the server is
    // gone before the folder it depends on.
    platform::test::Testordner ordner;
    platform::test::Umgebung umgebung;
    platform::test::TlsZertifikat zertifikat{ordner.pfad()};
    test::JmapAttrappe attrappe{zertifikat};
    fs::path journal = ordner / "versandjournal";
    // The first address is a near miss on purpose: "maxi" begins with "max", so a comparison by
    // prefix would pick i0. The second differs from the sender in letter case alone.
    nlohmann::json identitaeten = {{{"id", "i0"}, {"email", "maxi@example.org"}},
                                   {{"id", "i1"}, {"email", "max@EXAMPLE.org"}}};
    // The answer to EmailSubmission/set; tests assign a refusal, or a whole list of method
    // responses when filing the mail has to fail after an accepted submission.
    nlohmann::json einreichen = {{"created", {{"neu", {{"id", "sub1"}}}}}};
};

// Three orders under one token: the first goes all the way, the same one again is answered from
// its finished entry, and other bytes are refused because their digest differs from the entry's.
TEST_F(JmapVersandTest, ASendUploadsWithoutBccImportsSubmitsAndIsDoneOnce) {
    auto a = adapter();
    const auto s = *a->sitzung();
    attrappe.vergessen();
    const auto r = ausfuehren(*a, senden("t1"));
    EXPECT_EQ(r, core::MutationOutcome(core::outcome::Done{kennung_bilden(s, "s1", "e7")}));
    // The order of calls is part of the contract. The identity is asked first, so a sender without
    // one ends before anything is uploaded, and both mailboxes are known before the import creates
    // a draft.
    EXPECT_EQ(
        attrappe.methoden(),
        (std::vector<std::string>{"Identity/get", "Mailbox/query", "Mailbox/get", "Mailbox/query",
                                  "Mailbox/get", "Email/import", "EmailSubmission/set"}));
    ASSERT_EQ(attrappe.hochgeladen.size(), 1u);
    // The blind recipient is missing from the text others receive, yet stands in the envelope
    // checked below, which is what gets the mail to that address.
    EXPECT_EQ(attrappe.hochgeladen[0].find("Bcc"), std::string::npos);
    EXPECT_NE(attrappe.hochgeladen[0].find("To: anna@example.org"), std::string::npos);
    // The identity matched without letter case; the envelope names every recipient.
    const auto einreichung = attrappe.aufrufe().back().body["methodCalls"][0][1];
    EXPECT_EQ(einreichung["create"]["neu"]["identityId"], "i1");
    // mailFrom keeps the spelling of the From header, not that of the matched identity.
    EXPECT_EQ(
        einreichung["create"]["neu"]["envelope"],
        nlohmann::json::parse(
            R"({"mailFrom":{"email":"MAX@example.org"},"rcptTo":[{"email":"anna@example.org"},{"email":"geheim@example.org"}]})"));
    // Ids with "/" and "~" are escaped in the patch paths.
    EXPECT_EQ(einreichung["onSuccessUpdateEmail"]["#neu"],
              nlohmann::json::parse(
                  R"({"keywords/$draft":null,"mailboxIds/d~11~0":null,"mailboxIds/s1":true})"));
    // Compared as text, so the order of the members and the missing spaces count. The digest is of
    // the message as handed in, with its Bcc, not of the uploaded form.
    EXPECT_EQ(lesen(journaldatei(*a, "t1")),
              R"({"digest":")" + core::sha256_hex(nachricht) +
                  R"(","email":"e7","import_offen":false,"versand_offen":false,"fertig":true})");

    attrappe.vergessen();
    // The repeat gives a Done without an id, although the entry still holds e7; the first run's
    // Done named the mail.
    EXPECT_EQ(ausfuehren(*a, senden("t1")), core::MutationOutcome(core::outcome::Done{}));
    const auto anders = ausfuehren(*a, senden("t1", nachricht + "x"));
    EXPECT_EQ(std::get<core::outcome::Failed>(anders).message,
              "Versandkennung wurde für eine andere Nachricht verwendet.");
    EXPECT_TRUE(attrappe.aufrufe().empty());
}

// The same token and bytes serve as a draft and then as a send. Were the journal shared, the
// finished draft would make the send look done and it would never go out.
TEST_F(JmapVersandTest, ADraftKeepsItsBccAndHasAJournalOfItsOwn) {
    auto a = adapter();
    const auto s = *a->sitzung();
    EXPECT_EQ(ausfuehren(*a, senden("t", nachricht, true)),
              core::MutationOutcome(core::outcome::Done{kennung_bilden(s, "d/1~", "e7")}));
    ASSERT_EQ(attrappe.hochgeladen.size(), 1u);
    EXPECT_EQ(attrappe.hochgeladen[0], nachricht);
    EXPECT_EQ(lesen(journaldatei(*a, "t", false)),
              R"({"digest":")" + core::sha256_hex(nachricht) +
                  R"(","email":"e7","import_offen":false,"versand_offen":false,"fertig":true})");
    EXPECT_FALSE(fs::exists(journaldatei(*a, "t", true)));
    // A full Done with the id in Sent, not the empty one of a repeat: the send ran through its own
    // steps despite the finished draft.
    EXPECT_EQ(ausfuehren(*a, senden("t")),
              core::MutationOutcome(core::outcome::Done{kennung_bilden(s, "s1", "e7")}));
}

TEST_F(JmapVersandTest, WhatTheJournalHoldsDecidesBeforeAnythingIsSent) {
    auto a = adapter();
    const auto digest = core::sha256_hex(nachricht);
    // The name also becomes part of the token, so each case has an entry of its own and none meets
    // what another left.
    struct Fall {
        std::string name;
        std::string inhalt;
        std::string text;
    };
    const std::string unlesbar = "JMAP-Versandjournal unlesbar; vor Wiederholung Versand prüfen.";
    // Nothing, an object cut off inside a member name, and an object with text after it. The last
    // one's readable part even says "fertig":true, and still must not count as a finished send.
    const Fall faelle[] = {
        {"leer", "", unlesbar},
        {"abgeschnitten", R"({"digest":")" + digest + R"(","email":null,"import_o)", unlesbar},
        {"Text danach",
         R"({"digest":")" + digest +
             R"(","import_offen":false,"versand_offen":false,"fertig":true} x)",
         unlesbar},
    };
    // Opening a file for writing creates no folders, and no send has run yet that could have made
    // this one.
    fs::create_directories(journal);
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const std::string token = "j-" + f.name;
        // The temporary stream is closed at the end of the statement, so the content is on disk
        // before the send reads it.
        std::ofstream(journaldatei(*a, token)) << f.inhalt;
        attrappe.vergessen();
        const auto r = ausfuehren(*a, senden(token));
        EXPECT_EQ(std::get<core::outcome::Failed>(r).message, f.text);
        EXPECT_EQ(std::get<core::outcome::Failed>(r).retry, 0);
        EXPECT_TRUE(attrappe.aufrufe().empty());
        // The spoiled entry stays as it was. Overwriting it with a fresh one would let the next
        // run send a mail that may already be out.
        EXPECT_EQ(lesen(journaldatei(*a, token)), f.inhalt);
    }
    // Imported before: the submission follows without a new upload or import.
    std::ofstream(journaldatei(*a, "importiert"))
        << R"({"digest":")" + digest +
               R"(","email":"e3","import_offen":false,"versand_offen":false,"fertig":false})";
    const auto s = *a->sitzung();
    // The id is e3 from the entry, where a new import would have given e7.
    EXPECT_EQ(ausfuehren(*a, senden("importiert")),
              core::MutationOutcome(core::outcome::Done{kennung_bilden(s, "s1", "e3")}));
    EXPECT_TRUE(attrappe.hochgeladen.empty());
    EXPECT_EQ(attrappe.methoden().back(), "EmailSubmission/set");

    // Another holder of the lock: at once, nothing read or sent.
    auto sperre = platform::Sperrdatei::oeffnen(journaldatei(*a, "gesperrt").string() + ".lock");
    // The lock is a file beside the entry, its path with ".lock" added. `sperre` lives to the end
    // of the test, so the lock is held throughout the send below.
    ASSERT_TRUE(sperre && sperre->versuchen());
    attrappe.vergessen();
    const auto gesperrt = ausfuehren(*a, senden("gesperrt"));
    EXPECT_EQ(std::get<core::outcome::Failed>(gesperrt).message,
              "Dieser JMAP-Auftrag wird bereits bearbeitet.");
    EXPECT_TRUE(attrappe.aufrufe().empty());
    // The lock comes before the entry: a run that does not get it must not create or change one.
    EXPECT_FALSE(fs::exists(journaldatei(*a, "gesperrt")));
}

// A failure of the journal before the step it was to record carries the journal's kind, which
// the outbox keeps beside the text. An entry that cannot be read or makes no sense carries none:
// an earlier run may have got anywhere.
TEST_F(JmapVersandTest, JournalFailuresCarryTheirKind) {
    // Each case spoils the journal folder or the send's entry, before the send.
    const struct {
        const char* name;
        // Gets the fixture's `journal` by reference, so a case may point it elsewhere; `datei` was
        // worked out before from the usual folder.
        std::function<void(fs::path& ordner, const fs::path& datei)> verderben;
        // Only the beginning is compared, as the rest may be the system's own words for the
        // failure.
        const char* anfang;
        bool journal;
        bool nicht_angekommen;
    } faelle[] = {
        {"folder is a file",
         [](fs::path& ordner, const fs::path&) {
             // A plain file where the folder should be: neither the folder nor anything below it
             // can then be created.
             ordner = ordner.parent_path() / "als-datei";
             std::ofstream(ordner) << "x";
         },
         "JMAP-Versandjournal: ", true, true},
        {"lock cannot be opened",
         [](fs::path&, const fs::path& datei) { fs::create_directories(datei.string() + ".lock"); },
         "JMAP-Versandjournal: ", true, true},
        {"entry cannot be read",
         [](fs::path&, const fs::path& datei) { fs::create_directories(datei); },
         "JMAP-Versandjournal: ", false, false},
        {"entry unreadable",
         [](fs::path&, const fs::path& datei) {
             fs::create_directories(datei.parent_path());
             std::ofstream(datei) << "{";
         },
         "JMAP-Versandjournal unlesbar; vor Wiederholung Versand prüfen.", false, false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // The first case leaves the field pointing at its file, so it is set back in each round.
        journal = ordner / "versandjournal";
        const std::string token = std::string("art-") + f.name;
        // This adapter serves only to work out the path and is gone after the statement; the send
        // uses the next one, made once the folder is spoiled.
        f.verderben(journal, journaldatei(*adapter(), token));
        auto a = adapter();
        attrappe.vergessen();
        const auto r = std::get<core::outcome::Failed>(ausfuehren(*a, senden(token)));
        EXPECT_TRUE(r.message.starts_with(f.anfang)) << r.message;
        EXPECT_EQ(r.journal, f.journal);
        EXPECT_EQ(r.nicht_angekommen, f.nicht_angekommen);
        EXPECT_TRUE(attrappe.hochgeladen.empty());
    }
}

// The outbox lets a send whose journal failed with that kind go again once no entry is found,
// and under a changed connection the entry has another name. So a journal write that fails
// after a step (the import made a draft, the submission may have sent it) must not carry the
// kind; one before the step it was to record does, and the order then simply runs again.
TEST_F(JmapVersandTest, AJournalFailureAfterAStepDoesNotLookUnbegun) {
    const std::string importiert =
        R"({"digest":")" + core::sha256_hex(nachricht) +
        R"(","email":"e3","import_offen":false,"versand_offen":false,"fertig":false})";
    const struct {
        const char* name;
        std::string vorher;  // the entry before the run; none when empty
        const char* bei;     // the call during which the entry becomes unwritable
        bool journal;        // and so never reached the server
        // The last method the server saw, which shows where the run stopped. With the entry
        // spoiled during Identity/get, the mailboxes are still looked up, and the write due before
        // the next step fails: Mailbox/get is the last. Spoiled during Email/import, the draft
        // exists and writing down its id fails.
        const char* letzter;
    } faelle[] = {
        {"before the import", "", "Identity/get", true, "Mailbox/get"},
        {"after the import", "", "Email/import", false, "Email/import"},
        {"imported, before the submission", importiert, "Identity/get", true, "Mailbox/get"},
        {"after the submission", "", "EmailSubmission/set", false, "EmailSubmission/set"},
    };
    // A copy taken before the loop: every round replaces the handler, and passing calls on through
    // attrappe.methode itself would call the new one without end.
    const auto antworten = attrappe.methode;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        auto a = adapter();
        const std::string token = std::string("schritt-") + f.name;
        const fs::path datei = journaldatei(*a, token);
        if (!f.vorher.empty()) {
            fs::create_directories(journal);
            std::ofstream(datei) << f.vorher;
        }
        // A directory in the entry's place: every later write of it fails.
        attrappe.methode = [&](const std::string& name, const nlohmann::json& argumente) {
            if (name == f.bei) {
                // The run may have written its entry as a file by now, and a directory cannot be
                // created while that stands there.
                fs::remove(datei);
                fs::create_directory(datei);
            }
            return antworten(name, argumente);
        };
        attrappe.vergessen();
        const auto r = std::get<core::outcome::Failed>(ausfuehren(*a, senden(token)));
        EXPECT_TRUE(r.message.starts_with("JMAP-Versandjournal: ")) << r.message;
        EXPECT_EQ(r.journal, f.journal);
        EXPECT_EQ(r.nicht_angekommen, f.journal);
        EXPECT_EQ(attrappe.methoden().back(), f.letzter);
    }
}

// An import whose answer got lost is settled by looking for the draft by its Message-ID:
// found, the submission takes it; not found (also a hit whose Message-ID only contains the
// one asked for), the message is imported again; a server that refuses the same import as
// "alreadyExists" names the draft it holds. Only then is it submitted, once.
TEST_F(JmapVersandTest, AnOpenImportIsSettledByTheDraftsMessageId) {
    auto a = adapter();
    const auto s = *a->sitzung();
    const auto digest = core::sha256_hex(nachricht);
    // The state after a run that asked for the import and never recorded its answer: no id, and
    // the step marked as open.
    const std::string import_offen =
        R"({"digest":")" + digest +
        R"(","email":null,"import_offen":true,"versand_offen":false,"fertig":false})";
    struct Fall {
        std::string name;
        nlohmann::json treffer;     // messageId lists of the drafts Email/query finds
        nlohmann::json importiert;  // the answer to a new Email/import
        std::string email;          // the Email submitted
        // Whether the message had to be uploaded again; a found draft makes that needless.
        bool neu_hochgeladen;
    };
    // The submitted id tells which way was taken: e5 is the draft found by the look-up, e7 a new
    // import, e9 the draft named in the server's refusal.
    const Fall faelle[] = {
        {"gefunden", {{"v1@example.org"}}, {}, "e5", false},
        {"nicht da", nlohmann::json::array(), {{"created", {{"neu", {{"id", "e7"}}}}}}, "e7", true},
        {"nur ähnlich",
         {{"xv1@example.org"}},
         {{"created", {{"neu", {{"id", "e7"}}}}}},
         "e7",
         true},
        {"schon importiert",
         nlohmann::json::array(),
         {{"notCreated", {{"neu", {{"type", "alreadyExists"}, {"existingId", "e9"}}}}}},
         "e9",
         true},
    };
    fs::create_directories(journal);
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const std::string token = "i-" + f.name;
        std::ofstream(journaldatei(*a, token)) << import_offen;
        nlohmann::json abfrage;
        // `standard` is a copy of the handler in place so far, so each round adds a layer. The
        // newest one answers the three Email methods itself; the rest falls through to the
        // fixture's.
        attrappe.methode = [&, standard = attrappe.methode](const std::string& name,
                                                            const nlohmann::json& arg) {
            if (name == "Email/query") {
                abfrage = arg;
                nlohmann::json ids = nlohmann::json::array();
                // The query yields ids alone. Whether a hit is really the draft can be told only
                // from the messageId in the Email/get that follows.
                for (std::size_t i = 0; i < f.treffer.size(); ++i) ids.push_back("e5");
                return nlohmann::json{{"ids", ids}, {"queryState", "q"}};
            }
            if (name == "Email/get") {
                nlohmann::json liste = nlohmann::json::array();
                for (const auto& mid : f.treffer)
                    liste.push_back({{"id", "e5"}, {"messageId", mid}});
                return nlohmann::json{{"list", liste}, {"state", "x"}};
            }
            if (name == "Email/import") return f.importiert;
            return standard(name, arg);
        };
        attrappe.vergessen();
        // Earlier rounds may have uploaded too, so the check below takes the difference.
        const std::size_t hochgeladen = attrappe.hochgeladen.size();
        EXPECT_EQ(ausfuehren(*a, senden(token)),
                  core::MutationOutcome(core::outcome::Done{kennung_bilden(s, "s1", f.email)}));
        // The search is limited to Drafts and asks for the header with its angle brackets, while
        // the messageId lists above come without them; the comparison has to allow for that.
        EXPECT_EQ(abfrage["filter"],
                  nlohmann::json::parse(
                      R"({"inMailbox":"d/1~","header":["Message-ID","<v1@example.org>"]})"));
        EXPECT_EQ(attrappe.hochgeladen.size() - hochgeladen, f.neu_hochgeladen ? 1u : 0u);
        EXPECT_EQ(attrappe.aufrufe().back().body["methodCalls"][0][1]["create"]["neu"]["emailId"],
                  f.email);
        EXPECT_EQ(lesen(journaldatei(*a, token)),
                  R"({"digest":")" + digest + R"(","email":")" + f.email +
                      R"(","import_offen":false,"versand_offen":false,"fertig":true})");
    }

    // No Message-ID to look for: the outcome stays open, nothing is sent.
    const std::string ohne = "From: max@example.org\r\nTo: anna@example.org\r\n\r\nHallo\r\n";
    // The digest must be that of `ohne`; with another one the order would be refused as a
    // different message before the open import was looked at.
    std::ofstream(journaldatei(*a, "ohne"))
        << R"({"digest":")" + core::sha256_hex(ohne) +
               R"(","email":null,"import_offen":true,"versand_offen":false,"fertig":false})";
    attrappe.vergessen();
    const auto r = ausfuehren(*a, senden("ohne", ohne));
    EXPECT_NE(std::get<core::outcome::Failed>(r).message.find("nicht eindeutig abgeschlossen"),
              std::string::npos);
    // The earlier import may have reached the server, so the failure must not claim that nothing
    // arrived.
    EXPECT_FALSE(std::get<core::outcome::Failed>(r).nicht_angekommen);
    for (const auto& aufruf : attrappe.methoden()) EXPECT_NE(aufruf, "EmailSubmission/set");
}

// A submission whose answer got lost: the server's submissions of the draft and the draft's
// place tell whether it went out; submitted again only when the draft still waits in Drafts
// with no submission, and left open for the user whenever the answers do not say.
TEST_F(JmapVersandTest, AnOpenSubmissionIsSettledAtTheServer) {
    auto a = adapter();
    const auto s = *a->sitzung();
    const auto digest = core::sha256_hex(nachricht);
    // The draft e1 is on the server and the submission was begun, with no answer recorded.
    const std::string offen_journal =
        R"({"digest":")" + digest +
        R"(","email":"e1","import_offen":false,"versand_offen":true,"fertig":false})";
    const std::string offen =
        "Ein früherer JMAP-Auftrag ist nicht eindeutig abgeschlossen. Bitte Entwürfe und Versand "
        "prüfen; keine automatische Wiederholung.";
    const nlohmann::json entwurf = {{"$draft", true}, {"$seen", true}};
    // `eingereicht`: submitted now, once. `schon_gesendet`: done without another submission.
    // `offen`: a Failed outcome with the entry unchanged.
    enum class Ende { eingereicht, schon_gesendet, offen };
    struct Fall {
        std::string name;
        nlohmann::json einreichungen;  // ids EmailSubmission/query finds
        nlohmann::json mails;          // Email/get's list
        Ende ende;
    };
    // A new submission needs all of this at once: no submission found, e1 itself in the list, in
    // Drafts, and still marked $draft. The cases ending in `offen` each break one point: no mail,
    // another id, another folder, Sent yet still a draft, keywords that are no object, a folder
    // whose value is a text instead of true. Sending on such an answer could deliver the mail
    // twice.
    const Fall faelle[] = {
        {"eingereicht", {"sub1"}, nlohmann::json::array(), Ende::schon_gesendet},
        {"in Gesendet",
         nlohmann::json::array(),
         {{{"id", "e1"}, {"mailboxIds", {{"s1", true}}}, {"keywords", {{"$seen", true}}}}},
         Ende::schon_gesendet},
        {"wartet in Entwürfen",
         nlohmann::json::array(),
         {{{"id", "e1"}, {"mailboxIds", {{"d/1~", true}}}, {"keywords", entwurf}}},
         Ende::eingereicht},
        {"Entwurf weg", nlohmann::json::array(), nlohmann::json::array(), Ende::offen},
        {"fremde Kennung",
         nlohmann::json::array(),
         {{{"id", "e2"}, {"mailboxIds", {{"d/1~", true}}}, {"keywords", entwurf}}},
         Ende::offen},
        {"verschoben",
         nlohmann::json::array(),
         {{{"id", "e1"}, {"mailboxIds", {{"x", true}}}, {"keywords", entwurf}}},
         Ende::offen},
        {"Gesendet und Entwurf",
         nlohmann::json::array(),
         {{{"id", "e1"}, {"mailboxIds", {{"s1", true}}}, {"keywords", entwurf}}},
         Ende::offen},
        {"Marken kein Objekt",
         nlohmann::json::array(),
         {{{"id", "e1"}, {"mailboxIds", {{"d/1~", true}}}, {"keywords", {"$draft"}}}},
         Ende::offen},
        {"Ordner als Text",
         nlohmann::json::array(),
         {{{"id", "e1"}, {"mailboxIds", {{"d/1~", "ja"}}}, {"keywords", entwurf}}},
         Ende::offen},
    };
    fs::create_directories(journal);
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const std::string token = "s-" + f.name;
        std::ofstream(journaldatei(*a, token)) << offen_journal;
        nlohmann::json abfrage;
        attrappe.methode = [&, standard = attrappe.methode](const std::string& name,
                                                            const nlohmann::json& arg) {
            if (name == "EmailSubmission/query") {
                abfrage = arg;
                return nlohmann::json{{"ids", f.einreichungen}, {"queryState", "q"}};
            }
            if (name == "Email/get") return nlohmann::json{{"list", f.mails}, {"state", "x"}};
            return standard(name, arg);
        };
        einreichen = {{"created", {{"neu", {{"id", "sub2"}}}}}};
        attrappe.vergessen();
        const auto r = ausfuehren(*a, senden(token));
        EXPECT_EQ(abfrage["filter"], nlohmann::json::parse(R"({"emailIds":["e1"]})"));
        const auto methoden = attrappe.methoden();
        // The count matters as much as the outcome, since a second submission would also end in
        // Done.
        EXPECT_EQ(std::ranges::count(methoden, "EmailSubmission/set"),
                  f.ende == Ende::eingereicht ? 1 : 0);
        // The entry already names e1, so importing again would only leave a second copy.
        EXPECT_EQ(std::ranges::count(methoden, "Email/import"), 0);
        if (f.ende == Ende::offen) {
            EXPECT_EQ(std::get<core::outcome::Failed>(r).message, offen);
            // The step stays marked as open, so a later run has to look again and cannot take the
            // order for a fresh one.
            EXPECT_EQ(lesen(journaldatei(*a, token)), offen_journal);
            continue;
        }
        // Both settled ends name e1 in Sent, whether this run submitted it or an earlier one had.
        EXPECT_EQ(r, core::MutationOutcome(core::outcome::Done{kennung_bilden(s, "s1", "e1")}));
        EXPECT_EQ(
            lesen(journaldatei(*a, token)),
            R"({"digest":")" + digest +
                R"(","email":"e1","import_offen":false,"versand_offen":false,"fertig":true})");
    }

    // No answer to the look-up: nothing is sent and the journal stays open for the next run.
    attrappe.methode = [standard = attrappe.methode](const std::string& name,
                                                     const nlohmann::json& arg) {
        // An answer without "ids" is not the same as an empty list: read as "no submission", it
        // could lead to sending again.
        if (name == "EmailSubmission/query") return nlohmann::json{{"queryState", "q"}};
        return standard(name, arg);
    };
    std::ofstream(journaldatei(*a, "s-stumm")) << offen_journal;
    attrappe.vergessen();
    EXPECT_TRUE(std::holds_alternative<core::outcome::Failed>(ausfuehren(*a, senden("s-stumm"))));
    EXPECT_EQ(std::ranges::count(attrappe.methoden(), "EmailSubmission/set"), 0);
    EXPECT_EQ(lesen(journaldatei(*a, "s-stumm")), offen_journal);
}

TEST_F(JmapVersandTest, LimitsAndOddAnswersLeaveTheJournalWhereItWas) {
    auto a = adapter();
    // Filled up so that message and filler together are one byte over the limit: with a limit of
    // 1000 and a message of 200 the filler would be 801, the sum 1001.
    const std::string zu_gross = std::string(jmap_nachrichtgrenze + 1 - nachricht.size(), 'x');
    const std::string grenze_text = "Versandkennung fehlt oder Nachricht ist größer als 50 MiB.";
    ASSERT_TRUE(a->sitzung());
    attrappe.vergessen();
    EXPECT_EQ(std::get<core::outcome::Failed>(ausfuehren(*a, senden("gross", nachricht + zu_gross)))
                  .message,
              grenze_text);
    EXPECT_EQ(std::get<core::outcome::Failed>(ausfuehren(*a, senden(""))).message, grenze_text);
    // Size and token are checked before the journal is touched, so not even its folder appears.
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_TRUE(attrappe.aufrufe().empty());

    // The entry as an order begins: no draft and no step in doubt.
    const std::string neu =
        R"({"digest":")" + core::sha256_hex(nachricht) +
        R"(","email":null,"import_offen":false,"versand_offen":false,"fertig":false})";
    // Failures while the journal shows no step in doubt left nothing at the server: the
    // order may run again.
    identitaeten = {{{"id", "i0"}, {"email", "maxi@example.org"}}};
    const auto fremd = std::get<core::outcome::Failed>(ausfuehren(*a, senden("fremd")));
    EXPECT_EQ(fremd.message, "Der Absender passt zu keiner JMAP-Versandidentität.");
    EXPECT_TRUE(fremd.nicht_angekommen);
    EXPECT_TRUE(attrappe.hochgeladen.empty());
    EXPECT_EQ(lesen(journaldatei(*a, "fremd")), neu);
    // The state is read from the entry the failed run left; with no step open, the order may go
    // on.
    EXPECT_EQ(a->versandstand(core::mutation::Send{"fremd", {nachricht.begin(), nachricht.end()}}),
              core::Versandstand::fortsetzbar);

    identitaeten = {{{"id", "i1"}, {"email", "max@example.org"}}};
    // The upload answer now names another account than the session's, so its blob must not be
    // imported here.
    attrappe.hochladen["accountId"] = "u2";
    const auto konto = std::get<core::outcome::Failed>(ausfuehren(*a, senden("konto")));
    EXPECT_EQ(konto.message,
              "Unerwartete Antwort des Anbieters: JMAP: Upload gehört zu einem anderen Konto");
    EXPECT_TRUE(konto.nicht_angekommen);
    // The upload leaves no trace in the entry: repeating it is harmless, unlike an import or a
    // submission.
    EXPECT_EQ(lesen(journaldatei(*a, "konto")), neu);

    // Sent, but not filed: the journal stays open, for the next run to look up.
    attrappe.hochladen["accountId"] = "u1";
    // Two answers to one request: the submission was created, but the change that should move e7
    // from Drafts to Sent was refused.
    einreichen = {{"methodResponses",
                   {{"EmailSubmission/set",
                     {{"accountId", "u1"}, {"created", {{"neu", {{"id", "sub1"}}}}}},
                     "kelvo"},
                    {"Email/set",
                     {{"accountId", "u1"}, {"notUpdated", {{"e7", {{"type", "notFound"}}}}}},
                     "kelvo"}}}};
    EXPECT_EQ(std::get<core::outcome::Failed>(ausfuehren(*a, senden("ablage"))).message,
              "JMAP hat den Versand angenommen, konnte aber die Ablage nicht abschließen. Versand "
              "vor einem neuen Auftrag "
              "prüfen.");
    EXPECT_NE(lesen(journaldatei(*a, "ablage")).find(R"("versand_offen":true)"), std::string::npos);
    // The same entry read from outside: the order must be looked up at the server, not simply run
    // again.
    EXPECT_EQ(a->versandstand(core::mutation::Send{"ablage", {nachricht.begin(), nachricht.end()}}),
              core::Versandstand::nachzusehen);
    // A clear refusal of the submission: nothing went out, the draft waits for the next run.
    einreichen = {{"notCreated", {{"neu", {{"type", "forbiddenFrom"}}}}}};
    const auto abgelehnt = std::get<core::outcome::Failed>(ausfuehren(*a, senden("abgelehnt")));
    EXPECT_EQ(abgelehnt.message, "Unerwartete Antwort des Anbieters: JMAP: forbiddenFrom");
    EXPECT_TRUE(abgelehnt.nicht_angekommen);
    // The entry keeps e7 with no step open, so the next run can submit that draft without
    // importing again.
    EXPECT_EQ(lesen(journaldatei(*a, "abgelehnt")),
              R"({"digest":")" + core::sha256_hex(nachricht) +
                  R"(","email":"e7","import_offen":false,"versand_offen":false,"fertig":false})");
}

// Too large for the submission server: refused for good with the sizes, and
// the draft this order imported is removed again; the journal shows nothing
// imported, so a send the user starts again imports afresh.
TEST_F(JmapVersandTest, ATooLargeSubmissionIsRefusedForGoodAndRemovesItsDraft) {
    auto a = adapter();
    einreichen = {{"notCreated", {{"neu", {{"type", "tooLarge"}}}}}};
    attrappe.vergessen();
    const auto f = std::get<core::outcome::Failed>(ausfuehren(*a, senden("gross")));
    // The message has only a few hundred bytes, yet the text says 0,1 MB: a small size is not
    // rounded down to nothing.
    EXPECT_TRUE(f.message.starts_with("Die Nachricht ist mit Anhängen 0,1 MB groß; ")) << f.message;
    EXPECT_TRUE(f.abgelehnt);
    bool entfernt = false;
    for (const auto& aufruf : attrappe.aufrufe()) {
        // The log also holds requests that are no method calls, such as the upload; their bodies
        // have no list to search.
        if (!aufruf.body.is_object() || !aufruf.body.contains("methodCalls")) continue;
        // Every call is searched, as the removal need not be the last one. The list must be
        // exactly e7, so that no other mail is destroyed along with it.
        for (const auto& ruf : aufruf.body["methodCalls"])
            if (ruf[0] == "Email/set" &&
                ruf[1].value("destroy", nlohmann::json()) == nlohmann::json::array({"e7"}))
                entfernt = true;
    }
    EXPECT_TRUE(entfernt);
    // Back to an entry without an id. Had e7 stayed in it, a later run would submit a draft that
    // no longer exists.
    EXPECT_EQ(lesen(journaldatei(*a, "gross")),
              R"({"digest":")" + core::sha256_hex(nachricht) +
                  R"(","email":null,"import_offen":false,"versand_offen":false,"fertig":false})");
}

}  // namespace
}  // namespace kelvo::jmap
