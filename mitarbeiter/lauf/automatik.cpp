/*
 * Confines background jobs to the mailboxes in a Vollzugriff set and screens tool calls before
 * they run. automatikzugriff_pruefen ties a job to a set by writing it into the job's JSON and
 * demanding equality on later runs. automatik_zugriff_pruefen judges one call against such a set
 * by the tool's route, its card and its arguments, while werkzeugruf_vorpruefen picks the argument
 * check that fits a tool and adds the set guard for topics. In these guards an empty optional lets
 * the call go on and a string is the refusal text, so a failed load or lookup refuses too.
 */
#include "mitarbeiter/lauf/automatik.hpp"

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/text.hpp"
#include "mitarbeiter/ablauf/ablauf.hpp"
#include "mitarbeiter/arbeitsplan/arbeitsplanwerkzeuge.hpp"
#include "mitarbeiter/chateingang/ignoriert.hpp"
#include "mitarbeiter/mail/mailbezug.hpp"
#include "mitarbeiter/rueckfragen/rueckfragen.hpp"
#include "mitarbeiter/speicher/leser.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

bool ist_text_im_set(const json& wert, const Vollzugriff& set) {
    // The type test must come first: get_ref throws on a value that is not a string.
    return wert.is_string() && set.contains(wert.get_ref<const std::string&>());
}

// A tool falls under the mailbox rule by its name prefix, by a flag in the core tool table or by
// its card. The dot belongs to the prefix, so a name such as "mailing" would not match "mail.".
bool unterliegt_postfachregel(std::string_view name) {
    for (auto a : {"mail.", "kalender.", "kontakte.", "aufgaben.", "notizen."})
        if (name.starts_with(a)) return true;
    const auto* karte = mitarbeiterkarte_finden(name);
    const auto* kern = app::werkzeugruf::kern_werkzeugdefinition_finden(name);
    return (kern && kern->mitarbeiter_postfachregel) ||
           (karte && karte->hintergrund == Hintergrundzugriff::Postfach);
}

// Returns nullptr for a missing key and for a value that is not an object, so lookups can be
// chained without type checks. A key holding JSON null still gives a pointer, which callers rely
// on to tell null from absent. The pointer leads into objekt and must not outlive it.
const json* feld(const json& objekt, const char* schluessel) {
    if (!objekt.is_object()) return nullptr;
    const auto it = objekt.find(schluessel);
    return it == objekt.end() ? nullptr : &*it;
}

}  // namespace

json ereignisse_auf_konten_beschraenken(const json& liste, const Vollzugriff& set) {
    if (!liste.is_array()) return liste;
    json behalten = json::array();
    for (const auto& e : liste) {
        const auto* k = feld(e, "konto");
        if (k && ist_text_im_set(*k, set)) behalten.push_back(e);
    }
    return behalten;
}

json vollzugriff_beschreiben(const Vollzugriff& set) {
    return {{"konten", json(set)},
            {"hinweis",
             "Nur diese Postfächer stehen auf wirksamer KI-Einstellung Voll; automatische "
             "Prüfungen nutzen ausschließlich sie."}};
}

bool automatikzugriff_pruefen(std::string_view art, json& inhalt, const Vollzugriff& set) {
    // A recorded set that is null or mistyped differs too: only an equal one goes on.
    if (const auto* gespeichert = feld(inhalt, "automatikKonten")) {
        // This return and the next leave inhalt untouched, so a refused job keeps the set it
        // recorded. A larger set is refused like a smaller one: recorded ["a"] against {"a","b"}
        // is a mismatch.
        if (*gespeichert != json(set)) return false;
    } else {
        const auto* d = feld(inhalt, "dialog");
        // Steps in dialog without a recorded set mean the job has already worked under a set
        // nobody can compare, so it is not given one afterwards.
        if (d && d->is_array() && !d->empty()) return false;
    }
    // inhalt must be an object or null here; operator[] turns null into an object and throws for
    // other types. Writing an equal set again changes nothing, so repeated runs are harmless.
    inhalt["automatikKonten"] = json(set);
    if (auto* e = inhalt.contains("ereignisse") ? &inhalt["ereignisse"] : nullptr;
        e && e->is_array())
        *e = ereignisse_auf_konten_beschraenken(*e, set);
    // An event job needs an event that survived the narrowing. When this yields false, inhalt
    // already carries the set and the emptied list. Other kinds of job pass with no events at all.
    if (art == "ereignis") {
        const auto* e = feld(inhalt, "ereignisse");
        return e && e->is_array() && !e->empty();
    }
    return true;
}

