// Listing by name and type alone: the getdents types agree with what full
// records say, for every kind of entry.
#include <gtest/gtest.h>

#include <map>

#include "FaultFs.h"
#include "TempTree.h"
#include "platform/DirectorySource.h"

namespace dravik {
namespace {

// The system's records without its getdents-only listing: the default.
class RecordsOnly final : public DirectorySource {
public:
    // Forwards to the system source. Since listTypedNames is not overridden in this class, calling
    // it runs the inherited version on top of these methods.
    std::unique_ptr<Directory> open(const std::string& path, int* error) const override {
        return system().open(path, error);
    }
    std::optional<std::vector<std::string>> listNames(const std::string& path, int* error) const override {
        return system().listNames(path, error);
    }
    bool bulkSizesAreFinal() const override { return true; }
};

// Runs one listing with a fresh buffer and stores its return code in error, 0 on success. The
// callback returns true throughout, so the listing is not cut short, and names are copied into the
// map as keys.
std::map<std::string, std::uint32_t> typedNames(const DirectorySource& source, const std::string& path, int* error) {
    std::map<std::string, std::uint32_t> out;
    std::vector<char> buffer;
    *error = source.listTypedNames(path, buffer, [&](std::string_view name, std::uint32_t type) {
        out.emplace(name, type);
        return true;
    });
    return out;
}

TEST(DirectoryTypedNames, TypesAgreeWithFullRecords) {
    test::TempTree tree;
    tree.writeFile("folder/file", "x");
    tree.makeDir("folder/sub");
    tree.symlink("file", "folder/link");
    tree.makeFifo("folder/fifo");
    const std::map<std::string, std::uint32_t> expected = {{"file", DirectoryObjectType::regular},
                                                           {"sub", DirectoryObjectType::directory},
                                                           {"link", DirectoryObjectType::symbolicLink},
                                                           {"fifo", DirectoryObjectType::fifo}};
    const RecordsOnly recordsOnly;
    // The cast gives both list elements the same pointer type, which the braced list needs for its
    // type to be deduced. Each source must pass identical checks.
    for (const DirectorySource* source : {&DirectorySource::system(), static_cast<const DirectorySource*>(&recordsOnly)}) {
        int error = 0;
        // Comparing whole maps also shows that "." and ".." are left out, since four entries are
        // expected.
        EXPECT_EQ(typedNames(*source, tree.path("folder"), &error), expected);
        EXPECT_EQ(error, 0);
        typedNames(*source, tree.path("folder/link"), &error);
        EXPECT_NE(error, 0) << "a link is never listed through";
        // Declared inside the loop so that the fault ends with this turn: the next source begins
        // by listing the same folder and expects no error.
        test::FaultFs faults;
        faults.fail(fault::Operation::list, tree.path("folder"), EACCES);
        EXPECT_TRUE(typedNames(*source, tree.path("folder"), &error).empty());
        EXPECT_EQ(error, EACCES);
    }
}

}  // namespace
}  // namespace dravik
