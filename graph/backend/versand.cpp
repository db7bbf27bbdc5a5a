// The outbox mutations of the Graph adapter: flags, categories, moves and
// deletions, and draft saves and sends guarded by the send journal on disk.

#include <algorithm>
#include <charconv>

#include "core/base64url.hpp"
#include "core/json_felder.hpp"
#include "core/sha256.hpp"
#include "core/verweigerung.hpp"
#include "graph/backend/anfragen.hpp"
#include "platform/dauerhaft.hpp"
#include "platform/journaldatei.hpp"
#include "platform/text.hpp"
#include "standards/mail/mime.hpp"

namespace kelvo::graph {

using namespace anfragen;

namespace {

core::outcome::Failed gescheitert(const BackendError& e) {
    return core::outcome::gescheitert(
        e, core::voruebergehend(e) ? std::uint8_t{1} : std::uint8_t{0}, false);
}

// A journal step that failed before anything was sent: the order may simply run again.
core::outcome::Failed journal_gescheitert(std::string_view text) {
    return core::outcome::gescheitert(BackendError::journalfehler(text).vor_dem_senden(), 1, false);
}

// A clear answer of the service that it did not take the request: a 4xx
// refusal, a refused sign-in or a request to slow down (Graph answers before
// it carries anything out).
bool nicht_angenommen(const BackendError& e) {
    using K = BackendError::Kind;
    return e.kind == K::Auth || e.kind == K::NotFound || e.kind == K::RateLimited ||
           (e.kind == K::Server && e.status() >= 400 && e.status() <= 499);
}

// Graph takes about 4 MB per request: a MIME text of up to 3,000,000 bytes
// fits in Base64 with room to spare; larger mails go as a draft with their
// attachments apart.
constexpr std::size_t kMimeHoechstens = 3'000'000;
// Attachments from this size on go by upload session; smaller ones in one request.
constexpr std::size_t kSitzungAb = 3'000'000;
// Upload chunks must be a multiple of 320 KiB.
constexpr std::size_t kStueck = 10 * 320 * 1024;

// The journal of a large mail: "entwurf" while the draft is made (nothing
// sent), "entwurf:<id>" once it exists, "senden:<id>" just before the send,
// then "fertig:".
constexpr std::string_view kEntwurf = "entwurf";
constexpr std::string_view kSenden = "senden:";

// The start of the first of an upload session's next expected ranges ("12-" or "12-40").
std::optional<std::size_t> naechster_bereich(const json& antwort) {
    const json* b = core::json::feld(antwort, "nextExpectedRanges");
    if (b == nullptr || !b->is_array() || b->empty() || !b->front().is_string())
        return std::nullopt;
    const auto& t = b->front().get_ref<const std::string&>();
    std::size_t wert = 0;
    const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), wert);
    if (ec != std::errc() || p == t.data() || p == t.data() + t.size() || *p != '-')
        return std::nullopt;
    return wert;
}

// The Message-ID header of a MIME message, folded lines joined; none without one.
std::optional<std::string> nachrichten_id(const std::vector<std::uint8_t>& mime) {
    const std::string_view text(reinterpret_cast<const char*>(mime.data()), mime.size());
    std::size_t pos = 0;
    std::optional<std::string> gefunden;
    while (pos < text.size()) {
        std::size_t ende = text.find('\n', pos);
        if (ende == std::string_view::npos) ende = text.size();
        std::string_view zeile = text.substr(pos, ende - pos);
        if (zeile.ends_with('\r')) zeile.remove_suffix(1);
        pos = ende + 1;
        if (zeile.empty()) break;
        if ((zeile[0] == ' ' || zeile[0] == '\t')) {
            if (gefunden) *gefunden += std::string(zeile);
            continue;
        }
        if (gefunden) break;
        if (zeile.size() > 11 &&
            platform::gleich_ohne_ascii_gross(zeile.substr(0, 11), "Message-ID:"))
            gefunden = std::string(zeile.substr(11));
    }
    if (!gefunden) return std::nullopt;
    std::string aus;
    for (const char c : *gefunden)
        if (c != ' ' && c != '\t') aus.push_back(c);
    if (aus.empty()) return std::nullopt;
    return aus;
}

