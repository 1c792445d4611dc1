#pragma once

#include <functional>

class QUrl;

namespace Vellora {

// The roots that https requests trust are set up by the program (the
// system's certificates and a compiled-in root). Telling which system roots
// need reading takes a few hundred files, which a run that sends no https
// request (help, a plain-http endpoint) need not pay: the set-up runs once,
// before the first https request.

// What sets up the trust; replaces an earlier one that has not run yet.
void setHttpsTrust(std::function<void()> setUp);

// Before each request: runs the set-up the first time url is https. It may
// run ahead on another thread (Service::prepareCheck), never beside a call
// from the thread that makes requests.
void prepareTrustFor(const QUrl& url);

}  // namespace Vellora
