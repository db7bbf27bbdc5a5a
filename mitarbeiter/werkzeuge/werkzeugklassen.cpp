/*
 * Decides from a tool's name, and sometimes its arguments or the job's content, whether the tool
 * only reads, needs approval, or acts on text from outside. The job content is read into small
 * structs here, and `fremdergebnisse` filters its dialog down to the results that hold outside
 * text. `fremdtext_gesehen` builds the yes or no on that list, and `vorgabe_braucht_freigabe` and
 * `einstellung_braucht_quelle` ask it in turn. `fremdquellen_nennen` turns the same list into
 * readable sources, which `vorgabe_quelle` shortens to one line. The functions keep no state
 * between calls: what they know comes from their parameters and the tool tables.
 */
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"

#include <algorithm>
#include <initializer_list>

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/json_felder.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

namespace {

using A = Werkzeugabschnitt;

namespace j = core::json;

// What a chat job's request held besides the user's message: its dialog (a value that is no
// list fails unread), its selection and the outside texts its model requests carried.
struct Auftragsblick {
    std::vector<nlohmann::json> dialog;
    nlohmann::json kontext;
    std::vector<std::string> fremdquellen;
    // Only `dialog` carries its own message for a value of the wrong kind. `fremdtext_gesehen`
    // answers true when this read fails, so an unreadable job counts as one that saw outside text.
    static constexpr auto json_fields() {
        constexpr std::string_view ungelesen = "Der Auftrag ist nicht lesbar.";
        return j::record("Auftragsblick",
                         j::field("dialog", &Auftragsblick::dialog, j::wrong_kind(ungelesen)),
                         j::field("kontext", &Auftragsblick::kontext),
                         j::field("fremdquellen", &Auftragsblick::fremdquellen))
            .lenient();
    }
};
// The tool of a dialog entry; an entry without one is a result.
struct Dialogschritt {
    std::optional<std::string> werkzeug;
    static constexpr auto json_fields() {
        return j::record("Dialogschritt", j::field("werkzeug", &Dialogschritt::werkzeug)).lenient();
    }
};
// The account a call already names; `hauptkonto_einsetzen` reads it before it fills in the main
// account.
struct Kontowahl {
    std::optional<std::string> konto;
    static constexpr auto json_fields() {
        return j::record("Kontowahl", j::field("konto", &Kontowahl::konto)).lenient();
    }
};
// The user's message in a chat job, which `vorgabe_quelle` quotes when nothing from outside was
// seen.
struct Auftragstext {
    std::string text;
    static constexpr auto json_fields() {
        return j::record("Auftragstext", j::field("text", &Auftragstext::text)).lenient();
    }
};

// A name without a co-worker card gives false, so a connection's tool without one does not count
// as changing own orders.
bool eigene_vorgabe(std::string_view werkzeug) {
    const auto* karte = mitarbeiterkarte_finden(werkzeug);
    return karte && karte->eigene_vorgaben;
}

// An own-orders call's answer is the host's, not outside text, unless its card says the answer
// carries what an outside party wrote; so is a writing core tool's (the relay's aside) and a
// request to the main window: each confirms what was done or refused.
bool ergebnis_von_aussen(std::string_view werkzeug) {
    using R = app::werkzeugruf::Werkzeugrecht;
    // The core table is asked first and its answer is final. Reading tools bring outside text, and
    // so do those with the `QuarantaeneSchreiben` right although they write; the other writing
    // core tools do not.
    if (const auto* kern = app::werkzeugruf::kern_werkzeugdefinition_finden(werkzeug))
        return app::werkzeugruf::eingebautes_werkzeug_ist_lesend(*kern) ||
               kern->recht == R::QuarantaeneSchreiben;
    // A name with no card at all, such as an unknown tool, counts as outside. The desktop section
    // is excluded before the flags are looked at, so a desktop card's own flags cannot change its
    // answer.
    const auto* karte = mitarbeiterkarte_finden(werkzeug);
    if (karte && karte->abschnitt == A::Desktop) return false;
    return !karte || !karte->eigene_vorgaben || karte->ergebnis_von_aussen;
}

// A tool result of the dialog that holds outside text, and the call it answers.
struct Fremdergebnis {
    std::string werkzeug;
    nlohmann::json ergebnis;
};

// Those results, first seen first, each tool once.
std::vector<Fremdergebnis> fremdergebnisse(const std::vector<nlohmann::json>& dialog) {
    // One pass pairs each result with the latest call before it, so the order of the dialog
    // matters. A result that comes before any call has nothing to belong to and is skipped.
    std::vector<Fremdergebnis> aus;
    std::optional<std::string> aufruf;
    for (const auto& e : dialog) {
        if (auto w = angaben_lesen<Dialogschritt>(e).werkzeug) {
            aufruf = std::move(w);
            continue;
        }
        if (!aufruf || !ergebnis_von_aussen(*aufruf)) continue;
        // Only the first result of a tool is kept. After two calls of mail.lesen with one result
        // each, the list holds one entry, with the first call's result.
        if (std::ranges::any_of(aus, [&](const auto& f) { return f.werkzeug == *aufruf; }))
            continue;
        // The dialog keeps a result as the text the model read; the card names its mail.
        aus.push_back({*aufruf, dialogergebnis_lesen(e).value_or(nlohmann::json())});
    }
    return aus;
}

// A mail as the card names it: what the user recognises it by.
struct Mailkopf {
    std::string subject;
    std::string fromEmail;
    static constexpr auto json_fields() {
        return j::record("Mailkopf", j::field("subject", &Mailkopf::subject),
                         j::field("fromEmail", &Mailkopf::fromEmail))
            .lenient();
    }
};

// A work document as the card names it.
struct Dokumentkopf {
    std::optional<std::int64_t> dokument;
    std::string name;
    static constexpr auto json_fields() {
        return j::record("Dokumentkopf", j::field("dokument", &Dokumentkopf::dokument),
                         j::field("name", &Dokumentkopf::name))
            .lenient();
    }
};
// What the user selected in the chat: its kind, title and sender.
struct Auswahlkopf {
    std::string titel;
    std::string senderEmail;
    static constexpr auto json_fields() {
        return j::record("Auswahlkopf", j::field("titel", &Auswahlkopf::titel),
                         j::field("senderEmail", &Auswahlkopf::senderEmail))
            .lenient();
    }
};

// The sender decides first: with one, the selection is named like a mail. Otherwise a title that
// is not blank is quoted, and failing that only the bare words remain. `auftrag` is appended as it
// comes, with its leading separator.
std::string auswahl_benennen(const nlohmann::json& auswahl, std::string_view auftrag) {
    const auto kopf = angaben_lesen<Auswahlkopf>(auswahl.is_object() ? auswahl : nlohmann::json());
    if (!kopf.senderEmail.empty())
        return mailquelle_benennen(kopf.titel, kopf.senderEmail) + " (Auswahl im Chat" +
               std::string(auftrag) + ")";
    if (!core::utf8::ist_leer(kopf.titel))
        return "Auswahl im Chat „" + std::string(core::utf8::zeichen_anfang(kopf.titel, 200)) +
               "“" + std::string(auftrag);
    return "Auswahl im Chat" + std::string(auftrag);
}

// Tries the most telling name first: a document, then a mail, then the plain "Werkzeugergebnis".
// Each form ends with the tool's title and the job, so even a result that is no object can be
// traced to its call.
std::string fremdergebnis_benennen(const Fremdergebnis& f, std::string_view auftrag) {
    const std::string wobei = " (" + werkzeug_benennen(f.werkzeug) + std::string(auftrag) + ")";
    if (f.ergebnis.is_object()) {
        // Both the id and a name that is not blank are needed; an object that merely has a `name`
        // does not pass as a document.
        if (const auto dok = angaben_lesen<Dokumentkopf>(f.ergebnis);
            dok.dokument && !core::utf8::ist_leer(dok.name))
            return "Dokument „" + std::string(core::utf8::zeichen_anfang(dok.name, 200)) + "“" +
                   wobei;
        // The mail may sit under the key `mail` or be the result itself. Without a sender address
        // the result is not named as a mail.
        const auto* mail = core::json::feld(f.ergebnis, "mail");
        const auto kopf = angaben_lesen<Mailkopf>(mail && mail->is_object() ? *mail : f.ergebnis);
        if (!kopf.fromEmail.empty())
            return mailquelle_benennen(kopf.subject, kopf.fromEmail) + wobei;
    }
    return "Werkzeugergebnis" + wobei;
}

// The dot is not among the permitted characters, and that keeps the split of a connection tool's
// name unambiguous.
bool teil_gueltig(std::string_view teil) {
    if (teil.empty() || teil.size() > 64) return false;
    for (char c : teil)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

}  // namespace

// Subject and sender come from outside and can be of any length, so both are cut, at 200 and 254.
std::string mailquelle_benennen(std::string_view betreff, std::string_view absender) {
    return "Mail „" + std::string(core::utf8::zeichen_anfang(betreff, 200)) + "“ von " +
           std::string(core::utf8::zeichen_anfang(absender, 254));
}

// The lookup falls from the co-worker's card to the core table, then to the connection form. A
// card with an empty title does not end the search, and a name that matches nothing is not echoed
// to the user.
std::string werkzeug_benennen(std::string_view name) {
    if (const auto* karte = mitarbeiterkarte_finden(name); karte && !kartentitel(*karte).empty())
        return std::string(kartentitel(*karte));
    if (const auto* kern = app::werkzeugruf::kern_werkzeugdefinition_finden(name);
        kern && !kartentitel(*kern).empty())
        return std::string(kartentitel(*kern));
    if (ist_anbindung_werkzeugname(name)) {
        // The connection's tool keeps the name its server gave it: it has no other.
        const auto rest = name.substr(name.find('.') + 1);
        const auto punkt = rest.find('.');
        return "Werkzeug „" + std::string(rest.substr(punkt + 1)) + "“ der Anbindung „" +
               std::string(rest.substr(0, punkt)) + "“";
    }
    return "unbekanntes Werkzeug";
}

// Looks for each " · Auftrag " marker, takes the code name before it and the digits after it, and
// swaps the code for the tool's title. "Werkzeugergebnis von kalender.termine · Auftrag 3" becomes
// "Werkzeugergebnis (", the title, then " · Auftrag 3)".
std::string quelle_lesbar(std::string_view text) {
    constexpr std::string_view kAuftrag = " · Auftrag ";
    constexpr std::string_view kAlt = "Werkzeugergebnis von ";
    const auto codezeichen = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    };
    // The user's words and a quoted title (a subject, a name) stay as written.
    if (text.starts_with("Nutzerauftrag: ")) return std::string(text);
    // A position lies inside a quotation when more opening than closing marks come before it. A
    // mail subject that happens to look like an old source is therefore left alone.
    const auto zitiert = [text](std::size_t bis) {
        const auto zahl = [&](std::string_view zeichen) {
            std::size_t n = 0;
            for (auto i = text.find(zeichen); i < bis; i = text.find(zeichen, i + 1)) ++n;
            return n;
        };
        return zahl("„") > zahl("“");
    };
    std::string aus;
    std::size_t pos = 0;
    for (auto a = text.find(kAuftrag); a != std::string_view::npos; a = text.find(kAuftrag, pos)) {
        // Stops at `pos`, since the text before it has already been copied to the result.
        auto b = a;
        while (b > pos && codezeichen(text[b - 1])) --b;
        auto ende = a + kAuftrag.size();
        while (ende < text.size() && text[ende] >= '0' && text[ende] <= '9') ++ende;
        const auto code = text.substr(b, a - b);
        // The length test comes first so that the subtraction in `substr` cannot wrap below zero
        // and the prefix cannot reach into text already copied.
        const bool alt =
            b - pos >= kAlt.size() && text.substr(b - kAlt.size(), kAlt.size()) == kAlt;
        const bool klammer = b > pos && text[b - 1] == '(';
        const bool bekannt = mitarbeiterkarte_finden(code) ||
                             app::werkzeugruf::kern_werkzeugdefinition_finden(code) ||
                             ist_anbindung_werkzeugname(code);
        // A replacement needs a known tool, at least one digit, one of the two old forms and no
        // open quotation. If one is missing, the stretch up to `ende` is copied unchanged.
        if (!bekannt || ende == a + kAuftrag.size() || !(alt || klammer) || zitiert(b)) {
            aus += text.substr(pos, ende - pos);
        } else if (alt) {
            aus += text.substr(pos, b - kAlt.size() - pos);
            aus += "Werkzeugergebnis (" + werkzeug_benennen(code) +
                   std::string(text.substr(a, ende - a)) + ")";
        } else {
            // The opening bracket before the code is copied along, and the closing one follows
            // with the next stretch, so "(mail.lesen · Auftrag 3)" changes only between its
            // brackets.
            aus += text.substr(pos, b - pos);
            aus += werkzeug_benennen(code) + std::string(text.substr(a, ende - a));
        }
        // `ende` lies past the marker just handled, so each round moves forward and the loop ends.
        pos = ende;
    }
    aus += text.substr(pos);
    return aus;
}

