/*
 * Reads and builds ZIP archives in memory on top of libzip. A `Reader` borrows the archive's bytes
 * and charges what its two read methods unpack to one running total, held against a budget. A
 * `Writer` collects members, whose bytes libzip reads when `finish` closes the archive; the result
 * is then read back from the source it was written to. Each `Impl` owns its libzip handles and
 * releases them in its destructor, so an abandoned reader or writer needs no cleanup call.
 */
#include "core/zip/zip.hpp"

#include <zip.h>

#include <algorithm>
#include <ctime>
#include <deque>
#include <vector>

namespace qv::zip {

namespace {

// Returns a copy because libzip keeps the message with `error`; callers take it before
// `zip_error_fini`.
std::string error_text(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    return text;
}

std::string archive_error(::zip_t* archive) {
    return zip_strerror(archive);
}

// The earliest time a ZIP entry can carry. libzip converts through local time, so the moment is
// taken in local time as well and comes back as 1980-01-01 00:00:00 in the entry.
time_t zip_epoch() {
    std::tm tm{};
    tm.tm_year = 80;
    tm.tm_mon = 0;
    tm.tm_mday = 1;
    // Negative lets `mktime` work out whether daylight saving time applied; a wrong fixed value
    // could shift the hour.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// The upper 16 bits of the external attributes hold the Unix mode when the entry's system is Unix:
// octal 0100644 is 0x81A4, shifted to 0x81A40000.
constexpr zip_uint32_t kRegularFile0644 = (0100644u) << 16;

// The most an entry's compressed bytes can unpack to: themselves when stored, 1032 times them when
// deflated (deflate's largest ratio); the declared size when the compressed size is not known.
std::uint64_t plausible_size(const zip_stat_t& st) {
    // The last line divides the declared size instead of multiplying first, so the product cannot
    // overflow: it is formed only when it is at most `st.size`. For a declared 1,000,000 the
    // quotient is 968: 2,000 compressed bytes give the full 1,000,000, while 100 give 100 * 1032 +
    // 1024 = 104,224.
    if (!(st.valid & ZIP_STAT_COMP_SIZE)) return st.size;
    if ((st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE) return st.comp_size;
    return st.comp_size > st.size / 1032 ? st.size : st.comp_size * 1032 + 1024;
}

}  // namespace

// `read_total` stays at or below `budget`, because both read methods add to it only after checking
// what is left. Their subtraction `budget - read_total` relies on this: the values are unsigned
// and would wrap.
struct Reader::Impl {
    ::zip_t* archive = nullptr;
    std::uint64_t archive_size = 0;
    std::uint64_t budget = kMaxUncompressedBytes;
    std::uint64_t read_total = 0;
    ~Impl() {
        if (archive) zip_discard(archive);
    }
};

Reader::Reader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;
Reader::~Reader() = default;

// The source refers to `bytes` without copying or owning them (the 0 argument). Once the open
// succeeds the archive owns the source, and `zip_discard` releases both.
Result<Reader> Reader::open(std::string_view bytes, std::uint64_t budget, Consistency consistency) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        auto text = error_text(&error);
        zip_error_fini(&error);
        return fail(text);
    }
    ::zip_t* archive = zip_open_from_source(
        source, consistency == Consistency::AtOpen ? ZIP_RDONLY | ZIP_CHECKCONS : ZIP_RDONLY, &error);
    if (!archive) {
        // A failed open leaves the source with the caller.
        zip_source_free(source);
        auto text = error_text(&error);
        zip_error_fini(&error);
        return fail(text);
    }
    zip_error_fini(&error);
    auto impl = std::make_unique<Impl>();
    impl->archive = archive;
    impl->archive_size = bytes.size();
    // A caller can lower the limit but not raise it above `kMaxUncompressedBytes`.
    impl->budget = std::min(budget, kMaxUncompressedBytes);
    return Reader(std::move(impl));
}

std::size_t Reader::size() const {
    const zip_int64_t n = zip_get_num_entries(impl_->archive, 0);
    return n < 0 ? 0 : static_cast<std::size_t>(n);
}

std::string Reader::name(std::size_t index) const {
    const char* n = zip_get_name(impl_->archive, index, ZIP_FL_ENC_RAW);
    return n ? n : "";
}

std::string Reader::decoded_name(std::size_t index) const {
    // STRICT: code page 437 unless the entry's language-encoding flag marks its name as UTF-8.
    const char* n = zip_get_name(impl_->archive, index, ZIP_FL_ENC_STRICT);
    return n ? n : "";
}

std::optional<std::uint64_t> Reader::declared_size(std::size_t index) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(impl_->archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return std::nullopt;
    return st.size;
}

// Deflate is also the answer for any other method and for an entry whose data cannot be read.
Method Reader::method(std::size_t index) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(impl_->archive, index, 0, &st) == 0 && (st.valid & ZIP_STAT_COMP_METHOD) &&
        st.comp_method == ZIP_CM_STORE)
        return Method::Stored;
    return Method::Deflate;
}

