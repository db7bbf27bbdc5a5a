/*
 * Turns a feedback text into a mail in the main account's outbox, working under one reader lock
 * from the account lookup to the queueing. Each failing step returns its text before anything is
 * queued; sending happens later.
 */
#include "app/modell/rueckmeldung_senden.hpp"

#include "app/konten/konto_sicht.hpp"
#include "app/laufzeit/leistung.hpp"
#include "app/mail/versand/versand_intern.hpp"
#include "app/rueckmeldung.hpp"
#include "core/zeit/zeit.hpp"
#include "platform/system.hpp"

namespace kelvo::app {

std::expected<RueckmeldungVersand, std::string> rueckmeldung_senden(Betrieb& b,
                                                                    const std::string& titel,
                                                                    const std::string& text,
                                                                    const std::string& art,
                                                                    bool mit_protokoll) {
    auto leser = sperren_gemessen(*b.leser, kWartenLeser);
    if (!leser) return std::unexpected(std::move(leser.error()));
    store::Store& s = **leser;

    auto konto = hauptkonto_text(s);
    if (!konto) return std::unexpected(konto.error().text());
    // The lookup worked but found no account, which is a case for the user to solve and not a
    // store error.
    if (!*konto)
        return std::unexpected(std::string(
            "Zum Absenden braucht es ein verbundenes Postfach. Der Text lässt sich bis dahin "
            "kopieren."));

    // The two empty fields at the end are the mailboxes and the log, filled in below.
    Rueckmeldung r{titel, text, art, std::string(kFassung), platform::systembeschreibung(), {}, {}};
    auto postfaecher = postfach_uebersicht(s);
    if (!postfaecher) return std::unexpected(postfaecher.error().text());
    r.postfaecher = std::move(*postfaecher);
    // A log that cannot be read leaves the mail without it.
    if (mit_protokoll) r.protokoll = protokoll_ende_lesen(perf_log_pfad());

    auto mail = rueckmeldung_mail_bauen(r);
    if (!mail) return std::unexpected(std::move(mail.error()));
    AusgehendeNachricht n;
    // Recipient and subject are copied because the result returned at the end still needs them;
    // the body is not needed again and is moved.
    n.an = {mail->empfaenger};
    n.betreff = mail->betreff;
    n.html = std::move(mail->html);
    if (auto token = nachricht_im_konto_einreihen(s, *konto, n, core::jetzt_ms(), true); !token)
        return std::unexpected(token.error().text());
    // Raised only after the mail is queued, so a failed attempt does not signal a change.
    stand_erhoehen(b);
    return RueckmeldungVersand{std::move(**konto), std::move(mail->empfaenger),
                               std::move(mail->betreff)};
}

}  // namespace kelvo::app
