/*
 * Pins the embeddings client from the inside out: first the pure functions that read an answer,
 * trim an excerpt, build a client and word failures, then whole requests against a local test
 * server. Tables of named cases drive most tests, and the case name goes into the failure message.
 * The server-backed tests follow one path: an answer is queued on the server, `einbetten` or a
 * slot function is called, then the result, the recorded requests or the slot's counters are
 * checked. Failures are compared by kind and by display text, so rewording a message in the client
 * breaks tests here.
 */
#include "agent/einbettung.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "agent/einbett_testserver.hpp"

namespace kelvo::agent {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Takes a string piece rather than a char because "ä" is two bytes in UTF-8, which the fill
// constructor of std::string cannot repeat.
std::string wiederholt(std::string_view stueck, std::size_t n) {
    std::string aus;
    for (std::size_t i = 0; i < n; ++i) aus += stueck;
    return aus;
}

// Feeds literal JSON straight to the reader, without a client or server, so the order and range
// rules can be checked one at a time.
TEST(EinbettungAntwortLesen, VectorsAndFailures) {
    // `texte` is the number of texts the caller claims to have sent; it is independent of the
    // entries in `antwort`, which is how a mismatch is produced. A null `fehler` marks a case that
    // must succeed.
    struct Fall {
        const char* name;
        const char* antwort;
        std::size_t texte;
        std::vector<std::vector<float>> vektoren;  // when it succeeds
        const char* fehler;                        // when it fails: the detail
    };
    // An index counts only when it is a non-negative JSON integer: 1.0 and -1 fall back to the
    // entry's position. A repeated index 0 passes the count check (2 entries for 2 texts) but
    // leaves text 1 without a vector, hence that message. Numbers too small for a float, such as
    // 1e-50, become 0. The upper limit is the rounding point near 3.40282357e38, not the largest
    // float itself: 3.40282356e38 still rounds down to it, 3.4028236e38 is refused. A missing
    // `data` is an error even when 0 texts were asked for.
    const Fall faelle[] = {
        {"in_ordnung",
         R"({"data":[{"index":0,"embedding":[0.5,1]},{"index":1,"embedding":[2,3]}]})",
         2,
         {{0.5f, 1.f}, {2.f, 3.f}},
         nullptr},
        {"umgekehrt_mit_index",
         R"({"data":[{"index":1,"embedding":[2]},{"index":0,"embedding":[1]}]})",
         2,
         {{1.f}, {2.f}},
         nullptr},
        {"ohne_index_nach_position",
         R"({"data":[{"embedding":[1]},{"embedding":[2]}]})",
         2,
         {{1.f}, {2.f}},
         nullptr},
        {"index_kein_ganzzahl_nach_position",
         R"({"data":[{"index":1.0,"embedding":[1]},{"index":-1,"embedding":[2]}]})",
         2,
         {{1.f}, {2.f}},
         nullptr},
        {"ganze_zahlen", R"({"data":[{"embedding":[1,-2,0]}]})", 1, {{1.f, -2.f, 0.f}}, nullptr},
        {"grenzen_von_float",
         R"({"data":[{"embedding":[0.5,-2,3.4028235e38,1e-50]}]})",
         1,
         {{0.5f, -2.f, 3.4028235e38f, 0.f}},
         nullptr},
        {"doppelter_index",
         R"({"data":[{"index":0,"embedding":[1]},{"index":0,"embedding":[2]}]})",
         2,
         {},
         "Zu Text 1 kam kein Vektor — der Endpunkt hat die Stapelreihenfolge verschoben"},
        {"leerer_vektor",
         R"({"data":[{"embedding":[1]},{"embedding":[]}]})",
         2,
         {},
         "Der Endpunkt lieferte einen leeren Vektor"},
        {"zahl_als_text",
         R"({"data":[{"embedding":["0.5"]}]})",
         1,
         {},
         "Einbettungsvektor enthält ungültige Zahlen"},
        {"null_im_vektor",
         R"({"data":[{"embedding":[0.1,null]}]})",
         1,
         {},
         "Einbettungsvektor enthält ungültige Zahlen"},
        {"jenseits_von_float",
         R"({"data":[{"embedding":[1e39]}]})",
         1,
         {},
         "Einbettungsvektor enthält ungültige Zahlen"},
        // Between the largest float and the halfway point to 2^128: rounds to the largest float.
        {"rundet_auf_groesste_float",
         R"({"data":[{"embedding":[3.40282356e38,-3.40282356e38]}]})",
         1,
         {{3.4028235e38f, -3.4028235e38f}},
         nullptr},
        {"negativ_jenseits_von_float",
         R"({"data":[{"embedding":[-1e39]}]})",
         1,
         {},
         "Einbettungsvektor enthält ungültige Zahlen"},
        {"knapp_jenseits_von_float",
         R"({"data":[{"embedding":[3.4028236e38]}]})",
         1,
         {},
         "Einbettungsvektor enthält ungültige Zahlen"},
        {"index_zu_gross",
         R"({"data":[{"index":5,"embedding":[1]}]})",
         1,
         {},
         "Vektor mit index 5 bei 1 Texten"},
        {"ohne_data", R"({"daten":[]})", 0, {}, "Antwort ohne `data`"},
        {"data_kein_array", R"({"data":{}})", 0, {}, "Antwort ohne `data`"},
        {"antwort_kein_objekt", R"([1,2])", 0, {}, "Antwort ohne `data`"},
        {"falsche_anzahl",
         R"({"data":[{"embedding":[1]},{"embedding":[2]}]})",
         3,
         {},
         "2 Vektoren für 3 Texte"},
        {"eintrag_ohne_embedding",
         R"({"data":[{"index":0,"vector":[1]}]})",
         1,
         {},
         "Ein Eintrag der Antwort trägt kein `embedding`"},
        {"embedding_kein_array",
         R"({"data":[{"embedding":"1,2"}]})",
         1,
         {},
         "Ein Eintrag der Antwort trägt kein `embedding`"},
    };
    for (const auto& f : faelle) {
        // The literals must be valid JSON, since parse throws otherwise; text that is not JSON is
        // covered by the server tests below.
        auto ergebnis = einbettung_antwort_lesen(Json::parse(f.antwort), f.texte);
        if (f.fehler == nullptr) {
            // The streamed message is evaluated only when the assertion fails, so error() is not
            // called on a result that holds a value. An ASSERT also ends the whole test, leaving
            // later cases unrun.
            ASSERT_TRUE(ergebnis.has_value()) << f.name << ": " << ergebnis.error().text();
            // Compares floats exactly, which works because the expected values are the same floats
            // the JSON numbers round to.
            EXPECT_EQ(ergebnis->vektoren, f.vektoren) << f.name;
        } else {
            ASSERT_FALSE(ergebnis.has_value()) << f.name;
            EXPECT_EQ(ergebnis.error().kind, ModellFehler::Kind::Unlesbar) << f.name;
            EXPECT_EQ(ergebnis.error().detail, f.fehler) << f.name;
            // None of these answers has a "usage", so the failure must carry the empty one rather
            // than leftover numbers.
            EXPECT_EQ(ergebnis.error().verbrauch, Verbrauch{}) << f.name;
        }
    }
}

// Checks both sides of the width limit: 16385 components are refused, 16384 are accepted.
TEST(EinbettungAntwortLesen, RefusesVectorsWiderThanTheLimit) {
    // The nested braces build {"data":[{"embedding":[…]}]}: the innermost pair becomes an object,
    // the level around it a one-element array. Dropping a level changes the JSON shape without a
    // compile error.
    Json antwort = {
        {"data", {{{"embedding", std::vector<float>(einbett_max_komponenten + 1, 0.f)}}}}};
    auto zu_breit = einbettung_antwort_lesen(antwort, 1);
    ASSERT_FALSE(zu_breit.has_value());
    EXPECT_EQ(zu_breit.error().detail,
              "Einbettungsvektor mit 16385 Zahlen überschreitet die Grenze von 16384");

    // Replaces only the vector in the same answer, so the width is the sole difference between
    // refusal and success.
    antwort["data"][0]["embedding"] = std::vector<float>(einbett_max_komponenten, 0.f);
    EXPECT_TRUE(einbettung_antwort_lesen(antwort, 1).has_value());
}

// Usage is optional information: a missing or malformed one gives 0 tokens and never makes a
// readable answer fail.
TEST(EinbettungAntwortLesen, UsageOfTheAnswer) {
    struct Fall {
        const char* name;
        const char* usage;  // JSON value of "usage", or nullptr for none
        std::uint32_t eingabe;
    };
    // `prompt_tokens` wins over `total_tokens` but only as a non-negative integer, so 12.0 and -3
    // fall through to the total (20 and 7). A count beyond 32 bits is capped rather than wrapped:
    // 9999999999 becomes 4294967295.
    const Fall faelle[] = {
        {"prompt_vor_total", R"({"prompt_tokens":12,"total_tokens":20})", 12},
        {"nur_total", R"({"total_tokens":20})", 20},
        {"prompt_mit_bruch", R"({"prompt_tokens":12.0,"total_tokens":20})", 20},
        {"prompt_negativ", R"({"prompt_tokens":-3,"total_tokens":7})", 7},
        {"ohne_usage", nullptr, 0},
        {"usage_kein_objekt", R"(5)", 0},
        {"gekappt", R"({"prompt_tokens":9999999999})", 4294967295u},
    };
    for (const auto& f : faelle) {
        Json antwort = {{"data", {{{"embedding", {1.0}}}}}};
        // Without a usage the key is left out altogether, which is a different case from a "usage"
        // of the wrong type such as 5.
        if (f.usage != nullptr) antwort["usage"] = Json::parse(f.usage);
        auto ergebnis = einbettung_antwort_lesen(antwort, 1);
        ASSERT_TRUE(ergebnis.has_value()) << f.name;
        EXPECT_EQ(ergebnis->verbrauch, (Verbrauch{f.eingabe, 0})) << f.name;
    }
}

// A rejected answer has still cost tokens, so the count must survive the failure.
TEST(EinbettungAntwortLesen, RejectedAnswerKeepsItsUsage) {
    const Json antwort = Json::parse(
        R"({"data":[{"embedding":[1]},{"embedding":[2]}],"usage":{"prompt_tokens":9}})");
    // The same answer goes in twice: once to be read, once so that its usage can be attached if
    // the reading failed. Here two vectors for three texts fail, and the 9 prompt tokens end up in
    // the error.
    auto ergebnis = lesefehler_mit_verbrauch(einbettung_antwort_lesen(antwort, 3), antwort);
    ASSERT_FALSE(ergebnis.has_value());
    EXPECT_EQ(ergebnis.error().verbrauch, (Verbrauch{9, 0}));
    EXPECT_EQ(einbettfehler_text(ergebnis.error()),
              "Antwort des Modells unlesbar: 2 Vektoren für 3 Texte");

    // With the matching count of 2 the result passes through unchanged; 9 rather than 18 shows
    // that the usage is not added a second time.
    auto gut = lesefehler_mit_verbrauch(einbettung_antwort_lesen(antwort, 2), antwort);
    ASSERT_TRUE(gut.has_value());
    EXPECT_EQ(gut->verbrauch, (Verbrauch{9, 0}));
}

// The limit counts characters, not bytes: 300 times "ä" is 600 bytes and must stay whole.
TEST(AntwortauszugKuerzen, CutsAndCleans) {
    struct Fall {
        const char* name;
        std::string text;
        std::string erwartet;
    };
    const std::string dreihundert = wiederholt("ä", 300);
    // At 301 characters, 299 are kept and "…" becomes the 300th, so the result never exceeds the
    // limit. Each control character turns into its own space, so "\r\t" gives two; U+0085 is two
    // bytes in UTF-8 but yields one. The literal is split after \x7f because a hex escape would
    // otherwise swallow the following "d".
    const Fall faelle[] = {
        {"kurz", "Fehler", "Fehler"},
        {"genau_300", dreihundert, dreihundert},
        {"301", dreihundert + "x", wiederholt("ä", 299) + "…"},
        {"1000", std::string(1000, 'a'), std::string(299, 'a') + "…"},
        {"steuerzeichen",
         "a\nb\r\tc\x7f"
         "d\u0085e",
         "a b  c d e"},
        {"nichts_getrimmt", "  a  ", "  a  "},
        {"leer", "", ""},
    };
    for (const auto& f : faelle) EXPECT_EQ(antwortauszug_kuerzen(f.text), f.erwartet) << f.name;
}

TEST(EinbetterNeu, DropsEveryTrailingSlashAndEmptyKey) {
    struct Fall {
        const char* url;
        const char* basis;
    };
    // Only slashes at the very end are removed. A blank after the slash stops the trimming, and a
    // URL made of slashes alone shrinks to the empty string.
    const Fall faelle[] = {
        {"http://h/v1//", "http://h/v1"},
        {"http://h/v1", "http://h/v1"},
        {"http://h/v1/ ", "http://h/v1/ "},
        {"///", ""},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(einbetter_neu(f.url, "m", std::nullopt, 45s).basis, f.basis) << f.url;
    }
    // An empty string must turn into no key at all, since later code decides by the optional
    // whether to send an Authorization header.
    EXPECT_FALSE(einbetter_neu("http://h", "m", std::string(), 45s).schluessel.has_value());
    EXPECT_EQ(einbetter_neu("http://h", "m", "k", 45s).schluessel, "k");
}

TEST(FehlerTexte, DisplayOfBothErrorTypes) {
    EXPECT_EQ(ModellFehler::nicht_erreichbar("weg").text(), "Modell nicht erreichbar: weg");
    EXPECT_EQ(ModellFehler::mit_status(503, "voll").text(),
              "Modell meldet einen Fehler (503): voll");
    EXPECT_EQ(ModellFehler::unlesbar("kaputt").text(), "Antwort des Modells unlesbar: kaputt");
    EXPECT_EQ(ModellFehler::kein_endpunkt().text(), "Kein Endpunkt eingerichtet");
    EXPECT_EQ(einbettadapterfehler_text({EmbedderError::Kind::Unreachable, "x"}),
              "Modell nicht erreichbar: x");
    EXPECT_EQ(einbettadapterfehler_text({EmbedderError::Kind::Reported, "y"}),
              "Modell meldet einen Fehler: y");
    // The adapter's detail is a display text already; a prefix is never said twice.
    EXPECT_EQ(einbettadapterfehler_text(
                  {EmbedderError::Kind::Unreachable, "Modell nicht erreichbar: weg"}),
              "Modell nicht erreichbar: weg");
    // Only the prefix of the error's own kind is recognised as already present. An Unreachable
    // error whose detail starts with the other kind's words still gets its prefix, so the text
    // keeps both the classification and the status.
    EXPECT_EQ(einbettadapterfehler_text(
                  {EmbedderError::Kind::Unreachable, "Modell meldet einen Fehler (503): voll"}),
              "Modell nicht erreichbar: Modell meldet einen Fehler (503): voll");
}

TEST(EinbettModellAntwort, FormAsTheInterfaceGetsIt) {
    // Compared as text, so the field names and their order in `json_fields` are part of what the
    // interface relies on.
    EXPECT_EQ(core::json::to_json(EinbettModellAntwort{1536, 42}),
              R"({"breite":1536,"verworfen":42})");
}

// GoogleTest builds a fresh fixture for each test, so each starts with its own server and an empty
// request log; the exact request counts below depend on that.
class EinbettenGegenServer : public ::testing::Test {
  protected:
    // Appends a "/" to the server's base, so each request made through this helper also depends on
    // the trimming in `einbetter_neu`; without it the path would contain a double slash.
    Einbetter einbetter(std::optional<std::string> schluessel = std::nullopt,
                        std::chrono::nanoseconds zeitlimit = 45s) {
        return einbetter_neu(server_.basis() + "/", "test-modell", std::move(schluessel),
                             zeitlimit);
    }

