#include "app/konten/konten.hpp"
#include "app/konten/ews_konto.hpp"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "app/abgleich/abgleich.hpp"
#include "app/abgleich/blickrunden.hpp"
#include "app/abgleich/suchpflege.hpp"
#include "app/abgleich/zubehoer.hpp"
#include "app/konten/abgleich_wiederholung.hpp"
#include "app/konten/kontenstart.hpp"
#include "app/konten/konto_sicht.hpp"
#include "app/konten/kontoarten.hpp"
#include "app/konten/kontoregister.hpp"
#include "app/konten/postwache.hpp"
#include "app/konten/standardkonto.hpp"
#include "app/laufzeit/kontowahl.hpp"
#include "app/laufzeit/leistung.hpp"
#include "app/laufzeit/nachlauf.hpp"
#include "app/mail/ordner/ordner_sicht.hpp"
#include "app/mail/versand/postausgang_nachlauf.hpp"
#include "auth/speicher.hpp"
#include "core/abgleichvorlauf.hpp"
#include "core/zeit/zeit.hpp"
#include "platform/system.hpp"
#include "store/abgleich.hpp"
#include "store/konten.hpp"
#include "store/schreibsperre.hpp"

namespace kelvo::app {

std::expected<std::vector<KontoDto>, std::string> konten(Betrieb& s) {
    auto leser = sperren_gemessen(*s.leser, kWartenLeser);
    if (!leser) return std::unexpected(std::move(leser.error()));
    auto liste = konten_mit_hauptkonto_laden(**leser);
    if (!liste) return std::unexpected(liste.error().text());
    return std::move(*liste);
}

std::expected<std::optional<std::string>, std::string> konto_aktuell(Betrieb& s) {
    auto leser = sperren_gemessen(*s.leser, kWartenLeser);
    if (!leser) return std::unexpected(std::move(leser.error()));
    auto konto = hauptkonto_text(**leser);
    if (!konto) return std::unexpected(konto.error().text());
    return std::move(*konto);
}

namespace {

// The settings of the first listed account of the kind with exactly this id.
template <class Art>
auto einstellungen_lesen(const Betrieb& s, const std::string& adresse,
                         std::string_view nicht_gefunden)
    -> std::expected<decltype(Art::einstellungen), std::string> {
    auto liste = konten_einstellungen_laden(s.datenordner, "");
    if (!liste) return std::unexpected(liste.error().text());
    for (auto& k : *liste)
        if (auto* art = std::get_if<Art>(&k); art && art->konto == adresse)
            return std::move(art->einstellungen);
    return std::unexpected(std::string(nicht_gefunden));
}

}  // namespace

std::expected<mail::Einstellungen, std::string> imap_einstellungen(Betrieb& s,
                                                                   std::string adresse) {
    return einstellungen_lesen<GemerktImap>(s, adresse, "IMAP-Konto nicht gefunden.");
}

std::expected<jmap::JmapEinstellungen, std::string> jmap_einstellungen(Betrieb& s,
                                                                       std::string adresse) {
    return einstellungen_lesen<GemerktJmap>(s, adresse, "JMAP-Konto nicht gefunden.");
}

std::expected<std::vector<TrennVerlustDto>, std::string> trennen_verlust(Betrieb& s) {
    auto kern = sperren_gemessen(*s.kern, kWartenKern);
    if (!kern) return std::unexpected(std::move(kern.error()));
    auto liste = trennverlust_auflisten((*kern)->api);
    if (!liste) return std::unexpected(liste.error().text());
    return std::move(*liste);
}

namespace {

constexpr std::string_view nachtrag_art = "nachtrag";

// The drain gives way to every waiting command: it tries again soon after.
constexpr std::chrono::milliseconds nachtrag_abstand{5};

// What the drain's threads may have grown the heap by before their arenas'
// free pages go back: each batch's documents, texts and vectors are freed on
// other threads than took them, and glibc's arenas kept them (about 150 MB
// over a first pass of 499,000 mails).
constexpr std::size_t nachlauf_gewachsen = std::size_t{32} << 20;

// Carries out the write a step left; false when it failed, which it says.
// After a write (the end of a batch) the freed heap goes back when it grew.
bool schreiben(Nachlaufschritt& schritt, bool index) {
    const bool schreibt = static_cast<bool>(schritt.schreiben);
    auto r = schritt.schreiben.ausfuehren();
    if (schreibt) (void)platform::gewachsenen_speicher_abgeben(nachlauf_gewachsen);
    if (!r)
        std::fprintf(
            stderr,
            index ? "Suchindex: Nachtrag unterbrochen: %s\n" : "Vektoren nicht sicherbar: %s\n",
            r.error().text().c_str());
    return r.has_value();
}

// What an embedding step leaves for the next: the batches it had embedded
// without the core, and whether the endpoint failed (then no more are taken).
struct Einbettfolge {
    std::optional<Einbettauftrag> erledigt;
    bool gescheitert = false;
};

// One step of the drain per hold of the core; its index write and the
// embedding endpoint's round trip run after the hold, and only then is the
// next step planned, so that no step waits under the core for the work of
// the one before. `mit_index` false: straight to the embedding, after a
// commit that failed.
void nachtrag_planen(Betrieb& b, core::Laufzeit* laufzeit, bool mit_index,
                     Einbettfolge folge = {}) {
    // Only what the drain needs of the runtime rides along; the flush list
    // only weakly, as its timers hold this drain.
    auto kern = b.kern;
    auto zahlen = b.indexzahlen;
    std::weak_ptr<Nachlaeufe> nachlaeufe = b.nachlaeufe;
    const auto naechster = [kern, zahlen, nachlaeufe, laufzeit](bool mit_index,
                                                                Einbettfolge folge) {
        Betrieb griff;
        griff.kern = kern;
        griff.indexzahlen = zahlen;
        griff.nachlaeufe = nachlaeufe.lock();
        if (griff.nachlaeufe) nachtrag_planen(griff, laufzeit, mit_index, std::move(folge));
    };
    // The drain ends, or takes one more step for a start asked for meanwhile.
    const auto ende = [nachlaeufe, naechster](Einbettfolge folge) {
        if (auto n = nachlaeufe.lock(); n && !kette_enden(*n, nachtrag_art))
            naechster(true, std::move(folge));
    };
    auto vorher = std::make_shared<Einbettfolge>(std::move(folge));
    auto stapel = [kern, zahlen, laufzeit, naechster, ende, nachlaeufe, mit_index,
                   vorher](Kernzustand& k) -> Kernfrei {
        if (auto n = nachlaeufe.lock(); n && laufzeit) kette_schritt(*n, nachtrag_art);
        // A command waiting for the core ends the batch early; the next one
        // is tried only once no command waits (`versuchen_nachrangig`).
        const auto abgeben = [&kern] { return kern && kern->wartende() > 0; };
        // Stored before anything else: an index step may end this hold.
        bool gescheitert = vorher->gescheitert;
        if (auto erledigt = std::exchange(vorher->erledigt, std::nullopt)) {
            auto r = einbettungen_ablegen(k.api, core::jetzt_ms(), *erledigt, abgeben);
            if (!r) std::fprintf(stderr, "Einbettung unterbrochen: %s\n", r.error().text().c_str());
            gescheitert = gescheitert || !r || !*r;
            // It gave way to a command: the next hold stores the rest first.
            if (r && erledigt->offen()) {
                if (zahlen) indexzahlen_ablegen(*zahlen, k.api);
                return [naechster, mit_index,
                        folge = Einbettfolge{std::move(erledigt), gescheitert}]() mutable {
                    naechster(mit_index, std::move(folge));
                };
            }
        }
        for (bool index = mit_index;; index = true) {
            // The index's documents first: a search waits for them, not for vectors.
            AppResult<Nachlaufschritt> schritt = Nachlaufschritt{};
            if (index) {
                schritt = suchindex_schritt(k.api, abgeben);
                if (!schritt)
                    std::fprintf(stderr, "Suchindex: Nachtrag unterbrochen: %s\n",
                                 schritt.error().text().c_str());
                index = schritt && (schritt->weiter || schritt->schreiben);
            }
            if (!index) {
                // Without a runtime the steps run here, the endpoint asked in place.
                const auto weg = gescheitert ? Einbettweg::keiner
                                 : laufzeit  ? Einbettweg::ohne_kern
                                             : Einbettweg::hier;
                schritt = einbettung_schritt(k.api, core::jetzt_ms(), weg, abgeben);
                if (!schritt) {
                    std::fprintf(stderr, "Einbettung unterbrochen: %s\n",
                                 schritt.error().text().c_str());
                    if (zahlen) indexzahlen_ablegen(*zahlen, k.api);
                    if (!laufzeit) return {};
                    return [ende] { ende({}); };
                }
            }
            if (zahlen) indexzahlen_ablegen(*zahlen, k.api);
            if (!laufzeit) {
                (void)schreiben(*schritt, index);
                if (!schritt->weiter && !index) return {};
                continue;
            }
            return [schritt = std::move(*schritt), index, naechster, ende, gescheitert]() mutable {
                // After a commit the next step takes the figures and goes on.
                bool weiter = schritt.weiter || index;
                const bool geschrieben = schreiben(schritt, index);
                // A last save that failed would only fail again.
                if (!geschrieben && !index && schritt.durch) weiter = false;
                Einbettfolge folge{std::move(schritt.einbetten), gescheitert};
                if (folge.erledigt) folge.erledigt->einbetten();
                if (weiter)
                    naechster(geschrieben || !index, std::move(folge));
                else
                    ende(std::move(folge));
            };
        }
    };
    nachlauf_kernfrei_starten(b, laufzeit, std::string(nachtrag_art), std::move(stapel),
                              nachtrag_abstand);
}

}  // namespace

void nachtrag_nachlauf_starten(Betrieb& b, core::Laufzeit* laufzeit) {
    // One drain at a time: one started beside a drain whose batch is out at
    // the endpoint took the batches after it, and the first one's planning then
    // found it waiting and dropped its embedded batch.
    if (laufzeit && !kette_beginnen(*b.nachlaeufe, nachtrag_art)) return;
    nachtrag_planen(b, laufzeit, true);
}

namespace {

// One pass under the held core: the notices to the notice slot, the live
// progress, the index figures; the vector save it prepares goes to `sicherung`.
// A folder's step gives way between its transactions to a look handed in and
// to a holder waiting for the core: for the holder the pass ends, marked in
// `abgleich_abgegeben`; with `weiter_im_halt` the caller runs it again soon,
// so looks handed in meanwhile keep waiting for it.
AppResult<SyncErgebnisDto> durchlauf(const Betrieb& s, Kernzustand& k,
                                     search::Indexschreibung& sicherung,
                                     const Abgleichgrenzen& vorgabe, bool weiter_im_halt) {
    Abgleichgrenzen grenzen = vorgabe;
    grenzen.liste_behalten = weiter_im_halt;
    if (s.hinweis && !grenzen.hinweisen)
        grenzen.hinweisen = [fach = s.hinweis](std::string text) {
            hinweis_setzen(*fach, std::move(text));
        };
    if (s.kern && !grenzen.kern_wartet)
        grenzen.kern_wartet = [kern = s.kern.get()] { return kern->wartende() > 0; };
    // A watcher's look at the inbox is carried out between the folders, not after the pass.
    if (s.zwischenblicke) {
        s.zwischenblicke->beginnen();
        grenzen.zwischendurch = [&api = k.api, blicke = s.zwischenblicke,
                                 wartet = grenzen.kern_wartet](bool im_schritt) {
            blicke_in_runden(*blicke, api, im_schritt, [&wartet] { return !wartet || !wartet(); });
        };
        grenzen.blick_wartet = [blicke = s.zwischenblicke] { return blicke->stehen_an(); };
        // The caller's own hook is told too.
        grenzen.schritt_beginnt = [blicke = s.zwischenblicke, davor = vorgabe.schritt_beginnt](
                                      std::string_view konto, std::string_view ordner) {
            blicke->schritt({std::string(konto), std::string(ordner)});
            if (davor) davor(konto, ordner);
        };
    }
    // Only a holder waiting for the core ends a folder's step: a look handed in is let in after
    // the step's next commit, and the step goes on with what it fetched ahead. Ending the step
    // for it threw the stapels read ahead away and began the folder anew with a small one, for
    // every mail that came during a first sync.
    if (!grenzen.abgeben && grenzen.kern_wartet) grenzen.abgeben = grenzen.kern_wartet;
    auto fortschritt = s.fortschritt;
    auto ergebnis = postfaecher_abgleichen(
        k.api,
        [fortschritt](const SyncFortschrittDto& f) {
            if (fortschritt) syncfortschritt_ablegen(*fortschritt, f);
        },
        core::jetzt_ms(), grenzen, &sicherung);
    if (ergebnis && k.api.abgleich_abgegeben && weiter_im_halt) {
        if (s.indexzahlen) indexzahlen_ablegen(*s.indexzahlen, k.api);
        return ergebnis;
    }
    if (s.zwischenblicke) {
        // The prepared vector save holds the vector lock, and a look's mail is embedded:
        // the save lets go, the looks run, the save is prepared again over what they added.
        sicherung = search::Indexschreibung();
        s.zwischenblicke->beenden(k.api);
        sicherung = search::suchindex_vektorsicherung_ohne_warten(k.api.index);
    }
    if (s.indexzahlen) indexzahlen_ablegen(*s.indexzahlen, k.api);
    return ergebnis;
}

// After the core is let go: the vector save, then the drain of what the pass queued.
void nach_dem_durchlauf(Betrieb& s, core::Laufzeit* laufzeit, search::Indexschreibung& sicherung) {
    if (auto r = sicherung.ausfuehren(); !r)
        std::fprintf(stderr, "Vektoren nicht sicherbar: %s\n", r.error().text().c_str());
    nachtrag_nachlauf_starten(s, laufzeit);
    if (s.fortschritt)
        if (auto z = s.fortschritt->sperren()) (**z).laeuft = false;
}

// Lets the holders that wait for the core have it: after the pass let go,
// until one of them took it (the count drops) or none is left, at most
// `kAbgabeFrist`; then the pass waits for the core as usual.
constexpr std::chrono::milliseconds kAbgabeFrist{1'000};
void kern_weitergeben(core::Gesperrt<Kernzustand>& kern) {
    const auto vorher = kern.wartende();
    const auto ende = std::chrono::steady_clock::now() + kAbgabeFrist;
    while (kern.wartende() > 0 && kern.wartende() >= vorher &&
           std::chrono::steady_clock::now() < ende)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void folgeabgleich_planen(Betrieb& b, core::Laufzeit* laufzeit, const Abgleichgrenzen& grenzen);
// After a pass that planned no follow-up and left the store short (it failed, or ended with a
// folder's feed unfinished): one more on the runtime's timer, the waits growing. A pass that
// leaves every mailbox whole ends the row, and so does a failure that only the user can mend.
void wiederholen_falls_kurz(Betrieb& b, core::Laufzeit* laufzeit, const Abgleichgrenzen& grenzen,
                            const Abgleichrest& rest, bool weiter);

// The mailboxes' providers that sign a session in ahead of the next pass.
std::vector<core::BackendHandle> abgleichvorlaeufe(Kern& api) {
    std::vector<core::BackendHandle> aus;
    const auto nehmen = [&aus](const core::BackendHandle& a) {
        if (a && dynamic_cast<core::Abgleichvorlauf*>(a.get())) aus.push_back(a);
    };
    nehmen(api.haupt.anbieter);
    for (const auto& [id, zugang] : api.geteilte_postfaecher) nehmen(zugang.anbieter);
    return aus;
}

// A pass that left a folder's feed at its page cap or its time is followed by
// passes of their own, each a hold of the core on the follow-up timer (so a
// command goes first), until one ends every feed or brings nothing more.
void folgeabgleich_planen(Betrieb& b, core::Laufzeit* laufzeit, const Abgleichgrenzen& grenzen) {
    Folgegriff griff(b);
    nachlauf_kernfrei_starten(
        b, laufzeit, "folgeabgleich", [griff, laufzeit, grenzen](Kernzustand& k) -> Kernfrei {
            auto s = griff.betrieb();
            if (!s) return {};
            search::Indexschreibung sicherung;
            auto ergebnis = durchlauf(*s, k, sicherung, grenzen, false);
            std::optional<AppError> fehler;
            if (!ergebnis) fehler = std::move(ergebnis.error());
            if (fehler && s->hinweis) hinweis_setzen(*s->hinweis, fehler->text());
            const bool weiter = weiter_abgleichen(k.api, ergebnis);
            // A pass that gave way has its rest in the next one: its outcome is that one's.
            const bool zu_ende = !(ergebnis && k.api.abgleich_abgegeben);
            auto teil = ergebnis ? ergebnis->teilFehler : std::nullopt;
            auto rest = abgleichrest(k.api, fehler ? &*fehler : nullptr);
            return [griff, laufzeit, grenzen, weiter, zu_ende, fehler = std::move(fehler),
                    teil = std::move(teil), rest = std::move(rest),
                    sicherung = std::move(sicherung)]() mutable {
                auto s = griff.betrieb();
                if (!s) return;
                nach_dem_durchlauf(*s, laufzeit, sicherung);
                if (zu_ende)
                    abgleichausgang_ablegen(
                        *s, fehler ? std::optional(fehler->text()) : std::nullopt, teil);
                stand_erhoehen(*s);
                if (weiter) folgeabgleich_planen(*s, laufzeit, grenzen);
                wiederholen_falls_kurz(*s, laufzeit, grenzen, rest, weiter);
            };
        });
}

void wiederholen_falls_kurz(Betrieb& b, core::Laufzeit* laufzeit, const Abgleichgrenzen& grenzen,
                            const Abgleichrest& rest, bool weiter) {
    if (!rest.kurz) return wiederholung_beenden(b);
    if (weiter || !laufzeit) return;
    Folgegriff griff(b);
    wiederholung_planen(
        b, *laufzeit, rest.grund ? &*rest.grund : nullptr,
        [griff, laufzeit, grenzen] {
            if (auto s = griff.betrieb()) folgeabgleich_planen(*s, laufzeit, grenzen);
        },
        rest.postfach);
}

}  // namespace

void abgleich_nachbereiten(Betrieb& b, core::Laufzeit* laufzeit, Kern& api,
                           const AppResult<SyncErgebnisDto>& ergebnis) {
    if (ergebnis)
        abgleichausgang_ablegen(b, std::nullopt, ergebnis->teilFehler);
    else
        abgleichausgang_ablegen(b, ergebnis.error().text());
    // A feed left unfinished comes with the try, which runs the follow-ups `sync_now` would.
    wiederholen_falls_kurz(b, laufzeit, {},
                           abgleichrest(api, ergebnis ? nullptr : &ergebnis.error()), false);
}

std::expected<SyncErgebnisDto, std::string> sync_now(Betrieb& s, core::Laufzeit* laufzeit) {
    return sync_now(s, laufzeit, {});
}

namespace {

// An index found damaged or deleted while the program runs is set aside and opened anew at
// this write, as the start would, and its task rebuilds it from the store.
void suchindex_pruefen(Betrieb& s, Kernzustand& k, core::Laufzeit* laufzeit) {
    auto erneuert = suchindex_erneuern(k);
    if (!erneuert) {
        std::fprintf(stderr, "Suchindex: %s\n", erneuert.error().text().c_str());
        return;
    }
    if (!*erneuert || !laufzeit || !s.hinweis) return;
    laufzeit->starten([kern = s.kern, hinweis = s.hinweis](std::stop_token stop) {
        suchindex_aufbau_aufgabe(stop, *kern, *hinweis);
    });
}

}  // namespace

std::expected<SyncErgebnisDto, std::string> sync_now(Betrieb& s, core::Laufzeit* laufzeit,
                                                     const Abgleichgrenzen& grenzen) {
    // A pass that could keep nothing says why instead of answering that nothing changed.
    if (const auto sperre = store::schreibsperre_text()) {
        abgleichausgang_ablegen(s, std::string(*sperre));
        return std::unexpected(std::string(*sperre));
    }
    auto kern = sperren_gemessen(*s.kern, kWartenAbgleich);
    if (!kern) {
        abgleichausgang_ablegen(s, kern.error());
        return std::unexpected(std::move(kern.error()));
    }
    const auto anfang = std::chrono::steady_clock::now();
    suchindex_pruefen(s, **kern, laufzeit);
    search::Indexschreibung vektorsicherung;
    auto ergebnis = durchlauf(s, **kern, vektorsicherung, grenzen, true);
    // A pass that gave way lets the waiting holders have the core, takes it
    // again and goes on from what the store holds; the answer counts them all.
    SyncErgebnisDto bisher;
    while (ergebnis && (*kern)->api.abgleich_abgegeben) {
        syncergebnis_addieren(bisher, *ergebnis);
        kern = std::unexpected(std::string());
        const auto abgegeben = std::chrono::steady_clock::now();
        kern_weitergeben(*s.kern);
        auto wieder = sperren_gemessen(*s.kern, kWartenAbgleich);
        if (!wieder) {
            nach_dem_durchlauf(s, laufzeit, vektorsicherung);
            abgleichausgang_ablegen(s, wieder.error());
            // The pass stopped midway through a folder.
            wiederholen_falls_kurz(s, laufzeit, grenzen,
                                   {true, AppError::unzugaenglich(wieder.error()), {}}, false);
            return std::unexpected(std::move(wieder.error()));
        }
        kern.emplace(std::move(*wieder));
        // Each give-way, with the time until the pass had the core again.
        perf_log_entry(
            "abgabe",
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - abgegeben)
                                           .count()),
            "Abgleich");
        ergebnis = durchlauf(s, **kern, vektorsicherung, grenzen, true);
    }
    if (ergebnis) {
        syncergebnis_addieren(bisher, *ergebnis);
        ergebnis = std::move(bisher);
    }
    const bool weiter = weiter_abgleichen((*kern)->api, ergebnis);
    const auto rest = abgleichrest((*kern)->api, ergebnis ? nullptr : &ergebnis.error());
    if (ergebnis) versandhinweis_aufheben(s.hinweis.get(), (*kern)->api.haupt.speicher);
    suchindex_pruefen(s, **kern, laufzeit);
    const auto vorlaeufe =
        ergebnis ? abgleichvorlaeufe((*kern)->api) : std::vector<core::BackendHandle>{};
    // The drain takes the core after the pass let go of it.
    kern = std::unexpected(std::string());
    // Before the drain is planned: without a runtime it takes the core on this
    // thread. Also after a failure: what the folders before it stored is queued.
    nach_dem_durchlauf(s, laufzeit, vektorsicherung);
    // The next pass the user asks for soon after finds its listing's session signed in.
    if (laufzeit && !vorlaeufe.empty())
        laufzeit->starten([vorlaeufe](std::stop_token stop) {
            for (const auto& a : vorlaeufe) {
                if (stop.stop_requested()) return;
                if (auto* v = dynamic_cast<core::Abgleichvorlauf*>(a.get()))
                    v->naechsten_abgleich_vorbereiten();
            }
        });
    const auto dauer = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - anfang)
                           .count();
    if (dauer >= 50)
        perf_log_entry("abgleich", static_cast<std::uint64_t>(dauer),
                       ergebnis ? std::to_string(ergebnis->upserted) + " neu, " +
                                      std::to_string(ergebnis->deleted) + " weg"
                                : std::string("gescheitert"));
    if (ergebnis)
        abgleichausgang_ablegen(s, std::nullopt, ergebnis->teilFehler);
    else
        abgleichausgang_ablegen(s, ergebnis.error().text());
    wiederholen_falls_kurz(s, laufzeit, grenzen, rest, weiter);
    if (!ergebnis) return std::unexpected(ergebnis.error().text());
    stand_erhoehen(s);
    if (weiter) folgeabgleich_planen(s, laufzeit, grenzen);
    return std::move(*ergebnis);
}

