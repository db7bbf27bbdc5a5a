// The provider against a real Cyrus 3.6 over TLS: one server for the whole program, one user
// per test so that their mailboxes do not meet. Here: the session, sign-in, folder sync,
// fetching and folder actions.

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
#include "standards/mail/testdata/teilpost.hpp"

namespace kelvo::jmap {
namespace {

using namespace cyrustest;

TEST(JmapCyrus, TheSessionIsFoundOverTheWellKnownRedirectAndResolvesRelativeAddresses) {
    auto a = konto("sitzung");
    auto s = a->sitzung();
    ASSERT_TRUE(s) << s.error().debug();
    // This is the address after the redirect, not the /.well-known/jmap path that is asked first.
    // basis() ends in a slash, so "jmap" is appended without one.
    EXPECT_EQ(s->adresse, cyrus().basis() + "jmap");
    EXPECT_EQ(s->account_id, "sitzung@example.org");
    // The request counts in the batch tests below rest on this limit: 64 mails in parts of 30 are
    // 30 + 30 + 4, so three requests.
    EXPECT_EQ(s->max_objects_in_get, 30u);
    EXPECT_EQ(jmap_url_vorlage_fuellen(s->dokument["downloadUrl"].get<std::string>(),
                                       "max@example.org", "probe"),
              "/jmap/download/max%40example.org/probe/nachricht.eml?accept=message%2Frfc822");
    // The capabilities are compared as one value, not flag by flag: whatever is not set here, such
    // as kalender and kontakte, is expected at its default.
    core::Faehigkeiten f;
    f.mail = f.ohne_push = f.aenderungen = f.mailordner_anlegen = true;
    EXPECT_EQ(a->capabilities(), f);
    auto inbox = ordner_mit_rolle(*a, core::FolderRole::inbox);
    EXPECT_EQ(inbox.total, 1u);
}

TEST(JmapCyrus, BearerSignInWithTheServersTokenWorksAndAWrongOneIsRefused) {
    konto("token");
    JmapEinstellungen e;
    e.url = cyrus().basis();
    e.anmeldung = JmapAnmeldung::token;
    auto gut =
        jmap_adapter_neu("token@example.org", e,
                         JmapGeheimnisse{test::Cyrus::token("token@example.org"), "", ""}, "");
    ASSERT_TRUE(gut);
    // gtest evaluates what is streamed into an assertion only when it fails, so the second
    // list_folders() is a repeat made just for the error text.
    EXPECT_TRUE((*gut)->list_folders()) << (*gut)->list_folders().error().debug();
    // The refusal is expected from the first request, not from building the adapter.
    auto schlecht = jmap_adapter_neu("token@example.org", e, JmapGeheimnisse{"kaputt", "", ""}, "");
    const auto r = (*schlecht)->list_folders();
    ASSERT_FALSE(r);
    // An error text may reach the user or a log, so the token that was sent must not appear in it.
    EXPECT_EQ(r.error().text().find("kaputt"), std::string::npos);
    EXPECT_EQ(r.error().kind, core::BackendError::Kind::Auth);
    // Besides the kind, the error has to tell the caller that the refused request was not carried
    // out.
    EXPECT_TRUE(r.error().nicht_angekommen);
}

// nginx over TLS in front of Cyrus: its access log holds every request that reached Cyrus,
// with its sign-in and its body.
class Mitschnitt {
  public:
    // Every instance needs its own `name`: it picks the folder that holds the configuration and
    // the logs, and a shared one would mix the requests of two tests. A `ziel` of 0 means the
    // shared Cyrus; another port puts the proxy in front of a different server, as the Blob/get
    // test does.
    explicit Mitschnitt(const std::string& name, std::uint16_t ziel = 0)
        : o_(umfeld->ordner / ("nginx-" + name)) {
        std::filesystem::create_directories(o_);
        port_ = platform::test::freier_port();
        // nginx fills $request_body only while the body is held in memory. A body larger than the
        // buffer goes to a temporary file and would be logged as empty, hence 1 MB in a single
        // buffer. Both access logs are written for the same request. The client's Host, port
        // included, is passed on, so that an address the server forms from it leads back through
        // the proxy and is logged as well.
        nginx_ = platform::test::nginx_starten(
            o_, port_,
            "    client_body_buffer_size 1m;\n    client_body_in_single_buffer on;\n"
            "    location / {\n      access_log " +
                (o_ / "zugriffe.log").string() + " jmap;\n      access_log " +
                (o_ / "verbindungen.log").string() +
                " verbindung;\n"
                "      proxy_pass https://127.0.0.1:" +
                std::to_string(ziel ? ziel : cyrus().port()) +
                ";\n"
                "      proxy_set_header Host $http_host;\n    }\n",
            {.http = "  log_format jmap '$request_method "
                     "$request_uri|$http_authorization|$request_body';\n"
                     "  log_format verbindung '$connection $request_method $request_uri';\n",
             .tls = umfeld->zertifikat.get()});
        // Throwing from the constructor fails the test at once with nginx's own log in the
        // message. The members built so far, the process handle among them, are destroyed on the
        // way out.
        if (!nginx_->bereit())
            throw std::runtime_error("nginx startet nicht: " + nginx_->protokoll());
    }
    [[nodiscard]] std::string basis() const {
        return "https://127.0.0.1:" + std::to_string(port_) + "/";
    }
    // The requests so far, one line each: "METHOD target|Authorization|body"; from
    // "verbindungen.log": "connection METHOD target".
    // nginx writes a line once it has answered, which may come after the client has read the
    // answer: the lines once none has come for 300 ms (5 s at most).
    [[nodiscard]] std::vector<std::string> zeilen(const char* datei = "zugriffe.log") const {
        // The file is read anew from its start in each round, so `z` is cleared first. `ruhig`
        // counts rounds in a row with an unchanged number of lines, and a new line sets it back to
        // 0. As `zuletzt` starts at 0, an empty or still absent log counts as quiet from the first
        // round, and the answer is an empty list after 30 rounds. At the limit of 500 rounds the
        // lines read last are returned, quiet or not.
        std::vector<std::string> z;
        std::size_t zuletzt = 0;
        for (int i = 0, ruhig = 0; i < 500 && ruhig < 30; ++i) {
            z.clear();
            std::ifstream ein(o_ / datei);
            for (std::string zeile; std::getline(ein, zeile);) z.push_back(zeile);
            ruhig = z.size() == zuletzt ? ruhig + 1 : 0;
            zuletzt = z.size();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return z;
    }

  private:
    std::filesystem::path o_;
    std::uint16_t port_ = 0;
    // The proxy is owned here, so a Mitschnitt has to outlive the requests sent through it. The
    // tests declare it before their adapter, which is therefore destroyed first.
    std::unique_ptr<platform::test::Testprozess> nginx_;
};

TEST(JmapCyrus, A250MailFolderComesInThreeStepsThenOneChangeQuery) {
    // This sets up the user and delivers 250 mails. The adapter it returns is not used: the one
    // below goes through the proxy, so that its requests can be counted.
    konto("abgleich", 250);
    const Mitschnitt mitschnitt("abgleich");
    JmapEinstellungen e;
    e.url = mitschnitt.basis();
    e.benutzer = "abgleich@example.org";
    auto a = std::move(
        *jmap_adapter_neu("abgleich@example.org", e, JmapGeheimnisse{"geheim1", "", ""}, ""));
    const auto inbox = ordner_mit_rolle(*a, core::FolderRole::inbox);
    // One session request through the 301, with the same sign-in; later calls reuse it.
    const std::string anmeldung = "Basic " + core::base64_kodieren("abgleich@example.org:geheim1");
    // Each call reads the log again and so waits for it to go quiet. The method stands at the
    // start of a line, so a "GET " inside a target or a body does not match.
    const auto gets = [&] {
        std::vector<std::string> g;
        for (const auto& z : mitschnitt.zeilen()) {
            if (z.starts_with("GET ")) g.push_back(z);
        }
        return g;
    };
    // The list is compared whole, so an additional GET or another order fails too. A GET has no
    // body, for which nginx logs "-"; hence the "|-" at the end of each line.
    EXPECT_EQ(gets(), (std::vector<std::string>{"GET /.well-known/jmap|" + anmeldung + "|-",
                                                "GET /jmap|" + anmeldung + "|-"}));
    core::SyncAnfrage anfrage;
    std::vector<std::size_t> groessen;
    std::vector<bool> neu, mehr;
    std::vector<std::string> ids;
    // Each pass hands the state of the last one back in. The first starts without a state, so it
    // resets the baseline; the next two continue the listing, and has_more turns false with the
    // pass that brings the last 50. std::get throws on anything but an Upsert, so a Delete during
    // the first listing fails the test. The ids are kept in listing order for the changes below.
    for (int i = 0; i < 3; ++i) {
        auto b = a->sync_folder(inbox.id, anfrage);
        ASSERT_TRUE(b) << b.error().debug();
        groessen.push_back(b->changes.size());
        neu.push_back(b->reset_baseline);
        mehr.push_back(b->has_more);
        for (const auto& c : b->changes) ids.push_back(std::get<core::change::Upsert>(c).id);
        anfrage.stand = b->new_state;
    }
    EXPECT_EQ(groessen, (std::vector<std::size_t>{100, 100, 50}));
    // The listing in Email/query pages of 100.
    const auto zeilen = mitschnitt.zeilen();
    EXPECT_EQ(std::count_if(
                  zeilen.begin(), zeilen.end(),
                  [](const std::string& z) { return z.find("Email/query") != std::string::npos; }),
              3);
    EXPECT_EQ(neu, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(mehr, (std::vector<bool>{true, true, false}));
    // zeilen() returns once the log is quiet, so this count holds all earlier requests, and the
    // difference afterwards belongs to the next sync alone. That sync may cost one request,
    // Email/changes; gets() staying at two shows that the session was not fetched again.
    const auto vorher = mitschnitt.zeilen().size();
    auto leer = a->sync_folder(inbox.id, anfrage);
    ASSERT_TRUE(leer) << leer.error().debug();
    EXPECT_TRUE(leer->changes.empty());
    const auto nachher = mitschnitt.zeilen();
    ASSERT_EQ(nachher.size(), vorher + 1);
    EXPECT_NE(nachher.back().find("Email/changes"), std::string::npos) << nachher.back();
    EXPECT_EQ(gets().size(), 2u);
    EXPECT_FALSE(leer->has_more);
    anfrage.stand = leer->new_state;

    // A flag set elsewhere comes back as an Upsert of the same id; a move out as a Delete.
    const auto k = jmap_kennung_lesen(ids[7]);
    ASSERT_TRUE(k);
    auto s = a->sitzung();
    // This goes straight to the server, past the adapter's own mutations, as a change by another
    // client would. "keywords/$flagged" is a patch path: it sets this one keyword and leaves the
    // mail's others as they are.
    auto gesetzt = jmap_methode_aufrufen(a->zugang(), *s, "Email/set",
                                         {{"update", {{k->email, {{"keywords/$flagged", true}}}}}});
    ASSERT_TRUE(gesetzt) << gesetzt.error().debug();
    auto nach_flag = a->sync_folder(inbox.id, anfrage);
    ASSERT_TRUE(nach_flag) << nach_flag.error().debug();
    // One change for one flag: with the state taken from the empty pass, none of the other 249
    // mails may be reported again.
    ASSERT_EQ(nach_flag->changes.size(), 1u);
    EXPECT_EQ(nach_flag->changes[0], core::Change(core::change::Upsert{ids[7], std::nullopt}));
    anfrage.stand = nach_flag->new_state;

    auto ablage = a->create_folder("Ablage", std::nullopt);
    ASSERT_TRUE(ablage) << ablage.error().debug();
    auto verschoben = a->apply_mutation({core::mutation::Move{ids[8], ablage->id}});
    ASSERT_TRUE(verschoben);
    // The item id names the mailbox: the move answers the id in the target.
    const auto zug = jmap_kennung_lesen(ids[8]);
    // jmap_kennung_lesen reads folder ids and item ids alike. The folder part is taken from the
    // new folder's id and the mail part from the old item id, since a move changes the mailbox but
    // not the server's id for the mail.
    const auto ziel = jmap_kennung_lesen(ablage->id);
    ASSERT_TRUE(zug && ziel);
    EXPECT_EQ(
        (*verschoben)[0],
        core::MutationOutcome(core::outcome::Done{kennung_bilden(*s, ziel->folder, zug->email)}));
    auto nach_move = a->sync_folder(inbox.id, anfrage);
    ASSERT_TRUE(nach_move) << nach_move.error().debug();
    ASSERT_EQ(nach_move->changes.size(), 1u);
    EXPECT_EQ(nach_move->changes[0], core::Change(core::change::Delete{ids[8]}));
}

TEST(JmapCyrus, FetchBuildsTheMessageFromTheBlobWithKeywordsAsFlags) {
    auto a = konto("abruf");
    const auto inbox = ordner_mit_rolle(*a, core::FolderRole::inbox);
    auto b = a->sync_folder(inbox.id, {});
    ASSERT_TRUE(b) << b.error().debug();
    ASSERT_EQ(b->changes.size(), 1u);
    const auto id = std::get<core::change::Upsert>(b->changes[0]).id;
    const auto k = *jmap_kennung_lesen(id);
    auto s = *a->sitzung();
    // The keywords are set directly on the server, so the flags checked below can only have come
    // from the fetch: $seen as is_read, $forwarded as the answer state.
    ASSERT_TRUE(jmap_methode_aufrufen(
        a->zugang(), s, "Email/set",
        {{"update", {{k.email, {{"keywords/$seen", true}, {"keywords/$forwarded", true}}}}}}));
    auto items = a->fetch_message({id});
    ASSERT_TRUE(items) << items.error().debug();
    ASSERT_EQ(items->size(), 1u);
    const auto& m = std::get<core::Message>((*items)[0]);
    EXPECT_EQ(m.subject, "abruf0");
    EXPECT_EQ(m.folder, inbox.id);
    EXPECT_TRUE(m.thread.starts_with(s.scope + ":"));
    // The first check alone would accept a bare prefix. With a scope of 5 characters, prefix and
    // colon take 6, so a size of at least 7 shows that a thread id follows.
    EXPECT_GT(m.thread.size(), s.scope.size() + 1);
    // This is the server's own id without the folder part, the form Email/get expects. The test of
    // the mail parts below asks Cyrus with it.
    EXPECT_EQ(m.extensions.at("jmap.emailId"), k.email);
    EXPECT_FALSE(m.extensions.contains("imap.flags"));
    EXPECT_TRUE(m.is_read);
    EXPECT_EQ(m.antwort, core::Antwortstatus::weitergeleitet);

    // Mark unread again: the keyword is removed, never set false.
    auto r =
        a->apply_mutation({core::mutation::MarkRead{id, false}, core::mutation::Flag{id, true}});
    ASSERT_TRUE(r);
    // Outcomes come in the order of the mutations. Done carries no new id here, unlike after a
    // move, because neither change touches the mailbox that the item id names. The old id
    // therefore still works in the fetch that follows.
    EXPECT_EQ(*r,
              (std::vector<core::MutationOutcome>{core::outcome::Done{}, core::outcome::Done{}}));
    auto wieder = a->fetch_message({id});
    ASSERT_TRUE(wieder);
    EXPECT_FALSE(std::get<core::Message>((*wieder)[0]).is_read);
    EXPECT_TRUE(std::get<core::Message>((*wieder)[0]).is_flagged);
}

// One fetch of many mails downloads each blob once, over a few connections
// that it reuses, never more than the session lets run at once, reads them
// with Email/get in parts of maxObjectsInGet (30 here), and answers the mails
// in the order asked, each as a fetch of it alone gives it.
TEST(JmapCyrus, BlobsComeOverAFewReusedConnectionsInTheOrderAsked) {
    // 64 is more than two full parts of 30, so the last part is a short one of 4.
    constexpr std::size_t n = 64;
    cyrus().benutzer_anlegen("parallel@example.org", "geheim1");
    std::vector<std::string> mails;
    for (std::size_t i = 0; i < n; ++i)
        mails.push_back(test::Cyrus::mail("parallel" + std::to_string(i)));
    cyrus().einliefern(mails, "parallel@example.org");
    const Mitschnitt mitschnitt("parallel");
    JmapEinstellungen e;
    e.url = mitschnitt.basis();
    e.benutzer = "parallel@example.org";
    auto a = std::move(
        *jmap_adapter_neu("parallel@example.org", e, JmapGeheimnisse{"geheim1", "", ""}, ""));
    const auto inbox = ordner_mit_rolle(*a, core::FolderRole::inbox);
    auto b = a->sync_folder(inbox.id, {});
    ASSERT_TRUE(b) << b.error().debug();
    ASSERT_EQ(b->changes.size(), n);
    std::vector<std::string> ids;
    for (const auto& c : b->changes) ids.push_back(std::get<core::change::Upsert>(c).id);
    // The mails are asked for in the reverse of the listing order. An answer in the listing's
    // order would then fail the id check below, where asking in listing order could hide the
    // mistake.
    std::reverse(ids.begin(), ids.end());
    const auto email_gets = [&] {
        std::vector<std::string> g;
        for (const auto& z : mitschnitt.zeilen())
            if (z.find("Email/get") != std::string::npos) g.push_back(z);
        return g;
    };
    // Only the difference counts: an Email/get sent before this point must not be taken for one of
    // the three that the fetch needs.
    const auto gets_vorher = email_gets().size();
    auto items = a->fetch_message(ids);
    ASSERT_TRUE(items) << items.error().debug();
    ASSERT_EQ(items->size(), ids.size());
    EXPECT_EQ(email_gets().size(), gets_vorher + 3);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto& m = std::get<core::Message>((*items)[i]);
        EXPECT_EQ(m.id, ids[i]);
        EXPECT_TRUE(m.subject.starts_with("parallel")) << m.subject;
    }
    // The right id at each position does not prove the right content. If one blob were used for
    // two mails, two subjects would be equal and the set would hold fewer than 64.
    std::set<std::string> themen;
    for (const auto& item : *items) themen.insert(std::get<core::Message>(item).subject);
    EXPECT_EQ(themen.size(), n);

    // A line reads like "17 GET /jmap/download/...": the text before the first space is the
    // connection number and serves as the key. The log has to be read before the single fetches
    // further down, which download the same blobs again and would raise the count above 64.
    std::map<std::string, std::size_t> je_verbindung;
    std::size_t abrufe = 0;
    for (const auto& z : mitschnitt.zeilen("verbindungen.log")) {
        if (z.find(" GET ") == std::string::npos || z.find("/download/") == std::string::npos)
            continue;
        ++abrufe;
        ++je_verbindung[z.substr(0, z.find(' '))];
    }
    auto s = a->sitzung();
    ASSERT_TRUE(s);
    EXPECT_EQ(abrufe, n);
    // If connections are reused, their total over the whole fetch stays within the number allowed
    // at once. One connection per download would make 64 and fail the second check, even if they
    // never overlapped.
    EXPECT_LE(je_verbindung.size(), jmap_gleichzeitige_abrufe(*s));
    EXPECT_LT(je_verbindung.size(), abrufe);

    for (std::size_t i = 0; i < ids.size(); ++i) {
        auto allein = a->fetch_message({ids[i]});
        ASSERT_TRUE(allein) << allein.error().debug();
        ASSERT_EQ(allein->size(), 1u);
        EXPECT_EQ(allein->front(), (*items)[i]) << ids[i];
    }
}

// A Cyrus that offers Blob/get: one request brings a part's raw messages (30 here, its
// maxObjectsInGet) byte for byte as their downloads give them, and no message is downloaded.
TEST(JmapCyrus, BlobGetBringsAPartsRawMessagesAsTheirDownloadsGiveThem) {
    constexpr std::size_t n = 64;
    // This server is separate from the shared one and has its own users and port. The user is
    // therefore created on it, and the proxy below is given server.port() instead of its default
    // target.
    auto& server = umfeld->cyrus_mit_blob_get();
    const std::string benutzer = "stapel@example.org";
    server.benutzer_anlegen(benutzer, "geheim1");
    std::vector<std::string> mails;
    // Every third mail gets a long second argument, 500 characters per index: none for 0, 1500 for
    // 3, 31500 for 63. The raw messages in one answer thus differ widely in length, so bytes cut
    // off or assigned to the wrong mail show up in the comparison below.
    for (std::size_t i = 0; i < n; ++i)
        mails.push_back(test::Cyrus::mail("stapel" + std::to_string(i),
                                          i % 3 ? "" : std::string(500 * i, 'z')));
    server.einliefern(mails, benutzer);
    const Mitschnitt mitschnitt("stapel", server.port());
    JmapEinstellungen e;
    e.url = mitschnitt.basis();
    e.benutzer = benutzer;
    auto a = std::move(*jmap_adapter_neu(benutzer, e, JmapGeheimnisse{"geheim1", "", ""}, ""));
    auto s = a->sitzung();
    ASSERT_TRUE(s) << s.error().debug();
    // The server offers the ability under its own name, not under the standard's
    // "urn:ietf:params:jmap:blob", and the adapter has to recognise it by this one.
    EXPECT_EQ(jmap_blob_faehigkeit(*s), "https://cyrusimap.org/ns/jmap/blob");
    const auto inbox = ordner_mit_rolle(*a, core::FolderRole::inbox);
    auto b = a->sync_folder(inbox.id, {});
    ASSERT_TRUE(b) << b.error().debug();
    ASSERT_EQ(b->changes.size(), n);
    std::vector<std::string> ids, email_ids;
    for (const auto& c : b->changes) {
        ids.push_back(std::get<core::change::Upsert>(c).id);
        // Kept in step with `ids`, but holding the server's own mail ids, which the direct calls
        // below need instead of the adapter's.
        email_ids.push_back(jmap_kennung_lesen(ids.back())->email);
    }
    auto items = a->fetch_message(ids);
    ASSERT_TRUE(items) << items.error().debug();
    ASSERT_EQ(items->size(), n);
    std::set<std::string> themen;
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(std::get<core::Message>((*items)[i]).id, ids[i]);
        themen.insert(std::get<core::Message>((*items)[i]).subject);
    }
    EXPECT_EQ(themen.size(), n);
    // The log is read once and at this point: the comparison below downloads every message singly,
    // and those requests would otherwise be counted under "/download/".
    const auto zeilen = mitschnitt.zeilen();
    const auto zaehlen = [&](const char* text) {
        return std::count_if(zeilen.begin(), zeilen.end(), [&](const std::string& z) {
            return z.find(text) != std::string::npos;
        });
    };
    EXPECT_EQ(zaehlen("Blob/get"), 3);
    EXPECT_EQ(zaehlen("/download/"), 0);

