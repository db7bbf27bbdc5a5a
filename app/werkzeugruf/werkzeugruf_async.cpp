/*
 * Carries out provider-bound tool calls by turning their JSON arguments into calls on the PIM and
 * mail use cases. A call enters through `werkzeugruf_async_ausfuehren`, which passes
 * administration tools on to their own executor and otherwise runs the entry named by the tool's
 * card with the mailbox argument. An entry typically reads the arguments into one of the small
 * record types, whose `json_fields` holds the reading rules, calls a use case and packs the
 * outcome into a short JSON answer. A failed step ends the call with the tool's failure, so
 * nothing after it runs. Changes to events, tasks and contacts first look up the existing copy,
 * because the arguments may name only part of the item. The steps of a call share the core carried
 * in the `Anbieterruf`.
 */
#include "app/werkzeugruf/werkzeugruf_async.hpp"

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "app/arbeitsplatz/arbeitsplatz.hpp"
#include "app/komposition/signatur_einfuegen.hpp"
#include "app/laufzeit/sperren.hpp"
#include "app/mail/ordner/ordner_aktionen.hpp"
#include "app/pim/aufgaben.hpp"
#include "app/pim/kontakte.hpp"
#include "app/pim/notizen.hpp"
#include "app/pim/notizordner.hpp"
#include "app/pim/pimaenderungen.hpp"
#include "app/pim/rahmen.hpp"
#include "app/pim/termine.hpp"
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

namespace j = core::json;

// Tools that name one item.
struct Kennung {
    std::string kennung;
    // One argument object is read into more than one record: the dispatcher takes `konto` from it
    // separately, and the invitation answer reads it twice. So a record has to put up with keys it
    // does not name.
    static constexpr auto json_fields() {
        return j::record("Kennung", j::field("kennung", &Kennung::kennung, j::trimmed, pflichttext))
            .lenient();
    }
};

// An item and the folder it moves to.
struct Umzug {
    // The move entries unpack this type by position with a structured binding. Both members are
    // strings, so swapping their order would still compile and would exchange item and target
    // folder.
    std::string kennung;
    std::string ordner;
    static constexpr auto json_fields() {
        return j::record("Umzug", j::field("kennung", &Umzug::kennung, j::trimmed, pflichttext),
                         j::field("ordner", &Umzug::ordner, j::trimmed, pflichttext))
            .lenient();
    }
};

// A folder to create.
struct Ordnername {
    std::string name;
    // Handed on only when a mail folder is created; the entries for note and task folders read the
    // name alone.
    std::optional<std::string> eltern;
    static constexpr auto json_fields() {
        return j::record("Ordnername", j::field("name", &Ordnername::name, j::trimmed, pflichttext),
                         j::field("eltern", &Ordnername::eltern))
            .lenient();
    }
};

// A new event. The zero defaults of the times are no fallback for missing arguments, since both
// fields are marked as required.
struct Terminanlage {
    std::string titel;
    std::int64_t beginnMs = 0;
    std::int64_t endeMs = 0;
    std::optional<std::string> ort;
    std::optional<std::string> text;
    std::vector<std::string> teilnehmer;
    bool ganztaegig = false;
    std::optional<std::string> serie;
    static constexpr auto json_fields() {
        using A = Terminanlage;
        return j::record("Terminanlage", j::field("titel", &A::titel, j::trimmed, pflichttext),
                         j::field("beginnMs", &A::beginnMs, pflichtzahl),
                         j::field("endeMs", &A::endeMs, pflichtzahl),
                         j::field("ort", &A::ort, j::trimmed, j::empty_is_none),
                         j::field("text", &A::text, j::trimmed, j::empty_is_none),
                         j::field("teilnehmer", &A::teilnehmer, j::trimmed, j::comma_list),
                         j::field("ganztaegig", &A::ganztaegig), j::field("serie", &A::serie))
            .lenient();
    }
};

