/*
 * Delivers each cancel callback once, empties the session table and writes the server's JSON text,
 * changing shared state under a mutex but running the callbacks after its release.
 */
#include "mcp/zustand.hpp"

namespace kelvo::mcp {

void Abbruchsignal::beim_abbruch(std::function<void()> f) {
    bool schon = false;
    {
        std::lock_guard sperre(m_);
        schon = gesendet_;
        if (!schon) bei_abbruch_.push_back(std::move(f));
    }
    // Run without the lock, so `f` may call back into this signal without a deadlock.
    if (schon) f();
}

void Abbruchsignal::senden() {
    std::vector<std::function<void()>> alle;
    {
        std::lock_guard sperre(m_);
        if (gesendet_) return;
        gesendet_ = true;
        alle.swap(bei_abbruch_);
    }
    for (auto& f : alle) f();
}

std::string id_schluessel(const nlohmann::json& id) {
    return id.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void sitzungen_beenden(McpServerState& zustand) {
    std::map<std::string, McpSitzung> weg;
    {
        std::lock_guard sperre(zustand.sitzungen_sperre);
        weg.swap(zustand.sitzungen);
    }
    // Released outside the lock: a cancelled call's answer takes the lock
    // again on its way out.
}

std::string mcp_json_text(const nlohmann::json& wert) {
    return wert.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::shared_ptr<const std::string> McpServerState::katalogtext(
    const std::shared_ptr<const nlohmann::json>& katalog) {
    std::lock_guard sperre(katalog_sperre_);
    if (katalog != katalog_ || !katalogtext_) {
        katalogtext_ = std::make_shared<const std::string>(mcp_json_text(*katalog));
        // Keeping the pointer holds the old catalogue alive, so a new one cannot reuse its address
        // and be taken for it in the comparison above.
        katalog_ = katalog;
    }
    return katalogtext_;
}

}  // namespace kelvo::mcp
