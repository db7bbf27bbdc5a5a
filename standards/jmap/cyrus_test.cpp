// The provider against a real Cyrus 3.6 over TLS: one server for the whole program, one user
// per test so that their mailboxes do not meet.

#include <gtest/gtest.h>

#include <memory>

#include "platform/testdata/testordner.hpp"
#include "standards/jmap/adapter.hpp"
#include "standards/jmap/methode.hpp"
#include "standards/jmap/testdata/cyrus.hpp"

namespace kelvo::jmap {
namespace {

// Started on first use, so that a run of other tests of this program starts no server.
struct Umfeld : ::testing::Environment {
    void TearDown() override { server.reset(); }
    test::Cyrus& cyrus() {
        if (!server) {
            umgebung.setzen("SSL_CERT_FILE", zertifikat->zertifikat.string());
            server = std::make_unique<test::Cyrus>(ordner.pfad(), *zertifikat);
        }
        return *server;
    }
    platform::test::Testordner ordner;
    platform::test::Umgebung umgebung;
    std::unique_ptr<platform::test::TlsZertifikat> zertifikat =
        std::make_unique<platform::test::TlsZertifikat>(ordner.pfad());
    std::unique_ptr<test::Cyrus> server;
};
Umfeld* umfeld = static_cast<Umfeld*>(::testing::AddGlobalTestEnvironment(new Umfeld));

test::Cyrus& cyrus() { return umfeld->cyrus(); }

// A fresh user with `n` mails in the INBOX, and an adapter signed in as that user.
std::unique_ptr<JmapAdapter> konto(const std::string& name, std::size_t n = 1) {
    const std::string benutzer = name + "@example.org";
    cyrus().benutzer_anlegen(benutzer, "geheim1");
    std::vector<std::string> mails;
    for (std::size_t i = 0; i < std::max<std::size_t>(n, 1); ++i) mails.push_back(test::Cyrus::mail(name + std::to_string(i)));
    cyrus().einliefern(mails, benutzer);
    JmapEinstellungen e;
    e.url = cyrus().basis();
    e.benutzer = benutzer;
    auto a = jmap_adapter_neu(benutzer, e, JmapGeheimnisse{"geheim1", "", ""}, umfeld->ordner / "journal");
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
    EXPECT_EQ(jmap_url_vorlage_fuellen(s->dokument["downloadUrl"].get<std::string>(), "max@example.org", "probe"),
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
    auto gut = jmap_adapter_neu("token@example.org", e, JmapGeheimnisse{test::Cyrus::token("token@example.org"), "", ""}, "");
    ASSERT_TRUE(gut);
    EXPECT_TRUE((*gut)->list_folders()) << (*gut)->list_folders().error().debug();
    auto schlecht = jmap_adapter_neu("token@example.org", e, JmapGeheimnisse{"kaputt", "", ""}, "");
    const auto r = (*schlecht)->list_folders();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text().find("kaputt"), std::string::npos);
    EXPECT_EQ(r.error().kind, core::BackendError::Kind::Auth);
    EXPECT_TRUE(r.error().nicht_angekommen);
}

TEST(JmapCyrus, A250MailFolderComesInThreeStepsThenOneChangeQuery) {
    auto a = konto("abgleich", 250);
    const auto inbox = ordner_mit_rolle(*a, core::FolderRole::inbox);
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
    EXPECT_EQ(neu, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(mehr, (std::vector<bool>{true, true, false}));
    auto leer = a->sync_folder(inbox.id, anfrage);
    ASSERT_TRUE(leer) << leer.error().debug();
    EXPECT_TRUE(leer->changes.empty());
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
    EXPECT_EQ((*verschoben)[0], core::MutationOutcome(core::outcome::Done{}));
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
    ASSERT_TRUE(jmap_methode_aufrufen(a->zugang(), s, "Email/set",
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
    auto r = a->apply_mutation({core::mutation::MarkRead{id, false}, core::mutation::Flag{id, true}});
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (std::vector<core::MutationOutcome>{core::outcome::Done{}, core::outcome::Done{}}));
    auto wieder = a->fetch_message({id});
    ASSERT_TRUE(wieder);
    EXPECT_FALSE(std::get<core::Message>((*wieder)[0]).is_read);
    EXPECT_TRUE(std::get<core::Message>((*wieder)[0]).is_flagged);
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
    EXPECT_EQ((*r)[0], core::MutationOutcome(core::outcome::Done{}));
    const auto papierkorb = ordner_mit_rolle(*a, core::FolderRole::trash);
    EXPECT_EQ(papierkorb.name, "Papierkorb");
    EXPECT_EQ(papierkorb.total, 1u);
    auto im_korb = a->sync_folder(papierkorb.id, {});
    ASSERT_TRUE(im_korb);
    const auto korb_id = std::get<core::change::Upsert>(im_korb->changes.at(0)).id;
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
    EXPECT_EQ(voll.error().text(),
              "Unerwartete Antwort des Anbieters: JMAP: Ordneraktion wurde vom Server nicht bestätigt");
    ASSERT_TRUE(a->empty_folder(neu->id)) << a->empty_folder(neu->id).error().debug();
    auto weg = a->change_folder(neu->id, "delete", std::nullopt, std::nullopt);
    ASSERT_TRUE(weg) << weg.error().debug();
    EXPECT_EQ(*weg, std::nullopt);
}

}  // namespace
}  // namespace kelvo::jmap