// A send known not to have happened: the entry goes for good, or the
// outcome would count as open.
core::outcome::Failed nicht_gesendet(const fs::path& datei, const BackendError& e) {
    auto f = gescheitert(e);
    if (auto r = platform::dauerhaft_entfernen(datei); !r) {
        f.nicht_angekommen = false;
        return f;
    }
    if (!e.nicht_angekommen && nicht_angenommen(e)) {
        // Throttled or signed out: it waits and goes later by itself. Refused for good: it
        // waits with the service's reason for the user to send again or discard.
        f.abgelehnt =
            e.kind == BackendError::Kind::Server || e.kind == BackendError::Kind::NotFound;
        f.nicht_angekommen = !f.abgelehnt;
    }
    return f;
}

// Graph answers a refusal (4xx) before it carries anything out: nothing changed, for good. A
// move's not-found may name the message or its target, so the target is asked after; an
// unknown message stays what the outbox looks into.
core::outcome::Failed verweigert_oder_gescheitert(const GraphAdapter& a, const BackendError& e,
                                                  const std::optional<std::string>& ziel) {
    if (e.nicht_angekommen) return gescheitert(e);
    if (e.kind == BackendError::Kind::NotFound && ziel) {
        auto ordner = a.graph_get_json(a.graph_mailbox_root() + "/mailFolders/" +
                                       graph_escape_segment(*ziel));
        if (!ordner && ordner.error().kind == BackendError::Kind::NotFound)
            return core::outcome::gescheitert(core::verweigert(core::ZIELORDNER_FEHLT, e.message),
                                              0, true);
    }
    if (e.kind == BackendError::Kind::Server && e.status() >= 400 && e.status() <= 499 &&
        e.status() != 408)
        return core::outcome::gescheitert(core::verweigert(core::AENDERUNG_VERWEIGERT, e.message),
                                          0, true);
    return gescheitert(e);
}

}  // namespace

fs::path graph_journaldatei(const fs::path& versandjournal, std::string_view konto,
                            std::string_view token) {
    std::string schluessel(konto);
    schluessel.push_back('\0');
    schluessel += token;
    return versandjournal / ("graph-" + core::sha256_hex(schluessel));
}

std::expected<void, std::string> graph_journal_verwerfen(const fs::path& versandjournal,
                                                         std::string_view konto,
                                                         std::string_view token) {
    if (auto r = platform::dauerhaft_entfernen(graph_journaldatei(versandjournal, konto, token));
        !r)
        return std::unexpected("Versandjournal: " + r.error().text());
    return {};
}

BackendResult<json> GraphAdapter::graph_mime_post(std::string_view pfad,
                                                  std::string_view mime) const {
    auto body = core::base64_kodieren(mime);
    auto antwort = transport_->send_bytes(GraphMethod::post, pfad, "text/plain", std::move(body));
    if (!antwort) return fehler(antwort.error().backend_error());
    return graph_check_status(*antwort, pfad);
}

BackendResult<std::optional<std::string>> GraphAdapter::kopie_suchen(
    const std::vector<std::uint8_t>& mime, bool entwurf) const {
    const auto mid = nachrichten_id(mime);
    if (!mid) return std::optional<std::string>{};
    std::string wert;
    for (const char c : *mid) {
        wert.push_back(c);
        if (c == '\'') wert.push_back('\'');
    }
    const std::string pfad =
        graph_mailbox_root() + "/mailFolders/" + (entwurf ? "drafts" : "sentitems") +
        "/messages?$filter=" + graph_escape_segment("internetMessageId eq '" + wert + "'") +
        "&$select=id";
    auto body = graph_get_json(pfad);
    if (!body) return fehler(std::move(body.error()));
    const json* werte = core::json::feld(*body, "value");
    if (werte == nullptr || !werte->is_array())
        return protokoll(graph_short_label(pfad) + ": Antwort ohne value");
    if (werte->empty()) return std::optional<std::string>{};
    return std::optional<std::string>(core::json::textkopie(werte->front(), "id").value_or(""));
}

