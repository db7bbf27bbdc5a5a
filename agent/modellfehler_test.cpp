/*
 * Checks the German diagnoses for error answers and empty answers of the model endpoint. A table
 * of status and body pairs fixes the precedence of the checks in http_fehler_deuten, and exact
 * comparisons fix where long bodies are cut. One case runs a diagnosis through
 * ModellFehler::text() to show both pieces joined.
 */
#include "agent/modellfehler.hpp"

#include <gtest/gtest.h>

namespace kelvo::agent {
namespace {

// These openings repeat the wording in modellfehler.cpp, so a change of the text there has to be
// made here as well.
const std::string kontext =
    "Die Nachricht passt samt Antwortbudget nicht in das Fenster des Modells. Der Endpunkt "
    "meldet: ";
const std::string html = "Der Endpunkt hat eine HTML-Seite geschickt statt einer Antwort";

std::string vorgelagert(int status) {
    return "Ein vorgelagerter Server hat die Verbindung abgebrochen (" + std::to_string(status) +
           "), nicht das Modell selbst.";
}

// The order of the diagnoses: the context window first, then the proxy
// statuses, then an HTML page, then the body itself.
TEST(Modellfehler, HttpFehlerDeuten) {
    const std::string seite = "<html><body><h1>502 Bad Gateway</h1></body></html>";
    struct Fall {
        std::uint16_t status;
        std::string body;
        std::string anfang;
    };
    // The overlapping rows settle the order: 502 with "too many tokens" matches two rules and must
    // give the window text, 502 with an HTML page must give the proxy text. The upper-case 404
    // page shows that the search ignores case.
    const Fall faelle[] = {
        {400, "Maximum CONTEXT length is 8192", kontext + "Maximum CONTEXT length is 8192"},
        {413, "too many tokens", kontext + "too many tokens"},
        {502, "too many tokens", kontext + "too many tokens"},
        {504, "", vorgelagert(504)},
        {502, seite, vorgelagert(502)},
        {404, "<HTML><BODY>fehlt</BODY></HTML>", html + " (404)."},
        {500, std::string(300, 'x'), std::string(300, 'x')},
        {500, std::string(301, 'x'), std::string(300, 'x') + " …"},
        {500, "", ""},
    };
    // Prefixes are compared because the advice texts go on for several sentences; the message
    // prints the status to identify the failing row.
    for (const auto& f : faelle) {
        const auto text = http_fehler_deuten(f.status, f.body);
        EXPECT_TRUE(text.starts_with(f.anfang)) << f.status << ": " << text;
    }
    // Equality shows that exactly one character over the limit of 300 is replaced by the ellipsis
    // and nothing follows it.
    EXPECT_EQ(http_fehler_deuten(500, std::string(301, 'x')), std::string(300, 'x') + " …");
    // The excerpt in the window text is cut at 200: "maximum context " has 16 characters, which
    // leaves room for 184 of the 300 y.
    EXPECT_EQ(http_fehler_deuten(400, "maximum context " + std::string(300, 'y')),
              kontext + "maximum context " + std::string(184, 'y') + " …");
    // The status stands in the prefix and again in the proxy text.
    EXPECT_TRUE(ModellFehler::mit_status(502, http_fehler_deuten(502, ""))
                    .text()
                    .starts_with("Modell meldet einen Fehler (502): " + vorgelagert(502)));
}

// Covers both values of the thinking flag with "length" and "stop", and the case without thinking
// or reason.
TEST(Modellfehler, LeereAntwortDeuten) {
    EXPECT_EQ(leere_antwort_deuten("stop", false),
              "Das Modell hat keine Antwort geliefert (Grund: stop).");
    EXPECT_TRUE(leere_antwort_deuten("length", false)
                    .starts_with("Die Antwort des Modells wurde vom Token-Budget abgeschnitten"));
    EXPECT_TRUE(leere_antwort_deuten("length", true).starts_with("Das Modell hat nur nachgedacht"));
    EXPECT_TRUE(leere_antwort_deuten("stop", true)
                    .starts_with("Das Modell hat nur seinen Gedankengang geliefert"));
    EXPECT_TRUE(
        leere_antwort_deuten(std::nullopt, false).starts_with("Das Modell hat nichts geschickt"));
}

}  // namespace
}  // namespace kelvo::agent
