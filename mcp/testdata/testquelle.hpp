#pragma once

// Test helper: a tool provider with a few fixed tools. "warten" answers
// only when the test releases it, from the test's thread, as a provider
// that asks the user would.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "mcp/zustand.hpp"

namespace kelvo::mcp::test {

class Testquelle final : public Werkzeugquelle {
  public:
    void auflisten(std::function<void(Liste)> fertig) override {
        if (auto f = listenfehler(); !f.empty()) return fertig(std::unexpected(f));
        fertig(std::make_shared<const nlohmann::json>(nlohmann::json::array({
            {{"name", "echo"},
             {"description", "Gibt die Argumente zurück."},
             {"inputSchema", {{"type", "object"}}}},
            {{"name", "ok"},
             {"description", "Antwortet ok."},
             {"inputSchema", {{"type", "object"}}}},
            {{"name", "fehler"},
             {"description", "Scheitert."},
             {"inputSchema", {{"type", "object"}}}},
            {{"name", "warten"},
             {"description", "Wartet auf den Test."},
             {"inputSchema", {{"type", "object"}}}},
        })));
    }
    void aufrufen(std::string name, nlohmann::json argumente, Fertig fertig,
                  std::shared_ptr<Abbruchsignal> ende) override {
        if (ende) ende->beim_abbruch([z = abgebrochen] { z->fetch_add(1); });
        if (name == "echo") return fertig(std::move(argumente));
        if (name == "ok") return fertig(nlohmann::json("ok"));
        if (name == "fehler") return fertig(std::unexpected(std::string("Das ging schief.")));
        std::lock_guard sperre(m_);
        wartend_.push_back(std::move(fertig));
        cv_.notify_all();
    }

    void listenfehler_setzen(std::string text) {
        std::lock_guard sperre(m_);
        listenfehler_ = std::move(text);
    }
    // Waits until `anzahl` calls of "warten" are held.
    bool warte_auf(std::size_t anzahl, std::chrono::seconds frist = std::chrono::seconds(20)) {
        std::unique_lock sperre(m_);
        return cv_.wait_for(sperre, frist, [&] { return wartend_.size() >= anzahl; });
    }
    // Answers every held call with `wert`.
    void freigeben(const nlohmann::json& wert) {
        std::vector<Fertig> alle;
        {
            std::lock_guard sperre(m_);
            alle.swap(wartend_);
        }
        for (auto& f : alle) f(wert);
    }

    // Calls the server gave up on.
    std::shared_ptr<std::atomic<int>> abgebrochen = std::make_shared<std::atomic<int>>(0);

  private:
    std::string listenfehler() {
        std::lock_guard sperre(m_);
        return listenfehler_;
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Fertig> wartend_;
    std::string listenfehler_;
};

}  // namespace kelvo::mcp::test
