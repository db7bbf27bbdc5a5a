/*
 * Scans the local mail listing for unread messages of a period and returns them as JSON together
 * with the place to continue from. Period, mailbox, folder and page are checked in that order
 * before the scan starts. Rows are then fetched in pages and filtered by time, read state and
 * folder, and each hit is loaded in full. One position runs through all pages and leaves as
 * `nextOffset`, so a caller can pass it back as `offset` until it is null. The reader is locked
 * anew for each step, so the store can change in between; a hit that has vanished by then becomes
 * a gap.
 */
#include "mitarbeiter/arbeitsbereich/ungelesen.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "app/laufzeit/kontowahl.hpp"
#include "app/mail/mail_laden.hpp"
#include "app/mail/mail_seite.hpp"
#include "app/mail/ordner/ordner_sicht.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/arbeitsbereich/umgebung.hpp"
#include "mitarbeiter/speicher/leser.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

// Rows fetched at once, independent of `limit`, which counts the messages returned.
constexpr std::uint32_t kSeite = 200;
// Rows one call may examine. It is tested between pages, so full pages reach it after exactly 50.
constexpr std::uint64_t kHoechstensZeilen = 10'000;
// Upper bound of `offset` and the point at which the scan stops before the 32-bit position would
// wrap to 0.
constexpr std::uint32_t kLetztePosition = std::numeric_limits<std::uint32_t>::max();

namespace j = core::json;

// The mailbox (the folder is checked against it after the mailbox itself), then the page.
struct Postfachwahl {
    std::string account;
    std::optional<std::string> folderId;  // another kind: all folders
    static constexpr auto json_fields() {
        return j::record("Postfachwahl", j::field("account", &Postfachwahl::account, kPflichtfeld),
                         j::field("folderId", &Postfachwahl::folderId))
            .lenient();
    }
};
struct Seitenwahl {
    // Counts rows of the listing, including those the filters skip, not messages found.
    std::int64_t offset = 0;
    std::int64_t limit = 20;
    static constexpr auto json_fields() {
        return j::record("Seitenwahl",
                         j::field("offset", &Seitenwahl::offset, kGanzeZahl,
                                  zwischen(0, kLetztePosition)),
                         j::field("limit", &Seitenwahl::limit, kGanzeZahl, zwischen(1, 50)))
            .lenient();
    }
};

json anhaenge_json(const std::vector<app::AnhangDto>& anhaenge) {
    json liste = json::array();
    for (const auto& a : anhaenge)
        liste.push_back(
            json{{"art", a.art}, {"groesse", a.groesse}, {"id", a.id}, {"name", a.name}});
    return liste;
}

json nachricht_json(const std::string& konto, const app::MailDto& mail) {
    std::string text;
    // Paragraphs are joined by a blank line, and these separators count towards the text limit.
    for (std::size_t i = 0; i < mail.body.size(); ++i) {
        if (i > 0) text += "\n\n";
        text += mail.body[i];
    }
    // Decided before the cut; a text of exactly the limit is still complete.
    const bool vollstaendig = core::utf8::zeichen_zahl(text) <= kUngelesenTextZeichen;
    if (!vollstaendig) text = std::string(core::utf8::zeichen_anfang(text, kUngelesenTextZeichen));
    const auto& z = mail.zeile;
    json faellig = nullptr;
    // Only a task with a start gives a due date. Other mails get null, and the evidence then
    // points to the message text.
    if (z.anlass && z.anlass->art == "aufgabe" && z.anlass->start) faellig = *z.anlass->start;
    // Has to be taken before `faellig` is moved into the result: the initializers run in order and
    // a moved-from json is null, so a test further down would miss the due date.
    const bool frist = !faellig.is_null();
    return json{{"account", konto},
                {"attachments", anhaenge_json(mail.anhaenge)},
                {"bodyComplete", vollstaendig},
                {"dueAtMs", std::move(faellig)},
                {"flagged", z.isFlagged},
                {"folderId", z.folder},
                {"from", z.fromEmail},
                {"id", z.id},
                {"receivedAtMs", z.receivedAt},
                {"subject", z.subject},
                {"text", std::move(text)},
                {"urgencyEvidence", frist ? "explicit_task_due_date" : "read_message_context"}};
}

}  // namespace

std::set<std::string> ausgeschlossene_ordner(const std::vector<app::OrdnerDto>& ordner) {
    std::set<std::string> ids;
    for (const auto& o : ordner)
        if (o.role == "sent" || o.role == "drafts" || o.role == "trash" || o.role == "junk")
            ids.insert(o.id);
    return ids;
}

