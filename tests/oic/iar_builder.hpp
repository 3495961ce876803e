// Integration archives built member by member through libzip's own writer, for the flow reader's tests:
// stored or deflated members, names stored as raw code page 437 bytes or with backslashes, folders,
// duplicates, an encrypted member; and ways to spoil a finished archive (a member whose bytes no longer
// match its CRC, sizes that declare more than the member holds, a compressed size larger than the archive).
// No archive is committed as a file.
#pragma once
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <tuple>

namespace qv::test {

class IarBuilder {
public:
    enum class Name { Utf8, Cp437 };
    struct Options {
        bool stored = false;
        Name name = Name::Utf8;
        const char* password = nullptr;  // encrypts the member (traditional PKWARE)
    };

    IarBuilder() {
        zip_error_t error;
        zip_error_init(&error);
        source_ = zip_source_buffer_create(nullptr, 0, 0, &error);
        zip_source_keep(source_);
        archive_ = zip_open_from_source(source_, ZIP_TRUNCATE, &error);
        zip_error_fini(&error);
    }
    ~IarBuilder() {
        if (archive_) zip_discard(archive_);
        zip_source_free(source_);
    }
    IarBuilder(const IarBuilder&) = delete;
    IarBuilder& operator=(const IarBuilder&) = delete;

    IarBuilder& add(const std::string& name, std::string bytes) { return add(name, std::move(bytes), Options()); }
    IarBuilder& add(const std::string& name, std::string bytes, Options options) {
        buffers_.push_back(std::move(bytes));
        zip_source_t* data = zip_source_buffer(archive_, buffers_.back().data(), buffers_.back().size(), 0);
        const zip_flags_t flags = options.name == Name::Cp437 ? ZIP_FL_ENC_CP437 : ZIP_FL_ENC_UTF_8;
        const zip_int64_t index = zip_file_add(archive_, name.c_str(), data, flags);
        EXPECT_GE(index, 0) << zip_strerror(archive_);
        if (index < 0) {
            zip_source_free(data);
            return *this;
        }
        const auto i = static_cast<zip_uint64_t>(index);
        EXPECT_EQ(zip_set_file_compression(archive_, i, options.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0), 0);
        if (options.password) {
            EXPECT_EQ(zip_file_set_encryption(archive_, i, ZIP_EM_TRAD_PKWARE, options.password), 0)
                << zip_strerror(archive_);
        }
        return *this;
    }

    IarBuilder& folder(const std::string& name) {
        EXPECT_GE(zip_dir_add(archive_, name.c_str(), ZIP_FL_ENC_UTF_8), 0) << zip_strerror(archive_);
        return *this;
    }

    std::string finish() {
        EXPECT_EQ(zip_close(archive_), 0) << zip_strerror(archive_);
        archive_ = nullptr;
        zip_stat_t st;
        zip_stat_init(&st);
        zip_source_stat(source_, &st);
        std::string out(static_cast<std::size_t>(st.size), '\0');
        zip_source_open(source_);
        zip_source_read(source_, out.data(), out.size());
        zip_source_close(source_);
        return out;
    }

    // Flips a byte of the stored member whose bytes begin with `marker`, so that its CRC no longer holds.
    static void break_stored_bytes(std::string& archive, std::string_view marker) {
        const std::size_t at = archive.find(marker);
        ASSERT_NE(at, std::string::npos);
        archive[at] = static_cast<char>(archive[at] ^ 0x20);
    }

    // Makes the local and central headers of the member `name` declare `size` bytes uncompressed.
    static void declare_size(std::string& archive, std::string_view name, std::uint32_t size) {
        patch_headers(archive, name, 22, 24, size);
    }
    // Makes them declare `size` bytes compressed.
    static void declare_compressed_size(std::string& archive, std::string_view name, std::uint32_t size) {
        patch_headers(archive, name, 18, 20, size);
    }

private:
    // Writes `value` at `local_at` into the member's local header and at `central_at` into its central one.
    static void patch_headers(std::string& archive, std::string_view name, std::size_t local_at, std::size_t central_at,
                              std::uint32_t value) {
        const auto u16 = [&archive](std::size_t at) {
            return static_cast<std::size_t>(static_cast<unsigned char>(archive[at]) |
                                            static_cast<unsigned char>(archive[at + 1]) << 8);
        };
        const auto put32 = [&archive](std::size_t at, std::uint32_t v) {
            for (int b = 0; b < 4; ++b)
                archive[at + b] = static_cast<char>((v >> (8 * b)) & 0xFF);
        };
        int patched = 0;
        // Local headers: signature PK\3\4, name length at 26, name at 30. Central: PK\1\2, name length at
        // 28, name at 46.
        for (const auto& [signature, field_at, length_at, name_at] :
             {std::tuple{std::string_view("PK\x03\x04"), local_at, std::size_t{26}, std::size_t{30}},
              std::tuple{std::string_view("PK\x01\x02"), central_at, std::size_t{28}, std::size_t{46}}}) {
            for (std::size_t at = archive.find(signature); at != std::string::npos;
                 at = archive.find(signature, at + 4)) {
                if (at + name_at > archive.size()) break;
                if (std::string_view(archive).substr(at + name_at, u16(at + length_at)) != name) continue;
                put32(at + field_at, value);
                ++patched;
            }
        }
        EXPECT_EQ(patched, 2) << name;
    }

    zip_source_t* source_ = nullptr;
    zip_t* archive_ = nullptr;
    std::deque<std::string> buffers_;  // member bytes, in place until the archive is written
};

}  // namespace qv::test