bool einer_von(std::string_view name, std::initializer_list<std::string_view> namen) {
    for (auto n : namen)
        if (n == name) return true;
    return false;
}

std::optional<nlohmann::json> dialogergebnis_lesen(const nlohmann::json& eintrag) {
    const auto* e = core::json::feld(eintrag, "ergebnis");
    if (!e) return std::nullopt;
    if (!e->is_string()) return *e;
    auto gelesen = j::parse(e->get_ref<const std::string&>());
    if (!gelesen) return std::nullopt;
    return std::move(*gelesen);
}

// "anbindung.crm" fails for want of a second dot. "anbindung.a.b.c" fails too, because the split
// is at the first dot of the rest and "b.c" contains another.
bool ist_anbindung_werkzeugname(std::string_view name) {
    constexpr std::string_view kAnfang = "anbindung.";
    if (!name.starts_with(kAnfang)) return false;
    const auto rest = name.substr(kAnfang.size());
    const auto punkt = rest.find('.');
    if (punkt == std::string_view::npos) return false;
    return teil_gueltig(rest.substr(0, punkt)) && teil_gueltig(rest.substr(punkt + 1));
}

bool ist_ablauf_werkzeug(std::string_view name) {
    const auto* karte = mitarbeiterkarte_finden(name);
    return karte && karte->abschnitt == A::Ablauf;
}

