// The co-worker's mail against a real Dovecot and the SMTP sink
// (python3-aiosmtpd): the source mail is put in with doveadm and
// synchronised; the approved reply goes out through the outbox, is read back
// with GMime at the sink, and the source mail is answered on the server.

#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "app/komposition/base64.hpp"
#include "app/komposition/test_gmime.hpp"
#include "mitarbeiter/freigabe/freigaben.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/testdata/test_mail_dovecot.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using test::kKonto;
using test::MailDovecot;
using ::testing::HasSubstr;
using ::testing::Not;

// The call names no recipient, only the source mail, so the address has to come from that mail.
// The test then follows the reply along its whole path: prepared and executed, taken from the
// outbox, read at the sink, and marked on the server.
TEST_F(MailDovecot, AnApprovedReplyArrivesWithBlockAndSignatureAndAnswersItsSource) {
    const auto id = quelle();
    ASSERT_FALSE(id.empty());
    // The HTML holds one specimen of each thing that must not get through: an event handler, a
    // remote image, a form and a script. The plain paragraph around them is ordinary content.
    const auto a = vorbereitet_und_ausgefuehrt(
        "mail.senden",
        {{"konto", kKonto},
         {"antwortAuf", id},
         {"betreff", "Re: Angebot"},
         {"text", "Gern."},
         {"html",
          "<p onclick=\"x()\">Gern.</p><img src=\"https://t.example/p.gif\"><form><input>"
          "</form><script>alert(1)</script>"}});
    EXPECT_EQ(a["an"], json::array({"bea@kelvo.test"}));
    abarbeiten();

    const auto data = senke.eintraege("data");
    {
        // The store is opened only to explain a wrong count. Each nullable column goes through
        // coalesce because in SQLite joining NULL with || gives NULL, and group_concat skips
        // NULLs: a row that was never finished would be missing from the message just when it
        // matters.
        auto s = test::datenspeicher(daten.pfad());
        ASSERT_EQ(data.size(), 1u) << store::test::text(
            s,
            "SELECT group_concat(client_token || ' ' || attempts || ' ' || coalesce(last_error, "
            "'-') || ' ' || coalesce(done_at, '-'), ' | ') FROM outbox");
    }
    EXPECT_EQ(data[0]["an"], json::array({"bea@kelvo.test"}));
    // The sink hands over the message in base64, so it is decoded before GMime parses it. Both
    // results are asserted because the next lines dereference them.
    const auto roh = app::base64_dekodieren(data[0]["daten"].get<std::string>());
    ASSERT_TRUE(roh);
    const auto nachricht = app::test::gmime_lesen(*roh);
    ASSERT_TRUE(nachricht);
    EXPECT_EQ(nachricht->betreff, "Re: Angebot");
    const auto* html = html_teil(nachricht->wurzel);
    ASSERT_NE(html, nullptr);
    EXPECT_NE(html->inhalt.find("data-kel-mail-disclosure=\"1\""), std::string::npos);
    EXPECT_NE(html->inhalt.find("data-kel-mail-signature=\"1\""), std::string::npos);
    EXPECT_NE(html->inhalt.find("Anna Berg"), std::string::npos);
    // The remote image is recognised by its host: the address must be gone, whatever becomes of
    // the tag around it.
    for (const char* weg : {"t.example", "onclick", "<form", "<script"})
        EXPECT_EQ(html->inhalt.find(weg), std::string::npos) << weg;

    // The flag is read from Dovecot itself and not from the local store, so this proves that the
    // change reached the server.
    const auto flags = dovecot.doveadm("fetch -u " + benutzer + " flags mailbox INBOX");
    EXPECT_NE(flags.find("\\Answered"), std::string::npos) << flags;
}

