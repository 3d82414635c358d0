/*
 * Checks how JsonUtil reads values, vectors and lists out of JSON, and how it writes vectors back
 * as text. Each test feeds small literals straight to the static helpers, so no state passes
 * between tests. Null or empty text counts as no data and gives a zero vector or an empty list,
 * while malformed text throws JsonUtilError.
 */
#include "config/JsonUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using nlohmann::json;

TEST(JsonUtilTest, KeysAndValues) {
    const json data = json::parse(R"({"name": "Hollin", "level": 3, "tags": ["a"]})");
    std::string missing = "stale";
    EXPECT_TRUE(JsonUtil::IsDataContainkeys(data, {"name", "level"}, missing));
    EXPECT_EQ(missing, "");
    // Absent keys are reported in the order they were asked for, joined by ", "; "name" exists and
    // so is left out.
    EXPECT_FALSE(JsonUtil::IsDataContainkeys(data, {"x", "name", "y"}, missing));
    EXPECT_EQ(missing, "x, y");
    // An array has no keys, so it fails a request for one yet meets an empty request.
    EXPECT_FALSE(JsonUtil::IsDataContainkeys(json::array(), {"name"}));
    EXPECT_TRUE(JsonUtil::IsDataContainkeys(json::array(), {}));

    EXPECT_EQ(JsonUtil::TryGetValue(data, "name", "-"), "Hollin");
    // Values other than strings come back as their JSON text.
    EXPECT_EQ(JsonUtil::TryGetValue(data, "level", "-"), "3");
    EXPECT_EQ(JsonUtil::TryGetValue(data, "tags", "-"), R"(["a"])");
    EXPECT_EQ(JsonUtil::TryGetValue(data, "absent", "-"), "-");
    EXPECT_EQ(JsonUtil::TryGetValue(json("text"), "name", "-"), "-");
}

TEST(JsonUtilTest, Vectors) {
    EXPECT_EQ(JsonUtil::ConvertJsonToVector3(std::string_view(R"({"x": "1.5", "y": "-2", "z": 3})")),
              Engine::Vector3(1.5f, -2, 3));
    // An axis the object lacks stays 0.
    EXPECT_EQ(JsonUtil::ConvertJsonToVector3(std::string_view(R"({"y": "4"})")), Engine::Vector3(0, 4, 0));
    EXPECT_EQ(JsonUtil::ConvertJsonToVector3(std::string_view()), Engine::Vector3::zero());
    EXPECT_EQ(JsonUtil::ConvertJsonToVector3(std::string_view("")), Engine::Vector3::zero());
    EXPECT_THROW(JsonUtil::ConvertJsonToVector3(std::string_view(R"({"x": "left"})")), JsonUtilError);
    EXPECT_THROW(JsonUtil::ConvertJsonToVector3(std::string_view("{")), JsonUtilError);

    EXPECT_EQ(JsonUtil::ConvertVector3ToJsonStr({1.5f, -2, 0}), "{'x':1.5,'y':-2,'z':0}");
    EXPECT_EQ(JsonUtil::ConvertVector2ToJsonStr({0.25f, 10}), "{'x':0.25,'y':10}");
}

TEST(JsonUtilTest, Lists) {
    const auto list = JsonUtil::ConvetJsonToList(std::string_view(R"([1, "two", {"three": 3}])"));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1], "two");
    EXPECT_EQ(list[2]["three"], 3);
    EXPECT_TRUE(JsonUtil::ConvetJsonToList(std::string_view()).empty());
    EXPECT_TRUE(JsonUtil::ConvetJsonToList(std::string_view("")).empty());
    // Well-formed JSON still throws when its top level is not an array.
    EXPECT_THROW(JsonUtil::ConvetJsonToList(std::string_view(R"({"a": 1})")), JsonUtilError);
    EXPECT_THROW(JsonUtil::ConvetJsonToList(std::string_view("[1,")), JsonUtilError);
}

}  // namespace
