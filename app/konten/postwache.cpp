#include "app/konten/postwache.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>
#include <thread>

#include <fmt/format.h>

#include "app/abgleich/einzelordner.hpp"
#include "app/abgleich/suchpflege.hpp"
#include "app/laufzeit/leistung.hpp"
#include "core/abgleichvorlauf.hpp"
#include "core/schlafen.hpp"
#include "core/zeit/zeit.hpp"
#include "platform/benachrichtigung.hpp"
#include "store/abgleich.hpp"
#include "store/konten.hpp"
#include "store/mail/ordner.hpp"
#include "store/mail/seiten.hpp"

namespace kelvo::app {

namespace {

class Wachfaden final : public Hintergrundaufgabe {
  public:
    explicit Wachfaden(std::function<void(std::stop_token)> lauf) : faden_(std::move(lauf)) {}
    void abbrechen() override { faden_.request_stop(); }

  private:
    std::jthread faden_;  // joined when the handle goes
};

// The core, tried every few milliseconds so that a stop request is seen while a pass holds it;
// counted as waiting meanwhile, so that the drain and the embedding give way to new mail. A pass
// that holds it meanwhile is handed the look (`uebergeben` true, `uebergeben_worden` set): passes
// one right after the other would otherwise outrun the tries for minutes.
std::optional<core::Gesperrt<Kernzustand>::Zugriff> kern_holen(
    core::Gesperrt<Kernzustand>& kern, const std::stop_token& stop, std::chrono::milliseconds pause,
    const std::function<bool()>& uebergeben, bool& uebergeben_worden) {
    const core::Gesperrt<Kernzustand>::Anstehen anstehen(kern);
    const auto anfang = std::chrono::steady_clock::now();
    for (;;) {
        if (auto z = kern.versuchen()) {
            if (!*z) return std::nullopt;
            warten_protokollieren(std::chrono::steady_clock::now() - anfang, kWartenNeuePost);
            return std::move(**z);
        }
        if (uebergeben()) {
            uebergeben_worden = true;
            return std::nullopt;
        }
        if (!core::schlafen(stop, pause)) return std::nullopt;
    }
}

// What counts as new for the notice: inbox mail received after the threshold, which the watcher
// takes at its start and raises past what each notice read. Receipt times are the server's: once
// the store holds the whole inbox (it was listed once and no full listing is under way), its
// newest stored mail up to `bis` is the threshold, on the server's own clock. None before then (a
// first sync, or one left at its budget): the store's newest mail says nothing of the old mail
// still to come.
std::optional<std::int64_t> schwelle_aus_dem_eingang(store::Store& db, const std::string& konto,
                                                     const std::string& eingang, std::int64_t bis) {
    const auto stand = store::store_get_sync_state(db, konto, eingang);
    const auto in_der_liste = store::store_count_baseline_marker(db, konto, eingang);
    if (!stand || !*stand || !in_der_liste || *in_der_liste) return std::nullopt;
    auto neueste = store::store_newest_received_at(db, konto, eingang, bis);
    if (!neueste) return std::nullopt;
    return neueste->value_or(std::numeric_limits<std::int64_t>::min());
}

// The threshold from the watcher's start on our clock, from its whole second on (servers give
// receipt times in seconds), taken where the inbox's store says nothing yet. Where the server's
// clock lags ours, mail that came within the lag lies below it: once the store holds the whole
// inbox, the threshold goes down to its newest stored mail up to it. Mail above it stays new: it
// came after the watcher's start, told already (the threshold was raised past it) or still to
// tell. Lowered only if no notice raised it meanwhile; true once it counts on the server's clock.
bool schwelle_vom_server(store::Store& db, const std::string& konto, const std::string& eingang,
                         std::atomic<std::int64_t>& schwelle) {
    auto bisher = schwelle.load();
    const auto neu = schwelle_aus_dem_eingang(db, konto, eingang, bisher);
    return neu && schwelle.compare_exchange_strong(bisher, *neu);
}

// Tells of the inbox's unread mail received after the threshold; what the notice read is not new
// for the next one, whoever stored it.
void neue_post_melden(const NeuePostWege& wege, store::Store& db, const std::string& konto,
                      const std::string& eingang, std::atomic<std::int64_t>& schwelle) {
    const auto gelesen = neue_mail_benachrichtigen(wege, &db, konto, eingang, schwelle.load());
    if (!gelesen) return;
    auto bisher = schwelle.load();
    while (bisher < *gelesen && !schwelle.compare_exchange_weak(bisher, *gelesen)) {
    }
}

// The unreadable mail a look stored goes to the notice slot, as the pass's does.
Hinweismelder unlesbar_melder(const std::shared_ptr<Hinweisfach>& fach) {
    if (!fach) return {};
    return [fach](std::string text) { hinweis_setzen(*fach, std::move(text)); };
}

// Hands the look at `ordner` to a running pass, which carries it out between
// its folder steps: the watcher goes on watching instead of waiting for the
// core until the pass ends. True when a pass took it (or a look handed
// earlier still waits for its turn, and sees this mail too). `nachholen`: the
// look for what came while the watcher did not listen, at the inbox alone; the
// pass's step of the inbox brings that itself, so the look waits for its end.
// So does a look at the inbox alone where the provider's step brings the new
// mail with each page: let into the step, each cost a first sync of 100,000
// mails 0.1-1.7 s, one every two seconds, for mail the step's next page stored.
// `schwelle`: the watcher's threshold of what is new, read when the look tells.
bool dem_abgleich_uebergeben(const Postwache& w, const std::vector<std::string>& ordner,
                             const std::string& eingang,
                             const std::shared_ptr<std::atomic<std::int64_t>>& schwelle,
                             const std::shared_ptr<std::atomic<bool>>& wartet, bool nachholen) {
    if (!w.zwischenblicke) return false;
    if (wartet->load()) return true;
    wartet->store(true);
    const bool nach_dem_schritt =
        nachholen || (ordner == std::vector{eingang} &&
                      dynamic_cast<const core::NeuePostJeSeite*>(w.anbieter.get()) != nullptr);
    const auto uebergeben = std::chrono::steady_clock::now();
    // The watcher's wait for the core, as when it takes the core itself: until the pass
    // reached the look.
    auto erreicht = [uebergeben] {
        warten_protokollieren(std::chrono::steady_clock::now() - uebergeben, kWartenNeuePost);
    };
    // The new mail the watcher heard of may be the pass's by the time such a look runs: it
    // tells of what is new whoever stored it.
    const bool immer_melden = nach_dem_schritt && !nachholen;
    auto blick = [konto = w.konto, ordner, eingang, schwelle, stand = w.stand, wege = w.wege,
                  wartet, gesperrt = w.kern.get(), hinweis = w.hinweis,
                  immer_melden](Kern& kern, bool im_schritt) {
        wartet->store(false);
        const auto jetzt = core::jetzt_ms();
        // Inside a folder's step one page, its new mail first, the rest left to the pass.
        // Between the folders or after the pass a few, as the watcher's own look: a folder the
        // pass left unfinished may hold thousands, whose documents the look would build in
        // place. It gives way to whoever waits for the core; the pass after it does the rest.
        Abgleichgrenzen grenzen;
        grenzen.seiten_je_ordner = im_schritt ? blickseiten_im_schritt : blickseiten_allein;
        grenzen.abgeben = [gesperrt] { return gesperrt->wartende() > 0; };
        // The documents and vectors are the drain's after the pass: built here they held
        // up the next look handed in.
        grenzen.dem_nachlauf_lassen = true;
        grenzen.unlesbar_melden = unlesbar_melder(hinweis);
        std::uint64_t neu = 0;
        for (const auto& o : ordner) {
            bool unvollendet = false;
            auto r = einzelordner_abgleichen(kern, konto, o, jetzt, grenzen, std::nullopt, false,
                                             &unvollendet);
            if (!r) {
                std::fprintf(stderr, "Neue Post: Blick in „%s“ gescheitert: %s\n", o.c_str(),
                             r.error().text().c_str());
                return;
            }
            if (unvollendet && !im_schritt) {
                kern.abgleich_offen = true;
                kern.blicke_gebracht += *r;
            }
            if (o == eingang) neu += *r;
        }
        stand->fetch_add(1);
        if (neu > 0 || immer_melden)
            neue_post_melden(wege, kern.haupt.speicher, konto, eingang, *schwelle);
    };
    const bool genommen = nach_dem_schritt
                              ? w.zwischenblicke->nachholen_uebergeben(
                                    std::move(blick), {w.konto, eingang}, std::move(erreicht))
                              : w.zwischenblicke->uebergeben(std::move(blick), std::move(erreicht));
    if (!genommen) wartet->store(false);
    return genommen;
}

// The account's inbox as the store lists it; none before its first pass listed the folders.
std::optional<std::string> eingang_lesen(const std::string& konto, store::Store& db) {
    if (auto ordner = store::store_list_folders(db, konto))
        for (auto& o : *ordner)
            if (o.role == core::FolderRole::inbox) return std::move(o.id);
    return std::nullopt;
}

// No inbox in the store yet (the account's first pass has not listed its
// folders): until the pause is over, or sooner once the inbox is listed (a
// first pass lists the folders before its first folder, then holds the core
// for minutes) or a pass has run (the change stamp moves), so that the watch
// begins with the first sync and mail that comes meanwhile is not left for
// the pause. False on a stop request.
bool auf_den_eingang_warten(const Postwache& w, const std::stop_token& stop, store::Store& db) {
    const auto vorher = w.stand ? w.stand->load() : 0;
    const auto ende = std::chrono::steady_clock::now() + w.pausen.ohne_ablage;
    for (auto jetzt = std::chrono::steady_clock::now(); jetzt < ende;
         jetzt = std::chrono::steady_clock::now()) {
        const auto schritt = std::min<std::chrono::milliseconds>(
            w.pausen.kern_versuch,
            std::chrono::duration_cast<std::chrono::milliseconds>(ende - jetzt) +
                std::chrono::milliseconds(1));
        if (!core::schlafen(stop, schritt)) return false;
        if (w.stand && w.stand->load() != vorher) return true;
        if (eingang_lesen(w.konto, db)) return true;
    }
    return true;
}

enum class Wartung { weiter, gescheitert, ende };

// Reads the inbox's change stream to its end; the folders it named go into `ordner`.
Wartung warten(const Postwache& w, const std::stop_token& stop, const std::string& eingang,
               std::vector<std::string>& ordner) {
    const auto anfang = std::chrono::steady_clock::now();
    auto strom = w.anbieter->watch_changes(eingang);
    if (!strom) {
        if (strom.error().kind != core::BackendError::Kind::Auth) return Wartung::gescheitert;
        hinweis_setzen(*w.hinweis, fmt::format("Der Wächter für {} hat angehalten: {} Nach dem "
                                               "Neu-Verbinden lauscht er wieder.",
                                               w.konto, strom.error().text()));
        return Wartung::ende;
    }
    for (;;) {
        auto hinweis = (*strom)->next(stop);
        if (!hinweis) return Wartung::gescheitert;
        if (!*hinweis) break;
        if ((*hinweis)->folder) ordner.push_back(*(*hinweis)->folder);
    }
    // A stream that ends at once would otherwise spin against the server.
    if (ordner.empty() && !stop.stop_requested() &&
        std::chrono::steady_clock::now() - anfang < w.pausen.leerlauf_grenze)
        (void)core::schlafen(stop, w.pausen.leerlauf);  // a stop is seen by the caller
    return Wartung::weiter;
}

void wachen(const Postwache& w, const std::stop_token& stop) {
    const auto beginn_ms = core::jetzt_ms();
    std::optional<store::Store> db;
    // A change stream reports only what happens after it began: whenever the
    // watcher was not watching (its start, a pause), it looks at the inbox first.
    bool nachholen = true;
    // A look handed to the running pass that has not had its turn yet; the one for what
    // came while the watcher did not listen apart, as it may wait for the inbox's step.
    const auto wartet = std::make_shared<std::atomic<bool>>(false);
    const auto holt_nach = std::make_shared<std::atomic<bool>>(false);
    // Set once the inbox is known; shared with the looks handed to a pass, which tell there.
    const auto schwelle = std::make_shared<std::atomic<std::int64_t>>(0);
    bool schwelle_gesetzt = false;
    bool vom_start = false;  // counted from the watcher's start on our clock
    while (!stop.stop_requested()) {
        if (!db) {
            auto offen = store::store_open_in_data_dir(w.datenordner);
            if (!offen) {
                if (!core::schlafen(stop, w.pausen.ohne_ablage)) return;
                continue;
            }
            db.emplace(std::move(*offen));
        }
        const auto eingang = eingang_lesen(w.konto, *db);
        if (!eingang) {
            if (!auf_den_eingang_warten(w, stop, *db)) return;
            continue;
        }
        if (!schwelle_gesetzt) {
            const auto aus_dem_eingang = schwelle_aus_dem_eingang(
                *db, w.konto, *eingang, std::numeric_limits<std::int64_t>::max());
            vom_start = !aus_dem_eingang;
            schwelle->store(aus_dem_eingang.value_or(beginn_ms - beginn_ms % 1000 - 1));
            schwelle_gesetzt = true;
        }

        std::vector<std::string> ordner;
        const bool nachholend = nachholen;
        if (nachholen) {
            nachholen = false;
            ordner.push_back(*eingang);
        } else if (auto r = warten(w, stop, *eingang, ordner); r != Wartung::weiter) {
            if (r == Wartung::ende) return;
            nachholen = true;
            if (!core::schlafen(stop, w.pausen.fehler)) return;
            continue;
        }
        if (stop.stop_requested()) return;
        if (ordner.empty()) continue;
        // Before the look stores what the watcher heard of.
        if (vom_start) vom_start = !schwelle_vom_server(*db, w.konto, *eingang, *schwelle);

        const auto an_den_abgleich = [&] {
            return dem_abgleich_uebergeben(w, ordner, *eingang, schwelle,
                                           nachholend ? holt_nach : wartet, nachholend);
        };
        if (an_den_abgleich()) continue;

        // The server is asked without the core: the core is held to read each
        // folder's first request, and again to store the answers and what follows.
        const auto jetzt = core::jetzt_ms();
        std::vector<std::optional<sync::Vorabseite>> vorab(ordner.size());
        bool uebergeben = false;
        {
            std::vector<std::optional<Ordnervorlauf>> vorlaeufe(ordner.size());
            if (auto kern =
                    kern_holen(*w.kern, stop, w.pausen.kern_takt, an_den_abgleich, uebergeben)) {
                for (std::size_t i = 0; i < ordner.size(); ++i)
                    if (auto v = ordnervorlauf_lesen((*kern)->api, w.konto, ordner[i], jetzt))
                        vorlaeufe[i] = std::move(*v);
            } else if (stop.stop_requested()) {
                return;
            }
            if (uebergeben) continue;
            for (std::size_t i = 0; i < ordner.size() && !stop.stop_requested(); ++i)
                if (vorlaeufe[i]) vorab[i] = ordnervorlauf_holen(*w.anbieter, *vorlaeufe[i]);
        }

        std::optional<std::uint64_t> neu_im_eingang;
        search::Indexschreibung sicherung;
        // Left unfinished at its pages or for a holder waiting for the core: looked at again
        // once the core was let go, not at the next signal.
        bool offen = false;
        {
            auto kern = kern_holen(*w.kern, stop, w.pausen.kern_takt, an_den_abgleich, uebergeben);
            if (!kern) {
                if (stop.stop_requested()) return;
                if (uebergeben) continue;
            } else {
                const auto beginn = std::chrono::steady_clock::now();
                // As a look inside a pass: a few pages (the folder's new mail comes first), and
                // the core given to whoever waits for it between two transactions, so a
                // folder's backlog left by a pass that ran out of time holds no one up.
                Abgleichgrenzen grenzen;
                grenzen.seiten_je_ordner = blickseiten_allein;
                grenzen.abgeben = [k = w.kern.get()] { return k->wartende() > 0; };
                grenzen.unlesbar_melden = unlesbar_melder(w.hinweis);
                std::uint64_t neu = 0;
                bool ok = true;
                for (std::size_t i = 0; i < ordner.size(); ++i) {
                    bool unvollendet = false;
                    auto r =
                        einzelordner_abgleichen((*kern)->api, w.konto, ordner[i], jetzt, grenzen,
                                                std::move(vorab[i]), false, &unvollendet);
                    if (!r) {
                        ok = false;
                        break;
                    }
                    offen = offen || unvollendet;
                    if (ordner[i] == *eingang) neu += *r;
                }
                // Written after the core is let go; its rows go with the next step.
                sicherung = vektorsicherung_wenn_faellig((*kern)->api, jetzt);
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - beginn)
                                    .count();
                if (ms >= 50)
                    perf_log_entry("neue-post", static_cast<std::uint64_t>(ms),
                                   fmt::format("{} Ordner, {} neu", ordner.size(), neu));
                if (ok) neu_im_eingang = neu;
            }
        }
        if (auto r = sicherung.ausfuehren(); !r)
            std::fprintf(stderr, "Vektoren nicht sicherbar: %s\n", r.error().text().c_str());
        if (!neu_im_eingang) {
            nachholen = true;
            if (!core::schlafen(stop, w.pausen.fehler)) return;
            continue;
        }
        w.stand->fetch_add(1);
        if (*neu_im_eingang > 0) neue_post_melden(w.wege, *db, w.konto, *eingang, *schwelle);
        nachholen = offen;
    }
}

}  // namespace