// An unknown size counts as fitting, which leaves the error to the call that then opens or reads
// the entry.
bool Reader::compressed_size_fits(std::size_t index) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(impl_->archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_COMP_SIZE)) return true;
    return st.comp_size <= impl_->archive_size;
}

Result<std::string> Reader::read(std::size_t index) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(impl_->archive, index, 0, &st) != 0) return fail(archive_error(impl_->archive));
    if (!(st.valid & ZIP_STAT_SIZE)) return fail("member size unknown");
    if (!compressed_size_fits(index)) return fail(text::kCompressedSizeLie);
    // The declared sizes are checked before anything is inflated, so a bomb never gets a buffer.
    if (st.size > impl_->budget - impl_->read_total) return fail("archive too large when unpacked");
    zip_file_t* file = zip_fopen_index(impl_->archive, index, 0);
    if (!file) return fail(archive_error(impl_->archive));
    // The buffer starts at what the compressed bytes can really unpack to and grows only as data comes,
    // so a header that declares far more than the entry holds never gets a buffer of that size.
    const std::size_t declared = static_cast<std::size_t>(st.size);
    std::string bytes;
    bytes.resize(std::min<std::uint64_t>(declared, plausible_size(st)));
    std::size_t at = 0;
    while (at < declared) {
        // Runs when the buffer is full but more is declared: 104,224 bytes become 208,448, capped
        // at the declared size. The 65,536 floor matters when the buffer starts empty, where
        // doubling zero would request no bytes and end the loop early.
        if (at == bytes.size()) bytes.resize(std::min<std::size_t>(declared, std::max<std::size_t>(2 * at, 1 << 16)));
        const zip_int64_t n = zip_fread(file, bytes.data() + at, bytes.size() - at);
        if (n < 0) {
            std::string text = zip_file_strerror(file);
            zip_fclose(file);
            return fail(text);
        }
        if (n == 0) break;
        at += static_cast<std::size_t>(n);
    }
    // Reading on to the end is what makes libzip compare the CRC.
    char extra = 0;
    const zip_int64_t after = at == declared ? zip_fread(file, &extra, 1) : 0;
    if (after < 0) {
        std::string text = zip_file_strerror(file);
        zip_fclose(file);
        return fail(text);
    }
    zip_fclose(file);
    // Refuses both mismatches: data that ended early leaves `at` below `declared`, and data that
    // goes on makes the extra read return a byte.
    if (at != declared || after > 0) return fail("member size does not match its header");
    impl_->read_total += bytes.size();
    return bytes;
}

std::optional<std::string> Reader::open_error(std::size_t index) {
    if (!compressed_size_fits(index)) return std::string(text::kCompressedSizeLie);
    zip_file_t* file = zip_fopen_index(impl_->archive, index, 0);
    if (!file) return archive_error(impl_->archive);
    zip_fclose(file);
    return std::nullopt;
}

// Ignores the declared size and holds the bytes really read against the budget, chunk by chunk.
// With `limit` 100,000 the buffer is first 65,536 bytes, then 100,000. A failed read adds nothing
// to the total.
Result<std::string> Reader::read_at_most(std::size_t index, std::size_t limit) {
    if (!compressed_size_fits(index)) return fail(text::kCompressedSizeLie);
    const std::uint64_t left = impl_->budget - impl_->read_total;
    zip_file_t* file = zip_fopen_index(impl_->archive, index, 0);
    if (!file) return fail(archive_error(impl_->archive));
    std::string bytes;
    std::size_t at = 0;
    while (at < limit) {
        if (at == bytes.size()) bytes.resize(std::min<std::size_t>(limit, std::max<std::size_t>(2 * at, 1 << 16)));
        // Reading up to the member's end (a zero-byte read) is what makes libzip compare the CRC.
        const zip_int64_t n = zip_fread(file, bytes.data() + at, bytes.size() - at);
        if (n < 0) {
            std::string text = zip_file_strerror(file);
            zip_fclose(file);
            return fail(text);
        }
        if (n == 0) break;
        at += static_cast<std::size_t>(n);
        if (at > left) {
            zip_fclose(file);
            return fail("archive too large when unpacked");
        }
    }
    zip_fclose(file);
    bytes.resize(at);
    impl_->read_total += at;
    return bytes;
}

