/*
 * Builds the pieces of a long page ahead of time on side readers and hands them out in order.
 * starten lays out one slot per piece and queues workers; one worker looks for the keys at which
 * the later pieces begin, while others build the slots whose key is known. naechstes takes the
 * slots one by one, and each take lets the workers move further ahead. The slots, genommen_ and
 * the flags are shared under m_, which is released during store reads; cv_ announces changes.
 */
#include "app/mail/seitenbau.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "app/mail/mailzeile.hpp"

namespace kelvo::app {

Seitenbau::Seitenbau(std::string account, std::optional<std::string> folder, std::uint32_t offset,
                     std::uint32_t offen, std::uint32_t erwartet, std::uint32_t stueck,
                     std::array<std::int64_t, 2> hauptstand)
    : account_(std::move(account)),
      folder_(std::move(folder)),
      offset_(offset),
      stueck_(stueck),
      hauptstand_(hauptstand) {
    // With 250 rows open, 250 expected and pieces of 100, this makes slots of 100, 100 and 50;
    // with only 120 expected, two slots of 100. stueck_ must be above zero or the loop would not
    // end. The vector does not grow afterwards, which keeps references to slots valid while the
    // lock is released.
    for (std::uint32_t ab = 0; ab < std::min(offen, erwartet); ab += stueck_)
        plaetze_.emplace_back().grenze = std::min(stueck_, offen - ab);
}

std::shared_ptr<Seitenbau> Seitenbau::starten(
    store::Nebenleser& nebenleser, std::string account, std::optional<std::string> folder,
    store::Seitenschluessel nach, std::uint32_t offset, std::uint32_t offen, std::uint32_t erwartet,
    std::uint32_t stueck, std::array<std::int64_t, 2> hauptstand,
    std::shared_ptr<const std::atomic<std::size_t>> vorlauf) {
    auto bau = std::make_shared<Seitenbau>(std::move(account), std::move(folder), offset, offen,
                                           erwartet, stueck, hauptstand);
    // Set before any worker is queued, since bauen reads it without the lock.
    bau->vorlauf_ = std::move(vorlauf);
    if (bau->plaetze_.empty()) return bau;
    bau->plaetze_.front().nach = std::move(nach);
    // One reader finds where the pieces begin while the others build the first ones.
    const std::size_t helfer = std::min(nebenleser.anzahl(), bau->plaetze_.size());
    // Each job holds a shared pointer, so the object outlives a caller that drops its own while
    // workers still run.
    for (std::size_t i = 0; i < helfer; ++i)
        nebenleser.einreihen(
            [bau](store::Store* s, std::stop_token halt) { bau->arbeiten(s, halt); });
    return bau;
}

void Seitenbau::beenden() {
    std::lock_guard sperre(m_);
    ende_ = true;
    cv_.notify_all();
}

// Stops at the first slot that is unfinished or failed: if the next two are built and the third is
// still being built the result is 2, but if the very next one failed it is 0.
std::size_t Seitenbau::vorgebaut() const {
    std::lock_guard sperre(m_);
    std::size_t n = 0;
    for (std::size_t i = genommen_; i < plaetze_.size(); ++i, ++n)
        if (plaetze_[i].zustand != Zustand::fertig || !plaetze_[i].stueck) break;
    return n;
}

bool Seitenbau::offen() const {
    std::lock_guard sperre(m_);
    return !ende_ && genommen_ < plaetze_.size();
}

// The caller must hold m_. The window starts at the next piece to be taken: with genommen_ at 2
// and enough slots, only 2, 3 and 4 may be begun, which bounds the memory held by finished pieces.
std::optional<std::size_t> Seitenbau::baubar() const {
    const auto bis = std::min(plaetze_.size(), genommen_ + kVorausHoechstens);
    for (std::size_t i = genommen_; i < bis; ++i)
        if (plaetze_[i].zustand == Zustand::wartet && plaetze_[i].nach) return i;
    return std::nullopt;
}

void Seitenbau::arbeiten(store::Store* store, const std::stop_token& halt) {
    if (!store) return;
    std::unique_lock sperre(m_);
    for (;;) {
        if (ende_ || halt.stop_requested()) return;
        if (!grenzen_begonnen_ && plaetze_.size() > 1) {
            // Claimed before the lock is released, so that no second worker starts the same
            // search. The lock has to go because the search's callback takes m_ itself.
            grenzen_begonnen_ = true;
            sperre.unlock();
            grenzen_suchen(*store);
            sperre.lock();
            // Set even if the search ended early. Slots still without a key then no longer count
            // as open, so workers do not wait for them forever.
            grenzen_fertig_ = true;
            cv_.notify_all();
            continue;
        }
        if (const auto nr = baubar()) {
            plaetze_[*nr].zustand = Zustand::im_bau;
            sperre.unlock();
            bauen(*store, *nr);
            sperre.lock();
            cv_.notify_all();
            continue;
        }
        // Nothing more to begin: every piece is taken or being built, or where the others
        // begin is not going to be known.
        if (!noch_offen()) return;
        cv_.wait(sperre, halt, [&] { return ende_ || baubar() || !noch_offen(); });
    }
}

// The caller must hold m_. A waiting slot without a key counts only while the search may still
// supply one.
bool Seitenbau::noch_offen() const {
    return std::ranges::any_of(
        std::span(plaetze_).subspan(std::min(genommen_, plaetze_.size())), [&](const Platz& p) {
            return p.zustand == Zustand::wartet && (p.nach || !grenzen_fertig_);
        });
}

void Seitenbau::grenzen_suchen(store::Store& store) {
    store::Seitenschluessel nach;
    {
        std::lock_guard sperre(m_);
        nach = *plaetze_.front().nach;
    }
    // Slot 0 got its key in starten, so the keys found fill slots 1, 2 and so on. Each is
    // announced at once, so building can start while the search goes on; returning false after the
    // last slot keeps nr inside the vector.
    std::size_t nr = 1;
    (void)store::store_messages_grenzen(store, account_, folder_, nach, stueck_,
                                        plaetze_.size() - 1, [&](const store::Seitenschluessel& k) {
                                            std::lock_guard sperre(m_);
                                            plaetze_[nr++].nach = k;
                                            cv_.notify_all();
                                            return !ende_ && nr < plaetze_.size();
                                        });
}

void Seitenbau::bauen(store::Store& store, std::size_t nr) {
    store::Seitenschluessel nach;
    std::uint32_t grenze = 0;
    {
        std::lock_guard sperre(m_);
        nach = *plaetze_[nr].nach;
        grenze = plaetze_[nr].grenze;
    }
    Stueck s;
    s.json.reserve(grenze * mailzeile_bytes_etwa);
    const store::Seitenbesucher besucher =
        [&](const store::Listenansicht& zeile,
            std::string_view text) -> std::expected<void, store::StoreError> {
        s.json += ',';
        mailzeile_schreiben(s.json, zeile, text);
        return {};
    };
    // The end of this piece counted from the first row: piece 2 of size 100 with a limit of 50
    // ends at 250. Only if the read-ahead has reached that far is the whole piece treated as
    // already asked for.
    const std::size_t bis = stueck_ * nr + grenze;
    const bool vorausgelesen = vorlauf_ && vorlauf_->load(std::memory_order_acquire) >= bis;
    // The stamp 0: this connection keeps no place of the page, the page's reader does.
    auto seite = store::store_messages_page_nach(store, account_, folder_, grenze, nach,
                                                 offset_ + stueck_ * static_cast<std::uint32_t>(nr),
                                                 0, &besucher, vorausgelesen);
    std::lock_guard sperre(m_);
    auto& platz = plaetze_[nr];
    if (seite && platz.zustand == Zustand::im_bau) {
        s.anzahl = seite->anzahl;
        s.letzter = std::move(seite->letzter);
        s.stand = seite->stand;
        s.nach = std::move(nach);
        s.grenze = grenze;
        platz.stueck = std::move(s);
    }
    // Set on failure too, leaving the slot empty; otherwise naechstes would go on waiting for it.
    platz.zustand = Zustand::fertig;
}

// No value means that the pieces are used up, that this one was not begun, or that its build
// failed. It waits only for a build already under way.
std::optional<Seitenbau::Stueck> Seitenbau::naechstes() {
    std::unique_lock sperre(m_);
    if (genommen_ >= plaetze_.size()) return std::nullopt;
    auto& platz = plaetze_[genommen_++];
    // Taking a slot moves the window of baubar, so a sleeping worker may now have a piece to
    // begin.
    cv_.notify_all();
    if (platz.zustand == Zustand::wartet) {
        platz.zustand = Zustand::vergeben;
        return std::nullopt;
    }
    cv_.wait(sperre, [&] { return platz.zustand != Zustand::im_bau; });
    platz.zustand = Zustand::vergeben;
    // Moves the piece out and leaves the slot empty, so its JSON is not kept here any longer.
    return std::exchange(platz.stueck, std::nullopt);
}

}  // namespace kelvo::app
