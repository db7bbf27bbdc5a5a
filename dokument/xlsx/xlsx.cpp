/*
 * Turns an XLSX package into sheets of plain cell texts, showing stored values and computing no
 * formulas. xlsx_to_text first gathers the shared strings, a date flag for each cell format and
 * the list of sheet parts, because cells refer to strings and formats by index. Then a fresh
 * BlattLeser takes the XML events of each sheet and builds its rows. The cell count and the
 * warning counter run on across the sheets, so the cell limit holds for the whole workbook.
 * Reaching a limit cuts a sheet short with a warning, while an unreadable part other than the
 * styles fails the import.
 */
#include "dokument/xlsx/xlsx.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "dokument/docx.hpp"
#include "dokument/xml.hpp"

namespace kelvo::dokument {

namespace {

constexpr std::uint64_t kZeilenGrenze = 20'000;
// Columns 0 to 255 are kept, A to IV; cells further right are dropped without a warning.
constexpr std::size_t kSpalten = 256;
// Both text limits are tested before a piece is appended, so a text can exceed them by the rest of
// its last piece.
constexpr std::size_t kZellwertGrenze = 4'095;
constexpr std::size_t kTextGrenze = 32'767;

using A = XmlEreignis::Art;

// Accepts a number only if it fills the whole text, so "12a" gives none. A leading plus is removed
// first because std::from_chars does not take one.
std::optional<double> zahl_lesen(std::string_view t) {
    if (t.starts_with('+')) t.remove_prefix(1);
    if (t.empty() || t[0] == '+') return std::nullopt;
    double wert = 0;
    const auto [p, fehler] = std::from_chars(t.data(), t.data() + t.size(), wert);
    // Too small a value, such as 1e-400, comes this way too. HUGE_VAL lies outside both ranges
    // tested for times and dates, so the cell falls through to its stored text.
    if (fehler != std::errc() || p != t.data() + t.size()) {
        // Out of range is still a number: the text stays as written.
        if (fehler == std::errc::result_out_of_range && p == t.data() + t.size()) return HUGE_VAL;
        return std::nullopt;
    }
    return wert;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void datum_aus_tagen(std::int64_t z, std::int64_t& j, unsigned& m, unsigned& d) {
    // Moves day 0 to 1 March of year 0. With years starting in March the leap day comes last and
    // the month lengths follow one formula. Day 0 of 1970 becomes 719,468.
    z += 719468;
    // An era is 400 years or 146,097 days; the correction makes the division round down for
    // negative days as well.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. For 1 January 1970 the era is 4 and doe
    // 135,080, which gives year 369 of the era, so y is 1969 and doy 306.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0. Day 306 gives mp 10, which becomes January, day 1.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February still belong to the March year before, so the civil year is one higher:
    // 1969 becomes 1970.
    j = y + (m <= 2);
}

// A cell's type attribute: what the stored value means.
enum class Zelltyp : std::uint8_t { zahl, text_index, wahrheit, andere };

// No type attribute means a number. Kinds such as "str", "inlineStr" and "e" fall under andere and
// keep their text as stored.
Zelltyp zelltyp(std::string_view t) {
    if (t.empty() || t == "n") return Zelltyp::zahl;
    if (t == "s") return Zelltyp::text_index;
    if (t == "b") return Zelltyp::wahrheit;
    return Zelltyp::andere;
}

// The column of a reference such as "AB12", counted from 0; 256 for any beyond the limit.
std::size_t spalte_aus_bezug(std::string_view r) {
    // Letters are digits from 1 to 26 in base 26: "AB12" gives 1 * 26 + 2 = 28, so column 27. The
    // loop ends at the first character that is no letter.
    std::uint64_t s = 0;
    for (const char c : r) {
        int z = 0;
        if (c >= 'A' && c <= 'Z') {
            z = c - 'A' + 1;
        } else if (c >= 'a' && c <= 'z') {
            z = c - 'a' + 1;
        } else {
            break;
        }
        s = s * 26 + static_cast<std::uint64_t>(z);
        // Leaving early keeps a long run of letters from overflowing the sum.
        if (s > 257) return 256;
    }
    if (s == 257) return 256;
    // A reference without letters lands in the first column.
    return s > 0 ? static_cast<std::size_t>(s - 1) : 0;
}

// The cell being read. One object serves all cells of a sheet, so zelle_anfangen has to reset each
// member.
struct Zelle {
    std::size_t spalte = 0;
    Zelltyp typ = Zelltyp::zahl;
    bool datum = false;
    bool formel = false;
    std::string wert;
};

// Serial 0 of the 1904 date system is 1 January 1904, serial 1,462 of the 1900 system.
constexpr double kTage1904 = 1'462;

// "hh:mm" of a day's fraction, written behind `p`.
char* uhrzeit_schreiben(char* p, double bruch) {
    // Rounds to whole seconds before cutting down to minutes, so a fraction stored a hair below
    // 13:12 does not show 13:11. The cap turns a fraction that rounds up to 24:00 into 23:59. Five
    // characters are written, without a terminator.
    auto s = static_cast<std::int64_t>(std::round(bruch * 86'400));
    if (s > 86'399) s = 86'399;
    const auto zwei = [&p](unsigned v) {
        *p++ = static_cast<char>('0' + v / 10 % 10);
        *p++ = static_cast<char>('0' + v % 10);
    };
    zwei(static_cast<unsigned>(s / 3600));
    *p++ = ':';
    zwei(static_cast<unsigned>((s % 3600) / 60));
    return p;
}

// Builds the rows of one sheet from its XML events. It keeps references to the strings, flags,
// cell count and warnings, which must outlive it.
class BlattLeser {
  public:
    BlattLeser(const std::vector<std::string>& texte, const std::vector<bool>& datumsflags,
               double tage_versatz, std::uint64_t& zellen, std::uint64_t max_zellen, Warnzaehler& w)
        : texte_(texte),
          flags_(datumsflags),
          versatz_(tage_versatz),
          zellen_(zellen),
          max_zellen_(max_zellen),
          w_(w) {}

    // False: the sheet ends here. Most events are of the cells, so the names are told apart
    // by their length first.
    bool ereignis(const XmlEreignis& e) {
        const std::string_view n = e.name;
        if (e.art == A::Anfang) {
            if (n == "c") {
                zelle_anfangen(e);
            } else if (n == "v" || n == "t") {
                // v holds the stored value and t the text of an inline string; both fill the same
                // buffer, and several t runs are joined.
                in_wert_ = true;
            } else if (n == "f") {
                // The formula's own text is not collected, only the fact that there is one.
                w_.zaehlen(Warnart::formeln);
                zelle_.formel = true;
                in_formel_ = true;
            } else if (n == "row") {
                zeile_.clear();
                const auto r = xml_attribut(e, "r");
                const auto nr = r ? dezimal_lesen(*r, UINT64_MAX) : std::nullopt;
                // A row without a readable number follows the one before it.
                zeilennummer_ = nr ? *nr : zeilennummer_ + 1;
            }
        } else if (e.art == A::Ende) {
            if (n == "v" || n == "t") {
                in_wert_ = false;
            } else if (n == "c") {
                return zelle_ablegen();
            } else if (n == "f") {
                in_formel_ = false;
            } else if (n == "row") {
                // Tested before the resize below, so a row numbered 1,000,000 ends the sheet
                // instead of allocating all the rows in front of it.
                if (zeilennummer_ > kZeilenGrenze) {
                    w_.zaehlen(Warnart::abgeschnitten);
                    return false;
                }
                // Fills gaps with empty rows: with 2 rows stored, row 5 first extends the list to
                // 4 and then becomes the fifth.
                if (zeilennummer_ > zeilen_.size() + 1) zeilen_.resize(zeilennummer_ - 1);
                // The next row is likely as wide: it starts with that room, not regrowing cell by
                // cell.
                const std::size_t breite = zeile_.size();
                zeilen_.push_back(std::move(zeile_));
                zeile_ = {};
                zeile_.reserve(breite);
            }
        } else if (e.art == A::Text) {
            if (in_wert_ && !in_formel_ && zelle_.wert.size() <= kZellwertGrenze)
                zelle_.wert += e.text;
        }
        return true;
    }

    // Hands the rows over and leaves the reader used up, hence the && on the method. Empty rows at
    // the end are dropped; those in between stay, since they keep later rows in place.
    std::vector<std::vector<Mappenzelle>> fertig() && {
        while (!zeilen_.empty()) {
            bool leer = true;
            for (const auto& z : zeilen_.back())
                if (!z.text.empty()) leer = false;
            if (!leer) break;
            zeilen_.pop_back();
        }
        return std::move(zeilen_);
    }

  private:
    // The cell's attributes in one pass: its reference, type and style.
    void zelle_anfangen(const XmlEreignis& e) {
        // Without a reference the cell goes right behind the last one stored in the row.
        zelle_.spalte = zeile_.size();
        zelle_.typ = Zelltyp::zahl;
        zelle_.datum = false;
        zelle_.formel = false;
        zelle_.wert.clear();
        // Names are compared without their prefix, so two attributes can look alike; the first one
        // counts.
        bool r_da = false, t_da = false, s_da = false;
        for (const auto& [schluessel, wert] : e.attribute) {
            const auto k = lokaler_name(schluessel);
            if (k.size() != 1) continue;
            if (k[0] == 'r' && !r_da) {
                r_da = true;
                zelle_.spalte = spalte_aus_bezug(wert);
            } else if (k[0] == 't' && !t_da) {
                t_da = true;
                zelle_.typ = zelltyp(wert);
            } else if (k[0] == 's' && !s_da) {
                s_da = true;
                const auto i = dezimal_lesen(wert, UINT64_MAX);
                // An index outside the list, or a list left empty by faulty styles, means no date.
                zelle_.datum = i && *i < flags_.size() && flags_[static_cast<std::size_t>(*i)];
            }
        }
    }

    bool zelle_ablegen() {
        // Returns true so that the sheet goes on; the dropped cell does not count towards the
        // limit either.
        if (zelle_.spalte >= kSpalten) return true;
        if (zellen_ >= max_zellen_) {
            w_.zaehlen(Warnart::abgeschnitten);
            return false;
        }
        // Columns skipped in the file become empty cells, and a reference that occurs twice
        // overwrites the earlier cell.
        if (zeile_.size() <= zelle_.spalte) zeile_.resize(zelle_.spalte + 1);
        Mappenzelle& z = zeile_[zelle_.spalte];
        z = Mappenzelle{};
        switch (zelle_.typ) {
            case Zelltyp::wahrheit:
                z.text = zelle_.wert == "1" ? "WAHR" : "FALSCH";
                break;
            case Zelltyp::text_index: {
                const auto i = dezimal_lesen(zelle_.wert, UINT64_MAX);
                // An index that is unreadable or too large leaves the cell's text empty.
                if (i && *i < texte_.size()) z.text = texte_[static_cast<std::size_t>(*i)];
                break;
            }
            case Zelltyp::zahl:
                if (const auto v = zahl_lesen(zelle_.wert)) {
                    // A time without a date is a fraction of a day in either date system.
                    if (zelle_.datum && *v >= 0 && *v < 1) {
                        char puffer[8];
                        z.text.assign(puffer, uhrzeit_schreiben(puffer, *v));
                        break;
                    }
                    // Brings a serial of the 1904 system to the 1900 count: 0 becomes 1,462, which
                    // is 1 January 1904.
                    const double tage = *v + versatz_;
                    // 2,958,465 is 31 December 9999. Serial 60 is the 29 February 1900 that the
                    // 1900 system counts but the calendar lacks, so it keeps its stored number.
                    if (zelle_.datum && tage >= 1 && tage <= 2'958'465 && std::floor(tage) != 60) {
                        z.text = datumstext(tage);
                        break;
                    }
                    // A value with a date format that could not be shown as a date is not marked
                    // as a number.
                    if (!zelle_.datum) z.zahl = true;
                }
                z.text = std::move(zelle_.wert);
                break;
            case Zelltyp::andere:
                z.text = std::move(zelle_.wert);
                break;
        }
        if (zelle_.formel) z.formel = true;
        ++zellen_;
        return true;
    }

    const std::vector<std::string>& texte_;
    const std::vector<bool>& flags_;
    double versatz_;
    std::uint64_t& zellen_;
    std::uint64_t max_zellen_;
    Warnzaehler& w_;
    std::vector<std::vector<Mappenzelle>> zeilen_;
    std::vector<Mappenzelle> zeile_;
    // Row numbers count from 1; 0 means that no row has begun, so a first row without a number
    // becomes 1.
    std::uint64_t zeilennummer_ = 0;
    Zelle zelle_;
    bool in_wert_ = false, in_formel_ = false;
};

}  // namespace

// Looks for a day, hour, minute, month, second or year letter outside quoted text. dd.mm.yyyy is a
// date at its first letter, while the S in 0" Stk" is skipped.
bool formatcode_ist_datum(std::string_view code) {
    bool zitiert = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            zitiert = !zitiert;
        } else if (c == '\\') {
            // The character after a backslash is literal text and is passed over.
            ++i;
        } else if (!zitiert && std::string_view("DHMSYdhmsy").find(c) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

std::string datumstext(double wert) {
    auto d = static_cast<std::int64_t>(std::floor(wert));
    const double bruch = wert - static_cast<double>(d);
    // Serials below 60 lie before the extra leap day and need one day more: 1 becomes 2, and 2 -
    // 25,569 is 1 January 1900. From 61 on the serial fits as it is.
    auto tage = d < 60 ? d + 1 : d;
    // Serial 0 is 30 December 1899, which is day -25569 since 1970.
    std::int64_t j = 0;
    unsigned m = 0, t = 0;
    datum_aus_tagen(tage - 25'569, j, m, t);
    // Written by hand into one buffer: half the cells of a typical workbook are dates.
    char puffer[40];
    char* p = puffer;
    const auto zwei = [&p](unsigned v) {
        *p++ = static_cast<char>('0' + v / 10 % 10);
        *p++ = static_cast<char>('0' + v % 10);
    };
    zwei(t);
    *p++ = '.';
    zwei(m);
    *p++ = '.';
    p = std::to_chars(p, puffer + 24, j).ptr;
    // A whole serial shows the date alone: 45000 gives 15.03.2023 and 45000.5 gives 15.03.2023
    // 12:00.
    if (bruch > 0) {
        *p++ = ' ';
        p = uhrzeit_schreiben(p, bruch);
    }
    return std::string(puffer, p);
}

Officeergebnis<Mappe> xlsx_to_text(std::vector<std::uint8_t> bytes, const Paketgrenzen& grenzen) {
    auto paket = office_paket_oeffnen(std::move(bytes), grenzen);
    if (!paket) return std::unexpected(std::move(paket.error()));
    Warnzaehler w;
    // Runs before the other parts are read, so whatever it counts comes first among the warnings.
    makroteile_vermerken(*paket, w);
    const auto tiefe = grenzen.max_tiefe;

    std::vector<std::string> texte;
    if (office_teil_vorhanden(*paket, "xl/sharedStrings.xml")) {
        auto teil = office_teil_lesen(*paket, "xl/sharedStrings.xml");
        if (!teil) return std::unexpected(std::move(teil.error()));
        std::string aktuell;
        bool sammeln = false;
        auto r = xml_durchlaufen(*teil, tiefe, [&](const XmlEreignis& e) {
            if (e.art == A::Anfang && e.name == "si") {
                aktuell.clear();
                sammeln = true;
            } else if (e.art == A::Anfang && e.name == "rPh") {
                // rPh holds a phonetic reading of the text, which would otherwise be mixed into
                // the string itself.
                sammeln = false;
            } else if (e.art == A::Ende && e.name == "rPh") {
                sammeln = true;
            } else if (e.art == A::Text) {
                if (sammeln && aktuell.size() <= kTextGrenze) aktuell += e.text;
            } else if (e.art == A::Ende && e.name == "si") {
                // An empty entry is stored too, because cells find their string by its position.
                texte.push_back(std::move(aktuell));
                aktuell.clear();
                sammeln = false;
            }
            return true;
        });
        if (!r) return std::unexpected(std::move(r.error()));
    }

    // Faulty styles only cost the dates: no error, no warning.
    std::vector<bool> datumsflags;
    if (office_teil_vorhanden(*paket, "xl/styles.xml")) {
        if (auto teil = office_teil_lesen(*paket, "xl/styles.xml")) {
            std::vector<std::pair<std::uint64_t, bool>> formate;
            bool in_xfs = false;
            std::vector<bool> flags;
            auto r = xml_durchlaufen(*teil, tiefe, [&](const XmlEreignis& e) {
                if (e.art == A::Anfang && e.name == "numFmt") {
                    const auto id = xml_attribut(e, "numFmtId");
                    const auto code = xml_attribut(e, "formatCode");
                    if (id && code)
                        if (const auto n = dezimal_lesen(*id, UINT32_MAX))
                            formate.emplace_back(*n, formatcode_ist_datum(*code));
                } else if (e.art == A::Anfang && e.name == "cellXfs") {
                    in_xfs = true;
                } else if (e.art == A::Ende && e.name == "cellXfs") {
                    in_xfs = false;
                } else if (e.art == A::Anfang && e.name == "xf" && in_xfs) {
                    // Only the xf elements in cellXfs count, as a cell's style index refers to
                    // that list; those in cellStyleXfs would shift it.
                    const auto a = xml_attribut(e, "numFmtId");
                    const auto n = a ? dezimal_lesen(*a, UINT32_MAX).value_or(0) : 0;
                    // The built-in date and time formats have no numFmt element and are known by
                    // their ids alone.
                    bool datum = (n >= 14 && n <= 22) || (n >= 45 && n <= 47);
                    for (const auto& [fid, ist] : formate)
                        if (fid == n && ist) datum = true;
                    flags.push_back(datum);
                }
                return true;
            });
            // Taken over only after the whole part was read, so a broken part gives no flags
            // rather than half a list.
            if (r) datumsflags = std::move(flags);
        }
    }

    // Each <sheet> names its part through its r:id and the workbook's relationships, in the
    // workbook's order; the fixed names sheetN.xml only where that relationships part is missing.
    // A sheet of another kind (a chart sheet) has no cells to show.
    std::vector<std::pair<std::string, std::string>> blaetter;  // name, part
    double tage_versatz = 0;
    if (office_teil_vorhanden(*paket, "xl/workbook.xml")) {
        auto teil = office_teil_lesen(*paket, "xl/workbook.xml");
        if (!teil) return std::unexpected(std::move(teil.error()));
        const bool mit_beziehungen = office_teil_vorhanden(*paket, "xl/_rels/workbook.xml.rels");
        Beziehungen bez;
        if (mit_beziehungen) {
            // A relationships part that is there but unreadable is an error; the fixed names are
            // no fallback for it.
            auto b = beziehungen_lesen(*paket, "xl/workbook.xml", tiefe);
            if (!b) return std::unexpected(std::move(b.error()));
            bez = std::move(*b);
        }
        std::size_t nummer = 0;
        auto r = xml_durchlaufen(*teil, tiefe, [&](const XmlEreignis& e) {
            if (e.art != A::Anfang) return true;
            if (e.name == "workbookPr") {
                const auto d = xml_attribut(e, "date1904");
                if (d && (*d == "1" || *d == "true")) tage_versatz = kTage1904;
            } else if (e.name == "sheet") {
                // Counts sheets that are left out as well, so 0 below really means that the
                // workbook names none.
                ++nummer;
                const auto n = xml_attribut(e, "name");
                std::string name = n ? std::string(*n) : "Ohne Namen";
                if (!mit_beziehungen) {
                    blaetter.emplace_back(std::move(name),
                                          "xl/worksheets/sheet" + std::to_string(nummer) + ".xml");
                } else if (const auto id = xml_attribut(e, "id")) {
                    const auto it = bez.find(std::string(*id));
                    if (it != bez.end() && it->second.typ.ends_with("/worksheet"))
                        blaetter.emplace_back(std::move(name), it->second.ziel);
                }
            }
            return true;
        });
        if (!r) return std::unexpected(std::move(r.error()));
        if (nummer == 0) blaetter.emplace_back("Blatt 1", "xl/worksheets/sheet1.xml");
    } else {
        // Without a workbook the sheet parts in their numbers' order.
        std::vector<std::pair<std::uint64_t, std::string>> teile;
        for (const auto& t : paket->teilnamen()) {
            std::string_view v = t;
            if (!v.starts_with("xl/worksheets/sheet") || !v.ends_with(".xml")) continue;
            v.remove_prefix(19);
            v.remove_suffix(4);
            if (const auto n = dezimal_lesen(v, UINT32_MAX)) teile.emplace_back(*n, t);
        }
        // Sorted by number, not by name, so sheet2 comes before sheet10. The titles count
        // positions: sheet3 and sheet7 alone become "Blatt 1" and "Blatt 2".
        std::sort(teile.begin(), teile.end());
        for (auto& [_, teilname] : teile)
            blaetter.emplace_back("Blatt " + std::to_string(blaetter.size() + 1),
                                  std::move(teilname));
        if (blaetter.empty()) blaetter.emplace_back("Blatt 1", "xl/worksheets/sheet1.xml");
    }

    Mappe mappe;
    std::uint64_t zellen = 0;
    for (auto& [name, teilname] : blaetter) {
        // A listed sheet whose part is absent is passed over; only when no sheet at all could be
        // read does the import fail, naming the first part it expected.
        if (!office_teil_vorhanden(*paket, teilname)) continue;
        auto teil = office_teil_lesen(*paket, teilname);
        if (!teil) return std::unexpected(std::move(teil.error()));
        BlattLeser blatt(texte, datumsflags, tage_versatz, zellen, grenzen.max_zellen, w);
        auto r =
            xml_durchlaufen(*teil, tiefe, [&](const XmlEreignis& e) { return blatt.ereignis(e); });
        if (!r) return std::unexpected(std::move(r.error()));
        mappe.blaetter.push_back(Blatt{std::move(name), std::move(blatt).fertig()});
    }
    if (mappe.blaetter.empty())
        return std::unexpected(Officefehler::teil_fehlt(
            blaetter.empty() ? std::string("xl/worksheets/sheet1.xml") : blaetter.front().second));
    mappe.warnungen = warnungen_erstellen(w);
    return mappe;
}

}  // namespace kelvo::dokument
