#include "app/laufzeit/chatmelder.hpp"

#include <utility>
#include <vector>

namespace kelvo::app {

std::uint64_t Chatmelder::abonnieren(Empfaenger e) {
    std::lock_guard sperre(m_);
    const auto abo = naechstes_++;
    empfaenger_.emplace(abo, std::move(e));
    return abo;
}

void Chatmelder::abbestellen(std::uint64_t abo) {
    std::lock_guard sperre(m_);
    empfaenger_.erase(abo);
}

void Chatmelder::melden(std::int64_t gespraech) {
    std::vector<std::pair<std::uint64_t, Empfaenger>> alle;
    {
        std::lock_guard sperre(m_);
        alle.assign(empfaenger_.begin(), empfaenger_.end());
    }
    for (auto& [abo, e] : alle)
        if (!e(gespraech)) abbestellen(abo);
}

std::size_t Chatmelder::zahl() {
    std::lock_guard sperre(m_);
    return empfaenger_.size();
}

}  // namespace kelvo::app
