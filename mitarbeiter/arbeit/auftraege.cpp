#include "mitarbeiter/arbeit/auftraege.hpp"

#include <string>

#include "core/json.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/freigabe/etappen.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;
using store::Zeile;

const std::string* text_von(const json* w) {
    return w && w->is_string() ? &w->get_ref<const std::string&>() : nullptr;
}

Ergebnis<json> inhalt_lesen(const std::string& text) {
    auto j = core::json::parse(text);
    if (!j) return std::unexpected(j.error().text());
    return std::move(*j);
}

template <class... T>
Ergebnis<std::int64_t> zahl(store::Verbindung& v, std::string_view sql, const T&... werte) {
    auto a = v.vorbereiten(sql);
    if (!a) return std::unexpected(a.error().text());
    a->binden(werte...);
    auto w = a->erste([](const Zeile& z) { return z.i64(0); });
    if (!w) return std::unexpected(w.error().text());
    return w->value_or(0);
}

std::string titel(const json& inhalt, std::string_view art) {
    const auto* t = text_von(json_feld(inhalt, "text"));
    std::string_view ganz;
    if (t && !core::utf8::ist_leer(*t))
        ganz = *t;
    else if (art == "ereignis")
        ganz = "Neue Einträge prüfen";
    else if (art == "briefing")
        ganz = "Tagesbriefing erstellen";
    else if (art == "freigabe")
        ganz = "Bestätigte Aktion ausführen";
    else
        ganz = "Hintergrundarbeit bearbeiten";
    return std::string(core::utf8::zeichen_anfang(ganz, 240));
}

struct Arbeitszeile {
    std::int64_t id;
    std::string art, status, inhalt;
    std::int64_t zeit;
};

}  // namespace

Ergebnis<json> aktueller_auftrag_stand(MitarbeiterDb& db) {
    auto a = db.verbindung.vorbereiten(
        "SELECT id,status,inhalt FROM arbeit WHERE gespraech=? AND status IN ('laeuft','wartet') "
        "ORDER BY CASE status WHEN 'laeuft' THEN 0 ELSE 1 END,id LIMIT 1");
    if (!a) return std::unexpected(a.error().text());
    a->binden(db.gespraech);
    auto z = a->erste([](const Zeile& z) -> std::expected<Arbeitszeile, store::StoreError> {
        auto id = z.i64(0);
        if (!id) return std::unexpected(id.error());
        auto status = z.text(1);
        if (!status) return std::unexpected(status.error());
        auto inhalt = z.text(2);
        if (!inhalt) return std::unexpected(inhalt.error());
        return Arbeitszeile{*id, "", std::move(*status), std::move(*inhalt), 0};
    });
    if (!z) return std::unexpected(z.error().text());
    if (!*z) return json{{"jobId", nullptr}, {"status", "Bereit"}};
    const auto& job = **z;
    auto inhalt = inhalt_lesen(job.inhalt);
    if (!inhalt) return std::unexpected(inhalt.error());
    auto laufend = meta_lesen(db, "runningJob");
    if (!laufend) return std::unexpected(laufend.error());
    auto gespraech = meta_lesen(db, "runningConversation");
    if (!gespraech) return std::unexpected(gespraech.error());
    const bool aktuell =
        *laufend == std::to_string(job.id) && *gespraech == std::to_string(db.gespraech);
    const auto* warten = json_feld(*inhalt, "waitingForAccount");
    const auto* ausstehend = json_feld(*inhalt, "ausstehend");
    std::string text;
    if ((warten && *warten == true) ||
        (ausstehend && ausstehend->is_object() && job.status == "wartet")) {
        const auto* w = ausstehend ? text_von(json_feld(*ausstehend, "werkzeug")) : nullptr;
        const auto eintrag = w ? kernpimeintrag(*w) : app::werkzeugruf::Pimeintrag::Keiner;
        text = eintrag == app::werkzeugruf::Pimeintrag::NotizSpeichern
                   ? "Notiz vorbereitet – wartet auf freien Kontozugriff. Noch nicht gespeichert."
               : eintrag == app::werkzeugruf::Pimeintrag::AufgabeSpeichern
                   ? "Aufgabe vorbereitet – wartet auf freien Kontozugriff. Noch nicht gespeichert."
                   : "Arbeitsschritt vorbereitet – wartet auf freien Kontozugriff.";
    } else if (job.status == "laeuft" && aktuell) {
        auto status = meta_lesen(db, "status");
        if (!status) return std::unexpected(status.error());
        text = status->value_or("Kel bearbeitet deinen Auftrag …");
    } else {
        text = "Dein Auftrag ist eingereiht.";
    }
    return json{{"jobId", job.id}, {"status", std::move(text)}};
}

