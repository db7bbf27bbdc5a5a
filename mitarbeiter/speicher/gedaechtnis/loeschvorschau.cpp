#include "mitarbeiter/speicher/gedaechtnis/loeschvorschau.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "core/json.hpp"
#include "core/sha256.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/arbeit/gedaechtnisbefehle.hpp"
#include "mitarbeiter/kontext/tabellen/aufbewahrung.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "platform/utf8.hpp"
#include "platform/zufall.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;
using store::Spaltentyp;
using store::Verbindung;
using store::Zeile;

constexpr std::string_view kHinweisBereinigung =
    "Die Inhalte dieses gesamten Themenarchivs und seine Ableitungen werden aus dem Gedächtnis "
    "entfernt. Ursprüngliche Chats, Aktionsprotokolle, persönliche Regeln und globaler "
    "Altbestand bleiben erhalten. Alte Chatstellen werden für Gedächtnissuche, Analyse und "
    "Modellkontext gesperrt. Neue Nachrichten können wieder neue Erinnerungen bilden. Keine "
    "Löschung in RAG/CRM, Exporten oder Sicherungen; keine sichere Datenträgerlöschung.";
constexpr std::string_view kHinweisVollstaendig =
    "Entfernt die lokalen Inhalte dieses gesamten Themenarchivs einschließlich Originalchats, "
    "ausgelagerter Ergebnisse, Versionen, Suchvektoren, Arbeits- und Aktionsprotokolle, "
    "erledigter Wiedervorlagen und zuordenbarer Regeln. Die Gespräche werden archiviert, ihr "
    "Tagesbriefing pausiert. Technische Kennungen bleiben als inhaltsleere Sperrmarken. "
    "Allgemeine Einstellungen, Nachfragewünsche und nicht zuordenbarer globaler Altbestand "
    "bleiben erhalten. Keine Löschung in Postfächern, RAG/CRM, Exporten, Sicherungen oder beim "
    "KI-Anbieter; keine sichere Datenträgerlöschung.";
constexpr std::string_view kEditorHinweis =
    " Zugehörige offene Editor-Arbeitskopien werden geschlossen; auch ihre ungespeicherten "
    "Änderungen werden entfernt.";
constexpr std::int64_t kTagMs = 86'400'000;

Ergebnis<std::int64_t> zaehlen(Verbindung& v, std::int64_t g, std::string_view sql) {
    return kontext::bereich_zaehlen(v, g, sql);
}

std::string mit_bereich(std::string_view sql) { return kontext::bereich_einsetzen(sql); }

// The two integers of a statement over the range that counts or takes maxima in one pass.
Ergebnis<std::pair<std::int64_t, std::int64_t>> zwei_zahlen(Verbindung& v, std::int64_t g,
                                                            std::string_view sql) {
    auto a = v.vorbereiten(mit_bereich(sql));
    if (!a) return std::unexpected(a.error().text());
    a->binden(g);
    auto w = a->erste([](const Zeile& z)
                          -> std::expected<std::pair<std::int64_t, std::int64_t>, store::StoreError> {
        auto x = z.i64(0);
        if (!x) return std::unexpected(x.error());
        auto y = z.i64(1);
        if (!y) return std::unexpected(y.error());
        return std::pair{*x, *y};
    });
    if (!w) return std::unexpected(w.error().text());
    if (!*w) return std::unexpected(std::string(kontext::kKeineZeile));
    return **w;
}

struct Grund {
    enum Modus { beide, bereinigung, vollstaendig } modus;
    std::string_view sql;  // empty: decided in code
    std::string_view text;
};

Ergebnis<bool> laufende_auftraege_vorhanden(Verbindung& v) {
    return abfrage_wahr(v,
                        "SELECT EXISTS(SELECT 1 FROM arbeit WHERE status IN "
                        "('wartet','laeuft','freigabe','rueckfrage','stage_wait','budget',"
                        "'pausiert'))");
}

// Collects the small pieces of the stream and hands them on in large ones: most values are a
// few bytes, and each hand-over costs more than copying them.
class Senke {
  public:
    explicit Senke(const std::function<void(std::string_view)>& ziel) : ziel_(ziel) {
        puffer_.reserve(2 * kGroesse);
    }
    Senke(const Senke&) = delete;
    Senke& operator=(const Senke&) = delete;
    ~Senke() { leeren(); }
    void operator()(std::string_view stueck) {
        if (puffer_.size() + stueck.size() > kGroesse) {
            leeren();
            if (stueck.size() >= kGroesse) {
                ziel_(stueck);
                return;
            }
        }
        puffer_.append(stueck);
    }
    // The length field: unsigned 64 bits, little-endian.
    void laenge(std::uint64_t n) {
        std::array<char, 8> b{};
        for (int i = 0; i < 8; ++i) b[i] = static_cast<char>((n >> (8 * i)) & 0xff);
        (*this)({b.data(), b.size()});
    }
    // A text as a JSON string behind its length, escaped straight into the buffer.
    void json_text(std::string_view roh) {
        if (puffer_.size() + roh.size() + 10 > kGroesse) leeren();
        const auto anfang = puffer_.size();
        puffer_.append(8, '\0');
        core::json::detail::Writer(puffer_).string(roh);
        const auto n = static_cast<std::uint64_t>(puffer_.size() - anfang - 8);
        for (int i = 0; i < 8; ++i) puffer_[anfang + i] = static_cast<char>((n >> (8 * i)) & 0xff);
        if (puffer_.size() >= kGroesse) leeren();
    }
    void leeren() {
        if (puffer_.empty()) return;
        ziel_(puffer_);
        puffer_.clear();
    }

  private:
    static constexpr std::size_t kGroesse = 1 << 16;
    const std::function<void(std::string_view)>& ziel_;
    std::string puffer_;
};

void laenge_dazu(Senke& s, std::uint64_t n) { s.laenge(n); }

// Every byte's decimal text followed by a comma, padded to four characters, and its length.
struct Bytetext {
    std::array<char, 4> text{};
    unsigned char laenge = 0;
};
constexpr auto kBytetexte = [] {
    std::array<Bytetext, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        char ziffern[3];
        unsigned n = 0, x = b;
        do {
            ziffern[n++] = static_cast<char>('0' + x % 10);
            x /= 10;
        } while (x);
        for (unsigned k = 0; k < n; ++k) t[b].text[k] = ziffern[n - 1 - k];
        t[b].text[n] = ',';
        t[b].laenge = static_cast<unsigned char>(n + 1);
    }
    return t;
}();

