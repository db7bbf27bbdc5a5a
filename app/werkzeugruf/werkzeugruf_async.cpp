#include "app/werkzeugruf/werkzeugruf_async.hpp"

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "app/arbeitsplatz/arbeitsplatz.hpp"
#include "app/laufzeit/sperren.hpp"
#include "app/mail/ordner/ordner_aktionen.hpp"
#include "app/pim/aufgaben.hpp"
#include "app/pim/kontakte.hpp"
#include "app/pim/notizen.hpp"
#include "app/pim/notizordner.hpp"
#include "app/pim/pimaenderungen.hpp"
#include "app/pim/rahmen.hpp"
#include "app/pim/termine.hpp"
#include "app/komposition/signatur_einfuegen.hpp"
#include "app/werkzeugruf/argumente.hpp"
#include "app/werkzeugruf/verwaltung.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "app/werkzeugruf/zustaendigkeit.hpp"
#include "core/json.hpp"
#include "core/utf8.hpp"
#include "core/versuch.hpp"
#include "store/pim/aufgaben.hpp"
#include "store/pim/kontakte.hpp"
#include "store/pim/termine.hpp"

namespace kelvo::app::werkzeugruf {

namespace {

using nlohmann::json;
using Antwort = Werkzeugergebnis<json>;
using Konto = std::optional<std::string_view>;

const json* feld(const json& a, std::string_view name) {
    if (!a.is_object()) return nullptr;
    auto it = a.find(name);
    return it == a.end() ? nullptr : &*it;
}

std::optional<bool> schalter(const json& a, std::string_view name) {
    const json* w = feld(a, name);
    if (w == nullptr || !w->is_boolean()) return std::nullopt;
    return w->get<bool>();
}

std::optional<std::int64_t> ganzzahl(const json& a, std::string_view name) {
    auto z = argument_ganzzahl(a, name);
    if (!z) return std::nullopt;
    return *z;
}

// An optional text that counts as none when it is empty after trimming.
std::optional<std::string> text_oder_nichts(const json& a, std::string_view name) {
    auto t = argument_text(a, name);
    if (t.empty()) return std::nullopt;
    return t;
}

std::optional<std::string> roh_oder_nichts(const json& a, std::string_view name) {
    auto t = argument_zeichenkette(a, name);
    if (t && t->empty()) return std::nullopt;
    return t;
}

// An entry's failure as the tool's message, its text unchanged.
template <class T>
Werkzeugergebnis<T> als_antwort(std::expected<T, std::string> r) {
    if (!r) return meldung(std::move(r.error()));
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*r);
}

// A provider-bound call on the runtime's PIM entries, on the core its caller holds.
Antwort kalender_anlegen(Anbieterruf& r, Konto konto, const json& a) {
    KELVO_VERSUCH(auto titel, argument_pflichttext(a, "titel"));
    KELVO_VERSUCH(auto beginn, argument_ganzzahl(a, "beginnMs"));
    KELVO_VERSUCH(auto ende, argument_ganzzahl(a, "endeMs"));
    if (ende <= beginn) return meldung("Das Ende liegt vor dem Beginn.");
    TerminEingabe e;
    e.titel = std::move(titel);
    e.beginn_ms = beginn;
    e.ende_ms = ende;
    e.ort = text_oder_nichts(a, "ort");
    e.nachricht = text_oder_nichts(a, "text");
    e.teilnehmer = argument_textliste(a, "teilnehmer");
    e.ganztaegig = schalter(a, "ganztaegig").value_or(false);
    e.serie = argument_zeichenkette(a, "serie");
    KELVO_VERSUCH(auto id, als_antwort(termin_speichern(*r.b, konto, e, *r.aufrufer)));
    return json{{"eingeladen", e.teilnehmer.size()}, {"kennung", std::move(id)}};
}

// A change names only what it changes; the rest comes from the provider's event. The save
// carries attendees, organizer, recurrence and description over from the stored copy only,
// so an event this computer has not stored yet is stored first from the provider's copy:
// otherwise the change would drop them at the provider.
Antwort kalender_speichern(Anbieterruf& r, Konto konto, const json& a) {
    Kern& kern = r.kern;
    KELVO_VERSUCH(auto kennung, argument_pflichttext(a, "kennung"));
    KELVO_VERSUCH(auto* anbieter, backend_fuer_konto(kern, konto));
    auto geholt = anbieter->get_event(kennung);
    if (!geholt) return app_fehler(AppError::anbieter(std::move(geholt.error())));
    if (!*geholt) return meldung("Dieser Termin ist nicht mehr vorhanden.");
    core::CalendarEvent termin = std::move(**geholt);
    const auto sicht = termin_dto_bauen(termin);

    TerminEingabe e;
    e.id = kennung;
    e.titel = argument_zeichenkette(a, "titel").value_or(sicht.titel);
    e.beginn_ms = ganzzahl(a, "beginnMs").value_or(sicht.beginnMs);
    e.ende_ms = ganzzahl(a, "endeMs").value_or(sicht.endeMs);
    if (e.ende_ms <= e.beginn_ms) return meldung("Das Ende muss nach dem Beginn liegen.");
    if (auto ort = argument_zeichenkette(a, "ort"))
        e.ort = std::move(ort);
    else
        e.ort = sicht.ort;
    e.ganztaegig = schalter(a, "ganztaegig").value_or(sicht.ganztaegig);
    e.nachricht = argument_zeichenkette(a, "text");

    auto& store = kern.haupt.speicher;
    const auto account = konto_oder_standard(konto, kern.hauptkonto);
    auto gespeichert = store::store_get_termin(store, account, kennung);
    if (!gespeichert) return app_fehler(speicherfehler(std::move(gespeichert.error())));
    if (!*gespeichert) {
        termin.id = kennung;
        termin.account = account;
        if (auto r = store::store_upsert_termin(store, termin); !r)
            return app_fehler(speicherfehler(std::move(r.error())));
    }
    KELVO_VERSUCH(auto id, als_antwort(termin_speichern(*r.b, konto, e, *r.aufrufer)));
    return json{{"geaendert", true}, {"kennung", std::move(id)}};
}

Antwort einladung_beantworten(Anbieterruf& r, Konto konto, const json& a) {
    KELVO_VERSUCH(auto wort, argument_pflichttext(a, "antwort"));
    const auto antwort = einladungsantwort_lesen(wort);
    if (!antwort) return meldung("Unbekannte Einladungsantwort.");
    KELVO_VERSUCH(auto kennung, argument_pflichttext(a, "kennung"));
    const auto kommentar = argument_zeichenkette(a, "kommentar");
    const bool senden = schalter(a, "senden").value_or(true);
    KELVO_SCHRITT(als_antwort(app::einladung_beantworten(
        *r.b, konto, kennung, *antwort,
        kommentar ? std::optional<std::string_view>(*kommentar) : std::nullopt, senden,
        *r.aufrufer)));
    return json{{"beantwortet", true}};
}

Antwort notiz_speichern(Anbieterruf& r, Konto konto, const json& a, std::int64_t jetzt) {
    KELVO_VERSUCH(auto titel, argument_pflichttext(a, "titel"));
    KELVO_VERSUCH(auto text, argument_pflichttext(a, "text"));
    const auto kennung = text_oder_nichts(a, "kennung");
    const auto html = zeilen_html_maskieren(text);
    const bool nur_lokal = schalter(a, "nurLokal").value_or(false);
    KELVO_VERSUCH(
        auto id, als_antwort(app::notiz_speichern(
                     *r.b, konto, kennung ? std::optional<std::string_view>(*kennung) : std::nullopt,
                     titel, text, html, jetzt, nur_lokal, *r.aufrufer)));
    return json{{"kennung", std::move(id)}};
}

// The account of the local lookup: `konto` as given, else the stored main mailbox (trimmed),
// else "". The main mailbox is read in every case, so its storage failure always ends the call.
Werkzeugergebnis<std::string> nachschlagekonto(Kern& kern, Konto konto) {
    KELVO_VERSUCH(auto haupt, kern_hauptkonto(kern));
    if (konto) return std::string(*konto);
    if (haupt) return std::string(core::utf8::trimmen(*haupt));
    return std::string();
}

Antwort aufgabe_speichern(Anbieterruf& r, Konto konto, const json& a, std::int64_t jetzt) {
    Kern& kern = r.kern;
    KELVO_VERSUCH(auto titel, argument_pflichttext(a, "titel"));
    const auto kennung = text_oder_nichts(a, "kennung");
    KELVO_VERSUCH(auto account, nachschlagekonto(kern, konto));
    auto gespeichert =
        store::store_get_aufgabe(kern.haupt.speicher, account, kennung.value_or(std::string()));
    if (!gespeichert) return meldung(store::store_fehler_text(gespeichert.error()));

    AufgabeEingabe e;
    e.titel = std::move(titel);
    e.id = kennung;
    if (feld(a, "faelligMs") != nullptr)
        e.faellig_ms = ganzzahl(a, "faelligMs");
    else if (*gespeichert)
        e.faellig_ms = (*gespeichert)->due_at;
    if (auto erledigt = schalter(a, "erledigt"))
        e.erledigt = *erledigt;
    else if (*gespeichert)
        e.erledigt = (*gespeichert)->completed;
    e.quelle = roh_oder_nichts(a, "quelle");
    e.ordner = argument_zeichenkette(a, "ordner");
    KELVO_VERSUCH(auto id, als_antwort(app::aufgabe_speichern(
                               *r.b, konto, static_cast<std::uint64_t>(jetzt < 0 ? 0 : jetzt), e,
                               *r.aufrufer)));
    return json{{"kennung", std::move(id)}};
}

Antwort kontakt_speichern(Anbieterruf& r, Konto konto, const json& a) {
    Kern& kern = r.kern;
    KELVO_VERSUCH(auto name, argument_pflichttext(a, "name"));
    const auto kennung = text_oder_nichts(a, "kennung");
    KELVO_VERSUCH(auto account, nachschlagekonto(kern, konto));
    auto gespeichert =
        store::store_get_kontakt(kern.haupt.speicher, account, kennung.value_or(std::string()));
    if (!gespeichert) return meldung(store::store_fehler_text(gespeichert.error()));
    const core::Contact* alt = *gespeichert ? &**gespeichert : nullptr;

    KontaktEingabe e;
    e.name = std::move(name);
    e.id = kennung;
    if (feld(a, "adressen") != nullptr)
        e.adressen = argument_textliste(a, "adressen");
    else if (alt)
        e.adressen = alt->emails;
    if (feld(a, "telefone") != nullptr)
        e.telefone = argument_textliste(a, "telefone");
    else if (alt)
        e.telefone = alt->phones;
    if (feld(a, "firma") != nullptr)
        e.firma = text_oder_nichts(a, "firma");
    else if (alt)
        e.firma = alt->organization;
    if (const json* w = feld(a, "anschrift")) {
        if (!w->is_null()) {
            auto anschrift = core::json::from_value<core::Anschrift>(*w);
            if (!anschrift) return meldung("Die Anschrift ist ungültig.");
            e.anschrift = std::move(*anschrift);
        }
    } else if (alt) {
        e.anschrift = alt->address;
    }
    e.ordner = argument_zeichenkette(a, "ordner");
    KELVO_VERSUCH(auto id, als_antwort(app::kontakt_speichern(*r.b, konto, e, *r.aufrufer)));
    return json{{"kennung", std::move(id)}};
}

const json kEntfernt{{"entfernt", true}};

}  // namespace

