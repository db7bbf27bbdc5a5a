// The assistant's pre-check on 10,000 received mails: `vorpruefung_mail`
// followed by the address-form detection `anrede_erkennen` on each, beside
// ICU lower-casing of the same subjects and bodies alone (the floor: the
// pre-check lower-cases sender, subject and body once, the detection the own
// text). The mails mix business mail with and without quoted replies,
// newsletters and short notes, 300 to 6,000 bytes. Best of several rounds;
// the ratio is ours over the floor.
//
// KELVO_BENCH_RUNDEN picks the number of rounds (5), KELVO_BENCH_MAILS the
// number of mails (10000).

#include <unicode/unistr.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "agent/anrede.hpp"
#include "agent/vorpruefung.hpp"
#include "bestzeit.hpp"

using namespace kelvo;

namespace {

// Generates a fixed list of German mails in memory and runs three measurements over it: pre-check
// with address-form detection, the pre-check alone, and ICU lower-casing as the floor. The mails
// are built once before any timing, so their construction costs nothing in the figures and each
// measurement sees the same input. The counters and the byte total are filled inside the timed
// lambdas and printed at the end, so the output has to follow all three.
struct Mail {
    std::string absender;
    std::string betreff;
    std::string text;
};

// An unset variable gives the default. A set one is raised to at least 1, so "0", "-3" and text
// without a leading number, which atoi reads as 0, all give 1.
int zahl_aus_umgebung(const char* name, int vorgabe) {
    const char* w = std::getenv(name);
    return w ? std::max(1, std::atoi(w)) : vorgabe;
}

// Formal sentences (Sie, Ihre), familiar ones (du, dir) and neutral ones are mixed. They are drawn
// regardless of the greeting, so a mail to Frau Roth can also contain a sentence with du.
const char* const kSaetze[] = {
    "können Sie uns bis Freitag ein Angebot über 40 Stück schicken?",
    "die Lieferung vom 15.03. ist vollständig angekommen, vielen Dank dafür.",
    "wir müssen den Termin am Dienstag leider auf nächste Woche verschieben.",
    "anbei die überarbeitete Fassung des Vertrags mit den Änderungen in Abschnitt 4.",
    "kannst du mir die Zahlen für das dritte Quartal noch heute schicken?",
    "Ihre Rechnung 2024-118 über 1.500,00 Euro ist bei uns eingegangen.",
    "bitte prüfen Sie, ob die Maße der Fensterrahmen so stimmen.",
    "das Treffen mit dem Kunden in München war gut, ich erzähle dir morgen mehr.",
};

// The seed is fixed and the numbers are reduced with %, not with a standard distribution, whose
// results may differ between libraries. The same n therefore gives the same mails everywhere,
// which keeps runs comparable.
std::vector<Mail> mails(int n) {
    std::mt19937 g(7);
    std::vector<Mail> aus;
    aus.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        Mail m;
        // Decides the kind of mail: 0 to 4 formal, 5 to 9 familiar, of which 7 and 8 get a quoted
        // reply and 9 becomes a newsletter. A newsletter thus keeps the familiar greeting and
        // closing.
        const int art = static_cast<int>(g() % 10);
        std::string text = art < 5 ? "Sehr geehrte Frau Roth,\n\n" : "Hallo Jan,\n\n";
        const int saetze = 2 + static_cast<int>(g() % 30);
        for (int s = 0; s < saetze; ++s) {
            text += kSaetze[g() % std::size(kSaetze)];
            // Ends a paragraph after every fourth sentence, at s = 3, 7, 11 and so on.
            text += s % 4 == 3 ? "\n\n" : " ";
        }
        text += art < 5 ? "\n\nMit freundlichen Grüßen\nPetra Sommer\nSommer GmbH\n"
                        : "\n\nLiebe Grüße\nMax\n";
        if (art == 7 || art == 8) {
            text += "\nAm 01.03.2025 um 10:00 schrieb Jan <jan@firma.de>:\n";
            for (int z = 0; z < 20; ++z)
                text += "> " + std::string(kSaetze[g() % std::size(kSaetze)]) + "\n";
        }
        if (art == 9) {
            m.absender = "Shop <newsletter@angebote.shop.de>";
            m.betreff = "Angebote der Woche: 20 % Rabatt";
            text +=
                "\nSie erhalten diese E-Mail, weil Sie sich angemeldet haben.\nHier klicken, "
                "um sich abzumelden: abmelden\n";
        } else {
            // Senders repeat after 97 mails (mail 97 is petra0 again), while the number in the
            // subject differs for each mail.
            m.absender = "Petra Sommer <petra" + std::to_string(i % 97) + "@sommer.de>";
            m.betreff = "AW: Angebot " + std::to_string(1000 + i);
        }
        m.text = std::move(text);
        aus.push_back(std::move(m));
    }
    return aus;
}

