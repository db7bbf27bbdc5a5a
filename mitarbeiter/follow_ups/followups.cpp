/*
 * Puts a model's follow-up questions into the topic conversations of the mails behind a job,
 * reading sources and follow-ups as raw JSON, field by field. For each source it looks for the
 * matching follow-up, falls back to a standard question where that is allowed, and drops the mail
 * if a filter applies. What remains gets a conversation, a text without approval answers and an
 * entry in the topic list. That list goes into the job's content in one step at the end.
 */
#include "mitarbeiter/follow_ups/followups.hpp"

#include <algorithm>

#include "core/utf8.hpp"
#include "mitarbeiter/chat/ignoriert.hpp"
#include "mitarbeiter/lauf/automatik.hpp"
#include "mitarbeiter/lauf/modellanfrage.hpp"
#include "mitarbeiter/mail/mailbezug.hpp"
#include "mitarbeiter/speicher/arbeitsstand.hpp"
#include "mitarbeiter/speicher/einstellungen.hpp"
#include "mitarbeiter/speicher/leser.hpp"
#include "mitarbeiter/speicher/themenkarten.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

// Upper limits in characters, both inclusive. A longer text is never shortened; the mail is
// skipped.
constexpr std::size_t kLaengsteZusammenfassung = 3'000;
constexpr std::size_t kLaengsteFrage = 1'000;

// Makes a missing field and an empty text the same. Where the difference matters, the code below
// calls json_textfeld itself and tests the pointer.
std::string text_von(const json& objekt, std::string_view schluessel) {
    const auto* t = json_textfeld(objekt, schluessel);
    return t ? *t : std::string();
}

// Whether an action of that conversation waits for approval; the handle's conversation stays.
Ergebnis<bool> wartet_in(MitarbeiterDb& db, std::int64_t gespraech) {
    // The check reads the conversation from the handle, so it is exchanged for this one call and
    // restored before the result is returned, also when the check failed.
    const std::int64_t vorher = db.gespraech;
    db.gespraech = gespraech;
    auto w = aktion_wartet_auf_freigabe(db);
    db.gespraech = vorher;
    return w;
}

}  // namespace

// The separator goes in only when text already stands before it, so "Angebot" and "Antworten?" are
// joined by an empty line, while one blank part leaves the other alone.
std::string thema_fragetext_bauen(std::string_view zusammenfassung, std::string_view frage,
                                  const json& vorschlaege) {
    std::string text;
    for (const auto teil : {core::utf8::trimmen(zusammenfassung), core::utf8::trimmen(frage)}) {
        if (teil.empty()) continue;
        if (!text.empty()) text += "\n\n";
        text.append(teil);
    }
    std::vector<std::string> genommen;
    if (vorschlaege.is_array())
        for (const auto& v : vorschlaege) {
            // Stops at four accepted entries; rejected ones do not count.
            if (genommen.size() == 4) break;
            if (!v.is_string()) continue;
            const auto t = core::utf8::trimmen(v.get_ref<const std::string&>());
            // Works on the trimmed text, so entries that differ only in outer blanks are
            // duplicates. A backtick is refused because the block itself is fenced with them.
            if (t.empty() || core::utf8::zeichen_zahl(t) > 120 ||
                t.find_first_of("\n\r`") != std::string_view::npos ||
                std::ranges::find(genommen, t) != genommen.end())
                continue;
            genommen.emplace_back(t);
        }
    if (genommen.empty()) return text;
    // With the replace handler, broken UTF-8 in a suggestion becomes a substitute character
    // instead of an exception.
    text += "\n\n```vorschlaege\n" + json(genommen).dump(-1, ' ', false, json::error_handler_t::replace) +
            "\n```";
    return text;
}

