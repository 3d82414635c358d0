/*
 * Writes an SpObject tree as sproto binary records and reads such records back into values. A
 * record is a 16-bit entry count, then 16-bit entries that hold small values, tag skips or a zero,
 * then one length-prefixed data part for each zero entry, in the same order. Encoding walks the
 * type's fields by tag in EncodeInternal, queues what does not fit an entry, and lets
 * WriteDataPart write it, which recurses for nested records. Decoding mirrors this with
 * DecodeInternal and DecodeDataPart over a bounded Reader. One SpArena per message holds the
 * decoded values; Decode must either Finish it or Discard it.
 */
#include "sproto/SpCodec.h"

#include <fmt/format.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/Debug.h"
#include "engine/core/Errors.h"
#include "runtime/GameLogger.h"
#include "sproto/SpArena.h"
#include "sproto/SpDecimal.h"
#include "sproto/SpTypeManager.h"
#include "sproto/SprotoUtil.h"

namespace {

// A failure while writing one data part; the encoder reports it with a dump of the message.
class EncodeFault : public Engine::Error {
public:
    explicit EncodeFault(const std::string& message) : Engine::Error("sproto", message) {}
};

// A nested record failed (and was reported where it failed); the whole message fails.
struct NestedFailed {};

// Nesting beyond SpCodec::kMaxDepth while decoding; it fails the whole message.
struct DepthExceeded {};

// A short list kept on the stack, spilling to the heap for long records.
template <class T, size_t N>
class SmallList {
public:
    // The push after the Nth first copies the inline entries to the heap, so from then on mHeap
    // holds the whole list and operator[] reads from one place. With N = 32, the 33rd push copies
    // 32 entries and appends one.
    void push_back(const T& v) {
        if (mSize < N) {
            mInline[mSize] = v;
        } else {
            if (mSize == N) mHeap.assign(mInline.begin(), mInline.end());
            mHeap.push_back(v);
        }
        ++mSize;
    }
    size_t size() const { return mSize; }
    const T& operator[](size_t i) const { return mSize <= N ? mInline[i] : mHeap[i]; }

private:
    std::array<T, N> mInline;  // left uninitialised: only the first mSize entries are read
    std::vector<T> mHeap;
    size_t mSize = 0;
};

// The stored payload of a value, checked against the type its kind promises. Kind and payload are
// held separately, so they can disagree; that ends in an EncodeFault, which fails the whole
// message. The reference points into the value and lives no longer than it.
template <class T>
const T& Payload(const SpObject& v, const char* what) {
    const T* p = std::get_if<T>(&v.Value());
    if (!p) throw EncodeFault(fmt::format("SpCodec: the payload of a {0} value has another type", what));
    return *p;
}

// A number for a double or decimal field: an integer of either width, or a double (which a value
// holds without a kind of its own).
std::optional<double> NumberOf(const SpObject& v) {
    if (const auto* i = std::get_if<int32_t>(&v.Value()); i && v.IsInt()) return *i;
    // A double holds integers exactly only up to 2^53 in magnitude, so a larger long may be
    // rounded here.
    if (const auto* l = std::get_if<int64_t>(&v.Value()); l && v.IsLong()) return static_cast<double>(*l);
    if (const auto* d = std::get_if<double>(&v.Value()); d && v.IsNull()) return *d;
    return std::nullopt;
}

// A double is recognised by a Null kind together with a double payload, so IsNull alone does not
// mean that a value is empty.
bool HoldsDouble(const SpObject& v) {
    return v.IsNull() && std::holds_alternative<double>(v.Value());
}

using SpDecimal::kPow10;

SpDecimal::Fault ScaleDecimal(const SpObject& v, int places, int64_t& out) {
    return SpDecimal::Scale(v, places, out);
}

// Fills in a four-byte length written earlier as a placeholder at `at`, then returns to the end so
// that writing goes on. The length does not count its own four bytes: with at = 10 and the end at
// 22, it is 22 - 10 - 4 = 8.
void PatchLength(SpStream& s, int at) {
    const int end = s.Position();
    s.Position(at);
    s.Write(static_cast<int32_t>(end - at - 4));
    s.Position(end);
}

}  // namespace

struct SpDecodePools;

// A window on the encoded bytes. `data` stays the start of the whole buffer while `pos` and `end`
// are offsets from it, `end` being one past the last readable byte. A nested part gets its own
// Reader with a nearer `end`, so a bad record cannot read into its neighbour.
struct SpCodec::Reader {
    const uint8_t* data;
    int pos;
    int end;
    SpDecodePools* pools;

    const uint8_t* Take(int n) {
        // Comparing n with what is left, rather than pos + n with end, keeps a huge length from
        // overflowing the sum. Nothing is consumed when this throws.
        if (n < 0 || n > end - pos) {
            throw SpStreamError(
                fmt::format("SpStream:Error: read past the end: pos={0} size={1} end={2}", pos, n, end));
        }
        const uint8_t* p = data + pos;
        pos += n;
        return p;
    }
    // Copies the bytes because a value in the stream need not be aligned for its type. They are
    // taken in the machine's own byte order.
    template <class T>
    T Load() {
        T v;
        std::memcpy(&v, Take(sizeof(T)), sizeof(T));
        return v;
    }
    int Remaining() const { return end - pos; }
};

