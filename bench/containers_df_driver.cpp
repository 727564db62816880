// Driver of containers_df_vs_jq.sh:
//   containers_df_driver generate FILE [IMAGES] [VOLUMES]   writes a /system/df answer
//   containers_df_driver decode FILE                        decodes it as the service does
#include <cstdio>
#include <fstream>
#include <string>

#include "containers/ContainerStorageService.h"
#include "core/json/JsonCoding.h"
#include "platform/FileSystem.h"

namespace {

// The buffer holds 64 digits and the terminating NUL. Zero padding gives every number a
// full-length digest, so 255 becomes 62 zeros followed by "ff".
std::string hex64(unsigned long n) {
    char text[65];
    std::snprintf(text, sizeof text, "%064lx", n);
    return text;
}

// Builds the JSON by plain concatenation, with each value derived from the loop index, so the same
// counts always give the same bytes. Image 4, for example, has Containers 1, SharedSize 28 and
// Size 4005. A count of zero leaves an empty array, which is still valid JSON.
std::string answer(unsigned long images, unsigned long volumes) {
    std::string out = "{\"LayersSize\":987654321,\"Images\":[";
    for (unsigned long i = 0; i < images; ++i) {
        // The comma goes before every element but the first, because JSON allows none after the
        // last.
        if (i) out += ',';
        out += "{\"Containers\":" + std::to_string(i % 3) + ",\"Created\":1700000000,\"Id\":\"sha256:" + hex64(i) +
               "\",\"Labels\":null,\"ParentId\":\"\",\"RepoDigests\":[],\"RepoTags\":[\"app" + std::to_string(i) +
               ":latest\"],\"SharedSize\":" + std::to_string(i * 7) + ",\"Size\":" + std::to_string(i * 1000 + 5) +
               ",\"VirtualSize\":" + std::to_string(i * 1000 + 5) + "}";
    }
    out += "],\"Containers\":[],\"Volumes\":[";
    for (unsigned long i = 0; i < volumes; ++i) {
        if (i) out += ',';
        out += "{\"CreatedAt\":\"2026-01-01T00:00:00Z\",\"Driver\":\"local\",\"Labels\":{\"com.example.app\":\"v" +
               std::to_string(i) + "\"},\"Mountpoint\":\"/var/lib/docker/volumes/vol" + std::to_string(i) +
               "/_data\",\"Name\":\"vol" + std::to_string(i) + "\",\"Options\":null,\"Scope\":\"local\",\"UsageData\":{"
               "\"RefCount\":1,\"Size\":" + std::to_string(i * 4096) + "}}";
    }
    out += "],\"BuildCache\":[]}";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "generate") {
        std::ofstream(argv[2], std::ios::binary) << answer(argc > 3 ? std::stoul(argv[3]) : 20'000,
                                                           argc > 4 ? std::stoul(argv[4]) : 20'000);
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "decode") {
        // The shift is done in std::size_t because 1 << 32 would overflow a 32-bit int; the value
        // is 4,294,967,296.
        const auto text = dravik::readRegularFile(argv[2], std::size_t(1) << 32);
        if (!text) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
        dravik::DiskUsage usage;
        dravik::json::decode(dravik::json::parse(*text), usage);
        // Either list can be absent after decoding, so it is tested before it is dereferenced and
        // an absent one counts as 0.
        std::printf("%zu images, %zu volumes\n", usage.Images ? usage.Images->size() : 0,
                    usage.Volumes ? usage.Volumes->size() : 0);
        return 0;
    }
    std::fprintf(stderr, "usage: %s generate FILE [IMAGES] [VOLUMES] | decode FILE\n", argv[0]);
    return 2;
}
