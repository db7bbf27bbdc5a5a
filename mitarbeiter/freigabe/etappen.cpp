#include "mitarbeiter/freigabe/etappen.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/json.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/arbeit/ablauf.hpp"
#include "mitarbeiter/freigabe/aktionsjournal.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;
using store::Zeile;

bool ist_wahr(const json* w) { return w && w->is_boolean() && w->get<bool>(); }
bool ist_falsch(const json* w) { return w && w->is_boolean() && !w->get<bool>(); }

// A non-negative integer of the payload, else `sonst`.
std::int64_t zaehler(const json& inhalt, std::string_view schluessel, std::int64_t sonst) {
    const auto* w = json_feld(inhalt, schluessel);
    if (!w || !w->is_number_integer()) return sonst;
    if (w->is_number_unsigned())
        return w->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)
                   ? sonst
                   : static_cast<std::int64_t>(w->get<std::uint64_t>());
    return w->get<std::int64_t>() < 0 ? sonst : w->get<std::int64_t>();
}

// A list that takes each text once.
struct Einmalliste {
    std::vector<std::string> texte;
    void dazu(std::string t) {
        if (std::find(texte.begin(), texte.end(), t) == texte.end()) texte.push_back(std::move(t));
    }
};

void auswerten(std::string_view werkzeug, const json& ergebnis, Einmalliste& erledigt,
               Einmalliste& probleme) {
    if (werkzeugergebnis_ist_erfolg(ergebnis)) {
        const auto* status = json_feld(ergebnis, "status");
        const auto* anfrage = json_feld(ergebnis, "requestId");
        if (status && *status == "queued" && anfrage && anfrage->is_number()) {
            erledigt.dazu("An die Oberfläche übergeben – Ergebnis noch offen");
        } else if (ist_wahr(json_feld(ergebnis, "eingereiht")) ||
                   ist_wahr(json_feld(ergebnis, "queued"))) {
            const auto* karte = app::werkzeugruf::kern_werkzeugdefinition_finden(werkzeug);
            const std::string art(karte && !karte->vorgemerkt.empty() ? karte->vorgemerkt
                                                                      : "Änderung vorgemerkt");
            erledigt.dazu(art + " – eingereiht, Serverausgang noch zu prüfen");
        } else {
            erledigt.dazu(std::string(erledigt_bezeichnung(werkzeug)));
        }
        return;
    }
    if (const auto* f = json_feld(ergebnis, "fehler"); f && f->is_string())
        probleme.dazu(
            std::string(core::utf8::zeichen_anfang(f->get_ref<const std::string&>(), 350)));
}

}  // namespace

std::optional<json> dialogergebnis_lesen(const json& eintrag) {
    const auto* e = json_feld(eintrag, "ergebnis");
    if (!e) return std::nullopt;
    if (!e->is_string()) return *e;
    auto j = core::json::parse(e->get_ref<const std::string&>());
    if (!j) return std::nullopt;
    return std::move(*j);
}

bool werkzeugergebnis_ist_erfolg(const json& e) {
    if (!e.is_object() || e.contains("fehler")) return false;
    if (ist_falsch(json_feld(e, "ausgefuehrt")) || ist_wahr(json_feld(e, "abgelehnt")) ||
        ist_falsch(json_feld(e, "success")) || ist_falsch(json_feld(e, "ok")))
        return false;
    if (const auto* s = json_feld(e, "status"); s && s->is_string())
        for (std::string_view schlecht : {"error", "fehler", "failed", "abgelehnt", "abgelaufen",
                                          "ausgang_pruefen", "ausgang_unbekannt"})
            if (*s == schlecht) return false;
    return true;
}

bool ergebnis_hat_offene_schritte(const json& e) {
    if (!werkzeugergebnis_ist_erfolg(e)) return false;
    const auto* s = json_feld(e, "schritte");
    if (!s || !s->is_array()) return false;
    return std::any_of(s->begin(), s->end(), [](const json& schritt) {
        const auto* st = json_feld(schritt, "status");
        return !(st && *st == "erledigt");
    });
}

std::string_view etappen_folgetext(bool hat_schritte) {
    return hat_schritte ? "Die Ergebnisse abschließend prüfen und die Gesamtantwort erstellen."
                        : "Den ursprünglichen Auftrag anhand der vorhandenen Ergebnisse "
                          "weiterbearbeiten. Noch offene Teilaufgaben zuerst im Arbeitsplan "
                          "konkretisieren.";
}