// A column value as JSON into the stream: its length first, then its text; a BLOB's array is
// written piece by piece and never built whole.
Ergebnis<void> wert_als_json_dazu(Senke& s, const Zeile& z, int i) {
    switch (z.typ(i)) {
        case Spaltentyp::Blob: {
            auto b = z.bytes(i);
            if (!b) return std::unexpected(b.error().text());
            if (b->empty()) {
                laenge_dazu(s, 2);
                s("[]");
                return {};
            }
            // The bracket, then digits and a comma per byte, the last comma becoming the
            // closing bracket.
            std::uint64_t laenge = 1;
            for (const auto c : *b) laenge += 2u + (c >= 10) + (c >= 100);
            laenge_dazu(s, laenge);
            std::array<char, 4096> puffer{};
            std::size_t n = 0;
            puffer[n++] = '[';
            for (const auto c : *b) {
                if (n + 4 > puffer.size()) {
                    s({puffer.data(), n});
                    n = 0;
                }
                // All four characters go in; only the text's own length counts.
                std::memcpy(puffer.data() + n, kBytetexte[c].text.data(), 4);
                n += kBytetexte[c].laenge;
            }
            puffer[n - 1] = ']';
            s({puffer.data(), n});
            return {};
        }
        case Spaltentyp::Null: {
            laenge_dazu(s, 4);
            s("null");
            return {};
        }
        case Spaltentyp::Ganzzahl: {
            auto w = z.i64(i);
            if (!w) return std::unexpected(w.error().text());
            std::array<char, 24> t{};
            const auto ende = std::to_chars(t.data(), t.data() + t.size(), *w).ptr;
            laenge_dazu(s, static_cast<std::uint64_t>(ende - t.data()));
            s({t.data(), static_cast<std::size_t>(ende - t.data())});
            return {};
        }
        case Spaltentyp::Kommazahl: {
            auto w = z.f64(i);
            if (!w) return std::unexpected(w.error().text());
            const auto t = std::isfinite(*w) ? core::json::dump(json(*w)) : std::string("null");
            laenge_dazu(s, t.size());
            s(t);
            return {};
        }
        default:
            // The writer's escapes; an ill-formed sequence becomes U+FFFD.
            s.json_text(z.roh(i));
            return {};
    }
}

// A column value with its type tag, raw.
Ergebnis<void> typwert_dazu(Senke& s, const Zeile& z, int i) {
    const auto tag = [&](char t) { s({&t, 1}); };
    switch (z.typ(i)) {
        case Spaltentyp::Null:
            tag(0);
            return {};
        case Spaltentyp::Ganzzahl: {
            auto w = z.i64(i);
            if (!w) return std::unexpected(w.error().text());
            tag(1);
            laenge_dazu(s, static_cast<std::uint64_t>(*w));
            return {};
        }
        case Spaltentyp::Kommazahl: {
            auto w = z.f64(i);
            if (!w) return std::unexpected(w.error().text());
            tag(2);
            laenge_dazu(s, std::bit_cast<std::uint64_t>(*w));
            return {};
        }
        case Spaltentyp::Blob: {
            auto b = z.bytes(i);
            if (!b) return std::unexpected(b.error().text());
            tag(4);
            laenge_dazu(s, b->size());
            s({reinterpret_cast<const char*>(b->data()), b->size()});
            return {};
        }
        default: {
            const auto t = z.roh(i);
            tag(3);
            laenge_dazu(s, t.size());
            s(t);
            return {};
        }
    }
}

// The table's name, then every row of the range in rowid order, every value through `wert`.
template <class Wert>
Ergebnis<void> tabelle_dazu(Senke& s, Verbindung& v, std::int64_t g,
                            std::string_view tabelle, std::string_view bedingung, Wert wert) {
    s(tabelle);
    auto a = v.vorbereiten(mit_bereich("SELECT * FROM " + std::string(tabelle) + " WHERE " +
                                       std::string(bedingung) + " ORDER BY rowid"));
    if (!a) return std::unexpected(a.error().text());
    a->binden(g);
    for (;;) {
        auto schritt = a->schritt();
        if (!schritt) return std::unexpected(schritt.error().text());
        if (!*schritt) return {};
        const auto z = a->zeile();
        for (int i = 0; i < z.spalten(); ++i)
            if (auto r = wert(s, z, i); !r) return r;
    }
}

constexpr std::string_view kErinnerungImBereich =
    "erinnerung IN (SELECT id FROM gedaechtnis_erinnerungen WHERE gespraech IN $bereich)";

constexpr std::array<std::pair<std::string_view, std::string_view>, 21> kArchivtabellen{{
    {"arbeitsdokumente", "gespraech IN $bereich"},
    {"dokument_quellen",
     "dokument IN (SELECT id FROM arbeitsdokumente WHERE gespraech IN $bereich)"},
    {"mitarbeiter_ablaeufe", "gespraech IN $bereich"},
    {"mitarbeiter_schritte",
     "ablauf IN (SELECT id FROM mitarbeiter_ablaeufe WHERE gespraech IN $bereich)"},
    {"gedaechtnis_bezuege", "gespraech IN $bereich"},
    {"gedaechtnis_begruendungen",
     "version IN (SELECT v.id FROM gedaechtnis_versionen v JOIN gedaechtnis_erinnerungen e ON "
     "e.id=v.erinnerung WHERE e.gespraech IN $bereich)"},
    {"gedaechtnis_ordnung", kErinnerungImBereich},
    {"gedaechtnis_ordnung_verlauf", kErinnerungImBereich},
    {"wiedervorlagen", "gespraech IN $bereich"},
    {"wiedervorlagen_versionen", "id IN (SELECT id FROM wiedervorlagen WHERE gespraech IN $bereich)"},
    {"nachrichten", "gespraech IN $bereich"},
    {"arbeit", "gespraech IN $bereich"},
    {"aktionen", "gespraech IN $bereich"},
    {"wissen", "gespraech IN $bereich"},
    {"gedaechtnis_faeden", "gespraech IN $bereich"},
    {"gedaechtnis_erinnerungen", "gespraech IN $bereich"},
    {"gedaechtnis_abschnitte", "gespraech IN $bereich"},
    {"gedaechtnis_objekte", "gespraech IN $bereich"},
    {"gedaechtnis_pflege_protokoll", "gespraech IN $bereich"},
    {"gedaechtnis_versionen", kErinnerungImBereich},
    {"gedaechtnis_pflege", kErinnerungImBereich},
}};

}  // namespace

