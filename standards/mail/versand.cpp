// Sending with the send journal: one file per message that only moves
// forward (pending, sent, done), so that no message goes out twice.

#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>

#include "core/sha256.hpp"
#include "platform/journaldatei.hpp"
#include "platform/sperrdatei.hpp"
#include "platform/systemfehler.hpp"
#include "platform/text.hpp"
#include "standards/mail/adapter.hpp"
#include "standards/mail/betrieb.hpp"
#include "standards/mail/umschlag.hpp"

namespace kelvo::mail {

namespace {

namespace fs = std::filesystem;

core::BackendError journalfehler(int nummer) {
    return core::BackendError::journalfehler(platform::systemfehler_text(nummer));
}

// A journal step that failed before the first SMTP byte (folder, lock, the
// entry announcing the exchange): nothing can have been sent, so the order
// waits without being blocked and goes out once there is room again.
core::BackendError vor_dem_versand(std::string_view text) {
    return core::BackendError::journalfehler(text).vor_dem_senden();
}

// The journal file of a send: named by the account and the client token.
fs::path journaldatei(const ImapAdapter& a, std::string_view token) {
    std::string schluessel = a.konto();
    schluessel.push_back('\0');
    schluessel += token;
    return a.versandjournal() / core::sha256_hex(schluessel);
}

// The entries of the journal's one direction, each followed by a digest:
// "prepared:" before the exchange, "data:" right before the final "." goes
// out, "sent:" once the server took the message, "done:" with its copy.
// "pending:" is the first entry of earlier versions, written before the
// whole exchange: how far that one came is unknown.
struct Journalschritt {
    std::string_view text;
    int stufe;
};
constexpr Journalschritt kSchritte[] = {
    {"pending:", 1}, {"prepared:", 1}, {"data:", 2}, {"sent:", 3}, {"done:", 4}};
constexpr std::string_view kVorbereitet = "prepared:";
constexpr int kErledigt = 4;
constexpr std::string_view kDaten = "data:";

bool ist_digest(std::string_view rest, std::size_t laenge) {
    return rest.size() == laenge &&
           rest.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The step of an entry (its stufe, 0 for anything else) and its digest.
int journalschritt(std::string_view inhalt, std::string& digest) {
    for (const auto& s : kSchritte) {
        if (!inhalt.starts_with(s.text)) continue;
        const std::string_view rest = inhalt.substr(s.text.size());
        if (!ist_digest(rest, 64)) return 0;
        digest = std::string(rest);
        return s.stufe;
    }
    return 0;
}

// What an earlier version's creation left when the power went before its
// write reached the device: empty, or a first entry cut short. It sent
// nothing before that entry was whole.
bool unvollstaendig(std::string_view inhalt) {
    for (std::string_view anfang : {std::string_view("pending:"), kVorbereitet}) {
        if (inhalt.size() < anfang.size()) {
            if (anfang.starts_with(inhalt)) return true;
            continue;
        }
        if (!inhalt.starts_with(anfang)) continue;
        const std::string_view rest = inhalt.substr(anfang.size());
        if (rest.size() < 64 && ist_digest(rest, rest.size())) return true;
    }
    return false;
}

// An entry after which the send starts over: nothing of it reached the
// server's final ".".
bool nicht_begonnen(std::string_view inhalt, std::string_view digest) {
    if (unvollstaendig(inhalt)) return true;
    return inhalt.size() == kVorbereitet.size() + digest.size() &&
           inhalt.starts_with(kVorbereitet) && inhalt.substr(kVorbereitet.size()) == digest;
}

// A delivery that provably was not accepted: the error the order waits with,
// or, for a message larger than the server takes, is refused with for good.
core::BackendError nicht_zugestellt(const platform::SmtpFehler& f, std::uint64_t frist_ms,
                                    std::uint64_t bytes) {
    using K = platform::SmtpFehler::Kind;
    if (f.zu_gross) return core::BackendError::zu_gross(bytes, f.groessengrenze).vor_dem_senden();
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
    if (!r) return std::unexpected(core::BackendError::journalfehler(r.error().text()));
    return {};
}

core::BackendResult<void> journaldatei_ueberschreiben(const fs::path& pfad,
                                                      std::string_view inhalt) {
    if (auto r = platform::journaldatei_ueberschreiben(pfad, inhalt); !r)
        return std::unexpected(core::BackendError::journalfehler(r.error().text()));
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
    if (auto r = platform::journalordner_sichern(ordner); !r)
        return std::unexpected(vor_dem_versand(r.error().text()));
    const fs::path datei = journaldatei(a, send.client_token);
    const std::string digest = core::sha256_hex(roh);
    // One attempt per message at a time, also across processes: an entry
    // that starts over must not be started over twice at once.
    auto sperre = platform::Sperrdatei::oeffnen(datei.string() + ".lock");
    if (!sperre) return std::unexpected(vor_dem_versand(sperre.error()));
    if (!sperre->versuchen())
        return std::unexpected(
            core::BackendError::other("Diese Nachricht wird bereits gesendet.").vor_dem_senden());

    bool nur_kopie = false;
    bool neu_beginnen = false;
    {
        auto gelesen = platform::journaldatei_lesen(datei);
        if (!gelesen)
            return std::unexpected(core::BackendError::journalfehler(gelesen.error().text()));
        if (*gelesen) {
            const std::string& inhalt = **gelesen;
            if (inhalt == "done:" + digest) return {};
            if (inhalt == "sent:" + digest) {
                nur_kopie = true;
            } else if (nicht_begonnen(inhalt, digest)) {
                neu_beginnen = true;
            } else {
                return std::unexpected(
                    core::BackendError::other("Der frühere SMTP-Versuch hat keinen eindeutigen "
                                              "Abschluss. Bitte beim Empfänger "
                                              "oder im Postfach prüfen; Kelvo sendet diese "
                                              "Nachricht nicht automatisch doppelt."));
            }
        }
    }

    if (!nur_kopie) {
        if (a.einstellungen().gesendete_kopie) {
            // On the session at rest: a send that waits for its SMTP server is tried at every
            // pass, and each try must not sign in to IMAP again.
            auto gesendet = mit_sitzung(a, frist, [&](imap::Verbindung& v, Auswahl&) {
                imap::Verbindung::Frist f(v, frist.ende, frist.ms);
                return rollenordner_sichern(v, a, core::FolderRole::sent);
            });
            // No journal entry yet: nothing can have been sent.
            if (!gesendet) return std::unexpected(std::move(gesendet.error()).vor_dem_senden());
        }
        const std::string vorbereitet = std::string(kVorbereitet) + digest;
        // A failed write leaves the old entry or a first one cut short: both
        // read as not begun.
        if (neu_beginnen) {
            // An entry that never reached the final ".": the send starts over.
            if (auto r = platform::journaldatei_ueberschreiben(datei, vorbereitet); !r)
                return std::unexpected(vor_dem_versand(r.error().text()));
        } else {
            // Two attempts at once: only one creates the file.
            auto angelegt = platform::journaldatei_anlegen(datei, vorbereitet);
            if (!angelegt) return std::unexpected(vor_dem_versand(angelegt.error().text()));
            if (!*angelegt) return std::unexpected(journalfehler(EEXIST));
        }

        // Only from here on can the server have taken the message: the step
        // is on the device before the final "." leaves.
        std::optional<core::BackendError> daten_nicht_vermerkt;
        platform::SmtpBegleitung begleitung;
        begleitung.vor_dem_punkt = [&] {
            auto r = journaldatei_ueberschreiben(datei, std::string(kDaten) + digest);
            if (!r) daten_nicht_vermerkt = std::move(r.error());
            return r.has_value();
        };
        const auto rest =
            std::chrono::duration_cast<std::chrono::milliseconds>(frist.ende - Uhr::now());
        auto gesendet =
            transport->senden(umschlag->umschlag, umschlag->bytes,
                              std::max(rest, std::chrono::milliseconds(1)), &begleitung);
        a.groessengrenze_merken(begleitung.groessengrenze);
        if (!gesendet && daten_nicht_vermerkt && gesendet.error().nicht_angenommen &&
            platform::journaldatei_zuruecknehmen(datei).has_value())
            return std::unexpected(std::move(*daten_nicht_vermerkt).vor_dem_senden());
        if (!gesendet) {
            // Nothing can have been accepted: the attempt is taken back for
            // good, and the order waits for the server without being blocked.
            // Should that fail, the entry stays and the outcome counts as open.
            if (gesendet.error().nicht_angenommen &&
                platform::journaldatei_zuruecknehmen(datei).has_value()) {
                return std::unexpected(
                    nicht_zugestellt(gesendet.error(), frist.ms, umschlag->bytes.size()));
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
                "Nachricht wurde versendet; die Kopie in Gesendet fehlt noch: " +
                kopie.error().text()));
        }
    }
    return journaldatei_ueberschreiben(datei, "done:" + digest);
}

std::optional<std::uint64_t> ImapAdapter::groesste_nachricht() const {
    const auto g = groessengrenze_.load();
    if (g == 0) return std::nullopt;
    return g;
}

void ImapAdapter::groessengrenze_merken(std::optional<std::uint64_t> grenze) const {
    // An exchange that ended before the EHLO says nothing about the limit.
    if (grenze) groessengrenze_.store(*grenze);
}

core::Versandstand ImapAdapter::versandstand(const core::mutation::Send& send) const {
    const fs::path datei = journaldatei(*this, send.client_token);
    auto gelesen = platform::journaldatei_lesen(datei);
    // A journal that cannot be read says nothing sure: as begun.
    if (!gelesen) return core::Versandstand::begonnen;
    if (!*gelesen) return core::Versandstand::unbekannt;
    const std::string& inhalt = **gelesen;
    const std::string digest = core::sha256_hex(std::string_view(
        reinterpret_cast<const char*>(send.raw_mime.data()), send.raw_mime.size()));
    if (unvollstaendig(inhalt)) return core::Versandstand::unbekannt;
    if (inhalt == "done:" + digest) return core::Versandstand::erledigt;
    if (inhalt == "sent:" + digest) return core::Versandstand::gesendet;
    if (nicht_begonnen(inhalt, digest)) return core::Versandstand::fortsetzbar;
    return core::Versandstand::begonnen;
}

void ImapAdapter::versand_vergessen(std::string_view client_token) const {
    const fs::path datei = journaldatei(*this, client_token);
    const std::string sperrpfad = datei.string() + ".lock";
    std::error_code fehler;
    if (!fs::exists(sperrpfad, fehler) && !fs::exists(datei, fehler)) return;
    auto sperre = platform::Sperrdatei::oeffnen(sperrpfad);
    // An attempt that holds it keeps its entry.
    if (!sperre || !sperre->versuchen()) return;
    auto gelesen = platform::journaldatei_lesen(datei);
    std::string digest;
    if (!gelesen || (*gelesen && journalschritt(**gelesen, digest) != kErledigt)) return;
    if (*gelesen)
        if (auto r = platform::journaldatei_zuruecknehmen(datei); !r) {
            std::cerr << "Versandjournal: " << r.error().text() << '\n';
            return;
        }
    fs::remove(sperrpfad, fehler);
}

}  // namespace kelvo::mail
