/*
 * Turns mails and open jobs into topics: conversations of their own with a title, a summary and an
 * opening question. Cards of kind "topic" or "job" are built from the database, filtered and
 * listed; opening a card either continues the topic in place or builds a request that goes through
 * thema_anlegen, while closing one cancels the work behind it. The tool, the command and the job
 * card all end in thema_anlegen, so the rules against duplicate topics sit there. The methods
 * share a database handle whose selected conversation (db.gespraech) is the origin or the owner,
 * so it must be set before they are called. Errors travel back as the unexpected side of Ergebnis,
 * and writes that depend on earlier reads run in one immediate transaction.
 */
#include "mitarbeiter/themen/themen.hpp"

#include <charconv>
#include <limits>
#include <set>
#include <unordered_map>

#include "app/mail/mail_laden.hpp"
#include "core/json_felder.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/chateingang/ignoriert.hpp"
#include "mitarbeiter/freigabe/aktionsjournal.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/mail/mailbezug.hpp"
#include "mitarbeiter/speicher/auftraege/arbeitsstand.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/gespraeche/themenkarten.hpp"
#include "mitarbeiter/speicher/leser.hpp"
#include "mitarbeiter/themen/themenrouting.hpp"
#include "mitarbeiter/umgebung/arbeitsumgebung.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;
using store::Transaktion;
using store::Zeile;

namespace {

// Title of last resort, used when the request gives no title and there is no mail title to take
// over.
constexpr std::string_view kNeuesThema = "Neues Thema";

Mitarbeiterfehler fehler(const store::StoreError& e) { return Mitarbeiterfehler(e); }

// An optional sign, then digits only, fitting 64 signed bits.
std::optional<std::int64_t> dezimal_lesen(std::string_view text) {
    std::string_view ziffern = text;
    bool negativ = false;
    // std::from_chars takes a minus but refuses a plus, so the sign is split off here and only the
    // minus is put back before converting. "+7" gives 7, while "+-7" fails at the digit check.
    if (!ziffern.empty() && (ziffern.front() == '+' || ziffern.front() == '-')) {
        negativ = ziffern.front() == '-';
        ziffern.remove_prefix(1);
    }
    // Catches the empty text and a lone sign, so "job:" with nothing after the colon yields no
    // number.
    if (ziffern.empty()) return std::nullopt;
    for (char c : ziffern)
        if (c < '0' || c > '9') return std::nullopt;
    // The minus goes back in before conversion rather than negating afterwards: the smallest
    // 64-bit value has no positive counterpart, so its digits alone would overflow.
    std::string zahl = negativ ? "-" + std::string(ziffern) : std::string(ziffern);
    std::int64_t wert = 0;
    const auto [ende, ec] = std::from_chars(zahl.data(), zahl.data() + zahl.size(), wert);
    // An overflow is reported through ec and read as no number, not clamped to the nearest limit.
    if (ec != std::errc() || ende != zahl.data() + zahl.size()) return std::nullopt;
    return wert;
}

// The opening question of a new topic.
std::string eroeffnungsfrage_bilden(const json& mail, std::string_view titel) {
    if (mail.is_object()) {
        const auto* t = core::json::textfeld(mail, "titel");
        // Who is named falls back in steps: a senderName that isn't empty, else senderEmail, else
        // this neutral phrase.
        std::string wer = "dem Absender";
        if (const auto* n = core::json::textfeld(mail, "senderName"); n && !n->empty())
            wer = *n;
        else if (const auto* e = core::json::textfeld(mail, "senderEmail"))
            wer = *e;
        return "Was soll ich zu „" + (t ? *t : std::string("dieser Mail")) + "“ von " + wer +
               " machen?";
    }
    return "Was soll ich zu „" + std::string(titel) + "“ machen?";
}

namespace j = core::json;

// A request's source mail as written: the resolver judges its values, of any kind.
struct Themenquelle {
    // Kept as raw json so that a number or null reaches the resolver unchanged and is refused or
    // accepted there, not while reading the request.
    json account;
    json messageId;
    static constexpr auto json_fields() {
        return j::record("Themenquelle", j::field("account", &Themenquelle::account, j::defaulted),
                         j::field("messageId", &Themenquelle::messageId, j::defaulted))
            .objects_only();
    }
};
// A request for a topic, from the tool's arguments or a follow-up; a source that is no object
// and texts of another kind read as missing.
struct Themenanfrage {
    std::optional<Themenquelle> source;
    std::optional<std::string> originCard;
    std::optional<std::string> title;
    // Not optional, unlike its neighbours: a missing summary and an empty one mean the same to the
    // code below.
    std::string summary;
    // Missing and empty differ: missing gets a generated question, while an empty text means that
    // no question is asked.
    std::optional<std::string> openingQuestion;
    // Only an explicit true leaves out the opening message; a missing value acts like false.
    std::optional<bool> initialRequest;
    // The outside text the writing job saw, which the run hands in.
    std::optional<std::string> quelle;
    static constexpr auto json_fields() {
        return j::record("Themenanfrage", j::field("source", &Themenanfrage::source),
                         j::field(kVorgabequelleschluessel, &Themenanfrage::quelle),
                         j::field("originCard", &Themenanfrage::originCard),
                         j::field("title", &Themenanfrage::title),
                         j::field("summary", &Themenanfrage::summary),
                         j::field("openingQuestion", &Themenanfrage::openingQuestion),
                         j::field("initialRequest", &Themenanfrage::initialRequest))
            .lenient();
    }
};

// The mail reference the resolver takes, from a request's {account, messageId}.
json mailbezug_aus_quelle(const Themenquelle& quelle) {
    // Renames the request's keys to those the resolver expects. The values pass through unchecked,
    // nulls included.
    return json{{"art", "mail"}, {"konto", quelle.account}, {"kennung", quelle.messageId}};
}

}  // namespace

