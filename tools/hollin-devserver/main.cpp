// hollin-devserver: a development game server for the client's built-in schemas or a game's own
// client-to-server schema, on the loopback address. The first line of output is the port it listens
// on; then one line per message it sees (none with --quiet).

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DevAnswers.h"
#include "DevGameServer.h"
#include "SprotoJson.h"
#include "common/Flags.h"
#include "net/ProtoEncrypt.h"
#include "net/RSADERParser.h"
#include "sproto/SpTypeManager.h"

namespace {

const char* kUsage =
    "usage: hollin-devserver [--port N] [--host ADDRESS] [--split] [--coalesce N] [--close-after N]\n"
    "                        [--stop-reading] [--oversized] [--bad-body] [--delay MS] [--push-heartbeat "
    "SECONDS]\n"
    "                        [--answer-twice] [--quiet] [--schema FILE.sproto [--extended] [--answers "
    "FILE.json]]\n"
    "       hollin-devserver --make-key-blob PUBLIC_KEY.der [--storage-key HEX]\n"
    "  --port N            listen on port N (0, the default: a free port); the port is the first line "
    "printed\n"
    "  --split             write every frame one byte at a time\n"
    "  --coalesce N        hold answers until N are ready and write them at once\n"
    "  --close-after N     close a connection once it has sent N frames\n"
    "  --stop-reading      read nothing from the clients\n"
    "  --oversized         greet each client with a frame too large for its receive buffer\n"
    "  --bad-body          answer with bodies that do not unpack\n"
    "  --delay MS          wait MS milliseconds before each answer\n"
    "  --push-heartbeat S  push a heartbeat request to every client every S seconds\n"
    "  --answer-twice      write every answer twice (a client must take one)\n"
    "  --quiet             no line per message (sayhello, heartbeat, response): for load tests and\n"
    "                      benchmarks; connections and faults are still printed\n"
    "  --schema FILE       read the requests with this client-to-server schema (its .package type is the\n"
    "                      header); each is printed with its fields as JSON\n"
    "  --extended          read the schema in the extended dialect\n"
    "  --answers FILE      a JSON object: protocol name -> the response record to send; strings may\n"
    "                      hold {field} (the request's field as text; {{ and }} for braces). A protocol\n"
    "                      with a response and no answer gets an empty record\n"
    "  --make-key-blob F   print the stored form (hex) of a DER public key, for the NetPublicKey setting\n";

// Shared by the signal handler, which sets it, and the loop in Run, which polls it; nothing resets
// it.
std::atomic<bool> g_stop{false};

// A handler may do very little safely, so this one just raises the flag. Run then leaves its loop
// on the main thread, and the server is destroyed by the normal return.
extern "C" void OnSignal(int) {
    g_stop = true;
}

// Numbers are read whole: "12x", " 12" and "+1" are refused, never read in part.
int ToInt(const std::string& flag, const std::string& value, long long high = INT_MAX) {
    // The range check comes before the cast, so the value fits an int as long as high is at most
    // INT_MAX; 65536 for --port is refused rather than cut down.
    return static_cast<int>(Hollin::Tools::ParseInt(flag, value, 0, high));
}

// Prints the encoded key as a single hex line. The DER bytes are encoded as read; the parse serves
// as a check and its result is dropped.
int MakeKeyBlob(const std::string& file, const std::string& storageHex) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file);
    std::vector<uint8_t> der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    RSADERParser::ParsePublicKey(der);  // refuses what is not a SubjectPublicKeyInfo
    std::vector<uint8_t> key =
        storageHex.empty() ? ProtoEncrypt::StorageKey() : RSADERParser::HexStringToBytes(storageHex);
    // Two hexadecimal digits make one byte, so a --storage-key of 16 digits passes and one of 14
    // gives 7 bytes and stops here.
    if (key.size() != 8) throw std::runtime_error("the storage key must be 8 bytes (16 hexadecimal digits)");
    std::cout << RSADERParser::BytesToHexString(ProtoEncrypt::EncodePublicKey(der, key)) << "\n";
    return 0;
}

// The game's schema and its answers, every fault refused before the server listens.
void LoadGameSchema(DevGameServer::Options& options, const std::string& file, bool extended,
                    const std::string& answersFile) {
    options.schema =
        SprotoJson::LoadSchema(file, extended, [&file](std::size_t line, const std::string& problem) {
            std::cerr << SprotoJson::WarningLine(file, line, problem) << std::endl;
        });
    if (!options.schema->GetType("package"))
        throw std::runtime_error("the schema " + file +
                                 " has no .package type: every request starts with that header");
    if (!answersFile.empty()) options.answers = DevAnswers::Load(*options.schema, answersFile, extended);
}

int Run(int argc, char** argv) {
    DevGameServer::Options options;
    int pushHeartbeat = 0;
    std::string keyFile, storageKey, schemaFile, answersFile;
    bool extended = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
            return argv[++i];
        };
        if (a == "--port") {
            options.port = ToInt(a, value(), 65535);
        } else if (a == "--host") {
            options.host = value();
        } else if (a == "--split") {
            options.splitWrites = true;
        } else if (a == "--coalesce") {
            options.coalesceFrames = ToInt(a, value());
        } else if (a == "--close-after") {
            options.closeAfterFrames = ToInt(a, value());
        } else if (a == "--stop-reading") {
            options.stopReading = true;
        } else if (a == "--oversized") {
            options.oversizedOnConnect = true;
        } else if (a == "--bad-body") {
            options.badBody = true;
        } else if (a == "--delay") {
            options.delay = std::chrono::milliseconds(ToInt(a, value()));
        } else if (a == "--answer-twice") {
            options.answerTwice = true;
        } else if (a == "--quiet") {
            options.quiet = true;
        } else if (a == "--push-heartbeat") {
            pushHeartbeat = ToInt(a, value());
        } else if (a == "--schema") {
            schemaFile = value();
        } else if (a == "--extended") {
            extended = true;
        } else if (a == "--answers") {
            answersFile = value();
        } else if (a == "--make-key-blob") {
            keyFile = value();
        } else if (a == "--storage-key") {
            storageKey = value();
        } else if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else {
            throw std::runtime_error("unknown option " + a + "\n" + kUsage);
        }
    }
    if (!keyFile.empty()) return MakeKeyBlob(keyFile, storageKey);
    if (schemaFile.empty() && (extended || !answersFile.empty()))
        throw std::runtime_error(std::string(extended ? "--extended" : "--answers") +
                                 " needs --schema (the game's client-to-server schema)");
    if (!schemaFile.empty()) LoadGameSchema(options, schemaFile, extended, answersFile);

    // The printed lines are the log; none are kept in memory, so a long run does not grow.
    options.keepLines = 0;
    std::mutex out;
    DevGameServer server(options, [&out](const std::string& line) {
        std::lock_guard guard(out);
        std::cout << line << std::endl;
    });
    {
        std::lock_guard guard(out);
        std::cout << server.port() << std::endl;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    auto nextPush = std::chrono::steady_clock::now() + std::chrono::seconds(pushHeartbeat);
    while (!g_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (pushHeartbeat > 0 && std::chrono::steady_clock::now() >= nextPush) {
            server.PushHeartbeat();
            nextPush += std::chrono::seconds(pushHeartbeat);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        // A fault per line, each with the program's name.
        std::string text = e.what();
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
            text.insert(at + 1, "hollin-devserver: ");
        std::fprintf(stderr, "hollin-devserver: %s\n", text.c_str());
        return 2;
    }
}
