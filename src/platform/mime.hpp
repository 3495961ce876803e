// platform/mime.hpp — the MIME type of a page file, by the extension of its name. The asset embedder
// stores it with each file, so the scheme handler never guesses at run time.
#pragma once
#include <string_view>

namespace qv::platform {

// "application/octet-stream" for an extension the page does not use.
std::string_view mime_type_for(std::string_view path);

}  // namespace qv::platform