    // The 4 is the width of the vectors the server answers with by default, and must match the
    // width given to `vektor_fuer` in the expectations.
    EinbettTestserver server_{4};
};

TEST_F(EinbettenGegenServer, SendsOneRequestInTheDocumentedForm) {
    const std::vector<std::string> texte = {"Hallo \"Welt\"", "zwei"};
    // The quotes in the first text check that the client escapes JSON strings.
    auto ergebnis = einbetten(einbetter("geheim"), texte);
    ASSERT_TRUE(ergebnis.has_value()) << ergebnis.error().text();
    ASSERT_EQ(ergebnis->vektoren.size(), 2u);
    EXPECT_EQ(ergebnis->vektoren[0], EinbettTestserver::vektor_fuer(texte[0], 4));
    // The server reports 3 tokens per text, so two texts give 6, and three give the 9 seen further
    // down.
    EXPECT_EQ(ergebnis->verbrauch, (Verbrauch{6, 0}));

    const auto anfragen = server_.anfragen();
    ASSERT_EQ(anfragen.size(), 1u);
    EXPECT_EQ(anfragen[0].pfad, "/v1/embeddings");
    // A literal comparison of the body: key order, spacing and any additional field would all
    // break it.
    EXPECT_EQ(anfragen[0].body, R"({"input":["Hallo \"Welt\"","zwei"],"model":"test-modell"})");
    EXPECT_EQ(anfragen[0].content_type, "application/json");
    EXPECT_EQ(anfragen[0].authorization, "Bearer geheim");
}