// Returns a copy, and null for an absent member, so callers can compare or pass on the result
// without testing for presence.
json json_mitglied(const json& objekt, std::string_view name) {
    const auto* w = core::json::feld(objekt, name);
    return w ? *w : json();
}

// Compares account and identifier only; other members such as the title may differ. A member
// absent on both sides counts as equal, because null equals null.
bool gleiche_mail(const json& a, const json& b) {
    return json_mitglied(a, "konto") == json_mitglied(b, "konto") &&
           json_mitglied(a, "kennung") == json_mitglied(b, "kennung");
}

// Shortens by bytes but cuts at a UTF-8 boundary, so a multi-byte character isn't split. The
// result is a view into the given text, which must therefore outlive it.
std::string_view auf_bytes_kuerzen(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    return text.substr(0, core::utf8::grenze_davor(text, bytes));
}

// Finds or creates the topic for a request. Cheap refusals and the mail lookup come first, then
// the write lock, then the search for an existing topic by card and by mail, and only then the
// inserts. Callers tell the outcomes apart by "created": conversationId names the found topic when
// it is false and the new one when it is true.
Ergebnis<json> thema_anlegen(MitarbeiterDb& db, store::Store& speicher, const json& anfrage,
                             std::int64_t jetzt) {
    auto& v = db.verbindung;
    // The selected conversation is where the topic comes from. It is stored with the new topic and
    // used for looking up and linking the card.
    const std::int64_t ursprung = db.gespraech;
    if (auto k = kontext::gespraech_kreis(v, ursprung); !k) return std::unexpected(k.error());
    auto archiviert = gespraech_archiviert(v, ursprung);
    if (!archiviert) return std::unexpected(archiviert.error());
    if (*archiviert)
        return kontext::ohne_art(
            std::string("Aus einem archivierten Gespräch kann kein neues Thema angelegt werden."));

    const auto a = angaben_lesen<Themenanfrage>(anfrage);
    // Stays null without a source, and is returned as "source": null in that case. The later
    // is_object tests rely on this to tell a topic about a mail from a free one.
    json mail = nullptr;
    std::string konto, kennung;
    if (const auto& quelle = a.source) {
        auto beschreibung = mailbezug_aufloesen(speicher, mailbezug_aus_quelle(*quelle));
        if (!beschreibung) return std::unexpected(beschreibung.error());
        mail = std::move(*beschreibung);
        // The account and identifier come from the resolved description, not from the request, so
        // the search and the stored record use the same pair.
        konto = core::json::text_oder_leer(mail, "konto");
        kennung = core::json::text_oder_leer(mail, "kennung");
    }
    const auto& karte = a.originCard;

    // The reads decide the writes, so the write lock is taken first: a deferred transaction
    // fails at its first write whenever another connection committed in between.
    auto t = Transaktion::beginnen(v, Transaktion::Art::Immediate);
    if (!t) return std::unexpected(fehler(t.error()));
    // The card is checked before the mail: if it already leads to a conversation, that one is
    // returned. Opening the same card twice therefore doesn't create two topics. Nothing has been
    // linked or inserted up to here, so there is no commit.
    if (karte) {
        auto da = kartengespraech_suchen(v, *karte, ursprung);
        if (!da) return std::unexpected(da.error());
        if (*da)
            return json{{"conversationId", (*da)->gespraech},
                        {"created", false},
                        {"source", mail},
                        {"title", (*da)->titel}};
    }
    // Without an identifier there is nothing to match on, so two requests without a mail and
    // without a card create two topics even if their titles are equal.
    if (!kennung.empty()) {
        auto da = mailthema_suchen(v, konto, kennung);
        if (!da) return std::unexpected(da.error());
        if (*da) {
            // An archived topic still occupies its mail: the request is refused instead of
            // starting a second topic beside it.
            if ((*da)->archiviert)
                return kontext::ohne_art(
                    std::string("Zu dieser Mail existiert bereits ein archiviertes Thema. Öffne es "
                                "in der Gesprächsverwaltung erneut."));
            // The found topic is tied to the card as well, so that the card search above succeeds
            // next time. This link is the only write on this path, which is why the commit depends
            // on the card.
            if (karte) {
                if (auto r = karte_verknuepfen(v, *karte, (*da)->gespraech, ursprung); !r)
                    return std::unexpected(r.error());
                if (auto c = t->commit(); !c) return std::unexpected(fehler(c.error()));
            }
            return json{{"conversationId", (*da)->gespraech},
                        {"created", false},
                        {"hint", std::string(kThemaWiedergefunden)},
                        {"noChange", true},
                        {"source", mail},
                        {"title", (*da)->titel}};
        }
    }

    std::string titel;
    const auto& gewuenscht = a.title;
    // A title of nothing but blanks counts as not given and falls through to the mail's title.
    if (gewuenscht && !core::utf8::ist_leer(*gewuenscht)) {
        titel = core::utf8::trimmen(*gewuenscht);
        // A title that was asked for is refused when too long, while a mail's title further down
        // is cut silently. The length is taken after trimming and in bytes, so an "ä" uses two.
        if (titel.size() > kThementitelBytes)
            return kontext::ohne_art(
                std::string("Der Thementitel darf höchstens 200 Zeichen enthalten."));
    } else {
        const auto* mailtitel = core::json::textfeld(mail, "titel");
        titel = auf_bytes_kuerzen(
            core::utf8::trimmen(mailtitel ? std::string_view(*mailtitel) : kNeuesThema),
            kThementitelBytes);
    }
    const std::string zusammenfassung(core::utf8::trimmen(a.summary));
    // Counted in characters after trimming, unlike the title: exactly 3000 pass, 3001 are refused.
    if (core::utf8::zeichen_zahl(zusammenfassung) > 3000)
        return kontext::ohne_art(std::string("Die Themenbeschreibung ist zu lang."));

    // Who wrote the title: the outside text the writing job saw, else the mail the topic is
    // about (its subject, or words chosen beside it), else the user.
    std::string herkunft;
    if (a.quelle && !core::utf8::ist_leer(*a.quelle))
        herkunft = *a.quelle;
    else if (mail.is_object())
        herkunft = mailquelle_benennen(core::json::text_oder_leer(mail, "titel"),
                                       core::json::text_oder_leer(mail, "senderEmail"));
    // The conversation row comes first because its id is needed by the inserts that follow. All of
    // them share the transaction begun above, so a topic becomes visible to other connections
    // complete or not at all.
    auto eingefuegt = themengespraech_einfuegen(v, titel, jetzt);
    if (!eingefuegt) return std::unexpected(std::move(eingefuegt.error()));
    const std::int64_t neu = *eingefuegt;
    if (auto r = kontext::gespraech_thema_anlegen(v, neu, titel, herkunft); !r)
        return std::unexpected(r.error());
    // Without a mail the record gets no value at all, rather than the json text "null".
    const std::optional<std::string> akte =
        mail.is_object() ? std::optional(json_kompakt(mail)) : std::nullopt;
    if (auto r = thema_eintragen(v, neu, ursprung, konto, kennung, akte, zusammenfassung, jetzt);
        !r)
        return std::unexpected(std::move(r.error()));

    const std::string frage =
        a.openingQuestion ? *a.openingQuestion : eroeffnungsfrage_bilden(mail, titel);
    std::string eroeffnung = zusammenfassung;
    // The blank line appears only between two parts that both exist: summary "A" and question "B"
    // give "A\n\nB", and the question alone gives "B".
    if (!frage.empty()) eroeffnung += (eroeffnung.empty() ? "" : "\n\n") + frage;
    // Comparing the optional with true lets a missing value through, so the opening is written
    // unless the request explicitly asks to leave it out.
    if (a.initialRequest != true)
        if (auto r = themeneroeffnung_einfuegen(v, eroeffnung, jetzt, neu); !r)
            return std::unexpected(std::move(r.error()));
    // Linked inside the same transaction as the topic, so a card can't end up pointing to a
    // conversation that was never committed.
    if (karte)
        if (auto r = karte_verknuepfen(v, *karte, neu, ursprung); !r)
            return std::unexpected(r.error());
    if (auto c = t->commit(); !c) return std::unexpected(fehler(c.error()));
    return json{{"conversationId", neu},
                {"created", true},
                {"hint", std::string(kThemaAngelegt)},
                {"source", mail},
                {"title", titel}};
}

