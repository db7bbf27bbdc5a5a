/*
 * Files enter the archive through arbeitsdokument_ablegen, which picks a reader by file extension,
 * extracts the text and stores bytes, hash and text as one row per content and conversation.
 * Reading, preview and saving first pass arbeitsdokument_im_thema, because the queries after it
 * take only a document id. The command bodies open their own connection through oeffnen, while the
 * other functions work on the connection they are given. Errors travel back as values, and the
 * first one ends the operation.
 */
#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "app/dateien/ablage.hpp"
#include "app/dateien/dateiansicht.hpp"
#include "app/dateien/dateiname.hpp"
#include "app/dateien/dateiwerkzeuge.hpp"
#include "app/dateien/sichten_dateien.hpp"
#include "core/base64url.hpp"
#include "core/json.hpp"
#include "core/sha256.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "dokument/inspektion.hpp"
#include "dokument/paket.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/speicher/auftraege/aktionen.hpp"
#include "mitarbeiter/speicher/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "platform/nutzerdatei.hpp"
#include "platform/systemfehler.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;
using store::Transaktion;
using store::Verbindung;

// Decides which reader inhalt_lesen uses and, for Pdf, the status a new row starts with. Keine is
// refused.
enum class Art { Pdf, Png, Ansicht, Praesentation, Text, Keine };

// Only A to Z change. Bytes of multi-byte UTF-8 letters stay as they are, and the result does not
// depend on the locale.
std::string kleinbuchstaben(std::string_view t) {
    std::string aus(t);
    for (char& c : aus)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return aus;
}

// The part after the last dot decides, so "a.tar.pdf" is a PDF. A name without a dot is taken as
// the extension itself: "txt" is a text file, "notizen" is refused. A name ending in a dot has an
// empty extension and is refused too.
Art art_von(std::string_view name) {
    const auto punkt = name.rfind('.');
    const auto endung =
        kleinbuchstaben(punkt == std::string_view::npos ? name : name.substr(punkt + 1));
    if (endung == "pdf") return Art::Pdf;
    if (endung == "png") return Art::Png;
    for (std::string_view e : {"docx", "docm", "dotx", "dotm", "xlsx", "xlsm"})
        if (endung == e) return Art::Ansicht;
    if (endung == "pptx" || endung == "pptm") return Art::Praesentation;
    for (std::string_view e : {"txt", "csv", "xml", "log", "htm", "html", "md", "json"})
        if (endung == e) return Art::Text;
    return Art::Keine;
}

