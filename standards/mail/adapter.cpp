#include "standards/mail/adapter.hpp"

#include "standards/mail/mailkennung.hpp"

namespace kelvo::mail {

ImapAdapter::ImapAdapter(std::string konto, Einstellungen einstellungen, Geheimnisse geheimnisse,
                         std::filesystem::path versandjournal, Grenzen grenzen)
    : konto_(std::move(konto)),
      einstellungen_(std::move(einstellungen)),
      geheimnisse_(std::move(geheimnisse)),
      versandjournal_(std::move(versandjournal)),
      grenzen_(grenzen),
      fingerabdruck_(server_fingerabdruck(konto_, einstellungen_.imap)) {}

core::Faehigkeiten ImapAdapter::capabilities() const {
    core::Faehigkeiten f;
    f.mail = true;
    // Calendars and contacts come with the DAV part of the adapter.
    f.kalender = false;
    f.kontakte = false;
    f.aenderungen = true;
    f.mailordner_anlegen = true;
    return f;
}

core::BackendResult<platform::SmtpTransport> smtp_transport_bauen(const ImapAdapter& a) {
    const Mailserver& smtp = a.einstellungen().smtp;
    auto t = platform::SmtpTransport::neu(platform::SmtpZiel{
        smtp.host, smtp.port,
        smtp.sicherheit == Sicherheit::tls ? platform::SmtpSicherheit::tls : platform::SmtpSicherheit::starttls,
        smtp.benutzer, a.geheimnisse().smtp, a.grenzen().smtp_schritt});
    if (!t) return std::unexpected(core::BackendError::other("Ungültiger SMTP-Server."));
    return std::move(*t);
}

core::BackendResult<std::shared_ptr<ImapAdapter>> imap_adapter_neu(
    std::string konto, Einstellungen einstellungen, Geheimnisse geheimnisse,
    std::filesystem::path versandjournal, Grenzen grenzen) {
    if (auto r = einstellungen_pruefen(einstellungen); !r) return std::unexpected(r.error());
    if (geheimnisse.imap.empty() || geheimnisse.smtp.empty()) {
        return std::unexpected(
            core::BackendError::auth("IMAP und SMTP benötigen ein Kennwort oder App-Kennwort."));
    }
    return std::make_shared<ImapAdapter>(std::move(konto), std::move(einstellungen),
                                         std::move(geheimnisse), std::move(versandjournal), grenzen);
}

}  // namespace kelvo::mail
