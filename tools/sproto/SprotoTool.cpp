// sproto: encode, decode, pack, unpack and dump messages, and build and read request envelopes, for
// people who write schemas and debug traffic. Binary data is hexadecimal text on both sides.

#include <fmt/format.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "SprotoJson.h"
#include "engine/core/Debug.h"
#include "engine/core/Errors.h"
#include "sproto/SpCodec.h"
#include "sproto/SpDecimal.h"
#include "sproto/SpPacker.h"
#include "sproto/SpProtoParser.h"
#include "sproto/SpRpc.h"
#include "sproto/SpTypeManager.h"
#include "sproto/SprotoUtil.h"

namespace {

using Json = SprotoJson::Json;
using SprotoJson::DumpJson;
using SprotoJson::ParseHex;
using SprotoJson::ReadValue;
using SprotoJson::ToHex;
using SprotoJson::ToJson;

// Every failure of the tool: one line on standard error, exit status 2.
class ToolError : public Engine::Error {
public:
    explicit ToolError(const std::string& message) : Engine::Error("sproto-tool", message) {}
};

// Printed for a lone help or --help. A wrong command line gets a one-line ToolError instead.
const char* kUsage =
    "usage: sproto encode --schema FILE --type NAME [--pack]   (JSON on stdin)\n"
    "       sproto decode --schema FILE --type NAME [--unpack] (hex on stdin)\n"
    "       sproto pack | unpack                               (hex on stdin)\n"
    "       sproto request --c2s FILE --s2c FILE --proto NAME [--session N] (optional JSON on stdin)\n"
    "       sproto dispatch --c2s FILE --s2c FILE              (hex on stdin)\n"
    "       sproto dump --schema FILE --type NAME              (hex on stdin)\n"
    "--extended (with any command that reads schemas): read them in the extended dialect: # comments,\n"
    "double, integer(N) decimals, binary, maps *Type(key), nesting at any depth\n";

// Options with a value are kept in values under their name without the dashes; the three switches
// have their own fields.
struct Options {
    std::string command;
    std::map<std::string, std::string> values;
    bool pack = false;
    bool unpack = false;
    bool extended = false;

    // A missing option is found here, when the command asks for it, and not in ParseArgs: encode
    // without a schema says "encode needs --schema". The reference points into values, so it lives
    // as long as these Options.
    const std::string& Need(const std::string& name) const {
        auto it = values.find(name);
        if (it == values.end()) throw ToolError(fmt::format("{0} needs --{1}", command, name));
        return it->second;
    }
};

// Checks each option against the list of the given command, so "pack --schema x" is an error and
// not silently ignored. A new option has to be added to the list, and a switch without a value
// also needs its own branch below, or it would swallow the next argument.
Options ParseArgs(int argc, char** argv) {
    if (argc < 2) throw ToolError("no command given (encode, decode, pack, unpack, request, dispatch, dump)");
    Options o;
    o.command = argv[1];
    static const std::map<std::string, std::vector<std::string>> kAllowed = {
        {"encode", {"schema", "type", "pack", "extended"}},
        {"decode", {"schema", "type", "unpack", "extended"}},
        {"pack", {}},
        {"unpack", {}},
        {"request", {"c2s", "s2c", "proto", "session", "extended"}},
        {"dispatch", {"c2s", "s2c", "extended"}},
        {"dump", {"schema", "type", "extended"}},
    };
    auto allowed = kAllowed.find(o.command);
    if (allowed == kAllowed.end()) throw ToolError(fmt::format("unknown command \"{0}\"", o.command));
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0) throw ToolError(fmt::format("unexpected argument \"{0}\"", arg));
        std::string name = arg.substr(2);
        const auto& names = allowed->second;
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            throw ToolError(fmt::format("{0} has no option {1}", o.command, arg));
        }
        if (name == "pack") {
            o.pack = true;
        } else if (name == "unpack") {
            o.unpack = true;
        } else if (name == "extended") {
            o.extended = true;
        } else {
            if (i + 1 >= argc) throw ToolError(fmt::format("option {0} needs a value", arg));
            // Takes the next argument as it is, even with a leading dash, so "--session -5" works.
            // The increment keeps the loop from reading the value as an option. A repeated option
            // keeps its last value.
            o.values[name] = argv[++i];
        }
    }
    return o;
}