// Goes by the card alone, without a registry, so it also answers for a tool that no family
// registered.
bool dokumente_werkzeug_ist_lesend(std::string_view name) {
    const auto* karte = mitarbeiterkarte_finden(name);
    return karte && karte->abschnitt == A::Dokumente && karte->lesend;
}

// A core entry is judged by the ending of its right, as with "dateien-lesen"; the others go by
// their card's flag. An unregistered name gives false and so counts as writing.
bool eingebautes_werkzeug_ist_lesend(const Werkzeugregister& r, std::string_view name) {
    const auto* e = r.finden(name);
    if (!e) return false;
    if (e->abschnitt == A::Kern) return e->kern->recht.ends_with("-lesen");
    const auto* karte = mitarbeiterkarte_finden(name);
    return karte && karte->lesend;
}

bool werkzeug_ist_lesend(const Werkzeugregister& r, std::string_view name,
                         const Anbindungslesend& anbindung_werkzeug_ist_lesend) {
    // The form of the name decides before the registry is asked. With no function given, the first
    // half of the test is false and nothing is called.
    if (ist_anbindung_werkzeugname(name))
        return anbindung_werkzeug_ist_lesend && anbindung_werkzeug_ist_lesend(name);
    return eingebautes_werkzeug_ist_lesend(r, name);
}

