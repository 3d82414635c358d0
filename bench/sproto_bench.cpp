// Message encoding against its peers on the same logical data: protobuf (generated classes and
// DynamicMessage) and msgpack-c (packing from and unpacking to msgpack::object in a reused zone).
//
// Messages: the sayhello request; an address book of 10 persons with 2 phones each; a 64 KiB record
// of integer and string arrays. Operations: Encode, Decode, Pack, Unpack, and for sayhello the whole
// Request + Dispatch round trip. A summary of the ratios is printed after the run. Every benchmark is
// named sproto/<message>/<operation>/<implementation>, so `./dev bench sproto` runs the peers too.

#include <benchmark/benchmark.h>
#include <google/protobuf/dynamic_message.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <msgpack.hpp>
#include <string>
#include <vector>

#include "engine/core/Debug.h"
#include "sproto/SpCodec.h"
#include "sproto/SpPacker.h"
#include "sproto/SpRpc.h"
#include "sproto/SpTypeManager.h"
#include "sproto_bench.pb.h"

namespace {

// The schema for the book and record messages, also the source of the "package" type that
// SpRpc::Create is given by name. Field names here must match the keys used in SprotoBook and
// SprotoBig, and the type names must match the lookups in SprotoCase. A leading star marks an
// array field.
const char* kS2C = R"(.package {
    type 0 : integer
    session 1 : integer
}
.Phone {
    number 0 : string
    type 1 : integer
}
.Person {
    name 0 : string
    id 1 : integer
    email 2 : string
    phone 3 : *Phone
}
.AddressBook {
    person 0 : *Person
}
.BigRecord {
    ints 0 : *integer
    longs 1 : *integer
    names 2 : *string
}
)";
// Holds only the sayhello protocol and no package type, so SprotoRoundTrip has to put kS2C in
// front of it to build the server's host schema. The request part is reached as "sayhello.request"
// in SprotoCase.
const char* kC2S = R"(sayhello 1 {
    request {
        what 0 : string
    }
    response {
        error_code 0 : integer
        msg 1 : string
    }
}
)";

// The logical data, built once for every peer.
struct Person {
    std::string name, email;
    int id;
    // Each pair is number first, then type; the loops that unpack it as [n, t] rely on that order.
    std::vector<std::pair<std::string, int>> phones;
};
struct Data {
    std::string what = "hello, server";
    std::vector<Person> people;
    std::vector<int32_t> ints;
    std::vector<int64_t> longs;
    std::vector<std::string> names;
    Data() {
        for (int i = 0; i < 10; ++i) {
            // For i = 4 this gives the name "Person Number 4", id 1000 + 4 * 37 = 1148, a first
            // phone ending in -4 with type 4 % 3 = 1, and the second phone, which is the same for
            // all ten persons.
            people.push_back({"Person Number " + std::to_string(i),
                              "person" + std::to_string(i) + "@example.com",
                              1000 + i * 37,
                              {{"555-0100-" + std::to_string(i), i % 3}, {"555-0199", 1}}});
        }
        // A fixed seed makes the data identical from run to run, so timings and sizes can be
        // compared. The unsigned arithmetic wraps modulo 2^32 by definition: the first step gives
        // 3554416254, so the first int is 3554416254 % 100000 = 16254. The three loops below share
        // x, so reordering them or changing one count alters the data that follows.
        uint32_t x = 12345;
        auto next = [&] { return x = x * 1103515245u + 12345u; };
        for (int i = 0; i < 4096; ++i)
            ints.push_back(static_cast<int32_t>(next() % 100000));
        // Widening before the multiplication matters: a 32-bit value times 1000003 can reach about
        // 4.3e15, which fits in int64_t but would wrap in 32 bits. The results are mostly too
        // large for 32 bits, unlike those in ints.
        for (int i = 0; i < 2048; ++i)
            longs.push_back(static_cast<int64_t>(next()) * 1000003);
        // Enough names for the encoded record to pass 64 KiB.
        for (int i = 0; i < 1340; ++i)
            names.push_back("item-name-" + std::to_string(next() % 1000000) + "-xyzw");
    }
};
// Built on the first call and kept until the program exits, so the references that the fill
// functions take from it stay valid. main encodes the big record before any benchmark runs, which
// keeps this construction out of the timings.
const Data& data() {
    static const Data d;
    return d;
}

