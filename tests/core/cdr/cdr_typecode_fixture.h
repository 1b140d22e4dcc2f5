// Hand-built in-memory type codes for the interpreter tests: a sample with an id, an optional
// number and a name, and helpers that make primitive type codes and members.
#ifndef redevadi_tests_cdr_typecode_fixture_h
#define redevadi_tests_cdr_typecode_fixture_h

#include <cstdint>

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

}  // namespace cdrfixture

#endif
