/*
 * Opens a ZIP-based office file held in memory and reads its parts under size limits. Opening
 * checks the size and the leading bytes, then copies the part names in directory order, so that a
 * position in that list is also the archive index. Reading a part inflates it in pieces and adds
 * its size to a total for the whole package, which bounds many small parts as well as one large
 * one. Relationship files are read the same way, and their targets are resolved to part names.
 * Failures travel as Officefehler values and become sentences for the user in officefehler_text.
 */
#include "dokument/paket.hpp"

#include <zip.h>

#include <algorithm>
#include <cstring>

#include "dokument/xml.hpp"
#include "platform/text.hpp"

namespace kelvo::dokument {

namespace {

constexpr std::uint64_t kMiB = 1'048'576;
constexpr std::size_t kStueck = 65'536;  // bytes inflated per zip_fread

// The archive reader's faults in our words; the code number for the rest.
std::string zipfehler_text(int code) {
    switch (code) {
        case ZIP_ER_NOZIP:
            return "das ZIP-Inhaltsverzeichnis fehlt oder ist beschädigt";
        case ZIP_ER_INCONS:
            return "das ZIP-Archiv widerspricht sich selbst";
        case ZIP_ER_CRC:
            return "die Prüfsumme eines Teils stimmt nicht";
        case ZIP_ER_COMPNOTSUPP:
            return "ein Teil ist auf eine unbekannte Art gepackt";
        case ZIP_ER_MEMORY:
            return "der Speicher reicht nicht";
        case ZIP_ER_READ:
        case ZIP_ER_EOF:
            return "das ZIP-Archiv endet zu früh";
        case ZIP_ER_ZLIB:
            return "die gepackten Daten sind beschädigt";
        default:
            return "das ZIP-Archiv ist beschädigt (Fehler " + std::to_string(code) + ")";
    }
}

std::string zipfehler_text(zip_error_t* fehler) {
    return zipfehler_text(zip_error_code_zip(fehler));
}

bool faengt_an(const std::vector<std::uint8_t>& b, std::initializer_list<std::uint8_t> kopf) {
    // The size is tested first, since std::equal would otherwise read past the end of a short
    // file.
    return b.size() >= kopf.size() && std::equal(kopf.begin(), kopf.end(), b.begin());
}

}  // namespace

// Owns the libzip handle. zip_discard closes it without writing anything back; the null test
// covers a package whose archive never opened.
struct OfficePaket::Archiv {
    zip_t* zip = nullptr;
    ~Archiv() {
        if (zip) zip_discard(zip);
    }
};

// Defaulted here and not where the class is declared, because destroying the owned Archiv needs
// its complete type.
OfficePaket::OfficePaket(OfficePaket&&) noexcept = default;
OfficePaket& OfficePaket::operator=(OfficePaket&&) noexcept = default;
OfficePaket::~OfficePaket() = default;

std::string officefehler_text(const Officefehler& f) {
    using A = Officefehler::Art;
    // The detail is set into a longer sentence, so it has to be a fragment that fits there: a part
    // name for TeilFehlt, a phrase in brackets for ZuGross. Dokumenttyp and Verschluesselt ignore
    // it.
    switch (f.art) {
        case A::Ungueltig:
            return "Die Datei ist kein gültiges Office-Dokument: " + f.detail;
        case A::TeilFehlt:
            return "Im Dokument fehlt der Teil „" + f.detail +
                   "“ — es ist unvollständig oder beschädigt.";
        case A::NichtLesbar:
            return "Das Dokument ist nicht lesbar: " + f.detail;
        case A::ZuGross:
            return "Das Dokument ist grösser, als der Betrachter zulässt (" + f.detail +
                   "). Zum Ansehen bitte in einem Office-Programm öffnen.";
        case A::Dokumenttyp:
            return "Das Dokument enthält eine Dokumenttyp-Deklaration. Solche Dateien öffnet der "
                   "Betrachter nicht: Damit lassen sich Dateien vom Rechner in das Dokument holen. "
                   "Ein gewöhnliches Office-Dokument hat keine.";
        case A::Verschluesselt:
            return "Die Datei ist mit einem Kennwort geschützt. Der Betrachter kann sie nicht "
                   "öffnen — er entschlüsselt nichts.";
    }
    // Reached only for a value outside the cases above.
    return f.detail;
}

Officefehler datei_zu_gross(std::uint64_t bytes, std::uint64_t grenze) {
    // Whole-number division: 73,400,320 bytes are shown as 70 MB.
    return Officefehler::zu_gross("die Datei selbst — " + std::to_string(bytes / kMiB) +
                                  " MB, erlaubt sind " + std::to_string(grenze / kMiB) + " MB");
}

Officeergebnis<OfficePaket> office_paket_oeffnen(std::vector<std::uint8_t> bytes,
                                                 const Paketgrenzen& grenzen) {
    if (bytes.size() > grenzen.max_datei_bytes)
        return std::unexpected(datei_zu_gross(bytes.size(), grenzen.max_datei_bytes));
    // Tested before the ZIP signature, because Office wraps password-protected packages in an OLE
    // compound file; the next test would merely report a wrong beginning.
    if (faengt_an(bytes, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}))
        return std::unexpected(Officefehler{Officefehler::Art::Verschluesselt, {}});
    if (!faengt_an(bytes, {0x50, 0x4B, 0x03, 0x04}))
        return std::unexpected(
            Officefehler::ungueltig("sie fängt nicht an wie eine .docx- oder .xlsx-Datei"));

