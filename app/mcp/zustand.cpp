/*
 * Carries a yes or no from a sender to a waiting receiver at most once, and turns a sender that is
 * dropped or overwritten unanswered into a no.
 */
#include "app/mcp/zustand.hpp"

namespace kelvo::app {

bool Antwortkanal::senden(bool ja) {
    Empfaenger e;
    {
        std::lock_guard sperre(m_);
        e = std::move(empfaenger_);
        // A moved-from std::function has an unspecified state, so it is cleared explicitly.
        empfaenger_ = nullptr;
    }
    if (!e) return false;
    // Called after the lock is released, so the receiver may use this channel again.
    e(ja);
    return true;
}

void Antwortkanal::empfaenger_weg() {
    std::lock_guard sperre(m_);
    empfaenger_ = nullptr;
}

Antwortsender& Antwortsender::operator=(Antwortsender&& o) noexcept {
    if (this != &o) {
        if (kanal_) kanal_->senden(false);
        kanal_ = std::move(o.kanal_);
    }
    return *this;
}

Antwortsender::~Antwortsender() {
    if (kanal_) kanal_->senden(false);
}

bool Antwortsender::senden(bool ja) {
    // Giving up kanal_ makes a second call return false and leaves the destructor nothing to
    // refuse.
    auto k = std::move(kanal_);
    return k && k->senden(ja);
}

}  // namespace kelvo::app
