// The include graph of the sources against the area order the build uses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LayoutCheck.h"
#include "TempTree.h"

namespace dravik::test {
namespace {

namespace fs = std::filesystem;

const fs::path kSources = DRAVIK_SOURCE_DIR;

// The cases below lean on where this order places core, diskmap, codec, design and the other
// areas, so moving an area there can change which planted lines are allowed.
AreaOrder buildOrder() { return AreaOrder::read(DRAVIK_LAYOUT_FILE); }

// Runs the check on the project itself. Each finding becomes a failure of its own, so one run
// shows all of them with file and line.
TEST(Layout, TheSourcesFollowTheAreaOrder) {
    const auto violations = layoutViolations(kSources, buildOrder());
    for (const auto& v : violations) ADD_FAILURE() << v;
    EXPECT_TRUE(violations.empty());
}

// A real header copied into a tree of its own with one line planted after
// its first: the check names the file, the line and what is wrong.
TEST(Layout, APlantedIncludeIsReportedWithItsFileAndLine) {
    // The check judges a file by its path in the tree, so the place of the copy decides the area
    // and the rules, while the copied source only supplies realistic contents. ScanServices.h
    // placed at src/codec/Lzvn.h is held to the rules of codec.
    struct Case {
        std::string copyOf;  // a real source, relative to the project
        std::string as;      // where the copy lies in the fixture tree
        // Becomes the second line of the copy, hence the 2 after the file name in the expected
        // texts.
        std::string planted;
        std::string expected;  // "" when the line is allowed
    };
    // Forbidden includes stand beside allowed counterparts that differ mostly in place: QWidget
    // passes under views, sys/stat.h passes in src/platform and in tests, and the central model
    // passes in src/app/TessikNativeApp.cpp, whose path has no views component, but not in
    // src/app/views/Root.cpp.
    const std::vector<Case> cases = {
        {"src/core/ScanServices.h", "src/core/ScanServices.h", "#include \"diskmap/DiskMapNode.h\"",
         "src/core/ScanServices.h:2: core includes \"diskmap/DiskMapNode.h\" of diskmap, an area above it"},
        {"src/core/ScanServices.h", "src/codec/Lzvn.h", "#include \"design/TXColor.h\"",
         "src/codec/Lzvn.h:2: codec includes \"design/TXColor.h\" of design, an area beside it"},
        {"src/core/PathRules.h", "src/diskmap/Node.h", "#include <QString>",
         "src/diskmap/Node.h:2: Qt header <QString> outside views/ and the top of src/app/"},
        {"src/core/PathRules.h", "src/design/Look.h", "#include <qdrawutil.h>",
         "src/design/Look.h:2: Qt header <qdrawutil.h> outside views/ and the top of src/app/"},
        {"src/core/PathRules.h", "src/core/PathRules.h", "  #  include <sys/stat.h>",
         "src/core/PathRules.h:2: Linux system header <sys/stat.h> outside src/platform/"},
        {"src/design/TXColor.h", "src/design/TXColor.h", "#include \"design/views/DesignContext.h\"",
         "src/design/TXColor.h:2: widget header \"design/views/DesignContext.h\" included outside views/ and the "
         "top of src/app/"},
        {"src/core/ScanServices.h", "tests/core/ScanTest.cpp", "#include \"cleanup/HistoryStore.h\"",
         "tests/core/ScanTest.cpp:2: core includes \"cleanup/HistoryStore.h\" of cleanup, an area above it"},
        {"src/core/ScanServices.h", "src/model/Model.h", "#include \"diskmap/DiskMapNode.h\"", ""},
        {"src/core/PathRules.h", "src/design/views/Look.h", "#include <QWidget>", ""},
        {"src/core/PathRules.h", "src/app/main.cpp", "#include <QApplication>", ""},
        {"src/core/PathRules.h", "src/platform/linux/Stat.cpp", "#include <sys/stat.h>", ""},
        {"src/core/PathRules.h", "tests/core/Probe.cpp", "#include <sys/stat.h>", ""},
        {"src/core/PathRules.h", "src/screens/views/clean/Card.cpp", "#include \"model/TessikModel.h\"",
         "src/screens/views/clean/Card.cpp:2: view includes \"model/TessikModel.h\": a view reaches the central "
         "model through its page's port"},
        {"src/core/PathRules.h", "src/model/views/Relay.h", "#include \"model/TessikModel.h\"",
         "src/model/views/Relay.h:2: view includes \"model/TessikModel.h\": a view reaches the central model "
         "through its page's port"},
        {"src/core/PathRules.h", "src/app/views/Root.cpp", "#include \"model/TessikModel.h\"",
         "src/app/views/Root.cpp:2: view includes \"model/TessikModel.h\": a view reaches the central model "
         "through its page's port"},
        {"src/core/PathRules.h", "src/app/TessikNativeApp.cpp", "#include \"model/TessikModel.h\"", ""},
        {"src/core/PathRules.h", "src/screens/clean/TessikPort.cpp", "#include \"model/TessikModel.h\"", ""},
        {"src/core/PathRules.h", "tests/screens/views/PageTest.cpp", "#include \"model/TessikModel.h\"", ""},
    };
    for (const auto& c : cases) {
        // A new tree for each case holds just the one file, so the whole result can be compared
        // and nothing is left over from the case before.
        TempTree tree;
        // If the source has been moved or renamed, the stream fails to open and first stays empty;
        // the assertion below then ends the test, so an empty copy cannot pass for a real one.
        std::ifstream in(kSources / c.copyOf);
        std::string first, rest, line;
        // Only the first line is split off, to make room for the planted one. The other includes
        // of the source stay in the copy and must be allowed in its new place too, or the exact
        // comparison fails on an extra finding.
        std::getline(in, first);
        while (std::getline(in, line)) rest += line + "\n";
        ASSERT_FALSE(first.empty()) << c.copyOf;
        tree.writeFile(c.as, first + "\n" + c.planted + "\n" + rest);
        const auto violations = layoutViolations(tree.root(), buildOrder());
        if (c.expected.empty())
            EXPECT_TRUE(violations.empty()) << c.as << ": " << (violations.empty() ? "" : violations.front());
        else
            EXPECT_EQ(violations, std::vector<std::string>{c.expected}) << c.as;
    }
}

TEST(Layout, AnAreaOutsideTheOrderIsReported) {
    TempTree tree;
    tree.writeFile("src/shell/Window.h", "#pragma once\n");
    EXPECT_EQ(layoutViolations(tree.root(), buildOrder()),
              std::vector<std::string>{"src/shell/Window.h:1: src/shell is in no layer of the area order"});
}

TEST(Layout, TheOrderNamesEveryAreaOnce) {
    const AreaOrder order = buildOrder();
    // Only the relations that matter are pinned: platform is the lowest layer, core lies below
    // devtools, and screens and agent share a line, so neither may include the other.
    EXPECT_EQ(order.layerOf.at("platform"), 0);
    EXPECT_LT(order.layerOf.at("core"), order.layerOf.at("devtools"));
    EXPECT_EQ(order.layerOf.at("screens"), order.layerOf.at("agent"));
    TempTree tree;
    // core stands alone on the second line and again on the third, so reading must fail there and
    // not let the later mention move the area.
    tree.writeFile("areas.txt", "platform\ncore\ncodec core\n");
    EXPECT_THROW(AreaOrder::read(tree.path("areas.txt")), std::runtime_error);
}

}  // namespace
}  // namespace dravik::test
