#include "mitarbeiter/lauf/lauf.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "app/anbindungen/katalog.hpp"
#include "app/arbeitsplatz/arbeitsplatz.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/json_felder.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/anfrage/anweisungen.hpp"
#include "mitarbeiter/dateien/dateiplaene.hpp"
#include "mitarbeiter/freigabe/aktionsjournal.hpp"
#include "mitarbeiter/freigabe/belege.hpp"
#include "mitarbeiter/freigabe/freigabefehler.hpp"
#include "mitarbeiter/freigabe/freigaben.hpp"
#include "mitarbeiter/internet/internet.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/lauf/arbeitshilfen.hpp"
#include "mitarbeiter/lauf/vorgabenvorschau.hpp"
#include "mitarbeiter/mail/mailbezug.hpp"
#include "mitarbeiter/mail/vorbereitung.hpp"
#include "mitarbeiter/speicher/auftraege/aktionen.hpp"
#include "mitarbeiter/speicher/auftraege/arbeitsstand.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/umgebung/kernsperre.hpp"
#include "mitarbeiter/vorschau/aktionsvorschau.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "mitarbeiter/werkzeuge/nachschlagen.hpp"
#include "mitarbeiter/werkzeuge/werkzeugarten.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"
#include "store/sqlite.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

Ergebnis<void> Lauf::freigabe_ausfuehren() {
    const auto aktion = json_ganzzahl(inhalt_, "aktion");
    if (!aktion || *aktion < 0) return kontext::ohne_art(std::string("Freigabe fehlt."));
    auto bestaetigt = bestaetigte_aktion_laden(db_, *aktion);
    if (!bestaetigt) return std::unexpected(bestaetigt.error());
    const auto& name = bestaetigt->werkzeug;
    if (!bestaetigt->wie_gezeigt(core::json::textfeld(inhalt_, "fingerabdruck"))) {
        const json fehlschlag = {
            {"ausgefuehrt", false}, {"failureKind", "validation"}, {"fehler", kFreigabeVeraendert}};
        if (auto r = aktion_status_setzen(db_, *aktion, "failed", fehlschlag); !r) return r;
        // The chat says what the check found, and the job that asked goes on with the refusal
        // (unless it no longer waits); its final answer names the step as not done.
        if (auto n = nachricht_einfuegen(
                db_, "assistent",
                nicht_ausgefuehrt_satz(name, bestaetigt->argumente, kFreigabeVeraendert), jetzt());
            !n)
            return std::unexpected(n.error());
        if (auto zurueck = freigabe_ergebnis_zurueckgeben(db_, *aktion, fehlschlag);
            !zurueck && zurueck.error().art == Fehlerart::speicher)
            return zurueck;
        return kontext::ohne_art(std::string(kFreigabeVeraendert));
    }
    if (ist_internetwerkzeug(anbindungen(), name))
        return kontext::ohne_art(
            std::string("Internetrecherche benötigt eine Antwort im Gespräch."));
    if ((!ist_bekanntes_werkzeug(r_, name) && !ist_anbindung_werkzeugname(name)) ||
        !ausfuehrbar(r_, name))
        return kontext::ohne_art(std::string("Werkzeug nicht verfügbar."));
    auto zeit = aktion_zeit_lesen(db_, *aktion);
    if (!zeit) return std::unexpected(zeit.error());
    if (jetzt() - *zeit > kFreigabeFensterMs) {
        if (auto r = aktion_ablaufen_lassen(db_, *aktion); !r) return r;
        return kontext::ohne_art(std::string(kFreigabeVerfallen));
    }
    const Entscheidung leer;
    std::optional<core::Gesperrt<app::Kernzustand>::Zugriff> kern;
    if (!vom_verteiler(r_, name) &&
        (kernseitig(name) || name.ends_with(".entfernen") ||
         mail_mit_anhaengen(name, bestaetigt->argumente)) &&
        u_.kern()) {
        auto versuch = kern_abwarten(*u_.kern());
        if (!versuch) {
            inhalt_["bereitMs"] = std::max<std::int64_t>(jetzt(), 0) + 15'000;
            return einreihen();
        }
        if (!*versuch) return kontext::ohne_art(std::string(kSperreVergiftet));
        kern.emplace(std::move(**versuch));
    }
    auto ab = abgebrochen();
    if (!ab) return std::unexpected(ab.error());
    if (*ab) return {};
    // Rejected since it was loaded (a completed card): it never runs. A file plan's batch
    // syncs its entries as begun before it touches a file, and that sync carries this mark;
    // until then nothing was done that a second run could repeat.
    auto begonnen = [&]() -> Ergebnis<bool> {
        auto t = store::Transaktion::beginnen(db_.verbindung, store::Transaktion::Art::Immediate,
                                              dateiplan_sichert_vor_dem_ersten_schritt(name)
                                                  ? store::Transaktion::Sicherung::Aufgeschoben
                                                  : store::Transaktion::Sicherung::Normal);
        if (!t) return kontext::aus_speicher(t.error());
        auto b = bestaetigte_aktion_beginnen(db_, *aktion);
        if (!b) return b;
        if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
        return b;
    }();
    if (!begonnen) return std::unexpected(begonnen.error());
    if (!*begonnen) return arbeit_status_setzen(db_, arbeit_, "abgebrochen");
    const auto* eintrag = r_.finden(name);
    Werkzeugkontext k = werkzeugkontext(kern ? &**kern : nullptr);
    json argumente = bestaetigt->argumente;
    // An own order stands for the direct request that asked for it, not for this approval; its
    // stored source names the outside text the card named and the user's yes to it.
    if (const auto* karte = mitarbeiterkarte_finden(name); karte && karte->eigene_vorgaben) {
        k.arbeit = bestaetigt->arbeit;
        auto herkunft = arbeitsherkunft_laden(db_, json_kompakt(json::array({k.arbeit})));
        if (!herkunft) return std::unexpected(herkunft.error());
        if (!herkunft->empty()) k.art = herkunft->front().art;
        if (auto q = argumente.find(kVorgabequelleschluessel);
            q != argumente.end() && q->is_string())
            *q = q->get<std::string>() + " · vom Nutzer freigegeben (Freigabe " +
                 std::to_string(*aktion) + ")";
    }
    auto ergebnis = werkzeug_rufen(eintrag, k, name, argumente);
    kern.reset();
    if (k.nicht_jetzt) {
        if (auto r = aktionsstatus_setzen(db_, *aktion, "bestaetigt"); !r) return r;
        inhalt_["bereitMs"] = std::max<std::int64_t>(jetzt(), 0) + 15'000;
        return einreihen();
    }
    if (!ergebnis) {
        if (auto r = record_approval_failure(db_.verbindung, *aktion, ergebnis.error(), jetzt());
            !r)
            return r;
        // Only the unusable data keeps its kind: nothing else decides on this failure.
        const auto art = ergebnis.error().art == Fehlerart::werkzeugdaten ? Fehlerart::werkzeugdaten
                                                                          : Fehlerart::sonstig;
        return std::unexpected(
            Mitarbeiterfehler(art, name + ": " + ergebnis.error().text +
                                       ". Ich wiederhole die Aktion nicht automatisch."));
    }
    json wert = std::move(*ergebnis);
    attach_queued_receipt(bestaetigt->argumente, wert);
    // The outcome, its thanks, the result handed back and the job's end in one synced commit:
    // one wait for the device, which also carries what the tool left to it. What was written
    // before a later step failed is committed all the same, as each step once committed alone.
    auto t = store::Transaktion::beginnen(db_.verbindung, store::Transaktion::Art::Immediate,
                                          store::Transaktion::Sicherung::Voll);
    if (!t) return kontext::aus_speicher(t.error());
    bool bedankt = false;
    auto schritte = [&]() -> Ergebnis<void> {
        if (auto r = aktion_status_setzen(db_, *aktion, "erledigt", wert); !r) return r;
        // Thanked only now: a change the run refused never read as under way.
        if (auto n = nachricht_einfuegen(db_, "assistent",
                                         freigabe_quittung_text(name, bestaetigt->argumente, true),
                                         jetzt());
            !n)
            return std::unexpected(n.error());
        bedankt = true;
        if (auto r = freigabe_ergebnis_zurueckgeben(db_, *aktion, wert); !r) return r;
        return arbeit_status_setzen(db_, arbeit_, "erledigt");
    }();
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    // The queued mail goes once its outcome stands.
    if (bedankt && u_.eingereihte_mail_anstossen) u_.eingereihte_mail_anstossen(wert);
    return schritte;
}

}  // namespace kelvo::mitarbeiter
