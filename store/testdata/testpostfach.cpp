// Test-only program: writes a seeded tarvex.db through the store's own
// functions, for the interface's end-to-end tests and by hand:
//   kelvo_testpostfach <data folder> [number of inbox mails] [number of events] [number of
//   contacts]
// Two accounts (the main one with folders of every role and a subfolder, a
// shared mailbox without a trash folder), a few thousand German mails, and
// the hostile and special mails the reading pane must handle: remote images,
// a <base> with relative links, a script, a meta refresh, a link whose text
// carries U+202E, an invitation and attachments, and for the mail assistant a
// deadline, two tasks, a meeting proposal and a signature block. With a number of events,
// that many in March 2025 for the calendar benchmark: 100 daily series
// (master and occurrences) and single events for the rest. With a number of
// contacts, that many in the main account's standard address book for the
// contacts benchmark, names spread over every letter and a few digits.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/model.hpp"
#include "store/konten.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/ordner.hpp"
#include "store/pim/kontakte.hpp"
#include "store/pim/termine.hpp"
#include "store/store.hpp"

namespace {

using namespace kelvo;

// The address doubles as the account's id: main adds the account under it, and folders, mails,
// events and contacts name it in `account`. A changed value here therefore moves all of them
// together.
constexpr const char* kHaupt = "anna.berger@beispiel.de";
constexpr const char* kTeam = "team@beispiel.de";
// A fixed base so that the data are the same on every run: 2025-03-17 09:00 UTC, a Monday.
constexpr std::int64_t kBasis = 1742202000000;
// Times are Unix milliseconds, so offsets are written as multiples of this, as in 133 * kMinute
// for 2 hours 13 minutes.
constexpr std::int64_t kMinute = 60'000;

// Without `eltern` the folder's parent keeps its default. A subfolder passes the id of its parent,
// not the display name.
core::Folder ordner(const char* konto, const char* id, const char* name, core::FolderRole rolle,
                    const char* eltern = nullptr) {
    core::Folder f;
    f.id = id;
    f.account = konto;
    f.name = name;
    f.role = rolle;
    if (eltern) f.parent = eltern;
    return f;
}

// Picked by index modulo 8, while the subjects below repeat after 10, so the same pair of sender
// and subject returns only after 40 mails. Reordering either list changes the data of every
// generated mail.
const std::vector<std::pair<std::string, std::string>> kAbsender = {
    {"Jonas Keller", "jonas.keller@beispiel.de"},
    {"Miriam Vogt", "miriam.vogt@beispiel.de"},
    {"Felix Hartmann", "felix.hartmann@beispiel.de"},
    {"Lena Schubert", "lena.schubert@beispiel.de"},
    {"Stadtwerke Nord", "service@stadtwerke-nord.example"},
    {"Özlem Çelik", "oezlem.celik@beispiel.de"},
    {"Jürgen Weiß", "juergen.weiss@beispiel.de"},
    {"Buchhaltung", "buchhaltung@beispiel.de"},
};
const std::vector<std::string> kThemen = {
    "Angebot für die Frühjahrsaktion",
    "Protokoll Teamsitzung",
    "Rechnung März",
    "Urlaubsvertretung",
    "Messestand Hannover",
    "Lieferzeiten im Sommer",
    "Änderung der Öffnungszeiten",
    "Quartalszahlen",
    "Einladung zum Grillfest",
    "Rückfrage zur Bestellung",
};

// Everything but the ids, folder and time follows from `i`, without randomness. For i = 12 the
// sender is entry 4, the subject "Rechnung März (12)", and the mail is unread and not flagged.
core::Message mail(const char* konto, const char* folder, std::string id, std::size_t i,
                   std::int64_t zeit) {
    const auto& [name, adresse] = kAbsender[i % kAbsender.size()];
    core::Message m;
    m.id = std::move(id);
    m.account = konto;
    m.folder = folder;
    // Each mail is a thread of its own. This reads `m.id` because `id` has been moved from.
    m.thread = m.id;
    m.from = core::Address{name, adresse};
    m.to = {core::Address{std::string("Anna Berger"), kHaupt}};
    // The first ten subjects stand bare; from i = 10 on the number is appended, so that repeated
    // topics can still be told apart.
    m.subject =
        kThemen[i % kThemen.size()] + (i >= kThemen.size() ? " (" + std::to_string(i) + ")" : "");
    m.received_at = zeit;
    m.body_text = "Hallo Anna,\n\nhier die Nachricht Nummer " + std::to_string(i) + " zum Thema " +
                  kThemen[i % kThemen.size()] + ".\n\nViele Grüße\n" + name;
    // Every third mail, starting with i = 0, is unread and every 17th is flagged; i = 0, 51 and
    // 102 are both.
    m.is_read = i % 3 != 0;
    m.is_flagged = i % 17 == 0;
    return m;
}

// Takes any result that tests as a bool and has `error().text()`. It reports the failure itself,
// so callers can chain calls with || and stop at the first that fails.
bool ok(const auto& r, const char* was) {
    if (r) return true;
    std::fprintf(stderr, "%s: %s\n", was, r.error().text().c_str());
    return false;
}

// 2025-03-01 00:00 UTC.
constexpr std::int64_t kMaerz = 1740787200000;
// A fixed 24 hours, so a daily series keeps its time in UTC. In German local time it moves by an
// hour from 30 March 2025, when summer time begins.
constexpr std::int64_t kTag = 1440 * kMinute;

core::CalendarEvent termin(std::string id, std::string titel, std::int64_t beginn,
                           std::int64_t dauer) {
    core::CalendarEvent t;
    t.id = std::move(id);
    t.account = kHaupt;
    t.title = std::move(titel);
    t.starts_at = beginn;
    t.ends_at = beginn + dauer;
    // Evaluated from left to right: minutes since 1970, modulo 9, plus 1, which gives rooms 1 to
    // 9. A day has 1440 minutes, a multiple of 9, so a series keeps its room: one at 07:15 UTC is
    // in "Raum 4" every day.
    t.location = std::string("Raum ") + std::to_string(beginn / kMinute % 9 + 1);
    return t;
}

// Series i meets daily through March at its own hour; the occurrences name
// their master as a CalDAV provider does.
bool termine_ablegen(store::Store& s, std::size_t anzahl) {
    // The series come first and take up to 100 * 31 = 3100 events; single events appear only above
    // that number. Asking for 40 gives all 31 of serie-0 and 9 of serie-1.
    constexpr std::size_t kSerien = 100;
    std::size_t gelegt = 0;
    for (std::size_t i = 0; i < kSerien && gelegt < anzahl; ++i) {
        // Starts lie between 06:00 and 17:45 UTC and repeat after 12 series. Series 5 gets 6 + 5
        // hours and one quarter, thus 11:15, and so does series 17.
        const auto stunde = static_cast<std::int64_t>(6 + i % 12) * 60 * kMinute +
                            static_cast<std::int64_t>(i % 4) * 15 * kMinute;
        const std::string master = "serie-" + std::to_string(i);
        // `gelegt` counts across both loops and the one for single events, so the total ends
        // exactly at `anzahl`, even in the middle of a series.
        for (std::int64_t tag = 0; tag < 31 && gelegt < anzahl; ++tag, ++gelegt) {
            auto t = termin(tag == 0 ? master : master + "-" + std::to_string(tag),
                            kThemen[i % kThemen.size()] + " " + std::to_string(i),
                            kMaerz + tag * kTag + stunde, 30 * kMinute);
            // Day 0 is the master: it has the plain id, such as "serie-5", and alone carries the
            // rule. Later days are stored as events of their own, "serie-5-1" and so on, and point
            // back to that id.
            if (tag == 0)
                t.recurrence = "FREQ=DAILY;COUNT=31";
            else
                t.extensions["dav.serientermin"] = master;
            if (!ok(store::store_upsert_termin(s, t), "Serientermin")) return false;
        }
    }
    // Continues from the count the series reached. The factor 7 spreads the minutes: j = 10 falls
    // on 11 March at 08:10 UTC. Starts stay between 08:00 and 17:59.
    for (std::size_t j = 0; gelegt < anzahl; ++j, ++gelegt) {
        const auto beginn = kMaerz + static_cast<std::int64_t>(j % 31) * kTag +
                            static_cast<std::int64_t>(8 + j % 10) * 60 * kMinute +
                            static_cast<std::int64_t>(j * 7 % 60) * kMinute;
        if (!ok(store::store_upsert_termin(
                    s, termin("t-" + std::to_string(j), "Termin " + std::to_string(j), beginn,
                              45 * kMinute)),
                "Termin"))
            return false;
    }
    return true;
}

const std::vector<std::string> kVornamen = {"Anna",  "Ben", "Clara", "Dieter", "Emine",
                                            "Frank", "Gül", "Hanna", "Ines",   "Jan"};
// The last entry is the one that starts with a digit; `kontakte_ablegen` recognises it by its
// leading '1' and leaves out the first name.
const std::vector<std::string> kNachnamen = {
    "Adler",   "Ägidius", "Bauer",  "Christ", "Dorn",          "Engel", "Fuchs",   "Graf",
    "Huber",   "Imhof",   "Jung",   "Kraus",  "Lang",          "Maier", "Neumann", "Otto",
    "Özdemir", "Peters",  "Quast",  "Roth",   "Schulz",        "Thiel", "Ulrich",  "Vogel",
    "Wolf",    "Xaver",   "Yilmaz", "Zander", "1. FC Beispiel"};

bool kontakte_ablegen(store::Store& s, std::size_t anzahl) {
    // With no contacts wanted, no address book is created either.
    if (anzahl == 0) return true;
    if (!ok(store::store_upsert_kontaktordner(
                s, core::PimOrdner{"kontakte", kHaupt, "Kontakte", true}),
            "Adressbuch"))
        return false;
    for (std::size_t i = 0; i < anzahl; ++i) {
        core::Contact k;
        k.id = "k" + std::to_string(i);
        k.account = kHaupt;
        // Must equal the id of the address book stored above, which ties the contact to it.
        k.collection = "kontakte";
        const auto& vor = kVornamen[i % kVornamen.size()];
        // The first name changes with each contact, the surname after every ten: i = 123 becomes
        // "Lang Dieter 123". The name with a digit is first reached at i = 280, so it takes at
        // least 281 contacts to cover the whole list.
        const auto& nach = kNachnamen[(i / kVornamen.size()) % kNachnamen.size()];
        // Surname first, so that the names begin with every letter.
        k.display_name = nach.front() == '1' ? nach + " " + std::to_string(i)
                                             : nach + " " + vor + " " + std::to_string(i);
        k.emails = {"kontakt" + std::to_string(i) + "@beispiel.de"};
        // Phone and organisation are left out of most contacts, so that sparse entries occur too.
        // Contact 12 has both, contact 1 neither.
        if (i % 3 == 0) k.phones = {"+49 30 " + std::to_string(1000000 + i)};
        if (i % 4 == 0) k.organization = "Firma " + std::to_string(i % 97);
        if (!ok(store::store_upsert_kontakt(s, k), "Kontakt")) return false;
    }
    return true;
}

}  // namespace

