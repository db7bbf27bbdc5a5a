// Fetching messages and attachments: the id's folder selected with its
// checks, the size asked first, the message fetched without setting \Seen.
#include <algorithm>
#include <unordered_map>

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

core::BackendError fremder_zugang() {
    return core::BackendError::other(
        "Diese Nachricht gehört zu einem früheren oder anderen Serverzugang. Bitte zuerst "
        "synchronisieren.");
}

core::BackendError kennung_erneuert() {
    return core::BackendError::not_found(
        "Die Mailkennung wurde vom Server erneuert. Bitte synchronisieren.");
}

}  // namespace

core::BackendResult<void> nachrichtenordner_waehlen(imap::Verbindung& s, const ImapAdapter& a,
                                                    const MailId& id) {
    if (id.server != a.fingerabdruck()) return std::unexpected(fremder_zugang());
    auto validity = ordner_waehlen(s, id.folder, true);
    if (!validity) return std::unexpected(validity.error());
    if (*validity != id.validity) return std::unexpected(kennung_erneuert());
    return {};
}

core::BackendResult<RohNachricht> nachricht_roh_holen(imap::Verbindung& s, const MailId& id) {
    const std::string uid = std::to_string(id.uid);
    auto groesse = s.ausfuehren(imap::Befehl("UID FETCH").roh(uid).roh("(UID RFC822.SIZE)"));
    if (!groesse) return std::unexpected(imap_fehler_umsetzen(groesse.error()));
    const imap::FetchDaten* g = fuer_uid(*groesse, id.uid);
    if (g == nullptr) return std::unexpected(core::BackendError::not_found("Nachricht"));
    if (!g->groesse)
        return std::unexpected(core::BackendError::protocol("IMAP meldet keine Nachrichtengröße."));
    if (*g->groesse > abrufgrenze) {
        return std::unexpected(
            core::BackendError::other("Diese Nachricht überschreitet die Abrufgrenze von 50 MiB."));
    }
    auto voll = s.ausfuehren(
        imap::Befehl("UID FETCH").roh(uid).roh("(UID FLAGS INTERNALDATE BODY.PEEK[])"));
    if (!voll) return std::unexpected(imap_fehler_umsetzen(voll.error()));
    const imap::FetchDaten* d = fuer_uid(*voll, id.uid);
    if (d == nullptr) return std::unexpected(core::BackendError::not_found("Nachricht"));
    if (!d->body)
        return std::unexpected(
            core::BackendError::protocol("IMAP liefert keinen Nachrichteninhalt."));
    RohNachricht r;
    r.bytes = *d->body;
    r.flags = alle_flags_sammeln(d->flags.value_or(std::vector<std::string>{}));
    if (d->internaldate) r.eingang_ms = imap::internaldate_ms(*d->internaldate);
    return r;
}