Antwort anbieter_kalender_lesen(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    Kern& kern = r.kern;
    KELVO_VERSUCH(auto kennung, argument_pflichttext(a, "kennung"));
    KELVO_VERSUCH(auto termin, termin_vom_anbieter_holen(kern, kennung, konto));
    return json{{"termin", termin ? core::json::to_value(*termin) : json(nullptr)}};
}

Antwort anbieter_kalender_anlegen(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    return kalender_anlegen(r, konto, a);
}

Antwort anbieter_kalender_speichern(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    return kalender_speichern(r, konto, a);
}

Antwort anbieter_kalender_absagen(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    KELVO_VERSUCH(auto kennung, argument_pflichttext(a, "kennung"));
    KELVO_SCHRITT(als_antwort(termin_entfernen(*r.b, konto, kennung, *r.aufrufer)));
    return json{{"abgesagt", true}};
}

Antwort anbieter_einladung_beantworten(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    return einladung_beantworten(r, konto, a);
}

Antwort anbieter_buero_funktionen(Anbieterruf& r, Konto konto, const json&, std::int64_t) {
    Kern& kern = r.kern;
    const auto konto_text = konto ? std::optional<std::string>(*konto) : std::nullopt;
    KELVO_VERSUCH(auto beschreibung, arbeitsplatz_beschreiben(kern, konto_text));
    return beschreibung;
}

