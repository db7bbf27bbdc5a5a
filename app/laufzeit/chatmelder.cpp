/*
 * Passes a conversation's number to the subscribed callbacks and lets a thread sleep until its own
 * number comes by. `Meldungswarten` is one such subscriber, with a flag and a condition variable
 * behind its callback.
 */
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
    // Copied so that callbacks run unlocked and may unsubscribe; one removed meanwhile can still
    // get this call.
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

Meldungswarten::Meldungswarten(Chatmelder& melder, std::int64_t gespraech) : melder_(melder) {
    // Captures the shared state, not `this`: a copied callback may still run after the destructor
    // has unsubscribed.
    abo_ = melder_.abonnieren([stand = stand_, gespraech](std::int64_t g) {
        if (g == gespraech) {
            std::lock_guard sperre(stand->m);
            stand->gemeldet = true;
            stand->cv.notify_all();
        }
        return true;
    });
}

Meldungswarten::~Meldungswarten() { melder_.abbestellen(abo_); }

bool Meldungswarten::warten(std::chrono::milliseconds hoechstens) {
    std::unique_lock sperre(stand_->m);
    // The flag is never reset, so an earlier notice ends the wait at once.
    return stand_->cv.wait_for(sperre, hoechstens, [this] { return stand_->gemeldet; });
}

}  // namespace kelvo::app
