// The application's sync pass and the outbox over the real JMAP provider and a real Cyrus.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/abgleich/abgleich.hpp"
#include "app/konten/konten.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/hinweis.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "app/mail/versand/postausgang_nachlauf.hpp"
#include "app/mail/versand/postausgang_sicht.hpp"
#include "platform/testdata/dateiprotokoll.hpp"
#include "platform/testdata/kindumgebung.hpp"
#include "platform/testdata/testordner.hpp"
#include "standards/jmap/abgleich.hpp"
#include "standards/jmap/adapter.hpp"
#include "standards/jmap/methode.hpp"
#include "standards/jmap/testdata/cyrus.hpp"
#include "standards/jmap/testdata/jmap_attrappe.hpp"
#include "standards/jmap/versand.hpp"
#include "store/mail/outbox.hpp"
#include "store/test_speicher.hpp"
#include "sync/auftrag.hpp"
#include "sync/outbox.hpp"

namespace kelvo::app {
namespace {

// A Cyrus of its own, trusted through SSL_CERT_FILE while it lives.
struct MitCyrus {
    MitCyrus() { umgebung.setzen("SSL_CERT_FILE", zertifikat.zertifikat.string()); }
    platform::test::Testordner ordner;
    platform::test::Umgebung umgebung;
    const platform::test::TlsZertifikat zertifikat{ordner.pfad()};
};

TEST(JmapPostfach, AbgleichUndPostausgang) {
    const MitCyrus umfeld;
    const auto& ordner = umfeld.ordner;
    jmap::test::Cyrus cyrus(ordner.pfad(), umfeld.zertifikat);
    cyrus.einliefern({jmap::test::Cyrus::mail("Nr1"), jmap::test::Cyrus::mail("Nr2"),
                      jmap::test::Cyrus::mail("Nr3")});
    jmap::JmapEinstellungen e;
    e.url = cyrus.basis();
    e.benutzer = "max@example.org";
    auto neu = jmap::jmap_adapter_neu("a", e, jmap::JmapGeheimnisse{"geheim1", "", ""},
                                      ordner / "journal");
    ASSERT_TRUE(neu) << neu.error().debug();
    std::shared_ptr<jmap::JmapAdapter> adapter = std::move(*neu);
    auto kern = test::kern_mit(adapter);
    const std::int64_t jetzt = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
    auto r = postfaecher_abgleichen(kern, {}, jetzt);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->upserted, 3u);
    EXPECT_EQ(store::test::text(kern.haupt.speicher,
                                "SELECT group_concat(subject, ',') FROM (SELECT subject FROM "
                                "messages ORDER BY subject)"),
              "Nr1,Nr2,Nr3");

    const std::string id =
        store::test::text(kern.haupt.speicher, "SELECT id FROM messages WHERE subject='Nr2'");
    ASSERT_TRUE(sync::outbox_mutation_einreihen(kern.haupt.speicher, "lesen", "a",
                                                core::mutation::MarkRead{id, true}, jetzt));
    sync::Kontext ctx{"a", kern.haupt.speicher, *adapter};
    auto lauf = sync::reconcile_outbox(ctx, jetzt + 1, 50);
    ASSERT_TRUE(lauf) << lauf.error().text();
    EXPECT_EQ(lauf->done, 1u);
    auto items = adapter->fetch_message({id});
    ASSERT_TRUE(items) << items.error().debug();
    ASSERT_EQ(items->size(), 1u);
    EXPECT_TRUE(std::get<core::Message>((*items)[0]).is_read);

