// The sector store on real image files, with faults injected into single
// system calls through FaultyBlockIO.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "FaultyBlockIO.h"
#include "GptImages.h"
#include "RecordingSectorDevice.h"
#include "TempTree.h"
#include "exfatgrow/BlockStore.h"
#include "exfatgrow/GrowError.h"

namespace dravik {
namespace {

using Call = test::FaultyBlockIO::Call;
using Fault = test::FaultyBlockIO::Fault;

// Gives the description of a GrowError, or "" when `run` throws nothing, so comparing with ""
// checks for success. Any other exception passes through and fails the test.
std::string errorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const GrowError& error) {
        return error.description();
    }
    return "";
}

// An image of `sectors` sectors whose byte i holds i mod 251, plus `extra` bytes.
std::string makeImage(const test::TempTree& tree, std::size_t sectors, std::size_t extra = 0) {
    Bytes bytes(sectors * 512 + extra);
    // 251 doesn't divide 512, so neighbouring sectors differ: sector 0 starts with 0, sector 1
    // with 10 and sector 2 with 20. A read from the wrong sector is therefore noticed.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
    const std::string path = tree.path("disk.img");
    test::writeWholeFile(path, bytes);
    return path;
}

TEST(BlockStore, AnImageHoldsWholeSectorsAndRefusesEverythingPastThem) {
    test::TempTree tree;
    // The 100 bytes after the third sector don't make a sector: 1636 / 512 gives 3, and the tail
    // can't be read.
    const std::string path = makeImage(tree, 3, 100);
    BlockStore store(path, false, 512);
    EXPECT_EQ(store.path(), path);
    EXPECT_EQ(store.sectorSize(), 512);
    EXPECT_EQ(store.sectorCount(), 3u);
    EXPECT_EQ(store.read(2, 1), test::readBytes(path, 1024, 512));
    // Reading nothing exactly at the end is allowed, while the same empty read one sector further
    // is refused below.
    EXPECT_TRUE(store.read(3, 0).empty());
    const std::string past = " are past the end of " + path;
    EXPECT_EQ(errorOf([&] { store.read(3, 1); }), "Sectors 3+1" + past);
    EXPECT_EQ(errorOf([&] { store.read(2, 2); }), "Sectors 2+2" + past);
    EXPECT_EQ(errorOf([&] { store.read(4, 0); }), "Sectors 4+0" + past);
    EXPECT_EQ(errorOf([&] { store.read(0, -1); }), "Sectors 0+-1" + past);
    // The sum of start and count would wrap to 0 here and look like a valid range. The next line
    // takes the largest count instead, whose size in bytes no longer fits into 64 bits.
    EXPECT_EQ(errorOf([&] { store.read(UINT64_MAX, 1); }), "Sectors 18446744073709551615+1" + past);
    EXPECT_EQ(errorOf([&] { store.read(1, INT64_MAX); }), "Sectors 1+9223372036854775807" + past);
}

TEST(BlockStore, AWriteIsWholeSectorsBeforeItsRangeIsLookedAt) {
    test::TempTree tree;
    const std::string path = makeImage(tree, 4);
    test::FaultyBlockIO io;
    BlockStore store(path, true, 512, io);
    // Both rules are broken at once, 1000 bytes being no multiple of 512 and sector 99 lying past
    // the 4 sectors. The message tells which check comes first.
    EXPECT_EQ(errorOf([&] { store.write(Bytes(1000, 1), 99); }), "A write to sector 99 isn't a whole number of sectors");
    EXPECT_EQ(errorOf([&] { store.write(Bytes(1024, 1), 3); }), "Sectors 3+2 are past the end of " + path);
    // Refused writes never get as far as a system call, so the file can't be changed in part.
    EXPECT_EQ(io.count(Call::write), 0);
    store.write(Bytes(1024, 7), 2);
    // Read from the file itself and not through the store, so the bytes are known to be at offset
    // 1024.
    EXPECT_EQ(test::readBytes(path, 1024, 1024), Bytes(1024, 7));
    EXPECT_EQ(store.read(2, 2), Bytes(1024, 7));
}

