#include "mitarbeiter/kel_server/wissen.hpp"

#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>
#include <re2/re2.h>

#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/kel_server/abgleich.hpp"
#include "mitarbeiter/kel_server/live.hpp"
#include "mitarbeiter/kel_server/servergespraeche.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/tabellen/themen.hpp"
#include "mitarbeiter/speicher/gedaechtnis/wissen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/kel_server/kel_wissen.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr std::int64_t kGroessteGanzzahl = 9'007'199'254'740'991;
constexpr std::size_t kPaketHoechstItems = 100;
constexpr std::size_t kPaketHoechstZeichen = 200'000;
constexpr auto kVorschauGueltig = std::chrono::seconds(900);
constexpr std::string_view kKeinWissen =
    "Dieser Kel-Server nimmt noch kein Wissen an. Das kommt mit Version 0.6.";
constexpr std::string_view kNamensraumFehlt =
    "Für den Wissensimport fehlt eine stabile Quellenkennung.";

const RE2& zugangsdaten_muster() {
    static const RE2* muster = [] {
        const std::string text = fmt::format(
            "(?i)"
            "-----BEGIN [A-Z ]*PRIVATE KEY-----"
            "|\\b{}[A-Za-z0-9_-]{{43}}(?:$|[^A-Za-z0-9_-])"
            "|\\b(?:{}|{}|gh[pousr]_|github_pat_|glpat-)[A-Za-z0-9_-]{{16,}}"
            "|\\b(?:sk-proj-|sk-ant-|sk-)[A-Za-z0-9_-]{{20,}}"
            "|\\bBearer\\s+[A-Za-z0-9._~+/-]{{16,}}"
            "|\\b(?-i:eyJ)[A-Za-z0-9_-]*\\.(?-i:eyJ)[A-Za-z0-9_-]*\\.[A-Za-z0-9_-]+"
            "|://[^\\s/@]+:[^\\s/@]+@",
            RE2::QuoteMeta(kKelServerSchluesselPraefix), RE2::QuoteMeta(kMorvSchluesselPraefix),
            RE2::QuoteMeta(kFenraDienstSchluesselPraefix));
        RE2::Options o;
        o.set_log_errors(false);
        return new RE2(text, o);
    }();
    return *muster;
}

std::optional<std::int64_t> ganzzahl(const json& o, const char* k) {
    const auto it = o.find(k);
    if (it == o.end() || !it->is_number_integer()) return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        if (u < 1 || u > static_cast<std::uint64_t>(kGroessteGanzzahl)) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    const auto n = it->get<std::int64_t>();
    if (n < 1 || n > kGroessteGanzzahl) return std::nullopt;
    return n;
}

using core::json::textfeld;

bool wahr_feld(const json& o, const char* k) {
    const auto it = o.find(k);
    return it != o.end() && it->is_boolean() && it->get<bool>();
}

bool ist_wahrheit(const json& o, const char* k) {
    const auto it = o.find(k);
    return it != o.end() && it->is_boolean();
}

// A text of the given kind: present, not blank, within the limit; with its UTF-16 length.
const std::string* inhalt(const json& o, const char* k, std::size_t hoechst,
                          std::size_t* laenge = nullptr) {
    const auto* t = textfeld(o, k);
    if (!t || core::utf8::ist_leer(*t)) return nullptr;
    const auto n = kel_utf16_laenge(*t);
    if (n > hoechst) return nullptr;
    if (laenge) *laenge = n;
    return t;
}

std::optional<std::string_view> art_zu_kind(std::string_view art) {
    if (art == "fakt" || art == "praeferenz" || art == "beteiligter" || art == "entscheidung")
        return "fact";
    if (art == "ziel" || art == "aufgabe" || art == "offene_frage") return "note";
    return std::nullopt;
}

struct Kandidat {
    auth::KnowledgeItem item;
    std::size_t groesse = 0;
};

