// Queued changes: flags, categories, moving, deleting into the trash, drafts
// and sending, one after the other, each under its own limit.
#include <algorithm>

#include "core/verweigerung.hpp"
#include "standards/mail/betrieb.hpp"
#include "standards/mail/mime.hpp"
#include "standards/mail/namen.hpp"

namespace kelvo::mail {

namespace {

using Ergebnis = core::BackendResult<std::optional<std::string>>;

// Marking as read, flagging, marking as answered and setting categories lead to the same state
// however often they run, so an attempt whose answer was lost can be repeated. Move, Delete,
// SaveDraft and Send give false whatever the error, since a second run could act twice.
bool wiederholbar(const core::Mutation& m, const core::BackendError& e) {
    const bool art = std::holds_alternative<core::mutation::MarkRead>(m) ||
                     std::holds_alternative<core::mutation::Flag>(m) ||
                     std::holds_alternative<core::mutation::MarkAnswered>(m) ||
                     std::holds_alternative<core::mutation::SetCategories>(m);
    if (!art) return false;
    using K = core::BackendError::Kind;
    // Failures of the connection or of a server that is busy or down count as passing. A Server
    // error counts from status 500 up: 503 gives true, 404 gives false.
    return e.kind == K::Network || e.kind == K::Timeout || e.kind == K::Unavailable ||
           e.kind == K::RateLimited || (e.kind == K::Server && e.status() >= 500);
}

// Sends one UID STORE to the folder selected on this session, so the caller must have selected the
// message's folder first. The flags go out raw and must already hold the sign, the item name and
// the bracketed list, as in "+FLAGS.SILENT (\Seen)". The SILENT form asks the server not to send
// the new flags back.
core::BackendResult<void> speichern(imap::Verbindung& s, std::uint32_t uid,
                                    std::string_view flags) {
    auto r = s.ausfuehren(imap::Befehl("UID STORE").roh(std::to_string(uid)).roh(flags));
    if (!r) return std::unexpected(imap_fehler_umsetzen(r.error()));
    return {};
}

// The server's NO to MOVE or COPY: it carried nothing out (RFC 3501, 6851), so the order is
// refused for good, in the user's words; the server's own text follows only as detail. Any other
// failure of the command may have come after the change and stays what it is.
core::BackendError verschieben_gescheitert(const imap::Fehler& f, const std::string& ziel) {
    if (f.kind != imap::Fehler::Kind::No) return imap_fehler_umsetzen(f);
    const std::string satz =
        f.code == "TRYCREATE" || f.code == "NONEXISTENT"
            ? "Den Ordner „" + ziel + "“ gibt es auf dem Server nicht mehr; nichts verschoben."
            : "Der Server hat das Verschieben nach „" + ziel + "“ abgelehnt; nichts verschoben.";
    return core::verweigert(satz, f.detail);
}

// Puts one space between the words and none at the ends: "a" and "b" give "a b", an empty list
// gives an empty string.
std::string verbunden(const std::vector<std::string>& worte) {
    std::string aus;
    for (const auto& w : worte) {
        if (!aus.empty()) aus.push_back(' ');
        aus += w;
    }
    return aus;
}

// The work on the message's folder, selected and checked.
Ergebnis nachrichtenauftrag(imap::Verbindung& s, const ImapAdapter& a, const MailId& id,
                            const core::Mutation& m) {
    if (const auto* x = std::get_if<core::mutation::MarkRead>(&m)) {
        if (auto r =
                speichern(s, id.uid, x->read ? "+FLAGS.SILENT (\\Seen)" : "-FLAGS.SILENT (\\Seen)");
            !r) {
            return std::unexpected(r.error());
        }
    } else if (const auto* x = std::get_if<core::mutation::Flag>(&m)) {
        if (auto r = speichern(
                s, id.uid, x->flagged ? "+FLAGS.SILENT (\\Flagged)" : "-FLAGS.SILENT (\\Flagged)");
            !r) {
            return std::unexpected(r.error());
        }
    } else if (const auto* x = std::get_if<core::mutation::MarkAnswered>(&m)) {
        // Every status other than weitergeleitet sets \Answered. Either flag is added without
        // taking the other away. $Forwarded is a keyword, not a system flag, and so has no
        // backslash.
        const bool weiter = x->antwort == core::Antwortstatus::weitergeleitet;
        if (auto r = speichern(
                s, id.uid, weiter ? "+FLAGS.SILENT ($Forwarded)" : "+FLAGS.SILENT (\\Answered)");
            !r) {
            return std::unexpected(r.error());
        }
    } else if (const auto* x = std::get_if<core::mutation::SetCategories>(&m)) {
        // The order carries just the wanted categories, so the keywords now on the message are
        // read from the server first, to know which ones to take off.
        auto fetch =
            s.ausfuehren(imap::Befehl("UID FETCH").roh(std::to_string(id.uid)).roh("FLAGS"));
        if (!fetch) return std::unexpected(imap_fehler_umsetzen(fetch.error()));
        std::vector<std::vector<std::string>> listen;
        for (const auto& u : fetch->ungetaggt) {
            const auto* d = std::get_if<imap::FetchDaten>(&u);
            if (d != nullptr && d->flags) listen.push_back(*d->flags);
        }
        const auto alt = kategorie_schluesselwoerter(listen);
        // The old keywords go before the new ones are added, so that a category in both sets
        // survives: with A and B old, B and C new, removing A and B and then adding B and C leaves
        // B and C. The other way round would lose B. With nothing old, no STORE with an empty list
        // is sent.
        if (!alt.empty()) {
            if (auto r = speichern(s, id.uid, "-FLAGS.SILENT (" + verbunden(alt) + ")"); !r)
                return std::unexpected(r.error());
        }
        // An empty list of categories is a valid order and ends with the removal above.
        if (!x->kategorien.empty()) {
            const auto neu = kategorie_als_schluesselwort(x->kategorien);
            if (auto r = speichern(s, id.uid, "+FLAGS.SILENT (" + verbunden(neu) + ")"); !r)
                return std::unexpected(r.error());
        }
    } else if (const auto* x = std::get_if<core::mutation::Move>(&m)) {
        return nachricht_verschieben(s, a, id, x->to);
    } else if (std::holds_alternative<core::mutation::Delete>(m)) {
        auto papierkorb = rollenordner_sichern(s, a, core::FolderRole::trash);
        if (!papierkorb) return std::unexpected(papierkorb.error());
        // Finding the trash folder uses the same session, so the message's folder is selected
        // again before the move: the UID means this message in that folder alone.
        if (auto r = nachrichtenordner_waehlen(s, a, id); !r) return std::unexpected(r.error());
        auto r = nachricht_verschieben(s, a, id, *papierkorb);
        if (!r) return std::unexpected(r.error());
        // The id in the trash is dropped; a deletion reports success without one.
        return std::optional<std::string>{};
    } else {
        return std::unexpected(core::BackendError::unsupported("Unbekannter IMAP-Auftrag."));
    }
    return std::optional<std::string>{};
}

Ergebnis auftrag_ausfuehren(const ImapAdapter& a, const core::Mutation& m,
                            const Auftragsfrist& frist) {
    if (const auto* x = std::get_if<core::mutation::SaveDraft>(&m)) {
        auto id =
            nachricht_ablegen(a, std::string(x->raw_mime.begin(), x->raw_mime.end()), true, frist);
        if (!id) return std::unexpected(id.error());
        return std::optional<std::string>(std::move(*id));
    }
    if (const auto* x = std::get_if<core::mutation::Send>(&m)) {
        if (auto r = nachricht_senden(a, *x, frist); !r) return std::unexpected(r.error());
        return std::optional<std::string>{};
    }
    // Takes the id from whichever kind of order this is, by reference and without a copy. The
    // explicit return type keeps it a reference, and the empty string is static because it must
    // outlive the lambda.
    const std::string& text = std::visit(
        [](const auto& x) -> const std::string& {
            if constexpr (requires { x.id; }) {
                return x.id;
            } else {
                static const std::string leer;
                return leer;
            }
        },
        m);
    auto id = mailkennung_lesen(text);
    if (!id) return std::unexpected(id.error());
    auto s = sitzung_fuer(a, frist);
    if (!s) return std::unexpected(s.error());
    // Declared after the session, so it is destroyed before it, and it stays in place for the
    // selection, the work and the sign-off below.
    imap::Verbindung::Frist f(**s, frist.ende, frist.ms);
    if (auto r = nachrichtenordner_waehlen(**s, a, *id); !r) return std::unexpected(r.error());
    auto r = nachrichtenauftrag(**s, a, *id, m);
    // The sign-off follows a successful order and does not change its result; a failed one returns
    // without it.
    if (r) imap_abmelden(**s);
    return r;
}

// The tagged answer is looked at first, then the untagged ones, because COPY reports COPYUID in
// its tagged OK while MOVE may send it in an untagged OK before that. The pointer leads into the
// given answer, which must stay alive while it is used.
const imap::Zustand* copyuid(const imap::Ausfuehrung& a) {
    if (a.abschluss.zustand.code == "COPYUID") return &a.abschluss.zustand;
    for (const auto& u : a.ungetaggt) {
        const auto* z = std::get_if<imap::Zustand>(&u);
        if (z != nullptr && z->code == "COPYUID") return z;
    }
    return nullptr;
}

}  // namespace

// Expects the source folder to be selected on the session. Success with an empty value means that
// the message is in the target but its new id is unknown, or that there was nothing to move.
core::BackendResult<std::optional<std::string>> nachricht_verschieben(imap::Verbindung& s,
                                                                      const ImapAdapter& a,
                                                                      const MailId& id,
                                                                      const std::string& ziel) {
    if (ziel == id.folder) return std::optional<std::string>{};
    auto cap = s.ausfuehren(imap::Befehl("CAPABILITY"));
    if (!cap) return std::unexpected(imap_fehler_umsetzen(cap.error()));
    const auto& f = s.bekannte_faehigkeiten();
    const std::string uid = std::to_string(id.uid);
    std::optional<imap::Ausfuehrung> kopie;
    // MOVE is preferred because copying and removing are then one command, with no step between
    // them at which the connection could fail.
    if (f && f->hat("MOVE")) {
        auto r = s.ausfuehren(imap::Befehl("UID MOVE").roh(uid).quoted(ziel));
        if (!r) return std::unexpected(verschieben_gescheitert(r.error(), ziel));
        kopie = std::move(*r);
    } else if (f && f->hat("UIDPLUS")) {
        // Copy, mark, expunge, in this order: a failure on the way leaves the message in both
        // folders at worst, never in neither.
        auto r = s.ausfuehren(imap::Befehl("UID COPY").roh(uid).quoted(ziel));
        if (!r) return std::unexpected(verschieben_gescheitert(r.error(), ziel));
        kopie = std::move(*r);
        if (auto x = speichern(s, id.uid, "+FLAGS.SILENT (\\Deleted)"); !x)
            return std::unexpected(x.error());
        // UID EXPUNGE names this one message. A plain EXPUNGE would also remove all other messages
        // in the folder that are marked \Deleted.
        if (auto x = s.ausfuehren(imap::Befehl("UID EXPUNGE").roh(uid)); !x) {
            return std::unexpected(imap_fehler_umsetzen(x.error()));
        }
    } else {
        // Refused before anything on the server has changed.
        return std::unexpected(core::BackendError::unsupported(
            "Sicheres Verschieben benötigt IMAP MOVE oder UIDPLUS."));
    }
    // The new UID, so that later changes of the moved message reach it;
    // COPYUID belongs to UIDPLUS (RFC 4315), so only a server offering it is
    // believed, and only for the one UID the command named; otherwise the next
    // pass finds the message where it now is.
    const imap::Zustand* z = f && f->hat("UIDPLUS") ? copyuid(*kopie) : nullptr;
    if (z != nullptr) {
        // For UID 7, an answer of COPYUID 99 7 12 gives the pair 99 and 12: the target's
        // UIDVALIDITY and the new UID, which together with the folder make up the new id.
        if (auto paar = imap::copyuid_fuer(z->code_rest, id.uid, 1)) {
            return std::optional<std::string>(kennung_fuer(a, ziel, paar->first, paar->second));
        }
    }
    return std::optional<std::string>{};
}

// Stores a draft or a sent copy and answers its id. The Message-ID is the key by which the copy is
// found again, so a mail without one is refused before a session is taken.
core::BackendResult<std::string> nachricht_ablegen(const ImapAdapter& a, const std::string& roh,
                                                   bool entwurf, const Auftragsfrist& frist) {
    auto mid = message_id_aus_mime(roh);
    if (!mid) return std::unexpected(mid.error());
    if (!*mid)
        return std::unexpected(core::BackendError::other("Der Nachricht fehlt eine Message-ID."));
    // The Message-ID goes into a quoted string of the SEARCH below. A line break would end the
    // command there, and a quote or backslash would change where the string ends.
    if ((*mid)->find_first_of("\r\n\"\\") != std::string::npos) {
        return std::unexpected(core::BackendError::other("Ungültige Message-ID."));
    }
    auto s = sitzung_fuer(a, frist);
    if (!s) return std::unexpected(s.error());
    imap::Verbindung::Frist f(**s, frist.ende, frist.ms);
    imap::Verbindung& v = **s;
    auto ziel =
        rollenordner_sichern(v, a, entwurf ? core::FolderRole::drafts : core::FolderRole::sent);
    if (!ziel) return std::unexpected(ziel.error());
    // SEARCH works on the selected folder, and the UIDVALIDITY from this selection becomes part of
    // the id.
    auto validity = ordner_waehlen(v, *ziel);
    if (!validity) return std::unexpected(validity.error());

    // A copy that reached the server earlier (its answer lost) is found, not stored twice.
    const auto suchen = [&]() -> core::BackendResult<std::optional<std::uint32_t>> {
        auto r =
            v.ausfuehren(imap::Befehl("UID SEARCH HEADER Message-ID").quoted("<" + **mid + ">"));
        if (!r) return std::unexpected(imap_fehler_umsetzen(r.error()));
        // With several copies the lowest UID wins, whatever order the server lists them in: 31,
        // 12, 40 gives 12. Without a hit the value stays empty, which is not an error.
        std::optional<std::uint32_t> kleinste;
        for (const auto& u : r->ungetaggt) {
            if (const auto* t = std::get_if<imap::Suche>(&u)) {
                for (auto uid : t->uids) kleinste = std::min(kleinste.value_or(uid), uid);
            }
        }
        return kleinste;
    };
    auto gefunden = suchen();
    if (!gefunden) return std::unexpected(gefunden.error());
    if (!*gefunden) {
        auto append = v.ausfuehren(imap::Befehl("APPEND")
                                       .quoted(*ziel)
                                       .roh(entwurf ? "(\\Draft \\Seen)" : "(\\Seen)")
                                       .literal(roh));
        if (!append) return std::unexpected(imap_fehler_umsetzen(append.error()));
        // The UID of the new copy comes from the same search, so this does not depend on the
        // server naming it in its answer to APPEND.
        gefunden = suchen();
        if (!gefunden) return std::unexpected(gefunden.error());
        if (!*gefunden) {
            return std::unexpected(core::BackendError::protocol(
                "Die gespeicherte Kopie ist noch nicht auffindbar. Bitte synchronisieren."));
        }
    }
    if (!*validity) return std::unexpected(core::BackendError::protocol("UIDVALIDITY fehlt."));
    v.schliessen();
    return kennung_fuer(a, *ziel, **validity, **gefunden);
}

// Gives one outcome per order, in the order given. A failed one is recorded and the next still
// runs.
core::BackendResult<std::vector<core::MutationOutcome>> ImapAdapter::apply_mutation(
    std::vector<core::Mutation> mutations) {
    std::vector<core::MutationOutcome> aus;
    aus.reserve(mutations.size());
    for (const auto& m : mutations) {
        // The limit starts anew here, so a slow order does not use up the time of those after it.
        const auto frist = Auftragsfrist::ab_jetzt(grenzen_.auftrag);
        auto r = auftrag_ausfuehren(*this, m, frist);
        if (r) {
            // Only a move answers its new id; every other kind keeps its id or has none.
            aus.emplace_back(
                core::outcome::Done{std::holds_alternative<core::mutation::Move>(m) ||
                                            std::holds_alternative<core::mutation::SaveDraft>(m)
                                        ? std::move(*r)
                                        : std::nullopt});
        } else {
            aus.emplace_back(core::outcome::gescheitert(
                r.error(), static_cast<std::uint8_t>(wiederholbar(m, r.error())),
                r.error().abgelehnt));
        }
    }
    return aus;
}

}  // namespace kelvo::mail