// Gives the stored origin, mail and summary of the selected conversation. A conversation without
// such a record yields null, which is a normal answer and not an error.
Ergebnis<json> themenakte_kontext(MitarbeiterDb& db) {
    if (auto k = kontext::gespraech_kreis(db.verbindung, db.gespraech); !k)
        return std::unexpected(k.error());
    auto z = themenakte_lesen(db.verbindung, db.gespraech);
    if (!z) return std::unexpected(std::move(z.error()));
    if (!*z) return json();
    return json{{"memory", std::string(kThemenakteHinweis)},
                {"originConversation", (*z)->ursprung},
                {"source", json_oder_null((*z)->quelle)},
                {"summary", std::move((*z)->zusammenfassung)}};
}

namespace {

// Builds one card for each open chat job, except work plan requests. The id is "job:" plus the job
// number, so job 42 becomes "job:42"; karte_abschliessen takes that form apart again, so both must
// change together.
Ergebnis<std::vector<json>> jobkarten_lesen(store::Verbindung& v) {
    auto zeilen = offene_chatauftraege_laden(v);
    if (!zeilen) return std::unexpected(std::move(zeilen.error()));
    std::vector<json> karten;
    for (auto& j : *zeilen) {
        auto gelesen = json_gemerkt_lesen(j.inhalt);
        // One job whose content can't be read fails the whole list instead of silently dropping
        // its card.
        if (!gelesen) return std::unexpected(gelesen.error());
        const json& inhalt = **gelesen;
        const auto* text = core::json::textfeld(inhalt, "text");
        if (ist_arbeitsplan_anfrage(text ? *text : std::string())) continue;
        // The job's context doubles as the card's source. Without one the source is null, and
        // themenkarten_laden may fill it from the topic of the same conversation.
        const auto* kontext = core::json::feld(inhalt, "kontext");
        karten.push_back(json{{"conversationId", j.gespraech},
                              {"id", "job:" + std::to_string(j.id)},
                              {"jobId", j.id},
                              {"kind", "job"},
                              {"source", kontext ? *kontext : json()},
                              {"status", std::move(j.status)},
                              {"title", text ? std::string(core::utf8::zeichen_anfang(*text, 160))
                                             : std::string("Offener Auftrag")},
                              {"updatedAt", j.zeit}});
    }
    return karten;
}

// A card is excluded only if two things hold: its mail matches a rule, and its conversation is
// covered by those rules. The mail is tested first, which spares the database query for cards that
// match nothing.
Ergebnis<bool> karte_ausgeschlossen(const Ausschlussregeln& regeln, MitarbeiterDb& db,
                                    const json& karte) {
    const auto* quelle = core::json::feld(karte, "source");
    if (!mail_ist_ignoriert(regeln, quelle ? *quelle : json())) return false;
    return gespraech_im_regelkreis(db.verbindung,
                                   json_ganzzahl(karte, "conversationId").value_or(0), regeln);
}

// Keeps the card unless its source names a mail by konto and kennung that the store lacks.
bool kartenmail_vorhanden(store::Store& speicher, const json& karte) {
    const auto* quelle = core::json::feld(karte, "source");
    if (!quelle || !quelle->is_object()) return true;
    const auto* konto = core::json::textfeld(*quelle, "konto");
    const auto* kennung = core::json::textfeld(*quelle, "kennung");
    if (!konto || !kennung) return true;
    auto mail = app::mail_laden(speicher, *konto, *kennung);
    // A failed load keeps the card; only a load that succeeds and finds no mail drops it. A
    // storage error thus doesn't make cards disappear.
    return !mail || mail->has_value();
}

std::string karten_id(const json& karte) {
    const auto* id = core::json::textfeld(karte, "id");
    return id ? *id : std::string();
}

}  // namespace