Ergebnis<json> themenarchiv_loeschvorschau_berechnen(Verbindung& v, std::int64_t g,
                                                     std::int64_t jetzt, bool vollstaendig) {
    if (auto r = kontext::gespraech_kreis(v, g); !r) return std::unexpected(r.error());
    bool aktiv = false;
    std::uint32_t tage = 365;
    {
        auto a = v.vorbereiten(
            "SELECT aktiv,tage FROM gedaechtnis_aufbewahrung WHERE thema=(SELECT thema FROM "
            "gespraech_themen WHERE gespraech=?)");
        if (!a) return std::unexpected(a.error().text());
        a->binden(g);
        auto z = a->erste([](const Zeile& z) -> std::expected<std::pair<bool, std::uint32_t>,
                                                             store::StoreError> {
            auto a = z.flag(0);
            if (!a) return std::unexpected(a.error());
            auto t = z.u32(1);
            if (!t) return std::unexpected(t.error());
            return std::pair{*a, *t};
        });
        if (!z) return std::unexpected(z.error().text());
        if (*z) std::tie(aktiv, tage) = **z;
    }
    json gespraeche = json::array();
    {
        auto a = v.vorbereiten(mit_bereich("SELECT id,titel FROM gespraeche WHERE id IN $bereich "
                                           "ORDER BY id"));
        if (!a) return std::unexpected(a.error().text());
        a->binden(g);
        auto z = a->alle([](const Zeile& z) -> std::expected<json, store::StoreError> {
            auto p = id_und_text(z);
            if (!p) return std::unexpected(p.error());
            return json{{"id", p->first}, {"titel", std::move(p->second)}};
        });
        if (!z) return std::unexpected(z.error().text());
        gespraeche = kontext::als_array(std::move(*z));
    }
    std::array<std::int64_t, 4> c{};
    constexpr std::array<std::string_view, 4> kInhalte{
        "SELECT count(*) FROM gedaechtnis_erinnerungen e WHERE gespraech IN $bereich AND NOT "
        "EXISTS(SELECT 1 FROM gedaechtnis_entfernt x WHERE x.art='erinnerung' AND x.id=e.id)",
        "SELECT count(*) FROM wissen WHERE gespraech IN $bereich AND art='erinnerung'",
        "SELECT count(*) FROM gedaechtnis_abschnitte a WHERE gespraech IN $bereich AND NOT "
        "EXISTS(SELECT 1 FROM gedaechtnis_entfernt x WHERE x.art='abschnitt' AND x.id=a.id)",
        "SELECT count(*) FROM gedaechtnis_objekte o WHERE gespraech IN $bereich AND NOT "
        "EXISTS(SELECT 1 FROM gedaechtnis_entfernt x WHERE x.art='objekt' AND x.id=o.id)",
    };
    for (std::size_t i = 0; i < c.size(); ++i) {
        auto n = zaehlen(v, g, kInhalte[i]);
        if (!n) return std::unexpected(n.error());
        c[i] = *n;
    }
    // The last activity and the counts that read the same rows, each table in one pass: the
    // messages (originals), the versions (those kept) and the care rows (pinned ones).
    constexpr std::array<std::string_view, 3> kZeitUndZahl{
        "SELECT coalesce(max(zeit),0),count(*) FILTER (WHERE rolle IN "
        "('nutzer','assistent','briefing','wiedervorlagen')) FROM nachrichten WHERE gespraech IN "
        "$bereich",
        "SELECT coalesce(max(v.zeit),0),count(*) FILTER (WHERE NOT EXISTS(SELECT 1 FROM "
        "gedaechtnis_entfernt x WHERE x.art='erinnerung' AND x.id=e.id)) FROM "
        "gedaechtnis_versionen v JOIN gedaechtnis_erinnerungen e ON e.id=v.erinnerung WHERE "
        "e.gespraech IN $bereich",
        "SELECT coalesce(max(geprueft),0),count(*) FILTER (WHERE wichtig=1) FROM "
        "gedaechtnis_pflege WHERE erinnerung IN (SELECT id FROM gedaechtnis_erinnerungen WHERE "
        "gespraech IN $bereich)",
    };
    std::array<std::pair<std::int64_t, std::int64_t>, 3> zeit_und_zahl{};
    for (std::size_t i = 0; i < kZeitUndZahl.size(); ++i) {
        auto r = zwei_zahlen(v, g, kZeitUndZahl[i]);
        if (!r) return std::unexpected(r.error());
        zeit_und_zahl[i] = *r;
    }
    const auto [nachrichten_zeit, originale] = zeit_und_zahl[0];
    const auto [versionen_zeit, versionen] = zeit_und_zahl[1];
    const auto [geprueft, angeheftet] = zeit_und_zahl[2];
    auto uebrige = zaehlen(
        v, g,
        "SELECT max(zeit) FROM (SELECT coalesce(max(zeit),0) AS zeit FROM wissen WHERE gespraech "
        "IN $bereich UNION ALL SELECT coalesce(max(zeit),0) FROM gedaechtnis_pflege_protokoll "
        "WHERE gespraech IN $bereich UNION ALL SELECT coalesce(max(zeit),0) FROM "
        "gedaechtnis_aktivitaet WHERE gespraech IN $bereich)");
    if (!uebrige) return std::unexpected(uebrige.error());
    const auto zuletzt = std::max({nachrichten_zeit, versionen_zeit, geprueft, *uebrige});
    const auto dauer = static_cast<std::int64_t>(tage) * kTagMs;
    const auto fruehestens = zuletzt > std::numeric_limits<std::int64_t>::max() - dauer
                                 ? std::numeric_limits<std::int64_t>::max()
                                 : zuletzt + dauer;

    json gruende = json::array();
    const auto grund = [&](std::string_view sql, std::string_view text) -> Ergebnis<void> {
        auto n = zaehlen(v, g, sql);
        if (!n) return std::unexpected(n.error());
        if (*n > 0) gruende.push_back(text);
        return {};
    };
    const auto wenn = [&](bool bedingung, std::string_view text) {
        if (bedingung) gruende.push_back(text);
    };
    if (auto r = grund("SELECT count(*) FROM mitarbeiter_ablaeufe WHERE gespraech IN $bereich AND "
                       "status IN ('offen','laeuft','pausiert')",
                       "Offene Arbeitsabläufe schützen das Themenarchiv. Zuerst abschließen oder "
                       "stoppen.");
        !r)
        return std::unexpected(r.error());
    if (!vollstaendig) {
        wenn(!aktiv, "Aufbewahrungsregel ist noch nicht aktiviert.");
        wenn(jetzt < fruehestens, "Das gesamte Themenarchiv ruht noch nicht lange genug.");
        wenn(c[0] + c[1] + c[2] + c[3] == 0, "Keine zu bereinigenden Gedächtnisinhalte vorhanden.");
    }
    if (auto r = grund("SELECT count(*) FROM arbeit WHERE gespraech IN $bereich AND status NOT IN "
                       "('erledigt','abgebrochen','fehler')",
                       "Laufende oder noch nicht geklärte Arbeit schützt dieses Archiv.");
        !r)
        return std::unexpected(r.error());
    if (auto r = grund("SELECT count(*) FROM wiedervorlagen WHERE gespraech IN $bereich AND "
                       "status='offen'",
                       "Offene Wiedervorlagen oder Zusagen schützen ihren Themenzusammenhang.");
        !r)
        return std::unexpected(r.error());
    if (auto r = grund("SELECT count(*) FROM aktionen WHERE gespraech IN $bereich AND status NOT "
                       "IN ('erledigt','abgelehnt','abgelaufen','fehler')",
                       "Offene Freigaben oder unklare Aktionsausgänge müssen zuerst geklärt "
                       "werden.");
        !r)
        return std::unexpected(r.error());
    if (vollstaendig) {
        auto laufend = laufende_auftraege_vorhanden(v);
        if (!laufend) return std::unexpected(laufend.error());
        wenn(*laufend,
             "Bitte laufende Aufträge in allen Gesprächen vor der vollständigen Löschung "
             "abschließen oder stoppen.");
    } else {
        wenn(angeheftet > 0, "Angeheftete Erinnerungen schützen dieses Archiv.");
        if (auto r = grund("SELECT count(*) FROM gedaechtnis_konflikte k JOIN "
                           "gedaechtnis_erinnerungen e ON e.id=k.erinnerung WHERE e.gespraech IN "
                           "$bereich AND k.status='offen'",
                           "Offene Widersprüche müssen zuerst geklärt werden.");
            !r)
            return std::unexpected(r.error());
    }
    auto bezuege = kontext::bezuege_zu_anderen_zaehlen(v, g);
    if (!bezuege) return std::unexpected(bezuege.error());
    wenn(*bezuege > 0,
         "Bezüge zu anderen Themenarchiven schützen diese Inhalte. Bitte die zusammengehörigen "
         "Gespräche zuerst wieder verknüpfen.");

    const auto zahl = [&](std::string_view sql) { return zaehlen(v, g, sql); };
    auto vektoren = zahl(
        "SELECT count(*) FROM gedaechtnis_vektoren v JOIN gedaechtnis_versionen f ON "
        "f.id=v.version JOIN gedaechtnis_erinnerungen e ON e.id=f.erinnerung WHERE e.gespraech IN "
        "$bereich");
    if (!vektoren) return std::unexpected(vektoren.error());
    auto protokolle =
        zahl("SELECT count(*) FROM aktionen WHERE gespraech IN $bereich AND werkzeug!=''");
    if (!protokolle) return std::unexpected(protokolle.error());

    json weitere = nullptr;
    if (vollstaendig) {
        constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kWeitere{{
            {"dokumente",
             "SELECT count(*) FROM arbeitsdokumente WHERE gespraech IN $bereich AND "
             "status!='bereinigt'"},
            {"ablaeufe",
             "SELECT count(*) FROM mitarbeiter_ablaeufe WHERE gespraech IN $bereich AND "
             "titel!=''"},
            {"nachrichten",
             "SELECT count(*) FROM nachrichten WHERE gespraech IN $bereich AND "
             "rolle!='geloescht'"},
            {"arbeitsauftraege",
             "SELECT count(*) FROM arbeit WHERE gespraech IN $bereich AND art!='geloescht'"},
            {"regeln", "SELECT count(*) FROM wissen WHERE gespraech IN $bereich AND art='regel'"},
            {"wiedervorlagen",
             "SELECT count(*) FROM wiedervorlagen WHERE gespraech IN $bereich AND titel!=''"},
        }};
        weitere = json::object();
        for (const auto& [name, sql] : kWeitere) {
            auto n = zahl(sql);
            if (!n) return std::unexpected(n.error());
            weitere[std::string(name)] = *n;
        }
    }
    auto revision = kontext::gedaechtnis_revision_lesen(v);
    if (!revision) return std::unexpected(revision.error());
    auto thema = kontext::gespraech_thema_json(v, g);
    if (!thema) return std::unexpected(thema.error());
    const bool moeglich = gruende.empty();
    return json{
        {"erhalten", {{"aktionsprotokolle", *protokolle}, {"originale", originale}}},
        {"fruehestens", fruehestens},
        {"gespraeche", std::move(gespraeche)},
        {"hinweis", vollstaendig ? kHinweisVollstaendig : kHinweisBereinigung},
        {"moeglich", moeglich},
        {"regel", {{"aktiv", aktiv}, {"tage", tage}}},
        {"revision", *revision},
        {"schutzgruende", std::move(gruende)},
        {"thema", std::move(*thema)},
        {"umfang",
         {{"abschnitte", c[2]},
          {"erinnerungen", c[0]},
          {"manuell", c[1]},
          {"objekte", c[3]},
          {"versionen", versionen},
          {"vektoren", *vektoren}}},
        {"vollstaendig", vollstaendig},
        {"weitereInhalte", std::move(weitere)},
        {"zuletzt", zuletzt},
    };
}

