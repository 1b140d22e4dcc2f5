/* The XCDR interpreter's private parts, shared by the files that implement it: cdr_interpreter.cpp
 * (type checks, the programs, what the walkers share), cdr_interpreter_serialize.cpp (serialization,
 * exact sizes and key hashes), cdr_interpreter_deserialize.cpp (deserialization, skipping and
 * releasing samples) and cdr_interpreter_size.cpp (maximum and minimum sizes). */
#pragma once

#include "cdr/cdr_interpreter.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "cdr/cdr_interpreter_log.h"
#include "cdr/cdr_stream.h"
#include "cdr/cdr_stream_walk.hpp"
#include "cdr/cdr_typecode.h"
#include "osapi/osapi_hash.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_utility.h"

/* What the walkers share: type code queries, members, unions and sequences. */
namespace cdr_interpreter_internal {

using TC = VOXCdrTypeCode;
using Member = VOXCdrTypeCodeMember;

// Nesting depth of types and values the walkers follow; deeper data is refused.
constexpr int kMaxDepth = 100;

uint32_t kindOf(const TC *tc);
const TC *resolve(const TC *tc);
bool isAggregate(uint32_t kind);

enum class Extensibility { Final, Appendable, Mutable };

Extensibility extensibilityOf(const TC *tc);
int cdrKindOf(uint32_t kind);
uint32_t cdrSize(int cdrKind);
uint32_t cdrAlignment(int cdrKind, int version);
uint32_t boundOf(const TC *tc);
bool isUnbounded(uint32_t bound);
uint32_t stringMaximum(const TC *tc);
uint32_t sequenceMaximum(const TC *tc);
uint32_t sampleSize(const TC *tc, int depth = 0);

// The members of an aggregate in serialization order, base type first; each with the record
// that holds its offset.
struct MemberRef {
    const TC *owner;
    uint32_t index;
    const Member *member;
    uint32_t offset;
};

bool collectMembers(const TC *tc, std::vector<MemberRef> &out, int depth = 0);
bool hasKeyMembers(const TC *tc, int depth = 0);
bool selectMembers(const TC *tc, bool keyOnly, std::vector<MemberRef> &out);
bool isDiscriminatorKind(uint32_t kind);

// What the walkers need of a union: its discriminator type and where the discriminator lies.
struct UnionShape {
    const TC *discriminator = nullptr;  // resolved
    uint32_t kind = 0;                  // TCKind of the discriminator
    int cdrKind = -1;
    uint32_t width = 0;                 // in memory and on the wire
    uint32_t offset = 0;                // of the discriminator in the union's record
};

bool unionShape(const TC *tc, UnionShape &u);
uint64_t discriminatorBits(const UnionShape &u, const void *p);
uint64_t widthMask(uint32_t width);
bool labelMatches(int32_t label, uint64_t bits, uint32_t width);
int32_t labelAt(const Member &m, uint32_t index);
bool hasDefaultMember(const TC *tc);
int32_t selectedMember(const TC *tc, const UnionShape &u, uint64_t bits);
bool alwaysSelects(const TC *tc, const UnionShape &u);
MemberRef unionMember(const TC *tc, uint32_t index);

// Program kinds that walk the type code alone and never touch a sample.
constexpr uint32_t kSizeOnlyKinds = VOX_XCDR_PROGRAM_GET_MAX_SIZE | VOX_XCDR_PROGRAM_GET_MIN_SIZE;

bool needsSamples(uint32_t programKindMask);
bool checkAggregate(const TC *tc, std::vector<const TC *> &visiting, int depth, bool samples);
bool checkUnion(const TC *tc, std::vector<const TC *> &visiting, int depth, bool samples);
bool checkType(const TC *tc, std::vector<const TC *> &visiting, int depth, bool samples);
bool slotCallbacks(const TC *type);
bool isText(uint32_t kind);
const void *callbackText(const TC *tc, const void *slot, void *context);
void releaseSlot(const TC *type, void *owner, uint32_t offset, const Member *member, void *context);
void *memberAddress(void *owner, const MemberRef &ref, void *context);

// Sequence value: element count and elements.
struct SequenceView {
    bool present = false;
    bool discontiguous = false;
    uint32_t count = 0;
    void *elements = nullptr;
};

bool sequenceHolder(void *owner, const MemberRef *ref, void **holder, uint32_t *offset,
                    const Member **member);
SequenceView readSequence(const TC *seq, void *owner, const MemberRef *ref, void *context);
void *elementAt(const SequenceView &view, uint32_t index, uint32_t stride);

// Advances a position with the stream's alignment rules; positions are counted from the start,
// alignment from the origin, as in the stream.
class SizeWriter {
public:
    struct PToken {
        uint64_t savedOrigin;
        uint64_t dataStart;
    };
    using DToken = int;
    using EToken = int;

    SizeWriter(int version, uint32_t start) : version_(version), pos_(start), origin_(0) {}
    int version() const { return version_; }
    uint64_t position() const { return pos_; }

    void align(uint32_t n)
    {
        if (n > 1) {
            uint64_t offset = pos_ - origin_;
            pos_ += (n - offset % n) % n;
        }
    }
    bool primitive(int cdrKind, const void *) { return primitiveArray(nullptr, 1, cdrKind); }
    bool primitiveArray(const void *, uint32_t count, int cdrKind)
    {
        if (count == 0) {
            return true;
        }
        align(cdrAlignment(cdrKind, version_));
        pos_ += static_cast<uint64_t>(count) * cdrSize(cdrKind);
        return fits();
    }
    bool u32(uint32_t)
    {
        align(4);
        pos_ += 4;
        return fits();
    }
    bool flag(bool)
    {
        pos_ += 1;
        return fits();
    }
    bool string(const char *text, uint32_t maximum)
    {
        size_t n = (text != nullptr ? std::strlen(text) : 0) + 1;
        if (n > maximum) {
            return false;
        }
        align(4);
        pos_ += 4 + n;
        return fits();
    }
    bool wstring(const uint16_t *text, uint32_t maximum)
    {
        uint64_t units = 0;
        while (text != nullptr && text[units] != 0) {
            ++units;
        }
        if (units + 1 > maximum) {
            return false;
        }
        align(4);
        pos_ += 4 + 2 * units;
        return fits();
    }
    bool dheaderBegin(DToken &) { return u32(0); }
    bool dheaderEnd(DToken) { return true; }
    bool emheaderBegin(EToken &, uint32_t, bool)
    {
        align(4);
        pos_ += 8;
        return fits();
    }
    bool emheaderEnd(EToken) { return true; }
    bool parameterBegin(PToken &token, uint32_t id, bool)
    {
        align(4);
        pos_ += id > 0x3F00u ? 12 : 4;
        token.savedOrigin = origin_;
        token.dataStart = pos_;
        origin_ = pos_;
        return fits();
    }
    bool parameterEnd(PToken &token)
    {
        align(4);
        origin_ = token.savedOrigin;
        return fits();
    }
    bool listEnd()
    {
        align(4);
        pos_ += 4;
        return fits();
    }

private:
    bool fits() const { return pos_ <= 0xFFFFFFFFull; }

    int version_;
    uint64_t pos_;
    uint64_t origin_;
};

// The checks before an operation on samples.
bool validPrograms(const VOXXCdrInterpreterPrograms *programs);
bool validSamplePrograms(const VOXXCdrInterpreterPrograms *programs);
VOXXCdrProgramContext defaultContext();

}  // namespace cdr_interpreter_internal
