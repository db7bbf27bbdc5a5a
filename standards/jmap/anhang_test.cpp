// Fetching mail from the fake JMAP server: Email/get in parts, Blob/get, downloads in order and
// their limits.

#include "standards/jmap/anhang.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "core/base64url.hpp"
#include "platform/testdata/testordner.hpp"
#include "platform/testdata/testprozess.hpp"
#include "standards/dav/kennung.hpp"
#include "standards/jmap/abgleich.hpp"
#include "standards/jmap/adapter.hpp"
#include "standards/jmap/methode.hpp"
#include "standards/jmap/testdata/attrappentest.hpp"
#include "standards/jmap/testdata/jmap_attrappe.hpp"

namespace kelvo::jmap {
namespace {

// A mail the delta read with Email/get is fetched without a second Email/get; one the delta
// did not read, or one fetched again later, is read once per fetch.
TEST_F(JmapAttrappeTest, AChangedMailIsAskedForOnce) {
    auto a = adapter();
    const auto folder = ordner_id(*a, "inbox");
    const auto mail = [](const std::string& id, const std::string& postfach) {
        return nlohmann::json{{"id", id},
                              {"blobId", "b" + id},
                              {"threadId", "t"},
                              {"mailboxIds", {{postfach, true}}},
                              {"keywords", {{"$seen", true}}},
                              {"receivedAt", "2024-05-01T08:00:00Z"},
                              {"size", 40}};
    };
    std::vector<std::string> gelesen;  // every id asked for with Email/get
    // These are 43 bytes while the mails above say 40. That does no harm here, since
    // jmap_blob_laden does not compare the two; only what a Blob/get brings has to match.
    attrappe.blob = "Subject: Hallo\r\nMessage-ID: <a@b>\r\n\r\nText\r\n";
    attrappe.methode = [&](const std::string& name, const nlohmann::json& arg) -> nlohmann::json {
        // The folder's first listing gives bare ids, so e2 is known without having been read,
        // which the fetch further down relies on.
        if (name == "Email/query")
            return {{"queryState", "q"}, {"ids", {"e1", "e2"}}, {"total", 2}, {"position", 0}};
        // Two delta steps before the fetch, as the engine gathers pages.
        if (name == "Email/changes" && arg["sinceState"] == "s1")
            return {{"oldState", "s1"},
                    {"newState", "s2"},
                    {"hasMoreChanges", true},
                    {"created", {"e3", "e4", "e3"}},
                    {"updated", nlohmann::json::array()},
                    {"destroyed", nlohmann::json::array()}};
        // The second page, asked for after s2, changes a mail the folder already had and ends the
        // delta.
        if (name == "Email/changes")
            return {{"oldState", "s2"},        {"newState", "s3"},
                    {"hasMoreChanges", false}, {"created", nlohmann::json::array()},
                    {"updated", {"e1"}},       {"destroyed", nlohmann::json::array()}};
        // What remains is Email/get. It notes each id and puts e4 into another mailbox, so that
        // one of the created mails does not belong to the folder.
        nlohmann::json liste = nlohmann::json::array();
        for (const auto& id : arg["ids"]) {
            gelesen.push_back(id.get<std::string>());
            liste.push_back(mail(id.get<std::string>(), id == "e4" ? "anderswo" : "inbox"));
        }
        // The first delta has to send s1 as its `sinceState`; with another state the fake would
        // skip the page that creates e3 and e4.
        return {{"state", "s1"}, {"list", liste}, {"notFound", nlohmann::json::array()}};
    };
    auto erste = a->sync_folder(folder, {});
    ASSERT_TRUE(erste) << erste.error().debug();
    core::SyncAnfrage anfrage;
    anfrage.stand = erste->new_state;
    std::vector<core::Change> aenderungen;
    for (int seite = 0; seite < 2; ++seite) {
        auto delta = a->sync_folder(folder, anfrage);
        ASSERT_TRUE(delta) << delta.error().debug();
        aenderungen.insert(aenderungen.end(), delta->changes.begin(), delta->changes.end());
        // Each page starts from the state the last one returned, s1 leading to s2 and s2 to s3.
        // Without this step the first page would come twice.
        anfrage.stand = delta->new_state;
    }
    const auto s = *a->sitzung();
    const auto id = [&](const char* e) { return kennung_bilden(s, "inbox", e); };
    // e3 stands twice in `created` but gives one change. e4 lies in another mailbox, which for
    // this folder amounts to a deletion. The Upserts carry an id and no message.
    EXPECT_EQ(aenderungen,
              (std::vector<core::Change>{core::change::Upsert{id("e3"), std::nullopt},
                                         core::change::Delete{id("e4")},
                                         core::change::Upsert{id("e1"), std::nullopt}}));
    // Neither e2 nor a second e3 appears: the first sync read no mail, and a repeated id is asked
    // for once.
    EXPECT_EQ(gelesen, (std::vector<std::string>{"e3", "e4", "e1"}));

    struct Abruf {
        std::vector<std::string> ids;
        std::vector<std::string> gelesen;  // what this fetch asks for with Email/get
    };
    // The delta read e3 and e1, so the first fetch asks only for e2, and once although it is
    // wanted twice. The second fetch has to ask for e3 again, because what the delta read serves a
    // single fetch.
    for (const auto& f :
         {Abruf{{id("e3"), id("e1"), id("e2"), id("e2")}, {"e2"}}, Abruf{{id("e3")}, {"e3"}}}) {
        gelesen.clear();
        // Drops the calls recorded so far, so that the downloads counted below belong to this
        // fetch.
        attrappe.vergessen();
        auto items = a->fetch_message(f.ids);
        ASSERT_TRUE(items) << items.error().debug();
        EXPECT_EQ(items->size(), f.ids.size());
        EXPECT_EQ(gelesen, f.gelesen);
        std::size_t downloads = 0;
        for (const auto& x : attrappe.aufrufe()) downloads += x.pfad.starts_with("/jmap/download/");
        // Downloads are not shared the way Email/get is: the first fetch makes four for its four
        // ids, two of them for e2.
        EXPECT_EQ(downloads, f.ids.size());
    }
}

// Email/get goes in parts of maxObjectsInGet, each after the first asked beside the downloads of
// the part before; the mails come in the order asked, one not in the folder is left out, and a
// part that fails ends the fetch with its error and no mail.
TEST_F(JmapAttrappeTest, EmailGetGoesInPartsBesideTheDownloads) {
    auto a = adapter();
    const auto s = *a->sitzung();
    attrappe.blob = "Subject: Hallo\r\nMessage-ID: <a@b>\r\n\r\nText\r\n";
    std::vector<std::size_t> teile;  // the number of ids of each Email/get
    int scheitert_an = -1;
    attrappe.methode = [&](const std::string&, const nlohmann::json& arg) -> nlohmann::json {
        teile.push_back(arg["ids"].size());
        // `teile` already holds this request, so its size less one is the index of the part: 0, 1
        // or 2. With -1 no part matches and all of them succeed.
        if (static_cast<int>(teile.size()) - 1 == scheitert_an)
            return {{"methodResponses", {{"error", {{"type", "serverFail"}}, "kelvo"}}}};
        nlohmann::json liste = nlohmann::json::array();
        for (const auto& id : arg["ids"]) {
            const auto& e = id.get_ref<const std::string&>();
            // e45 is the 25th id asked for, so the mail to be left out sits inside the first part
            // and those after it have to close up.
            liste.push_back({{"id", e},
                             {"blobId", "b" + e},
                             {"threadId", "t"},
                             {"mailboxIds", {{e == "e45" ? "anderswo" : "inbox", true}}},
                             {"keywords", nlohmann::json::object()},
                             {"receivedAt", "2024-05-01T08:00:00Z"},
                             {"size", 40}});
        }
        return {{"state", "s1"}, {"list", liste}, {"notFound", nlohmann::json::array()}};
    };
    std::vector<std::string> ids;
    // Counting down from 69 makes the order asked differ from the order the numbers suggest, so a
    // result sorted by id would not pass.
    for (int i = 69; i >= 0; --i)
        ids.push_back(kennung_bilden(s, "inbox", "e" + std::to_string(i)));
    // Part 0 fails before any download, parts 1 and 2 fail beside the downloads of the part
    // before, so the error reaches the caller in different ways. With 2, sixty mails have been
    // listed and still none is returned.
    for (const int f : {-1, 0, 1, 2}) {
        SCOPED_TRACE(f);
        scheitert_an = f;
        teile.clear();
        auto items = a->fetch_message(ids);
        if (f >= 0) {
            ASSERT_FALSE(items);
            EXPECT_NE(items.error().debug().find("serverFail"), std::string::npos)
                << items.error().debug();
            continue;
        }
        ASSERT_TRUE(items) << items.error().debug();
        // Seventy ids make two full parts of 30 and a rest of 10.
        EXPECT_EQ(teile, (std::vector<std::size_t>{30, 30, 10}));
        std::vector<std::string> erhalten;
        for (const auto& item : *items) erhalten.push_back(std::get<core::Message>(item).id);
        auto erwartet = ids;
        // Taking e45 out of the expected list leaves 69 ids in their old order, so the comparison
        // checks both the gap and the order.
        std::erase(erwartet, kennung_bilden(s, "inbox", "e45"));
        EXPECT_EQ(erhalten, erwartet);
    }
}

// Where the account offers Blob/get, the messages come with it, and what it leaves out, gives
// not whole or with another size is downloaded alone; a refused Blob/get leaves the downloads
// of the messages to carry on, and no mail is lost either way.
TEST_F(JmapAttrappeTest, BlobGetBringsTheMessagesAndWhatItLacksIsDownloaded) {
    const nlohmann::json leer = nlohmann::json::object();
    // The capability is entered before the adapter asks for its session, because
    // jmap_blob_faehigkeit judges by that session. Without it stapel_grenzen would leave each mail
    // alone and no Blob/get would be made.
    attrappe.sitzung["capabilities"]["urn:ietf:params:jmap:blob"] = leer;
    attrappe.sitzung["accounts"]["u1"]["accountCapabilities"]["urn:ietf:params:jmap:blob"] = leer;
    auto a = adapter();
    const auto s = *a->sitzung();
    EXPECT_EQ(jmap_blob_faehigkeit(s), "urn:ietf:params:jmap:blob");
    const std::string roh = "Subject: Hallo\r\nMessage-ID: <a@b>\r\n\r\nText\r\n";
    attrappe.blob = roh;
    struct Fall {
        bool abgelehnt;         // Blob/get answers a method error
        std::size_t downloads;  // then made alone
    };
    // Three of the ten blobs are spoiled, each in another way, so the first case brings seven by
    // Blob/get and leaves three downloads. In the second the method error sends all ten to the
    // downloads.
    for (const Fall f : {Fall{false, 3}, Fall{true, 10}}) {
        SCOPED_TRACE(f.abgelehnt);
        attrappe.methode = [&](const std::string& name,
                               const nlohmann::json& arg) -> nlohmann::json {
            if (name == "Blob/get") {
                if (f.abgelehnt)
                    return {{"methodResponses", {{"error", {{"type", "serverFail"}}, "kelvo"}}}};
                nlohmann::json liste = nlohmann::json::array();
                // The ids here are blob ids, the mail's id with a b in front: be1 belongs to e1.
                for (const auto& id : arg["ids"]) {
                    const auto& b = id.get_ref<const std::string&>();
                    if (b == "be1") continue;  // not found
                    // be2 decodes well but has 44 bytes against a `size` of 43, so it is the
                    // comparison of lengths in jmap_blob_stapel_lesen that has to reject it.
                    nlohmann::json e = {
                        {"id", b},
                        {"data:asBase64", core::base64_kodieren(b == "be2" ? roh + "x" : roh)}};
                    // The bytes of be3 are whole and of the right length, so the mark alone has to
                    // send it to the download.
                    if (b == "be3") e["isTruncated"] = true;
                    liste.push_back(e);
                }
                return {{"list", liste}, {"notFound", {"be1"}}};
            }
            nlohmann::json liste = nlohmann::json::array();
            for (const auto& id : arg["ids"]) {
                const auto& e = id.get_ref<const std::string&>();
                // Here `size` must be the blob's true length. With 40 instead of 43 each answer of
                // the Blob/get would be dropped, and the first case would count ten downloads
                // rather than three.
                liste.push_back({{"id", e},
                                 {"blobId", "b" + e},
                                 {"threadId", "t"},
                                 {"mailboxIds", {{"inbox", true}}},
                                 {"keywords", leer},
                                 {"receivedAt", "2024-05-01T08:00:00Z"},
                                 {"size", roh.size()}});
            }
            return {{"state", "s1"}, {"list", liste}, {"notFound", nlohmann::json::array()}};
        };
        std::vector<std::string> ids;
        for (int i = 0; i < 10; ++i)
            ids.push_back(kennung_bilden(s, "inbox", "e" + std::to_string(i)));
        attrappe.vergessen();
        auto items = a->fetch_message(ids);
        ASSERT_TRUE(items) << items.error().debug();
        ASSERT_EQ(items->size(), ids.size());
        // The subject shows that each message arrived readable but not by which way, since the
        // blob with the added x has the same one. The count of downloads tells that apart.
        for (std::size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(std::get<core::Message>((*items)[i]).subject, "Hallo");
        std::size_t downloads = 0;
        for (const auto& x : attrappe.aufrufe()) downloads += x.pfad.starts_with("/jmap/download/");
        EXPECT_EQ(downloads, f.downloads);
    }
}

// The 4 stands in for a missing or unusable number and is no lower bound, so a session that allows
// 1 gets 1. Zero, a negative number, the text "8" and capabilities of the wrong type all count as
// unusable, while 64 is usable and cut to 8.
TEST(JmapGleichzeitig, DieSitzungBegrenztDieDownloadsAufHoechstensAcht) {
    const struct {
        nlohmann::json dokument;
        std::size_t erwartet;
    } faelle[] = {
        {nlohmann::json::object(), 4},
        {{{"capabilities", {{"urn:ietf:params:jmap:core", {{"maxConcurrentRequests", 1}}}}}}, 1},
        {{{"capabilities", {{"urn:ietf:params:jmap:core", {{"maxConcurrentRequests", 6}}}}}}, 6},
        {{{"capabilities", {{"urn:ietf:params:jmap:core", {{"maxConcurrentRequests", 64}}}}}}, 8},
        {{{"capabilities", {{"urn:ietf:params:jmap:core", {{"maxConcurrentRequests", 0}}}}}}, 4},
        {{{"capabilities", {{"urn:ietf:params:jmap:core", {{"maxConcurrentRequests", -3}}}}}}, 4},
        {{{"capabilities", {{"urn:ietf:params:jmap:core", {{"maxConcurrentRequests", "8"}}}}}}, 4},
        {{{"capabilities", {{"urn:ietf:params:jmap:core", 5}}}}, 4},
        {{{"capabilities", "core"}}, 4},
    };
    for (const auto& f : faelle) {
        // Only the document is filled in, since jmap_gleichzeitige_abrufe reads nothing else of
        // the session.
        JmapSitzung s;
        s.dokument = f.dokument;
        EXPECT_EQ(jmap_gleichzeitige_abrufe(s), f.erwartet) << f.dokument.dump();
    }
}

// 50 MiB are 50 * 1024 * 1024 = 52428800 bytes; the two calls stand one byte above the limit and
// exactly on it.
TEST_F(JmapAttrappeTest, AnOversizedMessageIsRefusedBeforeAnyDownload) {
    auto a = adapter();
    const auto s = *a->sitzung();
    // Fetching the session may have left calls in the record, and the check for an empty one below
    // must see only what the refused download does.
    attrappe.vergessen();
    auto r = jmap_blob_laden(a->zugang(), s, {{"blobId", "b"}, {"size", 52'428'801}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(),
              "Unerwartete Antwort des Anbieters: JMAP: Nachrichtengröße fehlt oder überschreitet "
              "50 MiB");
    EXPECT_TRUE(attrappe.aufrufe().empty());
    attrappe.blob = "x";
    // The fake answers with a single byte for a mail that claims 50 MiB, and the download still
    // succeeds, because only the claimed size is judged. The slash in the blob id is there for the
    // check of the path.
    auto geladen = jmap_blob_laden(a->zugang(), s, {{"blobId", "b/1"}, {"size", 52'428'800}});
    ASSERT_TRUE(geladen) << geladen.error().debug();
    ASSERT_EQ(attrappe.aufrufe().size(), 1u);
    // The slash has to arrive as %2F; left as it is, it would split the blob id into two segments
    // of the path.
    EXPECT_EQ(attrappe.aufrufe().back().pfad,
              "/jmap/download/u1/b%2F1/nachricht.eml?accept=message%2Frfc822");
}

// Blobs arrive in the order asked while later ones still download; the first
// failure, a download's or the caller's, ends the fetch with its error and
// nothing after it is handed on.
TEST_F(JmapAttrappeTest, BlobsAreHandedOnInOrderUntilTheFirstFailure) {
    auto a = adapter();
    const auto s = *a->sitzung();
    attrappe.blob = "x";
    struct Fall {
        std::size_t zu_gross;      // a mail whose download is refused; none past the end
        std::size_t scheitert_an;  // where the caller fails; none past the end
        std::size_t bis;           // how many reach the caller
        std::string fehler;
    };
    const std::string gross =
        "Unerwartete Antwort des Anbieters: JMAP: Nachrichtengröße fehlt oder überschreitet 50 MiB";
    // A refused download at 23 lets 0 to 22 through, 23 mails, and one at 0 lets none through. A
    // caller that fails at 5 has been given 0 to 5, so 6. In the last case both fail, and the
    // caller's failure at 7 wins over the download's at 30 because it comes first in the order of
    // the mails.
    for (const Fall& f : {Fall{99, 99, 40, ""}, Fall{23, 99, 23, gross}, Fall{0, 99, 0, gross},
                          Fall{99, 5, 6, "abgelehnt"}, Fall{30, 7, 8, "abgelehnt"}}) {
        SCOPED_TRACE(f.zu_gross);
        std::vector<nlohmann::json> mails;
        // The session offers no Blob/get here, so each mail is its own request. The oversized one
        // is refused by jmap_blob_laden itself, without the fake server taking part.
        for (std::size_t i = 0; i < 40; ++i)
            mails.push_back(
                {{"blobId", "b" + std::to_string(i)}, {"size", i == f.zu_gross ? 52'428'801 : 1}});
        // The pointers are taken only once `mails` is complete, because a later push_back could
        // move its elements and leave them dangling.
        std::vector<const nlohmann::json*> zeiger;
        for (const auto& m : mails) zeiger.push_back(&m);
        std::vector<std::size_t> erhalten;
        const auto r = jmap_blobs_laden(
            a->zugang(), s, zeiger,
            [&](std::size_t i, std::string roh) -> core::BackendResult<void> {
                EXPECT_EQ(roh, "x");
                // Needs no lock, although helpers download at the same time: jmap_blobs_laden
                // calls this on the thread that called it. The position is noted before the
                // failure, so the failing one counts in `bis`.
                erhalten.push_back(i);
                if (i == f.scheitert_an)
                    return std::unexpected(core::BackendError::server(500, "abgelehnt"));
                return {};
            });
        // An empty `fehler` marks the case that has to succeed.
        EXPECT_EQ(r.has_value(), f.fehler.empty());
        if (!r) {
            EXPECT_NE(r.error().text().find(f.fehler), std::string::npos) << r.error().text();
        }
        ASSERT_EQ(erhalten.size(), f.bis);
        // Each position has to equal its place in the list, so that none was skipped, repeated or
        // swapped.
        for (std::size_t i = 0; i < erhalten.size(); ++i) EXPECT_EQ(erhalten[i], i);
    }
}

}  // namespace
}  // namespace kelvo::jmap
