#include "app/laufzeit/zwischenblicke.hpp"

#include <utility>

namespace kelvo::app {

void Zwischenblicke::beginnen() {
    std::lock_guard l(m_);
    laeuft_ = true;
}

bool Zwischenblicke::uebergeben(Blick blick) {
    std::lock_guard l(m_);
    if (!laeuft_) return false;
    offen_.push_back(std::move(blick));
    return true;
}

std::vector<Zwischenblicke::Blick> Zwischenblicke::nehmen() {
    std::lock_guard l(m_);
    return std::exchange(offen_, {});
}

bool Zwischenblicke::stehen_an() {
    std::lock_guard l(m_);
    return !offen_.empty();
}

void Zwischenblicke::abarbeiten(Kern& kern, bool im_schritt) {
    for (auto& blick : nehmen()) blick(kern, im_schritt);
}

void Zwischenblicke::beenden(Kern& kern) {
    {
        // Whatever is handed in after this takes the core itself.
        std::lock_guard l(m_);
        laeuft_ = false;
    }
    abarbeiten(kern);
}

}  // namespace kelvo::app
