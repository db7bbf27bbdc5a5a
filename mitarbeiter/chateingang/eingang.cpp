/*
 * Takes a user's message into the selected conversation and decides whether it answers something
 * pending or becomes a new chat job. The handlers are asked in a fixed order: paused stage,
 * internet question, approval, settings question. The first one that returns true ends the
 * processing, and a text none of them takes is queued as a job. The order also governs storage,
 * since the stage handler stores the user's message itself while the later ones rely on the caller
 * for that. Both entry points that store or queue open an immediate transaction and commit only
 * after every step has succeeded.
 */
#include "mitarbeiter/chateingang/eingang.hpp"

#include <array>
#include <string>
#include <vector>

#include "mitarbeiter/entscheidung/antwortworte.hpp"
#include "mitarbeiter/freigabe/aktionsjournal.hpp"
#include "mitarbeiter/freigabe/freigaben.hpp"
#include "mitarbeiter/internet/internet.hpp"
#include "mitarbeiter/rueckfragen/rueckfragen.hpp"
#include "mitarbeiter/speicher/auftraege/arbeitsstand.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"

namespace kelvo::mitarbeiter {

namespace {

// Brings a text into the form in which the stage answers below are written, so that spelling
// variants can be compared by plain equality.
std::string normalisiert(std::string_view text) { return antwort_normalisieren(text, ",.!?"); }

// `weiter` tells going on from staying paused. `ausdruecklich` marks phrases that name the stage
// and therefore count even when the question is no longer the newest message.
struct Etappenantwort {
    std::string_view text;
    bool weiter;
    bool ausdruecklich;
};

// The texts must stand here in normalised form, without the punctuation that is stripped from the
// input, or they would never match. A refusal is never marked as explicit.
constexpr std::array<Etappenantwort, 18> kEtappenantworten{{
    {"ja", true, false},
    {"weiter", true, false},
    {"ja bitte", true, false},
    {"mach weiter", true, false},
    {"bitte weiter", true, false},
    {"weitermachen", true, false},
    {"ja mach weiter", true, false},
    {"nein", false, false},
    {"später", false, false},
    {"spaeter", false, false},
    {"nein danke", false, false},
    {"jetzt nicht", false, false},
    {"bitte pausieren", false, false},
    {"später bitte pausieren", false, false},
    {"weiter mit der nächsten etappe", true, true},
    {"mach mit der nächsten etappe weiter", true, true},
    {"ja mach mit der nächsten etappe weiter", true, true},
    {"bitte mit der nächsten etappe weitermachen", true, true},
}};

// A waiting job with its content already parsed.
struct Wartend {
    std::int64_t id;
    nlohmann::json inhalt;
};

// Answers a paused stage; true when the text was taken as that answer.
Ergebnis<bool> etappe_beantworten(MitarbeiterDb& db, std::string_view text,
                                  const Etappenantwort& antwort, std::int64_t jetzt) {
    // Read before the user's text is stored, because afterwards the newest message would be that
    // text and no longer the question.
    auto neueste = hoechste_nachricht_id(db);
    if (!neueste) return std::unexpected(neueste.error());
    const std::int64_t frage_id = *neueste;
    auto roh = etappenwartende_arbeiten(db);
    if (!roh) return std::unexpected(roh.error());
    std::vector<Wartend> jobs;
    for (auto& [id, inhalt] : *roh) {
        auto wert = json_lesen(inhalt);
        // Content that cannot be parsed fails the whole call instead of leaving the job out.
        if (!wert) return std::unexpected(wert.error());
        jobs.push_back({id, std::move(*wert)});
    }
    // Points into `jobs`, which must not grow or be reordered from here on.
    std::vector<const Wartend*> kandidaten;
    for (const auto& j : jobs) {
        if (!j.inhalt.is_object() || !j.inhalt.contains("stageQuestion")) continue;
        const auto& frage = j.inhalt["stageQuestion"];
        if (!frage.is_object()) continue;
        auto m = frage.find("messageId");
        // A short "ja" counts only directly after the question: if the question is message 12 and
        // the newest one is 14, this job is no candidate.
        if (m == frage.end() || !m->is_number_integer() || m->get<std::int64_t>() != frage_id)
            continue;
        auto b = frage.find("answered");
        // A question already answered with no is not answered a second time by a short word.
        if (b != frage.end() && *b == true) continue;
        kandidaten.push_back(&j);
    }
    // An explicit phrase resumes a job whose question has scrolled up or was declined earlier, but
    // only if exactly one job waits, so that there is no doubt which one is meant.
    if (kandidaten.empty() && antwort.ausdruecklich && jobs.size() == 1)
        kandidaten.push_back(&jobs.front());
    // None or several candidates leave the text to the other handlers. Nothing has been written up
    // to here, so the caller can still store the message itself.
    if (kandidaten.size() != 1) return false;

    const Wartend& job = *kandidaten.front();
    // The caller returns at once when this function reports true, so the user's message has to be
    // stored here, ahead of the status reply.
    if (auto n = nachricht_einfuegen(db, "nutzer", text, jetzt); !n)
        return std::unexpected(n.error());
    nlohmann::json inhalt = job.inhalt;
    if (antwort.weiter) {
        // Records how many tool calls the job has made so far, as the starting point of the new
        // stage.
        inhalt["stageStart"] = werkzeugaufrufe_zaehlen(inhalt);
        const auto alt = inhalt.value("stageNumber", nlohmann::json());
        // A stored 3 becomes 4. A missing, negative or non-integer number gives 2, as the stage
        // just finished then counts as the first.
        inhalt["stageNumber"] = alt.is_number_integer() && alt.get<std::int64_t>() >= 0
                                    ? alt.get<std::int64_t>() + 1
                                    : 2;
        inhalt["bereitMs"] = 0;
        // The question is settled; without this a later "ja" could be matched against it again.
        inhalt.erase("stageQuestion");
        if (auto r = arbeit_erneut_einreihen(db, job.id, inhalt); !r)
            return std::unexpected(r.error());
        if (auto r = nachricht_zur_arbeit_einfuegen(
                db, job.id, "stage_status",
                "Ich mache mit der nächsten Etappe weiter und nutze die bisherigen Ergebnisse.",
                jetzt);
            !r)
            return std::unexpected(r.error());
        if (auto r = meta_schreiben(db, "status", "Nächste Etappe eingereiht"); !r)
            return std::unexpected(r.error());
    } else {
        // Only non-explicit answers come here, so the job was found through its question and
        // `stageQuestion` is an object. Marking it keeps the job paused, yet open to an explicit
        // phrase later.
        inhalt["stageQuestion"]["answered"] = true;
        if (auto r = etappenantwort_vermerken(db, job.id, json_kompakt(inhalt)); !r)
            return std::unexpected(r.error());
        if (auto r = nachricht_zur_arbeit_einfuegen(
                db, job.id, "stage_status",
                "Der Auftrag bleibt pausiert. Ergebnisse und offene Schritte bleiben erhalten. Sag "
                "später einfach: „Mach mit der nächsten Etappe weiter.“",
                jetzt);
            !r)
            return std::unexpected(r.error());
    }
    return true;
}

// Writes a reply as the assistant into the selected conversation and passes on only success or the
// error.
Ergebnis<void> antworten(MitarbeiterDb& db, std::string_view text, std::int64_t jetzt) {
    if (auto r = nachricht_einfuegen(db, "assistent", text, jetzt); !r)
        return std::unexpected(r.error());
    return {};
}

// Decides an approval answer; true when the text was taken (a decision or a
// reply), false when it goes on as an ordinary message.
Ergebnis<bool> freigabe_beantworten(MitarbeiterDb& db, const FreigabeAntwort& antwort,
                                    std::optional<std::int64_t> vorschau,
                                    const std::optional<std::string>& fingerabdruck,
                                    std::int64_t jetzt) {
    // Holds the ids of the actions that wait for approval; the cases below use its size and its
    // first entry.
    auto wartend = freigabewartende_aktionen(db);
    if (!wartend) return std::unexpected(wartend.error());

    std::int64_t gemeint = 0;
    if (antwort.nummer) {
        // A number in the answer decides on its own, whether or not a preview is the newest entry.
        gemeint = *antwort.nummer;
    } else if (antwort.erlauben) {
        // A bare yes may come from an answer button the model wrote: it never
        // approves. Only a text naming the action does.
        if (wartend->empty() || !vorschau) return false;
        // A preview was the newest entry, so the yes was probably meant for it; the user is asked
        // which approval is meant instead of the text becoming a job.
        if (auto r = antworten(db, kWelcheFreigabe, jetzt); !r) return std::unexpected(r.error());
        return true;
    } else if (wartend->size() == 1 && vorschau == wartend->front()) {
        // A bare no is enough if exactly one action waits and its preview is the newest entry.
        // With action 7 waiting and preview 7 on top, action 7 is refused.
        gemeint = wartend->front();
    } else if (wartend->empty() || !vorschau) {
        // Nothing is waiting or no preview came last, so the "nein" belongs to the ordinary talk.
        return false;
    } else {
        // Several actions wait, or the preview on top belongs to another one, so the no cannot be
        // assigned.
        if (auto r = antworten(db, kWelcheFreigabe, jetzt); !r) return std::unexpected(r.error());
        return true;
    }

    // Also guards the numbered answer: an action can be decided only after its preview has
    // appeared in the chat.
    auto da = freigabevorschau_gezeigt(db, gemeint);
    if (!da) return std::unexpected(std::move(da.error()));
    if (!*da) {
        if (auto r = antworten(db,
                               "Für diese Freigabe liegt keine Vorschau im Chat vor. Bitte neu "
                               "vorbereiten lassen.",
                               jetzt);
            !r)
            return std::unexpected(r.error());
        return true;
    }
    // Read before the decision, since both the failure text and the receipt below need the tool
    // and its arguments.
    auto aktion = aktion_werkzeug_und_argumente(db, gemeint);
    if (!aktion) return std::unexpected(aktion.error());
    if (aktion->empty()) return kontext::ohne_art(std::string("Query returned no rows"));
    auto argumente = json_lesen(aktion->front().second);
    if (!argumente) return std::unexpected(argumente.error());
    if (auto r = freigabe_entscheiden(db, gemeint, antwort.erlauben, fingerabdruck, jetzt); !r) {
        // Every other failure is told to the user as a reply. Returning true rather than the error
        // lets the caller commit, so the message and the reply stay in the chat.
        if (r.error().art != Fehlerart::freigabekarte) {
            if (auto p = antworten(db, r.error().text, jetzt); !p)
                return std::unexpected(p.error());
            return true;
        }
        // The chat says what the check found, then shows the card as it stands for a new yes.
        if (auto p = antworten(
                db, nicht_ausgefuehrt_satz(aktion->front().first, *argumente, r.error().text),
                jetzt);
            !p)
            return std::unexpected(p.error());
        if (auto k = freigabekarte_erneut_zeigen(db, gemeint, jetzt); !k)
            return std::unexpected(k.error());
        return true;
    }
    // The thank-you for a yes follows the run that queued the change; a no is answered now.
    if (antwort.erlauben) return true;
    if (auto r =
            antworten(db, freigabe_quittung_text(aktion->front().first, *argumente, false), jetzt);
        !r)
        return std::unexpected(r.error());
    return true;
}

// Turns an archived conversation into an error that tells the user to reopen it; both ways of
// queuing a chat job go through this check.
Ergebnis<void> archiviert_ablehnen(MitarbeiterDb& db) {
    auto archiviert = gespraech_archiviert(db.verbindung, db.gespraech);
    if (!archiviert) return std::unexpected(archiviert.error());
    if (*archiviert)
        return kontext::ohne_art(
            std::string("Bitte das Gespräch vor dem Fortsetzen wieder öffnen."));
    return {};
}

// The chat job of the stored message `nachricht`, and the message marked as its.
Ergebnis<void> chatauftrag_einreihen(MitarbeiterDb& db, std::int64_t nachricht,
                                     std::string_view text,
                                     const std::optional<nlohmann::json>& kontext,
                                     std::int64_t jetzt) {
    // The job carries the text, the id of its message and the context, which is stored as an
    // explicit null when there is none.
    auto job =
        arbeit_einreihen(db, "chat",
                         nlohmann::json{{"text", text},
                                        {"kontext", kontext ? *kontext : nlohmann::json(nullptr)},
                                        {"nachricht", nachricht}},
                         jetzt);
    if (!job) return std::unexpected(job.error());
    // Comes last because the id of the job exists only after queuing.
    return nachricht_der_arbeit_zuordnen(db, nachricht, *job);
}

// Runs inside the caller's transaction and does not commit itself. An error from any step is
// handed up, and the caller then skips the commit.
Ergebnis<void> verarbeiten(MitarbeiterDb& db, std::string_view text,
                           const std::optional<nlohmann::json>& kontext, std::int64_t jetzt,
                           const std::optional<std::string>& fingerabdruck) {
    // Comes first, so that an archived conversation refuses the text before anything is written.
    if (auto r = archiviert_ablehnen(db); !r) return r;
    const auto freigabe = freigabe_antwort_erkennen(text);

    // The preview id of the conversation's newest entry, before the user's.
    std::optional<std::int64_t> vorschau;
    {
        // Has to happen before the user's text is stored, which would otherwise be the newest
        // entry itself. An entry that cannot be parsed or has no integer id counts as no preview.
        auto neueste = neueste_nachrichten_laden(db);
        if (!neueste) return std::unexpected(neueste.error());
        if (!neueste->empty() && neueste->front().first == "freigabe") {
            auto wert = json_lesen(neueste->front().second);
            if (wert && wert->is_object() && wert->contains("id") &&
                (*wert)["id"].is_number_integer())
                vorschau = (*wert)["id"].get<std::int64_t>();
        }
    }

    const auto norm = normalisiert(text);
    for (const auto& e : kEtappenantworten) {
        if (e.text != norm) continue;
        // When this returns true, the user's message is already stored; storing it again below
        // would double it.
        auto r = etappe_beantworten(db, text, e, jetzt);
        if (!r) return std::unexpected(r.error());
        if (*r) return {};
        // Each text stands in the table once, so after a match that was not taken no other entry
        // can fit.
        break;
    }

    // Asked before the message is stored, but its result is used only afterwards, so that the
    // user's text is in the chat in either case.
    auto internet = internet_rueckfrage_beantworten(db, text, jetzt);
    if (!internet) return std::unexpected(internet.error());
    auto eigene = nachricht_einfuegen(db, "nutzer", text, jetzt);
    if (!eigene) return std::unexpected(eigene.error());
    if (*internet) return {};

    // An answer not taken here, such as a bare yes with nothing waiting, goes on to the settings
    // question and may still become a job.
    if (freigabe) {
        auto r = freigabe_beantworten(db, *freigabe, vorschau, fingerabdruck, jetzt);
        if (!r) return std::unexpected(r.error());
        if (*r) return {};
    }

    // Looks up the message before the user's own one, the place where a settings question would
    // stand. In an empty conversation there is none and nullopt is passed on.
    auto davor = nachricht_davor(db, *eigene);
    if (!davor) return std::unexpected(davor.error());
    auto frage = einstellungsfrage_beantworten(
        db, text, davor->empty() ? std::nullopt : std::optional(davor->front()), jetzt);
    if (!frage) return std::unexpected(frage.error());
    if (*frage) return {};

    return chatauftrag_einreihen(db, *eigene, text, kontext, jetzt);
}

}  // namespace

// For a message that is already stored: it queues the job and links it without asking the answer
// handlers, so even a "ja" becomes an ordinary job.
Ergebnis<void> gespeicherte_nachricht_beauftragen(MitarbeiterDb& db, std::int64_t nachricht,
                                                  std::string_view text,
                                                  const std::optional<nlohmann::json>& kontext,
                                                  std::int64_t jetzt) {
    // The archive check and the queuing share one write transaction, so the conversation cannot be
    // archived by another connection in between.
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
    if (!t) return kontext::aus_speicher(t.error());
    if (auto r = archiviert_ablehnen(db); !r) return r;
    if (auto r = chatauftrag_einreihen(db, nachricht, text, kontext, jetzt); !r) return r;
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    return {};
}

// Opens no transaction of its own; the caller has to provide one if the answer and other writes
// belong together.
Ergebnis<bool> internet_rueckfrage_beantworten(MitarbeiterDb& db, std::string_view text,
                                               std::int64_t jetzt) {
    return internet_antwort_verarbeiten(db, text, jetzt);
}

// `davor` is the id of the message before the answer, or nullopt if there is none. Like the
// function above, it leaves the transaction to the caller.
Ergebnis<bool> einstellungsfrage_beantworten(MitarbeiterDb& db, std::string_view text,
                                             std::optional<std::int64_t> davor,
                                             std::int64_t jetzt) {
    return rueckfrage_antwort_erkennen(db, text, davor, jetzt);
}

Ergebnis<void> nutzernachricht_verarbeiten(MitarbeiterDb& db, std::string_view text,
                                           const std::optional<nlohmann::json>& kontext,
                                           std::int64_t jetzt,
                                           const std::optional<std::string>& fingerabdruck) {
    // Every read that decides a write happens under the write lock: a
    // deferred transaction would fail at its first write whenever another
    // connection committed after its first read.
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
    if (!t) return kontext::aus_speicher(t.error());
    // Returns before the commit on an error, so a message is not kept without the outcome that
    // belongs to it.
    if (auto r = verarbeiten(db, text, kontext, jetzt, fingerabdruck); !r) return r;
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    return {};
}

}  // namespace kelvo::mitarbeiter
