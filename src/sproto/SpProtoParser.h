#pragma once

#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sproto/SpProtoParserListener.h"
#include "sproto/SpProtocol.h"
#include "sproto/SpType.h"

// A line and brace scanner for the schema language: blocks `header { ... }`, one field per line
// (`name tag : type`, `*type` for arrays), protocols `name tag { request {...} response {...} }`, and
// one level of nested type blocks placed before the enclosing type's fields. Text outside that
// language raises SpSchemaError.
class SpProtoParser {
public:
    explicit SpProtoParser(SpProtoParserListener& listener) : mListener(listener) {}

    void Parse(std::string_view text);
    void Parse(std::istream& stream);

    // Drops carriage returns and trims the text.
    static std::string PreProcess(std::string_view text);
    static bool IsProtocol(std::string_view header);
    std::shared_ptr<SpProtocol> NewProtocol(std::string_view header) const;
    std::shared_ptr<SpType> NewType(std::string_view header) const;
    // A field from one line, or nullptr when the line is not three tokens.
    std::shared_ptr<SpField> NewField(std::string_view text, size_t start, size_t end) const;
    // Splits at blanks, tabs, newlines and colons, dropping empty pieces.
    static std::vector<std::string_view> SplitSpace(std::string_view text);

    static constexpr std::string_view sDelimiters = "{}\n";
    static constexpr std::string_view sSpace = " \t\n";
    static constexpr std::string_view sFieldSpace = " \t\n:";

private:
    void Scan(std::string_view text);
    [[noreturn]] void Fail(const std::string& problem) const;

    SpProtoParserListener& mListener;
    std::shared_ptr<SpProtocol> mCurrentProtocol;
    std::shared_ptr<SpType> mCurrentType;
    std::shared_ptr<SpType> mLastType;
    // For error messages: the text being scanned and where the scanner is.
    std::string_view mText;
    size_t mAt = 0;
    // Lines of the given text that the trimming in PreProcess removed before mText.
    size_t mLeadingLines = 0;
};
