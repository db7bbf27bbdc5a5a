#pragma once

// A send queued in a stopped data folder, as `senden` leaves it before its flush: for tests of
// what becomes of it after a crash or a damaged file.

#include <expected>
#include <filesystem>
#include <string>

#include "app/mail/versand/versand_intern.hpp"
#include "core/zeit/zeit.hpp"
#include "store/store.hpp"

namespace kelvo::app::test {

// The client token of the queued send to empfaenger@kelvo.test, or why it was not queued.
inline std::expected<std::string, std::string> sendung_einreihen(const std::filesystem::path& datei,
                                                                 const std::string& konto,
                                                                 const std::string& betreff) {
    auto s = store::store_oeffnen(datei);
    if (!s) return std::unexpected(s.error().text());
    AusgehendeNachricht n;
    n.an = {"empfaenger@kelvo.test"};
    n.betreff = betreff;
    n.html = "<p>Hallo</p>";
    auto t = nachricht_einreihen(*s, konto, n, core::jetzt_ms(), true);
    if (!t) return std::unexpected(t.error().text());
    return std::move(*t);
}

}  // namespace kelvo::app::test
