#pragma once

#include <cstddef>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace dravik {

// One GET of a small document over HTTPS (or HTTP on the loopback).
struct HttpRequest {
    std::string url;
    std::size_t maxBytes = 1u << 20;  // a longer body fails the request
    double connectTimeout = 10;       // seconds
    double totalTimeout = 30;         // seconds, the whole transfer
    int maxRedirects = 5;             // each to an https address only
};

struct HttpResponse {
    long status = 0;  // the final response's status code
    std::string body;
};

// Why a request gave no response: a sentence for the person.
class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Safe from any thread; get() blocks, so it runs on a worker.
class Http {
public:
    virtual ~Http() = default;
    // Certificates are always verified. Throws HttpError when the transfer
    // fails, times out, grows past maxBytes or is stopped through `stop`
    // (CancellationError then).
    virtual HttpResponse get(const HttpRequest& request, std::stop_token stop) = 0;

    // libcurl.
    static Http& system();
};

}  // namespace dravik