BackendResult<core::MutationOutcome> GraphAdapter::journal_versand(
    std::string_view token, const std::vector<std::uint8_t>& mime, bool entwurf) {
    const fs::path datei = graph_journaldatei(versandjournal_, konto_, token);
    const auto journalfehler = [](const platform::IoFehler& e) {
        // Nothing was sent: the order may simply run again.
        return core::MutationOutcome{journal_gescheitert(e.text())};
    };
    const auto fertig = [&](const std::string& neue_id) -> core::MutationOutcome {
        if (entwurf && !neue_id.empty()) return core::outcome::Done{neue_id};
        return core::outcome::Done{};
    };
    // A journal entry decides first: a confirmed one answers, an unconfirmed
    // one is settled only by the copy at the provider.
    const auto eintrag_klaeren = [&](const std::string& inhalt) -> core::MutationOutcome {
        if (inhalt.starts_with("fertig:")) return fertig(inhalt.substr(7));
        auto kopie = kopie_suchen(mime, entwurf);
        if (!kopie) return gescheitert(kopie.error());
        if (!*kopie) return core::outcome::Failed{std::string(journal_refusal_text), 0, false};
        (void)platform::journaldatei_ueberschreiben(datei, "fertig:" + (entwurf ? **kopie : ""));
        return fertig(**kopie);
    };

    auto vorher = platform::journaldatei_lesen(datei);
    if (!vorher) return journalfehler(vorher.error());
    if (*vorher && (*vorher)->starts_with(kEntwurf)) {
        // A large mail whose send never started: its draft goes, the mail goes again.
        std::string id = (*vorher)->substr(kEntwurf.size());
        if (id.starts_with(':')) id.erase(0, 1);
        return gross_versenden(datei, mime, entwurf, std::move(id));
    }
    if (*vorher) return eintrag_klaeren(**vorher);
    if (auto r = platform::journalordner_sichern(versandjournal_); !r)
        return journalfehler(r.error());
    auto angelegt = platform::journaldatei_anlegen(
        datei, mime.size() > kMimeHoechstens ? std::string(kEntwurf) : std::string("begonnen"));
    if (!angelegt) return journalfehler(angelegt.error());
    if (!*angelegt) return core::outcome::Failed{std::string(journal_refusal_text), 0, false};

    if (mime.size() > kMimeHoechstens) return gross_versenden(datei, mime, entwurf, std::nullopt);
    auto antwort =
        graph_mime_post(graph_mailbox_root() + (entwurf ? "/messages" : "/sendMail"),
                        std::string_view(reinterpret_cast<const char*>(mime.data()), mime.size()));
    if (!antwort) {
        const auto& e = antwort.error();
        if (!e.nicht_angekommen && !nicht_angenommen(e)) return gescheitert(e);
        return nicht_gesendet(datei, e);
    }
    const std::string neue_id =
        entwurf ? core::json::textkopie(*antwort, "id").value_or("") : std::string();
    // The mail is out whatever the journal says now; an entry left at
    // "begonnen" is settled by the copy at the provider.
    (void)platform::journaldatei_ueberschreiben(datei, "fertig:" + neue_id);
    return fertig(neue_id);
}

BackendResult<void> GraphAdapter::anhang_hochladen(std::string_view entwurf_id,
                                                   const std::string& name,
                                                   const std::string& medientyp,
                                                   const std::string& inhalt) const {
    const std::string anhaenge =
        graph_mailbox_root() + "/messages/" + graph_escape_segment(entwurf_id) + "/attachments";
    if (inhalt.size() < kSitzungAb) {
        ojson body{{"@odata.type", "#microsoft.graph.fileAttachment"},
                   {"name", name},
                   {"contentType", medientyp},
                   {"contentBytes", core::base64_kodieren(inhalt)}};
        return ohne_antwort(graph_write(GraphMethod::post, anhaenge, body));
    }
    ojson sitzung{{"AttachmentItem",
                   {{"attachmentType", "file"},
                    {"name", name},
                    {"size", inhalt.size()},
                    {"contentType", medientyp}}}};
    auto antwort = graph_write(GraphMethod::post, anhaenge + "/createUploadSession", sitzung);
    if (!antwort) return fehler(std::move(antwort.error()));
    const auto url = core::json::textkopie(*antwort, "uploadUrl");
    if (!url) return protokoll("Hochladesitzung ohne uploadUrl");
    const std::string gesamt = std::to_string(inhalt.size());
    std::size_t ab = naechster_bereich(*antwort).value_or(0);
    while (ab < inhalt.size()) {
        const std::size_t bis = std::min(ab + kStueck, inhalt.size());
        auto teil = transport_->hochladen(
            *url, "bytes " + std::to_string(ab) + "-" + std::to_string(bis - 1) + "/" + gesamt,
            inhalt.substr(ab, bis - ab));
        if (!teil) return fehler(teil.error().backend_error());
        auto stand = graph_check_status(*teil, "Hochladen von " + graph_short_label(name));
        if (!stand) return fehler(std::move(stand.error()));
        if (teil->status == 201) return {};
        // The service says where to go on; it must move forward, or the loop had no end.
        const std::size_t weiter = naechster_bereich(*stand).value_or(bis);
        if (weiter <= ab || weiter > inhalt.size())
            return protokoll("Hochladesitzung: unerwarteter nächster Bereich");
        ab = weiter;
    }
    return {};
}

