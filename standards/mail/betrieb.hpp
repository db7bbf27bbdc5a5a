#pragma once

// The IMAP steps the adapter's operations share (folder listing, selecting a
// message's folder, fetching raw bytes, role folders, moving, storing).
// Internal to this folder.

#include <chrono>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/backend.hpp"
#include "standards/mail/adapter.hpp"
#include "standards/mail/imap/verbindung.hpp"
#include "standards/mail/mailkennung.hpp"
#include "standards/mail/sitzung.hpp"
#include "standards/mail/vorrat.hpp"

namespace kelvo::mail {

using Uhr = imap::Verbindung::Uhr;

// A session for one operation that must end before `ende` (a limit of `ms`).
struct Auftragsfrist {
    Uhr::time_point ende;
    std::uint64_t ms = 0;
    static Auftragsfrist ab_jetzt(std::chrono::milliseconds limit) {
        return {Uhr::now() + limit, static_cast<std::uint64_t>(limit.count())};
    }
};

[[nodiscard]] core::BackendResult<Sitzung> sitzung_fuer(const ImapAdapter& a,
                                                        const Auftragsfrist& f);

// Runs `arbeit` on the adapter's session at rest, or on a new one. When the
// server has dropped the resting session meanwhile, or it lost its selected
// mailbox (the server restarted without its index), the work runs again on the
// one resting beside it, else on a new session, as if the call had opened its
// own (sync and fetch only read).
// After success the session rests for the next call; after an error it is
// closed without LOGOUT.
// `fuer`: the folder the call works in (`Vorrat::sitzung_nehmen`).
// `arbeit` with the session's listing state where it takes one.
template <class Arbeit>
decltype(auto) arbeit_rufen(Arbeit& arbeit, imap::Verbindung& v, Auswahl& gewaehlt,
                            const std::optional<Listenstand>& liste) {
    if constexpr (std::is_invocable_v<Arbeit&, imap::Verbindung&, Auswahl&,
                                      const std::optional<Listenstand>&>)
        return arbeit(v, gewaehlt, liste);
    else
        return arbeit(v, gewaehlt);
}

template <class Arbeit>
auto mit_sitzung(const ImapAdapter& a, const Auftragsfrist& frist, Arbeit&& arbeit,
                 std::string_view fuer = {})
    -> std::remove_cvref_t<decltype(arbeit_rufen(arbeit, std::declval<imap::Verbindung&>(),
                                                 std::declval<Auswahl&>(),
                                                 std::optional<Listenstand>()))> {
    // The one beside it (a listing's new session, say) is tried before signing in.
    for (int versuch = 0; versuch < 2; ++versuch) {
        Ruhend ruhend = a.vorrat().sitzung_nehmen(fuer);
        if (!ruhend.s) break;
        const Auswahl vorher = ruhend.gewaehlt;
        auto r = arbeit_rufen(arbeit, *ruhend.s, ruhend.gewaehlt, ruhend.liste);
        if (r) {
            // A listing's state holds for the selection it was told under: a folder selected
            // since was not announced what changed before (a mail opened after another folder).
            if (ruhend.gewaehlt != vorher) ruhend.liste.reset();
            a.vorrat().sitzung_ablegen(std::move(ruhend));
            return r;
        }
        if (r.error().kind != core::BackendError::Kind::Network && ruhend.s->offen()) return r;
    }
    auto s = sitzung_fuer(a, frist);
    if (!s) return std::unexpected(s.error());
    Ruhend neu{std::move(*s), std::nullopt, std::nullopt, {}};
    auto r = arbeit_rufen(arbeit, *neu.s, neu.gewaehlt, std::optional<Listenstand>());
    if (r) a.vorrat().sitzung_ablegen(std::move(neu));
    return r;
}

// False for a mailbox name with CR, LF or NUL: no command can quote it.
[[nodiscard]] bool ordnername_sendbar(std::string_view name);

// LIST "" "*" and STATUS per selectable folder (no folder selected after). With `staende`,
// where the server counts with the listing, each folder's UIDVALIDITY and, with CONDSTORE,
// HIGHESTMODSEQ too, kept there.
[[nodiscard]] core::BackendResult<std::vector<core::Folder>> imap_ordner_auflisten(
    imap::Verbindung& s, const ImapAdapter& a, Listenstaende* staende = nullptr);

// SELECT; answers UIDVALIDITY when the server named it. With
// `fehlend_erkennen`, a refused SELECT of a mailbox the server no longer
// lists is NotFound.
[[nodiscard]] core::BackendResult<std::optional<std::uint32_t>> ordner_waehlen(
    imap::Verbindung& s, std::string_view ordner, bool fehlend_erkennen = false);

// What a SELECT reported of the folder.
struct Gewaehlt {
    std::optional<std::uint32_t> validity;
    // HIGHESTMODSEQ; none for a server or folder without (NOMODSEQ).
    std::optional<std::uint64_t> modseq;
    std::optional<std::uint32_t> exists;
};

// SELECT, with "(CONDSTORE)" when the server offers it.
[[nodiscard]] core::BackendResult<Gewaehlt> ordner_waehlen_mit_stand(imap::Verbindung& s,
                                                                     std::string_view ordner);

// Checks the fingerprint, SELECTs the id's folder, checks UIDVALIDITY.
[[nodiscard]] core::BackendResult<void> nachrichtenordner_waehlen(imap::Verbindung& s,
                                                                  const ImapAdapter& a,
                                                                  const MailId& id);

struct RohNachricht {
    std::string bytes;
    std::vector<std::string> flags;
    std::optional<std::int64_t> eingang_ms;
};

// Size first (nothing above 50 MiB), then flags, INTERNALDATE, BODY.PEEK[].
[[nodiscard]] core::BackendResult<RohNachricht> nachricht_roh_holen(imap::Verbindung& s,
                                                                    const MailId& id);

// The folder of role drafts, sent or trash; created at the top level when
// missing.
[[nodiscard]] core::BackendResult<std::string> rollenordner_sichern(imap::Verbindung& s,
                                                                    const ImapAdapter& a,
                                                                    core::FolderRole rolle);

// Moves one UID of the selected folder; answers the new UID's id text when
// the server reported it (COPYUID).
[[nodiscard]] core::BackendResult<std::optional<std::string>> nachricht_verschieben(
    imap::Verbindung& s, const ImapAdapter& a, const MailId& id, const std::string& ziel);

// APPENDs (unless the Message-ID is already there) to the role's folder.
[[nodiscard]] core::BackendResult<std::string> nachricht_ablegen(const ImapAdapter& a,
                                                                 const std::string& roh,
                                                                 bool entwurf,
                                                                 const Auftragsfrist& frist);

// The SMTP send with its journal.
[[nodiscard]] core::BackendResult<void> nachricht_senden(const ImapAdapter& a,
                                                         const core::mutation::Send& send,
                                                         const Auftragsfrist& frist);

// Replaces an existing journal file's contents (fresh file, flushed, renamed
// over it); `Other` with the system's text.
[[nodiscard]] core::BackendResult<void> journaldatei_ueberschreiben(
    const std::filesystem::path& pfad, std::string_view inhalt);

// The UID SEARCH criterion: "SINCE 05-Mar-2024" for the UTC day, or "ALL".
[[nodiscard]] std::string imap_suchkriterium_seit(std::optional<std::int64_t> seit_ms);

// The id text of the UID in the folder.
[[nodiscard]] std::string kennung_fuer(const ImapAdapter& a, const std::string& ordner,
                                       std::uint32_t validity, std::uint32_t uid);

}  // namespace kelvo::mail
