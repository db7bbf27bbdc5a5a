#include "standards/mail/vorrat.hpp"

#include <algorithm>
#include <functional>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "standards/mail/imap/befehl.hpp"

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
    for (const auto& a : z.ausgaben)
        n += sizeof a + a.wartend.capacity() * sizeof(Wartend) +
             a.vorgemerkt.capacity() * sizeof(Vorgemerkt) +
             a.vorangestellt.capacity() * sizeof(std::uint32_t);
    return n;
}

// Takes the waiting changes of the UIDs in `uids` out of `stand`'s lists.
std::vector<std::uint32_t> wartende_herausnehmen(Stand& stand, std::string_view ordner,
                                                 const std::unordered_set<std::uint32_t>& uids) {
    std::vector<std::uint32_t> aus;
    std::erase_if(stand.vorgemerkt, [&](const Vorgemerkt& v) {
        if (v.art != Vorgemerkt::Art::neu || !uids.contains(v.uid)) return false;
        aus.push_back(v.uid);
        return true;
    });
    if (!stand.pending.empty()) {
        std::unordered_map<std::string, std::uint32_t> ids;
        for (const auto uid : uids)
            ids.emplace(mailkennung_als_text(mailkennung_bauen(std::string(ordner), stand.validity,
                                                               uid, stand.server)),
                        uid);
        std::erase_if(stand.pending, [&](const Wartend& w) {
            if (w.entfernt || w.flags) return false;
            const auto it = ids.find(w.id);
            if (it == ids.end()) return false;
            aus.push_back(it->second);
            return true;
        });
    }
    std::ranges::sort(aus);
    return aus;
}

}  // namespace

Zwischenstand::Kennung kennung_von(std::string_view text) {
    return {text.size(), std::hash<std::string_view>{}(text)};
}

void zum_ausgeben_schreiben(Zwischenstand& z, std::string_view gefragt) {
    z.text = stand_als_text(z.stand, &z.stellen);
    z.gefragt = kennung_von(gefragt);
}

std::unique_ptr<Zwischenstand> wartend_gelesen(std::string_view ordner, std::uint32_t validity,
                                               std::string_view server, std::string_view text) {
    auto gelesen = stand_lesen(text);
    if (!gelesen || !gelesen->hat_wartende() || gelesen->validity != validity ||
        gelesen->server != server)
        return nullptr;
    auto z = std::make_unique<Zwischenstand>();
    z->ordner = std::string(ordner);
    z->stand = std::move(*gelesen);
    zum_ausgeben_schreiben(*z, text);
    return z;
}

void ausgabe_merken(Zwischenstand& z, std::size_t n) {
    // A page asked with a token of no kept state's: none before it can be gone back to.
    if (!z.gefragt) {
        z.ausgaben.clear();
        z.vorangestellt.clear();
        return;
    }
    Zwischenstand::Ausgabe a{*z.gefragt, {}, {}, std::exchange(z.vorangestellt, {})};
    auto& stand = z.stand;
    if (!stand.pending.empty()) {
        n = std::min(n, stand.pending.size());
        a.wartend.assign(stand.pending.begin(),
                         stand.pending.begin() + static_cast<std::ptrdiff_t>(n));
    } else {
        n = std::min(n, stand.vorgemerkt.size());
        a.vorgemerkt.assign(stand.vorgemerkt.begin(),
                            stand.vorgemerkt.begin() + static_cast<std::ptrdiff_t>(n));
    }
    z.gefragt.reset();
    z.ausgaben.push_back(std::move(a));
    if (z.ausgaben.size() > ausgaben_gehalten) z.ausgaben.pop_front();
}

