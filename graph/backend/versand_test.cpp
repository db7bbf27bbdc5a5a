/*
 * Runs orders through apply_mutation against a fake Graph service and compares three things: the
 * outcome handed back, the requests the fake logged, and what the send journal on disk says
 * afterwards. A journal entry is found by account and client token, so a test repeats a send by
 * using its token again, mostly with a new adapter; only the file then links the two tries.
 * fake.skript plants an answer before the call it is meant for, and fake.leeren between steps
 * keeps the request counts to the step that follows.
 */
#include "graph/backend.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/base64url.hpp"
#include "core/sha256.hpp"

#include "graph/testdata/graph_adapter.hpp"

namespace kelvo::graph {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using test::GraphPostfach;

// kopie_suchen filters on this Message-ID, and the whole text is posted as Base64. Changing it
// means changing the encoded body and the filter path expected below.
const std::string kMime =
    "From: max@example.com\r\nTo: anna@example.org\r\nSubject: Hallo\r\nMessage-ID: "
    "<s1@kelvo>\r\n\r\nHallo\r\n";

// The token is part of the journal key: the same token means the same send, a new one an
// independent send. The default token is also baked into the file name checked in the first test.
core::mutation::Send senden(const std::string& token = "kp-1-1-0") {
    return core::mutation::Send{token, std::vector<std::uint8_t>(kMime.begin(), kMime.end())};
}

// Four orders in one batch give four outcomes in the same order. The second one fails, and the
// send and the move after it must still run.
TEST_F(GraphPostfach, AenderungenUndVersand) {
    auto a = adapter();
    auto r = a->apply_mutation(
        {core::mutation::MarkAnswered{"M1", core::Antwortstatus::allen_geantwortet},
         core::mutation::Flag{"weg", false}, senden(), core::mutation::Move{"M2", "AAMk-trash"}});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 4u);
    EXPECT_EQ((*r)[0], core::MutationOutcome(core::outcome::Done{}));
    const auto& f = std::get<core::outcome::Failed>((*r)[1]);
    // The unknown message is no temporary fault, so gescheitert gives retry 0 where a passing one
    // would get 1.
    EXPECT_EQ(f.retry, 0);
    // A finished send carries no id, because fertig passes one on only for drafts. The move below
    // does carry one, taken from the answer, as the message has a new id in its new folder.
    EXPECT_EQ((*r)[2], core::MutationOutcome(core::outcome::Done{}));
    EXPECT_EQ((*r)[3], core::MutationOutcome(core::outcome::Done{"M2-verschoben"}));
    const auto log = anfragen();
    EXPECT_EQ(log[0]["methode"], "PATCH");
    // apply_mutation uses the answer status as an index into its table "0", "102", "103", "104";
    // allen_geantwortet must stay at index 2 to give "103".
    EXPECT_EQ(log[0]["body"],
              R"({"singleValueExtendedProperties":[{"id":"Integer 0x1081","value":"103"}]})");
    EXPECT_EQ(log[1]["body"], R"({"flag":{"flagStatus":"notFlagged"}})");
    EXPECT_EQ(log[2]["pfad"], "/v1.0/me/sendMail");
    EXPECT_EQ(log[2]["contentType"], "text/plain");
    EXPECT_EQ(log[2]["body"],
              "RnJvbTogbWF4QGV4YW1wbGUuY29tDQpUbzogYW5uYUBleGFtcGxlLm9yZw0KU3ViamVjdDogSGFsbG8NCk1l"
              "c3NhZ2UtSUQ6IDxzMUBrZWx2bz4NCg0KSGFsbG8NCg==");

