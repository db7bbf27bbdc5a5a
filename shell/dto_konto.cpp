/*
 * Turns stored form-of-address entries into view records, one row per entry in the given order;
 * the row's flag is true only where the origin is gesetzt.
 */
#include "shell/dto_konto.hpp"

namespace kelvo::shell {

AnredeDto anrede_dto(const store::AnredeEintrag& eintrag) {
    return AnredeDto{eintrag.adresse, std::string(store::anrede_text(eintrag.anrede)),
                     eintrag.herkunft == store::AnredeHerkunft::gesetzt};
}

std::vector<AnredeDto> anreden_dtos(const std::vector<store::AnredeEintrag>& eintraege) {
    std::vector<AnredeDto> zeilen;
    zeilen.reserve(eintraege.size());
    for (const auto& e : eintraege) zeilen.push_back(anrede_dto(e));
    return zeilen;
}

}  // namespace kelvo::shell
