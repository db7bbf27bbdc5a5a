/*
 * Exercises the local media server over real loopback connections: a file is released, the text
 * after the link's last slash becomes the token, and raw HTTP bytes are sent to the server's port
 * and the answer checked. The fixture starts a server with one released 1,000-byte file for each
 * of its tests; holen builds a request, senden transmits it and teilen splits the answer into head
 * and body. An empty answer stands for a connection closed without a reply, which several tests
 * expect. The range reader, the head writer and the download header value are also called
 * directly, and the last test goes through free functions instead of the fixture.
 */
#include "shell/medienserver.hpp"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <asio.hpp>

#include "core/testdata/abwarten.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The stream is a temporary that is closed at the end of its statement, so the content is on file
// before the path is returned. An existing file is truncated first, which the reopening test uses
// to shrink film.mp4 from 1,000 bytes to 3. Binary mode keeps the byte count equal to the string's
// size.
fs::path datei_schreiben(const fs::path& pfad, const std::string& inhalt) {
    std::ofstream(pfad, std::ios::binary) << inhalt;
    return pfad;
}

// The repeating alphabet makes neighbouring bytes differ, so a range that is off by one shows up
// in the body and not just in its length. Byte 990, for example, is 'c', because 990 % 26 is 2.
std::string tausend_bytes() {
    std::string s;
    for (int i = 0; i < 1000; ++i) s.push_back(static_cast<char>('a' + i % 26));
    return s;
}

// Sends the raw request and reads until the server closes the connection.
std::string senden(std::uint16_t port, const std::string& anfrage) {
    asio::io_context io;
    asio::ip::tcp::socket s(io);
    s.connect({asio::ip::make_address_v4("127.0.0.1"), port});
    // Connecting and writing use the throwing overloads, so a server that cannot be reached fails
    // the test with an exception. Only the reading below turns errors into a normal end.
    asio::write(s, asio::buffer(anfrage));
    std::string antwort;
    asio::error_code ec;
    std::array<char, 4096> puffer{};
    for (;;) {
        const auto n = s.read_some(asio::buffer(puffer), ec);
        // The bytes are appended before the error is looked at, so nothing that arrived with the
        // last read is lost. On the end of the stream n is 0 and this adds nothing.
        antwort.append(puffer.data(), n);
        // End of stream and a reset connection both end the loop. Callers therefore see ""
        // whichever way the server dropped them. The loop relies on the server closing after its
        // answer; a connection kept open would block here.
        if (ec) break;
    }
    return antwort;
}

struct Antwort {
    std::string kopf;
    std::string koerper;
};