Ergebnis<std::string> dateidaten_abdruck(Verbindung& v, std::int64_t g) {
    if (auto r = datei_tabellen_anlegen(v); !r) return std::unexpected(r.error());
    core::Sha256Strom strom;
    const std::function<void(std::string_view)> ziel = [&](std::string_view stueck) {
        strom.dazu(stueck);
    };
    Senke s(ziel);
    constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kDateitabellen{{
        {"agent_file_scopes", "conversation IN $bereich"},
        {"agent_file_plans", "conversation IN $bereich"},
        {"agent_file_plan_changes",
         "plan_id IN (SELECT id FROM agent_file_plans WHERE conversation IN $bereich)"},
        {"agent_file_versions", "conversation IN $bereich"},
        {"agent_file_payloads",
         "plan_id IN (SELECT id FROM agent_file_plans WHERE conversation IN $bereich)"},
    }};
    for (const auto& [tabelle, bedingung] : kDateitabellen)
        if (auto r = tabelle_dazu(s, v, g, tabelle, bedingung, typwert_dazu); !r)
            return std::unexpected(r.error());
    s.leeren();
    return core::sha256_hex(strom.fertig());
}

Ergebnis<void> themenarchiv_strom(Verbindung& v, std::int64_t g, const json& pruefung,
                                  const std::function<void(std::string_view)>& ziel) {
    Senke s(ziel);
    s(core::json::dump(pruefung));
    auto dateien = dateidaten_abdruck(v, g);
    if (!dateien) return std::unexpected(dateien.error());
    s(*dateien);
    auto sitzungen = editor_sitzungen_als_json(v, g, Sitzungsbereich::Thema);
    if (!sitzungen) return std::unexpected(sitzungen.error());
    s(*sitzungen);
    s("follow_up_conditions");
    {
        auto a = v.vorbereiten(mit_bereich(
            "SELECT reminder_id,definition,last_result,checked_at FROM follow_up_conditions WHERE "
            "reminder_id IN (SELECT id FROM wiedervorlagen WHERE gespraech IN $bereich) ORDER BY "
            "reminder_id"));
        if (!a) return std::unexpected(a.error().text());
        a->binden(g);
        for (;;) {
            auto schritt = a->schritt();
            if (!schritt) return std::unexpected(schritt.error().text());
            if (!*schritt) break;
            const auto z = a->zeile();
            auto id = z.i64(0);
            auto definition = z.text(1);
            auto ergebnis = z.text_opt(2);
            auto geprueft = z.i64(3);
            if (!id) return std::unexpected(id.error().text());
            if (!definition) return std::unexpected(definition.error().text());
            if (!ergebnis) return std::unexpected(ergebnis.error().text());
            if (!geprueft) return std::unexpected(geprueft.error().text());
            const auto text = core::json::dump(
                json::array({*id, std::move(*definition),
                             *ergebnis ? json(std::move(**ergebnis)) : json(nullptr), *geprueft}));
            laenge_dazu(s, text.size());
            s(text);
        }
    }
    for (const auto& [tabelle, bedingung] : kArchivtabellen)
        if (auto r = tabelle_dazu(s, v, g, tabelle, bedingung, wert_als_json_dazu); !r)
            return std::unexpected(r.error());
    s.leeren();
    return {};
}

