// The person's client while another local program, without the token, floods the server in a process of
// its own (tests/mcp/person_floods.hpp): every request with the token on a new connection is answered,
// and the client that keeps its connection loses at most one call of twenty. How fast is for
// bench/mcp_flood_bench (its goal is a second); here the limit for an answer is what a sanitized build
// needs on a machine whose every core is busy (calls took up to 20 s at a load of 50 on 8 cores). So that
// it still tells a person kept out from one served slowly, the server gives each flooding connection far
// longer than the limit: only the server's choice of whom to close lets the person in.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "flood_support.hpp"
#include "person_floods.hpp"

namespace qv::test {
namespace {

constexpr auto kAnswerLimit = std::chrono::seconds(60);
constexpr auto kFloodDeadlines = std::chrono::seconds(600);

class PersonUnderFlood : public ::testing::TestWithParam<FloodKind> {};

TEST_P(PersonUnderFlood, ThePersonIsServed) {
    const std::size_t own_files = raise_own_descriptor_limit();
    if (own_files < 2048) GTEST_SKIP() << "this process may open only " << own_files << " descriptors";
    ServerProcess server(kProcessFiles, kFloodDeadlines);
    ASSERT_NE(server.port(), 0) << "the server process did not start";
    const std::vector<PersonCall> calls = serve_person_under(GetParam(), server.port(), server.token(), kAnswerLimit);
    int new_answered = 0;
    int kept_answered = 0;
    std::string record;
    for (const PersonCall& call : calls) {
        (call.kept_connection ? kept_answered : new_answered) += call.answered ? 1 : 0;
        record += std::string(call.kept_connection ? "kept" : "new") +
                  (call.answered ? " answered in " : " lost after ") + std::to_string(call.took.count()) + " ms\n";
    }
    EXPECT_EQ(new_answered, kNewConnectionCalls) << record;
    EXPECT_GE(kept_answered, kKeptConnectionCalls - 1) << record;
}

// "answers nobody reads" as AnswersNobodyReads.
std::string test_name_of(const char* name) {
    std::string out;
    bool word_start = true;
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c == ' ') {
            word_start = true;
            continue;
        }
        out += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
        word_start = false;
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Floods, PersonUnderFlood, ::testing::ValuesIn(person_floods()),
                         [](const auto& flood) { return test_name_of(flood.param.name); });

}  // namespace

void PrintTo(const FloodKind& kind, std::ostream* out) {
    *out << kind.name;
}

}  // namespace qv::test