// The checks run from the strictest to the most specific: an unregistered name waits for approval,
// a tool outside the core follows its card, and a core tool passes through the three tests below.
bool werkzeug_braucht_freigabe(const Werkzeugregister& r, std::string_view name,
                               const nlohmann::json& argumente) {
    const auto* e = r.finden(name);
    if (!e) return true;
    if (e->abschnitt != A::Kern) {
        const auto* karte = mitarbeiterkarte_finden(name);
        return karte && karte->freigabe;
    }
    // This rule may depend on the arguments. When it gives an answer, that answer stands, even a
    // false for a row marked `folgenreich`; only without one do the next lines count.
    if (const auto* karte = app::werkzeugruf::kern_werkzeugdefinition_finden(name))
        if (auto regel = app::werkzeugruf::mitarbeiterfreigabe(*karte, argumente)) return *regel;
    if (e->kern && e->kern->folgenreich) return true;
    // What is left is a registered core tool without serious consequences. It needs approval only
    // if `ist_bekanntes_werkzeug` keeps it out of the catalogue.
    return !ist_bekanntes_werkzeug(r, name);
}

// Doubt counts as seen: a job that is no chat, content that is no object and an unreadable dialog
// all give true. False needs a chat with no selection, no stored sources and no outside result in
// its dialog.
bool fremdtext_gesehen(std::string_view art, const nlohmann::json& inhalt) {
    if (art != "chat" || !inhalt.is_object()) return true;
    const auto blick = argumente_lesen<Auftragsblick>(inhalt);
    if (!blick) return true;
    return !blick->kontext.is_null() || !blick->fremdquellen.empty() ||
           !fremdergebnisse(blick->dialog).empty();
}

bool vorgabe_braucht_freigabe(std::string_view name, const nlohmann::json& /*argumente*/,
                              std::string_view art, const nlohmann::json& inhalt) {
    if (hat_weg(name, Weg::Thema)) {
        // A topic's title and summary steer every later request of its conversations. Background
        // work opens the topics of mails by design; their titles keep the mail as their origin.
        return art == "chat" && fremdtext_gesehen(art, inhalt);
    }
    // For a job that is no chat the second test is true at once, so there a call that changes own
    // orders waits whatever the content holds.
    return eigene_vorgabe(name) && fremdtext_gesehen(art, inhalt);
}

