// Views bound to members of a dynamic sample: what a view reaches, what binding makes and gives
// back, what parent and view refuse while bound, and how the binding ends when either is deleted.
#include <string>
#include <vector>

#include "redevadi.h"
#include "test_support.h"
#include "../dynamicdata2/dynamic_data2_outer_type.h"

namespace {

constexpr DDS_DynamicDataMemberId kNone = DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED;

class DynamicDataBinding : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, DDS_TypeCodeFactory_get_instance());
        HeapCheckedTest::SetUp();
        type_ = dyntest::buildOuterType(DDS_EXTENSIBLE_EXTENSIBILITY);
        ASSERT_NE(nullptr, type_);
        sample_ = DDS_DynamicData_new(type_, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        view_ = DDS_DynamicData_new(nullptr, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        ASSERT_NE(nullptr, sample_);
        ASSERT_NE(nullptr, view_);
    }
    void TearDown() override
    {
        DDS_DynamicData_delete(view_);
        DDS_DynamicData_delete(sample_);
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), type_, nullptr);
        HeapCheckedTest::TearDown();
    }
    std::vector<char> bytes()
    {
        DDS_UnsignedLong size = 0;
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_to_cdr_buffer(sample_, nullptr, &size));
        std::vector<char> out(size);
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_to_cdr_buffer(sample_, out.data(), &size));
        return out;
    }
    DDS_TypeCode *type_ = nullptr;
    DDS_DynamicData *sample_ = nullptr;
    DDS_DynamicData *view_ = nullptr;
};

// While a view is bound the parent refuses every change of its own; the view reaches nested
// members by path, and another view can be bound to a member of the view.
TEST_F(DynamicDataBinding, ParentChangesOnlyThroughItsView)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_bind_complex_member(sample_, view_, "pair[1]", kNone));
    EXPECT_TRUE(DDS_DynamicData_is_bound(view_));
    EXPECT_TRUE(DDS_DynamicData_is_bound(sample_));
    testsupport::LogCapture log;
    const std::vector<char> before = bytes();
    DDS_DynamicData *inner = DDS_DynamicData_new(type_, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    struct Case {
        const char *what;
        DDS_ReturnCode_t actual;
    } refused[] = {
            {"set_long", DDS_DynamicData_set_long(sample_, "id", kNone, 1)},
            {"set_string", DDS_DynamicData_set_string(sample_, "name", kNone, "x")},
            {"clear_all_members", DDS_DynamicData_clear_all_members(sample_)},
            {"clear_member", DDS_DynamicData_clear_member(sample_, "name", kNone)},
            {"bind another member", DDS_DynamicData_bind_complex_member(sample_, inner, "inner", kNone)},
            {"bind_type", DDS_DynamicData_bind_type(sample_, type_)},
            {"copy into", DDS_DynamicData_copy(sample_, inner)},
            {"compact", DDS_DynamicData_compact(sample_)},
            {"view takes a type", DDS_DynamicData_bind_type(view_, type_)},
            {"view is bound again", DDS_DynamicData_bind_complex_member(inner, view_, "inner", kNone)},
    };
    for (const Case &c : refused) {
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, c.actual) << c.what;
    }
    EXPECT_EQ(before, bytes());
    DDS_DynamicData_delete(inner);

    // Writes through the view, also through a view of the view, land in the parent.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(view_, "a", kNone, 12));
    DDS_DynamicData *nested = DDS_DynamicData_new(nullptr, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData_bind_complex_member(view_, nested, "s", kNone));
    DDS_DynamicData_delete(nested);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_unbind_complex_member(sample_, view_));
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DynamicData_unbind_complex_member(sample_, view_));
    DDS_Long a = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_long(sample_, &a, "pair[1].a", kNone));
    EXPECT_EQ(12, a);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(sample_, "id", kNone, 1));
}

