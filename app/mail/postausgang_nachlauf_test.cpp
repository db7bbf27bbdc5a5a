#include "app/mail/postausgang_nachlauf.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/mail/mail_aendern.hpp"
#include "app/mail/versandauftrag.hpp"
#include "app/test_kern.hpp"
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

// The flushes drop their outcome; what the user is left with is the outbox
// row, so a refused order must still carry its failure there afterwards,
// for every kind of change. Only the send flush tells the user at once.
TEST(Aenderungsnachlauf, FehlschlagBleibtImPostausgang) {
    const struct {
        const char* name;
        std::function<bool(Betrieb&)> aendern;
        std::uint64_t stand;  // the flag never raises it, a deletion only after success
        bool hinweis;
    } faelle[] = {
        {"gelesen",
         [](Betrieb& b) {
             return mail_aendern(b, nullptr, std::nullopt, core::mutation::MarkRead{"m1", true})
                 .has_value();
         },
         0, false},
        {"loeschen",
         [](Betrieb& b) { return mail_entfernen(b, nullptr, std::nullopt, "m1").has_value(); }, 0,
         false},
        {"verschieben",
         [](Betrieb& b) {
             return mail_verschieben(b, nullptr, std::nullopt, "m1", "archiv").has_value();
         },
         1, false},
        {"senden",
         [](Betrieb& b) {
             Versandauftrag a;
             a.nachricht.an = {"x@y.de"};
             a.nachricht.betreff = "B";
             a.nachricht.html = "<p>x</p>";
             return mail_senden(b, nullptr, std::move(a)).has_value();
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

}  // namespace
}  // namespace kelvo::app