constexpr std::array<unsigned char, 8> kPngSignatur{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// The length is compared first so that memcmp never reads past a shorter input. Only the signature
// is checked, not whether the picture can be decoded.
bool ist_png(std::string_view b) {
    return b.size() >= kPngSignatur.size() &&
           std::memcmp(b.data(), kPngSignatur.data(), kPngSignatur.size()) == 0;
}

// Copies the bytes, because both document readers are handed a vector while the callers hold a
// view.
std::vector<std::uint8_t> als_bytes(std::string_view b) {
    return {reinterpret_cast<const std::uint8_t*>(b.data()),
            reinterpret_cast<const std::uint8_t*>(b.data()) + b.size()};
}

// The readable content a stored file keeps, by its kind.
Ergebnis<std::string> inhalt_lesen(Art art, const std::string& name, std::string_view bytes,
                                   const json& quelle) {
    // An empty string is a success here: Pdf and Png pass their check but have no text to keep at
    // this point. The cases that refuse a file return an error instead, and Keine falls through to
    // the general message at the end.
    switch (art) {
        // Presentations go through the package reader with its standard limits, not through the
        // file viewer that serves the Word and Excel formats.
        case Art::Praesentation: {
            auto inhalt = dokument::office_dokument_lesen(als_bytes(bytes),
                                                          dokument::paketgrenzen_standard());
            if (!inhalt) return kontext::ohne_art(dokument::officefehler_text(inhalt.error()));
            return core::json::to_json(*inhalt);
        }
        case Art::Ansicht: {
            auto ansicht = app::datei_ansicht_laden(name, als_bytes(bytes));
            if (!ansicht) return kontext::ohne_art(std::move(ansicht.error()));
            // Written once in the record's own form, without a round through a parsed tree.
            return core::json::to_json(*ansicht);
        }
        case Art::Png: {
            // The key is looked up before it is read, since operator[] on a const json object
            // requires the key to exist. An origin that is no object or lacks "art" leaves the
            // pointer null and is refused below.
            const auto* a = quelle.is_object() && quelle.contains("art") ? &quelle["art"] : nullptr;
            if (!a || *a != "erstellt" || !ist_png(bytes))
                return kontext::ohne_art(std::string(
                    "Hier werden nur von Kelvo erstellte PNG-Diagramme unterstützt. Eingescannte "
                    "Bilder bitte als PDF bereitstellen."));
            return std::string();
        }
        // The extension alone is not enough; the content must begin with the PDF header, so an
        // empty file or a bare "%PDF" is refused.
        case Art::Pdf:
            if (!bytes.starts_with("%PDF-"))
                return kontext::ohne_art(std::string("Die Datei ist keine PDF-Datei."));
            return std::string();
        case Art::Text:
            // Repairing leaves valid UTF-8 unchanged, so any difference means an invalid sequence.
            // The file is refused rather than stored with altered characters.
            if (core::utf8::reparieren(bytes) != bytes)
                return kontext::ohne_art(std::string("Textdatei ist nicht UTF-8-kodiert."));
            return std::string(bytes);
        case Art::Keine:
            break;
    }
    return kontext::ohne_art(std::string(
        "Unterstützt werden PDF einschließlich gescannter PDFs, DOCX, XLSX, PPTX und Textdateien. "
        "Einzelbilder bitte als PDF bereitstellen."));
}

// Only success or failure of the circle lookup matters here; the circle itself is dropped.
Ergebnis<void> kreis_pruefen(Verbindung& v, std::int64_t gespraech) {
    if (auto k = kontext::gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    return {};
}

// The command's connection with the conversation selected.
Ergebnis<MitarbeiterDb> oeffnen(const std::filesystem::path& datenordner, std::int64_t gespraech) {
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(std::move(db.error()));
    // Runs before any work on a document, so an unknown conversation is reported ahead of problems
    // with a path or a document id.
    if (auto r = gespraech_vorhanden_pruefen(*db, gespraech); !r)
        return std::unexpected(std::move(r.error()));
    return db;
}

}  // namespace

Ergebnis<std::int64_t> arbeitsdokument_ablegen(Verbindung& v, std::int64_t gespraech,
                                               std::string_view name, std::string_view bytes,
                                               const json& quelle) {
    if (auto k = kreis_pruefen(v, gespraech); !k) return std::unexpected(k.error());
    // The size comes before hashing and parsing, so an oversized file costs neither. Exactly
    // 26,214,400 bytes are still accepted.
    if (bytes.size() > kDokumentHoechstens) return kontext::ohne_art(std::string(kDokumentZuGross));
    // Kind and stored name both come from the safe form, so the extension that was checked is the
    // one that is kept.
    const auto sicher = app::sicherer_dateiname(name);
    const auto art = art_von(sicher);
    const auto sha = core::sha256_hex(bytes);
    // Hash and text are computed before the transaction begins, which keeps slow parsing out of
    // the time the write lock is held.
    auto text = inhalt_lesen(art, sicher, bytes, quelle);
    if (!text) return std::unexpected(std::move(text.error()));
    // Immediate: a second connection storing the same file waits here and then finds this row,
    // instead of failing on the lock or the unique pair.
    auto t = Transaktion::beginnen(v, Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error());
    // The lookup must stay inside the transaction: done earlier, another connection could insert
    // the same content between the check and the insert.
    auto da = arbeitsdokument_mit_inhalt(v, gespraech, sha);
    if (!da) return std::unexpected(da.error());
    // A repeat keeps the first row with its name and origin, and it does not count as new activity
    // in the conversation.
    if (*da) {
        if (auto c = t->commit(); !c) return std::unexpected(c.error());
        return **da;
    }
    // Read under the same write lock as the insert, so two connections cannot both use up the last
    // free space.
    auto summe = dokumentablage_groesse(v);
    if (!summe) return std::unexpected(summe.error());
    // Both sides are unsigned 64-bit byte counts. With 500,000,000 bytes stored, a file of
    // 24,288,000 reaches the limit exactly and fits; one byte more is refused.
    if (static_cast<std::uint64_t>(*summe) + bytes.size() > kDokumentablageHoechstens)
        return kontext::ohne_art(std::string(
            "Die lokale Dokumentablage erreicht 500 MiB. Bitte nicht mehr benötigte Themenarchive "
            "prüfen."));
    const std::string quelltext = core::json::dump(quelle);
    // A PDF has no text yet and therefore starts as "bereit"; the other kinds were read above and
    // are "fertig" at once.
    auto id =
        arbeitsdokument_einfuegen(v, {gespraech, sicher, sha, bytes, quelltext, *text,
                                      art == Art::Pdf ? "bereit" : "fertig", core::jetzt_ms()});
    if (!id) return std::unexpected(id.error());
    // Shares the transaction with the insert, so a document is never committed without its
    // activity mark.
    if (auto r = gedaechtnis_aktivitaet_vermerken(v, gespraech); !r)
        return std::unexpected(r.error());
    if (auto c = t->commit(); !c) return std::unexpected(c.error());
    return *id;
}

Ergebnis<std::int64_t> arbeitsdokument_ablegen(MitarbeiterDb& db, std::string_view name,
                                               std::string_view bytes, const json& quelle) {
    return arbeitsdokument_ablegen(db.verbindung, db.gespraech, name, bytes, quelle);
}

Ergebnis<json> arbeitsdokumente_auflisten(Verbindung& v, std::int64_t gespraech) {
    if (auto k = kreis_pruefen(v, gespraech); !k) return std::unexpected(k.error());
    auto zeilen = arbeitsdokumente_des_themas(v, gespraech);
    if (!zeilen) return std::unexpected(zeilen.error());
    // Starts as an explicit array so that a topic without documents gives [] and not null.
    json liste = json::array();
    for (auto& z : *zeilen) liste.push_back(std::move(z));
    return liste;
}

Ergebnis<json> arbeitsdokument_lesen(Verbindung& v, std::int64_t gespraech, std::int64_t dokument,
                                     std::uint64_t start, bool struktur) {
    // The row query below knows only the document id, so this check is what keeps documents of
    // other topics out.
    if (auto r = arbeitsdokument_im_thema(v, gespraech, dokument); !r)
        return std::unexpected(r.error());
    auto z = dokumentzeile_lesen(v, dokument, struktur);
    if (!z) return std::unexpected(z.error());
    const std::string_view ganz = z->inhalt;
    const std::uint64_t gesamt = core::utf8::zeichen_zahl(ganz);
    // A start past the end is no error: 99 in a text of 4 characters becomes 4 and gives an empty
    // window.
    const std::uint64_t anfang = std::min(start, gesamt);
    // Characters, not bytes: skip to the start, then take at most one window.
    std::string_view rest = ganz;
    // UTF-8 characters differ in length, so the start cannot be computed and is reached step by
    // step. For "äb" and start 1, the first step removes two bytes.
    for (std::uint64_t i = 0; i < anfang; ++i) {
        std::size_t pos = 0;
        (void)core::utf8::naechstes(rest, pos);
        rest.remove_prefix(pos);
    }
    const auto fenster = core::utf8::zeichen_anfang(rest, kDokumentFenster);
    // For 8,002 characters and start 1 the window holds 8,000, so this is 8,001 and becomes the
    // next start. With start 8,001 it reaches 8,002, the total, and "weiterAb" is null.
    const std::uint64_t ende = anfang + core::utf8::zeichen_zahl(fenster);
    // The other strings may be moved out of the row, but its content may not: the window is a view
    // into it until "text" copies it.
    return json{{"dokument", dokument},
                {"name", std::move(z->name)},
                {"sha256", std::move(z->sha)},
                {"status", std::move(z->status)},
                {"text", std::string(fenster)},
                {"start", anfang},
                {"gesamtZeichen", gesamt},
                {"weiterAb", ende < gesamt ? json(ende) : json(nullptr)},
                {"format", struktur ? "json" : "text"},
                {"hinweis", kDokumentFremdmaterial}};
}

Ergebnis<void> arbeitsdokument_im_thema(Verbindung& v, std::int64_t gespraech,
                                        std::int64_t dokument) {
    // The circle is checked first, so a conversation in a foreign circle gets that error even for
    // its own documents.
    if (auto k = kreis_pruefen(v, gespraech); !k) return std::unexpected(k.error());
    auto ja = arbeitsdokument_im_themenbereich(v, gespraech, dokument);
    if (!ja) return std::unexpected(ja.error());
    // An unknown id, a wiped document and one from another topic get the same answer, so the
    // caller cannot tell them apart.
    if (!*ja) return kontext::ohne_art(std::string(kDokumentNichtImThema));
    return {};
}

Ergebnis<std::int64_t> arbeitsdokument_importieren(const std::filesystem::path& datenordner,
                                                   std::int64_t gespraech, std::string_view pfad) {
    auto db = oeffnen(datenordner, gespraech);
    if (!db) return std::unexpected(std::move(db.error()));
    if (pfad.empty()) return kontext::ohne_art(std::string(kDateiWaehlen));
    const std::filesystem::path datei{std::string(pfad)};
    std::string bytes;
    {
        // Opened without waiting and checked on its descriptor: a folder, a pipe or a device is
        // no file, and our own database files are never opened for reading (their locks).
        auto offen = platform::nutzerdatei_oeffnen(datei, datenordner);
        if (!offen) {
            switch (offen.error().art) {
                case platform::NutzerdateiFehler::Art::eigene_daten:
                    // File names on disk can hold invalid UTF-8, so the name is repaired before it
                    // goes into a message.
                    return kontext::ohne_art(
                        app::eigene_daten_text(core::utf8::reparieren(datei.filename().string())));
                case platform::NutzerdateiFehler::Art::ordner:
                case platform::NutzerdateiFehler::Art::keine_datei:
                    return kontext::ohne_art(std::string(kDateiWaehlen));
                case platform::NutzerdateiFehler::Art::verknuepfung:
                case platform::NutzerdateiFehler::Art::system:
                    // A path that leads nowhere gets the same request to choose a file as a folder
                    // does; other system errors keep their own text.
                    if (offen.error().fehlernummer == ENOENT ||
                        offen.error().fehlernummer == ENOTDIR)
                        return kontext::ohne_art(std::string(kDateiWaehlen));
                    return kontext::ohne_art(
                        platform::systemfehler_text(offen.error().fehlernummer));
            }
        }
        // One byte over the limit tells a larger file without reading it whole.
        auto gelesen = offen->anfang_lesen(kDokumentHoechstens + 1);
        if (!gelesen) return kontext::ohne_art(platform::systemfehler_text(gelesen.error()));
        // No size check is needed at this point: a larger file arrives as limit plus one byte, and
        // arbeitsdokument_ablegen refuses it for its size.
        bytes = std::move(*gelesen);
    }
    auto name = datei.filename().string();
    if (name.empty() || core::utf8::reparieren(name) != name) name = "Dokument";
    return arbeitsdokument_ablegen(*db, name, bytes, json{{"art", "dateiauswahl"}});
}

Ergebnis<std::string> arbeitsdokument_vorschau(const std::filesystem::path& datenordner,
                                               std::int64_t gespraech, std::int64_t dokument) {
    auto db = oeffnen(datenordner, gespraech);
    if (!db) return std::unexpected(std::move(db.error()));
    if (auto r = arbeitsdokument_im_thema(db->verbindung, gespraech, dokument); !r)
        return std::unexpected(std::move(r.error()));
    auto d = arbeitsdokument_inhalt_lesen(db->verbindung, dokument);
    if (!d) return std::unexpected(std::move(d.error()));
    // The name is compared without regard to case, so "PLAN.PNG" qualifies. The signature is
    // checked as well, because the result is labelled as a PNG.
    if (!kleinbuchstaben(d->name).ends_with(".png") || !ist_png(d->original))
        return kontext::ohne_art(std::string(kKeineBildvorschau));
    return "data:image/png;base64," + core::base64_kodieren(d->original);
}

Ergebnis<std::string> arbeitsdokument_speichern(const std::filesystem::path& datenordner,
                                                std::int64_t gespraech, std::int64_t dokument,
                                                std::string_view ordner, std::string_view name) {
    auto db = oeffnen(datenordner, gespraech);
    if (!db) return std::unexpected(std::move(db.error()));
    if (auto r = arbeitsdokument_im_thema(db->verbindung, gespraech, dokument); !r)
        return std::unexpected(std::move(r.error()));
    auto original = dokumentoriginal_lesen(db->verbindung, dokument);
    if (!original) return std::unexpected(std::move(original.error()));
    // The requested name is checked again here, independent of the stored one; a blank name falls
    // back to "Unterlage".
    auto sicher = app::dateiname_pruefen(name, "Unterlage");
    if (!sicher) return kontext::ohne_art(std::move(sicher.error()));
    // A view into the loaded bytes, not a copy, so the original must live until the file is
    // written.
    const auto* anfang = reinterpret_cast<const std::uint8_t*>(original->data());
    auto pfad = app::datei_in_ordner_ablegen(std::filesystem::path(std::string(ordner)), *sicher,
                                             {anfang, original->size()}, false);
    if (!pfad) return kontext::ohne_art(std::move(pfad.error()));
    return pfad->string();
}

}  // namespace kelvo::mitarbeiter
