/*
 * Stands in for the real window host without opening a window, so that tests can read off what the
 * commands asked of it. Operations that change a window pass through one private helper, which
 * records them and decides whether they fail; queries read the table directly and leave no record.
 * Tests fill and change the public members themselves, before or between calls.
 */
#pragma once

// Test helper: a window host that keeps its windows in a table, records each
// operation as "<operation> <label>" and fails where a test says so.

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fenster/fenster.hpp"

namespace kelvo::shell::test {

class Fensterattrappe : public platform::Fensterhost {
  public:
    // The windows there are, each shown or hidden. Opening adds one,
    // destroying removes it.
    std::map<std::string, bool, std::less<>> fenster_sichtbar;
    // What each window was opened with.
    std::map<std::string, platform::FensterAngaben, std::less<>> angaben;
    // Fails every operation on a label, or one "<operation> <label>".
    std::set<std::string, std::less<>> scheitert;
    // Makes `sichtbar` fail for known windows too; `scheitert` has no effect on that query.
    bool sichtbar_scheitert = false;
    // In call order, failed operations included; grows until a test clears it.
    std::vector<std::string> schritte;

    platform::Modus modus() const override { return platform::Modus::browser; }
    // A failure leaves both tables untouched. Opening a label again replaces its details and marks
    // it shown.
    std::expected<void, std::string> oeffnen(const platform::FensterAngaben& a) override {
        if (auto r = schritt("oeffnen", a.label); !r) return r;
        fenster_sichtbar[a.label] = true;
        angaben[a.label] = a;
        return {};
    }
    bool gibt_es(std::string_view label) override { return fenster_sichtbar.contains(label); }
    std::vector<std::string> fenster() override {
        std::vector<std::string> labels;
        for (const auto& [label, sichtbar] : fenster_sichtbar) labels.push_back(label);
        return labels;
    }
    std::expected<bool, std::string> sichtbar(std::string_view label) override {
        const auto f = fenster_sichtbar.find(label);
        if (sichtbar_scheitert || f == fenster_sichtbar.end())
            return std::unexpected(std::string("unbekannt"));
        return f->second;
    }
    std::expected<void, std::string> wiederherstellen(std::string_view l) override {
        return schritt("wiederherstellen", l);
    }
    // Only recorded: the shown flag in `fenster_sichtbar` stays as it was, and likewise for
    // `verbergen`. A test that needs another state sets it itself.
    std::expected<void, std::string> zeigen(std::string_view l) override {
        return schritt("zeigen", l);
    }
    std::expected<void, std::string> verbergen(std::string_view l) override {
        return schritt("verbergen", l);
    }
    std::expected<void, std::string> fokussieren(std::string_view l) override {
        return schritt("fokussieren", l);
    }
    std::expected<void, std::string> oben_halten(std::string_view l, bool an) override {
        return schritt(an ? "oben_an" : "oben_aus", l);
    }
    // The window stays in the table; only `zerstoeren` takes it out.
    std::expected<void, std::string> schliessen(std::string_view l) override {
        return schritt("schliessen", l);
    }
    // Destroying an unknown label succeeds. The entry in `angaben` is kept, so a test can still
    // read how the window was opened.
    std::expected<void, std::string> zerstoeren(std::string_view l) override {
        if (auto r = schritt("zerstoeren", l); !r) return r;
        if (const auto f = fenster_sichtbar.find(l); f != fenster_sichtbar.end())
            fenster_sichtbar.erase(f);
        return {};
    }
    std::shared_ptr<platform::Kanal> kanal(const platform::Fenster&, std::uint64_t) override {
        return nullptr;
    }

  private:
    // Records before it checks, so a refused step is visible as well. With "zeigen kel-chat" in
    // `scheitert`, that step gives "Fensterfehler: zeigen kel-chat" while "fokussieren kel-chat"
    // succeeds; with "kel-chat" both fail.
    std::expected<void, std::string> schritt(std::string_view was, std::string_view label) {
        std::string eintrag = std::string(was) + " " + std::string(label);
        schritte.push_back(eintrag);
        if (scheitert.contains(label) || scheitert.contains(eintrag))
            return std::unexpected("Fensterfehler: " + eintrag);
        return {};
    }
};

}  // namespace kelvo::shell::test