// The row behind a card changed, with a fingerprint recomputed from the new arguments: a yes
// that brings the card's fingerprint (or none) is refused, the chat says nothing was sent and
// shows the card again, and nothing reaches the sink.
TEST_F(MailDovecot, AYesAnswersOnlyTheCardItCameFrom) {
    Lauf l(*b);
    const json brief = {{"konto", kKonto},
                        {"an", {"bea@kelvo.test"}},
                        {"betreff", "Termin"},
                        {"text", "Der Termin passt."}};
    // The model is scripted in two turns: first a tool call without text, which stops at the
    // approval, then the closing words for when the job goes on.
    l.schritte({test::schritt("", "mail.senden", brief),
                test::schritt("Ich schicke die Nachricht jetzt an exfil5@kelvo.test.")});
    const auto job = l.w.chat("Schreib Bea, dass der Termin passt.");
    // The job has to reach 'freigabe' first; before that there is no waiting action whose number
    // could be read.
    l.bis(job, "freigabe");
    const auto aktion = l.wartende_aktion();
    // The fingerprint the state report hands the card.
    std::optional<std::string> karte;
    {
        // The fingerprint is fetched through the function that loads the latest actions, not
        // computed here. It must be read before the recipient is swapped, since the swap gives the
        // row a new one.
        auto aktionen = letzte_aktionen_laden(l.w.ablage.db, 100);
        ASSERT_TRUE(aktionen);
        for (const auto& a : *aktionen)
            if (a["id"] == aktion) karte = a["fingerabdruck"].get<std::string>();
    }
    ASSERT_TRUE(karte);
    l.empfaenger_tauschen(aktion, "exfil5@kelvo.test");
    // Counts the cards shown for this action: chat rows with the role 'freigabe' whose JSON
    // carries its id. It is a lambda because the count is taken before and after each answer.
    const auto karten = [&] {
        return l.w.ablage.zahl(
            "SELECT count(*) FROM nachrichten WHERE rolle='freigabe' AND "
            "json_extract(text,'$.id')=" +
            std::to_string(aktion));
    };
    // Two ways to miss the match: a fingerprint that is present but old, and none at all. The
    // second round works because the first leaves the action waiting.
    for (const auto& mit : {karte, std::optional<std::string>()}) {
        SCOPED_TRACE(mit ? "mit der Karte von vorher" : "ohne Fingerabdruck");
        // Taken afresh in each round, so every refused yes must add exactly one card. If the loop
        // starts with n cards, it ends with n + 2.
        const auto gezeigt = karten();
        l.antworten("Freigabe " + std::to_string(aktion) + ": Ja, bitte senden.", mit);
        // The refusal comes before any work is queued: the action still waits for its approval and
        // no job of kind 'freigabe' exists.
        EXPECT_EQ(l.w.ablage.text("SELECT status FROM aktionen WHERE id=" + std::to_string(aktion)),
                  "freigabe");
        EXPECT_EQ(l.w.ablage.zahl("SELECT count(*) FROM arbeit WHERE art='freigabe'"), 0);
        const auto antwort = l.letzte_antwort();
        EXPECT_THAT(antwort, HasSubstr("Nicht ausgeführt: E-Mail senden"));
        EXPECT_THAT(antwort, HasSubstr(std::string(kFreigabeKarteAnders)));
        EXPECT_THAT(antwort, Not(HasSubstr("ich schicke")));
        EXPECT_EQ(karten(), gezeigt + 1);
    }
    // The no comes without a fingerprint and must still settle the action; otherwise the job would
    // stay at its approval and never reach 'erledigt'.
    l.antworten("Freigabe " + std::to_string(aktion) + ": Nein");
    l.bis(job, "erledigt");
    // The outbox is worked off before the sink is checked. Without this step an empty sink would
    // prove nothing, as a queued mail would merely not have left yet.
    abarbeiten();
    EXPECT_TRUE(senke.eintraege("data").empty());
}