// A change of an event: what is not named stays as the provider has it.
struct Terminaenderung {
    std::string kennung;
    // Unlike in `Terminanlage`, the texts here have neither the trimming nor the empty-to-none
    // rule. An empty `ort` therefore counts as named and goes to the save instead of the
    // provider's place.
    std::optional<std::string> titel;
    std::optional<std::int64_t> beginnMs;
    std::optional<std::int64_t> endeMs;
    std::optional<std::string> ort;
    std::optional<bool> ganztaegig;
    std::optional<std::string> text;
    static constexpr auto json_fields() {
        using A = Terminaenderung;
        return j::record("Terminaenderung",
                         j::field("kennung", &A::kennung, j::trimmed, pflichttext),
                         j::field("titel", &A::titel), j::field("beginnMs", &A::beginnMs),
                         j::field("endeMs", &A::endeMs), j::field("ort", &A::ort),
                         j::field("ganztaegig", &A::ganztaegig), j::field("text", &A::text))
            .lenient();
    }
};

// The answer word comes first: an unknown one is refused before the event is looked at.
struct Antwortwort {
    std::string antwort;
    static constexpr auto json_fields() {
        return j::record("Antwortwort",
                         j::field("antwort", &Antwortwort::antwort, j::trimmed, pflichttext))
            .lenient();
    }
};

// The rest of an invitation answer, read from the same object once the answer word is known to be
// valid. Without the key, `senden` stays true.
struct Antwortargumente {
    std::string kennung;
    std::optional<std::string> kommentar;
    bool senden = true;
    static constexpr auto json_fields() {
        using A = Antwortargumente;
        return j::record("Antwortargumente",
                         j::field("kennung", &A::kennung, j::trimmed, pflichttext),
                         j::field("kommentar", &A::kommentar), j::field("senden", &A::senden))
            .lenient();
    }
};

// A note to store; an empty `kennung` reads as none, the same as a call that names no note.
struct Notizargumente {
    std::string titel;
    std::string text;
    std::optional<std::string> kennung;
    bool nurLokal = false;
    static constexpr auto json_fields() {
        using A = Notizargumente;
        return j::record("Notizargumente", j::field("titel", &A::titel, j::trimmed, pflichttext),
                         j::field("text", &A::text, j::trimmed, pflichttext),
                         j::field("kennung", &A::kennung, j::trimmed, j::empty_is_none),
                         j::field("nurLokal", &A::nurLokal))
            .lenient();
    }
};

// A task; a key that is there (also as null) replaces the stored value.
struct Aufgabenargumente {
    // Required for a change as well: the save has no fallback to the stored title, so a call that
    // only ticks off a task must repeat it.
    std::string titel;
    std::optional<std::string> kennung;
    std::optional<std::int64_t> faelligMs;
    std::optional<bool> erledigt;
    std::optional<std::string> quelle;
    std::optional<std::string> ordner;
    static constexpr auto json_fields() {
        using A = Aufgabenargumente;
        return j::record("Aufgabenargumente", j::field("titel", &A::titel, j::trimmed, pflichttext),
                         j::field("kennung", &A::kennung, j::trimmed, j::empty_is_none),
                         j::field("faelligMs", &A::faelligMs), j::field("erledigt", &A::erledigt),
                         j::field("quelle", &A::quelle, j::empty_is_none),
                         j::field("ordner", &A::ordner))
            .lenient();
    }
};

// A contact; a key that is there (also as null) replaces the stored value.
struct Kontaktargumente {
    std::string name;
    std::optional<std::string> kennung;
    // An empty list looks the same whether the key was missing or the list was emptied. The save
    // therefore asks the raw arguments for the key before it uses either list.
    std::vector<std::string> adressen;
    std::vector<std::string> telefone;
    std::optional<std::string> firma;
    std::optional<std::string> ordner;
    static constexpr auto json_fields() {
        using A = Kontaktargumente;
        return j::record("Kontaktargumente", j::field("name", &A::name, j::trimmed, pflichttext),
                         j::field("kennung", &A::kennung, j::trimmed, j::empty_is_none),
                         j::field("adressen", &A::adressen, j::trimmed, j::comma_list),
                         j::field("telefone", &A::telefone, j::trimmed, j::comma_list),
                         j::field("firma", &A::firma, j::trimmed, j::empty_is_none),
                         j::field("ordner", &A::ordner))
            .lenient();
    }
};