std::expected<ZubehoerAbgleichDto, std::string> sync_zubehoer(Betrieb& s,
                                                              std::optional<std::string> konto) {
    // An account without contacts, calendars, tasks and notes has nothing to fetch: it is
    // answered without the core, so that a first sync does not give way for it.
    if (s.anhaenge)
        if (auto r = anbieter_im_register(
                *s.anhaenge, konto ? std::optional<std::string_view>(*konto) : std::nullopt)) {
            const core::Faehigkeiten f = r->anbieter->capabilities();
            if (!f.kontakte && !f.kalender && !f.aufgaben && !f.notizen)
                return ZubehoerAbgleichDto{};
        }
    auto kern = s.kern->sperren();
    if (!kern) return std::unexpected(std::string(kKernUnklar));
    return fehler_als_text(zubehoer_abgleichen(
        (*kern)->api, konto ? std::optional<std::string_view>(*konto) : std::nullopt,
        core::jetzt_ms()));
}

std::expected<KontoInventarDto, std::string> account_inventory(Betrieb& s, std::string account) {
    KontoInventarDto inventar;
    {
        auto leser = s.leser->sperren();
        if (!leser) return std::unexpected(std::string(kKernUnklar));
        auto bestand = bestand_zaehlen(**leser, account, core::jetzt_ms());
        if (!bestand) return std::unexpected(bestand.error().text());
        inventar.contacts = bestand->kontakte;
        inventar.calendar = bestand->termine;
    }
    // Never behind a pass: a busy core leaves the provider's answer unknown.
    if (auto z = s.kern->versuchen(); z && *z)
        if (auto f = faehigkeiten_fuer_konto((**z)->api, std::string_view(account))) {
            inventar.contactsConnected = f->kontakte;
            inventar.calendarConnected = f->kalender;
        }
    return inventar;
}

