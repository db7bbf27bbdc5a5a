/*
 * Turns the follow-ups a model wrote for an event job into questions in the topic conversations of
 * the source mails. The loop walks the sources stored with the job, not the model's list, so a
 * follow-up naming some other mail has no effect. Each source passes its filters before a
 * conversation is opened or reused; then the text is built, stripped of approval answers and
 * inserted. The topics are collected on the way and written into the job's content once, after the
 * loop.
 */
#include "mitarbeiter/folgefragen/folgefragen.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/utf8.hpp"
#include "mitarbeiter/anfrage/modellanfrage.hpp"
#include "mitarbeiter/aufbau/kel_einstellungen.hpp"
#include "mitarbeiter/chateingang/ignoriert.hpp"
#include "mitarbeiter/mail/mailbezug.hpp"
#include "mitarbeiter/speicher/auftraege/arbeitsstand.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gespraeche/themenkarten.hpp"
#include "mitarbeiter/speicher/leser.hpp"
#include "mitarbeiter/speicher/vollzugriff.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

// Both limits count characters, not bytes. A text over the limit is not cut: its mail gets no
// question at all, so 3,000 characters pass and 3,001 skip the mail.
constexpr std::size_t kLaengsteZusammenfassung = 3'000;
constexpr std::size_t kLaengsteFrage = 1'000;

namespace j = core::json;

// The job's notification sources as stored with it.
struct Meldungsquellen {
    // Kept as raw JSON because mailbezug_aufloesen needs the whole source, not just the fields
    // read below.
    std::vector<json> notificationSources;
    static constexpr auto json_fields() {
        return j::record("Meldungsquellen",
                         j::field("notificationSources", &Meldungsquellen::notificationSources))
            .lenient();
    }
};
struct Meldungsquelle {
    std::string konto;
    std::string kennung;
    // Raw JSON, so a source without a title carries null into the topic list.
    json titel;
    static constexpr auto json_fields() {
        return j::record("Meldungsquelle", j::field("konto", &Meldungsquelle::konto),
                         j::field("kennung", &Meldungsquelle::kennung),
                         j::field("titel", &Meldungsquelle::titel))
            .lenient();
    }
};
// A follow-up the model wrote for one source mail; what is no text reads as missing.
struct Nachfrage {
    // Optional, so a follow-up that lacks the account or the mail matches no source: an empty
    // optional is unequal to every string, the empty one included.
    std::optional<std::string> account;
    std::optional<std::string> messageId;
    std::string summary;
    // Missing and blank are treated alike: kStandardfrage takes its place.
    std::optional<std::string> question;
    // Not checked here; thema_fragetext_bauen sorts out whatever is no array or no text.
    json suggestions;
    static constexpr auto json_fields() {
        return j::record("Nachfrage", j::field("account", &Nachfrage::account),
                         j::field("messageId", &Nachfrage::messageId),
                         j::field("summary", &Nachfrage::summary),
                         j::field("question", &Nachfrage::question),
                         j::field("suggestions", &Nachfrage::suggestions))
            .lenient();
    }
};
// The part of the thema_anlegen reply that is needed. Without an id the whole run ends with
// kThemengespraechFehlt.
struct AngelegtesThema {
    std::optional<std::int64_t> conversationId;
    static constexpr auto json_fields() {
        return j::record("AngelegtesThema",
                         j::field("conversationId", &AngelegtesThema::conversationId))
            .lenient();
    }
};

// Whether an action of that conversation waits for approval; the handle's conversation stays.
Ergebnis<bool> wartet_in(MitarbeiterDb& db, std::int64_t gespraech) {
    // The approval check takes its conversation from the handle, so the field is swapped for the
    // call. It is put back before the result is looked at, so a failed check does not leave the
    // handle on the topic.
    const std::int64_t vorher = db.gespraech;
    db.gespraech = gespraech;
    auto w = aktion_wartet_auf_freigabe(db);
    db.gespraech = vorher;
    return w;
}

}  // namespace

// Blank parts are left out together with their separator: an empty summary and "Frage" give just
// "Frage", and two blank parts give an empty text. Suggestions that are no array, null included,
// give no block.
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
            // Counts the accepted entries, not the ones looked at, so unusable ones do not use up
            // the four places.
            if (genommen.size() == 4) break;
            if (!v.is_string()) continue;
            const auto t = core::utf8::trimmen(v.get_ref<const std::string&>());
            // Checked after trimming, so "Ja" and " Ja " count as the same suggestion. Without
            // backticks no suggestion can contain the marks that fence the block.
            if (t.empty() || core::utf8::zeichen_zahl(t) > 120 ||
                t.find_first_of("\n\r`") != std::string_view::npos ||
                std::ranges::find(genommen, t) != genommen.end())
                continue;
            genommen.emplace_back(t);
        }
    if (genommen.empty()) return text;
    // Written on one line. The replace handler swaps invalid UTF-8 for a substitute character,
    // where the default handler would throw.
    text += "\n\n```vorschlaege\n" +
            json(genommen).dump(-1, ' ', false, json::error_handler_t::replace) + "\n```";
    return text;
}

