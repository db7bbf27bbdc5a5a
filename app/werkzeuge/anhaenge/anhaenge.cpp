#include "app/werkzeuge/anhaenge/anhaenge.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/dateien/dateiname.hpp"
#include "app/komposition/signatur_einfuegen.hpp"
#include "app/mcp/katalog.hpp"
#include "app/werkzeugruf/argumente.hpp"
#include "app/werkzeugruf/rueckfrage.hpp"
#include "core/base64url.hpp"
#include "core/utf8.hpp"
#include "platform/utf8.hpp"
#include "platform/zufall.hpp"

namespace kelvo::app {

namespace {

using Json = nlohmann::json;
using Umgebung = std::shared_ptr<const McpUmgebung>;

constexpr const auto& kFenster = werkzeugruf::MCP_KARTEN[0];
constexpr const auto& kLaden = werkzeugruf::MCP_KARTEN[1];
constexpr const auto& kSpeichern = werkzeugruf::MCP_KARTEN[2];

constexpr std::uint64_t kInlineGrenze = 5'242'880;
constexpr std::string_view kZuGross =
    "Der Anhang ist für die MCP-Antwort zu groß (maximal 5 MiB). Bitte mail.anhang_speichern "
    "verwenden.";

namespace j = core::json;

// The file name is checked before the folder is named.
struct Speichername {
    std::string dateiname;
    static constexpr auto json_fields() {
        return j::record("Speichername", j::field("dateiname", &Speichername::dateiname)).lenient();
    }
};

struct Zielordner {
    std::string ordner;
    static constexpr auto json_fields() {
        return j::record("Zielordner", j::field("ordner", &Zielordner::ordner, j::trimmed,
                                                textgrenze, begrenzter_pflichttext))
            .lenient();
    }
};

struct Fensterargumente {
    std::optional<std::string> betreff;  // as written: the window's title
    std::string text;
    Json an;  // checked only when given
    std::string konto;
    static constexpr auto json_fields() {
        using A = Fensterargumente;
        return j::record("Fensterargumente", j::field("betreff", &A::betreff),
                         j::field("text", &A::text, j::trimmed), j::field("an", &A::an),
                         j::field("konto", &A::konto, j::trimmed))
            .lenient();
    }
};

template <class T>
std::expected<T, std::string> lesen(const Json& argumente) {
    auto gelesen = j::from_value<T>(argumente);
    if (!gelesen) return std::unexpected(gelesen.error().text());
    return std::move(*gelesen);
}

bool ist_textkandidat(const std::string& art, const std::string& dateiname) {
    if (art.starts_with("text/") || art == "application/csv" || art == "application/json" ||
        art.ends_with("+xml"))
        return true;
    if (art != "application/octet-stream" && art != "application/vnd.ms-excel") return false;
    std::string klein = dateiname;
    std::transform(klein.begin(), klein.end(), klein.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    return klein.ends_with(".csv");
}

McpErgebnis anhang_laden(const McpUmgebung& u, const Json& argumente, std::uint64_t stempel) {
    auto bezug = mailanhang_laden(*u.betrieb, argumente);
    if (!bezug) return abgewiesen(bezug.error());
    if (bezug->eintrag.size > kInlineGrenze) return abgewiesen(kZuGross);
    auto inhalt = mcp_anhang_laden(u, *bezug, kLaden.name, stempel);
    if (!inhalt) return std::unexpected(std::move(inhalt.error()));
    if (inhalt->daten.size() > kInlineGrenze) return abgewiesen(kZuGross);
    const std::string_view bytes(reinterpret_cast<const char*>(inhalt->daten.data()),
                                 inhalt->daten.size());
    const bool als_text =
        ist_textkandidat(inhalt->art, bezug->eintrag.filename) && platform::utf8_gueltig(bytes);
    nlohmann::ordered_json aus;
    aus["name"] = bezug->eintrag.filename;
    aus["art"] = inhalt->art;
    aus["groesse"] = inhalt->daten.size();
    aus["kodierung"] = als_text ? "utf-8" : "base64";
    aus["inhalt"] = als_text ? std::string(bytes) : core::base64_kodieren(bytes);
    return Json::parse(aus.dump());
}

// Saving up to the question; then the rest after the answer.
void anhang_speichern(const Umgebung& u, Json argumente, std::uint64_t stempel, McpFertig fertig,
                      const McpAufrufende& ende) {
    auto bezug = mailanhang_laden(*u->betrieb, argumente);
    if (!bezug) return fertig(abgewiesen(bezug.error()));
    const auto sicher = sicherer_dateiname(bezug->eintrag.filename);
    auto wunsch = lesen<Speichername>(argumente);
    if (!wunsch) return fertig(abgewiesen(wunsch.error()));
    auto name = dateiname_pruefen(wunsch->dateiname, sicher);
    if (!name) return fertig(abgewiesen(name.error()));
    auto ziel = lesen<Zielordner>(argumente);
    if (!ziel) return fertig(abgewiesen(ziel.error()));
    auto ordner = std::move(ziel->ordner);
    if (!u->ordner_pruefen || !u->anhang_ablegen)
        return fertig(abgewiesen("Das Speichern von Anhängen ist nicht verfügbar."));
    std::expected<std::string, std::string> bestaetigt;
    try {
        bestaetigt = u->ordner_pruefen(ordner);
    } catch (const std::exception& e) {
        return fertig(abgewiesen(std::string("Die Prüfung des Zielordners brach ab: ") + e.what()));
    }
    if (!bestaetigt) return fertig(abgewiesen(bestaetigt.error()));
    if (auto z = mcp_werkzeug_zulassen(*u->zustand, kSpeichern.name, true, stempel); !z)
        return fertig(std::unexpected(std::move(z.error())));
    auto text = mcp_speicherfrage_text(bezug->eintrag, *bestaetigt, *name);
    mcp_bestaetigung_abwarten(
        u, std::move(text), std::string(kSpeichern.name), argumente, ende,
        [u, stempel, fertig, bezug = std::move(*bezug), name = std::move(*name),
         ordner = std::move(ordner),
         bestaetigt = std::move(*bestaetigt)](std::expected<void, std::string> ja) {
            if (!ja) return fertig(abgewiesen(ja.error()));
            if (auto z = mcp_werkzeug_zulassen(*u->zustand, kSpeichern.name, true, stempel); !z)
                return fertig(std::unexpected(std::move(z.error())));
            auto inhalt = mcp_anhang_laden(*u, bezug, kSpeichern.name, stempel);
            if (!inhalt) return fertig(std::unexpected(std::move(inhalt.error())));
            std::expected<std::filesystem::path, std::string> pfad;
            const auto groesse = inhalt->daten.size();
            try {
                pfad =
                    u->anhang_ablegen(ordner, bestaetigt, name, std::move(inhalt->daten), stempel);
            } catch (const std::exception& e) {
                return fertig(
                    abgewiesen(std::string("Das Speichern des Anhangs brach ab: ") + e.what()));
            }
            if (!pfad) return fertig(abgewiesen(pfad.error()));
            nlohmann::ordered_json aus;
            aus["gespeichert"] = true;
            aus["pfad"] = pfad->string();
            aus["groesse"] = groesse;
            fertig(Json::parse(aus.dump()));
        });
}

McpErgebnis fenster_oeffnen(const McpUmgebung& u, const Json& argumente, std::uint64_t stempel) {
    auto f = lesen<Fensterargumente>(argumente);
    if (!f) return abgewiesen(f.error());
    const std::string betreff(core::utf8::trimmen(f->betreff.value_or(std::string())));
    const std::string& text = f->text;
    if (betreff.empty() || betreff.size() > 500 || text.empty() || text.size() > 100'000)
        return abgewiesen("Betreff und Text sind erforderlich (maximal 500 bzw. 100.000 Zeichen).");
    std::vector<std::string> an;
    if (j::has_argument(argumente, "an")) {
        if (!f->an.is_array() || f->an.size() > 50)
            return abgewiesen("Empfänger müssen eine Liste mit höchstens 50 Adressen sein.");
        auto liste = empfaengerliste_lesen(f->an);
        if (!liste) return abgewiesen(liste.error());
        an = std::move(*liste);
    }
    const std::string& konto = f->konto;
    if (konto.size() > 320) return abgewiesen("Die Postfachkennung ist zu lang.");
    std::string an_text;
    for (const auto& e : an) an_text += (an_text.empty() ? "" : ", ") + e;
    Json inhalt = {{"an", an_text},
                   {"cc", ""},
                   {"bcc", ""},
                   {"betreff", betreff},
                   {"html", zeilen_html_maskieren(text)},
                   {"mailId", ""},
                   {"konto", konto},
                   {"modus", "antwort"}};
    auto zufall = platform::zufallsschluessel_erzeugen();
    if (!zufall) return abgewiesen(zufall.error().text());
    const std::string token = "mcp-" + *zufall;
    {
        auto e = u.zustand->einstellungen.sperren();
        if (!e) return abgewiesen(kMcpKernUnklar);
        const auto& s = **e;
        const bool schreiben = std::find(s.config.rechte.begin(), s.config.rechte.end(),
                                         Recht::mail_schreiben) != s.config.rechte.end();
        if (!s.config.aktiv || s.stempel != stempel || !schreiben)
            return abgewiesen(kMcpFreigabeAufgehoben);
        auto ablage = u.zustand->fensterinhalte.sperren();
        if (!ablage) return abgewiesen(kMcpKernUnklar);
        const auto jetzt = std::chrono::steady_clock::now();
        std::erase_if(**ablage, [&](const auto& p) {
            return jetzt - p.second.erstellt > kFensterinhaltAlter;
        });
        if ((*ablage)->size() >= kHoechstFensterinhalte)
            return abgewiesen("Zu viele vorbereitete MCP-Fenster sind offen.");
        (*ablage)->insert_or_assign(token, Fensterinhalt{jetzt, std::move(inhalt)});
    }
    const std::string titel = f->betreff.value_or("Neue Nachricht");
    const std::string label = "verfassen-" + token;
    platform::FensterAngaben angaben{
        label, "index.html?fenster=verfassen&token=" + token, titel, 1080, 780, 560, 420};
    auto offen =
        u.fenster
            ? u.fenster->oeffnen(angaben)
            : std::expected<void, std::string>(std::unexpected(std::string("kein Fensterdienst")));
    if (!offen) {
        if (auto ablage = u.zustand->fensterinhalte.sperren()) (*ablage)->erase(token);
        return abgewiesen("Das Verfassen-Fenster liess sich nicht öffnen: " + offen.error());
    }
    if (auto z = mcp_werkzeug_zulassen(*u.zustand, kFenster.name, true, stempel); !z) {
        (void)u.fenster->zerstoeren(label);
        return std::unexpected(std::move(z.error()));
    }
    (void)u.fenster->fokussieren(label);
    return Json{{"fenster", "geoeffnet"}, {"gesendet", false}, {"gespeichert", false}};
}

}  // namespace

void mcp_fenster_werkzeug(const Umgebung& u, Json argumente, std::uint64_t stempel,
                          McpFertig fertig, const McpAufrufende&) {
    mcp_im_pool(u, std::move(fertig), [u, argumente = std::move(argumente), stempel] {
        return fenster_oeffnen(*u, argumente, stempel);
    });
}

void mcp_anhang_laden_werkzeug(const Umgebung& u, Json argumente, std::uint64_t stempel,
                               McpFertig fertig, const McpAufrufende&) {
    mcp_im_pool(u, std::move(fertig), [u, argumente = std::move(argumente), stempel] {
        return anhang_laden(*u, argumente, stempel);
    });
}

void mcp_anhang_speichern_werkzeug(const Umgebung& u, Json argumente, std::uint64_t stempel,
                                   McpFertig fertig, const McpAufrufende& ende) {
    u->laufzeit->starten([u, argumente = std::move(argumente), stempel, fertig, ende]() mutable {
        try {
            anhang_speichern(u, std::move(argumente), stempel, fertig, ende);
        } catch (const std::exception& e) {
            fertig(abgewiesen(std::string("Der Aufruf brach ab: ") + e.what()));
        }
    });
}

}  // namespace kelvo::app
