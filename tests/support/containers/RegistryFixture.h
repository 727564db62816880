/*
 * Runs a registry server as a child process on a loopback port and fills its storage through its
 * HTTP API, so that tests get a volume laid out by the server itself. start() picks the port,
 * writes the configuration and forks, and push() and status() need that running server. A push
 * uploads each layer and then the config as blobs, and puts the manifest naming their digests
 * last. The path helpers only compute where the storage keeps things, so they also work after
 * stop(), which leaves the folder in place.
 */
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "LoopbackPort.h"
#include "containers/LocalContainerCommandRunner.h"

namespace dravik::test {

// A registry volume made by the real registry: Debian's
// `docker-registry serve` (the registry:2 line) runs on a free loopback
// port with its storage in `folder`, and images are pushed to it with curl
// as a docker client would push them. The server is this test's child and
// ends with the fixture.
class RegistryFixture {
public:
    static constexpr const char* kServer = "/usr/bin/docker-registry";

    struct Pushed {
        std::string manifest;             // its digest
        std::string config;               // the config blob's digest
        std::vector<std::string> layers;  // the layer blobs' digests, in order
    };

    // The configuration, log and request bodies take their names from the folder plus a suffix:
    // "/tmp/r" gives "/tmp/r.yml" beside the storage, not in it. A trailing slash would put them
    // inside the storage.
    explicit RegistryFixture(std::string folder) : m_folder(std::move(folder)) {
        std::filesystem::create_directories(m_folder);
    }
    ~RegistryFixture() { stop(); }
    RegistryFixture(const RegistryFixture&) = delete;
    RegistryFixture& operator=(const RegistryFixture&) = delete;

    static bool installed() { return ::access(kServer, X_OK) == 0; }
    const std::string& folder() const { return m_folder; }
    // Holds port 0 before the first start(). Each new start picks a port again, so an address kept
    // across a restart may no longer fit.
    std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }

    // Serves the folder, deletion enabled; returns once it accepts connections.
    void start() {
        if (m_pid > 0) return;
        m_port = freeLoopbackPort();
        const std::string config = m_folder + ".yml";
        // The temporary stream closes at the end of the statement, so the whole configuration is
        // on disk before the child reads it.
        std::ofstream(config) << "version: 0.1\nlog:\n  level: error\nstorage:\n  filesystem:\n    rootdirectory: "
                              << m_folder << "\n  delete:\n    enabled: true\nhttp:\n  addr: " << address() << "\n";
        const std::string log = m_folder + ".log";
        m_pid = ::fork();
        if (m_pid < 0) throw std::runtime_error("fork failed");
        if (m_pid == 0) {
            // dup2 does not copy the close-on-exec flag: descriptors 1 and 2 survive the exec,
            // while `out` itself closes.
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execl(kServer, kServer, "serve", config.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 2000; ++i) {  // up to 20 s on a loaded machine
            if (acceptsOnLoopback(m_port)) return;
            int status = 0;
            // Returns 0 while the server still runs. Once it has ended, this call reaps it, and
            // m_pid is cleared so that stop() cannot signal a number the system may have reused.
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                throw std::runtime_error("docker-registry serve ended at once; see " + log);
            }
            ::usleep(10000);
        }
        // m_pid stays set here, so stop() or the destructor still ends the child.
        throw std::runtime_error("docker-registry serve did not listen");
    }

    void stop() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        // Waits without a time limit, so the server has exited and no longer writes to the folder
        // when stop() returns.
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