// Decides whether EncodeInternal writes a field at all: a mismatch leaves the field out of the
// record instead of failing it. Only the outer kind is checked for arrays; a wrong element is
// found later by WriteArray and does fail the message. Built-in types are told apart by address,
// so the type pointers must be those of this codec's type manager.
bool SpCodec::IsTypeMatch(const SpField* field, const SpObject* value) const {
    if (!field || !value || !field->Type) return false;
    const ArgType kind = value->Type();
    if (field->IsArray) return kind == ArgType::Array || (field->IsMap() && kind == ArgType::Table);
    const SpType* t = field->Type;
    if (t == mTypeManager.String().get()) return kind == ArgType::String || kind == ArgType::Bytes;
    if (t == mTypeManager.Boolean().get()) return kind == ArgType::Boolean;
    if (t == mTypeManager.Integer().get()) {
        // A decimal also takes a double, and a decimal text to be scaled exactly as written.
        return kind == ArgType::Int || kind == ArgType::Long ||
               (field->IsDecimal && (HoldsDouble(*value) || kind == ArgType::String));
    }
    if (t == mTypeManager.Double().get())
        return kind == ArgType::Int || kind == ArgType::Long || HoldsDouble(*value);
    if (t == mTypeManager.Bytes().get()) return kind == ArgType::Bytes;
    return kind == ArgType::Table;
}

std::shared_ptr<SpStream> SpCodec::Encode(const SpType* type, const SpObject* value) {
    auto stream = std::make_shared<SpStream>(SpStream::DEFAULT_SIZE);
    return Encode(type, value, stream.get()) ? stream : nullptr;
}

std::shared_ptr<SpStream> SpCodec::Encode(std::string_view typeName, const SpObject* value) {
    return Encode(mTypeManager.GetType(typeName).get(), value);
}

// The value is passed a second time as the root, which nested levels use only for the dump in an
// error report. The stream is not rewound on failure, so after false it may hold part of a record.
// An overflow is looked at once, after the whole message was written.
bool SpCodec::Encode(const SpType* type, const SpObject* value, SpStream* stream) {
    if (!type || !value || !stream) return false;
    return EncodeInternal(type, value, *stream, value, 0) && !stream->IsOverflow();
}

bool SpCodec::Encode(std::string_view typeName, const SpObject* value, SpStream* stream) {
    return Encode(mTypeManager.GetType(typeName).get(), value, stream);
}