// Merges topic and job cards, then narrows them in a fixed order: inherit sources, apply
// exclusions, drop hidden cards and those whose mail is gone, and finally drop jobs already
// represented by their topic. The store may be null, in which case the check for missing mails is
// skipped.
Ergebnis<json> themenkarten_laden(MitarbeiterDb& db, store::Store* speicher) {
    auto themen = themenkarten_lesen(db.verbindung);
    if (!themen) return std::unexpected(themen.error());
    auto jobs = jobkarten_lesen(db.verbindung);
    if (!jobs) return std::unexpected(jobs.error());
    auto verborgen = verborgene_karten(db.verbindung);
    if (!verborgen) return std::unexpected(verborgen.error());
    std::vector<json> karten = std::move(*themen);
    karten.insert(karten.end(), std::make_move_iterator(jobs->begin()),
                  std::make_move_iterator(jobs->end()));

    // Maps a conversation to its topic card's source. The pointers refer into karten, so the
    // vector must not grow or shrink between filling this map and the end of the loop that reads
    // it; the job cards were appended beforehand for that reason.
    std::unordered_map<std::int64_t, const json*> quellen;
    for (const auto& k : karten)
        if (const auto* q = core::json::feld(k, "source"); q && q->is_object())
            if (auto g = json_ganzzahl(k, "conversationId"); g && k["kind"] == "topic")
                quellen.emplace(*g, q);
    auto regeln = mail_ausschlussregeln_laden(db);
    if (!regeln) return std::unexpected(regeln.error());
    for (auto& k : karten) {
        auto& quelle = k["source"];
        // A card without a source takes over its topic's, so a rule that excludes the mail also
        // reaches the job cards of that conversation. Only sources that aren't objects are
        // overwritten, so the entries the map points to stay untouched.
        if (!quelle.is_object())
            if (auto g = json_ganzzahl(k, "conversationId"))
                if (auto it = quellen.find(*g); it != quellen.end()) quelle = *it->second;
        auto aus = karte_ausgeschlossen(*regeln, db, k);
        if (!aus) return std::unexpected(aus.error());
        // Excluded cards join the hidden ones, so a single pass below removes both.
        if (*aus) verborgen->insert(karten_id(k));
    }
    // Erasing shifts the remaining cards, so the pointers in quellen must not be used from here
    // on.
    std::erase_if(karten, [&](const json& k) {
        return verborgen->contains(karten_id(k)) ||
               (speicher && !kartenmail_vorhanden(*speicher, k));
    });
    // Collected after the removal above on purpose: only a topic that is still listed may displace
    // its jobs. With a topic and a job in conversation 7 just the topic remains; if that topic is
    // hidden, the job card stays unless it was removed itself.
    std::set<std::int64_t> gelistet;
    for (const auto& k : karten)
        if (k["kind"] == "topic")
            if (auto g = json_ganzzahl(k, "conversationId")) gelistet.insert(*g);
    std::erase_if(karten, [&](const json& k) {
        const auto g = json_ganzzahl(k, "conversationId");
        return k["kind"] == "job" && g && gelistet.contains(*g);
    });
    return kontext::als_array(std::move(karten));
}

