#pragma once

// For the assistant tests: the model tests' runtime with the main account
// "a@example.org", mails stored through the store, and the model slot
// filled directly with a connection to the fake endpoint.

#include <gtest/gtest.h>

#include <string>

#include "app/laufzeit/modell_einstellung.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "app/modell/testdata/modellbetrieb.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app::test {

inline constexpr std::string_view kHauptkonto = "a@example.org";

struct Assistenzbetrieb : Modellbetrieb {
    Assistenzbetrieb() {
        b.ki_anfragen = std::make_shared<std::atomic<std::uint64_t>>(0);
        sql("INSERT INTO accounts VALUES ('a@example.org', 'A', 'a@example.org', 'imap')");
        EXPECT_TRUE(store::store_set_meta(**b.leser->sperren(), "ms_konto", kHauptkonto));
        modell_einsetzen();
    }

    static core::Message mail(std::string id, std::string von, std::string betreff,
                              std::string text) {
        auto m = store::test::nachricht(std::move(id), 1000, "inbox", std::string(kHauptkonto));
        m.from = core::Address{std::nullopt, std::move(von)};
        m.subject = std::move(betreff);
        m.body_text = std::move(text);
        return m;
    }
    void speichern(const core::Message& m) { nachricht_speichern(**b.leser->sperren(), m); }
    void modell_einsetzen() {
        **b.modell->sperren() =
            ki_verbindung_bauen({fake.basis(), "qwen3", false}, std::string("geheim"));
    }
    std::string buchungen() {
        return text(
            "SELECT ifnull(group_concat(konto || '|' || anlass || '|' || modell || '|' || "
            "eingabe_token || '|' || ausgabe_token, ';'), '') FROM llm_verbrauch");
    }

    agent::EinbettTestserver fake;
};

}  // namespace kelvo::app::test
