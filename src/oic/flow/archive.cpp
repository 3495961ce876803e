#include "oic/flow/archive.hpp"

#include <algorithm>

#include "core/unicode/utf8.hpp"
#include "core/zip/zip.hpp"

namespace qv::oic {

std::string_view IarArchive::project() const {
    return member(root_ + std::string(kProjectMember)).value_or("");
}

std::optional<std::string_view> IarArchive::member(std::string_view name) const {
    const auto it = members_.find(std::string(name));
    if (it == members_.end()) return std::nullopt;
    const Member& m = it->second;
    if (!m.checked) {
        // One pass over a valid member; only a broken one is copied.
        if (!unicode::is_valid_utf8(m.bytes)) m.repaired = unicode::lossy_utf8(m.bytes);
        m.checked = true;
    }
    return m.repaired ? std::string_view(*m.repaired) : std::string_view(m.bytes);
}

Result<IarArchive> load_iar_archive(std::string_view bytes) {
    // A damaged local header fails the read of its entry, unprefixed, like an encrypted one.
    auto reader = zip::Reader::open(bytes, zip::kMaxUncompressedBytes, zip::Consistency::PerEntry);
    if (!reader) return fail(std::string(text::kNotReadableArchive) + reader.error());
    IarArchive archive;
    for (std::size_t i = 0; i < reader->size(); ++i) {
        // The declared size is checked before anything is inflated; the read then holds the member to it.
        const std::uint64_t size = reader->declared_size(i).value_or(0);
        if (size > zip::kMaxUncompressedBytes - reader->unpacked()) return fail(text::kArchiveTooLarge);
        // Every entry is opened and read, folders too, so that one that cannot be fails the load.
        auto content = reader->read(i);
        if (!content) return fail(content.error());
        std::string name = reader->decoded_name(i);
        if (name.ends_with('/') || name.ends_with('\\')) continue;  // a folder
        std::replace(name.begin(), name.end(), '\\', '/');
        auto [it, added] = archive.members_.try_emplace(name);
        if (added) archive.names_.push_back(name);
        it->second = IarArchive::Member{std::move(*content), false, std::nullopt};
    }
    const auto project = std::find_if(archive.names_.begin(), archive.names_.end(),
                                      [](const std::string& n) { return n.ends_with(kProjectMember); });
    if (project == archive.names_.end()) return fail(text::kNoProject);
    archive.root_ = project->substr(0, project->size() - kProjectMember.size());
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
