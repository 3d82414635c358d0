#include "sproto/SpProtoParser.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <iterator>

#include "sproto/SpErrors.h"

namespace {

bool IsTrimSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsTrimSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsTrimSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// A decimal number with an optional sign; false when the text is not one or does not fit.
template <class T>
bool ParseDecimal(std::string_view s, T& out) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, 10);
    return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

std::string SpProtoParser::PreProcess(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::copy_if(text.begin(), text.end(), std::back_inserter(out), [](char c) { return c != '\r'; });
    return std::string(Trim(out));
}

void SpProtoParser::Parse(std::string_view text) {
    mCurrentProtocol.reset();
    mCurrentType.reset();
    mLastType.reset();
    std::string prepared = PreProcess(text);
    // Errors name lines of the text as given: count the line ends in the leading white space that
    // the trimming dropped (carriage returns never end a line on their own here).
    const size_t firstText = text.find_first_not_of(" \t\n\r\v\f");
    const std::string_view leading = text.substr(0, firstText == std::string_view::npos ? 0 : firstText);
    mLeadingLines = static_cast<size_t>(std::count(leading.begin(), leading.end(), '\n'));
    Scan(prepared);
    mText = {};
}

void SpProtoParser::Parse(std::istream& stream) {
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    Parse(std::string_view(text));
}

void SpProtoParser::Fail(const std::string& problem) const {
    size_t line =
        1 + mLeadingLines +
        static_cast<size_t>(std::count(mText.begin(), mText.begin() + std::min(mAt, mText.size()), '\n'));
    throw SpSchemaError(fmt::format("schema line {0}: {1}", line, problem));
}

void SpProtoParser::Scan(std::string_view text) {
    mText = text;
    std::vector<std::shared_ptr<SpField>> fields;
    size_t pos = 0;
    for (;;) {
        size_t idx = text.find_first_of(sDelimiters, pos);
        if (idx == std::string_view::npos) break;
        mAt = idx;
        const char c = text[idx];
        if (c == '\n') {
            std::shared_ptr<SpField> field = NewField(text, pos, idx);
            if (field) {
                if (!mCurrentType) Fail(fmt::format("field \"{0}\" outside a type block", field->Name));
                const size_t t = static_cast<size_t>(field->Tag);
                if (t < fields.size()) {
                    fields[t] = std::move(field);
                } else {
                    fields.resize(t);
                    fields.push_back(std::move(field));
                }
            }
        } else if (c == '{') {
            std::string_view header = Trim(text.substr(pos, idx - pos));
            if (IsProtocol(header)) {
                if (mCurrentType || mCurrentProtocol) {
                    Fail(fmt::format("protocol block \"{0}\" inside another block", header));
                }
                mCurrentProtocol = NewProtocol(header);
            } else {
                if (header.empty()) Fail("a block without a name");
                if (mCurrentType && mLastType) {
                    Fail(fmt::format("type block \"{0}\" nested more than one level deep", header));
                }
                if (mCurrentType && !fields.empty()) {
                    Fail(fmt::format("nested type block \"{0}\" after fields of \"{1}\"", header,
                                     mCurrentType->Name));
                }
                mLastType = mCurrentType;
                mCurrentType = NewType(header);
            }
        } else {  // '}'
            if (mCurrentType) {
                if (!fields.empty()) {
                    mCurrentType->Fields = std::move(fields);
                    fields.clear();
                }
                mListener.OnNewType(mCurrentType);
                if (mCurrentProtocol) mCurrentProtocol->AddType(mCurrentType);
                mCurrentType = mLastType;
                mLastType.reset();
            } else if (mCurrentProtocol) {
                mListener.OnNewProtocol(mCurrentProtocol);
                mCurrentProtocol.reset();
            }
        }
        pos = idx + 1;
    }
}

bool SpProtoParser::IsProtocol(std::string_view header) {
    return header.find_first_of(sSpace) != std::string_view::npos;
}

std::shared_ptr<SpProtocol> SpProtoParser::NewProtocol(std::string_view header) const {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (;;) {
        size_t at = header.find_first_of(sSpace, start);
        pieces.push_back(
            header.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    if (pieces.size() != 2) return nullptr;
    int32_t tag = 0;
    if (!ParseDecimal(pieces[1], tag)) {
        Fail(fmt::format("protocol tag \"{0}\" of \"{1}\" is not a 32-bit decimal number", pieces[1],
                         pieces[0]));
    }
    return std::make_shared<SpProtocol>(std::string(pieces[0]), tag);
}

std::shared_ptr<SpType> SpProtoParser::NewType(std::string_view header) const {
    if (header.front() == '.') return std::make_shared<SpType>(std::string(header.substr(1)));
    std::string name(header);
    if (mLastType) name = mLastType->Name + "." + name;
    if (mCurrentProtocol) name = mCurrentProtocol->Name + "." + name;
    return std::make_shared<SpType>(std::move(name));
}

std::vector<std::string_view> SpProtoParser::SplitSpace(std::string_view text) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (start < text.size()) {
        size_t at = text.find_first_of(sFieldSpace, start);
        if (at == std::string_view::npos) at = text.size();
        if (at > start) pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    return pieces;
}

std::shared_ptr<SpField> SpProtoParser::NewField(std::string_view text, size_t start, size_t end) const {
    std::vector<std::string_view> pieces = SplitSpace(text.substr(start, end - start));
    if (pieces.size() != 3) return nullptr;
    int16_t tag = 0;
    if (!ParseDecimal(pieces[1], tag)) {
        Fail(fmt::format("tag \"{0}\" of field \"{1}\" is not a decimal number in -32768..32767", pieces[1],
                         pieces[0]));
    }
    if (tag < 0) Fail(fmt::format("field \"{0}\" has the negative tag {1}", pieces[0], tag));
    std::string_view type = pieces[2];
    bool isArray = false;
    if (type.front() == '*') {
        isArray = true;
        type.remove_prefix(1);
    }
    return std::make_shared<SpField>(std::string(pieces[0]), tag, std::string(type), isArray);
}