bool zuruecklegen(Zwischenstand& z, std::string_view text) {
    const auto k = kennung_von(text);
    const auto gefunden = std::find_if(z.ausgaben.rbegin(), z.ausgaben.rend(),
                                       [&](const auto& a) { return a.gefragt == k; });
    if (gefunden == z.ausgaben.rend()) return false;
    const auto ab = std::prev(gefunden.base());
    auto& stand = z.stand;
    std::unordered_set<std::uint32_t> neu;
    // The newest page first, each back ahead of what waits.
    for (auto e = z.ausgaben.end(); e != ab;) {
        --e;
        stand.pending.insert(stand.pending.begin(), std::make_move_iterator(e->wartend.begin()),
                             std::make_move_iterator(e->wartend.end()));
        stand.vorgemerkt.insert(stand.vorgemerkt.begin(), e->vorgemerkt.begin(),
                                e->vorgemerkt.end());
        neu.insert(e->vorangestellt.begin(), e->vorangestellt.end());
    }
    z.ausgaben.erase(ab, z.ausgaben.end());
    z.vorangestellt.clear();
    // The mail that came since goes out first again, alone, as when it was put ahead.
    if (!neu.empty()) {
        const auto uids = wartende_herausnehmen(stand, z.ordner, neu);
        z.vorangestellt = uids;
        if (stand.pending.empty()) {
            std::deque<Vorgemerkt> vorne;
            for (const auto uid : uids) vorne.push_back({uid, Vorgemerkt::Art::neu});
            stand.vorgemerkt.insert(stand.vorgemerkt.begin(), vorne.begin(), vorne.end());
        } else {
            std::vector<Wartend> vorne;
            for (const auto uid : uids)
                vorne.emplace_back(mailkennung_als_text(mailkennung_bauen(z.ordner, stand.validity,
                                                                          uid, stand.server)),
                                   false);
            stand.pending.insert(stand.pending.begin(), std::make_move_iterator(vorne.begin()),
                                 std::make_move_iterator(vorne.end()));
        }
    }
    z.text = stand_als_text(stand, &z.stellen);
    z.gefragt = k;
    return true;
}

namespace {

// Whether a session that rested past its rest time still serves: a NOOP under a short limit
// tells (the server may have given up on it); what it announces the session has heard, as with
// any command's answer.
bool antwortet_noch(imap::Verbindung& s, std::chrono::milliseconds frist) {
    if (!s.offen()) return false;
    imap::Verbindung::Frist f(s, frist);
    return static_cast<bool>(s.ausfuehren(imap::Befehl("NOOP")));
}

void abmelden_kurz(Sitzung s) {
    if (!s || !s->offen()) return;
    imap::Verbindung::Frist f(*s, std::chrono::seconds(1));
    imap_abmelden(*s);
}

}  // namespace

Vorrat::~Vorrat() {
    abmelden_kurz(std::move(ruhend_.s));
    abmelden_kurz(std::move(daneben_.s));
    abmelden_kurz(std::move(wache_.s));
    abmelden_kurz(std::move(frisch_));
}

std::vector<Sitzung> Vorrat::ruhende_abgelaufen() {
    std::vector<Sitzung> aus;
    const auto jetzt = imap::Verbindung::Uhr::now();
    if (ruhend_.s && jetzt - ruht_seit_ > nachgefragt_)
        aus.push_back(std::exchange(ruhend_, Ruhend{}).s);
    if (daneben_.s && jetzt - daneben_seit_ > nachgefragt_)
        aus.push_back(std::exchange(daneben_, Ruhend{}).s);
    if (frisch_ && jetzt - frisch_seit_ > nachgefragt_)
        aus.push_back(std::exchange(frisch_, nullptr));
    return aus;
}

Sitzung Vorrat::frische_nehmen() {
    Sitzung s;
    bool zu_lange = false;
    {
        std::lock_guard lock(mutex_);
        const auto geruht = imap::Verbindung::Uhr::now() - frisch_seit_;
        s = std::exchange(frisch_, nullptr);
        if (!s || geruht <= ruhezeit_) return s;
        zu_lange = geruht > nachgefragt_;
    }
    // Rested longer: asked as one at rest is. After a NOOP alone its process has still looked at
    // no mailbox. Signing in anew put the sign-in (up to two seconds under load) on the path of
    // every pass more than the rest time after the last.
    if (!zu_lange && antwortet_noch(*s, nachfrage_)) return s;
    s->schliessen();
    return nullptr;
}

void Vorrat::frische_ablegen(Sitzung s) {
    if (!s || !s->offen()) return;
    Sitzung alt;
    {
        std::lock_guard lock(mutex_);
        alt = std::exchange(frisch_, std::move(s));
        frisch_seit_ = imap::Verbindung::Uhr::now();
    }
    abmelden_kurz(std::move(alt));
}

bool Vorrat::hat_frische() {
    std::lock_guard lock(mutex_);
    return frisch_ && imap::Verbindung::Uhr::now() - frisch_seit_ <= nachgefragt_;
}

Wache Vorrat::wache_nehmen(std::string_view ordner) {
    Wache w;
    std::vector<Sitzung> abgelaufen;
    imap::Verbindung::Uhr::time_point seit{};
    {
        std::lock_guard lock(mutex_);
        abgelaufen = ruhende_abgelaufen();
        if (wache_.s && wache_.ordner == ordner) {
            w = std::exchange(wache_, Wache{});
            seit = wache_seit_;
        }
    }
    for (auto& a : abgelaufen) abmelden_kurz(std::move(a));
    if (!w.s) return {};
    if (w.s->offen() && imap::Verbindung::Uhr::now() - seit <= ruhezeit_) return w;
    w.s->schliessen();
    return {};
}

