// The transport rules every remote client relies on, against the local stand-in.
#include "core/http/client.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <future>
#include <memory>
#include <thread>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "app/task_runner.hpp"
#include "core/async/blocking.hpp"
#include "core/async/runtime.hpp"
#include "core/http/remote_texts.hpp"
#include "fakes/fake_oracle.hpp"

namespace qv::test {
namespace {

// Sets nothing but the URL. The defaults make it a GET without a body or Content-Type, so a test
// changes only the field it is about.
http::Request get(const std::string& url) {
    http::Request r;
    r.url = url;
    return r;
}

// Used where the rest of a message is the transport's own wording, which the tests do not pin.
bool starts_with(const std::string& text, std::string_view opening) {
    return text.starts_with(opening);
}

// One canned answer is queued for each of the three sends, and the requests are then checked in
// the order they were sent.
TEST(HttpClient, SendsExactlyTheGivenMethodHeadersAndBody) {
    fakes::FakeOracle fake;
    fake.push_canned({200, {}, "a"});
    fake.push_canned({204, {}, ""});
    fake.push_canned({200, {}, ""});

    http::Request post;
    post.method = "POST";
    post.url = fake.base_url() + "/p?x=1";
    post.headers = {{"Content-Type", "application/sql"}, {"X-Empty", ""}};
    post.body = "select 1 from dual;";
    ASSERT_TRUE(http::send(post));

    http::Request bare;  // a POST without a body: no Content-Type of libcurl's own
    bare.method = "POST";
    bare.url = fake.base_url() + "/q";
    ASSERT_TRUE(http::send(bare));
    ASSERT_TRUE(http::send(get(fake.base_url() + "/g/./h/../i")));

    const auto seen = fake.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/p?x=1");
    EXPECT_EQ(seen[0].header("content-type"), "application/sql");
    // An empty string, not nullopt: the header did go out, with no value. libcurl drops a custom
    // header written as a name and a bare colon, so an empty value needs its special form.
    EXPECT_EQ(seen[0].header("x-empty"), "");
    EXPECT_EQ(seen[0].header("content-length"), "19");
    // libcurl can add "Expect: 100-continue" to a POST by itself, which would hold the body back
    // for an interim answer.
    EXPECT_EQ(seen[0].header("expect"), std::nullopt);
    EXPECT_EQ(seen[0].body, "select 1 from dual;");
    EXPECT_EQ(seen[1].header("content-type"), std::nullopt);
    // A POST without a body still states its length, so the server need not wait for more.
    EXPECT_EQ(seen[1].header("content-length"), "0");
    EXPECT_EQ(seen[2].method, "GET");
    EXPECT_EQ(seen[2].target, "/g/./h/../i");  // dot segments are the server's to read, never folded here
    EXPECT_EQ(seen[2].header("content-type"), std::nullopt);
    EXPECT_EQ(seen[2].body, "");
}

TEST(HttpClient, ARedirectIsReportedNeverFollowed) {
    fakes::FakeOracle fake;
    // Location points back at the same fake, so a followed redirect would show up as a second
    // request in the count below.
    fake.push_canned({302, {{"Location", fake.base_url() + "/elsewhere"}}, "moved"});
    auto response = http::send(get(fake.base_url() + "/start"));
    ASSERT_TRUE(response) << response.error().text();
    EXPECT_EQ(response->status, 302);
    EXPECT_TRUE(response->is_redirect());
    EXPECT_EQ(response->header("location"), fake.base_url() + "/elsewhere");
    EXPECT_EQ(response->body, "");  // never read
    EXPECT_EQ(fake.requests().size(), 1u);
}

TEST(HttpClient, CertificatesAreCheckedUnlessSwitchedOff) {
    fakes::FakeOracleOptions options;
    options.tls = true;
    fakes::FakeOracle fake(options);
    // One answer serves both sends: the first fails while the connection is being set up, before a
    // request exists, so the answer is still queued for the second.
    fake.push_canned({200, {}, "over tls"});

    auto checked = http::send(get(fake.base_url() + "/x"));
    ASSERT_FALSE(checked);
    EXPECT_TRUE(starts_with(checked.error().text(), "Request failed: ")) << checked.error().text();
    EXPECT_TRUE(fake.requests().empty());

    auto request = get(fake.base_url() + "/x");
    request.verify_certificates = false;
    auto unchecked = http::send(request);
    ASSERT_TRUE(unchecked) << unchecked.error().text();
    EXPECT_EQ(unchecked->body, "over tls");
}

TEST(HttpClient, RefusesBeforeSendingWhatMustNotGoOut) {
    fakes::FakeOracle fake;
    const std::string base = fake.base_url();
    struct Case {
        std::string name;
        http::Request request;
    };
    // Builds an otherwise valid request, so the header is the only thing there is to refuse.
    auto with_header = [&](std::string name, std::string value) {
        auto r = get(base + "/x");
        r.headers.push_back({std::move(name), std::move(value)});
        return r;
    };
    // The NUL case passes the length 10 explicitly: "Bearer " is 7 characters, then "a", NUL and
    // "b". Built from the literal alone, the string would stop at the NUL and hold nothing to
    // refuse.
    const Case cases[] = {
        {"line break in a value", with_header("REST-Framework-Version", "4\r\nX-Injected: 1")},
        {"NUL in a value", with_header("Authorization", std::string("Bearer a\0b", 10))},
        {"DEL in a value", with_header("Accept", "a\x7f")},
        {"name that is no token", with_header("Bad Name", "v")},
        {"another scheme", get("ftp://127.0.0.1:" + std::to_string(fake.port()) + "/x")},
        {"a local file", get("file:///etc/hostname")},
        {"no URL at all", get("not a url")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto response = http::send(c.request);
        ASSERT_FALSE(response);
        EXPECT_TRUE(starts_with(response.error().text(), "Request failed: ")) << response.error().text();
        EXPECT_EQ(response.error().text().find("Injected"), std::string::npos);  // the value is never quoted back
    }
    // Checked once for all the cases above, and before the tab request below, which does go out.
    EXPECT_TRUE(fake.requests().empty());
    // A tab is a valid character of a value.
    EXPECT_TRUE(http::send(with_header("Accept", "a\tb")));
}

TEST(HttpClient, TransportAndBodyFailuresHaveTheirOwnOpenings) {
    // The fake is created only to obtain a port and is gone at the end of the block. Nothing
    // listens there afterwards, so connecting to the URL is refused.
    std::string dead_url;
    {
        fakes::FakeOracle gone;
        dead_url = gone.base_url() + "/x";
    }
    auto refused = http::send(get(dead_url));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(starts_with(refused.error().text(), "Request failed: ")) << refused.error().text();

    fakes::FakeOracle fake;
    // The head arrives whole and the body breaks off, so the failure belongs to reading the body
    // and not to the request.
    fake.set_truncate_body(true);
    fake.push_canned({200, {}, std::string(1000, 'x')});
    auto cut = http::send(get(fake.base_url() + "/x"));
    ASSERT_FALSE(cut);
    EXPECT_TRUE(starts_with(cut.error().text(), "Failed to read response body: ")) << cut.error().text();

    fake.set_truncate_body(false);
    fake.push_canned({200, {}, std::string(2000, 'x')});
    auto capped = get(fake.base_url() + "/x");
    capped.max_body_bytes = 1000;
    auto too_large = http::send(capped);
    ASSERT_FALSE(too_large);
    // Compared in full, because this wording comes from the client itself and names the cap that
    // was set, not the 2000 bytes of the answer.
    EXPECT_EQ(too_large.error().text(), "Failed to read response body: the answer is larger than 1000 bytes");
}

// Callers branch on where a send failed: the stage, the transport's words and the system error travel
// as data, and the text is built from them.
TEST(HttpClient, FailuresCarryTheirStageAndTheSystemError) {
    std::string dead_url;
    {
        fakes::FakeOracle gone;
        dead_url = gone.base_url() + "/x";
    }
    auto refused = http::send(get(dead_url));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().stage, http::SendStage::Send);
    // The system's error from the failed connect is kept as a number, so a caller need not search
    // the text for it.
    EXPECT_EQ(refused.error().error_number, ECONNREFUSED);
    EXPECT_EQ(refused.error().text(), "Request failed: " + refused.error().detail);

    // Aimed at the dead URL on purpose: had the client tried to connect before checking the
    // header, the error number would be ECONNREFUSED and not 0.
    auto bad_header = get(dead_url);
    bad_header.headers.push_back({"Accept", "a\nb"});
    auto refused_header = http::send(bad_header);
    ASSERT_FALSE(refused_header);
    EXPECT_EQ(refused_header.error().stage, http::SendStage::Send);
    EXPECT_EQ(refused_header.error().error_number, 0);
    // The message names the header but leaves its value out.
    EXPECT_EQ(refused_header.error().detail, "the value of header `Accept` holds a control character");

    fakes::FakeOracle fake;
    fake.set_truncate_body(true);
    fake.push_canned({200, {}, std::string(1000, 'x')});
    auto cut = http::send(get(fake.base_url() + "/x"));
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().stage, http::SendStage::ReadBody);
    EXPECT_EQ(cut.error().text(), "Failed to read response body: " + cut.error().detail);