bool einstellung_braucht_quelle(std::string_view name, std::string_view art,
                                const nlohmann::json& inhalt) {
    return einer_von(name, {"mail.set_preferences", "desktop.set_preferences"}) &&
           fremdtext_gesehen(art, inhalt);
}

// The order is fixed: results of the dialog, then the selection of a chat, then the sources stored
// earlier. `vorgabe_quelle` names only the first few, so this order decides which ones the user
// gets to read.
std::vector<std::string> fremdquellen_nennen(std::string_view art, std::int64_t arbeit,
                                             const nlohmann::json& inhalt) {
    const std::string auftrag = " · Auftrag " + std::to_string(arbeit);
    const auto blick = angaben_lesen<Auftragsblick>(inhalt);
    std::vector<std::string> teile;
    for (const auto& f : fremdergebnisse(blick.dialog))
        teile.push_back(fremdergebnis_benennen(f, auftrag));
    if (art == "chat" && !blick.kontext.is_null())
        teile.push_back(auswahl_benennen(blick.kontext, auftrag));
    // Stored sources are rewritten before the comparison. Otherwise an old form and a new form of
    // the same source would both be listed.
    for (const auto& gespeichert : blick.fremdquellen)
        if (auto q = quelle_lesbar(gespeichert); std::ranges::find(teile, q) == teile.end())
            teile.push_back(std::move(q));
    return teile;
}

std::string vorgabe_quelle(std::string_view art, std::int64_t arbeit,
                           const nlohmann::json& inhalt) {
    if (art == "chat" && !fremdtext_gesehen(art, inhalt))
        return "Nutzerauftrag: " + std::string(core::utf8::zeichen_anfang(
                                       angaben_lesen<Auftragstext>(inhalt).text, 2'000));
    // The list can be empty although outside text is assumed, for instance in a background job
    // without a dialog. Then the job's kind and number serve as the source, and `front` below is
    // not reached.
    const auto teile = fremdquellen_nennen(art, arbeit, inhalt);
    if (teile.empty()) return std::string(art) + " · Auftrag " + std::to_string(arbeit);
    // The card names the first few; a long conversation must not bury its other rows.
    constexpr std::size_t kGenannt = 5;
    std::string text = teile.front();
    // With seven sources the first five are joined by "; " and "; und 2 weitere" follows.
    for (std::size_t i = 1; i < teile.size() && i < kGenannt; ++i) text += "; " + teile[i];
    if (teile.size() > kGenannt)
        text += "; und " + std::to_string(teile.size() - kGenannt) + " weitere";
    return text;
}

void hauptkonto_einsetzen(const Werkzeugregister& r, std::string_view name,
                          nlohmann::json& argumente, const std::optional<std::string>& konto) {
    // The shortest prefix below, "mail.", has five characters, so a shorter name cannot match. An
    // unregistered name is not read only and goes on to the prefix test.
    if (!konto || eingebautes_werkzeug_ist_lesend(r, name) || name.size() < 5) return;
    bool schreibend_mit_konto = false;
    for (auto anfang : {"mail.", "kalender.", "kontakte.", "aufgaben.", "notizen."})
        schreibend_mit_konto = schreibend_mit_konto || name.starts_with(anfang);
    if (!schreibend_mit_konto || !argumente.is_object()) return;
    // An account the call names itself is kept. A missing or blank one is replaced below, and
    // arguments that are no object have already been left untouched.
    if (const auto k = angaben_lesen<Kontowahl>(argumente).konto; k && !core::utf8::ist_leer(*k))
        return;
    argumente["konto"] = *konto;
}

// Entries without a tool, the results, are passed over. A "kalender." name the registry does not
// hold counts as a change, since it is not known to be read only.
bool kalenderaenderung_enthalten(const Werkzeugregister& r,
                                 std::span<const nlohmann::json> eintraege) {
    for (const auto& e : eintraege) {
        const auto w = angaben_lesen<Dialogschritt>(e).werkzeug;
        if (!w) continue;
        const auto& name = *w;
        if (name.starts_with("kalender.") && !eingebautes_werkzeug_ist_lesend(r, name)) return true;
    }
    return false;
}

}  // namespace kelvo::mitarbeiter