std::vector<Aufgabengriff> kontenaufgaben_anhalten(Betrieb& s) {
    std::vector<Aufgabengriff> griffe;
    for (auto* fach : {s.neue_post_haupt.get(), s.entdeckung.get()}) {
        if (!fach) continue;
        if (auto z = fach->sperren(); z && **z) griffe.push_back(std::move(**z));
    }
    // Asked to stop now; joined only when the caller has let go of the core.
    for (auto& g : griffe)
        if (g) g->abbrechen();
    for (auto& g : geteilte_postfaecher_anhalten(s)) griffe.push_back(std::move(g));
    return griffe;
}

void kontenaufgaben_neu_starten(Betrieb& s, const Frischeanmeldung* frisch) {
    auto alt = kontenaufgaben_anhalten(s);
    alt.clear();
    auto neu = weitere_konten_starten(s, frisch);
    if (!s.konten_aufgaben) return;
    if (auto z = s.konten_aufgaben->sperren())
        for (auto& g : neu) (**z).push_back(std::move(g));
}

void kontenaufgaben_beim_start(Betrieb& s) {
    auto haupt = gemerktes_postfach_laden(s.datenordner);
    // An Exchange main account brings its shared mailboxes; every other kind only the accounts.
    if (haupt && *haupt && gemerkte_art(**haupt) == "ews") {
        ews_hauptkonto_beim_start(s);
        auto alt = geteilte_postfaecher_starten(s);
        return;
    }
    kontenaufgaben_neu_starten(s);
}

