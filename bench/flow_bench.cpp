// Describing a generated large integration (400 invokes over 20 applications, 200 maps, 400 assignments,
// 2,000 members) with describe_iar_flow against reading the archive with libzip and parsing every XML
// member once with pugixml, in one run (target: at most 2x its time). And archives that lie about their
// sizes (a member that declares 300 MiB compressed; 100 MiB of zeros in a member the flow never reads)
// against the same small flow without the lie (targets: at most 2x its time, at most 1 MiB more peak heap).
#include <zip.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <random>
#include <string>
#include <vector>

#include "core/zip/zip.hpp"
#include "oic/flow/describe.hpp"
#include "support/goals.hpp"
#include "support/heap_peak.hpp"
#include "support/ratio_reporter.hpp"
#include "support/run_flags.hpp"

namespace {

// The counts depend on each other. A group of the flow takes two invokes, one map and two
// assignments, so kMaps must be at least kInvokes / 2 and kAssignments at least kInvokes, or steps
// would refer to processors that project.xml does not declare. kMembers counts the whole archive,
// project.xml included.
constexpr int kApplications = 20;
constexpr int kInvokes = 400;
constexpr int kMaps = 200;
constexpr int kAssignments = 400;
constexpr int kMembers = 2000;
const std::string kRoot = "icspackage/project/LARGE_01.00.0000/";

// Letters only, so a word can stand unescaped as an element name, an attribute value or part of an
// expression. The modulus 52 leaves out the array's closing null. The generator is used directly
// because the standard fixes the sequence of mt19937 but not that of its distributions, so a seed
// gives the same words with every library.
std::string random_word(std::mt19937& random, int length) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string word;
    for (int k = 0; k < length; ++k)
        word += kLetters[random() % 52];
    return word;
}

// Each of the 30 fields is a random element around a test and a value from the source row. Every
// call advances the shared generator, so the maps differ, and reordering the calls in members()
// changes the text of whatever is generated afterwards.
std::string map_document(std::mt19937& random) {
    std::string xsl = R"(<xsl:stylesheet version="2.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">)"
                      R"(<xsl:template match="/"><Out><xsl:for-each select="/in/row"><Row>)";
    for (int i = 0; i < 30; ++i) {
        const std::string field = random_word(random, 8);
        xsl += "<" + field + R"(><xsl:if test="string-length(x) &gt; 0"><xsl:value-of select="/in/row/)" + field +
               R"("/></xsl:if></)" + field + ">";
    }
    // The ~ delimiter is needed here: the lookup call ends in a parenthesis followed by a quote,
    // which would close a plain raw string early.
    xsl += R"~(<Country><xsl:value-of select="dvm:lookupValue('Countries','Code',c,'Name','')"/></Country>)~";
    return xsl + "</Row></xsl:for-each></Out></xsl:template></xsl:stylesheet>";
}

// Fills the Db.wsdl members as well as the .xsd ones, so both kinds hold the same shape of
// document: 25 optional elements with random names.
std::string schema_document(std::mt19937& random) {
    std::string xsd = R"(<xsd:schema xmlns:xsd="http://www.w3.org/2001/XMLSchema"><xsd:complexType name="T">)";
    for (int i = 0; i < 25; ++i)
        xsd += R"(<xsd:element name=")" + random_word(random, 10) + R"(" type="xsd:string" minOccurs="0"/>)";
    return xsd + "</xsd:complexType></xsd:schema>";
}