namespace {

// The bodies one command fetches add up to no more than this (a single
// larger message goes alone), so a batch never holds much in memory.
constexpr std::uint64_t buendel_bytes = 8u * 1024 * 1024;

// "3:5,9": the distinct UIDs, runs of consecutive ones as ranges.
std::string uid_menge(std::vector<std::uint32_t> uids) {
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    std::string aus;
    for (std::size_t i = 0; i < uids.size();) {
        std::size_t j = i;
        while (j + 1 < uids.size() && uids[j + 1] == uids[j] + 1) ++j;
        if (!aus.empty()) aus.push_back(',');
        aus += std::to_string(uids[i]);
        if (j > i) aus += ":" + std::to_string(uids[j]);
        i = j + 1;
    }
    return aus;
}

// The first reply of each UID.
std::unordered_map<std::uint32_t, const imap::FetchDaten*> nach_uid(const imap::Ausfuehrung& a) {
    std::unordered_map<std::uint32_t, const imap::FetchDaten*> aus;
    for (const auto& u : a.ungetaggt) {
        const auto* d = std::get_if<imap::FetchDaten>(&u);
        if (d != nullptr && d->uid) aus.emplace(*d->uid, d);
    }
    return aus;
}

// Ids in a row of one folder and validity: their sizes in one command, then
// their bodies in few. Each id ends as it would alone, in list order: a
// missing message is skipped, the first fault ends the whole call.
core::BackendResult<void> reihe_holen(const ImapAdapter& a, imap::Verbindung& v,
                                      const std::vector<MailId>& reihe, Auswahl& gewaehlt,
                                      bool erste_reihe, std::vector<core::Item>& aus) {
    const auto schritt = a.grenzen().imap;
    const MailId& erste = reihe.front();
    const bool schon_gewaehlt =
        gewaehlt && gewaehlt->first == erste.folder && gewaehlt->second == erste.validity;
    if (!schon_gewaehlt) {
        gewaehlt.reset();
        imap::Verbindung::Frist f(v, schritt);
        if (erste.server != a.fingerabdruck()) return std::unexpected(fremder_zugang());
        auto validity = ordner_waehlen(v, erste.folder, true);
        // A folder gone at the server holds none of its ids any more.
        if (!validity && validity.error().kind == core::BackendError::Kind::NotFound) return {};
        if (!validity) return std::unexpected(validity.error());
        if (!*validity) return std::unexpected(kennung_erneuert());
        gewaehlt.emplace(erste.folder, **validity);
        // Ids of an earlier UIDVALIDITY name nothing the folder holds now:
        // they are missing, like a deleted message, not a fault of the call.
        if (**validity != erste.validity) return {};
    } else if (erste_reihe && erste.server != a.fingerabdruck()) {
        // The folder is still selected from the call before; the id's
        // account is checked as a new selection would.
        return std::unexpected(fremder_zugang());
    }
    std::vector<std::uint32_t> uids;
    uids.reserve(reihe.size());
    for (const auto& id : reihe) uids.push_back(id.uid);
    const auto groessen_fragen = [&](const std::vector<std::uint32_t>& welche) {
        imap::Verbindung::Frist f(v, schritt);
        return v.ausfuehren(
            imap::Befehl("UID FETCH").roh(uid_menge(welche)).roh("(UID RFC822.SIZE)"));
    };
    auto groessen = groessen_fragen(uids);
    if (!groessen) return std::unexpected(imap_fehler_umsetzen(groessen.error()));
    auto groesse_von = nach_uid(*groessen);
    // A folder selected before shows only what the server announced to this
    // session since; another session may have named newer ids. A NOOP brings
    // them in, and the missing ones are asked again (a deleted one stays missing).
    std::optional<imap::Ausfuehrung> nachgefragt;
    if (schon_gewaehlt) {
        std::vector<std::uint32_t> fehlend;
        for (const auto uid : uids)
            if (!groesse_von.contains(uid)) fehlend.push_back(uid);
        if (!fehlend.empty()) {
            auto noop = [&] {
                imap::Verbindung::Frist f(v, schritt);
                return v.ausfuehren(imap::Befehl("NOOP"));
            }();
            if (!noop) return std::unexpected(imap_fehler_umsetzen(noop.error()));
            auto r = groessen_fragen(fehlend);
            if (!r) return std::unexpected(imap_fehler_umsetzen(r.error()));
            nachgefragt = std::move(*r);
            groesse_von.merge(nach_uid(*nachgefragt));
        }
    }

    // Up to the first id whose size refuses it; nothing of that one is fetched.
    std::vector<std::optional<std::uint64_t>> groesse(reihe.size());
    std::size_t bis = reihe.size();
    std::optional<core::BackendError> groessenfehler;
    for (std::size_t k = 0; k < reihe.size(); ++k) {
        const auto it = groesse_von.find(reihe[k].uid);
        if (it == groesse_von.end()) continue;  // gone: skipped
        if (!it->second->groesse) {
            groessenfehler = core::BackendError::protocol("IMAP meldet keine Nachrichtengröße.");
        } else if (*it->second->groesse > abrufgrenze) {
            groessenfehler = core::BackendError::other(
                "Diese Nachricht überschreitet die Abrufgrenze von 50 MiB.");
        } else {
            groesse[k] = *it->second->groesse;
            continue;
        }
        bis = k;
        break;
    }

    for (std::size_t k = 0; k < bis;) {
        std::vector<std::uint32_t> buendel;
        std::uint64_t summe = 0;
        std::size_t j = k;
        for (; j < bis; ++j) {
            if (!groesse[j]) continue;
            if (!buendel.empty() && summe + *groesse[j] > buendel_bytes) break;
            buendel.push_back(reihe[j].uid);
            summe += *groesse[j];
        }
        std::optional<imap::Ausfuehrung> koerper;
        if (!buendel.empty()) {
            auto r = [&] {
                imap::Verbindung::Frist f(v, schritt);
                return v.ausfuehren(imap::Befehl("UID FETCH")
                                        .roh(uid_menge(buendel))
                                        .roh("(UID FLAGS INTERNALDATE BODY.PEEK[])"));
            }();
            if (!r) return std::unexpected(imap_fehler_umsetzen(r.error()));
            koerper = std::move(*r);
        }
        const auto koerper_von = koerper ? nach_uid(*koerper) : decltype(nach_uid(*koerper)){};
        for (; k < j; ++k) {
            if (!groesse[k]) continue;
            const auto it = koerper_von.find(reihe[k].uid);
            if (it == koerper_von.end()) continue;  // gone meanwhile: skipped
            const imap::FetchDaten& d = *it->second;
            if (!d.body)
                return std::unexpected(
                    core::BackendError::protocol("IMAP liefert keinen Nachrichteninhalt."));
            const auto eingang =
                d.internaldate ? imap::internaldate_ms(*d.internaldate) : std::nullopt;
            auto nachricht = nachricht_aus_mime(
                a.konto(), mailkennung_als_text(reihe[k]), reihe[k].folder, *d.body,
                alle_flags_sammeln(d.flags.value_or(std::vector<std::string>{})),
                eingang.value_or(0));
            if (!nachricht) return std::unexpected(nachricht.error());
            aus.emplace_back(std::move(*nachricht));
        }
    }
    if (groessenfehler) return std::unexpected(*groessenfehler);
    return {};
}

core::BackendResult<std::vector<core::Item>> nachrichten_holen(
    const ImapAdapter& a, imap::Verbindung& v, Auswahl& gewaehlt,
    const std::vector<std::string>& message_ids) {
    std::vector<core::Item> aus;
    aus.reserve(message_ids.size());
    bool erste_reihe = true;
    for (std::size_t i = 0; i < message_ids.size();) {
        std::vector<MailId> reihe;
        std::optional<core::BackendError> lesefehler;
        for (; i < message_ids.size(); ++i) {
            auto id = mailkennung_lesen(message_ids[i]);
            if (!id) {
                lesefehler = id.error();
                break;
            }
            if (!reihe.empty() &&
                (id->folder != reihe.front().folder || id->validity != reihe.front().validity))
                break;
            reihe.push_back(std::move(*id));
        }
        if (!reihe.empty()) {
            auto r = reihe_holen(a, v, reihe, gewaehlt, erste_reihe, aus);
            erste_reihe = false;
            if (!r) {
                gewaehlt.reset();
                return std::unexpected(r.error());
            }
        }
        if (lesefehler) return std::unexpected(*lesefehler);
    }
    return aus;
}

}  // namespace

core::BackendResult<std::vector<core::Item>> ImapAdapter::fetch_message(
    const std::vector<std::string>& message_ids) {
    // Each step has its own limit; the call as a whole has none.
    const auto frist = Auftragsfrist::ab_jetzt(grenzen_.imap);
    // The folder of the first: a pass's fetches and a look's are of one folder.
    std::string ordner;
    if (!message_ids.empty())
        if (auto id = mailkennung_lesen(message_ids.front())) ordner = std::move(id->folder);
    return mit_sitzung(
        *this, frist,
        [&](imap::Verbindung& v, Auswahl& gewaehlt) {
            return nachrichten_holen(*this, v, gewaehlt, message_ids);
        },
        ordner);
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
        if (auto r = nachrichtenordner_waehlen(**s, *this, *id); !r)
            return std::unexpected(r.error());
        auto r = nachricht_roh_holen(**s, *id);
        if (r) imap_abmelden(**s);
        return r;
    }();
    if (!roh) return std::unexpected(roh.error());
    return anhang_aus_mime(roh->bytes, attachment_id);
}

}  // namespace kelvo::mail
