/*
 * Couples the assistant's office tools to open editor windows through a shared in-memory registry
 * of sessions, requests, uploaded exports and chart copies. An editor registers a session,
 * office_werkzeug_ausfuehren queues a request for it, the editor fetches the request, which makes
 * it running, and reports the outcome, which a waiting job then writes into its dialog. Functions
 * taking a Bueroablage lock it through sperren(); those taking a Buerozustand or one of its maps
 * work on state the caller already holds. Deadlines have no timer: they are applied when requests
 * are queued, fetched or read. A change whose outcome was not confirmed becomes "unknown" and
 * blocks further changes in that session.
 */
#include "mitarbeiter/buero/buero.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "auth/formular.hpp"
#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

constexpr std::string_view kFalschesFenster =
    "Office-Zugriff ist an das zugehörige Editorfenster gebunden.";
constexpr std::string_view kWerkzeugGesperrt = "Euro-Office ist vorübergehend nicht erreichbar.";
// Refusal for a changing tool while the session still has an "unknown" request. Reading tools are
// not stopped by it, so the document can still be inspected.
constexpr std::string_view kUnklar =
    "Ein früherer Änderungsauftrag hat keinen bestätigten Ausgang. Die Arbeitsfassung im Editor "
    "prüfen, bei Bedarf manuell speichern, das Editorfenster schließen und das Dokument erneut "
    "öffnen. Erst die neue Sitzung ist wieder änderbar. Den unklaren Auftrag nicht automatisch "
    "wiederholen.";

namespace j = core::json;

// An office tool's arguments, each group read after the checks of the one before.
struct Auftragsnummer {
    // Limited to 0 up to the signed 64-bit maximum, so the later cast to the registry's unsigned
    // key loses nothing. A missing number and one out of range give the same text.
    std::int64_t requestId = 0;
    static constexpr auto json_fields() {
        constexpr std::string_view fehlt = "Auftragsnummer fehlt.";
        return j::record("Auftragsnummer",
                         j::field("requestId", &Auftragsnummer::requestId, j::required(fehlt),
                                  j::within(0, std::numeric_limits<std::int64_t>::max(), fehlt)))
            .lenient();
    }
};
// Any text names a session; whether it is open decides the registry.
struct Editorsitzung {
    // Filled whenever reading succeeds, because the field is required; office_werkzeug_ausfuehren
    // relies on that when it dereferences it.
    std::optional<std::string> session;
    static constexpr auto json_fields() {
        return j::record("Editorsitzung", j::field("session", &Editorsitzung::session,
                                                   j::required("Editorsitzung fehlt.")))
            .lenient();
    }
};
struct Arbeitsfassung {
    // Read here just to insist that it is present; an empty text counts as missing. The value is
    // not compared with anything in the registry but travels to the editor inside the request's
    // arguments.
    std::optional<std::string> expectedRevision;
    static constexpr auto json_fields() {
        return j::record(
                   "Arbeitsfassung",
                   j::field("expectedRevision", &Arbeitsfassung::expectedRevision, j::empty_is_none,
                            j::required("Vor der Änderung die aktuelle Arbeitsfassung lesen.")))
            .lenient();
    }
};
struct Diagrammwahl {
    // Optional at this level. office_werkzeug_ausfuehren answers a missing id with the same
    // refusal as an expired or foreign copy.
    std::optional<std::string> transferId;
    static constexpr auto json_fields() {
        return j::record("Diagrammwahl", j::field("transferId", &Diagrammwahl::transferId))
            .lenient();
    }
};

// A JSON integer in the signed 64-bit range.
std::optional<std::int64_t> ganzzahl(const json& objekt, std::string_view name) {
    // Looking up a key in a non-object is answered with none, so callers may pass any JSON value.
    if (!objekt.is_object()) return std::nullopt;
    auto it = objekt.find(name);
    if (it == objekt.end()) return std::nullopt;
    // The unsigned case has to come first, because is_number_integer() is also true for unsigned
    // numbers. 9223372036854775808, one above the signed maximum, gives none here instead of
    // wrapping to a negative number.
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (it->is_number_integer()) return it->get<std::int64_t>();
    return std::nullopt;
}

// A time field; missing or not an integer reads as 0.
std::int64_t zeit(const json& objekt, std::string_view name) {
    // With 0 an entry without a valid time looks very old, so the age checks treat it as expired
    // rather than keeping it forever.
    return ganzzahl(objekt, name).value_or(0);
}

// A value that is no object, a missing key and a non-string all compare as unequal, so status and
// session checks need no type tests of their own.
bool text_gleich(const json& objekt, std::string_view name, std::string_view wert) {
    if (!objekt.is_object()) return false;
    auto it = objekt.find(name);
    return it != objekt.end() && it->is_string() && it->get_ref<const std::string&>() == wert;
}

using core::json::text_oder_leer;

