/*
 * Builds the German question shown before a tool call runs and checks a tool's right against the
 * granted ones. For the full question a caller first runs `fragefakten_laden`, which turns ids in
 * the arguments into subjects, folder names and attachment sizes from the store. It then hands
 * these facts with the same name and arguments to `werkzeug_rueckfrage_volltext`, which reads no
 * store itself. Both look up the tool's card, whose fields decide which facts are loaded and which
 * lines appear. A fact that could not be found never stops the question; the text falls back to
 * the argument's own value or says that something is missing.
 */
#include "app/werkzeugruf/rueckfrage.hpp"

#include "app/dateien/mailanhang.hpp"
#include "app/komposition/klartext.hpp"
#include "app/laufzeit/kontowahl.hpp"
#include "app/mail/mail_laden.hpp"
#include "app/mail/ordner/ordner_sicht.hpp"
#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"

#include <fmt/format.h>
#include <algorithm>

namespace kelvo::app::werkzeugruf {

// The leading space belongs to the result, so a caller can append it to a sentence without asking
// whether a mailbox was named.
std::string postfach_zusatz(const nlohmann::json& argumente) {
    const auto konto = core::json::text_oder_leer(argumente, "konto");
    return konto.empty() ? std::string() : " aus dem Postfach " + konto;
}

std::string argument_text_oder_liste(const nlohmann::json& argumente, std::string_view schluessel) {
    if (!argumente.is_object()) return {};
    auto w = argumente.find(schluessel);
    if (w == argumente.end()) return {};
    if (w->is_string()) return w->get<std::string>();
    if (!w->is_array()) return {};
    std::string aus;
    // Entries that are not strings are passed over without a trace: ["a", 5, "b"] gives "a, b".
    for (const auto& e : *w) {
        if (!e.is_string()) continue;
        if (!aus.empty()) aus += ", ";
        aus += e.get<std::string>();
    }
    return aus;
}

std::string titel_argument(const nlohmann::json& argumente) {
    return core::json::text_oder_leer(argumente, "titel");
}

std::string kalenderkennung_text(const nlohmann::json& argumente) {
    return core::json::text_oder_leer(argumente, "calendarId");
}

// The card's function wins over its fixed sentence, and the general sentence serves both a card
// that has neither and a name without a card. An unknown tool therefore still gets a question that
// names it.
std::string werkzeug_rueckfrage_text(std::string_view name, const nlohmann::json& argumente) {
    const auto* karte = kern_werkzeugdefinition_finden(name);
    if (karte && karte->rueckfrage) return karte->rueckfrage(argumente);
    if (karte && !karte->frage.empty()) return std::string(karte->frage);
    return fmt::format("„{}“ ausführen.", name);
}

namespace {

// Counted in characters by the UTF-8 helper, not in bytes, so the cut does not split an umlaut.
constexpr std::size_t kZeilenzeichen = 160;
constexpr std::size_t kTextzeilen = 3;

// Makes a value fit on one line of the question. Control characters become spaces, so a line break
// inside a value cannot start a line of its own: "a\nb" reads "a b". The cast to unsigned matters,
// because where char is signed the bytes of an umlaut are negative and would count as control
// characters.
std::string kurz(std::string_view text) {
    std::string aus;
    for (char c : text) aus += (static_cast<unsigned char>(c) < 32 || c == 127) ? ' ' : c;
    const auto gekuerzt = core::utf8::zeichen_anfang(aus, kZeilenzeichen);
    return gekuerzt.size() < aus.size() ? std::string(gekuerzt) + " …" : aus;
}

// The German name of every key a core tool publishes.
constexpr std::pair<std::string_view, std::string_view> kFeldnamen[] = {
    {"address", "Adresse"},
    {"adressen", "E-Mail-Adressen"},
    {"aiScope", "KI-Zugriff"},
    {"an", "An"},
    {"anhaenge", "Anhänge"},
    {"anhang", "Anhang"},
    {"anschrift", "Anschrift"},
    {"antwort", "Antwort"},
    {"antwortAuf", "Antwort auf"},
    {"audience", "Antwort nach außen an"},
    {"aufsichtsrat", "Aufsichtsrat"},
    {"ausser", "Ausser"},
    {"beginnMs", "Beginn"},
    {"betreff", "Betreff"},
    {"bisMs", "Bis"},
    {"blindkopie", "Bcc"},
    {"calendarId", "Kalender"},
    {"color", "Farbe"},
    {"dateiname", "Dateiname"},
    {"eltern", "Über"},
    {"email", "E-Mail"},
    {"enabled", "Eingeschaltet"},
    {"endMs", "Ende"},
    {"endeMs", "Ende"},
    {"erledigt", "Erledigt"},
    {"eventId", "Termin"},
    {"externalText", "Antwort nach außen"},
    {"faelligMs", "Fällig"},
    {"farbe", "Farbe"},
    {"favorite", "Favorit"},
    {"firma", "Firma"},
    {"folder", "Ordner"},
    {"frage", "Suche"},
    {"ganztaegig", "Ganztägig"},
    {"gelesen", "Gelesen"},
    {"gericht", "Registergericht"},
    {"geschaeftsfuehrer", "Geschäftsführung"},
    {"globalNotifications", "Benachrichtigungen insgesamt"},
    {"grenze", "Höchstens"},
    {"hrnummer", "Handelsregisternummer"},
    {"html", "HTML-Text"},
    {"id", "Eintrag"},
    {"ids", "Einträge"},
    {"internalText", "Antwort nach innen"},
    {"kategorien", "Kategorien"},
    {"kennung", "Eintrag"},
    {"kind", "Art"},
    {"kommentar", "Kommentar"},
    {"konto", "Postfach"},
    {"kopie", "Cc"},
    {"limit", "Höchstens"},
    {"logo", "Logo"},
    {"marke", "Auftragsmarke"},
    {"markiert", "Markiert"},
    {"messageId", "Nachricht"},
    {"mobil", "Mobil"},
    {"name", "Name"},
    {"notifications", "Benachrichtigungen"},
    {"nurLokal", "Nur lokal"},
    {"offen", "Nur offene"},
    {"offset", "Ab Eintrag"},
    {"operationId", "Vorgang"},
    {"ordner", "Ordner"},
    {"ort", "Ort"},
    {"ortszeit", "Ortszeit"},
    {"parent", "Über"},
    {"pfad", "Pfad"},
    {"pflicht", "Pflichtangaben"},
    {"plz", "PLZ"},
    {"profile", "Absenderangaben"},
    {"quelle", "Quellnachricht"},
    {"recipient", "Empfänger"},
    {"recipients", "Empfänger"},
    {"removeAttachments", "Anhänge entfernen"},
    {"revision", "Stand"},
    {"role", "Rolle"},
    {"rolle", "Rolle"},
    {"seite", "Seite"},
    {"senden", "Antwort senden"},
    {"sender", "Absender"},
    {"serie", "Serie"},
    {"server", "Server"},
    {"signature", "Signatur"},
    {"signatures", "Signaturen"},
    {"sitz", "Sitz"},
    {"sourceCalendarId", "Von Kalender"},
    {"startMs", "Beginn"},
    {"status", "Stand"},
    {"strasse", "Strasse"},
    {"subjectContains", "Betreff enthält"},
    {"targetCalendarId", "In Kalender"},
    {"teilnehmer", "Teilnehmer"},
    {"telefon", "Telefon"},
    {"telefone", "Telefonnummern"},
    {"text", "Text"},
    {"titel", "Titel"},
    {"token", "Auftrag"},
    {"ustid", "USt-IdNr."},
    {"verbindung", "Verbindung"},
    {"vonMs", "Von"},
    {"webseite", "Webseite"},
    {"weiterleitungVon", "Weiterleitung von"},
    {"zeitMs", "Zeitpunkt"},
    {"zeitzone", "Zeitzone"},
};

// The keys that name a mail folder of the call's mailbox.
bool ordnerschluessel(std::string_view k) {
    // `fragefakten_laden` collects names for these keys and `werkzeug_rueckfrage_volltext` looks
    // them up by the same test. A folder key missing here would show its raw id in the question.
    return k == "folder" || k == "ordner" || k == "parent" || k == "eltern";
}

// Declared ahead because the two call each other: `feldwert` hands ordinary values to `wert_text`,
// which sends each member of an object back through `feldwert`. Times and scopes are thus also
// readable inside nested objects.
std::string wert_text(const nlohmann::json& w);

// A time key (`…Ms`) with a whole number reads as a UTC time.
std::string feldwert(std::string_view schluessel, const nlohmann::json& w) {
    if (schluessel.ends_with("Ms") && w.is_number_integer())
        return core::zeitpunkt_text(w.get<std::int64_t>()) + " UTC";
    // Only the four known scopes are translated; another string falls through and is shown as it
    // was given.
    if (schluessel == "aiScope" && w.is_string()) {
        const auto& umfang = w.get_ref<const std::string&>();
        if (umfang == "off") return "Ausgeschaltet";
        if (umfang == "on_request") return "Nur auf Anfrage";
        if (umfang == "full") return "Vollständig – einschließlich automatischer Postfacharbeit";
        if (umfang == "inherit") return "Allgemeine Einstellung übernehmen";
    }
    return wert_text(w);
}

}  // namespace

// An exact, case-sensitive search. A key without an entry comes back unchanged, so the question
// still shows its value under the raw key.
std::string feldname(std::string_view schluessel) {
    for (const auto& [k, name] : kFeldnamen)
        if (k == schluessel) return std::string(name);
    return std::string(schluessel);
}

namespace {

// An object's members as "Name: value" in its order; a list joined with ", ".
std::string wert_text(const nlohmann::json& w) {
    if (w.is_string()) return w.get<std::string>();
    if (w.is_boolean()) return w.get<bool>() ? "ja" : "nein";
    if (w.is_array()) {
        std::string aus;
        for (const auto& e : w) aus += (aus.empty() ? "" : ", ") + wert_text(e);
        return aus;
    }
    // The keys come in sorted order, since `nlohmann::json` keeps its objects sorted: {"titel":
    // "N", "ganztaegig": true} reads "Ganztägig: ja, Titel: N".
    if (w.is_object()) {
        std::string aus;
        for (auto it = w.begin(); it != w.end(); ++it)
            aus += (aus.empty() ? "" : ", ") + feldname(it.key()) + ": " +
                   feldwert(it.key(), it.value());
        return aus;
    }
    // Numbers and null end here and appear as JSON writes them.
    return core::json::dump(w);
}

// Without `konto` the mail is looked up in the main account. A failed load and a mail that does
// not exist both give none, because the question has to appear either way.
std::optional<MailDto> mail_des_aufrufs(store::Store& store, const nlohmann::json& a,
                                        std::string_view kennung) {
    const auto konto = core::json::text_oder_leer(a, "konto");
    auto m =
        konto.empty() ? mail_laden_hauptkonto(store, kennung) : mail_laden(store, konto, kennung);
    if (!m || !*m) return std::nullopt;
    return std::move(**m);
}

// Recipient lines appear only when there is something to show, but the subject line is always
// written, so an empty subject is visible as „“.
void mailzeilen(const nlohmann::json& a, const Fragefakten& f, std::vector<std::string>& z) {
    for (const auto& [feld, label] :
         {std::pair{"an", "An"}, std::pair{"kopie", "Cc"}, std::pair{"blindkopie", "Bcc"}})
        if (auto t = argument_text_oder_liste(a, feld); !t.empty())
            z.push_back(fmt::format("{}: {}", label, kurz(t)));
    z.push_back(fmt::format("Betreff: „{}“", kurz(core::json::text_oder_leer(a, "betreff"))));
    if (f.anhaenge_gefragt > 0) {
        std::string liste;
        for (const auto& [name, groesse] : f.anhaenge)
            liste += (liste.empty() ? "" : ", ") +
                     fmt::format("{} ({})", kurz(name), dateigroesse_text(groesse));
        // Three attachments asked for and two found add "1 nicht gefunden" to the list. The
        // subtraction stands behind this comparison because both counts are unsigned and would
        // wrap if more were found than asked for.
        if (f.anhaenge.size() < f.anhaenge_gefragt)
            liste += (liste.empty() ? "" : ", ") +
                     fmt::format("{} nicht gefunden", f.anhaenge_gefragt - f.anhaenge.size());
        z.push_back("Anhänge: " + liste);
    }
    // What is sent: the send puts the HTML's text in place of `text` when both are given.
    const auto html = core::json::text_oder_leer(a, "html");
    const auto text = core::utf8::ist_leer(html) ? core::json::text_oder_leer(a, "text")
                                                 : mailtext_aus_html(html);
    std::size_t n = 0;
    // Each pass moves `pos` beyond the line break it found, or beyond the end of the text when
    // there is none, which ends the loop. An empty text makes one pass and adds no line.
    for (std::size_t pos = 0; pos <= text.size();) {
        auto ende = text.find('\n', pos);
        if (ende == std::string::npos) ende = text.size();
        const auto zeile = core::utf8::trimmen(std::string_view(text).substr(pos, ende - pos));
        if (!zeile.empty()) {
            // Blank lines are neither shown nor counted. Counting goes on after the third line for
            // the remainder below: five filled lines show three and then "… und 2 weitere Zeilen",
            // four end in "1 weitere Zeile". The six spaces are as wide as "Text: ".
            if (n < kTextzeilen) z.push_back((n == 0 ? "Text: " : "      ") + kurz(zeile));
            ++n;
        }
        pos = ende + 1;
    }
    if (n > kTextzeilen) {
        const auto mehr = n - kTextzeilen;
        z.push_back(fmt::format("      … und {} weitere {}", mehr, mehr == 1 ? "Zeile" : "Zeilen"));
    }
}

}  // namespace

// An unknown tool or arguments that are not an object give empty facts without a store read.
Fragefakten fragefakten_laden(store::Store& store, std::string_view name, const nlohmann::json& a) {
    Fragefakten f;
    const auto* karte = kern_werkzeugdefinition_finden(name);
    if (!karte || !a.is_object()) return f;
    // A mail tool's message and folders by what the user sees of them, not by their ids.
    const bool mailwerkzeug =
        karte->recht == Werkzeugrecht::MailLesen || karte->recht == Werkzeugrecht::MailSchreiben;
    // `kennung` is tried first, and `id` only if that gave no subject. `contains` must come before
    // `a[k]`, because reading a missing key of a const object is undefined.
    for (const char* k : {"kennung", "id"})
        if (mailwerkzeug && !f.betreff && a.contains(k) && a[k].is_string())
            if (auto m = mail_des_aufrufs(store, a, core::json::text_oder_leer(a, k)))
                f.betreff = m->zeile.subject;
    // Found out beforehand so that the folder list is loaded only for a call that names a folder.
    bool mit_ordner = false;
    for (auto it = a.begin(); it != a.end(); ++it)
        mit_ordner = mit_ordner || (ordnerschluessel(it.key()) && it.value().is_string());
    if (mailwerkzeug && mit_ordner) {
        const auto konto = core::json::text_oder_leer(a, "konto");
        auto ordner =
            konto.empty() ? hauptkonto_ordner_laden(store) : konto_ordner_laden(konto, store);
        // If the list cannot be loaded or holds no such id, `ordnernamen` stays without the entry
        // and the question shows the id.
        if (ordner)
            for (auto it = a.begin(); it != a.end(); ++it)
                if (ordnerschluessel(it.key()) && it.value().is_string())
                    for (const auto& o : *ordner)
                        if (o.id == it.value().get_ref<const std::string&>())
                            f.ordnernamen[o.id] = o.name;
    }
    // Reads the names collected just above, so this step must stay behind them.
    if (karte->zusageform == Zusageform::Verschieben) {
        const auto it = f.ordnernamen.find(core::json::text_oder_leer(a, "ordner"));
        if (it != f.ordnernamen.end()) f.zielordner = it->second;
    }
    const auto liste = a.find("anhaenge");
    if (karte->mailschreiben == Mailschreiben::Keine || liste == a.end() || !liste->is_array())
        return f;
    // Set before the lookups, so that an entry whose mail or attachment is not found still counts
    // as asked for. Tools that do not write mail have returned by now and keep 0.
    f.anhaenge_gefragt = liste->size();
    for (const auto& e : *liste) {
        // An entry with its own `konto` is looked up there, one without it in the mailbox of the
        // call. The message id comes from the entry in both cases, so one mail can take
        // attachments from several mailboxes.
        const auto quelle = mail_des_aufrufs(store, e.contains("konto") ? e : a,
                                             core::json::text_oder_leer(e, "kennung"));
        if (!quelle) continue;
        for (const auto& anhang : quelle->anhaenge)
            if (anhang.id == core::json::text_oder_leer(e, "anhang"))
                f.anhaenge.emplace_back(anhang.name, anhang.groesse);
    }
    return f;
}

// `f` must come from the same name and arguments, or the question would describe other things than
// the call touches. Mail-writing tools are tested first and moves second; every other object of
// arguments, also that of an unknown tool, is listed key by key.
std::string werkzeug_rueckfrage_volltext(std::string_view name, const nlohmann::json& a,
                                         const Fragefakten& f) {
    std::vector<std::string> z;
    const auto* karte = kern_werkzeugdefinition_finden(name);
    if (karte && karte->mailschreiben != Mailschreiben::Keine) {
        mailzeilen(a, f, z);
    } else if (karte && karte->zusageform == Zusageform::Verschieben) {
        // Both lines of a move fall back to the id given in the arguments when the store did not
        // know the mail or the folder.
        z.push_back(
            fmt::format("Nachricht: „{}“",
                        kurz(f.betreff ? *f.betreff : core::json::text_oder_leer(a, "kennung"))));
        z.push_back(fmt::format(
            "Zielordner: „{}“",
            kurz(f.zielordner ? *f.zielordner : core::json::text_oder_leer(a, "ordner"))));
    } else if (a.is_object()) {
        for (auto it = a.begin(); it != a.end(); ++it) {
            if (it.key().starts_with("_kelvo")) continue;
            // `end()` stands for "no folder name" in both cases, a key that names no folder and an
            // id that was not found. The string test has to come first, since `get_ref` throws on
            // another type.
            const auto ordner = it.value().is_string() && ordnerschluessel(it.key())
                                    ? f.ordnernamen.find(it.value().get_ref<const std::string&>())
                                    : f.ordnernamen.end();
            // The subject is set only for mail tools, so the `id` of a contact or a task keeps its
            // ordinary field name and value.
            if ((it.key() == "kennung" || it.key() == "id") && f.betreff)
                z.push_back(fmt::format("Nachricht: „{}“", kurz(*f.betreff)));
            else if (ordner != f.ordnernamen.end())
                z.push_back(fmt::format("{}: „{}“", feldname(it.key()), kurz(ordner->second)));
            else
                z.push_back(fmt::format("{}: {}", feldname(it.key()),
                                        kurz(feldwert(it.key(), it.value()))));
        }
    }
    // The card's sentence becomes the first line although it is made last. Each detail brings its
    // own line break in front, so a call without details ends without an empty line.
    std::string text = werkzeug_rueckfrage_text(name, a);
    for (const auto& zeile : z) text += "\n" + zeile;
    return text;
}

// The two failures differ only in `recht`: empty for an unknown name, filled with the needed right
// when it was not granted. An empty `rechte` refuses every known tool.
std::expected<const KernWerkzeug*, Rechtfehler> werkzeug_recht_pruefen(
    std::string_view name, std::span<const Werkzeugrecht> rechte) {
    const auto* zeile = kern_werkzeugdefinition_finden(name);
    if (!zeile) return std::unexpected(Rechtfehler{std::string(name), std::nullopt});
    if (std::find(rechte.begin(), rechte.end(), zeile->recht) == rechte.end())
        return std::unexpected(Rechtfehler{std::string(name), zeile->recht});
    return zeile;
}

// The test for an empty `recht` picks the sentence and also protects the dereference in the second
// one.
std::string werkzeug_recht_fehler_text(const Rechtfehler& f) {
    if (!f.recht)
        return fmt::format("Das Werkzeug „{}“ gibt es in dieser Fassung von Fenra Kelvo nicht.",
                           f.name);
    return fmt::format(
        "„{}“ braucht das Recht „{}“, und dieses Plugin hat es nicht verlangt. Es steht im "
        "Manifest, und du müsstest ihm beim Einspielen zustimmen.",
        f.name, recht_name(*f.recht));
}

}  // namespace kelvo::app::werkzeugruf