bool SpCodec::EncodeInternal(const SpType* type, const SpObject* value, SpStream& s, const SpObject* root,
                             int depth) {
    if (!type || !value || mTypeManager.IsBuildinType(type)) return false;
    // Also stops a value that contains itself. The false returned here becomes NestedFailed in the
    // writer of the enclosing field, and each level above returns false without reporting it
    // again.
    if (depth > kMaxDepth) {
        GameLogger::LogError(
            fmt::format("SpCodec: {0} is nested more than {1} levels deep", type->Name, kMaxDepth));
        return false;
    }
    struct Pending {
        const SpField* field;
        const SpObject* value;
    };
    SmallList<Pending, 32> pending;

    // The entry count is known only after the fields were walked, so a zero is written here and
    // replaced at the end.
    const int start = s.Position();
    s.Write(static_cast<int16_t>(0));
    int fn = 0;
    if (type->Fields) {
        const auto& fields = *type->Fields;
        // A value decoded with this type shares the type's key array: its slots are found by tag.
        const SpDict* dict = nullptr;
        if (value->IsTable()) {
            if (auto d = std::get_if<std::shared_ptr<SpDict>>(&value->Value())) {
                // Compares the addresses of the key lists, not their contents. A value with equal
                // names in a list of its own just takes the lookup by name.
                if (&(*d)->Keys() == type->FiledsNames().get()) dict = d->get();
            }
        }
        const std::vector<int>* slots = dict ? &type->NameSlots() : nullptr;
        // The slots were computed for these fields and the value's keys are the type's names; a
        // mismatch (fields changed under the value) falls back to the lookup by name.
        if (dict && (slots->size() != fields.size() || dict->Values().size() != dict->Keys().size())) {
            dict = nullptr;
            slots = nullptr;
        }
        int prevTag = -1;
        // Fields must go in ascending tag order: entries carry no tag of their own, and the
        // decoder counts tags up from zero. A tag without a field is passed over before its slot
        // is looked up.
        for (size_t tag = 0; tag < fields.size(); ++tag) {
            const SpField* f = fields[tag].get();
            if (!f) continue;
            const SpObject* v =
                dict ? dict->Values()[static_cast<size_t>((*slots)[tag])].get() : value->Find(f->Name);
            if (!v || !IsTypeMatch(f, v)) continue;
            const int d = static_cast<int>(tag) - prevTag;
            // An odd entry tells the decoder to jump over unused tags. With the last written tag 1
            // and this one 5, d is 4 and the entry is 5; the decoder stands at tag 2, adds (5 + 1)
            // / 2 = 3 and arrives at 5. The skip counts as an entry in fn. Neighbouring tags (d =
            // 1) need none.
            if (d >= 2) {
                s.Write(static_cast<int16_t>(static_cast<uint16_t>(2 * d - 3)));
                ++fn;
            }
            uint16_t entry = 0;
            if (!f->IsArray && f->Type == mTypeManager.Boolean().get()) {
                const bool* b = std::get_if<bool>(&v->Value());
                if (!b) {
                    SprotoUtil::DumpObjectWithMsg("SpCodec encode error, message: ", root);
                    GameLogger::LogError(
                        fmt::format("SpCodec: the boolean field {0} holds no boolean", f->Name));
                    return false;
                }
                // The same coding as an inline number, 2 * n + 2, with true as 1 and false as 0. A
                // boolean therefore never has a data part, and DecodeDataPart rejects one.
                entry = *b ? 4 : 2;
            } else if (!f->IsArray && f->IsDecimal) {
                int64_t n = 0;
                if (const SpDecimal::Fault fault = ScaleDecimal(*v, f->DecimalPlaces, n);
                    fault != SpDecimal::Fault::None) {
                    SprotoUtil::DumpObjectWithMsg("SpCodec encode error, message: ", root);
                    GameLogger::LogError(
                        fmt::format("SpCodec: the decimal field {0} cannot hold the value: {1}", f->Name,
                                    SpDecimal::Reason(fault, f->DecimalPlaces)));
                    return false;
                }
                // Even entries from 2 up hold n as 2 * n + 2. The largest n is 0x7FFE, giving
                // 0xFFFE; one more would wrap to 0, which means a data part. Negative and larger
                // numbers leave the entry at 0.
                if (n >= 0 && n <= 0x7FFE) entry = static_cast<uint16_t>(n * 2 + 2);
            } else if (!f->IsArray && v->IsInt() && f->Type == mTypeManager.Integer().get()) {
                const int32_t* i = std::get_if<int32_t>(&v->Value());
                if (i && *i >= 0 && *i <= 0x7FFE) entry = static_cast<uint16_t>(*i * 2 + 2);
            }
            // The smallest inline entry is 2, so zero is free to mean that the value follows as a
            // data part. The queue holds plain pointers into the value being encoded, which must
            // not change until they are written.
            if (entry == 0) pending.push_back({f, v});
            s.Write(static_cast<int16_t>(entry));
            ++fn;
            prevTag = static_cast<int>(tag);
        }
    }

    // Data parts come after the last entry and in the order of the zero entries, which is the only
    // thing that links a part to its tag.
    for (size_t i = 0; i < pending.size(); ++i) {
        const Pending& p = pending[i];
        try {
            WriteDataPart(*p.field, *p.value, s, root, depth);
        } catch (const EncodeFault& e) {
            // The record would claim a data part it does not hold: the whole message fails.
            SprotoUtil::DumpObjectWithMsg("SpCodec encode error, message: ", root);
            SprotoUtil::DumpObjectWithMsg("SpCodec encode error, value: ", p.value);
            Engine::Debug::LogException(e);
            return false;
        } catch (const NestedFailed&) {
            return false;
        }
    }

    const int end = s.Position();
    s.Position(start);
    s.Write(static_cast<int16_t>(fn));
    s.Position(end);
    return true;
}

