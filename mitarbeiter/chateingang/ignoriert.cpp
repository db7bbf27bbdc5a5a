/*
 * Decides whether a mail is to be left alone because of an instruction the user once gave in chat.
 * Remembered rule texts are loaded for the memory circle of the handle's conversation, and each is
 * tied to the resolved mail of the job that stored it; the wording then sets how far it reaches.
 * Matching compares account and message id first, then sender and subject for the wider rules.
 * Callers either ask about one job's mail or have the ignored mails taken out of an event job. A
 * failed database read is passed on as an error, whereas a rule that cannot be tied to a resolved
 * mail simply drops out.
 */
#include "mitarbeiter/chateingang/ignoriert.hpp"

#include <unicode/uchar.h>

#include <optional>

#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/mail/mailbezug.hpp"
#include "mitarbeiter/speicher/auftraege/arbeitsstand.hpp"
#include "mitarbeiter/speicher/gedaechtnis/wissen.hpp"
#include "mitarbeiter/speicher/leser.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"
#include "platform/text.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter {

namespace {

bool gleich_ohne_ascii_fall(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto klein = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (klein(a[i]) != klein(b[i])) return false;
    }
    return true;
}

// The loop has no step of its own because naechstes moves `pos` past the character it decodes.
bool hat_buchstaben(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();)
        if (u_hasBinaryProperty(static_cast<UChar32>(core::utf8::naechstes(text, pos)),
                                UCHAR_ALPHABETIC))
            return true;
    return false;
}

// Tests run from narrow to wide: same account, then same message id, then the sender, then the
// subject. The scope flags matter only once the id has not matched.
bool regel_trifft(const Ausschlussregel& r, const nlohmann::json& mail) {
    const auto* konto = core::json::textfeld(r.mail, "konto");
    const auto* mailkonto = core::json::textfeld(mail, "konto");
    // The account is compared exactly, case included. A rule without an account matches nothing,
    // since message ids are only compared within one account.
    if (!konto || konto->empty() || !mailkonto || *mailkonto != *konto) return false;
    const auto* kennung = core::json::textfeld(r.mail, "kennung");
    const auto* mailkennung = core::json::textfeld(mail, "kennung");
    // Enough for a rule of any scope, and `resolved` is not needed on the mail.
    if (kennung && !kennung->empty() && mailkennung && *mailkennung == *kennung) return true;
    if (!r.allgemein) return false;
    const auto aufgeloest = mail.is_object() ? mail.find("resolved") : mail.end();
    // Sender and subject count only on a mail marked as resolved; otherwise the id above was its
    // one chance.
    if (!mail.is_object() || aufgeloest == mail.end() || *aufgeloest != true) return false;
    const auto* absender = core::json::textfeld(r.mail, "senderEmail");
    const auto* mailabsender = core::json::textfeld(mail, "senderEmail");
    if (!absender || absender->empty() || !mailabsender ||
        !gleich_ohne_ascii_fall(*absender, *mailabsender))
        return false;
    if (r.ganzer_absender) return true;
    const auto* titel = core::json::textfeld(r.mail, "titel");
    const auto t = betreff_normalisieren(titel ? *titel : std::string());
    // Such subjects tell nothing about the kind of mail: "12 - 34" becomes "# - #", which would
    // also match "56 - 78" from the same sender.
    if (t.empty() || t == "ohne betreff" || !hat_buchstaben(t)) return false;
    const auto* mailtitel = core::json::textfeld(mail, "titel");
    return betreff_normalisieren(mailtitel ? *mailtitel : std::string()) == t;
}

}  // namespace

std::string betreff_normalisieren(std::string_view betreff) {
    std::string text = core::klein(core::utf8::trimmen(betreff));
    // Takes one prefix off per round and trims, so that the next one stands in front: "re: fwd :
    // fw:x" ends as "x". The first colon with anything else before it stops the loop, which keeps
    // "antwort: lieferung" whole.
    for (;;) {
        const auto doppelpunkt = text.find(':');
        if (doppelpunkt == std::string::npos) break;
        const auto vorn = core::utf8::trimmen(std::string_view(text).substr(0, doppelpunkt));
        if (vorn != "re" && vorn != "aw" && vorn != "fw" && vorn != "wg" && vorn != "fwd") break;
        text = std::string(core::utf8::trimmen(std::string_view(text).substr(doppelpunkt + 1)));
    }
    std::string ziffern;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            // Only the first digit of a run writes "#"; looking back in `text`, not in the output,
            // makes "2024-05" into "#-#".
            if (i == 0 || text[i - 1] < '0' || text[i - 1] > '9') ziffern += '#';
        } else {
            ziffern += text[i];
        }
    }
    // White space (Unicode) splits; the pieces join with single blanks.
    std::string aus, wort;
    // Goes by code point rather than byte, so that white space of several bytes is recognised and
    // other characters are copied unbroken.
    for (std::size_t pos = 0; pos < ziffern.size();) {
        const auto anfang = pos;
        const char32_t c = core::utf8::naechstes(ziffern, pos);
        if (platform::ist_leerraum(c)) {
            if (!wort.empty()) aus += (aus.empty() ? "" : " ") + wort;
            wort.clear();
        } else {
            wort.append(ziffern, anfang, pos - anfang);
        }
    }
    // A last word with no white space after it has not been added yet.
    if (!wort.empty()) aus += (aus.empty() ? "" : " ") + wort;
    return aus;
}

