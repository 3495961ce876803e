#include "oic/flow/archive.hpp"

#include <algorithm>

#include "core/unicode/utf8.hpp"

namespace qv::oic {

std::string text::member_too_large(std::string_view name) {
    return std::string(kNotReadableArchive) + std::string(name) + " unpacks to more than 64 MiB";
}

std::string_view IarArchive::project() const {
    return member(root_ + std::string(kProjectMember)).value_or("");
}

std::optional<std::string_view> IarArchive::member(std::string_view name) const {
    const auto it = members_.find(std::string(name));
    if (it == members_.end()) return std::nullopt;
    const Member& m = it->second;
    if (m.text) return std::string_view(*m.text);
    if (read_failure_) return std::nullopt;
    // The declared size is checked before anything is unpacked; the read then holds the member to it.
    const std::uint64_t size = reader_->declared_size(m.index).value_or(0);
    if (size > kMaxMemberBytes) {
        read_failure_ = text::member_too_large(name);
        return std::nullopt;
    }
    if (size > zip::kMaxUncompressedBytes - reader_->unpacked()) {
        read_failure_ = std::string(text::kArchiveTooLarge);
        return std::nullopt;
    }
    auto bytes = reader_->read(m.index);
    if (!bytes) {
        read_failure_ = std::move(bytes.error());
        return std::nullopt;
    }
    // One pass over a valid member; only a broken one is copied.
    m.text = unicode::is_valid_utf8(*bytes) ? std::move(*bytes) : unicode::lossy_utf8(*bytes);
    return std::string_view(*m.text);
}

Result<IarArchive> load_iar_archive(std::string_view bytes) {
    // A damaged local header fails the opening of its entry, unprefixed, like an encrypted one.
    auto reader = zip::Reader::open(bytes, zip::kMaxUncompressedBytes, zip::Consistency::PerEntry);
    if (!reader) return fail(std::string(text::kNotReadableArchive) + reader.error());
    IarArchive archive;
    for (std::size_t i = 0; i < reader->size(); ++i) {
        // Every entry is opened, folders too, so that one that cannot be fails the load; none is unpacked.
        if (!reader->compressed_size_fits(i))
            return fail(std::string(text::kNotReadableArchive) + std::string(zip::text::kCompressedSizeLie));
        if (auto error = reader->open_error(i)) return fail(std::move(*error));
        std::string name = reader->decoded_name(i);
        if (name.ends_with('/') || name.ends_with('\\')) continue;  // a folder
        std::replace(name.begin(), name.end(), '\\', '/');
        auto [it, added] = archive.members_.try_emplace(name);
        if (added) archive.names_.push_back(name);
        it->second = IarArchive::Member{i, std::nullopt};
    }
    archive.reader_.emplace(std::move(*reader));
    const auto project = std::find_if(archive.names_.begin(), archive.names_.end(),
                                      [](const std::string& n) { return n.ends_with(kProjectMember); });
    if (project == archive.names_.end()) return fail(text::kNoProject);
    archive.root_ = project->substr(0, project->size() - kProjectMember.size());
    if (!archive.member(*project)) return fail(*archive.read_failure_);
    return archive;
}

std::string archive_member_name(const IarArchive& archive, std::string_view location) {
    while (location.starts_with("../"))
        location.remove_prefix(3);
    return archive.root() + std::string(location);
}

std::optional<std::string_view> archive_member(const IarArchive& archive, std::string_view location) {
    return archive.member(archive_member_name(archive, location));
}

}  // namespace qv::oic