    // The journal holds the confirmed send; a new adapter answers from it.
    const fs::path datei =
        journal / "graph-d8c7cabffa8743d32dc7d0e27f5250e32209a086889987662aff378ea280a8e9";
    // The name is "graph-" and the SHA-256 of account, a zero byte and token. It is spelled out
    // here, so a change to the key scheme fails this test; with another scheme, entries already on
    // disk would not be found and a confirmed mail could go out again.
    std::ifstream ein(datei);
    std::string inhalt((std::istreambuf_iterator<char>(ein)), {});
    EXPECT_EQ(inhalt, "fertig:");
    fake.leeren();
    auto wieder = adapter()->apply_mutation({senden()});
    EXPECT_EQ(wieder->front(), core::MutationOutcome(core::outcome::Done{}));
    // The "fertig:" entry answers before journal_versand reaches any request, so not even the sent
    // folder is asked.
    EXPECT_EQ(anfragen().size(), 0u);
    EXPECT_EQ(adapter()->versandstand(senden()), core::Versandstand::erledigt);
}

// Graph refuses a move into a folder it does not hold before it moves anything: the order
// fails for good with the reason, never as an outcome left open; an unknown message stays
// unknown for the outbox to look into.
TEST_F(GraphPostfach, EinVerschiebenInEinenEntferntenOrdnerIstAbgelehnt) {
    // Both moves are answered with not-found, for different reasons: the first names a missing
    // folder, the second a missing message. Only the lookup of the target folder tells them apart.
    auto r = adapter()->apply_mutation(
        {core::mutation::Move{"M2", "AAMk-geloescht"}, core::mutation::Move{"weg", "AAMk-trash"}});
    ASSERT_TRUE(r);
    const auto& f = std::get<core::outcome::Failed>((*r)[0]);
    EXPECT_TRUE(f.abgelehnt);
    EXPECT_FALSE(f.unbekannt);
    EXPECT_EQ(f.retry, 0);
    EXPECT_TRUE(f.message.starts_with(
        "Den Zielordner gibt es auf dem Server nicht mehr; nichts verschoben. (Server: "))
        << f.message;
    const auto& weg = std::get<core::outcome::Failed>((*r)[1]);
    // The target folder exists here, so verweigert_oder_gescheitert falls through to the plain
    // not-found failure, which keeps unbekannt set.
    EXPECT_FALSE(weg.abgelehnt);
    EXPECT_TRUE(weg.unbekannt);
    const auto log = anfragen();
    // Two requests for each move: the POST, then the GET for its target folder. That puts the
    // lookup of the first move at index 1.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1]["methode"], "GET");
    EXPECT_EQ(log[1]["pfad"], "/v1.0/me/mailFolders/AAMk-geloescht");
}

// The entry "begonnen" is written before the POST, so a send known not to have happened must take
// it away again. Left behind, it would make the next try search for a copy and refuse to send.
TEST_F(GraphPostfach, NichtGesendetesHinterlaesstKeinJournal) {
    token_fehlt = true;
    auto r = adapter()->apply_mutation({senden("t-auth")});
    const auto& f = std::get<core::outcome::Failed>(r->front());
    EXPECT_TRUE(f.nicht_angekommen);
    EXPECT_FALSE(fs::exists(graph_journaldatei(journal, konto, "t-auth")));
    token_fehlt = false;

    // No connection at all: nothing can have been sent.
    auto t = graph_transport_neu([] { return std::expected<std::string, std::string>("x"); },
                                 "https://127.0.0.1:1/v1.0");
    auto ohne = graph_adapter_neu(konto, std::nullopt, *t, journal);
    auto v = ohne->apply_mutation({senden("t-netz")});
    EXPECT_TRUE(std::get<core::outcome::Failed>(v->front()).nicht_angekommen);
    // A failed connection is temporary, hence retry 1. With the entry gone, the next try posts the
    // mail as a new one.
    EXPECT_EQ(std::get<core::outcome::Failed>(v->front()).retry, 1);
    EXPECT_FALSE(fs::exists(graph_journaldatei(journal, konto, "t-netz")));
}