// "unknown" counts as open, which exempts such a request from removal by age. It therefore keeps
// blocking changes to its session and keeps counting towards the request limit.
bool ist_offen(const json& auftrag) {
    return text_gleich(auftrag, "status", "queued") || text_gleich(auftrag, "status", "running") ||
           text_gleich(auftrag, "status", "unknown");
}

// The tool's answer when nothing was queued. Its receipt has the state "failed", so
// office_auftrag_eingereiht finds no request to wait for.
json fehlschlag(std::string_view text) {
    return json{{"ausgefuehrt", false},
                {"failureKind", "validation"},
                {"fehler", text},
                {"receipt", {{"kind", "office"}, {"state", "failed"}}}};
}

// The result the registry writes itself when the editor gives none. It uses the keys "error" and
// "mutationStarted", the same ones office_auftrag_abschliessen looks for in an editor's report.
json systemergebnis(std::string_view fehler, bool aenderung_begonnen) {
    return json{{"error", fehler}, {"mutationStarted", aenderung_begonnen}};
}

// Null both for an unknown name and for a tool that exists but does not go through the office, so
// callers need a single check.
const Mitarbeiterkarte* office_karte(std::string_view name) {
    const auto* karte = mitarbeiterkarte_finden(name);
    return karte && karte->weg == Weg::Office ? karte : nullptr;
}

// The tool that reads a request's confirmed outcome: the step a waiting job records for it.
std::string_view stand_werkzeug() {
    for (const auto& k : mitarbeiterkarten())
        if (k.weg == Weg::Office && k.officeweg == Officeweg::Stand) return k.name;
    return {};
}

// The chart copy of a reported office.copy_chart; none when it was kept.
std::optional<std::string> diagramm_uebernehmen(app::Buerozustand& z, std::uint64_t id,
                                                const json& auftrag, std::string_view sitzung,
                                                json& ergebnis, std::int64_t jetzt) {
    // A report without a chart is accepted; the result then simply carries no transferId.
    auto it = ergebnis.find("_chartTransfer");
    if (it == ergebnis.end()) return std::nullopt;
    // The value is moved out before the erase, which would otherwise destroy it. Erasing it keeps
    // the raw chart out of the stored result, where just the short transferId replaces it.
    const json wert = std::move(*it);
    ergebnis.erase("_chartTransfer");
    if (!wert.is_string()) return "Ungültige Diagrammkopie.";
    const auto& text = wert.get_ref<const std::string&>();
    if (text.size() > kBueroDiagrammHoechstBytes)
        return "Diagrammkopie ist zu groß oder kein natives Diagramm.";
    // The editor's text is read within the depth limit: a deeply nested copy must not recurse
    // down the stack.
    const auto diagramm = core::json::parse(text);
    if (!diagramm) return "Diagrammkopie ist nicht lesbar.";
    if (!text_gleich(*diagramm, "type", "chartSpace"))
        return "Diagrammkopie ist zu groß oder kein natives Diagramm.";
    // Expired copies are dropped before counting, so they cannot use up the limit for a new one.
    diagrammkopien_aufraeumen(z.diagrammkopien, jetzt);
    if (z.diagrammkopien.size() >= kBueroDiagrammkopienHoechstens)
        return "Zu viele Diagrammkopien in dieser Sitzung.";
    // The request number makes the key distinct per request: request 7 yields "office-chart-7".
    const auto kennung = "office-chart-" + std::to_string(id);
    // The conversation is stored with the copy because diagrammkopie_des_gespraechs compares it
    // before handing the chart out again. The data stays the editor's original text; the parsed
    // form served the check alone.
    z.diagrammkopien[kennung] =
        json{{"conversation", auftrag.contains("conversation") ? auftrag["conversation"] : json()},
             {"createdAt", jetzt},
             {"data", text},
             {"sourceSession", sitzung}};
    ergebnis["transferId"] = kennung;
    return std::nullopt;
}

// The uploaded file of a reported save or export, filed in the conversation's topic archive.
std::optional<std::string> export_ablegen(app::Buerozustand& z, std::uint64_t id,
                                          const json& auftrag, std::string_view sitzung,
                                          json& ergebnis,
                                          const std::filesystem::path& datenordner) {
    // The file has to be in the registry before the editor reports success. Without it the report
    // is refused and the request keeps its status.
    auto eintrag = z.exporte.find(id);
    if (eintrag == z.exporte.end()) return "Der Editor hat noch keine Exportdatei geliefert.";
    const app::Bueroexport datei = std::move(eintrag->second);
    // The upload is taken out before it is filed, so it is consumed even when a later step returns
    // an error; another report for this request then needs a new upload.
    z.exporte.erase(eintrag);
    std::string basis = "Dokument";
    if (auftrag.contains("name") && auftrag["name"].is_string()) basis = auftrag["name"];
    // The last extension gives way to the format delivered: "Plan.v2.docx" exported as "pdf"
    // becomes "Plan.v2.pdf". A name without a dot just gets the format appended, and a request
    // without a text name uses "Dokument".
    const auto punkt = basis.rfind('.');
    const std::string name =
        (punkt == std::string::npos ? basis : basis.substr(0, punkt)) + "." + datei.format;
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::move(db.error().text);
    const auto gespraech = ganzzahl(auftrag, "conversation");
    if (!gespraech) return "Gespräch fehlt.";
    // The revision the file was made from takes precedence over the general one. If the editor
    // names neither, the source record holds null.
    json revision = nullptr;
    if (ergebnis.contains("sourceRevision"))
        revision = ergebnis["sourceRevision"];
    else if (ergebnis.contains("revision"))
        revision = ergebnis["revision"];
    const json quelle{{"kind", "office_export"},
                      {"requestId", id},
                      {"revision", std::move(revision)},
                      {"session", sitzung}};
    auto dokument = arbeitsdokument_ablegen(db->verbindung, *gespraech, name, datei.bytes, quelle);
    if (!dokument) return std::move(dokument.error().text);
    ergebnis["documentId"] = *dokument;
    ergebnis["name"] = name;
    ergebnis["savedToArchive"] = true;
    return std::nullopt;
}

}  // namespace