// Walks objects and arrays to any depth and demands that the value under every "konto" key is a
// text in the set. Scalars pass, and so does a value with no "konto" anywhere, so a caller that
// needs a mailbox must check for it separately.
bool alle_konten_erlaubt(const json& wert, const Vollzugriff& set) {
    if (wert.is_object()) {
        for (auto it = wert.begin(); it != wert.end(); ++it) {
            if (it.key() == "konto") {
                if (!ist_text_im_set(it.value(), set)) return false;
            } else if (!alle_konten_erlaubt(it.value(), set)) {
                return false;
            }
        }
        return true;
    }
    if (wert.is_array()) {
        for (const auto& e : wert)
            if (!alle_konten_erlaubt(e, set)) return false;
    }
    return true;
}

std::optional<std::string> automatik_zugriff_pruefen(std::string_view name, const json& argumente,
                                                     const Vollzugriff& set) {
    // The order of the checks matters: the journal is refused before any argument is read, so
    // naming an allowed mailbox does not open it.
    if (hat_weg(name, Weg::Journal))
        return "Das vollständige Gesprächsjournal ist nur für direkte Chat-Aufträge verfügbar. Für "
               "diesen Hintergrundauftrag steht sein eigener Ausführungsstand im Kontext.";
    // Topics carry their mailbox in source.account, not in konto, so this branch decides alone and
    // never reaches the mailbox rule below.
    if (hat_weg(name, Weg::Thema)) {
        const auto* quelle = feld(argumente, "source");
        const auto* konto = quelle ? feld(*quelle, "account") : nullptr;
        const auto* mail = quelle ? feld(*quelle, "messageId") : nullptr;
        if (quelle && quelle->is_object() && konto && ist_text_im_set(*konto, set) && mail &&
            mail->is_string() && !mail->get_ref<const std::string&>().empty())
            return std::nullopt;
        return "Automatische Themen benötigen eine konkrete Mail aus einem Postfach mit wirksamer "
               "KI-Einstellung Voll.";
    }
    const auto* karte = mitarbeiterkarte_finden(name);
    // A tool without a card counts as Frei, which is no free pass: it still goes on to the mailbox
    // rule, as does Postfach.
    const auto hintergrund = karte ? karte->hintergrund : Hintergrundzugriff::Frei;
    if (hintergrund == Hintergrundzugriff::Konto) {
        // These tools name the mailbox "account"; {"konto":"a"} is refused here even when "a" is
        // in the set.
        const auto* konto = feld(argumente, "account");
        if (konto && ist_text_im_set(*konto, set)) return std::nullopt;
        return "Automatische Mailübersichten benötigen ein konkretes Postfach mit wirksamer "
               "KI-Einstellung Voll. Kein Zugriff ausgeführt.";
    }
    if (hintergrund == Hintergrundzugriff::Nie)
        return "Diese Arbeitsplatzübersicht und gemeinsame Kalenderprüfung benötigen einen "
               "direkten Chat-Auftrag.";
    if (!unterliegt_postfachregel(name)) return std::nullopt;
    const auto* konto = feld(argumente, "konto");
    if (!konto || !ist_text_im_set(*konto, set))
        return "Automatische Postfachzugriffe benötigen ein konkretes Postfach mit wirksamer "
               "KI-Einstellung 'Voll'. Verwende nur ein Konto aus automatischePostfaecher; ohne "
               "solches Konto keine Postfachprüfung ausführen.";
    // The check above covers the top-level konto, this one the nested ones. With set {"a"},
    // {"konto":"a","anhang":{"konto":"b"}} passes the first and fails here.
    if (!alle_konten_erlaubt(argumente, set))
        return "Ein verknüpftes Postfach steht nicht auf 'Voll'; kein automatischer Zugriff "
               "ausgeführt.";
    return std::nullopt;
}

