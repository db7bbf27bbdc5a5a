#include "app/abgleich/abgleich.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/abgleich/aufbewahrung.hpp"
#include "app/abgleich/blickrunden.hpp"
#include "app/abgleich/suchpflege.hpp"
#include "app/abgleich/zubehoer.hpp"
#include "core/sonderordner.hpp"
#include "platform/system.hpp"
#include "search/embed_queue.hpp"
#include "standards/jmap/abgleich.hpp"
#include "store/abgleich.hpp"
#include "store/logkopie.hpp"
#include "store/logpflege.hpp"
#include "store/mail/einbettung.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/ordner.hpp"
#include "store/mail/outbox.hpp"
#include "store/mail/seiten.hpp"
#include "store/pragma.hpp"
#include "sync/mail_move_refresh.hpp"
#include "sync/ordner_abgleich.hpp"
#include "sync/outbox.hpp"

namespace kelvo::app {

namespace {

using Uhr = std::chrono::steady_clock;

template <class T>
AppResult<T> gespeichert(std::expected<T, store::StoreError> r) {
    if (!r) return std::unexpected(AppError::store(std::move(r.error())));
    return std::move(*r);
}

// The pass writes a folder's pages in transactions of up to
// AENDERUNGEN_JE_STAPEL mails, some 7 MB of pages with their full-text and
// queue rows; in the connection's usual 2 MB cache they were spilled to the
// WAL mid-transaction, read back and their frames' checksums rewritten at the
// commit. The larger cache holds only while the pass writes; the pages go
// back after it.
class Passcache {
  public:
    static constexpr std::int64_t kib = 32 * 1024;
    // Below the process's mmap threshold (32 MiB), so the block comes from the arena.
    static constexpr std::size_t vorstrecken = std::size_t{28} << 20;

    explicit Passcache(store::Store& store) : store_(store) {
        // The cache's pages come from this thread's arena: grown at once, not by the page.
        platform::arena_vorstrecken(vorstrecken);
        // Negative values are KiB; a positive one counts pages and is left as it is.
        const auto jetzt =
            store::verbindungswert_lesen(store_.db(), store::Verbindungswert::Seitencache);
        if (!jetzt || *jetzt >= 0 || -*jetzt >= kib) return;
        if (store::verbindungswert_setzen(store_.db(), store::Verbindungswert::Seitencache, -kib))
            vorher_ = *jetzt;
    }
    ~Passcache() {
        if (!vorher_) return;
        (void)store::verbindungswert_setzen(store_.db(), store::Verbindungswert::Seitencache,
                                            *vorher_);
        seitencache_abgeben(store_);
    }
    Passcache(const Passcache&) = delete;
    Passcache& operator=(const Passcache&) = delete;

  private:
    store::Store& store_;
    std::optional<std::int64_t> vorher_;
};

// At the usual checkpoint every 1,000 log pages nearly every stapel's commit
// ended in one, writing again the pages the next stapels change once more.
// While the pass writes, the log grows to some 128 MB before the writer
// copies what is left itself, and its pages are copied meanwhile on the
// account's copier (`store::Logpflege`): the writer's own copy ends in a
// sync of the file, 50-70 ms in which a first sync's fetch and index thread
// waited for it (at 40 MB four to five times in a pass of 20,000 mails);
// what it holds at the end is checkpointed then, without waiting for
// readers, once it is past the usual page count: below it SQLite would not
// have checkpointed either, and a pass that found nothing changed then
// costs no copy and no disk sync. That copy runs on the account's copier
// after the pass has answered (a pass of 200 flag changes paid up to 50 ms
// for it before its answer); past the usual count the writer's own
// checkpoint still bounds the log, and meanwhile finds the copier's lock and
// does not wait for it. Meanwhile the log is not cut back to its
// usual size each time it starts anew: its pages are written over in place,
// where cutting the file and growing it again showed in a first sync's
// profile. The settings belong to the connection: a killed pass leaves
// nothing of them.
class Passlog {
  public:
    static constexpr std::int64_t seiten = 10'000;
    // Pages of 4 KiB, as tarvex.db's.
    static constexpr std::int64_t kopierseiten = 32'768;

