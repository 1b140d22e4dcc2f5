// Hand-built in-memory type codes for the interpreter tests: a sample with an id, an optional
// number and a name, and helpers that make primitive type codes and members.
#ifndef redevadi_tests_cdr_typecode_fixture_h
#define redevadi_tests_cdr_typecode_fixture_h

#include <cstddef>
#include <cstdint>

#include "cdr/cdr_interpreter.h"
#include "cdr/cdr_typecode.h"

namespace cdrfixture {

struct Sample {
    int32_t id;
    int32_t *opt;  // optional: NULL when absent
    char *name;
};

inline VOXCdrTypeCode primitive(uint32_t kind)
{
    VOXCdrTypeCode tc {};
    tc._kind = kind;
    tc._defaultIndex = -1;
    VOXXCdrTypeCodeAnnotations_initialize(&tc._annotations, kind);
    return tc;
}

inline VOXCdrTypeCodeMember member(const char *name, int32_t id, VOXCdrTypeCode *type, uint8_t flags)
{
    VOXCdrTypeCodeMember m {};
    m._name = const_cast<char *>(name);
    m._id = id;
    m._bits = -1;
    m._typeCode = type;
    m._memberFlags = flags;
    m._visibility = 1;
    m._representationCount = 1;
    VOXXCdrTypeCodeAnnotations_initialize(&m._annotations, type->_kind);
    return m;
}

// struct Sample { @key long id; @optional long opt; string name; } as an in-memory type code with
// its sample-access information; `withAccess` points the type code at that information.
struct SampleType {
    VOXCdrTypeCode longTc {};
    VOXCdrTypeCode stringTc {};
    VOXCdrTypeCodeMember members[3] {};
    VOXXCdrMemberAccessInfo access[3] {};
    VOXXCdrSampleAccessInfo sai {};
    VOXCdrTypeCode type {};

    void buildSampleType(bool withAccess)
    {
        longTc = primitive(VOX_CDR_TK_LONG);
        stringTc = primitive(VOX_CDR_TK_STRING);
        stringTc._length = 0x7FFFFFFF;
        members[0] = member("id", 1, &longTc, VOX_CDR_MEMBER_FLAG_KEY);
        members[1] = member("opt", 2, &longTc, VOX_CDR_MEMBER_FLAG_OPTIONAL);
        members[2] = member("name", 3, &stringTc, VOX_CDR_MEMBER_FLAG_REQUIRED);
        access[0].offset = offsetof(Sample, id);
        access[1].offset = offsetof(Sample, opt);
        access[2].offset = offsetof(Sample, name);
        sai.language = VOX_XCDR_SAMPLE_ACCESS_INFO_GENERATED;
        sai.typeSize = sizeof(Sample);
        sai.memberAccessInfos = access;
        type = primitive(VOX_CDR_TK_STRUCT);
        type._name = const_cast<char *>("Sample");
        type._memberCount = 3;
        type._members = members;
        type._sampleAccessInfo = withAccess ? &sai : nullptr;
    }
};

}  // namespace cdrfixture

#endif
