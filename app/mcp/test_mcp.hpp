/*
 * Wires one McpZustand, one Betrieb and one Laufzeit into both umgebung and lebenslauf, so
 * settings applied through freigeben are the ones a test then sees through umgebung. Starting a
 * server is replaced by a lambda that records its arguments and then either fails with startfehler
 * or hands out a dummy whose stops are counted in gestoppt.
 */
#pragma once

// For the MCP tests of the application side: an MCP state with applied
// settings, a core over an in-memory store and a credential store in memory.

#include <memory>

#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "app/mcp/anwenden.hpp"
#include "app/mcp/aufruf.hpp"
#include "platform/schluesselbund.hpp"

namespace kelvo::app::test {

// A server that only remembers whether it was stopped.
struct Attrappenserver final : McpServergriff {
    explicit Attrappenserver(std::shared_ptr<int> s) : gestoppt(std::move(s)) {}
    void stoppen() override { ++*gestoppt; }
    // Shared with McpUmfeld::gestoppt, so the count can still be read after the unique_ptr holding
    // this server is gone.
    std::shared_ptr<int> gestoppt;
};

struct McpUmfeld {
    McpUmfeld() : laufzeit(4) {
        betrieb.kern = std::make_shared<core::Gesperrt<Kernzustand>>(
            std::in_place, Kernzustand{kern_mit(std::make_shared<TestAnbieter>()), {}, {}, {}});
        umgebung->zustand = zustand;
        // The address of a member: a McpUmfeld has to stay where it was constructed, and umgebung
        // must not be used after it is gone, although it is a shared_ptr.
        umgebung->betrieb = &betrieb;
        umgebung->laufzeit = &laufzeit;
        lebenslauf.zustand = zustand;
        lebenslauf.betrieb = &betrieb;
        lebenslauf.laufzeit = &laufzeit;
        lebenslauf.ablage = auth::Anmeldeablage{std::string(auth::kAnmeldeDienst), schluesselbund};
        lebenslauf.starten = [this](std::uint16_t port, const std::string& schluessel,
                                    std::function<void(const std::string&)> b)
            -> std::expected<McpServer, std::string> {
            gestartet_port = port;
            gestartet_schluessel = schluessel;
            bericht = std::move(b);
            // The arguments are recorded before this check, so a test can inspect them after a
            // refused start too.
            if (!startfehler.empty()) return std::unexpected(startfehler);
            return std::make_unique<Attrappenserver>(gestoppt);
        };
    }

    // Applies settings with `aktiv` and the given rights.
    void freigeben(std::vector<Recht> rechte, std::vector<std::string> automatisch = {}) {
        auto r = mcp_anwenden(lebenslauf, Konfig{true, std::move(rechte), std::move(automatisch)},
                              false);
        // A failed ASSERT ends only this helper; the calling test runs on.
        ASSERT_TRUE(r) << r.error();
    }

    std::uint64_t stempel() { return (*zustand->einstellungen.sperren())->stempel; }

    // Declared ahead of the members that hold its address, so it is destroyed after them.
    core::Laufzeit laufzeit;
    Betrieb betrieb;
    std::shared_ptr<McpZustand> zustand = std::make_shared<McpZustand>();
    std::shared_ptr<McpUmgebung> umgebung = std::make_shared<McpUmgebung>();
    std::shared_ptr<platform::SchluesselbundImSpeicher> schluesselbund =
        std::make_shared<platform::SchluesselbundImSpeicher>();
    McpLebenslauf lebenslauf;
    std::string startfehler;
    std::uint16_t gestartet_port = 0;
    std::string gestartet_schluessel;
    std::function<void(const std::string&)> bericht;
    std::shared_ptr<int> gestoppt = std::make_shared<int>(0);
};

}  // namespace kelvo::app::test
