/*
 * Gives each model test a complete Betrieb whose core and reader are both opened on the same
 * temporary folder, so that what the core commits can be checked by SQL through the reader. The
 * accessors take the matching lock for a single expression and hand back a result. The two free
 * functions build answers for the fake endpoint.
 */
#pragma once

// For the model tests: the runtime over a core and a reader on a data
// folder of its own, an in-memory keyring, and the answers of a fake
// OpenAI-compatible endpoint.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "agent/einbett_testserver.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/modellschluessel.hpp"
#include "platform/schluesselbund.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app::test {

// Members are initialised in declaration order before the constructor body runs: `ordner` needs
// `testordner`, and `ablage` needs `schluesselbund`. Destruction runs backwards, so `b` lets go of
// its stores before the folder object goes.
struct Modellbetrieb {
    Modellbetrieb() {
        auto k = kern_oeffnen(ordner);
        EXPECT_TRUE(k) << (k ? "" : k.error().text());
        b.kern = std::make_shared<core::Gesperrt<Kernzustand>>(std::in_place, std::move(*k));
        auto leser = store::store_open_in_data_dir(ordner);
        EXPECT_TRUE(leser);
        b.leser = std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(*leser));
        b.modell = std::make_shared<core::Gesperrt<std::shared_ptr<const KiVerbindung>>>();
        b.modell_bereit = std::make_shared<core::Gesperrt<bool>>(std::in_place, false);
        b.stand = std::make_shared<std::atomic<std::uint64_t>>(0);
    }

    // A missing row and a NULL value both read as "(fehlt)", which keeps them apart from a stored
    // empty string.
    std::string meta(const std::string& key) {
        return store::test::text(
            **b.leser->sperren(),
            "SELECT ifnull((SELECT value FROM meta WHERE key = '" + key + "'), '(fehlt)')");
    }
    std::string text(const std::string& sql) {
        return store::test::text(**b.leser->sperren(), sql);
    }
    void sql(const std::string& text) { store::test::sql(**b.leser->sperren(), text); }
    std::optional<std::string> schluessel() { return modellschluessel_lesen(ablage); }
    // The shared pointer is copied while the lock is held, so the connection stays alive for the
    // test even if the core swaps it afterwards.
    std::shared_ptr<const KiVerbindung> kernmodell() { return (*b.kern->sperren())->modell; }
    std::shared_ptr<const KiVerbindung> slot() { return **b.modell->sperren(); }
    bool flag() { return **b.modell_bereit->sperren(); }

    platform::test::Testordner testordner;
    const std::filesystem::path ordner = testordner.pfad() / "TARVEX";
    std::shared_ptr<platform::SchluesselbundImSpeicher> schluesselbund =
        std::make_shared<platform::SchluesselbundImSpeicher>();
    auth::Anmeldeablage ablage = modell_ablage(schluesselbund);
    Betrieb b;
};

// A streamed chat answer with `inhalt`, and the usage when one is given.
inline agent::EinbettTestserver::Antwort chatantwort(
    std::string inhalt, std::optional<std::pair<std::uint32_t, std::uint32_t>> usage = {}) {
    using F = agent::EinbettTestserver;
    if (usage) return F::chat(inhalt, usage->first, usage->second);
    return F::strom({F::ereignisse({{{"choices", {{{"delta", {{"content", inhalt}}}}}}}})});
}

// An endpoint that refuses requests with `"enable_thinking":false` with `status`.
inline agent::EinbettTestserver::Antwort nur_mit_denken(int status,
                                                        agent::EinbettTestserver::Antwort gut) {
    // Captures by copy, because the handler runs long after this function has returned.
    return [=](const nlohmann::json& a, httplib::Response& res) {
        const auto k = a.find("chat_template_kwargs");
        // Only an explicit false is refused. An absent field falls back to true and reaches `gut`,
        // and the object check comes first because value() throws on other JSON types.
        if (k != a.end() && k->is_object() && k->value("enable_thinking", true) == false) {
            res.status = status;
            res.set_content(R"({"error":"enable_thinking not supported"})", "application/json");
            return;
        }
        gut(a, res);
    };
}

inline constexpr std::string_view kGruss = R"({"grus":"hallo"})";

}  // namespace kelvo::app::test
