// oic/flow/archive.hpp — an exported integration (an .iar, a ZIP) loaded into memory for one description:
// every member under its name as the ZIP format decodes it ("\" made "/"), the folder that holds
// PROJECT-INF/project.xml, and the members looked up by the locations the flow documents write.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.hpp"

namespace qv::oic {

namespace text {
inline constexpr std::string_view kNotReadableArchive = "the export is not a readable archive: ";
inline constexpr std::string_view kArchiveTooLarge =
    "the export is not a readable archive: uncompressed size exceeds 1 GiB";
inline constexpr std::string_view kNoProject =
    "the archive holds no PROJECT-INF/project.xml \u2014 not an integration export";
}  // namespace text

inline constexpr std::string_view kProjectMember = "PROJECT-INF/project.xml";

class IarArchive {
public:
    // The folder in front of PROJECT-INF/project.xml: "" at the top, else ending in "/".
    const std::string& root() const { return root_; }
    // The text of project.xml.
    std::string_view project() const;
    // The member of exactly this name as text (invalid UTF-8 replaced, decoded the first time it is asked
    // for); none when there is no such member.
    std::optional<std::string_view> member(std::string_view name) const;
    // Every member name once, in the order of the archive's central directory (where a name first comes).
    const std::vector<std::string>& names() const { return names_; }

private:
    friend Result<IarArchive> load_iar_archive(std::string_view bytes);

    struct Member {
        std::string bytes;
        mutable bool checked = false;
        mutable std::optional<std::string> repaired;  // only for bytes that are not valid UTF-8
    };
    std::string root_;
    std::unordered_map<std::string, Member> members_;
    std::vector<std::string> names_;
};

// Reads every member (CRC checked; a later member of the same name wins), then finds the project member,
// the first in central-directory order whose name ends in PROJECT-INF/project.xml.
Result<IarArchive> load_iar_archive(std::string_view bytes);

// The name a location refers to: every leading "../" removed, the rest under the archive's root.
std::string archive_member_name(const IarArchive& archive, std::string_view location);
// The member at that name.
std::optional<std::string_view> archive_member(const IarArchive& archive, std::string_view location);

}  // namespace qv::oic
