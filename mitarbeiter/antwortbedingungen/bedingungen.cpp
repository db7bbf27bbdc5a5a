/*
 * Manages the reply condition of a follow-up from saving to settling. prepare_condition turns the
 * caller's wish and the source mail into a JSON definition, store_condition keeps it, and
 * attach_condition puts it back into a record for display. check_due_conditions later takes the
 * due definitions, evaluates each against the local mail store and writes the result to the
 * co-worker database, settling the follow-up when a reply was found. The two databases are used
 * one after the other, so a result is stored only if the follow-up has not changed in the
 * meantime.
 */
#include "mitarbeiter/antwortbedingungen/bedingungen.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/konten/konto_sicht.hpp"
#include "app/mail/mail_laden.hpp"
#include "app/mail/ordner/ordner_sicht.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/speicher/leser.hpp"
#include "mitarbeiter/speicher/planung/antwortbedingungen.hpp"
#include "mitarbeiter/speicher/planung/wiedervorlagen.hpp"
#include "mitarbeiter/speicher/vollzugriff.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"
#include "store/mail/antwortlage.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

// Refusals of a save or of a record lookup; they go back to the caller as errors and are not
// stored.
constexpr std::string_view kMailbezugGeaendert =
    "Bei geändertem Mailbezug bitte die Antwortbedingung ausdrücklich neu angeben oder entfernen.";
constexpr std::string_view kBrauchtQuellmail =
    "Die Bedingung „keine Antwort“ benötigt eine konkrete Quellmail.";
constexpr std::string_view kKeinPostfachspeicher =
    "Der lokale Postfachspeicher ist nicht verfügbar.";
constexpr std::string_view kQuellpostfachFehlt = "Das Quellpostfach fehlt.";
constexpr std::string_view kQuellmailFehlt = "Die Quellmail fehlt.";
constexpr std::string_view kQuellmailWeg =
    "Die Quellmail ist im angegebenen Postfach nicht mehr vorhanden.";
constexpr std::string_view kOhneGespraech =
    "Die Quellmail besitzt keinen belegten Gesprächsbezug. Bitte eine passende Nachricht wählen.";
constexpr std::string_view kAbsenderFremd =
    "Der erwartete Absender gehört nicht zu den belegten Beteiligten dieser Mail.";
constexpr std::string_view kAbsenderUnklar =
    "Bei mehreren oder fehlenden Beteiligten bitte die konkrete erwartete Antwortadresse aus der "
    "gelesenen Mail angeben.";
constexpr std::string_view kWiedervorlageOhneId = "Wiedervorlagenkennung fehlt.";

// Notes stored with a check result: the first belongs to "reply_received", the second to
// "no_reply" and the other three to "unknown".
constexpr std::string_view kNotizAntwort =
    "Eine spätere eingegangene Nachricht der erwarteten Person liegt im zugehörigen Gespräch vor. "
    "Die bedingte Erinnerung entfällt.";
constexpr std::string_view kNotizKeineAntwort =
    "Im vollständig und nach Fälligkeit abgeglichenen Bestand liegt noch keine passende Antwort "
    "vor.";
constexpr std::string_view kNotizNichtFrisch =
    "Antwortstand unbekannt: Der lokale Bestand ist nicht vollständig oder seit Fälligkeit nicht "
    "ausreichend frisch abgeglichen. Bitte den Postfachabgleich prüfen.";
constexpr std::string_view kNotizBezugWeg =
    "Antwortstand unbekannt: Der ursprüngliche Mailbezug ist nicht mehr überprüfbar.";
constexpr std::string_view kNotizNichtFreigegeben =
    "Antwortstand unbekannt: Das Postfach ist nicht für automatische Prüfung freigegeben.";

namespace j = core::json;

