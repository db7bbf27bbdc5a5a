#include "auth/ms_tokenquelle.hpp"

#include <chrono>
#include <map>

#include "auth/ms_flow.hpp"
#include "core/zeit/zeit.hpp"

namespace kelvo::auth {
namespace {

constexpr std::int64_t kVorlaufMs = 300'000;

// One renewal at a time per stored sign-in, across all token sources of the
// account: with rotating refresh tokens two renewals from the same token
// would have one refused, and the older answer could be stored last.
std::mutex& erneuerungssperre(const std::string& konto) {
    static std::mutex register_mutex;
    static std::map<std::string, std::unique_ptr<std::mutex>, std::less<>> sperren;
    std::lock_guard lock(register_mutex);
    auto& eintrag = sperren[konto];
    if (!eintrag) eintrag = std::make_unique<std::mutex>();
    return *eintrag;
}

bool gueltig(const std::optional<Anmeldung>& a) {
    return a && core::jetzt_ms() + kVorlaufMs < a->ablauf_ms;
}

}  // namespace

MsTokenquelle::MsTokenquelle(std::string konto, std::shared_ptr<const MsAnmeldung> ms)
    : konto_(std::move(konto)), ms_(std::move(ms)) {}

std::optional<Anmeldung> MsTokenquelle::zwischenspeicher_lesen() {
    std::lock_guard lock(mutex_);
    return zwischenspeicher_;
}

std::expected<std::string, std::string> MsTokenquelle::zugriffstoken() {
    if (!guid_pruefen(ms_->einstellungen.client_id))
        return std::unexpected(
            "TARVEX_MS_CLIENT_ID ist nicht gesetzt. Ohne Anwendungs-ID kann Fenra Kelvo kein "
            "Postfach abrufen.");
    if (auto a = zwischenspeicher_lesen(); gueltig(a)) return a->access_token;

    std::lock_guard erneuerung(erneuerungssperre(konto_));
    // Another call may have renewed while this one waited.
    if (auto a = zwischenspeicher_lesen(); gueltig(a)) return a->access_token;

    // Always from the stored sign-in, read under the lock: it holds the refresh
    // token issued last, also by another token source of the account.
    const Anmeldeablage ablage{std::string(kAnmeldeDienst), ms_->anmeldespeicher};
    const auto vorher = abgelegte_anmeldung_laden(ablage, konto_);
    if (!vorher) return std::unexpected(vorher.error().text());
    if (!*vorher)
        return std::unexpected("Für " + konto_ +
                               " liegt keine Anmeldung vor. Bitte das Postfach neu verbinden.");

    const auto& e = ms_->einstellungen;
    auto neu = microsoft_token_anfrage(*ms_,
                                       {{"client_id", e.client_id},
                                        {"grant_type", "refresh_token"},
                                        {"refresh_token", (*vorher)->refresh_token},
                                        {"scope", ms_scopes_text(e)}},
                                       &**vorher);
    if (!neu) {
        if (microsoft_zustimmung_fehlt(neu.error()))
            return std::unexpected(
                "Für " + konto_ +
                " fehlt die Zustimmung zu den Rechten, die Fenra Kelvo inzwischen braucht "
                "(Kalender, Kontakte, Aufgaben, Notizen und Postfacheinstellungen). Bitte das "
                "Postfach unter Einstellungen → Konten neu verbinden; in grösseren Häusern muss "
                "ein Administrator einmalig zustimmen. Der Anmeldedienst meldet: " +
                neu.error().text());
        return std::unexpected(neu.error().text());
    }
    // Stored under the account, whatever name the ID token gives: the next
    // call and the next start look for it there.
    Anmeldung abzulegen = *neu;
    abzulegen.name = konto_;
    if (auto r = anmeldung_ablegen(ablage, abzulegen); !r) return std::unexpected(r.error().text());
    std::lock_guard lock(mutex_);
    zwischenspeicher_ = *neu;
    return neu->access_token;
}

}  // namespace kelvo::auth