// A union member that is not selected is selected by binding; an unset optional member or a
// sequence element is made by binding and given back when the view is unbound unwritten.
TEST_F(DynamicDataBinding, BindingMakesWhatItNeedsAndGivesBackWhatWasNotWritten)
{
    const std::vector<char> initial = bytes();
    for (const char *member : {"maybe", "list[2]"}) {
        // Until it is written, the view holds no value of the sample: it reads as the path does.
        DDS_Long throughPath = -1;
        const std::string path = std::string(member) + ".a";
        EXPECT_EQ(DDS_RETCODE_NO_DATA, DDS_DynamicData_get_long(sample_, &throughPath, path.c_str(), kNone)) << member;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_bind_complex_member(sample_, view_, member, kNone)) << member;
        DDS_Long a = -1;
        EXPECT_EQ(DDS_RETCODE_NO_DATA, DDS_DynamicData_get_long(view_, &a, "a", kNone)) << member;
        char *text = nullptr;
        DDS_UnsignedLong size = 0;
        EXPECT_EQ(DDS_RETCODE_NO_DATA, DDS_DynamicData_get_string(view_, &text, &size, "s", kNone)) << member;
        EXPECT_EQ(-1, a);
        // Nor is what binding made part of the parent's sample yet.
        EXPECT_EQ(initial, bytes()) << member << " while bound";
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_unbind_complex_member(sample_, view_));
        EXPECT_EQ(initial, bytes()) << member;
    }
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_bind_complex_member(sample_, view_, "list[2]", kNone));
    DDS_UnsignedLong length = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_collection_size(sample_, &length, "list", kNone));
    EXPECT_EQ(0u, length) << "an element not yet written";
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_string(view_, "s", kNone, "third"));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_collection_size(sample_, &length, "list", kNone));
    EXPECT_EQ(3u, length) << "the first write grows the sequence";
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_unbind_complex_member(sample_, view_));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_collection_size(sample_, &length, "list", kNone));
    EXPECT_EQ(3u, length);

    // A copy into the view is a write too: the optional member it made is kept.
    DDS_DynamicData *source = DDS_DynamicData_new(nullptr, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_complex_member(sample_, source, "inner", kNone));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(source, "a", kNone, 21));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_bind_complex_member(sample_, view_, "maybe", kNone));
    EXPECT_FALSE(DDS_DynamicData_member_exists(sample_, "maybe", kNone)) << "not set before the first write";
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_copy(view_, source));
    EXPECT_TRUE(DDS_DynamicData_member_exists(sample_, "maybe", kNone));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_unbind_complex_member(sample_, view_));
    DDS_Long copied = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_long(sample_, &copied, "maybe.a", kNone));
    EXPECT_EQ(21, copied);
    DDS_DynamicData_delete(source);

    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_bind_complex_member(sample_, view_, "u.in", kNone));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(view_, "a", kNone, 4));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_unbind_complex_member(sample_, view_));
    EXPECT_FALSE(DDS_DynamicData_is_bound(view_));
    DDS_Long a = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_long(sample_, &a, "u.in.a", kNone));
    EXPECT_EQ(4, a);
}

// Deleting a parent while a view of one of its members is bound is refused, and both stay
// usable: through the engine the caller unbinds and deletes again; a deleted handle's engine goes
// when its view is deleted. Deleting the view first unbinds it. Nothing leaks (the heap is checked).
TEST_F(DynamicDataBinding, ParentDeletionWaitsForItsView)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_bind_complex_member(sample_, view_, "inner", kNone));
    DDS_DynamicData2 *parent = DDS_DynamicData_get_engine(sample_);
    DDS_DynamicData2 *view = DDS_DynamicData_get_engine(view_);
    {
        testsupport::LogCapture log;
        DDS_DynamicData2_delete(parent);
        EXPECT_TRUE(log.contains(" self has a member with member id 5 bound.\n")) << log.joined();
    }
    EXPECT_TRUE(DDS_DynamicData_is_bound(sample_));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(view_, "a", kNone, 5));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_unbind_complex_member(parent, view));
    DDS_Long a = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_long(sample_, &a, "inner.a", kNone));
    EXPECT_EQ(5, a);

    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_bind_complex_member(sample_, view_, "inner", kNone));
    {
        testsupport::LogCapture log;
        DDS_DynamicData_delete(sample_);
        sample_ = nullptr;
        EXPECT_TRUE(log.contains(" self has a member with member id 5 bound.\n")) << log.joined();
    }
    EXPECT_TRUE(DDS_DynamicData_is_bound(view_));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(view_, "a", kNone, 6));
    a = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_long(view_, &a, "a", kNone));
    EXPECT_EQ(6, a);
    DDS_DynamicData_delete(view_);  // the parent's engine goes with it
    view_ = DDS_DynamicData_new(nullptr, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);

    sample_ = DDS_DynamicData_new(type_, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_bind_complex_member(sample_, view_, "numbers", kNone));
    const DDS_Long values[3] = {7, 8, 9};
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(view_, nullptr, 3, 9));
    EXPECT_EQ(3u, DDS_DynamicData_get_member_count(view_));
    {
        // Deleting the view unbinds it first, and says so (at error level, as every line here).
        testsupport::LogCapture log;
        DDS_DynamicData_delete(view_);
        view_ = nullptr;
        EXPECT_TRUE(log.contains(" finalizing object bound to a member, automatically unbinding now.\n")) << log.joined();
    }
    DDS_Long out[3] = {};
    DDS_UnsignedLong length = 3;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_long_array(sample_, out, &length, "numbers", kNone));
    EXPECT_EQ(3u, length);
    EXPECT_EQ(values[2], out[2]);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(sample_, "id", kNone, 2));
}

