#pragma once

// Feedback to the maker's support as an ordinary queued mail from the main
// account, built and queued under the reader, and the record the page gets
// back.

#include <expected>
#include <string>

#include "app/laufzeit/betrieb.hpp"
#include "core/json.hpp"

namespace kelvo::app {

struct RueckmeldungVersand {
    std::string sender;
    std::string recipient;
    std::string subject;

    friend bool operator==(const RueckmeldungVersand&, const RueckmeldungVersand&) = default;
    static constexpr auto json_fields() {
        using T = RueckmeldungVersand;
        return core::json::record("RueckmeldungVersand", core::json::field("sender", &T::sender),
                                  core::json::field("recipient", &T::recipient),
                                  core::json::field("subject", &T::subject));
    }
};

// Queues the feedback mail (the checks of the report after the main account)
// and raises the change stamp; the outbox's next run sends it.
[[nodiscard]] std::expected<RueckmeldungVersand, std::string> rueckmeldung_senden(
    Betrieb& b, const std::string& titel, const std::string& text, const std::string& art,
    bool mit_protokoll);

}  // namespace kelvo::app
