// core/xml/names.hpp — element names as written: the local part after any namespace prefix. Shared by
// the tree reading (xml.hpp) and the pull reader's callers.
#pragma once
#include <string_view>

namespace qv::xml {

// The name after any "prefix:".
inline std::string_view local_name(std::string_view qualified) {
    const auto colon = qualified.find(':');
    if (colon != std::string_view::npos) qualified.remove_prefix(colon + 1);
    return qualified;
}

}  // namespace qv::xml
