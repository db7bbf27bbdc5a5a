/*
 * Reads one stored mail and derives from it either a complete `AssistKontext` or a recorded
 * address form for its sender. Both paths first fetch the mail within one account and stop on a
 * store failure, but an absent mail is an error for `mailkontext_laden` and an empty result for
 * `anrede_fuer_mail`. A detected form counts in both just when the detection is `sicher`.
 */
#include "app/mail/mailkontext.hpp"

#include <algorithm>

#include "app/laufzeit/kontowahl.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "platform/text.hpp"
#include "store/pim/anreden.hpp"

namespace kelvo::app {

namespace {

// The limit applies before filtering: the mail itself and blank messages use up places, so 20 rows
// with one of each give 18 entries.
constexpr std::uint32_t kVerlaufGrenze = 20;

// Only an absent name falls back to the address; a name that is present but empty is shown empty.
std::string angezeigt(const store::MessageRow& m) {
    return m.from_name ? *m.from_name : m.from_email;
}

agent::Anredeform form_von(store::Anrede a) {
    return a == store::Anrede::du ? agent::Anredeform::du : agent::Anredeform::sie;
}

}  // namespace

std::vector<agent::VerlaufEintrag> verlauf_eintraege_bilden(
    const std::vector<store::MessageRow>& nachrichten, std::string_view eigene_id,
    std::string_view konto) {
    std::vector<agent::VerlaufEintrag> verlauf;
    for (const auto& m : nachrichten) {
        if (m.id == eigene_id) continue;
        const std::string text = m.body_text.value_or("");
        if (core::utf8::ist_leer(text)) continue;
        // The last value marks the user's own messages: the sender equals the account with ASCII
        // case ignored, so "A" counts as own in account "a".
        verlauf.push_back({core::zeitpunkt_text(m.received_at), angezeigt(m), text,
                           platform::gleich_ohne_ascii_gross(m.from_email, konto)});
    }
    return verlauf;
}

AppResult<agent::AssistKontext> mailkontext_laden(
    store::Store& store, std::string_view konto, std::string_view nachricht,
    std::shared_ptr<const agent::KiVerbindung> verbindung) {
    auto mail = store::store_get_message(store, konto, nachricht);
    if (!mail) return std::unexpected(AppError::store(std::move(mail.error())));
    if (!*mail) return std::unexpected(AppError::not_found(std::string(nachricht)));
    // `m` refers into `mail`, which therefore has to stay alive and unmoved until `k` is filled.
    const auto& m = **mail;

    auto faden = store::store_list_thread_messages(store, konto, m.thread, kVerlaufGrenze);
    auto verlauf = faden ? verlauf_eintraege_bilden(*faden, m.id, konto)
                         : std::vector<agent::VerlaufEintrag>{};

    auto gespeichert = store::store_get_anrede(store, konto, m.from_email);
    if (!gespeichert) return std::unexpected(AppError::store(std::move(gespeichert.error())));
    std::optional<agent::Anredeform> anrede;
    if (*gespeichert) {
        anrede = form_von((*gespeichert)->anrede);
    } else {
        const auto erkannt = agent::anrede_erkennen(m.body_text.value_or(""));
        if (erkannt.entscheidung == agent::Anredeentscheidung::sicher) anrede = erkannt.form;
    }

    agent::AssistKontext k;
    k.konto = std::string(konto);
    k.absender = angezeigt(m);
    k.betreff = m.subject;
    k.text = m.body_text.value_or("");
    k.verlauf = std::move(verlauf);
    k.verbindung = std::move(verbindung);
    k.anrede = anrede;
    return k;
}

AppResult<std::optional<agent::Anredeform>> anrede_fuer_mail(store::Store& store,
                                                             std::optional<std::string_view> konto,
                                                             std::string_view nachricht,
                                                             std::int64_t jetzt_ms) {
    auto gewaehlt = konto_oder_hauptkonto(store, konto);
    if (!gewaehlt) return std::unexpected(std::move(gewaehlt.error()));
    const std::string& account = *gewaehlt;
    auto mail = store::store_get_message(store, account, nachricht);
    if (!mail) return std::unexpected(AppError::store(std::move(mail.error())));
    if (!*mail) return std::optional<agent::Anredeform>();
    const auto& m = **mail;
    // The sender of the user's own mail is the account itself, so a row would describe the user
    // rather than a correspondent.
    if (platform::gleich_ohne_ascii_gross(m.from_email, account))
        return std::optional<agent::Anredeform>();

    const auto erkannt = agent::anrede_erkennen(m.body_text.value_or(""));
    if (erkannt.entscheidung != agent::Anredeentscheidung::sicher)
        return std::optional<agent::Anredeform>();
    const auto stored =
        erkannt.form == agent::Anredeform::du ? store::Anrede::du : store::Anrede::sie;
    // A mail received at 500 and handled at 900 is recorded with 500; one dated 1200 would get
    // 900, so no row lies in the future.
    auto geschrieben = store::store_record_erschlossene_anrede(store, account, m.from_email, stored,
                                                               std::min(jetzt_ms, m.received_at));
    if (!geschrieben) return std::unexpected(AppError::store(std::move(geschrieben.error())));
    // Nothing was written, for example because the user has set a form; the detected form is then
    // withheld although it was certain.
    if (!*geschrieben) return std::optional<agent::Anredeform>();
    return std::optional<agent::Anredeform>(erkannt.form);
}

}  // namespace kelvo::app
