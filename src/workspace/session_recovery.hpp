// workspace/session_recovery.hpp — the tabs of a session.json that does not read: every buffer of the
// session folder comes back as a dirty tab bound to no file, so the person saves or closes it, titled
// as the unreadable file names it where that part of the file still reads.
#pragma once
#include <filesystem>
#include <string_view>

#include "workspace/session_restore.hpp"

namespace qv::workspace {

// `unreadable` is what session.json held (empty when it could not be read at all). Nothing is deleted;
// a buffer not read whole is set aside as the restore sets it aside.
RestoredSession recover_session(const std::filesystem::path& folder, std::string_view unreadable,
                                const DecodeFile& decode);

}  // namespace qv::workspace