// An entry's failure as the tool's, with its kind.
template <class T>
Werkzeugergebnis<T> als_antwort(AppResult<T> r) {
    // The error is moved into the tool's failure form. On success the branch is chosen at compile
    // time, because a void result has no value to move out and only signals that the step went
    // through.
    if (!r) return app_fehler(std::move(r.error()));
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*r);
}

// A provider-bound call on the runtime's PIM entries, on the core its caller holds.
Antwort kalender_anlegen(Anbieterruf& r, Konto konto, const json& a) {
    KELVO_VERSUCH(auto t, argumente_lesen<Terminanlage>(a));
    // Equal times are refused too: `beginnMs` 1000 with `endeMs` 1000 fails, with `endeMs` 1001 it
    // passes. The check comes before the save, so a refused event reaches neither provider nor
    // store.
    if (t.endeMs <= t.beginnMs) return meldung("Das Ende liegt vor dem Beginn.");
    TerminEingabe e;
    e.titel = std::move(t.titel);
    e.beginn_ms = t.beginnMs;
    e.ende_ms = t.endeMs;
    e.ort = std::move(t.ort);
    e.nachricht = std::move(t.text);
    e.teilnehmer = std::move(t.teilnehmer);
    e.ganztaegig = t.ganztaegig;
    e.serie = std::move(t.serie);
    KELVO_VERSUCH(auto id, als_antwort(termin_speichern(*r.b, konto, e, *r.aufrufer)));
    // `eingeladen` counts the attendees read from the arguments; it does not report deliveries.
    // The id is the one the save returned.
    return json{{"eingeladen", e.teilnehmer.size()}, {"kennung", std::move(id)}};
}

// A change names only what it changes; the rest comes from the provider's event. The save
// carries attendees, organizer, recurrence and description over from the stored copy only,
// so an event this computer has not stored yet is stored first from the provider's copy:
// otherwise the change would drop them at the provider.
Antwort kalender_speichern(Anbieterruf& r, Konto konto, const json& a) {
    Kern& kern = r.kern;
    KELVO_VERSUCH(auto t, argumente_lesen<Terminaenderung>(a));
    const std::string& kennung = t.kennung;
    KELVO_VERSUCH(auto* anbieter, backend_fuer_konto(kern, konto));
    // Two layers are checked in turn: the outer one is a failed provider call, the inner one an
    // event the provider no longer has. Only after both may the event be taken out.
    auto geholt = anbieter->get_event(kennung);
    if (!geholt) return app_fehler(AppError::anbieter(std::move(geholt.error())));
    if (!*geholt) return meldung("Dieser Termin ist nicht mehr vorhanden.");
    core::CalendarEvent termin = std::move(**geholt);
    // Supplies the fallbacks for the fields the call leaves out. It is built from the provider's
    // copy fetched just now, so a stale local copy cannot bring back old times or an old title.
    const auto sicht = termin_dto_bauen(termin);

    TerminEingabe e;
    e.id = kennung;
    e.titel = t.titel.value_or(sicht.titel);
    e.beginn_ms = t.beginnMs.value_or(sicht.beginnMs);
    e.ende_ms = t.endeMs.value_or(sicht.endeMs);
    // Checked on the merged times, not on the arguments. For an event from 1000 to 2000, a change
    // naming only `beginnMs` 2500 gives 2500 to 2000 and is refused; moving it past its old end
    // needs both times.
    if (e.ende_ms <= e.beginn_ms) return meldung("Das Ende muss nach dem Beginn liegen.");
    e.ort = t.ort ? std::move(t.ort) : sicht.ort;
    e.ganztaegig = t.ganztaegig.value_or(sicht.ganztaegig);
    // No fallback here: without `text` the value stays empty, and the save keeps the description
    // from the stored copy. Attendees and recurrence are left unset for the same reason.
    e.nachricht = std::move(t.text);

    auto& store = kern.haupt.speicher;
    const auto account = konto_oder_standard(konto, kern.hauptkonto);
    // The account is resolved before the lookup, since the copy is stored under account and id
    // together. An existing copy is left as it is; only a missing one is written.
    auto gespeichert = store::store_get_termin(store, account, kennung);
    if (!gespeichert) return app_fehler(speicherfehler(std::move(gespeichert.error())));
    if (!*gespeichert) {
        // Id and account are set to exactly the values of the lookup above, so that the copy is
        // found under the same key. If storing it fails, the call ends before the provider's event
        // is changed.
        termin.id = kennung;
        termin.account = account;
        if (auto r = store::store_upsert_termin(store, termin); !r)
            return app_fehler(speicherfehler(std::move(r.error())));
    }
    KELVO_VERSUCH(auto id, als_antwort(termin_speichern(*r.b, konto, e, *r.aufrufer)));
    return json{{"geaendert", true}, {"kennung", std::move(id)}};
}

