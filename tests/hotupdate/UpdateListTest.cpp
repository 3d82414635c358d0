/*
 * Feeds JSON texts to ParseUpdateList and checks both outcomes: a usable list comes back as
 * entries with packs, and an unusable one raises UpdateListError as a whole. The texts are put
 * together around one shared digest.
 */
#include "hotupdate/UpdateInfo.h"

#include <gtest/gtest.h>

namespace {

// Mixed case matters here: the parsed pack must print the digest in lower case.
const char* kMd5 = "0123456789ABCDEF0123456789abcdef";

TEST(UpdateListTest, ParsesEntriesAndIgnoresUnknownKeys) {
    const std::string text = std::string(R"([{"appVersion":"1.0.0.0","appUrl":"u","extra":1,"updateList":[
        {"resVersion":"1.0.0.3","md5":")") +
                             kMd5 + R"(","size":5000,"url":"http://h/p.zip","note":"x"}]}])";
    const auto list = ParseUpdateList(text);
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(list[0].updateList.size(), 1u);
    const PackInfo& p = list[0].updateList[0];
    EXPECT_EQ(p.size, 5000);
    EXPECT_EQ(p.ToString(),
              "resVersion: 1.0.0.3, md5: 0123456789abcdef0123456789abcdef, size: 5000, url: http://h/p.zip");
    EXPECT_TRUE(ParseUpdateList("[]").empty());
}

TEST(UpdateListTest, RefusesListsItCannotUse) {
    // Wraps the fields of one pack in an otherwise valid list, so a refusal can only come from
    // those fields.
    auto pack = [](const std::string& fields) {
        return R"([{"appVersion":"1.0.0.0","appUrl":"u","updateList":[{)" + fields + "}]}]";
    };
    // Complete except for the size, which the cases append. For example, 2147483648 is one more
    // than a signed 32-bit size can hold.
    const std::string good = std::string(R"("resVersion":"1.0.0.3","md5":")") + kMd5 + R"(","url":"x")";
    const std::string cases[] = {
        "",
        "{}",
        "[1]",
        "[777e777777777777774]",
        R"([{"appUrl":"u","updateList":[]}])",
        R"([{"appVersion":"1.0.0.0","appUrl":"u","updateList":{}}])",
        R"([{"appVersion":"one","appUrl":"u","updateList":[]}])",
        R"([{"appVersion":"1.0.0.0","appUrl":5,"updateList":[]}])",
        pack(good),  // no size
        pack(good + R"(,"size":-1)"),
        pack(good + R"(,"size":2147483648)"),
        pack(good + R"(,"size":1.5)"),
        pack(good + R"(,"size":"12")"),
        pack(R"("resVersion":"1.0.0.3","md5":"../../../etc/passwd0000000000000","url":"x","size":1)"),
        pack(R"("resVersion":"1.0.0.3","md5":"abc","url":"x","size":1)"),
        pack(std::string(R"("resVersion":"1.0.0","md5":")") + kMd5 + R"(","size":1)"),  // no url
    };
    for (const std::string& c : cases)
        EXPECT_THROW(ParseUpdateList(c), UpdateListError) << c;
}

}  // namespace