// An error at any point returns only that error; messages collected up to then are dropped.
Ergebnis<json> ungelesene_mails_lesen(app::Betrieb& betrieb, const json& argumente) {
    auto zeitraum = lokaler_zeitraum_lesen(argumente);
    if (!zeitraum) return std::unexpected(std::move(zeitraum.error()));
    auto wahl = argumente_lesen<Postfachwahl>(argumente);
    if (!wahl) return std::unexpected(std::move(wahl.error()));
    const std::string& konto = wahl->account;

    std::optional<std::string> ordner;
    std::set<std::string> ausgeschlossen;
    {
        // The reader is held only inside this block, so it is free again before the page arguments
        // are read and the scan begins.
        auto leser = leser_sperren(betrieb);
        if (!leser) return std::unexpected(std::move(leser.error()));
        auto konten = app::konten_mit_hauptkonto_laden(**leser);
        if (!konten) return kontext::ohne_art(app::appfehler_text(konten.error()));
        if (std::none_of(konten->begin(), konten->end(),
                         [&](const app::KontoDto& k) { return k.adresse == konto; }))
            return kontext::ohne_art("Dieses Postfach ist nicht eingerichtet.");
        auto ordnerliste = app::konto_ordner_laden(konto, **leser);
        if (!ordnerliste) return kontext::ohne_art(app::appfehler_text(ordnerliste.error()));
        // Without a folder id `ordner` stays empty and the scan covers the whole mailbox.
        if (const auto& id = wahl->folderId) {
            if (std::none_of(ordnerliste->begin(), ordnerliste->end(),
                             [&](const app::OrdnerDto& o) { return o.id == *id; }))
                return kontext::ohne_art("Dieser Ordner gehört nicht zum angegebenen Postfach.");
            ordner = *id;
        }
        ausgeschlossen = ausgeschlossene_ordner(*ordnerliste);
    }
    auto seitenwahl = argumente_lesen<Seitenwahl>(argumente);
    if (!seitenwahl) return std::unexpected(std::move(seitenwahl.error()));
    const auto grenze = seitenwahl->limit;

    // The bounds of `offset` make this narrowing lossless.
    auto position = static_cast<std::uint32_t>(seitenwahl->offset);
    std::uint64_t geprueft = 0;
    std::uint64_t gesamt = 0;
    bool fertig = false;
    json nachrichten = json::array();
    json luecken = json::array();
    // Compares the unsigned size with the signed limit without a conversion. The limit is at least
    // 1, so the first page is always attempted.
    const auto genug = [&] { return std::cmp_greater_equal(nachrichten.size(), grenze); };
    while (!fertig && geprueft < kHoechstensZeilen && !genug()) {
        app::MailSeiteDto seite;
        {
            // The page is moved out of the block so the reader is released before the mails below
            // lock it again.
            auto leser = leser_sperren(betrieb);
            if (!leser) return std::unexpected(std::move(leser.error()));
            auto s = app::ordner_mails_seite(
                **leser, konto, ordner ? std::optional<std::string_view>(*ordner) : std::nullopt,
                position, kSeite);
            if (!s) return kontext::ohne_art(app::appfehler_text(s.error()));
            seite = std::move(*s);
        }
        // Taken from each page, so the end is judged by the latest count.
        gesamt = seite.total;
        // An empty page would not advance the position, so it ends the scan whatever the total
        // says.
        if (seite.messages.empty()) {
            fertig = true;
            break;
        }
        for (const auto& zeile : seite.messages) {
            if (position == kLetztePosition)
                return kontext::ohne_art("Die Ordnerposition ist zu groß.");
            // Advanced before the filters, so skipped rows are not examined again. If the first
            // hit is the fourth row and `limit` is 1, a scan from 0 ends with position 4.
            ++position;
            ++geprueft;
            // Rows come newest first, so the first one before the period ends the scan.
            if (zeile.receivedAt < zeitraum->start_ms) {
                fertig = true;
                break;
            }
            // The end is exclusive. Sent, drafts, trash and junk are left out only when no folder
            // was named; one asked for by id is read.
            if (zeile.receivedAt >= zeitraum->ende_ms || zeile.isRead ||
                (!ordner && ausgeschlossen.contains(zeile.folder)))
                continue;
            std::optional<app::MailDto> mail;
            {
                auto leser = leser_sperren(betrieb);
                if (!leser) return std::unexpected(std::move(leser.error()));
                auto m = app::mail_laden(**leser, konto, zeile.id);
                if (!m) return kontext::ohne_art(app::appfehler_text(m.error()));
                mail = std::move(*m);
            }
            // A mail gone since its page was read is recorded as a gap and the scan goes on. Gaps
            // do not count towards the limit.
            if (!mail)
                luecken.push_back(json{
                    {"id", zeile.id},
                    {"reason", "Die Nachricht war während der Auswertung nicht mehr lesbar."}});
            else
                nachrichten.push_back(nachricht_json(konto, *mail));
            // Leaves the rest of the page to a later call, since the position already stands
            // behind the last row examined.
            if (genug()) break;
        }
        // If the limit is reached on the very last row, the scan still counts as finished and no
        // further call is suggested.
        if (!fertig && position >= gesamt) fertig = true;
    }
    if (position >= gesamt) fertig = true;

    // `localFolderTotal` is the size of the listing, not the number of hits. A scan from 0 that
    // stops at the row cap with more rows left reports `nextOffset` 10000 and an incomplete
    // selection.
    return json{{"account", konto},
                {"fromMs", zeitraum->start_ms},
                {"gaps", std::move(luecken)},
                {"localFolderTotal", gesamt},
                {"localSelectionComplete", fertig},
                {"messages", std::move(nachrichten)},
                {"nextOffset", fertig ? json(nullptr) : json(position)},
                {"note",
                 "Dringlichkeit anhand konkreter Fristen und Auswirkungen begründen; eine "
                 "Markierung allein "
                 "ist keine dringende Frist. Anhänge wurden nicht gelesen. Empfangsdatum ist kein "
                 "Bearbeitungsdatum."},
                {"scanned", geprueft},
                {"serverCoverageVerified", false},
                {"source", "local_synchronized_mail"},
                {"timeZone", zeitraum->zone.name()},
                {"toMs", zeitraum->ende_ms}};
}

}  // namespace kelvo::mitarbeiter