Antwort anbieter_notiz_speichern(Anbieterruf& r, Konto konto, const json& a, std::int64_t jetzt_ms) {
    return notiz_speichern(r, konto, a, jetzt_ms);
}

Antwort anbieter_notiz_entfernen(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    KELVO_VERSUCH(auto kennung, argument_pflichttext(a, "kennung"));
    KELVO_VERSUCH(auto weg, als_antwort(notiz_entfernen(*r.b, konto, kennung, *r.aufrufer)));
    (void)weg;  // the notice that the provider did not know the note is dropped
    return kEntfernt;
}

Antwort anbieter_notiz_verschieben(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    KELVO_VERSUCH(auto kennung, argument_pflichttext(a, "kennung"));
    KELVO_VERSUCH(auto ordner, argument_pflichttext(a, "ordner"));
    KELVO_VERSUCH(auto id, als_antwort(notiz_verschieben(*r.b, konto, kennung, ordner, *r.aufrufer)));
    return json{{"kennung", std::move(id)}};
}

Antwort anbieter_notizordner_anlegen(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    KELVO_VERSUCH(auto name, argument_pflichttext(a, "name"));
    KELVO_VERSUCH(auto ordner, als_antwort(notizordner_anlegen(*r.b, konto, name, *r.aufrufer)));
    return json{{"ordner", core::json::to_value(ordner)}};
}