// ---- sproto values ----
SpObjectPtr Obj(std::initializer_list<SpArg> kv) {
    // The list is flat, with keys and values alternating, as in {"number", n, "type", t}, so
    // entries have to be added in pairs.
    return std::make_shared<SpObject>(ArgType::Table, kv);
}

SpObjectPtr SprotoHello() {
    return Obj({"what", data().what});
}
// Builds the tree from the inside out: phones into a person, persons into the book. The counts 10
// and 2 repeat the sizes that Data generates and should be changed together with them.
SpObjectPtr SprotoBook() {
    auto people = SpObject::CreateArrayWithCount(10);
    for (const auto& p : data().people) {
        auto phones = SpObject::CreateArrayWithCount(2);
        for (const auto& [n, t] : p.phones)
            phones->Append(Obj({"number", n, "type", t}));
        people->Append(Obj({"name", p.name, "id", p.id, "email", p.email, "phone", phones}));
    }
    return Obj({"person", people});
}
// The three counts repeat the loop limits in Data. The keys are the field names of BigRecord in
// the schema.
SpObjectPtr SprotoBig() {
    auto ints = SpObject::CreateArrayWithCount(4096);
    for (int32_t v : data().ints)
        ints->Append(v);
    auto longs = SpObject::CreateArrayWithCount(2048);
    for (int64_t v : data().longs)
        longs->Append(v);
    auto names = SpObject::CreateArrayWithCount(1340);
    for (const auto& v : data().names)
        names->Append(v);
    return Obj({"ints", ints, "longs", longs, "names", names});
}

// Imports each schema once, when sp() is first called, and keeps the managers for the whole run.
// SprotoMessage holds plain pointers obtained through these managers, so they must not be replaced
// while a benchmark is using one.
struct SprotoFixture {
    std::shared_ptr<SpTypeManager> s2c = SpTypeManager::Import(kS2C);
    std::shared_ptr<SpTypeManager> c2s = SpTypeManager::Import(kC2S);
    // The same schema read in the extended dialect: a message without extensions costs the same.
    std::shared_ptr<SpTypeManager> s2cExtended = SpTypeManager::Import(kS2C, SpSchemaDialect::Extended);
};
SprotoFixture& sp() {
    static SprotoFixture f;
    return f;
}

// codec and type are borrowed through the managers in sp(), while value shares ownership of the
// message tree. A copy of this struct is therefore cheap and refers to the same tree.
struct SprotoMessage {
    SpCodec* codec;
    const SpType* type;
    SpObjectPtr value;
};
// Maps a case name to a codec, a type and a freshly built value. Any name not matched by the tests
// falls through to BigRecord, which is how "big64k" is served; a mistyped name would therefore
// measure the big record instead of failing.
SprotoMessage SprotoCase(const std::string& which) {
    if (which == "sayhello") {
        return {&sp().c2s->Codec(), sp().c2s->GetType("sayhello.request").get(), SprotoHello()};
    }
    if (which == "addressbook")
        return {&sp().s2c->Codec(), sp().s2c->GetType("AddressBook").get(), SprotoBook()};
    // Same schema text and same data as "addressbook"; only the dialect used at import differs, so
    // a difference in time comes from the dialect.
    if (which == "addressbook_extended")
        return {&sp().s2cExtended->Codec(), sp().s2cExtended->GetType("AddressBook").get(), SprotoBook()};
    return {&sp().s2c->Codec(), sp().s2c->GetType("BigRecord").get(), SprotoBig()};
}

// Gives the decoding and packing benchmarks their input, and main the size it prints. The stream
// starts with 1 << 17 = 131072 bytes, twice the 64 KiB that the largest message is meant to pass.
std::shared_ptr<SpStream> Encoded(const SprotoMessage& m) {
    auto s = std::make_shared<SpStream>(1 << 17);
    m.codec->Encode(m.type, m.value.get(), s.get());
    return s;
}

// The value tree and the output stream are made before the loop and the stream is reset on each
// pass, so the loop times encoding and not the building of the message.
void SprotoEncode(benchmark::State& state, std::string which) {
    SprotoMessage m = SprotoCase(which);
    SpStream out(1 << 17);
    for (auto _ : state) {
        out.Reset();
        // A run marked as an error is left out of the summary by SummaryReporter, so its time
        // never enters a ratio.
        if (!m.codec->Encode(m.type, m.value.get(), &out)) state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(out.Data());
    }
    // Each pass writes the same message, so the length left by the last one stands for all of
    // them. The library turns this total into the bytes_per_second counter that the reporter
    // collects.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * out.Length());
}