// Gathers the processor declarations and the flow steps as text while it adds the resource
// members, because project.xml holds both and can be written only once they are complete. The
// fixed seed gives the same members on every run.
std::vector<qv::zip::Member> members() {
    std::mt19937 random(11);
    std::vector<qv::zip::Member> out;
    std::string processors;
    std::string steps;
    for (int a = 0; a < kApplications; ++a) {
        const std::string name = "db" + std::to_string(a);
        processors += R"(<application name=")" + name + R"("><adapter><code>DB</code><name>)" + name +
                      R"(</name></adapter><resources><resource type="wsdl" location="resources/)" + name +
                      R"(/Db.wsdl"/><resource type="jca" location="resources/)" + name +
                      R"(/Db.jca"/></resources></application>)";
        // The references form a chain: project.xml gives the location of Db.jca, and its
        // MappingsMetaDataURL property names the Db_mappings.xml added to the same folder below. A
        // renamed member must be renamed in both places.
        out.push_back(
            {kRoot + "resources/" + name + "/Db.jca",
             R"(<adapter-config adapter="db"><endpoint-interaction operation="read"><interaction-spec )"
             R"(className="oracle.tip.adapter.db.DBReadInteractionSpec"><property name="MappingsMetaDataURL" )"
             R"(value="Db_mappings.xml"/></interaction-spec></endpoint-interaction></adapter-config>)"});
        std::string mappings = "<mappings>";
        // The 40 tables share 12 names, so names repeat within a document: T0 to T3 come four
        // times, T4 to T11 three times, each time with a random field.
        for (int t = 0; t < 40; ++t)
            mappings += R"(<table name="T)" + std::to_string(t % 12) + R"("><field name=")" + random_word(random, 8) +
                        R"("/></table>)";
        out.push_back({kRoot + "resources/" + name + "/Db_mappings.xml", mappings + "</mappings>"});
        out.push_back({kRoot + "resources/" + name + "/Db.wsdl", schema_document(random)});
    }
    for (int m = 0; m < kMaps; ++m) {
        const std::string name = "map" + std::to_string(m);
        processors += R"(<processor name=")" + name + R"("><resource type="xslt" location="resources/)" + name +
                      R"(/req.xsl"/></processor>)";
        out.push_back({kRoot + "resources/" + name + "/req.xsl", map_document(random)});
    }
    for (int s = 0; s < kAssignments; ++s) {
        const std::string name = "assign" + std::to_string(s);
        processors += R"(<processor name=")" + name + R"("><resource location="resources/)" + name +
                      R"(/Assign_expr.properties"/></processor>)";
        // These are the only members that are not XML. The baseline's expected count of parsed
        // documents subtracts them.
        out.push_back({kRoot + "resources/" + name + "/Assign_expr.properties",
                       "TextExpression: concat($a, '" + random_word(random, 12) + "')\nVariableName: v" +
                           std::to_string(s) + "\n"});
    }
    // The flow: groups of two invokes, a map and two assignments, every tenth group inside a loop.
    for (int g = 0; g < kInvokes / 2; ++g) {
        std::string group;
        // Invokes are numbered through all groups and wrap round the applications: group 12 holds
        // i24 and i25, which refer to db4/op and db5/op.
        for (int i = 0; i < 2; ++i)
            group += R"(<invoke name="i)" + std::to_string(g * 2 + i) + R"(" refUri="db)" +
                     std::to_string((g * 2 + i) % kApplications) + R"(/op"/>)";
        group += R"(<transformer refUri="map)" + std::to_string(g) + R"("/>)";
        for (int i = 0; i < 2; ++i)
            group += R"(<assignment refUri="assign)" + std::to_string(g * 2 + i) + R"("/>)";
        // Groups 0, 10, 20 and so on up to 190 each add a single top-level step, the loop, with
        // their five steps inside it. Every other group adds five top-level steps. The check in
        // DescribeIarFlow relies on this.
        steps += g % 10 == 0 ? "<for>" + group + "</for>" : group;
    }
    // Built last but placed first in the archive. It has to go in before the padding below, which
    // counts from out.size(): with it there are 1 + 20 * 3 + 200 + 400 = 661 members.
    out.insert(out.begin(), {kRoot + "PROJECT-INF/project.xml", "<icsproject><projectName>Large</projectName>" +
                                                                    processors + "<orchestration><globalTry>" + steps +
                                                                    "</globalTry></orchestration></icsproject>"});
    // Pads the archive with s661.xsd to s1999.xsd, 1,339 schemas that project.xml does not refer
    // to. The baseline unpacks and parses them all the same.
    for (int i = static_cast<int>(out.size()); i < kMembers; ++i)
        out.push_back({kRoot + "resources/schemas/s" + std::to_string(i) + ".xsd", schema_document(random)});
    return out;
}

