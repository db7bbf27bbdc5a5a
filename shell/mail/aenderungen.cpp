// The local mail changes: each written with its outbox order under the
// reader, then a detached flush carries it to the provider.

#include <utility>

#include "app/laufzeit/nachlauf.hpp"
#include "app/laufzeit/sperren.hpp"
#include "app/mail/mail_aendern.hpp"
#include "app/mail/postausgang.hpp"
#include "app/mail/postausgang_sicht.hpp"
#include "core/utf8.hpp"
#include "core/zeit.hpp"
#include "shell/mail/mailbefehle.hpp"

namespace kelvo::shell {

namespace {

// Flush kinds: every account without a stamp (flags), every account with the
// stamp when something was carried out (deletions, retries), one account
// with the stamp whatever came of it (moves).
constexpr std::string_view kAlleStill = "alle";
constexpr std::string_view kAlleMitStand = "alle+stand";

app::AppResult<std::string> aendern_unter_leser(AppState& state, std::string& fehler,
                                                const auto& operation) {
    auto leser = app::sperren_gemessen(*state.leser, app::kWartenLeser);
    if (!leser) {
        fehler = std::move(leser.error());
        return std::string();
    }
    return operation(**leser, core::jetzt_ms());
}

// A flag change: written and queued, then the quiet flush of every account.
std::expected<void, std::string> markieren(AppState& state, const App& app,
                                           std::optional<std::string> konto,
                                           core::Mutation mutation) {
    std::string fehler;
    auto r = aendern_unter_leser(state, fehler, [&](store::Store& s, std::int64_t jetzt) {
        return app::mail_aendern(s, konto, mutation, jetzt);
    });
    if (!fehler.empty()) return std::unexpected(std::move(fehler));
    if (!r) return std::unexpected(r.error().text());
    alle_abarbeiten(state, app, kAlleStill, app::Stempelregel::nie);
    return {};
}

}  // namespace

void alle_abarbeiten(AppState& state, const App& app, std::string_view art,
                     app::Stempelregel regel) {
    auto stand = state.stand;
    app::nachlauf_starten(state, app.laufzeit, std::string(art),
                          [stand, regel](app::Kernzustand& kern) {
                              (void)app::postausgang_nachlauf_unter_kern(
                                  kern.api, regel, [&] { stand->fetch_add(1); });
                          });
}

std::expected<void, std::string> gelesen(Zustand<AppState> state, App app, std::string id,
                                         std::optional<std::string> konto, bool gelesen) {
    return markieren(*state, app, std::move(konto),
                     core::mutation::MarkRead{std::move(id), gelesen});
}

std::expected<void, std::string> markiert(Zustand<AppState> state, App app, std::string id,
                                          std::optional<std::string> konto, bool markiert) {
    return markieren(*state, app, std::move(konto), core::mutation::Flag{std::move(id), markiert});
}

std::expected<void, std::string> beantwortet(Zustand<AppState> state, App app, std::string id,
                                             std::optional<std::string> konto, std::string art) {
    core::Antwortstatus status;
    if (art == "geantwortet")
        status = core::Antwortstatus::geantwortet;
    else if (art == "allen")
        status = core::Antwortstatus::allen_geantwortet;
    else if (art == "weitergeleitet")
        status = core::Antwortstatus::weitergeleitet;
    else
        return std::unexpected("Unbekannte Antwortart „" + art + "“.");
    return markieren(*state, app, std::move(konto),
                     core::mutation::MarkAnswered{std::move(id), status});
}

std::expected<void, std::string> kategorien_setzen(Zustand<AppState> state, App app, std::string id,
                                                   std::optional<std::string> konto,
                                                   std::vector<std::string> kategorien) {
    return markieren(*state, app, std::move(konto),
                     core::mutation::SetCategories{std::move(id), std::move(kategorien)});
}

std::expected<std::string, std::string> loeschen(Zustand<AppState> state, App app, std::string id,
                                                 std::optional<std::string> konto) {
    std::string fehler;
    auto r = aendern_unter_leser(*state, fehler, [&](store::Store& s, std::int64_t jetzt) {
        return app::mail_entfernen(s, konto, id, jetzt);
    });
    if (!fehler.empty()) return std::unexpected(std::move(fehler));
    if (!r) return std::unexpected(r.error().text());
    alle_abarbeiten(*state, app, kAlleMitStand, app::Stempelregel::bei_erfolg_mit_anzahl);
    return std::move(*r);
}

std::expected<std::string, std::string> verschieben(Zustand<AppState> state, App app,
                                                    std::string id,
                                                    std::optional<std::string> konto,
                                                    std::string ziel) {
    // The account of the flush is fixed before the change.
    std::string fehler;
    auto nachlaufkonto = aendern_unter_leser(*state, fehler, [&](store::Store& s, std::int64_t) {
        return app::aenderungskonto(s, konto);
    });
    if (!fehler.empty()) return std::unexpected(std::move(fehler));
    if (!nachlaufkonto) return std::unexpected(nachlaufkonto.error().text());
    auto r = aendern_unter_leser(*state, fehler, [&](store::Store& s, std::int64_t jetzt) {
        return app::mail_verschieben(s, konto, id, ziel, jetzt);
    });
    if (!fehler.empty()) return std::unexpected(std::move(fehler));
    if (!r) return std::unexpected(r.error().text());
    auto stand = state->stand;
    app::nachlauf_starten(*state, app.laufzeit, "konto:" + *nachlaufkonto,
                          [stand, k = *nachlaufkonto](app::Kernzustand& kern) {
                              (void)app::postausgang_konto_abarbeiten(kern.api, k,
                                                                      core::jetzt_ms());
                              stand->fetch_add(1);
                          });
    return std::move(*r);
}

std::expected<void, std::string> postausgang_erneut(Zustand<AppState> state, App app,
                                                    std::string marke) {
    {
        auto leser = app::sperren_gemessen(*state->leser, app::kWartenLeser);
        if (!leser) return std::unexpected(std::move(leser.error()));
        if (auto r = app::outbox_eintrag_aendern(**leser, marke, true); !r)
            return std::unexpected(r.error().text());
    }
    alle_abarbeiten(*state, app, kAlleMitStand, app::Stempelregel::bei_erfolg_mit_anzahl);
    return {};
}

}  // namespace kelvo::shell