// `inhalt` is changed only after the loop, so an error return leaves it as it came.
Ergebnis<void> followups_anwenden(MitarbeiterDb& db, app::Betrieb& b, std::int64_t arbeit,
                                  json& inhalt, std::string_view antwort,
                                  const std::vector<json>& followups, std::int64_t jetzt,
                                  const Themenanlage& thema_anlegen) {
    auto e = mitarbeiter_einstellungen_laden(db);
    if (!e) return std::unexpected(e.error());
    // Leaves `followUpTopics` unset, unlike a run that examined the sources and stored an empty
    // list.
    if (!e->proaktiv || (core::utf8::ist_leer(antwort) && followups.empty())) return {};
    auto freigegeben = ki_zugriff_laden(b);
    if (!freigegeben) return std::unexpected(freigegeben.error());
    auto leser = leser_sperren(b);
    if (!leser) return std::unexpected(leser.error());
    json quellen = json::array();
    // Anything but an array counts as no sources: the loop does nothing and an empty topic list is
    // stored.
    if (const auto* q = json_feld(inhalt, "notificationSources"); q && q->is_array()) quellen = *q;
    auto regeln = mail_ausschlussregeln_laden(db);
    if (!regeln) return std::unexpected(regeln.error());
    // Only a reply with a question mark and no follow-up at all allows the standard question. A
    // single follow-up, even for another mail, rules it out.
    const bool ersatz = followups.empty() && antwort.find('?') != std::string_view::npos;

    json themen = json::array();
    for (const auto& quelle : quellen) {
        const std::string konto = text_von(quelle, "konto");
        const std::string kennung = text_von(quelle, "kennung");
        if (!freigegeben->contains(konto)) continue;
        // Both pointers must be set, so a follow-up without an account cannot match a source whose
        // `konto` reads as empty. The first match is taken.
        const auto f = std::ranges::find_if(followups, [&](const json& x) {
            const auto* k = json_textfeld(x, "account");
            const auto* m = json_textfeld(x, "messageId");
            return k && m && *k == konto && *m == kennung;
        });
        std::string zusammenfassung, frage(kStandardfrage);
        json vorschlaege;
        if (f != followups.end()) {
            zusammenfassung = text_von(*f, "summary");
            if (const auto* q = json_textfeld(*f, "question"); q && !core::utf8::ist_leer(*q)) frage = *q;
            // The match above proves that this is an object, which value() requires; a missing key
            // gives null and therefore no buttons.
            vorschlaege = f->value("suggestions", json());
        } else if (!ersatz) {
            continue;
        }
        if (core::utf8::zeichen_zahl(zusammenfassung) > kLaengsteZusammenfassung ||
            core::utf8::zeichen_zahl(frage) > kLaengsteFrage)
            continue;
        auto vorhanden = mailthema_stand(db.verbindung, konto, kennung);
        if (!vorhanden) return std::unexpected(vorhanden.error());
        // A closed topic ends here, before the callback could be asked for its conversation.
        if (*vorhanden && (*vorhanden)->second) continue;
        auto mail = mailbezug_aufloesen(**leser, quelle);
        if (!mail) continue;
        if (mail_ist_ignoriert(*regeln, *mail)) continue;

        std::int64_t gespraech = 0;
        // With a callback its answer is used even if an open topic was found; without one, only a
        // mail that has an open topic goes on.
        if (thema_anlegen) {
            auto thema = thema_anlegen(
                db, **leser,
                json{{"source", {{"account", konto}, {"messageId", kennung}}},
                     {"summary", zusammenfassung},
                     {"initialRequest", true}},
                jetzt);
            if (!thema) return std::unexpected(thema.error());
            const auto* id = json_feld(*thema, "conversationId");
            // The type is tested before get(), so an id given as text, such as "12", ends in this
            // error and not in an exception.
            if (!id || !id->is_number_integer()) return std::unexpected(std::string(kThemengespraechFehlt));
            gespraech = id->get<std::int64_t>();
        } else if (*vorhanden) {
            gespraech = (*vorhanden)->first;
        } else {
            continue;
        }
        // Has to follow the choice of conversation, because waiting approvals are looked up per
        // conversation.
        auto wartet = wartet_in(db, gespraech);
        if (!wartet) return std::unexpected(wartet.error());
        // The event's mail may have dictated the buttons: none may answer an approval.
        const std::string text = freigabevorschlaege_entfernen(
            thema_fragetext_bauen(zusammenfassung, frage, vorschlaege), *wartet);
        if (auto r = themenfrage_einfuegen(db, gespraech, arbeit, text, jetzt); !r)
            return std::unexpected(r.error());
        // Reached only after the question is stored; a source without a title is listed with null.
        themen.push_back(json{{"conversationId", gespraech},
                              {"title", quelle.value("titel", json())},
                              {"account", konto},
                              {"question", frage}});
    }
    // Overwrites the list of a former run, then the whole content is stored with the job.
    inhalt["followUpTopics"] = std::move(themen);
    return arbeitsinhalt_schreiben(db, arbeit, json_text(inhalt));
}

}  // namespace kelvo::mitarbeiter
