// Mail HTML (a model's body, a quoted earlier mail) composed with Kel's block
// and a signature: whatever the input, one block stands outside quoted parts,
// and composing the result again keeps it at one.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/komposition/kel_hinweis.hpp"
#include "core/html/html_auswahl.hpp"
#include "core/html/html_baum.hpp"

using namespace kelvo::app;

namespace {

std::size_t bloecke(std::string_view html) {
    static const auto auswahl = kelvo::core::HtmlAuswahl::lesen(
        "[data-kel-mail-disclosure]:not(blockquote *, [data-kp-zitat] *)");
    const auto baum = kelvo::core::HtmlBaum::dokument(html);
    return kelvo::core::html_waehlen(baum.dokumentknoten(), *auswahl).size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    SignaturDto s;
    s.name = "S";
    s.html = "<p>S</p>";
    const Disclosure d{"Anna"};
    const auto erst = mitarbeitermail_koerper("Text", html, &s, &d).value();
    if (bloecke(erst.html) != 1) __builtin_trap();
    const auto zweit = mitarbeitermail_koerper(erst.text, erst.html, &s, &d).value();
    if (bloecke(zweit.html) != 1) __builtin_trap();
    return 0;
}