// The item of one entry, or the reason it stays here.
std::variant<Kandidat, std::string_view> einordnen(const json& e, std::int64_t jetzt) {
    if (!e.is_object()) return "invalid";
    const auto erinnerung = ganzzahl(e, "erinnerung");
    const auto version = ganzzahl(e, "version");
    const auto aktuell = ganzzahl(e, "aktuell");
    const auto beleg = ganzzahl(e, "beleg");
    const auto* thema = inhalt(e, "thema", 256);
    const auto* schluessel = inhalt(e, "schluessel", 256);
    std::size_t textlaenge = 0;
    const auto* text = inhalt(e, "text", 8000, &textlaenge);
    const auto p = e.find("pflege");
    const auto o = e.find("einordnung");
    if (!erinnerung || !version || !aktuell || !beleg || !thema || !schluessel || !text ||
        !ist_wahrheit(e, "widerspruch") || p == e.end() || !p->is_object() || o == e.end() ||
        !o->is_object())
        return "invalid";
    const auto* art = textfeld(*o, "art");
    const auto kind = art ? art_zu_kind(*art) : std::nullopt;
    const auto* ozustand = textfeld(*o, "zustand");
    if (!kind || !ozustand || (*ozustand != "aktiv" && *ozustand != "erledigt")) return "invalid";
    const auto gb = p->find("gueltigBis");
    if (gb == p->end() || !ist_wahrheit(*p, "erneutPruefen")) return "invalid";
    std::optional<std::int64_t> gueltig_bis;
    if (!gb->is_null()) {
        if (!gb->is_number_integer()) return "invalid";
        if (gb->is_number_unsigned()) {
            if (gb->get<std::uint64_t>() > static_cast<std::uint64_t>(kGroessteGanzzahl))
                return "invalid";
            gueltig_bis = static_cast<std::int64_t>(gb->get<std::uint64_t>());
        } else {
            gueltig_bis = gb->get<std::int64_t>();
            if (*gueltig_bis < 0 || *gueltig_bis > kGroessteGanzzahl) return "invalid";
        }
    }
    if (*version != *aktuell) return "not_current";
    if (wahr_feld(e, "widerspruch")) return "conflicted";
    if (wahr_feld(e, "gesperrt") || wahr_feld(e, "entfernt") || *ozustand != "aktiv")
        return "inactive";
    const auto* pzustand = textfeld(*p, "zustand");
    if ((pzustand && *pzustand == "abgelaufen") || (gueltig_bis && *gueltig_bis <= jetzt))
        return "expired";
    if (wahr_feld(*p, "erneutPruefen") || !pzustand ||
        (*pzustand != "aus_chat" && *pzustand != "feld_bestaetigt"))
        return "needs_review";
    std::string titel = std::string(core::utf8::trimmen(*thema)) + ": " +
                        std::string(core::utf8::trimmen(*schluessel));
    const auto titellaenge = kel_utf16_laenge(titel);
    if (titellaenge > 256 || steuerzeichen_enthalten(titel) || steuerzeichen_enthalten(*text))
        return "invalid";
    if (zugangsdaten_muster_trifft(titel) || zugangsdaten_muster_trifft(*text)) return "credential";
    Kandidat k;
    k.item.external_id = "erinnerung:" + std::to_string(*erinnerung);
    k.item.revision = static_cast<std::uint64_t>(*version);
    k.item.kind = std::string(*kind);
    k.item.title = std::move(titel);
    k.item.content = *text;
    k.item.source_ref =
        "kelvo:erinnerung/" + std::to_string(*erinnerung) + "/beleg/" + std::to_string(*beleg);
    // The id, kind and reference are ASCII: their bytes are their units.
    k.groesse = k.item.external_id.size() + titellaenge + textlaenge + k.item.kind.size() +
                k.item.source_ref->size();
    return k;
}

// ---- The pending preview

struct KelWissenVorschau {
    std::string token, server, owner;
    std::vector<std::pair<std::string, std::uint64_t>> pakete;
    KelUhrzeit erstellt{};
};

std::mutex g_vorschau_mutex;
std::optional<KelWissenVorschau> g_vorschau;

struct Wissenszugang {
    Connection link;
    auth::KelServerZugang zugang;
};