void kern_wie_beim_start_einsetzen(Betrieb& s, Kernzustand& kern) {
    if (auto leer = kern_oeffnen(std::nullopt)) kern_ersetzen(kern, std::move(*leer));
    std::optional<std::string> ausfall;
    if (s.microsoft) {
        auto mit = hauptkonto_oeffnen(kontenbetrieb(s).arten, *s.microsoft, s.datenordner);
        if (mit && *mit) {
            kern_ersetzen(kern, std::move(**mit));
            return;
        }
        if (mit) ausfall = std::move(mit->error());
    }
    if (auto neu = kern_oeffnen(s.datenordner)) {
        neu->api.hauptkonto_ausfall = std::move(ausfall);
        kern_ersetzen(kern, std::move(*neu));
    }
}

std::expected<void, std::string> hauptkern_tauschen(
    Betrieb& s, Kernzustand& kern,
    const std::function<std::expected<std::unique_ptr<core::Backend>, std::string>()>& bauen,
    const std::string& konto) {
    // The running index lets go of its files and the engine's lock before the new core opens
    // them; the running store stays open until the new core takes its place (an empty core
    // in memory cost each connect some 10 ms for its schema).
    if (auto leer = search::suchindex_anlegen(llm_einbett_breite_lesen(kern.api.haupt.speicher)))
        kern.api.index = std::move(*leer);
    auto anbieter = bauen();
    if (!anbieter) {
        kern_wie_beim_start_einsetzen(s, kern);
        return std::unexpected(std::move(anbieter.error()));
    }
    auto neu = kern_mit_hauptkonto_oeffnen(kontenbetrieb(s).arten, *s.microsoft, s.datenordner,
                                           std::move(*anbieter), konto);
    if (!neu) {
        kern_wie_beim_start_einsetzen(s, kern);
        return std::unexpected(std::move(neu.error()));
    }
    kern_ersetzen(kern, std::move(*neu));
    return {};
}