Ergebnis<std::string> themenarchiv_abdruck(Verbindung& v, std::int64_t g, const json& pruefung) {
    core::Sha256Strom strom;
    if (auto r = themenarchiv_strom(v, g, pruefung,
                                    [&](std::string_view stueck) { strom.dazu(stueck); });
        !r)
        return std::unexpected(r.error());
    return core::sha256_hex(strom.fertig());
}

Ergebnis<json> loeschvorschau_erstellen(MitarbeiterDb& db, std::int64_t jetzt, bool vollstaendig) {
    auto& v = db.verbindung;
    auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error().text());
    auto pruefung = themenarchiv_loeschvorschau_berechnen(v, db.gespraech, jetzt, vollstaendig);
    if (!pruefung) return pruefung;
    auto abdruck = themenarchiv_abdruck(v, db.gespraech, *pruefung);
    if (!abdruck) return std::unexpected(abdruck.error());
    auto vorschau = std::move(*pruefung);
    if (vollstaendig) {
        auto sitzungen = editorsitzungen_des_bereichs(v, db.gespraech);
        if (!sitzungen) return std::unexpected(sitzungen.error());
        vorschau["editorSessionCount"] = sitzungen->size();
        if (!sitzungen->empty()) {
            const auto* alt = json_textfeld(vorschau, "hinweis");
            vorschau["hinweis"] = (alt ? *alt : std::string()) + std::string(kEditorHinweis);
        }
    }
    auto marke = platform::zufallsschluessel_erzeugen();
    if (!marke) return std::unexpected(std::string(marke.error().text()));
    const auto ablauf = jetzt + kVorschauGueltigMs;
    if (auto r = v.ausfuehren(
            "DELETE FROM gedaechtnis_loeschvorschau WHERE ablauf<? AND ergebnis IS NULL", jetzt);
        !r)
        return std::unexpected(r.error().text());
    const auto thema = kontext::ganzzahl_feld(vorschau.value("thema", json::object()), "id");
    if (!thema) return std::unexpected(std::string(kontext::kThemaFehlt));
    if (auto r = v.ausfuehren(
            "INSERT INTO gedaechtnis_loeschvorschau(marke,gespraech,thema,abdruck,ablauf,ergebnis,"
            "vollstaendig) VALUES(?,?,?,?,?,NULL,?)",
            *marke, db.gespraech, *thema, *abdruck, ablauf, vollstaendig);
        !r)
        return std::unexpected(r.error().text());
    vorschau["marke"] = *marke;
    vorschau["ablauf"] = ablauf;
    if (auto c = t->commit(); !c) return std::unexpected(c.error().text());
    return vorschau;
}

Ergebnis<json> aufbewahrung_uebersicht(Verbindung& v, std::int64_t g, std::int64_t jetzt) {
    auto kreis = kontext::gespraech_kreis(v, g);
    if (!kreis) return std::unexpected(kreis.error());
    auto eigenes = kontext::gespraech_thema_json(v, g);
    if (!eigenes) return std::unexpected(eigenes.error());
    const auto eigenes_thema = kontext::ganzzahl_feld(*eigenes, "id");
    auto a = v.vorbereiten(
        "SELECT min(g.gespraech) FROM gedaechtnis_aufbewahrung a JOIN gespraech_themen g ON "
        "g.thema=a.thema WHERE a.aktiv=1 AND a.thema IN (SELECT id FROM gedaechtnis_themen WHERE "
        "kreis=?1) GROUP BY a.thema");
    if (!a) return std::unexpected(a.error().text());
    a->binden(*kreis);
    auto vertreter = a->alle([](const Zeile& z) { return z.i64(0); });
    if (!vertreter) return std::unexpected(vertreter.error().text());
    json liste = json::array();
    for (const auto anderes : *vertreter) {
        auto thema = kontext::bereich_zaehlen(
            v, anderes, "SELECT coalesce((SELECT thema FROM gespraech_themen WHERE gespraech=?1),0)");
        if (!thema) return std::unexpected(thema.error());
        if (eigenes_thema && *thema == *eigenes_thema) continue;
        const auto datei = v.dateiname();
        if (datei.empty() || !platform::utf8_gueltig(datei))
            return std::unexpected(std::string("Speicherpfad fehlt."));
        // A plain reader: the caller may hold the write lock, and a second opener's
        // BEGIN IMMEDIATE would wait out its timeout and fail.
        auto leser = Verbindung::oeffnen(datei, store::Oeffnungsart{.nur_lesen = true});
        if (!leser) return std::unexpected(leser.error().text());
        auto pruefung = themenarchiv_loeschvorschau_berechnen(*leser, anderes, jetzt, false);
        if (!pruefung) return pruefung;
        if ((*pruefung)["moeglich"] == true)
            liste.push_back(json{{"gespraech", anderes},
                                 {"thema", (*pruefung)["thema"]},
                                 {"umfang", (*pruefung)["umfang"]}});
        if (liste.size() == 5) break;
    }
    return liste;
}

Ergebnis<json> aufbewahrung_werkzeug(Verbindung& v, std::int64_t g) {
    auto aktuell = themenarchiv_loeschvorschau_berechnen(v, g, core::jetzt_ms(), false);
    if (!aktuell) return aktuell;
    auto weitere = aufbewahrung_uebersicht(v, g, core::jetzt_ms());
    if (!weitere) return weitere;
    return json{{"aktuellesArchiv", std::move(*aktuell)},
                {"weitereFaelligeArchive", std::move(*weitere)}};
}

Ergebnis<json> bereinigung_vorschau(const std::filesystem::path& datenordner,
                                    std::int64_t gespraech, bool vollstaendig) {
    return im_gedaechtnis(datenordner, gespraech, [&](MitarbeiterDb& db) {
        return loeschvorschau_erstellen(db, core::jetzt_ms(), vollstaendig);
    });
}