    fake.set_truncate_body(false);
    fake.push_canned({200, {}, std::string(2000, 'x')});
    auto capped = get(fake.base_url() + "/x");
    capped.max_body_bytes = 1000;
    auto too_large = http::send(capped);
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error().stage, http::SendStage::ReadBody);
    EXPECT_EQ(too_large.error().detail, "the answer is larger than 1000 bytes");

    // Each stage has its opening.
    EXPECT_EQ((http::SendError{http::SendStage::BuildClient, "no handle"}.text()),
              "Failed to build HTTP client: no handle");
    // Built by hand, so that the opening depends on the stage alone and the detail follows it
    // unchanged.
    EXPECT_EQ((http::SendError{http::SendStage::Send, "refused"}.text()), "Request failed: refused");
    EXPECT_EQ((http::SendError{http::SendStage::ReadBody, "cut"}.text()), "Failed to read response body: cut");
}

TEST(HttpClient, CompressedAnswersAreDecoded) {
    fakes::FakeOracle fake;
    fake.set_gzip(true);
    const std::string text(5000, 'q');
    fake.push_canned({200, {}, text});
    auto response = http::send(get(fake.base_url() + "/x"));
    ASSERT_TRUE(response) << response.error().text();
    // The headers stay as the server sent them even though the body is already decoded, so a
    // caller must not decode again on the strength of this one.
    EXPECT_EQ(response->header("content-encoding"), "gzip");
    EXPECT_EQ(response->body, text);
}

