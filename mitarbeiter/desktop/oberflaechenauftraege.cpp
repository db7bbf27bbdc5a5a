/*
 * Turns tool calls of a conversation into orders for the desktop window and keeps them in one
 * shared list until the window has dealt with them. A call is first completed with what the window
 * needs, such as a document's text, an editor session or a loaded record, and then queued. The
 * window collects queued orders and later reports a result by order id, which for some tools also
 * puts a notice into the conversation. An order moves from queued to waiting_user and then to
 * completed, cancelled or failed, or from queued to expired. The functions that read or change the
 * list lock it first.
 */
#include "mitarbeiter/desktop/oberflaechenauftraege.hpp"
#include "mitarbeiter/vorschau/vorbereitung.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "app/laufzeit/im_betrieb.hpp"
#include "app/mail/mail_laden.hpp"
#include "app/pim/pim_json.hpp"
#include "app/pim/termine.hpp"
#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/dokumente/arbeitskopien.hpp"
#include "mitarbeiter/speicher/auftraege/aktionen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/leser.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "mitarbeiter/werkzeuge/werkzeugausgang.hpp"

namespace kelvo::mitarbeiter {

namespace {

using json = nlohmann::json;

// An empty function means the system clock, so a caller can pass its own time in milliseconds.
std::int64_t jetzt(const std::function<std::int64_t()>& uhr) {
    return uhr ? uhr() : core::jetzt_ms();
}

const json* feld(const json& o, std::string_view schluessel) {
    return core::json::feld(o, schluessel);
}

// A JSON integer within the signed 64-bit range.
std::optional<std::int64_t> als_i64(const json* w) {
    // The library reports unsigned numbers as integers too, so the signed case has to exclude
    // them. A parsed 5 is stored unsigned and takes the second branch, a parsed -5 the first;
    // 9223372036854775808 is one above the signed maximum and gives no value.
    if (w == nullptr) return std::nullopt;
    if (w->is_number_integer() && !w->is_number_unsigned()) return w->get<std::int64_t>();
    if (w->is_number_unsigned()) {
        const auto u = w->get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(u);
    }
    return std::nullopt;
}

// A non-negative JSON integer within the unsigned 64-bit range.
std::optional<std::uint64_t> als_u64(const json* w) {
    // Fractions, texts and a missing field give no value. A signed 7 set in code and an unsigned 7
    // from parsing both give 7, while -1 is refused before the cast could turn it into a huge
    // number.
    if (w == nullptr || !w->is_number_integer()) return std::nullopt;
    if (w->is_number_unsigned()) return w->get<std::uint64_t>();
    const auto i = w->get<std::int64_t>();
    if (i < 0) return std::nullopt;
    return static_cast<std::uint64_t>(i);
}

// An order without a readable creation time counts as created at 0, so by the system clock it is
// treated as very old instead of staying in the list for good.
std::int64_t angelegt(const json& auftrag) {
    return als_i64(feld(auftrag, "createdAt")).value_or(0);
}

namespace j = core::json;

// The working document: its id as a number or a decimal text with an optional sign.
struct Dokumentwahl {
    std::int64_t id = 0;
    static constexpr auto json_fields() {
        return j::record("Dokumentwahl", j::field("id", &Dokumentwahl::id, j::decimal_text,
                                                  j::required("Dokumentkennung fehlt.")))
            .lenient();
    }
};

// A record of a mailbox: a mailbox of white space counts as given, the id may be any text.
struct Datensatzwahl {
    std::optional<std::string> konto;
    std::optional<std::string> id;
    std::string kind;
    static constexpr auto json_fields() {
        using D = Datensatzwahl;
        return j::record("Datensatzwahl",
                         j::field("konto", &D::konto, j::empty_is_none,
                                  j::required("Das Postfach fehlt.")),
                         j::field("id", &D::id, j::required("Die Kennung fehlt.")),
                         j::field("kind", &D::kind))
            .lenient();
    }
};

// Reads just the kind, which decides for a print order between a working document and a record.
// The other keys of the call are left to the later readers.
struct Auftragsart {
    std::string kind;
    static constexpr auto json_fields() {
        return j::record("Auftragsart", j::field("kind", &Auftragsart::kind)).lenient();
    }
};

// The request asked for; compared with the stored number as JSON values.
struct Standabfrage {
    std::optional<json> requestId;
    static constexpr auto json_fields() {
        return j::record("Standabfrage", j::field("requestId", &Standabfrage::requestId)).lenient();
    }
};

// An empty text counts as white space too, because all_of holds for an empty range. The test
// covers ASCII characters only: a non-breaking space in UTF-8 counts as text.
bool nur_leerraum(std::string_view t) {
    return std::all_of(t.begin(), t.end(), [](unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    });
}

// Adds the title to every order on a working document, the text for printing and the editor
// session for editing. The first failing check ends the call, and since this runs before queueing,
// no order is left behind.
Ergebnis<void> arbeitsdokument_ergaenzen(MitarbeiterDb& db, Desktopumgebung& u,
                                         Fensterauftrag auftrag, json& argumente) {
    const auto wahl = argumente_lesen<Dokumentwahl>(argumente);
    if (!wahl) return std::unexpected(wahl.error());
    const std::int64_t id = wahl->id;
    // The document must belong to the topic of this conversation before its content is read; the
    // id alone comes from the caller and proves nothing.
    if (auto r = arbeitsdokument_im_thema(db.verbindung, db.gespraech, id); !r)
        return std::unexpected(r.error());
    auto zeile = arbeitsdokument_fassung_lesen(db.verbindung, id);
    if (!zeile) return std::unexpected(std::move(zeile.error()));
    // A read that succeeds without finding a row is answered like a document outside the topic.
    if (!*zeile) return kontext::ohne_art(std::string(kDokumentNichtImThema));
    auto& d = **zeile;
    argumente["title"] = d.name;
    if (auftrag == Fensterauftrag::Drucken) {
        if (nur_leerraum(d.text)) return kontext::ohne_art(std::string(kKeinLesbarerText));
        argumente["text"] = d.text;
    } else if (auftrag == Fensterauftrag::Bearbeiten) {
        // The editor is either ready or a text saying why not; that reason is appended to the
        // message. Past this check the variant holds the ready editor, so the std::get below
        // cannot throw.
        if (const auto* grund = std::get_if<std::string>(&u.editor))
            return kontext::ohne_art(std::string(kEditorNichtBereit) + *grund);
        const auto& editor = std::get<Editorbereit>(u.editor);
        if (!app::dateiendung_unterstuetzt(editor.endungen, d.name)) {
            // Names the accepted endings in the refusal: the entries a and b become "a, b", with
            // no comma before the first.
            std::string liste;
            for (const auto& e : editor.endungen) liste += (liste.empty() ? "" : ", ") + e;
            return kontext::ohne_art("„" + d.name + "“ bearbeitet " + editor.name +
                                     " nicht — es kann " + liste + ".");
        }
        if (u.bearbeitungen == nullptr)
            return kontext::ohne_art(std::string(kEditorNichtBereit) + "Keine Arbeitskopien.");
        // The original is moved out of the row, so d.original must not be used after this call.
        // The name is still passed as it is.
        auto stand = arbeitskopie_oeffnen(db.verbindung, db.gespraech, *u.bearbeitungen, id, d.name,
                                          std::move(d.original));
        if (!stand) return std::unexpected(stand.error());
        argumente["editorSession"] = core::json::to_value(*stand);
    }
    return {};
}

// Loads the record named by mailbox, id and kind afresh. A mail is flattened into title, text and
// sender; the other kinds are passed on whole under item.
Ergebnis<void> datensatz_ergaenzen(Desktopumgebung& u, json& argumente) {
    auto wahl = argumente_lesen<Datensatzwahl>(argumente);
    if (!wahl) return std::unexpected(wahl.error());
    // Both fields are required in the reader, so a missing one has already ended in an error and
    // the optionals hold a value here.
    const std::string k = std::move(*wahl->konto);
    const std::string i = std::move(*wahl->id);
    const std::string& kind = wahl->kind;
    if (kind == "mail") {
        auto mail =
            app::im_leser(u.betrieb, [&](store::Store& s) { return app::mail_laden(s, k, i); });
        if (!mail) return std::unexpected(als_mitarbeiterfehler(mail.error()));
        if (!*mail)
            return kontext::ohne_art(std::string("Die Nachricht ist nicht mehr vorhanden."));
        // Joins the parts of the body with a blank line between them: the parts a, b and c become
        // a, blank line, b, blank line, c. A mail without parts gives an empty text.
        std::string text;
        for (std::size_t n = 0; n < (*mail)->body.size(); ++n)
            text += (n ? "\n\n" : "") + (*mail)->body[n];
        argumente["title"] = (*mail)->zeile.subject;
        argumente["text"] = std::move(text);
        argumente["sender"] = (*mail)->zeile.fromEmail;
        return {};
    }
    // Stays empty for any other kind, which then has to be event or is refused below.
    std::optional<app::Pimart> pimart;
    if (kind == "note") pimart = app::Pimart::Notiz;
    if (kind == "task") pimart = app::Pimart::Aufgabe;
    if (kind == "contact") pimart = app::Pimart::Kontakt;
    json item;
    if (pimart) {
        auto eintrag = app::im_leser(
            u.betrieb, [&](store::Store& s) { return app::pim_eintrag_laden(s, k, *pimart, i); });
        if (!eintrag) return std::unexpected(als_mitarbeiterfehler(eintrag.error()));
        item = std::move(*eintrag);
    } else if (kind == "event") {
        // A sync pass holds the core for its whole run: never wait for it here.
        if (!u.betrieb.kern) return kontext::ohne_art(std::string(kKalenderImAbgleich));
        // An attempt that yields no core is answered at once with the notice about the running
        // sync, the same as having no core at all.
        auto kern = u.betrieb.kern->versuchen();
        if (!kern || !*kern) return kontext::ohne_art(std::string(kKalenderImAbgleich));
        auto termin = app::termin_vom_anbieter_holen((**kern)->api, i, std::string_view(k));
        if (!termin) return std::unexpected(als_mitarbeiterfehler(termin.error()));
        // An appointment the provider no longer has leaves item null, which the check after the
        // branches turns into the message that the record is gone.
        if (*termin) item = core::json::to_value(**termin);
    } else {
        return kontext::ohne_art(std::string("Unbekannte Datensatzart."));
    }
    if (item.is_null())
        return kontext::ohne_art(std::string("Der Datensatz ist nicht mehr vorhanden."));
    argumente["item"] = std::move(item);
    return {};
}

// Returns a copy of the order as it stands, including its result once one was reported. The same
// message answers a missing requestId, an unknown one and an order of another conversation, so a
// conversation sees only its own orders.
Ergebnis<json> status_lesen(Oberflaechenauftraege& a, std::int64_t gespraech,
                            const json& argumente) {
    auto liste = a.liste.sperren();
    if (!liste) return kontext::ohne_art(std::string(kAuftraegeNichtVerfuegbar));
    const auto gesucht = argumente_lesen<Standabfrage>(argumente);
    if (!gesucht) return std::unexpected(gesucht.error());
    for (const auto& auftrag : **liste) {
        const auto* id = feld(auftrag, "id");
        // Compared as JSON values without conversion: the number 7 finds order 7, the text "7"
        // does not.
        if (!gesucht->requestId || id == nullptr || *id != *gesucht->requestId) continue;
        if (als_i64(feld(auftrag, "conversation")) != gespraech) continue;
        return auftrag;
    }
    return kontext::ohne_art(std::string(kAuftragUnbekanntImGespraech));
}

// Adds the order at the end of the list and returns its id, with which the conversation can ask
// for the status later.
Ergebnis<json> einreihen(Oberflaechenauftraege& a, std::int64_t gespraech, std::string_view name,
                         json argumente, std::int64_t zeit) {
    auto liste = a.liste.sperren();
    if (!liste) return kontext::ohne_art(std::string(kAuftraegeNichtVerfuegbar));
    // Runs before the limit is checked, so outdated orders take no room from new ones. Age alone
    // decides, whatever the status: a finished order stays readable, and counts towards the limit,
    // until its lifetime is over. One exactly that old is removed.
    std::erase_if(**liste, [&](const json& auftrag) {
        return angelegt(auftrag) <= zeit - kOberflaechenauftragLebensdauerMs;
    });
    if ((*liste)->size() >= kOberflaechenauftraegeHoechstens)
        return kontext::ohne_art(std::string(kZuVieleAuftraege));
    // fetch_add returns the value before the increment. The number is drawn after the limit check,
    // so a refused order uses none up.
    const auto id = a.zaehler.fetch_add(1);
    (*liste)->push_back(json{{"id", id},
                             {"conversation", gespraech},
                             {"tool", std::string(name)},
                             {"arguments", std::move(argumente)},
                             {"status", "queued"},
                             {"createdAt", zeit}});
    return json{{"requestId", id}, {"status", "queued"}, {"hint", std::string(kAuftragUebergeben)}};
}

// Category and title are views and here point to string literals; the text is owned because it can
// be built from the result.
struct Hinweis {
    std::string_view kategorie, titel;
    std::string text;
};

// Gives the notice for the conversation, or nothing if the tool is unknown or its card asks for
// none. Failure and cancellation are checked first, since the later texts report a success that
// depends on the kind of tool.
std::optional<Hinweis> chathinweis(std::string_view werkzeug, std::string_view status,
                                   const json& ergebnis) {
    const auto* karte = mitarbeiterkarte_finden(werkzeug);
    const auto art = karte ? karte->fensterhinweis : Fensterhinweis::Keiner;
    if (art == Fensterhinweis::Keiner) return std::nullopt;
    if (status == "failed") {
        const auto* fehler = feld(ergebnis, "error");
        return Hinweis{"error", "Vorgang nicht abgeschlossen",
                       fehler && fehler->is_string() ? fehler->get<std::string>()
                                                     : "Bitte den Vorgang erneut prüfen."};
    }
    if (status == "cancelled")
        return Hinweis{"info", "Auswahl abgebrochen",
                       "Es wurde keine weitere Datei ausgewählt oder gespeichert."};
    if (art == Fensterhinweis::Dateiauswahl) {
        // A missing list or one that is not an array counts as 0 documents.
        const auto* dokumente = feld(ergebnis, "importedDocuments");
        const auto zahl = dokumente && dokumente->is_array() ? dokumente->size() : 0;
        return Hinweis{"success", "Dokumente übernommen",
                       std::to_string(zahl) +
                           " ausgewählte Datei(en) sind jetzt im Themenarchiv dieses Gesprächs "
                           "verfügbar."};
    }
    if (art == Fensterhinweis::Speichern)
        return Hinweis{"success", "Unterlage gespeichert",
                       "Die ausgewählte Unterlage wurde am gewählten Ort gespeichert."};
    return Hinweis{"info", "Arbeitskopie im Editor geöffnet",
                   "Die Unterlage ist zur Bearbeitung geöffnet. Änderungen sind damit noch nicht "
                   "gespeichert."};
}

}  // namespace

// One list for the whole process, created on the first call and kept until the program ends; C++
// makes that first creation safe between threads.
Oberflaechenauftraege& oberflaechenauftraege() {
    static Oberflaechenauftraege a;
    return a;
}

std::vector<json> desktop_werkzeugdefinitionen() {
    std::vector<json> d;
    for (const auto& karte : mitarbeiterkarten())
        if (karte.abschnitt == Werkzeugabschnitt::Desktop)
            d.push_back(katalogeintrag(kartendefinition(karte)));
    return d;
}

// A name without a card is not a dialog tool.
bool ist_dialog_werkzeug(std::string_view name) {
    const auto* karte = mitarbeiterkarte_finden(name);
    return karte && karte->fensterdialog;
}

// Status queries are answered directly. Other calls are completed as their card demands and then
// queued; a tool without a card is queued with its arguments as given, apart from the removed keys
// and the conversation.
Ergebnis<json> desktop_aktion_ausfuehren(MitarbeiterDb& db, Desktopumgebung& u,
                                         std::string_view name, const json& argumente) {
    const auto* karte = mitarbeiterkarte_finden(name);
    const auto auftrag = karte ? karte->fensterauftrag : Fensterauftrag::Wie;
    if (auftrag == Fensterauftrag::Stand) return status_lesen(u.auftraege, db.gespraech, argumente);
    // Works on a copy, and anything but an object becomes an empty one, so that keys can be added
    // below.
    json a = argumente.is_object() ? argumente : json::object();
    // The card's source and preview stay with the action; the window gets the call alone.
    kelvo_schluessel_entfernen(a);
    // Overwrites any conversation named by the caller with the one the database handle stands for.
    a["conversation"] = db.gespraech;
    auto art = argumente_lesen<Auftragsart>(a);
    if (!art) return std::unexpected(art.error());
    const bool dokument = art->kind == "document";
    // Printing goes both ways: kind "document" takes the text of the working document, while kind
    // "mail" falls through to the record branch and gets the text of the mail.
    if (auftrag == Fensterauftrag::Arbeitsdokument || auftrag == Fensterauftrag::Bearbeiten ||
        (auftrag == Fensterauftrag::Drucken && dokument)) {
        if (auto r = arbeitsdokument_ergaenzen(db, u, auftrag, a); !r)
            return std::unexpected(r.error());
    } else if (auftrag == Fensterauftrag::Datensatz || auftrag == Fensterauftrag::Drucken) {
        if (auto r = datensatz_ergaenzen(u, a); !r) return std::unexpected(r.error());
    }
    // The list is locked only in here, so loading documents or asking the provider above does not
    // hold up other users of the list. The clock is read afterwards, so that time does not shorten
    // the pick-up period.
    return einreihen(u.auftraege, db.gespraech, name, std::move(a), jetzt(u.uhr));
}

// Hands the window copies of the queued orders, in the sequence they were queued. Changing the
// status under the lock keeps a second call from delivering the same order again.
Ergebnis<json> oberflaechenauftraege_abholen(Oberflaechenauftraege& a,
                                             const Hauptfensterzugriff& fenster,
                                             const std::function<std::int64_t()>& uhr) {
    auto liste = a.liste.sperren();
    if (!liste) return kontext::ohne_art(std::string(kAuftraegeNichtVerfuegbar));
    json antwort = json::array();
    for (auto& auftrag : **liste) {
        if (auftrag["status"] != "queued") continue;
        // An order that waited too long is marked instead of delivered, so no dialog opens long
        // after the request. It stays in the list, where a status query can still find it as
        // expired.
        if (angelegt(auftrag) < jetzt(uhr) - kOberflaechenauftragAbholfristMs) {
            auftrag["status"] = "expired";
            continue;
        }
        const auto* werkzeug = feld(auftrag, "tool");
        if (werkzeug && werkzeug->is_string() &&
            ist_dialog_werkzeug(werkzeug->get_ref<const std::string&>())) {
            // A dialog needs the main window in front: restore, show, focus, in this sequence.
            // Steps without a function are skipped. If one fails, the current order keeps the
            // status queued.
            for (const auto* schritt :
                 {&fenster.wiederherstellen, &fenster.zeigen, &fenster.fokussieren})
                if (*schritt)
                    if (auto r = (*schritt)(); !r) return kontext::ohne_art(std::move(r.error()));
        }
        auftrag["status"] = "waiting_user";
        // Copied after the status change, so the window receives the order as waiting_user.
        antwort.push_back(auftrag);
    }
    return antwort;
}

// Accepts one result per order, and only while it is waiting_user: an order not yet collected,
// expired or already finished is refused. Where the tool's card asks for it, a notice is then
// written to the order's conversation.
Ergebnis<void> oberflaechenauftrag_abschliessen(Oberflaechenauftraege& a,
                                                const std::filesystem::path& datenordner,
                                                std::uint64_t id, const json& ergebnis,
                                                const std::function<std::int64_t()>& uhr) {
    auto liste = a.liste.sperren();
    if (!liste) return kontext::ohne_art(std::string(kAuftraegeNichtVerfuegbar));
    auto it = std::find_if((*liste)->begin(), (*liste)->end(),
                           [&](const json& auftrag) { return als_u64(feld(auftrag, "id")) == id; });
    if (it == (*liste)->end()) return kontext::ohne_art(std::string(kAuftragUnbekannt));
    auto& auftrag = *it;
    if (auftrag["status"] != "waiting_user")
        return kontext::ohne_art(std::string(kAuftragAbgeschlossen));
    const auto* fehler = feld(ergebnis, "error");
    const auto* abgebrochen = feld(ergebnis, "cancelled");
    // An error text outranks the cancel flag: error "x" with cancelled true gives failed. Only a
    // real boolean true cancels; error null together with the text "true" as cancelled gives
    // completed.
    const std::string status =
        fehler && fehler->is_string()                                          ? "failed"
        : abgebrochen && abgebrochen->is_boolean() && abgebrochen->get<bool>() ? "cancelled"
                                                                               : "completed";
    auftrag["status"] = status;
    auftrag["result"] = ergebnis;
    const auto* werkzeug = feld(auftrag, "tool");
    const auto hinweis = chathinweis(werkzeug && werkzeug->is_string()
                                         ? std::string_view(werkzeug->get_ref<const std::string&>())
                                         : std::string_view(),
                                     status, ergebnis);
    // Tools without a notice end here, before any database is opened.
    if (!hinweis) return {};
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    const auto gespraech = als_i64(feld(auftrag, "conversation"));
    if (!gespraech) return kontext::ohne_art(std::string("Gespräch fehlt."));
    // The handle was opened from the folder alone, so it must be set to the order's conversation
    // before the message is inserted.
    db->gespraech = *gespraech;
    const json karte = json::array({json{
        {"body", hinweis->text}, {"category", hinweis->kategorie}, {"title", hinweis->titel}}});
    // The notice is stored as a fenced block with a JSON array of one entry. dump() writes it on
    // one line and escapes line breaks, so an error text of several lines cannot break up the
    // block.
    const std::string text = "```notices\n" + karte.dump() + "\n```";
    if (auto r = nachricht_einfuegen(*db, "assistent", text, jetzt(uhr)); !r)
        return std::unexpected(r.error());
    return {};
}

}  // namespace kelvo::mitarbeiter
