#pragma once

// The mails of the benchmarks that sync a real server: as they come, with
// two Received lines, encoded names and subjects, Cc and a reply's
// In-Reply-To/References on some, German or English text, about 4 KiB on
// average. Mail i is the same in every run.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::bench {

// Header words in Q encoding, as mail programs send names and subjects with umlauts.
inline std::string q_kodiert(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string aus = "=?UTF-8?Q?";
    for (unsigned char c : text) {
        if (c == ' ') {
            aus += '_';
        } else if (c < 0x80 && std::isalnum(c)) {
            aus += static_cast<char>(c);
        } else {
            aus += '=';
            aus += hex[c >> 4];
            aus += hex[c & 15];
        }
    }
    return aus + "?=";
}

// Words as people write them: the system's German and English word lists (Debian's
// wngerman and wamerican) in an order shuffled once with a fixed seed, drawn by Zipf's law
// (the word of rank r with weight 1/r), so that a few words are common and most are rare: the
// long tail of real mail, where a prefix matches many different words.
class Wortschatz {
  public:
    // Loaded once; empty when neither list is installed.
    static const Wortschatz& gemeinsam() {
        static const Wortschatz w;
        return w;
    }
    [[nodiscard]] bool leer() const { return woerter_.empty(); }
    [[nodiscard]] std::size_t groesse() const { return woerter_.size(); }
    [[nodiscard]] std::string_view wort(std::mt19937& zufall) const {
        const double u = std::uniform_real_distribution<double>(0.0, summe_.back())(zufall);
        const auto it = std::upper_bound(summe_.begin(), summe_.end(), u);
        return woerter_[std::min<std::size_t>(static_cast<std::size_t>(it - summe_.begin()),
                                              woerter_.size() - 1)];
    }

  private:
    Wortschatz() {
        for (const char* datei : {"/usr/share/dict/ngerman", "/usr/share/dict/american-english"}) {
            std::ifstream ein(datei);
            for (std::string z; std::getline(ein, z);)
                if (!z.empty() && z.find('\'') == std::string::npos) woerter_.push_back(z);
        }
        std::shuffle(woerter_.begin(), woerter_.end(), std::mt19937(20240301));
        double s = 0;
        summe_.reserve(woerter_.size());
        for (std::size_t r = 1; r <= woerter_.size(); ++r) summe_.push_back(s += 1.0 / r);
    }
    std::vector<std::string> woerter_;
    std::vector<double> summe_;
};