namespace {

constexpr std::string_view kErinnerungenDesBereichs =
    "(SELECT id FROM gedaechtnis_erinnerungen WHERE gespraech IN $bereich)";

// What a clean-up removes or blanks, in this order; every statement takes the one parameter.
constexpr std::array<std::string_view, 26> kBereinigung{
    "INSERT OR IGNORE INTO gedaechtnis_entfernt SELECT 'erinnerung',id FROM "
    "gedaechtnis_erinnerungen WHERE gespraech IN $bereich",
    "INSERT OR IGNORE INTO gedaechtnis_entfernt SELECT 'faden',id FROM gedaechtnis_faeden WHERE "
    "gespraech IN $bereich",
    "INSERT OR IGNORE INTO gedaechtnis_entfernt SELECT 'abschnitt',id FROM gedaechtnis_abschnitte "
    "WHERE gespraech IN $bereich",
    "INSERT OR IGNORE INTO gedaechtnis_entfernt SELECT 'objekt',id FROM gedaechtnis_objekte WHERE "
    "gespraech IN $bereich",
    "INSERT OR IGNORE INTO kel_server_deletions(server,owner,kind,target,zeit) SELECT "
    "server,owner,'knowledge',knowledge,CAST(strftime('%s','now') AS INTEGER)*1000 FROM "
    "kel_server_knowledge WHERE erinnerung IN (SELECT id FROM gedaechtnis_erinnerungen WHERE "
    "gespraech IN $bereich)",
    "DELETE FROM kel_server_knowledge WHERE erinnerung IN (SELECT id FROM "
    "gedaechtnis_erinnerungen WHERE gespraech IN $bereich)",
    "DELETE FROM kel_server_imports WHERE receipt IS NULL AND ?1 IS NOT NULL",
    "DELETE FROM gedaechtnis_bezuege WHERE gespraech IN $bereich",
    "DELETE FROM gedaechtnis_begruendungen WHERE version IN (SELECT id FROM gedaechtnis_versionen "
    "WHERE erinnerung IN (SELECT id FROM gedaechtnis_erinnerungen WHERE gespraech IN $bereich))",
    "DELETE FROM gedaechtnis_vektoren WHERE version IN (SELECT id FROM gedaechtnis_versionen "
    "WHERE erinnerung IN (SELECT id FROM gedaechtnis_erinnerungen WHERE gespraech IN $bereich))",
    "DELETE FROM gedaechtnis_konflikte WHERE erinnerung IN (SELECT id FROM "
    "gedaechtnis_erinnerungen WHERE gespraech IN $bereich)",
    "DELETE FROM gedaechtnis_pflege WHERE erinnerung IN (SELECT id FROM gedaechtnis_erinnerungen "
    "WHERE gespraech IN $bereich)",
    "DELETE FROM gedaechtnis_ordnung WHERE erinnerung IN (SELECT id FROM gedaechtnis_erinnerungen "
    "WHERE gespraech IN $bereich)",
    "DELETE FROM gedaechtnis_ordnung_verlauf WHERE erinnerung IN (SELECT id FROM "
    "gedaechtnis_erinnerungen WHERE gespraech IN $bereich)",
    "UPDATE gedaechtnis_versionen SET text='',beleg=0,zitat='',quelle='' WHERE erinnerung IN "
    "(SELECT id FROM gedaechtnis_erinnerungen WHERE gespraech IN $bereich)",
    "UPDATE gedaechtnis_erinnerungen SET schluessel='__bereinigt__:'||id,aktuell=0,gesperrt=1 "
    "WHERE gespraech IN $bereich",
    "DELETE FROM gedaechtnis_zuordnung WHERE faden IN (SELECT id FROM gedaechtnis_faeden WHERE "
    "gespraech IN $bereich)",
    "DELETE FROM gedaechtnis_faden_alias WHERE quelle IN (SELECT id FROM gedaechtnis_faeden WHERE "
    "gespraech IN $bereich)",
    "UPDATE gedaechtnis_faeden SET titel='__bereinigt__:'||id WHERE gespraech IN $bereich",
    "UPDATE gedaechtnis_abschnitte SET inhalt='{}',quelle_hash='',modell='',gesperrt=1 WHERE "
    "gespraech IN $bereich",
    "UPDATE gedaechtnis_objekte SET inhalt='',hash='bereinigt:'||id WHERE gespraech IN $bereich",
    "UPDATE wissen SET art='bereinigt',text='',quelle='' WHERE gespraech IN $bereich AND "
    "art='erinnerung'",
    "DELETE FROM wissen_versionen WHERE id IN (SELECT id FROM wissen WHERE gespraech IN $bereich "
    "AND art='bereinigt')",
    "DELETE FROM gedaechtnis_pflege_protokoll WHERE gespraech IN $bereich",
    "UPDATE arbeit SET inhalt='{\"bereinigt\":true}' WHERE gespraech IN $bereich",
    "UPDATE nachrichten SET text='[Gedächtnisinhalt bereinigt]' WHERE gespraech IN $bereich AND "
    "rolle NOT IN ('nutzer','assistent','freigabe','briefing','wiedervorlagen')",
};

struct Vorschauzeile {
    std::int64_t thema = 0;
    std::string abdruck;
    std::int64_t ablauf = 0;
    std::optional<std::string> ergebnis;
    bool vollstaendig = false;
};

Ergebnis<Vorschauzeile> vorschau_lesen(Verbindung& v, std::int64_t g, std::string_view marke) {
    auto a = v.vorbereiten(
        "SELECT thema,abdruck,ablauf,ergebnis,vollstaendig FROM gedaechtnis_loeschvorschau "
        "WHERE marke=? AND gespraech=?");
    if (!a) return std::unexpected(a.error().text());
    a->binden(marke, g);
    auto z = a->erste([](const Zeile& z) -> std::expected<Vorschauzeile, store::StoreError> {
        auto thema = z.i64(0);
        if (!thema) return std::unexpected(thema.error());
        auto abdruck = z.text(1);
        if (!abdruck) return std::unexpected(abdruck.error());
        auto ablauf = z.i64(2);
        if (!ablauf) return std::unexpected(ablauf.error());
        auto ergebnis = z.text_opt(3);
        if (!ergebnis) return std::unexpected(ergebnis.error());
        auto voll = z.flag(4);
        if (!voll) return std::unexpected(voll.error());
        return Vorschauzeile{*thema, std::move(*abdruck), *ablauf, std::move(*ergebnis), *voll};
    });
    if (!z) return std::unexpected(z.error().text());
    if (!*z) return std::unexpected(std::string(kVorschauFehlt));
    return std::move(**z);
}

// An open preview checked again at `jetzt`: not expired, the same topic and fingerprint, no
// protection reason. Answers the check.
Ergebnis<json> vorschau_nachpruefen(Verbindung& v, std::int64_t g, const Vorschauzeile& zeile,
                                    std::int64_t jetzt) {
    if (jetzt > zeile.ablauf) return std::unexpected(std::string(kVorschauAbgelaufen));
    auto pruefung = themenarchiv_loeschvorschau_berechnen(v, g, jetzt, zeile.vollstaendig);
    if (!pruefung) return pruefung;
    const auto thema = kontext::ganzzahl_feld(pruefung->value("thema", json::object()), "id");
    if (!thema || *thema != zeile.thema) return std::unexpected(std::string(kVorschauVeraltet));
    auto abdruck = themenarchiv_abdruck(v, g, *pruefung);
    if (!abdruck) return std::unexpected(abdruck.error());
    if (*abdruck != zeile.abdruck) return std::unexpected(std::string(kVorschauVeraltet));
    if ((*pruefung)["moeglich"] != true) return std::unexpected(std::string(kArchivGeschuetzt));
    return pruefung;
}

template <class Sperre>
Ergebnis<std::optional<Sperre>> halten(const std::function<Ergebnis<Sperre>()>& sperre) {
    if (!sperre) return std::optional<Sperre>{};
    auto g = sperre();
    if (!g) return std::unexpected(g.error());
    return std::optional<Sperre>{std::move(*g)};
}

Ergebnis<void> im_bereich_ausfuehren(Verbindung& v, std::int64_t g, std::string_view sql) {
    auto a = v.vorbereiten(mit_bereich(sql));
    if (!a) return std::unexpected(a.error().text());
    a->binden(g);
    if (auto r = a->ausfuehren(); !r) return std::unexpected(r.error().text());
    return {};
}

// The conversations, jobs and everything hanging on them, reduced to tombstones in this order:
// the run's deletion row reads the mirrored conversations before they go, and the messages are
// blanked after the clean-up moved every boundary past them, so the index stays as it is.
constexpr std::array<std::string_view, 27> kVollstaendig{
    "DELETE FROM agent_editor_sessions WHERE conversation IN $bereich",
    "INSERT OR IGNORE INTO kel_server_deletions(server,owner,kind,target,zeit) SELECT "
    "server,owner,'conversation',conversation,CAST(strftime('%s','now') AS INTEGER)*1000 FROM "
    "kel_server_conversations WHERE gespraech IN $bereich",
    "INSERT OR IGNORE INTO kel_server_deletions(server,owner,kind,target,zeit) SELECT "
    "r.server,r.owner,'run',r.job,CAST(strftime('%s','now') AS INTEGER)*1000 FROM kel_server_runs "
    "r WHERE r.gespraech IN $bereich AND r.job IS NOT NULL AND NOT EXISTS(SELECT 1 FROM "
    "kel_server_conversations c WHERE c.gespraech=r.gespraech AND c.server=r.server AND "
    "c.owner=r.owner)",
    "DELETE FROM kel_server_conversations WHERE gespraech IN $bereich",
    "DELETE FROM kel_server_runs WHERE gespraech IN $bereich",
    "DELETE FROM agent_topics WHERE conversation IN $bereich",
    "DELETE FROM agent_card_closures WHERE conversation IN $bereich",
    "DELETE FROM agent_topic_routing WHERE conversation IN $bereich",
    "DELETE FROM agent_card_conversations WHERE conversation IN $bereich OR origin_conversation "
    "IN $bereich",
    "DELETE FROM dokument_quellen WHERE dokument IN (SELECT id FROM arbeitsdokumente WHERE "
    "gespraech IN $bereich)",
    "DELETE FROM ablauf_aktionen WHERE schritt IN (SELECT id FROM mitarbeiter_schritte WHERE "
    "ablauf IN (SELECT id FROM mitarbeiter_ablaeufe WHERE gespraech IN $bereich))",
    "UPDATE arbeitsdokumente SET name='',sha='geloescht:'||id,original=X'',quelle='{}',text='',"
    "struktur='',status='bereinigt',job=NULL,bindung=NULL,hinweis='',geprueft=0,zeit=0 WHERE "
    "gespraech IN $bereich",
    "UPDATE mitarbeiter_schritte SET titel='',status='abgebrochen',arbeit=NULL,ergebnis='',"
    "belege='[]' WHERE ablauf IN (SELECT id FROM mitarbeiter_ablaeufe WHERE gespraech IN "
    "$bereich)",
    "UPDATE mitarbeiter_ablaeufe SET titel='',ziel='',status='abgebrochen',zeit=0 WHERE gespraech "
    "IN $bereich",
    "UPDATE nachrichten SET text='',rolle='geloescht',zeit=0,arbeit=0 WHERE gespraech IN $bereich",
    "UPDATE aktionen SET werkzeug='',argumente='{}',ergebnis=NULL,status='abgelaufen',zeit=0 "
    "WHERE gespraech IN $bereich",
    "UPDATE arbeit SET inhalt='{}',art='geloescht',status='erledigt',zeit=0 WHERE gespraech IN "
    "$bereich",
    "UPDATE wissen SET art='bereinigt',text='',quelle='',zeit=0 WHERE gespraech IN $bereich",
    "DELETE FROM wissen_versionen WHERE id IN (SELECT id FROM wissen WHERE gespraech IN $bereich)",
    "UPDATE gedaechtnis_versionen SET zeit=0 WHERE erinnerung IN (SELECT id FROM "
    "gedaechtnis_erinnerungen WHERE gespraech IN $bereich)",
    "UPDATE gedaechtnis_abschnitte SET zeit=0 WHERE gespraech IN $bereich",
    "DELETE FROM gedaechtnis_analysen WHERE nachricht IN (SELECT id FROM nachrichten WHERE "
    "gespraech IN $bereich)",
    "DELETE FROM wiedervorlagen_versionen WHERE id IN (SELECT id FROM wiedervorlagen WHERE "
    "gespraech IN $bereich)",
    "DELETE FROM follow_up_conditions WHERE reminder_id IN (SELECT id FROM wiedervorlagen WHERE "
    "gespraech IN $bereich)",
    "UPDATE wiedervorlagen SET titel='',quelle=NULL,faellig_ms=0,zeit=0,nutzerauftrag=0 WHERE "
    "gespraech IN $bereich",
    "DELETE FROM rueckfragen_fragen WHERE gespraech IN $bereich",
    "UPDATE gespraeche SET titel='Gelöschtes Gespräch '||id,zeit=0,archiviert=1 WHERE id IN "
    "$bereich",
};

Ergebnis<void> dateiarbeit_des_bereichs_loeschen(Verbindung& v, std::int64_t g) {
    if (auto r = datei_tabellen_anlegen(v); !r) return std::unexpected(r.error());
    for (const auto sql :
         {"DELETE FROM agent_file_payloads WHERE plan_id IN (SELECT id FROM agent_file_plans "
          "WHERE conversation IN $bereich)",
          "DELETE FROM agent_file_plan_changes WHERE plan_id IN (SELECT id FROM agent_file_plans "
          "WHERE conversation IN $bereich)",
          "DELETE FROM agent_file_plans WHERE conversation IN $bereich",
          "DELETE FROM agent_file_versions WHERE conversation IN $bereich",
          "DELETE FROM agent_file_scopes WHERE conversation IN $bereich"})
        if (auto r = im_bereich_ausfuehren(v, g, sql); !r) return r;
    return {};
}

}  // namespace

