#include "app/werkzeugruf/pool.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "app/werkzeugruf/zustaendigkeit.hpp"
#include "core/json.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app::werkzeugruf {
namespace {

using nlohmann::json;

struct Poolwerkzeug : ::testing::Test {
    Betrieb b;
    core::Laufzeit laufzeit{2};
    void SetUp() override {
        b.leser = std::make_shared<core::Gesperrt<store::Store>>(
            std::in_place, store::test::speicher_mit_konten());
        b.kern = std::make_shared<core::Gesperrt<Kernzustand>>(
            std::in_place, Kernzustand{test::kern_mit(std::make_shared<test::TestAnbieter>()),
                                       nullptr, std::nullopt, nullptr});
    }
    Kernwerkzeugauftrag auftrag(std::string name,
                                std::shared_ptr<const Werkzeugzulassung> zulassung = nullptr) {
        return {std::move(name), json::object(), b.leser, std::move(zulassung), 1000};
    }
    static std::string text(const Poolergebnis& r) {
        return r ? core::json::dump(*r) : "Fehler: " + r.error();
    }
};

TEST_F(Poolwerkzeug, VergifteterLeserUndZulassung) {
    int gefragt = 0;
    auto nein = std::make_shared<const Werkzeugzulassung>([&]() -> std::optional<Poolergebnis> {
        ++gefragt;
        return std::unexpected(std::string("MCP-Freigabe wurde aufgehoben oder geändert."));
    });
    EXPECT_EQ(text(kernwerkzeug_im_pool_ausfuehren(auftrag("mail.ordner", nein))),
              "Fehler: MCP-Freigabe wurde aufgehoben oder geändert.");
    EXPECT_EQ(gefragt, 1);
    // A failing tool gives its text and leaves the reader usable.
    EXPECT_EQ(text(kernwerkzeug_im_pool_ausfuehren(auftrag("Mail.ordner"))),
              "Fehler: „Mail.ordner\" wird hier nicht bedient — siehe `weg()`.");
    EXPECT_FALSE(b.leser->vergiftet());
    EXPECT_EQ(text(kernwerkzeug_im_pool_ausfuehren(auftrag("mail.ordner"))).substr(0, 1), "{");

    (*b.leser->sperren()).vergiften();
    EXPECT_EQ(text(kernwerkzeug_im_pool_ausfuehren(auftrag("mail.ordner", nein))),
              "Fehler: Der Kern befindet sich in einem unklaren Zustand. Bitte neu starten.");
    EXPECT_EQ(gefragt, 1);
}

TEST_F(Poolwerkzeug, KlassenUndLaufenNebenDemAbgleich) {
    EXPECT_EQ(werkzeug_zustaendigkeit("mail.move_folder"), Zustaendigkeit::KernAsynchron);
    EXPECT_EQ(werkzeug_zustaendigkeit("mail.list_page"), Zustaendigkeit::KernSynchron);
    const auto huelle = [] { return Poolergebnis(json{{"huelle", true}}); };
    EXPECT_EQ(text(poolwerkzeug_ausfuehren(b, laufzeit, "dateien.lesen", {}, nullptr, huelle)),
              R"({"huelle":true})");
    // While a sync pass holds the core, a class-0 call still runs.
    std::promise<void> gehalten, freigabe;
    std::thread abgleich([&] {
        auto z = b.kern->sperren();
        gehalten.set_value();
        freigabe.get_future().wait();
    });
    gehalten.get_future().wait();
    EXPECT_EQ(
        text(poolwerkzeug_ausfuehren(b, laufzeit, "mail.ordner", json::object(), nullptr, huelle))
            .substr(0, 1),
        "{");
    freigabe.set_value();
    abgleich.join();
    EXPECT_EQ(text(poolwerkzeug_ausfuehren(b, laufzeit, "mail.move_folder", json::object(), nullptr,
                                           huelle)),
              "Fehler: Das Feld konto fehlt.");
}

}  // namespace
}  // namespace kelvo::app::werkzeugruf
