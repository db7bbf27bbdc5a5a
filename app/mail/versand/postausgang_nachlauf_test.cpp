#include "app/mail/versand/postausgang_nachlauf.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/laufzeit/kernzustand.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "app/mail/mail_aendern.hpp"
#include "app/mail/versand/postausgang.hpp"
#include "app/mail/versand/versandauftrag.hpp"
#include "core/testdata/abwarten.hpp"
#include "core/zeit/zeit.hpp"
#include "graph/backend.hpp"
#include "graph/testdata/graph_fake.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/konten.hpp"
#include "store/test_speicher.hpp"
#include "sync/test_postfach.hpp"

namespace kelvo::app {
namespace {

// The runtime over tarvex.db in a temporary data directory: the reader and
// the core on connections of their own, account "a" the main one, reached
// through the sync engine's test mailbox. Without a runtime each flush runs
// on the calling thread, so its outcome is in the store when the call returns.
struct Betriebsumgebung {
    void aufbauen() {
        const auto datenordner = testordner_.pfad() / "TARVEX";
        auto leser = store::store_open_in_data_dir(datenordner);
        auto kernspeicher = store::store_open_in_data_dir(datenordner);
        ASSERT_TRUE(leser && kernspeicher);
        ASSERT_TRUE(store::store_add_account(*leser, "a", "a", "a", "graph"));
        store::test::sql(*leser, "INSERT INTO meta(key, value) VALUES ('ms_konto', 'a')");
        test::nachricht_speichern(*leser, store::test::nachricht("m1", 1000, "inbox", "a"));
        postfach_->ordner_anlegen("inbox", core::FolderRole::inbox);
        postfach_->ablegen(store::test::nachricht("m1", 1000, "inbox", "a"));

        b_.leser = std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(*leser));
        Kern api{"a",     Kontozugang{std::move(*kernspeicher), postfach_},
                 {},      test::index_im_speicher(),
                 nullptr, true};
        b_.kern = std::make_shared<core::Gesperrt<Kernzustand>>(
            std::in_place, Kernzustand{std::move(api), {}, {}, {}});
        b_.stand = std::make_shared<std::atomic<std::uint64_t>>(0);
        b_.hinweis = std::make_shared<Hinweisfach>();
    }
    std::string text(const std::string& abfrage) {
        auto z = b_.leser->sperren();
        return z ? store::test::text(**z, abfrage) : std::string();
    }
    std::optional<std::string> hinweis() {
        auto z = b_.hinweis->sperren();
        return z ? **z : std::nullopt;
    }

