// The classifiers, the choices, asking which topic a message belongs to, the answer to that
// question and carrying a decision out.

#include <algorithm>
#include <array>
#include <cmath>

#include "core/json_felder.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/chateingang/eingang.hpp"
#include "mitarbeiter/mail/mailbezug.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/gespraeche/themenkarten.hpp"
#include "mitarbeiter/speicher/leser.hpp"
#include "mitarbeiter/themen/themen.hpp"
#include "mitarbeiter/themen/themenrouting.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;
using store::Transaktion;

namespace {

namespace j = core::json;

// The topic decision the model or the answer gave; the card id is compared as written, texts
// of another kind and a confidence that is no number read as missing.
struct Themenentscheidung {
    // Missing counts as not sure: entscheidung_annehmbar refuses any decision without a number
    // here, which is how the bare "ask" answers end up as a new question.
    std::optional<double> confidence;
    std::optional<std::string> mode;
    // Kept as raw JSON so that wahl_mit_id compares kind and value together; the number 3 does not
    // match a card whose id is the text "3".
    json cardId;
    std::optional<std::string> title;
    std::string question;
    static constexpr auto json_fields() {
        return j::record("Themenentscheidung",
                         j::field("confidence", &Themenentscheidung::confidence),
                         j::field("mode", &Themenentscheidung::mode),
                         j::field("cardId", &Themenentscheidung::cardId),
                         j::field("title", &Themenentscheidung::title),
                         j::field("question", &Themenentscheidung::question))
            .lenient();
    }
};

// The limit is shared by themenfrage_stellen, which shows the labels, and antwort_zuordnen, which
// matches them, so no number is accepted that was not shown. Choices after the eighth stay in the
// payload and can still be picked by their id through the model.
constexpr std::size_t kBeschrifteteWahlen = 8;
constexpr std::string_view kGewaehltNichtOffen =
    "Das gewählte Thema ist inzwischen nicht mehr offen. Zu welchem Thema gehört deine Nachricht "
    "jetzt?";

// The object under "mailSource" is the only thing that tells a mail choice from a card choice;
// mailwahlen_bilden writes it, kartenwahl_bilden leaves it out.
bool ist_mailwahl(const json& wahl) {
    const auto* q = core::json::feld(wahl, "mailSource");
    return q && q->is_object();
}

// One mail choice turns the whole question into a mail question: the two fixed answers for a new
// topic and for staying are not offered, and the answer does not go to the model.
bool mailfrage(const std::vector<json>& wahlen) {
    return std::ranges::any_of(wahlen, ist_mailwahl);
}

// The fallback is also what an answer is compared with, so the label shown and the title matched
// stay the same text.
std::string wahltitel(const json& wahl) {
    const auto* t = core::json::textfeld(wahl, "title");
    return t ? *t : std::string("Thema");
}

// n counts from 1, one above the index in the list. For the first choice with the title Angebot
// this gives: 1. Zu „Angebot“
std::string beschriftung(std::size_t n, const json& wahl) {
    return std::to_string(n) + ". Zu „" + wahltitel(wahl) + "“";
}

// Folds only A to Z and compares all other bytes as they are: "ANGEBOT" equals "angebot", but
// "MÜLLER" does not equal "müller", since the bytes of Ü and ü differ.
bool ascii_gleich(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto klein = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (klein(a[i]) != klein(b[i])) return false;
    }
    return true;
}

// The result points into wahlen, so the list must outlive it and stay unchanged while it is used.
// The first entry with the id wins, and null means that no choice has it.
const json* wahl_mit_id(const std::vector<json>& wahlen, const Themenentscheidung& entscheidung) {
    const json& gesucht = entscheidung.cardId;
    for (const auto& w : wahlen)
        if (json_mitglied(w, "id") == gesucht) return &w;
    return nullptr;
}

bool wahl_mit_karten_id_vorhanden(const std::vector<json>& wahlen,
                                  const Themenentscheidung& entscheidung) {
    return wahl_mit_id(wahlen, entscheidung) != nullptr;
}

// Id and mail source must belong to the same entry; a card that happens to have the id does not
// satisfy a "mail" decision.
bool mailwahl_mit_karten_id_vorhanden(const std::vector<json>& wahlen,
                                      const Themenentscheidung& entscheidung) {
    const json& gesucht = entscheidung.cardId;
    return std::ranges::any_of(wahlen, [&](const json& w) {
        return json_mitglied(w, "id") == gesucht && ist_mailwahl(w);
    });
}

