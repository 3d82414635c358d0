/*
 * Turns schema text into types and protocols and hands each one to the listener when its closing
 * brace is read, so a nested type is reported before the block around it. Parse clears the state
 * of an earlier run, prepares the text and runs Scan or ScanExtended, depending on the dialect.
 * Both jump from one brace or line end to the next and judge the piece of text in between. Scan
 * tracks open blocks in member pointers and warns about much of what it cannot read; ScanExtended
 * keeps a stack and throws instead. Both set mAt, from which Fail and Warn derive the line number.
 */
#include "sproto/SpProtoParser.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <iterator>

#include "runtime/GameLogger.h"
#include "sproto/SpErrors.h"

namespace {

bool IsTrimSpace(char c) {
    // The same six characters that Parse looks past when it counts leading lines. The two sets
    // must agree, or the count would not match what Trim removes.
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
    // std::from_chars takes a minus sign but no plus, so one leading plus is dropped here; a
    // second one makes the text invalid.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, 10);
    // Both checks are needed: "12x" converts without an error but stops at the x, while 40000 read
    // into an int16_t reports an error because it is out of range.
    return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

void SpProtoParserListener::OnWarning(std::size_t line, const std::string& problem) {
    // The problem text may quote braces from the schema. It is passed as an argument, not as part
    // of the format string, so fmt does not take them for placeholders.
    GameLogger::LogWarning(fmt::format("sproto schema line {0}: {1}", line, problem));
}

std::string SpProtoParser::PreProcess(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // "\r\n" becomes "\n", and a carriage return on its own vanishes without ending a line. The
    // trimming that follows also removes the last line end, so both scanners have to deal with a
    // last line that has none.
    std::copy_if(text.begin(), text.end(), std::back_inserter(out), [](char c) { return c != '\r'; });
    return std::string(Trim(out));
}

void SpProtoParser::Parse(std::string_view input) {
    // A run that threw, or that ended inside an open block, leaves these set; without the reset
    // its block would enclose the new text.
    mCurrentProtocol.reset();
    mCurrentType.reset();
    mLastType.reset();
    const bool extended = mDialect == SpSchemaDialect::Extended;
    // Kept in a named variable because text is a view of it for the rest of the function. In the
    // base dialect nothing is stripped and text is the input itself.
    const std::string uncommented = extended ? StripComments(input) : std::string();
    const std::string_view text = extended ? std::string_view(uncommented) : input;
    std::string prepared = PreProcess(text);
    // Errors name lines of the text as given: count the line ends in the leading white space that
    // the trimming dropped (carriage returns never end a line on their own here).
    const size_t firstText = text.find_first_not_of(" \t\n\r\v\f");
    // Text made of white space alone has no first character to find; it counts as having no
    // leading lines.
    const std::string_view leading = text.substr(0, firstText == std::string_view::npos ? 0 : firstText);
    mLeadingLines = static_cast<size_t>(std::count(leading.begin(), leading.end(), '\n'));
    if (extended) {
        ScanExtended(prepared);
    } else {
        Scan(prepared);
    }
    // The view points into prepared, which ends with this function.
    mText = {};
}

void SpProtoParser::Parse(std::istream& stream) {
    // Stream buffer iterators do not skip white space, so the line ends that the scanners depend
    // on survive.
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    Parse(std::string_view(text));
}

size_t SpProtoParser::LineAt(size_t at) const {
    // A line end belongs to the line it ends, since only those before the position are counted.
    // The limit allows a position at the end of the text.
    return 1 + mLeadingLines +
           static_cast<size_t>(std::count(mText.begin(), mText.begin() + std::min(at, mText.size()), '\n'));
}

void SpProtoParser::Fail(const std::string& problem) const {
    throw SpSchemaError(fmt::format("schema line {0}: {1}", LineAt(mAt), problem));
}

void SpProtoParser::Warn(const std::string& problem) const {
    mListener.OnWarning(LineAt(mAt), problem);
}

void SpProtoParser::Scan(std::string_view text) {
    mText = text;
    // The fields of the block being read, indexed by tag, with null in the slots of unused tags.
    // There is one list for all open blocks, which is why a nested block must come before its
    // parent's fields.
    std::vector<std::shared_ptr<SpField>> fields;
    size_t pos = 0;
    for (;;) {
        size_t idx = text.find_first_of(sDelimiters, pos);
        if (idx == std::string_view::npos) break;
        mAt = idx;
        const char c = text[idx];
        // What the grammar skips is reported: a schema that lost a field without a word is worse than
        // one that is refused, and refusing it now would break schemas that work.
        const std::string_view piece = Trim(text.substr(pos, idx - pos));
        if (c == '\n') {
            // The piece starts after the previous delimiter, not at the line's start, so a field
            // on the same line as an opening brace is read too. A piece of three tokens whose tag
            // is bad throws inside NewField and does not reach the warning below.
            std::shared_ptr<SpField> field = NewField(text, pos, idx);
            if (!field && !piece.empty()) {
                Warn(fmt::format("\"{0}\" is left out: a field is \"name tag : type\" on a line of its own",
                                 piece));
            }
            if (field) {
                if (!mCurrentType) Fail(fmt::format("field \"{0}\" outside a type block", field->Name));
                const size_t t = static_cast<size_t>(field->Tag);
                if (t < fields.size()) {
                    // A repeated tag replaces the earlier field.
                    fields[t] = std::move(field);
                } else {
                    // With an empty list, tag 3 first makes three null slots and then lands at
                    // index 3.
                    fields.resize(t);
                    fields.push_back(std::move(field));
                }
            }
        } else if (c == '{') {
            std::string_view header = Trim(text.substr(pos, idx - pos));
            // The header is trimmed, so a blank inside it is what sets "login 1" apart from
            // "Item". A brace on a line of its own has an empty header and fails further down.
            if (IsProtocol(header)) {
                if (mCurrentType || mCurrentProtocol) {
                    Fail(fmt::format("protocol block \"{0}\" inside another block", header));
                }
                mCurrentProtocol = NewProtocol(header);
                // The scan goes on with no protocol open, so the closing brace of this block later
                // finds nothing to close and gives a warning of its own.
                if (!mCurrentProtocol) {
                    Warn(fmt::format(
                        "\"{0}\" is left out: a protocol block starts \"name tag {{\"; the blocks "
                        "inside it are read as types of their own",
                        header));
                }
            } else {
                if (header.empty()) Fail("a block without a name");
                // mLastType is set only while a nested block is open, so both pointers together
                // mean that two levels are already in use.
                if (mCurrentType && mLastType) {
                    Fail(fmt::format("type block \"{0}\" nested more than one level deep", header));
                }
                if (mCurrentType && !fields.empty()) {
                    Fail(fmt::format("nested type block \"{0}\" after fields of \"{1}\"", header,
                                     mCurrentType->Name));
                }
                // This must come before NewType, which reads mLastType to put the enclosing type's
                // name in front.
                mLastType = mCurrentType;
                mCurrentType = NewType(header);
            }
        } else {  // '}'
            if (!piece.empty()) {
                Warn(fmt::format(
                    "\"{0}\" before \"}}\" is left out: a field is read only on a line of its own "
                    "(put the \"}}\" on the next line)",
                    piece));
            }
            if (!mCurrentType && !mCurrentProtocol) Warn("a \"}\" that closes no block");
            if (mCurrentType) {
                if (!fields.empty()) {
                    mCurrentType->Fields = std::move(fields);
                    // A vector that was moved from has no guaranteed content; clearing it makes
                    // sure the next block starts without fields.
                    fields.clear();
                }
                // The fields are in place before the listener sees the type.
                mListener.OnNewType(mCurrentType);
                if (mCurrentProtocol) mCurrentProtocol->AddType(mCurrentType);
                // Goes back to the enclosing type, or to none when this was the outer one. The
                // nesting level is then free for the next sibling block.
                mCurrentType = mLastType;
                mLastType.reset();
            } else if (mCurrentProtocol) {
                mListener.OnNewProtocol(mCurrentProtocol);
                mCurrentProtocol.reset();
            }
        }
        pos = idx + 1;
    }
    // An open block at the end takes whatever text follows its last line end with it.
    mAt = text.size();
    if (mCurrentType) {
        Warn(fmt::format("type block \"{0}\" is not closed and is left out", mCurrentType->Name));
    } else if (mCurrentProtocol) {
        Warn(fmt::format("protocol block \"{0}\" is not closed and is left out", mCurrentProtocol->Name));
    } else if (const std::string_view rest = Trim(text.substr(std::min(pos, text.size()))); !rest.empty()) {
        Warn(fmt::format("\"{0}\" at the end is left out: nothing after the last line end is read", rest));
    }
}

bool SpProtoParser::IsProtocol(std::string_view header) {
    return header.find_first_of(sSpace) != std::string_view::npos;
}

// Splits at each single blank and keeps empty pieces, so "login  1" with two blanks gives three
// pieces and nullptr. The callers choose what that means: Scan warns, ScanExtended throws. A
// second piece that is not a number throws here in either case.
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
    // A leading dot makes the name absolute: neither the enclosing type nor the protocol is put in
    // front. The header must not be empty, which Scan checks before the call.
    if (header.front() == '.') return std::make_shared<SpType>(std::string(header.substr(1)));
    std::string name(header);
    if (mLastType) name = mLastType->Name + "." + name;
    // Inside protocol "login" the block "request" becomes "login.request", the form that
    // SpProtocol::AddType looks for.
    if (mCurrentProtocol) name = mCurrentProtocol->Name + "." + name;
    return std::make_shared<SpType>(std::move(name));
}

// The pieces are views into the text and are valid only as long as it is. Since colons separate
// like blanks, "id 0 : integer" and "id 0:integer" both give "id", "0" and "integer".
std::vector<std::string_view> SpProtoParser::SplitSpace(std::string_view text) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (start < text.size()) {
        size_t at = text.find_first_of(sFieldSpace, start);
        // The last piece ends with the text; start then moves past the size and the loop stops.
        if (at == std::string_view::npos) at = text.size();
        if (at > start) pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    return pieces;
}

int16_t SpProtoParser::FieldTag(std::string_view field, std::string_view text) const {
    int16_t tag = 0;
    if (!ParseDecimal(text, tag)) {
        Fail(fmt::format("tag \"{0}\" of field \"{1}\" is not a decimal number in -32768..32767", text,
                         field));
    }
    // The scanners use the tag as an index, so a negative one would turn into a huge size. The
    // 16-bit type limits a type's list to 32768 slots.
    if (tag < 0) Fail(fmt::format("field \"{0}\" has the negative tag {1}", field, tag));
    return tag;
}

// A wrong number of tokens gives nullptr, so that the caller can warn and go on, but three tokens
// with a bad tag throw. Pieces are not empty, so looking at the type's first character is valid.
std::shared_ptr<SpField> SpProtoParser::NewField(std::string_view text, size_t start, size_t end) const {
    std::vector<std::string_view> pieces = SplitSpace(text.substr(start, end - start));
    if (pieces.size() != 3) return nullptr;
    const int16_t tag = FieldTag(pieces[0], pieces[1]);
    std::string_view type = pieces[2];
    bool isArray = false;
    if (type.front() == '*') {
        isArray = true;
        type.remove_prefix(1);
    }
    return std::make_shared<SpField>(std::string(pieces[0]), tag, std::string(type), isArray);
}

std::string SpProtoParser::StripComments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool comment = false;
    for (char c : text) {
        // The line end closes the comment before the test below, so it is copied and line numbers
        // stay right.
        if (c == '\n') {
            comment = false;
        } else if (c == '#') {
            comment = true;
        }
        if (!comment) out += c;
    }
    return out;
}

