#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/laufzeit/kernzustand.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "app/mail/versand/versandauftrag.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/konten.hpp"
#include "store/test_speicher.hpp"
#include "sync/test_postfach.hpp"

namespace kelvo::app {
namespace {

// A send of a 15 MiB attachment while a reader holds the reader's lock the whole time: the
// send neither waits for it nor needs it (its reads and its write go through the connection
// of sends, its MIME text is built with no lock held), and the order is queued whole.
TEST(GrosserVersand, WartetNichtAufDenLeser) {
    platform::test::Testordner ordner;
    const auto daten = ordner.pfad() / "TARVEX";
    auto leser = store::store_open_in_data_dir(daten);
    auto kernspeicher = store::store_open_in_data_dir(daten);
    auto versand = store::store_open_in_data_dir(daten);
    ASSERT_TRUE(leser && kernspeicher && versand);
    ASSERT_TRUE(store::store_add_account(*leser, "a", "Anna", "a@kelvo.test", "graph"));
    store::test::sql(*leser, "INSERT INTO meta(key, value) VALUES ('ms_konto', 'a')");
    auto postfach = std::make_shared<sync::test::TestPostfach>();
    Betrieb b;
    b.leser = std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(*leser));
    b.versand = std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(*versand));
    Kern api{"a",     Kontozugang{std::move(*kernspeicher), postfach},
             {},      test::index_im_speicher(),
             nullptr, true};
    b.kern = std::make_shared<core::Gesperrt<Kernzustand>>(std::in_place,
                                                           Kernzustand{std::move(api), {}, {}, {}});
    b.stand = std::make_shared<std::atomic<std::uint64_t>>(0);
    b.hinweis = std::make_shared<Hinweisfach>();

    Versandauftrag auftrag;
    auftrag.nachricht.an = {"bea@example.org"};
    auftrag.nachricht.betreff = "Pläne";
    auftrag.nachricht.html = "<p>Anbei.</p>";
    auftrag.anhaenge.push_back(
        AnhangEingang{"plaene.pdf", "application/pdf", "", std::string(15 * 1024 * 1024, 'p')});
    auto gehalten = std::make_optional(b.leser->sperren());
    ASSERT_TRUE(*gehalten);
    std::atomic<bool> fertig{false};
    AppResult<Eingereiht> eingereiht;
    std::thread senden([&] {
        eingereiht = mail_senden(b, std::move(auftrag), Aufrufer{});
        fertig = true;
    });
    while (!fertig && b.leser->wartende() == 0) std::this_thread::yield();
    const bool wartete = !fertig;
    gehalten.reset();
    senden.join();
    EXPECT_FALSE(wartete) << "the send waited for the reader";
    ASSERT_TRUE(eingereiht) << eingereiht.error().text();
    auto z = b.leser->sperren();
    ASSERT_TRUE(z);
    EXPECT_EQ(store::test::text(**z, "SELECT count(*) FROM outbox WHERE client_token='" +
                                         eingereiht->marke + "' AND length(payload) > 20000000"),
              "1");
}

}  // namespace
}  // namespace kelvo::app