bool mail_ist_ignoriert(const Ausschlussregeln& regeln, const nlohmann::json& mail) {
    for (const auto& r : regeln.regeln)
        if (regel_trifft(r, mail)) return true;
    return false;
}

namespace {

bool enthaelt(std::string_view text, std::string_view teil) {
    return text.find(teil) != std::string_view::npos;
}

bool enthaelt_eins(std::string_view text, std::initializer_list<std::string_view> teile) {
    for (auto t : teile)
        if (enthaelt(text, t)) return true;
    return false;
}

// Missing text, invalid JSON and JSON that is no object all give nullopt, so callers can go on to
// their next source.
std::optional<nlohmann::json> als_objekt(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto w = core::json::parse(*text);
    if (!w || !w->is_object()) return std::nullopt;
    return std::move(*w);
}

}  // namespace

namespace {

// The phrases searched for are lower case and know no hyphen; this lets "Diese E-Mail" match
// "diese email". Pass texts through here before widerruft or umfang_lesen.
std::string anweisung_klein(std::string_view eingabe) {
    std::string text = core::klein(eingabe);
    platform::alle_ersetzen(text, "e-mails", "emails");
    platform::alle_ersetzen(text, "e-mail", "email");
    return text;
}

bool widerruft(std::string_view klein) {
    return enthaelt_eins(klein, {"nicht ignorier", "nicht mehr ignorier", "wieder beachten",
                                 "wieder berücksichtigen", "wieder beruecksichtigen"});
}

// Which mails a rule's words leave out beside its own: none named gives nullopt.
struct Umfang {
    // Both false means only the rule's own mail. That is a scope the user named, unlike nullopt,
    // which lets the caller look elsewhere.
    bool allgemein = false, ganzer_absender = false;
};
// The order settles texts that fit several groups. "Künftig alle Mails von diesem Absender" also
// contains "künftig", but the sender test comes first and gives {true, true}; "Diese Mail künftig"
// stays with the one mail.
std::optional<Umfang> umfang_lesen(std::string_view klein) {
    if ((enthaelt(klein, "alle") &&
         (enthaelt(klein, "diesem absender") || enthaelt(klein, "dieses absenders"))) ||
        enthaelt_eins(klein, {"mails von ", "nachrichten von ", "alles von "}))
        return Umfang{true, true};
    // Narrowed to the one mail in view.
    if (enthaelt_eins(klein, {"diese email", "diese mail", "diese nachricht", "nur diese"}))
        return Umfang{};
    if (enthaelt_eins(klein, {"solche", "solcher", "diese art", "künftig", "zukünftig", "zukunft",
                              "kuenftig", "newsletter von "}))
        return Umfang{true, false};
    return std::nullopt;
}

}  // namespace

bool ist_ignorieranweisung(std::string_view eingabe) {
    const std::string text = anweisung_klein(eingabe);
    // Comes before the other tests so that a text with both kinds of phrase counts as taking the
    // instruction back.
    if (widerruft(text)) return false;
    // Something that can mean mail must be named: "ignoriere das" ends here.
    if (!enthaelt_eins(text, {"mail", "nachricht", "solche", "diese"})) return false;
    if (enthaelt_eins(
            text, {"nicht mehr beachten", "nicht mehr behandeln", "nicht mehr berücksichtigen",
                   "nicht mehr beruecksichtigen", "nicht mehr bearbeiten", "nicht mehr als thema",
                   "keine themen mehr", "keine rückfragen mehr"}))
        return true;
    // The bare command counts only at the very start; further inside, the text needs one of the
    // fuller phrases below.
    if (text.starts_with("ignoriere ") || text.starts_with("ignorier ")) return true;
    return enthaelt_eins(text, {"bitte ignorier", "künftig ignorier", "in zukunft ignorier"});
}

