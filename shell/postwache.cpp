/*
 * Watches the inbox of each chosen account on its own thread and syncs the folders that the
 * provider's change stream reports. A pass opens the store, finds the inbox, collects hints until
 * the stream ends, and then syncs under the shared core lock. A successful pass raises the shared
 * counter, and new inbox mail also leads to a notification. Failures lead to a pause and a new
 * pass, except for a sign-in error, which ends the thread. Waits take the stop token, so that a
 * stop request can end them early.
 */
#include "shell/postwache.hpp"

#include <thread>

#include <fmt/format.h>

#include "app/einzelordner.hpp"
#include "app/mail_seite.hpp"
#include "app/ordner_sicht.hpp"
#include "core/zeit.hpp"
#include "platform/benachrichtigung.hpp"
#include "shell/leistung.hpp"
#include "shell/schlafen.hpp"
#include "store/konten.hpp"

namespace kelvo::shell {

namespace {

// abbrechen only requests the stop and returns at once; the destructor does the waiting. An owner
// of several handles can therefore cancel them all first and then let them wind down together.
class Wachfaden final : public Hintergrundaufgabe {
  public:
    explicit Wachfaden(std::function<void(std::stop_token)> lauf) : faden_(std::move(lauf)) {}
    void abbrechen() override { faden_.request_stop(); }

  private:
    std::jthread faden_;  // joined when the handle goes
};

// The core, tried every few milliseconds so that a stop request is seen while a pass holds it.
std::optional<Gesperrt<Kern>::Zugriff> kern_holen(Gesperrt<Kern>& kern, const std::stop_token& stop,
                                                  std::chrono::milliseconds pause) {
    const auto anfang = std::chrono::steady_clock::now();
    for (;;) {
        if (auto z = kern.versuchen()) {
            // The outer optional is empty while another holder has the lock; an inner failure
            // means the core cannot be had at all, so trying again is pointless. The caller tells
            // this case from a stop by asking the token.
            if (!*z) return std::nullopt;
            warten_protokollieren(std::chrono::steady_clock::now() - anfang, kWartenNeuePost);
            return std::move(**z);
        }
        if (!schlafen(stop, pause)) return std::nullopt;
    }
}

void wachen(const Postwache& w, const std::stop_token& stop) {
    // Stays open across passes; only a failed opening is repeated.
    std::optional<store::Store> db;
    while (!stop.stop_requested()) {
        if (!db) {
            auto offen = store::store_open_in_data_dir(w.datenordner);
            if (!offen) {
                if (!schlafen(stop, w.pausen.ohne_ablage)) return;
                continue;
            }
            db.emplace(std::move(*offen));
        }
        std::optional<std::string> eingang;
        // Looked up anew on each pass, so a changed inbox id is picked up. A failed read and a
        // missing inbox both end in the same pause.
        if (auto ordner = app::konto_ordner_laden(w.konto, *db))
            for (const auto& o : *ordner)
                if (o.role == "inbox") {
                    eingang = o.id;
                    break;
                }
        if (!eingang) {
            if (!schlafen(stop, w.pausen.ohne_ablage)) return;
            continue;
        }

        const auto anfang = std::chrono::steady_clock::now();
        auto strom = w.anbieter->watch_changes(*eingang);
        if (!strom) {
            // Trying again cannot help until the account is reconnected, so the thread leaves a
            // notice and ends. Other errors are retried after a pause.
            if (strom.error().kind == core::BackendError::Kind::Auth) {
                hinweis_setzen(*w.hinweis,
                               fmt::format("Der Wächter für {} hat angehalten: {} Nach dem "
                                           "Neu-Verbinden lauscht er wieder.",
                                           w.konto, strom.error().text()));
                return;
            }
            if (!schlafen(stop, w.pausen.fehler)) return;
            continue;
        }
        std::vector<std::string> ordner;
        bool gescheitert = false;
        for (;;) {
            // Three outcomes: an error marks the pass as failed, an empty value is the regular end
            // of the stream, and a hint may name a folder. Hints without a folder add nothing to
            // the sync.
            auto hinweis = (*strom)->next(stop);
            if (!hinweis) {
                gescheitert = true;
                break;
            }
            if (!*hinweis) break;
            if ((*hinweis)->folder) ordner.push_back(*(*hinweis)->folder);
        }
        // Checked before the failure flag, since a stop can also be what ended the stream.
        if (stop.stop_requested()) return;
        if (gescheitert) {
            if (!schlafen(stop, w.pausen.fehler)) return;
            continue;
        }
        if (ordner.empty()) {
            // A stream that ends at once would otherwise spin against the server.
            if (std::chrono::steady_clock::now() - anfang < w.pausen.leerlauf_grenze &&
                !schlafen(stop, w.pausen.leerlauf))
                return;
            continue;
        }

        // Must be read before the sync, because afterwards the newest message may already be one
        // of the new ones. It stays 0 if the inbox is empty or the read fails.
        std::int64_t schwelle = 0;
        if (auto neueste = app::neueste_nachrichten_auflisten(*db, w.konto, *eingang, 1);
            neueste && !neueste->empty())
            schwelle = neueste->front().receivedAt;

        // Empty means the pass failed, which differs from a sync that found 0 new messages. The
        // block below limits how long the core is held: it is released before any pause or
        // notification.
        std::optional<std::uint64_t> neu_im_eingang;
        {
            auto kern = kern_holen(*w.kern, stop, w.pausen.kern_versuch);
            if (!kern) {
                if (stop.stop_requested()) return;
            } else {
                const auto beginn = std::chrono::steady_clock::now();
                std::uint64_t neu = 0;
                bool ok = true;
                for (const auto& id : ordner) {
                    auto r = app::einzelordner_abgleichen((*kern)->api, w.konto, id, core::jetzt_ms());
                    if (!r) {
                        ok = false;
                        break;
                    }
                    // Only inbox mail counts towards a notification: 2 new there and 5 in another
                    // folder give 2.
                    if (id == *eingang) neu += *r;
                }
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - beginn)
                                    .count();
                if (ms >= 50)
                    perf_log_entry("neue-post", static_cast<std::uint64_t>(ms),
                                   fmt::format("{} Ordner, {} neu", ordner.size(), neu));
                if (ok) neu_im_eingang = neu;
            }
        }
        if (!neu_im_eingang) {
            if (!schlafen(stop, w.pausen.fehler)) return;
            continue;
        }
        // Raised even with 0 new inbox messages, since another folder may have changed.
        w.stand->fetch_add(1);
        if (*neu_im_eingang > 0) neue_mail_benachrichtigen(w.wege, &*db, w.konto, eingang, schwelle);
    }
}

}  // namespace

