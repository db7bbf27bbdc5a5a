// Fetching messages and attachments: the id's folder selected with its
// checks, the size asked first, the message fetched without setting \Seen.
#include "standards/mail/betrieb.hpp"
#include "standards/mail/mime.hpp"
#include "standards/mail/namen.hpp"

namespace kelvo::mail {

namespace {

constexpr std::uint64_t abrufgrenze = 52'428'800;

const imap::FetchDaten* fuer_uid(const imap::Ausfuehrung& a, std::uint32_t uid) {
    for (const auto& u : a.ungetaggt) {
        const auto* d = std::get_if<imap::FetchDaten>(&u);
        if (d != nullptr && d->uid == uid) return d;
    }
    return nullptr;
}

}  // namespace

core::BackendResult<void> nachrichtenordner_waehlen(imap::Verbindung& s, const ImapAdapter& a,
                                                    const MailId& id) {
    if (id.server != a.fingerabdruck()) {
        return std::unexpected(core::BackendError::other(
            "Diese Nachricht gehört zu einem früheren oder anderen Serverzugang. Bitte zuerst "
            "synchronisieren."));
    }
    auto validity = ordner_waehlen(s, id.folder);
    if (!validity) return std::unexpected(validity.error());
    if (*validity != id.validity) {
        return std::unexpected(
            core::BackendError::not_found("Die Mailkennung wurde vom Server erneuert. Bitte synchronisieren."));
    }
    return {};
}

core::BackendResult<RohNachricht> nachricht_roh_holen(imap::Verbindung& s, const MailId& id) {
    const std::string uid = std::to_string(id.uid);
    auto groesse = s.ausfuehren(imap::Befehl("UID FETCH").roh(uid).roh("(UID RFC822.SIZE)"));
    if (!groesse) return std::unexpected(imap_fehler_umsetzen(groesse.error()));
    const imap::FetchDaten* g = fuer_uid(*groesse, id.uid);
    if (g == nullptr) return std::unexpected(core::BackendError::not_found("Nachricht"));
    if (!g->groesse) return std::unexpected(core::BackendError::protocol("IMAP meldet keine Nachrichtengröße."));
    if (*g->groesse > abrufgrenze) {
        return std::unexpected(
            core::BackendError::other("Diese Nachricht überschreitet die Abrufgrenze von 50 MiB."));
    }
    auto voll = s.ausfuehren(imap::Befehl("UID FETCH").roh(uid).roh("(UID FLAGS INTERNALDATE BODY.PEEK[])"));
    if (!voll) return std::unexpected(imap_fehler_umsetzen(voll.error()));
    const imap::FetchDaten* d = fuer_uid(*voll, id.uid);
    if (d == nullptr) return std::unexpected(core::BackendError::not_found("Nachricht"));
    if (!d->body) return std::unexpected(core::BackendError::protocol("IMAP liefert keinen Nachrichteninhalt."));
    RohNachricht r;
    r.bytes = *d->body;
    r.flags = alle_flags_sammeln(d->flags.value_or(std::vector<std::string>{}));
    if (d->internaldate) r.eingang_ms = imap::internaldate_ms(*d->internaldate);
    return r;
}

core::BackendResult<std::vector<core::Item>> ImapAdapter::fetch_message(
    const std::vector<std::string>& message_ids) {
    // Each step has its own limit; the call as a whole has none.
    auto s = imap_sitzung_mit_frist(einstellungen_.imap, geheimnisse_.imap, grenzen_.imap);
    if (!s) return std::unexpected(s.error());
    imap::Verbindung& v = **s;
    std::vector<core::Item> aus;
    std::optional<std::pair<std::string, std::uint32_t>> gewaehlt;
    for (const auto& text : message_ids) {
        auto id = mailkennung_lesen(text);
        if (!id) return std::unexpected(id.error());
        if (!gewaehlt || gewaehlt->first != id->folder || gewaehlt->second != id->validity) {
            imap::Verbindung::Frist f(v, grenzen_.imap);
            if (auto r = nachrichtenordner_waehlen(v, *this, *id); !r) return std::unexpected(r.error());
            gewaehlt.emplace(id->folder, id->validity);
        }
        core::BackendResult<RohNachricht> roh = [&] {
            imap::Verbindung::Frist f(v, grenzen_.imap);
            return nachricht_roh_holen(v, *id);
        }();
        if (!roh) {
            if (roh.error().kind == core::BackendError::Kind::NotFound) continue;
            return std::unexpected(roh.error());
        }
        auto nachricht = nachricht_aus_mime(konto_, mailkennung_als_text(*id), id->folder, roh->bytes,
                                            roh->flags, roh->eingang_ms.value_or(0));
        if (!nachricht) return std::unexpected(nachricht.error());
        aus.emplace_back(std::move(*nachricht));
    }
    imap::Verbindung::Frist f(v, grenzen_.imap);
    imap_abmelden(v);
    return aus;
}

core::BackendResult<core::AttachmentContent> ImapAdapter::fetch_attachment(
    std::string_view message_id, std::string_view attachment_id) {
    auto id = mailkennung_lesen(message_id);
    if (!id) return std::unexpected(id.error());
    core::BackendResult<RohNachricht> roh = [&]() -> core::BackendResult<RohNachricht> {
        const auto frist = Auftragsfrist::ab_jetzt(grenzen_.imap);
        auto s = sitzung_fuer(*this, frist);
        if (!s) return std::unexpected(s.error());
        imap::Verbindung::Frist f(**s, frist.ende, frist.ms);
        if (auto r = nachrichtenordner_waehlen(**s, *this, *id); !r) return std::unexpected(r.error());
        auto r = nachricht_roh_holen(**s, *id);
        if (r) imap_abmelden(**s);
        return r;
    }();
    if (!roh) return std::unexpected(roh.error());
    return anhang_aus_mime(roh->bytes, attachment_id);
}

}  // namespace kelvo::mail