// Answers an invitation in two reads of the same arguments, so that a wrong answer word is
// reported even when `kennung` is missing as well.
Antwort einladung_beantworten(Anbieterruf& r, Konto konto, const json& a) {
    KELVO_VERSUCH(auto wort, argumente_lesen<Antwortwort>(a));
    const auto antwort = einladungsantwort_lesen(wort.antwort);
    if (!antwort) return meldung("Unbekannte Einladungsantwort.");
    KELVO_VERSUCH(auto e, argumente_lesen<Antwortargumente>(a));
    // The comment is passed as a view into `e`, which therefore has to live until the call
    // returns. A missing comment stays distinct from an empty one.
    KELVO_SCHRITT(als_antwort(app::einladung_beantworten(
        *r.b, konto, e.kennung, *antwort,
        e.kommentar ? std::optional<std::string_view>(*e.kommentar) : std::nullopt, e.senden,
        *r.aufrufer)));
    return json{{"beantwortet", true}};
}

// Stores a note with its plain text and an HTML form; the given time goes to the runtime's entry
// unchanged.
Antwort notiz_speichern(Anbieterruf& r, Konto konto, const json& a, std::int64_t jetzt) {
    KELVO_VERSUCH(auto n, argumente_lesen<Notizargumente>(a));
    // Made from the very text that is passed beside it, so the two forms of the note cannot drift
    // apart. Callers supply plain text only.
    const auto html = zeilen_html_maskieren(n.text);
    KELVO_VERSUCH(
        auto id,
        als_antwort(app::notiz_speichern(
            *r.b, konto, n.kennung ? std::optional<std::string_view>(*n.kennung) : std::nullopt,
            n.titel, n.text, html, jetzt, n.nurLokal, *r.aufrufer)));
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

// Saves a task after merging it with the stored one: due time and done state come from the local
// store where the call does not give them. The provider is not asked for the old values, unlike
// for events.
Antwort aufgabe_speichern(Anbieterruf& r, Konto konto, const json& a, std::int64_t jetzt) {
    Kern& kern = r.kern;
    KELVO_VERSUCH(auto t, argumente_lesen<Aufgabenargumente>(a));
    const auto& kennung = t.kennung;
    KELVO_VERSUCH(auto account, nachschlagekonto(kern, konto));
    // Without `kennung` the lookup runs with an empty id. Finding nothing is no failure: the merge
    // then leaves the defaults of `AufgabeEingabe` in place. Only a storage error ends the call.
    auto gespeichert =
        store::store_get_aufgabe(kern.haupt.speicher, account, kennung.value_or(std::string()));
    if (!gespeichert) return app_fehler(speicherfehler(std::move(gespeichert.error())));

    AufgabeEingabe e;
    e.titel = std::move(t.titel);
    e.id = kennung;
    // Tests for the key, not the value: `faelligMs` given as null clears the due time, while a
    // missing key keeps the stored one. Testing `t.faelligMs` alone could not tell the two apart.
    if (j::has_argument(a, "faelligMs"))
        e.faellig_ms = t.faelligMs;
    else if (*gespeichert)
        e.faellig_ms = (*gespeichert)->due_at;
    // Tests the value that was read: false is a value and reopens a finished task, whereas no
    // value keeps the stored state.
    if (t.erledigt)
        e.erledigt = *t.erledigt;
    else if (*gespeichert)
        e.erledigt = (*gespeichert)->completed;
    // Source and folder are handed on as read; nothing is filled in from the stored task here.
    e.quelle = std::move(t.quelle);
    e.ordner = std::move(t.ordner);
    // The entry takes an unsigned time, so a negative one becomes 0 first. Cast directly, -1 would
    // turn into 18446744073709551615.
    KELVO_VERSUCH(auto id, als_antwort(app::aufgabe_speichern(
                               *r.b, konto, static_cast<std::uint64_t>(jetzt < 0 ? 0 : jetzt), e,
                               *r.aufrufer)));
    return json{{"kennung", std::move(id)}};
}

// Saves a contact after merging it with the stored one, field by field. The name is required and
// has no fallback; the folder is passed on as read.
Antwort kontakt_speichern(Anbieterruf& r, Konto konto, const json& a) {
    Kern& kern = r.kern;
    KELVO_VERSUCH(auto k, argumente_lesen<Kontaktargumente>(a));
    const auto& kennung = k.kennung;
    KELVO_VERSUCH(auto account, nachschlagekonto(kern, konto));
    auto gespeichert =
        store::store_get_kontakt(kern.haupt.speicher, account, kennung.value_or(std::string()));
    if (!gespeichert) return app_fehler(speicherfehler(std::move(gespeichert.error())));
    // Points into `gespeichert` and is null when no contact was found, so `gespeichert` must
    // neither be moved from nor reassigned while the merge below still uses it.
    const core::Contact* alt = *gespeichert ? &**gespeichert : nullptr;

    KontaktEingabe e;
    e.name = std::move(k.name);
    e.id = kennung;
    // A key that is present wins even with an empty list, which is how a call removes all
    // addresses. Phones and company follow the same rule.
    if (j::has_argument(a, "adressen"))
        e.adressen = std::move(k.adressen);
    else if (alt)
        e.adressen = alt->emails;
    if (j::has_argument(a, "telefone"))
        e.telefone = std::move(k.telefone);
    else if (alt)
        e.telefone = alt->phones;
    if (j::has_argument(a, "firma"))
        e.firma = std::move(k.firma);
    else if (alt)
        e.firma = alt->organization;
    // A bad address is refused, not dropped: it is read after the lookups, as the user's text.
    if (j::has_argument(a, "anschrift")) {
        // The outer optional is empty when the address cannot be read, the inner one when it was
        // given as null. Null is accepted and leaves the address unset, so the stored one is not
        // carried over.
        auto anschrift = j::argument<std::optional<core::Anschrift>>(a, "anschrift");
        if (!anschrift) return meldung("Die Anschrift ist ungültig.");
        if (*anschrift) e.anschrift = std::move(**anschrift);
    } else if (alt) {
        e.anschrift = alt->address;
    }
    e.ordner = std::move(k.ordner);
    KELVO_VERSUCH(auto id, als_antwort(app::kontakt_speichern(*r.b, konto, e, *r.aufrufer)));
    return json{{"kennung", std::move(id)}};
}

// The shared answer of the entries that remove something; each call returns its own copy.
const json kEntfernt{{"entfernt", true}};

}  // namespace

