#include "search/tokenisierung.hpp"

#include <unicode/utf8.h>
#include <xapian.h>

#include <unordered_map>

#include "core/text.hpp"
#include "platform/text.hpp"

namespace kelvo::search {

namespace {

constexpr std::size_t grenze(Tokenisierer art) { return art == Tokenisierer::kp_raw ? 60 : 40; }

}  // namespace

std::string_view tokenisierer_name(Tokenisierer t) {
    switch (t) {
        case Tokenisierer::kp_de:
            return "kp_de";
        case Tokenisierer::kp_en:
            return "kp_en";
        case Tokenisierer::kp_raw:
            break;
    }
    return "kp_raw";
}

struct Tokenisierung::Innen {
    Tokenisierer art;
    Xapian::Stem stemmer;
    // Mail repeats its words; each is stemmed once while it stays here.
    std::unordered_map<std::string, std::string> staemme;
    // The lower-cased word, kept between words so that its memory is reused.
    std::string wort;

    const std::string& stamm(const std::string& w) {
        if (auto it = staemme.find(w); it != staemme.end()) return it->second;
        if (staemme.size() >= max_staemme) staemme.clear();
        std::string s = stemmer(w);
        return staemme.emplace(w, std::move(s)).first->second;
    }

    static constexpr std::size_t max_staemme = 50'000;
};

Tokenisierung::Tokenisierung(Tokenisierer art) : innen_(std::make_unique<Innen>()) {
    innen_->art = art;
    if (art == Tokenisierer::kp_de) innen_->stemmer = Xapian::Stem("german");
    if (art == Tokenisierer::kp_en) innen_->stemmer = Xapian::Stem("english");
}

Tokenisierung::~Tokenisierung() = default;
Tokenisierung::Tokenisierung(Tokenisierung&&) noexcept = default;
Tokenisierung& Tokenisierung::operator=(Tokenisierung&&) noexcept = default;

void Tokenisierung::zerlegen(std::string_view text,
                             const std::function<void(std::string_view, std::uint32_t)>& token) {
    const std::size_t max_bytes = grenze(innen_->art);
    const bool stemmen = innen_->art != Tokenisierer::kp_raw;
    std::string& wort = innen_->wort;
    std::uint32_t position = 0;
    laeufe_durchgehen(text, core::ist_wortzeichen, [&](std::string_view roh, bool ascii) {
        ++position;
        if (roh.size() >= max_bytes) return true;
        if (ascii) {
            // ASCII lower-cases alike in every form, without ICU or a new string.
            wort.assign(roh);
            for (char& z : wort) z = platform::klein_ascii(z);
        } else {
            wort = core::klein(roh);
        }
        if (stemmen) {
            const std::string& s = innen_->stamm(wort);
            if (!s.empty()) token(s, position);
        } else if (!wort.empty()) {
            token(wort, position);
        }
        return true;
    });
}

}  // namespace kelvo::search