core::MutationOutcome GraphAdapter::gross_versenden(const fs::path& datei,
                                                    const std::vector<std::uint8_t>& mime,
                                                    bool entwurf,
                                                    std::optional<std::string> liegengeblieben) {
    const std::string wurzel = graph_mailbox_root();
    const auto nachricht = [&](std::string_view id) {
        return wurzel + "/messages/" + graph_escape_segment(id);
    };
    const auto journal = [&](const std::string& inhalt) {
        return platform::journaldatei_ueberschreiben(datei, inhalt);
    };
    // The draft of an earlier try goes. One whose id never came stays in the
    // drafts: looked up by its Message-ID it could be the user's own draft.
    if (liegengeblieben) {
        if (!liegengeblieben->empty()) {
            auto weg = graph_write(GraphMethod::del, nachricht(*liegengeblieben), std::nullopt);
            if (!weg && weg.error().kind != BackendError::Kind::NotFound)
                return core::outcome::Failed{weg.error().text(), 1, true};
        }
        if (auto r = journal(std::string(kEntwurf)); !r)
            return journal_gescheitert(r.error().text());
    }

    auto teile = mail::anhaenge_abtrennen(
        std::string_view(reinterpret_cast<const char*>(mime.data()), mime.size()), kMimeHoechstens,
        kSitzungAb);
    if (!teile) return nicht_gesendet(datei, teile.error());
    auto angelegt = graph_mime_post(wurzel + "/messages", teile->rest);
    if (!angelegt) {
        // An unclear answer leaves "entwurf": nothing was sent, the next try goes again.
        const auto& e = angelegt.error();
        if (!e.nicht_angekommen && !nicht_angenommen(e)) {
            auto f = gescheitert(e);
            f.nicht_angekommen = true;
            return f;
        }
        return nicht_gesendet(datei, e);
    }
    const std::string id = core::json::textkopie(*angelegt, "id").value_or("");
    if (id.empty()) return core::outcome::Failed{"Microsoft 365: Entwurf ohne Kennung", 1, true};
    (void)journal(std::string(kEntwurf) + ":" + id);
    // Nothing has gone out: the draft goes, and with it the entry when that worked.
    const auto aufgeben = [&](const BackendError& e) -> core::MutationOutcome {
        if (auto weg = graph_write(GraphMethod::del, nachricht(id), std::nullopt);
            !weg && weg.error().kind != BackendError::Kind::NotFound) {
            auto f = gescheitert(e);
            f.nicht_angekommen = true;
            return f;
        }
        BackendError klar = e;
        if (!klar.nicht_angekommen && !nicht_angenommen(klar)) klar.nicht_angekommen = true;
        return nicht_gesendet(datei, klar);
    };
    for (const auto& a : teile->anhaenge)
        if (auto r = anhang_hochladen(id, a.name, a.medientyp, a.inhalt); !r)
            return aufgeben(r.error());
    if (entwurf) {
        (void)journal("fertig:" + id);
        return core::outcome::Done{id};
    }
    // Only a durable "senden" lets the send go: a later try must know it may be out.
    if (auto r = journal(std::string(kSenden) + id); !r)
        return journal_gescheitert(r.error().text());
    auto gesendet = graph_write(GraphMethod::post, nachricht(id) + "/send", std::nullopt);
    if (!gesendet) {
        const auto& e = gesendet.error();
        if (!e.nicht_angekommen && !nicht_angenommen(e)) return gescheitert(e);
        return aufgeben(e);
    }
    (void)journal("fertig:");
    return core::outcome::Done{};
}