void kartenquellen_aufloesen(app::Betrieb& b, json& karten) {
    mailquellen_aufloesen(b, karten, "source");
}

// Leads from a card to the conversation where it continues. A card that already has an open
// conversation returns that one, a topic card gets a fresh prompt in its own conversation, and a
// job card becomes a new topic through thema_anlegen.
Ergebnis<json> karte_oeffnen(MitarbeiterDb& db, store::Store& speicher, std::string_view karte,
                             std::int64_t jetzt) {
    auto& v = db.verbindung;
    if (auto k = kontext::gespraech_kreis(v, db.gespraech); !k) return std::unexpected(k.error());
    {
        auto z = offenes_kartengespraech(v, karte, db.gespraech);
        if (!z) return std::unexpected(std::move(z.error()));
        if (*z) return json{{"conversationId", **z}, {"created", false}};
    }
    // The list is rebuilt with all its filters instead of reading the card by its id, so a card
    // that is hidden, excluded or without its mail can't be opened either.
    auto liste = themenkarten_laden(db, &speicher);
    if (!liste) return std::unexpected(liste.error());
    const json* gefunden = nullptr;
    for (const auto& k : *liste)
        if (karten_id(k) == karte && json_ganzzahl(k, "conversationId") == db.gespraech) {
            // Points into the list, which has to stay alive and unchanged until the end of the
            // method.
            gefunden = &k;
            break;
        }
    if (!gefunden) return kontext::ohne_art(std::string(kKarteNichtOffen));
    const json& k = *gefunden;

    if (k["kind"] == "topic") {
        const json quelle = json_mitglied(k, "source");
        const auto* quellentitel = core::json::textfeld(quelle, "titel");
        const auto* kartentitel = core::json::textfeld(k, "title");
        // The mail's title is preferred to the card's title, and the neutral phrase stands in if
        // neither is a text.
        const std::string titel = quellentitel  ? *quellentitel
                                  : kartentitel ? *kartentitel
                                                : std::string("diesem Thema");
        const json hinweis =
            json::array({{{"body", "Was möchtest du zu „" + titel + "“ als Nächstes bearbeiten?"},
                          {"category", "question"},
                          {"title", "Wie soll es weitergehen?"}}});
        // The prompt is stored as a fenced "notices" block holding a json array, so the fence and
        // its label belong to the message format.
        if (auto r = themenverweis_ersetzen(v, "```notices\n" + json_kompakt(hinweis) + "\n```",
                                            db.gespraech);
            !r)
            return std::unexpected(std::move(r.error()));
        return json{{"conversationId", db.gespraech}, {"created", false}};
    }

    const auto auftrag = json_ganzzahl(k, "jobId");
    if (!auftrag) return kontext::ohne_art(std::string("Auftrag fehlt."));
    auto roh = arbeitsinhalt_im_gespraech(v, *auftrag, db.gespraech);
    if (!roh) return std::unexpected(std::move(roh.error()));
    if (!*roh) return kontext::ohne_art(std::string("Query returned no rows"));
    auto inhalt = json_lesen(**roh);
    if (!inhalt) return std::unexpected(inhalt.error());
    const std::string wunsch = core::json::textkopie(*inhalt, "text").value_or("Offener Vorgang");

    std::optional<std::string> frage;
    // Only a job waiting on a question repeats its last one. If none is found, frage stays empty
    // and the general question below takes over.
    if (const auto* s = core::json::textfeld(k, "status"); s && *s == "rueckfrage") {
        auto z = letzte_frage_der_arbeit(v, db.gespraech, *auftrag);
        if (!z) return std::unexpected(std::move(z.error()));
        if (*z) frage = std::string(core::utf8::zeichen_anfang(**z, 2000));
    }
    if (!frage)
        frage = "Wie möchtest du mit „" + std::string(core::utf8::zeichen_anfang(wunsch, 240)) +
                "“ weitergehen? Soll ich den bisherigen Stand prüfen oder einen konkreten "
                "nächsten Schritt vorbereiten?";
    auto journal = aktionsjournal_erstellen(db, *auftrag, jetzt);
    if (!journal) return std::unexpected(journal.error());
    // The summary must stay within the 3000 characters that thema_anlegen accepts. 900 for the
    // wish and 1400 for the journal make 2300, and the fixed wording adds fewer than 250, so check
    // the sum before raising either limit.
    std::string summe =
        "Ursprünglicher Wunsch: " + std::string(core::utf8::zeichen_anfang(wunsch, 900)) +
        "\n\nBisheriger Ausführungsstand (Momentaufnahme):\n" +
        std::string(core::utf8::zeichen_anfang(*journal, 1400)) +
        "\n\nKeine Freigaben übernommen. Ausstehende oder unklare Aktionen nicht "
        "erneut ausführen; den Ausgang zuerst im ursprünglichen Gespräch prüfen.";
    // Stays null when the job has no context object, which thema_anlegen reads as a topic without
    // a mail. Otherwise the keys are renamed to those of a request, and a missing one is passed as
    // null.
    json quelle = nullptr;
    if (const auto* kx = core::json::feld(*inhalt, "kontext"); kx && kx->is_object())
        quelle = json{{"account", kx->value("konto", json())},
                      {"messageId", kx->value("kennung", json())}};
    // The title is cut here because thema_anlegen refuses a requested title that is too long.
    // Passing the card as originCard makes it search again under the write lock, which catches a
    // topic created since the check at the top, and links the card to the result.
    return thema_anlegen(db, speicher,
                         json{{"openingQuestion", *frage},
                              {"originCard", std::string(karte)},
                              {"source", std::move(quelle)},
                              {"summary", std::move(summe)},
                              {"title", std::string(auf_bytes_kuerzen(wunsch, kThementitelBytes))}},
                         jetzt);
}