Ergebnis<json> bereinigung_durchfuehren(MitarbeiterDb& db, std::string_view marke,
                                        std::int64_t jetzt, const Archivsperren& sperren) {
    auto dateien = halten(sperren.dateiauftraege);
    if (!dateien) return std::unexpected(dateien.error());
    auto& v = db.verbindung;
    const auto g = db.gespraech;
    auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error().text());
    auto zeile = vorschau_lesen(v, g, marke);
    if (!zeile) return std::unexpected(zeile.error());
    if (zeile->ergebnis) return json_lesen(*zeile->ergebnis);
    auto pruefung = vorschau_nachpruefen(v, g, *zeile, jetzt);
    if (!pruefung) return pruefung;
    const auto* gespraeche = json_feld(*pruefung, "gespraeche");
    if (!gespraeche || !gespraeche->is_array())
        return std::unexpected(std::string(kGespraechsbezugFehlt));
    for (const auto sql : kBereinigung)
        if (auto r = im_bereich_ausfuehren(v, g, sql); !r) return std::unexpected(r.error());
    for (const auto& eintrag : *gespraeche) {
        const auto id = json_ganzzahl(eintrag, "id");
        if (!id) return std::unexpected(std::string(kGespraechsbezugFehlt));
        if (auto r = v.ausfuehren(
                "INSERT INTO gedaechtnis_suche(gedaechtnis_suche,rowid,text) SELECT "
                "'delete',id,text FROM nachrichten WHERE gespraech=? AND id>coalesce((SELECT bis "
                "FROM gedaechtnis_bereinigt WHERE gespraech=?),0)",
                *id, *id);
            !r)
            return std::unexpected(r.error().text());
        if (auto r = v.ausfuehren(
                "INSERT INTO gedaechtnis_bereinigt SELECT ?,coalesce(max(id),0),? FROM nachrichten "
                "WHERE gespraech=? ON CONFLICT(gespraech) DO UPDATE SET "
                "bis=excluded.bis,zeit=excluded.zeit",
                *id, jetzt, *id);
            !r)
            return std::unexpected(r.error().text());
        for (std::string_view schluessel :
             {"kontextStand:", "analyseHinweis:", "kompressionHinweis:", "live:"})
            if (auto r = v.ausfuehren("DELETE FROM meta WHERE id=?",
                                      std::string(schluessel) + std::to_string(*id));
                !r)
                return std::unexpected(r.error().text());
    }
    if (zeile->vollstaendig)
        if (auto r = themenarchiv_vollstaendig_loeschen(db, zeile->thema); !r)
            return std::unexpected(r.error());
    if (auto r = kontext::gedaechtnis_geaendert_melden(v, g); !r)
        return std::unexpected(r.error());
    auto revision = kontext::gedaechtnis_revision_lesen(v);
    if (!revision) return std::unexpected(revision.error());
    const auto* umfang = json_feld(*pruefung, "umfang");
    json ergebnis{{"bereinigt", true},
                  {"revision", *revision},
                  {"thema", zeile->thema},
                  {"umfang", umfang ? *umfang : json(nullptr)},
                  {"vollstaendig", zeile->vollstaendig},
                  {"zeit", jetzt}};
    if (auto r = v.ausfuehren("UPDATE gedaechtnis_loeschvorschau SET ergebnis=? WHERE marke=?",
                              core::json::dump(ergebnis), marke);
        !r)
        return std::unexpected(r.error().text());
    if (auto c = t->commit(); !c) return std::unexpected(c.error().text());
    return ergebnis;
}

