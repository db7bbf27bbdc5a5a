#include "standards/mail/vorrat.hpp"

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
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
    if (lauscher_.joinable()) {
        lauscher_.request_stop();
        lauscher_.join();
    }
    abmelden_kurz(std::move(ruhend_.s));
    abmelden_kurz(std::move(daneben_.s));
    abmelden_kurz(std::move(wache_.s));
    abmelden_kurz(std::move(frisch_));
    abmelden_kurz(std::move(neben_.s));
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
    if (neben_.s && jetzt - neben_seit_ > ruhezeit_)
        aus.push_back(std::exchange(neben_, Nebensitzung{}).s);
    // The listing's fetches are over by then.
    if (!neben_.s && neben_aus_ == 0 && !vorgeholt_.empty() && jetzt - neben_seit_ > ruhezeit_) {
        vorgeholt_.clear();
        vorgeholt_bytes_ = 0;
    }
    return aus;
}

Nebensitzung Vorrat::neben_verleihen_unter(std::string_view ordner) {
    Nebensitzung n;
    if (!neben_.s || neben_.ordner != ordner) return n;
    n = std::exchange(neben_, Nebensitzung{});
    neben_aus_ = ++leihen_;
    neben_aus_ordner_ = std::string(ordner);
    n.leihe = Leihe(this, neben_aus_);
    return n;
}

Nebensitzung Vorrat::neben_nehmen(std::string_view ordner, std::chrono::milliseconds warten) {
    Nebensitzung n;
    std::vector<Sitzung> abgelaufen;
    {
        std::unique_lock lock(mutex_);
        const auto aus = [&] { return neben_aus_ != 0 && neben_aus_ordner_ == ordner; };
        zurueck_.wait_for(lock, warten, [&] { return !aus(); });
        if (aus()) {
            n.unterwegs = true;
            return n;
        }
        abgelaufen = ruhende_abgelaufen();
        n = neben_verleihen_unter(ordner);
    }
    for (auto& a : abgelaufen) abmelden_kurz(std::move(a));
    return n;
}

namespace {

// Whether an answer told of something beside new mail (an expunge, a flag's change unasked).
bool anderes_gehoert(const imap::Ausfuehrung& a) {
    for (const auto& u : a.ungetaggt) {
        const auto* m = std::get_if<imap::Zahlmeldung>(&u);
        if (!std::holds_alternative<imap::FetchDaten>(u) &&
            (m == nullptr || (m->art != "EXISTS" && m->art != "RECENT")))
            return true;
    }
    return false;
}

std::string uids_als_menge(const std::vector<std::uint32_t>& uids) {
    std::string aus;
    for (const auto uid : uids) {
        if (!aus.empty()) aus += ',';
        aus += std::to_string(uid);
    }
    return aus;
}

}  // namespace

