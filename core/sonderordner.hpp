#pragma once

// The special folders in the order the folder list shows them, under their German names; junk
// after them as "Spam". The list and every notice that names a folder use these names.

#include <iterator>
#include <optional>
#include <string_view>

#include "core/model.hpp"

namespace kelvo::core {

struct Sonderordner {
    FolderRole rolle;
    std::string_view name;
};

inline constexpr Sonderordner kSonderordner[] = {
    {FolderRole::inbox, "Posteingang"}, {FolderRole::drafts, "Entwürfe"},
    {FolderRole::sent, "Gesendet"},     {FolderRole::archive, "Archiv"},
    {FolderRole::trash, "Papierkorb"},  {FolderRole::junk, "Spam"},
};

[[nodiscard]] constexpr std::optional<std::string_view> sonderordnername(FolderRole rolle) {
    for (const auto& s : kSonderordner)
        if (s.rolle == rolle) return s.name;
    return std::nullopt;
}

}  // namespace kelvo::core
