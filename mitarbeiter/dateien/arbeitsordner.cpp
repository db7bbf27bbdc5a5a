/*
 * Grants a conversation access to a local folder, loads that grant again for use, and checks
 * relative paths inside it. Granting resolves the chosen path and stores it under a scope id;
 * loading takes that id, repeats the link and permission checks, and returns an open descriptor
 * for the folder. Paths from a caller are normalised as text, and a failed open can be explained
 * by walking the path from that descriptor. Separately, a counter per conversation, shared across
 * the process under a mutex, records cancellations.
 */
#include "mitarbeiter/dateien/arbeitsordner.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/speicher/dokumente/dateibereiche.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "platform/datenverzeichnis.hpp"
#include "platform/deskriptor.hpp"
#include "platform/nutzerdatei.hpp"
#include "platform/systemfehler.hpp"
#include "platform/zufall.hpp"

namespace kelvo::mitarbeiter {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A Linux path may hold bytes that are not UTF-8, and nlohmann's dump throws on those by default,
// so paths are repaired before they become text.
std::string pfadtext(const fs::path& p) { return core::utf8::reparieren(p.native()); }

std::string systemtext(int fehlernummer) { return platform::systemfehler_text(fehlernummer); }

// Tests only the part before the first dot, without regard to case: "con.txt" becomes "CON" and
// matches. "COM1" to "COM9" match, while "COM0" and "COM10" do not.
bool geraetename(std::string_view teil) {
    std::string kopf(teil.substr(0, teil.find('.')));
    for (auto& c : kopf)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (std::string_view n : {"CON", "PRN", "AUX", "NUL", "CLOCK$"})
        if (kopf == n) return true;
    return kopf.size() == 4 && (kopf.starts_with("COM") || kopf.starts_with("LPT")) &&
           kopf[3] >= '1' && kopf[3] <= '9';
}

bool bestandteil_gueltig(std::string_view teil) {
    // Refusing an empty part also refuses "a//b" and a trailing slash; refusing ".." keeps the
    // joined path from climbing out of the folder as text.
    if (teil.empty() || teil == "." || teil == "..") return false;
    if (teil.back() == ' ' || teil.back() == '.') return false;
    std::size_t pos = 0;
    while (pos < teil.size()) {
        const char32_t c = core::utf8::naechstes(teil, pos);
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return false;
        if (c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*') return false;
    }
    return !geraetename(teil);
}

// Guards the map below. The accessor hands out a bare reference, so callers take this lock first
// and hold it while they use the map.
std::mutex abbruch_sperre;
std::map<std::int64_t, std::uint64_t>& abbruchgenerationen() {
    static std::map<std::int64_t, std::uint64_t> m;
    return m;
}

}  // namespace

// Sixteen random bytes become 32 hex digits, the high half of each byte first: 0xA7 gives "a7".
// With the prefix "scope" the id has 38 characters.
Ergebnis<std::string> kennung_erzeugen(std::string_view praefix) {
    std::array<std::uint8_t, 16> roh{};
    if (auto z = platform::zufall_fuellen(roh); !z) return kontext::ohne_art(z.error().text());
    static constexpr char kZiffern[] = "0123456789abcdef";
    std::string id(praefix);
    id += '-';
    for (auto b : roh) {
        id += kZiffern[b >> 4];
        id += kZiffern[b & 0xf];
    }
    return id;
}

// Looks at each prefix in turn, for /a/b/c first /a, then /a/b, then /a/b/c, because a link in the
// middle redirects the path just as one at the end does.
Ergebnis<void> arbeitspfad_pruefen(const fs::path& pfad) {
    fs::path wachsend;
    for (const auto& teil : pfad) {
        wachsend /= teil;
        if (teil == pfad.root_path() || teil.empty()) continue;
        const auto s = platform::pfadeintrag_lesen(wachsend);
        if (!s) {
            // Nothing can lie below a missing entry, so the walk ends without an error. Success
            // therefore does not prove that the path exists; callers find that out when they
            // resolve or open it.
            if (s.error() == ENOENT || s.error() == ENOTDIR) return {};
            return kontext::ohne_art("Pfad kann nicht geprüft werden: " + systemtext(s.error()));
        }
        if (S_ISLNK(s->st_mode))
            return kontext::ohne_art(std::string(kVerknuepfung) + pfadtext(wachsend));
    }
    return {};
}

Ergebnis<json> arbeitsordner_freigeben(const fs::path& datenordner, std::int64_t gespraech,
                                       std::string_view pfad) {
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    db->gespraech = gespraech;
    if (auto g = gespraech_vorhanden_pruefen(*db, gespraech); !g) return std::unexpected(g.error());
    if (auto t = datei_tabellen_anlegen(db->verbindung); !t) return std::unexpected(t.error());
    // The repaired text serves the checks on the leading slashes; the path itself is built from
    // the original bytes, so it still names the folder the user chose.
    const auto text = core::utf8::reparieren(pfad);
    if (text.empty() || text.front() != '/')
        return kontext::ohne_art("Bitte einen absoluten lokalen Ordner auswählen.");
    if (text.starts_with("//"))
        return kontext::ohne_art("Für diese Dateiarbeit bitte einen lokalen Ordner auswählen.");
    const fs::path gewaehlt(std::string{pfad});
    // Has to come before canonical(), which resolves links and would leave none to find.
    if (auto l = arbeitspfad_pruefen(gewaehlt); !l) return std::unexpected(l.error());
    std::error_code fehler;
    const auto kanonisch = fs::canonical(gewaehlt, fehler);
    if (fehler) return kontext::ohne_art(platform::systemfehler_text(fehler.value()));
    if (!fs::is_directory(kanonisch, fehler) || kanonisch == kanonisch.root_path())
        return kontext::ohne_art(
            "Bitte einen konkreten Arbeitsordner statt einer Laufwerkswurzel auswählen.");
    // Judged on the resolved path, so a spelling with ".." in it is compared by where it really
    // leads.
    if (auto nein = platform::freigabe_verwehrt(kanonisch, datenordner))
        return kontext::ohne_art(std::move(*nein));
    const auto wurzel = pfadtext(kanonisch);
    auto& v = db->verbindung;
    auto frueher = frueherer_arbeitsordner(v, gespraech, wurzel);
    if (!frueher) return std::unexpected(frueher.error());
    // A clock set before 1970 would give a negative time; it is stored as 0 instead.
    const auto jetzt = std::max<std::int64_t>(core::jetzt_ms(), 0);
    std::string id;
    // Granting the same folder again in the same conversation returns the earlier scope id and
    // makes no second one. The lookup uses the resolved path, so "/a/b" and "/a/./b" count as the
    // same folder.
    if (*frueher) {
        id = **frueher;
        if (auto r = arbeitsordner_erneuern(v, id, gespraech, jetzt); !r)
            return std::unexpected(r.error());
    } else {
        auto neu = kennung_erzeugen("scope");
        if (!neu) return std::unexpected(neu.error());
        id = std::move(*neu);
        if (auto r = arbeitsordner_eintragen(v, id, gespraech, wurzel, jetzt); !r)
            return std::unexpected(r.error());
    }
    return json{{"scopeId", id},
                {"path", wurzel},
                {"scope", "selected_folder"},
                {"conversation", gespraech}};
}

// Collects the data on the first call and keeps it, so later calls return the same snapshot even
// if the folder has changed since. An empty folder path yields an empty result without a search.
const platform::EigeneDaten& EigeneDatenBeiBedarf::operator()() const {
    if (!daten_)
        daten_ =
            ordner_.empty() ? platform::EigeneDaten{} : platform::eigene_daten_erfassen(ordner_);
    return *daten_;
}

Ergebnis<Arbeitsordner> arbeitsordner_laden(MitarbeiterDb& db, std::string_view scope_id) {
    auto& v = db.verbindung;
    // Looked up by id and conversation together, so a scope id from another conversation is
    // answered as not selected.
    auto wurzel = arbeitsordnerwurzel_lesen(v, scope_id, db.gespraech);
    if (!wurzel) return std::unexpected(wurzel.error());
    if (!*wurzel) return kontext::ohne_art(std::string(kNichtAusgewaehlt));
    const fs::path pfad(**wurzel);
    if (auto l = arbeitspfad_pruefen(pfad); !l) return std::unexpected(l.error());
    // Opened once, without following a link as its last component: every path of this call
    // goes through this descriptor.
    auto ordner =
        platform::OffenerOrdner::oeffnen(pfad, platform::OffenerOrdner::Verweis::nicht_folgen);
    if (!ordner) {
        if (ordner.error().art == platform::IoFehler::Art::nicht_gefunden ||
            ordner.error().art == platform::IoFehler::Art::ungueltige_eingabe)
            return kontext::ohne_art("Der ausgewählte Arbeitsordner ist nicht mehr vorhanden.");
        return kontext::ohne_art(ordner.error().text());
    }
    std::error_code fehler;
    const auto kanonisch = fs::canonical(pfad, fehler);
    if (fehler) return kontext::ohne_art(platform::systemfehler_text(fehler.value()));
    // A folder granted before such folders were refused is refused now too; the data folder is
    // the one of mitarbeiter.db.
    const auto db_datei = v.dateiname();
    if (auto nein = platform::freigabe_verwehrt(
            kanonisch, db_datei.empty() ? platform::data_dir() : fs::path(db_datei).parent_path()))
        return kontext::ohne_art(std::move(*nein));
    // Between the checks above and the open, the name could have come to mean another folder. The
    // descriptor and the resolved path must therefore be the same file, and the resolved path must
    // still equal the stored text.
    const auto offen = platform::stand_lesen(ordner->fd());
    const auto benannt = platform::pfadstand_lesen(kanonisch);
    if (pfadtext(kanonisch) != **wurzel || !offen || !benannt ||
        !platform::gleiche_datei(*offen, *benannt))
        return kontext::ohne_art(
            "Der ausgewählte Arbeitsordner hat sich geändert. Bitte erneut auswählen.");
    return Arbeitsordner{std::move(**wurzel), std::move(*ordner), {}, std::string(scope_id)};
}

// Turns both kinds of slash into "/", so "a\b/c" comes back as "a/b/c". Empty input gives "." if
// the caller allows it; a "." written out is refused as a part. A colon is refused anywhere, which
// is why the check of single parts does not look for it.
Ergebnis<std::string> pfad_im_arbeitsordner(std::string_view relativ, bool leer_erlaubt) {
    if (relativ.empty()) {
        if (leer_erlaubt) return std::string(".");
        return kontext::ohne_art(std::string(kNichtRelativ));
    }
    if (relativ.front() == '/' || relativ.front() == '\\' ||
        relativ.find(':') != std::string_view::npos)
        return kontext::ohne_art(std::string(kNichtRelativ));
    std::string ergebnis;
    std::size_t pos = 0;
    while (true) {
        const auto ende = relativ.find_first_of("/\\", pos);
        const auto teil = relativ.substr(pos, ende == std::string_view::npos ? ende : ende - pos);
        if (!bestandteil_gueltig(teil))
            return kontext::ohne_art(std::string(kUngueltigerBestandteil));
        if (!ergebnis.empty()) ergebnis += '/';
        ergebnis += teil;
        if (ende == std::string_view::npos) break;
        pos = ende + 1;
    }
    return ergebnis;
}

std::string oeffnungsfehler_text(const Arbeitsordner& a, std::string_view relativ,
                                 int fehlernummer) {
    // Other error numbers already say what went wrong; these two do not say which part of the path
    // caused them.
    if (fehlernummer != ELOOP && fehlernummer != EXDEV) return systemtext(fehlernummer);
    // Name the first link or mount on the way, found without following anything; a bind mount
    // of the same file system shows only in its mount id.
    struct stat unbekannt {};
    const auto oben = platform::stand_lesen(a.ordner.fd()).value_or(unbekannt);
    const auto oben_einhaengung = platform::einhaengung_lesen(a.ordner.fd(), "");
    std::string weg;
    std::size_t pos = 0;
    while (pos <= relativ.size()) {
        const auto ende = relativ.find('/', pos);
        weg = std::string(relativ.substr(0, ende));
        const auto s = platform::eintrag_lesen(a.ordner.fd(), weg);
        // For "a/b/c" the walk tries "a", "a/b" and "a/b/c", and stops at the first entry that is
        // unreadable, a link or on another device. `weg` then holds that prefix, or the whole path
        // if nothing stood out.
        if (!s || S_ISLNK(s->st_mode) || s->st_dev != oben.st_dev) break;
        const auto e = platform::einhaengung_lesen(a.ordner.fd(), weg);
        // Compared only if both mount ids could be read; otherwise the device number alone
        // decides.
        if (oben_einhaengung && e && *e != *oben_einhaengung) break;
        if (ende == std::string_view::npos) break;
        pos = ende + 1;
    }
    return std::string(kVerknuepfung) + a.wurzel + "/" + weg;
}

void abbruchgeneration_erhoehen(std::int64_t gespraech) {
    const std::lock_guard sperre(abbruch_sperre);
    auto& zaehler = abbruchgenerationen()[gespraech];
    // Stays at the maximum, since wrapping to 0 would look like a conversation that was never
    // cancelled. The first call creates the entry at 0 and raises it to 1.
    if (zaehler != UINT64_MAX) ++zaehler;
}

std::uint64_t abbruchgeneration_lesen(std::int64_t gespraech) {
    const std::lock_guard sperre(abbruch_sperre);
    const auto& m = abbruchgenerationen();
    // Uses find and not [], so asking about an unknown conversation adds no entry. The counts live
    // in memory and start from 0 again with each process.
    const auto it = m.find(gespraech);
    return it == m.end() ? 0 : it->second;
}

}  // namespace kelvo::mitarbeiter