void SprotoDecode(benchmark::State& state, std::string which) {
    SprotoMessage m = SprotoCase(which);
    auto in = Encoded(m);
    for (auto _ : state) {
        // Decoding reads on from the stream's current position, so the stream is rewound before
        // each pass; otherwise the second pass would not start at the message.
        in->Position(0);
        // v goes out of scope at the end of the pass, so releasing the decoded tree is timed
        // together with building it. The protobuf decoders likewise destroy their message inside
        // the loop.
        SpObjectPtr v = m.codec->Decode(m.type, in.get());
        if (!v) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * in->Length());
}

void SprotoPack(benchmark::State& state, std::string which) {
    auto in = Encoded(SprotoCase(which));
    // The result is dropped; the call is made for its effect on the input, so that the timed
    // passes all start from content already padded.
    SpPacker::Pack(in.get());  // pads the content to whole groups once
    SpStream out(1 << 18);
    for (auto _ : state) {
        out.Reset();
        SpPacker::Pack(in.get(), &out);
        benchmark::DoNotOptimize(out.Data());
    }
    // Counts the bytes read, not the packed bytes written, so that this rate and the one in
    // SprotoUnpack are both in unpacked bytes. The length is the padded one. The packed size is
    // reported separately as a counter.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * in->Length());
    state.counters["packed_bytes"] = out.Length();
}