std::string_view erledigt_bezeichnung(std::string_view w) {
    if (const auto* karte = app::werkzeugruf::kern_werkzeugdefinition_finden(w))
        return karte->erledigt.empty() ? "Werkzeugergebnis liegt vor" : karte->erledigt;
    if (const auto* karte = mitarbeiterkarte_finden(w); karte && !karte->erledigt.empty())
        return karte->erledigt;
    return "Werkzeugergebnis liegt vor";
}

Ergebnis<json> etappenbericht_erstellen(const Werkzeugregister& register_, MitarbeiterDb& db,
                                        std::int64_t arbeit, const json& inhalt) {
    Einmalliste erledigt, probleme;
    const auto* dialog = json_feld(inhalt, "dialog");
    if (dialog && dialog->is_array()) {
        for (std::size_t i = 0; i + 1 < dialog->size(); ++i) {
            const auto* werkzeug = json_feld((*dialog)[i], "werkzeug");
            if (!werkzeug || !werkzeug->is_string()) continue;
            const auto& name = werkzeug->get_ref<const std::string&>();
            auto ergebnis = dialogergebnis_lesen((*dialog)[i + 1]);
            if (!ergebnis) continue;
            if (!eingebautes_werkzeug_ist_lesend(register_, name)) {
                const auto* a = json_feld((*dialog)[i], "argumente");
                // An approved call carries its action's number: the model's copy
                // of its arguments lacks the host's annotations.
                const auto nummer = json_ganzzahl((*dialog)[i], "aktion");
                auto s = db.verbindung.vorbereiten(
                    "SELECT status,ergebnis FROM aktionen WHERE arbeit=?1 AND gespraech=?2 AND "
                    "werkzeug=?3 AND (argumente=?4 OR id=?5) ORDER BY id DESC LIMIT 1");
                if (!s) return std::unexpected(s.error().text());
                s->binden(arbeit, db.gespraech, name, json_text(a ? *a : json()),
                          nummer.value_or(-1));
                struct Satz {
                    std::string status;
                    std::optional<std::string> ergebnis;
                };
                auto satz = s->erste([](const Zeile& z) -> std::expected<Satz, store::StoreError> {
                    auto st = z.text(0);
                    if (!st) return std::unexpected(st.error());
                    auto e = z.text_opt(1);
                    if (!e) return std::unexpected(e.error());
                    return Satz{std::move(*st), std::move(*e)};
                });
                if (!satz) return std::unexpected(satz.error().text());
                if (!*satz) {
                    probleme.dazu(std::string(werkzeug_bezeichnung(name)) +
                                  ": keine bestätigte Ausführung protokolliert");
                    continue;
                }
                if ((*satz)->status != "erledigt") {
                    probleme.dazu(std::string(werkzeug_bezeichnung(name)) + ": " +
                                  std::string(aktionsstatus_bezeichnung((*satz)->status)));
                    continue;
                }
                ergebnis = json_oder_null((*satz)->ergebnis);
            }
            auswerten(name, *ergebnis, erledigt, probleme);
        }
    }
    auto p = db.verbindung.vorbereiten(
        "SELECT DISTINCT p.id FROM mitarbeiter_ablaeufe p WHERE p.gespraech=?1 AND p.titel!='' AND "
        "(EXISTS(SELECT 1 FROM mitarbeiter_schritte s WHERE s.ablauf=p.id AND s.arbeit=?2) OR "
        "EXISTS(SELECT 1 FROM aktionen a WHERE a.arbeit=?2 AND a.gespraech=?1 AND "
        "a.werkzeug='ablauf.planen' AND a.status='erledigt' AND json_valid(a.ergebnis) AND "
        "json_extract(a.ergebnis,'$.id')=p.id)) ORDER BY p.id");
    if (!p) return std::unexpected(p.error().text());
    p->binden(db.gespraech, arbeit);
    auto plaene = p->alle([](const Zeile& z) { return z.i64(0); });
    if (!plaene) return std::unexpected(plaene.error().text());
    std::vector<std::string> fertig, offen;
    for (auto id : *plaene) {
        auto plan = ablauf_laden(db.verbindung, db.gespraech, id);
        if (!plan) return std::unexpected(plan.error());
        for (const auto& schritt : (*plan)["schritte"]) {
            const auto* t = json_feld(schritt, "titel");
            std::string titel = t && t->is_string() ? t->get<std::string>() : std::string();
            bool belegt = true;
            if (const auto* belege = json_feld(schritt, "belege"); belege && belege->is_array())
                for (const auto& b : *belege) {
                    const auto* art = json_feld(b, "art");
                    if (!art || *art != "aktion") continue;
                    const std::int64_t aktion = json_ganzzahl(b, "id").value_or(0);
                    auto da = abfrage_wahr(
                        db.verbindung,
                        "SELECT EXISTS(SELECT 1 FROM aktionen WHERE id=? AND gespraech=? "
                        "AND status='erledigt')",
                        aktion, db.gespraech);
                    if (!da) return std::unexpected(da.error());
                    belegt = belegt && *da;
                }
            const auto* status = json_feld(schritt, "status");
            (status && *status == "erledigt" && belegt ? fertig : offen)
                .push_back(std::move(titel));
        }
    }
    const bool hat_schritte = !fertig.empty() || !offen.empty();
    json bericht;
    json completed = erledigt.texte;
    for (auto& f : fertig) completed.push_back(f);
    bericht["completed"] = std::move(completed);
    bericht["next"] = offen.empty() ? std::string(etappen_folgetext(hat_schritte)) : offen.front();
    json remaining = offen;
    if (!hat_schritte)
        remaining.push_back(
            "Der vollständige Auftrag ist noch nicht als erledigt bestätigt; ein vollständiger "
            "Teilaufgabenplan liegt noch nicht vor.");
    else if (offen.empty())
        remaining.push_back("Abschließende Prüfung und Gesamtantwort.");
    bericht["remaining"] = std::move(remaining);
    bericht["issues"] = probleme.texte;
    bericht["number"] = zaehler(inhalt, "stageNumber", 1);
    bericht["stepsUsed"] = std::max<std::int64_t>(
        0, werkzeugaufrufe_zaehlen(inhalt) - zaehler(inhalt, "stageStart", 0));
    bericht["stepLimit"] = kEtappenSchritte;
    const auto* frage = json_feld(inhalt, "stageQuestion");
    bericht["waiting"] = frage && frage->is_object();
    return bericht;
}