// Ties a request to its conversation. A missing entry, a foreign one and one without a valid
// conversation number all give null, so the caller cannot tell them apart and the answer does not
// reveal that another conversation's request exists.
const json* auftrag_des_gespraechs(const json* eintrag, std::int64_t gespraech) {
    if (eintrag == nullptr || ganzzahl(*eintrag, "conversation") != gespraech) return nullptr;
    return eintrag;
}

// Checks the age as well as the conversation, because an expired copy stays in the map until the
// next chart is stored. A copy exactly kBueroAufbewahrungMs old is already expired, matching
// diagrammkopien_aufraeumen.
const json* diagrammkopie_des_gespraechs(const json* eintrag, std::int64_t gespraech,
                                         std::int64_t jetzt) {
    if (eintrag == nullptr || ganzzahl(*eintrag, "conversation") != gespraech) return nullptr;
    if (zeit(*eintrag, "createdAt") <= jetzt - kBueroAufbewahrungMs) return nullptr;
    return eintrag;
}

void diagrammkopien_aufraeumen(Buerodiagramme& kopien, std::int64_t jetzt) {
    std::erase_if(kopien, [jetzt](const auto& k) {
        return zeit(k.second, "createdAt") <= jetzt - kBueroAufbewahrungMs;
    });
}

// Removes settled requests by their creation time, not their completion time. Open ones stay
// whatever their age, since dropping an "unknown" one would lift the block on its session.
void office_auftraege_aufraeumen(Bueroauftraege& auftraege, std::int64_t jetzt) {
    std::erase_if(auftraege, [jetzt](const auto& a) {
        return !ist_offen(a.second) && zeit(a.second, "createdAt") <= jetzt - kBueroAufbewahrungMs;
    });
}

// Kept apart from sitzung_hat_offenen_auftrag because the consequences differ: an unknown outcome
// stops changes, while a queued or running request stops any further request for the document.
bool sitzung_hat_unklaren_auftrag(const Bueroauftraege& auftraege, std::string_view sitzung) {
    return std::any_of(auftraege.begin(), auftraege.end(), [sitzung](const auto& a) {
        return text_gleich(a.second, "session", sitzung) &&
               text_gleich(a.second, "status", "unknown");
    });
}

bool sitzung_hat_offenen_auftrag(const Bueroauftraege& auftraege, std::string_view sitzung) {
    return std::any_of(auftraege.begin(), auftraege.end(), [sitzung](const auto& a) {
        return text_gleich(a.second, "session", sitzung) &&
               (text_gleich(a.second, "status", "queued") ||
                text_gleich(a.second, "status", "running"));
    });
}

bool ist_office_werkzeug(std::string_view name) { return office_karte(name) != nullptr; }

// A name without an office card counts as changing. That is the cautious side: a lost confirmation
// then ends as "unknown" instead of "failed".
bool ist_aendernde_office_aktion(std::string_view name) {
    const auto* karte = office_karte(name);
    return !karte || !(karte->lesend || karte->fensterlesend);
}

app::Bueroupload bueroupload(std::string_view werkzeug) {
    const auto* karte = office_karte(werkzeug);
    return karte ? karte->upload : app::Bueroupload::Keiner;
}

std::vector<json> office_werkzeugdefinitionen() {
    std::vector<json> liste;
    for (const auto& karte : mitarbeiterkarten())
        if (karte.weg == Weg::Office) liste.push_back(katalogeintrag(kartendefinition(karte)));
    return liste;
}

