/*
 * Checks how a path is turned into the name of its owner and into a readable label, using tables
 * of sample paths under one test layout. The first test runs classify and hands the area on to
 * ownerName, so a wrong area can show up as a wrong name. The second goes through describe and
 * describeArea, which take the path without an area and find that themselves.
 */
#include <gtest/gtest.h>

#include <string>

#include "AreaFixtures.h"
#include "storage/StorageAreaRules.h"

namespace dravik {
namespace {

using test::usersLayout;

using K = OverviewStorageKind;


struct Owned {
    const char* path;
    const char* owner;
};

TEST(OwnerName, NamesTheOwnerOfAPathWithinItsOwnArea) {
    const Owned cases[] = {
        {"/Users/ann/Library/Caches/com.apple.Safari", "App caches"},
        {"/Users/ann/Library/Logs/DiagnosticReports", "Logs"},
        {"/Users/ann/Library/Preferences/x.plist", "Application data"},
        {"/Applications/Slack.app", "Installed applications"},
        {"/Users/ann/Applications/Tool.app", "Installed applications"},
        {"/Users/ann/.Trash/a.pdf", "Trash"},
        {"/Volumes/Spare/.Trashes/501/b.pdf", "Trash"},
        {"/Users/ann/Library/Mail/V10", "Mail"},
        {"/Users/ann/Notes/x.txt", "Other personal files"},
        {"/Users/ann/Library/Developer/Xcode/DerivedData", "Xcode"},
        {"/Users/ann/Library/Developer/CoreSimulator/Devices", "Xcode"},
        {"/Users/ann/Projects/site/node_modules", "JavaScript packages"},
        {"/Users/ann/Projects/site/src", "Projects"},
        {"/Users/ann/.cargo/registry", "Rust toolchains & packages"},
        {"/Users/ann/.claude/projects", "AI coding tools"},
        {"/Users/ann/.cache/pip", "Tool caches & data"},
        {"/opt/homebrew", "Developer data"},
        {"/Users/ann/.docker/x", "Docker Desktop"},
        {"/Users/ann/.vagrant.d/boxes/x", "Vagrant"},
        {"/Users/ann/Virtual Machines.localized/Win.vmwarevm", "VMware Fusion"},
        {"/Users/ann/.cache/huggingface/hub", "Hugging Face"},
        {"/Users/ann/.ollama/models", "Ollama"},
        {"/Users/ann/Library/Application Support/MobileSync/Backup/x", "iPhone & iPad backups"},
        {"/Volumes/TM/Backups.backupdb", "Time Machine"},
        {"/Users/ann/Library/CloudStorage/OneDrive-Personal/a", "OneDrive"},
        {"/Users/ann/Library/Mobile Documents/com~apple~CloudDocs", "iCloud Drive"},
        {"disk://hidden/apfs-snapshots", "APFS snapshots"},
        {"disk://hidden/other-volumes", "Other APFS volumes"},
        {"disk://hidden/residual", "Protected & filesystem space"},
        {"/System/Library/Caches", "System files"},
        {"/private/var/vm", "System data"},
    };
    for (const auto& c : cases) {
        const K kind = classify(c.path, usersLayout());
        EXPECT_EQ(ownerName(kind, c.path, usersLayout()), c.owner) << c.path;
    }
    // Only an area handed in for a path no rule names falls back.
    EXPECT_EQ(ownerName(K::containers, "/Users/ann/Notes", usersLayout()), "Other container storage");
}

struct Described {
    const char* path;
    K kind;
    const char* label;
};

TEST(OwnerName, DescribesAPathByItsOwnerAndArea) {
    // The label joins owner and area with a middle dot. Where no specific owner is found the area
    // stands alone: the Application Support folder itself names no app, but Slack beneath it does.
    // The area need not follow the top folder either, since the Xcode path lies in /Applications
    // and is classed as developer tools.
    const Described cases[] = {
        {"/Users/ann/Library/Application Support/Slack/Cache", K::applications, "Slack · Applications"},
        {"/Users/ann/Library/Containers/com.apple.mail/Data", K::applications, "com.apple.mail · Applications"},
        {"/Users/ann/.config/gh", K::applications, ".config · Applications"},
        {"/Users/ann/Library/Preferences", K::applications, "Applications"},
        {"/Users/ann/Library/Application Support", K::applications, "Applications"},
        {"/Users/ann/Downloads/a.dmg", K::personalFiles, "Downloads · Personal files"},
        {"/Users/ann/Notes", K::personalFiles, "Personal files"},
        {"/Users/ann/.docker/x", K::containers, "Docker Desktop · Containers & VMs"},
        {"/Applications/Xcode.app/Contents/Developer", K::developerTools, "Developer tools"},
    };
    // Area and label are compared as one value, and the parentheses keep the comma in the braces
    // from splitting the macro arguments.
    for (const auto& c : cases)
        EXPECT_EQ(describe(c.path, usersLayout()), (StorageAreaLabel{c.kind, c.label})) << c.path;

    const StorageAreaDescription area = describeArea("/Users/ann/Downloads/a.dmg", usersLayout());
    EXPECT_EQ(area.label, "Downloads · Personal files");
    EXPECT_EQ(area.color, color(K::personalFiles));
}

}  // namespace
}  // namespace dravik