// What decides whether two conditions are the same, as written: a missing key counts as null.
struct Bedingungskern {
    json kind;
    json account;
    json sourceMessageId;
    json expectedSender;
    // Thread, afterMs and createdAtMs are left out, so the same wish saved at two different times
    // still counts as equal.
    bool operator==(const Bedingungskern&) const = default;
    static constexpr auto json_fields() {
        return j::record("Bedingungskern", j::field("kind", &Bedingungskern::kind),
                         j::field("account", &Bedingungskern::account),
                         j::field("sourceMessageId", &Bedingungskern::sourceMessageId),
                         j::field("expectedSender", &Bedingungskern::expectedSender))
            .lenient();
    }
};
// A stored condition as its check binds it: a text binds as itself, anything else as NULL.
struct Bedingungsdefinition {
    std::optional<std::string> account;
    std::optional<std::string> sourceMessageId;
    std::optional<std::string> threadId;
    std::optional<std::int64_t> afterMs;
    std::optional<std::string> expectedSender;
    static constexpr auto json_fields() {
        return j::record("Bedingungsdefinition",
                         j::field("account", &Bedingungsdefinition::account),
                         j::field("sourceMessageId", &Bedingungsdefinition::sourceMessageId),
                         j::field("threadId", &Bedingungsdefinition::threadId),
                         j::field("afterMs", &Bedingungsdefinition::afterMs),
                         j::field("expectedSender", &Bedingungsdefinition::expectedSender))
            .lenient();
    }
};
// The reference of the call as given; compared as written, its texts read as missing else.
struct Quellbezug {
    json art;
    json konto;
    json kennung;
    static constexpr auto json_fields() {
        return j::record("Quellbezug", j::field("art", &Quellbezug::art),
                         j::field("konto", &Quellbezug::konto),
                         j::field("kennung", &Quellbezug::kennung))
            .lenient();
    }
};
// The same reference read as texts, for the lookup in the mail store.
struct Quellmail {
    std::optional<std::string> konto;
    std::optional<std::string> kennung;
    static constexpr auto json_fields() {
        return j::record("Quellmail", j::field("konto", &Quellmail::konto),
                         j::field("kennung", &Quellmail::kennung))
            .lenient();
    }
};
// The kind stays JSON, so a value of another type simply differs from "no_reply" and leads to the
// ordinary refusal.
struct Bedingungswunsch {
    json kind;
    std::optional<std::string> expectedSender;
    static constexpr auto json_fields() {
        return j::record("Bedingungswunsch", j::field("kind", &Bedingungswunsch::kind),
                         j::field("expectedSender", &Bedingungswunsch::expectedSender))
            .lenient();
    }
};
struct Wiedervorlagezeile {
    std::optional<std::int64_t> id;
    static constexpr auto json_fields() {
        return j::record("Wiedervorlagezeile", j::field("id", &Wiedervorlagezeile::id)).lenient();
    }
};

// Used for the candidates and for the expected sender alike; both must have this form, because
// they are compared exactly.
std::string adresse_normalisieren(std::string_view adresse) {
    return core::klein(core::utf8::trimmen(adresse));
}

// Folds only A to Z, for example 'A' (65) to 'a' (97), and leaves all other bytes alone. Texts of
// different length are unequal, since both ends are passed to std::equal.
bool gleich_ohne_ascii_fall(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto k = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return k(x) == k(y);
    });
}

// The common form of a check without a verdict. It is an ordinary result that gets stored, not an
// error.
json unbekannt(std::int64_t jetzt, std::string_view notiz) {
    return {{"state", "unknown"}, {"checkedAtMs", jetzt}, {"note", notiz}};
}

json unbekannt_weil(std::int64_t jetzt, const std::string& grund) {
    return unbekannt(jetzt, "Antwortstand unbekannt: " + grund);
}