// get_complex_member copies an array or sequence member too: the value takes the collection's
// type and elements; the sample keeps no binding.
TEST_F(DynamicDataBinding, CollectionMembersAreCopiedOut)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(sample_, "list[1].a", kNone, 6));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(sample_, "pair[1].a", kNone, 8));
    for (const char *member : {"list", "pair"}) {
        DDS_DynamicData *out = DDS_DynamicData_new(nullptr, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_complex_member(sample_, out, member, kNone)) << member;
        EXPECT_FALSE(DDS_DynamicData_is_bound(sample_)) << member;
        EXPECT_EQ(2u, DDS_DynamicData_get_member_count(out)) << member;
        DDS_DynamicData *element = DDS_DynamicData_new(nullptr, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_complex_member(out, element, nullptr, 2)) << member;
        DDS_Long a = 0;
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_long(element, &a, "a", kNone)) << member;
        EXPECT_EQ(std::string(member) == "list" ? 6 : 8, a) << member;
        DDS_DynamicData_delete(element);
        DDS_DynamicData_delete(out);
    }
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(sample_, "id", kNone, 3)) << "no binding left";
}

// A copy makes an ordinary sample what its source is, type included (also one without type); a
// view keeps the type of its member, so a source of another type fails and unbinds it.
TEST_F(DynamicDataBinding, CopyTakesTheSourcesTypeExceptIntoAView)
{
    DDS_DynamicData *source = DDS_DynamicData_new(nullptr, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_complex_member(sample_, source, "inner", kNone));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(source, "a", kNone, 7));
    DDS_DynamicData *outer = DDS_DynamicData_new(type_, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    DDS_DynamicData *typeless = DDS_DynamicData_new(nullptr, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    for (DDS_DynamicData *target : {outer, typeless}) {
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_copy(target, source));
        ASSERT_NE(nullptr, DDS_DynamicData_get_type(target));
        EXPECT_TRUE(DDS_TypeCode_equal(DDS_DynamicData_get_type(target), DDS_DynamicData_get_type(source), nullptr));
        DDS_Long a = 0;
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_long(target, &a, "a", kNone));
        EXPECT_EQ(7, a);
        EXPECT_TRUE(DDS_DynamicData_equal(target, source));
    }
    DDS_DynamicData_delete(typeless);
    DDS_DynamicData_delete(outer);

    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_bind_complex_member(sample_, view_, "pair[1]", kNone));
    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DynamicData_copy(view_, sample_));
        EXPECT_TRUE(log.contains("Objects have different types")) << log.joined();
    }
    EXPECT_FALSE(DDS_DynamicData_is_bound(view_));
    EXPECT_FALSE(DDS_DynamicData_is_bound(sample_));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(sample_, "id", kNone, 1));
    DDS_DynamicData_delete(source);
}

// The engine's print refuses a missing file and a negative indent with their own lines; samples
// that differ only in their indexing base are equal, after a line saying the bases differ.
TEST_F(DynamicDataBinding, EnginePrintAndEqualityChecks)
{
    DDS_DynamicData2 *engine = DDS_DynamicData_get_engine(sample_);
    ASSERT_NE(nullptr, engine);
    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_print(engine, nullptr, 0));
        EXPECT_TRUE(log.contains("Bad parameter: fp")) << log.joined();
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DynamicData2_print(engine, stdout, -1));
        EXPECT_TRUE(log.contains("DDS_DynamicData2_print: indent cannot be negative (-1)")) << log.joined();
    }
    DDS_DynamicData2 *other = DDS_DynamicData2_new(DDS_DynamicData2_get_type(engine), &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(nullptr, other);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_copy(other, engine));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_one_based_indexing(other, DDS_BOOLEAN_TRUE));
    {
        testsupport::LogCapture log;
        EXPECT_TRUE(DDS_DynamicData2_equal(engine, other));
        EXPECT_TRUE(log.contains("dynamic data objects use different based indexes")) << log.joined();
    }
    DDS_DynamicData2_delete(other);
}

}  // namespace
