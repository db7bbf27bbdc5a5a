/*
 * Builds a mail adapter from checked settings, passes a resting session on to a successor, reports
 * the capabilities and sets up the SMTP transport. The constructor checks nothing itself;
 * imap_adapter_neu checks the settings, then the passwords, then builds the DAV part, and
 * constructs the adapter only once all three have succeeded.
 */
#include "standards/mail/adapter.hpp"

#include "standards/mail/mailkennung.hpp"
#include "standards/mail/vorrat.hpp"

namespace kelvo::mail {

// Members are initialised in the order the class declares them, not in the order written here. The
// fingerprint reads konto_ and einstellungen_, because the parameters are already moved from, and
// vorrat_ reads grenzen_, so those fields must stay declared before their readers.
ImapAdapter::ImapAdapter(std::string konto, Einstellungen einstellungen, Geheimnisse geheimnisse,
                         std::filesystem::path versandjournal, Grenzen grenzen, dav::DavTeil dav)
    : konto_(std::move(konto)),
      einstellungen_(std::move(einstellungen)),
      geheimnisse_(std::move(geheimnisse)),
      versandjournal_(std::move(versandjournal)),
      grenzen_(grenzen),
      fingerabdruck_(server_fingerabdruck(konto_, einstellungen_.imap)),
      dav_(std::move(dav)),
      vorrat_(std::make_shared<Vorrat>(grenzen_.sitzung_ruhe, grenzen_.sitzung_ruhe_nachgefragt,
                                       grenzen_.sitzung_nachfrage)) {}

ImapAdapter::~ImapAdapter() = default;

// A session is bound to the login it was opened with, so fingerprint, IMAP settings and IMAP
// password must all match. On a mismatch nothing is moved or reported, and this adapter signs in
// by itself later.
void ImapAdapter::sitzung_uebernehmen(const ImapAdapter& von) {
    if (von.fingerabdruck_ != fingerabdruck_ || von.einstellungen_.imap != einstellungen_.imap ||
        von.geheimnisse_.imap != geheimnisse_.imap)
        return;
    von.vorrat().sitzung_weitergeben(*vorrat_);
}

core::Faehigkeiten ImapAdapter::capabilities() const {
    core::Faehigkeiten f;
    f.mail = true;
    // From the settings, not from a look at the servers.
    f.kalender = einstellungen_.caldav.has_value();
    f.kontakte = einstellungen_.carddav.has_value();
    f.aenderungen = true;
    f.mailordner_anlegen = true;
    return f;
}

core::BackendResult<platform::SmtpTransport> smtp_transport_bauen(const ImapAdapter& a) {
    const Mailserver& smtp = a.einstellungen().smtp;
    // Every setting other than tls ends up as STARTTLS; there is no unencrypted choice.
    auto t = platform::SmtpTransport::neu(platform::SmtpZiel{
        smtp.host, smtp.port,
        smtp.sicherheit == Sicherheit::tls ? platform::SmtpSicherheit::tls
                                           : platform::SmtpSicherheit::starttls,
        smtp.benutzer, a.geheimnisse().smtp, a.grenzen().smtp_schritt, a.grenzen().smtp_gruss});
    if (!t) return std::unexpected(core::BackendError::other("Ungültiger SMTP-Server."));
    return std::move(*t);
}

core::BackendResult<std::shared_ptr<ImapAdapter>> imap_adapter_neu(
    std::string konto, Einstellungen einstellungen, Geheimnisse geheimnisse,
    std::filesystem::path versandjournal, Grenzen grenzen) {
    if (auto r = einstellungen_pruefen(einstellungen); !r) return std::unexpected(r.error());
    // Only the two mail passwords are required here; the DAV ones go to dav_teil_bauen as they
    // are.
    if (geheimnisse.imap.empty() || geheimnisse.smtp.empty()) {
        return std::unexpected(
            core::BackendError::auth("IMAP und SMTP benötigen ein Kennwort oder App-Kennwort."));
    }
    // This has to run before the return below, which moves konto, the settings and the passwords
    // away.
    auto dav = dav::dav_teil_bauen(konto, einstellungen.carddav, einstellungen.caldav,
                                   geheimnisse.carddav, geheimnisse.caldav);
    if (!dav) return std::unexpected(dav.error());
    return std::make_shared<ImapAdapter>(std::move(konto), std::move(einstellungen),
                                         std::move(geheimnisse), std::move(versandjournal), grenzen,
                                         std::move(*dav));
}

}  // namespace kelvo::mail