    // The same bytes as each message's own download.
    auto email = jmap_mails_abrufen(a->zugang(), *s, email_ids);
    ASSERT_TRUE(email) << email.error().debug();
    // These point into the result held by `email`, which has to stay alive and unchanged until
    // jmap_blobs_laden has returned.
    std::vector<const nlohmann::json*> zeiger;
    for (const auto& m : *email) zeiger.push_back(&m);
    std::size_t verglichen = 0;
    // The index given to the callback is the position in `zeiger`, so the single download fetches
    // the same mail. Its failure is passed on through the callback's result, since ASSERT macros
    // do not compile in a function that returns a value. The counter shows that all 64 were really
    // compared; a successful result alone would not.
    const auto r = jmap_blobs_laden(
        a->zugang(), *s, zeiger, [&](std::size_t i, std::string roh) -> core::BackendResult<void> {
            auto einzeln = jmap_blob_laden(a->zugang(), *s, *zeiger[i]);
            if (!einzeln) return std::unexpected(std::move(einzeln.error()));
            EXPECT_EQ(roh, *einzeln) << i;
            ++verglichen;
            return {};
        });
    ASSERT_TRUE(r) << r.error().debug();
    EXPECT_EQ(verglichen, n);
}

TEST(JmapCyrus, AttachmentsByNumberFromTheDownloadedMessage) {
    const std::string benutzer = "anhang@example.org";
    cyrus().benutzer_anlegen(benutzer, "geheim1");
    cyrus().einliefern({test::Cyrus::mail("mitanhang", "zweiter")}, benutzer);
    JmapEinstellungen e;
    e.url = cyrus().basis();
    e.benutzer = benutzer;
    auto a = std::move(*jmap_adapter_neu(benutzer, e, JmapGeheimnisse{"geheim1", "", ""}, ""));
    const auto inbox = ordner_mit_rolle(*a, core::FolderRole::inbox);
    auto b = a->sync_folder(inbox.id, {});
    ASSERT_TRUE(b);
    const auto id = std::get<core::change::Upsert>(b->changes.at(0)).id;
    // The id is read as a number, and a leading plus is accepted.
    auto zweiter = a->fetch_attachment(id, "+1");
    ASSERT_TRUE(zweiter) << zweiter.error().debug();
    EXPECT_EQ(zweiter->mime_type, "application/x-probe");
    EXPECT_EQ(std::string(zweiter->bytes.begin(), zweiter->bytes.end()), "zweiter");
    // "-0" is not read as 0, which would give out another part; it is answered like an attachment
    // that does not exist.
    auto falsch = a->fetch_attachment(id, "-0");
    ASSERT_FALSE(falsch);
    EXPECT_EQ(falsch.error().text(), "Nicht gefunden: Anhang");
}

// Parts without an "attachment" disposition: each is listed or shown after the fetch, with
// the names Cyrus's own Email/get gives the parts it counts as attachments (beside the
// forwarded mail, which Cyrus leaves unnamed and which is named by its subject here). A
// delivery report's status and returned headers, which Cyrus lists, are read in the body; an
// inline image without Content-ID, which Cyrus keeps among the body's parts (a text body here
// cannot show it), is listed.
TEST(JmapCyrus, EveryPartOfAMailIsListedOrShownAsCyrusListsThem) {
    const std::string benutzer = "teile@example.org";
    cyrus().benutzer_anlegen(benutzer, "geheim1");
    const auto faelle = mail::test::teilfaelle();
    std::vector<std::string> mails;
    for (const auto& f : faelle) mails.push_back(f.roh);
    cyrus().einliefern(mails, benutzer);
    JmapEinstellungen e;
    e.url = cyrus().basis();
    e.benutzer = benutzer;
    auto a = std::move(*jmap_adapter_neu(benutzer, e, JmapGeheimnisse{"geheim1", "", ""}, ""));
    const auto inbox = ordner_mit_rolle(*a, core::FolderRole::inbox);
    auto b = a->sync_folder(inbox.id, {});
    ASSERT_TRUE(b) << b.error().debug();
    std::vector<std::string> ids;
    for (const auto& c : b->changes) ids.push_back(std::get<core::change::Upsert>(c).id);
    auto items = a->fetch_message(ids);
    ASSERT_TRUE(items) << items.error().debug();
    ASSERT_EQ(items->size(), faelle.size());
    auto s = *a->sitzung();
    for (const auto& item : *items) {
        const auto& m = std::get<core::Message>(item);
        // Mails are matched to their cases by subject, not by position, because the listing need
        // not follow the order of delivery. Each case therefore needs a subject of its own.
        const auto f = std::find_if(faelle.begin(), faelle.end(),
                                    [&](const auto& f) { return f.betreff == m.subject; });
        ASSERT_NE(f, faelle.end()) << m.subject;
        SCOPED_TRACE(f->betreff);
        EXPECT_EQ(m.body_text, f->text);
        // This count is checked before the two exceptions below, so it holds for them too. ASSERT
        // ends the test here, which keeps the loop over the attachments from indexing past the end
        // of `anhaenge`.
        ASSERT_EQ(m.attachments.size(), f->anhaenge.size());
        auto cyrus_sicht = jmap_methode_aufrufen(a->zugang(), s, "Email/get",
                                                 {{"ids", {m.extensions.at("jmap.emailId")}},
                                                  {"properties", {"attachments"}},
                                                  {"bodyProperties", {"name", "type", "size"}}});
        ASSERT_TRUE(cyrus_sicht) << cyrus_sicht.error().debug();
        const auto& liste = cyrus_sicht->at("list").at(0).at("attachments");
        // In this case and the next, Cyrus's list differs from ours on purpose. They have to leave
        // the round before the sizes are compared, or that check would fail.
        if (f->betreff == "zustellbericht") {
            ASSERT_EQ(liste.size(), 2u) << liste.dump();
            EXPECT_EQ(liste[0].at("type"), "message/delivery-status");
            EXPECT_EQ(liste[1].at("type"), "text/rfc822-headers");
            continue;
        }
        if (f->betreff == "bild-inline") {
            EXPECT_TRUE(liste.empty()) << liste.dump();
            continue;
        }
        ASSERT_EQ(liste.size(), m.attachments.size()) << liste.dump();
        for (std::size_t i = 0; i < m.attachments.size(); ++i) {
            EXPECT_EQ(m.attachments[i].filename, f->anhaenge[i].name);
            EXPECT_EQ(m.attachments[i].mime_type, liste[i].at("type").get<std::string>());
            // Cyrus answers null for a part without a name, and reading that as a string would
            // throw. The expected name from the case has been checked already.
            if (liste[i].at("name").is_string()) {
                EXPECT_EQ(m.attachments[i].filename, liste[i].at("name").get<std::string>());
            }
            // The id from the listing has to lead back to the same part: this ties the numbering
            // used when the mail is read to the one used when an attachment is fetched.
            auto inhalt = a->fetch_attachment(m.id, m.attachments[i].id);
            ASSERT_TRUE(inhalt) << inhalt.error().debug();
            EXPECT_EQ(inhalt->mime_type, f->anhaenge[i].typ);
        }
    }
}

TEST(JmapCyrus, DeleteCreatesTheTrashFirstAndDeletingInsideTheTrashSendsNothing) {
    auto a = konto("papierkorb", 2);
    const auto inbox = ordner_mit_rolle(*a, core::FolderRole::inbox);
    auto b = a->sync_folder(inbox.id, {});
    ASSERT_TRUE(b);
    const auto id = std::get<core::change::Upsert>(b->changes.at(0)).id;
    auto r = a->apply_mutation({core::mutation::Delete{id}});
    ASSERT_TRUE(r);
    const auto papierkorb = ordner_mit_rolle(*a, core::FolderRole::trash);
    // The name is checked as well as the role, because the folder is expected to come from the
    // delete above and to carry the German name given to it.
    EXPECT_EQ(papierkorb.name, "Papierkorb");
    EXPECT_EQ(papierkorb.total, 1u);
    auto im_korb = a->sync_folder(papierkorb.id, {});
    ASSERT_TRUE(im_korb);
    const auto korb_id = std::get<core::change::Upsert>(im_korb->changes.at(0)).id;
    // The answer names the id in the trash, as the next pass sees it.
    EXPECT_EQ((*r)[0], core::MutationOutcome(core::outcome::Done{korb_id}));
    auto nochmal = a->apply_mutation({core::mutation::Delete{korb_id}});
    ASSERT_TRUE(nochmal);
    // Done without an id: the mail stays where it is, so the caller has no new id to take over.
    // The count below confirms that it was not removed for good.
    EXPECT_EQ((*nochmal)[0], core::MutationOutcome(core::outcome::Done{}));
    EXPECT_EQ(ordner_mit_rolle(*a, core::FolderRole::trash).total, 1u);
}

TEST(JmapCyrus, FolderActionsAreConfirmedByTheServer) {
    auto a = konto("ordner");
    auto neu = a->create_folder("Projekte", std::nullopt);
    ASSERT_TRUE(neu) << neu.error().debug();
    auto kind = a->create_folder("Kind", neu->id);
    ASSERT_TRUE(kind) << kind.error().debug();
    EXPECT_EQ(kind->parent, neu->id);
    auto umbenannt = a->change_folder(kind->id, "rename", "Kind2", std::nullopt);
    ASSERT_TRUE(umbenannt) << umbenannt.error().debug();
    // Renaming must keep the id, since callers go on using it, as the move below does.
    EXPECT_EQ(*umbenannt, kind->id);
    // Without a name and without a target, "move" takes the folder to the top level. This has to
    // come before the deletion below: a mailbox that still has a child is refused for that alone,
    // whether or not it holds mail.
    auto hoch = a->change_folder(kind->id, "move", std::nullopt, std::nullopt);
    ASSERT_TRUE(hoch) << hoch.error().debug();

    const auto inbox = ordner_mit_rolle(*a, core::FolderRole::inbox);
    auto b = a->sync_folder(inbox.id, {});
    const auto id = std::get<core::change::Upsert>(b->changes.at(0)).id;
    // The mail makes the folder non-empty, so the first deletion is refused. Once empty_folder has
    // cleared it, the same call goes through.
    ASSERT_TRUE(a->apply_mutation({core::mutation::Move{id, neu->id}}));
    auto voll = a->change_folder(neu->id, "delete", std::nullopt, std::nullopt);
    ASSERT_FALSE(voll);
    EXPECT_EQ(
        voll.error().text(),
        "Unerwartete Antwort des Anbieters: JMAP: Ordneraktion wurde vom Server nicht bestätigt");
    ASSERT_TRUE(a->empty_folder(neu->id)) << a->empty_folder(neu->id).error().debug();
    auto weg = a->change_folder(neu->id, "delete", std::nullopt, std::nullopt);
    ASSERT_TRUE(weg) << weg.error().debug();
    // A deleted folder has no id left to answer, so success carries an empty value, unlike rename,
    // which answers the folder's id.
    EXPECT_EQ(*weg, std::nullopt);
}

// The server's refusal of a change (a SetError under "notUpdated") carried nothing out: the
// order fails for good with a German reason, never as an outcome left open.
TEST(JmapCyrus, AMoveIntoAFolderTheServerDoesNotHoldIsRefusedForGood) {
    auto a = konto("ohneziel");
    const auto inbox = ordner_mit_rolle(*a, core::FolderRole::inbox);
    auto b = a->sync_folder(inbox.id, {});
    ASSERT_TRUE(b);
    const auto id = std::get<core::change::Upsert>(b->changes.at(0)).id;
    // Cyrus keeps a deleted mailbox's id for a while (delayed delete) and moves into it, so the
    // target is an id it never had.
    const auto ziel = kennung_bilden(*a->sitzung(), "gibtesnicht", "");
    auto r = a->apply_mutation({core::mutation::Move{id, ziel}});
    // The call as a whole succeeds; the refusal belongs to this one mutation and is found in its
    // outcome.
    ASSERT_TRUE(r) << r.error().debug();
    const auto* f = std::get_if<core::outcome::Failed>(&r->front());
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->abgelehnt);
    EXPECT_EQ(f->retry, 0);
    // Only the beginning is compared, because the server's own words follow inside the bracket.
    EXPECT_TRUE(f->message.starts_with(
        "Den Zielordner gibt es auf dem Server nicht mehr; nichts verschoben. (Server: "))
        << f->message;
    // The mail must still be in the inbox, which bears out the message's claim that nothing was
    // moved.
    EXPECT_EQ(ordner_mit_rolle(*a, core::FolderRole::inbox).total, 1u);
}

}  // namespace
}  // namespace kelvo::jmap