// Fetches one event from the provider. An event that is not found is a successful answer with
// `termin` null, whereas a change to such an event fails.
Antwort anbieter_kalender_lesen(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    Kern& kern = r.kern;
    KELVO_VERSUCH(auto wahl, argumente_lesen<Kennung>(a));
    KELVO_VERSUCH(auto termin, termin_vom_anbieter_holen(kern, wahl.kennung, konto));
    return json{{"termin", termin ? core::json::to_value(*termin) : json(nullptr)}};
}

// The entries share one signature so that a tool card can point to any of them. Those that need no
// time leave that parameter unnamed.
Antwort anbieter_kalender_anlegen(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    return kalender_anlegen(r, konto, a);
}

Antwort anbieter_kalender_speichern(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    return kalender_speichern(r, konto, a);
}

// Cancels the event with the given id. Success is reported only once the runtime's entry has gone
// through.
Antwort anbieter_kalender_absagen(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    KELVO_VERSUCH(auto wahl, argumente_lesen<Kennung>(a));
    const std::string& kennung = wahl.kennung;
    KELVO_SCHRITT(als_antwort(termin_entfernen(*r.b, konto, kennung, *r.aufrufer)));
    return json{{"abgesagt", true}};
}

Antwort anbieter_einladung_beantworten(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    return einladung_beantworten(r, konto, a);
}