// Decides whether the calling window may act for the session: none means yes, a text is the reason
// for refusal. The label must start with "bearbeiten-" and the window's address must name the
// session in its query.
std::optional<std::string> editorfenster_pruefen(const Aufruferfenster& fenster,
                                                 std::string_view sitzung) {
    if (fenster.label.size() <= 10 || !fenster.label.starts_with("bearbeiten-"))
        return std::string(kFalschesFenster);
    if (!fenster.adresse) return fenster.adresse.error();
    std::string_view adresse = *fenster.adresse;
    // The fragment is cut first, so a question mark or key behind '#' does not count. For
    // "?schluessel=s1#seite" the query read is "schluessel=s1", which admits session "s1" and no
    // other.
    if (const auto raute = adresse.find('#'); raute != std::string_view::npos)
        adresse = adresse.substr(0, raute);
    const auto frage = adresse.find('?');
    if (frage == std::string_view::npos) return std::string(kFalschesFenster);
    for (const auto& [name, wert] : auth::formular_dekodieren(adresse.substr(frage + 1)))
        if (name == "schluessel" && wert == sitzung) return std::nullopt;
    return std::string(kFalschesFenster);
}

// Registers a session or renews it. Renewal is what moves lastSeen forward; fetching requests does
// not, so an editor that stops registering drops out of the session list and receives no new
// requests.
Ergebnis<void> office_anmelden(app::Bueroablage& buero, const Aufruferfenster& fenster,
                               std::string_view sitzung, std::string_view name,
                               const json& faehigkeiten, bool fokus, std::int64_t jetzt) {
    if (auto nein = editorfenster_pruefen(fenster, sitzung))
        return kontext::ohne_art(std::move(*nein));
    json angeboten = json::array();
    // The editor's list is outside input: just the first 100 entries are looked at, and anything
    // that is not the name of an office tool is dropped. Later a tool is refused unless it is in
    // this list.
    if (faehigkeiten.is_array())
        for (std::size_t i = 0; i < faehigkeiten.size() && i < 100; ++i)
            if (faehigkeiten[i].is_string() &&
                ist_office_werkzeug(faehigkeiten[i].get_ref<const std::string&>()))
                angeboten.push_back(faehigkeiten[i]);
    // The kind is the extension in lower case: "Bericht.DOCX" gives "docx". A name without a dot
    // is used whole. Only A to Z are converted, so the bytes of umlauts stay as they are.
    const auto punkt = name.rfind('.');
    std::string art(punkt == std::string_view::npos ? name : name.substr(punkt + 1));
    std::transform(art.begin(), art.end(), art.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });

    auto zustand = buero.sperren();
    if (!zustand) return kontext::ohne_art(std::string(kBueroNichtErreichbar));
    auto& z = **zustand;
    json eintrag{{"capabilities", std::move(angeboten)},
                 {"focused", fokus},
                 {"kind", std::move(art)},
                 {"lastSeen", jetzt},
                 {"name", name},
                 {"session", sitzung},
                 {"window", fenster.label}};
    // Sessions unseen for too long are forgotten before the limit is checked, so closed editors do
    // not keep new ones out.
    std::erase_if(z.sitzungen, [jetzt](const auto& s) {
        return zeit(s.second, "lastSeen") <= jetzt - kBueroSitzungVergessenMs;
    });
    const std::string schluessel(sitzung);
    // A known session is replaced before the limit applies; otherwise a full registry would refuse
    // the renewal of sessions it already holds.
    if (auto it = z.sitzungen.find(schluessel); it != z.sitzungen.end()) {
        it->second = std::move(eintrag);
        return {};
    }
    if (z.sitzungen.size() >= kBueroSitzungenHoechstens)
        return kontext::ohne_art("Zu viele gleichzeitig geöffnete Office-Sitzungen.");
    z.sitzungen.emplace(schluessel, std::move(eintrag));
    return {};
}

namespace {

// The session leaves the registry; its queued requests are cancelled, a running one is settled.
void sitzung_abmelden(app::Buerozustand& z, std::string_view sitzung) {
    // Requests stay in the registry after their session is gone, so the conversation can still
    // read how they ended.
    z.sitzungen.erase(std::string(sitzung));
    for (auto& [_, a] : z.anfragen) {
        if (!text_gleich(a, "session", sitzung)) continue;
        if (text_gleich(a, "status", "queued")) {
            // A queued request was not yet handed to the editor, so cancelling it is certain to
            // have had no effect on the document.
            a["status"] = "cancelled";
        } else if (text_gleich(a, "status", "running")) {
            // For a running request the effect is open. A reading tool can simply fail, but a
            // changing one may already have altered the document and becomes "unknown".
            const bool aendernd = ist_aendernde_office_aktion(text_oder_leer(a, "tool"));
            a["status"] = aendernd ? "unknown" : "failed";
            a["result"] = systemergebnis(
                "Editorfenster während des Auftrags geschlossen. Ausgang vor erneutem Ändern "
                "prüfen.",
                aendernd);
        }
    }
}

}  // namespace

Ergebnis<void> office_abmelden(app::Bueroablage& buero, const Aufruferfenster& fenster,
                               std::string_view sitzung) {
    if (auto nein = editorfenster_pruefen(fenster, sitzung))
        return kontext::ohne_art(std::move(*nein));
    auto zustand = buero.sperren();
    if (!zustand) return kontext::ohne_art(std::string(kBueroNichtErreichbar));
    sitzung_abmelden(**zustand, sitzung);
    return {};
}

