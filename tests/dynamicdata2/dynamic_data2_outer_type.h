/* A type holding every kind of member the dynamic data tests and fuzz targets exercise:
 *   enum Color { RED = 0, GREEN = 1, BLUE = 7 };
 *   @final struct Inner { long a; string<8> s; };
 *   union U switch (long) { case 1: long l; case 2: case 4: string str; case 3: Inner in; };
 *   struct Outer { @key long id; @optional long opt; string<16> name; Color color; Inner inner;
 *                  Inner pair[2]; sequence<Inner, 5> list; sequence<long> numbers; U u;
 *                  @optional Inner maybe; double d; unsigned long bits; };
 * Outer and U take the extensibility asked for. The caller deletes the result with
 * DDS_TypeCodeFactory_delete_tc (the members hold copies of the nested types). */
#ifndef redevadi_tests_dynamic_data2_outer_type_h
#define redevadi_tests_dynamic_data2_outer_type_h

#include <vector>

#include "redevadi.h"

namespace dyntest {

inline DDS_TypeCode *buildOuterType(DDS_ExtensibilityKind extensibility)
{
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_ExceptionCode_t ex = 0;
    std::vector<DDS_TypeCode *> parts;
    auto keep = [&parts](DDS_TypeCode *tc) {
        parts.push_back(tc);
        return tc;
    };
    const DDS_TypeCode *longTc = DDS_TypeCodeFactory_get_primitive_tc(factory, DDS_TK_LONG);
    DDS_TypeCode *color = keep(DDS_TypeCodeFactory_create_enum_tc(factory, "Color", nullptr, &ex));
    DDS_TypeCode_add_member_to_enum(color, "RED", 0, &ex);
    DDS_TypeCode_add_member_to_enum(color, "GREEN", 1, &ex);
    DDS_TypeCode_add_member_to_enum(color, "BLUE", 7, &ex);
    DDS_TypeCode *inner = keep(DDS_TypeCodeFactory_create_struct_tc_ex(factory, "Inner", DDS_FINAL_EXTENSIBILITY,
                                                                       nullptr, &ex));
    DDS_TypeCode_add_member(inner, "a", DDS_TYPECODE_MEMBER_ID_AUTO, longTc, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode_add_member(inner, "s", DDS_TYPECODE_MEMBER_ID_AUTO,
                            keep(DDS_TypeCodeFactory_create_string_tc(factory, 8, &ex)), DDS_TYPECODE_MEMBER_REQUIRED,
                            &ex);
    DDS_UnsignedLong two = 2;
    DDS_UnsignedLongSeq dims = DDS_SEQUENCE_INITIALIZER;
    DDS_UnsignedLongSeq_from_array(&dims, &two, 1);
    DDS_TypeCode *pair = keep(DDS_TypeCodeFactory_create_array_tc(factory, &dims, inner, &ex));
    DDS_UnsignedLongSeq_finalize(&dims);
    DDS_TypeCode *list = keep(DDS_TypeCodeFactory_create_sequence_tc(factory, 5, inner, &ex));
    DDS_TypeCode *numbers = keep(DDS_TypeCodeFactory_create_sequence_tc(factory, 0x7FFFFFFF, longTc, &ex));
    DDS_TypeCode *u = keep(DDS_TypeCodeFactory_create_union_tc_ex(factory, "U", extensibility, longTc, -1, nullptr, &ex));
    auto branch = [&](const char *name, std::vector<DDS_Long> labels, const DDS_TypeCode *type) {
        DDS_LongSeq seq = DDS_SEQUENCE_INITIALIZER;
        DDS_LongSeq_from_array(&seq, labels.data(), static_cast<DDS_UnsignedLong>(labels.size()));
        DDS_TypeCode_add_member_to_union(u, name, DDS_TYPECODE_MEMBER_ID_AUTO, &seq, type, 0, &ex);
        DDS_LongSeq_finalize(&seq);
    };
    branch("l", {1}, longTc);
    branch("str", {2, 4}, keep(DDS_TypeCodeFactory_create_string_tc(factory, 0x7FFFFFFF, &ex)));
    branch("in", {3}, inner);
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc_ex(factory, "Outer", extensibility, nullptr, &ex);
    struct {
        const char *name;
        const DDS_TypeCode *type;
        DDS_Octet flags;
    } members[] = {
            {"id", longTc, DDS_TYPECODE_MEMBER_KEY},
            {"opt", longTc, DDS_TYPECODE_MEMBER_OPTIONAL},
            {"name", keep(DDS_TypeCodeFactory_create_string_tc(factory, 16, &ex)), DDS_TYPECODE_MEMBER_REQUIRED},
            {"color", color, DDS_TYPECODE_MEMBER_REQUIRED},
            {"inner", inner, DDS_TYPECODE_MEMBER_REQUIRED},
            {"pair", pair, DDS_TYPECODE_MEMBER_REQUIRED},
            {"list", list, DDS_TYPECODE_MEMBER_REQUIRED},
            {"numbers", numbers, DDS_TYPECODE_MEMBER_REQUIRED},
            {"u", u, DDS_TYPECODE_MEMBER_REQUIRED},
            {"maybe", inner, DDS_TYPECODE_MEMBER_OPTIONAL},
            {"d", DDS_TypeCodeFactory_get_primitive_tc(factory, DDS_TK_DOUBLE), DDS_TYPECODE_MEMBER_REQUIRED},
            {"bits", DDS_TypeCodeFactory_get_primitive_tc(factory, DDS_TK_ULONG), DDS_TYPECODE_MEMBER_REQUIRED},
    };
    for (const auto &m : members) {
        if (tc != nullptr && DDS_TypeCode_add_member(tc, m.name, DDS_TYPECODE_MEMBER_ID_AUTO, m.type, m.flags, &ex) < 0) {
            DDS_TypeCodeFactory_delete_tc(factory, tc, nullptr);
            tc = nullptr;
        }
    }
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        DDS_TypeCodeFactory_delete_tc(factory, *it, nullptr);
    }
    return tc;
}

}  // namespace dyntest

#endif