namespace {

void hinweis_leeren(Betrieb& s) {
    if (s.hinweis)
        if (auto fach = s.hinweis->sperren()) (**fach).reset();
}

void anhaenge_vergessen(Betrieb& s, const std::string& konto) {
    if (s.anhaenge) anhangsregister_konto_entfernen(*s.anhaenge, konto);
}

auth::Anmeldeablage anmeldeablage(const Betrieb& s) {
    return {std::string(auth::kAnmeldeDienst),
            s.microsoft ? s.microsoft->anmeldespeicher : nullptr};
}

// The core held once without waiting: a pass may be writing.
std::expected<core::Gesperrt<Kernzustand>::Zugriff, std::string> kern_ohne_warten(Betrieb& s) {
    auto z = s.kern->versuchen();
    if (!z) return std::unexpected(std::string(kEntfernenWaehrendAbgleich));
    if (!*z) return std::unexpected(std::string(kKernUnklar));
    return std::move(**z);
}

// The first stored own account that can still be read; none when no account is left.
std::optional<std::string> naechstes_hauptkonto(const Betrieb& s) {
    auto liste = konten_einzeln_laden(s.datenordner, "");
    if (!liste) return std::nullopt;
    for (const auto& eintrag : *liste)
        if (eintrag) return gemerktes_konto(*eintrag);
    return std::nullopt;
}

}  // namespace

