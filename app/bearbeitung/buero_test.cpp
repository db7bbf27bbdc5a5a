/*
 * Queues a fixed set of requests and uploads exports against them, checking the refusal text and
 * whether the export was kept. One test walks through single uploads, each on fresh state; the
 * other keeps one state across several uploads to reach the duplicate check, the total limit and
 * the poisoned lock.
 */
#include "app/bearbeitung/buero.hpp"

#include <gtest/gtest.h>

#include "app/bearbeitung/testdata/bueroanfrage.hpp"

namespace kelvo::app {
namespace {

// Requests as the office tools queue them: 1 exports a PDF, 2 saves Bericht.docx,
// 3 saves Bericht.DOCX, 4 is done already, 5 belongs to another window.
void auftraege(Bueroablage& b) {
    // The lock is released when this function returns, before the upload under test takes it
    // itself.
    auto z = b.sperren();
    auto anfrage = [](std::string session, std::string status, std::string tool,
                      nlohmann::json argumente, std::string name) {
        return nlohmann::json{{"session", session},
                              {"status", status},
                              {"tool", tool},
                              {"arguments", argumente},
                              {"name", name}};
    };
    (*z)->anfragen[1] =
        anfrage("k", "running", "office.export_document", {{"format", "pdf"}}, "B.docx");
    (*z)->anfragen[2] =
        anfrage("k", "running", "office.save_document", nlohmann::json::object(), "Bericht.docx");
    (*z)->anfragen[3] =
        anfrage("k", "running", "office.save_document", nlohmann::json::object(), "Bericht.DOCX");
    (*z)->anfragen[4] =
        anfrage("k", "done", "office.export_document", {{"format", "pdf"}}, "B.docx");
    (*z)->anfragen[5] =
        anfrage("andere", "running", "office.export_document", {{"format", "csv"}}, "B.xlsx");
    (*z)->anfragen[6] =
        anfrage("k", "running", "office.read_document", nlohmann::json::object(), "B.docx");
}

TEST(Bueroexport, PrueftInhaltAuftragUndFormat) {
    struct Fall {
        std::string schluessel;
        std::uint64_t id;
        std::string format;
        std::string bytes;
        std::optional<std::string> abgelehnt;
    };
    const std::string pdf = "%PDF-1.7";
    // Many cases differ from a valid upload in one point, so the expected text shows which check
    // refused it. "%PDF" fails for its missing dash, "PDF" for its upper case, and request 6
    // because its tool expects no upload. The last three rows are accepted, one each for pdf, docx
    // and csv.
    for (const auto& f : std::initializer_list<Fall>{
             {"k", 1, "pdf", "", "Office-Export ist leer oder größer als 25 MiB."},
             {"k", 1, "pdf", std::string(kBueroExportHoechstBytes + 1, '%'),
              "Office-Export ist leer oder größer als 25 MiB."},
             {"k", 1, "odt", "PK", "Unbekanntes Exportformat."},
             {"k", 1, "PDF", pdf, "Unbekanntes Exportformat."},
             {"k", 1, "pdf", "%PDF", "Der Export enthält kein gültiges PDF."},
             {"k", 2, "docx", "P", "Der Export enthält kein Office-Dokument."},
             {"k", 9, "pdf", pdf, "Kein passender laufender Exportauftrag."},
             {"k", 4, "pdf", pdf, "Kein passender laufender Exportauftrag."},
             {"k", 5, "csv", "a;b", "Kein passender laufender Exportauftrag."},
             {"k", 1, "csv", "a;b", "Exportformat passt nicht zum Auftrag."},
             {"k", 6, "pdf", pdf, "Exportformat passt nicht zum Auftrag."},
             {"k", 2, "xlsx", "PK", "Speicherformat passt nicht zum Dokument."},
             {"k", 3, "docx", "PK", "Speicherformat passt nicht zum Dokument."},
             {"k", 1, "pdf", pdf, std::nullopt},
             {"k", 2, "docx", "PK", std::nullopt},
             {"andere", 5, "csv", "x", std::nullopt},
         }) {
        // Fresh state for each row, so that an accepted upload cannot make a later one a
        // duplicate.
        Bueroablage b;
        auftraege(b);
        EXPECT_EQ(office_export_uebernehmen(b, &test::bueroanfrage, f.schluessel, f.id, f.format,
                                            f.bytes),
                  f.abgelehnt)
            << f.id << " " << f.format;
        auto z = b.sperren();
        // A refused upload must leave no entry behind, an accepted one must.
        EXPECT_EQ((*z)->exporte.contains(f.id), !f.abgelehnt.has_value()) << f.id;
    }
}

TEST(Bueroexport, EinmalJeAuftragUndHoechstens64MiBOffen) {
    Bueroablage b;
    auftraege(b);
    ASSERT_EQ(office_export_uebernehmen(b, &test::bueroanfrage, "k", 1, "pdf", "%PDF-1"),
              std::nullopt);
    EXPECT_EQ(office_export_uebernehmen(b, &test::bueroanfrage, "k", 1, "pdf", "%PDF-1"),
              "Dieser Export wurde bereits übergeben.");
    {
        // The block ends the lock before the next upload needs it. The filler leaves 8 bytes free,
        // of which the first export already uses 6.
        auto z = b.sperren();
        (*z)->exporte[77] = Bueroexport{"pdf", std::string(kBueroExporteHoechstBytes - 8, 'x')};
    }
    // Four bytes would go 2 over the limit and are refused. The two bytes of the next call fill it
    // exactly and pass, which also shows that the refusal did not use up request 2.
    EXPECT_EQ(office_export_uebernehmen(b, &test::bueroanfrage, "k", 2, "docx", "PK34"),
              "Zu viele noch nicht bestätigte Office-Exportdaten.");
    EXPECT_EQ(office_export_uebernehmen(b, &test::bueroanfrage, "k", 2, "docx", "PK"),
              std::nullopt);
    (*b.sperren()).vergiften();
    // With an intact lock request 3 would be refused for its format; this text shows that the lock
    // is checked before the request.
    EXPECT_EQ(office_export_uebernehmen(b, &test::bueroanfrage, "k", 3, "docx", "PK"),
              "Office-Verwaltung nicht erreichbar.");
}

}  // namespace
}  // namespace kelvo::app
