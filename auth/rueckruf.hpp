#pragma once

// The loopback redirect of the Microsoft sign-in and consent (also the relay
// portal's): the listener, and the receiver that waits for the browser's
// redirect, checks its `state`, answers with a small German page and hands
// back the code or the consent.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "auth/anmeldefehler.hpp"
#include "auth/loopback.hpp"

namespace kelvo::auth {

// The pages that answer the browser.
[[nodiscard]] std::string seite_anmeldung_fertig();
[[nodiscard]] std::string seite_freigabe_fertig();
[[nodiscard]] std::string seite_nicht_fertig();
// Answers to requests that are no redirect of this sign-in (400) or that ask
// for another path (404).
[[nodiscard]] std::string seite_ungueltig();
[[nodiscard]] std::string seite_nicht_gefunden();

struct Rueckruf {
    enum class Art { Code, Freigabe };
    Art art = Art::Code;
    std::string code;  // with Code

    friend bool operator==(const Rueckruf&, const Rueckruf&) = default;
};

[[nodiscard]] std::expected<Lauscher, Anmeldefehler> rueckruf_listener_binden();
[[nodiscard]] std::uint16_t rueckruf_port(const Lauscher& lauscher);

// Waits until a redirect to "/" carries a code, a consent or an error with
// the expected state, or the time limit has passed. Anything else (a wrong
// or missing state, another path) is answered with 400 or 404 and the wait
// goes on. Connections are served one at a time: each gets 1 s in all and a
// request line of at most 8,192 bytes, so a silent or endless client delays
// the deadline by 1 s at most. The listener stays open.
[[nodiscard]] std::expected<Rueckruf, Anmeldefehler> oauth_rueckruf_empfangen(
    Lauscher& lauscher, std::string_view state, std::chrono::nanoseconds zeitlimit,
    std::string_view erfolgsseite);

// The same with the sign-in-done page, for a code only.
[[nodiscard]] std::expected<std::string, Anmeldefehler> auf_code_warten(
    Lauscher& lauscher, std::string_view state, std::chrono::nanoseconds zeitlimit);

}  // namespace kelvo::auth
