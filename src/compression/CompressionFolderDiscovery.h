#pragma once

// Discovery: the folders offered for in-place compression. Installed apps
// the person can change, Homebrew formulas, language toolchains and SDK
// symbol folders under the home folder, editor extensions, and the
// dependency folders (node_modules, Python environments) of projects left
// alone for 30 days. Discovery only reads; it runs synchronously on the
// caller's thread and shares nothing but the cancellation flag, which ends
// only the project search. Paths stay the bytes found on disk; the names
// shown are repaired where those bytes are not UTF-8.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compression/CompressionRecords.h"
#include "core/SafePathPolicy.h"
#include "diskmap/DiskScanCancellation.h"
#include "platform/CompressedFileStore.h"
#include "platform/Date.h"

namespace dravik {

// Where discovery starts.
struct CompressionRoots {
    std::string home;                          // absolute, standardized
    std::vector<std::string> applications;     // application folders, in result order
    std::vector<std::string> homebrewCellars;  // Homebrew cellars, in result order

    // "/Applications" and the home folder's "Applications"; the cellars of
    // "/opt/homebrew" and "/usr/local".
    static CompressionRoots standard(std::string_view home);
    bool operator==(const CompressionRoots&) const = default;
};

// Whether this process may rewrite an app's files.
enum class AppWriteAccess {
    writable,
    protected_,  // refused with EPERM although the person owns it: the system's app protection
    managed,     // not writable for any other reason: another account, the system, any other error
};

namespace CompressionEstimator {

// A folder under the home folder whose every subfolder is offered as
// "<label> · <subfolder name>".
struct InstallFolder {
    std::string_view path;
    std::string_view label;
    CompressionLocationKind kind;
};

// A folder under the home folder offered whole under its name.
struct WholeFolder {
    std::string_view path;
    std::string_view name;
    CompressionLocationKind kind;
};

inline constexpr std::array<InstallFolder, 17> installFolders{{
    {".rustup/toolchains", "Rust", CompressionLocationKind::toolchains},
    {".nvm/versions/node", "Node", CompressionLocationKind::toolchains},
    {".volta/tools/image/node", "Node", CompressionLocationKind::toolchains},
    {".local/share/fnm/node-versions", "Node", CompressionLocationKind::toolchains},
    {"Library/Application Support/fnm/node-versions", "Node", CompressionLocationKind::toolchains},
    {".pyenv/versions", "Python", CompressionLocationKind::toolchains},
    {".local/share/uv/python", "Python", CompressionLocationKind::toolchains},
    {".rbenv/versions", "Ruby", CompressionLocationKind::toolchains},
    {".sdkman/candidates/java", "Java", CompressionLocationKind::toolchains},
    {".local/share/mise/installs", "mise", CompressionLocationKind::toolchains},
    {".asdf/installs", "asdf", CompressionLocationKind::toolchains},
    {"Library/Android/sdk", "Android SDK", CompressionLocationKind::sdks},
    {"Library/Developer/Xcode/iOS DeviceSupport", "iOS device symbols", CompressionLocationKind::sdks},
    {"Library/Developer/Xcode/watchOS DeviceSupport", "watchOS device symbols", CompressionLocationKind::sdks},
    {"Library/Developer/Xcode/tvOS DeviceSupport", "tvOS device symbols", CompressionLocationKind::sdks},
    {"Library/Developer/Xcode/visionOS DeviceSupport", "visionOS device symbols", CompressionLocationKind::sdks},
    {"Library/Application Support/JetBrains/Toolbox/apps", "JetBrains", CompressionLocationKind::applications},
}};

inline constexpr std::array<WholeFolder, 11> wholeFolders{{
    {"miniconda3", "Miniconda", CompressionLocationKind::toolchains},
    {"anaconda3", "Anaconda", CompressionLocationKind::toolchains},
    {"miniforge3", "Miniforge", CompressionLocationKind::toolchains},
    {"mambaforge", "Mambaforge", CompressionLocationKind::toolchains},
    {"opt/miniconda3", "Miniconda", CompressionLocationKind::toolchains},
    {"opt/anaconda3", "Anaconda", CompressionLocationKind::toolchains},
    {".vscode/extensions", "VS Code extensions", CompressionLocationKind::editorExtensions},
    {".vscode-insiders/extensions", "VS Code Insiders extensions", CompressionLocationKind::editorExtensions},
    {".cursor/extensions", "Cursor extensions", CompressionLocationKind::editorExtensions},
    {".windsurf/extensions", "Windsurf extensions", CompressionLocationKind::editorExtensions},
    {".vscode-oss/extensions", "VSCodium extensions", CompressionLocationKind::editorExtensions},
}};

// The project search never enters these folders at the top of the home folder.
inline constexpr std::array<std::string_view, 14> projectSearchSkipped{
    "Library", "Applications", "Pictures",   "Movies",    "Music",      "Public",     "Desktop",
    "Documents", "Downloads",  "miniconda3", "anaconda3", "miniforge3", "mambaforge", "opt"};
// … nor these below it.
inline constexpr std::array<std::string_view, 9> projectSearchPruned{
    "target", "build", "dist", "out", "DerivedData", "Pods", "vendor", "__pycache__", "site-packages"};
// Top-level folders searched first, in this order (compared lower-cased).
inline constexpr std::array<std::string_view, 9> projectSearchPriority{
    "developer", "projects", "repos", "src", "code", "dev", "github", "workspace", "work"};
inline constexpr std::array<std::string_view, 2> virtualEnvironmentNames{".venv", "venv"};
// Folders with these extensions (compared lower-cased) are never entered.
inline constexpr std::array<std::string_view, 8> bundleExtensions{
    "app", "framework", "bundle", "xcodeproj", "xcworkspace", "xcassets", "photoslibrary", "noindex"};
// Inside a dependency folder, and in the project folder that holds it: the
// files whose dates tell when the project was last worked on.
inline constexpr std::array<std::string_view, 4> dependencyMarkers{".package-lock.json", ".modules.yaml",
                                                                   ".yarn-state.yml", "pyvenv.cfg"};
inline constexpr std::array<std::string_view, 10> projectMarkers{
    "package.json", "package-lock.json", "pnpm-lock.yaml", "yarn.lock", "bun.lock",
    "bun.lockb",    "pyproject.toml",    "requirements.txt", "uv.lock", "poetry.lock"};

// A project changed within this many seconds is active and left alone.
inline constexpr double activeProjectWindow = 2592000;  // 30 days
// The project search reads at most this many folders.
inline constexpr std::int64_t projectSearchFolderLimit = 150000;
// Folders this deep below the home folder are read, their subfolders not queued.
inline constexpr int projectSearchDeepest = 6;

using AppAccess = std::function<AppWriteAccess(const std::string& contents)>;

// The offered folders and the counts of those left out. `now` is the
// moment activity is judged against (the caller's clock); `appAccess` is
// given each app's "Contents" folder (appWriteAccess when empty). Never
// fails; a cancelled discovery is complete but for the rest of the
// project search.
CompressionDiscovery discover(const CompressionRoots& roots, const std::vector<std::string>& exclusions, Date now,
                              const DiskScanCancellation& cancellation, const AppAccess& appAccess = {},
                              const CompressedFileStore& store = CompressedFileStore::system());

// The write test of an app's "Contents" folder.
AppWriteAccess appWriteAccess(const std::string& contents,
                              const CompressedFileStore& store = CompressedFileStore::system());

// The folder's subfolders by a plain listing: names in code-point order
// (UTF-8 byte order), hidden ones dropped, links and files dropped.
// Nothing when the folder cannot be listed.
std::vector<std::string> subfolders(const std::string& folder,
                                    const CompressedFileStore& store = CompressedFileStore::system());

// The node_modules and Python environments below the home folder, in the
// order found: one device, no mount points, hidden, skipped, pruned and
// bundle folders never entered, dependency folders never descended into.
std::vector<std::string> projectDependencies(const std::string& home,
                                             const SafePathPolicy::PreparedExclusions& excluded,
                                             const DiskScanCancellation& cancellation,
                                             const CompressedFileStore& store = CompressedFileStore::system());

// The newest modification time, in whole seconds, of the dependency
// folder, its markers, its project's files and the project's Git index;
// nothing when none of them exists.
std::optional<Date> lastActivity(const std::string& dependency, const std::string& home,
                                 const CompressedFileStore& store = CompressedFileStore::system());

}  // namespace CompressionEstimator
}  // namespace dravik
