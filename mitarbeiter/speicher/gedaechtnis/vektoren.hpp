#pragma once

// The stored vectors of the memory's statements (`gedaechtnis_vektoren`): one row per version,
// space and width, with its text's hash. The memory search (mitarbeiter/gedaechtnissuche/)
// steps the rows itself; here stand its statements. Every row read carries the file's owner
// mark and the vectors' mark, so one statement reads one state.

#include <cstdint>
#include <string_view>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// The rows of the space and width, columns: owner mark, vectors' mark, rowid, version, hash;
// with `mit_vektor` the vector's text as the sixth. `versionen_json`: a JSON array of the
// versions asked for.
[[nodiscard]] Ergebnis<store::Anweisung> gedaechtnisvektoren_der_versionen(
    store::Verbindung& v, std::string_view raum, std::int64_t breite,
    std::string_view versionen_json, bool mit_vektor);
// The same for the whole space and width, at most `hoechstens` rows, without the vectors.
[[nodiscard]] Ergebnis<store::Anweisung> gedaechtnisvektoren_des_raums(store::Verbindung& v,
                                                                       std::string_view raum,
                                                                       std::int64_t breite,
                                                                       std::int64_t hoechstens);
// A version's vector in the space, replacing the one it had.
[[nodiscard]] Ergebnis<void> gedaechtnisvektor_speichern(store::Verbindung& v,
                                                         std::string_view raum,
                                                         std::int64_t version,
                                                         std::string_view hash, std::int64_t breite,
                                                         std::string_view vektor);

}  // namespace kelvo::mitarbeiter