namespace {

bool IsNameChar(char c) {
    // The dot is allowed because type names may be qualified, as in "login.request".
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

bool IsName(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), IsNameChar);
}

// Blanks inside parentheses carry no meaning ("*Item( id )"); dropping them keeps the type one piece.
std::string JoinParentheses(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    int depth = 0;
    for (char c : line) {
        if (c == '(') ++depth;
        if (c == ')') --depth;
        // Only blanks inside the parentheses go: "*Item( id )" becomes "*Item(id)", while "*Item
        // (id)" stays two pieces and is refused as a field.
        if (depth > 0 && (c == ' ' || c == '\t')) continue;
        out += c;
    }
    return out;
}

// Decimal places beyond 18 would scale past what 64 bits hold for any value but 0.
constexpr int kMaxDecimalPlaces = 18;

}  // namespace

std::string SpProtoParser::ExtendedTypeName(std::string_view header, const SpType* enclosing) const {
    if (header.front() == '.') return std::string(header.substr(1));
    // The enclosing name already carries the protocol's, so one prefix is enough: "Item" inside
    // "login.request" becomes "login.request.Item".
    if (enclosing) return enclosing->Name + "." + std::string(header);
    if (mCurrentProtocol) return mCurrentProtocol->Name + "." + std::string(header);
    return std::string(header);
}