// The head keeps its closing empty line, so it can be compared with a complete literal. An answer
// without an empty line is returned whole as the head, with an empty body, so that a failed
// comparison still prints it.
Antwort teilen(const std::string& roh) {
    const auto ende = roh.find("\r\n\r\n");
    if (ende == std::string::npos) return {roh, ""};
    return {roh.substr(0, ende + 4), roh.substr(ende + 4)};
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is returned.
std::string token_aus(const std::string& link) { return link.substr(link.rfind('/') + 1); }

// No value means that the request is answered as if it had no range; Bereichsantworten shows this
// as a 200 with the whole file. Both ends of a Bytebereich are inclusive, so 0-0 is one byte.
TEST(Bytebereich, Regeln) {
    struct Fall {
        const char* name;
        std::string kopf;
        std::uint64_t groesse;
        std::optional<Bytebereich> erwartet;
    };
    // An end past the file is cut to the last byte: 990-2000 of 1,000 bytes gives 990-999. A start
    // of 1,000 is already outside and gives none, and in an empty file even start 0 is outside.
    // 18446744073709551616 is 2^64, one more than a uint64 holds, and must be refused instead of
    // wrapping to 0. The header's name is matched in any case, the unit is not: "RANGE:" is read,
    // "Bytes=" is refused.
    const std::vector<Fall> faelle{
        {"offenes Ende", "Range: bytes=0-\r\n", 1000, Bytebereich{0, 999}},
        {"Ende gekappt", "Range: bytes=990-2000\r\n", 1000, Bytebereich{990, 999}},
        {"Start am Ende", "Range: bytes=1000-\r\n", 1000, std::nullopt},
        {"rueckwaerts", "Range: bytes=5-1\r\n", 1000, std::nullopt},
        {"Suffix", "Range: bytes=-100\r\n", 1000, std::nullopt},
        {"Liste", "Range: bytes=0-1,4-5\r\n", 1000, std::nullopt},
        {"Einheit gross", "Range: Bytes=0-1\r\n", 1000, std::nullopt},
        {"Name gross", "RANGE: bytes=0-0\r\n", 1000, Bytebereich{0, 0}},
        {"Plus erlaubt", "range: bytes=+5-+6\r\n", 1000, Bytebereich{5, 6}},
        {"Leerraum um Zahlen", "Range:   bytes= 3 - 4 \r\n", 1000, Bytebereich{3, 4}},
        {"kein Strich", "Range: bytes=5\r\n", 1000, std::nullopt},
        {"Ende keine Zahl", "Range: bytes=1-x\r\n", 1000, std::nullopt},
        {"Ueberlauf", "Range: bytes=18446744073709551616-\r\n", 1000, std::nullopt},
        {"leere Datei", "Range: bytes=0-\r\n", 0, std::nullopt},
        {"erste Zeile zaehlt", "X: 1\r\nRange: bytes=1-2\r\nRange: bytes=3-4\r\n", 1000,
         Bytebereich{1, 2}},
        {"ohne Range", "Accept: */*\r\n", 1000, std::nullopt},
        {"mittendrin", "Range: bytes=100-199\r\n", 1000, Bytebereich{100, 199}},
        {"Ende weit hinten", "Range: bytes=900-5000\r\n", 1000, Bytebereich{900, 999}},
        {"letztes Byte", "Range: bytes=999-999\r\n", 1000, Bytebereich{999, 999}},
        {"Ende vor Start", "Range: bytes=200-100\r\n", 1000, std::nullopt},
        {"Plus am Start", "Range: bytes=+5-9\r\n", 1000, Bytebereich{5, 9}},
        {"Einheit Bytes=0-10", "Range: Bytes=0-10\r\n", 1000, std::nullopt},
        {"zwanzig Ziffern", "Range: bytes=99999999999999999999-\r\n", 1000, std::nullopt},
        {"zu kurze Zeile", "Range\r\n", 1000, std::nullopt},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(bytebereich_lesen(f.kopf, f.groesse), f.erwartet) << f.name;
    }
}

// The length is filled in as 0 only when the caller gave none. The check for it ignores case, so
// "content-LENGTH" counts and keeps its spelling; a second length line would contradict the first.
// "Connection: close" comes last in both heads.
TEST(HttpKopf, ErgaenztLaengeNurWennSieFehlt) {
    EXPECT_EQ(http_kopf_schreiben(404, "Unbekannt", {}),
              "HTTP/1.1 404 Unbekannt\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    const std::vector<std::pair<std::string, std::string>> k{{"content-LENGTH", "5"}};
    EXPECT_EQ(http_kopf_schreiben(200, "OK", k),
              "HTTP/1.1 200 OK\r\ncontent-LENGTH: 5\r\nConnection: close\r\n\r\n");
}

// Members are destroyed in reverse order of declaration, so the server goes before the folder
// whose files it serves. Keep ordner declared ahead of ausgabe. A failed assertion in SetUp keeps
// the test body from running, so the tests can use ausgabe and token without checking them.
class Medienserver : public ::testing::Test {
  protected:
    void SetUp() override {
        auto a = Medienausgabe::starten();
        // The streamed error is evaluated only when the assertion fails; after a successful start
        // there would be no error to read.
        ASSERT_TRUE(a) << a.error();
        ausgabe = std::move(*a);
        datei = datei_schreiben(ordner.pfad() / "film.mp4", tausend_bytes());
        auto link = ausgabe->freigeben(datei, "video/mp4");
        ASSERT_TRUE(link) << link.error();
        ASSERT_THAT(*link, StartsWith("http://127.0.0.1:" + std::to_string(ausgabe->port()) + "/"));
        token = token_aus(*link);
    }

    // Each line in kopfzeilen must bring its own CRLF, because the CRLF added at the end is the
    // empty line that finishes the head. Without one the request would stay incomplete.
    std::string holen(const std::string& methode, const std::string& ziel,
                      const std::string& kopfzeilen = "") {
        return senden(ausgabe->port(),
                      methode + " " + ziel + " HTTP/1.1\r\nHost: x\r\n" + kopfzeilen + "\r\n");
    }

    platform::test::Testordner ordner;
    std::unique_ptr<Medienausgabe> ausgabe;
    fs::path datei;
    std::string token;
};

TEST_F(Medienserver, TokenIst32KleineHexziffern) {
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
}

// The complete head is compared, so the order of its lines is fixed too. A range that cannot be
// used yields the whole file with 200 and not an error status, and a partial answer carries 206
// with the reason "OK".
TEST_F(Medienserver, Bereichsantworten) {
    struct Fall {
        const char* name;
        std::string range;
        int status;
        std::string laenge;
        std::string content_range;
        std::string koerper;
    };
    const auto alles = tausend_bytes();
    const std::vector<Fall> faelle{
        {"bytes=0-", "bytes=0-", 206, "1000", "bytes 0-999/1000", alles},
        {"bytes=990-2000", "bytes=990-2000", 206, "10", "bytes 990-999/1000", alles.substr(990)},
        {"RANGE gross", "bytes=0-0", 206, "1", "bytes 0-0/1000", alles.substr(0, 1)},
        {"bytes=1000-", "bytes=1000-", 200, "1000", "", alles},
        {"bytes=5-1", "bytes=5-1", 200, "1000", "", alles},
        {"bytes=-100", "bytes=-100", 200, "1000", "", alles},
        {"Liste", "bytes=0-1,4-5", 200, "1000", "", alles},
        {"Bytes=0-1", "Bytes=0-1", 200, "1000", "", alles},
        {"ohne", "", 200, "1000", "", alles},
    };
    for (const auto& f : faelle) {
        // The header's name is chosen by the case's name: only "RANGE gross" sends it in capitals.
        // Renaming that row would silently turn it into an ordinary 0-0 request. An empty range
        // sends no header at all.
        const std::string kopf =
            f.range.empty()
                ? ""
                : (std::string(f.name) == "RANGE gross" ? "RANGE: " : "Range: ") + f.range + "\r\n";
        const auto a = teilen(holen("GET", "/" + token, kopf));
        const std::string status = f.status == 206 ? "HTTP/1.1 206 OK\r\n" : "HTTP/1.1 200 OK\r\n";
        std::string erwartet = status + "Content-Type: video/mp4\r\nContent-Length: " + f.laenge +
                               "\r\nAccept-Ranges: bytes\r\nCache-Control: no-store\r\n";
        // An empty content_range means that the line must be absent, which the comparison of the
        // whole head then proves. For 990-2000 the line reads "bytes 990-999/1000" and the length
        // is 10, that is 999 - 990 + 1.
        if (!f.content_range.empty()) erwartet += "Content-Range: " + f.content_range + "\r\n";
        erwartet += "Connection: close\r\n\r\n";
        EXPECT_EQ(a.kopf, erwartet) << f.name;
        EXPECT_EQ(a.koerper, f.koerper) << f.name;
    }
}

// The HEAD answer still announces the length of the range, 10 bytes for 10-19, although no body
// follows.
TEST_F(Medienserver, HeadGibtDenselbenKopfOhneKoerper) {
    const auto get = teilen(holen("GET", "/" + token, "Range: bytes=10-19\r\n"));
    const auto head = teilen(holen("HEAD", "/" + token, "Range: bytes=10-19\r\n"));
    EXPECT_EQ(head.kopf, get.kopf);
    EXPECT_EQ(get.koerper.size(), 10u);
    EXPECT_EQ(head.koerper, "");
}

// A download carries its name for the browser's save, in ASCII and as
// UTF-8; nothing in the name can end the header value or add a header.
TEST_F(Medienserver, DownloadNenntDenDateinamen) {
    // The plain name replaces every byte that is not usable there with an underscore: "ü" is two
    // bytes in UTF-8, C3 BC, so it becomes "__" there and %C3%BC in the encoded name. The quote,
    // CR and LF go the same way, which keeps "Set-Cookie" inside the quoted value instead of
    // starting a line. A percent sign turns into "_" in the first form and %25 in the second.
    const struct {
        const char* name;
        std::string dateiname;
        std::string wert;
    } faelle[] = {
        {"einfach", "Angebot.pdf",
         "attachment; filename=\"Angebot.pdf\"; filename*=UTF-8''Angebot.pdf"},
        {"umlaut_leerzeichen", "Prüfbericht März.pdf",
         "attachment; filename=\"Pr__fbericht M__rz.pdf\"; "
         "filename*=UTF-8''Pr%C3%BCfbericht%20M%C3%A4rz.pdf"},
        {"anfuehrung_zeilenumbruch", "a\"b\r\nSet-Cookie: x%.txt",
         "attachment; filename=\"a_b__Set-Cookie: x_.txt\"; "
         "filename*=UTF-8''a%22b%0D%0ASet-Cookie%3A%20x%25.txt"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(download_kopfwert(f.dateiname), f.wert);
    }
    // The file on disk is still film.mp4; the name offered to the browser comes from the argument
    // alone.
    auto link = ausgabe->freigeben_als(datei, "application/octet-stream", "Prüfbericht März.pdf");
    ASSERT_TRUE(link) << link.error();
    const auto a = teilen(holen("GET", "/" + token_aus(*link)));
    EXPECT_THAT(a.kopf, HasSubstr("\r\nContent-Type: application/octet-stream\r\n"));
    EXPECT_THAT(a.kopf,
                HasSubstr("\r\nContent-Disposition: " + download_kopfwert("Prüfbericht März.pdf") +
                          "\r\nX-Content-Type-Options: nosniff\r\n"));
    EXPECT_EQ(a.koerper, tausend_bytes());
    // The video link stays shown in place.
    EXPECT_THAT(teilen(holen("GET", "/" + token)).kopf, Not(HasSubstr("Content-Disposition")));
}

// Only a to z change, so a token's digits stay as they are and its length is kept.
std::string gross(std::string t) {
    for (char& c : t)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return t;
}

// The method is matched by exact case, so "get" is refused like POST. A request line of one word
// gives 400, as it has no target. The query is not cut off: token and "?x=1" are looked up
// together and found nowhere. Tokens are matched by exact case as well.
TEST_F(Medienserver, Fehlerantworten) {
    struct Fall {
        const char* name;
        std::string anfrage;
        std::string erwartet;
    };
    const std::vector<Fall> faelle{
        {"Methode klein", "get /" + token + " HTTP/1.1\r\n\r\n",
         "HTTP/1.1 405 Nur GET\r\nAllow: GET, HEAD\r\nContent-Length: 0\r\nConnection: "
         "close\r\n\r\n"},
        {"POST", "POST /" + token + " HTTP/1.1\r\n\r\n",
         "HTTP/1.1 405 Nur GET\r\nAllow: GET, HEAD\r\nContent-Length: 0\r\nConnection: "
         "close\r\n\r\n"},
        {"ein Wort", "GET\r\n\r\n",
         "HTTP/1.1 400 Kaputte Anfrage\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        {"Abfrageteil", "GET /" + token + "?x=1 HTTP/1.1\r\n\r\n",
         "HTTP/1.1 404 Unbekannt\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        {"unbekannt", "GET /abc HTTP/1.1\r\n\r\n",
         "HTTP/1.1 404 Unbekannt\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        {"Token in Grossbuchstaben", "GET /" + gross(token) + " HTTP/1.1\r\n\r\n",
         "HTTP/1.1 404 Unbekannt\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
    };
    // These requests go through senden, because holen would add a Host line and always write a
    // complete request line.
    for (const auto& f : faelle)
        EXPECT_EQ(senden(ausgabe->port(), f.anfrage), f.erwartet) << f.name;

    // Leading slashes are stripped, also two of them.
    EXPECT_THAT(senden(ausgabe->port(), "GET //" + token + " HTTP/1.1\r\n\r\n"),
                StartsWith("HTTP/1.1 200 OK\r\n"));
}

TEST_F(Medienserver, ZuGrosserKopfGibt431) {
    // The line is 8 + 8,200 + 2 = 8,210 bytes long and so exceeds the limit of 8,192 by itself,
    // whatever the rest of the head measures.
    const std::string lang = "X-Lang: " + std::string(8'200, 'x') + "\r\n";
    EXPECT_EQ(holen("GET", "/" + token, lang),
              "HTTP/1.1 431 Header zu gross\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    // A head of exactly 8,192 bytes (empty line included) is still read.
    const std::string anfang = "GET /" + token + " HTTP/1.1\r\n";
    // Takes off the request line, the final empty line (2) and the five fixed bytes of the filler
    // header. With a token of 32 digits the request line has 48 bytes, so the filler is 8,192 - 48
    // - 2 - 5 = 8,137.
    const std::size_t fuell = 8'192 - anfang.size() - 2 - std::string("X: \r\n").size();
    EXPECT_THAT(senden(ausgabe->port(), anfang + "X: " + std::string(fuell, 'y') + "\r\n\r\n"),
                StartsWith("HTTP/1.1 200 OK\r\n"));
}

// The bytes FF and FE occur nowhere in valid UTF-8. Such a head gets no 400, the connection is
// just closed.
TEST_F(Medienserver, KeinUtf8SchliesstOhneAntwort) {
    EXPECT_EQ(senden(ausgabe->port(), "GET /\xff\xfe HTTP/1.1\r\n\r\n"), "");
}

// No range fits a file without bytes, so even "bytes=0-" leads to 200 and not to 206.
TEST_F(Medienserver, LeereDateiGibt200MitLaengeNull) {
    const auto leer = datei_schreiben(ordner.pfad() / "leer.webm", "");
    const auto link = ausgabe->freigeben(leer, "video/webm");
    ASSERT_TRUE(link);
    const auto a = teilen(holen("GET", "/" + token_aus(*link), "Range: bytes=0-\r\n"));
    EXPECT_THAT(a.kopf, StartsWith("HTTP/1.1 200 OK\r\nContent-Type: video/webm\r\n"
                                   "Content-Length: 0\r\n"));
    EXPECT_EQ(a.koerper, "");
}

// The fixture's own release is tokens[0], so the eight made here bring the total to nine, and the
// last one pushes out the first. tokens[1] to tokens[8] fill the eight places; the oldest and the
// newest of them are fetched.
TEST_F(Medienserver, NeunteFreigabeVerdraengtDieAelteste) {
    std::vector<std::string> tokens{token};
    for (int i = 0; i < 8; ++i) {
        const auto link = ausgabe->freigeben(datei, "video/mp4");
        ASSERT_TRUE(link);
        tokens.push_back(token_aus(*link));
    }
    EXPECT_NE(tokens[1], tokens[2]);  // the same file twice: two tokens
    EXPECT_THAT(holen("GET", "/" + tokens[0]), StartsWith("HTTP/1.1 404 "));
    EXPECT_THAT(holen("GET", "/" + tokens[1]), StartsWith("HTTP/1.1 200 "));
    EXPECT_THAT(holen("GET", "/" + tokens[8]), StartsWith("HTTP/1.1 200 "));
}

// A folder is refused with the same text as a missing file.
TEST_F(Medienserver, FreigabeFehler) {
    EXPECT_EQ(ausgabe->freigeben(ordner.pfad() / "fehlt.mp4", "video/mp4").error(),
              "Die Datei ist nicht (mehr) da.");
    EXPECT_EQ(ausgabe->freigeben(ordner.pfad(), "video/mp4").error(),
              "Die Datei ist nicht (mehr) da.");
}

// The token stands for the path and not for content kept from the time of release: the old link
// delivers the new 3 bytes.
TEST_F(Medienserver, DateiWirdJedesMalNeuGeoeffnet) {
    datei_schreiben(datei, "neu");
    EXPECT_EQ(teilen(holen("GET", "/" + token)).koerper, "neu");
    fs::remove(datei);
    EXPECT_EQ(holen("GET", "/" + token), "");  // gone: closed without an answer
}

TEST_F(Medienserver, EntfernenSperrtDenLink) {
    ausgabe->entfernen(token);
    EXPECT_THAT(holen("GET", "/" + token), StartsWith("HTTP/1.1 404 "));
}

// Eight connections that are being served (their answers fill the socket
// because nobody reads them) keep their slots: a ninth is closed unanswered.
TEST_F(Medienserver, NeunteGleichzeitigeVerbindungWirdOhneAntwortGeschlossen) {
    const auto gross = ordner.pfad() / "gross.mp4";
    std::ofstream(gross, std::ios::binary).put('x');
    // Growing the file spares writing 256 MiB by hand. The size has to exceed what the socket
    // buffers on both sides can take, otherwise the server would finish its answers and free the
    // slots before the ninth request.
    fs::resize_file(gross, 256u * 1024u * 1024u);
    auto link = ausgabe->freigeben(gross, "video/mp4");
    ASSERT_TRUE(link);
    const std::string anfrage = "GET /" + token_aus(*link) + " HTTP/1.1\r\nHost: x\r\n\r\n";
    asio::io_context io;
    // The sockets must outlive the check below, since destroying one closes its connection and
    // gives its slot back.
    std::vector<asio::ip::tcp::socket> offen;
    for (std::size_t i = 0; i < kMedienHoechstVerbindungen; ++i) {
        offen.emplace_back(io);
        offen.back().connect({asio::ip::make_address_v4("127.0.0.1"), ausgabe->port()});
        asio::write(offen.back(), asio::buffer(anfrage));
    }
    core::test::abwarten_bis(
        [&] { return ausgabe->aktive_verbindungen() >= kMedienHoechstVerbindungen; },
        "alle Verbindungen angenommen");
    ASSERT_EQ(ausgabe->aktive_verbindungen(), kMedienHoechstVerbindungen);
    // The count shows only that the connections were accepted, not that their requests were read.
    // A connection whose head is still incomplete can lose its place, as the next test shows, so
    // the server gets time to start its answers.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    EXPECT_EQ(holen("GET", "/" + token), "");

    // Closing the clients ends the stalled answers. The wait for 0 comes first, as a request sent
    // too early could still meet full slots and be dropped.
    offen.clear();
    core::test::abwarten_bis([&] { return ausgabe->aktive_verbindungen() == 0; },
                             "die geschlossenen Verbindungen freigegeben");
    EXPECT_THAT(holen("GET", "/" + token), StartsWith("HTTP/1.1 200 "));
}

// Connections that trickle their heads, or send nothing, take no slot from a
// request that comes whole.
TEST_F(Medienserver, LangsameVerbindungenHaltenKeinenAbruf) {
    asio::io_context io;
    std::vector<asio::ip::tcp::socket> langsam;
    for (std::size_t i = 0; i < kMedienHoechstVerbindungen; ++i) {
        langsam.emplace_back(io);
        langsam.back().connect({asio::ip::make_address_v4("127.0.0.1"), ausgabe->port()});
        // One byte starts a head without completing it, which keeps the connection in the reading
        // stage.
        asio::write(langsam.back(), asio::buffer(std::string("G")));
    }
    core::test::abwarten_bis(
        [&] { return ausgabe->aktive_verbindungen() >= kMedienHoechstVerbindungen; },
        "alle langsamen Verbindungen angenommen");
    ASSERT_EQ(ausgabe->aktive_verbindungen(), kMedienHoechstVerbindungen);
    // The slow sockets stay open on the client's side throughout, so each of the three requests
    // has to get through while they are held.
    for (int i = 0; i < 3; ++i)
        EXPECT_THAT(holen("GET", "/" + token), StartsWith("HTTP/1.1 200 ")) << i;
}

// A FIFO put in a released file's place is neither opened for good nor
// able to stall the other requests.
TEST_F(Medienserver, FifoStattDateiHaeltNichtsAuf) {
    const auto rohr = ordner.pfad() / "rohr.mp4";
    datei_schreiben(rohr, "x");
    auto link = ausgabe->freigeben(rohr, "video/mp4");
    ASSERT_TRUE(link);
    // The release needs a regular file, so the swap comes after it. The file must be removed
    // first, because mkfifo fails on an existing path.
    fs::remove(rohr);
    ASSERT_EQ(::mkfifo(rohr.c_str(), 0600), 0);
    // Nobody writes to the FIFO, so a plain blocking open for reading would wait forever. The
    // fixture's link, fetched next, shows that the server still answers.
    EXPECT_EQ(holen("GET", "/" + token_aus(*link)), "");
    EXPECT_THAT(holen("GET", "/" + token), StartsWith("HTTP/1.1 200 "));
}

TEST(MedienSperren, NimmtDenTextNachDemLetztenStrich) {
    platform::test::Testordner ordner;
    const auto datei = datei_schreiben(ordner.pfad() / "a.mp4", "x");
    auto link = medium_freigeben(datei, "video/mp4");
    ASSERT_TRUE(link) << link.error();
    const auto token = token_aus(*link);
    // stoi stops at the slash after the port, so the rest of the link does no harm.
    const auto port = std::stoi(link->substr(std::string("http://127.0.0.1:").size()));

    // An unknown token changes nothing: the released link still answers 200.
    medien_sperren("http://irgendwo/" + std::string("anderes"));
    EXPECT_THAT(senden(static_cast<std::uint16_t>(port), "GET /" + token + " HTTP/1.1\r\n\r\n"),
                StartsWith("HTTP/1.1 200 "));
    // Scheme, host and port are not compared; the text after the last slash is enough to block the
    // link.
    medien_sperren("egal/" + token);
    EXPECT_THAT(senden(static_cast<std::uint16_t>(port), "GET /" + token + " HTTP/1.1\r\n\r\n"),
                StartsWith("HTTP/1.1 404 "));

    auto zweiter = medium_freigeben(datei, "video/mp4");
    ASSERT_TRUE(zweiter);
    medien_sperren(token_aus(*zweiter));  // no slash: the whole text is the token
    EXPECT_THAT(senden(static_cast<std::uint16_t>(port),
                       "GET /" + token_aus(*zweiter) + " HTTP/1.1\r\n\r\n"),
                StartsWith("HTTP/1.1 404 "));
}

}  // namespace
}  // namespace kelvo::shell