// The evaluation of one condition against the store, inside one read transaction.
json bedingung_auswerten(store::Store& mail, const Bedingungsdefinition& d, std::int64_t faellig,
                         std::int64_t jetzt) {
    // The caller must have made sure that the account is set; bedingung_pruefen does so.
    const std::string& konto = *d.account;
    const auto& quelle = d.sourceMessageId;
    const auto& faden = d.threadId;
    const auto& nach = d.afterMs;
    const auto& absender = d.expectedSender;

    // One transaction around all reads, so that the reply search, the folder states and the count
    // of incomplete headers describe the same state of the mailbox.
    auto t = store::Transaktion::beginnen(mail.db(), store::Transaktion::Art::Deferred);
    if (!t) return unbekannt_weil(jetzt, t.error().text());
    auto fehler = [&](const store::StoreError& e) { return unbekannt_weil(jetzt, e.text()); };

    if (!quelle) return unbekannt(jetzt, kNotizBezugWeg);
    auto zeile = store::store_message_thread(mail, konto, *quelle);
    if (!zeile) return fehler(zeile.error());
    // The source mail must still exist and belong to the thread noted at the save. Otherwise a
    // search in that thread would say nothing about this mail.
    if (!*zeile || !faden || **zeile != *faden) return unbekannt(jetzt, kNotizBezugWeg);

    // Comes before the freshness test: a reply that was found is proof even in a stale copy,
    // whereas its absence means something only in a complete one.
    auto antwort = store::store_erste_antwort(mail, konto, *faden, absender, nach, jetzt, *quelle);
    if (!antwort) return fehler(antwort.error());
    if (*antwort) {
        json reply{{"messageId", (*antwort)->id}, {"receivedAtMs", (*antwort)->received_at}};
        reply["account"] = konto;
        return {{"state", "reply_received"},
                {"checkedAtMs", jetzt},
                {"reply", std::move(reply)},
                {"basis", "same_account_thread_and_expected_sender"},
                {"note", kNotizAntwort}};
    }

    auto ordner = store::store_eingangsordner_staende(mail, konto);
    if (!ordner) return fehler(ordner.error());
    // A message whose header is incomplete might be the awaited reply, so a single one is enough
    // to rule out "no_reply".
    auto unvollstaendig = store::store_count_unvollstaendige_koepfe(mail, konto, nach);
    if (!unvollstaendig) return fehler(unvollstaendig.error());
    const std::int64_t kopf = *unvollstaendig;
    // Nothing was written, and the remaining work needs only the values already read.
    t->rollback();

    // Without the test for an empty list, the loop below would not run and a mailbox with no known
    // inbound folder would pass as fully covered.
    bool frisch = kopf == 0 && !ordner->empty();
    std::optional<std::int64_t> aeltester;
    for (const auto& s : *ordner) {
        // A folder that was never synchronised does not count towards the oldest time, but it does
        // make the coverage incomplete in the next statement.
        if (s.abgeglichen) aeltester = std::min(aeltester.value_or(*s.abgeglichen), *s.abgeglichen);
        // Every folder must have been synchronised after the due time, not in the future, at most
        // 900,000 ms ago and with at least as many local messages as its total. With due time
        // 1,000,000 and now 2,000,000, a sync at 1,050,000 fails because the limit is 1,100,000;
        // one at 1,200,000 passes.
        frisch = frisch && s.abgeglichen && *s.abgeglichen >= faellig && *s.abgeglichen <= jetzt &&
                 *s.abgeglichen >= jetzt - kFrischeMs && s.lokal >= s.gesamt;
    }
    return {{"state", frisch ? "no_reply" : "unknown"},
            {"checkedAtMs", jetzt},
            {"oldestFolderSyncMs", aeltester ? json(*aeltester) : json()},
            {"folderCoverageComplete", frisch},
            {"incompleteMessageHeaders", kopf},
            {"note", frisch ? kNotizKeineAntwort : kNotizNichtFrisch}};
}

// Turns every obstacle into an "unknown" result instead of an error, so that one unreachable
// mailbox does not keep the other due conditions from being checked.
json bedingung_pruefen(app::Betrieb& b, const json& definition, std::int64_t faellig,
                       std::int64_t jetzt) {
    const auto d = angaben_lesen<Bedingungsdefinition>(definition);
    const auto& konto = d.account;
    if (!konto) return unbekannt_weil(jetzt, "Bedingung ohne Postfach.");
    // Loaded again for each condition, so a withdrawn permission already counts for the next one.
    auto set = ki_zugriff_laden(b);
    if (!set) return unbekannt_weil(jetzt, set.error().text);
    // Stands before the reader is taken: no mail is looked up in a mailbox that is not released.
    if (!set->contains(*konto)) return unbekannt(jetzt, kNotizNichtFreigegeben);
    auto leser = leser_sperren(b);
    if (!leser) return unbekannt_weil(jetzt, leser.error().text);
    return bedingung_auswerten(**leser, d, faellig, jetzt);
}

// Stores one result after re-checking, in the same write transaction, that the follow-up is
// unchanged; a changed one keeps the state its save left. Answers whether it was settled.
Ergebnis<bool> ergebnis_speichern(store::Verbindung& v, const FaelligeBedingung& f,
                                  const json& ergebnis, std::int64_t jetzt) {
    // Immediate: a deferred read would fail at its first write once another connection (the
    // page's commands) committed in between.
    auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error());
    auto gleich = bedingung_unveraendert(v, f);
    if (!gleich) return std::unexpected(gleich.error());
    // Leaves without a commit, and nothing has been written up to here. The result belongs to an
    // older version of the follow-up and is dropped.
    if (!*gleich) return false;
    const std::string text = json_kompakt(ergebnis);
    if (auto r = antwortpruefung_speichern(v, f.id, text, jetzt); !r)
        return std::unexpected(r.error());
    const bool erledigt = ergebnis["state"] == "reply_received";
    if (erledigt) {
        // Runs in the same transaction as the saved check, so a follow-up cannot be settled
        // without the result that explains it, or the other way round.
        if (auto r = wiedervorlage_durch_antwort_erledigen(v, f.id, text, jetzt); !r)
            return std::unexpected(r.error());
    }
    if (auto r = t->commit(); !r) return std::unexpected(r.error());
    return erledigt;
}

}  // namespace