// Closes a card of the selected conversation and cancels the work behind it. The id has the form
// kind:number, so "job:42" means job 42. Cancelling, declining, closing and the closing message
// share one transaction and take effect together.
Ergebnis<void> karte_abschliessen(MitarbeiterDb& db, std::string_view karte, std::int64_t jetzt) {
    auto& v = db.verbindung;
    const std::int64_t c = db.gespraech;
    if (auto k = kontext::gespraech_kreis(v, c); !k) return std::unexpected(k.error());
    const auto doppelpunkt = karte.find(':');
    if (doppelpunkt == std::string_view::npos)
        return kontext::ohne_art(std::string(kAufgabenkarteUngueltig));
    const std::string_view art = karte.substr(0, doppelpunkt);
    const auto n = dezimal_lesen(karte.substr(doppelpunkt + 1));
    if (!n) return kontext::ohne_art(std::string(kAufgabenkarteUngueltig));

    // Reads decide the updates: the write lock first, so no other writer slips in between.
    auto t = Transaktion::beginnen(v, Transaktion::Art::Immediate);
    if (!t) return std::unexpected(fehler(t.error()));
    if (art == "job") {
        // The number comes from the caller, so the job must first be shown to belong to this
        // conversation before anything is cancelled.
        auto gehoert = chatarbeit_im_gespraech(v, *n, c);
        if (!gehoert) return std::unexpected(gehoert.error());
        if (!*gehoert) return kontext::ohne_art(std::string(kAuftragFremd));
        if (auto r = chatarbeit_abbrechen(v, *n, c); !r) return r;
        if (auto r = arbeit_aktionen_ablehnen(v, *n, c); !r) return r;
    } else if (art == "topic" && *n != 1 && *n == c) {
        auto zeilen = kartenverweise_des_gespraechs(v, c);
        if (!zeilen) return std::unexpected(std::move(zeilen.error()));
        // Closing a topic also ends the jobs it was opened from. They live in their origin
        // conversation, so the cancelling uses ursprung and not c: a link "job:42" from
        // conversation 3 cancels job 42 in conversation 3.
        for (const auto& [ursprung, id] : *zeilen) {
            if (!id.starts_with("job:")) continue;
            const auto j = dezimal_lesen(std::string_view(id).substr(4));
            // A stored link without a valid number is skipped, so it doesn't block closing; the
            // same flaw in the caller's own card id is refused above.
            if (!j) continue;
            if (auto r = offene_arbeit_abbrechen(v, *j, ursprung); !r) return r;
            if (auto r = arbeit_aktionen_ablehnen(v, *j, ursprung); !r) return r;
        }
        // After the linked jobs come the jobs and actions of the topic's own conversation.
        if (auto r = gespraech_chatarbeiten_abbrechen(v, c); !r) return r;
        if (auto r = gespraech_aktionen_ablehnen(v, c); !r) return r;
    } else {
        return kontext::ohne_art(std::string(kThemenkarteUngueltig));
    }
    auto neu = karte_schliessen(v, karte, c, jetzt);
    if (!neu) return std::unexpected(std::move(neu.error()));
    // The message depends on what karte_schliessen reports, so a call for which it reports false
    // adds no further message to the conversation.
    if (*neu)
        if (auto r = nachricht_einfuegen(db, "assistent", kKarteErledigt, jetzt); !r)
            return std::unexpected(r.error());
    if (auto r = t->commit(); !r) return std::unexpected(fehler(r.error()));
    return {};
}

