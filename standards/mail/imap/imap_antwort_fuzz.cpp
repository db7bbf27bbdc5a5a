// Server bytes as the connection frames them: lines, "{n}" literals taken
// apart, each response typed by `antwort_lesen`.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>

#include "standards/mail/imap/antwort.hpp"
#include "standards/mail/imap/leser.hpp"

using namespace kelvo::mail::imap;

namespace {

// Reads one response through both overloads and traps when they disagree, then runs the helpers on
// whatever was typed.
void pruefen(const Roh& roh) {
    auto antwort = antwort_lesen(roh);
    // Taking the literals out reads the same as copying them.
    Roh kopie = roh;
    // `roh` is const and stays intact, so only the copy gives up its literals.
    const auto genommen = antwort_lesen(std::move(kopie));
    if (genommen.has_value() != antwort.has_value()) __builtin_trap();
    if (antwort && std::holds_alternative<Ungetaggt>(*antwort)) {
        const auto* f = std::get_if<FetchDaten>(&std::get<Ungetaggt>(*antwort));
        const auto* g = std::get_if<FetchDaten>(&std::get<Ungetaggt>(*genommen));
        if ((f == nullptr) != (g == nullptr) || (f && (f->body != g->body || f->flags != g->flags)))
            __builtin_trap();
    }
    if (!antwort) return;
    if (const auto* u = std::get_if<Ungetaggt>(&*antwort)) {
        if (const auto* f = std::get_if<FetchDaten>(u); f && f->internaldate) {
            (void)internaldate_ms(*f->internaldate);
        }
        if (const auto* z = std::get_if<Zustand>(u)) (void)copyuid_fuer(z->code_rest, 1);
        (void)belegt(*u);
    } else if (const auto* a = std::get_if<Abschluss>(&*antwort)) {
        // With a count the answer is a subset of the answers without one.
        const auto frei = copyuid_fuer(a->zustand.code_rest, 7);
        const auto gezaehlt = copyuid_fuer(a->zustand.code_rest, 7, 1);
        // A count may turn a pair into none, but must never change it or produce one.
        if (gezaehlt && gezaehlt != frei) __builtin_trap();
    }
}

}  // namespace

// Splits the input into lines and gathers text and literals in `roh` until a line announces no
// literal; that line completes the response.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    Roh roh;
    while (!rest.empty()) {
        const auto lf = rest.find('\n');
        std::string_view zeile = rest.substr(0, lf);
        rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
        if (!zeile.empty() && zeile.back() == '\r') zeile.remove_suffix(1);
        const auto ankuendigung = literal_ankuendigung(zeile);
        if (!ankuendigung) {
            roh.text += zeile;
            pruefen(roh);
            roh = Roh{};
            continue;
        }
        // The announcement itself is dropped, and the text before it goes in first, because the
        // literal's offset is the text length at that point.
        roh.text += zeile.substr(0, ankuendigung->klammer);
        // The announced length may exceed what is left, so it is cut to the remaining input.
        const std::size_t n =
            ankuendigung->laenge < rest.size() ? ankuendigung->laenge : rest.size();
        roh.literale.push_back(Literal{roh.text.size(), std::string(rest.substr(0, n))});
        rest.remove_prefix(n);
    }
    // Input that ends right after a literal leaves a response without its last line; it is checked
    // too.
    if (!roh.text.empty() || !roh.literale.empty()) pruefen(roh);
    return 0;
}
