/*
 * Turns the calls of the calendar, contact, task and note views into calls of the app layer and
 * enters the commands in the command table. Arguments arrive by value, so a command owns its
 * strings while it runs and mostly hands views on them down. Three routes lead there: im_leser
 * gives a lambda the store, im_kern gives it the Kern, and the other commands pass the AppState
 * itself to an app function. Input that can be judged without the store is refused before any of
 * these is taken, and errors from below come back as they are.
 */
#include "shell/pim/pimbefehle.hpp"

#include <fmt/format.h>

#include <algorithm>

#include <type_traits>
#include <utility>

#include "app/konten/konto_sicht.hpp"
#include "app/laufzeit/im_betrieb.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "app/mail/adressen.hpp"
#include "app/mail/mailstil.hpp"
#include "app/mail/ordner/ordner_sicht.hpp"
#include "app/pim/aufgaben.hpp"
#include "app/pim/kalenderfarben.hpp"
#include "app/pim/kontakt_sicht.hpp"
#include "app/pim/kontakte.hpp"
#include "app/pim/kontaktlisten.hpp"
#include "app/pim/notizen.hpp"
#include "app/pim/notizordner.hpp"
#include "app/pim/pimaenderungen.hpp"
#include "app/pim/pimlisten.hpp"
#include "app/pim/signaturuebernahme.hpp"
#include "app/pim/termine.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"

