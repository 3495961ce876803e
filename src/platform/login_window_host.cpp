#include "platform/login_window.hpp"

namespace qv::platform {

namespace {

// Until the web view hosts sign-in windows, every sign-in stops where its window would open.
class NoLoginWindows final : public LoginWindowHost {
public:
    Result<std::shared_ptr<LoginWindow>> open(const LoginWindowSpec&, LoginWindowEvents) override {
        return fail("sign-in windows are not available in this build");
    }
};

}  // namespace

std::shared_ptr<LoginWindowHost> make_login_window_host() {
    return std::make_shared<NoLoginWindows>();
}

}  // namespace qv::platform