Ergebnis<Wissenszugang> kel_wissen_verbindung_pruefen(
    const std::filesystem::path& datenordner,
    const std::shared_ptr<auth::Anmeldespeicher>& speicher) {
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    auto link = kel_server_verbindung_lesen(*db);
    if (!link) return std::unexpected(link.error());
    if (!*link || !(*link)->connected) return kontext::ohne_art(std::string(kNichtVerbunden));
    if (!version_text_lesen((*link)->version)) return kontext::ohne_art(std::string(kKeinWissen));
    if (!speicher) return kontext::ohne_art(std::string(auth::kAnmeldespeicherNichtVerfuegbar));
    auto zugang = kel_server_zugang_laden(**link, speicher);
    if (!zugang) return std::unexpected(zugang.error());
    if (!*zugang) return kontext::ohne_art(kel_server_zugang_fehlt_text(**link));
    return Wissenszugang{std::move(**link), std::move(**zugang)};
}

ordered_json ziel_json(const Connection& c) {
    return ordered_json{{"name", c.name}, {"role", c.role}, {"server", c.server}};
}

}  // namespace

bool steuerzeichen_enthalten(std::string_view text) {
    std::size_t i = 0;
    // Eight bytes at a time while none is below 0x20.
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, text.data() + i, 8);
        if (((w - 0x2020202020202020ULL) & ~w & 0x8080808080808080ULL) != 0) break;
    }
    for (const char ch : text.substr(i)) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return true;
    }
    return false;
}

bool zugangsdaten_muster_trifft(std::string_view text) {
    return RE2::PartialMatch(text, zugangsdaten_muster());
}

auth::KnowledgeBatch kel_wissenspaket_neu(std::string_view namensraum,
                                          std::vector<auth::KnowledgeItem> items) {
    return {"kelvo", std::string(namensraum), std::move(items)};
}

Ergebnis<KelWissenAuszug> kel_wissenspakete_bilden(const json& eintraege,
                                                   std::string_view namensraum,
                                                   std::int64_t jetzt) {
    if (core::utf8::ist_leer(namensraum) ||
        core::utf8::trimmen(namensraum).size() != namensraum.size() ||
        kel_utf16_laenge(namensraum) > 128)
        return kontext::ohne_art(std::string(kNamensraumFehlt));
    KelWissenAuszug aus;
    std::vector<Kandidat> kandidaten;
    std::unordered_map<std::string, std::uint32_t> vorkommen;
    if (eintraege.is_array()) {
        kandidaten.reserve(eintraege.size());
        vorkommen.reserve(eintraege.size());
    }
    if (eintraege.is_array()) {
        for (const auto& e : eintraege) {
            ++aus.input;
            auto r = einordnen(e, jetzt);
            if (auto* grund = std::get_if<std::string_view>(&r)) {
                ++aus.uebersprungen[std::string(*grund)];
                continue;
            }
            auto& k = std::get<Kandidat>(r);
            ++vorkommen[k.item.external_id];
            kandidaten.push_back(std::move(k));
        }
    }
    const std::size_t huelle = kel_utf16_laenge(namensraum) + 5;
    std::vector<auth::KnowledgeItem> items;
    items.reserve(kPaketHoechstItems);
    std::size_t groesse = huelle;
    for (auto& k : kandidaten) {
        if (vorkommen[k.item.external_id] > 1) {
            ++aus.uebersprungen["duplicate"];
            continue;
        }
        if (items.size() >= kPaketHoechstItems || groesse + k.groesse > kPaketHoechstZeichen) {
            if (!items.empty())
                aus.pakete.push_back(kel_wissenspaket_neu(namensraum, std::move(items)));
            items.clear();
            items.reserve(kPaketHoechstItems);
            groesse = huelle;
        }
        items.push_back(std::move(k.item));
        groesse += k.groesse;
        ++aus.accepted;
    }
    if (!items.empty()) aus.pakete.push_back(kel_wissenspaket_neu(namensraum, std::move(items)));
    return aus;
}

