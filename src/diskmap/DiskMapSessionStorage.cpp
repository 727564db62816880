/*
 * Stores and reads back two lists of the map session as JSON text under fixed user-defaults keys.
 * Both lists pass through one pair of templates, so they share the date format and the handling of
 * bad data. Measurements are also filtered by age when loaded, whereas recorded moves come back as
 * stored.
 */
#include "diskmap/DiskMapSessionStorage.h"

#include "core/json/JsonCoding.h"
#include "core/json/JsonStream.h"

namespace dravik {

namespace DiskMapSessionStorage {
namespace {

template <class T>
std::vector<T> load(const UserDefaults& defaults, const char* key) {
    const std::optional<std::string> data = defaults.data(key);
    if (!data) return {};
    try {
        // Must match the strategy in encodeList; with another one, stored dates would read back as
        // different moments.
        json::DateStrategyScope seconds(json::DateStrategy::secondsSinceReferenceDate);
        std::vector<T> values;
        json::decode(json::parse(*data), values);
        return values;
    } catch (const json::DecodeError&) {
        // One element that fails to decode costs the whole list, because the partly filled vector
        // is dropped.
        return {};
    }
}

template <class T>
std::optional<std::string> encodeList(const std::vector<T>& values) {
    try {
        json::DateStrategyScope seconds(json::DateStrategy::secondsSinceReferenceDate);
        return json::encodeStreamed(values);
    } catch (const json::EncodeError&) {
        return std::nullopt;
    }
}

}  // namespace

std::vector<RecordedDiskMapMove> loadRecordedMoves(const UserDefaults& defaults) {
    return load<RecordedDiskMapMove>(defaults, kRecordedMovesKey);
}

std::vector<ProtectedSpaceMeasurement> loadProtectedSpace(const UserDefaults& defaults, Date now) {
    std::vector<ProtectedSpaceMeasurement> kept;
    for (auto& m : load<ProtectedSpaceMeasurement>(defaults, kProtectedSpaceKey)) {
        // An age of 2,591,999 seconds is kept and 2,592,000 is dropped; a measurement dated after
        // `now` has a negative age and stays.
        if (now - m.measuredAt < kProtectedSpaceLifetime) kept.push_back(std::move(m));
    }
    return kept;
}

std::optional<std::string> encode(const std::vector<RecordedDiskMapMove>& moves) { return encodeList(moves); }

std::optional<std::string> encode(const std::vector<ProtectedSpaceMeasurement>& measurements) {
    return encodeList(measurements);
}

bool saveRecordedMoves(UserDefaults& defaults, const std::vector<RecordedDiskMapMove>& moves) {
    auto text = encode(moves);
    // Encoding comes before the write, so a failure here leaves the stored value untouched.
    if (!text) return false;
    defaults.setData(kRecordedMovesKey, std::move(*text));
    return true;
}

bool saveProtectedSpace(UserDefaults& defaults, const std::vector<ProtectedSpaceMeasurement>& measurements) {
    auto text = encode(measurements);
    if (!text) return false;
    defaults.setData(kProtectedSpaceKey, std::move(*text));
    return true;
}

}  // namespace DiskMapSessionStorage
}  // namespace dravik