// Generated and compressed on the first call, then kept until the program ends, so callers can
// hold the reference, and libzip can read the buffer in place.
const std::string& archive() {
    static const std::string bytes = [] {
        auto written = qv::zip::write_archive(members());
        if (!written) std::abort();
        return *written;
    }();
    return bytes;
}

// Covers every extension that members() uses except .properties. A new kind of XML member needs
// its extension here, or the baseline would skip parsing it and its count would no longer match.
bool is_xml(std::string_view name) {
    return name.ends_with(".xml") || name.ends_with(".xsl") || name.ends_with(".jca") || name.ends_with(".wsdl") ||
           name.ends_with(".xsd");
}

void DescribeIarFlow(benchmark::State& state) {
    for (auto _ : state) {
        auto description = qv::oic::describe_iar_flow(archive());
        // Counts top-level steps: 200 groups of 5 make 1,000, and each of the 20 looped groups
        // shows 1 step instead of 5, which takes off 20 * 4 and leaves 920.
        if (!description || description->at("steps").as_array().size() != kInvokes / 2 * 5 - kInvokes / 2 / 10 * 4)
            state.SkipWithError("the flow was not described");
        benchmark::DoNotOptimize(description);
    }
}

// libzip reading every member, and pugixml parsing each XML member once.
void LibzipAndPugixml(benchmark::State& state) {
    for (auto _ : state) {
        zip_error_t error;
        zip_error_init(&error);
        // The 0 tells libzip not to free the buffer, which belongs to archive(). Once opened, the
        // archive owns the source, so zip_discard releases both, and it writes nothing back.
        zip_source_t* source = zip_source_buffer_create(archive().data(), archive().size(), 0, &error);
        zip_t* z = zip_open_from_source(source, ZIP_RDONLY, &error);
        const zip_int64_t n = zip_get_num_entries(z, 0);
        std::size_t parsed = 0;
        for (zip_int64_t i = 0; i < n; ++i) {
            zip_stat_t st;
            zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
            // The size is the uncompressed one, so a single read can fill the string.
            std::string bytes(st.size, '\0');
            zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
            zip_fread(f, bytes.data(), bytes.size());
            zip_fclose(f);
            // Checked only after the member has been unpacked, so the baseline pays for reading
            // all 2,000 members even though it parses fewer.
            if (!is_xml(st.name)) continue;
            pugi::xml_document doc;
            parsed += static_cast<bool>(doc.load_buffer(bytes.data(), bytes.size()));
            benchmark::DoNotOptimize(doc);
        }
        zip_discard(z);
        zip_error_fini(&error);
        // With the present counts this is 1 + 60 + 200 + 1,339 = 1,600, which is the 2,000 members
        // less the 400 .properties ones.
        if (n != kMembers ||
            parsed != 1 + kApplications * 3 + kMaps + (kMembers - 1 - kApplications * 3 - kMaps - kAssignments))
            state.SkipWithError("the baseline did not parse every XML member");
    }
}

// Archives that lie about their sizes, from the flow reader's fuzz seeds (fuzz/make_shape_seeds.mjs), and
// the honest archive of the same small flow: a project with one assignment and its expressions.
std::string seed(const char* name) {
    std::ifstream in(std::string(QV_FLOW_SEEDS) + "/" + name, std::ios::binary);
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration. A file that cannot be opened also gives an empty string, so the check below
    // stops the program for a missing seed as well as an empty one.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) std::abort();
    return bytes;
}
const std::string& small_flow() {
    static const std::string bytes = [] {
        auto written = qv::zip::write_archive(
            {{"PROJECT-INF/project.xml",
              R"(<icsproject><processor name="a1"><resource location="a1/expr.properties"/></processor>)"
              R"(<orchestration><assignment refUri="a1"/></orchestration></icsproject>)"},
             {"a1/expr.properties", "TextExpression: 1\nVariableName: x\n"}});
        if (!written) std::abort();
        return *written;
    }();
    return bytes;
}
const std::string& unread_bomb() {  // 100 MiB of zeros in a member the flow never reads
    static const std::string bytes = seed("zeros_unused");
    return bytes;
}
const std::string& lying_sizes() {  // headers that declare 300 MiB compressed, 600 MiB unpacked
    static const std::string bytes = seed("lying_sizes");
    return bytes;
}