    // A move names the mail's new id, by which it moves back (the undo of the interface).
    auto archiv = adapter->create_folder("Archiv", std::nullopt);
    ASSERT_TRUE(archiv) << archiv.error().debug();
    const std::string eingang =
        store::test::text(kern.haupt.speicher, "SELECT folder FROM messages WHERE id='" + id + "'");
    auto hin = sync::outbox_mutation_einreihen(kern.haupt.speicher, "zug", "a",
                                               core::mutation::Move{id, archiv->id}, jetzt + 2);
    ASSERT_TRUE(hin);
    lauf = sync::reconcile_outbox(ctx, jetzt + 3, 50);
    ASSERT_TRUE(lauf) << lauf.error().text();
    EXPECT_EQ(lauf->done, 1u);
    auto stand = store::store_get_outbox_result(kern.haupt.speicher, *hin);
    ASSERT_TRUE(stand && *stand && (*stand)->new_id);
    auto im_archiv = adapter->fetch_message({*(*stand)->new_id});
    ASSERT_TRUE(im_archiv) << im_archiv.error().debug();
    EXPECT_EQ(std::get<core::Message>(im_archiv->at(0)).folder, archiv->id);
    ASSERT_TRUE(sync::outbox_mutation_einreihen(kern.haupt.speicher, "zug", "a",
                                                core::mutation::Move{*(*stand)->new_id, eingang},
                                                jetzt + 4));
    lauf = sync::reconcile_outbox(ctx, jetzt + 5, 50);
    ASSERT_TRUE(lauf) << lauf.error().text();
    EXPECT_EQ(lauf->done, 1u);
    auto zurueck = adapter->fetch_message({id});
    ASSERT_TRUE(zurueck) << zurueck.error().debug();
    EXPECT_EQ(std::get<core::Message>(zurueck->at(0)).folder, eingang);
    auto alt = adapter->sync_folder(archiv->id, {});
    ASSERT_TRUE(alt);
    EXPECT_TRUE(alt->changes.empty());
}

// A server whose Email/changes hands out ten new ids a page, none of which Email/get finds: the
// pass ends the folder's step after a few calls with the notice, in `teilFehler` and the notice
// slot, and counts nothing as deleted; the next pass does the same at once.
TEST(JmapPostfach, NeueKennungenOhneNachrichtEndenMitHinweis) {
    const MitCyrus umfeld;
    jmap::test::JmapAttrappe attrappe(umfeld.zertifikat);
    const auto leer = nlohmann::json::array();
    int aenderungen = 0;
    attrappe.methode = [&](const std::string& name, const nlohmann::json& arg) -> nlohmann::json {
        if (name == "Mailbox/query")
            return {{"queryState", "q"}, {"ids", {"inbox"}}, {"total", 1}, {"position", 0}};
        if (name == "Mailbox/get")
            return {{"state", "m"},
                    {"list",
                     {{{"id", "inbox"},
                       {"name", "Posteingang"},
                       {"role", "inbox"},
                       {"totalEmails", 0},
                       {"unreadEmails", 0}}}},
                    {"notFound", leer}};
        if (name == "Email/query")
            return {{"queryState", "q"}, {"ids", leer}, {"total", 0}, {"position", 0}};
        if (name == "Email/changes") {
            const int n = aenderungen++;
            auto neu = nlohmann::json::array();
            for (int i = 0; i < 10; ++i)
                neu.push_back("n" + std::to_string(n) + "-" + std::to_string(i));
            return {{"oldState", arg["sinceState"]},
                    {"newState", "s" + std::to_string(n)},
                    {"hasMoreChanges", true},
                    {"created", neu},
                    {"updated", leer},
                    {"destroyed", leer}};
        }
        // Email/get: the state, and every id asked notFound.
        return {{"state", "s"}, {"list", leer}, {"notFound", arg.value("ids", leer)}};
    };
    jmap::JmapEinstellungen e;
    e.url = attrappe.basis();
    e.benutzer = "max";
    auto neu = jmap::jmap_adapter_neu("a", e, jmap::JmapGeheimnisse{"geheim", "", ""},
                                      umfeld.ordner / "journal");
    ASSERT_TRUE(neu) << neu.error().debug();
    Betrieb b;
    b.kern = std::make_shared<core::Gesperrt<Kernzustand>>(
        std::in_place,
        Kernzustand{
            test::kern_mit(std::shared_ptr<jmap::JmapAdapter>(std::move(*neu))), {}, {}, {}});
    b.stand = std::make_shared<std::atomic<std::uint64_t>>(0);
    b.fortschritt = std::make_shared<core::Gesperrt<SyncFortschrittDto>>();
    b.hinweis = std::make_shared<Hinweisfach>();
    const std::string text(jmap::leerlauf_text);

    auto erste = sync_now(b, nullptr);  // the listing of the folder
    ASSERT_TRUE(erste) << erste.error();
    EXPECT_EQ(erste->teilFehler, std::nullopt);
    for (const int runde : {1, 2}) {
        SCOPED_TRACE(runde);
        const int vorher = aenderungen;
        auto r = sync_now(b, nullptr);
        ASSERT_TRUE(r) << r.error();
        EXPECT_LE(aenderungen - vorher, 4);
        EXPECT_EQ(r->upserted, 0u);
        EXPECT_EQ(r->deleted, 0u);
        EXPECT_EQ(r->teilFehler, text);
        EXPECT_EQ(hinweis_lesen(*b.hinweis).value(), text);
        hinweis_setzen(*b.hinweis, "");
    }
}

// --- A send the process died in, carried on by the next outbox run. ---

std::shared_ptr<jmap::JmapAdapter> cyrus_konto(const std::string& url,
                                               const std::filesystem::path& journal) {
    jmap::JmapEinstellungen e;
    e.url = url;
    e.benutzer = "max@example.org";
    auto neu = jmap::jmap_adapter_neu("a", e, jmap::JmapGeheimnisse{"geheim1", "", ""}, journal);
    if (!neu) throw std::runtime_error(neu.error().debug());
    return std::move(*neu);
}

// Queues a send to `an` in a new `datenbank` and kills an outbox run over it
// right after the `schritt`-th journal write (the child below).
void abgebrochen_einreihen(const std::string& url, const std::filesystem::path& datenbank,
                           const std::filesystem::path& journal, const std::string& fall,
                           const std::string& an, unsigned schritt) {
    {
        auto s = store::store_oeffnen(datenbank);
        ASSERT_TRUE(s);
        ASSERT_TRUE(
            s->db().stapel("INSERT INTO accounts VALUES ('a', 'A', 'max@example.org', 'jmap')"));
        const std::string roh = "From: max@example.org\r\nTo: " + an +
                                "\r\nSubject: Absturz\r\nMessage-ID: <absturz" + fall +
                                "@example.org>\r\n\r\nHallo\r\n";
        const core::Mutation senden = core::mutation::Send{"kp-1", {roh.begin(), roh.end()}};
        ASSERT_TRUE(
            store::store_enqueue_outbox(*s, "kp-1", "a", sync::mutation_als_json(senden), 10));
    }
    const platform::test::Kindumgebung kind_umgebung(
        {{"KELVO_AUSGANG_KIND", url + "\n" + datenbank.string() + "\n" + journal.string() + "\n" +
                                    std::to_string(schritt)}});
    const int status =
        platform::test::test_als_kind("--gtest_filter=JmapAusgangKind.*", kind_umgebung);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

std::size_t daten_an(const jmap::test::Cyrus& cyrus, const std::string& an) {
    std::size_t daten = 0;
    for (const auto& e : cyrus.senke()->eintraege("data"))
        for (const auto& empfaenger : e["an"]) daten += empfaenger == an ? 1 : 0;
    return daten;
}

// The child's half: one outbox run over the stored send, killed by SIGKILL right after the
// n-th journal write; only run when the parent starts this program again with the order.
TEST(JmapAusgangKind, AbarbeitenBisZumAbbruch) {
    const char* auftrag = std::getenv("KELVO_AUSGANG_KIND");
    if (auftrag == nullptr) GTEST_SKIP() << "nur als Kindprozess";
    std::istringstream ein(auftrag);
    std::string url, datenbank, journal;
    unsigned schritt = 0;
    std::getline(ein, url, '\n');
    std::getline(ein, datenbank, '\n');
    std::getline(ein, journal, '\n');
    ein >> schritt;
    auto store = store::store_oeffnen(datenbank);
    ASSERT_TRUE(store);
    auto adapter = cyrus_konto(url, journal);
    std::filesystem::create_directories(journal);
    platform::test::Dateiprotokoll protokoll(journal);
    protokoll.abbrechen_nach("fsync .", schritt);
    sync::Kontext ctx{"a", *store, *adapter};
    (void)sync::reconcile_outbox(ctx, 1'000, 50);
    std::_Exit(3);  // the run went past the write it should have died after
}

// A send killed after any step of its journal: the first outbox run after the restart sends it
// by itself, exactly once, also when the process died with the submission open (the server
// tells whether it was made). When the server cannot tell (the draft gone meanwhile), nothing
// is sent and the order waits for the user.
TEST(JmapPostfach, EinAbgebrochenerVersandGehtHoechstensEinmalHinaus) {
    const MitCyrus umfeld;
    const auto& ordner = umfeld.ordner;
    jmap::test::Cyrus cyrus(ordner.pfad(), umfeld.zertifikat);
    cyrus.einliefern({jmap::test::Cyrus::mail("Nr1")});
    const struct {
        unsigned schritt;  // new, import open, imported, submission open
        bool entwurf_weg;  // the user deleted the draft at the server meanwhile
        std::uint64_t erledigt;
        std::size_t daten;
    } faelle[] = {
        {1, false, 1, 1}, {2, false, 1, 1}, {3, false, 1, 1}, {4, false, 1, 1}, {4, true, 0, 0}};
    for (const auto& f : faelle) {
        const std::string fall = std::to_string(f.schritt) + (f.entwurf_weg ? "w" : "");
        SCOPED_TRACE(fall);
        const auto datenbank = ordner / ("tarvex-" + fall + ".db");
        const auto journal = ordner / ("journal-" + fall);
        const std::string an = "anna-" + fall + "@example.org";
        ASSERT_NO_FATAL_FAILURE(
            abgebrochen_einreihen(cyrus.basis(), datenbank, journal, fall, an, f.schritt));

        auto s = store::store_oeffnen(datenbank);
        ASSERT_TRUE(s);
        // Before the server answers, the order is being checked, not in doubt.
        const auto beschreiben = [](std::string_view) { return sync::Auftragstexte{}; };
        auto vorher = postausgang_auflisten(*s, beschreiben);
        ASSERT_TRUE(vorher && vorher->size() == 1u);
        EXPECT_FALSE((*vorher)[0].unklar);
        EXPECT_EQ((*vorher)[0].fehler, store::POSTAUSGANG_WIRD_GEPRUEFT);
        EXPECT_FALSE(outbox_eintrag_aendern(*s, "kp-1", false)) << "kein Verwerfen vor der Antwort";
        EXPECT_FALSE(outbox_eintrag_aendern(*s, "kp-1", true)) << "keine Wiederholung";
        auto adapter = cyrus_konto(cyrus.basis(), journal);
        if (f.entwurf_weg) {
            const auto sitzung = *adapter->sitzung();
            std::ifstream ein(jmap::jmap_journaldatei(journal, sitzung.scope, "kp-1", true));
            const auto email = nlohmann::json::parse(ein)["email"];
            auto weg = jmap::jmap_methode_aufrufen(adapter->zugang(), sitzung, "Email/set",
                                                   {{"destroy", nlohmann::json::array({email})}});
            ASSERT_TRUE(weg && weg->contains("destroyed"));
        }
        sync::Kontext ctx{"a", *s, *adapter};
        for (int lauf = 0; lauf < 2; ++lauf) {
            auto r = sync::reconcile_outbox(ctx, 2'000 + lauf, 50);
            ASSERT_TRUE(r) << r.error().text();
            EXPECT_EQ(r->done, lauf == 0 ? f.erledigt : 0u);
        }
        EXPECT_EQ(daten_an(cyrus, an), f.daten);
        const auto offen =
            store::test::zahl(*s, "SELECT COUNT(*) FROM outbox WHERE done_at IS NULL");
        EXPECT_EQ(offen, f.erledigt == 1 ? 0 : 1);
        if (f.erledigt == 0) {
            EXPECT_EQ(store::test::text(*s, "SELECT last_error FROM outbox"),
                      "Ein früherer JMAP-Auftrag ist nicht eindeutig abgeschlossen. Bitte Entwürfe "
                      "und Versand prüfen; keine automatische Wiederholung.");
            EXPECT_EQ(outbox_auftrag_trotzdem_verwerfen(*s, "kp-1"), "a");
            EXPECT_EQ(store::test::zahl(*s, "SELECT COUNT(*) FROM outbox"), 0);
        }
    }
}

// A send killed with its import or its submission open is settled by the
// start itself: the start's own outbox run asks the server, before any pass,
// and the mail goes out once.
TEST(JmapPostfach, EinAbgebrochenerVersandWirdBeimStartGeklaert) {
    const MitCyrus umfeld;
    const auto& ordner = umfeld.ordner;
    jmap::test::Cyrus cyrus(ordner.pfad(), umfeld.zertifikat);
    cyrus.einliefern({jmap::test::Cyrus::mail("Nr1")});
    for (const unsigned schritt : {2u, 4u}) {
        const std::string fall = "start" + std::to_string(schritt);
        SCOPED_TRACE(fall);
        const auto datenbank = ordner / ("tarvex-" + fall + ".db");
        const auto journal = ordner / ("journal-" + fall);
        const std::string an = "anna-" + fall + "@example.org";
        ASSERT_NO_FATAL_FAILURE(
            abgebrochen_einreihen(cyrus.basis(), datenbank, journal, fall, an, schritt));

        auto s = store::store_oeffnen(datenbank);
        ASSERT_TRUE(s);
        core::BackendHandle adapter = cyrus_konto(cyrus.basis(), journal);
        Betrieb b;
        b.anhaenge = anhangsregister_fuer_konto("a", adapter);
        b.kern = std::make_shared<core::Gesperrt<Kernzustand>>(
            std::in_place, Kernzustand{Kern{"a",
                                            Kontozugang{std::move(*s), adapter},
                                            {},
                                            test::index_im_speicher(),
                                            nullptr,
                                            true},
                                       b.anhaenge, std::nullopt, nullptr});
        b.stand = std::make_shared<std::atomic<std::uint64_t>>(0);
        b.hinweis = std::make_shared<Hinweisfach>();
        postausgang_beim_start(b, nullptr);

        EXPECT_EQ(daten_an(cyrus, an), 1u);
        auto k = b.kern->sperren();
        ASSERT_TRUE(k);
        EXPECT_EQ(store::test::zahl((**k).api.haupt.speicher,
                                    "SELECT COUNT(*) FROM outbox WHERE done_at IS NULL"),
                  0);
    }
}

}  // namespace
}  // namespace kelvo::app