std::vector<Vorgeholt> Vorrat::vorholen(Nebensitzung& n, bool frisch) {
    std::vector<Vorgeholt> aus;
    std::uint64_t frei = 0;
    {
        std::lock_guard lock(mutex_);
        frei =
            vorgeholt_bytes_ < vorgeholt_hoechstens ? vorgeholt_hoechstens - vorgeholt_bytes_ : 0;
    }
    // A delivery heard during these requests (their answers' EXISTS) is fetched in the same round.
    for (int runde = 0; runde < 3 && !n.anderes && n.s->offen(); ++runde) {
        // A session just signed in has heard nothing yet, but mail may have come since the one
        // before it last fetched: it asks once.
        if (!frisch && n.vorgeholt_ankuendigungen == n.s->ankuendigungen() && n.vorgeholt_bis != 0)
            break;
        frisch = false;
        n.vorgeholt_ankuendigungen = n.s->ankuendigungen();
        const std::uint32_t ab = std::max(n.ab, n.vorgeholt_bis);
        if (ab == std::numeric_limits<std::uint32_t>::max()) break;
        imap::Verbindung::Frist f(*n.s, ruhezeit_);
        auto groessen = n.s->ausfuehren(
            imap::Befehl("UID FETCH").roh(std::to_string(ab + 1) + ":*").roh("(UID RFC822.SIZE)"));
        if (!groessen) {
            n.s->schliessen();
            break;
        }
        n.anderes = n.anderes || anderes_gehoert(*groessen);
        std::vector<std::pair<std::uint32_t, std::uint64_t>> neue;
        for (const auto& u : groessen->ungetaggt)
            if (const auto* d = std::get_if<imap::FetchDaten>(&u); d && d->uid && *d->uid > ab)
                neue.emplace_back(*d->uid, d->groesse.value_or(vorgeholt_je_nachricht + 1));
        std::ranges::sort(neue);
        std::vector<std::uint32_t> holen;
        std::uint32_t bis = std::max(ab, n.vorgeholt_bis);
        for (const auto& [uid, groesse] : neue) {
            // One too large goes the fetch's own way (its limit, its error); past the budget
            // the rest wait for a later round.
            if (groesse <= vorgeholt_je_nachricht) {
                if (groesse > frei) break;
                frei -= groesse;
                holen.push_back(uid);
            }
            bis = uid;
        }
        if (!holen.empty()) {
            auto koerper = n.s->ausfuehren(imap::Befehl("UID FETCH")
                                               .roh(uids_als_menge(holen))
                                               .roh("(UID FLAGS INTERNALDATE BODY.PEEK[])"));
            if (!koerper) {
                n.s->schliessen();
                break;
            }
            n.anderes = n.anderes || anderes_gehoert(*koerper);
            for (auto& u : koerper->ungetaggt)
                if (auto* d = std::get_if<imap::FetchDaten>(&u);
                    d && d->uid && d->body && std::ranges::binary_search(holen, *d->uid))
                    aus.push_back(std::move(*d));
        }
        n.vorgeholt_bis = std::max<std::uint32_t>(bis, 1);
    }
    return aus;
}

void Vorrat::grenze_setzen_unter(const Nebensitzung& n) {
    if (n.ordner == neben_grenze_ordner_ && n.validity == neben_grenze_validity_ &&
        n.ab == neben_grenze_ab_)
        return;
    vorgeholt_.clear();
    vorgeholt_bytes_ = 0;
    neben_anderes_ = false;
    neben_grenze_ordner_ = n.ordner;
    neben_grenze_validity_ = n.validity;
    neben_grenze_ab_ = n.ab;
}

void Vorrat::vorgeholt_ablegen_unter(const Nebensitzung& n, std::vector<Vorgeholt> geholt) {
    if (n.ordner != neben_grenze_ordner_ || n.validity != neben_grenze_validity_) return;
    for (auto& d : geholt) {
        const auto uid = *d.uid;
        const auto bytes = d.body->size();
        if (vorgeholt_.try_emplace(uid, std::move(d)).second) vorgeholt_bytes_ += bytes;
    }
}

void Vorrat::neben_vorholen(Nebensitzung& n) {
    {
        std::lock_guard lock(mutex_);
        grenze_setzen_unter(n);
    }
    auto geholt = vorholen(n, true);
    std::lock_guard lock(mutex_);
    vorgeholt_ablegen_unter(n, std::move(geholt));
}

void Vorrat::lauschen(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        neben_wecker_.wait_for(lock, stop, neben_takt, [] { return false; });
        if (stop.stop_requested()) return;
        if (!neben_.s) continue;
        if (!neben_.s->offen()) {
            ++neben_runden_;
            continue;
        }
        const std::string ordner = neben_.ordner;
        Nebensitzung n = neben_verleihen_unter(ordner);
        lock.unlock();
        std::vector<Vorgeholt> geholt;
        {
            imap::Verbindung::Frist f(*n.s, ruhezeit_);
            auto noop = n.s->ausfuehren(imap::Befehl("NOOP"));
            if (!noop) {
                n.s->schliessen();  // the listing's next page signs in another
            } else {
                n.anderes = n.anderes || anderes_gehoert(*noop);
            }
        }
        // What it heard is fetched now, on this session, which has just synced with it.
        if (n.s->offen()) geholt = vorholen(n, false);
        lock.lock();
        vorgeholt_ablegen_unter(n, std::move(geholt));
        if (n.ordner == neben_grenze_ordner_) neben_anderes_ = n.anderes;
        ++neben_runden_;
        // Back unless a call stored another meanwhile (that one is the newer).
        if (neben_aus_ == n.leihe.nr_) neben_aus_ = 0;
        n.leihe.vorrat_ = nullptr;
        const bool beendet = neben_beendet_ == n.leihe.nr_;
        if (beendet) neben_beendet_ = 0;
        if (!neben_.s && !beendet) {
            neben_ = std::move(n);
        } else {
            lock.unlock();
            abmelden_kurz(std::move(n.s));
            lock.lock();
        }
        zurueck_.notify_all();
    }
}