Aufgabengriff hintergrund_starten(std::function<void(std::stop_token)> lauf) {
    return std::make_unique<Wachfaden>(std::move(lauf));
}

Aufgabengriff postwache_starten(Postwache wache) {
    return std::make_unique<Wachfaden>(
        [w = std::move(wache)](std::stop_token stop) { wachen(w, stop); });
}

const Kontenbetrieb& kontenbetrieb(const Betrieb& s) {
    static const Kontenbetrieb dieser_fassung = kontenbetrieb_dieser_fassung();
    return s.kontenbetrieb ? *s.kontenbetrieb : dieser_fassung;
}

namespace {

Aufgabengriff wache_fuer(Betrieb& s, std::string konto, std::unique_ptr<core::Backend> anbieter) {
    const auto& b = kontenbetrieb(s);
    return postwache_starten(Postwache{std::move(konto), std::move(anbieter), s.datenordner, s.kern,
                                       s.stand, s.hinweis, b.wege, b.pausen, s.zwischenblicke});
}

void melden(Betrieb& s, std::string text) {
    if (s.hinweis) hinweis_setzen(*s.hinweis, std::move(text));
}

}  // namespace

std::optional<Aufgabengriff> weiteres_konto_starten(Betrieb& s, const KontoLesung& eintrag,
                                                    const Frischeanmeldung* frisch) {
    if (!eintrag) {
        melden(s, eintrag.error().text());
        return std::nullopt;
    }
    const auto& arten = kontenbetrieb(s).arten;
    if (!mit_waechter(arten, *eintrag) || !s.microsoft) return std::nullopt;
    auto anbieter = anbieter_bauen(arten, *s.microsoft, s.datenordner, *eintrag, frisch);
    if (!anbieter) {
        melden(s, std::move(anbieter.error()));
        return std::nullopt;
    }
    return wache_fuer(s, gemerktes_konto(*eintrag), std::move(*anbieter));
}