// The answer every finished routing gives its caller: true means a question now waits and the
// message has no job yet, false means that nothing is left open.
json ergebnis(std::int64_t gespraech, bool wartet) {
    return json{{"awaitingTopic", wartet}, {"conversationId", gespraech}};
}

std::optional<std::int64_t> ganzzahl(const json& wert) { return json_ganzzahl(&wert); }

}  // namespace

// Takes the word alone or the word followed by a comma or a space. "ja, bitte" and "ok das passt"
// count, while "jawohl" and "stopp" do not, because a letter follows the listed word.
bool ist_kurzantwort(std::string_view eingabe) {
    static constexpr std::array<std::string_view, 12> kWoerter = {
        "ja",     "nein",    "ok",   "okay",      "weiter", "mach weiter",
        "später", "spaeter", "stop", "abbrechen", "danke",  "passt"};
    const std::string text = core::klein(core::utf8::trimmen(eingabe));
    return std::ranges::any_of(kWoerter, [&](std::string_view w) {
        return text == w || (text.size() > w.size() && text.starts_with(w) &&
                             (text[w.size()] == ',' || text[w.size()] == ' '));
    });
}

// The whole message must equal one of the requests after trailing marks are gone, so "Was ist
// heute wichtig?!" counts and "Was ist heute wichtig für Montag?" does not.
bool ist_arbeitsplan_anfrage(std::string_view eingabe) {
    static constexpr std::array<std::string_view, 5> kAnfragen = {
        "was ist heute wichtig", "zeige meinen arbeitsplan",
        "erstelle mein tagesbriefing für heute",
        "aktualisiere meinen arbeitsplan nur aus den voll-postfächern",
        "zeige meinen arbeitsplan mit tagesbriefing und offenen wiedervorlagen und zusagen"};
    std::string_view text = core::utf8::trimmen(eingabe);
    while (!text.empty() && (text.back() == '!' || text.back() == '.' || text.back() == '?'))
        text.remove_suffix(1);
    const std::string klein = core::klein(text);
    return std::ranges::find(kAnfragen, klein) != kAnfragen.end();
}

// The gate before themenwahl_ausfuehren. A decision passes with a confidence from 0.9 to 1.0, both
// ends included, and a known mode; "existing" and "mail" also need an id from the choices, so an
// id the model made up is refused. "ask" is no accepted mode and always ends in a question.
bool entscheidung_annehmbar(const json& wert, const std::vector<json>& wahlen) {
    const auto entscheidung = angaben_lesen<Themenentscheidung>(wert);
    if (!entscheidung.confidence) return false;
    const double s = *entscheidung.confidence;
    // NaN needs its own test: both comparisons are false for it, so it would otherwise pass as a
    // valid confidence.
    if (std::isnan(s) || s < 0.9 || s > 1.0) return false;
    const auto& modus = entscheidung.mode;
    if (!modus) return false;
    if (*modus == "new" || *modus == "current") return true;
    if (*modus == "existing") return wahl_mit_karten_id_vorhanden(wahlen, entscheidung);
    if (*modus == "mail") return mailwahl_mit_karten_id_vorhanden(wahlen, entscheidung);
    return false;
}

// Reduces a card to what the question and the model need. Of the source only account, sender and
// subject are taken over, under new names; a card without a source object keeps null there.
json kartenwahl_bilden(const json& karte) {
    json wahl{{"conversationId", json_mitglied(karte, "conversationId")},
              {"id", json_mitglied(karte, "id")},
              {"source", nullptr},
              {"title", json_mitglied(karte, "title")}};
    if (const auto* q = core::json::feld(karte, "source"); q && q->is_object())
        wahl["source"] = json{{"account", json_mitglied(*q, "konto")},
                              {"sender", json_mitglied(*q, "senderEmail")},
                              {"subject", json_mitglied(*q, "titel")}};
    return wahl;
}

// Ids follow the position, so the choice with the id "mail:0" is the one the user answers with
// "1". They are unique only within one question. The full reference travels along in "mailSource",
// because themenwahl_ausfuehren resolves the mail from it later.
std::vector<json> mailwahlen_bilden(const std::vector<json>& bezuege) {
    std::vector<json> wahlen;
    for (std::size_t n = 0; n < bezuege.size(); ++n) {
        const auto& b = bezuege[n];
        // Gives the missing parts of the title a readable text: a reference without account and
        // subject is shown as "Postfach fehlt · Ohne Betreff · ".
        auto text = [&](std::string_view name, std::string_view ersatz) {
            const auto* t = core::json::textfeld(b, name);
            return t ? *t : std::string(ersatz);
        };
        wahlen.push_back(
            json{{"id", "mail:" + std::to_string(n)},
                 {"mailSource", b},
                 {"title", text("konto", "Postfach fehlt") + " · " + text("titel", "Ohne Betreff") +
                               " · " + text("senderEmail", "")}});
    }
    return wahlen;
}