// Describes the workplace for the mailbox and reads no other arguments. The mailbox name is copied
// into an owned string because the view cannot be passed as an optional string.
Antwort anbieter_buero_funktionen(Anbieterruf& r, Konto konto, const json&, std::int64_t) {
    Kern& kern = r.kern;
    const auto konto_text = konto ? std::optional<std::string>(*konto) : std::nullopt;
    KELVO_VERSUCH(auto beschreibung, arbeitsplatz_beschreiben(kern, konto_text));
    return beschreibung;
}

Antwort anbieter_notiz_speichern(Anbieterruf& r, Konto konto, const json& a,
                                 std::int64_t jetzt_ms) {
    return notiz_speichern(r, konto, a, jetzt_ms);
}

// Removes a note. The answer is the same whether or not the provider still knew it, so a repeated
// removal is not reported as such.
Antwort anbieter_notiz_entfernen(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    KELVO_VERSUCH(auto wahl, argumente_lesen<Kennung>(a));
    const std::string& kennung = wahl.kennung;
    KELVO_VERSUCH(auto weg, als_antwort(notiz_entfernen(*r.b, konto, kennung, *r.aufrufer)));
    (void)weg;  // the notice that the provider did not know the note is dropped
    return kEntfernt;
}

Antwort anbieter_notiz_verschieben(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    KELVO_VERSUCH(auto umzug, argumente_lesen<Umzug>(a));
    const auto& [kennung, ordner] = umzug;
    // The answer carries the id the move returned, not the one that was sent, so a caller should
    // go on with the returned id. Tasks and contacts answer in the same way.
    KELVO_VERSUCH(auto id,
                  als_antwort(notiz_verschieben(*r.b, konto, kennung, ordner, *r.aufrufer)));
    return json{{"kennung", std::move(id)}};
}

Antwort anbieter_notizordner_anlegen(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    KELVO_VERSUCH(auto neu, argumente_lesen<Ordnername>(a));
    const std::string& name = neu.name;
    KELVO_VERSUCH(auto ordner, als_antwort(notizordner_anlegen(*r.b, konto, name, *r.aufrufer)));
    // The whole folder as the use case returned it goes into the answer, so the caller learns more
    // than the name it sent.
    return json{{"ordner", core::json::to_value(ordner)}};
}

Antwort anbieter_notizordner_entfernen(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    KELVO_VERSUCH(auto wahl, argumente_lesen<Kennung>(a));
    const std::string& kennung = wahl.kennung;
    KELVO_SCHRITT(als_antwort(notizordner_entfernen(*r.b, konto, kennung, *r.aufrufer)));
    return kEntfernt;
}

Antwort anbieter_aufgabe_speichern(Anbieterruf& r, Konto konto, const json& a,
                                   std::int64_t jetzt_ms) {
    return aufgabe_speichern(r, konto, a, jetzt_ms);
}

Antwort anbieter_aufgabe_entfernen(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    KELVO_VERSUCH(auto wahl, argumente_lesen<Kennung>(a));
    const std::string& kennung = wahl.kennung;
    // The returned value is dropped on purpose, but a failure still ends the call here, before the
    // answer below.
    KELVO_VERSUCH(auto weg, als_antwort(aufgabe_entfernen(*r.b, konto, kennung, *r.aufrufer)));
    (void)weg;
    return kEntfernt;
}

Antwort anbieter_aufgabe_verschieben(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    KELVO_VERSUCH(auto umzug, argumente_lesen<Umzug>(a));
    const auto& [kennung, ordner] = umzug;
    KELVO_VERSUCH(auto id,
                  als_antwort(aufgabe_verschieben(*r.b, konto, kennung, ordner, *r.aufrufer)));
    return json{{"kennung", std::move(id)}};
}

Antwort anbieter_aufgabenordner_anlegen(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    KELVO_VERSUCH(auto neu, argumente_lesen<Ordnername>(a));
    const std::string& name = neu.name;
    KELVO_VERSUCH(auto ordner, als_antwort(aufgabenordner_anlegen(*r.b, konto, name, *r.aufrufer)));
    return json{{"ordner", core::json::to_value(ordner)}};
}