namespace {

// A background topic about a mail the user asked to leave out is never made, nor a question.
std::optional<std::string> ausgeschlossene_themenmail(MitarbeiterDb& db, app::Betrieb& b,
                                                      const json& argumente) {
    const auto* quelle = feld(argumente, "source");
    if (!quelle || !quelle->is_object()) return std::nullopt;
    // A missing key becomes JSON null, which leaves it to mailbezug_aufloesen to turn down an
    // incomplete reference.
    const auto wert = [&](const char* k) {
        const auto* w = feld(*quelle, k);
        return w ? *w : json();
    };
    // Each of the three loads below ends in a refusal with its own error text when it fails, so no
    // topic goes ahead while it is unknown whether the mail is excluded.
    auto leser = leser_sperren(b);
    if (!leser) return std::move(leser.error().text);
    auto mail = mailbezug_aufloesen(
        **leser, {{"art", "mail"}, {"konto", wert("account")}, {"kennung", wert("messageId")}});
    if (!mail) return std::move(mail.error().text);
    auto regeln = mail_ausschlussregeln_laden(db);
    if (!regeln) return std::move(regeln.error().text);
    if (mail_ist_ignoriert(*regeln, *mail))
        return std::string(
            "Diese Mail ist durch eine Nutzerregel ausgeschlossen. Kein Thema und keine Rückfrage "
            "dazu anlegen.");
    return std::nullopt;
}

}  // namespace

std::optional<std::string> werkzeugruf_vorpruefen(const Vorpruefung& p) {
    // The first matching group decides and returns, so a tool handled here never reaches the topic
    // checks further down.
    if (hat_weg(p.name, Weg::Ablaufschritt))
        return ablaufschritt_argumente_pruefen(p.db.verbindung, p.db.gespraech, p.argumente);
    if (ist_arbeitsplanname(p.name) && p.betrieb) {
        auto r = arbeitsplan_werkzeug_pruefen(p.db, *p.betrieb, p.name, p.argumente,
                                              std::max<std::int64_t>(p.jetzt, 0));
        if (!r) return std::move(r.error().text);
        return std::nullopt;
    }
    if (hat_weg(p.name, Weg::RueckfragenListe) || hat_weg(p.name, Weg::RueckfragenEinstellen)) {
        auto r = rueckfragen_argumente_pruefen(p.name, p.argumente);
        if (!r) return std::move(r.error().text);
        return std::nullopt;
    }
    if (!hat_weg(p.name, Weg::Thema)) return std::nullopt;
    // The order fixes which text comes back: first a mailbox outside the set, then paused
    // suggestions, then an excluded mail. The last one reads mail storage and therefore needs
    // betrieb.
    if (p.set)
        if (auto r = automatik_zugriff_pruefen(p.name, p.argumente, *p.set)) return r;
    if (p.art != "chat" && !p.proaktiv)
        return std::string(
            "Neue Themen im Hintergrund sind bei ausgeschalteten Vorschlägen pausiert.");
    if (p.art != "chat" && p.betrieb)
        if (auto r = ausgeschlossene_themenmail(p.db, *p.betrieb, p.argumente)) return r;
    // The topic module checks the rest with the call itself (themenwerkzeug_pruefen).
    return std::nullopt;
}

std::optional<std::string> kalenderpostfach_pruefen(app::Betrieb& b, std::string_view name,
                                                    const json& argumente,
                                                    std::string_view auftrag) {
    const auto* karte = app::werkzeugruf::kern_werkzeugdefinition_finden(name);
    // Tools without the calendar flag in the core table pass here before any argument is looked
    // at.
    if (!karte || !karte->mitarbeiter_kalenderpostfach) return std::nullopt;
    const auto* konto = feld(argumente, "konto");
    if (!konto || !konto->is_string() || konto->get_ref<const std::string&>().empty())
        return std::string("Für die Kalenderprüfung bitte ein konkretes Postfach angeben.");
    const auto anfrage = core::klein(auftrag);
    bool genannt =
        anfrage.find(core::klein(konto->get_ref<const std::string&>())) != std::string::npos;
    // A negation word anywhere in the request cancels the naming, wherever the mailbox stands. The
    // trailing space is part of the match, so "nichts" does not count as "nicht ".
    for (auto wort : {"nicht ", "ohne ", "außer ", "ausser ", "keine "})
        if (anfrage.find(wort) != std::string::npos) genannt = false;
    auto set = ki_zugriff_laden(b);
    // The set is loaded even when the request names the mailbox, so a failed load refuses in that
    // case too.
    if (!set) return set.error().text;
    if (set->contains(konto->get_ref<const std::string&>()) || genannt) return std::nullopt;
    return std::string(
        "Dieses Postfach steht nicht auf Voll und wurde in deinem Auftrag nicht ausdrücklich "
        "genannt. Für allgemeine Kalender- und Arbeitsplanfragen nur Voll-Postfächer verwenden; "
        "andernfalls im Chat nach dem konkreten Postfach fragen. Kein Kalenderzugriff ausgeführt.");
}

}  // namespace kelvo::mitarbeiter