// Three forms count for choice 2 with the title Angebot: the full label exactly as shown, the bare
// "2", and the title with ASCII case ignored, as in "angebot".
bool antwort_trifft_wahl(std::string_view antwort, std::size_t n, const json& wahl) {
    return antwort == beschriftung(n, wahl) || antwort == std::to_string(n) ||
           ascii_gleich(antwort, wahltitel(wahl));
}

// Matches the answer without the model. Nothing is returned when no choice fits or when more than
// one does, and a hit gets confidence 1.0 so that it passes entscheidung_annehmbar.
std::optional<json> antwort_zuordnen(std::string_view eingabe, const std::vector<json>& wahlen) {
    const std::string_view antwort = core::utf8::trimmen(eingabe);
    const bool mail = mailfrage(wahlen);
    // Both fixed answers are left out for a mail question, which never showed them.
    if (!mail && antwort == kAlsNeuesThema) return json{{"confidence", 1.0}, {"mode", "new"}};
    if (!mail && antwort == kImGespraechBleiben)
        return json{{"confidence", 1.0}, {"mode", "current"}};
    const json* getroffen = nullptr;
    for (std::size_t i = 0; i < std::min(wahlen.size(), kBeschrifteteWahlen); ++i) {
        if (!antwort_trifft_wahl(antwort, i + 1, wahlen[i])) continue;
        // A second hit makes the answer ambiguous, and guessing could send the message to the
        // wrong topic. Two cards with the same title collide this way, and so does the answer "2"
        // when the first choice has the title "2"; a full label still tells them apart.
        if (getroffen) return std::nullopt;
        getroffen = &wahlen[i];
    }
    if (!getroffen) return std::nullopt;
    // The kind of the choice that was hit sets the mode, and with it the branch
    // themenwahl_ausfuehren takes.
    return json{{"cardId", json_mitglied(*getroffen, "id")},
                {"confidence", 1.0},
                {"mode", ist_mailwahl(*getroffen) ? "mail" : "existing"}};
}

Ergebnis<std::vector<json>> themenwahlen_laden(MitarbeiterDb& db, app::Betrieb& b) {
    // The chat's message waits for no holder of the reader (a long read beside a sync): then a
    // card whose mail is gone stays among the choices, and opening it finds the mail gone.
    std::optional<Leserzugriff> leser;
    // Two results are nested here: an empty outer one means the reader is in use and the load goes
    // on without it, while a failure inside ends the call with an error.
    if (auto versuch = b.leser->versuchen()) {
        if (!*versuch) return kontext::ohne_art(std::string(app::kKernUnklar));
        // Moved out of the if block so that the access is still held while themenkarten_laden uses
        // it.
        leser.emplace(std::move(**versuch));
    }
    auto karten = themenkarten_laden(db, leser ? &**leser : nullptr);
    if (!karten) return std::unexpected(karten.error());
    std::vector<json> wahlen;
    if (karten->is_array())
        for (const auto& k : *karten) {
            // Takes the first 60 cards in the order they are loaded, which bounds both the stored
            // payload and the input of the model.
            if (wahlen.size() == 60) break;
            wahlen.push_back(kartenwahl_bilden(k));
        }
    return wahlen;
}