    OfficePaket paket;
    paket.bytes_ = std::move(bytes);
    paket.grenzen_ = grenzen;
    paket.archiv_ = std::make_unique<OfficePaket::Archiv>();
    zip_error_t fehler;
    zip_error_init(&fehler);
    // The source borrows the buffer (the 0 leaves freeing to us), so bytes_ must already be in its
    // final place and must stay alive and unchanged as long as the archive is open. Moving the
    // package later is harmless to the pointer, as a moved vector keeps its buffer.
    zip_source_t* quelle =
        zip_source_buffer_create(paket.bytes_.data(), paket.bytes_.size(), 0, &fehler);
    if (!quelle) {
        auto text = zipfehler_text(&fehler);
        zip_error_fini(&fehler);
        return std::unexpected(Officefehler::ungueltig(std::move(text)));
    }
    paket.archiv_->zip = zip_open_from_source(quelle, ZIP_RDONLY, &fehler);
    if (!paket.archiv_->zip) {
        // libzip takes over the source only when opening succeeds; after a failure it is still
        // ours to free.
        zip_source_free(quelle);
        auto text = zipfehler_text(&fehler);
        zip_error_fini(&fehler);
        return std::unexpected(Officefehler::ungueltig(std::move(text)));
    }
    zip_error_fini(&fehler);