Ergebnis<std::vector<std::pair<std::int64_t, std::string>>> gedaechtnis_kreise_lesen(
    MitarbeiterDb& db) {
    auto kreise = kontext::eigene_kreise_laden(db.verbindung);
    if (!kreise) return std::unexpected(kreise.error());
    std::vector<std::pair<std::int64_t, std::string>> aus;
    aus.reserve(kreise->size());
    for (auto& k : *kreise) aus.emplace_back(k.id, std::move(k.titel));
    return aus;
}

Ergebnis<std::pair<std::uint64_t, json>> kreis_themen_gespraeche(MitarbeiterDb& db,
                                                                 std::int64_t kreis) {
    auto gespraeche = kreis_erste_gespraeche(db.verbindung, kreis);
    if (!gespraeche) return std::unexpected(gespraeche.error());
    json alle = json::array();
    for (const auto g : *gespraeche) {
        if (auto r = gespraech_vorhanden_pruefen(db, g); !r) return std::unexpected(r.error());
        auto liste = kontext::erinnerungen_des_themas(db.verbindung, g);
        if (!liste) return std::unexpected(liste.error());
        for (auto& e : *liste) alle.push_back(std::move(e));
    }
    return std::pair{static_cast<std::uint64_t>(gespraeche->size()), std::move(alle)};
}

Ergebnis<std::string> kel_wissen_namensraum(MitarbeiterDb& db, std::int64_t kreis) {
    auto wert = gedaechtnis_eigentuemer_lesen(db.verbindung);
    if (!wert) return std::unexpected(wert.error());
    if (!*wert)
        return kontext::ohne_art(
            store::StoreError::db("Der Eigentümer des Gedächtnisses fehlt.").text());
    return "kelvo:" + **wert + ":kreis:" + std::to_string(kreis);
}

// ---- Preview

Ergebnis<ordered_json> kel_wissen_vorbereiten(
    const std::filesystem::path& datenordner,
    const std::shared_ptr<auth::Anmeldespeicher>& speicher,
    const std::vector<std::uint64_t>& kreise) {
    auto w = kel_wissen_verbindung_pruefen(datenordner, speicher);
    if (!w) return std::unexpected(w.error());
    if (kreise.empty())
        return kontext::ohne_art(std::string("Bitte mindestens einen Bereich auswählen."));
    std::vector<KelWissenAuszug> auszuege;
    {
        auto db = mitarbeiter_db_oeffnen(datenordner);
        if (!db) return std::unexpected(db.error());
        auto eigene = gedaechtnis_kreise_lesen(*db);
        if (!eigene) return std::unexpected(eigene.error());
        const std::int64_t jetzt = kel_jetzt_ms();
        for (const auto kreis : kreise) {
            const auto eigen = std::ranges::find_if(*eigene, [&](const auto& k) {
                return k.first >= 0 && static_cast<std::uint64_t>(k.first) == kreis;
            });
            if (eigen == eigene->end())
                return kontext::ohne_art(
                    std::string("Dieser Bereich gehört nicht zu diesem Profil."));
            auto eintraege = kreis_themen_gespraeche(*db, eigen->first);
            if (!eintraege) return std::unexpected(eintraege.error());
            auto ns = kel_wissen_namensraum(*db, eigen->first);
            if (!ns) return std::unexpected(ns.error());
            auto auszug = kel_wissenspakete_bilden(eintraege->second, *ns, jetzt);
            if (!auszug) return std::unexpected(auszug.error());
            auszuege.push_back(std::move(*auszug));
        }
    }
    const auto& [link, zugang] = *w;
    auto ich = auth::kel_server_identitaet_abrufen(zugang);
    if (!ich) return kontext::ohne_art(auth::kel_server_fehler_text(ich.error()));
    if (ich->id != link.userId)
        return kontext::ohne_art(std::string(
            "Der Zugang gehört am Kel-Server inzwischen zu einem anderen Benutzer. Bitte in den "
            "Einstellungen neu verbinden."));

    std::uint64_t input = 0, accepted = 0;
    std::map<std::string, std::uint64_t> gruende;
    std::vector<std::pair<std::string, std::uint64_t>> pakete;
    for (const auto& a : auszuege) {
        input += a.input;
        accepted += a.accepted;
        for (const auto& [g, n] : a.uebersprungen) gruende[g] += n;
        for (const auto& p : a.pakete) pakete.emplace_back(core::json::to_json(p), p.items.size());
    }
    std::uint64_t inserted = 0, updated = 0, unchanged = 0, stale = 0, blocked = 0;
    for (std::size_t i = 0; i < pakete.size(); ++i) {
        if (i > 0) kel_wissen_takt_abwarten(2 * pakete.size());
        auto q = auth::kel_server_wissen_importieren(zugang, std::nullopt, pakete[i].first,
                                                     link.userId, true);
        if (!q) return kontext::ohne_art(auth::kel_server_fehler_text(q.error()));
        inserted += q->inserted;
        updated += q->updated;
        unchanged += q->unchanged;
        stale += q->stale;
        blocked += q->blocked_deleted;
    }
    auto token = kel_auftragskennung_erzeugen();
    if (!token) return std::unexpected(token.error());
    const auto zahl = pakete.size();
    {
        const std::lock_guard lock(g_vorschau_mutex);
        g_vorschau =
            KelWissenVorschau{*token, link.server, link.userId, std::move(pakete), kel_uhr_jetzt()};
    }
    ordered_json nach_grund = ordered_json::object();
    for (const auto& [g, n] : gruende) nach_grund[g] = n;
    return ordered_json{{"token", *token},
                        {"target", ziel_json(link)},
                        {"input", input},
                        {"accepted", accepted},
                        {"skipped", input - accepted},
                        {"skippedByReason", std::move(nach_grund)},
                        {"batches", zahl},
                        {"inserted", inserted},
                        {"updated", updated},
                        {"unchanged", unchanged},
                        {"stale", stale},
                        {"blockedDeleted", blocked}};
}

