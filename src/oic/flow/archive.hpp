// oic/flow/archive.hpp — an exported integration (an .iar, a ZIP) opened for one description: every member
// under its name as the ZIP format decodes it ("\" made "/"), the folder that holds
// PROJECT-INF/project.xml, and the members looked up by the locations the flow documents write. A member is
// unpacked only when it is first asked for, so one the flow never reads costs nothing, whatever it holds.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.hpp"
#include "core/zip/zip.hpp"

namespace qv::oic {

namespace text {
inline constexpr std::string_view kNotReadableArchive = "the export is not a readable archive: ";
inline constexpr std::string_view kArchiveTooLarge =
    "the export is not a readable archive: uncompressed size exceeds 1 GiB";
inline constexpr std::string_view kNoProject =
    "the archive holds no PROJECT-INF/project.xml \u2014 not an integration export";
// "the export is not a readable archive: <name> unpacks to more than 64 MiB"
std::string member_too_large(std::string_view name);
}  // namespace text

inline constexpr std::string_view kProjectMember = "PROJECT-INF/project.xml";
// The most one member may unpack to: the largest documents of real exports are a few MiB.
inline constexpr std::uint64_t kMaxMemberBytes = std::uint64_t{64} << 20;

// Borrows the archive's bytes, which must outlive it. Members are unpacked and kept as they are asked
// for, so an archive serves one thread at a time.
class IarArchive {
public:
    // The folder in front of PROJECT-INF/project.xml: "" at the top, else ending in "/".
    const std::string& root() const { return root_; }
    // The text of project.xml.
    std::string_view project() const;
    // The member of exactly this name as text (invalid UTF-8 replaced), unpacked the first time it is
    // asked for; none when there is no such member or it cannot be read (see `read_failure`).
    std::optional<std::string_view> member(std::string_view name) const;
    // Every member name once, in the order of the archive's central directory (where a name first comes).
    const std::vector<std::string>& names() const { return names_; }
    // Why the first member that could not be read was not (CRC, corrupt data, a size its header does not
    // hold, more than `kMaxMemberBytes`, the archive's 1 GiB): a description that met one fails with it.
    // No member is read after it.
    const std::optional<std::string>& read_failure() const { return read_failure_; }
    // The bytes the members read so far unpacked to.
    std::uint64_t unpacked() const { return reader_ ? reader_->unpacked() : 0; }

private:
    friend Result<IarArchive> load_iar_archive(std::string_view bytes);

    struct Member {
        std::size_t index = 0;                    // the entry in the archive
        mutable std::optional<std::string> text;  // once read
    };
    mutable std::optional<zip::Reader> reader_;
    std::string root_;
    std::unordered_map<std::string, Member> members_;
    std::vector<std::string> names_;
    mutable std::optional<std::string> read_failure_;
};

// Opens the archive and every entry (none may be encrypted, of a method that cannot be unpacked, with a
// damaged local header or with a compressed size larger than the archive; a later member of the same name
// wins), finds the project member, the first in central-directory order whose name ends in
// PROJECT-INF/project.xml, and reads it. No other member is unpacked.
Result<IarArchive> load_iar_archive(std::string_view bytes);

// The name a location refers to: every leading "../" removed, the rest under the archive's root.
std::string archive_member_name(const IarArchive& archive, std::string_view location);
// The member at that name.
std::optional<std::string_view> archive_member(const IarArchive& archive, std::string_view location);

}  // namespace qv::oic
