// The change watch: one IMAP session on the watched folder, IDLE until the
// server reports something (or a fixed pause without IDLE), one signal, end.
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
    ImapAenderungsstrom(Sitzung sitzung, bool idle, std::string ordner, Grenzen grenzen, Uhr::time_point beginn)
        : sitzung_(std::move(sitzung)), idle_(idle), ordner_(std::move(ordner)), grenzen_(grenzen), beginn_(beginn) {}

    core::BackendResult<std::optional<core::ChangeHint>> next(std::stop_token stop) override {
        if (geliefert_ || stop.stop_requested()) {
            sitzung_.reset();
            geliefert_ = true;
            return std::optional<core::ChangeHint>{};
        }
        geliefert_ = true;
        imap::Verbindung& v = *sitzung_;
        // A stop request, or dropping the stream, closes the socket at once.
        v.stop_beachten(stop);
        const auto frueheste = beginn_ + grenzen_.signal_fruehestens;
        if (!idle_) {
            {
                imap::Verbindung::Frist f(v, grenzen_.imap);
                imap_abmelden(v);
            }
            sitzung_.reset();
            warten_bis(Uhr::now() + grenzen_.pause_ohne_idle, stop);
            if (stop.stop_requested()) return std::optional<core::ChangeHint>{};
            return std::optional<core::ChangeHint>(core::ChangeHint{ordner_});
        }
        imap::Ergebnis<void> start = [&] {
            imap::Verbindung::Frist f(v, grenzen_.imap);
            return v.idle_starten();
        }();
        if (!start) {
            sitzung_.reset();
            // Failing again and again must not turn a watcher into a login loop.
            warten_bis(frueheste, stop);
            if (stop.stop_requested()) return std::optional<core::ChangeHint>{};
            return std::optional<core::ChangeHint>(core::ChangeHint{std::nullopt});
        }
        const imap::IdleEnde ende = v.idle_warten(grenzen_.idle_ruhe, grenzen_.idle_gesamt);
        if (stop.stop_requested()) {
            sitzung_.reset();
            return std::optional<core::ChangeHint>{};
        }
        if (v.offen()) {
            imap::Verbindung::Frist f(v, grenzen_.imap);
            (void)v.idle_beenden();
        }
        sitzung_.reset();
        if (ende == imap::IdleEnde::Fehler) {
            warten_bis(frueheste, stop);
            if (stop.stop_requested()) return std::optional<core::ChangeHint>{};
        }
        return std::optional<core::ChangeHint>(core::ChangeHint{ordner_});
    }

  private:
    Sitzung sitzung_;
    bool idle_ = false;
    std::string ordner_;
    Grenzen grenzen_;
    Uhr::time_point beginn_;
    bool geliefert_ = false;
};

}  // namespace

core::BackendResult<std::unique_ptr<core::ChangeSignal>> ImapAdapter::watch_changes(
    std::string_view folder_id) {
    const auto beginn = Uhr::now();
    auto s = imap_sitzung_mit_frist(einstellungen_.imap, geheimnisse_.imap, grenzen_.imap);
    if (!s) return std::unexpected(s.error());
    bool idle = false;
    {
        imap::Verbindung::Frist f(**s, grenzen_.imap);
        if (auto r = ordner_waehlen(**s, folder_id); !r) return std::unexpected(r.error());
        auto cap = (*s)->ausfuehren(imap::Befehl("CAPABILITY"));
        if (!cap) return std::unexpected(imap_fehler_umsetzen(cap.error()));
        idle = (*s)->bekannte_faehigkeiten() && (*s)->bekannte_faehigkeiten()->hat("IDLE");
    }
    return std::make_unique<ImapAenderungsstrom>(std::move(*s), idle, std::string(folder_id), grenzen_, beginn);
}

}  // namespace kelvo::mail
