#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/komposition/mime.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "app/laufzeit/sperren.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "app/mail/versand/postausgang_sicht.hpp"
#include "app/mail/versand/versandauftrag.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/konten.hpp"
#include "store/test_speicher.hpp"
#include "sync/test_postfach.hpp"

namespace kelvo::app {
namespace {

// The runtime with its three connections of one data folder, as the program opens them.
struct Versandbetrieb {
    platform::test::Testordner ordner;
    Betrieb b;

    Versandbetrieb() {
        const auto daten = ordner.pfad() / "TARVEX";
        auto leser = store::store_open_in_data_dir(daten);
        auto kernspeicher = store::store_open_in_data_dir(daten);
        auto versand = store::store_open_in_data_dir(daten);
        EXPECT_TRUE(leser && kernspeicher && versand);
        EXPECT_TRUE(store::store_add_account(*leser, "a", "Anna", "a@kelvo.test", "graph"));
        store::test::sql(*leser, "INSERT INTO meta(key, value) VALUES ('ms_konto', 'a')");
        b.leser = std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(*leser));
        b.versand =
            std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(*versand));
        Kern api{
            "a",
            Kontozugang{std::move(*kernspeicher), std::make_shared<sync::test::TestPostfach>()},
            {},
            test::index_im_speicher(),
            nullptr,
            true};
        b.kern = std::make_shared<core::Gesperrt<Kernzustand>>(
            std::in_place, Kernzustand{std::move(api), {}, {}, {}});
        b.stand = std::make_shared<std::atomic<std::uint64_t>>(0);
        b.hinweis = std::make_shared<Hinweisfach>();
    }
};

Versandauftrag grosser_auftrag() {
    Versandauftrag auftrag;
    auftrag.nachricht.an = {"bea@example.org"};
    auftrag.nachricht.betreff = "Pläne";
    auftrag.nachricht.html = "<p>Anbei.</p>";
    auftrag.anhaenge.push_back(
        AnhangEingang{"plaene.pdf", "application/pdf", "", std::string(15 * 1024 * 1024, 'p')});
    return auftrag;
}

// A send of a 15 MiB attachment while a reader holds the reader's lock the whole time: the
// send neither waits for it nor needs it (its reads and its write go through the connection
// of sends, its MIME text is built with no lock held), and the order is queued whole.
TEST(GrosserVersand, WartetNichtAufDenLeser) {
    Versandbetrieb v;
    auto& b = v.b;
    auto gehalten = std::make_optional(b.leser->sperren());
    ASSERT_TRUE(*gehalten);
    std::atomic<bool> fertig{false};
    AppResult<Eingereiht> eingereiht;
    std::thread senden([&] {
        eingereiht = mail_senden(b, grosser_auftrag(), Aufrufer{});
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

// The outbox view after that send reads the queued 15 MiB payload with the reader free:
// a command that takes the reader meanwhile is not held behind it.
TEST(GrosserVersand, PostausgangHaeltDenLeserNicht) {
    Versandbetrieb v;
    auto& b = v.b;
    ASSERT_TRUE(mail_senden(b, grosser_auftrag(), Aufrufer{}));
    std::mutex m;
    std::condition_variable cv;
    bool drin = false;
    bool weiter = false;
    const sync::Auftragsbeschreiber beschreiben = [&](std::string_view payload) {
        auto texte = outbox_auftrag_zusammenfassen(payload);
        std::unique_lock l(m);
        drin = true;
        cv.notify_all();
        cv.wait(l, [&] { return weiter; });
        return texte;
    };
    AppResult<std::vector<PostausgangDto>> liste;
    std::thread zeigen([&] { liste = postausgang_zeigen(b, beschreiben); });
    bool frei = false;
    {
        std::unique_lock l(m);
        cv.wait(l, [&] { return drin; });
        frei = sperren_einmal(*b.leser).has_value();
        weiter = true;
        cv.notify_all();
    }
    zeigen.join();
    EXPECT_TRUE(frei) << "the outbox view held the reader while it read the payload";
    ASSERT_TRUE(liste) << liste.error().text();
    ASSERT_EQ(liste->size(), 1u);
    EXPECT_EQ((*liste)[0].betreff, "Pläne");
    EXPECT_EQ((*liste)[0].an, "bea@example.org");
}

}  // namespace
}  // namespace kelvo::app
