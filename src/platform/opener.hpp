// platform/opener.hpp — the system opener: a URL in its default handler (http, https, mailto and tel
// only), and an item shown selected in the file manager. Main thread; both answer asynchronously.
#pragma once
#include <functional>
#include <string>

#include "core/result.hpp"

namespace qv::platform {

using OpenDone = std::function<void(const Status&)>;

// Refuses every other scheme with uri::text::kSchemeNotAllowed.
void open_url(const std::string& url, OpenDone done);

// Over the freedesktop FileManager1 ShowItems call; without a file manager that offers it, opens the
// item's folder in the default handler instead.
void reveal_item(const std::string& path, OpenDone done);

}  // namespace qv::platform