// Exit code 2 means a missing folder argument, 1 a failed store operation, already reported by
// `ok`, and 0 success. What was stored before a failure is not removed here.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "Aufruf: kelvo_testpostfach <Datenordner> [Anzahl]\n");
        return 2;
    }
    const std::filesystem::path ordnerpfad = argv[1];
    // `strtoul` yields 0 for text that is no number, so such an argument means none, not the
    // default of 3000.
    const std::size_t anzahl = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 3000;
    const std::size_t termine = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 0;
    const std::size_t kontakte = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 0;
    std::error_code fehler;
    // The overload with an error code does not throw, and the code is not read afterwards; whether
    // the program goes on is decided by opening the store.
    std::filesystem::create_directories(ordnerpfad, fehler);
    auto geoeffnet = store::store_oeffnen(ordnerpfad / "tarvex.db");
    if (!ok(geoeffnet, "Öffnen")) return 1;
    store::Store& s = *geoeffnet;

    // The accounts are added before the settings, folders and mails that refer to them by id; the
    // first failure skips the rest of the chain.
    if (!ok(store::store_add_account(s, kHaupt, "Anna Berger", kHaupt, "imap"), "Konto") ||
        !ok(store::store_set_account_setting(s, kHaupt, "protokoll", "imap"), "Protokoll") ||
        !ok(store::store_add_account(s, kTeam, "Team Beispiel", kTeam, "ews"), "Teamkonto") ||
        !ok(store::store_set_account_setting(s, kTeam, "protokoll", "ews-geteilt"), "Protokoll") ||
        !ok(store::store_set_meta(s, "ms_konto", kHaupt), "Hauptkonto"))
        return 1;

    using R = core::FolderRole;
    // The parent "Projekte" stands before its child, whose id repeats the path while its name is
    // only the last part.
    const std::vector<core::Folder> haupt = {
        ordner(kHaupt, "INBOX", "Posteingang", R::inbox),
        ordner(kHaupt, "Entwuerfe", "Entwürfe", R::drafts),
        ordner(kHaupt, "Gesendet", "Gesendet", R::sent),
        ordner(kHaupt, "Archiv", "Archiv", R::archive),
        ordner(kHaupt, "Papierkorb", "Papierkorb", R::trash),
        ordner(kHaupt, "Projekte", "Projekte", R::other),
        ordner(kHaupt, "Projekte/Messe", "Messe", R::other, "Projekte"),
    };
    const std::vector<core::Folder> team = {
        ordner(kTeam, "INBOX", "Posteingang", R::inbox),
        ordner(kTeam, "Ablage", "Ablage", R::other),
    };
    if (!ok(store::store_replace_folders(s, kHaupt, haupt), "Ordner") ||
        !ok(store::store_replace_folders(s, kTeam, team), "Teamordner"))
        return 1;

    for (std::size_t i = 0; i < anzahl; ++i) {
        // Newest first, every 2 hours 13 minutes back from the base.
        auto m = mail(kHaupt, "INBOX", "m" + std::to_string(i), i,
                      kBasis - static_cast<std::int64_t>(i) * 133 * kMinute);
        if (!ok(store::store_upsert_message(s, m), "Nachricht")) return 1;
    }
    // One mail a day, going back from the day before the base: odd numbers go to "Archiv", even
    // ones to "Projekte/Messe", 20 each. The shift by 3 keeps a0 from having the sender and
    // subject of m0.
    for (std::size_t i = 0; i < 40; ++i) {
        auto m = mail(kHaupt, i % 2 ? "Archiv" : "Projekte/Messe", "a" + std::to_string(i), i + 3,
                      kBasis - static_cast<std::int64_t>(i + 1) * 1440 * kMinute);
        if (!ok(store::store_upsert_message(s, m), "Ablage")) return 1;
    }
    for (std::size_t i = 0; i < 12; ++i) {
        auto m = mail(kTeam, "INBOX", "t" + std::to_string(i), i + 1,
                      kBasis - static_cast<std::int64_t>(i) * 300 * kMinute);
        if (!ok(store::store_upsert_message(s, m), "Teampost")) return 1;
    }
    // `mail` fills in a received message, so sender and recipient are turned round afterwards.
    // Being read is set outright and does not depend on the index chosen.
    auto gesendet = mail(kHaupt, "Gesendet", "s1", 1, kBasis - 90 * kMinute);
    gesendet.from = core::Address{std::string("Anna Berger"), kHaupt};
    gesendet.to = {core::Address{std::string("Team Beispiel"), kTeam}};
    gesendet.is_read = true;
    if (!ok(store::store_upsert_message(s, gesendet), "Gesendet")) return 1;

    // The special mails, newest of all.
    auto besonders = [&](const char* id, const char* betreff, std::string html, std::int64_t vor) {
        // A positive `vor` puts the mail after the base, where m0 has its time, and so above the
        // whole inbox. Index 0 also makes each special mail flagged; the offsets fall from 10
        // minutes to half a minute, so newest first follows the order of the calls below.
        auto m = mail(kHaupt, "INBOX", id, 0, kBasis + vor);
        m.subject = betreff;
        m.body_html = std::move(html);
        m.is_read = false;
        return m;
    };
    std::vector<core::Message> extra;
    extra.push_back(besonders(
        "h-bilder", "Newsletter mit Bildern",
        "<p>Unser Frühjahrsangebot:</p><img src=\"https://bilder.example/zaehlpixel.gif\" "
        "alt=\"Zählpixel\"><img src=\"//cdn.example/banner.png\" alt=\"Banner\">",
        10 * kMinute));
    extra.push_back(besonders(
        "h-basis", "Links mit Basisadresse",
        "<base href=\"https://basis.example/verzeichnis/\"><p><a href=\"seite.html\">Relativer "
        "Link</a></p>",
        9 * kMinute));
    // Two ways to run code: the script element, and the error handler of an image whose source
    // cannot load. Each leaves a visible trace, a changed paragraph or title, that a test can look
    // for.
    extra.push_back(
        besonders("h-skript", "Nachricht mit Skript",
                  "<p id=\"p\">Ohne Skript.</p><script>document.getElementById('p').textContent="
                  "'Skript lief';</script><img src=x onerror=\"document.title='lief'\">",
                  8 * kMinute));
    extra.push_back(besonders(
        "h-refresh", "Weiterleitung per Meta",
        "<meta http-equiv=\"refresh\" content=\"0; url=https://weg.example/\"><p>Bleib hier.</p>",
        7 * kMinute));
    // U+202E turns the display of what follows it, so "fdp.exe" is shown as "exe.pdf". The escape
    // takes exactly four hex digits, so the "f" after it stays a letter.
    extra.push_back(besonders(
        "h-rtlo", "Rechnung als Link",
        "<p><a href=\"https://rechnung.example/\u202Efdp.exe\">Rechnung\u202Efdp.exe</a></p>",
        6 * kMinute));
    auto einladung = besonders("h-einladung", "Einladung: Abstimmung Messestand", "", 5 * kMinute);
    // An empty string would still be a present HTML body; the reset removes it, leaving the plain
    // text as the only one.
    einladung.body_html.reset();
    einladung.body_text = "Passt dir Donnerstag um 10 Uhr?";
    // Three days and one hour after the base is Thursday, 20 March 2025, 10:00 UTC, for one hour,
    // which matches the text above. Moving kBasis to another weekday or hour breaks that match.
    einladung.anlass =
        core::anlass::Termin{kBasis + 3 * 1440 * kMinute + 60 * kMinute,
                             kBasis + 3 * 1440 * kMinute + 120 * kMinute, std::string("Raum Elbe"),
                             core::Einladung{core::Einladungsart::anfrage, core::Zusage::offen}};
    extra.push_back(einladung);
    auto anhang =
        besonders("h-anhang", "Angebot mit Anhängen", "<p>Anbei das Angebot.</p>", 4 * kMinute);
    // The flag is a field of its own beside the list, so both are set here and have to agree.
    anhang.has_attachments = true;
    anhang.attachments = {core::Attachment{"1", "Angebot.pdf", "application/pdf", 182'044},
                          core::Attachment{"2", "Preise.zip", "application/zip", 4'096}};
    extra.push_back(anhang);
    // For the mail assistant: a deadline, two tasks, a meeting proposal and a signature block.
    auto nur_text = [&](const char* id, const char* betreff, const char* text, std::int64_t vor) {
        auto m = besonders(id, betreff, "", vor);
        m.body_html.reset();
        m.body_text = text;
        return m;
    };
    extra.push_back(nur_text(
        "h-frist", "Frist: Unterlagen bis Freitag",
        "Hallo Anna,\n\nbitte schick mir die unterschriebenen Unterlagen bis Freitag, 12 Uhr. "
        "Danach kann ich den Antrag nicht mehr einreichen.\n\nViele Grüße\nJonas",
        3 * kMinute));
    // Two tasks in a single sentence, of which only the second has a deadline.
    extra.push_back(nur_text(
        "h-aufgaben", "Zwei Bitten zur Messe",
        "Hallo Anna,\n\nkannst du bitte den Standplan an die Messeleitung schicken und bis "
        "Mittwoch die Hotelzimmer buchen?\n\nDanke\nMiriam",
        2 * kMinute));
    extra.push_back(nur_text(
        "h-termin", "Terminvorschlag Jahresgespräch",
        "Hallo Anna,\n\nwollen wir uns zum Jahresgespräch treffen? Mir passt Dienstag, 14.5., "
        "10 Uhr oder Freitag 9:30–10:15.\n\nGruß\nFelix",
        kMinute));
    extra.push_back(nur_text(
        "h-signatur", "Neue Ansprechpartnerin",
        "Hallo Frau Berger,\n\nab sofort bin ich Ihre Ansprechpartnerin für alle Bestellungen.\n\n"
        "Mit freundlichen Grüßen\n\nLena Schubert\nLeitung Einkauf\nSchubert & Partner GmbH\n"
        "Hafenstraße 12\n20457 Hamburg\nTel. +49 40 123456-0\nlena.schubert@beispiel.de",
        kMinute / 2));
    for (const auto& m : extra)
        if (!ok(store::store_upsert_message(s, m), "Besondere Nachricht")) return 1;
    if (!termine_ablegen(s, termine) || !kontakte_ablegen(s, kontakte)) return 1;
    // 40, 12 and 1 repeat the loops and the sent mail above and must change with them. With the
    // defaults the sum is 3000 + 53 + 11 = 3064 mails.
    std::printf("%zu Nachrichten, %zu Termine und %zu Kontakte in %s\n",
                anzahl + 40 + 12 + 1 + extra.size(), termine, kontakte,
                (ordnerpfad / "tarvex.db").c_str());
    return 0;
}