    platform::test::Testordner testordner_;
    std::shared_ptr<sync::test::TestPostfach> postfach_ =
        std::make_shared<sync::test::TestPostfach>();
    Betrieb b_;
};

// A refused order fails no flush; what the user is left with is the outbox
// row, so it must still carry its failure there afterwards, for every kind
// of change. Only the send flush tells the user at once.
TEST(Aenderungsnachlauf, FehlschlagBleibtImPostausgang) {
    const struct {
        const char* name;
        std::function<bool(Betrieb&)> aendern;
        std::uint64_t stand;  // the flag never raises it, a deletion only after success
        bool hinweis;
    } faelle[] = {
        {"gelesen",
         [](Betrieb& b) {
             return mail_aendern(b, Aufrufer{}, std::nullopt, core::mutation::MarkRead{"m1", true})
                 .has_value();
         },
         0, false},
        {"loeschen",
         [](Betrieb& b) { return mail_entfernen(b, Aufrufer{}, std::nullopt, "m1").has_value(); },
         0, false},
        {"verschieben",
         [](Betrieb& b) {
             return mail_verschieben(b, Aufrufer{}, std::nullopt, "m1", "archiv").has_value();
         },
         1, false},
        {"senden",
         [](Betrieb& b) {
             Versandauftrag a;
             a.nachricht.an = {"x@y.de"};
             a.nachricht.betreff = "B";
             a.nachricht.html = "<p>x</p>";
             return mail_senden(b, std::move(a), Aufrufer{}).has_value();
         },
         2, true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Betriebsumgebung u;
        ASSERT_NO_FATAL_FAILURE(u.aufbauen());
        u.postfach_->ergebnisse({core::outcome::Failed{"Gesperrt", 0}});
        ASSERT_TRUE(f.aendern(u.b_));
        EXPECT_EQ(u.text("SELECT count(*) FROM outbox WHERE done_at IS NULL AND last_error IS NOT "
                         "NULL"),
                  "1");
        EXPECT_TRUE(u.text("SELECT last_error FROM outbox").starts_with("Gesperrt"))
            << u.text("SELECT last_error FROM outbox");
        EXPECT_EQ(u.b_.stand->load(), f.stand);
        EXPECT_EQ(u.hinweis().has_value(), f.hinweis) << u.hinweis().value_or("");
    }
}

// A Microsoft 365 main account at the Graph fake over tarvex.db in `datenordner`.
struct GraphBetrieb {
    GraphBetrieb(const std::filesystem::path& datenordner, const std::string& wurzel,
                 graph::GraphGrenzen grenzen = {}) {
        auto leser = store::store_open_in_data_dir(datenordner);
        auto kernspeicher = store::store_open_in_data_dir(datenordner);
        EXPECT_TRUE(leser && kernspeicher);
        (void)store::store_add_account(*leser, kKonto, kKonto, kKonto, "graph");
        store::test::sql(*leser, "INSERT OR REPLACE INTO meta(key, value) VALUES ('ms_konto', '" +
                                     std::string(kKonto) + "')");
        auto t = graph::graph_transport_neu(
            [] { return std::expected<std::string, std::string>("kp-graph-1"); }, wurzel, grenzen);
        EXPECT_TRUE(t);
        core::BackendHandle adapter =
            graph::graph_adapter_neu(kKonto, std::nullopt, *t, versandjournal_pfad(datenordner));
        b.datenordner = datenordner;
        b.leser = std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(*leser));
        Kern api{kKonto,  Kontozugang{std::move(*kernspeicher), adapter},
                 {},      test::index_im_speicher(),
                 nullptr, true};
        b.kern = std::make_shared<core::Gesperrt<Kernzustand>>(
            std::in_place, Kernzustand{std::move(api), {}, {}, {}});
        b.stand = std::make_shared<std::atomic<std::uint64_t>>(0);
        b.hinweis = std::make_shared<Hinweisfach>();
    }
    std::string text(const std::string& abfrage) {
        auto z = b.leser->sperren();
        return z ? store::test::text(**z, abfrage) : std::string();
    }
    static constexpr const char* kKonto = "max@example.com";
    Betrieb b;
};

std::size_t sendungen(const nlohmann::json& protokoll) {
    std::size_t n = 0;
    for (const auto& e : protokoll) n += e["pfad"] == "/v1.0/me/sendMail" ? 1 : 0;
    return n;
}

// A flush killed while the service holds its answer to the send: the next
// process sends nothing on its own, finds no copy in the sent folder and
// leaves the order with the refusal; sending once more from the outbox posts
// exactly once.
TEST(GraphVersandjournal, AbgebrochenerVersandGehtNieVonSelbstEinZweitesMal) {
    graph::test::GraphFake fake;
    ASSERT_TRUE(fake.bereit());
    platform::test::Testordner ordner;
    const auto datenordner = ordner.pfad() / "TARVEX";
    fake.skript(nlohmann::json::array({{{"pfad", "/sendMail"}, {"halten", true}}}));

    const pid_t kind = ::fork();
    if (kind == 0) {
        GraphBetrieb g(datenordner, fake.wurzel());
        Versandauftrag a;
        a.nachricht.an = {"anna@example.org"};
        a.nachricht.betreff = "Hallo";
        a.nachricht.html = "<p>Hallo</p>";
        (void)mail_senden(g.b, std::move(a), Aufrufer{});
        std::_Exit(0);
    }
    ASSERT_GT(kind, 0);
    // Until the service holds the send, or the child ended without it.
    int status = 0;
    bool beendet = false;
    core::test::abwarten_bis(
        [&] {
            beendet = beendet || ::waitpid(kind, &status, WNOHANG) == kind;
            return beendet || sendungen(fake.protokoll()) > 0;
        },
        "die Sendung des Kindprozesses beim Dienst");
    if (!beendet) {
        ::kill(kind, SIGKILL);
        ::waitpid(kind, &status, 0);
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << "the send was never held";
    ASSERT_EQ(sendungen(fake.protokoll()), 1u);

    GraphBetrieb g(datenordner, fake.wurzel());
    {
        auto kern = g.b.kern->sperren();
        ASSERT_TRUE(kern);
        auto r = postausgang_konto_abarbeiten((**kern).api, GraphBetrieb::kKonto, core::jetzt_ms());
        ASSERT_TRUE(r) << r.error().text();
    }
    EXPECT_EQ(sendungen(fake.protokoll()), 1u);
    EXPECT_EQ(g.text("SELECT last_error FROM outbox"), graph::journal_refusal_text);

    const std::string marke = g.text("SELECT client_token FROM outbox");
    auto erneut = postausgang_erneut(g.b, nullptr, marke);
    ASSERT_TRUE(erneut) << erneut.error().text();
    EXPECT_EQ(sendungen(fake.protokoll()), 2u);
    EXPECT_EQ(g.text("SELECT count(*) FROM outbox WHERE done_at IS NULL"), "0");
}

// A send whose answer never came within the limit: the flush looks for the
// sent copy instead of sending again, finds none and leaves the refusal for
// the user, whose "send once more" posts exactly once.
TEST(GraphVersandjournal, UnbestaetigterVersandWartetAufDenNutzer) {
    graph::test::GraphFake fake;
    ASSERT_TRUE(fake.bereit());
    platform::test::Testordner ordner;
    fake.skript(nlohmann::json::array({{{"pfad", "/sendMail"}, {"halten", true}}}));
    graph::GraphGrenzen kurz;
    kurz.mime_post = std::chrono::milliseconds(500);
    GraphBetrieb g(ordner.pfad() / "TARVEX", fake.wurzel(), kurz);
    Versandauftrag a;
    a.nachricht.an = {"anna@example.org"};
    a.nachricht.betreff = "Hallo";
    a.nachricht.html = "<p>Hallo</p>";
    // The same flush goes on to look for the copy: none, so the refusal stays.
    (void)mail_senden(g.b, std::move(a), Aufrufer{});
    const auto log = fake.protokoll();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(sendungen(log), 1u);
    EXPECT_TRUE(log[1]["pfad"].get<std::string>().starts_with(
        "/v1.0/me/mailFolders/sentitems/messages?$filter="));
    EXPECT_EQ(g.text("SELECT last_error FROM outbox"), graph::journal_refusal_text);
    auto erneut = postausgang_erneut(g.b, nullptr, g.text("SELECT client_token FROM outbox"));
    ASSERT_TRUE(erneut) << erneut.error().text();
    EXPECT_EQ(sendungen(fake.protokoll()), 2u);
    EXPECT_EQ(g.text("SELECT count(*) FROM outbox WHERE done_at IS NULL"), "0");
}

}  // namespace
}  // namespace kelvo::app