    Passlog(store::Store& store, std::unique_ptr<store::Logkopierer>& kopierer)
        : store_(store), kopierer_(kopierer) {
        // 0 or less: no automatic checkpoints, left as it is.
        const auto jetzt =
            store::verbindungswert_lesen(store_.db(), store::Verbindungswert::Pruefpunktseiten);
        if (!jetzt || *jetzt <= 0 || *jetzt >= seiten) return;
        // Made once for the account (a store opened anew is another file).
        if (!kopierer_ || kopierer_->datei() != store_.db().dateiname()) {
            kopierer_.reset();
            if (auto k = store::Logkopierer::starten(store_.db())) kopierer_ = std::move(*k);
        }
        if (auto pflege =
                kopierer_
                    ? store::Logpflege::auf(store_.db(), *kopierer_, static_cast<int>(kopierseiten))
                    : store::Logpflege::starten(store_.db(), static_cast<int>(kopierseiten))
                          .value_or(nullptr)) {
            pflege_ = std::move(pflege);
            vorher_ = *jetzt;
            if (const auto g =
                    store::verbindungswert_lesen(store_.db(), store::Verbindungswert::Loggrenze);
                g &&
                store::verbindungswert_setzen(store_.db(), store::Verbindungswert::Loggrenze, -1))
                grenze_ = *g;
        } else if (store::verbindungswert_setzen(
                       store_.db(), store::Verbindungswert::Pruefpunktseiten, seiten)) {
            vorher_ = *jetzt;
        }
    }
    ~Passlog() {
        if (!vorher_) return;
        const bool klein = pflege_ && pflege_->im_log() < *vorher_;
        pflege_.reset();
        if (grenze_)
            (void)store::verbindungswert_setzen(store_.db(), store::Verbindungswert::Loggrenze,
                                                *grenze_);
        (void)store::verbindungswert_setzen(store_.db(), store::Verbindungswert::Pruefpunktseiten,
                                            *vorher_);
        if (klein) return;
        if (kopierer_)
            kopierer_->anstossen();
        else
            (void)store::log_uebertragen(store_.db());
    }
    Passlog(const Passlog&) = delete;
    Passlog& operator=(const Passlog&) = delete;

  private:
    store::Store& store_;
    std::unique_ptr<store::Logkopierer>& kopierer_;
    std::optional<std::int64_t> vorher_;
    std::optional<std::int64_t> grenze_;
    std::unique_ptr<store::Logpflege> pflege_;
};

bool durchsuchbar(core::FolderRole rolle) {
    return rolle != core::FolderRole::trash && rolle != core::FolderRole::junk;
}

void addieren(SyncErgebnisDto& summe, const SyncErgebnisDto& teil) {
    summe.upserted += teil.upserted;
    summe.deleted += teil.deleted;
    summe.embedded += teil.embedded;
    summe.embedBacklog += teil.embedBacklog;
    summe.restored += teil.restored;
    summe.versandt += teil.versandt;
}

// Folder totals from the store when the provider reported none: the newest
// messages counted per folder (kept by the store while they stand); a folder
// never synchronised and still at 0 is estimated by the provider.
AppResult<void> ordnerzahlen_ergaenzen(std::string_view konto, Kontozugang& zugang,
                                       std::vector<core::Folder>& ordner,
                                       std::optional<std::int64_t> grenze) {
    if (std::any_of(ordner.begin(), ordner.end(), [](const auto& f) { return f.total > 0; }))
        return {};
    auto zahlen = gespeichert(store::store_count_recent_messages_by_folder(zugang.speicher, konto,
                                                                           zaehl_nachrichten_max));
    if (!zahlen) return std::unexpected(std::move(zahlen.error()));
    for (auto& f : ordner) {
        if (auto z = zahlen->find(f.id); z != zahlen->end()) {
            f.total = z->second.total;
            f.unread = z->second.unread;
        }
        if (f.total != 0) continue;
        auto stand = gespeichert(store::store_get_sync_state(zugang.speicher, konto, f.id));
        if (!stand) return std::unexpected(std::move(stand.error()));
        if (*stand) continue;
        const auto schaetzung =
            zugang.anbieter->estimate_folder(f.id, core::SyncAnfrage{grenze, std::nullopt});
        if (schaetzung) {
            f.total = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(*schaetzung, std::numeric_limits<std::uint32_t>::max()));
        }
    }
    return {};
}

struct Fortschritt {
    const Fortschrittsmelder& melden;
    std::string praefix;
    std::uint64_t gesamt = 0;
    std::uint64_t erwartet = 0;
    std::uint64_t anfangszahl = 0;
    Uhr::time_point anfang = Uhr::now();