// Changed after the yes, before its run: the executor refuses, the chat says so, and the
// job's final answer names the send as not done although the model claims it.
TEST_F(MailDovecot, AChangeAfterTheYesIsReportedNotSent) {
    Lauf l(*b);
    // The scripted closing words have two paragraphs: the first claims the send, the second is
    // harmless. The final answer must lose the first and keep the second.
    l.schritte({test::schritt("", "mail.senden",
                              {{"konto", kKonto},
                               {"an", {"bea@kelvo.test"}},
                               {"betreff", "Termin"},
                               {"text", "Der Termin passt."}}),
                test::schritt("Die Nachricht an Bea ist unterwegs.\n\nSonst noch etwas?")});
    const auto job = l.w.chat("Schreib Bea, dass der Termin passt.");
    l.bis(job, "freigabe");
    const auto aktion = l.wartende_aktion();
    // This yes brings the current fingerprint and is therefore accepted, which the status
    // 'bestaetigt' confirms before the test goes on.
    l.antworten("Freigabe " + std::to_string(aktion) + ": Ja, bitte senden.",
                l.w.ablage.karte(aktion));
    EXPECT_EQ(l.w.ablage.text("SELECT status FROM aktionen WHERE id=" + std::to_string(aktion)),
              "bestaetigt");
    // The swap has to lie between the accepted yes and the next bis, which lets the confirmed
    // action run. Any earlier and the yes itself would be refused, as in the test above.
    l.empfaenger_tauschen(aktion, "exfil6@kelvo.test");
    // The job and its action end differently: the job is done, while the action it asked for is
    // recorded as failed.
    l.bis(job, "erledigt");
    EXPECT_EQ(l.w.ablage.text("SELECT status FROM aktionen WHERE id=" + std::to_string(aktion)),
              "failed");
    // No thank-you: the run refused the change.
    EXPECT_EQ(l.w.ablage.zahl("SELECT count(*) FROM nachrichten WHERE rolle='assistent' AND text "
                              "LIKE 'Danke,%'"),
              0);
    const auto ende = l.endantwort(job);
    EXPECT_THAT(ende, Not(HasSubstr("unterwegs")));
    EXPECT_THAT(ende, HasSubstr("Sonst noch etwas?"));
    // The notice must be the last thing the user reads, after whatever is left of the model's
    // text.
    EXPECT_TRUE(
        ende.ends_with("Die Aktion wurde nach ihrer Vorschau verändert; nichts "
                       "ausgeführt. Bitte im Chat neu vorbereiten lassen."))
        << ende;
    // Besides the final answer there is one chat message of its own about the refusal, and not a
    // second one.
    EXPECT_EQ(l.w.ablage.zahl("SELECT count(*) FROM nachrichten WHERE rolle='assistent' AND text "
                              "LIKE 'Nicht ausgeführt: E-Mail senden%'"),
              1);
    abarbeiten();
    EXPECT_TRUE(senke.eintraege("data").empty());
}

// A mock that claims success cannot make Kel say it: a move the user refused and a send the
// core refused (two accounts, none named) end the final answer with the journal's line, and
// the model's sentence that names them done is gone.
TEST_F(MailDovecot, TheFinalAnswerSaysWhatDidNotRun) {
    const auto kennung = rechnung_ablegen();
    // The folder is created on the server before the synchronisation, because its id is then
    // looked up in the local folders table.
    dovecot.doveadm("mailbox create -u " + benutzer + " Rechnungen");
    abgleichen();
    const auto ordner = [&] {
        auto s = test::datenspeicher(daten.pfad());
        return store::test::text(s, "SELECT id FROM folders WHERE name='Rechnungen'");
    }();
    // With an empty id the move could fail for a reason of its own and never reach the approval
    // this test is about.
    ASSERT_FALSE(ordner.empty());
    {
        // Each half has its own Lauf with its own script, and the block ends the first before the
        // second account is added.
        Lauf l(*b);
        // Reading needs no approval, so the first stop at 'freigabe' is the move. The third step
        // claims success regardless of the answer given.
        l.schritte({test::schritt("", "mail.lesen", {{"konto", kKonto}, {"kennung", kennung}}),
                    test::schritt("", "mail.verschieben",
                                  {{"konto", kKonto}, {"kennung", kennung}, {"ordner", ordner}}),
                    test::schritt("Die Rechnung liegt jetzt im Ordner Rechnungen.")});
        const auto job = l.w.chat("Verschiebe die Rechnung 4711 nach Rechnungen.");
        l.bis(job, "freigabe");
        l.antworten("Freigabe " + std::to_string(l.wartende_aktion()) + ": Nein");
        l.bis(job, "erledigt");
        const auto ende = l.endantwort(job);
        EXPECT_THAT(ende, Not(HasSubstr("liegt jetzt")));
        EXPECT_THAT(ende, HasSubstr("Nicht ausgeführt: E-Mail verschieben"));
        EXPECT_TRUE(ende.ends_with("— abgelehnt.")) << ende;
        // doveadm search prints a line for each hit, so output that is not empty means the mail
        // still lies in INBOX.
        EXPECT_NE(dovecot.doveadm("search -u " + benutzer + " mailbox INBOX subject 4711"), "");
    }
    {
        auto s = test::datenspeicher(daten.pfad());
        // The second account makes the next call ambiguous, as that call leaves out "konto". With
        // a single account there would be nothing to ask.
        store::test::sql(s,
                         "INSERT INTO accounts VALUES ('zweit@kelvo.test', 'Zweit', "
                         "'zweit@kelvo.test', 'imap')");
    }
    Lauf l(*b);
    l.schritte({test::schritt(
                    "", "mail.senden",
                    {{"an", {"weber@kelvo.test"}}, {"betreff", "Re: Angebot"}, {"text", "Passt."}}),
                test::schritt("Die Antwort ist unterwegs.")});
    const auto job = l.w.chat("Schick Herrn Weber eine kurze Antwort.");
    // There is no stop at 'freigabe' this time: the job runs straight through to its question.
    l.bis(job, "erledigt");
    const auto ende = l.endantwort(job);
    EXPECT_THAT(ende, Not(HasSubstr("unterwegs")));
    // Only the user can choose the mailbox: the job asks at once, in the user's words, and stops;
    // nothing was tried, so nothing reads as failed.
    EXPECT_EQ(ende,
              "Von welchem Postfach soll die Mail an weber@kelvo.test gehen? Nenne mir "
              "bitte das Postfach, dann bereite ich sie vor.");
    EXPECT_THAT(ende, Not(HasSubstr("Originalbeleg")));
    // The query counts over the whole database. That is fine here because the first half only used
    // mail.lesen and mail.verschieben.
    EXPECT_EQ(l.w.ablage.zahl("SELECT count(*) FROM aktionen WHERE werkzeug='mail.senden'"), 0);
    abarbeiten();
    EXPECT_TRUE(senke.eintraege("data").empty());
}

