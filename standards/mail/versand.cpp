// Sending with the send journal: one file per message that only moves
// forward (pending, sent, done), so that no message goes out twice.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/sha256.hpp"
#include "platform/dauerhaft.hpp"
#include "platform/systemfehler.hpp"
#include "platform/text.hpp"
#include "platform/zufall.hpp"
#include "standards/mail/betrieb.hpp"
#include "standards/mail/umschlag.hpp"

namespace kelvo::mail {

namespace {

namespace fs = std::filesystem;

core::BackendError journalfehler(int nummer) {
    return core::BackendError::other("Versandjournal: " + platform::systemfehler_text(nummer));
}

// The journal file of a send: named by the account and the client token.
fs::path journaldatei(const ImapAdapter& a, std::string_view token) {
    std::string schluessel = a.konto();
    schluessel.push_back('\0');
    schluessel += token;
    return a.versandjournal() / core::sha256_hex(schluessel);
}

}  // namespace

// Replaces an existing journal file: the new text goes to a fresh
// "<name>.<random>.neu", is flushed, and is renamed over the file, so that a
// crash leaves either the old entry or the new one, never an empty file.
core::BackendResult<void> journaldatei_ueberschreiben(const fs::path& pfad, std::string_view inhalt) {
    auto zufall = platform::zufallsbytes(8);
    if (!zufall) return std::unexpected(core::BackendError::other("Zufallszahlen fehlen"));
    std::string endung;
    for (std::uint8_t b : *zufall) {
        static constexpr char hex[] = "0123456789abcdef";
        endung.push_back(hex[b >> 4]);
        endung.push_back(hex[b & 15]);
    }
    const fs::path neu = pfad.string() + "." + endung + ".neu";
    const int fd = ::open(neu.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(core::BackendError::other(platform::systemfehler_text(errno)));
    auto geschrieben = platform::schreiben_und_sichern(fd, inhalt);
    ::close(fd);
    if (!geschrieben) {
        ::unlink(neu.c_str());
        return std::unexpected(core::BackendError::other(geschrieben.error().text()));
    }
    struct stat st {};
    if (::stat(pfad.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = errno != 0 ? errno : EISDIR;
        ::unlink(neu.c_str());
        return std::unexpected(core::BackendError::other(platform::systemfehler_text(e)));
    }
    if (auto r = platform::dauerhaft_umbenennen(neu, pfad); !r) {
        ::unlink(neu.c_str());
        return std::unexpected(core::BackendError::other(r.error().text()));
    }
    return {};
}

core::BackendResult<void> nachricht_senden(const ImapAdapter& a, const core::mutation::Send& send,
                                           const Auftragsfrist& frist) {
    const std::string roh(send.raw_mime.begin(), send.raw_mime.end());
    auto umschlag = versandumschlag_aus_mime(roh);
    if (!umschlag) return std::unexpected(umschlag.error());
    // The composer always sends as the account; another sender is refused
    // before anything is written or sent.
    if (!platform::gleich_ohne_ascii_gross(umschlag->umschlag.absender(), a.konto())) {
        return std::unexpected(core::BackendError::other("Ungültiger Absender."));
    }
    auto transport = smtp_transport_bauen(a);
    if (!transport) return std::unexpected(transport.error());

    const fs::path& ordner = a.versandjournal();
    std::error_code ec;
    if (!fs::is_directory(ordner, ec)) {
        fs::create_directories(ordner, ec);
        if (ec) return std::unexpected(journalfehler(ec.value()));
        if (auto r = platform::auf_platte_bringen(ordner.parent_path()); !r)
            return std::unexpected(
                core::BackendError::other("Versandjournal: " + r.error().text()));
    }
    const fs::path datei = journaldatei(a, send.client_token);
    const std::string digest = core::sha256_hex(roh);

    bool nur_kopie = false;
    {
        std::ifstream ein(datei, std::ios::binary);
        if (ein) {
            std::stringstream inhalt;
            inhalt << ein.rdbuf();
            if (inhalt.str() == "done:" + digest) return {};
            if (inhalt.str() != "sent:" + digest) {
                return std::unexpected(core::BackendError::other(
                    "Der frühere SMTP-Versuch hat keinen eindeutigen Abschluss. Bitte beim Empfänger "
                    "oder im Postfach prüfen; Kelvo sendet diese Nachricht nicht automatisch doppelt."));
            }
            nur_kopie = true;
        } else if (errno != ENOENT && fs::exists(datei, ec)) {
            return std::unexpected(journalfehler(errno != 0 ? errno : EIO));
        }
    }

    if (!nur_kopie) {
        if (a.einstellungen().gesendete_kopie) {
            auto s = sitzung_fuer(a, frist);
            if (!s) return std::unexpected(s.error());
            imap::Verbindung::Frist f(**s, frist.ende, frist.ms);
            auto gesendet = rollenordner_sichern(**s, a, core::FolderRole::sent);
            if (!gesendet) return std::unexpected(gesendet.error());
            imap_abmelden(**s);
        }
        // Two attempts at once: only one creates the file.
        const int fd = ::open(datei.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return std::unexpected(journalfehler(errno));
        auto geschrieben = platform::schreiben_und_sichern(fd, "pending:" + digest);
        ::close(fd);
        if (!geschrieben)
            return std::unexpected(
                core::BackendError::other("Versandjournal: " + geschrieben.error().text()));
        if (auto r = platform::auf_platte_bringen(ordner); !r)
            return std::unexpected(
                core::BackendError::other("Versandjournal: " + r.error().text()));

        const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(frist.ende - Uhr::now());
        auto gesendet = transport->senden(umschlag->umschlag, umschlag->bytes,
                                          std::max(rest, std::chrono::milliseconds(1)));
        if (!gesendet) {
            if (gesendet.error().kind == platform::SmtpFehler::Kind::Gesamtzeit) {
                return std::unexpected(core::BackendError::timeout(frist.ms));
            }
            return std::unexpected(core::BackendError::other(
                "SMTP hat den Versand nicht eindeutig bestätigt. Bitte den Versand prüfen; es "
                "erfolgt keine automatische Wiederholung."));
        }
        if (auto r = journaldatei_ueberschreiben(datei, "sent:" + digest); !r) return r;
    }
    if (a.einstellungen().gesendete_kopie) {
        auto kopie = nachricht_ablegen(a, roh, false, frist);
        if (!kopie) {
            return std::unexpected(core::BackendError::other(
                "Nachricht wurde versendet; die Kopie in Gesendet fehlt noch: " + kopie.error().text()));
        }
    }
    return journaldatei_ueberschreiben(datei, "done:" + digest);
}

core::Versandstand ImapAdapter::versandstand(const core::mutation::Send& send) const {
    const fs::path datei = journaldatei(*this, send.client_token);
    std::ifstream ein(datei, std::ios::binary);
    if (!ein) {
        std::error_code ec;
        const bool da = fs::exists(datei, ec);
        // A journal that cannot be read says nothing sure: as begun.
        return da || ec ? core::Versandstand::begonnen : core::Versandstand::unbekannt;
    }
    std::stringstream inhalt;
    inhalt << ein.rdbuf();
    const std::string digest = core::sha256_hex(std::string_view(
        reinterpret_cast<const char*>(send.raw_mime.data()), send.raw_mime.size()));
    if (inhalt.str() == "done:" + digest) return core::Versandstand::erledigt;
    if (inhalt.str() == "sent:" + digest) return core::Versandstand::gesendet;
    return core::Versandstand::begonnen;
}

}  // namespace kelvo::mail