// Works from the window label alone, without editorfenster_pruefen, and signs off all sessions
// registered under that label.
void office_fenster_geschlossen(app::Bueroablage& buero, std::string_view label) {
    auto zustand = buero.sperren();
    if (!zustand) return;
    auto& z = **zustand;
    // The keys are collected first because sitzung_abmelden erases from the map this loop walks
    // over, which would invalidate the iterator.
    std::vector<std::string> weg;
    for (const auto& [sitzung, eintrag] : z.sitzungen)
        if (text_gleich(eintrag, "window", label)) weg.push_back(sitzung);
    for (const auto& sitzung : weg) sitzung_abmelden(z, sitzung);
}

// Lists sessions seen within kBueroSitzungLebendigMs, the same bound office_werkzeug_ausfuehren
// applies, so a listed session is also reachable at that moment. Window label and lastSeen are
// left out, and a field missing in the entry appears as null.
json office_sitzungen_auflisten(const app::Buerozustand& z, std::int64_t jetzt) {
    json liste = json::array();
    for (const auto& [_, s] : z.sitzungen) {
        if (zeit(s, "lastSeen") <= jetzt - kBueroSitzungLebendigMs) continue;
        json eintrag = json::object();
        for (const char* k : {"session", "name", "kind", "capabilities", "focused"})
            eintrag[k] = s.is_object() && s.contains(k) ? s[k] : json();
        liste.push_back(std::move(eintrag));
    }
    return liste;
}

// Settles overdue requests and must run before statuses are relied on. A queued request is
// measured from createdAt and a running one from startedAt, so time spent waiting for pickup does
// not shorten the time to confirm.
void office_fristen_pruefen(app::Buerozustand& z, std::int64_t jetzt) {
    for (auto& [_, a] : z.anfragen) {
        if (text_gleich(a, "status", "queued") &&
            zeit(a, "createdAt") < jetzt - kBueroAbholfristMs) {
            // Not picked up means not started, hence mutationStarted is false and the session is
            // free for a new request.
            a["status"] = "expired";
            a["result"] = systemergebnis(
                "Das Editorfenster hat den Auftrag nicht rechtzeitig übernommen.", false);
        } else if (text_gleich(a, "status", "running") &&
                   zeit(a, "startedAt") < jetzt - kBueroBestaetigungsfristMs) {
            const bool aendernd = ist_aendernde_office_aktion(text_oder_leer(a, "tool"));
            a["status"] = aendernd ? "unknown" : "failed";
            a["result"] = systemergebnis(
                "Die Bestätigung des Editors fehlt. Ausgang vor einer weiteren Änderung prüfen.",
                aendernd);
        }
    }
}

// Takes a copy and strips the chart data from it. The stored request keeps the data, because the
// editor needs it when it fetches the request.
json office_auftrag_ansicht(json auftrag) {
    if (auftrag.is_object())
        if (auto it = auftrag.find("arguments"); it != auftrag.end() && it->is_object())
            it->erase("_chartTransfer");
    return auftrag;
}

