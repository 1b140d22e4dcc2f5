// libFuzzer target over sample deserialization: the input is a CDR buffer (encapsulation header
// first) read as a data-holder sequence, a message identity and a binary property; each sample read
// is serialized again with an exact size query and released. Inputs whose first byte is 'U' are
// union samples instead: the second byte picks the type (a union, or a struct holding unions as a
// member, array elements, sequence elements, an optional member and inside another union) and the
// extensibility of each type; the rest is the CDR buffer, read by the interpreter, skipped, sized,
// written again and printed through dynamic data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_quiet.h"
#include "cdr/cdr_interpreter.h"
#include "cdr/cdr_stream.h"
#include "cdr/cdr_typecode.h"
#include "redevadi/builtin/dds_c_infrastructure_types_plugin.h"
#include "redevadi/common/dds_c_primitive_sequences.h"
#include "redevadi/dynamicdata/dds_c_dynamic_data.h"
#include "redevadi/typecode/dds_c_interpreter_support.h"
#include "redevadi/typecode/dds_c_print_format.h"
#include "osapi/osapi_heap.h"
#include "cdr_typecode_fixture.h"

namespace unions {

// union U switch (long) { case 1: short a; case 2: case 3: string<16> s; case 4: double x; }
struct U {
    // Each member has its own storage and d only tells which one is meant, so s can be freed
    // without looking at d as long as it is null when unset.
    int32_t d;
    int16_t a;
    char *s;
    double x;
};

// union N switch (octet) { case 1: U u; case 2: sequence<long> seq; default: long l; }
struct N {
    uint8_t d;
    U u;
    DDS_LongSeq seq;
    int32_t l;
};

// struct F { U u; U arr[2]; @optional U opt; sequence<U> list; N n; }
struct F {
    U u;
    U arr[2];
    U *opt;
    DDS_Sequence list;
    N n;
};

// Serves as the finalizer in U's type plugin and as the step release() repeats for each U.
// Clearing s keeps a second call from freeing the same string.
VOXBoolean finalizeU(void *sample)
{
    U *u = static_cast<U *>(sample);
    VOXOsapiHeap_freeString(u->s);
    u->s = nullptr;
    return VOX_TRUE;
}

// The type codes hold the addresses of one another and of arrays in this object, so it must stay
// where it was built: a copy would still point into the original.
struct Types {
    VOXCdrTypeCode longTc {}, shortTc {}, doubleTc {}, octetTc {}, stringTc {}, seqLongTc {}, arrayTc {}, seqUTc {};
    int32_t sLabels[2] = {2, 3};
    VOXCdrTypeCodeMember uMembers[3] {}, nMembers[3] {}, fMembers[5] {};
    // For a union, entry 0 locates the discriminator and the members follow from 1, hence 4
    // entries for 3 members. The struct F has no discriminator, so 5 members take 5 entries.
    VOXXCdrMemberAccessInfo uAccess[4] {}, nAccess[4] {}, fAccess[5] {};
    VOXXCdrSampleAccessInfo uSai {}, nSai {}, fSai {};
    VOXXCdrTypePlugin uPlugin {};
    VOXCdrTypeCode u {}, n {}, f {};

    static VOXCdrTypeCode typeCode(uint32_t kind) { return cdrfixture::primitive(kind); }

    // A member with one case label (0: none).
    static VOXCdrTypeCodeMember member(const char *name, int32_t id, VOXCdrTypeCode *type, int32_t label)
    {
        // Label 0 means none, so this helper cannot express case 0. A member with several labels
        // passes 0 and then has _labels and _labelCount set by the caller, as s does for cases 2
        // and 3.
        VOXCdrTypeCodeMember m = cdrfixture::member(name, id, type, VOX_CDR_MEMBER_FLAG_REQUIRED);
        m._labelCount = label != 0 ? 1 : 0;
        m._label = label;
        return m;
    }

    static VOXXCdrSampleAccessInfo sai(uint32_t size, VOXXCdrMemberAccessInfo *access)
    {
        VOXXCdrSampleAccessInfo info {};
        info.language = VOX_XCDR_SAMPLE_ACCESS_INFO_GENERATED;
        info.typeSize = size;
        info.memberAccessInfos = access;
        return info;
    }