std::string ReadAll(std::istream& in) {
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Text of the schema that the grammar skips: one line on standard error each, before the result.
std::shared_ptr<SpTypeManager> LoadSchema(const std::string& path, bool extended) {
    return SprotoJson::LoadSchema(path, extended, [&path](std::size_t line, const std::string& problem) {
        std::fprintf(stderr, "%s\n", SprotoJson::WarningLine(path, line, problem).c_str());
    });
}

// Built-in types such as integer are refused with the same message as missing ones, since the
// commands work on records.
std::shared_ptr<SpType> FindType(SpTypeManager& m, const std::string& name) {
    auto type = m.GetType(name);
    if (!type || m.IsBuildinType(type.get())) throw ToolError(fmt::format("unknown type {0}", name));
    return type;
}

// Counts from the stream's offset and not from its current position, so a stream that has just
// been written or read still shows its whole content.
std::string ContentHex(const SpStream& s) {
    return ToHex(s.Data() + s.Offset(), static_cast<size_t>(s.Length()));
}

SpStream StreamOf(const std::vector<uint8_t>& bytes) {
    SpStream s(static_cast<int>(bytes.size()));
    s.Write(bytes);
    // Writing leaves the position behind the last byte; without going back, a reader would start
    // at the end.
    s.Position(s.Offset());
    return s;
}

void CheckValue(const SpTypeManager& m, const SpType& type, const SpObject& value) {
    const std::vector<std::string> problems = SprotoJson::Problems(m, type, value);
    if (problems.empty()) return;
    std::string text = problems[0];
    for (size_t i = 1; i < problems.size(); ++i)
        text += "\nsproto: " + problems[i];
    throw ToolError(text);
}

std::shared_ptr<SpStream> UnpackOrFail(SpStream& in) {
    auto out = SpPacker::Unpack(&in);
    if (!out) throw ToolError("truncated data: the packed input ends inside a segment");
    // Puts the position at the start, since the callers read the result from its first byte.
    out->Position(out->Offset());
    return out;
}

// Tells two failures apart: running out of bytes throws in the stream, while other data that does
// not fit gives an empty result. Callers can rely on a value that is not null.
SpObjectPtr DecodeOrFail(SpTypeManager& m, const std::shared_ptr<SpType>& type, SpStream& s) {
    SpObjectPtr value;
    try {
        value = m.Codec().Decode(type.get(), &s);
    } catch (const SpStreamError& e) {
        throw ToolError(fmt::format("truncated data: the record of {0} ends early", type->Name));
    }
    if (!value) throw ToolError(fmt::format("the data does not decode as {0}", type->Name));
    return value;
}

// Takes the client's side: s2c is the host schema and must define the type package, by which
// dispatch reads the header, while the attached c2s schema supplies the protocols that request
// encodes.
std::shared_ptr<SpRpc> MakeRpc(const Options& o) {
    auto s2c = LoadSchema(o.Need("s2c"), o.extended);
    auto c2s = LoadSchema(o.Need("c2s"), o.extended);
    auto rpc = SpRpc::Create(s2c, "package");
    if (!rpc) throw ToolError(fmt::format("the s2c schema {0} has no type package", o.Need("s2c")));
    rpc->Attach(c2s);
    return rpc;
}

std::string Run(const Options& o, const std::string& input) {
    const std::string& c = o.command;
    if (c == "encode") {
        auto m = LoadSchema(o.Need("schema"), o.extended);
        auto type = FindType(*m, o.Need("type"));
        SpObjectPtr value = ReadValue(input, o.extended, m.get(), type.get());
        CheckValue(*m, *type, *value);
        auto encoded = m->Codec().Encode(type.get(), value.get());
        if (!encoded) throw ToolError(fmt::format("cannot encode the value as {0}", type->Name));
        if (o.pack) encoded = SpPacker::Pack(encoded.get());
        return ContentHex(*encoded) + "\n";
    }
    if (c == "decode" || c == "dump") {
        auto m = LoadSchema(o.Need("schema"), o.extended);
        auto type = FindType(*m, o.Need("type"));
        SpStream in = StreamOf(ParseHex(input));
        std::shared_ptr<SpStream> data;
        SpStream* record = &in;
        if (o.unpack) {
            data = UnpackOrFail(in);
            record = data.get();
        }
        SpObjectPtr value = DecodeOrFail(*m, type, *record);
        if (c == "decode") return DumpJson(ToJson(value.get())) + "\n";
        std::string text;
        SprotoUtil::DumpObject(value.get(), 0, text);
        if (text.empty() || text.back() != '\n') text += '\n';
        return text;
    }
    if (c == "pack" || c == "unpack") {
        SpStream in = StreamOf(ParseHex(input));
        if (c == "pack") return ContentHex(*SpPacker::Pack(&in)) + "\n";
        return ContentHex(*UnpackOrFail(in)) + "\n";
    }
    if (c == "request") {
        auto rpc = MakeRpc(o);
        const std::string& proto = o.Need("proto");
        int32_t session = 0;
        if (auto it = o.values.find("session"); it != o.values.end()) {
            try {
                size_t used = 0;
                long long v = std::stoll(it->second, &used, 10);
                if (used != it->second.size() || v < INT32_MIN || v > INT32_MAX) throw std::out_of_range("");
                session = static_cast<int32_t>(v);
            } catch (const std::exception&) {
                throw ToolError(
                    fmt::format("invalid session \"{0}\": expected a 32-bit integer", it->second));
            }
        }
        auto protocol = rpc->attachTypeManager()->GetProtocolByName(proto);
        if (!protocol) throw ToolError(fmt::format("unknown protocol {0}", proto));
        SpObjectPtr value;
        if (input.find_first_not_of(" \t\r\n\v\f") != std::string::npos)
            value = ReadValue(input, o.extended, rpc->attachTypeManager().get(), protocol->Request.get());
        if (value && !protocol->Request)
            throw ToolError(fmt::format("protocol {0} has no request type", proto));
        if (value) CheckValue(*rpc->attachTypeManager(), *protocol->Request, *value);
        try {
            return ContentHex(*rpc->Request(proto, value.get(), session)) + "\n";
        } catch (const SpRpcError&) {
            throw ToolError(fmt::format("cannot encode the value as {0}.request", proto));
        }
    }
    if (c == "dispatch") {
        auto rpc = MakeRpc(o);
        SpStream in = StreamOf(ParseHex(input));
        // The header's session, for the answer when the envelope does not know the message.
        int32_t session = 0;
        {
            auto unpacked = UnpackOrFail(in);
            SpObjectPtr header;
            try {
                header = rpc->hostTypeManager()->Codec().Decode(rpc->headerType().get(), unpacked.get());
            } catch (const SpStreamError&) {
                throw ToolError("truncated data: the package header ends early");
            }
            if (!header) throw ToolError("the package header does not decode");
            if (auto s = (*header)["session"]; s && s->IsInt()) session = s->AsInt();
        }
        std::shared_ptr<SpRpcResult> result;
        try {
            result = rpc->Dispatch(&in);
        } catch (const SpStreamError&) {
            throw ToolError("truncated data: the message record ends early");
        }
        Json out;
        static const char* kOps[] = {"Request", "Response", "Unknown"};
        out["op"] = result ? kOps[static_cast<int>(result->Op)] : "Unknown";
        out["session"] = result ? result->Session : session;
        out["protocol"] = result && result->Protocol ? Json(result->Protocol->Name) : Json(nullptr);
        out["value"] = result ? ToJson(result->Arg.get()) : Json(nullptr);
        return DumpJson(out) + "\n";
    }
    throw ToolError(fmt::format("unknown command \"{0}\"", c));
}

}  // namespace

int main(int argc, char** argv) {
    // Library log lines would mix with the tool's own output.
    Engine::Debug::SetConsoleOutput(false);
    // Works only as the sole argument: "encode --help" goes on to ParseArgs, which rejects the
    // option.
    if (argc == 2 && (std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    try {
        Options o = ParseArgs(argc, argv);
        // Read after the arguments are checked, so a mistyped command fails without waiting for
        // input. It is read for each command, so a request without a value still needs its input
        // closed.
        std::string input = ReadAll(std::cin);
        std::string output = Run(o, input);
        std::fwrite(output.data(), 1, output.size(), stdout);
        // Output may still sit in the buffer; flushing before the status is chosen lets a write
        // that fails now, say on a full disk, end in 2.
        return std::fflush(stdout) == 0 ? 0 : 2;
    } catch (const ToolError& e) {
        std::fprintf(stderr, "sproto: %s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sproto: %s\n", e.what());
    }
    // Both handlers fall through to here, so a failure from a library ends with the same status as
    // the tool's own.
    return 2;
}