// Runs one office tool for a conversation. Listing sessions and reading a status are answered at
// once; other tools are only queued, after all checks have passed. The lock is held throughout, so
// no second request can slip in between the checks and the insertion.
json office_werkzeug_ausfuehren(app::Bueroablage& buero, std::int64_t gespraech,
                                std::string_view name, const json& argumente, std::int64_t jetzt) {
    auto zustand = buero.sperren();
    if (!zustand) return fehlschlag(kWerkzeugGesperrt);
    auto& z = **zustand;
    // Done first so that a status query sees expired requests as such and an overdue one no longer
    // counts as running in the checks below.
    office_fristen_pruefen(z, jetzt);

    const auto* karte = office_karte(name);
    if (karte == nullptr) return fehlschlag("Unbekanntes Office-Werkzeug.");
    if (karte->officeweg == Officeweg::Sitzungen)
        return json{{"hint",
                     "Nur aktuell geöffnete Euro-Office-Fenster. Bei mehreren passenden Sitzungen "
                     "konkret zuordnen."},
                    {"sessions", office_sitzungen_auflisten(z, jetzt)}};
    if (karte->officeweg == Officeweg::Stand) {
        const auto nummer = argumente_lesen<Auftragsnummer>(argumente);
        if (!nummer) return fehlschlag(nummer.error().text);
        const auto it = z.anfragen.find(static_cast<std::uint64_t>(nummer->requestId));
        const json* eintrag =
            auftrag_des_gespraechs(it == z.anfragen.end() ? nullptr : &it->second, gespraech);
        if (eintrag == nullptr) return fehlschlag("Unbekannter Office-Auftrag in diesem Gespräch.");
        return office_auftrag_ansicht(*eintrag);
    }

    // Required arguments come from the same schema that is offered in the tool's definition, so
    // the two cannot drift apart. The first missing one is named in the refusal.
    const auto schema = kartendefinition(*karte).schema;
    if (auto pflicht = schema.find("required"); pflicht != schema.end() && pflicht->is_array())
        for (const auto& feld : *pflicht)
            if (feld.is_string() && !j::has_argument(argumente, feld.get_ref<const std::string&>()))
                return fehlschlag("Pflichtangabe fehlt: " + feld.get<std::string>());
    auto wahl = argumente_lesen<Editorsitzung>(argumente);
    if (!wahl) return fehlschlag(wahl.error().text);
    const std::string sitzung = std::move(*wahl->session);
    const auto s = z.sitzungen.find(sitzung);
    if (s == z.sitzungen.end() || zeit(s->second, "lastSeen") <= jetzt - kBueroSitzungLebendigMs)
        return fehlschlag(
            "Dieses Euro-Office-Dokument ist nicht mehr erreichbar. Geöffnete Dokumente neu "
            "lesen.");
    const json* faehig = s->second.is_object() && s->second.contains("capabilities")
                             ? &s->second["capabilities"]
                             : nullptr;
    // The name must match an entry registered by this session exactly. An empty or missing list
    // supports nothing.
    if (faehig == nullptr || !faehig->is_array() || faehig->empty() ||
        std::find(faehig->begin(), faehig->end(), json(name)) == faehig->end())
        return fehlschlag(
            "Diese Aktion wird vom geöffneten Euro-Office-Dokument nicht unterstützt.");
    const bool aendernd = ist_aendernde_office_aktion(name);
    if (aendernd) {
        if (auto fassung = argumente_lesen<Arbeitsfassung>(argumente); !fassung)
            return fehlschlag(fassung.error().text);
        // Tested for changing tools alone. A repeated change after an unconfirmed one could be
        // applied twice, whereas reading does no harm.
        if (sitzung_hat_unklaren_auftrag(z.anfragen, sitzung)) return fehlschlag(kUnklar);
    }
    // One queued or running request per session, for reading tools too, so requests for a document
    // do not overlap.
    if (sitzung_hat_offenen_auftrag(z.anfragen, sitzung))
        return fehlschlag(
            "Für dieses Dokument läuft bereits ein Auftrag. Zuerst dessen bestätigten Ausgang "
            "abwarten.");
    // Old settled requests are removed before counting, so the limit is not reached through
    // finished work.
    office_auftraege_aufraeumen(z.anfragen, jetzt);
    if (z.anfragen.size() >= kBueroAuftraegeHoechstens)
        return fehlschlag("Zu viele offene Euro-Office-Aufträge.");
    json argumente_kopie = argumente;
    // The chart is copied into the request now, so a copy that expires before the editor picks the
    // request up does no damage. The model passes just the transferId.
    if (karte->diagramm == Diagrammkopie::Einfuegen) {
        const json* kopie = nullptr;
        if (const auto t = argumente_lesen<Diagrammwahl>(argumente); t && t->transferId) {
            auto it = z.diagrammkopien.find(*t->transferId);
            kopie = diagrammkopie_des_gespraechs(
                it == z.diagrammkopien.end() ? nullptr : &it->second, gespraech, jetzt);
        }
        if (kopie == nullptr)
            return fehlschlag(
                "Diese Diagrammkopie ist abgelaufen oder gehört zu einem anderen Gespräch.");
        argumente_kopie["_chartTransfer"] =
            kopie->is_object() && kopie->contains("data") ? (*kopie)["data"] : json();
    }
    // Counted up after the last refusal, so a refused call uses no number. With the counter at 4
    // the request gets 5, both as map key and as requestId.
    const auto id = ++z.zaehler;
    z.anfragen[id] = json{
        {"arguments", std::move(argumente_kopie)},
        {"conversation", gespraech},
        {"createdAt", jetzt},
        {"id", id},
        {"name", s->second.is_object() && s->second.contains("name") ? s->second["name"] : json()},
        {"requestId", id},
        {"session", sitzung},
        {"status", "queued"},
        {"tool", name}};
    // The answer confirms queueing, not completion. Its receipt with the state "queued" is what
    // office_auftrag_eingereiht recognises to learn the number to wait for.
    return json{{"hint",
                 "Euro-Office bearbeitet den Auftrag. office.action_status liefert das belegte "
                 "Ergebnis; queued ist noch kein Abschluss."},
                {"receipt", {{"kind", "office"}, {"requestId", id}, {"state", "queued"}}},
                {"requestId", id},
                {"status", "queued"}};
}

