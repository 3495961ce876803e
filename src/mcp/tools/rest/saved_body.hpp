// mcp/tools/rest/saved_body.hpp — the body of a successful REST read, written to the file an assistant
// named as it arrives: into a temporary file beside the target, which takes the target's place at
// `finish` once the body is whole. A refused answer is never taken; a body that breaks off, a failed
// write or a call given up leave the target as it was and no temporary file.
#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/http/client.hpp"
#include "mcp/tools/local_files.hpp"

namespace qv::mcp {

class SavedBody final : public http::BodySink {
public:
    SavedBody(std::string argument, std::string given, LocalFileRoots roots);

    // Takes a 2xx body only, and opens the temporary file for it.
    bool take(const http::Response& head) override;
    bool write(std::string_view bytes) override;

    // Why the file could not be written, once something failed.
    const std::optional<LocalFileFailure>& failure() const { return failure_; }
    std::uint64_t size() const { return size_; }

    // Syncs the whole body and renames it onto the target.
    std::expected<void, LocalFileFailure> finish();
    // Removes the temporary file; the target stays as it was.
    void discard() { file_.reset(); }

private:
    std::string argument_;
    std::string given_;
    LocalFileRoots roots_;
    std::optional<store::ReplacingFile> file_;
    std::optional<LocalFileFailure> failure_;
    std::uint64_t size_ = 0;
};

}  // namespace qv::mcp