void SpCodec::WriteDataPart(const SpField& field, const SpObject& v, SpStream& s, const SpObject* root,
                            int depth) {
    // The order of these checks matters. A decimal may arrive as text or as a double of Null kind,
    // and a double field may hold an Int; the switch on the kind below would write the first as a
    // string, refuse the second and write the third in four bytes, where the decoder wants eight.
    if (!field.IsArray && field.IsDecimal) {
        // EncodeInternal has scaled this value once already, but kept only whether it fits an
        // entry, so it is scaled again here.
        int64_t scaled = 0;
        if (const SpDecimal::Fault fault = ScaleDecimal(v, field.DecimalPlaces, scaled);
            fault != SpDecimal::Fault::None)
            throw EncodeFault(fmt::format("SpCodec: the decimal field {0} cannot hold the value: {1}",
                                          field.Name, SpDecimal::Reason(fault, field.DecimalPlaces)));
        const std::optional<int64_t> n = scaled;
        // The narrower form is used when the scaled number fits it; the decoder tells the two
        // apart by the length of the part. For example, 40000 takes four bytes and 3000000000
        // takes eight.
        if (*n >= INT32_MIN && *n <= INT32_MAX) {
            s.Write(static_cast<int32_t>(4));
            s.Write(static_cast<int32_t>(*n));
        } else {
            s.Write(static_cast<int32_t>(8));
            s.Write(*n);
        }
        return;
    }
    if (!field.IsArray && field.Type == mTypeManager.Double().get()) {
        const std::optional<double> d = NumberOf(v);
        if (!d) throw EncodeFault(fmt::format("SpCodec: the double field {0} holds no number", field.Name));
        s.Write(static_cast<int32_t>(8));
        s.Write(std::bit_cast<int64_t>(*d));
        return;
    }
    // Must come before the switch, whose Table case would encode the map itself as a single
    // record. A map given as an array goes to WriteArray and yields the same layout, a run of
    // length-prefixed records.
    if (field.IsMap() && v.IsTable()) {
        WriteMap(field, v, s, root, depth);
        return;
    }
    switch (v.Type()) {
        case ArgType::Array:
            WriteArray(field, v, s, root, depth);
            return;
        case ArgType::String: {
            const std::string& text = Payload<std::string>(v, "string");
            s.Write(static_cast<int32_t>(text.size()));
            s.Write(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
            return;
        }
        case ArgType::Int:
            s.Write(static_cast<int32_t>(4));
            s.Write(Payload<int32_t>(v, "Int"));
            return;
        case ArgType::Long:
            s.Write(static_cast<int32_t>(8));
            s.Write(Payload<int64_t>(v, "Long"));
            return;
        case ArgType::Bytes: {
            const SpBytes& bytes = Payload<SpBytes>(v, "Bytes");
            s.Write(static_cast<int32_t>(bytes.size()));
            s.Write(bytes);
            return;
        }
        case ArgType::Table: {
            const int at = s.Position();
            s.Write(static_cast<int32_t>(0));
            // The recursive call has reported its own failure, so a bare marker is thrown. It
            // unwinds to the loop over the data parts of the enclosing record.
            if (!EncodeInternal(field.Type, &v, s, root, depth + 1)) throw NestedFailed{};
            PatchLength(s, at);
            return;
        }
        default:
            throw EncodeFault(fmt::format("SpCodec: field {0} cannot hold this value", field.Name));
    }
}

// Writes an array as one length-prefixed part. Integers, decimals and doubles start with a byte
// giving the element size, booleans take one byte each, and text, bytes and records have a length
// before each element. A bad element throws, since the elements carry no index and leaving one out
// would shift those after it.
void SpCodec::WriteArray(const SpField& field, const SpObject& v, SpStream& s, const SpObject* root,
                         int depth) {
    const auto& list = Payload<std::shared_ptr<SpArray>>(v, "Array");
    const SpType* t = field.Type;
    const int at = s.Position();
    s.Write(static_cast<int32_t>(0));
    if (t == mTypeManager.Integer().get() && field.IsDecimal) {
        std::vector<int64_t> scaled;
        scaled.reserve(list->size());
        // The size byte stands before the elements and holds for all of them, so every value is
        // scaled and measured before the first is written. One number outside the 32-bit range
        // makes the whole array eight bytes wide.
        bool wide = false;
        for (std::size_t k = 0; k < list->size(); ++k) {
            const SpRef& e = (*list)[k];
            int64_t n = 0;
            const SpDecimal::Fault fault =
                e ? ScaleDecimal(*e, field.DecimalPlaces, n) : SpDecimal::Fault::NotANumber;
            if (fault != SpDecimal::Fault::None) {
                throw EncodeFault(fmt::format("SpCodec: decimal array {0} cannot hold its value {1}: {2}",
                                              field.Name, k + 1,
                                              SpDecimal::Reason(fault, field.DecimalPlaces)));
            }
            if (n < INT32_MIN || n > INT32_MAX) wide = true;
            scaled.push_back(n);
        }
        s.Write(static_cast<uint8_t>(wide ? 8 : 4));
        for (int64_t n : scaled) {
            if (wide) {
                s.Write(n);
            } else {
                s.Write(static_cast<int32_t>(n));
            }
        }
    } else if (t == mTypeManager.Double().get()) {
        s.Write(static_cast<uint8_t>(8));
        for (const auto& e : *list) {
            const std::optional<double> d = e ? NumberOf(*e) : std::nullopt;
            if (!d) {
                throw EncodeFault(
                    fmt::format("SpCodec: double array {0} holds a value that is not a number", field.Name));
            }
            s.Write(std::bit_cast<int64_t>(*d));
        }
    } else if (t == mTypeManager.Integer().get()) {
        // Here the kind decides the width, not the number: a single Long, even one holding 5,
        // widens the whole array, and its elements then all decode as Long. This first pass also
        // checks each element, so the second can use them without a null test.
        bool wide = false;
        for (const auto& e : *list) {
            if (!e || (!e->IsInt() && !e->IsLong())) {
                throw EncodeFault(fmt::format(
                    "SpCodec: integer array {0} holds a value that is not an integer", field.Name));
            }
            if (e->IsLong()) wide = true;
        }
        s.Write(static_cast<uint8_t>(wide ? 8 : 4));
        s.CanWrite(static_cast<int>(list->size()) * (wide ? 8 : 4));
        for (const auto& e : *list) {
            int64_t n = e->IsLong() ? Payload<int64_t>(*e, "Long") : Payload<int32_t>(*e, "Int");
            if (wide) {
                s.Write(n);
            } else {
                s.Write(static_cast<int32_t>(n));
            }
        }
    } else if (t == mTypeManager.Boolean().get()) {
        for (const auto& e : *list) {
            if (!e || !e->IsBoolean()) {
                throw EncodeFault(fmt::format(
                    "SpCodec: boolean array {0} holds a value that is not a boolean", field.Name));
            }
            s.Write(static_cast<uint8_t>(Payload<bool>(*e, "Boolean") ? 1 : 0));
        }
    } else if (t == mTypeManager.String().get() || t == mTypeManager.Bytes().get()) {
        // Text and bytes have the same form on the wire, so either kind of element is taken for
        // either type of array. What the reader gets depends on the field's type alone.
        for (const auto& e : *list) {
            if (e && e->IsString()) {
                const std::string& text = Payload<std::string>(*e, "string");
                s.Write(static_cast<int32_t>(text.size()));
                s.Write(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
            } else if (e && e->IsBytes()) {
                const SpBytes& bytes = Payload<SpBytes>(*e, "Bytes");
                s.Write(static_cast<int32_t>(bytes.size()));
                s.Write(bytes);
            } else {
                throw EncodeFault(
                    fmt::format("SpCodec: array {0} holds a value that is not text or bytes", field.Name));
            }
        }
    } else {
        for (const auto& e : *list) {
            if (!e)
                throw EncodeFault(
                    fmt::format("SpCodec: record array {0} holds an empty element", field.Name));
            const int elementAt = s.Position();
            s.Write(static_cast<int32_t>(0));
            if (!EncodeInternal(t, e.get(), s, root, depth + 1)) throw NestedFailed{};
            PatchLength(s, elementAt);
        }
    }
    PatchLength(s, at);
}

// Writes the values of a map as an array of records. The keys are not written: the decoder takes
// them again from the key field inside each record, so a record whose field differs from its key
// comes back under the field's value. Unlike in WriteArray, an empty element is simply left out,
// since position means nothing in a map.
void SpCodec::WriteMap(const SpField& field, const SpObject& v, SpStream& s, const SpObject* root,
                       int depth) {
    const int at = s.Position();
    s.Write(static_cast<int32_t>(0));
    auto element = [&](const SpRef& e) {
        if (!e) return;
        const int elementAt = s.Position();
        s.Write(static_cast<int32_t>(0));
        if (!EncodeInternal(field.Type, e.get(), s, root, depth + 1)) throw NestedFailed{};
        PatchLength(s, elementAt);
    };
    if (auto table = v.AsTable()) {
        for (const auto& [key, e] : *table)
            element(e);
    } else if (auto dict = v.AsSpDict()) {
        for (const auto& e : dict->Values())
            element(e);
    }
    PatchLength(s, at);
}

// The values of a decoded message live in one arena per message (see SpArena): a value is one bump
// of a pointer, refers to its children without counting, and scalars need no destruction at all.
// Where the decoder makes the objects of one message.
struct SpDecodePools {
    // The runs here only hand out room. The objects are registered with the arena and outlive this
    // helper, which lives on the stack of Decode.
    SpDecodePools(SpArena* a, int encodedBytes) : arena(a), most(static_cast<size_t>(encodedBytes) / 2 + 1) {}
    SpArena* arena;
    SpArena::Run<SpObject> nodes;
    SpArena::Run<SpDict> dicts;
    SpArena::Run<SpArray> arrays;
    SpArena::Run<SpDict::KeyList> keys;
    // The key sets the message holds already (records refer to them without counting).
    std::array<const std::vector<std::string>*, 8> held{};
    size_t heldCount = 0;
    // Every value, record and array takes two bytes of the message at least.
    size_t most;
    size_t nextNodes = 8, nextDicts = 2, nextArrays = 2;

    // The room for the next run of one kind: twice the last, up to 256.
    size_t RunSize(size_t& next) {
        // Capping by `most` keeps a tiny message from reserving room it cannot fill: ten encoded
        // bytes give most = 6, so the first run of nodes has 6 places instead of 8. Longer
        // messages get runs of 8, 16, 32 and so on. The result is at least 1, so a run just
        // reserved has room for the next object.
        const size_t n = next < most ? next : most;
        if (next < 256) next *= 2;
        return n;
    }
    template <class... A>
    SpObject* Node(A&&... args) {
        if (nodes.Left() == 0) nodes.Reserve(arena, RunSize(nextNodes));
        return nodes.Make(std::forward<A>(args)...);
    }
    // Gives a record its key list without touching a reference count. The first use of a list puts
    // one counted copy in the arena, which keeps the names alive as long as the message; the
    // returned pointer has an empty owner and merely points at them. Only eight lists are
    // remembered, so a further one is copied again at each use, which costs room but changes
    // nothing in the result.
    SpDict::KeyList Keys(const SpType::NameList& names) {
        for (size_t i = 0; i < heldCount; ++i) {
            if (held[i] == names.get()) return SpDict::KeyList(SpDict::KeyList(), names.get());
        }
        if (keys.Left() == 0) keys.Reserve(arena, 2);
        keys.Make(names);
        if (heldCount < held.size()) held[heldCount++] = names.get();
        return SpDict::KeyList(SpDict::KeyList(), names.get());
    }
};

struct SpDecodeAccess {
    using Pools = SpDecodePools;

    // A value made in place with its kind and payload.
    template <class T, class... A>
    static SpObject* Value(SpArena::Run<SpObject>& run, ArgType type, A&&... args) {
        // The object is counted only after its constructor has returned. If copying the text
        // throws, the place stays uncounted and the arena's cleanup does not destroy an object
        // that was never made.
        auto* obj = new (run.At()) SpObject(type, std::in_place_type<T>, std::forward<A>(args)...);
        run.Made();
        return obj;
    }
    template <class T, class... A>
    static SpObject* Value(Pools& p, ArgType type, A&&... args) {
        if (p.nodes.Left() == 0) p.nodes.Reserve(p.arena, p.RunSize(p.nextNodes));
        return Value<T>(p.nodes, type, std::forward<A>(args)...);
    }
    // Makes the dictionary and the value that refers to it, both in the arena. The value's shared
    // pointer has an empty owner, so it neither counts nor frees the dictionary; the run does
    // that. Passing true to Reserve lets the arena skip the destructors while the message refers
    // to nothing outside itself.
    static SpObject* MakeRecord(Pools& p, const SpType::NameList& names, SpDict*& dict) {
        if (p.dicts.Left() == 0) p.dicts.Reserve(p.arena, p.RunSize(p.nextDicts), true);
        dict = p.dicts.Make(p.Keys(names), p.arena);
        return Value<std::shared_ptr<SpDict>>(p, ArgType::Table, std::shared_ptr<SpDict>(), dict);
    }
    static SpObject* MakeArray(Pools& p, int count, SpArray*& list) {
        if (p.arrays.Left() == 0) p.arrays.Reserve(p.arena, p.RunSize(p.nextArrays), true);
        list = p.arrays.Make(p.arena);
        // Every element starts empty; the decoder sets them in place.
        if (count > 0) list->resize(static_cast<size_t>(count));
        return Value<std::shared_ptr<SpArray>>(p, ArgType::Array, std::shared_ptr<SpArray>(), list);
    }
    static void Set(SpArray& list, int i, SpObject* value) {
        list[static_cast<size_t>(i)].BorrowInPlace(value, list.get_allocator().resource());
    }
    // Text or bytes copied straight into a new value.
    template <class Run>
    static SpObject* Text(Run& run, const uint8_t* p, int n) {
        // The type of `run` picks the overload of Value: the pools reserve more room when needed,
        // while a plain run must already have a place left.
        return Value<std::string>(run, ArgType::String, reinterpret_cast<const char*>(p),
                                  static_cast<size_t>(n));
    }
    template <class Run>
    static SpObject* Bytes(Run& run, const uint8_t* p, int n) {
        return Value<SpBytes>(run, ArgType::Bytes, p, p + n);
    }
    static void Store(SpDict& dict, size_t slot, SpObject* value, SpArena* arena) {
        dict.mValues[slot].BorrowInPlace(value, arena);
    }
    static void MakeNull(SpObject& obj) {
        obj.mValue = std::monostate{};
        obj.mType = ArgType::Null;
    }

    // A map's records as a table keyed by the key field's value (integers by their decimal text); a
    // record without a key has no place in it and is left out, a repeated key keeps the last record.
    static SpObject* KeyedByField(Pools& p, const SpField& key, const SpArray& records) {
        // A run for one table. It is not marked as a container run, so the table's destructor runs
        // whenever the message ends.
        SpArena::Run<SpTable> run;
        run.Reserve(p.arena, 1);
        SpTable* table = run.Make(p.arena);
        SpObject* obj = p.Node();
        obj->mType = ArgType::Table;
        obj->mValue.emplace<std::shared_ptr<SpTable>>(std::shared_ptr<SpTable>(), table);
        for (const SpRef& record : records) {
            const SpObject* k = record ? record->Find(key.Name) : nullptr;
            if (!k) continue;
            if (const auto* text = k->AsString(); text && k->IsString()) {
                // The table borrows the record, which lives in the same arena. Text and integer
                // keys share one space, so a text "7" and the number 7 meet in the same slot. A
                // key of any other kind leaves its record out.
                table->Slot(*text).Borrow(record.get());
            } else if (k->IsInt() || k->IsLong()) {
                table->Slot(std::to_string(k->AsLong())).Borrow(record.get());
            }
        }
        return obj;
    }
};

namespace {

// The first arena chunk: enough for the values of a message of this many encoded bytes.
size_t ArenaSizeFor(int encodedBytes) {
    // Widened before multiplying, so a long message does not overflow an int. A 100-byte message
    // asks for 1712 bytes; SpArena::Create limits the request to 1 MiB, reached at about 87,000
    // encoded bytes, and adds chunks as needed.
    return static_cast<size_t>(encodedBytes) * 12 + 512;
}

}  // namespace

// Decodes one record from the stream's position and leaves the position where reading stopped, so
// bytes after the message remain for the caller. Malformed content and too deep nesting give null,
// while a top-level record cut short throws SpStreamError. On each of these paths the arena is
// discarded along with the values made so far; on success its ownership passes to the returned
// pointer.
SpObjectPtr SpCodec::Decode(const SpType* type, SpStream* stream) {
    if (!type || !stream) return nullptr;
    const int pos = stream->Position();
    const int tail = stream->Tail();
    if (pos < 0 || pos > tail) {
        throw SpStreamError(fmt::format("SpStream:Error: read past the end: pos={0} tail={1}", pos, tail));
    }
    SpArena* arena = SpArena::Create(ArenaSizeFor(tail - pos));
    SpDecodePools pools(arena, tail - pos);
    Reader reader{stream->Data(), pos, tail, &pools};
    SpObject* root = nullptr;
    try {
        root = DecodeInternal(type, reader, 0);
    } catch (const DepthExceeded&) {
        root = nullptr;
    } catch (...) {
        stream->Position(reader.pos);
        arena->Discard();
        throw;
    }
    stream->Position(reader.pos);
    if (!root) {
        arena->Discard();
        return nullptr;
    }
    return arena->Finish(root);
}

SpObjectPtr SpCodec::Decode(std::string_view typeName, SpStream* stream) {
    return Decode(mTypeManager.GetType(typeName).get(), stream);
}

// Reads the entries first, remembering the tags whose value follows, then the data parts in that
// order. Null means the record is malformed; what was made for it stays in the arena, attached to
// nothing, until the message ends.
SpObject* SpCodec::DecodeInternal(const SpType* type, Reader& r, int depth) {
    if (!type || mTypeManager.IsBuildinType(type)) return nullptr;
    if (depth > kMaxDepth) throw DepthExceeded{};
    SpDecodePools& pools = *r.pools;
    const SpType::NameList* namesOf = nullptr;
    const std::vector<int>* slotsOf = nullptr;
    type->NamesAndSlots(namesOf, slotsOf);
    const SpType::NameList& names = *namesOf;
    const std::vector<int>& slots = *slotsOf;
    SpDict* dict = nullptr;
    SpObject* result = names ? SpDecodeAccess::MakeRecord(pools, names, dict) : pools.Node();
    auto store = [&](int tag, SpObject* value) {
        const size_t t = static_cast<size_t>(tag);
        // A tag may lie beyond the slots or have none; its value is then dropped.
        if (!dict || t >= slots.size() || slots[t] < 0) return;
        SpDecodeAccess::Store(*dict, static_cast<size_t>(slots[t]), value, pools.arena);
    };
    int stored = 0;

    const int fn = r.Load<int16_t>();
    SmallList<int, 32> dataTags;
    int tag = 0;
    for (int i = 0; i < fn; ++i) {
        const uint16_t v = r.Load<uint16_t>();
        if (v == 0) {
            // A zero entry takes up its tag now, but its bytes come only after the last entry, so
            // the tag is kept for the second loop.
            dataTags.push_back(tag);
            ++tag;
        } else if (v & 1) {
            tag += (v + 1) / 2;
        } else {
            // A tag the type does not know is passed over, so a record with additional fields can
            // still be read. A known field of a type that cannot be inline fails the record.
            if (const SpField* f = type->GetFieldByTag(tag)) {
                // Undoes 2 * n + 2: an entry of 252 gives 252 / 2 - 1 = 125. A decimal is then
                // divided by its field's power of ten.
                const int n = v / 2 - 1;
                if (f->Type == mTypeManager.Integer().get() && f->IsDecimal) {
                    store(tag, pools.Node(n / kPow10[f->DecimalPlaces]));
                } else if (f->Type == mTypeManager.Integer().get()) {
                    store(tag, pools.Node(static_cast<int32_t>(n)));
                } else if (f->Type == mTypeManager.Boolean().get()) {
                    store(tag, pools.Node(n != 0));
                } else {
                    return nullptr;
                }
                ++stored;
            }
            ++tag;
        }
    }

    for (size_t i = 0; i < dataTags.size(); ++i) {
        const int length = r.Load<int32_t>();
        if (length < 0 || length > r.Remaining()) return nullptr;
        Reader part{r.data, r.pos, r.pos + length, r.pools};
        // Moves past the part before looking at it, so the next one is found even if this field is
        // unknown or its decoder reads less than the full length.
        r.pos += length;
        const SpField* f = type->GetFieldByTag(dataTags[i]);
        if (!f || !f->Type) continue;
        SpObject* value = nullptr;
        if (!DecodeDataPart(*f, part, value, depth)) return nullptr;
        if (value) {
            store(f->Tag, value);
            ++stored;
        }
    }
    // A record without any stored field becomes a Null value, not an empty table. It is still a
    // value and not a null pointer, so a parent stores it; when encoded again, IsTypeMatch refuses
    // it and the field is left out.
    if (stored == 0) SpDecodeAccess::MakeNull(*result);
    return result;
}

namespace {

// The number of length-prefixed elements in an array part; -1 when a length runs past the part.
int CountElements(const uint8_t* data, int pos, int end) {
    // Walks the lengths once before anything is made, so the array gets its exact size and the
    // loop that reads the elements cannot run past the part. Elements of 1 and 4 bytes fill 5 + 8
    // = 13 bytes and give 2; two stray bytes after them give -1.
    int count = 0;
    while (pos < end) {
        if (end - pos < 4) return -1;
        int32_t n;
        std::memcpy(&n, data + pos, 4);
        pos += 4;
        if (n < 0 || n > end - pos) return -1;
        pos += n;
        ++count;
    }
    return count;
}

}  // namespace

// Decodes the bytes of one field into `out`. False fails the enclosing record, whereas true with
// `out` still null only leaves the field unset, as happens when a nested record is bad.
bool SpCodec::DecodeDataPart(const SpField& f, Reader& part, SpObject*& out, int depth) {
    const SpType* t = f.Type;
    const int length = part.Remaining();
    SpDecodePools& pools = *part.pools;
    auto nested = [&](Reader& r) -> SpObject* {
        try {
            // Only a short read is caught here. DepthExceeded is not an SpStreamError, so it
            // passes through to Decode and fails the whole message.
            return DecodeInternal(t, r, depth + 1);
        } catch (const SpStreamError&) {
            // The nested record is shorter than its own entries say: only it fails.
            return nullptr;
        }
    };
    if (!f.IsArray) {
        if (t == mTypeManager.Integer().get() && f.IsDecimal) {
            if (length != 8 && length != 4) return false;
            // The scaled number goes through a double, so an eight-byte one beyond 2^53 may lose
            // its last digits.
            const double n = length == 8 ? static_cast<double>(part.Load<int64_t>()) : part.Load<int32_t>();
            out = pools.Node(n / kPow10[f.DecimalPlaces]);
        } else if (t == mTypeManager.Double().get()) {
            if (length != 8) return false;
            out = pools.Node(std::bit_cast<double>(part.Load<int64_t>()));
        } else if (t == mTypeManager.Integer().get()) {
            // The width on the wire decides the kind: eight bytes make a Long and four an Int,
            // matching what the encoder wrote.
            if (length == 8) {
                out = pools.Node(part.Load<int64_t>());
            } else if (length == 4) {
                out = pools.Node(part.Load<int32_t>());
            } else {
                return false;
            }
        } else if (t == mTypeManager.Boolean().get()) {
            return false;
        } else if (t == mTypeManager.String().get()) {
            const uint8_t* p = part.Take(length);
            out = SpDecodeAccess::Text(pools, p, length);
        } else if (t == mTypeManager.Bytes().get()) {
            const uint8_t* p = part.Take(length);
            out = SpDecodeAccess::Bytes(pools, p, length);
        } else {
            out = nested(part);
        }
        return true;
    }

    SpArray* list = nullptr;
    // The elements of a scalar array are made side by side.
    SpArena::Run<SpObject> items;
    if (t == mTypeManager.Integer().get() || t == mTypeManager.Double().get()) {
        const bool real = t == mTypeManager.Double().get();
        int size = length > 0 ? part.Load<uint8_t>() : 0;
        // The first byte is the element size: a part of 13 bytes with size 4 holds (13 - 1) / 4 =
        // 3 numbers. A size of zero is caught before the division and gives an empty array, and
        // bytes too few for another element are ignored. The size is checked only when there are
        // elements to read.
        const int count = size == 0 ? 0 : (length - 1) / size;
        if (count > 0 && (real ? size != 8 : size != 4 && size != 8)) return false;
        out = SpDecodeAccess::MakeArray(pools, count, list);
        if (count == 0) return true;
        items.Reserve(pools.arena, static_cast<size_t>(count));
        const uint8_t* p = part.Take(count * size);
        const double scale = kPow10[f.DecimalPlaces];
        for (int i = 0; i < count; ++i, p += size) {
            SpObject* item;
            if (real) {
                double v;
                std::memcpy(&v, p, 8);
                item = items.Make(v);
            } else if (f.IsDecimal) {
                int64_t v = 0;
                if (size == 8) {
                    std::memcpy(&v, p, 8);
                } else {
                    int32_t narrow;
                    std::memcpy(&narrow, p, 4);
                    v = narrow;
                }
                item = items.Make(static_cast<double>(v) / scale);
            } else if (size == 8) {
                int64_t v;
                std::memcpy(&v, p, 8);
                item = items.Make(v);
            } else {
                int32_t v;
                std::memcpy(&v, p, 4);
                item = items.Make(v);
            }
            SpDecodeAccess::Set(*list, i, item);
        }
    } else if (t == mTypeManager.Boolean().get()) {
        out = SpDecodeAccess::MakeArray(pools, length, list);
        if (length == 0) return true;
        items.Reserve(pools.arena, static_cast<size_t>(length));
        const uint8_t* p = part.Take(length);
        for (int i = 0; i < length; ++i)
            SpDecodeAccess::Set(*list, i, items.Make(p[i] != 0));
    } else {
        const int count = CountElements(part.data, part.pos, part.end);
        if (count < 0) return false;
        out = SpDecodeAccess::MakeArray(pools, count, list);
        // A map without records also ends here, so it comes back as an empty array and not as an
        // empty table. IsTypeMatch accepts both for a map field.
        if (count == 0) return true;
        const bool text = t == mTypeManager.String().get();
        const bool bytes = t == mTypeManager.Bytes().get();
        // Only text and bytes use this run; records take their values from the pools as they are
        // decoded.
        if (text || bytes) items.Reserve(pools.arena, static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const int n = part.Load<int32_t>();
            const uint8_t* p = part.Take(n);
            if (text) {
                SpDecodeAccess::Set(*list, i, SpDecodeAccess::Text(items, p, n));
            } else if (bytes) {
                SpDecodeAccess::Set(*list, i, SpDecodeAccess::Bytes(items, p, n));
            } else {
                // The offsets are worked out from the start of the whole buffer, as Reader
                // expects, and end with this element.
                Reader element{part.data, static_cast<int>(p - part.data),
                               static_cast<int>(p - part.data) + n, part.pools};
                // A record that fails leaves its element empty.
                if (SpObject* record = nested(element)) SpDecodeAccess::Set(*list, i, record);
            }
        }
        // The table replaces the array as the result, but the array object stays in the arena
        // until the message ends.
        if (f.IsMap()) out = SpDecodeAccess::KeyedByField(pools, *f.MapKeyField, *list);
    }
    return true;
}
