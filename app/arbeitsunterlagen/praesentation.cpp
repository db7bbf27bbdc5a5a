/*
 * Turns a PresentationSpec into the bytes of a PPTX package. pptx_writer first checks the limits,
 * then has pptx_eintraege write each part as XML text, and passes the list to zip_packen. Slides
 * and notes pages are built from the inside out: absatz makes paragraphs, form puts them into a
 * text box, and folie or notizseite wraps the boxes in a root element. The parts find each other
 * through relationship ids, so an id written in a part has to appear in that part's .rels entry.
 */
#include "app/arbeitsunterlagen/praesentation.hpp"

#include <fmt/format.h>

#include "core/utf8.hpp"

namespace kelvo::app {

namespace {

constexpr std::string_view kDeklaration =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
constexpr std::string_view kA = "http://schemas.openxmlformats.org/drawingml/2006/main";
// Serves twice: as the namespace behind r: and, in beziehungen, as the front part of each
// relationship type.
constexpr std::string_view kR =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kP = "http://schemas.openxmlformats.org/presentationml/2006/main";
constexpr std::string_view kPR = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kCT = "http://schemas.openxmlformats.org/package/2006/content-types";

// Opens each shape tree in this package. The group itself takes id 1, so the shapes inside start
// at 2.
constexpr std::string_view kGruppenkopf =
    R"(<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/><a:chOff x="0" y="0"/><a:chExt cx="0" cy="0"/></a:xfrm></p:grpSpPr>)";
constexpr std::string_view kFarbzuordnung =
    R"(<p:clrMap accent1="accent1" accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" bg1="lt1" bg2="lt2" folHlink="folHlink" hlink="hlink" tx1="dk1" tx2="dk2"/>)";
// A text body needs at least one paragraph to be valid, so form falls back to this one.
constexpr std::string_view kLeererAbsatz = R"(<a:p><a:endParaRPr lang="de-DE"/></a:p>)";

// At most `n` characters; a text of at most `n` bytes needs no counting.
bool hoechstens_zeichen(std::string_view text, std::size_t n) {
    return text.size() <= n || core::utf8::zeichen_zahl(text) <= n;
}

// groesse is in hundredths of a point, so 3200 means 32 pt. It is repeated for the end of the
// paragraph, so that text typed on there keeps the size. Only the text goes through the XML
// helper; the rest is fixed markup.
void absatz(std::string& aus, int groesse, bool fett, std::string_view text) {
    const std::string g = std::to_string(groesse);
    aus += R"(<a:p><a:pPr/><a:r><a:rPr lang="de-DE" sz=")";
    aus += g;
    aus += fett ? R"(" b="1">)" : R"(" b="0">)";
    aus +=
        R"(<a:solidFill><a:srgbClr val="20343C"/></a:solidFill><a:latin typeface="Arial"/></a:rPr><a:t>)";
    unterlage_xml_anhaengen(aus, text);
    aus += R"(</a:t></a:r><a:endParaRPr lang="de-DE" sz=")";
    aus += g;
    aus += R"("/></a:p>)";
}

// A text box with its place in EMU, 914,400 to the inch. The id has to be unique within its part.
// platzhalter goes into the XML unescaped, so it must be finished markup or empty, while form
// escapes the name.
struct Form {
    int id;
    std::string_view name;
    std::string_view platzhalter;
    long x, y, cx, cy;
};

// absaetze has to be finished XML from absatz, because it is appended unescaped. A slide without
// body entries passes an empty text here.
void form(std::string& aus, const Form& f, std::string_view absaetze) {
    fmt::format_to(
        std::back_inserter(aus),
        R"(<p:sp><p:nvSpPr><p:cNvPr id="{}" name="{}"/><p:cNvSpPr txBox="1"/><p:nvPr>{}</p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x="{}" y="{}"/><a:ext cx="{}" cy="{}"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:noFill/><a:ln><a:noFill/></a:ln></p:spPr><p:txBody><a:bodyPr wrap="square"><a:normAutofit/></a:bodyPr><a:lstStyle/>)",
        f.id, unterlage_xml_maskieren(f.name), f.platzhalter, f.x, f.y, f.cx, f.cy);
    aus += absaetze.empty() ? kLeererAbsatz : absaetze;
    aus += "</p:txBody></p:sp>";
}

// The root element's opening with the three namespaces, after the declaration.
std::string wurzel(std::string_view element, std::string_view zusatz = {}) {
    // zusatz is put straight after the last namespace, so it has to begin with a blank. The caller
    // writes the closing tag.
    return fmt::format(R"({}<p:{} xmlns:a="{}" xmlns:r="{}" xmlns:p="{}"{}>)", kDeklaration,
                       element, kA, kR, kP, zusatz);
}

