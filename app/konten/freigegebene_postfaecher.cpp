/*
 * Finds the mailboxes shared with an Exchange account, connects them and removes those whose
 * access was withdrawn. A quick check with a time limit serves connecting and start-up: it answers
 * probed providers, which the caller enters into the core it has locked. A background task repeats
 * a fuller pass that adds newly offered mailboxes and probes stored ones that are no longer
 * offered. The count of refusals is kept in the account settings, so it outlasts a restart.
 * Network calls run without the core's lock, and a busy core is retried after a pause.
 */
#include "app/konten/freigegebene_postfaecher.hpp"

#include <unistd.h>
#include <cstdio>
#include <future>
#include <thread>

#include <fmt/format.h>

#include "app/konten/ews_konto.hpp"
#include "app/konten/geteiltes_postfach.hpp"
#include "app/konten/konten.hpp"
#include "app/konten/kontenstart.hpp"
#include "app/konten/postwache.hpp"
#include "core/schlafen.hpp"
#include "core/zeit/zeit.hpp"
#include "ews/backend.hpp"
#include "ews/entdecken.hpp"
#include "platform/text.hpp"
#include "store/konten.hpp"

namespace kelvo::app {

namespace {

void melden(const std::string& zeile) { std::fprintf(stderr, "%s\n", zeile.c_str()); }

bool gespeichert(const std::vector<GemerktesPostfach>& liste, std::string_view adresse) {
    return std::ranges::any_of(liste, [&](const auto& p) {
        return platform::gleich_ohne_ascii_gross(gemerktes_konto(p), adresse);
    });
}

// Threads whose result nobody waits for any more; they end on their own
// (bounded by the transport's limits) and are joined at exit.
struct Nachzuegler {
    std::mutex m;
    std::vector<std::jthread> faeden;
    void aufnehmen(std::jthread t) {
        // Several callers may hand over threads at once, so the list is changed only under the
        // lock.
        std::lock_guard l(m);
        faeden.push_back(std::move(t));
    }
};
Nachzuegler& nachzuegler() {
    static Nachzuegler n;
    return n;
}

// Answers the new count, or nothing when the store could not be opened, read or written. The
// caller then removes nothing, so a count that was not saved cannot cost a mailbox.
std::optional<std::uint32_t> verdacht_erhoehen(const std::filesystem::path& datenordner,
                                               std::string_view konto) {
    auto db = store::store_open_in_data_dir(datenordner);
    if (!db) return std::nullopt;
    auto alt = store::store_get_account_setting(*db, konto, "entzug_verdacht");
    if (!alt) return std::nullopt;
    std::uint32_t n = 0;
    // A missing or unreadable value counts as 0, so the first refusal gives 1.
    if (*alt)
        if (auto z = ews::ews_zahl_lesen(**alt, UINT32_MAX)) n = static_cast<std::uint32_t>(*z);
    // Stays at the largest value instead of wrapping to 0, which would make a long refused mailbox
    // look fresh.
    n = n == UINT32_MAX ? n : n + 1;
    if (!store::store_set_account_setting(*db, konto, "entzug_verdacht", std::to_string(n)))
        return std::nullopt;
    return n;
}

void verdacht_zuruecksetzen(const std::filesystem::path& datenordner, std::string_view konto) {
    if (auto db = store::store_open_in_data_dir(datenordner))
        (void)store::store_set_account_setting(*db, konto, "entzug_verdacht", "0");
}

std::unique_ptr<ews::EwsAdapter> probe_bauen(std::string_view server, std::string_view benutzer,
                                             std::string_view kennwort, std::string adresse) {
    return ews::ews_adapter_neu(ews_transport_neu_aus_texten(server, benutzer, kennwort),
                                std::move(adresse));
}

// A refusal of the mailbox itself, not a passing trouble; decided by the server's code, since
// its message text is the server's own and may say anything.
bool entzug(const core::BackendError& e) {
    // Timeouts, a lost connection and other errors are not refusals: they neither raise the count
    // nor reset it.
    return e.kind == core::BackendError::Kind::NotFound || e.zugriff_verweigert;
}

// Removes a withdrawn mailbox unless mail waits in its outbox; the core is
// tried without waiting, ten times 30 s apart.
bool entziehen(Betrieb& s, const Freigabensuche& f, const std::string& konto,
               const std::stop_token& stop) {
    for (int versuch = 0; versuch < 10; ++versuch) {
        // There is no pause before the first try, so ten tries have nine pauses between them. A
        // stop request during a pause gives up without removing anything.
        if (versuch > 0 && !core::schlafen(stop, f.besetzt_pause)) return false;
        auto z = s.kern->versuchen();
        // An empty result means the core is busy and is worth another try; a failed lock, checked
        // next, is not.
        if (!z) continue;
        if (!*z) return false;
        Kernzustand& k = ***z;
        // Mail or drafts still waiting to go out would be lost with the local copy: the
        // mailbox stays and the next pass tries again.
        auto offen = wartende_post_pruefen(k.api.haupt.speicher, konto);
        // Not knowing whether mail is waiting is treated like waiting mail: the mailbox stays.
        if (!offen || *offen) return false;
        if (!konto_lokal_entfernen(k.api, konto)) return false;
        if (s.hinweis)
            hinweis_setzen(*s.hinweis,
                           fmt::format("Der Zugriff auf {} wurde entzogen — das Postfach "
                                       "wurde samt lokaler Kopie entfernt.",
                                       konto));
        stand_erhoehen(s);
        return true;
    }
    return false;
}

}  // namespace

std::string geraetekennung() {
    // A clock before 1970 counts as 0. The time fills 12 hex digits and the low 16 bits of the
    // process id fill 4: time 0 and process 70000 (0x11170) give KP0000000000001170.
    const auto ms = static_cast<std::uint64_t>(std::max<std::int64_t>(core::jetzt_ms(), 0));
    return fmt::format("KP{:012X}{:04X}", ms & 0xFFFF'FFFF'FFFFull,
                       static_cast<std::uint32_t>(::getpid()) & 0xFFFFu);
}

std::expected<std::vector<GefundeneFreigabe>, std::string> freigaben_entdecken(
    std::string_view server, std::string_view haupt, std::string_view benutzer,
    std::string_view kennwort, const std::vector<GemerktesPostfach>& liste) {
    auto angebot = ews::ews_autodiscover(server, haupt, benutzer, kennwort);
    if (!angebot) return std::unexpected(std::move(angebot.error()));
    std::vector<GefundeneFreigabe> gefunden;
    // Skips the owner's own mailbox, those already stored and repeats within the offer. Each
    // remaining one must list its folders; one that fails is logged and does not stop the others.
    for (auto& p : *angebot) {
        if (platform::gleich_ohne_ascii_gross(p.adresse, haupt) || gespeichert(liste, p.adresse) ||
            std::ranges::any_of(gefunden, [&](const auto& g) {
                return platform::gleich_ohne_ascii_gross(g.adresse, p.adresse);
            }))
            continue;
        auto probe = probe_bauen(server, benutzer, kennwort, p.adresse);
        if (auto r = probe->list_folders(); !r) {
            melden(fmt::format("Freigabe {} nicht erreichbar: {}", p.adresse, r.error().text()));
            continue;
        }
        // The adapter that passed the probe is handed on as the mailbox's provider, so no second
        // one has to be built.
        gefunden.push_back({std::move(p.adresse), std::move(probe)});
    }
    return gefunden;
}

std::vector<GefundeneFreigabe> automatische_freigabenpruefung(
    const std::filesystem::path& datenordner, const std::string& haupt, const std::string& server,
    const std::string& benutzer, const std::string& kennwort, std::chrono::milliseconds grenze) {
    auto liste = geteilte_postfaecher_lesen(datenordner, haupt);
    if (!liste) {
        melden("Freigaben nicht lesbar: " + liste.error().text());
        return {};
    }
    using Ergebnis = std::expected<std::vector<GefundeneFreigabe>, std::string>;
    auto versprechen = std::make_shared<std::promise<Ergebnis>>();
    auto zukunft = versprechen->get_future();
    // The thread may outlive this call, so it captures copies of all texts and shares ownership of
    // the promise. A reference to a parameter would dangle once the time limit is over.
    std::jthread faden([=, l = std::move(*liste)](std::stop_token) {
        versprechen->set_value(freigaben_entdecken(server, haupt, benutzer, kennwort, l));
    });
    if (zukunft.wait_for(grenze) != std::future_status::ready) {
        melden("Freigabenprüfung wird im Hintergrund fortgesetzt.");
        // Destroying a jthread joins it, so leaving it here would wait for the server after all
        // and defeat the limit. Its result is not used any more.
        nachzuegler().aufnehmen(std::move(faden));
        return {};
    }
    auto r = zukunft.get();
    if (!r) {
        melden("Automatische Freigabenprüfung: " + r.error());
        return {};
    }
    return std::move(*r);
}

// The caller holds the core. Each mailbox enters the core first and gets its settings only if that
// worked; a failure is logged and the next one still gets its turn. The owner's address is stored
// with it, as the sign-in needs the owner's password.
void gefundene_freigaben_eintragen(Kernzustand& kern, std::vector<GefundeneFreigabe> gefunden,
                                   std::string_view haupt, std::string_view endpunkt,
                                   std::string_view benutzer) {
    for (auto& g : gefunden) {
        auto r = fehler_als_text(konto_im_kern_eintragen(kern, g.adresse, std::move(g.anbieter)));
        if (r)
            r = fehler_als_text(ews_konto_einstellungen_schreiben(
                kern.api, {g.adresse, "ews-geteilt", std::string(endpunkt), std::string(benutzer),
                           "", std::string(haupt)}));
        if (!r) melden(fmt::format("Freigabe {} nicht angebunden: {}", g.adresse, r.error()));
    }
}

// Answers true only when a mailbox was removed, not when one was added. Without an offer from the
// server it ends at once, so a failed discovery is not mistaken for withdrawn access.
bool freigabensuche_durchlauf(Betrieb& s, const Freigabensuche& f, const std::stop_token& stop) {
    auto angebot = ews::ews_autodiscover(f.server, f.haupt, f.benutzer, f.kennwort);
    if (!angebot) return false;
    auto endpunkt = ews::ews_endpunkt_aus_serveradresse(f.server);
    if (!endpunkt) return false;
    const std::string geraet = geraetekennung();
    for (const auto& p : *angebot) {
        if (stop.stop_requested()) return false;
        if (platform::gleich_ohne_ascii_gross(p.adresse, f.haupt)) continue;
        // The list is read again for each offer, because mailboxes may have been added since the
        // pass began, by this loop as well. If it cannot be read, the offer is skipped rather than
        // added twice.
        auto liste = geteilte_postfaecher_lesen(s.datenordner, f.haupt);
        if (!liste || gespeichert(*liste, p.adresse)) continue;
        auto probe = probe_bauen(*endpunkt, f.benutzer, f.kennwort, p.adresse);
        if (!probe->list_folders()) continue;
        std::unique_ptr<core::Backend> anbieter = std::move(probe);
        while (true) {
            // Without a runtime the first pass runs on this task's own thread.
            auto r = geteiltes_postfach_hinzufuegen(
                s, nullptr, {p.adresse, "ews-geteilt", *endpunkt, f.benutzer, geraet, f.haupt},
                std::move(anbieter));
            if (r) {
                if (s.hinweis)
                    hinweis_setzen(*s.hinweis, fmt::format("Freigegebenes Postfach {} automatisch "
                                                           "verbunden.",
                                                           p.adresse));
                break;
            }
            // Only a busy core is worth waiting for; any other error leaves this mailbox to a
            // later pass.
            if (r.error().art != Postfachzugangsfehler::Art::kern_belegt) break;
            if (!core::schlafen(stop, f.besetzt_pause)) return false;
            // The previous provider was moved into the failed call, so the next try needs a new
            // one.
            anbieter = probe_bauen(*endpunkt, f.benutzer, f.kennwort, p.adresse);
        }
    }
    bool entfernt = false;
    auto liste = geteilte_postfaecher_lesen(s.datenordner, f.haupt);
    if (liste) {
        for (const auto& g : *liste) {
            const auto& adresse = gemerktes_konto(g);
            // A missing offer alone removes nothing; it only leads to the probe below, which
            // decides.
            if (std::ranges::any_of(*angebot, [&](const auto& p) { return p.adresse == adresse; }))
                continue;
            auto probe = probe_bauen(*endpunkt, f.benutzer, f.kennwort, adresse);
            auto r = probe->list_folders();
            if (r) {
                verdacht_zuruecksetzen(s.datenordner, adresse);
            } else if (entzug(r.error())) {
                // Refusals 1 and 2 only raise the count, the third tries to remove the mailbox; a
                // successful probe in between starts again at 0. If the removal fails, the count
                // stays above 2 and the next refused pass tries again. The call stands left of the
                // || so that it runs even after an earlier removal.
                if (auto n = verdacht_erhoehen(s.datenordner, adresse); n && *n > 2)
                    entfernt = entziehen(s, f, adresse, stop) || entfernt;
            }
        }
    }
    // A removed mailbox must not keep its watcher, so the shared mailboxes' watchers are started
    // anew and the old handles dropped.
    if (entfernt) {
        auto alt = geteilte_postfaecher_starten(s);
        alt.clear();
    }
    return entfernt;
}

void freigabensuche_starten(Betrieb& s, Freigabensuche f) {
    if (!s.entdeckung) return;
    Aufgabengriff alt;
    // The old task's handle is taken out under the lock, then cancelled and dropped outside it,
    // before the new task starts.
    if (auto z = s.entdeckung->sperren()) alt = std::move(**z);
    if (alt) alt->abbrechen();
    alt.reset();
    // The task must not hold its own holder: dropping the state stops it.
    Betrieb b = s;
    b.entdeckung.reset();
    auto griff =
        hintergrund_starten([s = std::move(b), f = std::move(f)](std::stop_token stop) mutable {
            // The first pass runs at once. The hour counts from the end of a pass, and a stop
            // request ends the sleep and the loop.
            do {
                (void)freigabensuche_durchlauf(s, f, stop);
            } while (core::schlafen(stop, std::chrono::hours(1)));
        });
    // If the holder cannot be locked, the handle is dropped on return instead of being kept.
    if (auto z = s.entdeckung->sperren()) **z = std::move(griff);
}

}  // namespace kelvo::app
