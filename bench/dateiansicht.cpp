// The viewer's content, each beside the bare work it rests on, as ratios:
// - `datei_ansicht_laden` of a DOCX of 50,000 paragraphs and of an XLSX of
//   500,000 cells, beside libzip inflating the same parts and the XML pull
//   reader alone walking them; and the peak resident size of each beside the
//   inflated size of its parts;
// - `datei_ansehen` of a 12 MiB text file as the bridge hands it over (the
//   arguments read ahead into bytes, then the viewer), beside `dokument_lesen`
//   of the same file from disk; and its peak beside the request body.
// Peaks are VmHWM of one child process per case, reset before the case.
//
// KELVO_BENCH_RUNDEN the rounds (best of, 3).

#include <any>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/dateien/dateiansicht.hpp"
#include "bench/bestzeit.hpp"
#include "bench/spitze.hpp"
#include "dokument/paket.hpp"
#include "dokument/testdata/zip_bauen.hpp"
#include "dokument/xml.hpp"
#include "platform/testdata/testordner.hpp"
#include "shell/dateien/betrachter.hpp"
#include "shell/dispatch.hpp"

using namespace kelvo;

namespace {

void zeile(const char* was, double wert, double bezug, const char* einheit) {
    std::printf("%-58s %10.1f %s %10.1f %s  x%.2f\n", was, wert, einheit, bezug, einheit,
                wert / bezug);
}

std::vector<std::uint8_t> docx_bauen() {
    std::string koerper;
    for (int i = 0; i < 50'000; ++i)
        koerper +=
            "<w:p><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr>"
            "<w:t xml:space=\"preserve\">Absatz " +
            std::to_string(i) + " mit etwas Text &amp; mehr</w:t></w:r></w:p>";
    return dokument::testdaten::docx_bauen(koerper);
}

std::string spalte(int s) {
    std::string aus;
    for (++s; s > 0; s = (s - 1) / 26)
        aus.insert(aus.begin(), static_cast<char>('A' + (s - 1) % 26));
    return aus;
}

std::vector<std::uint8_t> xlsx_bauen() {
    std::string blatt = "<worksheet><sheetData>";
    for (int z = 1; z <= 2'000; ++z) {
        blatt += "<row r=\"" + std::to_string(z) + "\">";
        // As spreadsheet programs write them: every cell with its reference.
        for (int s = 0; s < 250; ++s) {
            const std::string ref = spalte(s) + std::to_string(z);
            blatt += s % 2 ? "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(s) + "</v></c>"
                           : "<c r=\"" + ref + "\" s=\"1\"><v>" + std::to_string(45'000 + s) +
                                 ".5</v></c>";
        }
        blatt += "</row>";
    }
    blatt += "</sheetData></worksheet>";
    std::string texte = "<sst>";
    for (int i = 0; i < 250; ++i) texte += "<si><t>Text " + std::to_string(i) + "</t></si>";
    texte += "</sst>";
    return dokument::testdaten::zip_bauen(
        {{"xl/workbook.xml", "<workbook><sheets><sheet name=\"T\"/></sheets></workbook>"},
         {"xl/styles.xml",
          "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"22\"/></cellXfs></styleSheet>"},
         {"xl/sharedStrings.xml", texte},
         {"xl/worksheets/sheet1.xml", blatt}});
}

// libzip inflating the parts, then the pull reader walking each: the floor of any reader.
std::size_t roh_lesen(const std::vector<std::uint8_t>& datei,
                      const std::vector<std::string>& teile) {
    auto p = dokument::office_paket_oeffnen(datei, dokument::paketgrenzen_standard());
    bench::pruefen(p.has_value(), "Paket");
    std::size_t ereignisse = 0;
    for (const auto& t : teile) {
        auto bytes = dokument::office_teil_lesen(*p, t);
        bench::pruefen(bytes.has_value(), "Teil");
        auto leser = dokument::xml_leser(*bytes, 100);
        while (true) {
            auto e = leser.naechstes();
            bench::pruefen(e.has_value(), "XML");
            if ((*e)->art == dokument::XmlEreignis::Art::Dateiende) break;
            ++ereignisse;
        }
    }
    return ereignisse;
}

std::size_t entpackt_mb(const std::vector<std::uint8_t>& datei,
                        const std::vector<std::string>& teile) {
    auto p = dokument::office_paket_oeffnen(datei, dokument::paketgrenzen_standard());
    std::size_t n = 0;
    for (const auto& t : teile) n += dokument::office_teil_lesen(*p, t)->size();
    return n;
}

void office_fall(const char* name, const char* datei_name, const std::vector<std::uint8_t>& datei,
                 const std::vector<std::string>& teile, int runden) {
    // In turns: a load that comes and goes on the machine falls on both alike.
    const auto [ansicht, roh] = bench::bestzeiten_ms(
        runden,
        [&] { bench::pruefen(app::datei_ansicht_laden(datei_name, datei).has_value(), name); },
        [&] { (void)roh_lesen(datei, teile); });
    std::printf("%s\n", name);
    zeile("  datei_ansicht_laden | libzip + XML-Leser allein", ansicht, roh, "ms");
    const double spitze =
        bench::spitze_mb([&] { (void)app::datei_ansicht_laden(datei_name, datei); });
    const double entpackt = static_cast<double>(entpackt_mb(datei, teile)) / 1'048'576.0;
    zeile("  Spitze des Speichers | entpackte Teile", spitze, entpackt, "MB");
}

}  // namespace

int main() {
    const int runden = bench::runden_lesen(3);
    office_fall("DOCX mit 50.000 Absätzen", "a.docx", docx_bauen(), {"word/document.xml"}, runden);
    office_fall(
        "XLSX mit 500.000 Zellen", "a.xlsx", xlsx_bauen(),
        {"xl/sharedStrings.xml", "xl/styles.xml", "xl/workbook.xml", "xl/worksheets/sheet1.xml"},
        runden);

    // 12 MiB of text, as the page sends it: {"name":…,"inhalt":[…]}.
    std::string inhalt(12'582'912, 'a');
    for (std::size_t i = 80; i < inhalt.size(); i += 81) inhalt[i] = '\n';
    std::string koerper = R"({"name":"gross.txt","inhalt":[)";
    koerper.reserve(inhalt.size() * 4 + 64);
    for (std::size_t i = 0; i < inhalt.size(); ++i) {
        if (i) koerper.push_back(',');
        koerper += std::to_string(static_cast<unsigned char>(inhalt[i]));
    }
    koerper += "]}";
    platform::test::Testordner ordner;
    const auto pfad = ordner / "gross.txt";
    std::ofstream(pfad, std::ios::binary) << inhalt;

    const auto ansehen = [&] {
        auto vorgelesen = shell::argumente_vorlesen("datei_ansehen", koerper);
        auto* j = std::any_cast<core::json::ReadResult<nlohmann::json>>(&vorgelesen);
        bench::pruefen(j && *j && (**j)["inhalt"].is_binary(), "vorgelesen");
        std::vector<std::uint8_t> bytes((**j)["inhalt"].get_binary());
        bench::pruefen(app::datei_ansicht_laden("gross.txt", std::move(bytes)).has_value(),
                       "Ansicht");
    };
    const double ansehen_ms = bench::bestzeit_ms(runden, ansehen);
    const double lesen_ms = bench::bestzeit_ms(runden, [&] {
        bench::pruefen(shell::pfad_ansicht_laden(pfad).has_value(), "dokument_lesen");
    });
    std::printf("Textdatei von 12 MiB\n");
    zeile("  datei_ansehen | dokument_lesen", ansehen_ms, lesen_ms, "ms");
    zeile("  Spitze von datei_ansehen | Anfragekörper", bench::spitze_mb(ansehen),
          static_cast<double>(koerper.size()) / 1'048'576.0, "MB");
    return 0;
}