// Checks the outcome in both directions: an honest archive that is refused and a lying one that is
// described both count as errors, since their times would belong to a different path from the one
// being compared.
void describe(benchmark::State& state, const std::string& bytes, bool described) {
    for (auto _ : state) {
        auto description = qv::oic::describe_iar_flow(bytes);
        if (description.has_value() != described) state.SkipWithError("not the outcome expected");
        benchmark::DoNotOptimize(description);
    }
}
void DescribeSmallFlow(benchmark::State& state) {
    describe(state, small_flow(), true);
}
void DescribeUnreadBomb(benchmark::State& state) {
    describe(state, unread_bomb(), true);
}
void RefuseLyingSizes(benchmark::State& state) {
    describe(state, lying_sizes(), false);
}

BENCHMARK(DescribeIarFlow)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(LibzipAndPugixml)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(DescribeSmallFlow)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(DescribeUnreadBomb)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(RefuseLyingSizes)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
    // Builds the archive before any benchmark starts, so that generating and compressing it is not
    // part of a timed run.
    archive();
    qv::bench::RunFlags flags(argc, argv);
    benchmark::Initialize(&flags.argc(), flags.argv());
    qv::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("archive: %d members, %.1f MB\n", kMembers, static_cast<double>(archive().size()) / (1 << 20));
    // A ratio needs both results, and a benchmark filter may have left either of them out.
    if (reporter.has("DescribeIarFlow") && reporter.has("LibzipAndPugixml")) {
        const double r = reporter.time_ratio("DescribeIarFlow", "LibzipAndPugixml");
        std::printf("describe_iar_flow vs libzip + pugixml time ratio %.2fx (target <= 2x) %s\n", r,
                    qv::bench::goal(r <= 2.0));
    }
    for (const auto& [name, lie] :
         {std::pair{"DescribeUnreadBomb", "unread bomb"}, std::pair{"RefuseLyingSizes", "lying sizes"}}) {
        if (!reporter.has(name) || !reporter.has("DescribeSmallFlow")) continue;
        const double r = reporter.time_ratio(name, "DescribeSmallFlow");
        std::printf("%s vs the small flow time ratio %.2fx (target <= 2x) %s\n", lie, r, qv::bench::goal(r <= 2.0));
    }
    // The bytes come in as an argument, so the static behind them is already built or loaded when
    // the measurement starts, and only the describing counts towards the peak.
    const auto peak = [](const std::string& bytes) {
        return qv::bench::peak_growth([&bytes] { benchmark::DoNotOptimize(qv::oic::describe_iar_flow(bytes)); });
    };
    const std::size_t small = peak(small_flow());
    // Pairs of pointers, so the archives are not copied. Both seeds are loaded while this list is
    // made, before the first peak is taken.
    for (const auto& [bytes, lie] :
         {std::pair{&unread_bomb(), "unread bomb"}, std::pair{&lying_sizes(), "lying sizes"}}) {
        const std::size_t grown = peak(*bytes);
        // The goal compares bytes, while the printed figures are rounded down to whole KiB, so a
        // result close to the limit can look equal to it and still miss.
        std::printf("%s peak heap %zu KiB, the small flow's %zu KiB (target <= +1024 KiB) %s\n", lie, grown >> 10,
                    small >> 10, qv::bench::goal(grown <= small + (1 << 20)));
    }
    benchmark::Shutdown();
    return qv::bench::goals_status();
}