// Works in three stages: decide whether a condition is wanted, read the mail and its surroundings
// under the reader, then determine whose reply is expected. Nothing is stored here; the caller
// passes the result to store_condition.
Ergebnis<json> prepare_condition(app::Betrieb& b, const json& quelle, const json* argument,
                                 const json& gespeichert, std::int64_t jetzt) {
    const auto bezug = angaben_lesen<Quellbezug>(quelle);
    // A null pointer means the key was absent, which keeps the stored condition; a JSON null,
    // handled further down, removes it.
    if (!argument) {
        if (gespeichert.is_null()) return json();
        const auto bisher = angaben_lesen<Bedingungskern>(gespeichert);
        // The old condition is kept only while the follow-up still refers to the same mail. Its
        // thread and expected sender come from that mail and would be wrong for another.
        if (bezug.art == "mail" && bisher.account == bezug.konto &&
            bisher.sourceMessageId == bezug.kennung)
            return gespeichert;
        return kontext::ohne_art(std::string(kMailbezugGeaendert));
    }
    if (argument->is_null()) return json();
    const auto wunsch = angaben_lesen<Bedingungswunsch>(*argument);
    if (wunsch.kind != "no_reply" || bezug.art != "mail")
        return kontext::ohne_art(std::string(kBrauchtQuellmail));
    if (!b.leser) return kontext::ohne_art(std::string(kKeinPostfachspeicher));
    const auto mailbezug = angaben_lesen<Quellmail>(quelle);
    const auto& konto = mailbezug.konto;
    if (!konto) return kontext::ohne_art(std::string(kQuellpostfachFehlt));
    const auto& kennung = mailbezug.kennung;
    if (!kennung) return kontext::ohne_art(std::string(kQuellmailFehlt));

    // Declared outside the block so that the data outlive the reader, which is held only while
    // loading.
    std::optional<app::MailDto> mail;
    std::vector<std::string> eigene;
    std::vector<app::OrdnerDto> ordner;
    {
        auto leser = leser_sperren(b);
        if (!leser) return std::unexpected(std::move(leser.error()));
        auto m = app::gespeicherte_mail_laden(**leser, *konto, *kennung);
        if (!m) return kontext::ohne_art(m.error().text());
        if (!*m) return kontext::ohne_art(std::string(kQuellmailWeg));
        mail = std::move(**m);
        // Later checks look for the reply by thread, so a mail without one could never be matched.
        if (mail->zeile.thread.empty()) return kontext::ohne_art(std::string(kOhneGespraech));
        auto e = app::eigene_adressen_sammeln(**leser);
        if (!e) return kontext::ohne_art(e.error().text());
        eigene = std::move(*e);
        auto o = app::konto_ordner_laden(*konto, **leser);
        if (!o) return kontext::ohne_art(o.error().text());
        ordner = std::move(*o);
    }
    const std::string absender = adresse_normalisieren(mail->zeile.fromEmail);
    // The flag chooses between a comparison that ignores the case of A to Z and an exact one.
    auto ist_eigene = [&](std::string_view a, bool fall) {
        return std::any_of(eigene.begin(), eigene.end(), [&](const std::string& e) {
            return fall ? gleich_ohne_ascii_fall(a, e) : a == e;
        });
    };
    // Decides the direction of the mail. Either sign is enough: it lies in a folder with the role
    // "sent", or its sender is one of the user's own addresses.
    const bool gesendet = std::any_of(ordner.begin(), ordner.end(),
                                      [&](const app::OrdnerDto& o) {
                                          return o.id == mail->zeile.folder && o.role == "sent";
                                      }) ||
                          ist_eigene(absender, true);
    std::vector<std::string> kandidaten;
    if (!gesendet) {
        // For a received mail only its sender can owe an answer.
        kandidaten.push_back(absender);
    } else {
        // For a sent mail the recipients in To and Cc can answer, except the user's own addresses.
        for (const auto* liste : {&mail->anListe, &mail->ccListe})
            for (const auto& a : *liste) {
                auto n = adresse_normalisieren(a.email);
                if (!ist_eigene(n, false)) kandidaten.push_back(std::move(n));
            }
    }
    // Drops empty and malformed entries, which might otherwise end up as the only candidate.
    std::erase_if(kandidaten,
                  [](const std::string& k) { return k.find('@') == std::string::npos; });
    // Sorting is needed twice: std::unique removes only neighbouring duplicates, and the binary
    // search below relies on the order. Two people in To, one of them repeated in Cc in capitals,
    // leave two candidates.
    std::sort(kandidaten.begin(), kandidaten.end());
    kandidaten.erase(std::unique(kandidaten.begin(), kandidaten.end()), kandidaten.end());

    std::string erwartet;
    if (const auto& e = wunsch.expectedSender) {
        erwartet = adresse_normalisieren(*e);
        // A named sender has to take part in this mail; an address from elsewhere is refused
        // rather than waited for in vain.
        if (!std::binary_search(kandidaten.begin(), kandidaten.end(), erwartet))
            return kontext::ohne_art(std::string(kAbsenderFremd));
    } else {
        // The sender is inferred only when there is exactly one candidate. With none or with
        // several the caller has to name one.
        if (kandidaten.size() != 1) return kontext::ohne_art(std::string(kAbsenderUnklar));
        erwartet = kandidaten.front();
    }
    // afterMs is the later of the save and the receipt of the mail: saved at 5,000 with a mail
    // received at 7,000 gives 7,000. Each check passes it on to the reply search and to the count
    // of incomplete headers.
    return json{{"kind", "no_reply"},          {"account", *konto},
                {"sourceMessageId", *kennung}, {"threadId", mail->zeile.thread},
                {"expectedSender", erwartet},  {"afterMs", std::max(jetzt, mail->zeile.receivedAt)},
                {"createdAtMs", jetzt},        {"basis", "explicit_user_reminder"}};
}