    void senden(std::string ordner, std::uint64_t fertig, std::uint64_t geholt) const {
        if (!melden) return;
        const auto vergangen =
            std::chrono::duration_cast<std::chrono::milliseconds>(Uhr::now() - anfang).count();
        SyncFortschrittDto d;
        d.laeuft = true;
        d.ordner = std::move(ordner);
        d.ordnerFertig = fertig;
        d.ordnerGesamt = gesamt;
        d.geholt = geholt;
        d.erwartet = erwartet;
        d.dauerMs = vergangen;
        d.restMs = restzeit_schaetzen(geholt, anfangszahl, erwartet, vergangen);
        melden(d);
    }
};

AppResult<std::uint64_t> nachrichten_zaehlen(Kontozugang& zugang, std::string_view konto) {
    auto n = gespeichert(store::store_count_messages(zugang.speicher, konto));
    if (!n) return std::unexpected(std::move(n.error()));
    return static_cast<std::uint64_t>(std::max<std::int64_t>(*n, 0));
}

// The provider's failure the error carries (a provider call's, or a sync pass's adapter
// failure), else none.
const core::BackendError* anbieterfehler(const AppError& e) {
    if (const auto* b = std::get_if<core::BackendError>(&e.inhalt)) return b;
    if (const auto* s = std::get_if<sync::SyncError>(&e.inhalt);
        s != nullptr && s->kind == sync::SyncError::Kind::Backend)
        return &s->backend;
    return nullptr;
}

// How long a pass that gives way over and over may leave the index uncommitted.
constexpr std::chrono::seconds kIndexcommitAbstand{5};

// Whether the account's stored folder rows are still those of `liste` (ids, names, roles and
// parents in the same order); an unreadable store counts as changed.
bool ordnerzeilen_wie(store::Store& speicher, std::string_view konto,
                      const std::vector<core::Folder>& liste) {
    auto zeilen = store::store_list_folders(speicher, konto);
    if (!zeilen || zeilen->size() != liste.size()) return false;
    return std::equal(
        liste.begin(), liste.end(), zeilen->begin(), [](const auto& a, const auto& b) {
            return a.id == b.id && a.name == b.name && a.role == b.role && a.parent == b.parent;
        });
}

}  // namespace

void syncergebnis_addieren(SyncErgebnisDto& summe, const SyncErgebnisDto& teil) {
    addieren(summe, teil);
    // Figures of the state at the end: the later pass's.
    summe.embedBacklog = teil.embedBacklog;
    summe.haengtImPostausgang = teil.haengtImPostausgang;
    if (!summe.teilFehler) summe.teilFehler = teil.teilFehler;
}

std::string ordner_im_hinweis(const core::Folder& ordner) {
    return std::string(core::sonderordnername(ordner.role).value_or(ordner.name));
}

std::string unlesbar_text(std::uint64_t anzahl, std::string_view ordner) {
    if (anzahl == 1)
        return "Eine Nachricht in „" + std::string(ordner) +
               "“ ist nicht lesbar aufgebaut; sie wird als Rohtext gezeigt.";
    return std::to_string(anzahl) + " Nachrichten in „" + std::string(ordner) +
           "“ sind nicht lesbar aufgebaut; sie werden als Rohtext gezeigt.";
}

std::string teilfehler_text(std::string_view postfach, std::string_view text) {
    return "Freigegebenes Postfach " + std::string(postfach) + ": " + std::string(text);
}

std::string teilfehler_kuerzen(const AppError& fehler) {
    const auto* anbieter = anbieterfehler(fehler);
    if (anbieter != nullptr && anbieter->kind == core::BackendError::Kind::Unavailable)
        return anbieter->text();
    return fehler.text();
}