Ergebnis<std::optional<nlohmann::json>> arbeit_mailkontext_laden(store::Verbindung& v,
                                                                 std::int64_t arbeit,
                                                                 std::int64_t gespraech) {
    auto kopf = arbeitskontext_lesen(v, arbeit, gespraech);
    if (!kopf) return std::unexpected(std::move(kopf.error()));
    // A job that does not exist in this conversation is an error, while a job without a mail gives
    // an empty optional.
    if (!*kopf) return kontext::ohne_art(std::string("Query returned no rows"));
    if (auto k = als_objekt((*kopf)->kontext)) return std::optional<nlohmann::json>(std::move(*k));
    auto vorher = vorige_antwort_lesen(v, gespraech, (*kopf)->nachricht);
    if (!vorher) return std::unexpected(std::move(vorher.error()));
    // Only an assistant entry directly before the job's message counts; if the user spoke last,
    // the mail stays unknown.
    if (!*vorher || (*vorher)->rolle != "assistent") return std::optional<nlohmann::json>{};
    const auto inhalt = als_objekt((*vorher)->inhalt);
    if (!inhalt) return std::optional<nlohmann::json>{};
    if (const auto* k = core::json::feld(*inhalt, "kontext"); k && k->is_object())
        return std::optional<nlohmann::json>(*k);
    // With two or more sources it would be open which mail was meant, so only a single one is
    // taken.
    if (const auto* q = core::json::feld(*inhalt, "notificationSources");
        q && q->is_array() && q->size() == 1)
        return std::optional<nlohmann::json>(q->front());
    return std::optional<nlohmann::json>{};
}

Ergebnis<Ausschlussregeln> mail_ausschlussregeln_laden(MitarbeiterDb& db,
                                                       std::optional<std::int64_t> nur_arbeit) {
    auto kreis = kontext::gespraech_kreis(db.verbindung, db.gespraech);
    if (!kreis) return std::unexpected(kreis.error());
    auto zeilen = gemerkte_regeln_laden(db.verbindung, *kreis, kartenname(Weg::RegelMerken));
    if (!zeilen) return std::unexpected(std::move(zeilen.error()));
    Ausschlussregeln regeln;
    regeln.kreis = std::to_string(*kreis);
    for (const auto& k : *zeilen) {
        // The rule as it reads now decides: taken back ("wieder beachten"), it ends; one in the
        // model's words, not recognised as an exclusion, reads by the user's words of its job;
        // an edit that names no scope keeps the one its job's words gave.
        if (nur_arbeit && k.arbeit != *nur_arbeit) continue;
        // Must look at the present text before the fallback below. Otherwise a rule edited to
        // "Diese Mail wieder beachten" would be judged by its job's old words and live on.
        if (widerruft(anweisung_klein(k.text))) continue;
        const bool jetzt = ist_ignorieranweisung(k.text);
        const auto& wortlaut = jetzt ? k.text : k.auftrag;
        if (!ist_ignorieranweisung(wortlaut)) continue;
        // Uses the conversation of the rule's job, not the handle's: a circle can span several
        // conversations, and the job is only found under its own.
        auto mail = arbeit_mailkontext_laden(db.verbindung, k.arbeit, k.gespraech);
        if (!mail) return std::unexpected(mail.error());
        if (!*mail) continue;
        const auto* art = core::json::feld(**mail, "art");
        const auto* aufgeloest = core::json::feld(**mail, "resolved");
        // Without a resolved mail there is no reliable description to compare with, so the rule is
        // skipped.
        if (!art || !art->is_string() || art->get_ref<const std::string&>() != "mail" ||
            !aufgeloest || !aufgeloest->is_boolean() || !aufgeloest->get<bool>())
            continue;
        auto umfang = umfang_lesen(anweisung_klein(wortlaut));
        // Needed only when the present text was used, as `wortlaut` is otherwise the job's text
        // already. "Mails nicht mehr beachten" names no scope; a job text "Solche Mails bitte
        // nicht mehr beachten" then gives {true, false}.
        if (!umfang && jetzt && ist_ignorieranweisung(k.auftrag))
            umfang = umfang_lesen(anweisung_klein(k.auftrag));
        // Empties `mail`; `art` and `aufgeloest` point into it and must not be read after this.
        Ausschlussregel r{std::move(**mail)};
        r.allgemein = umfang && umfang->allgemein;
        r.ganzer_absender = umfang && umfang->ganzer_absender;
        regeln.regeln.push_back(std::move(r));
    }
    return regeln;
}