// A query asked again costs the endpoint no request while it is among the slot's last
// queries; one pushed out by newer ones is asked for again. Only requests are booked.
TEST_F(EinbettenGegenServer, AQueryAskedAgainCostsNoRequest) {
    // One slot is used throughout, since the remembered queries live in it and not in the client.
    EinbettPlatz platz(einbetter(), 4);
    for (int i = 0; i < 3; ++i) {
        auto v = anfrage_einbetten(platz, "Angebot");
        ASSERT_TRUE(v) << v.error().text();
        EXPECT_EQ(*v, EinbettTestserver::vektor_fuer("Angebot", 4));
    }
    // Three equal queries, one request: the first asks the endpoint, the other two are answered
    // from the slot.
    EXPECT_EQ(server_.anfragen().size(), 1u);
    ASSERT_TRUE(anfrage_einbetten(platz, "Termin"));
    ASSERT_TRUE(anfrage_einbetten(platz, "Angebot"));
    EXPECT_EQ(server_.anfragen().size(), 2u);
    // 32 distinct new queries fill the whole memory, so "Angebot" is pushed out whether or not an
    // earlier hit moved it to the front. The count goes from 2 to 34.
    for (std::size_t i = 0; i < gemerkte_anfragen; ++i)
        ASSERT_TRUE(anfrage_einbetten(platz, "Frage " + std::to_string(i)));
    EXPECT_EQ(server_.anfragen().size(), 2u + gemerkte_anfragen);
    ASSERT_TRUE(anfrage_einbetten(platz, "Angebot"));
    EXPECT_EQ(server_.anfragen().size(), 3u + gemerkte_anfragen);
    // Booked calls equal the 35 requests; answers from the slot's memory are not booked.
    EXPECT_EQ(platz.aufrufe.load(), 3u + gemerkte_anfragen);
}