std::optional<std::int64_t> restzeit_schaetzen(std::uint64_t jetzt_gezaehlt,
                                               std::uint64_t anfang_gezaehlt,
                                               std::uint64_t erwartet, std::int64_t vergangen_ms) {
    const std::uint64_t geholt =
        jetzt_gezaehlt > anfang_gezaehlt ? jetzt_gezaehlt - anfang_gezaehlt : 0;
    if (geholt < 20 || vergangen_ms < 501 || jetzt_gezaehlt >= erwartet) return std::nullopt;
    const double rest = static_cast<double>(erwartet - jetzt_gezaehlt) *
                        (static_cast<double>(vergangen_ms) / static_cast<double>(geholt));
    if (rest >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(rest);
}

AppResult<SyncErgebnisDto> postfach_abgleichen(std::string_view konto, Kontozugang& zugang,
                                               Kern& kern, std::string_view praefix,
                                               const Fortschrittsmelder& melden, std::int64_t jetzt,
                                               bool nachholen, const Abgleichgrenzen& grenzen) {
    SyncErgebnisDto z;
    auto ctx =
        sync_kontext(konto, zugang, sync::Laufgrenze::fuer(grenzen.je_postfach, grenzen.stop));
    ctx.seiten = grenzen.seiten_je_ordner ? grenzen.seiten_je_ordner : grenzen.seiten_je_schritt;

    // A round that goes on after giving way keeps the round before's listing while the
    // store's folder rows are still those it wrote (a holder in between may have changed them).
    auto behalten = std::exchange(zugang.abgabeliste, std::nullopt);
    if (behalten && !ordnerzeilen_wie(zugang.speicher, konto, *behalten)) behalten.reset();
    // Before the folders: it walks the queue, which then holds only what
    // earlier builds queued (the sync never queues an automatic mail), not
    // this pass's thousands; a round that goes on did so already.
    if (nachholen && !behalten)
        if (auto r = search::embed_queue_autoantworten_entfernen(zugang.speicher); !r)
            return std::unexpected(AppError::queue(std::move(r.error())));
    auto tage = aufbewahrung_tage_lesen(zugang.speicher, konto);
    if (!tage) return std::unexpected(std::move(tage.error()));
    const auto grenze = aufbewahrung_grenze(*tage, jetzt);
    std::vector<core::Folder> liste;
    if (behalten) {
        liste = std::move(*behalten);
    } else {
        auto gelistet = zugang.anbieter->list_folders();
        if (!gelistet) return std::unexpected(AppError::sync_adapter(std::move(gelistet.error())));
        liste = std::move(*gelistet);
        if (auto r = ordnerzahlen_ergaenzen(konto, zugang, liste, grenze); !r)
            return std::unexpected(std::move(r.error()));
        auto verschwunden = ordnerliste_ersetzen(kern, zugang.speicher, konto, liste);
        if (!verschwunden) return std::unexpected(std::move(verschwunden.error()));
        z.deleted += verschwunden->size();
    }
    const auto* ordner = &liste;

    Fortschritt fortschritt{melden, std::string(praefix)};
    fortschritt.gesamt = ordner->size();
    for (const auto& f : *ordner) fortschritt.erwartet += f.total;
    auto anfangszahl = nachrichten_zaehlen(zugang, konto);
    if (!anfangszahl) return std::unexpected(std::move(anfangszahl.error()));
    fortschritt.anfangszahl = *anfangszahl;

    std::uint64_t fertig = 0;
    Passcache passcache(zugang.speicher);
    Passlog passlog(zugang.speicher, zugang.logkopie);
    // A folder that fails does not keep the others from their step; the
    // mailbox still ends with the first such failure after the folder phase.
    std::optional<AppError> ordnerfehler;
    // A folder's step that ended early: the pass goes on, and the user reads why.
    const auto ordnerhinweis = [&](std::string text) {
        if (grenzen.hinweisen) grenzen.hinweisen(text);
        if (!z.teilFehler) z.teilFehler = std::move(text);
    };
    // Only a pass that changed the index itself commits it: documents the drain filed and left
    // uncommitted when it gave way are its own to commit, and a pass of flag changes alone
    // would wait for their write (and for a commit of the drain's still under way).
    const auto index_vorher = search::suchindex_aenderungen(kern.index);
    // The index is derived from the store: a commit that fails (a full disk)
    // loses no mail and no key, the drain makes up for it once it can write,
    // and the user reads why meanwhile.
    const auto index_festschreiben = [&] {
        if (search::suchindex_aenderungen(kern.index) == index_vorher) return;
        kern.index_commit_zuletzt = std::chrono::steady_clock::now();
        if (auto r = search::suchindex_commit(kern.index); !r)
            ordnerhinweis(AppError::search(std::move(r.error())).text());
    };
    ctx.abgeben = grenzen.abgeben;
    // Once a folder's listing is through, a look there asks as one between the folders: the
    // pass has no more of that folder's pages to bring.
    if (grenzen.zwischendurch) ctx.zwischendurch = [&grenzen] { grenzen.zwischendurch(false); };
    // Inside a step the looks after the first go in at most every `blickabstand_im_schritt`:
    // each one cost the step some 160 ms at 100,000 mails, and the watcher hands one in every
    // second while mail comes; those that wait meanwhile go in together.
    std::optional<std::chrono::steady_clock::time_point> naechster_blick;
    if (grenzen.zwischendurch && grenzen.blick_wartet) {
        ctx.blick_wartet = [&grenzen, &naechster_blick] {
            return grenzen.blick_wartet() &&
                   (!naechster_blick || std::chrono::steady_clock::now() >= *naechster_blick);
        };
        ctx.einlassen = [&grenzen, &naechster_blick] {
            grenzen.zwischendurch(true);
            naechster_blick = std::chrono::steady_clock::now() + blickabstand_im_schritt;
        };
    }
    // The budget ran out with folders or a folder's rest left: the user reads so, and the
    // pass after this one goes on with them.
    const auto budget_aus = [&] {
        std::fprintf(stderr,
                     "Abgleich von „%s“ unterbrochen nach %zu von %zu Ordnern; der Rest folgt "
                     "beim nächsten Abgleich.\n",
                     std::string(konto).c_str(), static_cast<std::size_t>(fertig), ordner->size());
        if (grenzen.stop.stop_requested()) return;
        if (grenzen.hinweisen) grenzen.hinweisen(std::string(abgleich_unvollstaendig_text));
        kern.abgleich_offen = true;
    };
    bool ordner_offen = false;
    bool server_unerreicht = false;
    for (const auto& f : *ordner) {
        if (fertig > 0 && grenzen.zwischendurch) grenzen.zwischendurch(false);
        if (ctx.grenze.erreicht()) {
            budget_aus();
            break;
        }
        auto geholt = nachrichten_zaehlen(zugang, konto);
        if (!geholt) return std::unexpected(std::move(geholt.error()));
        fortschritt.senden(fortschritt.praefix + f.name, fertig, *geholt);

        const bool suchbar = durchsuchbar(f.role);
        ordner_offen = false;
        // A step that gave way goes on from its stored state in a step of its own,
        // within the pages the folder's step has in this pass.
        std::uint32_t seiten = 0;
        for (bool weiter = true; weiter;) {
            if (grenzen.seiten_je_ordner) ctx.seiten = *grenzen.seiten_je_ordner - seiten;
            // The keys of what each of the step's transactions stored go to the
            // drain's queue at once, so a step that fails midway keeps them; the
            // documents are built after the answer, off the pass's way. The queue
            // is in the core's store: with the rows in their own transaction where
            // the step writes there (a commit of its own for each showed in the
            // first sync's profile), else right after each commit.
            std::size_t gemeldet = 0;
            std::optional<AppError> vormerkfehler;
            const auto vormerken = [&](std::span<const std::string> ids) {
                gemeldet += ids.size();
                if (vormerkfehler) return;
                if (auto r = suchindex_nachrichten_vormerken(
                        zugang.speicher, kern, konto,
                        std::vector<std::string>(ids.begin(), ids.end()), true);
                    !r)
                    vormerkfehler = std::move(r.error());
            };
            if (suchbar && &zugang.speicher == &kern.haupt.speicher)
                ctx.beim_schreiben = [&](std::span<const std::string> ids)
                    -> std::expected<void, store::StoreError> {
                    vormerken(ids);
                    if (!vormerkfehler) return {};
                    const auto* e = std::get_if<store::StoreError>(&vormerkfehler->inhalt);
                    return std::unexpected(e ? *e : store::StoreError::db(vormerkfehler->text()));
                };
            else if (suchbar)
                ctx.gespeichert = [&](std::span<const std::string> ids, store::GeschriebeneTexte&) {
                    vormerken(ids);
                };
            if (grenzen.schritt_beginnt) grenzen.schritt_beginnt(konto, f.id);
            auto schritt = sync::sync_folder_step(grenze, ctx, f.id, jetzt, suchbar);
            ctx.gespeichert = nullptr;
            ctx.beim_schreiben = nullptr;
            if (vormerkfehler) return std::unexpected(std::move(*vormerkfehler));
            if (!schritt) {
                // A provider that spins without handing anything out ends this folder's step
                // with its own sentence: a notice, while the other folders and the mailbox go
                // on.
                if (const auto& e = schritt.error();
                    e.kind == sync::SyncError::Kind::Backend && jmap::ist_leerlauf(e.backend)) {
                    ordnerhinweis(e.backend.text());
                } else {
                    // No request of the step reached the server (no connection, greeting or
                    // sign-in): every further folder would wait as long again for the same.
                    server_unerreicht =
                        e.kind == sync::SyncError::Kind::Backend && e.backend.nicht_angekommen;
                    if (!ordnerfehler) ordnerfehler = AppError::sync(std::move(schritt.error()));
                }
                break;
            }
            // What no transaction told (and, in the trash, every stored id).
            if (const auto& ids = schritt->stored_ids; ids.size() > gemeldet || !suchbar)
                if (auto r = suchindex_nachrichten_vormerken(
                        zugang.speicher, kern, konto,
                        suchbar
                            ? std::vector<std::string>(
                                  ids.begin() + static_cast<std::ptrdiff_t>(gemeldet), ids.end())
                            : ids,
                        suchbar);
                    !r)
                    return std::unexpected(std::move(r.error()));
            for (const auto& id : schritt->removed_ids)
                search::suchindex_entfernen(kern.index, core::join_with_slash(konto, id));
            z.upserted += schritt->stored + schritt->flags_only;
            z.deleted += schritt->removed;
            // The engine's page cap bounds a step, not the pass: a folder of more changes
            // than a step brings (a first sync of 100,000 mails with mail arriving meanwhile)
            // goes on in a step of its own while the pass's budget lasts.
            const bool fortsetzen = schritt->hinweis == sync::seitengrenze_text &&
                                    !grenzen.seiten_je_ordner && !ctx.grenze.erreicht() &&
                                    !grenzen.stop.stop_requested();
            if (schritt->hinweis && !fortsetzen) {
                ordnerhinweis(std::move(*schritt->hinweis));
                kern.abgleich_offen = true;
            }
            if (schritt->unlesbar > 0)
                ordnerhinweis(unlesbar_text(schritt->unlesbar, ordner_im_hinweis(f)));
            // A step the budget ended midway leaves the folder's rest.
            ordner_offen = !schritt->vollstaendig && !schritt->abgegeben && !schritt->hinweis;
            weiter = schritt->abgegeben || fortsetzen;
            if (!weiter) break;
            seiten += schritt->pages;
            if (grenzen.seiten_je_ordner && seiten >= *grenzen.seiten_je_ordner) {
                ordnerhinweis(std::string(sync::seitengrenze_text));
                kern.abgleich_offen = true;
                weiter = false;
            }
            // Between two transactions: the looks handed in, then a holder waiting for the
            // core, which the caller lets have it before it runs the pass again.
            if (grenzen.zwischendurch) grenzen.zwischendurch(true);
            if (grenzen.kern_wartet && grenzen.kern_wartet()) {
                kern.abgleich_abgegeben = true;
                break;
            }
        }
        if (kern.abgleich_abgegeben || server_unerreicht) break;
        if (ordner_offen && ctx.grenze.erreicht()) {
            budget_aus();
            break;
        }
        ++fertig;
    }
    ctx.abgeben = nullptr;
    ctx.zwischendurch = nullptr;
    ctx.blick_wartet = nullptr;
    ctx.einlassen = nullptr;
    if (kern.abgleich_abgegeben) {
        // The round after this one goes on with the same list. The index is committed by time:
        // a commit before every hand-over cost the pass more than the holder's wait.
        if (grenzen.liste_behalten) zugang.abgabeliste = liste;
        if (!kern.index_commit_zuletzt ||
            std::chrono::steady_clock::now() - *kern.index_commit_zuletzt >= kIndexcommitAbstand)
            index_festschreiben();
        return z;
    }
    auto geholt = nachrichten_zaehlen(zugang, konto);
    if (!geholt) return std::unexpected(std::move(geholt.error()));
    fortschritt.senden(fortschritt.praefix, fortschritt.gesamt, *geholt);
    if (ordnerfehler) {
        // The removals of the other folders are kept before the failure ends the mailbox.
        index_festschreiben();
        return std::unexpected(std::move(*ordnerfehler));
    }

    if (grenze) {
        auto alt = store::store_delete_messages_before(zugang.speicher, konto, *grenze);
        if (!alt) return std::unexpected(AppError::store(std::move(alt.error())));
        for (const auto& id : *alt) {
            const auto key = core::join_with_slash(konto, id);
            search::suchindex_entfernen(kern.index, key);
            if (auto r = store::store_delete_embed_queue_entry(zugang.speicher, key); !r)
                return std::unexpected(AppError::store(std::move(r.error())));
            ++z.deleted;
        }
    }

    std::set<std::string, std::less<>> auslassen;
    for (const auto& f : *ordner) {
        if (!durchsuchbar(f.role)) auslassen.insert(f.id);
    }
    index_festschreiben();

    if (nachholen) {
        auto n = search::embed_queue_befuellen(zugang.speicher, kern.index, konto, nachholen_max,
                                               jetzt, auslassen);
        if (!n) return std::unexpected(AppError::queue(std::move(n.error())));
        z.restored = *n;
    }
    // Embedding is the drain's work, after the answer.
    auto offen = search::embed_queue_offen(zugang.speicher, zugang.einbettrest);
    if (!offen) return std::unexpected(AppError::queue(std::move(offen.error())));
    z.embedBacklog = *offen;

    // The outbox gets a budget of its own, so a long folder phase does not
    // keep queued mail from going out.
    ctx.grenze = sync::Laufgrenze::fuer(grenzen.je_postfach, grenzen.stop);
    auto lauf = sync::reconcile_outbox(ctx, jetzt, postausgang_je_lauf);
    if (!lauf) return std::unexpected(AppError::sync(std::move(lauf.error())));
    z.versandt = lauf->done;
    KernSuchpflege pflege(kern);
    (void)sync::mail_move_refresh(ctx, pflege, jetzt);
    return z;
}

namespace {

void eingebettet_buchen(Kern& kern, std::int64_t jetzt, std::uint64_t eingebettet) {
    kern.eingebettet_seit_abgleich += eingebettet;
    if (eingebettet > 0) {
        if (!kern.vektoren_ungesichert_seit) kern.vektoren_ungesichert_seit = jetzt;
        einbettungsverbrauch_buchen(kern, jetzt);
    }
}

}  // namespace

AppResult<bool> einbettungen_ablegen(Kern& kern, std::int64_t jetzt, Einbettauftrag& auftrag,
                                     const std::function<bool()>& abgeben) {
    // A save that ran since the last hold lets go of its rows first: once
    // this batch is stored, the index has changes the save did not cover.
    if (auto f = ohne_kern_gesicherte_freigeben(kern); !f) return std::unexpected(f.error());
    const bool gleich =
        auftrag.platz == kern.einbettung && auftrag.ergebnisse.size() == auftrag.abrufe.size();
    bool geliefert = false;
    std::uint64_t eingebettet = 0;
    for (std::size_t i = 0; i < auftrag.abrufe.size(); ++i) {
        auto& [konto, abruf] = auftrag.abrufe[i];
        if (abruf.abgelegt == abruf.eintraege.size()) continue;
        Kontozugang* zugang = zugang_genau(kern, konto);
        if (!zugang || !gleich) {
            if (zugang) search::embed_queue_abruf_verwerfen(zugang->einbettrest, abruf);
            abruf.abgelegt = abruf.eintraege.size();
            geliefert = geliefert || zugang != nullptr;
            continue;
        }
        // One vector at least per call, then a waiting command goes first.
        if (eingebettet > 0 && abgeben && abgeben()) break;
        auto bericht =
            search::embed_queue_abruf_ablegen(zugang->speicher, kern.index, zugang->einbettrest,
                                              abruf, auftrag.ergebnisse[i], abgeben);
        if (!bericht) return std::unexpected(AppError::queue(std::move(bericht.error())));
        eingebettet += bericht->eingebettet;
        // Vectors for every text came, even where their mails went meanwhile.
        const auto& ergebnis = auftrag.ergebnisse[i];
        geliefert = geliefert || bericht->eingebettet > 0 ||
                    (ergebnis && ergebnis->size() == abruf.eintraege.size());
        if (abruf.abgelegt < abruf.eintraege.size()) break;
    }
    eingebettet_buchen(kern, jetzt, eingebettet);
    return geliefert;
}

AppResult<Nachlaufschritt> einbettung_schritt(Kern& kern, std::int64_t jetzt, Einbettweg weg,
                                              const std::function<bool()>& abgeben) {
    if (kern.hauptkonto.empty()) return Nachlaufschritt{};
    const auto zugaenge = kontozugaenge(kern);
    // A save that ran after the last step, without the core, lets go of its rows here.
    if (auto f = ohne_kern_gesicherte_freigeben(kern); !f)
        return std::unexpected(std::move(f.error()));
    // The rows a save left go in pieces, each a step of its own, so a waiting
    // command gets the core between them (deleting thousands of rows with their
    // texts at once held it for a quarter of a second).
    auto uebrig = gesicherte_zeilen_loeschen(kern, geloescht_je_halt, abgeben);
    if (!uebrig) return std::unexpected(std::move(uebrig.error()));
    if (*uebrig) {
        Nachlaufschritt naechster;
        naechster.weiter = true;
        return naechster;
    }
    bool weiter = false;
    std::uint64_t eingebettet = 0;
    if (weg == Einbettweg::ohne_kern) {
        Einbettauftrag auftrag{kern.einbettung, {}, {}};
        for (auto [konto, zugang] : zugaenge) {
            search::EinbettBericht leer;
            auto abruf = search::embed_queue_abruf_nehmen(
                zugang->speicher, kern.index, einbett_stapel, zugang->einbettrest, leer);
            if (!abruf) return std::unexpected(AppError::queue(std::move(abruf.error())));
            if (*abruf) auftrag.abrufe.emplace_back(std::string(konto), std::move(**abruf));
        }
        if (!auftrag.abrufe.empty() && kern.einbettung) {
            Nachlaufschritt s{true, vektorsicherung_wenn_faellig(kern, jetzt)};
            s.einbetten = std::move(auftrag);
            return s;
        }
        // The local vectors cost no round trip: made in place, stored as the
        // endpoint's are, so that a waiting command goes first between them.
        if (!auftrag.abrufe.empty()) {
            auftrag.einbetten();
            auto geliefert = einbettungen_ablegen(kern, jetzt, auftrag, abgeben);
            if (!geliefert) return std::unexpected(std::move(geliefert.error()));
            if (*geliefert || auftrag.offen()) {
                Nachlaufschritt s{true, vektorsicherung_wenn_faellig(kern, jetzt)};
                if (auftrag.offen()) s.einbetten = std::move(auftrag);
                return s;
            }
        }
    }
    if (weg == Einbettweg::hier)
        for (auto [konto, zugang] : zugaenge) {
            auto bericht =
                search::embed_queue_abarbeiten(zugang->speicher, kern.index, einbettadapter(kern),
                                               einbett_stapel, zugang->einbettrest);
            if (!bericht) return std::unexpected(AppError::queue(std::move(bericht.error())));
            eingebettet += bericht->eingebettet;
            weiter = weiter || (bericht->offen > 0 && bericht->eingebettet > 0);
        }
    eingebettet_buchen(kern, jetzt, eingebettet);
    // Saved at the threshold, after a while, and when the backlog is through;
    // a save of the whole file per batch would grow with the backlog's square.
    if (weiter) return Nachlaufschritt{true, vektorsicherung_wenn_faellig(kern, jetzt)};
    Nachlaufschritt s{false, search::suchindex_vektorsicherung_vorbereiten(kern.index, true), true};
    if (s.schreiben) {
        s.weiter = true;
        return s;
    }
    auto rest = gesicherte_zeilen_loeschen(kern, 0);
    s.weiter = rest && *rest;
    return s;
}

AppResult<bool> einbettung_weiterfuehren(Kern& kern, std::int64_t jetzt) {
    auto s = einbettung_schritt(kern, jetzt);
    if (!s) return std::unexpected(std::move(s.error()));
    if (!s->schreiben) return s->weiter;
    // Written in place: its rows go in this step already, as many as a step deletes.
    if (auto r = s->schreiben.ausfuehren(); !r)
        std::fprintf(stderr, "Vektoren nicht sicherbar: %s\n", r.error().text().c_str());
    else if (auto f = gesicherte_freigeben(kern, geloescht_je_halt); !f)
        return std::unexpected(std::move(f.error()));
    if (!s->durch) return true;
    auto rest = gesicherte_zeilen_loeschen(kern, 0);
    return rest && *rest;
}

AppResult<SyncErgebnisDto> postfaecher_abgleichen(Kern& kern, const Fortschrittsmelder& melden,
                                                  std::int64_t jetzt,
                                                  const Abgleichgrenzen& grenzen,
                                                  search::Indexschreibung* vektorsicherung) {
    SyncErgebnisDto ergebnis;
    if (kern.hauptkonto.empty()) {
        if (kern.hauptkonto_ausfall)
            return std::unexpected(AppError::ungueltig(*kern.hauptkonto_ausfall));
        return ergebnis;
    }
    const bool nachholen = kern.einbettung_nachholen;
    kern.abgleich_offen = false;
    kern.blicke_gebracht = 0;
    kern.abgleich_abgegeben = false;
    kern.postfachfehler.clear();

    auto haupt = postfach_abgleichen(kern.hauptkonto, kern.haupt, kern, "", melden, jetzt,
                                     nachholen, grenzen);
    if (!haupt) return std::unexpected(std::move(haupt.error()));
    addieren(ergebnis, *haupt);
    ergebnis.teilFehler = std::move(haupt->teilFehler);
    // The pass that follows the waiting holder does the rest.
    if (kern.abgleich_abgegeben) return ergebnis;

    for (auto& [id, zugang] : kern.geteilte_postfaecher) {
        auto teil =
            postfach_abgleichen(id, zugang, kern, id + " · ", melden, jetzt, nachholen, grenzen);
        if (teil) addieren(ergebnis, *teil);
        const auto text = teil ? teil->teilFehler : std::optional(teilfehler_kuerzen(teil.error()));
        if (text && !ergebnis.teilFehler) ergebnis.teilFehler = teilfehler_text(id, *text);
        if (!teil) kern.postfachfehler.emplace_back(id, std::move(teil.error()));
        if (kern.abgleich_abgegeben) return ergebnis;
    }
    if (!ergebnis.teilFehler && !kern.nicht_angebunden.empty())
        ergebnis.teilFehler = kern.nicht_angebunden.front();
    kern.einbettung_nachholen = false;
    ergebnis.embedded = std::exchange(kern.eingebettet_seit_abgleich, 0);
    // While the drain's save writes, its next one takes the changes since (the drain ends with
    // one): the pass does not wait for the vectors' lock.
    if (vektorsicherung)
        *vektorsicherung = search::suchindex_vektorsicherung_ohne_warten(kern.index);
    else if (auto r = vektoren_sichern(kern); !r)
        std::fprintf(stderr, "Vektoren nicht sicherbar: %s\n", r.error().text().c_str());

    auto zahlen =
        store::store_count_outbox_pending_failed(kern.haupt.speicher, haengt_ab_versuchen);
    if (!zahlen) return std::unexpected(AppError::store(std::move(zahlen.error())));
    ergebnis.haengtImPostausgang =
        static_cast<std::uint64_t>(std::max<std::int64_t>(zahlen->failed, 0));
    return ergebnis;
}

bool weiter_abgleichen(const Kern& kern, const AppResult<SyncErgebnisDto>& ergebnis) {
    return ergebnis && (kern.abgleich_abgegeben ||
                        (kern.abgleich_offen &&
                         ergebnis->upserted + ergebnis->deleted + kern.blicke_gebracht > 0));
}

}  // namespace kelvo::app