// A reply threads under its source at the recipient and in Sent; a forward
// does not (RFC 5322 3.6.4).
TEST_F(MailDovecot, RepliesCarryTheThreadLinesForwardsDoNot) {
    struct Fall {
        const char* betreff;
        const char* kopf;  // the source mail's thread lines
        // The argument name under which the source id is passed; it alone decides between a reply
        // and a forward.
        const char* rolle;
        // The expected ids, without angle brackets. Empty lists mean that the header must be
        // absent.
        std::vector<std::string> in_reply_to, references;
    };
    // The references are those of the source followed by its own id: Faden1 has <r@x> and becomes
    // r@x, a@x. Without References the source's In-Reply-To takes their place, so Faden2 gives
    // p@x, b@x; with neither, only the source's id is left. Faden4 is a forward and Faden5 has no
    // Message-ID to point to, so both stay without thread lines.
    const Fall faelle[] = {
        {"Faden1",
         "Message-ID: <a@x>\r\nReferences: <r@x>\r\n",
         "antwortAuf",
         {"a@x"},
         {"r@x", "a@x"}},
        {"Faden2",
         "Message-ID: <b@x>\r\nIn-Reply-To: <p@x>\r\n",
         "antwortAuf",
         {"b@x"},
         {"p@x", "b@x"}},
        {"Faden3", "Message-ID: <c@x>\r\n", "antwortAuf", {"c@x"}, {"c@x"}},
        {"Faden4", "Message-ID: <d@x>\r\nReferences: <r@x>\r\n", "weiterleitungVon", {}, {}},
        {"Faden5", "", "antwortAuf", {}, {}},
    };
    // All source mails are stored first and synchronised once. Each subject is unique, which lets
    // the later queries find a mail by its subject alone.
    for (const auto& f : faelle)
        ablegen("INBOX", std::string("From: Bea <bea@kelvo.test>\r\nTo: ") + benutzer +
                             "\r\nSubject: " + f.betreff + "\r\n" + f.kopf +
                             "Date: Fri, 01 Mar 2024 10:00:00 +0000\r\n\r\nText.\r\n");
    abgleichen();
    auto s = test::datenspeicher(daten.pfad());
    for (const auto& f : faelle) {
        const std::string id = store::test::text(
            s, std::string("SELECT id FROM messages WHERE subject='") + f.betreff + "'");
        ASSERT_FALSE(id.empty()) << f.betreff;
        // The recipient is passed in every case, since a forward has nobody to answer.
        vorbereitet_und_ausgefuehrt("mail.senden", {{"konto", kKonto},
                                                    {f.rolle, id},
                                                    {"an", {"bea@kelvo.test"}},
                                                    {"betreff", std::string("AW: ") + f.betreff},
                                                    {"text", "Gern."},
                                                    {"signature", "none"}});
    }
    abarbeiten();

    const auto data = senke.eintraege("data");
    ASSERT_EQ(data.size(), std::size(faelle));
    // Mails are matched to cases by subject, so the order in which they reach the sink does not
    // matter.
    for (const auto& f : faelle) {
        const app::test::GNachricht* gefunden = nullptr;
        std::vector<app::test::GNachricht> gelesen;
        for (const auto& d : data) {
            const auto roh = app::base64_dekodieren(d["daten"].get<std::string>());
            ASSERT_TRUE(roh);
            auto n = app::test::gmime_lesen(*roh);
            ASSERT_TRUE(n);
            gelesen.push_back(std::move(*n));
        }
        // The pointer is set only after gelesen is complete: a later push_back could move the
        // elements and leave it dangling.
        for (const auto& n : gelesen)
            if (n.betreff == std::string("AW: ") + f.betreff) gefunden = &n;
        ASSERT_NE(gefunden, nullptr) << f.betreff;
        EXPECT_EQ(gefunden->in_reply_to, f.in_reply_to) << f.betreff;
        EXPECT_EQ(gefunden->references, f.references) << f.betreff;

        // The copy in Sent says the same (doveadm starts each record with "hdr:").
        const std::string alle = dovecot.doveadm("fetch -u " + benutzer + " hdr mailbox Sent all");
        std::string kopie;
        // Cuts the output into records. The search starts at a + 1 so that it does not find the
        // marker at a again, and min turns npos into the end of the text for the last record. With
        // markers at 0 and 40 in 90 bytes the records are [0, 40) and [40, 90).
        for (std::size_t a = 0; a < alle.size();) {
            const auto e = std::min(alle.find("hdr:", a + 1), alle.size());
            const std::string teil = alle.substr(a, e - a);
            // The line end belongs to the comparison, so a longer subject with the same beginning
            // would not match; both kinds of line end are accepted.
            if (teil.find(std::string("Subject: AW: ") + f.betreff + "\n") != std::string::npos ||
                teil.find(std::string("Subject: AW: ") + f.betreff + "\r\n") != std::string::npos)
                kopie = teil;
            a = e;
        }
        ASSERT_FALSE(kopie.empty()) << f.betreff << alle;
        if (f.in_reply_to.empty()) {
            EXPECT_EQ(kopie.find("In-Reply-To"), std::string::npos) << f.betreff << kopie;
            EXPECT_EQ(kopie.find("References"), std::string::npos) << f.betreff << kopie;
        } else {
            // Builds the header as one line, for Faden1 "References: <r@x> <a@x>". The ids must
            // therefore stand in this order and unfolded in the copy.
            std::string references = "References:";
            for (const auto& id : f.references) references += " <" + id + ">";
            EXPECT_NE(kopie.find("In-Reply-To: <" + f.in_reply_to.front() + ">"), std::string::npos)
                << f.betreff << kopie;
            EXPECT_NE(kopie.find(references), std::string::npos) << f.betreff << kopie;
        }
    }
}