void Vorrat::neben_beenden(std::string_view ordner) {
    Sitzung weg;
    {
        std::lock_guard lock(mutex_);
        if (neben_.s && neben_.ordner == ordner) weg = std::exchange(neben_, Nebensitzung{}).s;
        if (neben_aus_ != 0 && neben_aus_ordner_ == ordner) neben_beendet_ = neben_aus_;
    }
    abmelden_kurz(std::move(weg));
}

std::vector<Vorgeholt> Vorrat::vorgeholt_nehmen(std::string_view ordner, std::uint32_t validity,
                                                const std::vector<std::uint32_t>& uids) {
    std::vector<Vorgeholt> aus;
    std::lock_guard lock(mutex_);
    if (vorgeholt_.empty() || ordner != neben_grenze_ordner_ || validity != neben_grenze_validity_)
        return aus;
    for (const auto uid : uids) {
        auto knoten = vorgeholt_.extract(uid);
        if (knoten.empty()) continue;
        vorgeholt_bytes_ -= knoten.mapped().body->size();
        aus.push_back(std::move(knoten.mapped()));
    }
    return aus;
}

std::vector<Vorgeholt> Vorrat::vorgeholt_sehen(std::string_view ordner, std::uint32_t validity,
                                               std::uint32_t ueber) {
    std::vector<Vorgeholt> aus;
    std::lock_guard lock(mutex_);
    if (ordner != neben_grenze_ordner_ || validity != neben_grenze_validity_) return aus;
    for (const auto& [uid, d] : vorgeholt_) {
        if (uid <= ueber) continue;
        Vorgeholt ohne;
        ohne.uid = d.uid;
        ohne.flags = d.flags;
        ohne.internaldate = d.internaldate;
        aus.push_back(std::move(ohne));
    }
    std::ranges::sort(aus, {}, [](const Vorgeholt& d) { return *d.uid; });
    return aus;
}

bool Vorrat::neben_anderes(std::string_view ordner) {
    std::lock_guard lock(mutex_);
    return neben_anderes_ && ordner == neben_grenze_ordner_;
}

std::optional<std::uint32_t> Vorrat::neben_grenze(std::string_view ordner, std::uint32_t validity) {
    std::lock_guard lock(mutex_);
    const bool da =
        (neben_.s && neben_.ordner == ordner) || (neben_aus_ != 0 && neben_aus_ordner_ == ordner);
    if (!da || ordner != neben_grenze_ordner_ || validity != neben_grenze_validity_)
        return std::nullopt;
    return neben_grenze_ab_;
}

std::optional<std::uint64_t> Vorrat::neben_runden() {
    std::lock_guard lock(mutex_);
    if (!neben_.s && neben_aus_ == 0) return std::nullopt;
    return neben_runden_;
}

void Vorrat::neben_ablegen(Nebensitzung n) {
    if (!n.s || !n.s->offen()) return;
    Sitzung alt;
    {
        std::lock_guard lock(mutex_);
        bool beendet = false;  // its listing ended while it was out
        if (n.leihe.vorrat_ == this) {
            if (neben_aus_ == n.leihe.nr_) neben_aus_ = 0;
            beendet = neben_beendet_ == n.leihe.nr_;
            if (beendet) neben_beendet_ = 0;
            n.leihe.vorrat_ = nullptr;
        }
        if (beendet) {
            alt = std::move(n.s);
        } else {
            alt = std::exchange(neben_.s, nullptr);
            grenze_setzen_unter(n);
            neben_ = std::move(n);
            neben_seit_ = imap::Verbindung::Uhr::now();
            if (!lauscher_.joinable())
                lauscher_ = std::jthread([this](const std::stop_token& stop) { lauschen(stop); });
        }
    }
    zurueck_.notify_all();
    abmelden_kurz(std::move(alt));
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
        if (neben_aus_ == nr) neben_aus_ = 0;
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