Ergebnis<json> auftragsliste_laden(MitarbeiterDb& db, const Werkzeugregister& register_) {
    auto& v = db.verbindung;
    auto a = v.vorbereiten(
        "SELECT id,art,status,inhalt,zeit FROM arbeit WHERE gespraech=? AND coalesce(CASE WHEN "
        "json_valid(inhalt) THEN json_extract(inhalt,'$.bereinigt') END,0)=0 ORDER BY id DESC "
        "LIMIT 100");
    if (!a) return std::unexpected(a.error().text());
    a->binden(db.gespraech);
    auto zeilen = a->alle([](const Zeile& z) -> std::expected<Arbeitszeile, store::StoreError> {
        auto id = z.i64(0);
        if (!id) return std::unexpected(id.error());
        auto art = z.text(1);
        if (!art) return std::unexpected(art.error());
        auto status = z.text(2);
        if (!status) return std::unexpected(status.error());
        auto inhalt = z.text(3);
        if (!inhalt) return std::unexpected(inhalt.error());
        auto zeit = z.i64(4);
        if (!zeit) return std::unexpected(zeit.error());
        return Arbeitszeile{*id, std::move(*art), std::move(*status), std::move(*inhalt), *zeit};
    });
    if (!zeilen) return std::unexpected(zeilen.error().text());
    json liste = json::array();
    for (const auto& job : *zeilen) {
        // A job the cycle has not yet marked is listed with the failure it will get.
        auto inhalt = inhalt_lesen(job.inhalt);
        if (!inhalt)
            inhalt = json{{"failure", {{"message", kArbeitUnlesbar}, {"kind", "execution"}}}};
        const std::string praefix = "Auftrag " + std::to_string(job.id) + ": ";
        auto n = v.vorbereiten(
            "SELECT text FROM nachrichten WHERE gespraech=? AND substr(text,1,?)=? ORDER BY id "
            "DESC "
            "LIMIT 1");
        if (!n) return std::unexpected(n.error().text());
        n->binden(db.gespraech, static_cast<std::int64_t>(core::utf8::zeichen_zahl(praefix)),
                  praefix);
        auto meldung = n->erste([](const Zeile& z) { return z.text(0); });
        if (!meldung) return std::unexpected(meldung.error().text());
        const auto* fehler = json_feld(*inhalt, "failure");
        const auto* art = text_von(fehler ? json_feld(*fehler, "kind") : nullptr);
        const std::string fehlerart = art ? *art : std::string();
        std::optional<std::string> fehlertext;
        if (const auto* m = text_von(fehler ? json_feld(*fehler, "message") : nullptr))
            fehlertext = *m;
        else if (*meldung)
            fehlertext = (*meldung)->substr(praefix.size());
        auto erledigt = zahl(v,
                             "SELECT count(*) FROM aktionen WHERE arbeit=? AND gespraech=? AND "
                             "status='erledigt'",
                             job.id, db.gespraech);
        if (!erledigt) return std::unexpected(erledigt.error());
        auto unsicher = abfrage_wahr(v,
                                     "SELECT EXISTS(SELECT 1 FROM aktionen WHERE arbeit=? AND "
                                     "gespraech=? AND status IN ('laeuft','queued','waiting_user',"
                                     "'ausgang_pruefen','freigabe','bestaetigt'))",
                                     job.id, db.gespraech);
        if (!unsicher) return std::unexpected(unsicher.error());
        json schritte = json::array();
        if (const auto* d = json_feld(*inhalt, "dialog"); d && d->is_array())
            for (const auto& e : *d)
                if (const auto* w = text_von(json_feld(e, "werkzeug"))) schritte.push_back(*w);
        const auto beginnt = [&](std::string_view anfang) {
            return fehlertext && fehlertext->starts_with(anfang);
        };
        const bool werkzeugdaten =
            fehlerart == "provider_validation" ||
            beginnt("ablauf.schritt: Ablauf gehört nicht zu diesem Gespräch.") ||
            beginnt(
                "Die Werkzeugangaben konnten nach drei Korrekturversuchen nicht aufgelöst "
                "werden:");
        auto nur_abgewiesen = abfrage_wahr(
            v,
            "SELECT NOT EXISTS(SELECT 1 FROM aktionen WHERE arbeit=? AND gespraech=? AND NOT(CASE "
            "WHEN status='failed' AND json_valid(ergebnis) THEN "
            "coalesce(json_extract(ergebnis,'$.ausgefuehrt')=0 AND "
            "json_extract(ergebnis,'$.failureKind')='validation',0) ELSE 0 END))",
            job.id, db.gespraech);
        if (!nur_abgewiesen) return std::unexpected(nur_abgewiesen.error());
        const bool mailvorbereitung =
            fehlerart == "mail_preparation" ||
            fehlertext == "Die gewählte Nachricht ist kein Entwurf dieses Postfachs.";
        auto ohne_aktionen = abfrage_wahr(
            v, "SELECT NOT EXISTS(SELECT 1 FROM aktionen WHERE arbeit=? AND gespraech=?)", job.id,
            db.gespraech);
        if (!ohne_aktionen) return std::unexpected(ohne_aktionen.error());
        const bool wiederholbar =
            job.art == "chat" && job.status == "fehler" && !*unsicher &&
            ((werkzeugdaten && *nur_abgewiesen) || (*ohne_aktionen && mailvorbereitung) ||
             fehlerart == "model_format" ||
             beginnt("Die KI hat auch nach drei Versuchen keine vollständige Arbeitsantwort "
                     "geliefert."));
        if (werkzeugdaten && *nur_abgewiesen && fehlerart != "provider_validation")
            fehlertext =
                "Die angegebenen Werkzeugdaten waren ungültig. Die betroffenen Aufrufe wurden vor "
                "jeder Änderung abgewiesen. Du kannst diesen Auftrag mit den vorhandenen Angaben "
                "erneut versuchen.";
        json etappe = nullptr;
        const auto* frage = json_feld(*inhalt, "stageQuestion");
        if (job.art == "chat" || (frage && frage->is_object())) {
            auto b = etappenbericht_erstellen(register_, db, job.id, *inhalt);
            if (!b) return std::unexpected(b.error());
            etappe = std::move(*b);
        }
        const auto* kontext = json_feld(*inhalt, "kontext");
        const auto* bereit = json_feld(*inhalt, "bereitMs");
        liste.push_back({{"id", job.id},
                         {"title", titel(*inhalt, job.art)},
                         {"status", job.status},
                         {"createdAt", job.zeit},
                         {"error", fehlertext ? json(*fehlertext) : json()},
                         {"completedActions", *erledigt},
                         {"steps", std::move(schritte)},
                         {"retryable", wiederholbar},
                         {"uncertainActions", *unsicher},
                         {"retryAt", bereit ? *bereit : json()},
                         {"stage", std::move(etappe)},
                         {"context", kontext ? *kontext : json()}});
    }
    return liste;
}

