#include "sync/ordner_abgleich.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "core/backend.hpp"
#include "store/abgleich.hpp"
#include "store/mail/einbettung.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/volltext.hpp"
#include "sync/abrufreihe.hpp"
#include "sync/intern.hpp"
#include "sync/vorlauf.hpp"

namespace kelvo::sync {

using intern::Abrufer;
using intern::Abrufreihe;
using intern::anbieter;
using intern::change_id;
using intern::speicher;
using intern::Stapel;
using intern::Vorlauf;

namespace {

struct Lauf {
    std::optional<std::int64_t> cutoff_ms;
    Kontext& ctx;
    std::string_view collection;
    std::int64_t now_ms;
    bool searchable;
    SyncOutcome out;
    Vorbehalte vorbehalte;
    std::unordered_set<std::string> entfernt;  // the ids in out.removed_ids

    [[nodiscard]] bool zu_alt(const core::Message& m) const {
        return cutoff_ms && m.received_at < *cutoff_ms;
    }

    // A message taken over but not yet written, with its change id and
    // embedding text.
    struct Wartend {
        std::string id;
        core::Message nachricht;
        std::optional<std::string> einbettung;
    };
    // Written together before any other change touches the store, and at the end.
    std::vector<Wartend> wartend;
    // With a listener: the texts of the rows the open transaction wrote.
    store::GeschriebeneTexte texte = {};
    // What is left of the written messages: freed by the next page fetch
    // (`seiten_lesen`), not on the thread every mail of the pass waits for.
    std::vector<std::vector<core::Message>> geschrieben = {};
    // A look was let in during the listing (`Kontext::einlassen`).
    bool eingelassen = false;

    // A message for the next write, with its id and embedding text.
    void warten_lassen(std::string id, core::Message m, std::optional<std::string> einbettung) {
        wartend.push_back({std::move(id), std::move(m), std::move(einbettung)});
    }

    // An upserted item: a message is written unless it lies before the cut-off.
    // `einbettung`: its embedding text, built beforehand (none: none is queued).
    void uebernehmen(const std::string& change_id, core::Item item,
                     std::optional<std::string> einbettung) {
        auto* m = std::get_if<core::Message>(&item);
        if (m == nullptr || zu_alt(*m)) return;
        if (intern::nachricht_vorbereiten(ctx.account, *m, vorbehalte))
            warten_lassen(change_id, std::move(*m), std::move(einbettung));
        ++out.stored;
        out.stored_ids.push_back(change_id);
        // Written again after its removal: it stays, so the caller must not drop its document.
        if (entfernt.erase(change_id) > 0) std::erase(out.removed_ids, change_id);
    }

    SyncResult<void> wartende_schreiben() {
        if (wartend.empty()) return {};
        // Before the write: afterwards every one of them is stored so marked.
        for (const auto& w : wartend)
            if (w.nachricht.extensions.contains(std::string(core::kUnlesbarErweiterung))) {
                KELVO_VERSUCH(bool schon, speicher(store::store_message_unlesbar(
                                              ctx.store, ctx.account, w.nachricht.id)));
                if (!schon) ++out.unlesbar;
            }
        std::vector<core::Message> nachrichten;
        nachrichten.reserve(wartend.size());
        for (auto& w : wartend) nachrichten.push_back(std::move(w.nachricht));
        KELVO_SCHRITT(speicher(store::store_upsert_messages_im_ganzen(ctx.store, nachrichten)));
        if (searchable) {
            std::vector<store::Einreihung> einreihen;
            einreihen.reserve(wartend.size());
            for (const auto& w : wartend)
                if (w.einbettung)
                    einreihen.push_back(
                        {core::join_with_slash(ctx.account, w.id), ctx.account, *w.einbettung});
            KELVO_SCHRITT(speicher(store::store_enqueue_embeddings(ctx.store, einreihen, now_ms)));
        }
        wartend.clear();
        // As bound: the row holds these once the transaction commits.
        if (ctx.gespeichert)
            for (auto& m : nachrichten) {
                std::string id = m.id;
                texte.insert_or_assign(std::move(id), store::store_mail_text(std::move(m)));
            }
        geschrieben.push_back(std::move(nachrichten));
        return {};
    }