template <class T>
void benchmark_nicht_wegoptimieren(const T& wert) {
    // The empty assembly takes the address of the value and declares memory as touched, so the
    // compiler has to assume the value is read and cannot drop its computation.
    asm volatile("" : : "g"(&wert) : "memory");
}

// The floor includes the conversion from UTF-8 to UTF-16 and back, as ICU lower-cases its own
// string type.
std::string icu_klein(const std::string& text) {
    std::string aus;
    icu::UnicodeString::fromUTF8(text).toLower().toUTF8String(aus);
    return aus;
}

}  // namespace

int main() {
    const int runden = zahl_aus_umgebung("KELVO_BENCH_RUNDEN", 5);
    const auto liste = mails(zahl_aus_umgebung("KELVO_BENCH_MAILS", 10000));
    // None of these entries occurs in a generated sender; firma.de appears just in the header of
    // the quoted replies.
    const std::vector<std::string> sperre = {"@werbung.de", "spam.example", "chef@firma.de"};
    const std::vector<std::string> eigene = {"ich@firma.de", "info@firma.de"};

    std::size_t uebergangen = 0;
    std::size_t sicher = 0;
    const double unsere = bench::bestzeit_ms(runden, [&] {
        // Reset in each round, otherwise five rounds over 10,000 mails would report five times the
        // counts.
        uebergangen = sicher = 0;
        for (const auto& m : liste) {
            if (agent::vorpruefung_mail(m.absender, m.betreff, m.text, std::nullopt, sperre,
                                        eigene))
                ++uebergangen;
            // Runs for skipped mails as well, so the time covers both functions on the whole list.
            if (agent::anrede_erkennen(m.text).entscheidung == agent::Anredeentscheidung::sicher)
                ++sicher;
        }
    });
    // Subtracting this from the time above estimates the detection: 100 ms less 60 ms leaves about
    // 40 ms.
    const double nur_vorpruefung = bench::bestzeit_ms(runden, [&] {
        for (const auto& m : liste)
            benchmark_nicht_wegoptimieren(agent::vorpruefung_mail(m.absender, m.betreff, m.text,
                                                                  std::nullopt, sperre, eigene));
    });
    std::size_t bytes = 0;
    const double boden = bench::bestzeit_ms(runden, [&] {
        bytes = 0;
        // Adding up the sizes uses the lower-cased strings, so the work cannot be optimised away.
        // The printed total therefore counts subjects and bodies after lower-casing, without
        // senders.
        for (const auto& m : liste) bytes += icu_klein(m.betreff).size() + icu_klein(m.text).size();
    });

    std::printf(
        "Vorprüfung und Anrede: %zu Mails (%zu Bytes), %zu übergangen, %zu sicher erkannt\n",
        liste.size(), bytes, uebergangen, sicher);
    std::printf("  vorpruefung_mail + anrede_erkennen  %9.1f ms\n", unsere);
    std::printf("  davon vorpruefung_mail allein       %9.1f ms\n", nur_vorpruefung);
    std::printf("  ICU-Kleinschreibung allein          %9.1f ms\n", boden);
    std::printf("  Verhältnis                          %9.2f\n", unsere / boden);
    return 0;
}
