/*
 * Constant tables for holding an answer's claims against a job: done words, request stems and a
 * sentence for the case that nothing was done. The plain arrays come first and the Erledigtworte
 * bundles only view them, so a list must stand above the bundle that uses it. Array lengths come
 * from the initialisers, so adding a word changes no count. Done words match anywhere and request
 * stems only at the start of a word, which decides how an entry has to be cut. The lists overlap,
 * so a word alone does not tell the kind of change.
 */
#pragma once

// The words by which a final answer of the co-worker says that a call went through, one list per
// kind of change; a card names its kind (`Werkzeugkarte::worte`, and the co-worker's own cards).
// Lower case, found anywhere in a sentence; German and English. Beside them the stems by which a
// user asks for such a change (the start of a word) and what the answer says when a job made none
// of it.

#include <span>
#include <string_view>

namespace kelvo::app::werkzeugruf {

// The bundles below fill the members by position, and three of the four share one type, so two
// swapped lists would still compile. The English done words come last, behind the sentence.
struct Erledigtworte {
    // The spans own nothing: they must view arrays with static storage, such as the constants
    // below. The length comes along from the array, so kEntfernwoerter gives a span of 3.
    std::span<const std::string_view> woerter;
    // Empty when the kind has no request stems, as in kAllgemeinworte.
    std::span<const std::string_view> auftrag{};
    std::string_view nichts{};                     // empty: what the journal confirms
    std::span<const std::string_view> englisch{};  // the done words of an English answer
};

// "gesendet" is also found in "abgesendet" but not in "versendet", which therefore has its own
// entry. The entries with "hat deine" keep the verb, so "deine Antwort fehlt" is no match.
inline constexpr std::string_view kVersandwoerter[] = {
    "gesendet",         "geschickt",         "versendet",
    "verschickt",       "abgeschickt",       "unterwegs",
    "weitergeleitet",   "beantwortet",       "zugestellt",
    "rausgegangen",     "ist raus",          "hat deine zusage",
    "hat deine absage", "hat deine antwort", "hat deine nachricht",
    "hat deine mail"};
// The last three entries make the claim from the recipient's side: "she has your reply" says that
// it was sent without a word for sending.
inline constexpr std::string_view kVersandwords[] = {
    "sent",     "forwarded",      "replied",         "delivered",       "on its way",
    "went out", "has your reply", "has your answer", "has your message"};
// "jetzt" belongs to the entry: "liegt jetzt im Archiv" claims a move, while "liegt im Archiv"
// only states a place and does not match. Singular and plural are separate strings, so both are
// listed.
inline constexpr std::string_view kVerschiebewoerter[] = {
    "verschoben", "liegt jetzt", "liegen jetzt", "einsortiert", "abgelegt", "archiviert"};
// As in the German list, "is now in" claims a move where a bare "is in" would only state a place.
inline constexpr std::string_view kVerschiebewords[] = {"moved", "filed", "archived", "is now in",
                                                        "are now in"};
// The noun counts as well, since "liegt im Papierkorb" claims a deletion without a verb for it.
inline constexpr std::string_view kEntfernwoerter[] = {"gelöscht", "entfernt", "papierkorb"};
// "trash" also covers "trashed", because the match does not stop at the end of a word.
inline constexpr std::string_view kEntfernwords[] = {"deleted", "removed", "trash", "binned"};
// Promises count as claims here: "ab jetzt antworte ich kürzer" says that an instruction was kept,
// although no word for saving occurs in it.
inline constexpr std::string_view kVorgabewoerter[] = {
    "gemerkt",   "gespeichert", "notiert",     "festgehalten", "merke mir",
    "angepasst", "umgestellt",  "eingestellt", "angelegt",     "vermerkt",
    "ab jetzt",  "ab sofort",   "von nun an"};
// The contraction and the long form are different strings, so "i'll remember" does not cover "i
// will remember". Even the pronoun is in lower case, as the match needs it.
inline constexpr std::string_view kVorgabewords[] = {
    "noted",       "saved",         "remembered", "i'll remember", "i will remember",
    "from now on", "going forward", "updated",    "adjusted"};
// "im kalender" is not contained in "in deinem kalender", so both forms are needed.
inline constexpr std::string_view kKalenderwoerter[] = {
    "eingetragen", "im kalender", "in deinem kalender", "steht jetzt", "angelegt",   "verlegt",
    "abgesagt",    "zugesagt",    "eingeplant",         "gebucht",     "gespeichert"};
// Both spellings of "cancelled" are listed, because neither contains the other.
inline constexpr std::string_view kKalenderwords[] = {
    "in your calendar", "on your calendar", "scheduled", "booked", "cancelled",
    "canceled",         "accepted",         "declined",  "moved",  "added"};
// The "jetzt" in the middle breaks the match with "ist leer", so the form with it needs its own
// entry. The same goes for "is empty" and "is now empty" below.
inline constexpr std::string_view kLeerenwoerter[] = {"geleert", "ist jetzt leer", "ist leer",
                                                      "sind jetzt leer"};
inline constexpr std::string_view kLeerenwords[] = {"emptied", "is empty", "is now empty",
                                                    "cleared"};
// "als gelesen" does not occur inside "als ungelesen", so dropping either entry would lose one
// direction of the change.
inline constexpr std::string_view kMarkierwoerter[] = {
    "markiert", "gekennzeichnet", "als gelesen", "als ungelesen", "als beantwortet", "mit stern"};
inline constexpr std::string_view kMarkierwords[] = {"marked", "flagged", "starred", "as read",
                                                     "as unread"};
// "aktiviert" is also found in "deaktiviert", so this one entry covers switching on and off.
// "eingeschaltet" and "ausgeschaltet" share no such part and are listed separately.
inline constexpr std::string_view kAbwesenheitswoerter[] = {
    "abwesenheitsnotiz ist", "abwesenheitsnotiz läuft", "ist aktiv",    "aktiv bis",   "aktiviert",
    "eingeschaltet",         "ausgeschaltet",           "abgeschaltet", "eingerichtet"};
// "activated" likewise covers "deactivated", while "turned on" and "turned off" each need an
// entry.
inline constexpr std::string_view kAbwesenheitswords[] = {
    "is on", "is active", "turned on", "switched on", "activated", "turned off", "set up"};
// "gelöscht" also stands in kEntfernwoerter; which change it claims follows from the card's kind,
// not from the word.
inline constexpr std::string_view kVerwerfwoerter[] = {"verworfen", "zurückgenommen", "storniert",
                                                       "abgebrochen", "gelöscht"};
inline constexpr std::string_view kVerwerfwords[] = {"discarded", "cancelled", "canceled",
                                                     "withdrawn", "dropped"};
// "greift" is in the present tense: "die Regel greift" claims an existing rule without saying that
// it was created.
inline constexpr std::string_view kRegelwoerter[] = {
    "angelegt", "eingerichtet", "gespeichert", "entfernt", "gelöscht", "greift", "ab jetzt"};
inline constexpr std::string_view kRegelwords[] = {"created", "set up",  "saved",
                                                   "removed", "deleted", "from now on"};
// "als favorit" and "favoriten" catch different sentences: "als Favorit markiert" has only the
// first, "in den Favoriten" only the second.
inline constexpr std::string_view kOrdnerwoerter[] = {"umbenannt",   "heißt jetzt", "als favorit",
                                                      "favoriten",   "sortiert",    "angeordnet",
                                                      "reihenfolge", "angeheftet"};
// British and American spelling are both listed; each also covers its plural, since "favorites"
// contains "favorite".
inline constexpr std::string_view kOrdnerwords[] = {
    "renamed", "is now called", "favorite", "favourite", "reordered", "sorted", "pinned"};
inline constexpr std::string_view kEinstellwoerter[] = {
    "eingestellt", "umgestellt",  "geändert", "gespeichert", "angepasst", "aktualisiert",
    "hinzugefügt", "freigegeben", "entfernt", "übernommen",  "ab jetzt",  "ab sofort"};
// "set" appears only together with a verb, because the bare word would also be found in
// "settings".
inline constexpr std::string_view kEinstellwords[] = {"is set",  "are set", "have set",   "changed",
                                                      "updated", "saved",   "adjusted",   "added",
                                                      "shared",  "removed", "from now on"};
inline constexpr std::string_view kQuarantaenewoerter[] = {
    "freigegeben", "blockiert",        "gesperrt",  "als spam",
    "zugelassen",  "vertrauenswürdig", "zugestellt"};
inline constexpr std::string_view kQuarantaenewords[] = {
    "released", "blocked", "as spam", "allowed", "whitelisted", "trusted", "delivered"};
// "rückgängig" stands without its verb, so it matches with whichever form of "machen" the sentence
// uses.
inline constexpr std::string_view kDateiwoerter[] = {
    "gespeichert", "abgelegt",   "verschoben",        "umbenannt", "angewendet",
    "ausgeführt",  "rückgängig", "wiederhergestellt", "exportiert"};
inline constexpr std::string_view kDateiwords[] = {"saved",    "applied", "undone", "restored",
                                                   "exported", "moved",   "renamed"};
inline constexpr std::string_view kBedienwoerter[] = {
    "geklickt", "gedrückt", "getippt", "eingegeben", "gescrollt", "geblättert", "ausgewählt"};
inline constexpr std::string_view kBedienwords[] = {"clicked", "pressed",  "typed",
                                                    "entered", "scrolled", "selected"};
// "angelegt" and "erstellt" are tied to "plan" here; alone they would also match a claim about a
// folder, a rule or an appointment.
inline constexpr std::string_view kPlanwoerter[] = {
    "geplant", "plan angelegt", "plan erstellt", "plan steht", "abgehakt", "schritt erledigt"};
inline constexpr std::string_view kPlanwords[] = {"planned", "plan is ready", "plan created",
                                                  "checked off", "step done"};
// A mix of the special kinds, because a card that names no kind gives no hint which change its
// answer may claim.
inline constexpr std::string_view kAllgemeinwoerter[] = {
    "verschoben", "angelegt",       "erstellt",      "gespeichert", "gelöscht", "entfernt",
    "gesendet",   "versendet",      "umbenannt",     "abgesagt",    "zugesagt", "eingetragen",
    "geändert",   "weitergeleitet", "abgeschlossen", "erledigt",    "bestätigt"};
inline constexpr std::string_view kAllgemeinwords[] = {
    "done", "moved",   "created",   "saved",   "deleted",   "removed",
    "sent", "renamed", "cancelled", "changed", "completed", "finished"};

// German stems first, then English ones.
inline constexpr std::string_view kVersandauftrag[] = {
    "schick",     "send",      "antworte", "beantwort", "schreib", "leite",
    "weiterleit", "verschick", "reply",    "forward",   "answer",  "write"};
// Stems match only at the start of a word, so "sortier" does not cover "einsortieren" and "leg"
// does not cover "ablegen"; those forms have entries of their own.
inline constexpr std::string_view kVerschiebeauftrag[] = {
    "verschieb", "leg", "ablegen", "einsortier", "sortier", "archivier", "move", "file", "archive"};
// "wirf" stands for the split verb in "wirf die Mail weg", where the particle comes later in the
// sentence.
inline constexpr std::string_view kEntfernauftrag[] = {"lösch",  "entfern", "wirf",
                                                       "delete", "remove",  "trash"};
// A stem ends before the inflection: "merk" begins "merke" as well as "merken".
inline constexpr std::string_view kVorgabeauftrag[] = {"merk",     "notier", "künftig", "stell",
                                                       "remember", "note",   "always"};
// Separable verbs need two stems: "eintrag" for "eintragen" and "trag" for "trag den Termin ein".
inline constexpr std::string_view kKalenderauftrag[] = {
    "termin",   "trag", "eintrag",  "kalender", "verleg", "absag",   "zusag",  "buch",
    "schedule", "book", "calendar", "cancel",   "accept", "decline", "meeting"};
inline constexpr std::string_view kLeerenauftrag[] = {"leer", "empty", "clear"};
inline constexpr std::string_view kMarkierauftrag[] = {"markier", "kennzeichn", "mark", "flag"};
// "abwesen" begins both "Abwesenheit" and "abwesend". A hyphen makes a different string, so
// "autoreply" and "auto-reply" are both listed.
inline constexpr std::string_view kAbwesenheitsauftrag[] = {
    "abwesen", "urlaub", "autoreply", "auto-reply", "out-of-office", "vacation", "away"};
// The vowel changes between command and infinitive, so "verwirf" and "verwerf" are both needed, as
// are "brich" and "abbrech".
inline constexpr std::string_view kVerwerfauftrag[] = {"verwirf", "verwerf", "storn",   "abbrech",
                                                       "brich",   "discard", "withdraw"};
inline constexpr std::string_view kRegelauftrag[] = {"regel", "filter", "rule"};
// "umbenenn" covers "umbenennen", and "benenn" covers the split command "benenne den Ordner um".
inline constexpr std::string_view kOrdnerauftrag[] = {
    "umbenenn", "benenn", "favorit", "ordne", "reihenfolge", "rename", "pin", "reorder"};
// "stell", "teil" and "füg" are the openings of split or short commands, such as "füg die Signatur
// hinzu".
inline constexpr std::string_view kEinstellauftrag[] = {
    "stell", "änder",  "signatur", "farbe",  "freigeb", "teil",     "füg",
    "set",   "change", "share",    "colour", "color",   "signature"};
// "gib" serves "gib die Mail frei", which contains no word that begins with "freigeb".
inline constexpr std::string_view kQuarantaeneauftrag[] = {
    "freigeb", "gib",     "blockier", "sperr", "spam",  "zulass",
    "vertrau", "release", "block",    "allow", "trust", "whitelist"};
// "wend" serves "wende den Plan an", while "anwend" serves the unsplit "anwenden".
inline constexpr std::string_view kDateiauftrag[] = {
    "speicher", "anwend", "wend", "rückgängig", "wiederherstell", "exportier", "datei",
    "save",     "apply",  "undo", "restore",    "export",         "file"};
inline constexpr std::string_view kBedienauftrag[] = {"klick",  "drück", "tipp",  "eingeb",
                                                      "scroll", "click", "press", "type"};
// "plan" begins the noun and the verb alike, as in "Plan", "plane" and "planen".
inline constexpr std::string_view kPlanauftrag[] = {"plan", "schritt", "ablauf", "step"};

// The sentence for nothing done contains the done word "gesendet" itself, so running it through
// the same word match would find a claim in it.
inline constexpr Erledigtworte kVersandworte{kVersandwoerter, kVersandauftrag,
                                             "Ich habe nichts gesendet.", kVersandwords};
// The outbox's own orders: sent again or at once.
inline constexpr std::string_view kAusgangsauftrag[] = {"postausgang", "ausgang", "outbox",
                                                        "schick", "send"};
// Shares its done words and its sentence with kVersandworte and differs only in the request stems.
// "schick" and "send" stand in both stem lists, so such a request fits both kinds.
inline constexpr Erledigtworte kAusgangsworte{kVersandwoerter, kAusgangsauftrag,
                                              "Ich habe nichts gesendet.", kVersandwords};
inline constexpr Erledigtworte kVerschiebeworte{kVerschiebewoerter, kVerschiebeauftrag,
                                                "Ich habe nichts verschoben.", kVerschiebewords};
inline constexpr Erledigtworte kEntfernworte{kEntfernwoerter, kEntfernauftrag,
                                             "Ich habe nichts gelöscht.", kEntfernwords};
// The co-worker's own standing orders, rules, memory and settings.
inline constexpr Erledigtworte kVorgabeworte{kVorgabewoerter, kVorgabeauftrag,
                                             "Ich habe nichts gespeichert.", kVorgabewords};
inline constexpr Erledigtworte kKalenderworte{
    kKalenderwoerter, kKalenderauftrag, "Ich habe im Kalender nichts geändert.", kKalenderwords};
inline constexpr Erledigtworte kLeerenworte{kLeerenwoerter, kLeerenauftrag,
                                            "Ich habe keinen Ordner geleert.", kLeerenwords};
inline constexpr Erledigtworte kMarkierworte{kMarkierwoerter, kMarkierauftrag,
                                             "Ich habe nichts markiert.", kMarkierwords};
inline constexpr Erledigtworte kAbwesenheitsworte{kAbwesenheitswoerter, kAbwesenheitsauftrag,
                                                  "Ich habe die Abwesenheitsnotiz nicht geändert.",
                                                  kAbwesenheitswords};
inline constexpr Erledigtworte kVerwerfworte{kVerwerfwoerter, kVerwerfauftrag,
                                             "Ich habe nichts verworfen.", kVerwerfwords};
// The mailbox's inbox rules.
inline constexpr Erledigtworte kRegelworte{
    kRegelwoerter, kRegelauftrag, "Ich habe keine Posteingangsregel geändert.", kRegelwords};
// A folder's name, favourite mark and order.
inline constexpr Erledigtworte kOrdnerworte{kOrdnerwoerter, kOrdnerauftrag,
                                            "Ich habe keinen Ordner geändert.", kOrdnerwords};
// The mailbox's and calendars' settings, signatures, colours and shares.
inline constexpr Erledigtworte kEinstellworte{
    kEinstellwoerter, kEinstellauftrag, "Ich habe keine Einstellung geändert.", kEinstellwords};
// "zugestellt" is also a done word for sending; in this bundle it belongs to a message let out of
// quarantine.
inline constexpr Erledigtworte kQuarantaeneworte{kQuarantaenewoerter, kQuarantaeneauftrag,
                                                 "Ich habe in der Quarantäne nichts geändert.",
                                                 kQuarantaenewords};
// Files on the computer: a file plan's changes, its undo, a saved attachment.
inline constexpr Erledigtworte kDateiworte{kDateiwoerter, kDateiauftrag,
                                           "Ich habe keine Datei geändert.", kDateiwords};
// The user's screen: a click, a key, a scroll, typed text.
inline constexpr Erledigtworte kBedienworte{kBedienwoerter, kBedienauftrag,
                                            "Ich habe am Bildschirm nichts bedient.", kBedienwords};
// The job's own work plan.
inline constexpr Erledigtworte kPlanworte{kPlanwoerter, kPlanauftrag,
                                          "Ich habe keinen Arbeitsplan angelegt.", kPlanwords};
// A card that names none.
inline constexpr Erledigtworte kAllgemeinworte{kAllgemeinwoerter, {}, {}, kAllgemeinwords};

}  // namespace kelvo::app::werkzeugruf
