/*
 * Queues looks under a mutex until the thread that holds the core drains them with `abarbeiten`.
 * Whether a look is held back is not stored: it follows from comparing its folder with `schritt_`,
 * so a new step frees or holds queued looks by itself. Callbacks run after the mutex is released,
 * since one that hands in another look would otherwise lock it a second time.
 */
#include "app/laufzeit/zwischenblicke.hpp"

#include <utility>

namespace kelvo::app {

void Zwischenblicke::beginnen() {
    std::lock_guard l(m_);
    laeuft_ = true;
    schritt_.reset();
}

bool Zwischenblicke::uebergeben(Blick blick, std::function<void()> erreicht) {
    return einreihen(Eintrag{std::move(blick), std::nullopt, std::move(erreicht)});
}

bool Zwischenblicke::nachholen_uebergeben(Blick blick, Ordner fuer,
                                          std::function<void()> erreicht) {
    return einreihen(Eintrag{std::move(blick), std::move(fuer), std::move(erreicht)});
}

bool Zwischenblicke::einreihen(Eintrag e) {
    std::vector<std::function<void()>> erreichte;
    {
        std::lock_guard l(m_);
        if (!laeuft_) return false;
        offen_.push_back(std::move(e));
        erreichte = erreichte_nehmen();
    }
    for (auto& r : erreichte) r();
    return true;
}

void Zwischenblicke::schritt(Ordner ordner) {
    std::vector<std::function<void()>> erreichte;
    {
        std::lock_guard l(m_);
        schritt_ = std::move(ordner);
        erreichte = erreichte_nehmen();
    }
    for (auto& e : erreichte) e();
}

bool Zwischenblicke::wartet_auf_den_schritt(const Eintrag& e) const {
    // Without the test of `schritt_`, an ordinary look between steps would compare two empty
    // optionals as equal and count as waiting.
    return schritt_ && e.nachholen == schritt_;
}

std::vector<std::function<void()>> Zwischenblicke::erreichte_nehmen() {
    std::vector<std::function<void()>> aus;
    // The entry stays queued but its callback is emptied, so `abarbeiten` does not announce the
    // look again when it runs.
    for (auto& e : offen_)
        if (e.erreicht && wartet_auf_den_schritt(e)) aus.push_back(std::exchange(e.erreicht, {}));
    return aus;
}

std::vector<Zwischenblicke::Eintrag> Zwischenblicke::nehmen(bool im_schritt) {
    std::lock_guard l(m_);
    // Outside a step no look waits for one: the step that held them is over.
    if (!im_schritt) {
        schritt_.reset();
        return std::exchange(offen_, {});
    }
    std::vector<Eintrag> aus;
    std::vector<Eintrag> bleiben;
    for (auto& e : offen_) (wartet_auf_den_schritt(e) ? bleiben : aus).push_back(std::move(e));
    offen_ = std::move(bleiben);
    return aus;
}

bool Zwischenblicke::stehen_an() {
    std::lock_guard l(m_);
    for (const auto& e : offen_)
        if (!wartet_auf_den_schritt(e)) return true;
    return false;
}

bool Zwischenblicke::haelt() {
    std::lock_guard l(m_);
    return !offen_.empty();
}

void Zwischenblicke::abarbeiten(Kern& kern, bool im_schritt) {
    // Works on a batch already taken out of the queue: a look handed in by one of these callbacks
    // waits for the next call.
    for (auto& e : nehmen(im_schritt)) {
        if (e.erreicht) e.erreicht();
        e.blick(kern, im_schritt);
    }
}

void Zwischenblicke::beenden(Kern& kern) {
    {
        // Whatever is handed in after this takes the core itself.
        std::lock_guard l(m_);
        // Cleared before the last drain: a look accepted after it would lie in the queue until
        // another pass.
        laeuft_ = false;
    }
    abarbeiten(kern);
}

}  // namespace kelvo::app
