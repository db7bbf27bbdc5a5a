/*
 * Runs a mail search in two stages: a full-text query under the reader, then hits by meaning from
 * the core, merged into the same result. The second stage may fall away: when the core is busy,
 * unclear or failing, the full-text hits still go back and bedeutung, at times with klage, tells
 * the caller why hits are missing. The years command needs the reader alone.
 */
#include <utility>

#include "app/laufzeit/im_betrieb.hpp"
#include "app/laufzeit/kontowahl.hpp"
#include "app/laufzeit/sperren.hpp"
#include "app/mail/suche.hpp"
#include "core/utf8.hpp"
#include "shell/mail/mailbefehle.hpp"

namespace kelvo::shell {

namespace {

// Hits by meaning added behind the full-text hits at most.
constexpr std::uint32_t kBedeutungMax = 8;

}  // namespace

app::AppResult<app::SuchergebnisDto> suche(
    Zustand<AppState> state, std::string query, std::string bereich,
    std::optional<std::string> konto, std::optional<std::string> ordner,
    std::optional<std::int64_t> vonMs, std::optional<std::int64_t> bisMs,
    std::optional<bool> nurAnhang, std::optional<bool> nurBetreff, std::optional<bool> nachDatum,
    std::optional<std::string> vonAdresse) {
    store::SuchFilter filter;
    filter.von_ms = vonMs;
    filter.bis_ms = bisMs;
    filter.nur_anhang = nurAnhang.value_or(false);
    filter.nur_betreff = nurBetreff.value_or(false);
    filter.von_adresse = std::string(core::utf8::trimmen(vonAdresse.value_or(std::string())));

    // The reader is released before the core is tried: never both at once.
    std::string bedeutungskonto;
    // The lambda leaves the resolved account in bedeutungskonto, because the second stage needs it
    // after the reader is gone.
    auto ergebnis =
        app::im_leser(*state, [&](store::Store& s) -> app::AppResult<app::SuchergebnisDto> {
            auto k = app::konto_getrimmt_oder_hauptkonto(s, konto);
            if (!k) return std::unexpected(std::move(k.error()));
            bedeutungskonto = std::move(*k);
            return app::mail_suchen(s, query, bereich, konto, ordner, filter, app::fts_treffer_max,
                                    nachDatum.value_or(false));
        });
    // A blank query still gives back what mail_suchen answered, but never touches the core.
    if (!ergebnis || core::utf8::ist_leer(query)) return ergebnis;

    // This tries the lock instead of waiting, so a long job in the core does not hold up the
    // search.
    auto kern = state->kern->versuchen();
    if (!kern) {
        ergebnis->bedeutung = "besetzt";
        return ergebnis;
    }
    // The outer value says whether the lock was got, the inner one whether the state behind it can
    // be used.
    if (!*kern) {
        ergebnis->bedeutung = "fehler";
        ergebnis->klage = std::string(app::kKernUnklar);
        return ergebnis;
    }
    auto bedeutung = app::bedeutungstreffer_holen((**kern)->api, query,
                                                  app::suchbereich_lesen(bereich), bedeutungskonto,
                                                  ordner.value_or(std::string()), kBedeutungMax);
    // The core is given back before the merge, which works on local data.
    kern.reset();
    // Three outcomes: an error, a success without a value (no search by meaning available), or a
    // list to merge.
    if (!bedeutung) {
        ergebnis->bedeutung = "fehler";
        ergebnis->klage = "Die Bedeutungssuche ging nicht: " + bedeutung.error().text();
    } else if (!*bedeutung) {
        ergebnis->bedeutung = "unverfuegbar";
    } else {
        app::bedeutungstreffer_einfuegen(*ergebnis, std::move(**bedeutung));
    }
    return ergebnis;
}

app::AppResult<std::vector<int>> suchjahre(Zustand<AppState> state, std::string bereich,
                                           std::optional<std::string> konto,
                                           std::optional<std::string> ordner) {
    return app::im_leser(
        *state, [&](store::Store& s) { return app::mail_suchjahre(s, bereich, konto, ordner); });
}

}  // namespace kelvo::shell