// Takes the answers of one status; gives up after `limit` bytes.
class RecordingSink final : public http::BodySink {
public:
    // The default limit is the largest size there is, so a sink made without one never gives up.
    explicit RecordingSink(std::uint16_t status, std::size_t limit = SIZE_MAX) : status_(status), limit_(limit) {}
    // Decides from the head where the body goes: true sends it to `write`, false leaves it in the
    // response.
    bool take(const http::Response& head) override {
        ++heads;
        return head.status == status_;
    }
    bool write(std::string_view bytes) override {
        // Checked before anything is appended, so `got` never grows past the limit and a piece
        // that does not fit is dropped whole. With a limit of 1000 and 900 bytes held, a piece of
        // 200 is refused and 900 remain. Returning false ends the transfer.
        if (got.size() + bytes.size() > limit_) return false;
        got += bytes;
        ++pieces;
        return true;
    }
    int heads = 0;
    int pieces = 0;
    std::string got;

private:
    std::uint16_t status_;
    std::size_t limit_;
};

// A sink gets the bodies it takes piece by piece (decoded); the others are held as always; a sink that
// gives up ends the transfer; the cap holds either way.
TEST(HttpClient, ASinkTakesTheBodiesItChoosesAsTheyArrive) {
    fakes::FakeOracle fake;
    // Far more than libcurl hands over in one call, so the body has to arrive in several pieces.
    std::string text(700000, '\0');
    // 7 and 253 share no factor, so the pattern repeats only every 253 bytes. A lost or swapped
    // piece shifts it and the comparison fails: 16384 bytes, for example, are 64 periods and 192
    // bytes more.
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(i * 7 % 253);
    // The sink is shared with the request, so the test can still read what it recorded after the
    // send has returned.
    const auto with_sink = [&](std::shared_ptr<RecordingSink> sink, std::uint64_t cap = http::kMaxBodyBytes) {
        auto request = get(fake.base_url() + "/x");
        request.body_sink = std::move(sink);
        request.max_body_bytes = cap;
        return http::send(request);
    };
    for (const bool gzip : {false, true}) {
        SCOPED_TRACE(gzip ? "gzip" : "plain");
        fake.set_gzip(gzip);
        // A new sink for each round, since the counts and bytes would otherwise add up over both.
        auto sink = std::make_shared<RecordingSink>(200);
        fake.push_canned({200, {}, text});
        auto taken = with_sink(sink);
        ASSERT_TRUE(taken) << taken.error().text();
        EXPECT_TRUE(taken->body.empty());
        EXPECT_EQ(sink->heads, 1);
        EXPECT_GT(sink->pieces, 1);
        // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of 700000 bytes.
        EXPECT_TRUE(sink->got == text);
    }
    fake.set_gzip(false);

    // The sink takes only status 200, so `take` declines this 404 and its text ends up in the
    // response, where a caller can read the error.
    auto declining = std::make_shared<RecordingSink>(200);
    fake.push_canned({404, {}, "no such thing"});
    auto held = with_sink(declining);
    ASSERT_TRUE(held) << held.error().text();
    EXPECT_EQ(held->body, "no such thing");
    EXPECT_TRUE(declining->got.empty());

    fake.push_canned({200, {}, text});
    // The sink's limit of 1000 is what stops this one; the request's own cap is left at its
    // default. The two endings differ in their detail, though both belong to the ReadBody stage.
    auto refusing = with_sink(std::make_shared<RecordingSink>(200, 1000));
    ASSERT_FALSE(refusing);
    EXPECT_EQ(refusing.error().stage, http::SendStage::ReadBody);
    EXPECT_EQ(refusing.error().detail, "the body could not be passed on");

    fake.set_gzip(true);  // no Content-Length of the decoded body to stop it early
    auto capped_sink = std::make_shared<RecordingSink>(200);
    fake.push_canned({200, {}, text});
    auto capped = with_sink(capped_sink, 1000);
    ASSERT_FALSE(capped);
    EXPECT_EQ(capped.error().detail, "the answer is larger than 1000 bytes");
    // The cap counts decoded bytes and is applied before they reach the sink, so the sink never
    // holds more than the cap allows.
    EXPECT_LE(capped_sink->got.size(), 1000u);
}

