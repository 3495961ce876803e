// fakes/tls.hpp — a throw-away server certificate for 127.0.0.1, made with OpenSSL when a stand-in
// starts: a P-256 key and a self-signed certificate that no client trusts.
#pragma once
#include <boost/asio/ssl/context.hpp>

namespace qv::fakes {

// Puts a fresh key and certificate into `context`; throws when OpenSSL fails.
void use_self_signed_certificate(boost::asio::ssl::context& context);

}  // namespace qv::fakes