// A mail as they come: two Received lines, encoded names and subjects, Cc
// and a reply's In-Reply-To/References on some, German or English text in
// lines of about 70 bytes, 4 KiB on average (1.5 to 6.5 KiB). With a
// `wortschatz` the subject's and the text's words are drawn from it.
inline std::string nachricht(int i, const Wortschatz* wortschatz = nullptr) {
    static constexpr std::array<std::string_view, 24> deutsch{
        "Rechnung", "Termin",      "bitte",  "für",     "Überweisung", "nächste",
        "Woche",    "Besprechung", "Grüße",  "Angebot", "Lieferung",   "schön",
        "morgen",   "Unterlagen",  "prüfen", "wir",     "haben",       "Kunden",
        "Änderung", "Vertrag",     "und",    "die",     "der",         "nicht"};
    static constexpr std::array<std::string_view, 24> englisch{
        "invoice", "meeting", "please",   "schedule", "the",      "and",  "regards", "project",
        "review",  "update",  "delivery", "customer", "contract", "next", "week",    "attached",
        "report",  "budget",  "we",       "have",     "with",     "this", "team",    "thanks"};
    static constexpr std::array<std::string_view, 6> namen{"Jürgen Müller", "Anna Schäfer",
                                                           "Peter Weiß",    "Claire Dubois",
                                                           "John Miller",   "Zoë Fischer"};
    std::mt19937 zufall(static_cast<std::uint32_t>(i) * 2654435761u + 7);
    const bool englisch_mail = zufall() % 10 < 3;
    const auto& woerter = englisch_mail ? englisch : deutsch;
    const auto wort = [&] {
        return wortschatz && !wortschatz->leer() ? wortschatz->wort(zufall)
                                                 : woerter[zufall() % woerter.size()];
    };
    const int absender = i % 97;
    const int relais = static_cast<int>(zufall() % 200) + 1;
    char datum[64];
    const std::time_t zeit = 1'709'287'200 + static_cast<std::time_t>(i) * 90;
    std::tm tm{};
    ::gmtime_r(&zeit, &tm);
    std::strftime(datum, sizeof datum, "%a, %d %b %Y %H:%M:%S +0000", &tm);

    std::ostringstream t;
    t << "Return-Path: <a" << absender << "@kelvo.test>\r\n"
      << "Received: from mx" << relais << ".kelvo.test (mx" << relais << ".kelvo.test [192.0.2."
      << relais << "])\r\n\tby mail.kelvo.test (Postfix) with ESMTPS id " << std::hex << zufall()
      << std::dec << "\r\n\tfor <bench@kelvo.test>; " << datum << "\r\n"
      << "Received: from [10.0.0." << relais << "] by mx" << relais
      << ".kelvo.test with ESMTPSA id " << std::hex << zufall() << std::dec << "; " << datum
      << "\r\n"
      << "From: " << q_kodiert(namen[static_cast<std::size_t>(absender) % namen.size()]) << " <a"
      << absender << "@kelvo.test>\r\n"
      << "To: Bench <bench@kelvo.test>\r\n";
    if (i % 3 == 0)
        t << "Cc: " << q_kodiert(namen[(absender + 1) % namen.size()]) << " <c" << i % 13
          << "@kelvo.test>, team@kelvo.test\r\n";
    std::string betreff = std::string(wort()) + " " + std::string(wort()) + " " + std::to_string(i);
    if (i % 3 == 1 && i > 1) {
        betreff = "Re: " + betreff;
        t << "In-Reply-To: <b" << i - 1 << "@kelvo.test>\r\nReferences: <b" << i / 2
          << "@kelvo.test> <b" << i - 1 << "@kelvo.test>\r\n";
    }
    t << "Subject: " << (englisch_mail && !wortschatz ? betreff : q_kodiert(betreff)) << "\r\n"
      << "Date: " << datum << "\r\nMessage-ID: <b" << i << "@kelvo.test>\r\n"
      << "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8; format=flowed\r\n"
      << "Content-Transfer-Encoding: 8bit\r\nX-Mailer: Kelvo-Bench 1.0\r\n\r\n";
    const std::size_t ziel = 1'536 + zufall() % 5'120;
    std::string zeile;
    while (static_cast<std::size_t>(t.tellp()) < ziel) {
        zeile += wort();
        if (zeile.size() > 68) {
            t << zeile << "\r\n";
            zeile.clear();
        } else {
            zeile += ' ';
        }
    }
    t << zeile << "\r\n";
    return t.str();
}

// mbsync's configuration of the benchmarks' account (password "pw"): INBOX over implicit TLS
// into `maildir`, pulled only, without fsync. mbsync checks names only, not IP address entries:
// it connects to localhost, which the certificate must name.
inline void mbsync_rc_schreiben(const std::filesystem::path& rc, std::uint16_t port,
                                const std::string& benutzer,
                                const std::filesystem::path& zertifikat,
                                const std::filesystem::path& maildir) {
    std::ofstream(rc) << "FSync no\n\nIMAPAccount k\nHost localhost\nPort " << port << "\nUser "
                      << benutzer << "\nPass pw\nSSLType IMAPS\nCertificateFile "
                      << zertifikat.string()
                      << "\n\nIMAPStore fern\nAccount k\n\nMaildirStore nah\nPath "
                      << maildir.string() << "/\nInbox " << maildir.string()
                      << "/INBOX\n\nChannel c\nFar :fern:INBOX\nNear :nah:INBOX\n"
                      << "Sync Pull\nCreate Near\nSyncState *\n";
}

}  // namespace kelvo::bench