namespace kelvo::shell {

namespace {

// Keeps absent and empty apart: nullopt stays nullopt, while an empty string becomes a view of
// length 0. The view owns nothing, so the optional passed in has to outlive the call that uses the
// view; one taken from a temporary would dangle. The commands pass their own by-value parameters,
// which live until the command returns.
std::optional<std::string_view> sicht(const std::optional<std::string>& t) {
    if (!t) return std::nullopt;
    return std::string_view(*t);
}

// Milliseconds since 1970, 0 for a clock that stands before.
std::int64_t jetzt() { return std::max<std::int64_t>(0, core::jetzt_ms()); }

// Shared by anrede_setzen and bin_ich_setzen. The rejected text is quoted as it came in, so with a
// list of addresses the user can tell which entry was meant: "abc" gives „abc“ ist keine
// Mailadresse.
std::string keine_mailadresse(std::string_view text) {
    return "„" + std::string(text) + "“ ist keine Mailadresse.";
}

// Used for the open and for the full task list alike, so switching the filter does not change the
// bound.
constexpr std::uint32_t kAufgabenGrenze = 500;
// Shared by the plain note list and the note search, so typing a search word does not change the
// bound either.
constexpr std::int32_t kNotizenGrenze = 200;

}  // namespace

// The lambda may capture by reference because its result is the command's own return value: it has
// run before von_ms, bis_ms and konto go out of scope. The same holds for the other lambdas here,
// and it would break if one of them were stored or run later.
Befehlswert<std::vector<app::TerminDto>> termine(Zustand<AppState> state, std::int64_t von_ms,
                                                 std::int64_t bis_ms,
                                                 std::optional<std::string> konto) {
    return app::im_leser(*state, [&](store::Store& s) {
        return app::termine_zeitraum_laden(s, sicht(konto), von_ms, bis_ms);
    });
}

// Goes through im_kern because the app function takes the Kern and not just the store. An empty
// optional is a success without an event, which the caller has to tell apart from an error.
Befehlswert<std::optional<app::TerminDto>> termin_holen(Zustand<AppState> state, std::string id,
                                                        std::optional<std::string> konto) {
    return app::im_kern(
        *state, [&](app::Kern& k) { return app::termin_vom_anbieter_holen(k, id, sicht(konto)); });
}

// Collects the loose arguments in one TerminEingabe and leaves the saving to the app layer. The
// account is not part of the input struct and travels beside it.
Befehlswert<std::string> termin_speichern(
    Zustand<AppState> state, std::optional<std::string> id, std::string titel,
    std::int64_t beginn_ms, std::int64_t ende_ms, bool ganztaegig, std::optional<std::string> ort,
    std::optional<std::string> nachricht, std::optional<std::vector<std::string>> teilnehmer,
    std::optional<std::string> serie, std::optional<std::string> konto) {
    app::TerminEingabe eingabe;
    eingabe.titel = std::move(titel);
    // A missing list becomes an empty one, so from here on "not given" and "no participants" are
    // the same. The std::move lets value_or take the vector over instead of copying it.
    eingabe.teilnehmer = std::move(teilnehmer).value_or(std::vector<std::string>{});
    eingabe.id = std::move(id);
    eingabe.beginn_ms = beginn_ms;
    eingabe.ende_ms = ende_ms;
    eingabe.ort = std::move(ort);
    eingabe.nachricht = std::move(nachricht);
    eingabe.serie = std::move(serie);
    eingabe.ganztaegig = ganztaegig;
    // konto is the one string argument not moved from above, so the view still covers its text.
    // The app:: prefix matters, since this command has the same name as the function it calls.
    return app::termin_speichern(*state, sicht(konto), eingabe);
}

Befehlsergebnis termin_entfernen(Zustand<AppState> state, std::string id,
                                 std::optional<std::string> konto) {
    return app::termin_entfernen(*state, sicht(konto), id);
}

// Translates the answer word first and only then calls the app layer, so an unknown word causes no
// exchange and no write.
Befehlsergebnis einladung_beantworten(Zustand<AppState> state, std::string id, std::string antwort,
                                      std::optional<std::string> kommentar, bool senden,
                                      std::optional<std::string> konto) {
    const auto art = app::einladungsantwort_lesen(antwort);
    // art is an optional and is dereferenced below, so this check has to come first. The refusal
    // quotes the word it did not know.
    if (!art)
        return std::unexpected(app::AppError::ungueltig(
            fmt::format("Unbekannte Antwort auf eine Einladung: „{}“.", antwort)));
    // A missing comment stays nullopt and is not turned into an empty text, so the app layer can
    // still tell the two apart.
    return app::einladung_beantworten(*state, sicht(konto), id, *art, sicht(kommentar), senden);
}

Befehlswert<nlohmann::json> kalender_farben(Zustand<AppState> state) {
    // The return type is spelled out because the lambda returns an unexpected on one path and a
    // json value on the other, from which no common type could be deduced.
    return app::im_leser(*state, [](store::Store& s) -> app::AppResult<nlohmann::json> {
        auto farben = app::kalender_farben_lesen(s);
        if (!farben) return std::unexpected(std::move(farben.error()));
        // Round brackets are deliberate here: with curly ones nlohmann::json can read the value as
        // an initializer list and wrap it in an array of one element.
        return nlohmann::json(*farben);
    });
}

// A write, although it runs in im_leser: the lambda gets a mutable Store there. An absent farbe
// reaches the writer as nullopt, not as an empty colour text.
Befehlsergebnis kalender_farbe_setzen(Zustand<AppState> state, std::string adresse,
                                      std::optional<std::string> farbe) {
    return app::im_leser(*state, [&](store::Store& s) {
        return app::kalender_farbe_schreiben(s, adresse, sicht(farbe));
    });
}

Befehlswert<std::vector<app::KontaktDto>> kontakte(Zustand<AppState> state,
                                                   std::optional<std::string> ordner,
                                                   std::optional<std::string> konto) {
    return app::im_leser(*state, [&](store::Store& s) {
        // The app function wants the account before the folder, the command takes them the other
        // way round. Both have the same type, so the compiler would not notice a swap.
        return app::kontakte_auflisten(s, sicht(konto), sicht(ordner));
    });
}

Befehlswert<std::vector<app::KontaktDto>> kontakte_suchen(Zustand<AppState> state,
                                                          std::string suche,
                                                          std::optional<std::string> ordner,
                                                          std::optional<std::string> konto) {
    return app::im_leser(*state, [&](store::Store& s) {
        // Unlike the plain list above, the search passes a fixed 200 that the view cannot change.
        // The account again stands before the folder, with the search text between them.
        return app::kontakte_durchsuchen(s, sicht(konto), suche, sicht(ordner), 200);
    });
}

Befehlswert<std::optional<app::KontaktDto>> kontakt_zu_adresse(Zustand<AppState> state,
                                                               std::string adresse,
                                                               std::optional<std::string> konto) {
    return app::im_leser(*state, [&](store::Store& s) {
        return app::kontakt_zu_adresse_ermitteln(s, sicht(konto), adresse);
    });
}

// Name, addresses and phone numbers are required by the signature, though the lists may be empty;
// the optional fields are moved on as they are. Nothing is checked or trimmed at this level.
Befehlswert<std::string> kontakt_speichern(Zustand<AppState> state, std::optional<std::string> id,
                                           std::string name, std::optional<std::string> firma,
                                           std::vector<std::string> adressen,
                                           std::vector<std::string> telefone,
                                           std::optional<core::Anschrift> anschrift,
                                           std::optional<std::string> ordner,
                                           std::optional<std::string> konto) {
    app::KontaktEingabe eingabe;
    eingabe.name = std::move(name);
    eingabe.adressen = std::move(adressen);
    eingabe.telefone = std::move(telefone);
    eingabe.ordner = std::move(ordner);
    eingabe.id = std::move(id);
    eingabe.firma = std::move(firma);
    eingabe.anschrift = std::move(anschrift);
    // eingabe now owns the moved strings, while konto was left alone so that a view on it is still
    // valid.
    return app::kontakt_speichern(*state, sicht(konto), eingabe);
}

Befehlsergebnis kontakt_entfernen(Zustand<AppState> state, std::string id,
                                  std::optional<std::string> konto) {
    return app::kontakt_entfernen(*state, sicht(konto), id);
}

Befehlswert<std::string> kontakt_verschieben(Zustand<AppState> state, std::string id,
                                             std::string nach, std::optional<std::string> konto) {
    return app::kontakt_verschieben(*state, sicht(konto), id, nach);
}

// Reads the address books and copies them into the form the view gets, all inside the reader.
Befehlswert<std::vector<app::KontaktordnerDto>> kontaktordner(Zustand<AppState> state,
                                                              std::optional<std::string> konto) {
    return app::im_leser(
        *state, [&](store::Store& s) -> app::AppResult<std::vector<app::KontaktordnerDto>> {
            auto ordner = app::kontaktordner_auflisten(s, sicht(konto));
            if (!ordner) return std::unexpected(std::move(ordner.error()));
            std::vector<app::KontaktordnerDto> liste;
            liste.reserve(ordner->size());
            // The entries belong to the local result and are not read again, so their strings are
            // moved out. The braces fill the DTO by position: id, account, name and standard have
            // to stay in the order its fields are declared, because the strings among them could
            // be swapped unnoticed.
            for (auto& o : *ordner)
                liste.push_back(app::KontaktordnerDto{std::move(o.id), std::move(o.account),
                                                      std::move(o.name), o.standard});
            return liste;
        });
}

// Stores an order, so the sequence of kennungen is itself the input and must not be sorted or
// otherwise rearranged on the way down.
Befehlsergebnis kontaktordner_rang(Zustand<AppState> state, std::vector<std::string> kennungen,
                                   std::optional<std::string> konto) {
    return app::im_leser(*state, [&](store::Store& s) {
        return app::kontaktordner_reihenfolge_setzen(s, sicht(konto), kennungen);
    });
}

Befehlswert<app::SignaturkontaktUebernahmeDto> signaturkontakt_uebernehmen(
    Zustand<AppState> state, std::optional<std::string> id, app::Signaturkontakt kontakt,
    std::optional<std::string> ordner, std::optional<std::string> konto) {
    return app::im_kern(*state, [&](app::Kern& k) {
        // Here a missing id or folder becomes an empty string, unlike in the other commands, which
        // pass nullopt. The account keeps its nullopt. The temporaries from value_or live until
        // the call has returned.
        return app::kontakt_aus_signatur(k, sicht(konto), id.value_or(std::string()), kontakt,
                                         ordner.value_or(std::string()));
    });
}

Befehlswert<std::vector<app::AnredeDto>> anreden(Zustand<AppState> state,
                                                 std::optional<std::string> konto) {
    return app::im_leser(*state,
                         [&](store::Store& s) -> app::AppResult<std::vector<app::AnredeDto>> {
                             auto eintraege = app::anreden_laden(s, sicht(konto));
                             if (!eintraege) return std::unexpected(std::move(eintraege.error()));
                             // Converted while still inside the lambda, so the caller receives
                             // finished DTOs and no store entries.
                             return app::anreden_dtos(*eintraege);
                         });
}

// Three outcomes have to stay apart: a failed read, no stored form for this address, and a stored
// one. The first is an error, the other two are successes with an empty or a filled optional.
Befehlswert<std::optional<app::AnredeDto>> anrede(Zustand<AppState> state, std::string adresse,
                                                  std::optional<std::string> konto) {
    return app::im_leser(
        *state, [&](store::Store& s) -> app::AppResult<std::optional<app::AnredeDto>> {
            auto eintrag = app::gespeicherte_anrede_lesen(s, sicht(konto), adresse);
            if (!eintrag) return std::unexpected(std::move(eintrag.error()));
            if (!*eintrag) return std::optional<app::AnredeDto>();
            // The first star opens the result and the second the optional in it; both were checked
            // in the lines above.
            return std::optional<app::AnredeDto>(app::anrede_dto(**eintrag));
        });
}

// Checks the word, then stores it, then reads the bool the store call answers. Address and form
// are refused with different texts, so the user learns which of the two was wrong.
Befehlsergebnis anrede_setzen(Zustand<AppState> state, std::string adresse, std::string anrede,
                              std::optional<std::string> konto) {
    const auto form = app::anrede_aus_wort(anrede);
    if (!form) return std::unexpected(app::AppError::ungueltig("Unbekannte Anrede: " + anrede));
    // The result holds a bool inside an expected, so it is tested twice below: once for a failed
    // call, once for a false answer.
    auto gespeichert = app::im_leser(*state, [&](store::Store& s) {
        return app::anrede_speichern(s, sicht(konto), adresse, *form, jetzt());
    });
    if (!gespeichert) return std::unexpected(std::move(gespeichert.error()));
    // False means that nothing was saved because the address was not accepted. It is turned into
    // an error, as this command has no value in which to report it. adresse was only lent to the
    // lambda and can still be quoted.
    if (!*gespeichert) return std::unexpected(app::AppError::ungueltig(keine_mailadresse(adresse)));
    return {};
}

// Passes the bool of the app function on to the caller, whereas anrede_setzen makes an error of a
// false one.
Befehlswert<bool> anrede_vergessen(Zustand<AppState> state, std::string adresse,
                                   std::optional<std::string> konto) {
    return app::im_leser(*state, [&](store::Store& s) {
        return app::gespeicherte_anrede_loeschen(s, konto, adresse);
    });
}

// Marks or unmarks a whole list of addresses at once, depending on wert. There is no account
// argument.
Befehlsergebnis bin_ich_setzen(Zustand<AppState> state, std::vector<std::string> adressen,
                               bool wert) {
    for (const auto& a : adressen)
        if (a.find('@') == std::string::npos)
            return std::unexpected(app::AppError::ungueltig(keine_mailadresse(a)));
    // An empty list is a success with nothing to do, and the reader is not entered for it.
    if (adressen.empty()) return {};
    return app::im_leser(*state, [&](store::Store& s) {
        return app::eigene_adressen_aendern(s, adressen, wert, jetzt());
    });
}

Befehlswert<std::vector<std::string>> eigene_adressen(Zustand<AppState> state) {
    return app::im_leser(*state, [](store::Store& s) { return app::eigene_adressen_sammeln(s); });
}

Befehlswert<std::vector<app::AufgabeDto>> aufgaben(Zustand<AppState> state, bool nur_offene,
                                                   std::optional<std::string> konto) {
    return app::im_leser(*state, [&](store::Store& s) {
        // Both branches have to return the same type for the conditional to compile. They differ
        // in the function called, not in account or bound.
        return nur_offene ? app::offene_aufgaben_auflisten(s, sicht(konto), kAufgabenGrenze)
                          : app::aufgaben_auflisten(s, sicht(konto), kAufgabenGrenze);
    });
}

Befehlswert<std::vector<app::AufgabeDto>> aufgaben_zu_nachricht(Zustand<AppState> state,
                                                                std::string nachricht,
                                                                std::optional<std::string> konto) {
    return app::im_leser(*state, [&](store::Store& s) {
        return app::aufgaben_zu_nachricht_laden(s, sicht(konto), nachricht);
    });
}

// Refuses a blank title, trims the rest and passes the current time along beside the input.
Befehlswert<std::string> aufgabe_merken(Zustand<AppState> state, std::optional<std::string> id,
                                        std::string titel, std::optional<std::int64_t> faellig_ms,
                                        bool erledigt, std::optional<std::string> quelle,
                                        std::optional<std::string> ordner,
                                        std::optional<std::string> konto) {
    if (core::utf8::ist_leer(titel))
        return std::unexpected(app::AppError::ungueltig(
            std::string("Eine Aufgabe ohne Titel wäre in der Liste nicht wiederzufinden.")));
    app::AufgabeEingabe eingabe;
    eingabe.faellig_ms = faellig_ms;
    // The view from trimmen points into titel, so the text is copied into a string of its own,
    // which eingabe then owns.
    eingabe.titel = std::string(core::utf8::trimmen(titel));
    eingabe.id = std::move(id);
    eingabe.quelle = std::move(quelle);
    eingabe.ordner = std::move(ordner);
    eingabe.erledigt = erledigt;
    // The cast is sound because jetzt never goes below 0. A clock at -5000 gives 0; cast directly
    // it would become 18446744073709546616.
    return app::aufgabe_speichern(*state, sicht(konto), static_cast<std::uint64_t>(jetzt()),
                                  eingabe);
}

Befehlswert<bool> aufgabe_loeschen(Zustand<AppState> state, std::string id,
                                   std::optional<std::string> konto) {
    return app::aufgabe_entfernen(*state, sicht(konto), id);
}

Befehlswert<std::string> aufgabe_ablegen(Zustand<AppState> state, std::string id,
                                         std::string ordner, std::optional<std::string> konto) {
    return app::aufgabe_verschieben(*state, sicht(konto), id, ordner);
}

Befehlswert<std::vector<app::PimOrdnerDto>> aufgabenordner(Zustand<AppState> state,
                                                           std::optional<std::string> konto) {
    return app::im_leser(
        *state, [&](store::Store& s) { return app::aufgabenordner_auflisten(s, sicht(konto)); });
}

Befehlswert<app::PimOrdnerDto> aufgabenordner_anlegen(Zustand<AppState> state, std::string name,
                                                      std::optional<std::string> konto) {
    return app::aufgabenordner_anlegen(*state, sicht(konto), name);
}

Befehlsergebnis aufgabenordner_entfernen(Zustand<AppState> state, std::string id,
                                         std::optional<std::string> konto) {
    return app::aufgabenordner_entfernen(*state, sicht(konto), id);
}

// Like the order of the address books, this goes to the store only and needs no Kern.
Befehlsergebnis aufgabenordner_rang(Zustand<AppState> state, std::vector<std::string> kennungen,
                                    std::optional<std::string> konto) {
    return app::im_leser(*state, [&](store::Store& s) {
        return app::aufgabenordner_reihenfolge_setzen(s, sicht(konto), kennungen);
    });
}

Befehlswert<std::vector<app::NotizDto>> notizen(Zustand<AppState> state,
                                                std::optional<std::string> suche,
                                                std::optional<std::string> konto) {
    // The view points into suche, which lives until the command returns. A missing search and one
    // of nothing but blanks both end as an empty view.
    const auto wort = suche ? core::utf8::trimmen(*suche) : std::string_view();
    return app::im_leser(*state, [&](store::Store& s) {
        // An empty word means the full list, so clearing the search field in the view brings all
        // notes back up to the bound. "  tee " is searched as "tee".
        if (wort.empty()) return app::notizen_auflisten(s, sicht(konto), kNotizenGrenze);
        return app::notizen_suchen(s, sicht(konto), wort, kNotizenGrenze);
    });
}

// Takes the title trimmed but the text as typed, since blanks and line breaks at its ends may
// belong to the note.
Befehlswert<std::string> notiz_merken(Zustand<AppState> state, std::optional<std::string> id,
                                      std::string titel, std::string text,
                                      std::optional<std::string> html,
                                      std::optional<std::string> konto,
                                      std::optional<bool> nur_lokal) {
    // One of the two is enough: a title without text or a text without title passes. html is not
    // looked at, so it cannot make a note count as filled.
    if (core::utf8::ist_leer(titel) && core::utf8::ist_leer(text))
        return std::unexpected(app::AppError::ungueltig(std::string("Die Notiz ist leer.")));
    // Defaults are settled here: a missing html becomes an empty string and a missing nur_lokal
    // becomes false. A missing id stays nullopt.
    return app::notiz_speichern(*state, sicht(konto), sicht(id), core::utf8::trimmen(titel), text,
                                html.value_or(std::string()), jetzt(), nur_lokal.value_or(false));
}

Befehlswert<app::NotizLoeschenDto> notiz_loeschen(Zustand<AppState> state, std::string id,
                                                  std::optional<std::string> konto) {
    return app::notiz_entfernen(*state, sicht(konto), id);
}

Befehlswert<std::string> notiz_ablegen(Zustand<AppState> state, std::string id, std::string ordner,
                                       std::optional<std::string> konto) {
    return app::notiz_verschieben(*state, sicht(konto), id, ordner);
}

Befehlswert<std::vector<app::PimOrdnerDto>> notizordner(Zustand<AppState> state,
                                                        std::optional<std::string> konto) {
    return app::im_leser(
        *state, [&](store::Store& s) { return app::notizordner_auflisten(s, sicht(konto)); });
}

Befehlswert<app::PimOrdnerDto> notizordner_anlegen(Zustand<AppState> state, std::string name,
                                                   std::optional<std::string> konto) {
    return app::notizordner_anlegen(*state, sicht(konto), name);
}

Befehlsergebnis notizordner_entfernen(Zustand<AppState> state, std::string id,
                                      std::optional<std::string> konto) {
    return app::notizordner_entfernen(*state, sicht(konto), id);
}

Befehlsergebnis notizordner_rang(Zustand<AppState> state, std::vector<std::string> kennungen,
                                 std::optional<std::string> konto) {
    return app::im_leser(*state, [&](store::Store& s) {
        return app::notizordner_reihenfolge_setzen(s, sicht(konto), kennungen);
    });
}

// The account is a plain string here, so there is no nullopt for "no account given" and no need
// for sicht.
Befehlswert<app::NotizordnerUmbenennungDto> rename_note_folder(Zustand<AppState> state,
                                                               std::string account, std::string id,
                                                               std::string name) {
    return app::notizordner_umbenennen(*state, account, id, name);
}

// Enters the commands under the names by which they are called. The keys follow the parameters
// after state one by one and in the same order; a new parameter needs its key at the same place.
// Keys are in camel case where the parameter has underscores, as vonMs for von_ms. Commands
// entered with aufgabe also bring the beginning of an error text, which ends in a colon and a
// blank so that a reason can follow.
void pimbefehle_eintragen(Befehlstabelle& t) {
    t.ui("termine", &termine, {"vonMs", "bisMs", "konto"});
    t.aufgabe("termin_holen", &termin_holen, {"id", "konto"}, "Das Nachschlagen brach ab: ");
    t.aufgabe("termin_speichern", &termin_speichern,
              {"id", "titel", "beginnMs", "endeMs", "ganztaegig", "ort", "nachricht", "teilnehmer",
               "serie", "konto"},
              "Das Speichern brach ab: ");
    t.aufgabe("termin_entfernen", &termin_entfernen, {"id", "konto"}, "Das Loeschen brach ab: ");
    t.aufgabe("einladung_beantworten", &einladung_beantworten,
              {"id", "antwort", "kommentar", "senden", "konto"}, "Die Antwort brach ab: ");
    // The two colour commands are entered as tasks although they use im_leser, unlike the other
    // reader commands, which are entered with ui. This one has no arguments and therefore no key
    // list.
    t.aufgabe("kalender_farben", &kalender_farben, "Die Kalenderfarben liessen sich nicht holen: ");
    t.aufgabe("kalender_farbe_setzen", &kalender_farbe_setzen, {"adresse", "farbe"},
              "Die Farbe liess sich nicht setzen: ");

    t.ui("kontakte", &kontakte, {"ordner", "konto"});
    t.ui("kontakte_suchen", &kontakte_suchen, {"suche", "ordner", "konto"});
    t.ui("kontakt_zu_adresse", &kontakt_zu_adresse, {"adresse", "konto"});
    t.aufgabe("kontakt_speichern", &kontakt_speichern,
              {"id", "name", "firma", "adressen", "telefone", "anschrift", "ordner", "konto"},
              "Das Speichern brach ab: ");
    t.aufgabe("kontakt_entfernen", &kontakt_entfernen, {"id", "konto"}, "Das Loeschen brach ab: ");
    t.aufgabe("kontakt_verschieben", &kontakt_verschieben, {"id", "nach", "konto"},
              "Das Verschieben brach ab: ");
    t.ui("kontaktordner", &kontaktordner, {"konto"});
    // A write entered with ui: it changes the store only, like the other rang commands and the
    // forms of address below.
    t.ui("kontaktordner_rang", &kontaktordner_rang, {"kennungen", "konto"});
    t.aufgabe("signaturkontakt_uebernehmen", &signaturkontakt_uebernehmen,
              {"id", "kontakt", "ordner", "konto"}, "Das Uebernehmen brach ab: ");

    t.ui("anreden", &anreden, {"konto"});
    t.ui("anrede", &anrede, {"adresse", "konto"});
    t.ui("anrede_setzen", &anrede_setzen, {"adresse", "anrede", "konto"});
    t.ui("anrede_vergessen", &anrede_vergessen, {"adresse", "konto"});
    t.ui("bin_ich_setzen", &bin_ich_setzen, {"adressen", "wert"});
    t.ui("eigene_adressen", &eigene_adressen);

    t.ui("aufgaben", &aufgaben, {"nurOffene", "konto"});
    t.ui("aufgaben_zu_nachricht", &aufgaben_zu_nachricht, {"nachricht", "konto"});
    t.aufgabe("aufgabe_merken", &aufgabe_merken,
              {"id", "titel", "faelligMs", "erledigt", "quelle", "ordner", "konto"},
              "Das Speichern brach ab: ");
    t.aufgabe("aufgabe_ablegen", &aufgabe_ablegen, {"id", "ordner", "konto"},
              "Das Verschieben brach ab: ");
    t.aufgabe("aufgabe_loeschen", &aufgabe_loeschen, {"id", "konto"}, "Das Loeschen brach ab: ");
    t.ui("aufgabenordner", &aufgabenordner, {"konto"});
    t.aufgabe("aufgabenordner_anlegen", &aufgabenordner_anlegen, {"name", "konto"},
              "Das Anlegen brach ab: ");
    t.aufgabe("aufgabenordner_entfernen", &aufgabenordner_entfernen, {"id", "konto"},
              "Das Loeschen brach ab: ");
    t.ui("aufgabenordner_rang", &aufgabenordner_rang, {"kennungen", "konto"});

    t.ui("notizen", &notizen, {"suche", "konto"});
    // konto stands before nurLokal here, not last as in the other commands that take it, because
    // the function declares its parameters in that order.
    t.aufgabe("notiz_merken", &notiz_merken, {"id", "titel", "text", "html", "konto", "nurLokal"},
              "Das Speichern brach ab: ");
    t.aufgabe("notiz_ablegen", &notiz_ablegen, {"id", "ordner", "konto"},
              "Das Verschieben brach ab: ");
    t.aufgabe("notiz_loeschen", &notiz_loeschen, {"id", "konto"}, "Das Loeschen brach ab: ");
    t.ui("notizordner", &notizordner, {"konto"});
    t.aufgabe("notizordner_anlegen", &notizordner_anlegen, {"name", "konto"},
              "Das Anlegen brach ab: ");
    t.aufgabe("notizordner_entfernen", &notizordner_entfernen, {"id", "konto"},
              "Das Loeschen brach ab: ");
    t.ui("notizordner_rang", &notizordner_rang, {"kennungen", "konto"});
    t.aufgabe("rename_note_folder", &rename_note_folder, {"account", "id", "name"},
              "Das Umbenennen brach ab: ");
}

}  // namespace kelvo::shell