std::vector<Aufgabengriff> weitere_konten_starten(Betrieb& s, const Frischeanmeldung* frisch) {
    std::vector<Aufgabengriff> griffe;
    auto liste = konten_einzeln_laden(s.datenordner, "");
    if (!liste) return griffe;
    // An Exchange main account has its watcher in its own holder.
    auto haupt = gemerktes_postfach_laden(s.datenordner);
    const bool ews_haupt = haupt && *haupt && std::holds_alternative<GemerktEws>(**haupt);
    for (const auto& eintrag : *liste) {
        if (ews_haupt && eintrag && gemerktes_konto(*eintrag) == gemerktes_konto(**haupt)) continue;
        if (auto g = weiteres_konto_starten(s, eintrag, frisch)) griffe.push_back(std::move(*g));
    }
    return griffe;
}

std::vector<Aufgabengriff> geteilte_postfaecher_anhalten(Betrieb& s) {
    std::vector<Aufgabengriff> griffe;
    if (!s.konten_aufgaben) return griffe;
    if (auto z = s.konten_aufgaben->sperren()) {
        griffe = std::move(**z);
        (**z).clear();
    }
    // Asked to stop now; joined only when the caller drops the handles.
    for (auto& g : griffe)
        if (g) g->abbrechen();
    return griffe;
}

