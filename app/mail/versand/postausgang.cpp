/*
 * Runs the queued outbox orders against the provider, for one account or for all of them, and
 * decides whether the change stamp rises afterwards. The all-accounts run calls the single-account
 * run in turn, adds up the completed orders and keeps the first error. The follow-up flush wraps
 * that run and applies the stamp rule to its result. The functions work on a core passed by
 * reference and take no lock, so the caller has to hold it.
 */
#include "app/mail/versand/postausgang.hpp"

#include <optional>
#include <string>
#include <vector>

#include "app/abgleich/suchpflege.hpp"
#include "app/laufzeit/leistung.hpp"
#include "sync/mail_move_refresh.hpp"
#include "sync/outbox.hpp"

namespace kelvo::app {

AppResult<std::uint64_t> postausgang_konto_abarbeiten(Kern& kern, std::string_view konto,
                                                      std::int64_t jetzt_ms,
                                                      const Abgleichgrenzen& grenzen) {
    Kontozugang* zugang = zugang_genau(kern, konto);
    if (!zugang)
        return std::unexpected(AppError::ungueltig("Dieses Postfach ist nicht angebunden."));
    auto ctx =
        sync_kontext(konto, *zugang, sync::Laufgrenze::fuer(grenzen.je_postfach, grenzen.stop));
    auto lauf = sync::reconcile_outbox(ctx, jetzt_ms, postausgang_je_lauf);
    if (!lauf) return std::unexpected(AppError::sync(std::move(lauf.error())));
    KernSuchpflege pflege(kern);
    // The orders are already carried out here, so a failed refresh is only logged. Returned as an
    // error, it would hide the count, and the rule bei_erfolg_mit_anzahl would skip the stamp.
    if (auto auffrischung = sync::mail_move_refresh(ctx, pflege, jetzt_ms); !auffrischung)
        perf_log_entry("postausgang", 0,
                       std::string(konto) + ": Auffrischen: " + auffrischung.error().text());
    return lauf->done;
}

AppResult<std::uint64_t> postausgang_alle_abarbeiten(Kern& kern, std::int64_t jetzt_ms,
                                                     const Abgleichgrenzen& grenzen,
                                                     const Kontofehler& melden) {
    std::vector<std::string> konten{kern.hauptkonto};
    for (const auto& [id, zugang] : kern.geteilte_postfaecher) konten.push_back(id);
    std::uint64_t summe = 0;
    std::optional<AppError> erster;
    for (const auto& konto : konten) {
        auto n = postausgang_konto_abarbeiten(kern, konto, jetzt_ms, grenzen);
        if (n) {
            summe += *n;
            continue;
        }
        // The error is reported before it is moved into `erster`; the other way round `melden`
        // would read a moved-from error. With accounts yielding 2, an error and 1, the sum reaches
        // 3 but the caller gets the error.
        if (melden) melden(konto, n.error());
        if (!erster) erster = std::move(n.error());
    }
    if (erster) return std::unexpected(std::move(*erster));
    return summe;
}

bool stempel_faellig(Stempelregel regel, const AppResult<std::uint64_t>& ergebnis) {
    switch (regel) {
        case Stempelregel::immer:
            return true;
        case Stempelregel::bei_erfolg_mit_anzahl:
            // An error and a successful run with 0 orders both answer false.
            return ergebnis && *ergebnis > 0;
        case Stempelregel::nie:
            break;
    }
    return false;
}

AppResult<std::uint64_t> postausgang_nachlauf_unter_kern(
    Kern& kern, Stempelregel regel, const std::function<void()>& stempel_erhoehen,
    const Kontofehler& melden) {
    auto ergebnis = postausgang_alle_abarbeiten(kern, core::jetzt_ms(), {}, melden);
    if (stempel_erhoehen && stempel_faellig(regel, ergebnis)) stempel_erhoehen();
    return ergebnis;
}

}  // namespace kelvo::app