BackendResult<std::vector<core::MutationOutcome>> GraphAdapter::apply_mutation(
    std::vector<core::Mutation> mutations) {
    std::vector<core::MutationOutcome> aus;
    aus.reserve(mutations.size());
    const std::string wurzel = graph_mailbox_root();
    const auto nachricht = [&](std::string_view id) {
        return wurzel + "/messages/" + graph_escape_segment(id);
    };
    const auto schreiben = [&](GraphMethod m, const std::string& pfad, std::optional<json> body,
                               bool mit_id) -> core::MutationOutcome {
        auto antwort = graph_write(m, pfad, body);
        if (!antwort) return verweigert_oder_gescheitert(*this, antwort.error(), std::nullopt);
        if (!mit_id) return core::outcome::Done{};
        return core::outcome::Done{core::json::textkopie(*antwort, "id")};
    };
    for (auto& m : mutations) {
        using namespace core::mutation;
        if (auto* r = std::get_if<MarkRead>(&m)) {
            aus.push_back(
                schreiben(GraphMethod::patch, nachricht(r->id), json{{"isRead", r->read}}, false));
        } else if (auto* f = std::get_if<Flag>(&m)) {
            aus.push_back(schreiben(
                GraphMethod::patch, nachricht(f->id),
                json{{"flag", {{"flagStatus", f->flagged ? "flagged" : "notFlagged"}}}}, false));
        } else if (auto* a = std::get_if<MarkAnswered>(&m)) {
            static constexpr std::array<std::string_view, 4> werte{"0", "102", "103", "104"};
            const auto wert = werte[static_cast<std::size_t>(a->antwort)];
            json body = json::object();
            body["singleValueExtendedProperties"] =
                json::array({json{{"id", "Integer 0x1081"}, {"value", std::string(wert)}}});
            aus.push_back(schreiben(GraphMethod::patch, nachricht(a->id), std::move(body), false));
        } else if (auto* k = std::get_if<SetCategories>(&m)) {
            aus.push_back(schreiben(GraphMethod::patch, nachricht(k->id),
                                    json{{"categories", json(k->kategorien)}}, false));
        } else if (auto* v = std::get_if<Move>(&m)) {
            auto antwort = graph_write(GraphMethod::post, nachricht(v->id) + "/move",
                                       json{{"destinationId", v->to}});
            aus.push_back(antwort ? core::MutationOutcome{core::outcome::Done{
                                        core::json::textkopie(*antwort, "id")}}
                                  : verweigert_oder_gescheitert(*this, antwort.error(), v->to));
        } else if (auto* d = std::get_if<Delete>(&m)) {
            aus.push_back(schreiben(GraphMethod::del, nachricht(d->id), std::nullopt, false));
        } else if (auto* e = std::get_if<SaveDraft>(&m)) {
            auto r = journal_versand(e->client_token, e->raw_mime, true);
            aus.push_back(r ? std::move(*r) : gescheitert(r.error()));
        } else if (auto* s = std::get_if<Send>(&m)) {
            auto r = journal_versand(s->client_token, s->raw_mime, false);
            aus.push_back(r ? std::move(*r) : gescheitert(r.error()));
        }
    }
    return aus;
}

core::Versandstand GraphAdapter::versandstand(const core::mutation::Send& send) const {
    auto inhalt = platform::journaldatei_lesen(
        graph_journaldatei(versandjournal_, konto_, send.client_token));
    if (!inhalt) return core::Versandstand::begonnen;
    if (!*inhalt) return core::Versandstand::unbekannt;
    if ((*inhalt)->starts_with("fertig:")) return core::Versandstand::erledigt;
    // A large mail before its send: it goes on by itself.
    if ((*inhalt)->starts_with(kEntwurf)) return core::Versandstand::fortsetzbar;
    // An unconfirmed entry is settled by the copy in the sent folder.
    return core::Versandstand::nachzusehen;
}

}  // namespace kelvo::graph
