#include "graph/backend.hpp"

#include <set>
#include <thread>

#include "core/base64url.hpp"
#include "core/sha256.hpp"
#include "core/utf8.hpp"
#include "core/zeit.hpp"
#include "graph/modell.hpp"
#include "platform/dauerhaft.hpp"
#include "platform/journaldatei.hpp"
#include "platform/text.hpp"

namespace kelvo::graph {

namespace fs = std::filesystem;
using core::BackendError;
using core::BackendResult;
using nlohmann::json;

namespace {

constexpr std::size_t kStapelgroesse = 20;
constexpr std::size_t kMaxSeiten = 500;
constexpr std::size_t kMaxOrdner = 2000;

std::unexpected<BackendError> fehler(BackendError e) { return std::unexpected(std::move(e)); }
std::unexpected<BackendError> protokoll(std::string text) {
    return fehler(BackendError::protocol(std::move(text)));
}

const json* glied(const json& o, std::string_view name) { return json_glied(o, name); }
std::optional<std::string> text_von(const json& o, std::string_view name) {
    return json_text(o, name);
}

bool gateway(std::uint16_t status) { return status == 502 || status == 503 || status == 504; }

core::outcome::Failed gescheitert(const BackendError& e) {
    return core::outcome::Failed{
        e.text(), core::voruebergehend(e) ? std::uint8_t{1} : std::uint8_t{0}, e.nicht_angekommen};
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

// One walk over a `$batch` answer of `anzahl` sub-requests: each position
// answered exactly once, every sub-answer with a usable status.
struct Teilantwort {
    std::size_t position = 0;
    std::uint16_t status = 0;
    json body;
};

BackendResult<std::vector<Teilantwort>> stapel_lesen(const json& antwort, std::size_t anzahl) {
    const json* responses = glied(antwort, "responses");
    if (responses == nullptr || !responses->is_array())
        return protokoll("Graph-Stapel ohne Teilantworten");
    std::vector<bool> beantwortet(anzahl, false);
    std::vector<Teilantwort> aus;
    for (const auto& r : *responses) {
        const auto id = text_von(r, "id");
        std::optional<std::size_t> position;
        if (id) {
            std::string_view z(*id);
            if (z.starts_with('+')) z.remove_prefix(1);
            if (!z.empty() && z.size() <= 9 &&
                z.find_first_not_of("0123456789") == std::string_view::npos) {
                const auto n = static_cast<std::size_t>(std::stoul(std::string(z)));
                if (n < anzahl) position = n;
            }
        }
        if (!position) return protokoll("Graph-Stapel mit unbekannter Teilantwort");
        if (beantwortet[*position]) return protokoll("Graph-Stapel mit doppelter Teilantwort");
        beantwortet[*position] = true;
        const json* status = glied(r, "status");
        std::optional<std::uint16_t> s;
        if (status != nullptr && status->is_number_unsigned() &&
            status->get<std::uint64_t>() <= 65535)
            s = static_cast<std::uint16_t>(status->get<std::uint64_t>());
        else if (status != nullptr && status->is_number_integer() &&
                 status->get<std::int64_t>() >= 0 && status->get<std::int64_t>() <= 65535)
            s = static_cast<std::uint16_t>(status->get<std::int64_t>());
        if (!s) return protokoll("Graph-Teilantwort ohne HTTP-Status");
        const json* body = glied(r, "body");
        aus.push_back(Teilantwort{*position, *s, body != nullptr ? *body : json()});
    }
    if (aus.size() < anzahl)
        return protokoll("Graph-Stapel hat nicht alle Teilanfragen beantwortet");
    return aus;
}

class EndeSignal final : public core::ChangeSignal {
  public:
    BackendResult<std::optional<core::ChangeHint>> next(std::stop_token) override {
        return std::optional<core::ChangeHint>{};
    }
};

}  // namespace

BackendResult<json> graph_check_status(const GraphResponse& antwort, std::string_view kontext) {
    if (antwort.status >= 200 && antwort.status <= 299) return antwort.body;
    std::string meldung = "HTTP " + std::to_string(antwort.status);
    if (antwort.body.is_object()) {
        const json* e = glied(antwort.body, "error");
        if (e != nullptr)
            if (auto m = text_von(*e, "message")) meldung = std::move(*m);
    }
    const std::string text = std::string(kontext) + ": " + meldung;
    switch (antwort.status) {
        case 401:
            return fehler(BackendError::auth(text));
        case 404:
            return fehler(BackendError::not_found(text));
        case 429:
            return fehler(BackendError::rate_limited(30));
        case 502:
        case 503:
        case 504:
            return fehler(BackendError::unavailable("Microsoft 365", antwort.status));
        default:
            return fehler(BackendError::server(antwort.status, text));
    }
}

std::string graph_short_label(std::string_view text) {
    if (core::utf8::zeichen_zahl(text) <= 80) return std::string(text);
    return std::string(core::utf8::zeichen_anfang(text, 80)) + " \u2026";
}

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

GraphAdapter::GraphAdapter(std::string konto, std::optional<std::string> inhaber,
                           GraphTransportHandle transport, fs::path versandjournal,
                           GraphPausen pausen)
    : konto_(std::move(konto)),
      inhaber_(std::move(inhaber)),
      transport_(std::move(transport)),
      versandjournal_(std::move(versandjournal)),
      pausen_(pausen) {}

std::unique_ptr<GraphAdapter> graph_adapter_neu(std::string konto,
                                                std::optional<std::string> inhaber,
                                                GraphTransportHandle transport,
                                                fs::path versandjournal, GraphPausen pausen) {
    return std::make_unique<GraphAdapter>(std::move(konto), std::move(inhaber),
                                          std::move(transport), std::move(versandjournal), pausen);
}

std::unique_ptr<GraphAdapter> graph_postfach_setzen(std::unique_ptr<GraphAdapter> adapter,
                                                    std::string_view adresse) {
    adapter->inhaber_ = std::string(adresse);
    return adapter;
}

core::Faehigkeiten GraphAdapter::capabilities() const {
    const bool eigen = !inhaber_.has_value();
    return core::Faehigkeiten{true, true,  true, true, eigen, true,
                              true, eigen, true, true, eigen, true};
}

std::string GraphAdapter::graph_mailbox_root() const {
    return inhaber_ ? "/users/" + graph_escape_segment(*inhaber_) : std::string("/me");
}

template <class Anfrage>
BackendResult<GraphResponse> GraphAdapter::mit_wiederholung(Anfrage anfrage) const {
    for (int versuch = 0;; ++versuch) {
        auto antwort = anfrage();
        if (!antwort) return fehler(antwort.error().backend_error());
        if (!gateway(antwort->status) || versuch == 2) return std::move(*antwort);
        std::this_thread::sleep_for(versuch == 0 ? pausen_.erste : pausen_.zweite);
    }
}

BackendResult<json> GraphAdapter::graph_get_json(std::string_view pfad) const {
    auto antwort = mit_wiederholung(
        [&] { return transport_->send_json(GraphMethod::get, pfad, std::nullopt); });
    if (!antwort) return fehler(std::move(antwort.error()));
    return graph_check_status(*antwort, pfad);
}

BackendResult<json> GraphAdapter::graph_write(
    GraphMethod methode, std::string_view pfad,
    const std::optional<nlohmann::ordered_json>& body) const {
    auto antwort = transport_->send_json(methode, pfad, body);
    if (!antwort) return fehler(antwort.error().backend_error());
    return graph_check_status(*antwort, pfad);
}

BackendResult<std::vector<json>> GraphAdapter::graph_get_all_pages(std::string_view pfad,
                                                                   const Kopfpaare& kopf) const {
    std::string adresse(pfad);
    std::vector<json> aus;
    for (std::size_t seite = 1;; ++seite) {
        const bool absolut = adresse.size() > 3 && adresse.starts_with("http");
        auto antwort = mit_wiederholung([&] {
            return absolut ? transport_->get_url_with_headers(adresse, kopf)
                           : transport_->send_json_with_headers(GraphMethod::get, adresse,
                                                                std::nullopt, kopf);
        });
        if (!antwort) return fehler(std::move(antwort.error()));
        const std::string label = graph_short_label(adresse);
        auto body = graph_check_status(*antwort, label);
        if (!body) return fehler(std::move(body.error()));
        const json* werte = glied(*body, "value");
        if (werte == nullptr || !werte->is_array())
            return protokoll(label + ": Antwort ohne value");
        for (const auto& w : *werte) aus.push_back(w);
        auto naechste = text_von(*body, "@odata.nextLink");
        if (!naechste) return aus;
        if (seite >= kMaxSeiten) {
            return protokoll(graph_short_label(*naechste) + ": mehr als " +
                             std::to_string(kMaxSeiten) +
                             " Seiten \u2014 der Anbieter verweist im Kreis");
        }
        adresse = std::move(*naechste);
    }
}

BackendResult<json> GraphAdapter::graph_get_message_with_event(std::string_view id) const {
    const std::string pfad = graph_mailbox_root() + "/messages/" + graph_escape_segment(id) +
                             "?$expand=microsoft.graph.eventMessage/event";
    const Kopfpaare kopf{{"Prefer", "outlook.timezone=\"UTC\""}};
    auto antwort = mit_wiederholung([&] {
        return transport_->send_json_with_headers(GraphMethod::get, pfad, std::nullopt, kopf);
    });
    if (!antwort) return fehler(std::move(antwort.error()));
    return graph_check_status(*antwort, pfad);
}

BackendResult<std::vector<core::Attachment>> GraphAdapter::graph_list_attachments(
    std::string_view message_id) const {
    auto eintraege =
        graph_get_all_pages(graph_mailbox_root() + "/messages/" + graph_escape_segment(message_id) +
                                "/attachments?$select=id,name,contentType,size,isInline&$top=100",
                            {});
    if (!eintraege) return fehler(std::move(eintraege.error()));
    std::vector<core::Attachment> aus;
    for (const auto& e : *eintraege)
        if (auto a = graph_attachment_model(e)) aus.push_back(std::move(*a));
    return aus;
}

// ---------------------------------------------------------------------------------------------
// Folders

BackendResult<std::vector<std::pair<std::string, core::FolderRole>>> GraphAdapter::rollen_holen()
    const {
    static constexpr std::array<std::pair<std::string_view, core::FolderRole>, 6> namen{
        {{"inbox", core::FolderRole::inbox},
         {"drafts", core::FolderRole::drafts},
         {"sentitems", core::FolderRole::sent},
         {"deleteditems", core::FolderRole::trash},
         {"junkemail", core::FolderRole::junk},
         {"archive", core::FolderRole::archive}}};
    json requests = json::array();
    for (std::size_t i = 0; i < namen.size(); ++i) {
        requests.push_back(json{{"id", std::to_string(i)},
                                {"method", "GET"},
                                {"url", graph_mailbox_root() + "/mailFolders/" +
                                            std::string(namen[i].first) + "?$select=id"}});
    }
    auto antwort =
        transport_->send_json(GraphMethod::post, "/$batch", json{{"requests", requests}});
    if (!antwort) return fehler(antwort.error().backend_error());
    auto body = graph_check_status(*antwort, "/$batch");
    if (!body) return fehler(std::move(body.error()));
    auto teile = stapel_lesen(*body, namen.size());
    if (!teile) return fehler(std::move(teile.error()));
    std::vector<std::pair<std::string, core::FolderRole>> aus;
    for (const auto& t : *teile) {
        if (t.status == 404) continue;
        const std::string kontext =
            graph_mailbox_root() + "/mailFolders/" + std::string(namen[t.position].first);
        auto inhalt = graph_check_status(GraphResponse{t.status, t.body, {}}, kontext);
        if (!inhalt) return fehler(std::move(inhalt.error()));
        auto id = text_von(*inhalt, "id");
        if (!id) return protokoll(kontext + ": Antwort ohne id");
        aus.emplace_back(std::move(*id), namen[t.position].second);
    }
    return aus;
}

BackendResult<std::vector<core::Folder>> GraphAdapter::list_folders() {
    std::vector<std::optional<std::string>> schlange{std::nullopt};
    std::set<std::string> gesehen;
    std::vector<core::Folder> aus;
    for (std::size_t i = 0; i < schlange.size(); ++i) {
        const auto eltern = schlange[i];
        const std::string pfad = eltern
                                     ? graph_mailbox_root() + "/mailFolders/" +
                                           graph_escape_segment(*eltern) + "/childFolders?$top=100"
                                     : graph_mailbox_root() + "/mailFolders?$top=100";
        auto eintraege = graph_get_all_pages(pfad, {});
        if (!eintraege) return fehler(std::move(eintraege.error()));
        for (const auto& e : *eintraege) {
            auto f = graph_folder_model(e, konto_);
            if (!f || !gesehen.insert(f->id).second) continue;
            if (eltern) f->parent = eltern;
            schlange.emplace_back(f->id);
            aus.push_back(std::move(*f));
        }
        if (gesehen.size() > kMaxOrdner)
            return protokoll(
                "Das Postfach hat mehr als 2.000 Ordner oder zyklische Ordnerverweise.");
    }
    // The well-known folders by their ids: names alone miss other languages.
    auto rollen = rollen_holen();
    if (!rollen) return fehler(std::move(rollen.error()));
    for (auto& f : aus)
        for (const auto& [id, rolle] : *rollen)
            if (id == f.id) f.role = rolle;
    return aus;
}

BackendResult<std::unique_ptr<core::ChangeSignal>> GraphAdapter::watch_changes(std::string_view) {
    return std::unique_ptr<core::ChangeSignal>(std::make_unique<EndeSignal>());
}

// ---------------------------------------------------------------------------------------------
// Sync and fetch

BackendResult<core::SyncBatch> GraphAdapter::sync_folder(std::string_view folder_id,
                                                         core::SyncAnfrage anfrage) {
    const std::string erste_anfrage =
        graph_mailbox_root() + "/mailFolders/" + graph_escape_segment(folder_id) +
        "/messages/delta?$select=" +
        (anfrage.seit_ms ? std::string("id,receivedDateTime") : std::string(graph_mail_select));
    bool voll = !anfrage.stand.has_value();
    BackendResult<json> seite;
    if (voll) {
        seite = graph_get_json(erste_anfrage);
    } else if (anfrage.stand->starts_with("http")) {
        const std::string& link = *anfrage.stand;
        auto antwort = mit_wiederholung([&] { return transport_->get_url(link); });
        if (!antwort) return fehler(std::move(antwort.error()));
        if (antwort->status == 410) {
            // The service forgot the link: begin the listing anew.
            voll = true;
            seite = graph_get_json(erste_anfrage);
        } else {
            seite = graph_check_status(*antwort, graph_short_label(link));
        }
    } else {
        seite = graph_get_json(*anfrage.stand);
    }
    if (!seite) return fehler(std::move(seite.error()));

    core::SyncBatch aus;
    aus.reset_baseline = voll;
    if (const json* werte = glied(*seite, "value"); werte != nullptr && werte->is_array()) {
        for (const auto& e : *werte) {
            auto id = text_von(e, "id");
            if (!id) continue;
            if (glied(e, "@removed") != nullptr) {
                aus.changes.emplace_back(core::change::Delete{*id});
                continue;
            }
            if (anfrage.seit_ms) {
                const auto zeit = text_von(e, "receivedDateTime");
                const auto ms = zeit ? core::iso_zeit_zu_ms(*zeit) : std::nullopt;
                if (ms && *ms < *anfrage.seit_ms) continue;
                aus.changes.emplace_back(core::change::Upsert{*id, std::nullopt});
                continue;
            }
            if (!graph_message_complete(e)) {
                aus.changes.emplace_back(core::change::Upsert{*id, std::nullopt});
                continue;
            }
            json quelle = e;
            if (graph_ist_terminnachricht(e)) {
                auto neu = graph_get_message_with_event(*id);
                if (!neu) return fehler(std::move(neu.error()));
                quelle = std::move(*neu);
            }
            auto m = graph_message_model(quelle, konto_);
            if (!m) {
                aus.changes.emplace_back(core::change::Upsert{*id, std::nullopt});
                continue;
            }
            if (m->folder.empty()) m->folder = std::string(folder_id);
            if (m->has_attachments) {
                auto anhaenge = graph_list_attachments(m->id);
                if (!anhaenge) return fehler(std::move(anhaenge.error()));
                m->attachments = std::move(*anhaenge);
            }
            aus.changes.emplace_back(core::change::Upsert{*id, core::Item{std::move(*m)}});
        }
    }
    if (auto n = text_von(*seite, "@odata.nextLink")) {
        aus.new_state = std::move(*n);
        aus.has_more = true;
    } else if (auto d = text_von(*seite, "@odata.deltaLink")) {
        aus.new_state = std::move(*d);
    } else {
        return protokoll("Delta-Antwort ohne nextLink und ohne deltaLink");
    }
    return aus;
}

BackendResult<std::vector<core::Item>> GraphAdapter::fetch_message(
    const std::vector<std::string>& ids) {
    std::vector<core::Item> aus;
    const std::string wurzel = graph_mailbox_root();
    const auto einzelpfad = [&](std::string_view id) {
        return wurzel + "/messages/" + graph_escape_segment(id) +
               "?$select=" + std::string(graph_mail_select);
    };
    for (std::size_t anfang = 0; anfang < ids.size(); anfang += kStapelgroesse) {
        const std::size_t anzahl = std::min(kStapelgroesse, ids.size() - anfang);
        json requests = json::array();
        for (std::size_t i = 0; i < anzahl; ++i) {
            requests.push_back(json{{"id", std::to_string(i)},
                                    {"method", "GET"},
                                    {"url", einzelpfad(ids[anfang + i])}});
        }
        auto antwort = transport_->send_json(GraphMethod::post, "/$batch",
                                             json{{"requests", std::move(requests)}});
        if (!antwort) return fehler(antwort.error().backend_error());
        auto body = graph_check_status(*antwort, "/$batch");
        if (!body) return fehler(std::move(body.error()));
        auto teile = stapel_lesen(*body, anzahl);
        if (!teile) return fehler(std::move(teile.error()));
        for (auto& t : *teile) {
            if (t.status == 404) continue;
            auto inhalt = graph_check_status(GraphResponse{t.status, std::move(t.body), {}},
                                             "Nachricht nachladen");
            if (!inhalt) return fehler(std::move(inhalt.error()));
            const std::string& gesucht = ids[anfang + t.position];
            json m = std::move(*inhalt);
            if (text_von(m, "id") != gesucht || !graph_message_complete(m)) {
                auto einzeln =
                    transport_->send_json(GraphMethod::get, einzelpfad(gesucht), std::nullopt);
                if (!einzeln) return fehler(einzeln.error().backend_error());
                if (einzeln->status == 404) continue;
                auto neu = graph_check_status(*einzeln, "Nachricht einzeln nachladen");
                if (!neu) return fehler(std::move(neu.error()));
                m = std::move(*neu);
            }
            if (text_von(m, "id") != gesucht)
                return protokoll(
                    "Graph-Einzelantwort mit fehlender oder fremder Nachrichtenkennung");
            if (!graph_message_complete(m)) {
                return protokoll("Graph-Nachricht unvollst\u00E4ndig; fehlende Felder: " +
                                 graph_missing_fields(m) +
                                 ". Eingangszeit oder Lesestatus gegebenenfalls ung\u00FCltig.");
            }
            if (graph_ist_terminnachricht(m)) {
                auto neu = graph_get_message_with_event(gesucht);
                if (!neu) return fehler(std::move(neu.error()));
                m = std::move(*neu);
            }
            auto nachricht = graph_message_model(m, konto_);
            if (!nachricht) return protokoll("Unvollst\u00E4ndige Graph-Nachricht");
            if (nachricht->has_attachments) {
                auto anhaenge = graph_list_attachments(nachricht->id);
                if (!anhaenge) return fehler(std::move(anhaenge.error()));
                nachricht->attachments = std::move(*anhaenge);
            }
            aus.emplace_back(std::move(*nachricht));
        }
    }
    return aus;
}

BackendResult<core::AttachmentContent> GraphAdapter::fetch_attachment(
    std::string_view message_id, std::string_view attachment_id) {
    const std::string pfad = graph_mailbox_root() + "/messages/" +
                             graph_escape_segment(message_id) + "/attachments/" +
                             graph_escape_segment(attachment_id);
    auto a = graph_get_json(pfad);
    if (!a) return fehler(std::move(a.error()));
    if (graph_is_mail_attachment(*a)) {
        const std::string wert = pfad + "/$value";
        auto roh = transport_->get_bytes(wert);
        if (!roh) return fehler(roh.error().backend_error());
        if (roh->status < 200 || roh->status > 299) {
            auto body = core::json::parse(roh->body);
            auto geprueft = graph_check_status(
                GraphResponse{roh->status, body ? std::move(*body) : json(), {}}, wert);
            return fehler(std::move(geprueft.error()));
        }
        return core::AttachmentContent{
            std::vector<std::uint8_t>(roh->body.begin(), roh->body.end()), "message/rfc822"};
    }
    if (text_von(*a, "@odata.type") != "#microsoft.graph.fileAttachment")
        return fehler(BackendError::unsupported("Dieser Anhang ist keine herunterladbare Datei."));
    const auto inhalt = text_von(*a, "contentBytes");
    if (!inhalt) return protokoll("Graph hat den Dateiinhalt des Anhangs nicht geliefert.");
    auto bytes = core::base64_streng_dekodieren(*inhalt);
    if (!bytes) return protokoll("Graph hat einen besch\u00E4digten Dateiinhalt geliefert.");
    auto typ = text_von(*a, "contentType");
    return core::AttachmentContent{
        std::vector<std::uint8_t>(bytes->begin(), bytes->end()),
        typ && !typ->empty() ? std::move(*typ) : std::string("application/octet-stream")};
}

// ---------------------------------------------------------------------------------------------
// Mutations

BackendResult<json> GraphAdapter::graph_mime_post(std::string_view pfad,
                                                  const std::vector<std::uint8_t>& mime) const {
    auto body = core::base64_kodieren(
        std::string_view(reinterpret_cast<const char*>(mime.data()), mime.size()));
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
    const json* werte = glied(*body, "value");
    if (werte == nullptr || !werte->is_array())
        return protokoll(graph_short_label(pfad) + ": Antwort ohne value");
    if (werte->empty()) return std::optional<std::string>{};
    return std::optional<std::string>(text_von(werte->front(), "id").value_or(""));
}

BackendResult<core::MutationOutcome> GraphAdapter::journal_versand(
    std::string_view token, const std::vector<std::uint8_t>& mime, bool entwurf) {
    const fs::path datei = graph_journaldatei(versandjournal_, konto_, token);
    const auto journalfehler = [](const platform::IoFehler& e) {
        // Nothing was sent: the order may simply run again.
        return core::MutationOutcome{core::outcome::Failed{"Versandjournal: " + e.text(), 1, true}};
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
    if (*vorher) return eintrag_klaeren(**vorher);
    if (auto r = platform::journalordner_sichern(versandjournal_); !r)
        return journalfehler(r.error());
    auto angelegt = platform::journaldatei_anlegen(datei, "begonnen");
    if (!angelegt) return journalfehler(angelegt.error());
    if (!*angelegt) return core::outcome::Failed{std::string(journal_refusal_text), 0, false};

    auto antwort =
        graph_mime_post(graph_mailbox_root() + (entwurf ? "/messages" : "/sendMail"), mime);
    if (!antwort) {
        if (antwort.error().nicht_angekommen) {
            if (auto r = platform::dauerhaft_entfernen(datei); !r) {
                auto f = gescheitert(antwort.error());
                f.nicht_angekommen = false;
                return f;
            }
        }
        return gescheitert(antwort.error());
    }
    const std::string neue_id = entwurf ? text_von(*antwort, "id").value_or("") : std::string();
    // The mail is out whatever the journal says now; an entry left at
    // "begonnen" is settled by the copy at the provider.
    (void)platform::journaldatei_ueberschreiben(datei, "fertig:" + neue_id);
    return fertig(neue_id);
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
        if (!antwort) return gescheitert(antwort.error());
        if (!mit_id) return core::outcome::Done{};
        return core::outcome::Done{text_von(*antwort, "id")};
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
            aus.push_back(schreiben(GraphMethod::post, nachricht(v->id) + "/move",
                                    json{{"destinationId", v->to}}, true));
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
    // An unconfirmed entry is settled by the copy in the sent folder.
    return (*inhalt)->starts_with("fertig:") ? core::Versandstand::erledigt
                                             : core::Versandstand::nachzusehen;
}

}  // namespace kelvo::graph

// ---------------------------------------------------------------------------------------------
// Mail folder actions

namespace kelvo::graph {

namespace {

constexpr std::size_t kLeerenDurchgaenge = 500;
constexpr std::size_t kMaxKontaktordner = 200;

using ojson = nlohmann::ordered_json;

std::vector<std::string> graph_ids_collect(const json& antwort) {
    std::vector<std::string> aus;
    const json* werte = json_glied(antwort, "value");
    if (werte == nullptr || !werte->is_array()) return aus;
    for (const auto& w : *werte)
        if (auto id = json_text(w, "id")) aus.push_back(std::move(*id));
    return aus;
}

// The answer's "id" when it is a non-empty string, else the item's own one.
std::optional<std::string> bestaetigte_id(const json& antwort, std::string_view eigene) {
    if (auto id = json_text(antwort, "id"); id && !id->empty()) return id;
    if (!eigene.empty()) return std::string(eigene);
    return std::nullopt;
}

BackendResult<void> ohne_antwort(const BackendResult<json>& r) {
    if (!r) return std::unexpected(r.error());
    return {};
}

}  // namespace

BackendResult<void> GraphAdapter::empty_folder(std::string_view folder_id) {
    const std::string wurzel = graph_mailbox_root();
    const std::string ordner = wurzel + "/mailFolders/" + graph_escape_segment(folder_id);
    const auto loeschen = [&](const std::string& pfad) -> BackendResult<void> {
        auto r = graph_write(GraphMethod::del, pfad, std::nullopt);
        // Gone between the listing and the deletion: as wanted.
        if (!r && r.error().kind != BackendError::Kind::NotFound) return std::unexpected(r.error());
        return {};
    };
    for (std::size_t durchgang = 0; durchgang < kLeerenDurchgaenge; ++durchgang) {
        auto liste = graph_get_json(ordner + "/childFolders?$select=id&$top=50");
        if (!liste) return std::unexpected(std::move(liste.error()));
        const auto ids = graph_ids_collect(*liste);
        if (ids.empty()) break;
        for (const auto& id : ids)
            if (auto r = loeschen(wurzel + "/mailFolders/" + graph_escape_segment(id)); !r)
                return r;
    }
    for (std::size_t durchgang = 0;; ++durchgang) {
        if (durchgang == kLeerenDurchgaenge) {
            return protokoll(
                "Der Ordner liess sich nach vielen Durchg\u00E4ngen nicht leeren \u2014 es kamen "
                "immer "
                "wieder Nachrichten nach.");
        }
        auto liste = graph_get_json(ordner + "/messages?$select=id&$top=50");
        if (!liste) return std::unexpected(std::move(liste.error()));
        const auto ids = graph_ids_collect(*liste);
        if (ids.empty()) return {};
        for (const auto& id : ids)
            if (auto r = loeschen(wurzel + "/messages/" + graph_escape_segment(id)); !r) return r;
    }
}

BackendResult<core::Folder> GraphAdapter::create_folder(std::string_view name,
                                                        std::optional<std::string_view> parent_id) {
    const auto getrimmt = core::utf8::trimmen(name);
    if (getrimmt.empty()) return fehler(BackendError::other("Ein Ordner braucht einen Namen."));
    const std::string pfad = parent_id ? graph_mailbox_root() + "/mailFolders/" +
                                             graph_escape_segment(*parent_id) + "/childFolders"
                                       : graph_mailbox_root() + "/mailFolders";
    auto antwort =
        graph_write(GraphMethod::post, pfad, json{{"displayName", std::string(getrimmt)}});
    if (!antwort) return fehler(std::move(antwort.error()));
    auto ordner = graph_folder_model(*antwort, konto_);
    if (!ordner)
        return protokoll(
            "Ordner anlegen: Graph hat geantwortet, aber ohne Kennung fuer den neuen Ordner.");
    return std::move(*ordner);
}

BackendResult<std::optional<std::string>> GraphAdapter::change_folder(
    std::string_view folder_id, std::string_view action, std::optional<std::string_view> new_name,
    std::optional<std::string_view> new_parent_id) {
    const std::string ordner =
        graph_mailbox_root() + "/mailFolders/" + graph_escape_segment(folder_id);
    BackendResult<json> antwort;
    if (action == "move") {
        antwort = graph_write(
            GraphMethod::post, ordner + "/move",
            json{{"destinationId", std::string(new_parent_id.value_or("msgfolderroot"))}});
    } else if (action == "rename") {
        if (!new_name) return protokoll("Ordnername fehlt.");
        antwort =
            graph_write(GraphMethod::patch, ordner, json{{"displayName", std::string(*new_name)}});
    } else if (action == "delete") {
        if (auto r = graph_write(GraphMethod::del, ordner, std::nullopt); !r)
            return fehler(std::move(r.error()));
        return std::optional<std::string>{};
    } else {
        return fehler(BackendError::unsupported("Unbekannte Ordneraktion."));
    }
    if (!antwort) return fehler(std::move(antwort.error()));
    auto gelesen = graph_folder_model(*antwort, konto_);
    if (!gelesen) return protokoll("Ordneraktion nicht eindeutig best\u00E4tigt.");
    return std::optional<std::string>(std::move(gelesen->id));
}

// ---------------------------------------------------------------------------------------------
// Inbox rules, out-of-office, invitation replies

BackendResult<std::vector<core::Posteingangsregel>> GraphAdapter::list_rules() {
    auto eintraege =
        graph_get_all_pages(graph_mailbox_root() + "/mailFolders/inbox/messageRules?$top=100", {});
    if (!eintraege) return fehler(std::move(eintraege.error()));
    std::vector<core::Posteingangsregel> aus;
    for (const auto& e : *eintraege)
        if (auto r = graph_message_rule_model(e)) aus.push_back(std::move(*r));
    return aus;
}

BackendResult<std::string> GraphAdapter::save_rule(core::Posteingangsregel rule) {
    ojson von = ojson::array();
    for (const auto& a : rule.von) von.push_back(ojson{{"emailAddress", ojson{{"address", a}}}});
    ojson bedingungen = ojson::object();
    bedingungen["fromAddresses"] = std::move(von);
    if (!rule.subjectContains.empty()) bedingungen["subjectContains"] = rule.subjectContains;
    ojson aktionen = ojson::object();
    if (rule.ziel) aktionen["moveToFolder"] = *rule.ziel;
    ojson body = ojson::object();
    body["displayName"] = rule.name;
    body["sequence"] = 1;
    body["isEnabled"] = true;
    body["conditions"] = std::move(bedingungen);
    body["actions"] = std::move(aktionen);
    auto antwort = graph_write(GraphMethod::post,
                               graph_mailbox_root() + "/mailFolders/inbox/messageRules", body);
    if (!antwort) return fehler(std::move(antwort.error()));
    return text_von(*antwort, "id").value_or("");
}

BackendResult<void> GraphAdapter::delete_rule(std::string_view rule_id) {
    return ohne_antwort(graph_write(
        GraphMethod::del,
        graph_mailbox_root() + "/mailFolders/inbox/messageRules/" + graph_escape_segment(rule_id),
        std::nullopt));
}

BackendResult<core::Abwesenheit> GraphAdapter::get_auto_reply() {
    auto antwort =
        graph_get_json(graph_mailbox_root() + "/mailboxSettings/automaticRepliesSetting");
    if (!antwort) return fehler(std::move(antwort.error()));
    core::Abwesenheit a;
    const auto status = text_von(*antwort, "status");
    a.stand = status == "alwaysEnabled" ? core::Abwesenheitsstand::an
              : status == "scheduled"   ? core::Abwesenheitsstand::geplant
                                        : core::Abwesenheitsstand::aus;
    const auto kreis = text_von(*antwort, "externalAudience");
    a.aussenkreis = kreis == "none"  ? core::Aussenkreis::niemand
                    : kreis == "all" ? core::Aussenkreis::alle
                                     : core::Aussenkreis::bekannte;
    for (const auto& [name, ziel] : {std::pair{"scheduledStartDateTime", &a.von_ms},
                                     std::pair{"scheduledEndDateTime", &a.bis_ms}}) {
        const json* zeit = glied(*antwort, name);
        if (zeit == nullptr) continue;
        auto ms = graph_datetime_read(*zeit);
        if (!ms) return protokoll(std::move(ms.error()));
        *ziel = *ms;
    }
    a.innen = text_von(*antwort, "internalReplyMessage").value_or("");
    a.aussen = text_von(*antwort, "externalReplyMessage").value_or("");
    return a;
}

BackendResult<void> GraphAdapter::set_auto_reply(const core::Abwesenheit& a) {
    const bool zeitraum = a.von_ms && a.bis_ms;
    std::string_view status = "disabled";
    if (a.stand == core::Abwesenheitsstand::an) status = "alwaysEnabled";
    if (a.stand == core::Abwesenheitsstand::geplant) {
        if (!zeitraum || *a.bis_ms <= *a.von_ms) {
            return fehler(BackendError::other(
                "Eine geplante Abwesenheit braucht Beginn und Ende in richtiger Reihenfolge."));
        }
        status = "scheduled";
    }
    ojson e = ojson::object();
    e["status"] = status;
    e["externalAudience"] = a.aussenkreis == core::Aussenkreis::niemand ? "none"
                            : a.aussenkreis == core::Aussenkreis::alle  ? "all"
                                                                        : "contactsOnly";
    e["internalReplyMessage"] = a.innen;
    e["externalReplyMessage"] = a.aussen;
    if (zeitraum) {
        e["scheduledStartDateTime"] = graph_datetime_write(*a.von_ms);
        e["scheduledEndDateTime"] = graph_datetime_write(*a.bis_ms);
    }
    ojson body = ojson::object();
    body["automaticRepliesSetting"] = std::move(e);
    return ohne_antwort(
        graph_write(GraphMethod::patch, graph_mailbox_root() + "/mailboxSettings", body));
}

BackendResult<void> GraphAdapter::respond_invitation(std::string_view message_id,
                                                     core::Einladungsantwort antwort,
                                                     std::optional<std::string_view> comment,
                                                     bool send_response) {
    auto mail = graph_get_message_with_event(message_id);
    if (!mail) return fehler(std::move(mail.error()));
    if (text_von(*mail, "meetingMessageType") != "meetingRequest")
        return fehler(
            BackendError::other("Diese Nachricht ist keine beantwortbare Besprechungsanfrage."));
    std::optional<std::string> termin;
    if (const json* e = glied(*mail, "event")) termin = text_von(*e, "id");
    if (!termin) return protokoll("Die Besprechungsanfrage enth\u00E4lt keinen Kalendereintrag.");
    const std::string_view aktion = antwort == core::Einladungsantwort::zusagen ? "accept"
                                    : antwort == core::Einladungsantwort::vorlaeufig
                                        ? "tentativelyAccept"
                                        : "decline";
    ojson body = ojson::object();
    body["comment"] = send_response && comment ? std::string(*comment) : std::string();
    body["sendResponse"] = send_response;
    return ohne_antwort(graph_write(GraphMethod::post,
                                    graph_mailbox_root() + "/events/" +
                                        graph_escape_segment(*termin) + "/" + std::string(aktion),
                                    body));
}

// ---------------------------------------------------------------------------------------------
// The default calendar

BackendResult<std::vector<GraphAdapter::Kalender>> GraphAdapter::graph_calendars_list() const {
    auto eintraege = graph_get_all_pages(graph_mailbox_root() + "/calendars?$top=100", {});
    if (!eintraege) return fehler(std::move(eintraege.error()));
    std::vector<Kalender> aus;
    for (const auto& e : *eintraege) {
        auto id = text_von(e, "id");
        if (!id) continue;
        const json* standard = glied(e, "isDefaultCalendar");
        const json* bearbeitbar = glied(e, "canEdit");
        aus.push_back(Kalender{
            std::move(*id), text_von(e, "name").value_or(""),
            standard != nullptr && standard->is_boolean() && standard->get<bool>(),
            bearbeitbar == nullptr || !bearbeitbar->is_boolean() || bearbeitbar->get<bool>()});
    }
    return aus;
}

BackendResult<std::optional<std::string>> GraphAdapter::gewaehlter_kalender() const {
    auto kalender = graph_calendars_list();
    if (!kalender) return fehler(std::move(kalender.error()));
    for (const auto& k : *kalender)
        if (k.standard) return std::optional<std::string>(k.id);
    if (kalender->empty()) return std::optional<std::string>{};
    return std::optional<std::string>(kalender->front().id);
}

BackendResult<core::KalenderAuszug> GraphAdapter::list_events(std::int64_t start_ms,
                                                              std::int64_t end_ms) {
    auto kalender = gewaehlter_kalender();
    if (!kalender) return fehler(std::move(kalender.error()));
    if (!*kalender) return core::KalenderAuszug{};
    if (start_ms >= end_ms) {
        return fehler(BackendError::other("Kalenderfenster " + core::ms_zu_iso_utc(start_ms) +
                                          " bis " + core::ms_zu_iso_utc(end_ms) +
                                          " ist leer oder verdreht."));
    }
    const std::string pfad = graph_mailbox_root() + "/calendars/" +
                             graph_escape_segment(**kalender) +
                             "/calendarView?startDateTime=" + core::ms_zu_iso_utc(start_ms) +
                             "&endDateTime=" + core::ms_zu_iso_utc(end_ms) +
                             "&$select=" + std::string(graph_event_select) + "&$top=100";
    auto eintraege = graph_get_all_pages(pfad, {{"Prefer", "outlook.timezone=\"UTC\""}});
    if (!eintraege) return fehler(std::move(eintraege.error()));
    core::KalenderAuszug aus;
    for (const auto& e : *eintraege) {
        auto t = graph_event_read(e, konto_, **kalender);
        if (t)
            aus.events.push_back(std::move(*t));
        else
            aus.fehler.push_back(std::move(t.error()));
    }
    return aus;
}

BackendResult<std::optional<core::CalendarEvent>> GraphAdapter::get_event(
    std::string_view event_id) {
    auto antwort =
        graph_get_json(graph_mailbox_root() + "/events/" + graph_escape_segment(event_id) +
                       "?$select=" + std::string(graph_event_select) + ",body,recurrence");
    if (!antwort) {
        if (antwort.error().kind == BackendError::Kind::NotFound)
            return std::optional<core::CalendarEvent>{};
        return fehler(std::move(antwort.error()));
    }
    auto kalender = gewaehlter_kalender();
    if (!kalender) return fehler(std::move(kalender.error()));
    auto t = graph_event_read(*antwort, konto_, kalender->value_or(""));
    if (!t) return std::optional<core::CalendarEvent>{};
    return std::optional<core::CalendarEvent>(std::move(*t));
}

BackendResult<std::string> GraphAdapter::save_event(const core::CalendarEvent& event) {
    ojson body = graph_event_write(event);
    // An update never sends attendees: Graph would invite them anew.
    if (event.id.empty() && !event.attendees.empty())
        body["attendees"] = graph_attendees_write(event.attendees);
    if (event.recurrence && !core::utf8::ist_leer(*event.recurrence)) {
        const auto regel = core::rrule_lesen(*event.recurrence);
        if (!regel) {
            return fehler(BackendError::unsupported(
                "Diese Wiederholung kann Fenra Kelvo nicht schreiben: " + *event.recurrence));
        }
        body["recurrence"] = graph_recurrence_write(*regel, event.starts_at);
    }
    auto antwort =
        event.id.empty()
            ? graph_write(GraphMethod::post, graph_mailbox_root() + "/events", body)
            : graph_write(GraphMethod::patch,
                          graph_mailbox_root() + "/events/" + graph_escape_segment(event.id), body);
    if (!antwort) return fehler(std::move(antwort.error()));
    auto id = bestaetigte_id(*antwort, event.id);
    if (!id) return protokoll("Graph hat den neuen Termin ohne Kennung bestaetigt.");
    return std::move(*id);
}

BackendResult<void> GraphAdapter::delete_event(std::string_view event_id) {
    return ohne_antwort(graph_write(
        GraphMethod::del, graph_mailbox_root() + "/events/" + graph_escape_segment(event_id),
        std::nullopt));
}

// ---------------------------------------------------------------------------------------------
// To Do tasks and lists

BackendResult<std::vector<GraphAdapter::Aufgabenliste>> GraphAdapter::graph_todo_lists_list()
    const {
    auto eintraege = graph_get_all_pages(graph_mailbox_root() + "/todo/lists?$top=100", {});
    if (!eintraege) return fehler(std::move(eintraege.error()));
    std::vector<Aufgabenliste> aus;
    for (const auto& e : *eintraege) {
        auto id = text_von(e, "id");
        if (!id) continue;
        const auto bekannt = text_von(e, "wellknownListName");
        aus.push_back(Aufgabenliste{std::move(*id), text_von(e, "displayName").value_or(""),
                                    bekannt == "defaultList", bekannt == "flaggedEmails"});
    }
    return aus;
}

BackendResult<std::vector<core::Task>> GraphAdapter::graph_tasks_of_list(
    std::string_view liste) const {
    auto eintraege = graph_get_all_pages(
        graph_mailbox_root() + "/todo/lists/" + graph_escape_segment(liste) + "/tasks?$top=100",
        {});
    if (!eintraege) return fehler(std::move(eintraege.error()));
    std::vector<core::Task> aus;
    for (const auto& e : *eintraege) {
        auto t = graph_task_read(e, konto_, liste);
        if (!t) return protokoll("Aufgabenabruf: " + t.error());
        aus.push_back(std::move(*t));
    }
    return aus;
}

BackendResult<std::string> GraphAdapter::graph_task_list_of(const core::Task& task) const {
    if (!task.collection.empty()) return task.collection;
    if (const auto it = task.extensions.find("graph.aufgabenliste");
        it != task.extensions.end() && !it->second.empty())
        return it->second;
    auto listen = graph_todo_lists_list();
    if (!listen) return fehler(std::move(listen.error()));
    for (const auto& l : *listen)
        if (l.standard && !l.markierte_mails) return l.id;
    for (const auto& l : *listen)
        if (!l.markierte_mails) return l.id;
    return protokoll("Dieses Postfach hat keine Aufgabenliste.");
}

BackendResult<std::vector<core::Task>> GraphAdapter::list_tasks() {
    auto listen = graph_todo_lists_list();
    if (!listen) return fehler(std::move(listen.error()));
    std::vector<core::Task> aus;
    for (const auto& l : *listen) {
        if (l.markierte_mails) continue;
        auto aufgaben = graph_tasks_of_list(l.id);
        if (!aufgaben) return fehler(std::move(aufgaben.error()));
        std::move(aufgaben->begin(), aufgaben->end(), std::back_inserter(aus));
    }
    return aus;
}

BackendResult<std::string> GraphAdapter::save_task(const core::Task& task) {
    auto liste = graph_task_list_of(task);
    if (!liste) return fehler(std::move(liste.error()));
    const std::string aufgaben =
        graph_mailbox_root() + "/todo/lists/" + graph_escape_segment(*liste) + "/tasks";
    auto antwort =
        task.id.empty()
            ? graph_write(GraphMethod::post, aufgaben, graph_task_write(task))
            : graph_write(GraphMethod::patch, aufgaben + "/" + graph_escape_segment(task.id),
                          graph_task_write(task));
    if (!antwort) return fehler(std::move(antwort.error()));
    auto id = bestaetigte_id(*antwort, task.id);
    if (!id) return protokoll("Graph hat die neue Aufgabe ohne Kennung bestaetigt.");
    return std::move(*id);
}

BackendResult<void> GraphAdapter::delete_task(const core::Task& task) {
    auto liste = graph_task_list_of(task);
    if (!liste) return fehler(std::move(liste.error()));
    return ohne_antwort(graph_write(GraphMethod::del,
                                    graph_mailbox_root() + "/todo/lists/" +
                                        graph_escape_segment(*liste) + "/tasks/" +
                                        graph_escape_segment(task.id),
                                    std::nullopt));
}

BackendResult<std::string> GraphAdapter::move_task(const core::Task& task,
                                                   std::string_view target_folder_id) {
    if (target_folder_id.empty())
        return fehler(BackendError::other("Ohne Zielordner laesst sich nichts verschieben."));
    core::Task kopie = task;
    kopie.id.clear();
    kopie.collection = std::string(target_folder_id);
    kopie.extensions.erase("graph.aufgabenliste");
    auto neu = save_task(kopie);
    if (!neu) return fehler(std::move(neu.error()));
    if (auto r = delete_task(task); !r) return fehler(std::move(r.error()));
    return std::move(*neu);
}

BackendResult<std::vector<core::PimOrdner>> GraphAdapter::list_task_folders() {
    auto listen = graph_todo_lists_list();
    if (!listen) return fehler(std::move(listen.error()));
    std::vector<core::PimOrdner> aus;
    for (const auto& l : *listen)
        if (!l.markierte_mails) aus.push_back(core::PimOrdner{l.id, konto_, l.name, l.standard});
    return aus;
}

BackendResult<core::PimOrdner> GraphAdapter::create_task_folder(std::string_view name) {
    const std::string getrimmt(core::utf8::trimmen(name));
    if (getrimmt.empty()) return fehler(BackendError::other("Ein Ordner braucht einen Namen."));
    auto antwort = graph_write(GraphMethod::post, graph_mailbox_root() + "/todo/lists",
                               json{{"displayName", getrimmt}});
    if (!antwort) return fehler(std::move(antwort.error()));
    auto id = text_von(*antwort, "id");
    if (!id || id->empty())
        return protokoll("Graph hat die neue Aufgabenliste ohne Kennung bestaetigt.");
    return core::PimOrdner{std::move(*id), konto_,
                           text_von(*antwort, "displayName").value_or(getrimmt), false};
}

BackendResult<void> GraphAdapter::delete_task_folder(std::string_view folder_id) {
    auto aufgaben = graph_tasks_of_list(folder_id);
    if (!aufgaben) return fehler(std::move(aufgaben.error()));
    if (const std::size_t n = aufgaben->size(); n > 0) {
        return fehler(BackendError::other(
            "Der Ordner ist nicht leer \u2014 es " + std::string(n == 1 ? "liegt" : "liegen") +
            " noch " + std::to_string(n) + " " + (n == 1 ? "Aufgabe" : "Aufgaben") +
            " darin. Raeume ihn erst leer."));
    }
    return ohne_antwort(graph_write(
        GraphMethod::del, graph_mailbox_root() + "/todo/lists/" + graph_escape_segment(folder_id),
        std::nullopt));
}

// ---------------------------------------------------------------------------------------------
// Contacts and contact folders

std::string GraphAdapter::kontakte_pfad(std::string_view buch) const {
    if (buch.empty()) return graph_mailbox_root() + "/contacts";
    return graph_mailbox_root() + "/contactFolders/" + graph_escape_segment(buch) + "/contacts";
}

BackendResult<std::vector<core::Contact>> GraphAdapter::graph_contacts_list(
    std::string_view buch) const {
    auto eintraege = graph_get_all_pages(
        kontakte_pfad(buch) +
            "?$select=id,displayName,givenName,surname,companyName,emailAddresses,businessPhones,"
            "homePhones,"
            "mobilePhone,parentFolderId,businessAddress,homeAddress,otherAddress&$top=100",
        {});
    if (!eintraege) return fehler(std::move(eintraege.error()));
    std::vector<core::Contact> aus;
    for (const auto& e : *eintraege) {
        const std::string ort =
            buch.empty() ? text_von(e, "parentFolderId").value_or("") : std::string(buch);
        auto k = graph_contact_model(e, konto_, ort);
        if (!k) return protokoll("Kontakt unlesbar; Adressbuchabruf ist unvollst\u00E4ndig");
        aus.push_back(std::move(*k));
    }
    return aus;
}

BackendResult<std::vector<core::Contact>> GraphAdapter::list_contacts() {
    return graph_contacts_list("");
}

BackendResult<std::vector<core::Contact>> GraphAdapter::list_contacts_in(
    std::string_view address_book_id) {
    return graph_contacts_list(address_book_id);
}

BackendResult<std::string> GraphAdapter::save_contact(const core::Contact& contact) {
    auto antwort = contact.id.empty()
                       ? graph_write(GraphMethod::post, kontakte_pfad(contact.collection),
                                     graph_contact_write(contact))
                       : graph_write(GraphMethod::patch,
                                     kontakte_pfad(contact.collection) + "/" +
                                         graph_escape_segment(contact.id),
                                     graph_contact_write(contact));
    if (!antwort) return fehler(std::move(antwort.error()));
    auto id = bestaetigte_id(*antwort, contact.id);
    if (!id) return protokoll("Graph hat den neuen Kontakt ohne Kennung bestaetigt.");
    return std::move(*id);
}

BackendResult<void> GraphAdapter::delete_contact(std::string_view contact_id,
                                                 std::string_view address_book_id) {
    return ohne_antwort(graph_write(
        GraphMethod::del, kontakte_pfad(address_book_id) + "/" + graph_escape_segment(contact_id),
        std::nullopt));
}

BackendResult<std::string> GraphAdapter::move_contact(std::string_view contact_id,
                                                      std::string_view source_address_book_id,
                                                      std::string_view target_address_book_id) {
    if (source_address_book_id == target_address_book_id) return std::string(contact_id);
    const std::string quelle =
        kontakte_pfad(source_address_book_id) + "/" + graph_escape_segment(contact_id);
    if (auto bild = graph_get_json(quelle + "/photo"); bild) {
        return fehler(BackendError::unsupported("Der Kontakt " + std::string(contact_id) +
                                                " hat ein Bild. Microsoft Graph kann Kontakte "
                                                "nicht verschieben; der Ersatzweg \u2014 im "
                                                "Zielordner anlegen, im Ursprung loeschen \u2014 "
                                                "wuerde das Bild verlieren. Fenra Kelvo "
                                                "verschiebt ihn deshalb nicht."));
    } else if (bild.error().kind != BackendError::Kind::NotFound) {
        return fehler(std::move(bild.error()));
    }
    auto kontakt = graph_get_json(quelle);
    if (!kontakt) return fehler(std::move(kontakt.error()));
    if (!kontakt->is_object())
        return protokoll("Der Kontakt kam nicht als Objekt zurueck; es gibt nichts zu kopieren.");
    json kopie = json::object();
    for (const auto& [name, wert] : kontakt->items())
        if (graph_copyable_key(name)) kopie[name] = wert;
    auto antwort = graph_write(GraphMethod::post, kontakte_pfad(target_address_book_id), kopie);
    if (!antwort) return fehler(std::move(antwort.error()));
    auto neu = text_von(*antwort, "id");
    if (!neu || neu->empty())
        return protokoll(
            "Graph hat die Kopie ohne Kennung bestaetigt; der Kontakt bleibt, wo er war.");
    if (auto r = graph_write(GraphMethod::del, quelle, std::nullopt); !r) {
        return fehler(BackendError::other(
            "Der Kontakt steht jetzt zweimal da: im Zielordner als " + *neu +
            ", und im Ursprung, weil das Loeschen dort scheiterte (" + r.error().text() +
            "). Bitte im Ursprungsordner von Hand loeschen."));
    }
    return std::move(*neu);
}

BackendResult<std::vector<core::PimOrdner>> GraphAdapter::list_contact_folders() {
    const std::string wurzel = graph_mailbox_root();
    std::vector<core::PimOrdner> aus;
    auto probe = graph_get_json(wurzel + "/contacts?$top=1");
    if (!probe) return fehler(std::move(probe.error()));
    if (const json* erster = glied(*probe, "value");
        erster != nullptr && erster->is_array() && !erster->empty())
        if (auto ordner = text_von(erster->front(), "parentFolderId");
            ordner && !core::utf8::ist_leer(*ordner))
            aus.push_back(core::PimOrdner{std::move(*ordner), konto_, "Kontakte", true});
    std::vector<std::string> schlange{wurzel + "/contactFolders?$top=100"};
    for (std::size_t i = 0; i < schlange.size(); ++i) {
        auto eintraege = graph_get_all_pages(schlange[i], {});
        if (!eintraege) return fehler(std::move(eintraege.error()));
        for (const auto& e : *eintraege) {
            auto id = text_von(e, "id");
            if (!id) continue;
            if (aus.size() >= kMaxKontaktordner) {
                return protokoll("Mehr als " + std::to_string(kMaxKontaktordner) +
                                 " Kontaktordner \u2014 der Anbieter verweist im Kreis.");
            }
            schlange.push_back(wurzel + "/contactFolders/" + graph_escape_segment(*id) +
                               "/childFolders?$top=100");
            aus.push_back(core::PimOrdner{std::move(*id), konto_,
                                          text_von(e, "displayName").value_or(""), false});
        }
    }
    return aus;
}

// ---------------------------------------------------------------------------------------------
// Notes

BackendResult<std::vector<core::Note>> GraphAdapter::list_notes() {
    auto eintraege = graph_get_all_pages(
        graph_mailbox_root() +
            "/notes?$select=id,subject,body,createdDateTime,lastModifiedDateTime&$top=100",
        {});
    if (!eintraege) return fehler(std::move(eintraege.error()));
    std::vector<core::Note> aus;
    for (const auto& e : *eintraege)
        if (auto n = graph_note_read(e, konto_)) aus.push_back(std::move(*n));
    return aus;
}

BackendResult<std::string> GraphAdapter::save_note(const core::Note& note) {
    if (!note.ordner.empty())
        return fehler(
            BackendError::unsupported("Microsoft Graph speichert Notizen nur im Standardordner."));
    ojson body = ojson::object();
    body["subject"] = note.titel;
    body["body"] = note.html.empty() ? ojson{{"contentType", "text"}, {"content", note.text}}
                                     : ojson{{"contentType", "html"}, {"content", note.html}};
    auto antwort =
        note.id.empty()
            ? graph_write(GraphMethod::post, graph_mailbox_root() + "/notes", body)
            : graph_write(GraphMethod::patch,
                          graph_mailbox_root() + "/notes/" + graph_escape_segment(note.id), body);
    if (!antwort) return fehler(std::move(antwort.error()));
    auto id = text_von(*antwort, "id");
    if (!id) return protokoll("Graph hat die gespeicherte Notiz ohne Kennung best\u00E4tigt.");
    return std::move(*id);
}

BackendResult<void> GraphAdapter::delete_note(std::string_view note_id) {
    return ohne_antwort(graph_write(
        GraphMethod::del, graph_mailbox_root() + "/notes/" + graph_escape_segment(note_id),
        std::nullopt));
}

}  // namespace kelvo::graph