// Each call blocks only the task thread that made it: with several calls waiting on a slow server,
// another task still runs at once.
TEST(HttpClient, WaitingCallsDoNotHoldUpOtherTasks) {
    fakes::FakeOracle fake;
    fake.set_hold(true);
    constexpr int kCalls = 6;
    // Declared outside the block because the jobs write to it. The runner is destroyed at the end
    // of the block, and the final count relies on all six calls having finished by then.
    std::atomic<int> answered = 0;
    {
        app::TaskRunner runner;
        for (int i = 0; i < kCalls; ++i) {
            runner.post([&] {
                if (http::send(get(fake.base_url() + "/slow"))) ++answered;
            });
        }
        // The server answers none of them yet, so six requests can be there together only if each
        // call has a thread of its own. With fewer threads the wait would run out.
        ASSERT_TRUE(fake.wait_for_requests(kCalls, 10000)) << "the calls did not reach the server side by side";
        std::promise<void> quick;
        runner.post([&] { quick.set_value(); });
        EXPECT_EQ(quick.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
        // Still zero after the quick task ran, which shows that it ran beside the waiting calls
        // and not after them.
        EXPECT_EQ(answered.load(), 0);
        fake.set_hold(false);
        fake.release_held();
    }
    EXPECT_EQ(answered.load(), kCalls);
}

// A call whose waiter gave up ends soon with a stage of its own, whether its flag is raised while the
// transfer waits or before it starts; an awaited call is aborted when its await is cancelled.
TEST(HttpClient, AnAbandonedCallEndsSoonWithItsOwnStage) {
    fakes::FakeOracle fake;
    fake.set_hold(true);
    auto flag = std::make_shared<http::AbortFlag>();
    auto waiting = std::async(std::launch::async, [&] {
        // `send` is given no flag; it finds the one of the scope open around it. The scope is
        // therefore opened in the lambda that sends, not in the test's own thread.
        http::AbortScope scope(flag);
        return http::send(get(fake.base_url() + "/slow"));
    });
    // Waits until the request has reached the server, so that the flag is raised during the
    // transfer and not before it.
    ASSERT_TRUE(fake.wait_for_requests(1, 10000));
    const auto raised = std::chrono::steady_clock::now();
    flag->raise();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // The server is still holding its answer, so nothing but the flag can have ended the call this
    // soon.
    EXPECT_LT(std::chrono::steady_clock::now() - raised, std::chrono::seconds(3));
    const auto abandoned = waiting.get();
    ASSERT_FALSE(abandoned);
    EXPECT_EQ(abandoned.error().stage, http::SendStage::Aborted);
    EXPECT_EQ(abandoned.error().text(), "Request failed: the call was abandoned");
    {
        // The flag stays raised once it is raised, so a call made under it now ends before it
        // starts.
        http::AbortScope scope(flag);
        EXPECT_EQ(http::send(get(fake.base_url() + "/x")).error().stage, http::SendStage::Aborted);
    }
    EXPECT_EQ(fake.requests().size(), 1u);  // the second call never went out
    fake.set_hold(false);
    fake.release_held();

    // Through the task workers, from a coroutine whose await is cancelled.
    fake.set_hold(true);
    app::TaskRunner runner;
    boost::asio::cancellation_signal cancel;
    // The coroutine runs on the process's io context, while the blocking send is posted to the
    // runner. The slot bound to the completion token ties `cancel` to the await, and `use_future`
    // lets this thread wait for the result.
    auto awaited = boost::asio::co_spawn(
        async::process_io(),
        async::run_blocking<http::Response>([&runner](std::function<void()> job) { runner.post(std::move(job)); },
                                            [url = fake.base_url() + "/slow"]() -> Result<http::Response> {
                                                auto sent = http::send(get(url));
                                                // The awaited result carries its error as text,
                                                // without the stage, so the check below compares the
                                                // wording.
                                                if (!sent) return fail(sent.error().text());
                                                return std::move(*sent);
                                            }),
        boost::asio::bind_cancellation_slot(cancel.slot(), boost::asio::use_future));
    // Two, because the fake still counts the first held request; the call made under the raised
    // flag added none.
    ASSERT_TRUE(fake.wait_for_requests(2, 10000));
    // A cancellation signal is not thread-safe, so it is emitted on the context that runs the
    // coroutine and not from this thread.
    boost::asio::post(async::process_io(), [&cancel] { cancel.emit(boost::asio::cancellation_type::terminal); });
    ASSERT_EQ(awaited.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(awaited.get().error(), "Request failed: the call was abandoned");
    fake.set_hold(false);
    fake.release_held();
}

TEST(HttpClient, UrlOriginNamesSchemeHostAndPort) {
    const auto origin = http::url_origin("HTTPS://Pod.Example.com/fscmRestApi");
    ASSERT_TRUE(origin);
    // Scheme and host are lowered, the path is dropped, and the missing port becomes the default
    // for https, so different spellings of one origin compare equal.
    EXPECT_EQ(*origin, (http::Origin{"https", "pod.example.com", "443"}));
    // Everything before the "@" is user information, so the host is what follows it, however much
    // the first part looks like one.
    EXPECT_EQ(http::url_origin("https://pod.example.com@evil.example/x")->host, "evil.example");
    EXPECT_FALSE(http::url_origin("no scheme here"));
}

}  // namespace
}  // namespace qv::test