Ergebnis<bool> arbeit_mail_ist_ignoriert(MitarbeiterDb& db, std::int64_t arbeit, bool nur_eigene) {
    auto mail = arbeit_mailkontext_laden(db.verbindung, arbeit, db.gespraech);
    if (!mail) return std::unexpected(mail.error());
    auto regeln = mail_ausschlussregeln_laden(
        db, nur_eigene ? std::optional<std::int64_t>(arbeit) : std::nullopt);
    if (!regeln) return std::unexpected(regeln.error());
    // A job without a mail is compared as null, which no rule matches, so the answer is false and
    // not an error.
    return mail_ist_ignoriert(*regeln, mail->value_or(nlohmann::json()));
}

Ergebnis<bool> ignorierte_ereignisse_entfernen(MitarbeiterDb& db, app::Betrieb& b,
                                               nlohmann::json& inhalt,
                                               const Werkzeugregister& register_) {
    auto regeln = mail_ausschlussregeln_laden(db);
    if (!regeln) return std::unexpected(regeln.error());
    if (regeln->regeln.empty()) return true;
    // Held in an optional so that one reader serves all lookups and can be given back before the
    // function ends. If it cannot be had, `inhalt` is still untouched.
    std::optional<Leserzugriff> speicher;
    if (auto gesperrt = leser_sperren(b))
        speicher.emplace(std::move(*gesperrt));
    else
        return std::unexpected(std::move(gesperrt.error()));
    const auto fund = inhalt.find("ereignisse");
    nlohmann::json* ereignisse = fund != inhalt.end() ? &*fund : nullptr;
    bool entfernt = false;
    if (ereignisse && ereignisse->is_array()) {
        nlohmann::json bleiben = nlohmann::json::array();
        for (auto& e : *ereignisse) {
            bool weg = false;
            if (const auto* art = core::json::feld(e, "art"); art && *art == "mail") {
                const auto wert = [&](const char* k) {
                    const auto* w = core::json::feld(e, k);
                    return w ? *w : nlohmann::json();
                };
                // Looks the mail up again for its current description. If that fails the event
                // itself is compared, and without `resolved` it can match by message id only.
                auto beschreibung = mailbezug_aufloesen(
                    **speicher,
                    {{"art", "mail"}, {"konto", wert("konto")}, {"kennung", wert("kennung")}});
                weg = mail_ist_ignoriert(*regeln, beschreibung ? *beschreibung : e);
            }
            if (weg)
                entfernt = true;
            else
                bleiben.push_back(std::move(e));
        }
        *ereignisse = std::move(bleiben);
    }
    speicher.reset();
    if (entfernt) {
        nlohmann::json schritte = nlohmann::json::array();
        if (const auto* dialog = core::json::feld(inhalt, "dialog"); dialog && dialog->is_array()) {
            // A reading step is skipped, and its result goes with it because a result entry has no
            // "werkzeug". A changing step takes the result right after it along, and ++i keeps
            // that from being visited twice.
            for (std::size_t i = 0; i < dialog->size(); ++i) {
                const auto* w = core::json::feld((*dialog)[i], "werkzeug");
                if (!w || !w->is_string() ||
                    eingebautes_werkzeug_ist_lesend(register_, w->get_ref<const std::string&>()))
                    continue;
                schritte.push_back((*dialog)[i]);
                if (i + 1 < dialog->size() && (*dialog)[i + 1].is_object() &&
                    (*dialog)[i + 1].contains("ergebnis"))
                    schritte.push_back((*dialog)[++i]);
            }
        }
        // `schritte` holds copies, so the old dialog can go. If no changing step was found, the
        // key stays away instead of becoming an empty list.
        for (const char* k : {"dialog", "ausstehend", "notificationSources", "followUpTopics"})
            inhalt.erase(k);
        if (!schritte.empty()) inhalt["dialog"] = std::move(schritte);
    }
    // `ereignisse` is still valid here: nlohmann::json keeps objects in a std::map by default,
    // where erasing or adding other keys moves nothing. Content without an event list gives true.
    return !(ereignisse && ereignisse->is_array() && ereignisse->empty());
}

Ergebnis<bool> gespraech_im_regelkreis(store::Verbindung& v, std::int64_t gespraech,
                                       const Ausschlussregeln& regeln) {
    return gespraech_im_kreis(v, gespraech, regeln.kreis);
}

}  // namespace kelvo::mitarbeiter
