// The peak resident size of reading the arguments of a 600 s recording as
// the page sends them (the WAV's bytes as numbers, read ahead into bytes)
// beside that request's size, as a ratio.

#include <any>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/bestzeit.hpp"
#include "bench/spitze.hpp"
#include "hoeren/testdata/sprachaehnlich.hpp"
#include "shell/dispatch.hpp"

using namespace kelvo;

int main() {
    // 600 s at 16,000 samples a second, 9,600,000 samples of two bytes each.
    const std::size_t proben = 600 * 16'000;
    const auto p = hoeren::test::sprachaehnlich(proben);
    std::string koerper = R"({"aufnahme":[)";
    // A byte takes at most four characters, three digits and a comma. Together with 64 for the
    // JSON around them this is an upper bound, so the text never reallocates while it grows.
    koerper.reserve(4 * (44 + 2 * proben) + 64);
    const auto byte = [&](unsigned b, bool erst = false) {
        if (!erst) koerper.push_back(',');
        koerper += std::to_string(b);
    };
    const unsigned char kopf[44] = {'R', 'I', 'F',  'F',  0,   0,   0,   0,    'W', 'A', 'V',
                                    'E', 'f', 'm',  't',  ' ', 16,  0,   0,    0,   1,   0,
                                    1,   0,   0x80, 0x3e, 0,   0,   0,   0x7d, 0,   0,   2,
                                    0,   16,  0,    'd',  'a', 't', 'a', 0,    0,   0,   0};
    for (std::size_t i = 0; i < 44; ++i) byte(kopf[i], i == 0);
    for (const float s : p) {
        // The step through uint16_t keeps the bit pattern of negative samples, so the shift below
        // yields a plain high byte: -0.5 becomes -16384, 0xC000, and is sent as 0, then 192.
        const auto v =
            static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s * 32767.0f)));
        byte(v & 0xff);
        byte(v >> 8);
    }
    koerper += "]}";
    const double spitze = bench::spitze_mb([&] {
        auto vorgelesen = shell::argumente_vorlesen("diktat_hier", koerper);
        auto* j = std::any_cast<core::json::ReadResult<nlohmann::json>>(&vorgelesen);
        // The pointer form of any_cast gives null on another type, hence j before *j. The field
        // must have arrived as bytes, or the peak would belong to a different way of reading.
        bench::pruefen(j && *j && (**j)["aufnahme"].is_binary(), "vorgelesen");
    });
    const double mb = static_cast<double>(koerper.size()) / 1'048'576.0;
    std::printf("Aufnahme von 600 s als Zahlen\n");
    std::printf("%-58s %10.1f MB %10.1f MB  x%.2f\n",
                "  Spitze beim Lesen der Argumente | Anfragekörper", spitze, mb, spitze / mb);
    return 0;
}