// typ is just the last segment of the type address. ziel is resolved from the folder of the part
// that owns the list: from ppt/slides/, ../theme/theme1.xml leads to ppt/theme/theme1.xml.
struct Beziehung {
    std::string id;
    std::string_view typ;
    std::string ziel;
};

std::string beziehungen(const std::vector<Beziehung>& liste) {
    std::string aus = fmt::format(R"({}<Relationships xmlns="{}">)", kDeklaration, kPR);
    for (const auto& b : liste)
        fmt::format_to(std::back_inserter(aus),
                       R"(<Relationship Id="{}" Type="{}/{}" Target="{}"/>)",
                       unterlage_xml_maskieren(b.id), kR, b.typ, unterlage_xml_maskieren(b.ziel));
    aus += "</Relationships>";
    return aus;
}

std::string thema() {
    // The schema prescribes these twelve elements in this order, so a colour may change its value
    // but not its place.
    static constexpr std::pair<std::string_view, std::string_view> farben[] = {
        {"dk1", "20343C"},     {"lt1", "FFFFFF"},     {"dk2", "3C535D"},     {"lt2", "F3F6F7"},
        {"accent1", "087F8C"}, {"accent2", "CC8844"}, {"accent3", "627D55"}, {"accent4", "99596E"},
        {"accent5", "547C99"}, {"accent6", "7E6B99"}, {"hlink", "0563C1"},   {"folHlink", "954F72"},
    };
    std::string schema;
    for (const auto& [name, wert] : farben)
        fmt::format_to(std::back_inserter(schema), R"(<a:{0}><a:srgbClr val="{1}"/></a:{0}>)", name,
                       wert);
    constexpr std::string_view fuellung =
        R"(<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>)";
    const std::string linie = fmt::format(
        R"(<a:ln w="9525" cap="flat" cmpd="sng" algn="ctr">{}<a:prstDash val="solid"/><a:miter lim="800000"/></a:ln>)",
        fuellung);
    // The format scheme wants at least three fills, lines, effects and background fills, hence the
    // repeated arguments.
    return fmt::format(
        R"({0}<a:theme xmlns:a="{1}" name="Kelvo"><a:themeElements><a:clrScheme name="Kelvo">{2}</a:clrScheme><a:fontScheme name="Arial"><a:majorFont><a:latin typeface="Arial"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont><a:minorFont><a:latin typeface="Arial"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont></a:fontScheme><a:fmtScheme name="Kelvo"><a:fillStyleLst>{3}{3}{3}</a:fillStyleLst><a:lnStyleLst>{4}{4}{4}</a:lnStyleLst><a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst><a:bgFillStyleLst>{3}{3}{3}</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>)",
        kDeklaration, kA, schema, fuellung, linie);
}