bool conditions_equal(const json& a, const json& b) {
    // Settled before the fields are read, because an object without any of the four keys would
    // otherwise look like null.
    if (a.is_null() || b.is_null()) return a.is_null() && b.is_null();
    return angaben_lesen<Bedingungskern>(a) == angaben_lesen<Bedingungskern>(b);
}

// Does not open a transaction of its own, so a caller that needs the condition and the follow-up
// saved together has to provide one.
Ergebnis<void> store_condition(store::Verbindung& v, std::int64_t id, const json& bedingung) {
    return bedingung.is_null() ? antwortbedingung_entfernen(v, id)
                               : antwortbedingung_eintragen(v, id, json_kompakt(bedingung));
}

// Changes the record in place, and only after the definition has been parsed; on an error or
// without a condition it stays as it was.
Ergebnis<void> attach_condition(store::Verbindung& v, json& eintrag) {
    const auto id = angaben_lesen<Wiedervorlagezeile>(eintrag).id;
    if (!id) return kontext::ohne_art(std::string(kWiedervorlageOhneId));
    auto z = antwortbedingung_laden(v, *id);
    if (!z) return std::unexpected(z.error());
    if (!*z) return {};
    auto definition = json_lesen((*z)->first);
    if (!definition) return std::unexpected(definition.error());
    eintrag["condition"] = std::move(*definition);
    eintrag["conditionCheck"] = json_oder_null((*z)->second);
    return {};
}

Ergebnis<std::int64_t> check_due_conditions(MitarbeiterDb& db, app::Betrieb& b,
                                            std::int64_t jetzt) {
    auto& v = db.verbindung;
    // The last argument is the latest earlier check that still allows a new one: at 120,000 that
    // is 90,000, so a condition checked at 100,000 has to wait.
    auto zeilen = faellige_bedingungen_laden(v, jetzt, jetzt - kBedingungsabstandMs);
    if (!zeilen) return std::unexpected(zeilen.error());
    std::int64_t erledigt = 0;
    for (const auto& f : *zeilen) {
        auto definition = json_lesen(f.definition);
        // An unreadable definition ends the whole run with an error. Results of earlier rows
        // remain, since each was committed on its own.
        if (!definition) return std::unexpected(definition.error());
        // Evaluated before the write transaction opens, so the co-worker database is not locked
        // for writing while the mail store is searched.
        const auto ergebnis = bedingung_pruefen(b, *definition, f.faellig, jetzt);
        auto r = ergebnis_speichern(v, f, ergebnis, jetzt);
        if (!r) return std::unexpected(r.error());
        // Counts only follow-ups settled by a reply, not those checked without one or changed in
        // the meantime.
        erledigt += *r ? 1 : 0;
    }
    return erledigt;
}

}  // namespace kelvo::mitarbeiter
