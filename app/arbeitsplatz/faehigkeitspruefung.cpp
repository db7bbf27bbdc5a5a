/*
 * Decides whether a changing tool may run against its target account. Both public functions feed
 * one shared decision, `pruefen`, and differ in where they read the accounts and how they find the
 * provider: from the core, or from the reader and the attachment registry. The decision first
 * passes tools that change nothing, then settles the target, then asks the provider and goes
 * through the refusals in order; the first that applies is the answer. Keeping the rules in that
 * one place is what makes both ways answer alike.
 */
#include "app/arbeitsplatz/faehigkeitspruefung.hpp"

#include <functional>

#include "app/arbeitsplatz/arbeitsplatz.hpp"
#include "app/laufzeit/kontowahl.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/utf8.hpp"

namespace kelvo::app {

namespace {

using Json = nlohmann::json;

// The closing sentence tells the model how to go on, so it goes into the first text alone; the
// user reads the bare reason.
Kontoabweisung mit_schlusssatz(std::string_view text) {
    return {std::string(text) +
                " Keine Aktion ausgeführt. Fehlende Angaben als normale Chatfrage klären; keine "
                "Freigabekarte für die Einrichtung erzeugen.",
            std::string(text)};
}

// Tells whether a field really says something. Blank text, an empty list and null count as
// nothing; a value of another type, such as a number or an object, counts as content.
bool hat_inhalt(const Json& argumente, std::string_view feld) {
    if (!argumente.is_object()) return false;
    auto it = argumente.find(feld);
    if (it == argumente.end() || it->is_null()) return false;
    if (it->is_string()) return !core::utf8::trimmen(it->get_ref<const std::string&>()).empty();
    if (it->is_array()) return !it->empty();
    return true;
}

// What the check asks of an account's provider.
struct Anbieterstand {
    core::Faehigkeiten faehigkeiten;
    bool ordnerverwaltung = false;
};

// Both answers are copied out, so the decision needs neither the provider nor the lock under which
// it was found.
Anbieterstand stand_von(const core::Backend& anbieter) {
    return {anbieter.capabilities(), anbieter.can_rename_note_folders()};
}

// The provider of the chosen account (trimmed, else the main account) as `backend_fuer_konto`
// finds it.
using Anbietersuche = std::function<AppResult<Anbieterstand>(std::optional<std::string_view>)>;

std::optional<Kontoabweisung> pruefen(const AppResult<std::vector<KontoDto>>& konten,
                                      const Anbietersuche& anbieter_suchen,
                                      std::string_view werkzeug, const Json& argumente) {
    using F = werkzeugruf::Kontofaehigkeit;
    const auto* karte = werkzeugruf::kern_werkzeugdefinition_finden(werkzeug);
    // Unknown tools pass as well: this check has no say over them, and no account or provider is
    // touched.
    if (karte == nullptr || !karte->aendert_konto) return std::nullopt;
    using R = werkzeugruf::Werkzeugrecht;
    const F braucht = karte->faehigkeit;
    std::optional<std::string> konto;
    if (argumente.is_object()) {
        auto k = argumente.find("konto");
        // An empty text or a value that isn't text counts as no account given, so it leads to the
        // question below and not to a failed lookup.
        if (k != argumente.end() && k->is_string() && !k->get_ref<const std::string&>().empty())
            konto = k->get<std::string>();
    }
    // For reasons that are the same for model and user; the closing sentence is not added.
    const auto gleich = [](std::string text) { return Kontoabweisung{text, text}; };
    if (!konten) return gleich(appfehler_text(konten.error()));
    // With two or more accounts the main one is not taken silently, because the change could hit
    // the wrong mailbox. With a single account the missing target is filled in by the lookup.
    if (!konto && konten->size() >= 2) {
        return Kontoabweisung{
            "Für diese Änderung fehlt das Zielkonto und mehrere Konten sind eingerichtet. Das "
            "Konto aus dem eindeutigen Nutzerauftrag oder Originalbeleg verwenden; andernfalls "
            "als normale Chatfrage nachfragen. Keine Aktion ausgeführt.",
            karte->mailschreiben == werkzeugruf::Mailschreiben::Senden
                ? "Es ist nicht klar, von welchem Postfach. Von welchem soll die Mail gehen?"
                : "Es ist nicht klar, in welchem Postfach. Welches ist gemeint?",
            true};
    }
    // The view refers to the text inside `konto`, which therefore has to outlive the lookup.
    const std::optional<std::string_view> ziel =
        konto ? std::optional<std::string_view>(*konto) : std::nullopt;
    auto anbieter = anbieter_suchen(ziel);
    if (!anbieter) return gleich(appfehler_text(anbieter.error()));
    // Stands before the general test for changes, so a folder tool gets this text even on an
    // account that can't be changed at all.
    if (braucht == F::Ordnerverwaltung && !anbieter->ordnerverwaltung)
        return gleich("Diese Anbindung unterstützt keine Ordnerverwaltung.");
    const core::Faehigkeiten& f = anbieter->faehigkeiten;
    const KontoDto* eintrag = kontoeintrag_waehlen(*konten, konto);
    const std::string protokoll = eintrag ? eintrag->protokoll : std::string();

    // The general refusal comes before the specific ones: on a read-only access, naming a missing
    // rule feature would mislead.
    if (!f.aenderungen)
        return mit_schlusssatz("Dieser Anbieterzugang unterstützt keine Änderungen.");
    if (braucht == F::Regeln && !f.regeln)
        return mit_schlusssatz("Diese Anbindung unterstützt keine Posteingangsregeln.");
    if (braucht == F::Abwesenheit && !f.abwesenheit)
        return mit_schlusssatz("Diese Anbindung unterstützt keine Abwesenheitsantwort.");
    if (braucht == F::Mailordner && !f.mailordner_anlegen)
        return mit_schlusssatz("Dieses Konto kann keine Mailordner anlegen.");
    // This test goes by the tool's right and not by the capability it needs. A tool can meet both
    // kinds, and the earlier, more specific text then wins.
    if (karte->recht == R::MailSchreiben && !f.mail)
        return mit_schlusssatz("Dieses Konto bietet keinen Mailzugang.");
    if (karte->recht == R::KontakteSchreiben && !f.kontakte)
        return mit_schlusssatz(
            "Für dieses Konto ist kein Kontaktzugang eingerichtet. Ein passendes vorhandenes "
            "Adressbuch wählen oder CardDAV in den Kontoeinstellungen ergänzen.");
    if (karte->recht == R::KalenderSchreiben && !f.kalender)
        return mit_schlusssatz(
            "Für dieses Konto ist kein Kalenderzugang eingerichtet. Einen passenden vorhandenen "
            "Kalender wählen oder CalDAV in den Kontoeinstellungen ergänzen.");
    if (braucht == F::PimOrdner && !f.pim_ordner_anlegen)
        return mit_schlusssatz(
            "Dieses Konto kann keine Aufgaben- oder Notizordner beim Anbieter anlegen. Einzelne "
            "Aufgaben und Notizen sind weiterhin lokal möglich.");
    if (braucht == F::Einladungsantwort && !f.einladungen_beantworten)
        return mit_schlusssatz("Dieser Kalenderzugang kann keine Einladungen beantworten.");
    if (braucht == F::Einladungsversand && (protokoll == "imap" || protokoll == "jmap") &&
        hat_inhalt(argumente, "teilnehmer"))
        return mit_schlusssatz(
            "CalDAV-Einladungsversand ist noch nicht angebunden. Im Chat zwischen persönlichem "
            "Termin und Einladung über einen geeigneten Kalenderdienst klären; Teilnehmer nicht "
            "still entfernen.");
    return std::nullopt;
}

}  // namespace

// The lookup captures the core by reference and is used only during this call, so the caller's
// lock has to cover the whole call.
std::optional<Kontoabweisung> konto_faehigkeit_pruefen(Kern& kern, std::string_view werkzeug,
                                                       const Json& argumente) {
    return pruefen(
        kern_konten_mit_hauptkonto(kern),
        [&kern](std::optional<std::string_view> ziel) -> AppResult<Anbieterstand> {
            auto anbieter = backend_fuer_konto(kern, ziel);
            if (!anbieter) return std::unexpected(std::move(anbieter.error()));
            return stand_von(**anbieter);
        },
        werkzeug, argumente);
}

std::expected<std::optional<Kontoabweisung>, std::string> konto_faehigkeit_pruefen(
    Betrieb& b, std::string_view werkzeug, const Json& argumente) {
    // Repeats the first test of `pruefen`, so that a tool that changes nothing returns without
    // waiting for the reader.
    const auto* karte = werkzeugruf::kern_werkzeugdefinition_finden(werkzeug);
    if (karte == nullptr || !karte->aendert_konto) return std::nullopt;
    AppResult<std::vector<KontoDto>> konten = std::vector<KontoDto>{};
    {
        // The block limits the reader's lock to the listing; it is released before the registry is
        // locked, so the two are not held together.
        auto leser = sperren_gemessen(*b.leser, kWartenLeser);
        if (!leser) return std::unexpected(std::move(leser.error()));
        konten = konten_mit_hauptkonto_auflisten(**leser);
    }
    const auto suchen = [&b](std::optional<std::string_view> ziel) -> AppResult<Anbieterstand> {
        auto r = b.anhaenge->sperren();
        if (!r) return std::unexpected(AppError::ablage(std::string(kKernUnklar)));
        // Without a target the registry's own account is used. If that is empty too, no mailbox is
        // connected and the placeholder provider answers, as it does under the core.
        const auto id = konto_oder_standard(ziel, (**r).konto);
        if (id.empty()) return stand_von(core::KeinPostfach{});
        const auto eintrag = (**r).anbieter.find(id);
        // An entry without a provider is treated like a missing one, which also protects the
        // dereference below.
        if (eintrag == (**r).anbieter.end() || !eintrag->second)
            return std::unexpected(AppError::ablage(id + " ist hier nicht angebunden."));
        return stand_von(*eintrag->second);
    };
    return pruefen(konten, suchen, werkzeug, argumente);
}

}  // namespace kelvo::app