    const auto anzahl = zip_get_num_entries(paket.archiv_->zip, 0);
    if (anzahl < 0) return std::unexpected(Officefehler::ungueltig(zipfehler_text(ZIP_ER_INCONS)));
    // Checked before memory is set aside for the names.
    if (static_cast<std::uint64_t>(anzahl) > grenzen.max_teile)
        return std::unexpected(
            Officefehler::zu_gross(std::to_string(anzahl) + " Teile im Dokument"));
    paket.teilnamen_.reserve(static_cast<std::size_t>(anzahl));
    for (zip_int64_t i = 0; i < anzahl; ++i) {
        const char* name =
            zip_get_name(paket.archiv_->zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        // An unreadable name still takes its place as an empty string; skipping it would shift
        // every later index. teilname_zulaessig refuses empty names, so such an entry cannot be
        // asked for.
        paket.teilnamen_.emplace_back(name ? name : "");
    }
    return paket;
}

// Accepts relative names without "." or ".." segments, with both kinds of slash as separators.
// Only whole segments count: "word/../x" is refused, "a..b" is not.
bool teilname_zulaessig(std::string_view name) {
    if (name.empty() || name.size() > 512) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (name.find('\0') != std::string_view::npos) return false;
    // Shuts out drive prefixes such as "C:".
    if (name.size() >= 2 && name[1] == ':') return false;
    std::size_t anfang = 0;
    // With <= a name ending in a slash gets one more, empty segment, which is allowed; substr
    // accepts a start equal to the length.
    while (anfang <= name.size()) {
        const auto ende = name.find_first_of("/\\", anfang);
        const auto teil = name.substr(
            anfang, ende == std::string_view::npos ? std::string_view::npos : ende - anfang);
        if (teil == "." || teil == "..") return false;
        if (ende == std::string_view::npos) break;
        anfang = ende + 1;
    }
    return true;
}

bool office_teil_vorhanden(const OfficePaket& paket, std::string_view name) {
    return std::find(paket.teilnamen_.begin(), paket.teilnamen_.end(), name) !=
           paket.teilnamen_.end();
}

Officeergebnis<std::string> office_teil_lesen(OfficePaket& paket, std::string_view name) {
    if (!teilname_zulaessig(name))
        return std::unexpected(
            Officefehler::nicht_lesbar("ein Teil des Dokuments heisst „" + std::string(name) +
                                       "“ — das ist kein Name, den ein Dokument vergibt"));
    // Exact, raw names: the directory order decides between duplicates.
    const auto it = std::find(paket.teilnamen_.begin(), paket.teilnamen_.end(), name);
    if (it == paket.teilnamen_.end())
        return std::unexpected(Officefehler::teil_fehlt(std::string(name)));
    // Holds only while teilnamen_ has exactly one entry per archive entry, in the same order.
    const auto index = static_cast<zip_uint64_t>(it - paket.teilnamen_.begin());
    zip_file_t* datei = zip_fopen_index(paket.archiv_->zip, index, 0);
    if (!datei) return std::unexpected(Officefehler::teil_fehlt(std::string(name)));

    const auto& g = paket.grenzen_;
    // Guards the unsigned subtraction, which would wrap to a huge budget if the total were ever
    // above the limit.
    const std::uint64_t budget =
        paket.gelesen_ >= g.max_entpackt_bytes ? 0 : g.max_entpackt_bytes - paket.gelesen_;
    // With 512 KiB per part, 1 MiB in all and 900 KiB already read, 124 KiB are allowed.
    const std::uint64_t erlaubt = std::min(g.max_teil_bytes, budget);

    std::string out;
    zip_stat_t info;
    zip_stat_init(&info);
    // The claimed size only guides the reservation, which is capped by the allowance; the loop
    // below counts what really arrives.
    if (zip_stat_index(paket.archiv_->zip, index, ZIP_FL_ENC_RAW, &info) == 0 &&
        (info.valid & ZIP_STAT_SIZE))
        // Room for the claimed size and one more piece, so that the last
        // read does not double the buffer.
        out.reserve(
            static_cast<std::size_t>(std::min<std::uint64_t>(info.size + kStueck, erlaubt + 1)));
    // Never more than allowance + 1 bytes are inflated.
    while (out.size() <= erlaubt) {
        // The one extra byte tells a part that just fits from one that is too large. With 100,000
        // allowed, the pieces are at most 65,536 and 34,465 bytes, and reaching 100,001 means too
        // large. The loop condition keeps rest at 1 or more.
        const auto rest = erlaubt + 1 - out.size();
        const auto stueck = static_cast<std::size_t>(std::min<std::uint64_t>(rest, kStueck));
        const auto alt = out.size();
        out.resize(alt + stueck);
        const auto n = zip_fread(datei, out.data() + alt, stueck);
        if (n < 0) {
            // The error belongs to the open part, so its text is taken before zip_fclose.
            auto text = zipfehler_text(zip_file_get_error(datei));
            zip_fclose(datei);
            return std::unexpected(Officefehler::nicht_lesbar(std::move(text)));
        }
        // Cuts the buffer back to what was delivered, as a read may return less than asked.
        out.resize(alt + static_cast<std::size_t>(n));
        if (n == 0) break;
    }
    zip_fclose(datei);
    if (out.size() > erlaubt)
        return std::unexpected(Officefehler::zu_gross("der Teil „" + std::string(name) + "“"));
    // Only successful reads count, and reading the same part twice counts twice. Since the size is
    // within the budget here, the total stays within max_entpackt_bytes.
    paket.gelesen_ += out.size();
    return out;
}

void makroteile_vermerken(const OfficePaket& paket, Warnzaehler& warnungen) {
    for (const auto& name : paket.teilnamen()) {
        const auto klein = platform::klein_ascii(name);
        // Compared by ending and in lower case, so the folder does not matter:
        // "word/vbaProject.bin" matches. One match is enough, and the warning is counted once.
        if (klein.ends_with("vbaproject.bin") || klein.ends_with("vbadata.xml")) {
            warnungen.zaehlen(Warnart::makros);
            return;
        }
    }
}

// Maps relationship ids to resolved part names and types. For "word/document.xml" it reads
// "word/_rels/document.xml.rels"; an empty `teil` gives "_rels/.rels", the relationships of the
// package itself.
Officeergebnis<Beziehungen> beziehungen_lesen(OfficePaket& paket, std::string_view teil,
                                              std::uint64_t max_tiefe) {
    const auto strich = teil.rfind('/');
    std::string rels;
    std::string_view ordner;
    if (strich == std::string_view::npos || strich == 0) {
        rels = "_rels/" + std::string(strich == 0 ? teil.substr(1) : teil) + ".rels";
    } else {
        ordner = teil.substr(0, strich);
        rels = std::string(ordner) + "/_rels/" + std::string(teil.substr(strich + 1)) + ".rels";
    }
    Beziehungen out;
    // A part without a relationship file simply has none; that is no error.
    if (!office_teil_vorhanden(paket, rels)) return out;
    auto bytes = office_teil_lesen(paket, rels);
    if (!bytes) return std::unexpected(std::move(bytes.error()));

    auto leser = xml_leser(*bytes, max_tiefe);
    while (true) {
        auto e = leser.naechstes();
        if (!e) return std::unexpected(std::move(e.error()));
        const auto& ev = **e;
        if (ev.art == XmlEreignis::Art::Dateiende) break;
        if (ev.art != XmlEreignis::Art::Anfang || ev.name != "Relationship") continue;
        // Must precede the checks on the target, because an external address normally contains a
        // colon and would fail the whole read.
        if (xml_attribut(ev, "TargetMode") == "External") continue;
        const auto id = xml_attribut(ev, "Id");
        const auto ziel = xml_attribut(ev, "Target");
        const auto typ = xml_attribut(ev, "Type");
        // An incomplete entry is passed over, whereas a malformed target below ends the read with
        // an error.
        if (!id || !ziel || !typ) continue;
        if (ziel->find_first_of("\\:#?") != std::string_view::npos || ziel->size() > 512)
            return std::unexpected(
                Officefehler::nicht_lesbar("Ungültiger interner Dokumentverweis."));
        std::vector<std::string_view> pfad;
        // A relative target starts in the folder of the part, one with a leading slash at the
        // package root. From "word", "../media/a.png" drops "word" and becomes "media/a.png".
        if (!ziel->starts_with('/') && !ordner.empty()) {
            std::size_t a = 0;
            while (true) {
                const auto s = ordner.find('/', a);
                pfad.push_back(ordner.substr(a, s == std::string_view::npos ? s : s - a));
                if (s == std::string_view::npos) break;
                a = s + 1;
            }
        }
        auto rest = *ziel;
        while (rest.starts_with('/')) rest.remove_prefix(1);
        std::size_t a = 0;
        while (a <= rest.size()) {
            const auto s = rest.find('/', a);
            const auto k = rest.substr(a, s == std::string_view::npos ? s : s - a);
            if (k == "..") {
                // Climbing above the root is an error and is not clamped to it.
                if (pfad.empty())
                    return std::unexpected(
                        Officefehler::nicht_lesbar("Dokumentverweis verlässt das Paket."));
                pfad.pop_back();
            } else if (!k.empty() && k != ".") {
                pfad.push_back(k);
            }
            if (s == std::string_view::npos) break;
            a = s + 1;
        }
        std::string aufgeloest;
        // The segments are views into the folder and the target, so they are joined into an owned
        // string before the reader moves on to the next event.
        for (const auto k : pfad) {
            if (!aufgeloest.empty()) aufgeloest.push_back('/');
            aufgeloest.append(k);
        }
        // The folder segments were taken over unchecked, so the joined name is tested as a whole.
        // This also catches an empty result, as from the target "/".
        if (!teilname_zulaessig(aufgeloest))
            return std::unexpected(Officefehler::nicht_lesbar("Ungültiger Dokumentpfad."));
        // If an id occurs twice, the later entry replaces the earlier one.
        out[std::string(*id)] = Beziehung{std::move(aufgeloest), std::string(*typ)};
    }
    return out;
}

}  // namespace kelvo::dokument