// Hands the session's queued requests to its editor and marks them running in the same step under
// the lock, so a second fetch does not deliver them again. The entries go out unstripped,
// including "_chartTransfer".
Ergebnis<json> office_auftraege_holen(app::Bueroablage& buero, const Aufruferfenster& fenster,
                                      std::string_view sitzung, std::int64_t jetzt) {
    if (auto nein = editorfenster_pruefen(fenster, sitzung))
        return kontext::ohne_art(std::move(*nein));
    auto zustand = buero.sperren();
    if (!zustand) return kontext::ohne_art(std::string(kBueroNichtErreichbar));
    auto& z = **zustand;
    office_fristen_pruefen(z, jetzt);
    json liste = json::array();
    for (auto& [_, a] : z.anfragen) {
        if (!text_gleich(a, "session", sitzung) || !text_gleich(a, "status", "queued")) continue;
        if (zeit(a, "createdAt") < jetzt - kBueroAbholfristMs) {
            a["status"] = "expired";
            continue;
        }
        a["status"] = "running";
        a["startedAt"] = jetzt;
        liste.push_back(a);
    }
    return liste;
}

// Takes the editor's report and settles the request. All refusals come before the status changes,
// so after one the request is still running or unknown and can be reported again.
Ergebnis<void> office_auftrag_abschliessen(app::Bueroablage& buero, const Aufruferfenster& fenster,
                                           std::string_view sitzung, std::uint64_t id,
                                           json ergebnis, const std::filesystem::path& datenordner,
                                           std::int64_t jetzt) {
    if (auto nein = editorfenster_pruefen(fenster, sitzung))
        return kontext::ohne_art(std::move(*nein));
    // Measured as the compact text the editor sent; a broken byte counts as its replacement.
    if (ergebnis.dump(-1, ' ', false, json::error_handler_t::replace).size() >
        kBueroErgebnisHoechstBytes)
        return kontext::ohne_art("Office-Ergebnis ist zu groß; kleinere Bereiche lesen.");
    if (!ergebnis.is_object())
        return kontext::ohne_art("Das Office-Ergebnis ist kein JSON-Objekt.");
    auto zustand = buero.sperren();
    if (!zustand) return kontext::ohne_art(std::string(kBueroNichtErreichbar));
    auto& z = **zustand;
    auto it = z.anfragen.find(id);
    // "unknown" is accepted besides "running", so a confirmation arriving after the deadline can
    // still settle the request and lift the block on changes.
    if (it == z.anfragen.end() || !text_gleich(it->second, "session", sitzung) ||
        !(text_gleich(it->second, "status", "running") ||
          text_gleich(it->second, "status", "unknown")))
        return kontext::ohne_art(
            "Office-Auftrag wurde bereits abgeschlossen oder gehört zu einem anderen Fenster.");
    const auto werkzeug = text_oder_leer(it->second, "tool");
    const bool fehler = ergebnis.contains("error");
    const auto* karte = office_karte(werkzeug);
    // Chart and file are taken over on success alone. Both helpers also rewrite the result, adding
    // transferId or documentId, so they must run before it is stored.
    if (karte && karte->diagramm == Diagrammkopie::Kopieren && !fehler)
        if (auto nein = diagramm_uebernehmen(z, id, it->second, sitzung, ergebnis, jetzt))
            return kontext::ohne_art(std::move(*nein));
    if (karte && karte->ablage && !fehler)
        if (auto nein = export_ablegen(z, id, it->second, sitzung, ergebnis, datenordner))
            return kontext::ohne_art(std::move(*nein));
    std::string status = "completed";
    if (fehler) {
        const auto begonnen = ergebnis.find("mutationStarted");
        // The editor has to state false explicitly. For a changing tool, an error with
        // mutationStarted false gives "failed", while an error with it missing, true or not a
        // boolean gives "unknown". A reading tool's error is "failed" in each case.
        const bool sicher_nicht =
            begonnen != ergebnis.end() && begonnen->is_boolean() && !begonnen->get<bool>();
        status = !ist_aendernde_office_aktion(werkzeug) || sicher_nicht ? "failed" : "unknown";
    }
    auto& a = it->second;
    a["status"] = std::move(status);
    a["completedAt"] = jetzt;
    a["result"] = std::move(ergebnis);
    return {};
}

// Cancels just what the editor has not fetched. A running request is left alone, because its
// effect on the document can no longer be called back and its report is still expected.
void office_gespraech_stoppen(app::Bueroablage& buero, std::int64_t gespraech) {
    auto zustand = buero.sperren();
    if (!zustand) return;
    for (auto& [_, a] : (*zustand)->anfragen)
        if (ganzzahl(a, "conversation") == gespraech && text_gleich(a, "status", "queued")) {
            a["status"] = "cancelled";
            a["result"] = json{{"cancelled", true},
                               {"reason", "Der Nutzer hat die Arbeit dieses Gesprächs gestoppt."}};
        }
}

// None covers a missing registry, a failed lock and a number unknown to this conversation.
// office_ergebnis_abwarten turns each of these into an "unknown" outcome.
std::optional<json> office_auftrag_lesen(app::Bueroablage* buero, std::int64_t gespraech,
                                         std::uint64_t id, std::int64_t jetzt) {
    if (buero == nullptr) return std::nullopt;
    auto zustand = buero->sperren();
    if (!zustand) return std::nullopt;
    auto& z = **zustand;
    office_fristen_pruefen(z, jetzt);
    const auto it = z.anfragen.find(id);
    const json* eintrag =
        auftrag_des_gespraechs(it == z.anfragen.end() ? nullptr : &it->second, gespraech);
    if (eintrag == nullptr) return std::nullopt;
    return office_auftrag_ansicht(*eintrag);
}

