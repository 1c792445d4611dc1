#pragma once

#include <functional>

class QUrl;

namespace Vellora {

// The roots that https requests trust are set up by the program (the
// system's certificates and a compiled-in root). Gathering the system's
// certificates reads and parses a few hundred files, which a run that sends
// no https request (help, a plain-http endpoint) need not pay: the set-up runs
// once, right before the first https request.

// What sets up the trust; replaces an earlier one that has not run yet.
void setHttpsTrust(std::function<void()> setUp);

// Before each request: runs the set-up the first time url is https.
void prepareTrustFor(const QUrl& url);

}  // namespace Vellora
