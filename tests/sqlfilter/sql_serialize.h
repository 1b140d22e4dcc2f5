// Writes the SQL filter tests' sample as an encapsulated XCDR version 1 sample with the core's
// stream primitives, member by member (independent of the filter's own sample image), so that a
// filter evaluated on the bytes can be checked against the same filter on the record. Plain C++ so
// that the fuzz target uses it for its seeds.
#ifndef redevadi_tests_sql_serialize_h
#define redevadi_tests_sql_serialize_h

#include <cstring>
#include <vector>

#include "cdr/cdr_stream.h"
#include "sql_sample_type.h"

namespace sqltest {

inline uint32_t wideLength(const DDS_Wchar *text)
{
    uint32_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// The encoding of `s` in XCDR1 with the given encapsulation (CDR_LE or CDR_BE); empty on failure.
inline std::vector<char> serializeSample(const Sample &s, DDS_TypeCode *type, uint16_t encapsulation)
{
    std::vector<char> buffer(4096, 0);
    VOXCdrStream st;
    VOXCdrStream_init(&st);
    VOXCdrStream_set(&st, buffer.data(), static_cast<uint32_t>(buffer.size()));
    if (!VOXCdrStream_setEncapsulationKind(&st, encapsulation)) return {};
    buffer[0] = static_cast<char>(encapsulation >> 8);
    buffer[1] = static_cast<char>(encapsulation & 0xFF);
    st._currentPosition = buffer.data() + 4;
    st._relativeBuffer = st._currentPosition;
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    auto idOf = [&](const char *name) {
        DDS_UnsignedLong index = DDS_TypeCode_find_member_by_name(type, name, &ex);
        return static_cast<uint32_t>(DDS_TypeCode_member_id(type, index, &ex));
    };
    auto text = [&](const char *t) { return VOXCdrStream_serializeString(&st, t != nullptr ? t : "", 65) != 0; };
    bool ok = VOXCdrStream_serializeLong(&st, s.id) && VOXCdrStream_serializeShort(&st, s.s) &&
              VOXCdrStream_serializeUnsignedShort(&st, s.us) && VOXCdrStream_serializeLong(&st, s.l) &&
              VOXCdrStream_serializeUnsignedLong(&st, s.ul) && VOXCdrStream_serializeLongLong(&st, s.ll) &&
              VOXCdrStream_serializeUnsignedLongLong(&st, s.ull) && VOXCdrStream_serializeFloat(&st, s.f) &&
              VOXCdrStream_serializeDouble(&st, s.d) && VOXCdrStream_serializeBoolean(&st, s.b) &&
              VOXCdrStream_serializeChar(&st, static_cast<char>(s.c)) && VOXCdrStream_serializeOctet(&st, s.o) &&
              VOXCdrStream_serializeLong(&st, s.color) && text(s.name) && VOXCdrStream_serializeWchar(&st, s.wc) &&
              VOXCdrStream_serializeWstring(&st, s.ws, 65) && VOXCdrStream_serializeLong(&st, s.inner.x) &&
              text(s.inner.name) && VOXCdrStream_serializePrimitiveArray(&st, s.arr, 12, VOX_CDR_LONG_TYPE) &&
              VOXCdrStream_serializePrimitiveSequence(&st, s.seq._contiguous_buffer, s.seq._length, 5,
                                                      VOX_CDR_LONG_TYPE) &&
              VOXCdrStream_serializeLong(&st, s.u._d);
    if (ok) {
        if (s.u._d == 1) ok = VOXCdrStream_serializeLong(&st, s.u._u.a);
        else if (s.u._d == 2) ok = VOXCdrStream_serializeDouble(&st, s.u._u.b);
        else ok = text(s.u._u.c);
    }
    VOXCdrStreamParameterState state{};
    ok = ok && VOXCdrStream_serializeParameterHeader(&st, &state, idOf("opt"), VOX_FALSE, VOX_FALSE) &&
         (s.opt == nullptr || VOXCdrStream_serializeLong(&st, *s.opt)) &&
         VOXCdrStream_serializeParameterLength(&st, &state);
    ok = ok && VOXCdrStream_serializePrimitiveArray(&st, s.bytes, 4, VOX_CDR_OCTET_TYPE) &&
         VOXCdrStream_serializeUnsignedLong(&st, s.inners._length);
    const Inner *inners = static_cast<const Inner *>(s.inners._contiguous_buffer);
    for (DDS_UnsignedLong i = 0; ok && i < s.inners._length; ++i) {
        ok = VOXCdrStream_serializeLong(&st, inners[i].x) && text(inners[i].name);
    }
    ok = ok && VOXCdrStream_serializeParameterHeader(&st, &state, idOf("optname"), VOX_FALSE, VOX_FALSE) &&
         (s.optname == nullptr || text(s.optname)) && VOXCdrStream_serializeParameterLength(&st, &state);
    if (!ok) return {};
    buffer.resize(VOXCdrStream_getCurrentPositionOffset(&st));
    return buffer;
}

}  // namespace sqltest

#endif
