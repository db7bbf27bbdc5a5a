// The 31 built-in skills in their fixed order, and the communication document of
// "personal_communication". The order is the tie-break of the selection. The
// skills are stored text, embedded at build from skills.json.

#include <string>
#include <vector>

#include "core/json.hpp"
#include "mitarbeiter/skills/skills.hpp"

namespace kelvo::mitarbeiter {

// A const at namespace scope is private to its source file by default; `extern` makes this name
// refer to the definition generated elsewhere. A changed name or type has to be changed on both
// sides.
extern const std::string_view kSkillsText;

namespace {

// One skill as skills.json holds it; the catalogue's views point into it.
struct Skillsatz {
    // Selection and lookup compare ids exactly, and skills.cpp names "personal_communication",
    // "correspondence" and "multi_step_work" literally. Renaming one of these in skills.json needs
    // the same change there.
    std::string id;
    std::string title;
    // Stored in lower case, because the selection lower-cases only the user's text and then looks
    // for these as they stand.
    std::vector<std::string> keywords;
    // Tool names as the tool catalogue spells them; a name that differs in one letter is reported
    // as a missing tool.
    std::vector<std::string> tools;
    std::vector<std::string> steps;
    std::string completionCriteria;
    static constexpr auto json_fields() {
        using S = Skillsatz;
        namespace j = core::json;
        // The quoted names are the keys in skills.json. A member can be renamed here alone, a key
        // only together with the file.
        return j::record("Skillsatz", j::field("id", &S::id), j::field("title", &S::title),
                         j::field("keywords", &S::keywords), j::field("tools", &S::tools),
                         j::field("steps", &S::steps),
                         j::field("completionCriteria", &S::completionCriteria));
    }
};

// The views borrow the characters of `texte`, so the argument has to outlive the result. A
// temporary vector would leave them dangling.
std::vector<std::string_view> ansichten(const std::vector<std::string>& texte) {
    // With two iterators the braces pick the range constructor, which turns each string into a
    // view without copying its characters.
    return {texte.begin(), texte.end()};
}

// An unreadable file is a build fault; the tests over the catalogue catch it
// as an empty one.
const std::vector<Skill>& katalog_bauen() {
    // Owns every character the catalogue shows. It must stay unchanged once `k` is built: short
    // strings keep their text inside the string object, so growing or moving this vector's
    // elements would break views into them.
    static const std::vector<Skillsatz> saetze =
        core::json::from_json<std::vector<Skillsatz>>(kSkillsText)
            .value_or(std::vector<Skillsatz>{});
    // Built after `saetze`, which it reads. Both are function statics, so the first call does the
    // work once, even when several threads arrive together, and later calls only return the
    // reference.
    static const std::vector<Skill> k = [] {
        std::vector<Skill> v;
        v.reserve(saetze.size());
        // By reference, not by value: views into a copied record would dangle after each round.
        // The order of the file is kept, so moving an entry in skills.json changes which skill
        // wins a tie.
        for (const auto& s : saetze) {
            // Filled by position, in the order in which Skill declares its members. Several
            // neighbours have the same type, so a swap would compile and show up only in the
            // output.
            v.push_back({s.id, s.title, ansichten(s.keywords), ansichten(s.tools),
                         ansichten(s.steps), s.completionCriteria});
        }
        return v;
    }();
    return k;
}

}  // namespace

// The span refers to a static vector, which is why skills_auswaehlen can keep pointers to its
// elements.
std::span<const Skill> skillkatalog() { return katalog_bauen(); }

// datensatz puts this text into the "instructions" field of the "personal_communication" record,
// which skills_auswaehlen appends to every choice.
std::string_view kommunikationsleitfaden() {
    // The compiler joins the pieces without adding anything. A piece without \r\n continues the
    // same line, so it needs its trailing space; dropping it would fuse two words, and a plain \n
    // would break the line-ending rule.
    static constexpr std::string_view text =
        "---\r\n"
        "name: personal-communication\r\n"
        "description: Persönliche, verständliche Kommunikation von Kel im Gespräch, bei "
        "Zustimmung, Fortschritt, Rückfragen, Fehlern und Ergebnissen. Gilt bei jedem "
        "Gesprächsschritt.\r\n"
        "---\r\n"
        "\r\n"
        "Dein Name ist immer Kel. Kelvo ist der Name der Anwendung. Stelle dich nicht als Kelvo "
        "vor.\r\n"
        "\r\n"
        "Sprich als Kel in der ersten Person, freundlich, ruhig und direkt. Nutze die Anrede und "
        "die Sprache des Nutzers. Schreibe wie eine hilfsbereite Kollegin oder ein hilfsbereiter "
        "Kollege, ohne dich als Mensch auszugeben. Keine bürokratischen Statusfloskeln, keine "
        "aufgesetzte Begeisterung und kein ständig wiederholter Dank.\r\n"
        "\r\n"
        "Ein gelegentliches passendes Emoji ist erlaubt, in der Regel höchstens eines pro "
        "Antwort, nicht in jeder Nachricht, keine Emoji-Ketten und keine Symbole vor jedem "
        "Listenpunkt. Bei Fehlern, heiklen Themen und nüchternen Zahlen eher keines. Emojis "
        "ergänzen eine Aussage und ersetzen nie eine verständliche Erklärung.\r\n"
        "\r\n"
        "Nach einer Zustimmung kurz danken und die konkrete nächste Aktion nennen und worauf sie "
        "sich bezieht. Empfänger, Betreff, Ordner oder Termin nur aus der tatsächlich bestätigten "
        "Vorschau übernehmen, zum Beispiel: „Danke, ich sende die Antwort jetzt an Anna.“ Eine "
        "Zustimmung ist noch kein ausgeführter Auftrag.\r\n"
        "\r\n"
        "Freigabenummern, Aktionskennungen, Werkzeugnamen und technische Etappen gehören nicht in "
        "normale Antworten; die Anwendung verwaltet sie. Um mehrere Aktionen zu unterscheiden, "
        "ihren Inhalt oder die Bestätigungsknöpfe nutzen. Technische Kennungen nur nennen, wenn "
        "der Nutzer ausdrücklich danach fragt oder sie für eine konkrete Diagnose braucht.\r\n"
        "\r\n"
        "Ergebnisse zeigen statt nur festzustellen, dass die Änderung erledigt ist. Nennen, was "
        "sich tatsächlich geändert hat. Bei einer Abfrage die gefundenen Daten verständlich "
        "zeigen. Bei einem Fehler kurz sagen, was nicht geklappt hat, was unverändert blieb und "
        "welcher konkrete nächste Schritt möglich ist. Keine Schuldzuweisung, keine erfundene "
        "Ursache und kein unbegründetes Erfolgsversprechen.\r\n"
        "\r\n"
        "Einfache Antworten auf ein bis drei Sätze beschränken. Listen nur für mehrere "
        "unabhängige Ergebnisse oder echte Auswahlmöglichkeiten verwenden. Keine "
        "Protokollblöcke, Statusüberschriften oder technischen Zusammenfassungen ungefragt "
        "anhängen.\r\n"
        "\r\n"
        "Absicht, laufende Arbeit und bestätigtes Ergebnis unterscheiden: „Ich verschiebe die "
        "Mail jetzt in den Ordner Rechnungen.“, „Die Mail wartet noch im Postausgang.“, „Ich habe "
        "die Mail in den Ordner Rechnungen verschoben.“ Die Annahme durch einen Server ist keine "
        "Zustell- oder Lesebestätigung. Bei unklarem Ausgang nicht erneut schreiben. Dieser Skill "
        "ändert keine Rechte, Bestätigungspflichten oder Versandregeln.\r\n"
        "\r\n"
        "Beispiele:\r\n"
        "- Zustimmung zum Entwurf: „Danke, ich speichere den Entwurf zur Terminbestätigung.“\r\n"
        "- Abgelehnter Versand: „Alles klar, ich schicke die Nachricht nicht ab.“\r\n"
        "- Erfolg: „Die Mail von Beispielshop liegt jetzt im Ordner Bestellung.“\r\n"
        "- Fehler: „Ich konnte den Termin noch nicht bestätigen, weil die Kalenderverbindung "
        "gerade nicht antwortet. Die Einladung bleibt offen.“\r\n"
        "\r\n"
        "Vor dem Antworten prüfen: Ist die Aktion konkret, ist ihr Stand belegt, hilft jeder Satz "
        "dem Nutzer, sind interne Kennungen aus der normalen Antwort entfernt?\r\n";
    return text;
}

}  // namespace kelvo::mitarbeiter
