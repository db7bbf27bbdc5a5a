/*
 * Maps folder roles to and from their JSON words through one shared name table, and tells whether
 * the texts of a postal address are blank.
 */
#include "core/model.hpp"

#include "core/utf8.hpp"

namespace kelvo::core {

bool Anschrift::ist_leer() const {
    return utf8::ist_leer(strasse) && utf8::ist_leer(plz) && utf8::ist_leer(ort) &&
           utf8::ist_leer(region) && utf8::ist_leer(land);
}

std::string_view folder_role_text(FolderRole role) {
    // The enumerator's value is the index, so the table must keep the enum's declaration order.
    return json_names(role)[static_cast<std::size_t>(role)];
}

FolderRole folder_role_from_text(std::string_view text) {
    const auto names = json_names(FolderRole{});
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == text) return static_cast<FolderRole>(i);
    return FolderRole::other;
}

}  // namespace kelvo::core