std::vector<Aufgabengriff> geteilte_postfaecher_starten(Betrieb& s) {
    auto alt = geteilte_postfaecher_anhalten(s);
    std::vector<Aufgabengriff> neu;
    const auto& arten = kontenbetrieb(s).arten;
    if (s.microsoft)
        if (auto haupt = gemerktes_postfach_laden(s.datenordner); haupt && *haupt) {
            const auto& inhaber = gemerktes_konto(**haupt);
            auto freigaben = geteilte_postfaecher_lesen(s.datenordner, inhaber);
            for (const auto& postfach : freigaben ? *freigaben : std::vector<GemerktesPostfach>{}) {
                if (!mit_waechter(arten, postfach)) continue;
                if (auto p = freigabe_bauen(arten, *s.microsoft, s.datenordner, inhaber, postfach))
                    neu.push_back(wache_fuer(s, gemerktes_konto(postfach), std::move(*p)));
            }
        }
    for (auto& g : weitere_konten_starten(s)) neu.push_back(std::move(g));
    // A poisoned list drops the new handles, which stops their watchers.
    if (s.konten_aufgaben)
        if (auto z = s.konten_aufgaben->sperren())
            for (auto& g : neu) (**z).push_back(std::move(g));
    return alt;
}

}  // namespace kelvo::app
