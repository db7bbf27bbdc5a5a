#pragma once

// The SMTP client over libcurl: implicit TLS or required STARTTLS under the
// one TLS rule, sign-in with PLAIN (else LOGIN) and never without one, a
// connection test (NOOP) and sending raw bytes to a separate envelope.
// Addresses are checked before they reach the wire: libcurl passes MAIL FROM
// and RCPT TO unchanged, so a line break in an address would inject commands.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::platform {

struct SmtpFehler {
    enum class Kind : std::uint8_t {
        UngueltigerServer,  // host or port unusable
        UngueltigeAdresse,  // a mailbox address we refuse to send
        KeinEmpfaenger,     // an envelope without recipients
        Verbindung,         // connect, resolve, connection lost
        Tls,                // handshake, certificate, STARTTLS missing
        Anmeldung,          // sign-in refused
        KeineAnmeldung,     // the server offers neither PLAIN nor LOGIN
        Abgelehnt,          // the server refused sender, recipient or message
        Zeitlimit,          // a step took longer than the step limit
        Gesamtzeit,         // the caller's whole limit passed
        Sonstiges,
    };
    // What libcurl's code says more exactly, for a German sentence in place
    // of its English text.
    enum class Grund : std::uint8_t {
        unbekannt,
        name_unbekannt,      // the host name does not resolve
        verweigert,          // nothing accepts a connection on this port
        kein_smtp,           // connected, another service answered
        stumm,               // connected, nothing said (a port that waits for TLS)
        abgerissen,          // the connection ended midway
        klartext_statt_tls,  // SSL/TLS chosen, the port speaks in the clear
        anmeldung,           // user name or password refused
    };
    Kind kind = Kind::Sonstiges;
    std::string detail;
    Grund grund = Grund::unbekannt;
    // A "220" greeting came: an SMTP server answers on this port.
    bool begruesst = false;
    // The server provably did not accept the message: the transfer ended
    // before the final "." went out, or the server refused what followed it
    // with a 4xx or 5xx reply. False where the outcome is open (a connection
    // lost or a reply missing after the "."), whatever the kind.
    bool nicht_angenommen = false;
    // The server's first refusal: its code and its own words (printable,
    // shortened), for a German sentence in place of libcurl's "MAIL failed".
    int code = 0;
    std::string antwort = {};
    // Larger than the server takes: its EHLO SIZE was below the message (the
    // exchange stopped before MAIL FROM), or it refused with 552 / 5.3.4.
    bool zu_gross = false;
    // The server's EHLO SIZE, where it named one (0 in SIZE means no limit).
    std::optional<std::uint64_t> groessengrenze = {};
    [[nodiscard]] std::string text() const;
};

enum class SmtpSicherheit : std::uint8_t { tls, starttls };

struct SmtpZiel {
    std::string host;
    std::uint16_t port = 0;
    SmtpSicherheit sicherheit = SmtpSicherheit::starttls;
    std::string benutzer;
    std::string kennwort;
    // Bounds each network step: connecting, each reply, the data transfer.
    std::chrono::milliseconds schrittlimit{std::chrono::seconds(90)};
    // Bounds the wait for the greeting (and a TLS handshake before it); 0: the step limit only.
    std::chrono::milliseconds grusslimit{0};
};

// Sender and recipients, each a checked mailbox address (local@domain).
class SmtpUmschlag {
  public:
    [[nodiscard]] static std::expected<SmtpUmschlag, SmtpFehler> neu(
        std::string absender, std::vector<std::string> empfaenger);
    [[nodiscard]] const std::string& absender() const { return absender_; }
    [[nodiscard]] const std::vector<std::string>& empfaenger() const { return empfaenger_; }

  private:
    std::string absender_;
    std::vector<std::string> empfaenger_;
};

// The address as a mailbox address, or `UngueltigeAdresse`: no control
// characters, no white space, no "<" or ">", exactly local@domain with both
// parts present.
[[nodiscard]] std::expected<std::string, SmtpFehler> smtp_adresse_pruefen(std::string_view text);

