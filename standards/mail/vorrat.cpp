#include "standards/mail/vorrat.hpp"

#include <algorithm>

namespace kelvo::mail {

namespace {

// The bytes the kept states may hold together; the sync engine works
// through an account's folders one after the other, so the latest few
// matter. The latest one is kept whatever its size (the folder cap bounds
// it): read again for each next page, a large token would cost its whole
// length a hundred changes at a time.
constexpr std::size_t gehaltene_bytes = 64u * 1024 * 1024;

std::size_t belegt(const std::string& s) { return sizeof s + s.capacity(); }

std::size_t belegt(const Zwischenstand& z) {
    std::size_t n = sizeof z + belegt(z.ordner) + belegt(z.text) + belegt(z.stand.server) +
                    z.stellen.capacity() * sizeof(std::size_t);
    n += z.stand.flags.bytes() + z.stand.saetze.bytes();
    for (const auto& w : z.stand.pending)
        n += sizeof w + (w.id.capacity() > 15 ? w.id.capacity() + 1 : 0);
    n += z.stand.vorgemerkt.size() * sizeof(Vorgemerkt);
    return n;
}

void abmelden_kurz(Sitzung s) {
    if (!s || !s->offen()) return;
    imap::Verbindung::Frist f(*s, std::chrono::seconds(1));
    imap_abmelden(*s);
}

}  // namespace

Vorrat::~Vorrat() {
    abmelden_kurz(std::move(ruhend_.s));
    abmelden_kurz(std::move(wache_.s));
}

Wache Vorrat::wache_nehmen(std::string_view ordner) {
    Wache w;
    {
        std::lock_guard lock(mutex_);
        if (!wache_.s || wache_.ordner != ordner) return {};
        w = std::exchange(wache_, Wache{});
        if (w.s->offen() && imap::Verbindung::Uhr::now() - wache_seit_ <= ruhezeit_) return w;
    }
    w.s->schliessen();
    return {};
}

void Vorrat::wache_ablegen(Wache w) {
    if (!w.s || !w.s->offen()) return;
    Sitzung alt;
    {
        std::lock_guard lock(mutex_);
        alt = std::exchange(wache_.s, nullptr);
        wache_ = std::move(w);
        wache_seit_ = imap::Verbindung::Uhr::now();
    }
    abmelden_kurz(std::move(alt));
}

Ruhend Vorrat::sitzung_nehmen() { return nehmen(false); }

Ruhend Vorrat::sitzung_ohne_auswahl_nehmen() { return nehmen(true); }

Ruhend Vorrat::nehmen(bool ohne_auswahl) {
    Ruhend r;
    {
        std::lock_guard lock(mutex_);
        if (ohne_auswahl && ruhend_.gewaehlt) return {};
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

void Vorrat::sitzung_weitergeben(Vorrat& ziel) {
    if (&ziel == this) return;
    std::scoped_lock lock(mutex_, ziel.mutex_);
    if (!ruhend_.s || ziel.ruhend_.s) return;
    ziel.ruhend_ = std::exchange(ruhend_, Ruhend{});
    ziel.ruht_seit_ = ruht_seit_;
}

std::unique_ptr<Zwischenstand> Vorrat::stand_nehmen(std::string_view ordner,
                                                    std::string_view text) {
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(staende_.begin(), staende_.end(), [&](const auto& g) {
        return g.stand->ordner == ordner && g.stand->text == text;
    });
    if (it == staende_.end()) return nullptr;
    auto z = std::move(it->stand);
    staende_bytes_ -= it->bytes;
    staende_.erase(it);
    return z;
}

void Vorrat::stand_ablegen(std::unique_ptr<Zwischenstand> z) {
    const std::size_t groesse = belegt(*z);
    std::vector<std::unique_ptr<Zwischenstand>> weg;  // freed outside the lock
    std::lock_guard lock(mutex_);
    for (auto it = staende_.begin(); it != staende_.end();) {
        if (it->stand->ordner == z->ordner) {
            staende_bytes_ -= it->bytes;
            weg.push_back(std::move(it->stand));
            it = staende_.erase(it);
        } else {
            ++it;
        }
    }
    while (!staende_.empty() && staende_bytes_ + groesse > gehaltene_bytes) {
        staende_bytes_ -= staende_.front().bytes;
        weg.push_back(std::move(staende_.front().stand));
        staende_.erase(staende_.begin());
    }
    staende_bytes_ += groesse;
    staende_.push_back(Gehalten{std::move(z), groesse});
}

std::size_t Vorrat::gehaltene_staende_bytes() {
    std::lock_guard lock(mutex_);
    return staende_bytes_;
}

}  // namespace kelvo::mail