// Packs once outside the loop, then unpacks the same stream over and over into one reused buffer.
// The rate is taken from the output length, which is the unpacked size.
void SprotoUnpack(benchmark::State& state, std::string which) {
    auto in = Encoded(SprotoCase(which));
    auto packed = SpPacker::Pack(in.get());
    SpStream out(1 << 18);
    for (auto _ : state) {
        out.Reset();
        if (!SpPacker::Unpack(packed.get(), &out)) state.SkipWithError("unpack failed");
        benchmark::DoNotOptimize(out.Data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * out.Length());
}

// One pass covers four steps: the client writes a request, the server dispatches it, the server
// writes a reply for the session it was given, and the client dispatches that reply. Both
// endpoints, the request value and the answer are built beforehand, so schema import is not timed.
void SprotoRoundTrip(benchmark::State& state) {
    // Client: host s2c, attached c2s. Server: the mirror image (its header type with the client's
    // protocols as host, the server's as attached).
    auto client = SpRpc::Create(sp().s2c, "package");
    client->Attach(sp().c2s);
    // The server's host needs both the package header type from kS2C and the sayhello protocol
    // from kC2S, so the two texts are joined and imported as one schema.
    auto serverHost = SpTypeManager::Import(std::string(kS2C) + kC2S);
    auto server = SpRpc::Create(serverHost, "package");
    server->Attach(sp().s2c);
    SpObjectPtr hello = SprotoHello();
    SpObjectPtr answer = Obj({"error_code", 0, "msg", "welcome"});
    SpStream wire(4096);
    int32_t session = 0;
    for (auto _ : state) {
        // Each request gets a new number, starting at 1, and the server's reply carries it back
        // through request->Session, which lets the client tie the reply to this request.
        ++session;
        wire.Reset();
        client->Request("sayhello", hello.get(), session, &wire);
        auto request = server->Dispatch(&wire);
        auto reply = server->Response(request->Session, answer.get());
        auto response = client->Dispatch(reply.get());
        if (!response || !response->Arg) state.SkipWithError("round trip failed");
        benchmark::DoNotOptimize(response);
    }
}

// ---- protobuf ----
void FillPb(hollinbench::SayHello& m) {
    m.set_what(data().what);
}
// The overloads of FillPb let the templates below fill any of the three messages by type alone.
// The add_ calls append, so a message must be empty when passed in; filling it twice would double
// its contents.
void FillPb(hollinbench::AddressBook& m) {
    for (const auto& p : data().people) {
        auto* person = m.add_person();
        person->set_name(p.name);
        person->set_id(p.id);
        person->set_email(p.email);
        for (const auto& [n, t] : p.phones) {
            auto* phone = person->add_phone();
            phone->set_number(n);
            phone->set_type(t);
        }
    }
}
void FillPb(hollinbench::BigRecord& m) {
    for (int32_t v : data().ints)
        m.add_ints(v);
    for (int64_t v : data().longs)
        m.add_longs(v);
    for (const auto& v : data().names)
        m.add_names(v);
}

// The string is kept across passes and clear() leaves its capacity in place, so after the first
// pass the buffer need not grow. No byte count is set here, which means that protobuf is compared
// by time per operation only.
template <class M>
void PbEncode(benchmark::State& state) {
    M m;
    FillPb(m);
    std::string out;
    for (auto _ : state) {
        out.clear();
        m.SerializeToString(&out);
        benchmark::DoNotOptimize(out.data());
    }
}

// A new message is constructed and destroyed on each pass, so its allocations count as part of
// decoding, as they do for the sproto value tree.
template <class M>
void PbDecode(benchmark::State& state) {
    M m;
    FillPb(m);
    const std::string bytes = m.SerializeAsString();
    for (auto _ : state) {
        M parsed;
        if (!parsed.ParseFromString(bytes)) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(parsed);
    }
}

// The factory owns the prototypes it hands out and must outlive the messages made from them. As a
// static it does, and it also reuses the prototype already built for a descriptor.
google::protobuf::DynamicMessageFactory& Factory() {
    static google::protobuf::DynamicMessageFactory f;
    return f;
}

// The dynamic message gets its content by parsing the bytes of a filled generated message, so
// FillPb need not be written again with reflection and both kinds hold the same data. Only the
// serialization is timed.
template <class M>
void DynEncode(benchmark::State& state) {
    M m;
    FillPb(m);
    // The factory keeps ownership of the prototype, while the object returned by New() belongs to
    // the caller, hence the unique_ptr on the next line.
    const google::protobuf::Message* proto = Factory().GetPrototype(M::descriptor());
    std::unique_ptr<google::protobuf::Message> dyn(proto->New());
    dyn->ParseFromString(m.SerializeAsString());
    std::string out;
    for (auto _ : state) {
        out.clear();
        dyn->SerializeToString(&out);
        benchmark::DoNotOptimize(out.data());
    }
}

// The prototype is looked up once before the loop, but New() is called inside it, so creating and
// freeing the dynamic message is part of the measured cost.
template <class M>
void DynDecode(benchmark::State& state) {
    M m;
    FillPb(m);
    const std::string bytes = m.SerializeAsString();
    const google::protobuf::Message* proto = Factory().GetPrototype(M::descriptor());
    for (auto _ : state) {
        std::unique_ptr<google::protobuf::Message> dyn(proto->New());
        if (!dyn->ParseFromString(bytes)) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(dyn);
    }
}

// ---- msgpack (maps keyed by field name, as a self-describing peer) ----
struct MpData {
    // obj does not own its strings, arrays and maps; they lie in zone. The two are kept in one
    // struct so that obj cannot outlive the memory it points into.
    msgpack::zone zone;
    msgpack::object obj;
};

// Copies the characters into the zone, so the object does not depend on the lifetime of s.
msgpack::object MpStr(msgpack::zone& z, const std::string& s) {
    return msgpack::object(s, z);
}

// Builds the msgpack tree from the innermost objects outwards. Making an object with the zone
// copies the container into it, so the local vectors and maps may be destroyed as soon as they
// have been converted. As in SprotoCase, an unmatched name gives the big record.
std::unique_ptr<MpData> MpCase(const std::string& which) {
    auto d = std::make_unique<MpData>();
    msgpack::zone& z = d->zone;
    if (which == "sayhello") {
        std::map<std::string, std::string> m{{"what", data().what}};
        d->obj = msgpack::object(m, z);
    } else if (which == "addressbook") {
        std::vector<msgpack::object> people;
        for (const auto& p : data().people) {
            std::vector<msgpack::object> phones;
            for (const auto& [n, t] : p.phones) {
                // The field names become part of the data and are packed again for each phone and
                // person: 10 persons with 2 phones each write "number" and "type" 20 times. An
                // integer is stored within the object itself, so it needs no zone. std::map orders
                // the keys alphabetically, not by schema tag.
                std::map<std::string, msgpack::object> phone{{"number", MpStr(z, n)},
                                                             {"type", msgpack::object(t)}};
                phones.push_back(msgpack::object(phone, z));
            }
            std::map<std::string, msgpack::object> person{{"name", MpStr(z, p.name)},
                                                          {"id", msgpack::object(p.id)},
                                                          {"email", MpStr(z, p.email)},
                                                          {"phone", msgpack::object(phones, z)}};
            people.push_back(msgpack::object(person, z));
        }
        std::map<std::string, msgpack::object> book{{"person", msgpack::object(people, z)}};
        d->obj = msgpack::object(book, z);
    } else {
        std::map<std::string, msgpack::object> big{{"ints", msgpack::object(data().ints, z)},
                                                   {"longs", msgpack::object(data().longs, z)},
                                                   {"names", msgpack::object(data().names, z)}};
        d->obj = msgpack::object(big, z);
    }
    return d;
}

// Packs the prepared object tree, which matches the sproto side encoding a prepared value tree.
// The buffer starts at 1 << 18 = 262144 bytes and clear() keeps that allocation.
void MpEncode(benchmark::State& state, std::string which) {
    auto d = MpCase(which);
    msgpack::sbuffer buf(1 << 18);
    for (auto _ : state) {
        buf.clear();
        msgpack::pack(buf, d->obj);
        benchmark::DoNotOptimize(buf.data());
    }
}

// Decoding as msgpack-c's fastest users do: into one zone kept from message to message (cleared
// after each, the way the sproto side frees its message), sized for the message so that it never
// grows, and with every string and binary referring to the buffer instead of being copied.
bool MpReferenceAll(msgpack::type::object_type, std::size_t, void*) {
    // Returning true for each type and size means that decoded objects point into the packed
    // buffer, so buf in MpDecode must stay alive and unchanged while they are in use.
    return true;
}

void MpDecode(benchmark::State& state, std::string which) {
    auto d = MpCase(which);
    msgpack::sbuffer buf;
    msgpack::pack(buf, d->obj);
    // Takes the larger of the library's default chunk and four times the packed size. The sayhello
    // map packs to 20 bytes (1 for the map, 5 for the key, 14 for the text), and 4 * 20 = 80 is
    // below the default, so the default is used; the big record gets the multiple.
    msgpack::zone zone(std::max<std::size_t>(MSGPACK_ZONE_CHUNK_SIZE, buf.size() * 4));
    for (auto _ : state) {
        // unpack moves off past the message it has read, so it must start from 0 again on each
        // pass.
        std::size_t off = 0;
        msgpack::object obj = msgpack::unpack(zone, buf.data(), buf.size(), off, &MpReferenceAll);
        benchmark::DoNotOptimize(obj);
        // This invalidates obj, so it has to come after the last use of it. Being inside the loop,
        // the clean-up is timed too.
        zone.clear();
    }
}

// ---- ratios after the run ----
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // The library calls this as results come in. Only plain measurements are recorded; aggregates
    // such as mean or median, which appear with repetitions, and failed runs are skipped. If one
    // name is reported several times, the last value stays.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            // The time is per iteration in the run's own unit, which is nanoseconds by default;
            // Register sets no other unit, and the summary prints the number as ns.
            ns[r.benchmark_name()] = r.GetAdjustedRealTime();
            // Present only for benchmarks that call SetBytesProcessed, which here are the sproto
            // ones other than the round trip.
            auto bps = r.counters.find("bytes_per_second");
            if (bps != r.counters.end()) rate[r.benchmark_name()] = bps->second.value;
        }
        // Hands the runs on unchanged, so the usual console table is still printed.
        ConsoleReporter::ReportRuns(runs);
    }
    // Both maps are keyed by the full benchmark name, such as "sproto/addressbook/Encode/msgpack".
    std::map<std::string, double> ns;
    std::map<std::string, double> rate;

    // Rebuilds the names used in Register and looks them up, so a name changed in one place must
    // be changed in the other or its line silently disappears. Lookups that find nothing are
    // skipped, which lets a filtered run print just the parts it measured.
    void PrintSummary() const {
        std::printf(
            "\nsummary (ns per operation; ratio = peer time / sproto time, above 1 means sproto is "
            "faster)\n");
        for (const char* msg : {"sayhello", "addressbook", "big64k"}) {
            for (const char* op : {"Encode", "Decode"}) {
                const std::string base = std::string("sproto/") + msg + "/" + op + "/";
                auto it = ns.find(base + "sproto");
                if (it == ns.end()) continue;
                std::printf("%-12s %-7s sproto %10.1f ns", msg, op, it->second);
                // Peer time is divided by sproto time: 300 ns against 200 ns prints x1.50. The
                // goal lines further down use the opposite direction.
                for (const char* peer : {"protobuf_generated", "protobuf_dynamic", "msgpack"}) {
                    auto p = ns.find(base + peer);
                    if (p != ns.end())
                        std::printf(" | %s %.1f ns (x%.2f)", peer, p->second, p->second / it->second);
                }
                std::printf("\n");
            }
            for (const char* op : {"Pack", "Unpack"}) {
                const std::string name = std::string("sproto/") + msg + "/" + op + "/sproto";
                auto it = ns.find(name);
                auto r = rate.find(name);
                if (it == ns.end() || r == rate.end()) continue;
                std::printf("%-12s %-7s sproto %10.1f ns  %.2f GB/s of unpacked bytes\n", msg, op, it->second,
                            r->second / 1e9);
            }
        }
        auto rt = ns.find("sproto/sayhello/RequestDispatch/sproto");
        if (rt != ns.end()) std::printf("sayhello     Request+Dispatch round trip %.1f ns\n", rt->second);
        // Divides the time of a by the time of b, so lower is better for a: 90 ns against 100 ns
        // gives 0.90, which meets a goal of 1.0. Nothing is printed unless both benchmarks ran.
        auto show = [&](const char* what, const std::string& a, const std::string& b, double goal,
                        bool faster) {
            auto x = ns.find(a);
            auto y = ns.find(b);
            if (x == ns.end() || y == ns.end()) return;
            const double ratio = x->second / y->second;
            std::printf("goal %-58s %.2f %s\n", what, ratio,
                        (faster ? ratio <= goal : ratio <= goal) ? "met" : "NOT met");
        };
        std::printf("\n");
        show("addressbook Encode sproto/dynamic <= 1", "sproto/addressbook/Encode/sproto",
             "sproto/addressbook/Encode/protobuf_dynamic", 1.0, true);
        show("addressbook Decode sproto/dynamic <= 1", "sproto/addressbook/Decode/sproto",
             "sproto/addressbook/Decode/protobuf_dynamic", 1.0, true);
        show("addressbook Encode sproto/generated <= 3", "sproto/addressbook/Encode/sproto",
             "sproto/addressbook/Encode/protobuf_generated", 3.0, true);
        show("addressbook Decode sproto/generated <= 3", "sproto/addressbook/Decode/sproto",
             "sproto/addressbook/Decode/protobuf_generated", 3.0, true);
        // Decoding builds a value tree as msgpack-c does (msgpack::object in its zone): it should be
        // at least as fast, and encoding should stay ahead.
        for (const char* msg : {"sayhello", "addressbook", "big64k"}) {
            for (const char* op : {"Decode", "Encode"}) {
                const std::string base = std::string("sproto/") + msg + "/" + op + "/";
                // The temporary string behind c_str() lives until the end of the full call, which
                // is long enough because show only prints it.
                show((std::string(msg) + " " + op + " sproto/msgpack <= 1").c_str(), base + "sproto",
                     base + "msgpack", 1.0, true);
            }
        }
        // Here both sides are sproto: the limit of 1.05 lets the extended dialect take up to 5
        // percent longer than the base one.
        show("addressbook Encode extended dialect/base <= 1.05", "sproto/addressbook/Encode/sproto_extended",
             "sproto/addressbook/Encode/sproto", 1.05, true);
        show("addressbook Decode extended dialect/base <= 1.05", "sproto/addressbook/Decode/sproto_extended",
             "sproto/addressbook/Decode/sproto", 1.05, true);
        // These goals are throughputs, where higher is better, so they are tested with >= and do
        // not go through show. A rate of 1.2e9 bytes per second prints as 1.20 GB/s, which meets
        // the Pack goal of 1.0 but would miss the Unpack goal of 1.5.
        for (const auto& [op, goal] : {std::pair{"Pack", 1.0}, std::pair{"Unpack", 1.5}}) {
            auto r = rate.find(std::string("sproto/big64k/") + op + "/sproto");
            if (r == rate.end()) continue;
            std::printf("goal big64k %-6s >= %.1f GB/s: %.2f GB/s %s\n", op, goal, r->second / 1e9,
                        r->second / 1e9 >= goal ? "met" : "NOT met");
        }
    }
};

