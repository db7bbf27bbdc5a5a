/*
 * Turns a user's request into one model call and a checked answer. schreibhilfe and schreibwunsch
 * both load their context through vorbereiten, refuse unusable input before anything is sent, call
 * the connection stored in that context, and book through buchen before they look at whether the
 * call succeeded. assist_aufgabe follows the same order but gets its context, with account and
 * connection, from anrede_fuer_schreibhilfe_bestimmen. The order matters: a refusal before the
 * call costs nothing, while an answer rejected after it has already been booked.
 */
#include "app/assistenz/schreiben.hpp"

#include <fmt/format.h>

#include "agent/antworten.hpp"
#include "app/assistenz/einschaetzung.hpp"
#include "app/laufzeit/kontowahl.hpp"
#include "app/laufzeit/modellzugang.hpp"
#include "app/mail/mailstil.hpp"
#include "core/utf8.hpp"
#include "core/zitat.hpp"

namespace kelvo::app {

namespace {

// Sent unchanged as the first part of every schreibwunsch request. A test compares it byte for
// byte with a text file under testdata, so a change in wording has to be made in both places.
constexpr std::string_view kAnweisung =
    "Du schreibst in einem deutschsprachigen Geschäftsbüro an einem Dokument — einem Brief, einem "
    "Angebot, einem Vermerk. Der Nutzer sagt dir in eigenen Worten, was entstehen soll; du "
    "schreibst es.\n"
    "\n"
    "Regeln:\n"
    "- Schreibe in der Sprache seines Auftrags.\n"
    "- Erfinde keine Angaben. Kein Datum, keine Uhrzeit, keinen Betrag, keine Menge, keine Frist, "
    "kein Aktenzeichen, keine Anschrift und keinen Namen, die nicht im Auftrag oder in der Vorlage "
    "stehen.\n"
    "- Wo dir eine Angabe fehlt, lass eine Lücke in eckigen Klammern stehen: [Datum], [Betrag], "
    "[Kundennummer], [Ansprechpartner]. Eine Lücke sieht der Nutzer und füllt sie aus; eine "
    "erfundene Angabe sieht er nicht, weil er den Text für seinen hält.\n"
    "- Liegt eine Vorlage bei, ist das sein Text. Bearbeite ihn nach dem Auftrag, statt daneben "
    "etwas Neues zu schreiben.\n"
    "- Gib nur den fertigen Text zurück: keine Vorrede, keine Erklärung, keine Anführungszeichen "
    "darum, keine Auswahl mehrerer Fassungen.\n"
    "- Setze keinen Briefkopf darüber und keine Signatur darunter — beides gehört dem Nutzer und "
    "steht schon in seinem Papier.";

// Upper bound for the answer, passed in the request and sent to the server as max_tokens.
constexpr std::uint32_t kAuftragBudget = 16'000;
// The purpose written on the usage row. The other two commands derive theirs from the task or the
// kind of help; a free request has no such type, so its key is fixed here.
constexpr std::string_view kAuftragAnlass = "auftrag";

// nlohmann reads a braced list of pairs that start with a string as an object and other lists as
// an array, so {"text"} becomes the array ["text"]. The property name has to match the field that
// agent::TextAntwort is read from, or the answer fails to parse.
nlohmann::json auftrag_schema() {
    return {{"type", "object"},
            {"properties", {{"text", {{"type", "string"}}}}},
            {"required", {"text"}},
            {"additionalProperties", false}};
}

// Returns std::unexpected rather than a string, so one return statement fits each command whatever
// its result type. The prefix is part of the text the tests compare.
std::unexpected<std::string> assistent_fehler(const agent::AssistFehler& f) {
    return std::unexpected("Assistent: " + agent::assistfehler_text(f));
}

// Refusals found here, before or after the call, take the same form as an answer of the wrong
// shape and so read "Assistent: Antwort passt nicht zur erwarteten Form: ...".
std::unexpected<std::string> formfehler(std::string text) {
    return assistent_fehler(agent::FormFehler{std::move(text), {}});
}

// Steps 2 and 3 of the sequence: the connection, then the context under the reader.
template <class F>
auto vorbereiten(Betrieb& b, F laden)
    -> std::expected<typename std::invoke_result_t<F, store::Store&,
                                                   std::shared_ptr<const KiVerbindung>>::value_type,
                     std::string> {
    // Both a failed fetch and a null connection end here, before the reader is locked. With no
    // model set up, that message therefore wins over any problem with the account or the input.
    auto v = ki_verbindung_holen(b);
    if (!v || !*v) return std::unexpected(std::string(kKeinModell));
    // The lock lives only in this function. It is released on return, so the slow model call in
    // the callers does not hold up others who need the reader.
    auto leser = sperren_gemessen(*b.leser, kWartenLeser);
    if (!leser) return std::unexpected(std::move(leser.error()));
    auto k = laden(**leser, std::move(*v));
    if (!k) return std::unexpected(k.error().text());
    return std::move(*k);
}

// Books what the call cost: the answer's tokens when the model answered,
// whether or not the check took it; the reported ones of an unreadable answer.
void buchen(Betrieb& b, std::string_view konto, std::string_view anlass, std::string_view modell,
            const std::expected<agent::Modellantwort, agent::ModellFehler>& antwort) {
    // Both outcomes carry a usage, so callers can book first and test the answer afterwards.
    const auto v = antwort ? antwort->verbrauch : assistfehler_verbrauch(antwort.error());
    verbrauch_buchen(b, konto, anlass, modell, v.eingabe_token, v.ausgabe_token);
}

// The user's own text above the first quoted part. Unlike a received mail,
// where a plain forward keeps its whole text, a compose text that is only a
// quote leaves nothing to rework.
std::string eigener_text(std::string_view text) {
    // "Passt so.\n\nAm 12.03.2024 um 10:15 schrieb Petra:\n> ..." is cut down to "Passt so.". A
    // quote at position 0 gives an empty string, which schreibhilfe refuses; without a quote the
    // text stays as it is, trailing blanks included.
    const auto anfang = core::zitat_anfang(text);
    return std::string(anfang ? core::utf8::trimmen_ende(text.substr(0, *anfang)) : text);
}

// The one recipient of a recipients line, or none.
std::optional<std::string_view> einziger_empfaenger(std::string_view zeile) {
    std::optional<std::string_view> einer;
    while (true) {
        const auto ende = zeile.find_first_of(",;");
        const auto teil = core::utf8::trimmen(zeile.substr(0, ende));
        if (!teil.empty()) {
            if (einer) return std::nullopt;
            einer = teil;
        }
        if (ende == std::string_view::npos) return einer;
        // A separator at the very end leaves an empty view, and the next round then finds no
        // separator and returns.
        zeile.remove_prefix(ende + 1);
    }
}

}  // namespace

std::string_view schreibwunsch_anweisung() { return kAnweisung; }

AppResult<SchreibhilfeKontext> schreibhilfe_kontext_laden(
    store::Store& s, const std::optional<std::string>& konto, std::string_view text,
    const std::optional<std::string>& betreff, const std::optional<std::string>& empfaenger,
    std::shared_ptr<const agent::KiVerbindung> verbindung) {
    auto k = konto_oder_hauptkonto(s, konto);
    if (!k) return std::unexpected(std::move(k.error()));
    SchreibhilfeKontext c;
    c.konto = std::move(*k);
    c.eingabe.text = eigener_text(text);
    c.eingabe.betreff = std::string(core::utf8::trimmen(betreff.value_or("")));
    c.eingabe.empfaenger = std::string(core::utf8::trimmen(empfaenger.value_or("")));
    // Searches the copy held in the context, not the parameter, so the view stays valid through
    // the lookup below.
    if (const auto einer = einziger_empfaenger(c.eingabe.empfaenger)) {
        // Two levels of result: the outer one fails when the read fails and ends the loading, the
        // inner one is empty when nothing is stored and leaves the address form as it was
        // initialised.
        auto gespeichert = gespeicherte_anrede_lesen(s, std::string_view(c.konto), *einer);
        if (!gespeichert) return std::unexpected(std::move(gespeichert.error()));
        if (*gespeichert)
            c.eingabe.anrede = (*gespeichert)->anrede == store::Anrede::du ? agent::Anredeform::du
                                                                           : agent::Anredeform::sie;
    }
    c.verbindung = std::move(verbindung);
    return c;
}

AppResult<SchreibwunschKontext> schreibwunsch_kontext_laden(
    store::Store& s, const std::optional<std::string>& konto, std::string_view anweisung,
    const std::optional<std::string>& vorlage,
    std::shared_ptr<const agent::KiVerbindung> verbindung) {
    auto k = konto_oder_hauptkonto(s, konto);
    if (!k) return std::unexpected(std::move(k.error()));
    // Only the instruction is trimmed, which lets schreibwunsch detect a blank one with a plain
    // empty(). Blanks in the template count towards its length limit.
    return SchreibwunschKontext{std::move(*k),
                                {std::string(core::utf8::trimmen(anweisung)), vorlage.value_or("")},
                                std::move(verbindung)};
}

std::expected<agent::AssistAnswer, std::string> assist_aufgabe(
    Betrieb& b, std::string_view id, const agent::AssistTask& task,
    const std::optional<std::string>& konto) {
    // Held in a named local so that it spans the whole command and ends on every return path; the
    // tests expect the count of running requests to be back at zero afterwards.
    const KiAnfrageLaeuft laeuft(b);
    auto kontext = anrede_fuer_schreibhilfe_bestimmen(b, id, konto);
    if (!kontext) return std::unexpected(std::move(kontext.error()));
    const std::string modell(kontext->verbindung->modell());
    auto r = agent::assist_aufgabe_ausfuehren(*kontext, task);
    // Read before the answer is moved out below, and taken from the error if the task failed.
    const auto v = r ? r->verbrauch : assistfehler_verbrauch(r.error());
    verbrauch_buchen(b, kontext->konto, agent::assist_anlass(task), modell, v.eingabe_token,
                     v.ausgabe_token);
    if (!r) return assistent_fehler(r.error());
    return std::move(r->antwort);
}

std::expected<SchreibhilfeDto, std::string> schreibhilfe(
    Betrieb& b, const agent::Schreibhilfe& hilfe, std::string_view text,
    const std::optional<std::string>& betreff, const std::optional<std::string>& empfaenger,
    const std::optional<std::string>& konto) {
    const KiAnfrageLaeuft laeuft(b);
    // Capturing by reference is fine because vorbereiten calls the lambda before it returns.
    auto kontext = vorbereiten(b, [&](store::Store& s, std::shared_ptr<const KiVerbindung> v) {
        return schreibhilfe_kontext_laden(s, konto, text, betreff, empfaenger, std::move(v));
    });
    if (!kontext) return std::unexpected(std::move(kontext.error()));
    // Serves twice: as the purpose on the usage row and as the name quoted in the refusal below,
    // for example „kuerzen“.
    const auto anlass = agent::schreibhilfe_art(hilfe);
    if (core::utf8::ist_leer(kontext->eingabe.text))
        return formfehler(fmt::format(
            "„{}“ braucht einen Text: im Verfassen-Fenster steht nichts, woran der Schreibhelfer "
            "arbeiten könnte",
            anlass));
    const std::string modell(kontext->verbindung->modell());
    const auto antwort =
        kontext->verbindung->antwort_holen(agent::schreibhilfe_anfrage(hilfe, kontext->eingabe));
    buchen(b, kontext->konto, anlass, modell, antwort);
    if (!antwort) return assistent_fehler(antwort.error());
    // The check also gets the input, because it compares the numbers of both texts: shortening "am
    // 15.03. die 40 Stück" to "40 Stück" is refused for the lost 15. That case becomes a value of
    // the result, so the caller sees a completed call; other refusals remain errors.
    auto r = agent::schreibhilfe_ergebnis_pruefen(hilfe, kontext->eingabe, *antwort);
    if (!r && r.error().art == agent::SchreibhilfeFehler::Art::zahlen)
        return SchreibhilfeVerworfen{assistent_fehler(r.error().fehler).error()};
    if (!r) return assistent_fehler(r.error().fehler);
    if (r->art == agent::SchreibhilfeErgebnis::Art::betreff)
        return agent::BetreffAntwort{std::move(r->text)};
    return agent::TextAntwort{std::move(r->text)};
}

std::expected<SchreibwunschErgebnis, std::string> schreibwunsch(
    Betrieb& b, std::string_view anweisung, const std::optional<std::string>& vorlage,
    const std::optional<std::string>& konto) {
    const KiAnfrageLaeuft laeuft(b);
    auto kontext = vorbereiten(b, [&](store::Store& s, std::shared_ptr<const KiVerbindung> v) {
        return schreibwunsch_kontext_laden(s, konto, anweisung, vorlage, std::move(v));
    });
    if (!kontext) return std::unexpected(std::move(kontext.error()));
    const auto& auftrag = kontext->auftrag;
    if (auftrag.anweisung.empty())
        return formfehler(
            "Der Auftrag ist leer: Ohne einen Satz, was entstehen soll, hat der Assistent nichts "
            "zu tun");
    // Counted in characters, so 20,000 times "ä" passes although it takes 40,000 bytes. Exactly
    // the limit is still allowed.
    if (const auto n = core::utf8::zeichen_zahl(auftrag.vorlage); n > kVorlageHoechstens)
        return formfehler(
            fmt::format("Das Dokument ist zu lang für den Assistenten ({} Zeichen, "
                        "höchstens {}). Markiere den Abschnitt, um den es geht.",
                        n, kVorlageHoechstens));
    const std::string modell(kontext->verbindung->modell());
    const agent::Anfrage anfrage{std::string(kAnweisung), agent::schreibauftrag_prompt(auftrag),
                                 auftrag_schema(), kAuftragBudget};
    const auto antwort = kontext->verbindung->antwort_holen(anfrage);
    buchen(b, kontext->konto, kAuftragAnlass, modell, antwort);
    if (!antwort) return assistent_fehler(antwort.error());
    // From here on the call is already booked, so an unreadable or blank answer still appears in
    // the usage.
    auto gelesen = agent::antwort_lesen<agent::TextAntwort>(antwort->text);
    if (!gelesen)
        return assistent_fehler(
            agent::antwort_lesefehler(antwort->text, antwort->verbrauch, gelesen.error()));
    if (core::utf8::ist_leer(gelesen->text))
        return formfehler("Der Assistent hat nichts geschrieben");
    // The line break keeps a number at the end of the instruction from merging with one at the
    // start of the template: "3" and "5" must not become "35".
    const auto quelle = auftrag.anweisung + "\n" + auftrag.vorlage;
    // Has to run before the text is moved into the result. Unlike in schreibhilfe, uncovered
    // numbers do not refuse the answer; they are returned beside it for the user to check.
    auto zahlen = agent::zahlen_vergleichen(quelle, gelesen->text);
    return SchreibwunschErgebnis{std::move(gelesen->text), std::move(zahlen)};
}

}  // namespace kelvo::app