Ergebnis<void> fehlgeschlagene_arbeit_einreihen(MitarbeiterDb& db, std::int64_t arbeit,
                                                const Werkzeugregister& register_) {
    // Immediate: the list is read and the job written under one write lock.
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error().text());
    auto liste = auftragsliste_laden(db, register_);
    if (!liste) return std::unexpected(liste.error());
    bool gefunden = false;
    for (const auto& e : *liste)
        gefunden = gefunden || (e["id"] == arbeit && e["retryable"] == true);
    if (!gefunden) return std::unexpected(std::string(kNichtWiederholbar));
    if (auto r = db.verbindung.ausfuehren(
            "UPDATE arbeit SET status='wartet',inhalt=json_set(json_remove(inhalt,'$.failure','$."
            "formatErrorReason'),'$.formatversuche',0,'$.netzversuche',0,'$.mailPreparationErrors',"
            "0,'$.validationCorrections',0,'$.bereitMs',0) WHERE id=? AND gespraech=? AND "
            "status='fehler'",
            arbeit, db.gespraech);
        !r)
        return std::unexpected(r.error().text());
    if (auto c = t->commit(); !c) return std::unexpected(c.error().text());
    return {};
}

Ergebnis<void> auftrag_erneut_versuchen(const std::filesystem::path& datenordner,
                                        std::optional<std::int64_t> gespraech,
                                        std::int64_t arbeit) {
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    if (auto r = gespraech_vorhanden_pruefen(*db, gespraech.value_or(1)); !r) return r;
    return fehlgeschlagene_arbeit_einreihen(*db, arbeit);
}