TEST_F(EinbettenGegenServer, NoKeyNoAuthorizationAndNoRequestForNoTexts) {
    ASSERT_TRUE(einbetten(einbetter(), std::vector<std::string>{"a"}).has_value());
    // An empty key must behave like a missing one and not produce a "Bearer " header with nothing
    // after it.
    ASSERT_TRUE(einbetten(einbetter(std::string()), std::vector<std::string>{"b"}).has_value());
    auto leer = einbetten(einbetter(), std::vector<std::string>{});
    ASSERT_TRUE(leer.has_value());
    EXPECT_TRUE(leer->vektoren.empty());
    EXPECT_EQ(leer->verbrauch, Verbrauch{});

    const auto anfragen = server_.anfragen();
    // Three calls but two recorded requests: the empty list was answered without contacting the
    // server.
    ASSERT_EQ(anfragen.size(), 2u);
    EXPECT_FALSE(anfragen[0].mit_authorization);
    EXPECT_FALSE(anfragen[1].mit_authorization);
}

TEST_F(EinbettenGegenServer, ErrorStatusGivesAnExcerptOfTheBody) {
    // The line break checks the cleaning and the 1000 x force the cut, so both steps of the
    // excerpt show up in the detail.
    std::string body = "Zeile eins\nZeile zwei " + std::string(1000, 'x');
    server_.antworten(EinbettTestserver::mit_status(503, body));
    auto ergebnis = einbetten(einbetter(), std::vector<std::string>{"a"});
    ASSERT_FALSE(ergebnis.has_value());
    EXPECT_EQ(ergebnis.error().kind, ModellFehler::Kind::Fehlermeldung);
    EXPECT_EQ(ergebnis.error().status, 503);
    EXPECT_EQ(ergebnis.error().detail, antwortauszug_kuerzen(body));
    // The previous check uses the trimming function itself as its yardstick; these two hold even
    // if that function changes, by naming the expected beginning and end.
    EXPECT_TRUE(ergebnis.error().detail.starts_with("Zeile eins Zeile zwei xxx"));
    EXPECT_TRUE(ergebnis.error().detail.ends_with("…"));
}