// Checks a tool request without creating anything, so that it can be refused early. It covers
// lengths, the origin's state and an archived topic for the same mail; a topic that is still open
// is no obstacle, because thema_anlegen returns it.
Ergebnis<void> themenwerkzeug_pruefen(MitarbeiterDb& db, store::Store& speicher,
                                      const json& argumente) {
    if (auto k = kontext::gespraech_kreis(db.verbindung, db.gespraech); !k)
        return std::unexpected(k.error());
    const auto a = angaben_lesen<Themenanfrage>(argumente);
    // The title is measured after trimming, but the summary as given, so blanks around it count
    // here although thema_anlegen trims them first.
    if ((a.title && core::utf8::trimmen(*a.title).size() > kThementitelBytes) ||
        core::utf8::zeichen_zahl(a.summary) > 3000)
        return kontext::ohne_art(std::string(kWerkzeugtitelZuLang));
    auto archiviert = gespraech_archiviert(db.verbindung, db.gespraech);
    if (!archiviert) return std::unexpected(archiviert.error());
    if (*archiviert) return kontext::ohne_art(std::string("Das Ursprungsgespräch ist archiviert."));
    if (const auto& quelle = a.source) {
        // Only success matters here and the description is dropped; thema_anlegen resolves the
        // mail again. This step must stay ahead of the get_ref calls, which throw if a value isn't
        // a text.
        if (auto m = mailbezug_aufloesen(speicher, mailbezug_aus_quelle(*quelle)); !m)
            return std::unexpected(m.error());
        // Resolved: both are texts.
        auto archivthema =
            archiviertes_mailthema(db.verbindung, quelle->account.get_ref<const std::string&>(),
                                   quelle->messageId.get_ref<const std::string&>());
        if (!archivthema) return std::unexpected(archivthema.error());
        if (*archivthema)
            return kontext::ohne_art(
                std::string("Zu dieser Mail gibt es ein archiviertes Thema. Zum Wiederöffnen die "
                            "Gesprächsverwaltung verwenden."));
    }
    return {};
}