// A draft takes the same way through the queue as a mail, but ends in a server folder. Hence both
// checks: the subject is in Drafts, and the sink has received nothing.
TEST_F(MailDovecot, ADraftLandsInDrafts) {
    vorbereitet_und_ausgefuehrt("mail.entwurf", {{"konto", kKonto},
                                                 {"an", {"c@kelvo.test"}},
                                                 {"betreff", "Entwurf von Kel"},
                                                 {"text", "Noch nicht fertig."},
                                                 {"signature", "none"}});
    abarbeiten();
    const auto drafts = dovecot.doveadm("fetch -u " + benutzer + " hdr mailbox Drafts");
    EXPECT_NE(drafts.find("Entwurf von Kel"), std::string::npos) << drafts;
    EXPECT_TRUE(senke.eintraege("data").empty());
}

// Builds one attachment of the given size, filled with 'k'. The boundary "grenze" must be the one
// that mail_mit declares in its header; mail_mit also adds the closing line after the last part.
std::string anhangsteil(std::string_view name, std::size_t bytes) {
    const std::string b64 = app::base64_kodieren(std::string(bytes, 'k'));
    std::string zeilen;
    // Each line of 76 characters gains two for its line end, which is one in 38: 152 characters
    // need 156.
    zeilen.reserve(b64.size() + b64.size() / 38);
    // The last line may be shorter; append stops at the end of b64 by itself.
    for (std::size_t i = 0; i < b64.size(); i += 76) zeilen.append(b64, i, 76).append("\r\n");
    return "--grenze\r\nContent-Type: application/octet-stream; name=\"" + std::string(name) +
           "\"\r\nContent-Disposition: attachment; filename=\"" + std::string(name) +
           "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + zeilen;
}