std::string folie(const SlideSpec& s, std::size_t nummer) {
    std::string aus = wurzel("sld");
    std::string absaetze;
    aus.reserve(4'096 + 400 * s.body.size() + 2 * s.title.size());
    // One buffer serves all three boxes, since clear normally keeps the memory. It has to be
    // emptied after each form call, or the title would appear again in the body box.
    absaetze.reserve(aus.capacity());
    aus += "<p:cSld><p:spTree>";
    aus += kGruppenkopf;
    absatz(absaetze, 3200, true, s.title);
    form(aus, {2, "Titel", "", 685'800, 457'200, 10'820'400, 914'400}, absaetze);
    absaetze.clear();
    // Up to eight entries are set in 24 pt, nine to twelve in 18 pt. Twelve is the most
    // praesentation_pruefen lets through.
    const int groesse = s.body.size() <= 8 ? 2400 : 1800;
    for (const auto& eintrag : s.body) absatz(absaetze, groesse, false, eintrag);
    form(aus, {3, "Inhalt", "", 685'800, 1'600'200, 10'820'400, 4'572'000}, absaetze);
    absaetze.clear();
    // The number is plain text and not a field, so it stays the same if slides are reordered later
    // in an editor.
    absatz(absaetze, 1200, false, std::to_string(nummer));
    form(aus, {4, "Foliennummer", "", 10'820'400, 6'324'600, 685'800, 304'800}, absaetze);
    aus += "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
    return aus;
}

std::string notizseite(const SlideSpec& s) {
    std::string absaetze;
    absaetze.reserve(s.notes.size() + s.notes.size() / 8 + 1'024);
    // Each line of the notes becomes a paragraph of its own, because a line break inside a text
    // run is not a break on the page.
    for (auto zeile : zeilen_trennen(s.notes)) absatz(absaetze, 1200, false, zeile);
    std::string aus = wurzel("notes");
    aus.reserve(absaetze.size() + 2'048);
    aus += "<p:cSld><p:spTree>";
    aus += kGruppenkopf;
    // The body placeholder marks this box as the notes text. It leaves 685,800 on each side of the
    // page: 6,858,000 - 685,800 - 5,486,400 = 685,800.
    form(aus,
         {2, "Sprechernotizen", R"(<p:ph type="body" idx="1"/>)", 685'800, 685'800, 5'486'400,
          7'772'400},
         absaetze);
    aus += "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:notes>";
    return aus;
}

}  // namespace

Unterlagenergebnis<PresentationSpec> praesentation_lesen(const nlohmann::json& wert) {
    // Only converts the JSON into the struct; the limits are checked later, when pptx_writer runs.
    auto p = core::json::from_value<PresentationSpec>(wert);
    if (!p) return std::unexpected(p.error().text());
    return std::move(*p);
}

Unterlagenergebnis<void> praesentation_pruefen(const PresentationSpec& p) {
    if (core::utf8::ist_leer(p.title) || !hoechstens_zeichen(p.title, 200) || p.slides.empty() ||
        p.slides.size() > 50)
        return std::unexpected(std::string(kPraesentationGrenzen));
    // roh sums the bytes of all texts, and teile counts 2 plus 4 and the body entries per slide:
    // two slides with 3 and 5 entries give 2 + 7 + 9 = 18. A text field added to the spec belongs
    // in these sums too.
    std::size_t roh = p.title.size(), teile = 2;
    for (const auto& s : p.slides) {
        roh += s.title.size() + s.notes.size();
        teile += 4 + s.body.size();
        for (const auto& b : s.body) roh += b.size();
    }
    if (!kompakt_hoechstens(p, roh, teile, kInhaltHoechstBytes))
        return std::unexpected(std::string(kPraesentationZuGross));
    for (std::size_t i = 0; i < p.slides.size(); ++i) {
        const auto& s = p.slides[i];
        // The title must not be blank, while body and notes may be empty. The first slide that
        // breaks a limit ends the check, and the message counts slides from 1.
        bool gut = !core::utf8::ist_leer(s.title) && hoechstens_zeichen(s.title, 180) &&
                   s.body.size() <= 12 && hoechstens_zeichen(s.notes, 20'000);
        for (const auto& b : s.body) gut = gut && hoechstens_zeichen(b, 500);
        if (!gut)
            return std::unexpected(fmt::format(
                "Folie {}: Titel bis 180 Zeichen, höchstens zwölf Absätze mit je 500 Zeichen und "
                "20.000 Zeichen Sprechernotizen.",
                i + 1));
    }
    return {};
}

// Checks no limits itself, so it expects a spec that passed praesentation_pruefen.
Eintragsliste pptx_eintraege(const PresentationSpec& p) {
    const std::size_t n = p.slides.size();
    Eintragsliste teile;
    std::string overrides;
    // Adds a part and its content type together. The path is formatted before it is moved into the
    // list, since it would be unusable afterwards. The package name has no leading slash, the
    // PartName needs one.
    const auto registrieren = [&](std::string pfad, std::string_view art, std::string inhalt) {
        fmt::format_to(
            std::back_inserter(overrides),
            R"(<Override PartName="/{}" ContentType="application/vnd.openxmlformats-officedocument.{}+xml"/>)",
            pfad, art);
        teile.emplace_back(std::move(pfad), std::move(inhalt));
    };

    std::string folienliste;
    // Slide ids have to be at least 256, so slide 1 gets 255 + 1. The r:id values slide1, slide2
    // and so on must match those in presentation.xml.rels below.
    for (std::size_t i = 1; i <= n; ++i)
        fmt::format_to(std::back_inserter(folienliste), R"(<p:sldId id="{}" r:id="slide{}"/>)",
                       255 + i, i);
    registrieren(
        "ppt/presentation.xml", "presentationml.presentation.main",
        wurzel("presentation") +
            R"(<p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="master"/></p:sldMasterIdLst><p:notesMasterIdLst><p:notesMasterId r:id="notesMaster"/></p:notesMasterIdLst><p:sldIdLst>)" +
            folienliste +
            R"(</p:sldIdLst><p:sldSz cx="12192000" cy="6858000" type="screen16x9"/><p:notesSz cx="6858000" cy="9144000"/></p:presentation>)");
    // Master and layout ids share one number range that starts at 2147483648, so the layout takes
    // the next number.
    registrieren(
        "ppt/slideMasters/slideMaster1.xml", "presentationml.slideMaster",
        wurzel("sldMaster") + "<p:cSld><p:spTree>" + std::string(kGruppenkopf) +
            "</p:spTree></p:cSld>" + std::string(kFarbzuordnung) +
            R"(<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="layout"/></p:sldLayoutIdLst><p:txStyles><p:titleStyle/><p:bodyStyle/><p:otherStyle/></p:txStyles></p:sldMaster>)");
    registrieren(
        "ppt/slideLayouts/slideLayout1.xml", "presentationml.slideLayout",
        wurzel("sldLayout", R"( type="blank" preserve="1")") + R"(<p:cSld name="Leer"><p:spTree>)" +
            std::string(kGruppenkopf) +
            "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>");
    registrieren("ppt/notesMasters/notesMaster1.xml", "presentationml.notesMaster",
                 wurzel("notesMaster") + "<p:cSld><p:spTree>" + std::string(kGruppenkopf) +
                     "</p:spTree></p:cSld>" + std::string(kFarbzuordnung) +
                     "<p:notesStyle/></p:notesMaster>");
    registrieren("ppt/theme/theme1.xml", "theme", thema());
    // Each slide gets a notes page, even with empty notes, because the relationships below link
    // the two by number without asking.
    for (std::size_t i = 1; i <= n; ++i) {
        registrieren(fmt::format("ppt/slides/slide{}.xml", i), "presentationml.slide",
                     folie(p.slides[i - 1], i));
        registrieren(fmt::format("ppt/notesSlides/notesSlide{}.xml", i),
                     "presentationml.notesSlide", notizseite(p.slides[i - 1]));
    }
    // Has to come after the last registrieren call, because overrides is complete only then.
    teile.emplace_back(
        "[Content_Types].xml",
        fmt::format(
            R"({}<Types xmlns="{}"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>{}</Types>)",
            kDeklaration, kCT, overrides));
    teile.emplace_back("_rels/.rels",
                       beziehungen({{"presentation", "officeDocument", "ppt/presentation.xml"}}));
    // The ids master, notesMaster and slideN are the ones presentation.xml names; the targets are
    // relative to ppt/.
    std::vector<Beziehung> praesentation{
        {"master", "slideMaster", "slideMasters/slideMaster1.xml"},
        {"theme", "theme", "theme/theme1.xml"},
        {"notesMaster", "notesMaster", "notesMasters/notesMaster1.xml"}};
    for (std::size_t i = 1; i <= n; ++i)
        praesentation.push_back(
            {fmt::format("slide{}", i), "slide", fmt::format("slides/slide{}.xml", i)});
    teile.emplace_back("ppt/_rels/presentation.xml.rels", beziehungen(praesentation));
    teile.emplace_back("ppt/slideMasters/_rels/slideMaster1.xml.rels",
                       beziehungen({{"layout", "slideLayout", "../slideLayouts/slideLayout1.xml"},
                                    {"theme", "theme", "../theme/theme1.xml"}}));
    teile.emplace_back(
        "ppt/slideLayouts/_rels/slideLayout1.xml.rels",
        beziehungen({{"master", "slideMaster", "../slideMasters/slideMaster1.xml"}}));
    teile.emplace_back("ppt/notesMasters/_rels/notesMaster1.xml.rels",
                       beziehungen({{"theme", "theme", "../theme/theme1.xml"}}));
    // Slide and notes page point at each other, and each also at its layout or master.
    for (std::size_t i = 1; i <= n; ++i) {
        teile.emplace_back(
            fmt::format("ppt/slides/_rels/slide{}.xml.rels", i),
            beziehungen(
                {{"layout", "slideLayout", "../slideLayouts/slideLayout1.xml"},
                 {"notes", "notesSlide", fmt::format("../notesSlides/notesSlide{}.xml", i)}}));
        teile.emplace_back(
            fmt::format("ppt/notesSlides/_rels/notesSlide{}.xml.rels", i),
            beziehungen({{"slide", "slide", fmt::format("../slides/slide{}.xml", i)},
                         {"master", "notesMaster", "../notesMasters/notesMaster1.xml"}}));
    }
    return teile;
}

Unterlagenergebnis<std::string> pptx_writer(const PresentationSpec& p) {
    // Nothing is built for a spec that fails; the caller gets the message of the first broken
    // limit.
    if (auto r = praesentation_pruefen(p); !r) return std::unexpected(std::move(r.error()));
    return zip_packen(pptx_eintraege(p), {"Präsentation konnte nicht gepackt werden.",
                                          "Präsentation konnte nicht geschrieben werden.",
                                          "Präsentation konnte nicht abgeschlossen werden."});
}

}  // namespace kelvo::app