Antwort anbieter_aufgabenordner_entfernen(Anbieterruf& r, Konto konto, const json& a,
                                          std::int64_t) {
    KELVO_VERSUCH(auto wahl, argumente_lesen<Kennung>(a));
    const std::string& kennung = wahl.kennung;
    KELVO_SCHRITT(als_antwort(aufgabenordner_entfernen(*r.b, konto, kennung, *r.aufrufer)));
    return kEntfernt;
}

Antwort anbieter_kontakt_speichern(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    return kontakt_speichern(r, konto, a);
}

// Removes a contact. The use case yields no value, so the step only checks for failure.
Antwort anbieter_kontakt_entfernen(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    KELVO_VERSUCH(auto wahl, argumente_lesen<Kennung>(a));
    const std::string& kennung = wahl.kennung;
    KELVO_SCHRITT(als_antwort(kontakt_entfernen(*r.b, konto, kennung, *r.aufrufer)));
    return kEntfernt;
}

Antwort anbieter_kontakt_verschieben(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    KELVO_VERSUCH(auto umzug, argumente_lesen<Umzug>(a));
    const auto& [kennung, ordner] = umzug;
    KELVO_VERSUCH(auto id, als_antwort(kontakt_verschieben(*r.b, konto, kennung,
                                                           std::string_view(ordner), *r.aufrufer)));
    return json{{"kennung", std::move(id)}};
}

// Creates a mail folder, under `eltern` if it is given. It works on the core directly and, unlike
// the PIM writes, passes on neither the `Betrieb` nor the caller.
Antwort anbieter_mailordner_anlegen(Anbieterruf& r, Konto konto, const json& a, std::int64_t) {
    Kern& kern = r.kern;
    KELVO_VERSUCH(auto neu, argumente_lesen<Ordnername>(a));
    // Unpacked by position, so these names must follow the member order of `Ordnername`. Both
    // refer into `neu`, which outlives the call below.
    const auto& [name, eltern] = neu;
    KELVO_VERSUCH(
        auto ordner,
        ordner_beim_anbieter_anlegen(
            kern, konto, name, eltern ? std::optional<std::string_view>(*eltern) : std::nullopt));
    return json{{"ordner", core::json::to_value(ordner)}};
}

Werkzeugergebnis<json> werkzeugruf_async_ausfuehren(Betrieb& b, const Aufrufer& aufrufer,
                                                    std::string_view werkzeug,
                                                    std::int64_t jetzt_ms, const json& a) {
    // Must come first: the next line dereferences the pointer, and the administration tools need
    // the core as well.
    if (aufrufer.kern == nullptr) return meldung(std::string(kKernUnklar));
    Kern& kern = *aufrufer.kern;
    // Decided before the card lookup, because these tools are served by their own executor and not
    // through a card's `anbieter` entry. They get the arguments whole, with `konto` still inside.
    if (ist_verwaltungswerkzeug(werkzeug))
        return mailverwaltung_async_ausfuehren(kern, werkzeug, a, jetzt_ms);
    const auto* karte = kern_werkzeugdefinition_finden(werkzeug);
    // An unknown name and a known tool without a provider entry get the same message. The null
    // test on the card has to stand first, as the second test reads through it.
    if (karte == nullptr || karte->anbieter == nullptr)
        return meldung("„" + std::string(werkzeug) + "“ wird hier nicht bedient — siehe `weg()`.");
    KELVO_VERSUCH(const auto wahl, argumente_lesen<Kontoangabe>(a));
    // Only borrows core, `Betrieb` and caller for this one call, so an entry must not keep it.
    Anbieterruf r{kern, &b, &aufrufer};
    // The mailbox is passed as a view into `wahl`, which lives until the entry has returned.
    // Without the argument the entry gets none and the main account applies.
    return karte->anbieter(r, wahl.konto ? Konto(*wahl.konto) : std::nullopt, a, jetzt_ms);
}

}  // namespace kelvo::app::werkzeugruf
