// The local mail changes: each written with its outbox order under the
// reader, then a detached flush carries it to the provider.

#include <utility>

#include "app/mail/mail_aendern.hpp"
#include "app/mail/postausgang.hpp"
#include "app/mail/postausgang_sicht.hpp"
#include "core/utf8.hpp"
#include "core/zeit.hpp"
#include "shell/gesperrt.hpp"
#include "shell/mail/mailbefehle.hpp"

namespace kelvo::shell {

namespace {

// Flush kinds: every account without a stamp (flags), every account with the
// stamp when something was carried out (deletions, retries), one account
// with the stamp whatever came of it (moves).
constexpr std::string_view kAlleStill = "alle";
constexpr std::string_view kAlleMitStand = "alle+stand";
// How often a waiting flush tries the core.
constexpr std::chrono::milliseconds kNachlaufAbstand{100};

app::AppResult<std::string> aendern_unter_leser(AppState& state, std::string& fehler,
                                                const auto& operation) {
    auto leser = sperren_gemessen(*state.leser, kWartenLeser);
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
    nachlauf_starten(state, app, std::string(art), [stand, regel](Kern& kern) {
        (void)app::postausgang_nachlauf_unter_kern(kern.api, regel, [&] { stand->fetch_add(1); });
    });
}

void nachlauf_starten(AppState& state, const App& app, std::string art,
                      std::function<void(Kern&)> lauf) {
    auto nachlaeufe = state.nachlaeufe;
    {
        std::lock_guard l(nachlaeufe->m);
        if (!nachlaeufe->wartend.insert(art).second) return;
    }
    auto kern = state.kern;
    // From here on a new change needs a pass of its own.
    auto freigeben = [](Nachlaeufe& n, const std::string& art) {
        std::lock_guard l(n.m);
        n.wartend.erase(art);
    };
    if (!app.laufzeit) {
        if (!kern) return freigeben(*nachlaeufe, art);
        auto zugriff = kern->sperren();
        freigeben(*nachlaeufe, art);
        if (zugriff) lauf(**zugriff);
        return;
    }
    // Tried on a timer rather than waited for: flushes behind a long pass
    // would otherwise hold the pool's threads that the page's commands need.
    std::uint64_t nummer = 0;
    {
        std::lock_guard l(nachlaeufe->m);
        nummer = nachlaeufe->naechste_uhr++;
    }
    auto erledigt = std::make_shared<std::atomic<bool>>(false);
    auto versuch = [schwach = std::weak_ptr<Nachlaeufe>(nachlaeufe), kern, art, nummer, erledigt,
                    freigeben, lauf = std::move(lauf)](std::stop_token) {
        if (erledigt->load()) return;
        std::optional<decltype(kern->versuchen())> zugriff;
        if (kern) {
            zugriff.emplace(kern->versuchen());
            if (!*zugriff) return;
        }
        erledigt->store(true);
        auto n = schwach.lock();
        if (n) freigeben(*n, art);
        if (zugriff && **zugriff) lauf(****zugriff);
        zugriff.reset();
        if (!n) return;
        // Its own timer, dropped on its own thread, which does not wait for itself.
        std::optional<core::Zeitgeber> eigene;
        {
            std::lock_guard l(n->m);
            if (auto it = n->uhren.find(nummer); it != n->uhren.end()) {
                eigene.emplace(std::move(it->second));
                n->uhren.erase(it);
            }
        }
    };
    auto uhr = app.laufzeit->alle(std::chrono::milliseconds(0), kNachlaufAbstand, std::move(versuch));
    std::lock_guard l(nachlaeufe->m);
    if (!erledigt->load()) nachlaeufe->uhren.emplace(nummer, std::move(uhr));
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
    nachlauf_starten(*state, app, "konto:" + *nachlaufkonto,
                     [stand, k = *nachlaufkonto](Kern& kern) {
                         (void)app::postausgang_konto_abarbeiten(kern.api, k, core::jetzt_ms());
                         stand->fetch_add(1);
                     });
    return std::move(*r);
}

std::expected<void, std::string> postausgang_erneut(Zustand<AppState> state, App app,
                                                    std::string marke) {
    {
        auto leser = sperren_gemessen(*state->leser, kWartenLeser);
        if (!leser) return std::unexpected(std::move(leser.error()));
        if (auto r = app::outbox_eintrag_aendern(**leser, marke, true); !r)
            return std::unexpected(r.error().text());
    }
    alle_abarbeiten(*state, app, kAlleMitStand, app::Stempelregel::bei_erfolg_mit_anzahl);
    return {};
}

}  // namespace kelvo::shell
