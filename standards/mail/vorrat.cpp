#include "standards/mail/vorrat.hpp"

#include <algorithm>

namespace kelvo::mail {

namespace {

// Folders whose last token is kept; the sync engine works through an
// account's folders one after the other.
constexpr std::size_t gehaltene_staende = 8;

void abmelden_kurz(Sitzung s) {
    if (!s || !s->offen()) return;
    imap::Verbindung::Frist f(*s, std::chrono::seconds(1));
    imap_abmelden(*s);
}

}  // namespace

Vorrat::~Vorrat() { abmelden_kurz(std::move(ruhend_.s)); }

Ruhend Vorrat::sitzung_nehmen() {
    Ruhend r;
    {
        std::lock_guard lock(mutex_);
        r = std::exchange(ruhend_, Ruhend{});
        if (!r.s || imap::Verbindung::Uhr::now() - ruht_seit_ <= ruhezeit_) return r;
    }
    // Rested too long: the server may have given up on it already.
    r.s->schliessen();
    return {};
}

void Vorrat::sitzung_ablegen(Ruhend r) {
    if (!r.s || !r.s->offen()) return;
    {
        std::lock_guard lock(mutex_);
        if (!ruhend_.s) {
            ruhend_ = std::move(r);
            ruht_seit_ = imap::Verbindung::Uhr::now();
            return;
        }
    }
    abmelden_kurz(std::move(r.s));
}

std::unique_ptr<Zwischenstand> Vorrat::stand_nehmen(std::string_view ordner, std::string_view text) {
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(staende_.begin(), staende_.end(),
                                 [&](const auto& z) { return z->ordner == ordner && z->text == text; });
    if (it == staende_.end()) return nullptr;
    auto z = std::move(*it);
    staende_.erase(it);
    return z;
}

void Vorrat::stand_ablegen(std::unique_ptr<Zwischenstand> z) {
    std::lock_guard lock(mutex_);
    std::erase_if(staende_, [&](const auto& alt) { return alt->ordner == z->ordner; });
    if (staende_.size() >= gehaltene_staende) staende_.erase(staende_.begin());
    staende_.push_back(std::move(z));
}

}  // namespace kelvo::mail
