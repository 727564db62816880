/*
 * Checks, with tables of literal paths, how a path is sorted into a storage kind, which folder
 * counts as its location root and which owner name it gets. The same path can give different
 * answers under different contexts, because a StorageAreaContext says where the users folder is
 * and, optionally, where the Trash is. The first tests share usersLayout(), while the Linux tests
 * build their own contexts. The kind comes first: locationRoot and ownerName take it as an
 * argument, so a change in classification can also shift roots and owners.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/json/EnumTraits.h"
#include "AreaFixtures.h"
#include "storage/PathPieces.h"
#include "storage/StorageAreaRules.h"

namespace dravik {
namespace {

using test::usersLayout;

using K = OverviewStorageKind;


struct Classified {
    const char* path;
    K kind;
};

TEST(StorageAreaRules, ClassifiesEveryPathIntoOneAreaByTheFirstRuleThatMatches) {
    // Several rows could match more than one rule, so they pin the order. ComfyUI/models under
    // Documents is aiModels, not personalFiles, and Xcode.app is developerTools although
    // Safari.app beside it is applications. Others pin whole-piece matching: "/optional/x" must
    // not match "/opt", and "Music Notes" must not count as a Music folder.
    const Classified cases[] = {
        {"/Users/ann/Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw", K::containers},
        {"/Users/ann/Library/Caches/com.apple.Safari", K::applications},
        {"/Users/ann/Library/Mail/V10", K::personalFiles},
        {"/Users/ann/.ollama/models", K::aiModels},
        {"/Users/ann/.config/gh", K::applications},
        {"/Users/ann/.Trash/report.pdf", K::personalFiles},
        {"/Users/ann/Library/Application Support/MobileSync/Backup/0000", K::backups},
        {"/Users/ann/Library/Mobile Documents/com~apple~CloudDocs", K::cloudFiles},
        {"/Applications/Xcode.app/Contents/Developer", K::developerTools},
        {"/Applications/Safari.app", K::applications},
        {"/Users/ann/Movies/Clip.mov", K::creativeMedia},
        {"/Users/ann/Documents/Music Notes/a.txt", K::personalFiles},
        {"/Users/ann/Documents/ComfyUI/models", K::aiModels},
        {"/Volumes/Spare/.Trashes/501", K::personalFiles},
        {"/Library/Caches/com.apple.x", K::system},
        {"disk://hidden/residual", K::system},
        {"/USERS/ANN/PICTURES", K::creativeMedia},
        {"/opt/homebrew", K::developerTools},
        {"/optional/x", K::system},
        {"/Users", K::system},
        {"/Users/ann", K::personalFiles},
    };
    for (const auto& c : cases) EXPECT_EQ(classify(c.path, usersLayout()), c.kind) << c.path;
}

// The kind is an input here, not a result, so a row tests the root rule apart from classification.
// A null root means that the path has no location root.
struct Rooted {
    K kind;
    const char* path;
    std::optional<std::string> root;
};

TEST(StorageAreaRules, FindsTheLocationRootInThePathsOwnCase) {
    // How deep the root lies depends on the kind and the place: Slack's support folder is five
    // pieces down, "/opt" just one. Repeated slashes collapse, so
    // "//Users//ann//Projects//site//src" gives "/Users/ann/Projects/site", while a path with no
    // leading slash gives no root.
    const Rooted cases[] = {
        {K::applications, "/Users/ann/Library/Application Support/Slack/Cache/data",
         "/Users/ann/Library/Application Support/Slack"},
        {K::applications, "/Applications/Slack.app/Contents/Frameworks", "/Applications/Slack.app"},
        {K::personalFiles, "/Users/ann/Downloads/Installer.dmg", "/Users/ann/Downloads"},
        {K::personalFiles, "/Users/ann/Archive/2019/x.zip", "/Users/ann/Archive"},
        {K::personalFiles, "/Users/ann", "/Users/ann"},
        {K::personalFiles, "/private/tmp/x", std::nullopt},
        {K::containers, "/Users/ann/.tart/vms/mac/disk.img", "/Users/ann/.tart/vms/mac"},
        {K::aiModels, "/Users/ann/Documents/ComfyUI/models/checkpoints/sd.safetensors",
         "/Users/ann/Documents/ComfyUI/models/checkpoints"},
        {K::developerTools, "/opt/homebrew/Cellar/x", "/opt"},
        {K::system, "/private/var/vm/sleepimage", "/private"},
        {K::system, "disk://hidden/residual", std::nullopt},
        {K::personalFiles, "Users/ann/Downloads/x", std::nullopt},
        {K::developerTools, "//Users//ann//Projects//site//src", "/Users/ann/Projects/site"},
    };
    for (const auto& c : cases) EXPECT_EQ(locationRoot(c.kind, c.path, usersLayout()), c.root) << c.path;
}

TEST(StorageAreaRules, KindsKeepTheirRawValuesTitlesAndColours) {
    // Raw values match by exact case, so "AIModels" yields no kind instead of falling back to
    // aiModels.
    EXPECT_EQ(json::enumFromRaw<K>("aiModels"), K::aiModels);
    EXPECT_EQ(json::enumFromRaw<K>("AIModels"), std::nullopt);
    EXPECT_EQ(title(K::cloudFiles), "Offline & cloud files");
    EXPECT_EQ(resolve(color(K::applications), Appearance::dark), (Rgba{0.67, 0.29, 0.93, 1}));
    EXPECT_EQ(resolve(color(K::system), Appearance::dark), resolve(TXColor::secondary, Appearance::dark));
}

// On this system the users folder is the home's parent, and the
// freedesktop Trash folders are the Trash.
TEST(StorageAreaLinux, ReadsTheHomesParentAsTheUsersFolderAndTheFreedesktopTrashAsTheTrash) {
    const StorageAreaContext onLinux(std::string("/home"), "/home/ann/.local/share/Trash");
    // Classifies first and hands that kind to ownerName, so an owner check below also fails when
    // the classification is wrong.
    const auto owner = [&](const std::string& path) { return ownerName(classify(path, onLinux), path, onLinux); };

    EXPECT_EQ(classify("/home/ann/Downloads/x", onLinux), K::personalFiles);
    EXPECT_EQ(owner("/home/ann/Downloads/x"), "Downloads");
    EXPECT_EQ(locationRoot(K::personalFiles, "/home/ann/Downloads/x", onLinux), "/home/ann/Downloads");
    EXPECT_TRUE(isHomeFolder("/home/ann", onLinux));
    EXPECT_FALSE(isHomeFolder("/home/ann/Archive", onLinux));
    EXPECT_FALSE(isHomeFolder("/Users/ann", onLinux));

    // The three shapes are the home's own Trash, a volume's ".Trash-" folder with a numeric user
    // id, and a shared ".Trash" folder with the id as a subfolder. The first path also contains
    // Pictures, which must not turn a trashed file into creativeMedia.
    for (const char* trashed : {"/home/ann/.local/share/Trash/files/Pictures/a.png", "/mnt/d/.Trash-1000/files/b",
                                "/mnt/d/.Trash/1000/files/c"}) {
        EXPECT_EQ(classify(trashed, onLinux), K::personalFiles) << trashed;
        EXPECT_EQ(owner(trashed), "Trash") << trashed;
    }
    // Only a Trash folder of the scheme's shape counts.
    EXPECT_EQ(classify("/home/ann/.local/share/Trashcan/x", onLinux), K::developerTools);
    // The suffix "me" is no numeric id, so this is an ordinary folder outside the users folder and
    // falls to system.
    EXPECT_EQ(classify("/mnt/d/.Trash-me/x", onLinux), K::system);
    // "/Users" is nothing special here.
    EXPECT_EQ(classify("/Users/ann/Notes/x", onLinux), K::system);

    // A users folder of several pieces (a home in a temporary tree) is one piece.
    const StorageAreaContext deep(std::string("/tmp/t1/Projects"));
    // The users folder spans tmp, t1 and Projects, so the home is "ann" and the first folder
    // inside it is "Notes". The piece named Projects belongs to the prefix and must not influence
    // the kind.
    EXPECT_EQ(classify("/tmp/t1/Projects/ann/Notes/x.txt", deep), K::personalFiles);
    EXPECT_EQ(locationRoot(K::personalFiles, "/tmp/t1/Projects/ann/Notes/x.txt", deep), "/tmp/t1/Projects/ann/Notes");
    EXPECT_TRUE(isHomeFolder("/tmp/t1/Projects/ann", deep));

    // A home directly under "/" has no users folder.
    const StorageAreaContext rootHomes(std::string("/"));
    // With "/" as the parent, a users folder would take in the whole disk. The context reports
    // none instead, and "/root/Downloads" is therefore system, not personalFiles.
    EXPECT_FALSE(rootHomes.usersFolder());
    EXPECT_EQ(classify("/root/Downloads/x", rootHomes), K::system);
}

TEST(StorageAreaLinux, LowerCasesUnicodeAndKeepsBytesThatAreNoText) {
    EXPECT_EQ(lowercasedPath("/ÜBER/Ölbild"), "/über/ölbild");
    // The byte 0xff can't occur in UTF-8. It must pass through unchanged while the letters on both
    // sides are still lowercased, and the explicit length of 5 keeps the comparison to exactly
    // these bytes.
    EXPECT_EQ(lowercasedPath(std::string("/A\xff/B", 5)), std::string("/a\xff/b", 5));
    const StorageAreaContext context(std::string("/Users"));
    // The path ends in a UTF-8 lead byte with nothing after it. The broken last piece must not
    // stop the upper-case PICTURES before it from matching.
    EXPECT_EQ(classify("/Users/ann/PICTURES/\xc3", context), K::creativeMedia);
}

}  // namespace
}  // namespace dravik