TEST_F(GraphPostfach, UnbestaetigterVersandWirdNieVonSelbstWiederholt) {
    // The fake holds back its answer to the send, so the adapter cannot tell whether the mail was
    // taken.
    fake.skript(json::array({{{"pfad", "/sendMail"}, {"halten", true}}}));
    GraphGrenzen kurz;
    // Shortens the wait for the MIME POST to half a second; the call then ends as a timeout with
    // an open outcome.
    kurz.mime_post = std::chrono::milliseconds(500);
    auto r = adapter(std::nullopt, kurz)->apply_mutation({senden("t-halt")});
    const auto& f = std::get<core::outcome::Failed>(r->front());
    EXPECT_FALSE(f.nicht_angekommen);
    // The entry still reads "begonnen", which is neither confirmed nor a draft, so only the sent
    // folder can settle it.
    EXPECT_EQ(adapter()->versandstand(senden("t-halt")), core::Versandstand::nachzusehen);

    fake.leeren();
    auto zweiter = adapter()->apply_mutation({senden("t-halt")});
    // The lookup finds no copy, but that does not prove the mail was not sent: it may still turn
    // up. The order is therefore refused with retry 0 instead of being posted again.
    EXPECT_EQ(zweiter->front(), core::MutationOutcome(core::outcome::Failed{
                                    std::string(journal_refusal_text), 0, false}));
    auto log = anfragen();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["methode"], "GET");
    EXPECT_EQ(log[0]["pfad"],
              "/v1.0/me/mailFolders/sentitems/"
              "messages?$filter=internetMessageId%20eq%20%27%3Cs1%40kelvo%3E%27&$select=id");

    // The user sends once more: exactly one POST.
    ASSERT_TRUE(graph_journal_verwerfen(journal, konto, "t-halt"));
    fake.leeren();
    // Without an entry journal_versand starts afresh and posts at once, with no search for a copy.
    // Discarding the entry is what permits a second send, so it has to be the user's decision.
    auto dritter = adapter()->apply_mutation({senden("t-halt")});
    EXPECT_EQ(dritter->front(), core::MutationOutcome(core::outcome::Done{}));
    log = anfragen();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["pfad"], "/v1.0/me/sendMail");

    // A copy in the sent folder settles an unconfirmed entry without a second send.
    std::ofstream(graph_journaldatei(journal, konto, "t-kopie")) << "begonnen";
    fake.leeren();
    fake.skript(json::array({{{"pfad", "/mailFolders/sentitems/messages"},
                              {"status", 200},
                              {"body", {{"value", json::array({{{"id", "S1"}}})}}}}}));
    // The handwritten "begonnen" looks like a crash between writing the entry and getting the
    // answer. Finding S1 turns it into "fertig:"; the id is dropped, as this is a send and not a
    // draft.
    auto kopie = adapter()->apply_mutation({senden("t-kopie")});
    EXPECT_EQ(kopie->front(), core::MutationOutcome(core::outcome::Done{}));
    EXPECT_EQ(adapter()->versandstand(senden("t-kopie")), core::Versandstand::erledigt);
    // The single request is the search itself; a POST would make it two.
    EXPECT_EQ(anfragen().size(), 1u);
}

