#pragma once

#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sproto/SpProtoParserListener.h"
#include "sproto/SpProtocol.h"
#include "sproto/SpSchemaDialect.h"
#include "sproto/SpType.h"

// A line and brace scanner for the schema language: blocks `header { ... }`, one field per line
// (`name tag : type`, `*type` for arrays), protocols `name tag { request {...} response {...} }`, and
// one level of nested type blocks placed before the enclosing type's fields. Text outside that
// language raises SpSchemaError. The extended dialect (see SpSchemaDialect) is read by a scanner of its
// own that keeps a stack of open type blocks.
class SpProtoParser {
public:
    explicit SpProtoParser(SpProtoParserListener& listener, SpSchemaDialect dialect = SpSchemaDialect::Base)
        : mListener(listener), mDialect(dialect) {}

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
    // The extended dialect's comments: from `#` to the end of the line, the line end kept.
    static std::string StripComments(std::string_view text);

    static constexpr std::string_view sDelimiters = "{}\n";
    static constexpr std::string_view sSpace = " \t\n";
    static constexpr std::string_view sFieldSpace = " \t\n:";

private:
    void Scan(std::string_view text);
    void ScanExtended(std::string_view text);
    // One field line of the extended dialect; malformed lines raise SpSchemaError.
    std::shared_ptr<SpField> NewExtendedField(std::string_view line, const SpType& owner) const;
    std::string ExtendedTypeName(std::string_view header, const SpType* enclosing) const;
    // The tag of a field line: a decimal number in 0..32767, else SpSchemaError.
    int16_t FieldTag(std::string_view field, std::string_view text) const;
    size_t LineAt(size_t at) const;
    [[noreturn]] void Fail(const std::string& problem) const;
    // Tells the listener about text at the scanner's place that the grammar skips.
    void Warn(const std::string& problem) const;

    SpProtoParserListener& mListener;
    SpSchemaDialect mDialect;
    std::shared_ptr<SpProtocol> mCurrentProtocol;
    std::shared_ptr<SpType> mCurrentType;
    std::shared_ptr<SpType> mLastType;
    // For error messages: the text being scanned and where the scanner is.
    std::string_view mText;
    size_t mAt = 0;
    // Lines of the given text that the trimming in PreProcess removed before mText.
    size_t mLeadingLines = 0;
};