std::expected<void, std::string> konto_entfernen(Betrieb& s, std::string adresse,
                                                 const std::vector<std::string>& verwerfen) {
    std::vector<Aufgabengriff> angehalten;
    bool neu_starten = false;
    {
        auto kern = kern_ohne_warten(s);
        if (!kern) return std::unexpected(std::move(kern.error()));
        Kernzustand& k = **kern;
        auto& db = k.api.haupt.speicher;
        // Its shared mailboxes lend its access: they go with it.
        auto mit = freigaben_des_kontos(db, adresse);
        if (!mit) return std::unexpected(mit.error().text());
        std::vector<std::string> weg{adresse};
        weg.insert(weg.end(), mit->begin(), mit->end());
        for (const auto& konto : weg) {
            if (auto w = wartende_post_pruefen(db, konto, verwerfen); !w)
                return std::unexpected(w.error().text());
            else if (*w)
                return std::unexpected(std::move(**w));
        }
        auto haupt = hauptkonto_text(db);
        if (!haupt) return std::unexpected(haupt.error().text());
        const bool ist_haupt = *haupt && **haupt == adresse;
        // The shared mailboxes first: without them nothing is left that points at the account.
        for (auto it = weg.rbegin(); it != weg.rend(); ++it) {
            anhaenge_vergessen(s, *it);
            if (auto r = konto_lokal_entfernen(k.api, *it); !r)
                return std::unexpected(r.error().text());
        }
        // The local copy is gone either way; a sign-in left behind only costs a keyring entry.
        (void)auth::abgelegte_anmeldung_entfernen(anmeldeablage(s), adresse);
        if (ist_haupt) {
            // The next own account in list order takes over; the others go on as they were.
            auto naechstes = naechstes_hauptkonto(s);
            auto r = naechstes ? hauptkonto_merken(db, *naechstes) : hauptkonto_vergessen(db);
            if (!r) return std::unexpected(r.error().text());
            angehalten = kontenaufgaben_anhalten(s);
            kern_wie_beim_start_einsetzen(s, k);
            neu_starten = true;
        } else if (*haupt) {
            // The removed account's watcher goes; the others start afresh.
            angehalten = geteilte_postfaecher_starten(s);
        }
    }
    angehalten.clear();
    if (neu_starten) kontenaufgaben_beim_start(s);
    stand_erhoehen(s);
    return {};
}

