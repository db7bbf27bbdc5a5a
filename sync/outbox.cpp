#include "sync/outbox.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/backend.hpp"
#include "platform/beenden.hpp"
#include "store/konten.hpp"
#include "store/mail/ausgangsfehler.hpp"
#include "store/mail/outbox.hpp"
#include "store/sqlite.hpp"
#include "sync/auftrag.hpp"
#include "sync/intern.hpp"
#include "sync/outbox_reconciliation.hpp"
#include "sync/vorbehalt.hpp"

namespace kelvo::sync {

using intern::speicher;

namespace {

// Orders whose effect must not happen twice: claimed before the call.
bool einmalig(const core::Mutation& m) {
    return std::holds_alternative<core::mutation::Move>(m) ||
           std::holds_alternative<core::mutation::SaveDraft>(m) ||
           std::holds_alternative<core::mutation::Send>(m);
}

// The order without its message: what a run needs of it once the provider has it (its kind,
// token and ids), and for a send or draft what its done row keeps.
core::Mutation umriss(const core::Mutation& m) {
    return std::visit(
        [](const auto& v) -> core::Mutation {
            using Art = std::decay_t<decltype(v)>;
            if constexpr (requires { v.raw_mime; })
                return Art{v.client_token, {}};
            else
                return v;
        },
        m);
}

// The order handed over whole: a copy in the call's list would hold a large message twice.
std::vector<core::Mutation> uebergeben(core::Mutation m) {
    std::vector<core::Mutation> liste;
    liste.push_back(std::move(m));
    return liste;
}

// The provider answered that it does not know the message.
bool findet_nicht(const core::BackendResult<std::vector<core::MutationOutcome>>& antwort) {
    if (!antwort) return antwort.error().kind == core::BackendError::Kind::NotFound;
    if (antwort->empty()) return false;
    const auto* f = std::get_if<core::outcome::Failed>(&antwort->front());
    return f != nullptr && f->unbekannt;
}

// The call, or its one outcome, failed in a passing way.
bool voruebergehend_gescheitert(
    const core::BackendResult<std::vector<core::MutationOutcome>>& antwort) {
    if (!antwort) return core::voruebergehend(antwort.error());
    if (antwort->empty()) return false;
    const auto* f = std::get_if<core::outcome::Failed>(&antwort->front());
    return f != nullptr && f->retry != 0;
}

// The order was claimed and the run that claimed it never wrote its outcome.
bool beansprucht(const std::optional<std::string>& last_error) {
    return last_error == store::POSTAUSGANG_BEGONNEN ||
           last_error == store::POSTAUSGANG_WIRD_GEPRUEFT;
}

// A journal step that failed before the send's first byte, blocked by an
// earlier version: with no entry in the journal, nothing went out. A row
// stored before the outbox kept the kind beside the text is told by the
// journal's own prefix of that text, as then.
bool journal_vorher_gescheitert(const store::PendingOutboxRow& row) {
    if (row.journal) return *row.journal;
    return row.last_error && row.last_error->starts_with("Versandjournal: ");
}

// What the provider's failure is, stored beside its text.
store::OutboxFehlerart fehlerart(const core::BackendError& e) {
    return {.unbekannt = e.kind == core::BackendError::Kind::NotFound, .journal = e.journal};
}
store::OutboxFehlerart fehlerart(const core::outcome::Failed& f) {
    return {.unbekannt = f.unbekannt, .journal = f.journal};
}

// A send that an earlier run claimed or blocked without a clear end, with
// what its provider's journal now says of it.
struct OffeneSendung {
    store::PendingOutboxRow row;
    core::Mutation m;
    bool begonnen = false;  // claimed, and that run never wrote its outcome
    core::Versandstand stand = core::Versandstand::unbekannt;
};

SyncResult<std::vector<OffeneSendung>> offene_sendungen(Kontext& ctx,
                                                        const core::Versandjournal& journal) {
    KELVO_VERSUCH(auto offen, speicher(store::store_list_pending_outbox(ctx.store, ctx.account)));
    std::vector<OffeneSendung> sendungen;
    for (auto& row : offen) {
        if (row.attempts < POSTAUSGANG_VERSUCHE) continue;
        const bool begonnen = beansprucht(row.last_error);
        const bool unbestaetigt =
            row.last_error && row.last_error->ends_with(POSTAUSGANG_NICHT_WIEDERHOLT);
        if (!begonnen && !unbestaetigt) continue;
        auto m = mutation_aus_json(row.payload);
        if (!m || !std::holds_alternative<core::mutation::Send>(*m)) continue;
        const auto stand = journal.versandstand(std::get<core::mutation::Send>(*m));
        sendungen.push_back({std::move(row), std::move(*m), begonnen, stand});
    }
    return sendungen;
}

// `unerreicht`: put back because the request never reached the server (no connection, no
// greeting, no sign-in); counted as put back.
enum class Ausgang { keiner, erledigt, zurueckgestellt, unerreicht, gescheitert };

class Ausfuehrung {
  public:
    Ausfuehrung(Kontext& ctx, std::int64_t now_ms) : ctx_(ctx), now_ms_(now_ms) {}

