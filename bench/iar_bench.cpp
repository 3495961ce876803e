// Loading a generated integration archive of 60 MB (3,000 members, mostly deflated text) with
// load_iar_archive and reading every member through it against libzip reading every member into memory,
// in one run (target: at most 1.3x its time), and the peak heap of that against the members' uncompressed
// size (target: at most 2x).
#include <zip.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/zip/zip.hpp"
#include "oic/flow/archive.hpp"
#include "support/goals.hpp"
#include "support/heap_peak.hpp"
#include "support/ratio_reporter.hpp"
#include "support/run_flags.hpp"

namespace {

constexpr int kMembers = 3000;
// Members of 30 KB whose text deflates to about three quarters: an archive of about 60 MB.
constexpr std::size_t kMemberBytes = 30 * 1024;

std::size_t uncompressed_bytes = 0;

// XML-like members whose values are random words, so that they deflate as little as real exports do.
const std::string& archive() {
    static const std::string bytes = [] {
        static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
        std::mt19937 random(7);
        std::vector<qv::zip::Member> members;
        const std::string root = "icspackage/project/BIG_01.00.0000/";
        members.push_back({root + "PROJECT-INF/project.xml", "<icsproject><orchestration/></icsproject>"});
        for (int i = 1; i < kMembers; ++i) {
            std::string text;
            while (text.size() < kMemberBytes) {
                text += "<m v=\"";
                for (int k = 0; k < 60; ++k)
                    text += kLetters[random() % 64];
                text += "\"/>\n";
            }
            members.push_back({root + "resources/r" + std::to_string(i) + (i % 3 ? "/map.xsl" : "/expr.properties"),
                               std::move(text)});
        }
        for (const auto& m : members)
            uncompressed_bytes += m.bytes.size();
        auto written = qv::zip::write_archive(members);
        if (!written) std::abort();
        return *written;
    }();
    return bytes;
}

// The archive loaded and every member asked for once, as a flow that reads them all would: members are
// unpacked only when first asked for.
bool load_and_read_all() {
    auto loaded = qv::oic::load_iar_archive(archive());
    if (!loaded || loaded->names().size() != kMembers) return false;
    for (const auto& name : loaded->names())
        if (!loaded->member(name)) return false;
    benchmark::DoNotOptimize(loaded);
    return true;
}

void LoadIarArchive(benchmark::State& state) {
    for (auto _ : state)
        if (!load_and_read_all()) state.SkipWithError("the archive did not load");
}

// libzip alone: every member read whole into its own string.
void LibzipReadAll(benchmark::State& state) {
    for (auto _ : state) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(archive().data(), archive().size(), 0, &error);
        zip_t* z = zip_open_from_source(source, ZIP_RDONLY, &error);
        std::vector<std::string> members;
        const zip_int64_t n = zip_get_num_entries(z, 0);
        for (zip_int64_t i = 0; i < n; ++i) {
            zip_stat_t st;
            zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
            std::string bytes(st.size, '\0');
            zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
            zip_fread(f, bytes.data(), bytes.size());
            zip_fclose(f);
            members.push_back(std::move(bytes));
        }
        zip_discard(z);
        zip_error_fini(&error);
        if (members.size() != kMembers) state.SkipWithError("libzip did not read every member");
        benchmark::DoNotOptimize(members);
    }
}

BENCHMARK(LoadIarArchive)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(LibzipReadAll)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    archive();
    qv::bench::RunFlags flags(argc, argv);
    benchmark::Initialize(&flags.argc(), flags.argv());
    qv::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("archive: %d members, %.1f MB compressed, %.1f MB uncompressed\n", kMembers,
                static_cast<double>(archive().size()) / (1 << 20), static_cast<double>(uncompressed_bytes) / (1 << 20));
    if (reporter.has("LoadIarArchive") && reporter.has("LibzipReadAll")) {
        const double r = reporter.time_ratio("LoadIarArchive", "LibzipReadAll");
        std::printf("load_iar_archive vs libzip time ratio %.2fx (target <= 1.3x) %s\n", r, qv::bench::goal(r <= 1.3));
    }
    const double peak = static_cast<double>(qv::bench::peak_growth([] { load_and_read_all(); }));
    const double ratio = peak / static_cast<double>(uncompressed_bytes);
    std::printf("load_iar_archive peak heap %.2fx the uncompressed size (target <= 2x) %s\n", ratio,
                qv::bench::goal(ratio <= 2.0));
    benchmark::Shutdown();
    return qv::bench::goals_status();
}