    Types()
    {
        longTc = typeCode(VOX_CDR_TK_LONG);
        shortTc = typeCode(VOX_CDR_TK_SHORT);
        doubleTc = typeCode(VOX_CDR_TK_DOUBLE);
        octetTc = typeCode(VOX_CDR_TK_OCTET);
        stringTc = typeCode(VOX_CDR_TK_STRING);
        stringTc._length = 16;
        uMembers[0] = member("a", 1, &shortTc, 1);
        uMembers[1] = member("s", 2, &stringTc, 0);
        uMembers[1]._labelCount = 2;
        uMembers[1]._labels = sLabels;
        uMembers[2] = member("x", 3, &doubleTc, 4);
        uAccess[0].offset = offsetof(U, d);
        uAccess[1].offset = offsetof(U, a);
        uAccess[2].offset = offsetof(U, s);
        uAccess[3].offset = offsetof(U, x);
        uSai = sai(sizeof(U), uAccess);
        uPlugin.finalizeSample = finalizeU;
        u = typeCode(VOX_CDR_TK_UNION);
        u._name = const_cast<char *>("U");
        u._typeCode = &longTc;
        u._memberCount = 3;
        u._members = uMembers;
        u._sampleAccessInfo = &uSai;
        u._typePlugin = &uPlugin;

        seqLongTc = typeCode(VOX_CDR_TK_SEQUENCE);
        seqLongTc._typeCode = &longTc;
        seqLongTc._length = 8;
        seqLongTc._sampleAccessInfo = &DDS_g_sai_seq;
        nMembers[0] = member("u", 1, &u, 1);
        nMembers[1] = member("seq", 2, &seqLongTc, 2);
        nMembers[2] = member("l", 3, &longTc, 3);
        nAccess[0].offset = offsetof(N, d);
        nAccess[1].offset = offsetof(N, u);
        nAccess[2].offset = offsetof(N, seq);
        nAccess[3].offset = offsetof(N, l);
        nSai = sai(sizeof(N), nAccess);
        n = typeCode(VOX_CDR_TK_UNION);
        n._name = const_cast<char *>("N");
        n._typeCode = &octetTc;
        // A zero-based index into nMembers that makes l the default branch: a d of 7 matches no
        // label and selects l.
        n._defaultIndex = 2;
        n._memberCount = 3;
        n._members = nMembers;
        n._sampleAccessInfo = &nSai;

        arrayTc = typeCode(VOX_CDR_TK_ARRAY);
        arrayTc._typeCode = &u;
        arrayTc._length = 2;
        arrayTc._dimensionCount = 1;
        seqUTc = typeCode(VOX_CDR_TK_SEQUENCE);
        seqUTc._typeCode = &u;
        seqUTc._length = 4;
        seqUTc._sampleAccessInfo = &DDS_g_sai_seq;
        fMembers[0] = member("u", 1, &u, 0);
        fMembers[1] = member("arr", 2, &arrayTc, 0);
        fMembers[2] = member("opt", 3, &u, 0);
        // Replaces the required flag that member() set, and does not add to it. The sample holds
        // this member as a pointer, null when absent.
        fMembers[2]._memberFlags = VOX_CDR_MEMBER_FLAG_OPTIONAL;
        fMembers[3] = member("list", 4, &seqUTc, 0);
        fMembers[4] = member("n", 5, &n, 0);
        fAccess[0].offset = offsetof(F, u);
        fAccess[1].offset = offsetof(F, arr);
        fAccess[2].offset = offsetof(F, opt);
        fAccess[3].offset = offsetof(F, list);
        fAccess[4].offset = offsetof(F, n);
        fSai = sai(sizeof(F), fAccess);
        f = typeCode(VOX_CDR_TK_STRUCT);
        f._name = const_cast<char *>("F");
        f._memberCount = 5;
        f._members = fMembers;
        f._sampleAccessInfo = &fSai;
    }
};

Types &types()
{
    // Built on first use and never moved, which keeps its inner addresses valid. exercise()
    // rewrites the _kind fields on each run, so runs must not overlap.
    static Types t;
    return t;
}

// What a generated finalize of F does.
void release(F &f)
{
    finalizeU(&f.u);
    finalizeU(&f.arr[0]);
    finalizeU(&f.arr[1]);
    if (f.opt != nullptr) {
        finalizeU(f.opt);
        VOXOsapiHeap_freeBufferNotAligned(f.opt);
        f.opt = nullptr;
    }
    // Goes up to _maximum and not the length, since slots past the current length may still own a
    // string. It must come before DDS_Sequence_finalize, which gives up the buffer.
    for (uint32_t i = 0; i < f.list._maximum; ++i) {
        finalizeU(static_cast<U *>(f.list._contiguous_buffer) + i);
    }
    DDS_Sequence_finalize(&f, offsetof(F, list), &types().fMembers[3]);
    // Both u and seq are released whatever n.d says; the sample starts zeroed, so a member that
    // was never filled has nothing to free.
    finalizeU(&f.n.u);
    DDS_Sequence_finalize(&f.n, offsetof(N, seq), &types().nMembers[1]);
}

const uint32_t kExtensibility[3] = {VOX_CDR_TYPECODE_FLAG_FINAL, 0, VOX_CDR_TYPECODE_FLAG_MUTABLE};

// Selector byte: bit 0 the top-level type (U or F), then three extensibility digits (U, N, F).
void exercise(uint8_t selector, const uint8_t *data, size_t size)
{
    Types &t = types();
    // The shifts are not masked, so the digits share bits. Selector 11 picks F by bit 0; then 5 %
    // 3 = 2 makes U mutable, 1 % 3 = 1 leaves N with neither flag and 0 makes F final. The kinds
    // must be set before the programs are built from them.
    t.u._kind = VOX_CDR_TK_UNION | kExtensibility[(selector >> 1) % 3];
    t.n._kind = VOX_CDR_TK_UNION | kExtensibility[(selector >> 3) % 3];
    t.f._kind = VOX_CDR_TK_STRUCT | kExtensibility[(selector >> 5) % 3];
    VOXCdrTypeCode *top = (selector & 1) != 0 ? &t.f : &t.u;
    VOXXCdrInterpreterPrograms programs {};
    if (!VOXXCdrInterpreterPrograms_initialize(&programs, top, nullptr, VOX_XCDR_PROGRAM_ALL)) {
        std::abort();
    }
    // A heap copy of exactly the input's size, so a read past the end leaves the allocation and
    // AddressSanitizer can see it. The input buffer itself must not be modified.
    std::vector<char> bytes(data, data + size);
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (VOXXCdrStream_deserializeAndSetCdrEncapsulation(&stream)) {
        // Copied once the header is read, so skipping and reading start at the same place, each
        // with its own position. The outcome of the skip matters only if the read succeeds.
        VOXCdrStream skip = stream;
        bool skipped = VOXXCdrInterpreter_skip(&programs, &skip) != 0;
        // Also used when the top type is U: u is the first member of F, so a U read at the
        // sample's address lands in it and release() covers both cases.
        F sample {};
        if (VOXXCdrInterpreter_deserialize(&programs, &sample, &stream, nullptr)) {
            int version = stream._xcdrVersion == 2 ? 2 : 1;
            // What was read can be skipped to the same place, measured exactly and written again.
            if (!skipped || skip._currentPosition != stream._currentPosition) {
                std::abort();
            }
            uint32_t length = VOXXCdrInterpreter_getSerializedSampleSize(&programs, &sample, version, 0);
            // The extra byte keeps the buffer non-empty when length is 0. The stream is told only
            // length, so a size query that promised too little makes the write fail, and one that
            // promised too much fails the position check.
            std::vector<char> out(length + 1);
            VOXCdrStream writer;
            VOXCdrStream_init(&writer);
            VOXCdrStream_set(&writer, out.data(), length);
            VOXCdrStream_setEncapsulationKind(&writer, stream._encapsulationKind);
            if (length == 0 || !VOXXCdrInterpreter_serialize(&programs, &sample, &writer, nullptr) ||
                VOXCdrStream_getCurrentPositionOffset(&writer) != length) {
                std::abort();
            }
        }
        // Runs after a failed read too, because the read may have allocated strings or elements
        // before it stopped.
        release(sample);
    }
    VOXXCdrInterpreterPrograms_finalize(&programs);
    // A separate reading of the original bytes, header included, which runs even when the
    // interpreter refused them.
    DDS_DynamicData *dynamic = DDS_DynamicData_new(top, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    if (dynamic != nullptr &&
        DDS_DynamicData_from_cdr_buffer(dynamic, reinterpret_cast<const char *>(data),
                                        static_cast<DDS_UnsignedLong>(size)) == DDS_RETCODE_OK) {
        DDS_PrintFormat format;
        DDS_PrintFormat_initialize(&format, DDS_PRINT_FORMAT_KIND_JSON);
        DDS_UnsignedLong textSize = 0;
        // The call without a buffer obtains the size and the next one writes the text. The 16 MiB
        // limit keeps a small input from causing a huge allocation.
        if (DDS_DynamicDataFormatter_to_string_w_format(dynamic, nullptr, &textSize, format) == DDS_RETCODE_OK &&
            textSize < (1u << 24)) {
            std::vector<char> text(textSize);
            DDS_DynamicDataFormatter_to_string_w_format(dynamic, text.data(), &textSize, format);
        }
    }
    DDS_DynamicData_delete(dynamic);
}

}  // namespace unions

namespace {

// Takes one type through the functions passed in. Unlike unions::exercise it compares nothing, so
// only crashes and sanitizer reports count. A sample whose init fails is not finalized; one whose
// read fails is.
template <typename R, typename Init, typename Des, typename Ser, typename Fin>
void exercise(const char *data, DDS_UnsignedLong size, Init init, Des deserialize, Ser serialize, Fin finalize)
{
    R sample;
    std::memset(static_cast<void *>(&sample), 0, sizeof sample);
    if (!init(&sample)) {
        return;
    }
    if (deserialize(&sample, data, size)) {
        DDS_UnsignedLong length = 0;
        if (serialize(nullptr, &length, &sample) && length < (1u << 24)) {
            std::vector<char> out(length);
            serialize(out.data(), &length, &sample);
        }
    }
    finalize(&sample);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The 1 MiB limit bounds the cost of a run and keeps the later casts of size to 32 bits
    // lossless.
    if (size > (1u << 20)) {
        return 0;
    }
    // The selector byte must be present, so a lone 'U' is read as plain CDR. Standard
    // encapsulation headers begin with a zero octet, so well-formed plain buffers do not end up
    // here.
    if (size >= 2 && data[0] == 'U') {
        unions::exercise(data[1], data + 2, size - 2);
        return 0;
    }
    const char *bytes = reinterpret_cast<const char *>(data);
    auto length = static_cast<DDS_UnsignedLong>(size);
    exercise<DDS_DataHolderSeqHelper>(bytes, length, DDS_DataHolderSeqHelper_initialize,
                                      DDS_DataHolderSeqHelperPlugin_deserialize_from_cdr_buffer,
                                      DDS_DataHolderSeqHelperPlugin_serialize_to_cdr_buffer,
                                      DDS_DataHolderSeqHelper_finalize);
    exercise<DDS_MessageIdentity>(bytes, length, DDS_MessageIdentity_initialize,
                                  DDS_MessageIdentityPlugin_deserialize_from_cdr_buffer,
                                  DDS_MessageIdentityPlugin_serialize_to_cdr_buffer, DDS_MessageIdentity_finalize);
    exercise<DDS_BinaryProperty_t>(bytes, length, DDS_BinaryProperty_t_initialize,
                                   DDS_BinaryProperty_tPlugin_deserialize_from_cdr_buffer,
                                   DDS_BinaryProperty_tPlugin_serialize_to_cdr_buffer, DDS_BinaryProperty_t_finalize);
    return 0;
}