    SyncResult<Ausgang> auftrag(const store::OutboxBatchRow& row);
    SyncResult<std::uint64_t> sendungen_klaeren();
    SyncResult<void> unbegonnene_freigeben(bool beim_start);

  private:
    // `art`: what the failure is, beside its text.
    SyncResult<Ausgang> sperren(const std::string& token, std::string text,
                                store::OutboxFehlerart art = {}) {
        KELVO_SCHRITT(speicher(
            store::store_set_outbox_attempts(ctx_.store, token, text, POSTAUSGANG_VERSUCHE, art)));
        return Ausgang::gescheitert;
    }

    // One more attempt; an order the user discarded during the call is gone
    // and simply not counted.
    SyncResult<Ausgang> fehlversuch(const std::string& token, const std::string& text,
                                    store::OutboxFehlerart art) {
        auto n = store::store_record_outbox_failure(ctx_.store, token, text, now_ms_, art);
        if (!n) {
            KELVO_VERSUCH(auto stand, speicher(store::store_get_outbox_status(
                                          ctx_.store, ctx_.account, token)));
            if (!stand) return Ausgang::keiner;
            return std::unexpected(SyncError::aus_store(std::move(n.error())));
        }
        return *n >= POSTAUSGANG_VERSUCHE ? Ausgang::gescheitert : Ausgang::zurueckgestellt;
    }

    // The move already happened under the message's latest id.
    bool schon_verschoben(const std::string& id, const std::string& ordner) {
        auto items = ctx_.backend.fetch_message({id});
        if (!items) return false;
        for (const auto& item : *items) {
            const auto* m = std::get_if<core::Message>(&item);
            if (m != nullptr && m->id == id && m->folder == ordner) return true;
        }
        return false;
    }

    // An order whose request never reached the server (no connection, no
    // sign-in) waits with the reason shown and no attempt spent: the server
    // being away cannot block it, however often the outbox runs meanwhile.
    // A claimed one is let go again the same way.
    // The release is synced like the claim: lost at a power loss, the claim
    // would come back and block an order that never left.
    SyncResult<Ausgang> freigeben(const std::string& token, std::uint32_t bisher,
                                  std::string_view text, store::OutboxFehlerart art = {}) {
        KELVO_VERSUCH(auto t, speicher(store::Transaktion::beginnen(
                                  ctx_.store.db(), store::Transaktion::Art::Immediate,
                                  store::Transaktion::Sicherung::Voll)));
        KELVO_SCHRITT(
            speicher(store::store_set_outbox_attempts(ctx_.store, token, text, bisher, art)));
        KELVO_SCHRITT(speicher(t.commit()));
        zuletzt_unerreicht_ = Unerreicht{std::string(text), art};
        return Ausgang::unerreicht;
    }