void SpProtoParser::ScanExtended(std::string_view text) {
    mText = text;
    // One open type block with its own field list, so nested blocks may stand between the fields
    // of the enclosing one and go to any depth.
    struct Open {
        std::shared_ptr<SpType> type;
        std::vector<std::shared_ptr<SpField>> fields;
    };
    std::vector<Open> open;
    size_t pos = 0;
    int line = static_cast<int>(1 + mLeadingLines);
    for (;;) {
        size_t idx = text.find_first_of(sDelimiters, pos);
        mAt = idx == std::string_view::npos ? text.size() : idx;
        const std::string_view piece = Trim(text.substr(pos, mAt - pos));
        // The text's end ends its last line.
        const char c = idx == std::string_view::npos ? '\n' : text[idx];
        // Unlike in Scan, a closing brace ends a field as a line end does, so "{ id 0 : integer }"
        // is read on one line. The field is stored before the brace closes its block.
        if (c == '\n' || c == '}') {
            if (!piece.empty()) {
                if (open.empty())
                    Fail(fmt::format("expected a block, found \"{0}\" outside any block", piece));
                std::shared_ptr<SpField> field = NewExtendedField(piece, *open.back().type);
                field->Line = line;
                auto& fields = open.back().fields;
                const size_t t = static_cast<size_t>(field->Tag);
                // Grows the list up to the tag, leaving null for the tags in between; a repeated
                // tag replaces the earlier field.
                if (t >= fields.size()) fields.resize(t + 1);
                fields[t] = std::move(field);
            }
        }
        if (c == '\n') {
            // Raised after the field is stored, so a field gets the number of the line it stands
            // on.
            ++line;
        } else if (c == '{') {
            if (IsProtocol(piece)) {
                if (!open.empty() || mCurrentProtocol) {
                    Fail(fmt::format("protocol block \"{0}\" inside another block", piece));
                }
                mCurrentProtocol = NewProtocol(piece);
                if (!mCurrentProtocol)
                    Fail(fmt::format("expected a protocol header \"name tag\", found \"{0}\"", piece));
            } else {
                // The leading dot is taken off before the test, so a header of just "." leaves an
                // empty name and is refused.
                if (piece.empty() || !IsName(piece.front() == '.' ? piece.substr(1) : piece)) {
                    Fail(fmt::format("expected a type name before \"{{\", found \"{0}\"", piece));
                }
                open.push_back({std::make_shared<SpType>(
                                    ExtendedTypeName(piece, open.empty() ? nullptr : open.back().type.get())),
                                {}});
            }
        } else if (c == '}') {
            if (!open.empty()) {
                Open done = std::move(open.back());
                open.pop_back();
                if (!done.fields.empty()) done.type->Fields = std::move(done.fields);
                mListener.OnNewType(done.type);
                // The block has already been popped, so an empty stack means it stood directly in
                // the protocol. Deeper types are not offered to the protocol.
                if (mCurrentProtocol && open.empty()) mCurrentProtocol->AddType(done.type);
            } else if (mCurrentProtocol) {
                mListener.OnNewProtocol(mCurrentProtocol);
                mCurrentProtocol.reset();
            } else {
                Fail("a closing \"}\" without an open block");
            }
        }
        // Tested only here, after the last piece has been handled as a line of its own.
        if (idx == std::string_view::npos) break;
        pos = idx + 1;
    }
    // Types are checked first because they are the inner blocks; the message names the innermost
    // one.
    if (!open.empty()) Fail(fmt::format("type block \"{0}\" is not closed", open.back().type->Name));
    if (mCurrentProtocol) Fail(fmt::format("protocol block \"{0}\" is not closed", mCurrentProtocol->Name));
}

