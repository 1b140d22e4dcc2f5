// The types the writer tests publish: a keyed struct Shape { @key long id; string<64> color;
// long x; } and an unkeyed struct Note { string text; }, built through the TypeCode factory and
// given the test type plug-in.
#ifndef redevadi_tests_core_dave_writer_types_h
#define redevadi_tests_core_dave_writer_types_h

#include <cstdint>
#include <memory>

#include "redevadi.h"
#include "test_type_plugin.h"

namespace writertest {

// Builds two type codes when a Types object is constructed and wraps each in a test plug-in,
// through which the tests create and fill samples. The object owns both layers: the plug-ins are
// made last, from finished type codes, and destroyed first. Samples from the shape plug-in are
// accessed directly through the plain struct, so its fields must keep matching the members that
// the constructor adds to the type code.
struct Shape {
    int32_t id;
    char *color;
    int32_t x;
};

class Types {
public:
    Types()
    {
        DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
        DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        string_ = DDS_TypeCodeFactory_create_string_tc(factory, 64, &ex);
        // A bound of 0 gives the string without a length limit, unlike the 64 above.
        unbounded_ = DDS_TypeCodeFactory_create_string_tc(factory, 0, &ex);
        const DDS_TypeCode *longTc = DDS_TypeCodeFactory_get_primitive_tc(factory, DDS_TK_LONG);
        shape_ = DDS_TypeCodeFactory_create_struct_tc(factory, "Shape", &none, &ex);
        // Only id is a key, so two samples with the same id belong to one instance whatever their
        // color and x are.
        DDS_TypeCode_add_member(shape_, "id", 0, longTc, DDS_TYPECODE_MEMBER_KEY, &ex);
        DDS_TypeCode_add_member(shape_, "color", 1, string_, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        DDS_TypeCode_add_member(shape_, "x", 2, longTc, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        note_ = DDS_TypeCodeFactory_create_struct_tc(factory, "Note", &none, &ex);
        DDS_TypeCode_add_member(note_, "text", 0, unbounded_, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        shape = std::make_unique<testsupport::TestType>(shape_, "Shape");
        note = std::make_unique<testsupport::TestType>(note_, "Note");
    }
    ~Types()
    {
        // Teardown runs in reverse: the plug-ins go before the type codes they were built from,
        // and the structs before the strings that serve as their members.
        shape.reset();
        note.reset();
        DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
        DDS_TypeCodeFactory_delete_tc(factory, note_, nullptr);
        DDS_TypeCodeFactory_delete_tc(factory, shape_, nullptr);
        DDS_TypeCodeFactory_delete_tc(factory, unbounded_, nullptr);
        DDS_TypeCodeFactory_delete_tc(factory, string_, nullptr);
    }
    // A copy would delete the same four type codes a second time.
    Types(const Types &) = delete;
    Types &operator=(const Types &) = delete;

    // A new Shape sample (delete with shape->deleteSample).
    Shape *makeShape(int32_t id, const char *color, int32_t x) const
    {
        auto *s = static_cast<Shape *>(shape->createSample());
        if (s != nullptr) {
            s->id = id;
            s->x = x;
            // The numbers are plain assignments, but color is a pointer inside the sample, so the
            // plug-in sets it. If no sample could be created, the caller gets null.
            shape->setString(s, "color", color);
        }
        return s;
    }

    std::unique_ptr<testsupport::TestType> shape;
    std::unique_ptr<testsupport::TestType> note;

private:
    DDS_TypeCode *string_ = nullptr;
    DDS_TypeCode *unbounded_ = nullptr;
    DDS_TypeCode *shape_ = nullptr;
    DDS_TypeCode *note_ = nullptr;
};

}  // namespace writertest

#endif