// Stores the question and everything needed to finish the routing once the answer comes: the
// choices, the original text, its mail context and the id of its message. themenfrage_beantworten
// reads this payload back. A value in nachricht means the original message is stored already and
// must not be added again.
Ergebnis<json> themenfrage_stellen(MitarbeiterDb& db, std::string_view text,
                                   const std::optional<json>& kontext,
                                   const std::vector<json>& wahlen, std::string_view frage,
                                   std::optional<std::int64_t> nachricht, std::int64_t jetzt) {
    json beschriftungen = json::array();
    for (std::size_t i = 0; i < std::min(wahlen.size(), kBeschrifteteWahlen); ++i)
        beschriftungen.push_back(beschriftung(i + 1, wahlen[i]));
    const bool mail = mailfrage(wahlen);
    // Without cards these two are the only suggestions, so a topic question always leaves the user
    // something to choose.
    if (!mail) {
        beschriftungen.push_back(std::string(kAlsNeuesThema));
        beschriftungen.push_back(std::string(kImGespraechBleiben));
    }
    // A blank question, such as the one from a model that answered only "ask", is replaced by the
    // general topic question.
    const json hinweis = json::array(
        {{{"body", core::utf8::ist_leer(frage) ? std::string(kThemenfrage) : std::string(frage)},
          {"category", "question"},
          {"title", mail ? "Welche E-Mail meinst du?" : "Welches Thema meinst du?"}}});
    // The stored text consists of two fenced blocks with JSON inside, the notice first and the
    // suggested answers second.
    const std::string fragetext = "```notices\n" + json_kompakt(hinweis) +
                                  "\n```\n```vorschlaege\n" + json_kompakt(beschriftungen) +
                                  "\n```";

    // The user sees the question only when the answer to it is recorded as well: the message,
    // the question and the pending row are one change.
    auto t = Transaktion::beginnen(db.verbindung, Transaktion::Art::Immediate);
    if (!t) return std::unexpected(Mitarbeiterfehler(t.error()));
    // A repeated question passes the id it already has, so the original message appears once in
    // the conversation however often the topic is asked.
    if (!nachricht) {
        auto id = nachricht_einfuegen(db, "nutzer", text, jetzt);
        if (!id) return std::unexpected(id.error());
        nachricht = *id;
    }
    if (auto r = nachricht_einfuegen(db, "topic_question", fragetext, jetzt); !r)
        return std::unexpected(r.error());
    // The choices are saved as they were offered, so that a number in the answer refers to the
    // list the user saw and not to one loaded later. A missing context becomes null, which the
    // reading side takes as no source.
    const json payload{{"choices", wahlen},
                       {"messageId", *nachricht},
                       {"source", kontext.value_or(json())},
                       {"text", std::string(text)}};
    if (auto r = themenfrage_speichern(db.verbindung, db.gespraech, json_kompakt(payload), jetzt);
        !r)
        return std::unexpected(std::move(r.error()));
    if (auto c = t->commit(); !c) return std::unexpected(Mitarbeiterfehler(c.error()));
    return ergebnis(db.gespraech, true);
}