    SyncResult<Ausgang> antwort_auswerten(
        const store::OutboxBatchRow& row, const core::Mutation& m, bool begonnen,
        core::BackendResult<std::vector<core::MutationOutcome>> a);

    // A delete that failed for good leaves the message at the provider while
    // the local row is gone: look it up once and store what the provider has.
    SyncResult<void> geloeschte_nachschlagen(const std::string& id) {
        auto items = ctx_.backend.fetch_message({id});
        if (!items) return {};
        Vorbehalte vorbehalte;
        KELVO_SCHRITT(speicher(vorbehalte.neu_laden(ctx_.store, ctx_.account)));
        for (auto& item : *items) {
            auto* m = std::get_if<core::Message>(&item);
            if (m == nullptr || m->id != id) continue;
            return intern::nachricht_schreiben(ctx_.store, ctx_.account, *m, vorbehalte, id, false,
                                               now_ms_);
        }
        return {};
    }

    Kontext& ctx_;
    std::int64_t now_ms_;
    // Why an order did not reach its server: the first of a kind's, which the later ones of
    // this run are shown with.
    struct Unerreicht {
        std::string text;
        store::OutboxFehlerart art;
    };
    std::optional<Unerreicht> zuletzt_unerreicht_, versand_unerreicht_, sonst_unerreicht_;
};

SyncResult<Ausgang> Ausfuehrung::auftrag(const store::OutboxBatchRow& row) {
    const std::string& token = row.client_token;
    // Re-read: the user may have retried, discarded or changed it meanwhile.
    KELVO_VERSUCH(auto payload, speicher(store::store_get_pending_outbox_payload(
                                    ctx_.store, ctx_.account, token, POSTAUSGANG_VERSUCHE)));
    if (!payload) return Ausgang::keiner;
    if (row.attempts >= POSTAUSGANG_VERSUCHE) return Ausgang::gescheitert;
    // Attempts are spaced, so that runs close together (one after each
    // click) do not spend them all within a short fault of the server.
    if (row.attempts > 0 && row.versucht_at &&
        now_ms_ < *row.versucht_at + postausgang_wartezeit_ms(row.attempts))
        return Ausgang::keiner;

    auto gelesen = mutation_aus_json(*payload);
    payload.reset();
    if (!gelesen) return sperren(token, std::string(POSTAUSGANG_UNLESBAR) + gelesen.error());
    core::Mutation m = std::move(*gelesen);
    // Sends go to the SMTP server, the other orders to the mailbox's: once an order of a kind
    // did not reach its server, this run tries no more of that kind. Each would wait as long
    // again (a server that takes the connection and never greets), all under the core lock.
    auto& unerreicht =
        std::holds_alternative<core::mutation::Send>(m) ? versand_unerreicht_ : sonst_unerreicht_;
    if (unerreicht) return freigeben(token, row.attempts, unerreicht->text, unerreicht->art);

    // The order goes on under another id; false when it changed meanwhile.
    const auto umschreiben = [&](const std::string& neu) -> SyncResult<bool> {
        std::visit(
            [&](auto& v) {
                if constexpr (requires { v.id; }) v.id = neu;
            },
            m);
        KELVO_VERSUCH(auto geaendert, speicher(store::store_update_pending_outbox_payload(
                                          ctx_.store, ctx_.account, token, mutation_als_json(m),
                                          POSTAUSGANG_VERSUCHE)));
        return geaendert != 0;
    };

    if (traegt_nachrichten_id(m)) {
        const std::string id = nachrichten_id(m);
        KELVO_VERSUCH(auto ziel,
                      speicher(store::store_follow_completed_moves(ctx_.store, ctx_.account, id)));
        if (ziel) {
            const auto* move = std::get_if<core::mutation::Move>(&m);
            if (move != nullptr && move->to == ziel->folder &&
                schon_verschoben(ziel->new_id, move->to)) {
                KELVO_SCHRITT(speicher(store::store_complete_outbox_entry(
                    ctx_.store, token, now_ms_, std::string_view(ziel->new_id))));
                return Ausgang::erledigt;
            }
            KELVO_VERSUCH(bool weiter, umschreiben(ziel->new_id));
            if (!weiter) return Ausgang::keiner;
        }
        // Behind a move that is not settled yet, the old id may name nothing.
        KELVO_VERSUCH(auto halt, speicher(rueckhalt_pruefen(ctx_.store, ctx_.account,
                                                            nachrichten_id(m), token)));
        if (halt.halten) return Ausgang::keiner;
        if (halt.neue_id) {
            KELVO_VERSUCH(bool weiter, umschreiben(*halt.neue_id));
            if (!weiter) return Ausgang::keiner;
        }
    }

    const bool begonnen = einmalig(m);
    // From the claim until its outcome is stored, this process carries the order out: a look
    // meanwhile reads it as running, not as left unclear by an earlier run.
    std::optional<store::LaufenderAuftrag> laeuft;
    if (begonnen) {
        laeuft.emplace(token);
        const auto* journal = dynamic_cast<const core::Versandjournal*>(&ctx_.backend);
        const bool klaerbar = std::holds_alternative<core::mutation::Send>(m) &&
                              journal != nullptr && journal->unterbrechung_klaerbar();
        KELVO_VERSUCH(auto beansprucht, speicher(store::store_mark_outbox_started(
                                            ctx_.store, ctx_.account, token, POSTAUSGANG_VERSUCHE,
                                            klaerbar ? store::POSTAUSGANG_WIRD_GEPRUEFT
                                                     : store::POSTAUSGANG_BEGONNEN)));
        if (beansprucht == 0) return Ausgang::keiner;
    }

    const core::Mutation gegeben = umriss(m);
    auto antwort = ctx_.backend.apply_mutation(uebergeben(std::move(m)));
    // An earlier attempt of a delete may have reached the provider with its
    // answer lost: now not finding the message means it is gone, as wanted.
    if (row.attempts > 0 && std::holds_alternative<core::mutation::Delete>(gegeben) &&
        findet_nicht(antwort)) {
        KELVO_SCHRITT(
            speicher(store::store_complete_outbox_entry(ctx_.store, token, now_ms_, std::nullopt)));
        return Ausgang::erledigt;
    }
    KELVO_VERSUCH(Ausgang ausgang, antwort_auswerten(row, gegeben, begonnen, std::move(antwort)));
    if (ausgang == Ausgang::unerreicht) unerreicht = zuletzt_unerreicht_;
    if (ausgang == Ausgang::gescheitert && std::holds_alternative<core::mutation::Delete>(gegeben))
        KELVO_SCHRITT(geloeschte_nachschlagen(nachrichten_id(gegeben)));
    // The local row shows the order's effect; the next pass brings it back
    // to what the provider holds.
    if (ausgang == Ausgang::gescheitert && traegt_nachrichten_id(gegeben))
        KELVO_SCHRITT(speicher(
            store::store_mark_for_reread(ctx_.store, ctx_.account, nachrichten_id(gegeben))));
    return ausgang;
}

SyncResult<Ausgang> Ausfuehrung::antwort_auswerten(
    const store::OutboxBatchRow& row, const core::Mutation& m, bool begonnen,
    core::BackendResult<std::vector<core::MutationOutcome>> antwort) {
    const std::string& token = row.client_token;
    const auto nachsatz = [&](std::string text) {
        if (begonnen) text += POSTAUSGANG_NICHT_WIEDERHOLT;
        return text;
    };

    if (!antwort) {
        const std::string text = antwort.error().text();
        const auto art = fehlerart(antwort.error());
        if (antwort.error().nicht_angekommen) return freigeben(token, row.attempts, text, art);
        if (begonnen || !core::voruebergehend(antwort.error()))
            return sperren(token, nachsatz(text), art);
        return fehlversuch(token, text, art);
    }
    // A claimed order stays unconfirmed without an answer, so its text must
    // keep the store from letting the user repeat it.
    if (antwort->empty()) return sperren(token, nachsatz(std::string(POSTAUSGANG_KEIN_ERGEBNIS)));

    auto& ergebnis = antwort->front();
    if (auto* f = std::get_if<core::outcome::Failed>(&ergebnis)) {
        // Refused for good: known not to have happened, so the user may
        // send it again or discard it; running it again by itself would only
        // be refused again.
        const auto art = fehlerart(*f);
        if (f->abgelehnt) return sperren(token, std::move(f->message), art);
        if (f->nicht_angekommen) return freigeben(token, row.attempts, f->message, art);
        if (begonnen || f->retry == 0) return sperren(token, nachsatz(std::move(f->message)), art);
        return fehlversuch(token, f->message, art);
    }

    const auto& done = std::get<core::outcome::Done>(ergebnis);
    // The result of a claimed order is on the device before the next one
    // runs: lost at a power loss, the order would stay unconfirmed for good.
    auto t = speicher(store::Transaktion::beginnen(
        ctx_.store.db(), store::Transaktion::Art::Immediate,
        begonnen ? store::Transaktion::Sicherung::Voll : store::Transaktion::Sicherung::Normal));
    if (!t) return std::unexpected(std::move(t.error()));
    std::optional<std::string_view> marke;
    if (std::holds_alternative<core::mutation::SaveDraft>(m)) marke = MARKE_ENTWUERFE;
    if (std::holds_alternative<core::mutation::Send>(m)) marke = MARKE_GESENDET;
    if (marke)
        KELVO_SCHRITT(
            speicher(store::store_set_account_setting(ctx_.store, ctx_.account, *marke, "1")));
    std::optional<std::string_view> neu;
    if (done.new_id) neu = *done.new_id;
    // Written here, so that the store need not parse a message-sized payload to empty it.
    std::optional<std::string> behalten;
    if (marke) behalten = mutation_als_json(umriss(m));
    KELVO_SCHRITT(
        speicher(store::store_complete_outbox_entry(ctx_.store, token, now_ms_, neu, behalten)));
    KELVO_SCHRITT(speicher(t->commit()));
    return Ausgang::erledigt;
}

// A send claimed by an earlier run whose result never reached the store (the
// process or the machine went down after the provider's answer). The
// provider's send journal knows: once the server accepted the mail, the
// provider answers the repeated send from it (at most storing the missing
// copy) and never sends again. A provider that can look for the sent copy
// settles a send without a clear end by that look: found, it is done; not
// found, the order carries the provider's refusal for the user to decide. A
// send whose journal shows no clear end otherwise, or none, keeps waiting for
// the user.
SyncResult<std::uint64_t> Ausfuehrung::sendungen_klaeren() {
    const auto* journal = dynamic_cast<const core::Versandjournal*>(&ctx_.backend);
    // A send of this run did not reach the server: a look there would wait as long.
    if (journal == nullptr || versand_unerreicht_) return 0;
    KELVO_VERSUCH(auto offen, offene_sendungen(ctx_, *journal));
    std::uint64_t geklaert = 0;
    for (auto& [row, m, begonnen, stand] : offen) {
        const bool nachsehen = stand == core::Versandstand::nachzusehen;
        const bool gesendet =
            stand == core::Versandstand::gesendet || stand == core::Versandstand::erledigt;
        if (!nachsehen && !(gesendet && begonnen)) continue;
        if (ctx_.grenze.erreicht()) break;
        const store::LaufenderAuftrag laeuft(row.client_token);
        const core::Mutation gegeben = umriss(m);
        auto antwort = ctx_.backend.apply_mutation(uebergeben(std::move(m)));
        if (nachsehen) {
            // A look at the server that could not be made is tried again at
            // the next flush; only its clear answer settles the order.
            if (voruebergehend_gescheitert(antwort)) continue;
            // No copy at the provider: the user decides, and may send once more.
            if (antwort && !antwort->empty())
                if (const auto* f = std::get_if<core::outcome::Failed>(&antwort->front())) {
                    KELVO_SCHRITT(sperren(row.client_token, f->message, fehlerart(*f)));
                    continue;
                }
        }
        // A stored count outside the counter's range is held at its edge, not wrapped.
        const auto versuche = static_cast<std::uint32_t>(
            std::clamp<std::int64_t>(row.attempts, 0, std::numeric_limits<std::uint32_t>::max()));
        const store::OutboxBatchRow auftrag{row.client_token, ctx_.account, versuche};
        KELVO_VERSUCH(Ausgang a, antwort_auswerten(auftrag, gegeben, true, std::move(antwort)));
        if (a == Ausgang::erledigt) ++geklaert;
    }
    return geklaert;
}

// A send claimed by an earlier run that ended (kill, power loss, a stop)
// before anything reached the server. Either its provider wrote no journal
// entry yet (the entry is on the disk before the first byte goes out), or
// the entry shows no step whose outcome is open, so the provider goes on
// from the last confirmed one. Either way nothing can happen twice: the claim
// is let go and the order runs again in this very flush. A send never counts
// attempts (it is claimed or blocked), so it starts again from none.
// At start, a claimed send whose journal shows it sent is marked as settled
// at the provider by the next run, so that only a send whose final "." may
// have gone out reads as unclear.
SyncResult<void> Ausfuehrung::unbegonnene_freigeben(bool beim_start) {
    const auto* journal = dynamic_cast<const core::Versandjournal*>(&ctx_.backend);
    if (journal == nullptr) return {};
    KELVO_VERSUCH(auto offen, offene_sendungen(ctx_, *journal));
    for (const auto& o : offen) {
        using S = core::Versandstand;
        // Without an entry only a claim that never got further, or a journal
        // that failed before its first entry, is known to be harmless.
        if (o.stand == S::fortsetzbar ||
            (o.stand == S::unbekannt && (o.begonnen || journal_vorher_gescheitert(o.row)))) {
            KELVO_SCHRITT(freigeben(o.row.client_token, 0, POSTAUSGANG_UNTERBROCHEN));
            continue;
        }
        if (beim_start && o.begonnen && (o.stand == S::gesendet || o.stand == S::erledigt))
            KELVO_SCHRITT(speicher(store::store_set_outbox_attempts(
                ctx_.store, o.row.client_token, store::POSTAUSGANG_WIRD_GEPRUEFT,
                POSTAUSGANG_VERSUCHE)));
    }
    return {};
}

}  // namespace

std::int64_t postausgang_wartezeit_ms(std::uint32_t attempts) {
    if (attempts == 0) return 0;
    return POSTAUSGANG_WARTEZEIT_MS << std::min<std::uint32_t>(attempts - 1, 6);
}

namespace {

// Sends completed by an earlier run (or earlier than `seit_ms`): their
// completion is on the device, so their journal entries are no longer needed.
// Never those of this run: the journal holds a send until its completion has
// outlived the run that wrote it.
SyncResult<void> erledigte_vergessen(Kontext& ctx, std::int64_t seit_ms, std::int64_t bis_ms) {
    const auto* journal = dynamic_cast<const core::Versandjournal*>(&ctx.backend);
    if (journal == nullptr) return {};
    KELVO_VERSUCH(auto marken, speicher(store::store_list_completed_sends(ctx.store, ctx.account,
                                                                          seit_ms, bis_ms)));
    for (const auto& marke : marken) journal->versand_vergessen(marke);
    return {};
}

// A run looks back this far for completed sends whose entries are left.
constexpr std::int64_t VERGESSEN_RUECKBLICK_MS = 24 * 60 * 60 * 1000;
// A done order stays a week: the co-worker's receipt, the outbox's view and an
// undo read its outcome by its token meanwhile, and the run's look-back above
// has long forgotten its journal entry.
constexpr std::int64_t ERLEDIGTE_AUFBEWAHREN_MS = 7 * VERGESSEN_RUECKBLICK_MS;

}  // namespace

SyncResult<void> postausgang_beim_start(Kontext& ctx, std::int64_t now_ms) {
    KELVO_SCHRITT(erledigte_vergessen(ctx, std::numeric_limits<std::int64_t>::min(), now_ms));
    // A provider that settles an interrupted send at its server (and may need
    // the network to read its journal) does so in the start's first run.
    const auto* journal = dynamic_cast<const core::Versandjournal*>(&ctx.backend);
    if (journal == nullptr || journal->unterbrechung_klaerbar()) return {};
    Ausfuehrung ausfuehrung(ctx, now_ms);
    return ausfuehrung.unbegonnene_freigeben(true);
}

SyncResult<OutboxSummary> reconcile_outbox(Kontext& ctx, std::int64_t now_ms, std::uint32_t limit) {
    OutboxSummary summe;
    Ausfuehrung ausfuehrung(ctx, now_ms);
    KELVO_SCHRITT(erledigte_vergessen(ctx, now_ms - VERGESSEN_RUECKBLICK_MS, now_ms));
    KELVO_SCHRITT(speicher(store::store_delete_settled_outbox(ctx.store, ctx.account,
                                                              now_ms - ERLEDIGTE_AUFBEWAHREN_MS)));
    KELVO_SCHRITT(ausfuehrung.unbegonnene_freigeben(false));
    KELVO_VERSUCH(auto stapel, speicher(store::store_next_outbox_batch(
                                   ctx.store, ctx.account, limit, POSTAUSGANG_VERSUCHE)));
    bool abgebrochen = false;
    for (const auto& row : stapel) {
        // At the program's end no further order is started.
        if (ctx.grenze.erreicht() || platform::beenden_angefordert()) {
            abgebrochen = true;
            break;
        }
        KELVO_VERSUCH(Ausgang a, ausfuehrung.auftrag(row));
        if (a == Ausgang::erledigt) ++summe.done;
        if (a == Ausgang::zurueckgestellt || a == Ausgang::unerreicht) ++summe.deferred;
    }

    if (!abgebrochen && !ctx.grenze.erreicht()) {
        KELVO_VERSUCH(std::uint64_t geklaert, ausfuehrung.sendungen_klaeren());
        summe.done += geklaert;
        KELVO_VERSUCH(std::uint64_t versoehnt, stuck_orders_reconcile(ctx, now_ms));
        summe.done += versoehnt;
    }

    // What the provider learned of its server's size limit serves the next
    // queueing, also after a restart.
    if (const auto* grenze = dynamic_cast<const core::Versandgrenze*>(&ctx.backend))
        if (const auto n = grenze->groesste_nachricht()) {
            const std::string wert = std::to_string(*n);
            KELVO_VERSUCH(auto alt,
                          speicher(store::store_get_account_setting(
                              ctx.store, ctx.account, store::POSTAUSGANG_GROESSTE_NACHRICHT)));
            if (alt != wert)
                KELVO_SCHRITT(speicher(store::store_set_account_setting(
                    ctx.store, ctx.account, store::POSTAUSGANG_GROESSTE_NACHRICHT, wert)));
        }
    KELVO_VERSUCH(auto gesperrt, speicher(store::store_count_failed_outbox(ctx.store, ctx.account,
                                                                           POSTAUSGANG_VERSUCHE)));
    summe.failed = static_cast<std::uint64_t>(gesperrt);
    return summe;
}

}  // namespace kelvo::sync
