/*
 * Runs single tool calls against a test store and a test provider and checks what comes back: the
 * JSON or the error, whether the admission was asked, and how far the change stamp moved. One test
 * calls the reader job directly; the others go through `poolwerkzeug_ausfuehren`, which picks the
 * road by the tool's name. A test that needs a prepared provider puts a new core into `b.kern`
 * before its first call.
 */
#include "app/werkzeugruf/pool.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "app/werkzeugruf/zustaendigkeit.hpp"
#include "core/json.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app::werkzeugruf {
namespace {

using nlohmann::json;

// GoogleTest builds a new fixture for each test, so a poisoned reader or a raised stamp never
// reaches the next one. `laufzeit` is declared after `b` and is therefore destroyed before it.
struct Poolwerkzeug : ::testing::Test {
    Betrieb b;
    core::Laufzeit laufzeit{2};
    void SetUp() override {
        b.leser = std::make_shared<core::Gesperrt<store::Store>>(
            std::in_place, store::test::speicher_mit_konten());
        b.kern = std::make_shared<core::Gesperrt<Kernzustand>>(
            std::in_place, Kernzustand{test::kern_mit(std::make_shared<test::TestAnbieter>()),
                                       nullptr, std::nullopt, nullptr});
        b.stand = std::make_shared<std::atomic<std::uint64_t>>(0);
    }
    // The job shares the reader that `b` holds at this moment, so a test that replaces `b.leser`
    // must do so before calling this. `laufzeit` keeps its null default, and the fixed time makes
    // runs repeatable.
    Kernwerkzeugauftrag auftrag(std::string name,
                                std::shared_ptr<const Werkzeugzulassung> zulassung = nullptr) {
        return {std::move(name), json::object(), b.leser, std::move(zulassung), 1000};
    }
    // Folds both outcomes into one string, so a single comparison checks success and text
    // together: a refusal starts with "Fehler: ", while a JSON object starts with "{".
    static std::string text(const Poolergebnis& r) {
        return r ? core::json::dump(*r) : "Fehler: " + r.error().text();
    }
};

// The poisoning has to come last, because the reader stays poisoned for the rest of the test and
// the earlier calls need it usable.
TEST_F(Poolwerkzeug, VergifteterLeserUndZulassung) {
    int gefragt = 0;
    auto nein = std::make_shared<const Werkzeugzulassung>([&]() -> std::optional<Poolergebnis> {
        ++gefragt;
        return std::unexpected(AppError::ungueltig("MCP-Freigabe wurde aufgehoben oder geändert."));
    });
    EXPECT_EQ(text(kernwerkzeug_im_pool_ausfuehren(b, auftrag("mail.ordner", nein))),
              "Fehler: MCP-Freigabe wurde aufgehoben oder geändert.");
    // The count shows that the refusal came from the admission itself, asked exactly once for the
    // call.
    EXPECT_EQ(gefragt, 1);
    // A failing tool gives its text and leaves the reader usable.
    EXPECT_EQ(text(kernwerkzeug_im_pool_ausfuehren(b, auftrag("Mail.ordner"))),
              "Fehler: „Mail.ordner“ wird hier nicht bedient — siehe `weg()`.");
    EXPECT_FALSE(b.leser->vergiftet());
    EXPECT_EQ(text(kernwerkzeug_im_pool_ausfuehren(b, auftrag("mail.ordner"))).substr(0, 1), "{");

    (*b.leser->sperren()).vergiften();
    EXPECT_EQ(text(kernwerkzeug_im_pool_ausfuehren(b, auftrag("mail.ordner", nein))),
              "Fehler: Der Kern befindet sich in einem unklaren Zustand. Bitte neu starten.");
    // Still 1: the poisoned reader answers before the admission is asked, so the second call that
    // carries `nein` does not raise the count.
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
    // The thread keeps the core locked from `gehalten` until `freigabe`, because the guard `z`
    // lives to the end of the lambda.
    std::thread abgleich([&] {
        auto z = b.kern->sperren();
        gehalten.set_value();
        freigabe.get_future().wait();
    });
    // Without this wait the call below could run before the thread has the lock, and the test
    // would pass without showing anything about a held core.
    gehalten.get_future().wait();
    EXPECT_EQ(
        text(poolwerkzeug_ausfuehren(b, laufzeit, "mail.ordner", json::object(), nullptr, huelle))
            .substr(0, 1),
        "{");
    // Released only after the call has answered, so a tool that waited for the core would hang the
    // test here. It must also come before the join, which would otherwise never return.
    freigabe.set_value();
    abgleich.join();
    // This tool needs the core, so it runs only after the thread has let go of it. The empty
    // arguments then give the refusal about the missing field.
    EXPECT_EQ(text(poolwerkzeug_ausfuehren(b, laufzeit, "mail.move_folder", json::object(), nullptr,
                                           huelle)),
              "Fehler: Das Feld konto fehlt.");
}

// Each refusal of the shared road leaves it with the kind its source gave it, in its words.
TEST_F(Poolwerkzeug, AbweisungenBehaltenIhreArt) {
    auto anbieter = std::make_shared<test::TestAnbieter>();
    // The error is keyed by the provider operation, not by the tool: `mail.refresh_folders` meets
    // it when it lists the folders, and the expected text wraps it as a provider error of the
    // mailbox.
    anbieter->fehler["list_folders"] =
        core::BackendError{core::BackendError::Kind::Network, "Verbindung verloren"};
    b.kern = std::make_shared<core::Gesperrt<Kernzustand>>(
        std::in_place, Kernzustand{test::kern_mit(anbieter), nullptr, std::nullopt, nullptr});
    const auto zulassung = [](std::function<std::optional<Poolergebnis>()> f) {
        return std::make_shared<const Werkzeugzulassung>(std::move(f));
    };
    const auto huelle = [] { return Poolergebnis(json::object()); };
    // Each row ends the call at another place: the admission, the argument check, the provider,
    // and an exception thrown inside the job. Only the provider row expects the kind Anbieter.
    const struct {
        const char* name;
        const char* werkzeug;
        json argumente;
        std::shared_ptr<const Werkzeugzulassung> zulassung;
        AppError::Kind art;
        std::string text;
    } faelle[] = {
        {"grant missing", "mail.ordner", json::object(),
         zulassung([]() -> std::optional<Poolergebnis> {
             return std::unexpected(
                 AppError::ungueltig("MCP-Freigabe wurde aufgehoben oder geändert."));
         }),
         AppError::Kind::Ungueltig, "MCP-Freigabe wurde aufgehoben oder geändert."},
        {"bad arguments", "mail.move_folder", json::object(), nullptr, AppError::Kind::Ungueltig,
         "Das Feld konto fehlt."},
        {"a tool error",
         "mail.refresh_folders",
         {{"konto", "a"}},
         nullptr,
         AppError::Kind::Anbieter,
         "Postfach: Netzwerkfehler: Verbindung verloren"},
        {"an aborted job", "mail.ordner", json::object(),
         zulassung(
             []() -> std::optional<Poolergebnis> { throw std::runtime_error("Platte voll"); }),
         AppError::Kind::Ungueltig, "Der Aufruf brach ab: Platte voll"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const auto r =
            poolwerkzeug_ausfuehren(b, laufzeit, f.werkzeug, f.argumente, f.zulassung, huelle);
        // Has to be an ASSERT, since `r.error()` below may be read only when `r` holds no value.
        ASSERT_FALSE(r) << text(r);
        EXPECT_EQ(r.error().kind, f.art) << r.error().debug();
        EXPECT_EQ(r.error().text(), f.text);
    }
}

// A provider-bound change called over MCP or a plugin page shows in the views as after the
// command; a call its arguments refuse changes nothing.
TEST_F(Poolwerkzeug, AnbieterwerkzeugErhoehtDenStand) {
    auto anbieter = std::make_shared<test::TestAnbieter>();
    anbieter->faehigkeiten = test::volle_faehigkeiten();
    b.kern = std::make_shared<core::Gesperrt<Kernzustand>>(
        std::in_place, Kernzustand{test::kern_mit(anbieter), nullptr, std::nullopt, nullptr});
    b.stand = std::make_shared<std::atomic<std::uint64_t>>(0);
    const auto huelle = [] { return Poolergebnis(json::object()); };
    // The rows share one stamp, so `stand` is the total after the row: the refused move leaves 0,
    // and the saved note makes it 1.
    const struct {
        const char* werkzeug;
        json argumente;
        std::uint64_t stand;
    } faelle[] = {
        {"mail.move_folder", json::object(), 0},
        {"notizen.speichern", {{"titel", "N"}, {"text", "t"}}, 1},
    };
    for (const auto& f : faelle) {
        const auto r =
            poolwerkzeug_ausfuehren(b, laufzeit, f.werkzeug, f.argumente, nullptr, huelle);
        EXPECT_EQ(b.stand->load(), f.stand) << f.werkzeug << " " << text(r);
    }
    // The test keeps its own pointer to the provider to see that the note arrived there exactly
    // once, not merely that the stamp moved.
    EXPECT_EQ(anbieter->gespeicherte_notizen.size(), 1U);
}

// An outside client's change refreshes the views as the command of the same change does; a
// reading tool or a refused change leaves them.
TEST_F(Poolwerkzeug, SchreibendesWerkzeugErhoehtDenStand) {
    // `stand_danach` is the running total and not the step of one row, so the order of the rows
    // matters: 0 after the read, 0 after the refused task, 1 after the saved task, 2 after the
    // note.
    struct Fall {
        const char* werkzeug;
        const char* argumente;
        bool erfolg;
        std::uint64_t stand_danach;
    };
    const Fall faelle[] = {
        {"mail.ordner", "{}", true, 0},
        {"aufgaben.speichern", "{}", false, 0},
        {"aufgaben.speichern", R"({"titel":"Angebot schicken"})", true, 1},
        {"notizen.speichern", R"({"titel":"Ablauf","text":"Zuerst die Liste"})", true, 2},
    };
    const auto huelle = [] { return Poolergebnis(json::object()); };
    for (const auto& f : faelle) {
        SCOPED_TRACE(std::string(f.werkzeug) + " " + f.argumente);
        const auto r = poolwerkzeug_ausfuehren(b, laufzeit, f.werkzeug, json::parse(f.argumente),
                                               nullptr, huelle);
        EXPECT_EQ(r.has_value(), f.erfolg) << text(r);
        EXPECT_EQ(b.stand->load(), f.stand_danach);
    }
}

}  // namespace
}  // namespace kelvo::app::werkzeugruf
