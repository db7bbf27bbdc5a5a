/*
 * Ties assistant results to the text a mail has right now and decides before a model call whether
 * a mail is skipped. Saving, reading and the pre-check all start in `mail_lesen`, which settles
 * the account and fetches the mail; the first two then pass the store a hash of the body along
 * with account, id and kind. The pre-check instead hands the mail, the exclusion list and the
 * user's own addresses to the agent's rules. Store failures travel up as errors, while a missing
 * mail is an ordinary empty answer.
 */
#include "app/assistenz/ergebnisse.hpp"

#include "agent/vorpruefung.hpp"
#include "app/konten/konto_sicht.hpp"
#include "app/laufzeit/kontowahl.hpp"
#include "core/utf8.hpp"
#include "store/mail/assistenz.hpp"
#include "store/mail/nachrichten.hpp"

namespace kelvo::app {

namespace {

// The mail the operation is about, with the account it was looked up under.
struct Gefunden {
    std::string konto;
    store::MessageRow mail;
};

// Answers on two levels: the outer error is a failed lookup of account or mail, the inner nullopt
// a mail that isn't there. Callers check both before they dereference. The account comes back too,
// because later store calls need the resolved one, not the raw `konto`.
AppResult<std::optional<Gefunden>> mail_lesen(store::Store& s,
                                              const std::optional<std::string>& konto,
                                              std::string_view id) {
    auto k = konto_getrimmt_oder_hauptkonto(s, konto);
    if (!k) return std::unexpected(std::move(k.error()));
    auto m = store::store_get_message(s, *k, id);
    if (!m) return std::unexpected(AppError::store(std::move(m.error())));
    if (!*m) return std::nullopt;
    return Gefunden{std::move(*k), std::move(**m)};
}

// No body and an empty body give the same stand. Saving and reading must both hash through here,
// or a fresh result would not be found again.
std::string stand_von(const store::MessageRow& m) {
    return store::inhalt_stand_hash(m.body_text ? std::string_view(*m.body_text) : "");
}

// Meeting messages count as such, with or without an invitation; a task
// occasion is none.
std::optional<core::Einladungsart> besprechungsart(const store::MessageRow& m) {
    if (!m.anlass) return std::nullopt;
    const auto* termin = std::get_if<core::anlass::Termin>(&*m.anlass);
    if (!termin) return std::nullopt;
    // An appointment without an invitation is passed on as a request, so the pre-check still sees
    // a meeting.
    return termin->einladung ? termin->einladung->art : core::Einladungsart::anfrage;
}

}  // namespace

AppResult<std::vector<std::string>> ki_gesperrt_lesen(store::Store& s) {
    auto wert = store::store_get_meta(s, "ki_gesperrt");
    if (!wert) return std::unexpected(AppError::store(std::move(wert.error())));
    std::vector<std::string> eintraege;
    if (!*wert) return eintraege;
    std::string_view rest = **wert;
    while (!rest.empty()) {
        const auto ende = rest.find('\n');
        // Without a further newline `ende` is npos and substr takes the whole rest, so an
        // unterminated last line counts too. Trimming also drops the carriage return of a CRLF
        // list.
        auto zeile = core::utf8::trimmen(rest.substr(0, ende));
        if (!zeile.empty()) eintraege.emplace_back(zeile);
        // Has to leave before the next step: npos + 1 wraps to 0, so nothing would be removed and
        // the loop would never end.
        if (ende == std::string_view::npos) break;
        rest.remove_prefix(ende + 1);
    }
    return eintraege;
}

AppResult<void> assistenz_ergebnis_speichern(store::Store& s,
                                             const std::optional<std::string>& konto,
                                             std::string_view id, std::string_view art,
                                             std::string_view inhalt, std::string_view modell,
                                             std::int64_t wann_ms) {
    auto m = mail_lesen(s, konto, id);
    if (!m) return std::unexpected(std::move(m.error()));
    if (!*m) return {};
    if (auto r = store::store_save_assist_ergebnis(s, (*m)->konto, id, art, stand_von((*m)->mail),
                                                   inhalt, modell, wann_ms);
        !r)
        return std::unexpected(AppError::store(std::move(r.error())));
    return {};
}

AppResult<std::optional<std::string>> assistenz_ergebnis_lesen(
    store::Store& s, const std::optional<std::string>& konto, std::string_view id,
    std::string_view art) {
    auto m = mail_lesen(s, konto, id);
    if (!m) return std::unexpected(std::move(m.error()));
    if (!*m) return std::nullopt;
    // The stand is computed afresh from the body stored now, so a result saved for an earlier text
    // does not match.
    auto r = store::store_get_assist_ergebnis(s, (*m)->konto, id, art, stand_von((*m)->mail));
    if (!r) return std::unexpected(AppError::store(std::move(r.error())));
    if (!*r) return std::nullopt;
    return std::move((*r)->inhalt);
}

AppResult<std::optional<std::string>> mail_vorpruefen(store::Store& s,
                                                      const std::optional<std::string>& konto,
                                                      std::string_view id) {
    auto m = mail_lesen(s, konto, id);
    if (!m) return std::unexpected(std::move(m.error()));
    if (!*m) return std::nullopt;
    auto sperre = ki_gesperrt_lesen(s);
    if (!sperre) return std::unexpected(std::move(sperre.error()));
    auto eigene = eigene_adressen_sammeln(s);
    if (!eigene) return std::unexpected(std::move(eigene.error()));
    const auto& mail = (*m)->mail;
    // A mail without a body is checked as empty text, so sender, subject and meeting kind can
    // still give a reason.
    const auto grund = agent::vorpruefung_mail(mail.from_email, mail.subject,
                                               mail.body_text ? *mail.body_text : std::string(),
                                               besprechungsart(mail), *sperre, *eigene);
    if (!grund) return std::nullopt;
    return agent::vorpruefungsgrund_text(*grund);
}

AppResult<std::int64_t> assistenz_ergebnisse_aufraeumen(store::Store& s) {
    auto n = store::store_prune_assist_ergebnisse(s);
    if (!n) return std::unexpected(AppError::store(std::move(n.error())));
    return *n;
}

}  // namespace kelvo::app
