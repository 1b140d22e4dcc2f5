// TypeCodes of the types of interop_msg.idl, built at run time as the peers' IDL declares them, and
// deleted (newest first) with their holder or by release().
#ifndef redevadi_tests_interop_interop_types_h
#define redevadi_tests_interop_interop_types_h

#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "redevadi.h"

namespace interoptest {

class InteropTypes {
public:
    InteropTypes() = default;
    InteropTypes(const InteropTypes &) = delete;
    InteropTypes &operator=(const InteropTypes &) = delete;
    ~InteropTypes() { release(); }

    void release()
    {
        DDS_TypeCodeFactory *tcf = DDS_TypeCodeFactory_get_instance();
        for (auto it = types_.rbegin(); it != types_.rend(); ++it) {
            DDS_TypeCodeFactory_delete_tc(tcf, *it, nullptr);
        }
        types_.clear();
    }

    /* Deleted with the others. */
    DDS_TypeCode *keep(DDS_TypeCode *tc)
    {
        types_.push_back(tc);
        return tc;
    }

    /* interop::Message { @key long id; string msg; }, final; NULL when it cannot be built. */
    DDS_TypeCode *message()
    {
        DDS_TypeCodeFactory *tcf = DDS_TypeCodeFactory_get_instance();
        DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        DDS_TypeCode *text = keep(DDS_TypeCodeFactory_create_string_tc(tcf, 0, &ex));
        DDS_TypeCode *tc = keep(
                DDS_TypeCodeFactory_create_struct_tc_ex(tcf, "interop::Message", DDS_FINAL_EXTENSIBILITY, &none, &ex));
        DDS_TypeCode_add_member(tc, "id", 0, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_KEY, &ex);
        DDS_TypeCode_add_member(tc, "msg", 1, text, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        return ex == DDS_EXCEPTION_NONE ? tc : nullptr;
    }

    /* interop::Palette: appendable, keyed by its id, with a final enumeration and two final unions,
     * one discriminated by the enumeration, one by a long with a default branch. NULL when it
     * cannot be built. */
    DDS_TypeCode *palette()
    {
        DDS_TypeCodeFactory *tcf = DDS_TypeCodeFactory_get_instance();
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        auto unionOf = [&](const char *name, const DDS_TypeCode *discriminator, DDS_Long defaultIndex,
                           std::vector<std::tuple<const char *, std::vector<DDS_Long>, const DDS_TypeCode *>> members) {
            DDS_UnionMemberSeq seq = DDS_SEQUENCE_INITIALIZER;
            const auto n = static_cast<DDS_Long>(members.size());
            DDS_UnionMemberSeq_ensure_length(&seq, n, n);
            for (DDS_Long i = 0; i < n; ++i) {
                DDS_UnionMember *m = DDS_UnionMemberSeq_get_reference(&seq, i);
                auto &[memberName, labels, type] = members[static_cast<std::size_t>(i)];
                m->name = const_cast<char *>(memberName);
                m->type = type;
                DDS_LongSeq_from_array(&m->labels, labels.data(), static_cast<DDS_Long>(labels.size()));
            }
            DDS_TypeCode *tc = DDS_TypeCodeFactory_create_union_tc_ex(tcf, name, DDS_FINAL_EXTENSIBILITY,
                                                                      discriminator, defaultIndex, &seq, &ex);
            for (DDS_Long i = 0; i < n; ++i) {
                DDS_UnionMemberSeq_get_reference(&seq, i)->name = nullptr;  // not the sequence's to free
            }
            DDS_UnionMemberSeq_finalize(&seq);
            return keep(tc);
        };
        DDS_TypeCode *color = keep(
                DDS_TypeCodeFactory_create_enum_tc_ex(tcf, "interop::Color", DDS_FINAL_EXTENSIBILITY, nullptr, &ex));
        DDS_TypeCode_add_member_to_enum(color, "RED", 0, &ex);
        DDS_TypeCode_add_member_to_enum(color, "GREEN", 1, &ex);
        DDS_TypeCode_add_member_to_enum(color, "BLUE", 2, &ex);
        DDS_TypeCode *text = keep(DDS_TypeCodeFactory_create_string_tc(tcf, 16, &ex));
        DDS_TypeCode *choice = unionOf("interop::Choice", color, -1, {{"a", {0}, &DDS_g_tc_long}, {"s", {1, 2}, text}});
        DDS_TypeCode *pick = unionOf("interop::Pick", &DDS_g_tc_long, 2,
                                     {{"a", {1}, &DDS_g_tc_short}, {"x", {2}, &DDS_g_tc_double}, {"o", {3}, &DDS_g_tc_octet}});
        DDS_TypeCode *tc = keep(
                DDS_TypeCodeFactory_create_struct_tc_ex(tcf, "interop::Palette", DDS_EXTENSIBLE_EXTENSIBILITY, nullptr, &ex));
        DDS_TypeCode_add_member(tc, "id", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_KEY, &ex);
        DDS_TypeCode_add_member(tc, "color", DDS_TYPECODE_MEMBER_ID_AUTO, color, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        DDS_TypeCode_add_member(tc, "choice", DDS_TYPECODE_MEMBER_ID_AUTO, choice, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        DDS_TypeCode_add_member(tc, "pick", DDS_TYPECODE_MEMBER_ID_AUTO, pick, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        return ex == DDS_EXCEPTION_NONE ? tc : nullptr;
    }

    /* appendables::Lamp (final: finals::Lamp) of interop_msg.idl from an XML type document:
     * { @key long id; Shade shade; long level; } with enum Shade { DARK, DIM, BRIGHT }, each type
     * declaring the extensibility explicitly, as the IDL does. NULL when it cannot be built. */
    DDS_TypeCode *lamp(bool final)
    {
        const std::string module = final ? "finals" : "appendables";
        const std::string ext = std::string(" extensibility=\"") + (final ? "final" : "appendable") + "\"";
        const std::string xml = "<types><module name=\"" + module + "\">\n<enum name=\"Shade\"" + ext +
                                "><enumerator name=\"DARK\"/><enumerator name=\"DIM\"/>"
                                "<enumerator name=\"BRIGHT\"/></enum>\n<struct name=\"Lamp\"" + ext +
                                ">\n<member name=\"id\" type=\"long\" key=\"true\"/>\n"
                                "<member name=\"shade\" type=\"nonBasic\" nonBasicTypeName=\"" + module +
                                "::Shade\"/>\n<member name=\"level\" type=\"long\"/>\n</struct>\n</module></types>\n";
        char path[] = "/tmp/interop_lamp_XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0) {
            return nullptr;
        }
        const bool written = write(fd, xml.data(), xml.size()) == static_cast<ssize_t>(xml.size());
        close(fd);
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        DDS_TypeCode *tc = written ? DDS_TypeCodeFactory_create_tc_from_xml_file(DDS_TypeCodeFactory_get_instance(), path,
                                                                                 (module + "::Lamp").c_str(), nullptr,
                                                                                 255, 100, &ex)
                                   : nullptr;
        unlink(path);
        return tc != nullptr ? keep(tc) : nullptr;
    }

private:
    std::vector<DDS_TypeCode *> types_;
};

}  // namespace interoptest

#endif
