/*
 * Pins the JSON contract of the view records: the exact text written, the keys and their order,
 * and what the reader accepts or refuses, down to the error wording. Table tests walk a local
 * array of cases and print the case's name or input on failure. The helper mit fills a default
 * record through a lambda, schluessel gives a record's keys joined by commas, and lesefehler gives
 * the text of a failed read. Texts are compared exactly, so a renamed, added or moved key has to
 * change in the record and here together.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>

#include "app/pim/kontakt_sicht.hpp"
#include "app/test_json.hpp"
#include "core/json.hpp"
#include "core/utf8.hpp"
#include "shell/dto_konto.hpp"
#include "shell/dto_pim.hpp"
#include "shell/dto_status.hpp"
#include "shell/nutzlast.hpp"

namespace kelvo::shell {
namespace {

using nlohmann::json;

using app::test::lesefehler;
using app::test::mit;
using app::test::schluessel;

// The command form: every key in declared order, absent values as null,
// empty lists as [].
TEST(Dto, BefehlsformMitAllenSchluesseln) {
    // The member json hides the alias of the same name only inside this struct; in the rows below,
    // json::object() still means the nlohmann type. Each expected text is cut into adjacent raw
    // strings, which the compiler joins, so a comma before the closing bracket of a piece belongs
    // to the JSON.
    const struct {
        const char* name;
        std::string json;
        const char* erwartet;
    } faelle[] = {
        {"ordner_oben",
         core::json::to_json(
             OrdnerDto{"i", "Posteingang", "k", std::nullopt, "inbox", 4, 1, 5, 2, true}),
         R"({"id":"i","name":"Posteingang","konto":"k","parent":null,"role":"inbox","total":4,)"
         R"("unread":1,"onlineTotal":5,"onlineUnread":2,"favorit":true})"},
        {"verbindungsfehler_ohne_freigabe",
         core::json::to_json(app::VerbindungsfehlerDto{"Nein.", std::nullopt}),
         R"({"text":"Nein.","freigabe":null})"},
        {"einzeltermin", core::json::to_json(mit<TerminDto>([](auto& t) {
             // Only the two ids are set, so the rest of the row shows the defaults: ort is null
             // because it is optional, teilnehmer is [] and serie is false.
             t.id = "t";
             t.konto = "k";
         })),
         R"({"id":"t","konto":"k","titel":"","beginnMs":0,"endeMs":0,"ganztaegig":false,)"
         R"("ort":null,"nachricht":null,"organisator":null,"teilnehmer":[],"serie":false,)"
         R"("serienMaster":null,"wiederholung":null})"},
        {"kontakt_ohne_anschrift_und_firma",
         core::json::to_json(mit<KontaktDto>([](auto& k) { k.id = "c"; })),
         R"({"id":"c","konto":"","ordner":"","name":"","adressen":[],"telefone":[],)"
         R"("firma":null,"anschrift":null,"anrede":"","anredeGesetzt":false,"binIch":false})"},
        {"kontakt_mit_anschrift", core::json::to_json(mit<KontaktDto>([](auto& k) {
             // An address that exists is written whole: region is left unset and comes out as "",
             // while the row above, with no address at all, has null. The enum value is written as
             // its token, privat.
             k.anschrift = mit<core::Anschrift>([](auto& a) {
                 a.art = core::Anschriftsart::privat;
                 a.strasse = "Weg 1";
                 a.plz = "1";
                 a.ort = "O";
                 a.land = "DE";
             });
         })),
         R"({"id":"","konto":"","ordner":"","name":"","adressen":[],"telefone":[],)"
         R"("firma":null,"anschrift":{"art":"privat","strasse":"Weg 1","plz":"1","ort":"O",)"
         R"("region":"","land":"DE"},"anrede":"","anredeGesetzt":false,"binIch":false})"},
        {"aufgabe_ohne_faelligkeit_dto",
         core::json::to_json(mit<AufgabeDto>([](auto& a) { a.id = "a"; })),
         R"({"id":"a","titel":"","faelligMs":null,"erledigt":false,"quelle":null,"ordner":"",)"
         R"("nurHier":false})"},
        {"abwesenheit_ohne_zeitraum",
         core::json::to_json(mit<AbwesenheitDto>([](auto& a) { a.stand = "aus"; })),
         R"({"stand":"aus","vonMs":null,"bisMs":null,"innen":"","aussen":"","aussenkreis":""})"},
        {"zubehoer_ohne_klagen", core::json::to_json(ZubehoerAbgleichDto{}),
         R"({"kontakte":0,"termine":0,"aufgaben":0,"notizen":0,"adressenVerworfen":0,"klagen":[]})"},
        {"regel_ohne_ziel",
         core::json::to_json(Posteingangsregel{"r", "Regel", true, {}, std::nullopt, {"x"}}),
         R"({"id":"r","name":"Regel","aktiv":true,"von":[],"ziel":null,"subjectContains":["x"]})"},
        {"sync_ohne_aenderungen", core::json::to_json(SyncErgebnisDto{}),
         R"({"upserted":0,"deleted":0,"embedded":0,"embedBacklog":0,"restored":0,"versandt":0,)"
         R"("haengtImPostausgang":0,"teilFehler":null})"},
        {"fortschritt_ohne_schaetzung", core::json::to_json(SyncFortschrittDto{}),
         R"({"laeuft":false,"ordner":"","ordnerFertig":0,"ordnerGesamt":0,"geholt":0,)"
         R"("erwartet":0,"dauerMs":0,"restMs":null})"},
        {"hol_stand_vor_installation", core::json::to_json(PluginHolStandDto{}),
         R"({"laeuft":false,"phase":"","geholt":0,"gesamt":0,"text":"","klage":"","fassung":"",)"
         R"("neustart":false})"},
        {"signaturkontakt_nur_gesetzte", core::json::to_json(mit<Signaturkontakt>([](auto& k) {
             // The exception to writing every key: this record leaves unset fields out instead of
             // giving null, so just firma and email appear.
             k.firma = "ACME";
             k.email = "a@b";
         })),
         R"({"firma":"ACME","email":"a@b"})"},
        {"uebergabe",
         core::json::to_json(TransferEintrag{7, {3, "x", json::object(), json::object(), nullptr}}),
         R"({"id":7,"payload":{"conversationId":3,"draft":"x","drafts":{},"textFiles":{},)"
         R"("context":null}})"},
        {"kalenderfarben_sortiert",
         core::json::to_json(
             std::map<std::string, std::string>{{"z@x", "#000000"}, {"a@x", "#ffffff"}}),
         R"({"a@x":"#ffffff","z@x":"#000000"})"},
    };
    // The written side is a std::string, so this compares contents and not pointers. EXPECT lets
    // the remaining rows run after a mismatch.
    for (const auto& f : faelle) EXPECT_EQ(f.json, f.erwartet) << f.name;
}

// The value form keeps the same keys and values, in byte order of the keys.
TEST(Dto, SignaturAngabenSchreibenNullen) {
    // Checks only the tail of a long record: zero sizes are written as 0 and not dropped. The
    // closing brace is part of the tail, so a key added after logoHoeheNatur makes this fail.
    EXPECT_TRUE(core::json::to_json(SignaturAngabenDto{})
                    .ends_with(R"("ustid":"","farbe":"","logo":"","logoHoehe":0,)"
                               R"("logoBreiteNatur":0,"logoHoeheNatur":0})"));
}

TEST(Dto, WertformSortiertDieSchluessel) {
    // The declared order starts with id and ends with favorit; here favorit comes first, since f
    // sorts before i. onlineTotal precedes onlineUnread because T sorts before U.
    EXPECT_EQ(core::json::dump(core::json::to_value(mit<OrdnerDto>([](auto& o) { o.id = "i"; }))),
              R"({"favorit":false,"id":"i","konto":"","name":"","onlineTotal":0,)"
              R"("onlineUnread":0,"parent":null,"role":"","total":0,"unread":0})");
}

TEST(Dto, AbwesenheitLesen) {
    // Keys may come in any order, an unknown key such as x is skipped whatever its value, and the
    // optional times vonMs and bisMs may be missing.
    const auto gelesen = core::json::from_value<AbwesenheitDto>(
        json::parse(R"({"aussenkreis":"niemand","innen":"","aussen":"","stand":"aus","x":[1]})"));
    // Must stop the test on failure, because the next check dereferences the result.
    ASSERT_TRUE(gelesen);
    // The extra parentheses keep the commas inside the braces from being taken as macro argument
    // separators.
    EXPECT_EQ(*gelesen, (AbwesenheitDto{"aus", std::nullopt, std::nullopt, "", "", "niemand"}));

    // The list form is read by position in declared order: 5 lands in vonMs and null leaves bisMs
    // empty.
    const auto array =
        core::json::from_value<AbwesenheitDto>(json::parse(R"(["geplant",5,null,"i","a","alle"])"));
    ASSERT_TRUE(array);
    EXPECT_EQ(*array, (AbwesenheitDto{"geplant", 5, std::nullopt, "i", "a", "alle"}));

    // For a list that is too short, the reported length is the index of the first required element
    // that is missing, not the number given. ["aus"] holds one element; the two optional times are
    // passed over as absent, so innen at index 3 is the first gap and the text says 3. For a list
    // that is too long it is the real count, 7. The integer in the last row is one above the
    // largest signed 64-bit value.
    const struct {
        const char* name;
        const char* wert;
        const char* fehler;
    } faelle[] = {
        {"ohne_innen", R"({"stand":"aus","aussen":"","aussenkreis":"niemand"})",
         "missing field `innen`"},
        {"nur_stand", R"(["aus"])",
         "invalid length 3, expected struct AbwesenheitDto with 6 elements"},
        {"leer", "[]", "invalid length 0, expected struct AbwesenheitDto with 6 elements"},
        {"bis_nach_aussen", R"(["aus",null,null,"i","a"])",
         "invalid length 5, expected struct AbwesenheitDto with 6 elements"},
        {"zu_lang", R"(["aus",null,null,"i","a","alle",1])",
         "invalid length 7, expected fewer elements in array"},
        {"als_text", R"("x")", "invalid type: string \"x\", expected struct AbwesenheitDto"},
        {"zeit_mit_bruch", R"({"stand":"an","vonMs":1.5,"innen":"","aussen":"","aussenkreis":""})",
         "invalid type: floating point `1.5`, expected i64"},
        {"zeit_zu_gross",
         R"({"stand":"an","vonMs":9223372036854775808,"innen":"","aussen":"","aussenkreis":""})",
         "invalid value: integer `9223372036854775808`, expected i64"},
    };
    for (const auto& f : faelle) {
        // Each input is valid JSON, so the error comes from reading the record and not from
        // parsing the text.
        EXPECT_EQ(lesefehler<AbwesenheitDto>(json::parse(f.wert)), f.fehler) << f.name;
    }
}

TEST(Dto, AnschriftAlsArgument) {
    using core::Anschrift;
    using core::Anschriftsart;
    // A set erwartet means the input must be read to that value; std::nullopt means it must fail
    // with fehler. An empty object gives a default address, so no key is required, yet a null for
    // a text field is refused. The enum is read from its exact lower-case token, or from an object
    // with that token as its single key and null as the value.
    const struct {
        const char* name;
        const char* wert;
        std::optional<Anschrift> erwartet;
        const char* fehler;
    } faelle[] = {
        {"leeres_objekt", "{}", Anschrift{}, ""},
        {"nur_art_im_array", R"(["privat"])",
         mit<Anschrift>([](auto& a) { a.art = Anschriftsart::privat; }), ""},
        {"art_als_objekt", R"({"art":{"sonstige":null}})",
         mit<Anschrift>([](auto& a) { a.art = Anschriftsart::sonstige; }), ""},
        {"art_als_objekt_mit_wert", R"({"art":{"sonstige":true}})", std::nullopt,
         "invalid type: boolean `true`, expected unit"},
        {"art_unbekannt", R"({"art":"Privat"})", std::nullopt,
         "unknown variant `Privat`, expected one of `geschaeftlich`, `privat`, `sonstige`"},
        {"art_als_zahl", R"({"art":1})", std::nullopt,
         "invalid type: integer `1`, expected string or map"},
        {"art_objekt_zwei_schluessel", R"({"art":{"privat":null,"sonstige":null}})", std::nullopt,
         "invalid value: map, expected map with a single key"},
        {"text_null", R"({"ort":null})", std::nullopt, "invalid type: null, expected a string"},
        {"sieben_werte", R"(["privat","","","","","",""])", std::nullopt,
         "invalid length 7, expected fewer elements in array"},
        {"als_text", R"("x")", std::nullopt,
         "invalid type: string \"x\", expected struct Anschrift"},
    };
    for (const auto& f : faelle) {
        // Read through an optional, as an argument that may be left out. Bad input is still an
        // error and does not turn into an absent address, and the error text names the inner
        // record.
        const auto r = core::json::from_value<std::optional<Anschrift>>(json::parse(f.wert));
        if (f.erwartet) {
            ASSERT_TRUE(r) << f.name << ": " << r.error().text();
            // Both sides are optionals: the result holds an optional address, so one dereference
            // is enough.
            EXPECT_EQ(*r, f.erwartet) << f.name;
        } else {
            // Guards the next line, since error() may be called only on a failed result.
            ASSERT_FALSE(r) << f.name;
            EXPECT_EQ(r.error().text(), f.fehler) << f.name;
        }
    }
    // nullptr becomes a JSON null. Reading succeeds and yields an empty inner optional, so the
    // outer result and the inner value are checked separately.
    const auto ohne = core::json::from_value<std::optional<Anschrift>>(nullptr);
    ASSERT_TRUE(ohne);
    EXPECT_FALSE(ohne->has_value());
}

TEST(Dto, SignaturkontaktLesen) {
    // Unlike AbwesenheitDto, this record accepts a short list: null leaves the first field unset,
    // ACME goes to the second, firma, and the rest stay unset.
    const auto array = core::json::from_value<Signaturkontakt>(json::parse(R"([null,"ACME"])"));
    ASSERT_TRUE(array);
    EXPECT_EQ(*array, (mit<Signaturkontakt>([](auto& k) { k.firma = "ACME"; })));

    // The unknown key notiz is skipped together with its nested object.
    const auto objekt =
        core::json::from_value<Signaturkontakt>(json::parse(R"({"email":"a@b","notiz":{"x":1}})"));
    ASSERT_TRUE(objekt);
    EXPECT_EQ(*objekt, (mit<Signaturkontakt>([](auto& k) { k.email = "a@b"; })));

    // A null in place of the whole record is an error, although null is accepted for its single
    // fields.
    EXPECT_EQ(lesefehler<Signaturkontakt>(nullptr),
              "invalid type: null, expected struct Signaturkontakt");
    // Thirteen nulls are one more than the record has places for, so the length is refused even
    // though no element carries a value.
    EXPECT_EQ(lesefehler<Signaturkontakt>(json::parse(R"([null,null,null,null,null,null,null,)"
                                                      R"(null,null,null,null,null,null])")),
              "invalid length 13, expected fewer elements in array");
}

TEST(Dto, WindowRequestLesen) {
    // detail takes any JSON value, so an explicit null counts as present; the table below shows
    // that leaving the key out is an error.
    const auto mit_null =
        core::json::from_value<WindowRequest>(json::parse(R"({"name":"x","detail":null})"));
    ASSERT_TRUE(mit_null);
    EXPECT_TRUE(mit_null->detail.is_null());

    // The nested value must come through unchanged. 18446744073709551615 is the largest unsigned
    // 64-bit number; a detour through a signed integer or a double would alter it.
    const auto verschachtelt = core::json::from_value<WindowRequest>(json::parse(
        R"({"name":"kelvo-oeffnen","detail":{"z":{"k":[1,2.5,"s"]},"a":18446744073709551615}})"));
    ASSERT_TRUE(verschachtelt);
    EXPECT_EQ(verschachtelt->detail,
              json::parse(R"({"z":{"k":[1,2.5,"s"]},"a":18446744073709551615})"));

    // With {} both keys are missing, and the error names name because it is declared first. ["x"]
    // fills index 0 and lacks index 1, hence length 1.
    const struct {
        const char* wert;
        const char* fehler;
    } faelle[] = {
        {R"({"name":"x"})", "missing field `detail`"},
        {R"({})", "missing field `name`"},
        {R"({"name":5,"detail":1})", "invalid type: integer `5`, expected a string"},
        {R"(["x"])", "invalid length 1, expected struct WindowRequest with 2 elements"},
        {R"(["x",1,2])", "invalid length 3, expected fewer elements in array"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(lesefehler<WindowRequest>(json::parse(f.wert)), f.fehler) << f.wert;
}

TEST(Dto, SignaturAngabenLesen) {
    // Keys are matched by exact case: Logo is not logo, so it is skipped as unknown and logo stays
    // empty. Missing keys keep their defaults.
    const auto gelesen = core::json::from_value<SignaturAngabenDto>(
        json::parse(R"({"name":"Eva","Logo":"x","logoHoehe":0,"pflicht":true})"));
    ASSERT_TRUE(gelesen);
    // Built from the default by setting two fields, so the comparison also proves that nothing
    // else was changed by reading.
    SignaturAngabenDto erwartet;
    erwartet.name = "Eva";
    erwartet.pflicht = true;
    EXPECT_EQ(*gelesen, erwartet);
    // A negative number is refused and does not wrap round to a large unsigned one.
    EXPECT_EQ(lesefehler<SignaturAngabenDto>(json::parse(R"({"logoHoehe":-1})")),
              "invalid value: integer `-1`, expected u32");
}

TEST(Dto, AnredenZeilen) {
    using store::Anrede;
    using store::AnredeHerkunft;
    // No entries give an empty list, not an error.
    EXPECT_EQ(app::anreden_dtos({}), std::vector<app::AnredeDto>{});
    // The two origins give the two flag values: erschlossen becomes false, gesetzt becomes true.
    // The entries' last value, 1 and 2, has no place in the row.
    EXPECT_EQ(app::anreden_dtos({{"a@x.de", Anrede::du, AnredeHerkunft::erschlossen, 1},
                                 {"b@x.de", Anrede::sie, AnredeHerkunft::gesetzt, 2}}),
              (std::vector<app::AnredeDto>{{"a@x.de", "du", false}, {"b@x.de", "sie", true}}));
}

TEST(Dto, SemantikUndUrsprung) {
    // The three cases cover the rule: ready, work still waiting despite many vectors, and nothing
    // waiting because nothing is there.
    EXPECT_TRUE(semantik_bereit(0, 3));
    EXPECT_FALSE(semantik_bereit(1, 3000));
    EXPECT_FALSE(semantik_bereit(0, 0));
    // The origin has no port and no trailing slash.
    EXPECT_EQ(plugin_ursprung("editor"), "http://editor.localhost");
}

TEST(Dto, SchluesselUndReihenfolgeDerAntworten) {
    // Only key names and their order are compared, not values. The order matters for reading too,
    // since the list form assigns by position. Nested records show up as one key, such as zeilen
    // in VerbrauchDto, and VerbrauchZeileDto has a row of its own for its keys.
    const struct {
        const char* name;
        std::string ist;
        const char* soll;
    } faelle[] = {
        {"KontoDto", schluessel<KontoDto>(), "adresse,name,ordner,nachrichten,verbunden,protokoll"},
        {"TrennVerlustDto", schluessel<TrennVerlustDto>(),
         "konto,notizen,aufgaben,notizenBeimAnbieter,aufgabenBeimAnbieter"},
        {"PimOrdnerDto", schluessel<PimOrdnerDto>(), "id,konto,name,standard,anzahl"},
        {"KontaktordnerDto", schluessel<KontaktordnerDto>(), "id,konto,name,standard"},
        {"KiUmfangDto", schluessel<KiUmfangDto>(), "konto,wirksam,eigen"},
        {"AnredeDto", schluessel<app::AnredeDto>(), "adresse,anrede,gesetzt"},
        {"NotizDto", schluessel<NotizDto>(),
         "id,titel,text,html,erstelltMs,geaendertMs,ordner,nurHier"},
        {"SignaturDto", schluessel<SignaturDto>(), "name,html,konto,standard,standardAntwort"},
        {"SignaturFeldDto", schluessel<SignaturFeldDto>(), "schluessel,wert,vorhanden,lage"},
        {"SignaturAngabenDto", schluessel<SignaturAngabenDto>(),
         "department,meetingUrl,privacyInfo,name,rolle,firma,email,telefon,mobil,webseite,"
         "strasse,plz,ort,pflicht,sitz,gericht,hrnummer,geschaeftsfuehrer,aufsichtsrat,ustid,"
         "farbe,logo,logoHoehe,logoBreiteNatur,logoHoeheNatur"},
        {"SignaturkontaktAbgleichDto", schluessel<SignaturkontaktAbgleichDto>(), "kontakt,felder"},
        {"SignaturkontaktUebernahmeDto", schluessel<SignaturkontaktUebernahmeDto>(),
         "angelegt,kontakt,ergaenzt,uebergangen"},
        {"StatusDto", schluessel<StatusDto>(),
         "account,messageCount,embedBacklog,volltextOffen,indexedDocuments,indexedVectors,"
         "semanticReady,storage,vectorStart,encrypted"},
        {"ProtokollStandDto", schluessel<ProtokollStandDto>(), "pfad,zeilen,laengsteBlockadeMs"},
        {"UeberDto", schluessel<UeberDto>(), "fassung,herausgeber,pluginordner"},
        {"RueckmeldungUmstaendeDto", schluessel<app::RueckmeldungUmstaendeDto>(),
         "fassung,system,postfaecher,protokoll,sender,recipient"},
        {"BestandDto", schluessel<BestandDto>(),
         "kontakte,termine,aufgabenOffen,aufgabenUeberfaellig,notizen"},
        {"VerbrauchDto", schluessel<VerbrauchDto>(), "eingabeToken,ausgabeToken,aufrufe,zeilen"},
        {"VerbrauchZeileDto", schluessel<app::VerbrauchZeileDto>(),
         "konto,anlass,eingabeToken,ausgabeToken,aufrufe"},
        {"DiktatLageDto", schluessel<DiktatLageDto>(), "hier,name"},
        {"AuftragStandDto", schluessel<AuftragStandDto>(), "vorhanden,erledigt,kennung"},
        {"ModellStandDto", schluessel<ModellStandDto>(),
         "url,modell,hatSchluessel,bereit,denken,einbettModell,einbettBreite,einbettRueckstand"},
        {"ModellVergleichDto", schluessel<app::ModellVergleichDto>(),
         "name,denken,dauerMs,eingabeToken,ausgabeToken,probe,fehler"},
        {"PluginEditorDto", schluessel<PluginEditorDto>(),
         "da,klage,name,fassung,lizenz,quelltext,ursprung,einstieg,endungen,vorlagen,kann"},
        {"PluginNachschubDto", schluessel<PluginNachschubDto>(), "da,fassung,paket,hinweise"},
        {"PluginEntferntDto", schluessel<PluginEntferntDto>(), "kennung,fassungen,bytes"},
        {"SchriftenStandDto", schluessel<SchriftenStandDto>(),
         "da,familien,dateien,quellen,ordner,klagen"},
        {"NotizLoeschenDto", schluessel<NotizLoeschenDto>(), "weg,hinweis"},
        {"WindowRequest", schluessel<WindowRequest>(), "name,detail"},
        {"TransferEintrag", schluessel<TransferEintrag>(), "id,payload"},
    };
    for (const auto& f : faelle) EXPECT_EQ(f.ist, f.soll) << f.name;
}

// Widths the interface relies on where a count could be taken for another.
static_assert(std::is_same_v<decltype(KontoDto::ordner), std::uint32_t>);
// These checks run at compile time and need no object, as decltype only names the member. The
// match is exact: a wider or signed type stops the build even if every value would fit.
static_assert(std::is_same_v<decltype(KontoDto::nachrichten), std::uint32_t>);
static_assert(std::is_same_v<decltype(OrdnerDto::onlineUnread), std::uint32_t>);
static_assert(std::is_same_v<decltype(TrennVerlustDto::aufgaben), std::uint32_t>);
// 64 bits here, while the account and folder counts above have 32, so passing this one into those
// can cut it off.
static_assert(std::is_same_v<decltype(PimOrdnerDto::anzahl), std::uint64_t>);
static_assert(std::is_same_v<decltype(app::ModellVergleichDto::eingabeToken), std::uint32_t>);
static_assert(std::is_same_v<decltype(app::ModellVergleichDto::dauerMs), std::uint64_t>);
// Goes with the error text "expected u32" in SignaturAngabenLesen; changing the type would change
// that text as well.
static_assert(std::is_same_v<decltype(SignaturAngabenDto::logoHoehe), std::uint32_t>);
static_assert(std::is_same_v<decltype(ProtokollStandDto::laengsteBlockadeMs), std::int64_t>);
// Optional so that a missing estimate is written as null and can be told from 0 milliseconds left.
static_assert(std::is_same_v<decltype(SyncFortschrittDto::restMs), std::optional<std::int64_t>>);

TEST(Dto, ChatTransferLesen) {
    // context is the one field that may be left out: as a key, as null, or as the fifth list
    // element. A list of three lacks textFiles at index 3, so it fails.
    const struct {
        const char* name;
        const char* wert;
        const char* fehler;  // nullptr: reads, with no context
    } faelle[] = {
        {"ohne_kontext", R"({"conversationId":5,"draft":"","drafts":{},"textFiles":{}})", nullptr},
        {"kontext_null",
         R"({"conversationId":5,"draft":"","drafts":{},"textFiles":{},"context":null})", nullptr},
        {"vier_als_liste", R"([5,"",{},{}])", nullptr},
        {"ohne_dateien", R"({"conversationId":5,"draft":"","drafts":{}})",
         "missing field `textFiles`"},
        {"drei_als_liste", R"([5,"",{}])",
         "invalid length 3, expected struct ChatTransfer with 5 elements"},
    };
    for (const auto& f : faelle) {
        const auto r = core::json::from_value<ChatTransfer>(json::parse(f.wert));
        // Tests the pointer, not the text: nullptr marks a row that has to be read. The failing
        // rows are read once more by lesefehler to get the message.
        if (f.fehler) {
            EXPECT_EQ(lesefehler<ChatTransfer>(json::parse(f.wert)), f.fehler) << f.name;
        } else {
            ASSERT_TRUE(r) << f.name << ": " << r.error().text();
            EXPECT_EQ(r->conversationId, 5) << f.name;
            // All three ways of giving no context end in the same JSON null, so code using the
            // record has one case to test for.
            EXPECT_TRUE(r->context.is_null()) << f.name;
        }
    }
    // The counterpart to the rows above: with a fifth element, the object is kept as context
    // unchanged.
    const auto mit_kontext =
        core::json::from_value<ChatTransfer>(json::parse(R"([5,"",{},{},{"mail":"m1"}])"));
    ASSERT_TRUE(mit_kontext);
    EXPECT_EQ(mit_kontext->context, json::parse(R"({"mail":"m1"})"));
}

}  // namespace
}  // namespace kelvo::shell