NeuePostWege neue_post_wege_des_programms() {
    NeuePostWege wege;
    // Either setting can switch notifications off, and a missing value counts as on: global "1"
    // with account "0" gives false, and both missing gives true. A failed read gives no answer
    // instead of a guess.
    wege.meldungen_an = [](store::Store& db, std::string_view konto) -> std::optional<bool> {
        auto global = store::store_get_meta(db, "meldungen_an");
        auto eigen = store::store_get_account_setting(db, konto, "meldungen_an");
        if (!global || !eigen) return std::nullopt;
        return !((*global && **global == "0") || (*eigen && **eigen == "0"));
    };
    wege.neueste = [](store::Store& db, std::string_view konto, const std::optional<std::string>& ordner,
                      std::size_t grenze) -> std::optional<std::vector<MailZeileDto>> {
        auto r = app::neueste_nachrichten_auflisten(
            db, konto, ordner ? std::optional<std::string_view>(*ordner) : std::nullopt,
            static_cast<std::uint32_t>(grenze));
        if (!r) return std::nullopt;
        return std::move(*r);
    };
    wege.zeigen = [](std::string_view titel, std::string_view text) {
        (void)platform::benachrichtigung_zeigen(titel, text);
    };
    return wege;
}

Aufgabengriff postwache_starten(Postwache wache) {
    // The lambda owns the Postwache, so the reference that wachen works with lasts as long as the
    // thread's run.
    return std::make_unique<Wachfaden>(
        [w = std::move(wache)](std::stop_token stop) { wachen(w, stop); });
}

std::vector<Aufgabengriff> postwachen_starten(
    AppState& s, const std::function<bool(std::string_view konto)>& mit_waechter,
    const NeuePostWege& wege, const Postwachepausen& pausen) {
    std::vector<std::pair<std::string, core::BackendHandle>> konten;
    {
        // The accounts are copied under the lock, which is released before mit_waechter is called
        // and the threads start, as those threads take the same lock for their syncs. Without a
        // usable core no watcher starts.
        auto kern = s.kern->sperren();
        if (!kern) return {};
        const auto& api = (*kern)->api;
        if (!api.hauptkonto.empty()) konten.emplace_back(api.hauptkonto, api.haupt.anbieter);
        for (const auto& [id, zugang] : api.geteilte_postfaecher) konten.emplace_back(id, zugang.anbieter);
    }
    std::vector<Aufgabengriff> griffe;
    for (auto& [konto, anbieter] : konten) {
        if (!mit_waechter(konto)) continue;
        griffe.push_back(postwache_starten(
            Postwache{konto, anbieter, s.datenordner, s.kern, s.stand, s.hinweis, wege, pausen}));
    }
    return griffe;
}

}  // namespace kelvo::shell
