/*
 * Starts the flushes that carry local changes to the provider and turns their failures into log
 * lines and a notice. Each start function builds a job that receives the core and hands it to
 * nachlauf_starten under a name; drafts, quiet changes and single accounts share the plain path,
 * while sends have their own job that also checks the outcome of the sends noted beforehand. The
 * jobs capture shared pointers to the stamp and the notice slot instead of the Betrieb reference,
 * since with a runtime they can run after the starting call has returned. A send must be noted
 * before its flush begins, because the flush takes the list at its start.
 */
#include "app/mail/versand/postausgang_nachlauf.hpp"

#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "app/laufzeit/hinweis.hpp"
#include "app/laufzeit/im_betrieb.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "app/laufzeit/leistung.hpp"
#include "app/laufzeit/nachlauf.hpp"
#include "app/mail/versand/postausgang.hpp"
#include "app/mail/versand/postausgang_sicht.hpp"
#include "core/zeit/zeit.hpp"
#include "graph/backend.hpp"
#include "store/mail/outbox.hpp"
#include "sync/outbox.hpp"

namespace kelvo::app {

namespace {

// Serves both as the start of a send notice and as the mark by which versandhinweis_aufheben
// recognises one, so a notice worded without this constant would not be cleared there.
constexpr std::string_view kNochNichtHinaus =
    "Die Nachricht liegt im Postausgang, ging aber noch nicht hinaus: ";

// The name under which a kind waits: one waiting flush per name.
std::string_view lauf_name(Nachlaufart art) {
    switch (art) {
        case Nachlaufart::alle_still:
            return "alle";
        case Nachlaufart::alle_mit_stand:
            return "alle+stand";
        case Nachlaufart::entwurf:
            return "entwurf";
        case Nachlaufart::versand:
            return "versand";
    }
    return "alle";
}

// Only the kinds that take the plain path get their rule from here at run time:
// postausgang_nachlauf_starten branches off for versand first, and that job raises the stamp
// itself.
Stempelregel regel_fuer(Nachlaufart art) {
    switch (art) {
        case Nachlaufart::alle_still:
            return Stempelregel::nie;
        case Nachlaufart::alle_mit_stand:
            return Stempelregel::bei_erfolg_mit_anzahl;
        case Nachlaufart::entwurf:
        case Nachlaufart::versand:
            return Stempelregel::immer;
    }
    return Stempelregel::immer;
}

// A failing account of a flush: its notice (the send flush's text, else the
// account's) and a line in the performance log. A later failure's notice
// replaces an earlier one.
Kontofehler fehler_melden(std::shared_ptr<Hinweisfach> hinweis, bool versand) {
    return [hinweis = std::move(hinweis), versand](std::string_view konto, const AppError& f) {
        const std::string text = f.text();
        // Logged ahead of the slot check, so the failure leaves a trace even when there is no
        // notice slot.
        perf_log_entry("postausgang", 0, std::string(konto) + ": " + text);
        if (!hinweis) return;
        hinweis_setzen(
            *hinweis, versand ? std::string(kNochNichtHinaus) + text
                              : "Der Postausgang von " + std::string(konto) + " brach ab: " + text);
    };
}

// The send flush: every account's outbox, the stamp, and a notice for each
// account that failed or when a send of this flush was refused. A send the
// pass did not reach (no error recorded) leaves the notice alone.
void versand_nachlauf(Betrieb& b, core::Laufzeit* laufzeit) {
    // The flush list only weakly: its timer holds this flush.
    std::weak_ptr<Nachlaeufe> nachlaeufe = b.nachlaeufe;
    auto stand = b.stand;
    auto hinweis = b.hinweis;
    nachlauf_starten(
        b, laufzeit, std::string(lauf_name(Nachlaufart::versand)), [=](Kernzustand& kern) {
            std::vector<std::pair<std::string, std::string>> sendungen;
            // The swap empties the shared list under its mutex and releases it before the slow
            // provider run. A send noted after this point stays in the list for the next flush. If
            // the list is already gone, the flush still runs, with no sends to look up.
            if (auto n = nachlaeufe.lock()) {
                std::lock_guard l(n->m);
                sendungen.swap(n->versand);
            }
            bool gescheitert = false;
            auto lauf = postausgang_alle_abarbeiten(kern.api, core::jetzt_ms(), {},
                                                    [&, melden = fehler_melden(hinweis, true)](
                                                        std::string_view konto, const AppError& f) {
                                                        gescheitert = true;
                                                        melden(konto, f);
                                                    });
            stand->fetch_add(1);
            // This flush's own failure stays in view.
            if (lauf && !gescheitert)
                versandhinweis_aufheben(hinweis.get(), kern.api.haupt.speicher);
            // After a failed run the notice already names an account's error; going on could
            // replace it with the error of a single send.
            if (!hinweis || !lauf) return;
            for (const auto& [konto, token] : sendungen) {
                auto status = store::store_get_outbox_status(kern.api.haupt.speicher, konto, token);
                if (!status || !*status) continue;
                const auto& zeile = **status;
                // A finished row gives no notice, nor does a pending one without an error. A
                // pending row with the error "Gesperrt" gives the prefix followed by "Gesperrt".
                if (!zeile.done_at && zeile.last_error)
                    hinweis_setzen(*hinweis, std::string(kNochNichtHinaus) + *zeile.last_error);
            }
        });
}

}  // namespace

void versandhinweis_aufheben(Hinweisfach* hinweis, store::Store& store) {
    if (hinweis == nullptr) return;
    const auto fehlgeschlagen = store::store_count_failed_sends(store);
    // A count that cannot be read leaves the notice standing, just like a count above 0: it is
    // cleared only when the store confirms that no failed send is left.
    if (!fehlgeschlagen || *fehlgeschlagen > 0) return;
    // `fach` is the lock access, `**fach` the optional text in the slot. The prefix test spares
    // other notices, such as "Der Postausgang von a brach ab: ...", which have nothing to do with
    // a refused send.
    if (auto fach = hinweis->sperren(); fach && **fach && (**fach)->starts_with(kNochNichtHinaus))
        (**fach).reset();
}

void postausgang_nachlauf_starten(Betrieb& b, core::Laufzeit* laufzeit, Nachlaufart art) {
    if (art == Nachlaufart::versand) return versand_nachlauf(b, laufzeit);
    auto stand = b.stand;
    nachlauf_starten(b, laufzeit, std::string(lauf_name(art)),
                     [stand, regel = regel_fuer(art),
                      melden = fehler_melden(b.hinweis, false)](Kernzustand& kern) {
                         // Each failing account has been reported through `melden`.
                         static_cast<void>(postausgang_nachlauf_unter_kern(
                             kern.api, regel, [&] { stand->fetch_add(1); }, melden));
                     });
}

void postausgang_beim_start(Betrieb& b, core::Laufzeit* laufzeit) {
    if (!b.kern) return;
    if (auto zugriff = b.kern->sperren()) {
        Kern& kern = (**zugriff).api;
        std::vector<std::string> konten{kern.hauptkonto};
        for (const auto& [id, zugang] : kern.geteilte_postfaecher) konten.push_back(id);
        for (const auto& konto : konten) {
            Kontozugang* zugang = zugang_genau(kern, konto);
            // The main account is in the list even while it is not connected, so a missing access
            // is skipped here and not treated as an error.
            if (!zugang) continue;
            auto ctx = sync_kontext(konto, *zugang);
            if (auto r = sync::postausgang_beim_start(ctx, core::jetzt_ms()); !r)
                perf_log_entry("postausgang", 0, konto + ": " + r.error().text());
        }
    }
    // Started after the block above has released the core. Without a runtime the flush runs on
    // this thread and needs the core itself, so it must not begin while `zugriff` is alive.
    postausgang_nachlauf_starten(b, laufzeit, Nachlaufart::alle_mit_stand);
}

void konto_nachlauf_starten(Betrieb& b, core::Laufzeit* laufzeit, std::string konto) {
    auto stand = b.stand;
    // The account is part of the name, so flushes of different accounts wait side by side: "a"
    // waits as "konto:a". The name is built in its own statement because `konto` is moved into the
    // job below.
    auto art = "konto:" + konto;
    nachlauf_starten(
        b, laufzeit, std::move(art),
        [stand, k = std::move(konto), melden = fehler_melden(b.hinweis, false)](Kernzustand& kern) {
            if (auto r = postausgang_konto_abarbeiten(kern.api, k, core::jetzt_ms()); !r)
                melden(k, r.error());
            stand->fetch_add(1);
        });
}

void versand_vormerken(Betrieb& b, std::string konto, std::string token) {
    std::lock_guard l(b.nachlaeufe->m);
    b.nachlaeufe->versand.emplace_back(std::move(konto), std::move(token));
}

AppResult<void> postausgang_erneut(Betrieb& b, core::Laufzeit* laufzeit, std::string_view marke) {
    // The change returns the account of the order, which the journal step needs together with
    // `marke`. Each step returns on error, so the flush starts only once the row is put back and
    // the journal entry discarded.
    auto konto =
        im_leser(b, [&](store::Store& s) { return outbox_eintrag_aendern(s, marke, true); });
    if (!konto) return std::unexpected(std::move(konto.error()));
    // The user has checked at the provider and sends once more: a Microsoft 365
    // journal entry left unconfirmed would refuse it again.
    if (auto r = graph::graph_journal_verwerfen(versandjournal_pfad(b.datenordner), *konto, marke);
        !r)
        return aus_text(std::move(r), AppError::ungueltig);
    postausgang_nachlauf_starten(b, laufzeit, Nachlaufart::alle_mit_stand);
    return {};
}

}  // namespace kelvo::app
