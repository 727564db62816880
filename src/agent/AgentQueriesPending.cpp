// Placeholder definitions of the read-only agent queries, so the server links
// until the queries themselves land; every query the server calls refuses
// but the two the cleanup tools' tests need, which give the least. Removed then.

#include "agent/AgentDataSource.h"
#include "agent/AgentProposal.h"
#include "agent/AgentQueries.h"
#include "agent/AgentToolError.h"
#include "cleanup/StorageVolumeCatalog.h"
#include "core/json/JsonCoding.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

namespace dravik {

AgentDataSource AgentDataSource::live() {
    AgentDataSource source;
    source.baseURL = Paths::applicationSupportDirectory();
    source.volumes = [] { return StorageVolumeCatalog::mountedVolumes(); };
    source.liveStorage = [](const std::string& mountPath) { return StorageSnapshot::current(mountPath); };
    source.volumeIdentity = [](const std::string& path) { return path; };
    source.now = [] { return Clock::system().now(); };
    return source;
}

namespace AgentQueries {
namespace {
[[noreturn]] void notBuilt() { throw AgentToolError("This query isn't built yet."); }
}  // namespace

Json diskStatus(const AgentDataSource&, bool) { notBuilt(); }
// The least the cleanup tools need: the startup volume, or a connected one by name.
StorageVolume pickVolume(const AgentDataSource& source, const std::optional<std::string>& name) {
    for (const auto& volume : source.volumes())
        if (volume.isConnected && (name ? volume.name == *name : volume.isStartup)) return volume;
    throw AgentToolError("No connected disk is named " + name.value_or("") + ".");
}
Json freeSpaceJSON(const AgentDataSource&, const StorageVolume&, std::int64_t) { notBuilt(); }
Json storageChanges(const AgentDataSource&, const std::optional<std::string>&, const std::optional<std::string>&,
                    const std::optional<std::string>&, int) {
    notBuilt();
}
Json largestItems(const AgentDataSource&, const std::optional<std::string>&, int) { notBuilt(); }
Json measurePaths(const std::vector<std::string>&, const std::optional<std::string>&, int, double) { notBuilt(); }
Json cleanupSuggestions(const AgentDataSource&, const SuggestionFilter&) { notBuilt(); }
Json cleanupReceipts(const AgentDataSource&, int) { notBuilt(); }
// The report's fixed keys only.
Json proposalJSON(const AgentProposal& proposal) {
    Json report = Json::object();
    report["proposal_id"] = proposal.id.string();
    report["state"] = json::encode(proposal.state);
    report["message"] = proposal.message;
    return report;
}

}  // namespace AgentQueries
}  // namespace dravik
