// The change watch: one IMAP session on the watched folder, IDLE until the
// server reports something (or a fixed pause without IDLE), one signal, end;
// the session stays signed in for the next watch of the folder, and serves
// the watcher's look at it meanwhile (`ImapAdapter::sync_folder`).
#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "standards/mail/betrieb.hpp"

namespace kelvo::mail {

namespace {

// Sleeps until `bis` or a stop request.
void warten_bis(Uhr::time_point bis, std::stop_token stop) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_until(lock, stop, bis, [] { return false; });
}

class ImapAenderungsstrom final : public core::ChangeSignal {
  public:
    ImapAenderungsstrom(Wache wache, Grenzen grenzen, Uhr::time_point beginn,
                        std::shared_ptr<Vorrat> vorrat)
        : wache_(std::move(wache)),
          grenzen_(grenzen),
          beginn_(beginn),
          vorrat_(std::move(vorrat)) {}

    core::BackendResult<std::optional<core::ChangeHint>> next(std::stop_token stop) override {
        if (geliefert_ || stop.stop_requested()) {
            wache_.s.reset();
            geliefert_ = true;
            return std::optional<core::ChangeHint>{};
        }
        geliefert_ = true;
        const std::string ordner = wache_.ordner;
        imap::Verbindung& v = *wache_.s;
        // A stop request, or dropping the stream, closes the socket at once.
        v.stop_beachten(stop);
        const auto frueheste = beginn_ + grenzen_.signal_fruehestens;
        if (!wache_.idle) {
            {
                imap::Verbindung::Frist f(v, grenzen_.imap);
                imap_abmelden(v);
            }
            wache_.s.reset();
            warten_bis(Uhr::now() + grenzen_.pause_ohne_idle, stop);
            if (stop.stop_requested()) return std::optional<core::ChangeHint>{};
            return std::optional<core::ChangeHint>(core::ChangeHint{ordner});
        }
        imap::Ergebnis<bool> start = [&] {
            imap::Verbindung::Frist f(v, grenzen_.imap);
            return v.idle_starten();
        }();
        if (!start) {
            wache_.s.reset();
            // Failing again and again must not turn a watcher into a login loop.
            warten_bis(frueheste, stop);
            if (stop.stop_requested()) return std::optional<core::ChangeHint>{};
            return std::optional<core::ChangeHint>(core::ChangeHint{std::nullopt});
        }
        imap::IdleEnde ende = *start || wache_.gemeldet
                                  ? imap::IdleEnde::NeueDaten
                                  : v.idle_warten(grenzen_.idle_ruhe, grenzen_.idle_gesamt);
        // A server announcing each message on its own (several a second)
        // makes one signal, not one pass and one sign-in per announcement.
        if (ende == imap::IdleEnde::NeueDaten) {
            const auto buendel_ende = Uhr::now() + grenzen_.idle_buendeln;
            while (!stop.stop_requested()) {
                const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(
                    buendel_ende - Uhr::now());
                if (rest.count() <= 0) break;
                const auto weiter = v.idle_warten(rest, rest);
                if (weiter == imap::IdleEnde::Fehler) ende = weiter;
                if (weiter != imap::IdleEnde::NeueDaten) break;
            }
        }
        if (stop.stop_requested()) {
            wache_.s.reset();
            return std::optional<core::ChangeHint>{};
        }
        bool beendet = false;
        if (v.offen()) {
            imap::Verbindung::Frist f(v, grenzen_.imap);
            beendet = v.idle_beenden().has_value();
        }
        // Still signed in with the folder selected: the next watch goes on here.
        if (beendet && ende != imap::IdleEnde::Fehler && vorrat_) {
            v.stop_beachten({});
            vorrat_->wache_ablegen(std::move(wache_));
        }
        wache_.s.reset();
        if (ende == imap::IdleEnde::Fehler) {
            warten_bis(frueheste, stop);
            if (stop.stop_requested()) return std::optional<core::ChangeHint>{};
        }
        return std::optional<core::ChangeHint>(core::ChangeHint{ordner});
    }

  private:
    Wache wache_;
    Grenzen grenzen_;
    Uhr::time_point beginn_;
    std::shared_ptr<Vorrat> vorrat_;
    bool geliefert_ = false;
};

}  // namespace

core::BackendResult<std::unique_ptr<core::ChangeSignal>> ImapAdapter::watch_changes(
    std::string_view folder_id) {
    const auto beginn = Uhr::now();
    // A kept session answers a NOOP first: one the server dropped meanwhile
    // gives way to a fresh one at once, and what it reports is not lost. One
    // that a look left without the folder selected selects it again.
    if (auto w = vorrat_->wache_nehmen(folder_id); w.s) {
        imap::Verbindung::Frist f(*w.s, grenzen_.imap);
        if (!w.validity) {
            if (auto v = ordner_waehlen(*w.s, folder_id); v && *v) {
                w.validity = *v;
                return std::make_unique<ImapAenderungsstrom>(std::move(w), grenzen_, beginn,
                                                             vorrat_);
            }
        } else if (auto noop = w.s->ausfuehren(imap::Befehl("NOOP"))) {
            w.gemeldet =
                w.gemeldet || std::ranges::any_of(noop->ungetaggt, [](const imap::Ungetaggt& u) {
                    const auto* z = std::get_if<imap::Zustand>(&u);
                    return z == nullptr || z->status != imap::Status::Ok;
                });
            return std::make_unique<ImapAenderungsstrom>(std::move(w), grenzen_, beginn, vorrat_);
        }
    }
    const auto beobachten = [&](Sitzung s) -> core::BackendResult<Wache> {
        imap::Verbindung::Frist f(*s, grenzen_.imap);
        auto r = ordner_waehlen(*s, folder_id);
        if (!r) return std::unexpected(r.error());
        auto cap = s->ausfuehren(imap::Befehl("CAPABILITY"));
        if (!cap) return std::unexpected(imap_fehler_umsetzen(cap.error()));
        const bool idle = s->bekannte_faehigkeiten() && s->bekannte_faehigkeiten()->hat("IDLE");
        return Wache{std::move(s), std::string(folder_id), idle, false, *r};
    };
    // The watch was lost (a server restart) and the look after it signed in anew, leaving that
    // session at rest: the watch goes on there. Signed in for itself, it left the resting one
    // beside it until the next watch, in a quiet folder the whole IDLE time.
    if (auto ruhend = vorrat_->sitzung_nehmen(); ruhend.s && ruhend.s->offen()) {
        auto w = beobachten(std::move(ruhend.s));
        if (w)
            return std::make_unique<ImapAenderungsstrom>(std::move(*w), grenzen_, beginn, vorrat_);
        if (w.error().kind != core::BackendError::Kind::Network) return std::unexpected(w.error());
    }
    auto s = imap_sitzung_mit_frist(einstellungen_.imap, geheimnisse_.imap, grenzen_.imap,
                                    grenzen_.imap_gruss);
    if (!s) return std::unexpected(s.error());
    auto w = beobachten(std::move(*s));
    if (!w) return std::unexpected(w.error());
    return std::make_unique<ImapAenderungsstrom>(std::move(*w), grenzen_, beginn, vorrat_);
}

}  // namespace kelvo::mail