std::expected<void, std::string> konto_trennen(Betrieb& s,
                                               const std::vector<std::string>& verwerfen) {
    std::vector<Aufgabengriff> angehalten;
    std::optional<std::string> fehler;
    {
        auto kern = kern_ohne_warten(s);
        if (!kern) return std::unexpected(std::move(kern.error()));
        Kernzustand& k = **kern;
        auto& db = k.api.haupt.speicher;
        auto ids = store::store_list_account_ids(db);
        if (!ids) return std::unexpected(AppError::store(std::move(ids.error())).text());
        for (const auto& id : *ids) {
            if (auto w = wartende_post_pruefen(db, id, verwerfen); !w)
                return std::unexpected(w.error().text());
            else if (*w)
                return std::unexpected(std::move(**w));
        }
        angehalten = kontenaufgaben_anhalten(s);
        hinweis_leeren(s);
        auto entfernt = alle_konten_lokal_entfernen(k.api);
        if (!entfernt) {
            fehler = entfernt.error().text();
        } else {
            for (const auto& id : *entfernt) {
                anhaenge_vergessen(s, id);
                if (auto r = auth::abgelegte_anmeldung_entfernen(anmeldeablage(s), id);
                    !r && !fehler)
                    fehler = auth::anmeldefehler_text(r.error());
            }
        }
        // Whatever failed, the core must not keep providers of removed accounts.
        if (entfernt) {
            if (auto leer = kern_oeffnen(std::nullopt)) kern_ersetzen(k, std::move(*leer));
            auto neu = kern_oeffnen(s.datenordner);
            if (neu)
                kern_ersetzen(k, std::move(*neu));
            else if (!fehler)
                fehler = neu.error().text();
        }
    }
    angehalten.clear();
    stand_erhoehen(s);
    if (fehler) return std::unexpected(std::move(*fehler));
    return {};
}

}  // namespace kelvo::app