// ---- Import

Ergebnis<ordered_json> kel_wissen_importieren(
    const std::filesystem::path& datenordner,
    const std::shared_ptr<auth::Anmeldespeicher>& speicher, std::string_view token) {
    auto w = kel_wissen_verbindung_pruefen(datenordner, speicher);
    if (!w) return std::unexpected(w.error());
    const auto& [link, zugang] = *w;
    std::optional<KelWissenVorschau> vorschau;
    {
        const std::lock_guard lock(g_vorschau_mutex);
        vorschau.swap(g_vorschau);
    }
    if (!vorschau || vorschau->token != token ||
        kel_uhr_jetzt() - vorschau->erstellt >= kVorschauGueltig ||
        vorschau->server != link.server || vorschau->owner != link.userId)
        return kontext::ohne_art(std::string(kVorschauUngueltig));
    {
        auto db = mitarbeiter_db_oeffnen(datenordner);
        if (!db) return std::unexpected(db.error());
        auto t = store::Transaktion::beginnen(db->verbindung);
        if (!t) return kontext::aus_speicher(t.error());
        for (const auto& [payload, items] : vorschau->pakete) {
            auto schluessel = kel_auftragskennung_erzeugen();
            if (!schluessel) return std::unexpected(schluessel.error());
            if (auto r = kel_import_eintragen(*db, {.server = link.server,
                                                    .owner = link.userId,
                                                    .import = vorschau->token,
                                                    .schluessel = *schluessel,
                                                    .payload = payload,
                                                    .items = static_cast<std::int64_t>(items),
                                                    .zeit = kel_jetzt_ms()});
                !r)
                return std::unexpected(r.error());
        }
        if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    }
    {
        auto db = mitarbeiter_db_oeffnen(datenordner);
        if (!db) return std::unexpected(db.error());
        if (auto r = kel_wissen_importe_senden(*db, link, zugang); !r)
            return std::unexpected(r.error());
    }

    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    auto zeilen = kel_importzeilen(*db, link.server, link.userId, token);
    if (!zeilen) return std::unexpected(zeilen.error());
    std::uint64_t gesendet = 0, wartend = 0, inserted = 0, updated = 0, unchanged = 0, stale = 0,
                  blocked = 0, total = 0, zeichen = 0;
    std::int64_t wartende_items = 0;
    std::optional<std::string> fehlgeschlagen;
    for (const auto& z : *zeilen) {
        const auto q = z.quittung ? core::json::from_json<auth::KnowledgeReceipt>(*z.quittung)
                                  : decltype(core::json::from_json<auth::KnowledgeReceipt>("")){};
        if (z.quittung && q) {
            ++gesendet;
            inserted += q->inserted;
            updated += q->updated;
            unchanged += q->unchanged;
            stale += q->stale;
            blocked += q->blocked_deleted;
            total = q->total;
            zeichen = q->characters;
            continue;
        }
        ++wartend;
        wartende_items += z.items;
        if (!fehlgeschlagen && z.fehler) fehlgeschlagen = z.fehler;
    }
    return ordered_json{
        {"sent", gesendet},
        {"waiting", wartend},
        {"waitingItems", wartende_items},
        {"failed", fehlgeschlagen ? ordered_json(*fehlgeschlagen) : ordered_json(nullptr)},
        {"inserted", inserted},
        {"updated", updated},
        {"unchanged", unchanged},
        {"stale", stale},
        {"blockedDeleted", blocked},
        {"total", total},
        {"characters", zeichen}};
}