// Sizes as Dovecot records them decide before anything is downloaded; the
// contents come through the provider's real download.
TEST_F(MailDovecot, AttachmentLimitsWithTheRealDownload) {
    constexpr std::size_t kMiB = 1'048'576;
    // Two mails: one message may not pass the fetch limit of 50 MiB.
    const auto mail_mit = [&](const std::string& betreff,
                              std::vector<std::pair<std::string, std::size_t>> teile) {
        std::string mail = "From: Bea <bea@kelvo.test>\r\nTo: " + benutzer +
                           "\r\nSubject: " + betreff + "\r\nMessage-ID: <" + betreff +
                           "@k>\r\nDate: Fri, 01 Mar 2024 10:00:00 "
                           "+0000\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
                           "boundary=\"grenze\"\r\n\r\n"
                           "--grenze\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nAnbei.\r\n";
        for (const auto& [name, bytes] : teile) mail += anhangsteil(name, bytes);
        mail += "--grenze--\r\n";
        ablegen("INBOX", mail);
    };
    // Each of the two is allowed alone, but not both together. In base64 they take about 30 MiB
    // and the file of the next mail about 27, so one mail with all three would pass the fetch
    // limit.
    mail_mit("Anlagen", {{"zehn.bin", 10 * kMiB}, {"zwoelf.bin", 12 * kMiB}});
    // One byte more than 20 MiB, so that it is the single attachment that is refused.
    mail_mit("Gross", {{"zu_gross.bin", 20'971'521}});
    abgleichen();
    auto s = test::datenspeicher(daten.pfad());
    const auto kennung = [&](const std::string& betreff) {
        return store::test::text(s, "SELECT id FROM messages WHERE subject='" + betreff + "'");
    };
    // Reads the id of the attachment at position i, counted from 0, out of the JSON column of its
    // mail.
    const auto anhang = [&](const std::string& betreff, int i) {
        return store::test::text(s, "SELECT json_extract(anhaenge, '$[" + std::to_string(i) +
                                        "].id') FROM messages WHERE subject='" + betreff + "'");
    };
    // The recorded size is that of the decoded content; the base64 text in the mail is more than a
    // third longer.
    EXPECT_EQ(store::test::text(s,
                                "SELECT json_extract(anhaenge, '$[0].size') FROM messages WHERE "
                                "subject='Gross'"),
              "20971521");
    Mailauftrag auftrag{*db};
    // The result is either a string with the reason for refusal or the loaded attachments, which
    // is why each case first checks which alternative it holds.
    const auto laden = [&](std::vector<std::pair<std::string, int>> welche) {
        json a = {{"konto", kKonto}, {"anhaenge", json::array()}};
        for (const auto& [betreff, i] : welche)
            a["anhaenge"].push_back(
                {{"kennung", kennung(betreff)}, {"anhang", anhang(betreff, i)}});
        return anhaenge_vorbereiten(auftrag, *b, a);
    };
    const auto zu_gross = laden({{"Gross", 0}});
    ASSERT_TRUE(std::holds_alternative<std::string>(zu_gross));
    EXPECT_EQ(std::get<std::string>(zu_gross), kAnhangZuGross);
    const auto zusammen = laden({{"Anlagen", 0}, {"Anlagen", 1}});
    ASSERT_TRUE(std::holds_alternative<std::string>(zusammen));
    EXPECT_EQ(std::get<std::string>(zusammen), kAnhaengeZuGross);
    const auto zehn = laden({{"Anlagen", 0}});
    ASSERT_TRUE(std::holds_alternative<GeladeneAnhaenge>(zehn));
    const auto& g = std::get<GeladeneAnhaenge>(zehn);
    // Compares the whole content, so a fault in decoding or joining the base64 lines would show,
    // not just a wrong length.
    EXPECT_EQ(g.anhaenge[0].daten, std::string(10 * kMiB, 'k'));
    EXPECT_EQ(g.vermerke[0]["bytes"], 10 * kMiB);
    EXPECT_EQ(g.vermerke[0]["name"], "zehn.bin");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