// The returned function shares ownership of the registry, so it may outlive the caller's pointer.
// A null registry is allowed and yields none.
Auftragssuche office_auftragssuche(std::shared_ptr<app::Bueroablage> buero) {
    return [buero = std::move(buero)](std::int64_t gespraech, std::int64_t auftrag) {
        // A negative number would turn into a huge key in the cast below, so it is answered as not
        // found.
        if (auftrag < 0) return std::optional<json>();
        return office_auftrag_lesen(buero.get(), gespraech, static_cast<std::uint64_t>(auftrag),
                                    core::jetzt_ms());
    };
}

// Gives the request number from a tool's answer if that answer was a queued office request.
// Refusals and direct answers such as the session list give none, so there is nothing to wait for.
std::optional<std::uint64_t> office_auftrag_eingereiht(const json& ergebnis) {
    if (!ergebnis.is_object()) return std::nullopt;
    const auto it = ergebnis.find("receipt");
    if (it == ergebnis.end() || !text_gleich(*it, "kind", "office") ||
        !text_gleich(*it, "state", "queued"))
        return std::nullopt;
    const auto id = ganzzahl(*it, "requestId");
    if (!id || *id < 0) return std::nullopt;
    return static_cast<std::uint64_t>(*id);
}

// True means the job was queued again and this run must end; false means it can go on, either
// because nothing was pending or because the outcome now stands in the dialog. The conversation is
// taken from db.gespraech, which must be that of the job.
Ergebnis<bool> office_ergebnis_abwarten(MitarbeiterDb& db, std::int64_t arbeit, json& inhalt,
                                        app::Bueroablage* buero, std::int64_t jetzt) {
    const auto id = ganzzahl(inhalt, "pendingOfficeRequest");
    if (!id || *id < 0) return false;
    const auto nummer = static_cast<std::uint64_t>(*id);
    auto auftrag = office_auftrag_lesen(buero, db.gespraech, nummer, jetzt);
    if (auftrag &&
        (text_gleich(*auftrag, "status", "queued") || text_gleich(*auftrag, "status", "running"))) {
        // Looks again in a second: at jetzt 5000 the job is ready at 6000. pendingOfficeRequest
        // stays in the content, so the next run comes back to this same request.
        inhalt["bereitMs"] = std::max<std::int64_t>(jetzt, 0) + 1'000;
        if (auto r = arbeit_erneut_einreihen(db, arbeit, inhalt); !r)
            return std::unexpected(r.error());
        return true;
    }
    // Without an entry the action may or may not have taken place, for instance when the registry
    // no longer holds it. The outcome is therefore recorded as unknown and the action is not
    // triggered again.
    const json ausgang =
        auftrag ? std::move(*auftrag)
                : json{{"requestId", nummer},
                       {"result",
                        {{"error",
                          "Die Euro-Office-Sitzung ist nicht mehr verfügbar. Der Ausgang muss "
                          "geprüft werden; die Aktion wurde nicht erneut ausgelöst."}}},
                       {"status", "unknown"}};
    // Checked before the content is touched, so on this error the pending number is still in
    // place.
    auto dialog = inhalt.find("dialog");
    if (dialog == inhalt.end() || !dialog->is_array())
        return kontext::ohne_art("Der Office-Auftrag hat keinen Gesprächsbezug.");
    // The outcome enters the dialog as a pair, a call of the status tool followed by its result,
    // as if the model had asked for it. The order matters, since the result belongs to the call
    // before it.
    dialog->push_back({{"argumente", {{"requestId", nummer}}}, {"werkzeug", stand_werkzeug()}});
    dialog->push_back({{"ergebnis", ausgang.dump(-1, ' ', false, json::error_handler_t::replace)}});
    // Without this the next run would find the number again and append the same outcome a second
    // time.
    inhalt.erase("pendingOfficeRequest");
    inhalt["bereitMs"] = 0;
    return false;
}

// Binds the registry to the tool dispatcher. The conversation comes from the dispatcher's context
// and not from the arguments, so the model cannot choose another one.
Werkzeugdelegaten::Aufruf office_delegat(std::shared_ptr<app::Bueroablage> buero) {
    return [buero = std::move(buero)](Verteilerkontext& k, std::string_view name,
                                      const json& argumente) -> Ergebnis<json> {
        if (!buero) return kontext::ohne_art(std::string(kNochNichtVerfuegbar));
        return office_werkzeug_ausfuehren(*buero, k.db.gespraech, name, argumente,
                                          core::jetzt_ms());
    };
}

}  // namespace kelvo::mitarbeiter