// ---- Sources and discard

Ergebnis<ordered_json> kel_wissen_quellen(const std::filesystem::path& datenordner) {
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    auto gelesen = kel_server_verbindung_lesen(*db);
    if (!gelesen) return std::unexpected(gelesen.error());
    if (!*gelesen || !(*gelesen)->connected)
        return ordered_json{{"available", false}, {"reason", kNichtVerbunden}};
    const Connection& link = **gelesen;
    if (!version_text_lesen(link.version))
        return ordered_json{
            {"available", false},
            {"reason",
             fmt::format("Dieser Kel-Server (Version {}) nimmt noch kein Wissen an. Das "
                         "kommt mit Version 0.6.",
                         link.version.empty() ? std::string("unbekannt") : link.version)}};
    const std::int64_t jetzt = kel_jetzt_ms();
    auto kreise = gedaechtnis_kreise_lesen(*db);
    if (!kreise) return std::unexpected(kreise.error());
    auto quellen = ordered_json::array();
    for (const auto& [id, titel] : *kreise) {
        auto eintraege = kreis_themen_gespraeche(*db, id);
        if (!eintraege) return std::unexpected(eintraege.error());
        auto ns = kel_wissen_namensraum(*db, id);
        if (!ns) return std::unexpected(ns.error());
        auto auszug = kel_wissenspakete_bilden(eintraege->second, *ns, jetzt);
        if (!auszug) return std::unexpected(auszug.error());
        quellen.push_back(ordered_json{{"circle", id},
                                       {"title", titel},
                                       {"topics", eintraege->first},
                                       {"facts", auszug->input},
                                       {"ready", auszug->accepted}});
    }
    auto stand = kel_wissensstand(*db, link.server, link.userId);
    if (!stand) return std::unexpected(stand.error());
    ordered_json aus{
        {"available", true}, {"target", ziel_json(link)}, {"sources", std::move(quellen)}};
    if (*stand) {
        const auto& w = **stand;
        aus["imported"] = w.importiert;
        aus["pending"] = w.wartend;
        aus["failed"] = w.fehler ? ordered_json(*w.fehler) : ordered_json(nullptr);
        aus["lastImport"] = w.zuletzt ? ordered_json(*w.zuletzt) : ordered_json(nullptr);
    }
    return aus;
}

Ergebnis<ordered_json> kel_wissen_verwerfen(const std::filesystem::path& datenordner) {
    {
        auto db = mitarbeiter_db_oeffnen(datenordner);
        if (!db) return std::unexpected(db.error());
        auto link = kel_server_verbindung_lesen(*db);
        if (!link) return std::unexpected(link.error());
        if (*link && (*link)->connected)
            if (auto r = kel_importe_verwerfen(*db, (*link)->server, (*link)->userId); !r)
                return std::unexpected(r.error());
    }
    {
        const std::lock_guard lock(g_vorschau_mutex);
        g_vorschau.reset();
    }
    return kel_wissen_quellen(datenordner);
}

}  // namespace kelvo::mitarbeiter