void Vorrat::wache_ablegen(Wache w) {
    if (!w.s || !w.s->offen()) return;
    Sitzung alt;
    std::vector<Sitzung> abgelaufen;
    {
        std::lock_guard lock(mutex_);
        alt = std::exchange(wache_.s, nullptr);
        wache_ = std::move(w);
        wache_seit_ = imap::Verbindung::Uhr::now();
        abgelaufen = ruhende_abgelaufen();
    }
    abmelden_kurz(std::move(alt));
    for (auto& a : abgelaufen) abmelden_kurz(std::move(a));
}

Ruhend Vorrat::sitzung_nehmen(std::string_view fuer) { return nehmen(false, fuer); }

Ruhend Vorrat::sitzung_ohne_auswahl_nehmen() { return nehmen(true, {}); }

Leihe& Leihe::operator=(Leihe&& o) noexcept {
    if (this != &o) {
        enden();
        vorrat_ = std::exchange(o.vorrat_, nullptr);
        nr_ = o.nr_;
    }
    return *this;
}

void Leihe::enden() {
    if (vorrat_) std::exchange(vorrat_, nullptr)->leihe_enden(nr_);
}

void Vorrat::leihe_enden(std::uint64_t nr) {
    {
        std::lock_guard lock(mutex_);
        std::erase_if(verliehen_, [&](const auto& v) { return v.first == nr; });
    }
    zurueck_.notify_all();
}

void Vorrat::verleihen_unter(Ruhend& r) {
    if (!r.gewaehlt) return;
    verliehen_.emplace_back(++leihen_, r.gewaehlt->first);
    r.leihe = Leihe(this, leihen_);
}

void Vorrat::zurueck_unter(Leihe& l) {
    if (l.vorrat_ != this) return;
    std::erase_if(verliehen_, [&](const auto& v) { return v.first == l.nr_; });
    l.vorrat_ = nullptr;
}

void Vorrat::auswahl_abwarten_unter(std::unique_lock<std::mutex>& lock, std::string_view fuer) {
    const auto hat = [&](const Ruhend& r) {
        return r.s && r.gewaehlt && r.gewaehlt->first == fuer;
    };
    const auto warten = [&] {
        return !ruhend_.s && !hat(daneben_) &&
               std::ranges::any_of(verliehen_, [&](const auto& v) { return v.second == fuer; });
    };
    if (!warten()) return;
    ++wartende_;
    zurueck_.wait_for(lock, auswahl_abwarten, [&] { return !warten(); });
    --wartende_;
}

std::size_t Vorrat::wartende_auf_auswahl() {
    std::lock_guard lock(mutex_);
    return wartende_;
}

Ruhend Vorrat::nehmen(bool ohne_auswahl, std::string_view fuer) {
    // One at rest that failed its NOOP leaves the one beside it to be tried: the server that
    // dropped it kept the other (a listing's, signed in later), and a sign-in is spared.
    for (int versuch = 0; versuch < 2; ++versuch) {
        Ruhend r;
        bool zu_lange = false;
        {
            std::unique_lock lock(mutex_);
            if (ohne_auswahl && ruhend_.gewaehlt) return {};
            if (!ohne_auswahl && !fuer.empty()) auswahl_abwarten_unter(lock, fuer);
            // The one beside it only while the one at rest is taken.
            const bool daneben = !ruhend_.s && daneben_.s && !ohne_auswahl;
            const auto seit = daneben ? daneben_seit_ : ruht_seit_;
            r = std::exchange(daneben ? daneben_ : ruhend_, Ruhend{});
            if (!r.s) return r;
            const auto geruht = imap::Verbindung::Uhr::now() - seit;
            zu_lange = geruht > nachgefragt_;
            if (!zu_lange) verleihen_unter(r);
            if (geruht <= ruhezeit_) return r;
        }
        if (!zu_lange && antwortet_noch(*r.s, nachfrage_)) return r;
        r.s->schliessen();
    }
    return {};
}