// Benchmarks are registered at run time because their names are put together from message,
// operation and implementation. The message name is also the argument that selects the data in
// SprotoCase and MpCase.
void Register() {
    for (std::string msg : {"sayhello", "addressbook", "big64k"}) {
        benchmark::RegisterBenchmark(("sproto/" + msg + "/Encode/sproto").c_str(), SprotoEncode, msg);
        benchmark::RegisterBenchmark(("sproto/" + msg + "/Decode/sproto").c_str(), SprotoDecode, msg);
        benchmark::RegisterBenchmark(("sproto/" + msg + "/Pack/sproto").c_str(), SprotoPack, msg);
        benchmark::RegisterBenchmark(("sproto/" + msg + "/Unpack/sproto").c_str(), SprotoUnpack, msg);
        benchmark::RegisterBenchmark(("sproto/" + msg + "/Encode/msgpack").c_str(), MpEncode, msg);
        benchmark::RegisterBenchmark(("sproto/" + msg + "/Decode/msgpack").c_str(), MpDecode, msg);
    }
    for (const char* op : {"Encode", "Decode"}) {
        // The name keeps "addressbook" as its message so that the result stands beside the base
        // one, while the argument "addressbook_extended" selects the other type manager.
        benchmark::RegisterBenchmark((std::string("sproto/addressbook/") + op + "/sproto_extended").c_str(),
                                     op[0] == 'E' ? SprotoEncode : SprotoDecode,
                                     std::string("addressbook_extended"));
    }
    benchmark::RegisterBenchmark("sproto/sayhello/RequestDispatch/sproto", SprotoRoundTrip);
    benchmark::RegisterBenchmark("sproto/sayhello/Encode/protobuf_generated",
                                 PbEncode<hollinbench::SayHello>);
    benchmark::RegisterBenchmark("sproto/sayhello/Decode/protobuf_generated",
                                 PbDecode<hollinbench::SayHello>);
    benchmark::RegisterBenchmark("sproto/sayhello/Encode/protobuf_dynamic", DynEncode<hollinbench::SayHello>);
    benchmark::RegisterBenchmark("sproto/sayhello/Decode/protobuf_dynamic", DynDecode<hollinbench::SayHello>);
    benchmark::RegisterBenchmark("sproto/addressbook/Encode/protobuf_generated",
                                 PbEncode<hollinbench::AddressBook>);
    benchmark::RegisterBenchmark("sproto/addressbook/Decode/protobuf_generated",
                                 PbDecode<hollinbench::AddressBook>);
    benchmark::RegisterBenchmark("sproto/addressbook/Encode/protobuf_dynamic",
                                 DynEncode<hollinbench::AddressBook>);
    benchmark::RegisterBenchmark("sproto/addressbook/Decode/protobuf_dynamic",
                                 DynDecode<hollinbench::AddressBook>);
    benchmark::RegisterBenchmark("sproto/big64k/Encode/protobuf_generated", PbEncode<hollinbench::BigRecord>);
    benchmark::RegisterBenchmark("sproto/big64k/Decode/protobuf_generated", PbDecode<hollinbench::BigRecord>);
    benchmark::RegisterBenchmark("sproto/big64k/Encode/protobuf_dynamic", DynEncode<hollinbench::BigRecord>);
    benchmark::RegisterBenchmark("sproto/big64k/Decode/protobuf_dynamic", DynDecode<hollinbench::BigRecord>);
}

}  // namespace

int main(int argc, char** argv) {
    Engine::Debug::SetConsoleOutput(false);
    // Encodes the record on each start, whatever filter is given, so its size can be checked
    // against the intended 64 KiB. It also builds the shared data and imports the schemas before
    // anything is timed.
    std::printf("big64k record: %d bytes encoded\n", Encoded(SprotoCase("big64k"))->Length());
    Register();
    // Reads the benchmark options, including the name filter, and so must come before the run.
    // Registration must be done by then as well, since the run selects from what has been
    // registered.
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The reporter's maps are filled during the run, so the summary can only be printed after it
    // has finished.
    reporter.PrintSummary();
    benchmark::Shutdown();
    return 0;
}