// A clear refusal of the service is a known "not sent": the journal entry goes, the order
// carries the service's reason, and no look at the provider is needed. Refused for good, the
// user decides; throttled, it goes later by itself. A server fault leaves the outcome open.
TEST_F(GraphPostfach, EineAbweisungIstBekanntNichtGesendet) {
    struct Fall {
        std::string name;
        std::optional<json> skript;  // none: the fake's own 4 MB limit
        bool abgelehnt;
        bool nicht_angekommen;
        // Read back from the journal: unbekannt means the entry is gone, nachzusehen that it
        // stayed because the mail may be out.
        core::Versandstand danach;
        std::string text;
    };
    // nicht_gesendet sets abgelehnt for a 400 but nicht_angekommen for a 429, which is throttling
    // and no final refusal. A 500 never gets there: nicht_angenommen covers only 4xx among server
    // errors, so the entry stays.
    const Fall faelle[] = {
        {"zu gross", std::nullopt, true, false, core::Versandstand::unbekannt,
         "The maximum request length supported is 4MB."},
        {"400",
         json{{"pfad", "/sendMail"},
              {"status", 400},
              {"body",
               {{"error",
                 {{"code", "ErrorInvalidRecipients"}, {"message", "Ungültige Empfänger"}}}}}},
         true, false, core::Versandstand::unbekannt, "Ungültige Empfänger"},
        {"429", json{{"pfad", "/sendMail"}, {"status", 429}, {"kopf", {{"Retry-After", "7"}}}},
         false, true, core::Versandstand::unbekannt, ""},
        {"500", json{{"pfad", "/sendMail"}, {"status", 500}}, false, false,
         core::Versandstand::nachzusehen, "HTTP 500"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        fake.leeren();
        std::string mime = kMime;
        // 3,300,000 bytes exceed kMimeHoechstens, so this row takes the draft path. There is no
        // attachment to split off, and Base64 grows the text to about 4.4 million characters, over
        // the fake's limit.
        if (!f.skript)
            mime += std::string(3'300'000, 'x') + "\r\n";
        else
            fake.skript(json::array({*f.skript}));
        // The case name in the token gives each row its own journal entry, so a leftover from one
        // row cannot decide the next.
        const core::mutation::Send send{"t-" + f.name, {mime.begin(), mime.end()}};
        auto r = adapter()->apply_mutation({send});
        ASSERT_TRUE(r);
        const auto& fehler = std::get<core::outcome::Failed>(r->front());
        EXPECT_EQ(fehler.abgelehnt, f.abgelehnt);
        EXPECT_EQ(fehler.nicht_angekommen, f.nicht_angekommen);
        EXPECT_NE(fehler.message.find(f.text), std::string::npos) << fehler.message;
        EXPECT_EQ(adapter()->versandstand(send), f.danach);
        // One request per row: a 429 is not repeated within the call, a 500 starts no search, and
        // the refused large draft has no id to delete.
        EXPECT_EQ(anfragen().size(), 1u);
    }
}

// A mail with attachments of the given sizes, each byte its own pattern.
struct GrosseMail {
    std::vector<std::pair<std::string, std::string>> anhaenge;  // name, bytes
    // The full message with the same attachments in Base64, as the outbox would hand it over.
    std::string mime;
};
GrosseMail grosse_mail(const std::vector<std::pair<std::string, std::size_t>>& groessen) {
    GrosseMail g;
    g.mime =
        "From: max@example.com\r\nTo: anna@example.org\r\nSubject: Gross\r\nMessage-ID: "
        "<g1@kelvo>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"=_k\"\r\n\r\n"
        "--=_k\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nAnbei.\r\n";
    for (const auto& [name, groesse] : groessen) {
        std::string bytes(groesse, '\0');
        // i * 31 alone repeats every 256 bytes, and the upload chunk of 3,276,800 bytes is a
        // multiple of that, so swapped chunks could look alike. Adding i / 977 shifts the pattern:
        // the second chunk starts 25 higher than the first. For "klein.bin", with nine letters,
        // bytes 0 and 1 are 9 and 40.
        for (std::size_t i = 0; i < groesse; ++i)
            bytes[i] = static_cast<char>((i * 31 + i / 977 + name.size()) & 0xff);
        const std::string b64 = core::base64_kodieren(bytes);
        g.mime +=
            "--=_k\r\nContent-Type: application/octet-stream\r\nContent-Disposition: "
            "attachment; filename=\"" +
            name + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        // MIME allows at most 76 Base64 characters a line. 1000 bytes give 1336 characters, so 17
        // full lines and a last one of 44, which substr cuts short by itself.
        for (std::size_t i = 0; i < b64.size(); i += 76) g.mime += b64.substr(i, 76) + "\r\n";
        g.anhaenge.emplace_back(name, std::move(bytes));
    }
    g.mime += "--=_k--\r\n";
    return g;
}

const GrosseMail& vier_anhaenge() {
    // Built once and shared, as encoding 8 MB for every send would be slow. The sizes steer the
    // split: gross.bin is over kSitzungAb and needs an upload session, mittel.bin goes in one
    // request. zweit.bin and klein.bin stay in the MIME text at about 2.05 million characters;
    // with mittel.bin it would be about 4.2 million, over kMimeHoechstens.
    static const GrosseMail g = grosse_mail({{"gross.bin", 4'000'000},
                                             {"mittel.bin", 1'600'000},
                                             {"klein.bin", 1000},
                                             {"zweit.bin", 1'500'000}});
    return g;
}

core::mutation::Send gross_senden(const std::string& token) {
    const auto& m = vier_anhaenge().mime;
    return core::mutation::Send{token, std::vector<std::uint8_t>(m.begin(), m.end())};
}

// Over 3 MB a mail goes as draft: the largest attachments apart (from 3 MB by
// upload session in chunks of 320 KiB multiples, without the token), then the send.
TEST_F(GraphPostfach, EineGrosseMailGehtAlsEntwurfMitHochladesitzung) {
    auto r = adapter()->apply_mutation({gross_senden("t-gross")});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->front(), core::MutationOutcome(core::outcome::Done{}));
    const auto log = anfragen();
    std::vector<std::string> wege;
    for (const auto& a : log) {
        std::string pfad = a["pfad"];
        if (pfad.starts_with("/_hochladen/")) {
            // The upload address from the session stands for the sign-in by itself, so the access
            // token must not go along with it.
            EXPECT_TRUE(a["authorization"].is_null());
            pfad = "/_hochladen/";
        }
        wege.push_back(a["methode"].get<std::string>() + " " + pfad);
    }
    // The 4,000,000 bytes of gross.bin take two PUTs, bytes 0-3276799 and 3276800-3999999. The
    // send must come last, since a sent draft takes no more attachments.
    const std::vector<std::string> erwartet{
        "POST /v1.0/me/messages",
        "POST /v1.0/me/messages/entwurf-1/attachments/createUploadSession",
        "PUT /_hochladen/",
        "PUT /_hochladen/",
        "POST /v1.0/me/messages/entwurf-1/attachments",
        "POST /v1.0/me/messages/entwurf-1/send"};
    EXPECT_EQ(wege, erwartet);

    const auto versendet = fake.versendet();
    ASSERT_EQ(versendet.size(), 1u);
    const std::string mime = versendet[0]["mime"];
    // The split must keep this header in the remaining text; without it kopie_suchen could not
    // find the mail in the sent folder and an open send could not be settled.
    EXPECT_NE(mime.find("Message-ID: <g1@kelvo>"), std::string::npos);
    EXPECT_NE(mime.find("filename=\"klein.bin\""), std::string::npos);
    EXPECT_NE(mime.find("filename=\"zweit.bin\""), std::string::npos);
    EXPECT_EQ(mime.find("gross.bin"), std::string::npos);
    const auto& anhaenge = versendet[0]["anhaenge"];
    ASSERT_EQ(anhaenge.size(), 2u);
    for (const auto& a : anhaenge) {
        const auto& [name, bytes] =
            *std::ranges::find(vier_anhaenge().anhaenge, a["name"].get<std::string>(),
                               &std::pair<std::string, std::string>::first);
        EXPECT_EQ(a["size"], bytes.size()) << name;
        // The hash matches only if the chunks were cut and joined without a gap, overlap or swap.
        EXPECT_EQ(a["sha256"], core::sha256_hex(bytes)) << name;
        EXPECT_EQ(a["contentType"], "application/octet-stream");
    }

    // Confirmed: a repeated send answers from the journal.
    fake.leeren();
    auto wieder = adapter()->apply_mutation({gross_senden("t-gross")});
    EXPECT_EQ(wieder->front(), core::MutationOutcome(core::outcome::Done{}));
    EXPECT_EQ(anfragen().size(), 0u);
    EXPECT_EQ(adapter()->versandstand(gross_senden("t-gross")), core::Versandstand::erledigt);
}