void Vorrat::sitzung_ablegen(Ruhend r) {
    if (!r.s || !r.s->offen()) return;
    bool abgelegt = false;
    {
        std::lock_guard lock(mutex_);
        zurueck_unter(r.leihe);
        if (!ruhend_.s) {
            ruhend_ = std::move(r);
            ruht_seit_ = imap::Verbindung::Uhr::now();
            abgelegt = true;
        } else if (!daneben_.s) {
            daneben_ = std::move(r);
            daneben_seit_ = imap::Verbindung::Uhr::now();
            abgelegt = true;
        }
    }
    zurueck_.notify_all();
    if (!abgelegt) abmelden_kurz(std::move(r.s));
}

void Vorrat::sitzung_ersetzen(Ruhend r) {
    if (!r.s || !r.s->offen()) return;
    Ruhend alt;
    Ruhend daneben;
    {
        std::lock_guard lock(mutex_);
        zurueck_unter(r.leihe);
        alt = std::exchange(ruhend_, std::move(r));
        ruht_seit_ = imap::Verbindung::Uhr::now();
        daneben = std::exchange(daneben_, Ruhend{});
    }
    zurueck_.notify_all();
    abmelden_kurz(std::move(alt.s));
    abmelden_kurz(std::move(daneben.s));
}

void Vorrat::sitzung_ersetzen(Ruhend r, const Listenstaende& liste) {
    if (!r.s || !r.s->offen()) return;
    Ruhend daneben;
    bool behalten = false;
    {
        std::lock_guard lock(mutex_);
        const auto jetzt = imap::Verbindung::Uhr::now();
        const auto e =
            ruhend_.s && ruhend_.gewaehlt ? liste.find(ruhend_.gewaehlt->first) : liste.end();
        if (e != liste.end() && ruhend_.s->offen() && jetzt - ruht_seit_ <= nachgefragt_ &&
            e->second.uidvalidity == ruhend_.gewaehlt->second &&
            e->second.highestmodseq.value_or(0) != 0 && e->second.messages) {
            ruhend_.liste =
                Listenstand{e->first, ruhend_.gewaehlt->second, *e->second.highestmodseq,
                            *e->second.messages, ruhend_.s->ankuendigungen()};
            zurueck_unter(r.leihe);
            daneben = std::exchange(daneben_, std::move(r));
            daneben_seit_ = jetzt;
            behalten = true;
        }
    }
    if (!behalten) return sitzung_ersetzen(std::move(r));
    zurueck_.notify_all();
    abmelden_kurz(std::move(daneben.s));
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
    const auto k = kennung_von(text);
    std::unique_ptr<Zwischenstand> z;
    {
        std::lock_guard lock(mutex_);
        // The state that returned this token is taken out.
        const auto genau = std::find_if(staende_.rbegin(), staende_.rend(), [&](const auto& g) {
            return g.stand->ordner == ordner && g.stand->text == text;
        });
        if (genau != staende_.rend()) {
            z = std::move(genau->stand);
            staende_bytes_ -= genau->bytes;
            staende_.erase(std::next(genau).base());
            z->gefragt = k;
            return z;
        }
        // One that handed out pages since stays for the call that goes on from its own latest
        // token (a pass reading ahead while a look handed to it asks with the store's): a copy
        // goes back. Taken out, the pass's next page found no state and selected the folder
        // and read its token anew, once for every look.
        const auto voraus = std::find_if(staende_.rbegin(), staende_.rend(), [&](const auto& g) {
            return g.stand->ordner == ordner &&
                   std::ranges::any_of(g.stand->ausgaben,
                                       [&](const auto& a) { return a.gefragt == k; });
        });
        if (voraus == staende_.rend()) return nullptr;
        z = std::make_unique<Zwischenstand>(*voraus->stand);
    }
    // Written afresh outside the lock: the other folders' calls need not wait for it.
    if (!zuruecklegen(*z, text)) return nullptr;
    z->gefragt = k;
    return z;
}

void Vorrat::stand_ablegen(std::unique_ptr<Zwischenstand> z) {
    const std::size_t groesse = belegt(*z);
    std::vector<std::unique_ptr<Zwischenstand>> weg;  // freed outside the lock
    std::lock_guard lock(mutex_);
    // Two a folder: this one and the one kept last beside it (the pass's ahead of a look's, or
    // the other way round); one of the same token gives way to this one.
    bool daneben = false;
    for (auto it = staende_.end(); it != staende_.begin();) {
        --it;
        if (it->stand->ordner != z->ordner) continue;
        if (!daneben && it->stand->text != z->text) {
            daneben = true;
            continue;
        }
        staende_bytes_ -= it->bytes;
        weg.push_back(std::move(it->stand));
        it = staende_.erase(it);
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