// Any error inside the loop returns before `inhalt` is changed, but the questions of earlier
// sources have been inserted by then.
Ergebnis<void> folgefragen_anwenden(MitarbeiterDb& db, app::Betrieb& b, std::int64_t arbeit,
                                    json& inhalt, std::string_view antwort,
                                    const std::vector<json>& followups, std::int64_t jetzt,
                                    const Themenanlage& thema_anlegen) {
    auto e = mitarbeiter_einstellungen_laden(db);
    if (!e) return std::unexpected(e.error());
    // Returns before `followUpTopics` is set, so the key stays absent. An empty list means instead
    // that the sources were examined and none got a question.
    if (!e->proaktiv || (core::utf8::ist_leer(antwort) && followups.empty())) return {};
    auto freigegeben = ki_zugriff_laden(b);
    if (!freigegeben) return std::unexpected(freigegeben.error());
    auto leser = leser_sperren(b);
    if (!leser) return std::unexpected(leser.error());
    const auto quellen = angaben_lesen<Meldungsquellen>(inhalt).notificationSources;
    std::vector<Nachfrage> nachfragen;
    nachfragen.reserve(followups.size());
    for (const auto& x : followups) nachfragen.push_back(angaben_lesen<Nachfrage>(x));
    auto regeln = mail_ausschlussregeln_laden(db);
    if (!regeln) return std::unexpected(regeln.error());
    // The fallback: without a single follow-up, a question mark in the reply gives every eligible
    // mail the standard question. "Was tun?" triggers it, "Erledigt." does not, and one follow-up
    // for any mail turns it off for all.
    const bool ersatz = followups.empty() && antwort.find('?') != std::string_view::npos;

    json themen = json::array();
    for (const auto& quelle : quellen) {
        const auto q = angaben_lesen<Meldungsquelle>(quelle);
        const std::string& konto = q.konto;
        const std::string& kennung = q.kennung;
        // Comes first, so a mail in a mailbox that is not released is never resolved.
        if (!freigegeben->contains(konto)) continue;
        // The first match wins; a second follow-up for the same mail is ignored.
        const auto f = std::ranges::find_if(nachfragen, [&](const Nachfrage& x) {
            return x.account == konto && x.messageId == kennung;
        });
        // These defaults are what the fallback uses: with no summary and no suggestions the text
        // is exactly kStandardfrage.
        std::string zusammenfassung, frage(kStandardfrage);
        json vorschlaege;
        if (f != nachfragen.end()) {
            zusammenfassung = f->summary;
            if (f->question && !core::utf8::ist_leer(*f->question)) frage = *f->question;
            vorschlaege = f->suggestions;
        } else if (!ersatz) {
            continue;
        }
        if (core::utf8::zeichen_zahl(zusammenfassung) > kLaengsteZusammenfassung ||
            core::utf8::zeichen_zahl(frage) > kLaengsteFrage)
            continue;
        auto vorhanden = mailthema_stand(db.verbindung, konto, kennung);
        if (!vorhanden) return std::unexpected(vorhanden.error());
        // The second value marks a closed topic. The check has to precede thema_anlegen, which
        // would otherwise be asked for a conversation on it.
        if (*vorhanden && (*vorhanden)->second) continue;
        // A mail that cannot be resolved is passed over without an error, so the remaining sources
        // still get their turn.
        auto mail = mailbezug_aufloesen(**leser, quelle);
        if (!mail) continue;
        if (mail_ist_ignoriert(*regeln, *mail)) continue;

        std::int64_t gespraech = 0;
        // The callback is asked even when an open topic exists, and its answer decides the
        // conversation. The topic found above counts only when there is no callback.
        if (thema_anlegen) {
            auto thema =
                thema_anlegen(db, **leser,
                              json{{"source", {{"account", konto}, {"messageId", kennung}}},
                                   {"summary", zusammenfassung},
                                   {"initialRequest", true}},
                              jetzt);
            if (!thema) return std::unexpected(thema.error());
            const auto id = angaben_lesen<AngelegtesThema>(*thema).conversationId;
            if (!id) return kontext::ohne_art(std::string(kThemengespraechFehlt));
            gespraech = *id;
        } else if (*vorhanden) {
            gespraech = (*vorhanden)->first;
        } else {
            continue;
        }
        // Asked for the topic's own conversation, since that is where the buttons will appear.
        auto wartet = wartet_in(db, gespraech);
        if (!wartet) return std::unexpected(wartet.error());
        // The event's mail may have dictated the buttons: none may answer an approval.
        const std::string text = freigabevorschlaege_entfernen(
            thema_fragetext_bauen(zusammenfassung, frage, vorschlaege), *wartet);
        if (auto r = themenfrage_einfuegen(db, gespraech, arbeit, text, jetzt); !r)
            return std::unexpected(r.error());
        // Added only after the insert succeeded. `question` is the bare question, without summary
        // or buttons.
        themen.push_back(json{{"conversationId", gespraech},
                              {"title", q.titel},
                              {"account", konto},
                              {"question", frage}});
    }
    // Replaces the list of an earlier run instead of adding to it.
    inhalt["followUpTopics"] = std::move(themen);
    return arbeitsinhalt_schreiben(db, arbeit, json_kompakt(inhalt));
}

}  // namespace kelvo::mitarbeiter