// Expects a decision that has passed entscheidung_annehmbar or was built in code, and does not
// look at its confidence. "new" and "existing" change the target conversation, "mail" changes only
// the context, and any other mode keeps both. The message is then stored or given its job, and the
// open question is removed last.
Ergebnis<json> themenwahl_ausfuehren(MitarbeiterDb& db, const Routingumgebung& u,
                                     std::string_view text, std::optional<json> kontext,
                                     const json& wert, const std::vector<json>& wahlen,
                                     std::optional<std::int64_t> nachricht) {
    // Remembered because the open question belongs to the conversation the call started in, and
    // because comparing it with the target tells whether the message moves.
    const std::int64_t ursprung = db.gespraech;
    const auto entscheidung = angaben_lesen<Themenentscheidung>(wert);
    const std::string modus = entscheidung.mode.value_or(std::string());

    if (modus == "mail") {
        const json* wahl = wahl_mit_id(wahlen, entscheidung);
        if (!wahl) return kontext::ohne_art(std::string("Die gewählte Mail fehlt."));
        auto leser = leser_sperren(u.betrieb);
        if (!leser) return std::unexpected(leser.error());
        auto mail = mailbezug_aufloesen(**leser, json_mitglied(*wahl, "mailSource"));
        if (!mail) return std::unexpected(mail.error());
        (*mail)["replyContext"] = true;
        // The chosen mail replaces a context passed in by the caller. The target stays the origin,
        // so the message goes on there with this mail.
        kontext = std::move(*mail);
    }

    // A mail the origin's own topic file carries already is no new source.
    std::optional<json> wirksam;
    // If the topic file cannot be read, the mail counts as new rather than being dropped.
    if (kontext) {
        auto akte = themenakte_kontext(db);
        if (!akte || !gleiche_mail(json_mitglied(*akte, "source"), *kontext)) wirksam = kontext;
    }

    std::int64_t ziel = ursprung;
    if (modus == "new") {
        const auto& t = entscheidung.title;
        // A title that is missing or blank is replaced by the start of the message itself, so a
        // "new" decision built in code without a title still names its topic.
        const std::string_view roh =
            t && !core::utf8::ist_leer(*t) ? core::utf8::trimmen(*t) : core::utf8::trimmen(text);
        const std::string titel(auf_bytes_kuerzen(roh, kThementitelBytes));
        // The source names the mail by account and id. It is null when there is no mail or when
        // the origin's topic file carries that mail already.
        json quelle = wirksam ? json{{"account", json_mitglied(*wirksam, "konto")},
                                     {"messageId", json_mitglied(*wirksam, "kennung")}}
                              : json();
        auto leser = leser_sperren(u.betrieb);
        if (!leser) return std::unexpected(leser.error());
        auto thema = thema_anlegen(
            db, **leser,
            json{{"initialRequest", true}, {"source", std::move(quelle)}, {"title", titel}},
            u.jetzt);
        if (!thema) return std::unexpected(thema.error());
        const auto id = ganzzahl(json_mitglied(*thema, "conversationId"));
        if (!id) return kontext::ohne_art(std::string("Gespräch fehlt."));
        ziel = *id;
    } else if (modus == "existing") {
        const json* wahl = wahl_mit_id(wahlen, entscheidung);
        if (!wahl)
            return kontext::ohne_art(std::string("Das gewählte Thema ist nicht mehr verfügbar."));
        // Any failure to reach the card asks again; the reason is not the user's to fix.
        auto oeffnen = [&]() -> Ergebnis<json> {
            // The conversation is checked before the reader is requested, so a card without a
            // usable conversation does not wait for it.
            const auto gespraech = ganzzahl(json_mitglied(*wahl, "conversationId"));
            if (!gespraech) return kontext::ohne_art(std::string("Gespräch fehlt."));
            if (auto r = gespraech_vorhanden_pruefen(db, *gespraech); !r)
                return std::unexpected(r.error());
            // This access ends when the lambda returns, before themenwahlen_laden below tries to
            // get the reader for the fresh list.
            auto leser = leser_sperren(u.betrieb);
            if (!leser) return std::unexpected(leser.error());
            const auto* id = core::json::textfeld(*wahl, "id");
            if (!id) return kontext::ohne_art(std::string("Thema fehlt."));
            return karte_oeffnen(db, **leser, *id, u.jetzt);
        };
        auto geoeffnet = oeffnen();
        if (!geoeffnet) {
            // The failed attempt falls back to the origin, where the question is asked again.
            if (auto r = gespraech_vorhanden_pruefen(db, ursprung); !r)
                return std::unexpected(r.error());
            // If a question is already waiting, the id of its message is used ahead of the one
            // passed in, so that the repeated question adds no second copy of the message.
            auto wartend = themenfrage_nachricht(db.verbindung, db.gespraech);
            if (!wartend) return std::unexpected(wartend.error());
            // Loaded anew, since the old list contains the card that could not be opened.
            auto neu = themenwahlen_laden(db, u.betrieb);
            if (!neu) return std::unexpected(neu.error());
            return themenfrage_stellen(db, text, kontext, *neu, kGewaehltNichtOffen,
                                       wartend->has_value() ? *wartend : nachricht, u.jetzt);
        }
        const auto id = ganzzahl(json_mitglied(*geoeffnet, "conversationId"));
        if (!id) return kontext::ohne_art(std::string("Gespräch fehlt."));
        ziel = *id;
    }

    // Checked for every mode, also when the target is the origin, before the message is stored or
    // gets a job.
    if (auto r = gespraech_vorhanden_pruefen(db, ziel); !r) return std::unexpected(r.error());
    std::optional<json> weiter = kontext;
    // When the message moves, a source in the topic file read here wins over the context it came
    // with. Otherwise only wirksam goes along: a mail that the origin's file carried already stays
    // behind, and the message continues without one.
    if (ziel != ursprung) {
        auto akte = themenakte_kontext(db);
        if (!akte) return std::unexpected(akte.error());
        if (const auto* q = core::json::feld(*akte, "source"); q && q->is_object())
            weiter = *q;
        else
            weiter = wirksam;
    }
    // The waiting message stands in the origin already: it gets its job there, no copy.
    auto aufgenommen =
        ziel == ursprung && nachricht
            ? gespeicherte_nachricht_beauftragen(db, *nachricht, text, weiter, u.jetzt)
            : nutzernachricht_verarbeiten(db, text, weiter, u.jetzt, u.fingerabdruck);
    if (!aufgenommen) return std::unexpected(aufgenommen.error());
    // Removed by the origin's id, because a moved message leaves its question there. This comes
    // after the message was taken in, so a failure before it leaves the question open for another
    // answer.
    if (auto r = themenfrage_loeschen(db.verbindung, ursprung); !r)
        return std::unexpected(r.error());
    return ergebnis(ziel, false);
}

