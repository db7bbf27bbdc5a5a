// The beginning of a stored text as the mail list reads it for its preview,
// against SQLite's own substr() over the same bytes: mail bodies are whatever
// a provider handed over, valid UTF-8 or not. The first byte picks the count.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "store/sqlite.hpp"

using namespace kelvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto v = [] {
        auto o = store::Verbindung::oeffnen(":memory:");
        if (!o || !o->stapel("CREATE TABLE t (x TEXT)")) std::abort();
        return std::move(*o);
    }();
    if (size == 0) return 0;
    const std::int64_t zeichen = data[0] == 0xff ? 160 : data[0];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (!v.stapel("DELETE FROM t") || !v.ausfuehren("INSERT INTO t VALUES (?1)", text))
        std::abort();
    auto a = v.vorbereiten("SELECT rowid, substr(x, 1, ?1) FROM t");
    if (!a) std::abort();
    auto zeile = a->binden(zeichen).erste(
        [](const store::Zeile& z)
            -> std::expected<std::pair<std::int64_t, std::string>, store::StoreError> {
            auto id = z.i64(0);
            if (!id) return std::unexpected(id.error());
            return std::pair{*id, std::string(z.roh(1))};
        });
    if (!zeile || !*zeile) std::abort();
    store::Textanfang anfang(v, "t", "x");
    auto gelesen = anfang.lesen((*zeile)->first, static_cast<std::size_t>(zeichen));
    if (!gelesen || *gelesen != (*zeile)->second) std::abort();
    return 0;
}