// Repeats the check itself, so no call through here reaches thema_anlegen unchecked, even if time
// has passed since an earlier check.
Ergebnis<json> themenwerkzeug_ausfuehren(MitarbeiterDb& db, store::Store& speicher,
                                         const json& argumente, std::int64_t jetzt) {
    if (auto r = themenwerkzeug_pruefen(db, speicher, argumente); !r)
        return std::unexpected(r.error());
    return thema_anlegen(db, speicher, argumente, jetzt);
}

namespace {

// mitarbeiter.db opened with the conversation selected.
Ergebnis<MitarbeiterDb> gespraech_oeffnen(const std::filesystem::path& datenordner,
                                          std::int64_t gespraech) {
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    // A conversation that fails this check ends the call here, so the methods above don't run with
    // it as their origin.
    if (auto r = gespraech_vorhanden_pruefen(*db, gespraech); !r) return std::unexpected(r.error());
    return db;
}

// The conversation's handle and tarvex.db under the runtime's reader, for one call.
template <class F>
Ergebnis<json> mit_gespraech_und_leser(app::Betrieb& b, std::int64_t gespraech, F f) {
    auto db = gespraech_oeffnen(b.datenordner, gespraech);
    if (!db) return std::unexpected(db.error());
    auto leser = leser_sperren(b);
    if (!leser) return std::unexpected(leser.error());
    return f(*db, **leser);
}

}  // namespace

Ergebnis<json> thema_anlegen_befehl(app::Betrieb& b, std::int64_t ursprung,
                                    const std::optional<json>& quelle,
                                    const std::optional<std::string>& titel, std::int64_t jetzt) {
    return mit_gespraech_und_leser(b, ursprung, [&](MitarbeiterDb& db, store::Store& s) {
        // An absent source or title is passed as null, which the lenient reading treats as
        // missing. No card is passed, so only the mail can lead to an existing topic here.
        return thema_anlegen(
            db, s,
            json{{"source", quelle.value_or(json())}, {"title", titel ? json(*titel) : json()}},
            std::max<std::int64_t>(jetzt, 0));
    });
}

Ergebnis<json> karte_oeffnen_befehl(app::Betrieb& b, std::int64_t gespraech, std::string_view karte,
                                    std::int64_t jetzt) {
    return mit_gespraech_und_leser(b, gespraech, [&](MitarbeiterDb& db, store::Store& s) {
        return karte_oeffnen(db, s, karte, std::max<std::int64_t>(jetzt, 0));
    });
}

// Closing needs no mail, so this command takes just the data folder and doesn't lock the reader as
// the other two do.
Ergebnis<void> karte_abschliessen_befehl(const std::filesystem::path& datenordner,
                                         std::int64_t gespraech, std::string_view karte,
                                         std::int64_t jetzt) {
    auto db = gespraech_oeffnen(datenordner, gespraech);
    if (!db) return std::unexpected(db.error());
    return karte_abschliessen(*db, karte, std::max<std::int64_t>(jetzt, 0));
}

}  // namespace kelvo::mitarbeiter