TEST_F(EinbettenGegenServer, UnusableAnswersAreUnreadable) {
    struct Fall {
        const char* name;
        EinbettTestserver::Antwort antwort;
        std::string detail_beginnt;
        Verbrauch verbrauch;
    };
    // Usage survives only where the JSON could be parsed: the two answers with rejected vectors
    // keep their 9 tokens, the other two report none. `zu_wenige(16385, 0)` withholds no vector,
    // so the count is right and only the width is wrong. The last body is one byte over the read
    // limit; its detail differs from the "Kein JSON" one, which shows that it was refused before
    // parsing.
    const Fall faelle[] = {
        {"kein_json", EinbettTestserver::roh("<html>Proxy</html>", "text/html"), "Kein JSON: ", {}},
        {"zu_wenige", EinbettTestserver::zu_wenige(4, 1), "2 Vektoren für 3 Texte", {9, 0}},
        {"zu_breit",
         EinbettTestserver::zu_wenige(einbett_max_komponenten + 1, 0),
         "Einbettungsvektor mit 16385 Zahlen",
         {9, 0}},
        {"zu_gross",
         EinbettTestserver::roh(std::string(einbett_antwort_max_bytes + 1, ' ')),
         "Antwort nicht lesbar: ",
         {}},
    };
    const std::vector<std::string> drei = {"a", "b", "c"};
    for (const auto& f : faelle) {
        server_.antworten(f.antwort);
        auto ergebnis = einbetten(einbetter(), drei);
        ASSERT_FALSE(ergebnis.has_value()) << f.name;
        EXPECT_EQ(ergebnis.error().kind, ModellFehler::Kind::Unlesbar) << f.name;
        EXPECT_TRUE(ergebnis.error().detail.starts_with(f.detail_beginnt))
            << f.name << ": " << ergebnis.error().detail;
        EXPECT_EQ(ergebnis.error().verbrauch, f.verbrauch) << f.name;
    }
}

