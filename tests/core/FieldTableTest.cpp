#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/json/FieldTable.h"

namespace dravik {
namespace {

enum class Shade { light, dark };
}  // namespace
}  // namespace dravik

namespace dravik::json {
template <>
struct EnumTraits<Shade> {
    static constexpr std::array cases{std::pair{Shade::light, std::string_view("light")},
                                      std::pair{Shade::dark, std::string_view("dark")}};
};
}  // namespace dravik::json

namespace dravik {
namespace {

struct Swatch {
    std::string name;
    std::int64_t count = 0;
    std::optional<Date> madeAt;
    Shade shade = Shade::light;
    std::vector<std::string> tags;
    std::int64_t total = 0;  // older files leave it out: the count doubled
    std::optional<std::vector<int>> extra;

    bool operator==(const Swatch&) const = default;
};

constexpr auto kSwatchFields = json::fields(
    json::key("name", &Swatch::name), json::key("count", &Swatch::count), json::optionalKey("madeAt", &Swatch::madeAt),
    json::keyOr("shade", &Swatch::shade, Shade::dark), json::keyOr("tags", &Swatch::tags),
    json::keyOr("total", &Swatch::total, [](const Swatch& s) { return s.count * 2; }),
    json::optionalKey("extra", &Swatch::extra, json::viaDocument));

void to_json(Json& j, const Swatch& v) { kSwatchFields.write(j, v); }
void from_json(const Json& j, Swatch& v) { kSwatchFields.read(j, v); }
void encodeStream(json::StreamWriter& out, const Swatch& v) { kSwatchFields.writeStream(out, v); }
void decodeStream(json::StreamReader& in, Swatch& v) { kSwatchFields.readStream(in, v); }

Swatch full() {
    return {"teal", 3, Date::since1970(1'700'000'000), Shade::dark, {"a", "b"}, 9, std::vector<int>{1, 2}};
}

// Both coders read what either wrote, the document sorted by key and the
// stream in the table's order, and leave an empty optional out.
TEST(FieldTable, BothCodersWriteTheTableAndReadBackTheSameRecord) {
    const Swatch swatch = full();
    const std::string document = json::encodeCompact(swatch);
    EXPECT_EQ(document,
              R"({"count":3,"extra":[1,2],"madeAt":"2023-11-14T22:13:20Z","name":"teal","shade":"dark","tags":["a","b"],"total":9})");
    const std::string streamed = json::encodeStreamed(swatch);
    EXPECT_EQ(streamed,
              R"({"name":"teal","count":3,"madeAt":"2023-11-14T22:13:20Z","shade":"dark","tags":["a","b"],"total":9,"extra":[1,2]})");
    EXPECT_EQ(json::decodeText<Swatch>(document), swatch);
    EXPECT_EQ(json::decodeStreamed<Swatch>(document), swatch);
    EXPECT_EQ(json::decodeText<Swatch>(streamed), swatch);

    Swatch bare{"grey", 1};
    EXPECT_EQ(json::encodeCompact(bare), R"({"count":1,"name":"grey","shade":"light","tags":[],"total":0})");
    EXPECT_EQ(json::encodeStreamed(bare), R"({"name":"grey","count":1,"shade":"light","tags":[],"total":0})");
    EXPECT_EQ(kSwatchFields.names()[2], "madeAt");
}

// A key left out or null reads as its default; a derived default sees the
// keys read, whatever their order; unknown keys are passed over.
TEST(FieldTable, AbsentKeysReadAsTheirDefaultsInBothCoders) {
    struct Case {
        const char* text;
        Swatch expected;
    };
    const Case cases[] = {
        {R"({"name":"a","count":4})", {"a", 4, std::nullopt, Shade::dark, {}, 8}},
        {R"({"total":1,"count":4,"name":"a"})", {"a", 4, std::nullopt, Shade::dark, {}, 1}},
        {R"({"name":"a","count":4,"madeAt":null,"shade":null,"tags":null,"total":null,"extra":null})",
         {"a", 4, std::nullopt, Shade::dark, {}, 8}},
        {R"({"name":"a","count":4,"later":{"x":[1]},"shade":"light"})", {"a", 4, std::nullopt, Shade::light, {}, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json::decodeText<Swatch>(c.text), c.expected);
        EXPECT_EQ(json::decodeStreamed<Swatch>(c.text), c.expected);
    }
}

// Reading into a record that held other values leaves none of them behind.
TEST(FieldTable, ReadingOverAFullRecordKeepsNothingOfIt) {
    const std::string text = R"({"name":"b","count":2})";
    Swatch into = full();
    kSwatchFields.read(json::parse(text), into);
    EXPECT_EQ(into, (Swatch{"b", 2, std::nullopt, Shade::dark, {}, 4}));
    into = full();
    json::StreamReader in(text);
    kSwatchFields.readStream(in, into);
    EXPECT_EQ(into, (Swatch{"b", 2, std::nullopt, Shade::dark, {}, 4}));
}

// A required key missing or null, or a value of the wrong type, fails the
// record with the key's path, in both coders alike.
TEST(FieldTable, FaultsFailTheRecordNamingTheKey) {
    struct Case {
        const char* text;
        const char* path;
    };
    const Case cases[] = {
        {R"({"count":1})", "name"},
        {R"({"name":null,"count":1})", "name"},
        {R"({"name":"a","count":"1"})", "count"},
        {R"({"name":"a","count":1,"shade":"blue"})", "shade"},
        {R"({"name":"a","count":1,"tags":[1]})", "tags[0]"},
        {R"({"name":"a","count":1,"madeAt":"yesterday"})", "madeAt"},
        {R"({"name":"a","count":1,"extra":{"1":2}})", "extra"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            json::decodeText<Swatch>(c.text);
            ADD_FAILURE() << "the document coder read it";
        } catch (const json::DecodeError& e) {
            EXPECT_EQ(e.path(), c.path);
        }
        try {
            json::decodeStreamed<Swatch>(c.text);
            ADD_FAILURE() << "the stream coder read it";
        } catch (const json::DecodeError& e) {
            EXPECT_EQ(e.path(), c.path);
        }
    }
}

}  // namespace
}  // namespace dravik