// Before the send nothing is out: a fault drops the draft and the mail goes
// again, once. A crash after the draft was made leaves its id; the next try
// removes it. Only a send without an answer stays open, never sent twice.
TEST_F(GraphPostfach, EineGrosseMailGehtHoechstensEinmal) {
    struct Fall {
        std::string name;
        // A row has either a scripted fault or a journal entry. Without an entry the loop reads
        // skript unchecked, so it must then be set.
        std::optional<json> skript;
        std::optional<std::string> journal;  // an entry left by a crash
        bool abgelehnt, nicht_angekommen;
        core::Versandstand danach;
        // Counts the mails sent over both tries together, so 1 also rules out a double send.
        std::size_t versendet;  // after one more try
        std::string geloescht;  // the draft removed on the way
    };
    // The stage of the fault decides the entry. A failed upload or refused send deletes draft and
    // entry. An unclear answer to the draft leaves "entwurf" without an id, so nothing can be
    // deleted. An unclear answer to the send leaves "senden:" with the id, and the next try finds
    // no copy and refuses.
    const Fall faelle[] = {
        {"Hochladen scheitert", json{{"methode", "PUT"}, {"pfad", "/_hochladen/"}, {"status", 500}},
         std::nullopt, false, true, core::Versandstand::unbekannt, 1, "entwurf-1"},
        {"Senden abgewiesen",
         json{{"pfad", "/send"},
              {"status", 400},
              {"body", {{"error", {{"message", "Zu viele Empfänger"}}}}}},
         std::nullopt, true, false, core::Versandstand::unbekannt, 1, "entwurf-1"},
        {"Entwurf ohne Antwort",
         json{{"methode", "POST"}, {"pfad", "/v1.0/me/messages"}, {"status", 500}}, std::nullopt,
         false, true, core::Versandstand::fortsetzbar, 1, ""},
        {"Absturz nach dem Entwurf", std::nullopt, "entwurf:M1", false, false,
         core::Versandstand::fortsetzbar, 1, "M1"},
        {"Senden ohne Antwort", json{{"pfad", "/send"}, {"status", 500}}, std::nullopt, false,
         false, core::Versandstand::nachzusehen, 0, ""},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        fake.leeren();
        const auto send = gross_senden("t-" + f.name);
        if (f.journal) {
            // Normally journal_versand creates this folder on a first send; here the entry is
            // written by hand, before any send in this row.
            fs::create_directories(journal);
            std::ofstream(graph_journaldatei(journal, konto, send.client_token)) << *f.journal;
            // This row has no first try, so its abgelehnt and nicht_angekommen are not compared.
            EXPECT_EQ(adapter()->versandstand(send), f.danach);
        } else {
            // The planted fault hits the first try only; the second one meets a working service.
            fake.skript(json::array({*f.skript}));
            auto r = adapter()->apply_mutation({send});
            ASSERT_TRUE(r);
            const auto& fehler = std::get<core::outcome::Failed>(r->front());
            EXPECT_EQ(fehler.abgelehnt, f.abgelehnt);
            EXPECT_EQ(fehler.nicht_angekommen, f.nicht_angekommen);
            EXPECT_EQ(adapter()->versandstand(send), f.danach);
        }
        // One more try, as the outbox makes it (or the user after a refusal).
        auto zweiter = adapter()->apply_mutation({send});
        ASSERT_TRUE(zweiter);
        EXPECT_EQ(fake.versendet().size(), f.versendet);
        if (f.versendet == 0)
            EXPECT_EQ(zweiter->front(), core::MutationOutcome(core::outcome::Failed{
                                            std::string(journal_refusal_text), 0, false}));
        else
            EXPECT_EQ(zweiter->front(), core::MutationOutcome(core::outcome::Done{}));
        bool geloescht = false;
        // The log covers both tries: after a fault the first try deletes its own draft, while M1
        // from the crash is removed only by the later one.
        for (const auto& a : anfragen())
            geloescht = geloescht || (a["methode"] == "DELETE" &&
                                      a["pfad"] == "/v1.0/me/messages/" + f.geloescht);
        EXPECT_EQ(geloescht, !f.geloescht.empty());
    }
}

}  // namespace
}  // namespace kelvo::graph