    // Only the flags of a message the store holds: no body, no texts, no
    // embedding. False when the store lacks it after all.
    SyncResult<bool> flags_setzen(core::change::Flags& f) {
        if (vorbehalte.entfernt(f.id)) return true;
        vorbehalte.anwenden(f);
        KELVO_VERSUCH(bool da, speicher(store::store_set_message_flags(ctx.store, ctx.account, f)));
        if (da) ++out.flags_only;
        return da;
    }

    SyncResult<void> entfernen(const std::string& id) {
        KELVO_SCHRITT(speicher(store::store_delete_message(ctx.store, ctx.account, id)));
        texte.erase(id);
        KELVO_SCHRITT(speicher(store::store_delete_embed_queue_entry(
            ctx.store, core::join_with_slash(ctx.account, id))));
        return {};
    }
};

// A fetched item and how many changes of the stapel may still ask for it:
// the last one takes it over, the ones before get a copy (a message body
// copied per mail showed in the first sync's profile).
struct Abruf {
    intern::Abgerufen* abgerufen = nullptr;
    std::size_t offen = 0;
};

// The fetched items by id; the first of an id wins.
using Abrufliste = std::unordered_map<std::string_view, Abruf>;

Abrufliste nach_id(std::vector<intern::Abgerufen>& abgerufen,
                   const std::vector<core::SyncBatch>& seiten) {
    Abrufliste aus;
    aus.reserve(abgerufen.size());
    for (auto& a : abgerufen) {
        if (const auto* m = std::get_if<core::Message>(&a.item)) aus.emplace(m->id, Abruf{&a});
        if (const auto* e = std::get_if<core::CalendarEvent>(&a.item))
            aus.emplace(e->id, Abruf{&a});
    }
    for (const auto& seite : seiten)
        for (const auto& c : seite.changes) {
            if (std::holds_alternative<core::change::Delete>(c)) continue;
            if (const auto* u = std::get_if<core::change::Upsert>(&c); u && u->item) continue;
            if (const auto it = aus.find(change_id(c)); it != aus.end()) ++it->second.offen;
        }
    return aus;
}

// The item for the change that asks for it, with its embedding text. The
// last asker takes them over; its entry goes first, as the key views the
// item's id.
intern::Abgerufen nehmen(Abrufliste& liste, Abrufliste::iterator it) {
    if (it->second.offen > 1) {
        --it->second.offen;
        return *it->second.abgerufen;
    }
    auto* a = it->second.abgerufen;
    liste.erase(it);
    return std::move(*a);
}

SyncResult<void> seite_anwenden(Lauf& l, core::SyncBatch& seite, bool in_baseline,
                                Abrufliste& abgerufen,
                                const std::unordered_set<std::string>& gehalten) {
    auto& ctx = l.ctx;
    if (seite.reset_baseline)
        KELVO_SCHRITT(speicher(store::store_reset_baseline(ctx.store, ctx.account, l.collection)));
    if (in_baseline) {
        std::vector<std::string> ids;
        ids.reserve(seite.changes.size());
        for (const auto& c : seite.changes)
            if (!std::holds_alternative<core::change::Delete>(c)) ids.push_back(change_id(c));
        KELVO_SCHRITT(
            speicher(store::store_add_baseline_ids(ctx.store, ctx.account, l.collection, ids)));
    }

    // Read inside the page's transaction, so an order the user queued before
    // it is seen and one queued after it comes later than this page's values.
    const bool schreibt = std::ranges::any_of(seite.changes, [](const core::Change& c) {
        return !std::holds_alternative<core::change::Delete>(c);
    });
    if (schreibt) KELVO_SCHRITT(speicher(l.vorbehalte.neu_laden(ctx.store, ctx.account)));

    for (auto& c : seite.changes) {
        // Taken-over messages are written before a delete or flags change of the same id.
        if (!std::holds_alternative<core::change::Upsert>(c)) KELVO_SCHRITT(l.wartende_schreiben());
        if (auto* d = std::get_if<core::change::Delete>(&c)) {
            // Only a stored message counts: a provider that names ids it never
            // delivered has removed nothing of ours.
            KELVO_VERSUCH(const auto gehalten,
                          speicher(store::store_held_message_ids(ctx.store, ctx.account, {d->id})));
            // Where ids survive a move, the message may have gone to another
            // folder: only this folder's copy is removed.
            KELVO_VERSUCH(bool weg, speicher(store::store_delete_message_in_folder(
                                        ctx.store, ctx.account, d->id, l.collection)));
            if (!weg) continue;
            if (!gehalten.empty()) ++l.out.removed;
            l.texte.erase(d->id);
            KELVO_SCHRITT(speicher(store::store_delete_embed_queue_entry(
                ctx.store, core::join_with_slash(ctx.account, d->id))));
            if (l.entfernt.insert(d->id).second) l.out.removed_ids.push_back(d->id);
            continue;
        }
        if (auto* f = std::get_if<core::change::Flags>(&c)) {
            if (gehalten.contains(f->id)) {
                KELVO_VERSUCH(bool gesetzt, l.flags_setzen(*f));
                if (gesetzt) continue;
            }
        } else if (auto& u = std::get<core::change::Upsert>(c); u.item) {
            auto einbettung = intern::einbettungstext(*u.item);
            l.uebernehmen(u.id, std::move(*u.item), std::move(einbettung));
            continue;
        }
        // A copy: a second request for the same id finds the same item.
        if (const auto it = abgerufen.find(change_id(c)); it != abgerufen.end()) {
            auto a = nehmen(abgerufen, it);
            l.uebernehmen(change_id(c), std::move(a.item), std::move(a.einbettung));
        }
    }
    return {};
}

// The token of the last applied page, and whether the store holds it yet.
struct Fortschritt {
    std::optional<std::string> token;
    bool offen = false;
};

// Applies the pages of a stapel in order, in one transaction. A flags change
// of a message the store lacks loads the message: asked here, before the
// transaction opens (the store's write lock is never held across a provider
// call) and before the fetch of the next stapel starts.
struct Anwendung {
    Stapel s;
    std::unordered_set<std::string> gehalten;
};

SyncResult<Anwendung> stapel_vorbereiten(Lauf& l, Stapel s) {
    auto& ctx = l.ctx;
    std::vector<std::string> nur_flags;
    for (const auto& seite : s.seiten)
        for (const auto& c : seite.changes)
            if (std::holds_alternative<core::change::Flags>(c)) nur_flags.push_back(change_id(c));
    Anwendung a{std::move(s), {}};
    if (nur_flags.empty()) return a;
    KELVO_VERSUCH(a.gehalten,
                  speicher(store::store_held_message_ids(ctx.store, ctx.account, nur_flags)));
    std::vector<std::string> fehlend;
    for (auto& id : nur_flags)
        if (!a.gehalten.contains(id)) fehlend.push_back(std::move(id));
    if (!fehlend.empty()) {
        KELVO_VERSUCH(auto items, anbieter(ctx.backend.fetch_message(fehlend)));
        for (auto& item : items) a.s.aufnehmen(std::move(item));
    }
    return a;
}

// Applies the pages of a stapel in order, in transactions of whole pages of up to
// AENDERUNGEN_JE_TRANSAKTION changes, the stapel's token with the last. `danach` runs
// after each commit, no transaction open (`letzte`: the stapel's last). A stop between
// them receives the pages of those committed again, which a page allows.
SyncResult<void> stapel_anwenden(Lauf& l, Fortschritt& f, Anwendung& a, TokenTakt& takt,
                                 const std::function<SyncResult<void>(bool letzte)>& danach) {
    auto& ctx = l.ctx;
    auto& s = a.s;
    auto liste = nach_id(s.abgerufen, s.seiten);
    const bool mit_token = takt.mit_seite(s.token->size(), s.aenderungen, s.ende);
    for (std::size_t von = 0; von < s.seiten.size();) {
        // Mail that came during the listing in a transaction of its own, committed before the
        // pages after it, and marked for the full-text index to take ahead of its backlog.
        const bool neu_eingetroffen = s.seiten[von].neu_eingetroffen;
        std::size_t bis = von + 1;
        for (std::size_t n = s.seiten[von].changes.size();
             !neu_eingetroffen && bis < s.seiten.size() && !s.seiten[bis].neu_eingetroffen &&
             n + s.seiten[bis].changes.size() <= AENDERUNGEN_JE_TRANSAKTION;
             ++bis)
            n += s.seiten[bis].changes.size();
        const bool letzte = bis == s.seiten.size();
        // An unchanged folder answers the token the store holds: not written again.
        const bool gespeichert = f.token && !f.offen && *f.token == *s.token;
        // Nothing of a transaction that rolled back is handed on.
        l.texte.clear();
        const std::size_t vorher = l.out.stored_ids.size();
        KELVO_SCHRITT(intern::in_transaktion(ctx.store, [&]() -> SyncResult<void> {
            for (std::size_t i = von; i < bis; ++i)
                KELVO_SCHRITT(seite_anwenden(l, s.seiten[i], s.in_baseline[i], liste, a.gehalten));
            KELVO_SCHRITT(l.wartende_schreiben());
            if (ctx.beim_schreiben && l.out.stored_ids.size() > vorher)
                KELVO_SCHRITT(
                    speicher(ctx.beim_schreiben(std::span(l.out.stored_ids).subspan(vorher))));
            if (!letzte || !mit_token || gespeichert) return {};
            return speicher(store::store_set_sync_state(ctx.store, ctx.account, l.collection,
                                                        *s.token, l.now_ms));
        }));
        if (neu_eingetroffen)
            store::store_volltext_vorziehen(ctx.store, ctx.account,
                                            std::span(l.out.stored_ids).subspan(vorher));
        if (letzte) {
            f.token = std::move(s.token);
            f.offen = !mit_token && !gespeichert;
        }
        KELVO_SCHRITT(danach(letzte));
        von = bis;
    }
    return {};
}

// Stapels fetched ahead of the one the store writes: the fetch goes on with
// the next while the one before waits to be written, so neither side waits
// for the other's slower stapels.
constexpr std::size_t STAPEL_VORAUS = 2;
// How often a run waiting for the next stapel's mail asks whether a look waits.
constexpr std::chrono::milliseconds BLICK_TAKT{5};

// Requests pages until the feed ends (true) or a limit is reached (false).
// While the store writes one stapel, the provider fetches the next ones;
// pages are applied in the order received, each stapel in one transaction.
// A failing page request still applies the pages received before it, and so
// does a stop or the run's deadline.
SyncResult<bool> seiten_lesen(Lauf& l, Fortschritt& f, bool& in_baseline) {
    auto& ctx = l.ctx;
    TokenTakt takt{f.token.has_value()};
    std::atomic<bool> abbrechen{false};
    Abrufreihe reihe{abbrechen};
    Vorlauf vorlauf{{}, f.token, in_baseline};
    vorlauf.hoechstens = ctx.seiten.value_or(MAX_SEITEN);
    // A fetch's turn: nothing more once a stapel's mail failed, or once the
    // run's limit is reached and no stapel read ahead waits.
    const auto holen = [&](std::size_t nummer) -> Stapel {
        if (!reihe.warten(nummer)) return {};
        Stapel s;
        if (!vorlauf.stapel.empty() || !ctx.grenze.erreicht())
            s = stapel_holen(ctx.backend, ctx.vorab, l.collection, l.cutoff_ms, vorlauf, ctx.grenze,
                             abbrechen);
        if (s.abruffehler) abbrechen = true;
        reihe.fertig(mit_eigenem_abruf(s), s.bytes);
        return s;
    };
    // A look waiting: let in with the store's token at this run's newest applied
    // stapel, so that it takes the pages after it; the look stores a token of its own,
    // this run's goes in again by its end. Only once the run applied a stapel of its
    // own: over the token the run began with (none in a first sync) the look would
    // list the folder anew beside it.
    bool eigener = false;
    const auto einlassen = [&]() -> SyncResult<void> {
        if (!eigener || !ctx.blick_wartet || !ctx.einlassen || !ctx.blick_wartet()) return {};
        if (f.offen)
            KELVO_SCHRITT(speicher(store::store_set_sync_state(ctx.store, ctx.account, l.collection,
                                                               *f.token, l.now_ms)));
        ctx.einlassen();
        f.offen = true;
        l.eingelassen = true;
        return {};
    };
    std::uint32_t anfragen = 0;
    std::size_t gemeldet = l.out.stored_ids.size();
    // Nothing is written before the first stapel has come in full: it starts
    // small and the ones after it grow, so the store begins early and its
    // writing, slower than the fetch, hides the fetches of the larger ones
    // behind it.
    vorlauf.groesse = ERSTER_STAPEL;
    stapel_lesen(ctx.backend, ctx.vorab, l.collection, l.cutoff_ms, vorlauf, ERSTER_STAPEL,
                 ctx.grenze, abbrechen);
    Stapel s = vordersten_holen(ctx.backend, vorlauf, abbrechen);
    // The stapel applied last with the messages it wrote, freed by the fetch
    // after it: freeing them showed on the pass's thread in the profile.
    struct Reste {
        Anwendung a;
        std::vector<std::vector<core::Message>> nachrichten;
    };
    std::optional<Reste> reste;
    Abrufer abrufer;  // after the stapels it fetches are awaited, it ends
    std::deque<std::future<Stapel>> naechste;
    std::size_t gestartet = 0;
    std::size_t abgeholt = 0;  // stapels of the fetches ahead taken so far
    // The stapels still being fetched are stopped and awaited on every way out.
    struct Warten {
        Abrufreihe& reihe;
        std::deque<std::future<Stapel>>& f;
        ~Warten() {
            reihe.abbrechen();
            for (auto& n : f)
                if (n.valid()) n.wait();
        }
    } warten{reihe, naechste};
    for (;;) {
        anfragen += s.anfragen;
        l.out.pages += static_cast<std::uint32_t>(s.seiten.size());
        if (!s.in_baseline.empty()) in_baseline = s.in_baseline.back();
        if (s.abruffehler)
            return std::unexpected(SyncError::aus_backend(std::move(*s.abruffehler)));
        if (s.seiten.empty()) break;
        auto seitenfehler = std::move(s.seitenfehler);
        const bool ende = s.ende;
        // The fetch after this stapel waits while the pass asks the provider here.
        KELVO_VERSUCH(auto a, stapel_vorbereiten(l, std::move(s)));
        if (abgeholt > 0) reihe.freigeben(abgeholt - 1);
        bool weiter = !ende && !seitenfehler && anfragen < vorlauf.hoechstens;
        // Asked before the next fetches start, so that a run giving way after
        // this stapel waits for none of them, and again after its commit.
        const bool abgabe = weiter && ctx.abgeben && ctx.abgeben();
        weiter = weiter && !abgabe;
        // The fetches ahead stop at their next request while this stapel is written.
        if (abgabe) reihe.abbrechen();
        // Freed by the next fetch while it waits for its turn.
        for (; weiter && naechste.size() < STAPEL_VORAUS; ++gestartet)
            naechste.push_back(abrufer.geben(std::packaged_task<Stapel()>(
                [&holen, nummer = gestartet, weg = std::exchange(reste, std::nullopt)]() mutable {
                    weg.reset();
                    return holen(nummer);
                })));
        KELVO_SCHRITT(stapel_anwenden(l, f, a, takt, [&](bool letzte) -> SyncResult<void> {
            if (ctx.gespeichert && l.out.stored_ids.size() > gemeldet) {
                ctx.gespeichert(std::span(l.out.stored_ids).subspan(gemeldet), l.texte);
                gemeldet = l.out.stored_ids.size();
            }
            l.texte.clear();
            if (letzte) {
                eigener = true;
                return {};
            }
            return einlassen();
        }));
        reste.emplace(Reste{std::move(a), std::exchange(l.geschrieben, {})});
        if (seitenfehler) return std::unexpected(SyncError::aus_backend(std::move(*seitenfehler)));
        if (ende) return true;
        if (anfragen >= vorlauf.hoechstens) {
            l.out.hinweis = std::string(seitengrenze_text);
            return false;
        }
        // Before the run is asked to give way, which a look waiting would make it.
        KELVO_SCHRITT(einlassen());
        if (abgabe || (ctx.abgeben && ctx.abgeben())) {
            l.out.abgegeben = true;
            return false;
        }
        if (naechste.empty()) return false;
        // The next stapel's mail may take a while to come: a look is let in meanwhile.
        if (ctx.blick_wartet)
            while (naechste.front().wait_for(BLICK_TAKT) != std::future_status::ready)
                KELVO_SCHRITT(einlassen());
        s = naechste.front().get();
        naechste.pop_front();
        reihe.genommen(s.bytes);
        ++abgeholt;
    }
    if (s.seitenfehler) return std::unexpected(SyncError::aus_backend(std::move(*s.seitenfehler)));
    return false;
}

SyncResult<void> platzhalter_fuellen(Lauf& l) {
    auto& ctx = l.ctx;
    KELVO_VERSUCH(auto ids, speicher(store::store_list_message_stubs(
                                ctx.store, ctx.account, l.collection, MAX_PLATZHALTER)));
    if (ids.empty()) return {};
    KELVO_VERSUCH(auto items, anbieter(ctx.backend.fetch_message(ids)));
    return intern::in_transaktion(ctx.store, [&]() -> SyncResult<void> {
        KELVO_SCHRITT(speicher(l.vorbehalte.neu_laden(ctx.store, ctx.account)));
        for (auto& item : items) {
            auto* m = std::get_if<core::Message>(&item);
            if (m == nullptr || l.zu_alt(*m)) continue;
            const std::string id = m->id;
            if (intern::nachricht_vorbereiten(ctx.account, *m, l.vorbehalte)) {
                auto einbettung = intern::einbettungstext(*m);
                l.warten_lassen(id, std::move(*m), std::move(einbettung));
            }
            ++l.out.stored;
            ++l.out.filled;
            l.out.stored_ids.push_back(id);
        }
        return l.wartende_schreiben();
    });
}

SyncResult<void> verschwundene_entfernen(Lauf& l) {
    auto& ctx = l.ctx;
    KELVO_VERSUCH(auto kandidaten, speicher(store::store_list_unlisted_message_ids(
                                       ctx.store, ctx.account, l.collection)));
    std::unordered_set<std::string> vorhanden;
    if (!kandidaten.empty()) {
        KELVO_VERSUCH(auto items, anbieter(ctx.backend.fetch_message(kandidaten)));
        for (const auto& item : items) {
            if (const auto* m = std::get_if<core::Message>(&item)) vorhanden.insert(m->id);
            if (const auto* e = std::get_if<core::CalendarEvent>(&item)) vorhanden.insert(e->id);
        }
    }
    // The removals end the listing with its marker; its ids then go a piece at a
    // time, with what waits for the folder let in between: all at once, those of a
    // first sync of 100,000 mails held the core for over a second. Ids a stop
    // leaves go with the next listing's reset.
    KELVO_SCHRITT(intern::in_transaktion(ctx.store, [&]() -> SyncResult<void> {
        std::vector<std::string> weg;
        for (auto& id : kandidaten) {
            if (vorhanden.contains(id)) continue;
            KELVO_SCHRITT(l.entfernen(id));
            weg.push_back(std::move(id));
        }
        KELVO_SCHRITT(
            speicher(store::store_clear_baseline_marker(ctx.store, ctx.account, l.collection)));
        l.out.removed += weg.size();
        for (auto& id : weg) l.out.removed_ids.push_back(std::move(id));
        return {};
    }));
    for (;;) {
        if (ctx.zwischendurch) ctx.zwischendurch();
        KELVO_VERSUCH(const auto n, speicher(store::store_clear_baseline_ids(
                                        ctx.store, ctx.account, l.collection, GRUNDLINIE_JE_HALT)));
        if (n < GRUNDLINIE_JE_HALT) return {};
    }
}

}  // namespace

bool TokenTakt::mit_seite(std::size_t groesse, std::size_t aenderungen, bool letzte) {
    // A page without changes still cost a request.
    guthaben_ += TOKEN_BYTES_JE_AENDERUNG * std::max<std::size_t>(aenderungen, 1);
    // The first token is stored at once: a collection without one counts as never synced.
    if (!vorhanden_ || letzte || groesse <= TOKEN_STETS_BYTES || guthaben_ >= groesse) {
        vorhanden_ = true;
        guthaben_ = 0;
        return true;
    }
    return false;
}

std::optional<std::uint32_t> tageszahl_lesen(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
        if (n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(n);
}

std::optional<std::int64_t> aufbewahrung_cutoff(std::uint32_t tage, std::int64_t now_ms) {
    if (tage == 0) return std::nullopt;
    return now_ms - static_cast<std::int64_t>(tage) * 86'400'000;
}

SyncResult<SyncOutcome> sync_folder_step(std::optional<std::int64_t> cutoff_ms, Kontext& ctx,
                                         std::string_view collection, std::int64_t now_ms,
                                         bool searchable) {
    Lauf l{cutoff_ms, ctx, collection, now_ms, searchable, {}, {}, {}, {}, {}};

    KELVO_VERSUCH(std::optional<std::string> token,
                  speicher(store::store_get_sync_state(ctx.store, ctx.account, collection)));
    KELVO_SCHRITT(speicher(store::store_clear_sync_completed(ctx.store, ctx.account, collection)));
    KELVO_VERSUCH(bool in_baseline,
                  speicher(store::store_count_baseline_marker(ctx.store, ctx.account, collection)));
    Fortschritt f{std::move(token)};
    auto seiten = seiten_lesen(l, f, in_baseline);
    if (f.offen) {
        auto r = speicher(
            store::store_set_sync_state(ctx.store, ctx.account, collection, *f.token, now_ms));
        // A failed page's own error is the one to report.
        if (!seiten) return std::unexpected(std::move(seiten.error()));
        if (!r) return std::unexpected(std::move(r.error()));
    }
    KELVO_VERSUCH(const bool complete, std::move(seiten));
    if (!complete) return std::move(l.out);

    if (ctx.grenze.erreicht()) return std::move(l.out);
    KELVO_SCHRITT(platzhalter_fuellen(l));

    // A look let in may have read the listing's last page and done its check.
    if (in_baseline && l.eingelassen) {
        KELVO_VERSUCH(in_baseline, speicher(store::store_count_baseline_marker(
                                       ctx.store, ctx.account, collection)));
    }
    if (in_baseline) {
        if (ctx.grenze.erreicht()) return std::move(l.out);
        KELVO_SCHRITT(verschwundene_entfernen(l));
    }
    KELVO_SCHRITT(
        speicher(store::store_set_sync_completed_at(ctx.store, now_ms, ctx.account, collection)));
    l.out.vollstaendig = true;
    return std::move(l.out);
}

}  // namespace kelvo::sync
