/*
 * Turns one assist task into a single model request and the model's reply into a typed, checked
 * answer. The run puts instruction, context text, answer schema and budget into one Anfrage, asks
 * the connection once, then parses the returned text and checks it for missing parts and for rules
 * special to options and contacts. The task's position in the AssistTask variant ties the steps
 * together: tag, usage label, schema and answer type are picked by that index, so AssistTask and
 * AssistAnswer must list their alternatives in the same order. No state is kept between calls.
 */
#include "agent/tasks.hpp"

#include "core/docs.hpp"
#include "core/utf8.hpp"

namespace kelvo::agent {

namespace {

namespace utf8 = core::utf8;
using nlohmann::json;

// Goes in front of the task text of every kind, so a change here reaches all eight instructions.
// The reply rules refer back to it as the Grundregeln when the address form is not stated; the
// last rule then settles on Sie.
constexpr std::string_view kSystemregeln =
    "Du bist der Assistent eines deutschsprachigen Geschäftspostfachs.\n"
    "\n"
    "Regeln:\n"
    "- Antworte auf Deutsch, sofern nicht ausdrücklich anders verlangt.\n"
    "- Erfinde nichts. Was nicht in der Nachricht steht, kommt nicht in die Antwort.\n"
    "- Keine Einleitung, keine Höflichkeitsfloskeln um die Antwort herum.\n"
    "- Zur Anrede: Steht im Vorgang, ob geduzt oder gesiezt wird, richte dich danach — auch "
    "dann, wenn die Nachricht selbst es anders hält. Steht dort nichts, sieze; ein unerbetenes "
    "Du nimmt in einer Geschäftsmail niemand als Kleinigkeit hin, ein Sie unter Vertrauten "
    "dagegen schon.";

// The backticked names in this and the following texts are keys of the schemas in
// assist_antwortschema, and the counts mirror its limits: at most four tasks here, maxItems 4
// there. Both sides have to change together.
constexpr std::string_view kTasks =
    "Nenne die Aufgaben, die für den Empfänger aus dieser Nachricht folgen. Höchstens vier. "
    "`due` ist Freitext aus der Nachricht wie „bis Freitag“ — erfinde kein Datum. Steht keine "
    "Frist darin, schreibe „ohne Frist“.";

constexpr std::string_view kMeeting =
    "Schlage einen Termin vor, der zu dieser Nachricht passt. `title` ist der Terminname, "
    "`note` nennt Dauer und Teilnehmer in einem Satz. `slots` sind zwei bis vier Vorschläge in "
    "der Form „Di 14:00–15:00“ — nimm sie aus der Nachricht, wenn dort welche stehen, sonst "
    "plausible Zeiten in Geschäftszeiten.";

constexpr std::string_view kContext =
    "Ordne die Nachricht ein: Worum geht es im Kern, worauf bezieht sie sich, was ist offen? "
    "`points` sind zwei bis vier Stichpunkte, `note` ein zusammenfassender Satz.";

// kReplyRegeln quotes the same five titles when it tells the model how to act on the chosen
// stance, so a title reworded here has to be reworded there too.
constexpr std::string_view kOptions =
    "Sage in `request` mit einem Satz, worum die Nachricht den Empfänger bittet. Liefere in "
    "`options` genau diese fünf Haltungen in dieser Reihenfolge: erledigt: Bereits erledigt; "
    "zusage: Werde ich umsetzen; weiterleiten: Werde ich weiter geben; rueckfrage: Ich brauche "
    "mehr Informationen; absage: Kann ich leider nicht machen. Übernimm diese Titel wortgetreu. "
    "`effect` erklärt die jeweilige Haltung in einem Satz, `needs` bleibt leer. Die Auswahl ist "
    "eine Entscheidung des Nutzers, keine bereits bekannte Tatsache.";

// The ban on quoted text is backed by code: assist_aufgabe_ausfuehren passes the mail through
// mailtext_ohne_zitat before a contact request. An answer without a single field is accepted, as
// fehlender_teil has no branch for contacts.
constexpr std::string_view kContact =
    "Zieh die Angaben aus der Signatur dieser Nachricht: Name, Firma, Funktion, Rufnummern, "
    "Anschrift, Webseite.\n"
    "Es zählt **genau eine** Person, nämlich der Absender dieser Nachricht. Nicht der Vorredner, "
    "dessen Mail darunter zitiert ist; nicht ein Dritter, der im Text erwähnt wird; nicht der "
    "Betreiber eines Verteilers. Was unter „Am … schrieb …:“, unter „Von:“ oder hinter „>“ "
    "steht, sind die Worte eines anderen — von dort kommt nichts.\n"
    "Der Fussteil eines Verteilers („Sie erhalten diese Nachricht, weil …“, „Abmelden“), ein "
    "Haftungsausschluss und die Pflichtangaben einer Firma (Handelsregister, Geschäftsführer, "
    "Steuernummer, Bankverbindung) sind keine Signatur und gehören nicht in den Kontakt.\n"
    "**Jedes Feld darf fehlen, und fehlen ist besser als raten.** Steht keine Telefonnummer da, "
    "gib keine. Erschliesse keine Vorwahl aus dem Ort, keine Postleitzahl aus dem Ortsnamen, kein "
    "Land aus der Sprache und keine Webseite aus dem Firmennamen. Ein Feld, das du nicht belegen "
    "kannst, bleibt leer.\n"
    "Übernimm die Angaben so, wie sie dastehen — Rufnummern mit ihren Vorwahlen und "
    "Leerzeichen, den Firmennamen mit seiner Rechtsform. `telefon` ist die Festnetznummer, "
    "`mobil` die Mobilnummer, `fax` das Faxgerät; steht nur „Tel.“ da, gehört die Nummer in "
    "`telefon`.\n"
    "Steht überhaupt keine Signatur da, lass alle Felder leer. Das ist eine gültige Antwort und "
    "kein Fehler.";

// Begins with a line break because reply_text appends it straight after the recipient's details,
// and ends without one so that the tone sentence can continue on the same line.
constexpr std::string_view kReplyRegeln =
    "\nBeachte die gewählte Haltung genau: Bei „Bereits erledigt“ bestätigst du die "
    "abgeschlossene Erledigung, statt sie erst anzukündigen. Bei „Werde ich umsetzen“ und "
    "„Werde ich weiter geben“ bleibt die Handlung zukünftig; behaupte nicht, sie sei schon "
    "erfolgt. „Ich brauche mehr Informationen“ verlangt konkrete Rückfragen zu fehlenden "
    "Angaben. „Kann ich leider nicht machen“ ist eine höfliche Absage ohne erfundene Gründe. "
    "Erfinde keine Frist, zuständige Person oder bereits ausgeführten Einzelschritte."
    "\nSchreibe die Antwortmail. `subject` ist die Betreffzeile, üblicherweise „AW: “ und der "
    "ursprüngliche Betreff. `text` ist die vollständige Nachricht mit Anrede, aber **ohne "
    "Grussformel und ohne Signatur** — beides setzt das Programm darunter. Schreibe also kein "
    "„Mit freundlichen Grüssen“, kein „Viele Grüsse“ und keinen Namen ans Ende; hör nach dem "
    "letzten inhaltlichen Satz auf. Halte dich an die Angaben des Empfängers; was er nicht "
    "gesagt hat, erfindest du nicht. Wo eine Angabe fehlt, die es bräuchte, frage danach, statt "
    "eine zu erfinden."
    "\nSteht im Vorgang, ob geduzt oder gesiezt wird, halte dich daran. Steht es nicht da, siehe "
    "die Grundregeln — geraten wird nicht.";

// Indexed by the numeric value of Laenge, so the order has to stay kurz, mittel, lang.
constexpr std::array<std::string_view, 3> kLaengensatz = {
    "Halte dich knapp: höchstens drei Sätze, alles in einem Absatz.",
    "Schreibe zwei Absätze mit zusammen vier bis sieben Sätzen.",
    "Schreibe drei bis vier Absätze mit zusammen acht bis vierzehn Sätzen. Die Länge kommt aus "
    "dem, was schon dasteht — greife die Angaben des Empfängers einzeln auf, sage, was die "
    "Entscheidung für den Absender bedeutet, und benenne den nächsten Schritt. Erfundene "
    "Nebensätze machen eine Antwort nicht länger, sondern falsch.",
};

// The accepted values of an option's kind. The options schema spells out the same six in its enum:
// a kind added only there would be refused by the check, one added only here would not be open to
// the model.
constexpr std::array<std::string_view, 6> kEntscheidungsarten = {
    "zusage", "absage", "erledigt", "vertagen", "rueckfrage", "weiterleiten"};

// Joins decision, details, rules, tone sentence and length in this order. The address form has an
// effect in two places, through ton_satz and through laenge_nach_anrede. The choice is quoted as
// it came, outer blanks included, while the details are trimmed.
std::string reply_text(const assist_task::Reply& r, std::optional<Anredeform> anrede) {
    std::string t = "Der Empfänger hat sich entschieden: „" + r.choice + "“. ";
    const auto details = utf8::trimmen(r.details);
    // Details made of blanks only count as none: " \t\n " trims to nothing, and the model is told
    // to get by with the mail instead of being shown an empty quotation.
    if (details.empty())
        t += "Er hat nichts ergänzt — komme also mit dem aus, was in der Nachricht steht.";
    else
        t += "Seine Angaben dazu: „" + std::string(details) + "“";
    t += kReplyRegeln;
    t += ton_satz(anrede);
    t += "\nLänge von `text`: ";
    // The requested length is shifted by the address form before the lookup: mittel (index 1)
    // becomes lang (2) for Sie and kurz (0) for du, and stays mittel when no form is known.
    t += kLaengensatz[static_cast<std::size_t>(laenge_nach_anrede(r.length, anrede))];
    t += " Die Anrede zählt dabei nicht mit.";
    return t;
}

json text_schema() { return {{"type", "string"}}; }

// An absent min leaves minItems out of the schema altogether, while a min of 0 is written as 0.
json liste(json items, std::optional<int> min, int max) {
    json s = {{"type", "array"}, {"items", std::move(items)}, {"maxItems", max}};
    if (min) s["minItems"] = *min;
    return s;
}

// Puts each key under both properties and required, so a value that may be missing has to say so
// in its own type, as the contact fields do with null. The required list keeps the argument's
// order, whereas properties comes out sorted by key, because nlohmann::json keeps objects in a
// sorted map by default.
json objekt(std::initializer_list<std::pair<const char*, json>> felder) {
    json properties = json::object();
    json required = json::array();
    for (const auto& [k, s] : felder) {
        // Elements of an initializer_list are const, so the nested schema is copied here and
        // cannot be moved.
        properties[k] = s;
        required.push_back(k);
    }
    return {{"type", "object"},
            {"properties", std::move(properties)},
            {"required", std::move(required)},
            {"additionalProperties", false}};
}

// Returns the subject of an error sentence that the caller completes with "fehlt in der Antwort",
// or nothing if the answer is usable. Counts asked for in the prompt are not enforced here, only
// emptiness.
std::optional<std::string> fehlender_teil(const AssistAnswer& a) {
    auto leer = [](const std::string& s) { return utf8::ist_leer(s); };
    if (const auto* d = std::get_if<DraftsAnswer>(&a)) {
        // One complete draft is enough, but a blank title or preview in any draft fails the whole
        // answer.
        bool gut = !d->drafts.empty();
        for (const auto& e : d->drafts) gut = gut && !leer(e.title) && !leer(e.preview);
        if (!gut) return "Ein Entwurf";
    } else if (const auto* t = std::get_if<TasksAnswer>(&a)) {
        // An empty task list is a valid result, since a mail may ask for nothing. A blank due
        // passes as well; only a blank title fails.
        for (const auto& e : t->tasks)
            if (leer(e.title)) return "Ein Aufgabentitel";
    } else if (const auto* m = std::get_if<MeetingAnswer>(&a)) {
        // The note may be blank and a single slot will do, yet one blank slot among good ones,
        // such as "Di" and " ", fails the answer.
        bool gut = !leer(m->title) && !m->slots.empty();
        for (const auto& s : m->slots) gut = gut && !leer(s);
        if (!gut) return "Terminname oder Zeitvorschlag";
    } else if (const auto* c = std::get_if<ContextAnswer>(&a)) {
        // Only the presence of points is checked, so a list holding one blank point passes.
        if (leer(c->note) || c->points.empty()) return "Die Einordnung";
    } else if (const auto* u = std::get_if<TranslationAnswer>(&a)) {
        if (leer(u->text)) return "Die Übersetzung";
    } else if (const auto* o = std::get_if<OptionsAnswer>(&a)) {
        if (leer(o->request) || o->options.empty()) return "Das Anliegen oder die Entscheidungen";
        // Covers all options before the caller looks at any kind. With an unknown kind in the
        // first option and a blank title in the second, it is the title that gets reported.
        for (const auto& e : o->options)
            if (leer(e.title) || leer(e.effect)) return "Titel oder Wirkung einer Entscheidung";
    } else if (const auto* r = std::get_if<ReplyAnswer>(&a)) {
        if (leer(r->subject) || leer(r->text)) return "Betreff oder Text der Antwort";
    }
    return std::nullopt;
}

// The record of the task's kind (`Alt` at the task's index), read and cleaned.
template <std::size_t I = 0>
std::expected<AssistAnswer, AssistFehler> lesen(std::size_t index, std::string_view antwort,
                                                Verbrauch v) {
    if constexpr (I < std::variant_size_v<AssistAnswer>) {
        if (index != I) return lesen<I + 1>(index, antwort, v);
        using A = std::variant_alternative_t<I, AssistAnswer>;
        if constexpr (std::is_same_v<A, ContactAnswer>) {
            // The model delivers the contact's fields at the top level, not under a `kontakt` key,
            // so the bare record is read first and wrapped afterwards.
            auto k = antwort_lesen<Signaturkontakt>(antwort);
            if (!k) return std::unexpected(antwort_lesefehler(antwort, v, k.error()));
            return AssistAnswer(ContactAnswer{std::move(*k)});
        } else {
            auto r = antwort_lesen<A>(antwort);
            if (!r) return std::unexpected(antwort_lesefehler(antwort, v, r.error()));
            return AssistAnswer(std::in_place_index<I>, std::move(*r));
        }
    } else {
        // Reached when the index matches no alternative, as with variant_npos of a valueless task.
        // This error does not carry the usage passed in.
        return std::unexpected(FormFehler{});
    }
}

}  // namespace

std::string_view assist_art(const AssistTask& task) {
    return core::json::Union<AssistTask>::tags[task.index()];
}

std::string_view assist_anlass(const AssistTask& task) {
    // Positional like the tags: Tasks at index 1 gives "aufgaben". operator[] does not check its
    // range, so a further alternative in AssistTask needs a further label here.
    constexpr std::array<std::string_view, 8> anlass = {"entwuerfe", "aufgaben",     "termin",
                                                        "kontext",   "uebersetzung", "optionen",
                                                        "antwort",   "kontakt"};
    return anlass[task.index()];
}

// The value is sent as max_tokens. For a reply it follows the length stored in the task, not the
// one shifted by the address form: kurz 6000, mittel 8000, lang 12000.
std::uint32_t assist_budget(const AssistTask& task) {
    if (std::holds_alternative<assist_task::Drafts>(task)) return 8000;
    if (std::holds_alternative<assist_task::Translation>(task)) return 16000;
    if (const auto* r = std::get_if<assist_task::Reply>(&task)) {
        constexpr std::array<std::uint32_t, 3> budget = {6000, 8000, 12000};
        return budget[static_cast<std::size_t>(r->length)];
    }
    return 6000;
}

std::string assist_anweisung(const AssistTask& task, std::optional<Anredeform> anrede) {
    std::string t(kSystemregeln);
    t += "\n\nAufgabe:\n";
    // Selects the text by type, not by index. The last else belongs to Contact, but it would also
    // take a newly added alternative without a compile error and give it the contact instruction.
    std::visit(
        [&](const auto& k) {
            using K = std::remove_cvref_t<decltype(k)>;
            if constexpr (std::is_same_v<K, assist_task::Drafts>) {
                // The tone is inserted as given; an empty one leaves „“ in the sentence.
                t += "Entwirf zwei bis drei Antwortmöglichkeiten im Ton „" + k.tone +
                     "“. Jede bekommt einen kurzen Titel, der ihre Haltung benennt, und einen "
                     "Vorschautext von ein bis zwei Sätzen. Die Entwürfe sollen sich inhaltlich "
                     "unterscheiden, nicht nur im Wortlaut.";
            } else if constexpr (std::is_same_v<K, assist_task::Tasks>) {
                t += kTasks;
            } else if constexpr (std::is_same_v<K, assist_task::Meeting>) {
                t += kMeeting;
            } else if constexpr (std::is_same_v<K, assist_task::Context>) {
                t += kContext;
            } else if constexpr (std::is_same_v<K, assist_task::Translation>) {
                t += "Übersetze den Nachrichtentext nach " + k.target +
                     ". Übersetze nur — kommentiere nicht, kürze nicht, lasse nichts weg. "
                     "Behalte Absätze bei.";
            } else if constexpr (std::is_same_v<K, assist_task::Options>) {
                t += kOptions;
            } else if constexpr (std::is_same_v<K, assist_task::Reply>) {
                t += reply_text(k, anrede);
            } else {
                t += kContact;
            }
        },
        task);
    return t;
}

// The case numbers are positions in AssistTask, with default standing for the contact at index 7.
// The keys have to match those the answer records read, because lesen parses the reply into them.
// Limits such as two to four slots only steer the model; the later check accepts a single slot.
json assist_antwortschema(const AssistTask& task) {
    switch (task.index()) {
        case 0:
            return objekt(
                {{"drafts",
                  liste(objekt({{"title", text_schema()}, {"preview", text_schema()}}), 1, 3)}});
        case 1:
            return objekt(
                {{"tasks",
                  liste(objekt({{"title", text_schema()}, {"due", text_schema()}}), 0, 4)}});
        case 2:
            return objekt({{"title", text_schema()},
                           {"note", text_schema()},
                           {"slots", liste(text_schema(), 2, 4)}});
        case 3:
            return objekt({{"note", text_schema()}, {"points", liste(text_schema(), 2, 4)}});
        case 4:
            return objekt({{"text", text_schema()}});
        case 5: {
            json art = {
                {"type", "string"},
                {"enum",
                 {"erledigt", "zusage", "vertagen", "absage", "rueckfrage", "weiterleiten"}}};
            // Equal bounds of 5 ask for exactly five options. For needs no lower bound is written,
            // so an empty list fits the schema.
            return objekt(
                {{"request", text_schema()},
                 {"options", liste(objekt({{"kind", art},
                                           {"title", text_schema()},
                                           {"effect", text_schema()},
                                           {"needs", liste(text_schema(), std::nullopt, 3)}}),
                                   5, 5)}});
        }
        case 6:
            return objekt({{"subject", text_schema()}, {"text", text_schema()}});
        default: {
            // Required and nullable together: the model has to answer for each contact key and can
            // still say with null that the signature lacks it.
            const json feld = {{"type", {"string", "null"}}};
            return objekt({{"name", feld},
                           {"firma", feld},
                           {"rolle", feld},
                           {"telefon", feld},
                           {"mobil", feld},
                           {"fax", feld},
                           {"email", feld},
                           {"strasse", feld},
                           {"plz", feld},
                           {"ort", feld},
                           {"land", feld},
                           {"webseite", feld}});
        }
    }
}

std::optional<std::string> signaturfeld_bereinigen(const std::optional<std::string>& feld) {
    if (!feld) return std::nullopt;
    const auto t = utf8::trimmen(*feld);
    // Compared after trimming and with exact case: "  -  " and "keine" become absent, while
    // "Unbekannt" with a capital stays as text.
    constexpr std::array<std::string_view, 6> platzhalter = {"-",    "--",    "n/a",
                                                             "null", "keine", "unbekannt"};
    if (t.empty() || std::find(platzhalter.begin(), platzhalter.end(), t) != platzhalter.end())
        return std::nullopt;
    return std::string(t);
}

// Works in stages, and the first failure decides the error: parsing, missing parts, then the kinds
// of options. Contact fields are cleaned last and cannot make the answer fail.
std::expected<AssistAnswer, AssistFehler> assist_antwort_pruefen(const AssistTask& task,
                                                                 std::string_view antwort,
                                                                 Verbrauch verbrauch) {
    auto gelesen = lesen(task.index(), antwort, verbrauch);
    if (!gelesen) return gelesen;
    if (auto teil = fehlender_teil(*gelesen))
        return std::unexpected(FormFehler{*teil + " fehlt in der Antwort", verbrauch});
    if (const auto* o = std::get_if<OptionsAnswer>(&*gelesen)) {
        // The kind is neither trimmed nor folded in case, so "Zusage" and " zusage" are refused.
        // For the message it is cut to 40 characters, as the model may send a text of any length.
        for (const auto& e : o->options)
            if (std::find(kEntscheidungsarten.begin(), kEntscheidungsarten.end(), e.kind) ==
                kEntscheidungsarten.end())
                return std::unexpected(FormFehler{"„" + core::text_kuerzen(e.kind, 40) +
                                                      "“ ist keine bekannte Art einer Entscheidung",
                                                  verbrauch});
    }
    if (auto* c = std::get_if<ContactAnswer>(&*gelesen)) {
        auto& k = c->kontakt;
        // Overwrites the fields through pointers into the answer. A field added to Signaturkontakt
        // has to be listed here and in the contact schema, or its placeholder texts would stay in
        // the result.
        for (auto* f : {&k.name, &k.firma, &k.rolle, &k.telefon, &k.mobil, &k.fax, &k.email,
                        &k.strasse, &k.plz, &k.ort, &k.land, &k.webseite})
            *f = signaturfeld_bereinigen(*f);
    }
    return gelesen;
}

std::expected<MitVerbrauch<AssistAnswer>, AssistFehler> assist_aufgabe_ausfuehren(
    const AssistKontext& kontext, const AssistTask& task, std::stop_token stopp) {
    // Comes first because the connection is dereferenced below; without one no request is built.
    if (!kontext.verbindung) return std::unexpected(AssistFehler(ModellFehler::kein_endpunkt()));
    // The contact comes from the sender's own words only: no quoted mail, no thread.
    AssistKontext eng;
    // Points at the caller's context or at eng. The copy is declared outside the if block so that
    // it is still alive when the request is built from k.
    const AssistKontext* k = &kontext;
    if (std::holds_alternative<assist_task::Contact>(task)) {
        // Thread and connection are not copied, which is why the request below goes through
        // kontext.verbindung and not through k.
        eng.konto = kontext.konto;
        eng.absender = kontext.absender;
        eng.betreff = kontext.betreff;
        eng.text = mailtext_ohne_zitat(kontext.text);
        eng.anrede = kontext.anrede;
        k = &eng;
    }
    const Anfrage anfrage{assist_anweisung(task, k->anrede), assist_kontext_text(*k),
                          assist_antwortschema(task), assist_budget(task)};
    auto antwort = kontext.verbindung->antwort_holen(anfrage, std::move(stopp));
    if (!antwort) return std::unexpected(AssistFehler(std::move(antwort.error())));
    // The check receives the usage so that a refused answer still reports the tokens it has cost;
    // on success the same usage is returned beside the answer.
    auto geprueft = assist_antwort_pruefen(task, antwort->text, antwort->verbrauch);
    if (!geprueft) return std::unexpected(std::move(geprueft.error()));
    return MitVerbrauch<AssistAnswer>{std::move(*geprueft), antwort->verbrauch};
}

}  // namespace kelvo::agent