std::string_view fehlerart(std::string_view fehler) {
    if (fehler.starts_with(
            "Die KI konnte nach drei Versuchen keinen gültigen nächsten Arbeitsschritt liefern."))
        return "model_format";
    if (fehler.starts_with(
            "Die Mail konnte nach drei Korrekturversuchen nicht vorbereitet werden:"))
        return "mail_preparation";
    return "execution";
}

Ergebnis<void> arbeitsfehler_vermerken(MitarbeiterDb& db, std::int64_t arbeit,
                                       std::string_view fehler, std::int64_t zeit,
                                       const Vorfallerfassung& vorfaelle) {
    // Immediate: the payload is read and written back under one write lock.
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error().text());
    auto a = db.verbindung.vorbereiten("SELECT inhalt FROM arbeit WHERE id=? AND gespraech=?");
    if (!a) return std::unexpected(a.error().text());
    a->binden(arbeit, db.gespraech);
    auto text = a->erste([](const Zeile& z) { return z.text(0); });
    if (!text) return std::unexpected(text.error().text());
    if (!*text) return std::unexpected(std::string("Query returned no rows"));
    auto inhalt = inhalt_lesen(**text);
    if (!inhalt) return std::unexpected(inhalt.error());
    (*inhalt)["failure"] = {{"message", fehler}, {"kind", fehlerart(fehler)}, {"time", zeit}};
    auto r = db.verbindung.ausfuehren(
        "UPDATE arbeit SET inhalt=?,status='fehler' WHERE id=? AND gespraech=? AND "
        "status!='abgebrochen'",
        json_text(*inhalt), arbeit, db.gespraech);
    if (!r) return std::unexpected(r.error().text());
    if (*r == 0) return {};
    if (vorfaelle)
        if (auto v = vorfaelle(db, arbeit, *inhalt, zeit); !v) return v;
    if (auto n =
            nachricht_zur_arbeit_einfuegen(db, arbeit, "job", json_text({{"jobId", arbeit}}), zeit);
        !n)
        return std::unexpected(n.error());
    if (auto c = t->commit(); !c) return std::unexpected(c.error().text());
    return {};
}