// What the server's reply lines told the client so far. libcurl goes on
// without signing in when EHLO offers no AUTH it knows, so the last EHLO
// answer (after STARTTLS's go-ahead) must offer PLAIN or LOGIN.
class SmtpAntworten {
  public:
    explicit SmtpAntworten(SmtpSicherheit sicherheit) : sicherheit_(sicherheit) {}
    // One reply line as libcurl hands it on; false when the transfer must
    // stop because the server offers no sign-in.
    bool zeile(std::string_view zeile);
    [[nodiscard]] bool keine_anmeldung() const { return keine_anmeldung_; }
    [[nodiscard]] bool begruesst() const { return begruessungen_ > 0; }
    // The first line was no reply code: another service answers on the port.
    [[nodiscard]] bool fremd() const { return fremd_; }

    // The message's size: an EHLO SIZE below it stops the exchange at once.
    void nachricht_groesse(std::uint64_t bytes) { nachricht_bytes_ = bytes; }
    // Every byte of the message is handed to libcurl, which writes the final
    // "." after them.
    void nachricht_uebergeben() { uebergeben_ = true; }
    // The first 4xx/5xx reply, 0 when none came (QUIT's 221 may follow it).
    [[nodiscard]] int abweisung() const { return abweisung_; }
    // That reply's text after its code, its lines joined by blanks.
    [[nodiscard]] const std::string& abweisung_text() const { return abweisung_text_; }
    // The last EHLO's SIZE; none where it named none or 0 (no limit).
    [[nodiscard]] std::optional<std::uint64_t> groessengrenze() const { return groesse_; }
    // The exchange stopped because the message exceeds that SIZE.
    [[nodiscard]] bool zu_gross() const { return zu_gross_; }
    // The server provably did not take the message: the exchange ended
    // before the final "." could go out, or its reply was 4xx/5xx.
    [[nodiscard]] bool nicht_angenommen() const;

  private:
    void code_merken(std::string_view zeile);

    SmtpSicherheit sicherheit_;
    bool daten_erlaubt_ = false;  // DATA answered with 354
    bool uebergeben_ = false;
    int antwort_nach_punkt_ = 0;
    int abweisung_ = 0;
    bool abweisung_fertig_ = false;
    std::string abweisung_text_;
    std::uint64_t nachricht_bytes_ = 0;
    std::optional<std::uint64_t> groesse_;
    bool zu_gross_ = false;
    bool fremd_ = false;
    int begruessungen_ = 0;  // 220 lines: the greeting, and the STARTTLS go-ahead
    bool ehlo_laeuft_ = false;
    bool plain_oder_login_ = false;
    bool keine_anmeldung_ = false;
};

// What a caller learns from and adds to one send.
struct SmtpBegleitung {
    // Runs once, after DATA's go-ahead and before the message's last bytes
    // and its final "." go out; when it answers false the transfer stops
    // there, and the server provably did not take the message.
    std::function<bool()> vor_dem_punkt;
    // The server's EHLO SIZE, where it named one, whatever the outcome.
    std::optional<std::uint64_t> groessengrenze;
};

class SmtpTransport {
  public:
    // Checks host and port; no network traffic.
    [[nodiscard]] static std::expected<SmtpTransport, SmtpFehler> neu(SmtpZiel ziel);

    // Connect, secure, greet, sign in, NOOP, QUIT.
    [[nodiscard]] std::expected<void, SmtpFehler> testen() const;
    // MAIL FROM, RCPT TO per recipient, DATA with `nachricht`, QUIT. With
    // `gesamtlimit` the whole transfer ends when it passes. `begleitung`
    // takes part in the exchange, see there.
    [[nodiscard]] std::expected<void, SmtpFehler> senden(
        const SmtpUmschlag& umschlag, std::string_view nachricht,
        std::optional<std::chrono::milliseconds> gesamtlimit = std::nullopt,
        SmtpBegleitung* begleitung = nullptr) const;

    [[nodiscard]] const SmtpZiel& ziel() const { return ziel_; }

  private:
    explicit SmtpTransport(SmtpZiel ziel, std::string url)
        : ziel_(std::move(ziel)), url_(std::move(url)) {}
    SmtpZiel ziel_;
    std::string url_;
};

}  // namespace kelvo::platform