// Opening and adopting: each failure names the path, and the descriptor is
// closed rather than leaked.
TEST(BlockStore, OpeningFailuresCloseWhatWasOpened) {
    test::TempTree tree;
    const std::string path = makeImage(tree, 4);
    // `arrange` sets up the fault before the store is built, and `imageSectorSize` is what the
    // constructor is given as the sector size for image files.
    struct Row {
        const char* name;
        std::function<void(test::FaultyBlockIO&)> arrange;
        int imageSectorSize;
        std::string error;
    };
    const std::vector<Row> rows{
        {"FstatFails", [](auto& io) { io.inject(Call::fstat, 1, Fault::error, EIO); }, 512,
         "Couldn't read " + path + ": Input/output error"},
        {"GeometryFails", [](auto& io) { io.inject(Call::geometry, 1, Fault::error, ENOTTY); }, 512,
         "Couldn't read the sector size of " + path},
        {"SectorSizeZero", [](auto& io) { io.inject(Call::geometry, 1, Fault::zeroBytes); }, 512,
         "Couldn't read the sector size of " + path},
        {"NoImageSectorSize", [](auto&) {}, 0, "Couldn't read the sector size of " + path},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::FaultyBlockIO io;
        row.arrange(io);
        EXPECT_EQ(errorOf([&] { BlockStore store(path, true, row.imageSectorSize, io); }), row.error);
        EXPECT_EQ(io.count(Call::open), 1);
        // The destructor doesn't run for an object whose constructor throws, so the constructor
        // itself has to close what it opened. One open must be matched by exactly one close.
        EXPECT_EQ(io.count(Call::close), 1);
    }
    EXPECT_EQ(errorOf([&] { BlockStore store(tree.path("missing.img"), false, 512); }),
              "Couldn't open " + tree.path("missing.img") + ": No such file or directory");
}

TEST(BlockStore, AnAdoptedDescriptorIsOwnedAndKeptFromChildren) {
    test::TempTree tree;
    const std::string path = makeImage(tree, 4);
    const int descriptor = ::open(path.c_str(), O_RDONLY);  // without close-on-exec
    ASSERT_GE(descriptor, 0);
    {
        // The device name serves only for messages here; the descriptor belongs to the image,
        // hence the 4 sectors.
        BlockStore store(descriptor, "/dev/disk9", 512);
        EXPECT_EQ(store.sectorCount(), 4u);
        EXPECT_NE(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0);
        EXPECT_EQ(errorOf([&] { store.read(4, 1); }), "Sectors 4+1 are past the end of /dev/disk9");
    }
    EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1);  // closed with the store
    // The number is still the old one but no longer refers to an open file, so adopting it fails
    // and the error gives the system's reason.
    EXPECT_EQ(errorOf([&] { BlockStore store(descriptor, "/dev/disk9", 512); }),
              "Couldn't read /dev/disk9: Bad file descriptor");
}