TEST_F(EinbettenGegenServer, SlowOrAbsentEndpointIsUnreachable) {
    // The server waits 1500 ms against a client limit of 300 ms, so the time limit is what ends
    // the request.
    server_.antworten(EinbettTestserver::langsam(1500ms, 4));
    auto langsam = einbetten(einbetter(std::nullopt, 300ms), std::vector<std::string>{"a"});
    ASSERT_FALSE(langsam.has_value());
    EXPECT_EQ(langsam.error().kind, ModellFehler::Kind::NichtErreichbar);
    // The detail names the full endpoint, so a wrong address can be recognised from the message
    // alone.
    EXPECT_TRUE(langsam.error().detail.ends_with("(Endpunkt " + server_.basis() + "/embeddings)"))
        << langsam.error().detail;

    // The inner scope obtains a port from a running server and destroys that server before the
    // request, so that nothing answers there. The port must be copied out first.
    int freier_port = 0;
    {
        platform::HttpTestserver weg;
        freier_port = weg.port();
    }
    const std::string basis = "http://127.0.0.1:" + std::to_string(freier_port) + "/v1";
    auto weg =
        einbetten(einbetter_neu(basis, "m", std::nullopt, 45s), std::vector<std::string>{"a"});
    ASSERT_FALSE(weg.has_value());
    EXPECT_EQ(weg.error().kind, ModellFehler::Kind::NichtErreichbar);
    EXPECT_TRUE(weg.error().text().starts_with("Modell nicht erreichbar: "));
    EXPECT_TRUE(weg.error().text().ends_with("(Endpunkt " + basis + "/embeddings)"));
}