// Tries the cheap and certain readings first: a cancel word, then a direct match, and the model
// only for free text on a topic question. Whatever is not accepted leads to the same question
// again, with the original message and its choices unchanged.
Ergebnis<json> themenfrage_beantworten(MitarbeiterDb& db, const Routingumgebung& u,
                                       std::string_view antwort, std::string_view payload) {
    // Tested before the payload is read, so a question can be dropped even if its payload cannot
    // be parsed. The whole answer must be the word: "abbrechen" cancels, while "abbrechen bitte"
    // is asked back.
    const std::string abbruch = core::klein(core::utf8::trimmen(antwort));
    if (abbruch == "stop" || abbruch == "stopp" || abbruch == "abbrechen" ||
        abbruch == "verwerfen" || abbruch == "vergiss das") {
        // Removing the question, storing the answer and storing the notice are one change, so the
        // chat does not report a dropped question that is still open.
        auto t = Transaktion::beginnen(db.verbindung, Transaktion::Art::Immediate);
        if (!t) return std::unexpected(Mitarbeiterfehler(t.error()));
        if (auto r = themenfrage_loeschen(db.verbindung, db.gespraech); !r)
            return std::unexpected(r.error());
        if (auto r = nachricht_einfuegen(db, "nutzer", antwort, u.jetzt); !r)
            return std::unexpected(r.error());
        if (auto r = nachricht_einfuegen(db, "assistent", kThemenfrageVerworfen, u.jetzt); !r)
            return std::unexpected(r.error());
        if (auto c = t->commit(); !c) return std::unexpected(Mitarbeiterfehler(c.error()));
        return ergebnis(db.gespraech, false);
    }
    auto frage = json_lesen(payload);
    if (!frage) return std::unexpected(frage.error());
    const auto* text = core::json::textfeld(*frage, "text");
    if (!text) return kontext::ohne_art(std::string("Ursprüngliche Nachricht fehlt."));
    std::vector<json> wahlen;
    // A payload without a list of choices gives an empty one; the answer can then still lead to a
    // new topic or keep the current one.
    if (const auto* c = core::json::feld(*frage, "choices"); c && c->is_array())
        wahlen.assign(c->begin(), c->end());
    std::optional<json> quelle;
    if (const auto* q = core::json::feld(*frage, "source"); q && q->is_object()) quelle = *q;
    const auto nachricht = json_ganzzahl(*frage, "messageId");

    json entscheidung;
    // An unclear answer here is asked back at once. The "ask" decision has no confidence, so the
    // gate below refuses it and its question is shown.
    if (mailfrage(wahlen)) {
        auto a = antwort_zuordnen(antwort, wahlen);
        entscheidung = a ? std::move(*a)
                         : json{{"mode", "ask"},
                                {"question",
                                 "Bitte wähle die konkrete E-Mail samt Postfach. "
                                 "Eine Nummer reicht."}};
    } else if (ist_kurzantwort(antwort)) {
        // A word like "ok" names no topic, so it is asked back without spending a model request.
        entscheidung =
            json{{"mode", "ask"},
                 {"question", "Welches der Themen meinst du? Eine kurze Bezeichnung reicht."}};
    } else if (auto a = antwort_zuordnen(antwort, wahlen)) {
        entscheidung = std::move(*a);
    } else {
        // The model gets the original message as the text to place and the answer as its
        // clarification.
        auto m = thema_per_modell_zuordnen(db, u, *text, std::string(antwort), wahlen);
        if (!m) return std::unexpected(m.error());
        entscheidung = std::move(*m);
    }
    // An error from the model path has returned before this point, so the answer is then not
    // stored and the open question stays as it was.
    if (auto r = nachricht_einfuegen(db, "nutzer", antwort, u.jetzt); !r)
        return std::unexpected(r.error());
    if (entscheidung_annehmbar(entscheidung, wahlen))
        return themenwahl_ausfuehren(db, u, *text, quelle, entscheidung, wahlen, nachricht);
    // Asked again with the present time and the same choices, so the numbers keep their meaning.
    return themenfrage_stellen(db, *text, quelle, wahlen,
                               angaben_lesen<Themenentscheidung>(entscheidung).question, nachricht,
                               u.jetzt);
}

}  // namespace kelvo::mitarbeiter
