// The rows on the user's road: a small driver that starts the peers (bench/nutzerweg.hpp:
// Dovecot over TLS with the generated mails, the SMTP sink, the keyring's session) for each
// folder size and runs the scripts of bench/ that drive the bench build's kelvo as its own
// process through its bridge beside their anchors (bench/nutzerweg.mjs), one after the other on
// the same server.
// KELVO_BENCH_MAIL_NACHRICHTEN=2000,20000,100000 picks the sizes,
// KELVO_BENCH_NUTZERWEG=erster_abgleich.mjs,flaggen.mjs,ankuenfte.mjs the scripts.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "bench/nutzerweg.hpp"

int main() {
    const auto programm = kelvo::bench::bench_programm();
    if (!programm) {
        std::printf("übersprungen: kelvo der Bench-Build fehlt\n");
        return 0;
    }
    const char* groessen = std::getenv("KELVO_BENCH_MAIL_NACHRICHTEN");
    const char* skripte = std::getenv("KELVO_BENCH_NUTZERWEG");
    std::stringstream liste(groessen ? groessen : "2000,20000,100000");
    bool gut = true;
    for (std::string n; std::getline(liste, n, ',');) {
        kelvo::bench::Nutzerweg weg(std::stoi(n));
        if (!weg.bereit()) {
            std::printf("übersprungen: kein Schlüsselbund\n");
            return 0;
        }
        std::stringstream namen(skripte ? skripte
                                        : "erster_abgleich.mjs,flaggen.mjs,ankuenfte.mjs");
        for (std::string skript; std::getline(namen, skript, ',');)
            gut = weg.skript_ausfuehren(*programm, skript) && gut;
    }
    return gut ? 0 : 1;
}