TEST(EinbettenSchluessel, TravelsOnlyEncryptedOrToThisMachine) {
    // 192.0.2.1 is reserved for documentation: a request would hang, a refusal is immediate.
    auto offen = einbetten(einbetter_neu("http://192.0.2.1/v1", "m", "geheim", 45s),
                           std::vector<std::string>{"a"});
    ASSERT_FALSE(offen.has_value());
    EXPECT_EQ(offen.error().kind, ModellFehler::Kind::NichtErreichbar);
    EXPECT_EQ(offen.error().text(),
              "Modell nicht erreichbar: Der Schlüssel wird nur über HTTPS oder an diesen Rechner "
              "gesendet (Endpunkt http://192.0.2.1/v1/embeddings)");
    // The refused key counts as Unreachable, so the queue treats it as worth a later try rather
    // than as a final failure.
    EXPECT_EQ(als_embedder_error(offen.error()).kind, EmbedderError::Kind::Unreachable);
}

// Runs all cases on one slot, so the counters accumulate and a failure that booked anything would
// show up at once.
TEST_F(EinbettenGegenServer, QueueRequestClassifiesAndCounts) {
    EinbettPlatz platz(einbetter(), 4);
    struct Fall {
        const char* name;
        EinbettTestserver::Antwort antwort;
        std::optional<EmbedderError::Kind> fehler;
    };
    // A null answer makes the server reply normally. Status 429, 500 and 503 may pass with time
    // and become Unreachable; the other 4xx codes and an unreadable answer would fail again and
    // become Reported.
    const Fall faelle[] = {
        {"erfolg", nullptr, std::nullopt},
        {"429", EinbettTestserver::mit_status(429, "langsam"), EmbedderError::Kind::Unreachable},
        {"500", EinbettTestserver::mit_status(500, "x"), EmbedderError::Kind::Unreachable},
        {"503", EinbettTestserver::mit_status(503, "x"), EmbedderError::Kind::Unreachable},
        {"400", EinbettTestserver::mit_status(400, "x"), EmbedderError::Kind::Reported},
        {"401", EinbettTestserver::mit_status(401, "x"), EmbedderError::Kind::Reported},
        {"404", EinbettTestserver::mit_status(404, "x"), EmbedderError::Kind::Reported},
        {"413", EinbettTestserver::mit_status(413, "x"), EmbedderError::Kind::Reported},
        {"unlesbar", EinbettTestserver::roh("nein"), EmbedderError::Kind::Reported},
    };
    // The expected running totals, raised only in the success branch and compared after each case.
    std::uint64_t token = 0;
    std::uint64_t aufrufe = 0;
    for (const auto& f : faelle) {
        server_.antworten(f.antwort);
        auto ergebnis = embeddings_request(platz, std::vector<std::string>{"a", "b"});
        if (!f.fehler) {
            ASSERT_TRUE(ergebnis.has_value()) << f.name;
            EXPECT_EQ(ergebnis->size(), 2u);
            // Two texts at 3 tokens each.
            token += 6;
            aufrufe += 1;
        } else {
            ASSERT_FALSE(ergebnis.has_value()) << f.name;
            EXPECT_EQ(ergebnis.error().kind, *f.fehler) << f.name;
        }
        EXPECT_EQ(platz.token.load(), token) << f.name;
        EXPECT_EQ(platz.aufrufe.load(), aufrufe) << f.name;
    }
    // The detail is the client's display text; its prefix is not repeated.
    server_.antworten(EinbettTestserver::mit_status(400, "kaputt"));
    auto fehler = embeddings_request(platz, std::vector<std::string>{"a"});
    ASSERT_FALSE(fehler.has_value());
    // The detail has "(400)" between the prefix words and the colon, so the check for an existing
    // prefix must match without the colon; otherwise the words would appear twice.
    EXPECT_EQ(fehler.error().text(), "Modell meldet einen Fehler (400): kaputt");

    // An empty batch books no tokens but still one call.
    server_.antworten(nullptr);
    // The call counter therefore counts successful calls of `embeddings_request`, not HTTP
    // requests: an empty batch sends none and is still booked.
    ASSERT_TRUE(embeddings_request(platz, std::vector<std::string>{}).has_value());
    EXPECT_EQ(platz.token.load(), token);
    EXPECT_EQ(platz.aufrufe.load(), aufrufe + 1);
}

}  // namespace
}  // namespace kelvo::agent