Antwort anbieter_notizordner_entfernen(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    KELVO_VERSUCH(auto kennung, argument_pflichttext(a, "kennung"));
    KELVO_SCHRITT(als_antwort(notizordner_entfernen(*r.b, konto, kennung, *r.aufrufer)));
    return kEntfernt;
}

Antwort anbieter_aufgabe_speichern(Anbieterruf& r, Konto konto, const json& a, std::int64_t jetzt_ms) {
    return aufgabe_speichern(r, konto, a, jetzt_ms);
}

Antwort anbieter_aufgabe_entfernen(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    KELVO_VERSUCH(auto kennung, argument_pflichttext(a, "kennung"));
    KELVO_VERSUCH(auto weg, als_antwort(aufgabe_entfernen(*r.b, konto, kennung, *r.aufrufer)));
    (void)weg;
    return kEntfernt;
}

Antwort anbieter_aufgabe_verschieben(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    KELVO_VERSUCH(auto kennung, argument_pflichttext(a, "kennung"));
    KELVO_VERSUCH(auto ordner, argument_pflichttext(a, "ordner"));
    KELVO_VERSUCH(auto id, als_antwort(aufgabe_verschieben(*r.b, konto, kennung, ordner, *r.aufrufer)));
    return json{{"kennung", std::move(id)}};
}

Antwort anbieter_aufgabenordner_anlegen(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    KELVO_VERSUCH(auto name, argument_pflichttext(a, "name"));
    KELVO_VERSUCH(auto ordner, als_antwort(aufgabenordner_anlegen(*r.b, konto, name, *r.aufrufer)));
    return json{{"ordner", core::json::to_value(ordner)}};
}

Antwort anbieter_aufgabenordner_entfernen(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    KELVO_VERSUCH(auto kennung, argument_pflichttext(a, "kennung"));
    KELVO_SCHRITT(als_antwort(aufgabenordner_entfernen(*r.b, konto, kennung, *r.aufrufer)));
    return kEntfernt;
}

Antwort anbieter_kontakt_speichern(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    return kontakt_speichern(r, konto, a);
}

Antwort anbieter_kontakt_entfernen(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    KELVO_VERSUCH(auto kennung, argument_pflichttext(a, "kennung"));
    KELVO_SCHRITT(als_antwort(kontakt_entfernen(*r.b, konto, kennung, *r.aufrufer)));
    return kEntfernt;
}

Antwort anbieter_kontakt_verschieben(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    KELVO_VERSUCH(auto kennung, argument_pflichttext(a, "kennung"));
    KELVO_VERSUCH(auto ordner, argument_pflichttext(a, "ordner"));
    KELVO_VERSUCH(auto id, als_antwort(kontakt_verschieben(*r.b, konto, kennung,
                                                           std::string_view(ordner), *r.aufrufer)));
    return json{{"kennung", std::move(id)}};
}

Antwort anbieter_mailordner_anlegen(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    Kern& kern = r.kern;
    KELVO_VERSUCH(auto name, argument_pflichttext(a, "name"));
    const auto eltern = argument_zeichenkette(a, "eltern");
    KELVO_VERSUCH(
        auto ordner,
        ordner_beim_anbieter_anlegen(
            kern, konto, name, eltern ? std::optional<std::string_view>(*eltern) : std::nullopt));
    return json{{"ordner", core::json::to_value(ordner)}};
}

Werkzeugergebnis<json> werkzeugruf_async_ausfuehren(Betrieb& b, const Aufrufer& aufrufer,
                                                    std::string_view werkzeug,
                                                    std::int64_t jetzt_ms, const json& a) {
    if (aufrufer.kern == nullptr) return meldung(std::string(kKernUnklar));
    Kern& kern = *aufrufer.kern;
    if (ist_verwaltungswerkzeug(werkzeug))
        return mailverwaltung_async_ausfuehren(kern, werkzeug, a, jetzt_ms);
    const auto* karte = kern_werkzeugdefinition_finden(werkzeug);
    if (karte == nullptr || karte->anbieter == nullptr)
        return meldung("„" + std::string(werkzeug) + "\" wird hier nicht bedient — siehe `weg()`.");
    const auto konto_text = argument_zeichenkette(a, "konto");
    Anbieterruf r{kern, &b, &aufrufer};
    return karte->anbieter(r, konto_text ? Konto(*konto_text) : std::nullopt, a, jetzt_ms);
}

}  // namespace kelvo::app::werkzeugruf