// One fault per row on one transfer call: interruptions are repeated, short
// transfers continued, and a transfer that moves nothing is an I/O error
// (no stale error number).
TEST(BlockStore, TransfersRepeatInterruptionsAndContinueShortCounts) {
    struct Row {
        const char* name;
        Call call;
        Fault fault;
        // The error number for Fault::error; the other faults don't use it and have 0.
        int error;
        std::string message;  // "" when the transfer succeeds
    };
    const std::vector<Row> rows{
        {"ReadInterrupted", Call::read, Fault::interrupted, 0, ""},
        {"ReadShort", Call::read, Fault::shortCount, 0, ""},
        {"ReadMovesNothing", Call::read, Fault::zeroBytes, 0, "Reading sector 1 of %s failed: Input/output error"},
        {"ReadFails", Call::read, Fault::error, EIO, "Reading sector 1 of %s failed: Input/output error"},
        {"WriteInterrupted", Call::write, Fault::interrupted, 0, ""},
        {"WriteShort", Call::write, Fault::shortCount, 0, ""},
        {"WriteMovesNothing", Call::write, Fault::zeroBytes, 0, "Writing sector 1 of %s failed: Input/output error"},
        {"WriteFails", Call::write, Fault::error, ENOSPC, "Writing sector 1 of %s failed: No space left on device"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new tree for each row, so that a write in one row can't change the image that the next
        // one reads.
        test::TempTree tree;
        const std::string path = makeImage(tree, 8);
        const Bytes original = test::readWholeFile(path);
        test::FaultyBlockIO io;
        BlockStore store(path, true, 512, io);
        io.inject(row.call, 1, row.fault, row.error);
        std::string message = row.message;
        // The path of the temporary image is known only now, so it is put in place of the %s from
        // the table.
        if (auto at = message.find("%s"); at != std::string::npos) message.replace(at, 2, path);
        Bytes written(3 * 512, 0x5A);
        Bytes read;
        const std::string error = errorOf([&] {
            if (row.call == Call::read)
                read = store.read(1, 3);
            else
                store.write(written, 1);
        });
        EXPECT_EQ(error, message);
        // Rows that expect a failure end here. What follows checks the data and holds only for
        // transfers that came through.
        if (!message.empty()) continue;
        if (row.call == Call::read)
            EXPECT_EQ(read, Bytes(original.begin() + 512, original.begin() + 4 * 512));
        else
            EXPECT_EQ(test::readBytes(path, 512, 3 * 512), written);
        // The faulty first call and one more: an interrupted call is repeated in full, and a short
        // one is followed by a single call for the rest.
        EXPECT_EQ(io.count(row.call), 2);
    }
}

TEST(BlockStore, LargeTransfersGoInPiecesOfAtMost8MiB) {
    test::TempTree tree;
    // 20 MiB in sectors of 512 bytes, 40960 in all, chosen so that the last piece is smaller than
    // the limit.
    const std::size_t sectors = (20u << 20) / 512;
    const std::string path = makeImage(tree, sectors);
    test::FaultyBlockIO io;
    BlockStore store(path, true, 512, io);
    const Bytes whole = store.read(0, static_cast<std::int64_t>(sectors));
    EXPECT_EQ(whole, test::readWholeFile(path));
    store.write(whole, 0);
    // 20 MiB are split into 8 + 8 + 4, in the same way for reading and writing. The comparison
    // with the file above shows that the pieces were joined in the right order.
    const std::vector<std::size_t> pieces{8u << 20, 8u << 20, 4u << 20};
    EXPECT_EQ(io.sizes(Call::read), pieces);
    EXPECT_EQ(io.sizes(Call::write), pieces);
}

TEST(BlockStore, SynchronizeRepeatsAnInterruptionAndNamesAFailedStep) {
    test::TempTree tree;
    const std::string path = makeImage(tree, 4);
    test::FaultyBlockIO io;
    BlockStore store(path, true, 512, io);
    io.inject(Call::fsync, 1, Fault::interrupted);
    store.synchronize();
    EXPECT_EQ(io.count(Call::fsync), 2);
    // Calls are counted over the life of `io`. The first synchronize() used two, the interrupted
    // one and its repeat, so the next is number 3.
    io.inject(Call::fsync, 3, Fault::error, EIO);
    EXPECT_EQ(errorOf([&] { store.synchronize(); }),
              path +
                  " didn't confirm it saved what was written (fsync: Input/output error), so nothing more was written. "
                  "Check the disk with First Aid on the Partitioning page");
}

TEST(BlockStore, ClosesItsDescriptorOnce) {
    test::TempTree tree;
    const std::string path = makeImage(tree, 4);
    test::FaultyBlockIO io;
    {
        BlockStore store(path, false, 512, io);
        store.close();
        store.close();
        // The store doesn't remember that it was closed. The read goes on to the system call,
        // which fails on the closed descriptor.
        EXPECT_NE(errorOf([&] { store.read(0, 1); }), "");  // the system call fails: nothing is guarded
    }
    // Two explicit calls and the destructor still add up to one close. A second one could hit a
    // descriptor that the system has meanwhile given to another file.
    EXPECT_EQ(io.count(Call::close), 1);
    { BlockStore store(path, false, 512, io); }
    // The count goes on from 1: the second store was never closed by hand, so its destructor did
    // it.
    EXPECT_EQ(io.count(Call::close), 2);
}

// A store in front of a sector device checks first, then forwards unchanged.
TEST(BlockStore, ASectorDeviceGetsTheCallsThatPassTheChecks) {
    auto [device, store] = test::RecordingSectorDevice::store(Bytes(8 * 512, 0), 512);
    EXPECT_EQ(store->sectorCount(), 8u);
    EXPECT_EQ(errorOf([&] { store->write(Bytes(1000, 1), 0); }), "A write to sector 0 isn't a whole number of sectors");
    EXPECT_EQ(errorOf([&] { store->write(Bytes(512, 1), 8); }), "Sectors 8+1 are past the end of memory.img");
    EXPECT_EQ(errorOf([&] { store->read(7, 2); }), "Sectors 7+2 are past the end of memory.img");
    store->write(Bytes(512, 1), 7);
    store->synchronize();
    EXPECT_EQ(store->read(7, 1), Bytes(512, 1));
    // The device recorded the write and the synchronization. The three refused calls never reached
    // it, and the read leaves no event.
    ASSERT_EQ(device->events().size(), 2u);
    EXPECT_EQ(device->events()[0].sector, 7u);
    EXPECT_FALSE(device->events()[1].isWrite);
    store->close();
    store->close();
}

}  // namespace
}  // namespace dravik
