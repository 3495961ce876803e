/*
 * Carries a response body into a local file: `take` opens the temporary file, `write` appends and
 * counts, `finish` commits. A failed open or write is kept in `failure_` and leaves no open file,
 * so later writes return false and `finish` reports the kept reason.
 */
#include "mcp/tools/rest/saved_body.hpp"

#include <cerrno>

#include "core/fs/fs.hpp"

namespace qv::mcp {

SavedBody::SavedBody(std::string argument, std::string given, LocalFileRoots roots)
    : argument_(std::move(argument)), given_(std::move(given)), roots_(std::move(roots)) {}

bool SavedBody::take(const http::Response& head) {
    if (head.status < 200 || head.status > 299) return false;
    // A file that cannot be opened still takes the body, so the first bytes end the transfer.
    auto file = begin_local_write(argument_, given_, roots_);
    if (file)
        file_.emplace(std::move(*file));
    else
        failure_ = std::move(file.error());
    return true;
}

bool SavedBody::write(std::string_view bytes) {
    if (!file_) return false;
    if (const int error_number = fsio::write_all(file_->fd(), bytes); error_number != 0) {
        failure_ = LocalFileFailure{std::nullopt, {}, error_number};
        file_.reset();
        return false;
    }
    // Counted only after the whole chunk is written, so a failed chunk adds nothing.
    size_ += bytes.size();
    return true;
}

std::expected<void, LocalFileFailure> SavedBody::finish() {
    if (failure_) return std::unexpected(*failure_);
    // No file and no failure: no body was taken, or the file was already released.
    if (!file_) return std::unexpected(LocalFileFailure{std::nullopt, {}, EIO});
    auto committed = file_->commit();
    file_.reset();
    if (!committed) return std::unexpected(LocalFileFailure{std::nullopt, {}, committed.error().error_number});
    return {};
}

}  // namespace qv::mcp