std::uint64_t Reader::unpacked() const {
    return impl_->read_total;
}

// The destructor's body runs before `buffers` is destroyed, so the members' bytes still exist
// while `zip_discard` releases the sources that point at them.
struct Writer::Impl {
    zip_source_t* source = nullptr;
    ::zip_t* archive = nullptr;
    // The members' bytes, alive and in place until the archive is written (a deque never moves them).
    std::deque<std::string> buffers;
    ~Impl() {
        if (archive) zip_discard(archive);
        if (source) zip_source_free(source);
    }
};

// Does not report failure itself: `archive` then stays null, which `add` and `finish` turn into an
// error.
Writer::Writer() : impl_(std::make_unique<Impl>()) {
    zip_error_t error;
    zip_error_init(&error);
    impl_->source = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (impl_->source) {
        zip_source_keep(impl_->source);  // the source holds the written archive after zip_close
        impl_->archive = zip_open_from_source(impl_->source, ZIP_TRUNCATE, &error);
    }
    zip_error_fini(&error);
}

Writer::Writer(Writer&&) noexcept = default;
Writer::~Writer() = default;

// The bytes go into `buffers` first because the libzip source only points at them. A name already
// in the archive is an error, as no overwrite flag is given.
std::expected<void, Writer::AddError> Writer::add(std::string_view name, std::string bytes, Method method) {
    if (!impl_->archive) return std::unexpected(AddError{false, "archive could not be created"});
    impl_->buffers.push_back(std::move(bytes));
    const std::string& data = impl_->buffers.back();
    zip_source_t* member = zip_source_buffer(impl_->archive, data.data(), data.size(), 0);
    if (!member) return std::unexpected(AddError{true, archive_error(impl_->archive)});
    const std::string member_name(name);
    const zip_int64_t index = zip_file_add(impl_->archive, member_name.c_str(), member, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // `zip_file_add` takes the source over only when it succeeds.
        zip_source_free(member);
        return std::unexpected(AddError{false, archive_error(impl_->archive)});
    }
    const auto i = static_cast<zip_uint64_t>(index);
    const bool ok =
        zip_set_file_compression(impl_->archive, i, method == Method::Stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 method == Method::Stored ? 0 : 6) == 0 &&
        zip_file_set_mtime(impl_->archive, i, zip_epoch(), 0) == 0 &&
        zip_file_set_external_attributes(impl_->archive, i, 0, ZIP_OPSYS_UNIX, kRegularFile0644) == 0;
    if (!ok) return std::unexpected(AddError{false, archive_error(impl_->archive)});
    return {};
}

Result<std::string> Writer::finish() {
    if (!impl_->archive) return fail("archive could not be created");
    if (zip_close(impl_->archive) != 0) return fail(archive_error(impl_->archive));
    // A successful close has freed the archive, so the pointer is cleared to keep the destructor
    // from discarding it again. Later calls to `add` or `finish` then fail. After a failed close
    // the archive is still open and the destructor discards it.
    impl_->archive = nullptr;
    zip_source_t* source = impl_->source;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(source, &st) != 0 || zip_source_open(source) != 0)
        return fail(error_text(zip_source_error(source)));
    std::string out(static_cast<std::size_t>(st.size), '\0');
    const zip_int64_t n = zip_source_read(source, out.data(), out.size());
    zip_source_close(source);
    if (n < 0 || static_cast<std::size_t>(n) != out.size()) return fail(error_text(zip_source_error(source)));
    return out;
}

// Stops at the first member that fails. Each member's bytes are copied into the writer, so
// `members` stays unchanged.
Result<std::string> write_archive(const std::vector<Member>& members) {
    Writer writer;
    for (const auto& m : members) {
        auto added = writer.add(m.name, m.bytes);
        if (!added) return fail(m.name + ": " + added.error().text);
    }
    return writer.finish();
}

}  // namespace qv::zip