Ergebnis<void> etappenfrage_stellen(const Werkzeugregister& register_, MitarbeiterDb& db,
                                    std::int64_t arbeit, const json& inhalt, std::int64_t jetzt) {
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error().text());
    auto aktiv =
        abfrage_wahr(db.verbindung,
                     "SELECT EXISTS(SELECT 1 FROM arbeit WHERE id=? AND gespraech=? AND status IN "
                     "('wartet','laeuft','fehler') AND "
                     "coalesce(json_extract(inhalt,'$.bereinigt'),0)=0)",
                     arbeit, db.gespraech);
    if (!aktiv) return std::unexpected(aktiv.error());
    if (!*aktiv) return {};
    auto bericht = etappenbericht_erstellen(register_, db, arbeit, inhalt);
    if (!bericht) return std::unexpected(bericht.error());
    const auto* text = json_feld(inhalt, "text");
    const std::string auftrag(core::utf8::zeichen_anfang(
        text && text->is_string() ? text->get_ref<const std::string&>() : "Hintergrundauftrag",
        240));
    const auto& next = (*bericht)["next"];
    const std::string danach =
        next.is_string() ? next.get<std::string>() : "Den Auftrag fortsetzen.";
    const std::string frage =
        "Für „" + auftrag +
        "“ habe ich eine Etappe bearbeitet. Den bisherigen Stand und die offenen Punkte siehst du "
        "in der Auftragskarte. Als Nächstes: " +
        danach +
        "\n\nSoll ich mit der nächsten Etappe weitermachen?\n```vorschlaege\n[\"Ja, mach mit der "
        "nächsten Etappe weiter.\",\"Später, bitte pausieren.\"]\n```";
    if (auto r = nachricht_zur_arbeit_einfuegen(db, arbeit, "job", json_text({{"jobId", arbeit}}),
                                                jetzt);
        !r)
        return std::unexpected(r.error());
    auto m = nachricht_zur_arbeit_einfuegen(db, arbeit, "stage_question", frage, jetzt);
    if (!m) return std::unexpected(m.error());
    json neu = inhalt.is_object() ? inhalt : json::object();
    if (!neu.contains("stageHistory") || !neu["stageHistory"].is_array())
        neu["stageHistory"] = json::array();
    neu["stageHistory"].push_back(std::move(*bericht));
    neu["stageQuestion"] = {{"messageId", *m}, {"time", jetzt}, {"answered", false}};
    neu.erase("failure");
    if (auto r = db.verbindung.ausfuehren(
            "UPDATE arbeit SET status='stage_wait',inhalt=? WHERE id=? AND gespraech=?",
            json_text(neu), arbeit, db.gespraech);
        !r)
        return std::unexpected(r.error().text());
    if (auto r =
            meta_schreiben(db, "status", "Etappe pausiert – ich warte auf deine Antwort im Chat.");
        !r)
        return r;
    if (auto c = t->commit(); !c) return std::unexpected(c.error().text());
    return {};
}

}  // namespace kelvo::mitarbeiter
