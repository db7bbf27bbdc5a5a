// Sending with the send journal: one file per message that only moves
// forward (pending, sent, done), so that no message goes out twice.

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/sha256.hpp"
#include "platform/journaldatei.hpp"
#include "platform/systemfehler.hpp"
#include "platform/text.hpp"
#include "standards/mail/adapter.hpp"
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

// The step of an entry in the journal's one direction: 1 "pending:", 2
// "sent:", 3 "done:", each followed by a digest; 0 for anything else.
int journalschritt(std::string_view inhalt, std::string& digest) {
    static constexpr std::string_view schritte[] = {"pending:", "sent:", "done:"};
    for (int i = 0; i < 3; ++i) {
        if (!inhalt.starts_with(schritte[i])) continue;
        const std::string_view rest = inhalt.substr(schritte[i].size());
        if (rest.size() != 64 ||
            rest.find_first_not_of("0123456789abcdef") != std::string_view::npos)
            return 0;
        digest = std::string(rest);
        return i + 1;
    }
    return 0;
}

// A delivery that provably was not accepted: the error the order waits with.
core::BackendError nicht_zugestellt(const platform::SmtpFehler& f, std::uint64_t frist_ms) {
    using K = platform::SmtpFehler::Kind;
    core::BackendError e = core::BackendError::other(f.text());
    switch (f.kind) {
        case K::Verbindung:
        case K::Tls:
            e = core::BackendError::network(f.text());
            break;
        case K::Anmeldung:
        case K::KeineAnmeldung:
            e = core::BackendError::auth(f.text());
            break;
        case K::Gesamtzeit:
            e = core::BackendError::timeout(frist_ms);
            break;
        default:
            break;
    }
    return std::move(e).vor_dem_senden();
}

}  // namespace

core::BackendResult<void> versandjournal_reste_abschliessen(const fs::path& ordner) {
    auto r = platform::journalreste_abschliessen(
        ordner,
        [](const std::optional<std::string>& alt, const std::string& neu) -> std::optional<bool> {
            std::string digest_alt;
            std::string digest_neu;
            const int von = alt ? journalschritt(*alt, digest_alt) : 0;
            const int nach = journalschritt(neu, digest_neu);
            // Neither side in this journal's form: another provider's file.
            if (von == 0 && nach == 0) return std::nullopt;
            return von > 0 && nach > von && digest_alt == digest_neu;
        });
    if (!r)
        return std::unexpected(core::BackendError::other("Versandjournal: " + r.error().text()));
    return {};
}

core::BackendResult<void> journaldatei_ueberschreiben(const fs::path& pfad, std::string_view inhalt) {
    if (auto r = platform::journaldatei_ueberschreiben(pfad, inhalt); !r)
        return std::unexpected(core::BackendError::other("Versandjournal: " + r.error().text()));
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
    if (auto r = platform::journalordner_sichern(ordner); !r)
        return std::unexpected(core::BackendError::other("Versandjournal: " + r.error().text()));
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
            // No journal entry yet: nothing can have been sent.
            if (!gesendet) return std::unexpected(std::move(gesendet.error()).vor_dem_senden());
            imap_abmelden(**s);
        }
        // Two attempts at once: only one creates the file.
        auto angelegt = platform::journaldatei_anlegen(datei, "pending:" + digest);
        if (!angelegt)
            return std::unexpected(
                core::BackendError::other("Versandjournal: " + angelegt.error().text()));
        if (!*angelegt) return std::unexpected(journalfehler(EEXIST));

        const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(frist.ende - Uhr::now());
        auto gesendet = transport->senden(umschlag->umschlag, umschlag->bytes,
                                          std::max(rest, std::chrono::milliseconds(1)));
        if (!gesendet) {
            // Nothing can have been accepted: the attempt is taken back for
            // good, and the order waits for the server without being blocked.
            // Should that fail, the entry stays and the outcome counts as open.
            if (gesendet.error().nicht_angenommen &&
                platform::journaldatei_zuruecknehmen(datei).has_value()) {
                return std::unexpected(nicht_zugestellt(gesendet.error(), frist.ms));
            }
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
