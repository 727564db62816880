// HTTP through libcurl: verified TLS, bounded time, size and redirects.
#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "platform/Cancellation.h"
#include "platform/Http.h"
#include "platform/linux/CryptoLibrary.h"

namespace dravik {
namespace {

// What the two callbacks share for one request. It lives on the stack of get, which is long enough
// because curl_easy_perform calls them before it returns.
struct Transfer {
    std::string body;
    std::size_t maxBytes = 0;
    bool tooLarge = false;
    std::stop_token stop;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const std::size_t bytes = size * count;
    // Checked before appending, so body never grows past maxBytes, though it may reach it: with a
    // limit of 100 and 90 bytes stored, 10 more are kept and 11 set tooLarge.
    if (transfer->body.size() + bytes > transfer->maxBytes) {
        transfer->tooLarge = true;
        return 0;  // ends the transfer with a write error
    }
    transfer->body.append(data, bytes);
    return bytes;
}

// A nonzero result makes curl end with CURLE_ABORTED_BY_CALLBACK, which get turns into
// CancellationError.
int progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(context)->stop.stop_requested() ? 1 : 0;
}

class CurlHttp final : public Http {
public:
    CurlHttp() {
        // Must come before curl_global_init, because the exit handling is settled by OpenSSL's
        // first initialisation.
        startCryptoLibrary();
        curl_global_init(CURL_GLOBAL_DEFAULT);
    }

    HttpResponse get(const HttpRequest& request, std::stop_token stop) override {
        throwIfStopped(stop);
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
        if (!curl) throw HttpError("The connection could not be prepared.");
        Transfer transfer;
        transfer.maxBytes = request.maxBytes;
        transfer.stop = stop;
        char error[CURL_ERROR_SIZE] = {};
        CURL* c = curl.get();
        curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https,http");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(request.maxRedirects));
        // Stricter than the first request: a plain http address may redirect to https, but a
        // redirect to http fails.
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        // Curl counts in milliseconds, so 5 seconds become 5000. Zero would not mean "at once":
        // curl then uses its default connect timeout, and no limit for the total below.
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout * 1000));
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeout * 1000));
        // Keeps curl from using signals for timeouts, which is unsuitable with several threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
        // Curl calls the progress callback only when this is 0.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
        const CURLcode result = curl_easy_perform(c);
        if (result == CURLE_ABORTED_BY_CALLBACK) throw CancellationError();
        // Looked at before the general failure, since the 0 from collect reaches us only as a
        // write error.
        if (transfer.tooLarge) throw HttpError("The server sent more than expected.");
        if (result != CURLE_OK) throw HttpError(error[0] ? error : curl_easy_strerror(result));
        HttpResponse response;
        // CURLE_OK means the transfer finished, not that the server agreed: a 404 is returned as
        // an ordinary response.
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
        response.body = std::move(transfer.body);
        return response;
    }
};

}  // namespace

Http& Http::system() {
    static CurlHttp http;
    return http;
}

}  // namespace dravik