    // Pushes an image of the given layer contents as repository:tag.
    Pushed push(const std::string& repository, const std::string& tag, const std::vector<std::string>& layerContents) {
        Pushed pushed;
        std::string layers;
        for (const auto& content : layerContents) {
            // Blobs go first because the registry refuses a manifest that names blobs it does not
            // have.
            const std::string digest = upload(repository, content);
            pushed.layers.push_back(digest);
            if (!layers.empty()) layers += ",";
            layers += R"({"mediaType":"application/vnd.docker.image.rootfs.diff.tar.gzip","size":)" +
                      std::to_string(content.size()) + R"(,"digest":")" + digest + "\"}";
        }
        // Repository and tag are part of the config, so two images with the same layers share
        // layer blobs but get different config and manifest digests.
        const std::string config = R"({"architecture":"amd64","os":"linux","rootfs":{"type":"layers"},"tag":")" +
                                   repository + ":" + tag + "\"}";
        pushed.config = upload(repository, config);
        const std::string manifest =
            R"({"schemaVersion":2,"mediaType":"application/vnd.docker.distribution.manifest.v2+json",)"
            R"("config":{"mediaType":"application/vnd.docker.container.image.v1+json","size":)" +
            std::to_string(config.size()) + R"(,"digest":")" + pushed.config + R"("},"layers":[)" + layers + "]}";
        const std::string body = writeBody(manifest);
        curl({"--request", "PUT", "--header", "Content-Type: application/vnd.docker.distribution.manifest.v2+json",
              "--data-binary", "@" + body, url("/v2/" + repository + "/manifests/" + tag)});
        // The digest covers the very bytes that were sent, so it is the one the registry computes.
        pushed.manifest = sha256(body);
        return pushed;
    }

    // The HTTP status of a request to the running server.
    std::string status(const std::string& method, const std::string& path) const {
        // Without --fail an HTTP error is a result too: a missing path gives "404", and a server
        // that cannot be reached gives "000".
        const auto result = LocalContainerCommandRunner().run(
            "/usr/bin/curl",
            {"--silent", "--output", "/dev/null", "--write-out", "%{http_code}", "--noproxy", "*", "--request", method,
             "--header", "Accept: application/vnd.docker.distribution.manifest.v2+json", url(path)},
            30, {});
        return result.output;
    }

    // Where the registry keeps a blob's data.
    std::string blobPath(const std::string& digest) const {
        // Drops the 7 characters of "sha256:". "sha256:ab12..." lies under "ab/ab12.../data".
        const std::string hex = digest.substr(7);
        return m_folder + "/docker/registry/v2/blobs/sha256/" + hex.substr(0, 2) + "/" + hex + "/data";
    }
    std::string revisionLink(const std::string& repository, const std::string& digest) const {
        return m_folder + "/docker/registry/v2/repositories/" + repository + "/_manifests/revisions/sha256/" +
               digest.substr(7) + "/link";
    }

private:
    std::string url(const std::string& path) const { return "http://" + address() + path; }

    // The counter gives each body its own file, also across restarts, so an earlier body is never
    // overwritten.
    std::string writeBody(const std::string& content) {
        const std::string path = m_folder + ".body-" + std::to_string(m_bodies++);
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    static std::string sha256(const std::string& path) {
        const auto result = LocalContainerCommandRunner().run("/usr/bin/sha256sum", {path}, 30, {});
        if (result.status != 0 || result.output.size() < 64) throw std::runtime_error("sha256sum failed");
        return "sha256:" + result.output.substr(0, 64);
    }

    // curl's output for a request the registry must accept.
    std::string curl(std::vector<std::string> arguments) const {
        // --fail turns an HTTP error status into a failing exit, which becomes the exception
        // below; --noproxy keeps loopback requests away from a proxy set in the environment.
        arguments.insert(arguments.begin(), {"--silent", "--show-error", "--fail", "--noproxy", "*"});
        const auto result = LocalContainerCommandRunner().run("/usr/bin/curl", arguments, 30, {});
        if (result.status != 0) throw std::runtime_error("the registry refused a push: " + result.output);
        return result.output;
    }

    // One blob in a start and a completing upload; its digest.
    std::string upload(const std::string& repository, const std::string& content) {
        const std::string body = writeBody(content);
        const std::string digest = sha256(body);
        // Headers go to standard output and the response body is dropped, so the result holds
        // headers only.
        const std::string headers = curl({"--request", "POST", "--dump-header", "-", "--output", "/dev/null",
                                          url("/v2/" + repository + "/blobs/uploads/")});
        std::string location;
        for (std::size_t at = 0; at < headers.size();) {
            std::size_t end = headers.find('\n', at);
            if (end == std::string::npos) end = headers.size();
            std::string line = headers.substr(at, end - at);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // 9 is the length of "Location:". "Location: /v2/a" yields "/v2/a", its carriage
            // return already removed.
            if (line.size() > 9 && (line.compare(0, 9, "Location:") == 0 || line.compare(0, 9, "location:") == 0))
                location = line.substr(line.find_first_not_of(' ', 9));
            at = end + 1;
        }
        if (location.empty()) throw std::runtime_error("the registry gave no upload location");
        if (location.starts_with("/")) location = url(location);
        // The location may already carry a query, which must be kept: "...?_state=x" becomes
        // "...?_state=x&digest=sha256:...".
        location += (location.find('?') == std::string::npos ? "?" : "&") + std::string("digest=") + digest;
        curl({"--request", "PUT", "--header", "Content-Type: application/octet-stream", "--data-binary", "@" + body,
              location});
        return digest;
    }

    std::string m_folder;
    int m_port = 0;
    pid_t m_pid = -1;
    int m_bodies = 0;
};

}  // namespace dravik::test
