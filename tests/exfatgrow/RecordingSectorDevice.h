#pragma once

#include <memory>
#include <vector>

#include "exfatgrow/BlockStore.h"
#include "exfatgrow/GrowError.h"

namespace dravik::test {

// A disk held in memory that logs every write and synchronisation in
// order, and can fail its nth write (without writing). Replaying a prefix
// of the log onto the disk as it was shows what a write stopped there
// would have left.
class RecordingSectorDevice final : public SectorDevice {
public:
    struct Event {
        bool isWrite = false;  // else a synchronisation
        std::uint64_t sector = 0;
        Bytes bytes;
    };

    RecordingSectorDevice(Bytes image, int sectorSize) : m_image(std::move(image)), m_sectorSize(sectorSize) {}

    void failWrite(int nth) { m_failingWrite = nth; }

    Bytes read(std::uint64_t sector, std::int64_t count) override {
        const std::size_t at = sector * m_sectorSize;
        return Bytes(m_image.begin() + at, m_image.begin() + at + count * m_sectorSize);
    }

    void write(std::span<const std::uint8_t> bytes, std::uint64_t sector) override {
        if (++m_writes == m_failingWrite) throw GrowError("Writing sector " + std::to_string(sector) + " failed");
        std::copy(bytes.begin(), bytes.end(), m_image.begin() + sector * m_sectorSize);
        m_events.push_back({true, sector, Bytes(bytes.begin(), bytes.end())});
    }

    void synchronize() override { m_events.push_back({false, 0, {}}); }

    const std::vector<Event>& events() const { return m_events; }
    std::vector<Event> writes() const {
        std::vector<Event> only;
        for (const auto& e : m_events)
            if (e.isWrite) only.push_back(e);
        return only;
    }
    const Bytes& image() const { return m_image; }
    int sectorSize() const { return m_sectorSize; }
    std::uint64_t sectorCount() const { return m_image.size() / m_sectorSize; }

    // A store in front of a device over `image`.
    static std::pair<std::shared_ptr<RecordingSectorDevice>, std::unique_ptr<BlockStore>> store(Bytes image,
                                                                                                   int sectorSize) {
        auto device = std::make_shared<RecordingSectorDevice>(std::move(image), sectorSize);
        auto store = std::make_unique<BlockStore>(device, sectorSize, device->sectorCount(), "memory.img");
        return {device, std::move(store)};
    }

    // `image` with the first `count` writes of `writes` applied.
    static Bytes replayed(Bytes image, const std::vector<Event>& writes, std::size_t count, int sectorSize) {
        for (std::size_t i = 0; i < count; ++i)
            std::copy(writes[i].bytes.begin(), writes[i].bytes.end(), image.begin() + writes[i].sector * sectorSize);
        return image;
    }

private:
    Bytes m_image;
    int m_sectorSize;
    int m_writes = 0;
    int m_failingWrite = 0;
    std::vector<Event> m_events;
};

}  // namespace dravik::test