Ergebnis<json> bereinigung_ausfuehren(const std::filesystem::path& datenordner,
                                      std::int64_t gespraech, std::string_view marke,
                                      const Archivsperren& sperren) {
    // Held for the whole command: no working copy of a topic document opens meanwhile.
    auto arbeitskopien = halten(sperren.arbeitskopien);
    if (!arbeitskopien) return std::unexpected(arbeitskopien.error());
    return im_gedaechtnis(datenordner, gespraech, [&](MitarbeiterDb& db) -> Ergebnis<json> {
        const auto jetzt = core::jetzt_ms();
        auto bereich = loeschvorschau_vorpruefen(db.verbindung, db.gespraech, marke, jetzt);
        if (!bereich) return std::unexpected(bereich.error());
        // Closed before the transaction and not reopened when it fails: the preview says so.
        if (!bereich->empty()) {
            auto schluessel = editorsitzungen_des_bereichs(db.verbindung, db.gespraech);
            if (!schluessel) return std::unexpected(schluessel.error());
            if (sperren.editorarbeit_schliessen)
                if (auto r = sperren.editorarbeit_schliessen(*schluessel, *bereich); !r)
                    return std::unexpected(r.error());
        }
        return bereinigung_durchfuehren(db, marke, jetzt, sperren);
    });
}

Ergebnis<std::vector<std::string>> editorsitzungen_des_bereichs(Verbindung& v, std::int64_t g) {
    auto a = v.vorbereiten(mit_bereich(
        "SELECT session FROM agent_editor_sessions WHERE conversation IN $bereich ORDER BY "
        "session"));
    if (!a) return std::unexpected(a.error().text());
    a->binden(g);
    auto schluessel = a->alle([](const Zeile& z) { return z.text(0); });
    if (!schluessel) return std::unexpected(schluessel.error().text());
    return std::move(*schluessel);
}

Ergebnis<std::vector<std::int64_t>> loeschvorschau_vorpruefen(Verbindung& v, std::int64_t g,
                                                              std::string_view marke,
                                                              std::int64_t jetzt) {
    auto zeile = vorschau_lesen(v, g, marke);
    if (!zeile) return std::unexpected(zeile.error());
    if (zeile->ergebnis || !zeile->vollstaendig) return std::vector<std::int64_t>{};
    auto pruefung = vorschau_nachpruefen(v, g, *zeile, jetzt);
    if (!pruefung) return std::unexpected(pruefung.error());
    const auto* gespraeche = json_feld(*pruefung, "gespraeche");
    if (!gespraeche || !gespraeche->is_array())
        return std::unexpected(std::string(kGespraechsbezugFehlt));
    std::vector<std::int64_t> ids;
    for (const auto& eintrag : *gespraeche)
        if (const auto id = json_ganzzahl(eintrag, "id")) ids.push_back(*id);
    return ids;
}

Ergebnis<void> themenarchiv_vollstaendig_loeschen(MitarbeiterDb& db, std::int64_t thema) {
    auto& v = db.verbindung;
    const auto g = db.gespraech;
    if (auto r = dateiarbeit_des_bereichs_loeschen(v, g); !r) return r;
    for (const auto sql : kVollstaendig)
        if (auto r = im_bereich_ausfuehren(v, g, sql); !r) return r;
    auto einstellungen = mitarbeiter_einstellungen_laden(db);
    if (!einstellungen) return std::unexpected(einstellungen.error());
    auto a = v.vorbereiten(mit_bereich(
        "SELECT EXISTS(SELECT 1 FROM gespraech_themen WHERE gespraech=?2 AND gespraech IN "
        "$bereich)"));
    if (!a) return std::unexpected(a.error().text());
    a->binden(g, einstellungen->briefing.gespraech);
    auto im_bereich = a->erste([](const Zeile& z) { return z.flag(0); });
    if (!im_bereich) return std::unexpected(im_bereich.error().text());
    // Only a briefing of a deleted conversation stops; any other stored text stays as it is.
    if (im_bereich->value_or(false)) {
        einstellungen->briefing.aktiv = false;
        if (auto r = meta_schreiben(db, "einstellungen", core::json::to_json(*einstellungen)); !r)
            return r;
    }
    if (auto r = v.ausfuehren("UPDATE gedaechtnis_themen SET titel='Gelöschtes Themenarchiv' "
                              "WHERE id=?",
                              thema);
        !r)
        return std::unexpected(r.error().text());
    return meta_schreiben(db, "status", "Bereit");
}

}  // namespace kelvo::mitarbeiter
