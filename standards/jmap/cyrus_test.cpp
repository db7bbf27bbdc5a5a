// The provider against a real Cyrus 3.6 over TLS: one server for the whole program, one user
// per test so that their mailboxes do not meet.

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
#include "standards/jmap/versand.hpp"

namespace kelvo::jmap {
namespace {

// Started on first use, so that a run of other tests of this program starts no server.
struct Umfeld : ::testing::Environment {
    void TearDown() override {
        klein.reset();
        mit_blob_get.reset();
        server.reset();
    }
    test::Cyrus& cyrus() {
        if (!server) {
            umgebung.setzen("SSL_CERT_FILE", zertifikat->zertifikat.string());
            server = std::make_unique<test::Cyrus>(ordner.pfad(), *zertifikat);
        }
        return *server;
    }
    // A second server that offers Cyrus's Blob/get.
    test::Cyrus& cyrus_mit_blob_get() {
        if (!mit_blob_get) {
            cyrus();
            test::CyrusOptionen o;
            o.blob_get = true;
            mit_blob_get = std::make_unique<test::Cyrus>(ordner.pfad() / "blob", *zertifikat, o);
        }
        return *mit_blob_get;
    }
    // A third whose submission server takes at most 1 MiB.
    test::Cyrus& cyrus_klein() {
        if (!klein) {
            cyrus();
            test::CyrusOptionen o;
            o.smtp_modus = "klar_groesse_1048576";
            klein = std::make_unique<test::Cyrus>(ordner.pfad() / "klein", *zertifikat, o);
        }
        return *klein;
    }
    platform::test::Testordner ordner;
    platform::test::Umgebung umgebung;
    std::unique_ptr<platform::test::TlsZertifikat> zertifikat =
        std::make_unique<platform::test::TlsZertifikat>(ordner.pfad());
    std::unique_ptr<test::Cyrus> server;
    std::unique_ptr<test::Cyrus> mit_blob_get;
    std::unique_ptr<test::Cyrus> klein;
};
Umfeld* umfeld = static_cast<Umfeld*>(::testing::AddGlobalTestEnvironment(new Umfeld));

test::Cyrus& cyrus() { return umfeld->cyrus(); }

// A fresh user with `n` mails in the INBOX, and an adapter signed in as that user.
std::unique_ptr<JmapAdapter> konto(const std::string& name, std::size_t n = 1) {
    const std::string benutzer = name + "@example.org";
    cyrus().benutzer_anlegen(benutzer, "geheim1");
    std::vector<std::string> mails;
    for (std::size_t i = 0; i < std::max<std::size_t>(n, 1); ++i)
        mails.push_back(test::Cyrus::mail(name + std::to_string(i)));
    cyrus().einliefern(mails, benutzer);
    JmapEinstellungen e;
    e.url = cyrus().basis();
    e.benutzer = benutzer;
    auto a = jmap_adapter_neu(benutzer, e, JmapGeheimnisse{"geheim1", "", ""},
                              umfeld->ordner / "journal");
    if (!a) throw std::runtime_error(a.error().debug());
    return std::move(*a);
}

core::Folder ordner_mit_rolle(JmapAdapter& a, core::FolderRole rolle) {
    auto ordner = a.list_folders();
    if (!ordner) {
        ADD_FAILURE() << ordner.error().debug();
        return {};
    }
    for (auto& f : *ordner) {
        if (f.role == rolle) return f;
    }
    ADD_FAILURE() << "kein Ordner der Rolle";
    return {};
}

TEST(JmapCyrus, TheSessionIsFoundOverTheWellKnownRedirectAndResolvesRelativeAddresses) {
    auto a = konto("sitzung");
    auto s = a->sitzung();
    ASSERT_TRUE(s) << s.error().debug();
    EXPECT_EQ(s->adresse, cyrus().basis() + "jmap");
    EXPECT_EQ(s->account_id, "sitzung@example.org");
    EXPECT_EQ(s->max_objects_in_get, 30u);
    EXPECT_EQ(jmap_url_vorlage_fuellen(s->dokument["downloadUrl"].get<std::string>(),
                                       "max@example.org", "probe"),
              "/jmap/download/max%40example.org/probe/nachricht.eml?accept=message%2Frfc822");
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
    EXPECT_TRUE((*gut)->list_folders()) << (*gut)->list_folders().error().debug();
    auto schlecht = jmap_adapter_neu("token@example.org", e, JmapGeheimnisse{"kaputt", "", ""}, "");
    const auto r = (*schlecht)->list_folders();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text().find("kaputt"), std::string::npos);
    EXPECT_EQ(r.error().kind, core::BackendError::Kind::Auth);
    EXPECT_TRUE(r.error().nicht_angekommen);
}

// nginx over TLS in front of Cyrus: its access log holds every request that reached Cyrus,
// with its sign-in and its body.
class Mitschnitt {
  public:
    explicit Mitschnitt(const std::string& name, std::uint16_t ziel = 0)
        : o_(umfeld->ordner / ("nginx-" + name)) {
        std::filesystem::create_directories(o_);
        port_ = platform::test::freier_port();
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
    std::unique_ptr<platform::test::Testprozess> nginx_;
};

TEST(JmapCyrus, A250MailFolderComesInThreeStepsThenOneChangeQuery) {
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
    const auto gets = [&] {
        std::vector<std::string> g;
        for (const auto& z : mitschnitt.zeilen()) {
            if (z.starts_with("GET ")) g.push_back(z);
        }
        return g;
    };
    EXPECT_EQ(gets(), (std::vector<std::string>{"GET /.well-known/jmap|" + anmeldung + "|-",
                                                "GET /jmap|" + anmeldung + "|-"}));
    core::SyncAnfrage anfrage;
    std::vector<std::size_t> groessen;
    std::vector<bool> neu, mehr;
    std::vector<std::string> ids;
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
    auto gesetzt = jmap_methode_aufrufen(a->zugang(), *s, "Email/set",
                                         {{"update", {{k->email, {{"keywords/$flagged", true}}}}}});
    ASSERT_TRUE(gesetzt) << gesetzt.error().debug();
    auto nach_flag = a->sync_folder(inbox.id, anfrage);
    ASSERT_TRUE(nach_flag) << nach_flag.error().debug();
    ASSERT_EQ(nach_flag->changes.size(), 1u);
    EXPECT_EQ(nach_flag->changes[0], core::Change(core::change::Upsert{ids[7], std::nullopt}));
    anfrage.stand = nach_flag->new_state;

    auto ablage = a->create_folder("Ablage", std::nullopt);
    ASSERT_TRUE(ablage) << ablage.error().debug();
    auto verschoben = a->apply_mutation({core::mutation::Move{ids[8], ablage->id}});
    ASSERT_TRUE(verschoben);
    // The item id names the mailbox: the move answers the id in the target.
    const auto zug = jmap_kennung_lesen(ids[8]);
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
    EXPECT_GT(m.thread.size(), s.scope.size() + 1);
    EXPECT_EQ(m.extensions.at("jmap.emailId"), k.email);
    EXPECT_FALSE(m.extensions.contains("imap.flags"));
    EXPECT_TRUE(m.is_read);
    EXPECT_EQ(m.antwort, core::Antwortstatus::weitergeleitet);

    // Mark unread again: the keyword is removed, never set false.
    auto r =
        a->apply_mutation({core::mutation::MarkRead{id, false}, core::mutation::Flag{id, true}});
    ASSERT_TRUE(r);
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
    std::reverse(ids.begin(), ids.end());
    const auto email_gets = [&] {
        std::vector<std::string> g;
        for (const auto& z : mitschnitt.zeilen())
            if (z.find("Email/get") != std::string::npos) g.push_back(z);
        return g;
    };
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
    std::set<std::string> themen;
    for (const auto& item : *items) themen.insert(std::get<core::Message>(item).subject);
    EXPECT_EQ(themen.size(), n);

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
    auto& server = umfeld->cyrus_mit_blob_get();
    const std::string benutzer = "stapel@example.org";
    server.benutzer_anlegen(benutzer, "geheim1");
    std::vector<std::string> mails;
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
    EXPECT_EQ(jmap_blob_faehigkeit(*s), "https://cyrusimap.org/ns/jmap/blob");
    const auto inbox = ordner_mit_rolle(*a, core::FolderRole::inbox);
    auto b = a->sync_folder(inbox.id, {});
    ASSERT_TRUE(b) << b.error().debug();
    ASSERT_EQ(b->changes.size(), n);
    std::vector<std::string> ids, email_ids;
    for (const auto& c : b->changes) {
        ids.push_back(std::get<core::change::Upsert>(c).id);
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
    std::vector<const nlohmann::json*> zeiger;
    for (const auto& m : *email) zeiger.push_back(&m);
    std::size_t verglichen = 0;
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
    auto zweiter = a->fetch_attachment(id, "+1");
    ASSERT_TRUE(zweiter) << zweiter.error().debug();
    EXPECT_EQ(zweiter->mime_type, "application/x-probe");
    EXPECT_EQ(std::string(zweiter->bytes.begin(), zweiter->bytes.end()), "zweiter");
    auto falsch = a->fetch_attachment(id, "-0");
    ASSERT_FALSE(falsch);
    EXPECT_EQ(falsch.error().text(), "Nicht gefunden: Anhang");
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
    EXPECT_EQ(papierkorb.name, "Papierkorb");
    EXPECT_EQ(papierkorb.total, 1u);
    auto im_korb = a->sync_folder(papierkorb.id, {});
    ASSERT_TRUE(im_korb);
    const auto korb_id = std::get<core::change::Upsert>(im_korb->changes.at(0)).id;
    // The answer names the id in the trash, as the next pass sees it.
    EXPECT_EQ((*r)[0], core::MutationOutcome(core::outcome::Done{korb_id}));
    auto nochmal = a->apply_mutation({core::mutation::Delete{korb_id}});
    ASSERT_TRUE(nochmal);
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
    EXPECT_EQ(*umbenannt, kind->id);
    auto hoch = a->change_folder(kind->id, "move", std::nullopt, std::nullopt);
    ASSERT_TRUE(hoch) << hoch.error().debug();

    const auto inbox = ordner_mit_rolle(*a, core::FolderRole::inbox);
    auto b = a->sync_folder(inbox.id, {});
    const auto id = std::get<core::change::Upsert>(b->changes.at(0)).id;
    ASSERT_TRUE(a->apply_mutation({core::mutation::Move{id, neu->id}}));
    auto voll = a->change_folder(neu->id, "delete", std::nullopt, std::nullopt);
    ASSERT_FALSE(voll);
    EXPECT_EQ(
        voll.error().text(),
        "Unerwartete Antwort des Anbieters: JMAP: Ordneraktion wurde vom Server nicht bestätigt");
    ASSERT_TRUE(a->empty_folder(neu->id)) << a->empty_folder(neu->id).error().debug();
    auto weg = a->change_folder(neu->id, "delete", std::nullopt, std::nullopt);
    ASSERT_TRUE(weg) << weg.error().debug();
    EXPECT_EQ(*weg, std::nullopt);
}

// --- Sending, drafts and the journal against Cyrus and the SMTP sink it submits to. ---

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
        const pid_t kind = ::fork();
        if (kind == 0) {
            ::execle("/proc/self/exe", "kind", "--gtest_filter=JmapVersandKind.*",
                     static_cast<char*>(nullptr), umgebung.envp());
            std::_Exit(127);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(kind, &status, 0), kind);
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

// --- Calendars and contacts over the same server's CalDAV and CardDAV. ---

std::unique_ptr<JmapAdapter> mit_dav(const std::string& name) {
    const std::string benutzer = name + "@example.org";
    cyrus().benutzer_anlegen(benutzer, "geheim1");
    cyrus().einliefern({test::Cyrus::mail(name)}, benutzer);
    JmapEinstellungen e;
    e.url = cyrus().basis();
    e.benutzer = benutzer;
    e.caldav = dav::DavServer{cyrus().basis(), benutzer};
    e.carddav = dav::DavServer{cyrus().basis(), benutzer};
    auto a = jmap_adapter_neu(benutzer, e, JmapGeheimnisse{"geheim1", "geheim1", "geheim1"}, "");
    if (!a) throw std::runtime_error(a.error().debug());
    return std::move(*a);
}

// Cyrus 3.6 names an event source in its session but answers it with 204 and
// no stream: the watcher falls back to the poll, once per interval, for good.
TEST(JmapCyrus, AnEventSourceWithoutAStreamIsPolledFromThenOn) {
    auto a = konto("push");
    a->abfragetakt_setzen(std::chrono::milliseconds(1));
    auto sitzung = a->sitzung();
    ASSERT_TRUE(sitzung) << sitzung.error().debug();
    ASSERT_TRUE(sitzung->dokument.contains("eventSourceUrl"));
    auto erst = a->watch_changes("ordner");
    ASSERT_TRUE(erst);
    ASSERT_NE(dynamic_cast<JmapPushSignal*>(erst->get()), nullptr);
    auto hinweis = (*erst)->next({});
    ASSERT_TRUE(hinweis && *hinweis) << (hinweis ? "Ende" : hinweis.error().debug());
    EXPECT_EQ((*hinweis)->folder, "ordner");
    auto dann = a->watch_changes("ordner");
    ASSERT_TRUE(dann);
    EXPECT_EQ(dynamic_cast<JmapPushSignal*>(dann->get()), nullptr);
}

TEST(JmapCyrus, EventsAndContactsGoOverDavUnderTheirETags) {
    auto a = mit_dav("pim");
    EXPECT_TRUE(a->capabilities().kalender);
    EXPECT_TRUE(a->capabilities().kontakte);
    core::CalendarEvent t;
    t.title = "Serie";
    t.starts_at = 1'714'550'400'000;  // 2024-05-01 08:00 UTC
    t.ends_at = t.starts_at + 3'600'000;
    t.recurrence = "FREQ=DAILY;COUNT=3";
    auto id = a->save_event(t);
    ASSERT_TRUE(id) << id.error().debug();
    auto auszug = a->list_events(t.starts_at - 86'400'000, t.starts_at + 5 * 86'400'000);
    ASSERT_TRUE(auszug) << auszug.error().debug();
    ASSERT_EQ(auszug->events.size(), 3u);
    // The first occurrence, too, belongs to the series.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(auszug->events[i].extensions.at("dav.serientermin"), *id);
    }

    // A stale id changes nothing.
    auto gelesen = a->get_event(*id);
    ASSERT_TRUE(gelesen && *gelesen);
    auto neu = **gelesen;
    neu.title = "Geändert";
    auto zweite = a->save_event(neu);
    ASSERT_TRUE(zweite) << zweite.error().debug();
    neu.title = "Veraltet";
    auto veraltet = a->save_event(neu);
    ASSERT_FALSE(veraltet);
    EXPECT_EQ(veraltet.error().text(),
              "Dieser Termin wurde inzwischen anderswo geändert. Bitte neu synchronisieren und die "
              "Änderung erneut prüfen.");
    auto jetzt = a->get_event(*zweite);
    ASSERT_TRUE(jetzt && *jetzt);
    EXPECT_EQ((*jetzt)->title, "Geändert");

    core::Contact c;
    c.display_name = "Anna Beispiel";
    c.emails = {"anna@example.org"};
    auto kontakt = a->save_contact(c);
    ASSERT_TRUE(kontakt) << kontakt.error().debug();
    auto buecher = a->list_contact_folders();
    ASSERT_TRUE(buecher) << buecher.error().debug();
    ASSERT_FALSE(buecher->empty());
    auto bleibt = a->move_contact(*kontakt, (*buecher)[0].id, (*buecher)[0].id);
    ASSERT_TRUE(bleibt) << bleibt.error().debug();
    EXPECT_EQ(*bleibt, *kontakt);
    auto kontakte = a->list_contacts_in((*buecher)[0].id);
    ASSERT_TRUE(kontakte);
    ASSERT_EQ(kontakte->size(), 1u);
    EXPECT_EQ((*kontakte)[0].id, *kontakt);
    ASSERT_TRUE(a->delete_contact(*kontakt, (*buecher)[0].id));
    EXPECT_TRUE(a->delete_contact(*kontakt, (*buecher)[0].id)) << "schon weg gilt als gelöscht";
}

// A card written straight to the server in `version` (3.0 or 4.0), listed and edited through
// the adapter: read back in `annehmen` (none: the server's default form), every line the form
// does not touch, the version and the photo above all, is as it was, and the name is the new one.
void karte_bearbeiten(const std::string& benutzer, std::string_view version, std::string_view foto,
                      std::optional<std::string> annehmen) {
    auto a = mit_dav(benutzer);
    auto buecher = a->list_contact_folders();
    ASSERT_TRUE(buecher && !buecher->empty()) << (buecher ? "keins" : buecher.error().debug());
    const auto zugang =
        dav::dav_zugang_bauen(dav::DavServer{cyrus().basis(), benutzer + "@example.org"}, "geheim1",
                              dav::DavArt::adressbuch);
    ASSERT_TRUE(zugang && *zugang);
    const std::string karte =
        "BEGIN:VCARD\r\nVERSION:" + std::string(version) +
        "\r\nUID:foto-1\r\nFN:Frida Foto\r\nN:Foto;Frida;;;\r\n" + std::string(foto) +
        "\r\nBDAY:19800102\r\nX-EIGEN;TYPE=x:bleibt\r\nEMAIL:frida@example.org\r\nEND:VCARD\r\n";
    const auto adresse = *core::Url::lesen((*buecher)[0].id + "frida.vcf");
    ASSERT_TRUE(dav::dav_eintrag_schreiben(
        adresse, **zugang, karte,
        version == "4.0" ? "text/vcard; charset=utf-8; version=4.0" : "text/vcard; charset=utf-8",
        nullptr));

    const auto zeilen = [&](const core::Url& wo) {
        const auto gelesen = dav::dav_ressource_holen(**zugang, wo, annehmen);
        if (!gelesen) throw std::runtime_error(gelesen.error().debug());
        auto props = formats::vcard_lesen(gelesen->text);
        if (!props) throw std::runtime_error(props.error().debug());
        return std::move(*props);
    };
    const auto vorher = zeilen(adresse);
    const auto gleich = [&](const std::vector<formats::Property>& nachher) {
        for (const std::string_view name : {"PHOTO", "BDAY", "X-EIGEN", "UID", "VERSION"}) {
            SCOPED_TRACE(std::string(name));
            const auto finden = [&](const std::vector<formats::Property>& l) {
                return std::find_if(l.begin(), l.end(),
                                    [&](const formats::Property& p) { return p.name == name; });
            };
            ASSERT_NE(finden(vorher), vorher.end());
            ASSERT_NE(finden(nachher), nachher.end());
            EXPECT_EQ(*finden(nachher), *finden(vorher));
        }
    };

    auto kontakte = a->list_contacts_in((*buecher)[0].id);
    ASSERT_TRUE(kontakte) << kontakte.error().debug();
    ASSERT_EQ(kontakte->size(), 1u);
    auto k = (*kontakte)[0];
    k.display_name = "Frida Foto-Neu";
    auto neu = a->save_contact(k);
    ASSERT_TRUE(neu) << neu.error().debug();
    const auto nachher = zeilen(adresse);
    gleich(nachher);
    const auto fn = std::find_if(nachher.begin(), nachher.end(),
                                 [](const formats::Property& p) { return p.name == "FN"; });
    ASSERT_NE(fn, nachher.end());
    EXPECT_EQ(fn->value, "Frida Foto-Neu");
}

constexpr std::string_view kPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+"
    "M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

// Cyrus keeps a card stored as vCard 4.0 but serves it as 3.0 unless asked, and 3.0 drops a
// "data:" photo: an edit asks for 4.0 and writes 4.0 back, so the photo stays.
TEST(JmapCyrus, AVcard4PhotoSurvivesAnEdit) {
    karte_bearbeiten("karte", "4.0", "PHOTO:data:image/png;base64," + std::string(kPng),
                     "text/vcard; version=4.0");
}

// A card stored as 3.0 is written back as 3.0: Cyrus's default view, which other clients read,
// keeps its photo byte for byte.
TEST(JmapCyrus, AVcard3PhotoKeepsItsVersionThroughAnEdit) {
    karte_bearbeiten("karte3", "3.0", "PHOTO;ENCODING=b;TYPE=PNG:" + std::string(kPng),
                     std::nullopt);
}

}  // namespace
}  // namespace kelvo::jmap
