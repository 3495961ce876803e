// core/zip/zip.hpp — ZIP archives held in memory, through libzip: a reader with the archive limits
// (1 GiB uncompressed in total) and a writer whose output depends only on its members: each member
// dated 1980-01-01 00:00:00, mode 0644, deflate at level 6 (or stored), no comment, no ZIP64.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace qv::zip {

inline constexpr std::uint64_t kMaxUncompressedBytes = std::uint64_t{1} << 30;

namespace text {
inline constexpr std::string_view kCompressedSizeLie = "a member declares more compressed bytes than the archive holds";
}

enum class Method { Stored, Deflate };

// When the local headers are checked: all against the central directory when the archive is opened, or
// each one only when its entry is opened (a damaged header then fails that entry's read).
enum class Consistency { AtOpen, PerEntry };

// Reads an archive that lives in `bytes`; the bytes must outlive the reader.
class Reader {
public:
    // Fails with libzip's description of why the bytes are not an archive. `budget`: the bytes its members
    // may unpack to in all (an archive read out of another one gets what the outer one left).
    static Result<Reader> open(std::string_view bytes, std::uint64_t budget = kMaxUncompressedBytes,
                               Consistency consistency = Consistency::AtOpen);
    Reader(Reader&&) noexcept;
    Reader& operator=(Reader&&) noexcept;
    ~Reader();

    std::size_t size() const;
    // The name's bytes as stored.
    std::string name(std::size_t index) const;
    // The name as the ZIP format decodes it: UTF-8 when the entry says so, else code page 437.
    std::string decoded_name(std::size_t index) const;
    // The uncompressed size the entry declares; none when it cannot be read.
    std::optional<std::uint64_t> declared_size(std::size_t index) const;
    Method method(std::size_t index) const;
    // The member's bytes, or libzip's error text.
    Result<std::string> read(std::size_t index);
    // Whether the entry's compressed size fits in the archive. One that does not is a lie (a few bytes
    // declaring hundreds of MiB): the entry neither opens nor reads.
    bool compressed_size_fits(std::size_t index) const;
    // Why the entry does not open for reading: a compressed size larger than the archive, encryption, a
    // method libzip cannot unpack, or (with `Consistency::PerEntry`) a damaged local header. None when it
    // opens; nothing is unpacked.
    std::optional<std::string> open_error(std::size_t index);
    bool opens(std::size_t index) { return !open_error(index); }
    // The member's first `limit` bytes at most (all of a shorter one, its checksum then checked), or
    // libzip's error text. Only what is read counts against the budget.
    Result<std::string> read_at_most(std::size_t index, std::size_t limit);
    // What the members read so far unpacked to.
    std::uint64_t unpacked() const;

private:
    struct Impl;
    explicit Reader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Builds an archive member by member, in the order added.
class Writer {
public:
    Writer();
    Writer(Writer&&) noexcept;
    ~Writer();

    // `add_error`: the member could not be added; `data_error`: its bytes could not be taken.
    struct AddError {
        bool data = false;
        std::string text;
    };
    std::expected<void, AddError> add(std::string_view name, std::string bytes, Method method = Method::Deflate);
    // The finished archive (central directory written), or libzip's error text.
    Result<std::string> finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct Member {
    std::string name;
    std::string bytes;
};
// Writes the members in order, each deflated; fails with "<name>: <error>" or the writer's error text.
Result<std::string> write_archive(const std::vector<Member>& members);

}  // namespace qv::zip
