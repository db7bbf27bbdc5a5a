#pragma once

// Test helper: a window host without windows in a chosen mode; every window
// operation succeeds and changes nothing. The origin of a page scheme is the
// host's own answer unless a test gives one.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fenster/fenster.hpp"

namespace kelvo::platform::test {

struct StillerFensterhost : Fensterhost {
    explicit StillerFensterhost(Modus m,
                                std::function<std::string(std::string_view)> ursprung = nullptr)
        : modus_(m), ursprung_(std::move(ursprung)) {}

    Modus modus() const override { return modus_; }
    std::expected<void, std::string> oeffnen(const FensterAngaben&) override { return {}; }
    bool gibt_es(std::string_view) override { return false; }
    std::vector<std::string> fenster() override { return {}; }
    std::expected<bool, std::string> sichtbar(std::string_view) override { return false; }
    std::expected<void, std::string> wiederherstellen(std::string_view) override { return {}; }
    std::expected<void, std::string> zeigen(std::string_view) override { return {}; }
    std::expected<void, std::string> verbergen(std::string_view) override { return {}; }
    std::expected<void, std::string> fokussieren(std::string_view) override { return {}; }
    std::expected<void, std::string> oben_halten(std::string_view, bool) override { return {}; }
    std::expected<void, std::string> schliessen(std::string_view) override { return {}; }
    std::expected<void, std::string> zerstoeren(std::string_view) override { return {}; }
    std::shared_ptr<Kanal> kanal(const Fenster&, std::uint64_t) override { return nullptr; }
    std::string schema_ursprung(std::string_view s) const override {
        return ursprung_ ? ursprung_(s) : Fensterhost::schema_ursprung(s);
    }

  private:
    Modus modus_;
    std::function<std::string(std::string_view)> ursprung_;
};

}  // namespace kelvo::platform::test