std::shared_ptr<SpField> SpProtoParser::NewExtendedField(std::string_view line, const SpType& owner) const {
    // The pieces are views into this string, so it must live until the field has copied them.
    // Errors quote the line as it was written.
    const std::string joined = JoinParentheses(line);
    std::vector<std::string_view> pieces = SplitSpace(joined);
    if (pieces.size() != 3 || !IsName(pieces[0])) {
        Fail(fmt::format("expected a field \"name tag : type\", found \"{0}\"", line));
    }
    const int16_t tag = FieldTag(pieces[0], pieces[1]);
    std::string_view type = pieces[2];
    const bool isArray = type.front() == '*';
    if (isArray) type.remove_prefix(1);
    std::string_view argument;
    bool hasArgument = false;
    if (size_t open = type.find('('); open != std::string_view::npos) {
        // The parenthesis must close at the very end and open only once, which refuses "Item(id"
        // and "Item(a(b))".
        if (type.back() != ')' || type.find('(', open + 1) != std::string_view::npos) {
            Fail(fmt::format("type \"{0}\" of field \"{1}\": expected \"Type(name)\" with one closing \")\"",
                             pieces[2], pieces[0]));
        }
        // In "Item(id)" the parenthesis opens at 4 and the size is 8, so 8 - 4 - 2 = 2 characters
        // are taken from 5: "id". "Item()" gives an empty argument, refused below.
        argument = type.substr(open + 1, type.size() - open - 2);
        type = type.substr(0, open);
        hasArgument = true;
    }
    // This also catches a lone "*" and "(id)", which leave an empty type name.
    if (!IsName(type))
        Fail(fmt::format("expected a type name for field \"{0}\", found \"{1}\"", pieces[0], pieces[2]));
    std::string typeName(type == "binary" ? std::string_view("bytes") : type);
    auto field = std::make_shared<SpField>(std::string(pieces[0]), tag, std::move(typeName), isArray);
    // The full name of the type block in which the field was written.
    field->Scope = owner.Name;
    if (!hasArgument) return field;
    if (type == "integer") {
        int places = -1;
        // ParseDecimal fails on an empty argument, so front() is reached only when there is a
        // character. The sign is tested separately because ParseDecimal accepts a plus.
        if (!ParseDecimal(argument, places) || places < 0 || places > kMaxDecimalPlaces ||
            argument.front() == '+') {
            Fail(fmt::format("field \"{0}\": expected decimal places 0..{1} in integer(N), found \"{2}\"",
                             pieces[0], kMaxDecimalPlaces, argument));
        }
        field->IsDecimal = true;
        field->DecimalPlaces = places;
        return field;
    }
    // Comes after the integer case, so integer(2) is valid with or without the star.
    if (!isArray) {
        Fail(fmt::format("map field \"{0}\" must be an array: expected \"*{1}({2})\"", pieces[0], type,
                         argument));
    }
    // A dot is valid in a type name but not here, since the key names a single field.
    if (!IsName(argument) || argument.find('.') != std::string_view::npos) {
        Fail(fmt::format(
            "map field \"{0}\": expected the name of a field of {1} in parentheses, found \"{2}\"", pieces[0],
            type, argument));
    }
    field->MapKey = std::string(argument);
    return field;
}