Ergebnis<void> verwaiste_arbeit_vermerken(MitarbeiterDb& db, std::int64_t arbeit,
                                          std::string_view fehler, std::int64_t zeit) {
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error().text());
    auto a = db.verbindung.vorbereiten("SELECT inhalt FROM arbeit WHERE id=?");
    if (!a) return std::unexpected(a.error().text());
    a->binden(arbeit);
    auto text = a->erste([](const Zeile& z) { return z.text(0); });
    if (!text) return std::unexpected(text.error().text());
    if (!*text) return {};
    auto inhalt = inhalt_lesen(**text);
    if (!inhalt) return std::unexpected(inhalt.error());
    (*inhalt)["failure"] = {{"message", fehler}, {"kind", fehlerart(fehler)}, {"time", zeit}};
    auto r = db.verbindung.ausfuehren(
        "UPDATE arbeit SET inhalt=?,status='fehler' WHERE id=? AND status!='abgebrochen'",
        json_text(*inhalt), arbeit);
    if (!r) return std::unexpected(r.error().text());
    if (auto c = t->commit(); !c) return std::unexpected(c.error().text());
    return {};
}

Ergebnis<void> gedaechtnis_auffrischen(MitarbeiterDb& db, std::int64_t arbeit, json& inhalt,
                                       std::int64_t revision) {
    if (!inhalt.is_object()) inhalt = json::object();
    inhalt["gedaechtnisRevision"] = revision;
    const auto bisher = json_ganzzahl(inhalt, "memoryRefreshes");
    const std::int64_t mal = bisher && *bisher >= 0 ? *bisher + 1 : 1;
    inhalt["memoryRefreshes"] = mal;
    for (auto k : {"ausstehend", "erinnerungsTreffer", "impulsErinnerungen"}) inhalt.erase(k);
    inhalt["bereitMs"] = 0;
    if (auto r = arbeit_erneut_einreihen(db, arbeit, inhalt); !r) return r;
    if (mal < 3) return {};
    if (auto r = arbeit_status_setzen(db, arbeit, "rueckfrage"); !r) return r;
    if (auto n = nachricht_zur_arbeit_einfuegen(db, arbeit, "assistent", kGrundlagenGeaendert,
                                                core::jetzt_ms());
        !n)
        return std::unexpected(n.error());
    return {};
}

Ergebnis<void> gedaechtnisfehler_aufheben(MitarbeiterDb& db) {
    auto a = db.verbindung.vorbereiten(
        "SELECT id,inhalt FROM arbeit a WHERE art='chat' AND status='fehler' AND "
        // A job whose payload is no JSON must not stop the pass (and the export).
        "json_valid(inhalt) AND coalesce(json_extract(inhalt,'$.memoryFailureRecovered'),0)=0 AND "
        "json_extract(inhalt,'$.failure.message') IN ('Das Gedächtnis wurde seit Beginn dieses "
        "Auftrags geändert. Bitte den Auftrag neu stellen.','Das Gedächtnis wurde während der "
        "Antwort geändert. Bitte den Auftrag neu stellen; die alte Antwort wurde verworfen.') AND "
        "EXISTS(SELECT 1 FROM aktionen x WHERE x.arbeit=a.id AND x.status='erledigt') AND NOT "
        "EXISTS(SELECT 1 FROM aktionen x WHERE x.arbeit=a.id AND x.status!='erledigt')");
    if (!a) return std::unexpected(a.error().text());
    auto zeilen = a->alle(id_und_text);
    if (!zeilen) return std::unexpected(zeilen.error().text());
    for (const auto& [id, text] : *zeilen) {
        auto inhalt = inhalt_lesen(text);
        if (!inhalt) return std::unexpected(inhalt.error());
        (*inhalt)["memoryFailureRecovered"] = true;
        (*inhalt)["bereitMs"] = 0;
        for (auto k : {"failure", "gedaechtnisRevision", "ausstehend", "erinnerungsTreffer",
                       "impulsErinnerungen"})
            inhalt->erase(k);
        if (auto r = db.verbindung.ausfuehren(
                "UPDATE arbeit SET status='wartet',inhalt=? WHERE id=? AND status='fehler'",
                json_text(*inhalt), id);
            !r)
            return std::unexpected(r.error().text());
    }
    return {};
}

}  // namespace kelvo::mitarbeiter
