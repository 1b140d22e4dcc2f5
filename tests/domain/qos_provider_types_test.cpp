// The QoS provider's type libraries: listed in the catalogue and giving the TypeCodes they define.
#include <string>

#include <gtest/gtest.h>

#include "provider/dds_c_qos_provider_impl.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/common/dds_c_string_sequences.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"
#include "test_support.h"

namespace {

// Checks what a QoS provider reports about types declared in XML. Set-up loads one inline
// document, with the environment, resource and user profile sources ignored, so the answers depend
// on that text alone. The test then lists the type libraries and looks types up by library and
// qualified name, first one that exists and then ones that must give null. Provider and policy are
// released before the base class's tear-down, so their memory is gone when the heap check ends.
class QosProviderTypesTest : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        // Made before the base SetUp, so its lasting allocation is already there when the heap
        // check starts.
        DDS_TypeCodeFactory_get_instance();  // lives for the process
        HeapCheckedTest::SetUp();
        DDS_ProfileQosPolicy_initialize(&policy_);
        policy_.ignore_environment_profile = DDS_BOOLEAN_TRUE;
        policy_.ignore_resource_profile = DDS_BOOLEAN_TRUE;
        policy_.ignore_user_profile = DDS_BOOLEAN_TRUE;
        // Length 1 makes element 0 valid for the next line, which gives it a heap copy that
        // finalizing the policy frees.
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&policy_.string_profile, 1, 1));
        *DDS_StringSeq_get_reference(&policy_.string_profile, 0) = DDS_String_dup(R"(<dds>
<qos_library name="Q"><qos_profile name="P"/></qos_library>
<type_library name="Shapes">
  <module name="Geo">
    <struct name="Point"><member name="x" type="long"/><member name="next" type="nonBasic" nonBasicTypeName="Tag"/></struct>
    <enum name="Tag"><enumerator name="A"/></enum>
  </module>
</type_library>
<types><const name="N" type="long" value="3"/><struct name="Box"><member name="v" type="long" arrayDimensions="N"/></struct></types>
</dds>)");
        provider_ = DDS_QosProvider_new(&policy_);
        ASSERT_NE(provider_, nullptr);
    }
    void TearDown() override
    {
        DDS_QosProvider_delete(provider_);
        DDS_ProfileQosPolicy_finalize(&policy_);
        HeapCheckedTest::TearDown();
    }

    DDS_ProfileQosPolicy policy_;
    DDS_QosProvider *provider_ = nullptr;
};

TEST_F(QosProviderTypesTest, TypeLibrariesAreListedAndGiveTheirTypeCodes)
{
    DDS_StringSeq list = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_QosProvider_get_type_libraries(provider_, &list), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_StringSeq_get_length(&list), 2);
    EXPECT_STREQ(DDS_StringSeq_get(&list, 0), "Shapes");
    DDS_StringSeq_finalize(&list);

    DDS_TypeCode *point = DDS_QosProvider_get_typecode_from_type_library(provider_, "Shapes", "Geo::Point");
    ASSERT_NE(point, nullptr);
    EXPECT_STREQ(DDS_TypeCode_name(point, nullptr), "Geo::Point");
    // Member 0 is x and member 1 is next, whose type Tag is declared after Point.
    EXPECT_EQ(DDS_TypeCode_member_count(point, nullptr), 2u);
    // The forward reference inside the type library was resolved.
    EXPECT_EQ(DDS_TypeCode_kind(DDS_TypeCode_member_type(point, 1, nullptr), nullptr), DDS_TK_ENUM);

    EXPECT_EQ(DDS_QosProvider_get_typecode_from_type_library(provider_, "Shapes", "Geo::Nope"), nullptr);
    DDS_TypeCode *box = DDS_QosProvider_get_typecode_from_type_library(provider_, "", "Box");
    EXPECT_EQ(box, nullptr);  // the unnamed types element is not a named library
    // Q and P both exist in the document, but as a QoS library and a profile.
    EXPECT_EQ(DDS_QosProvider_get_typecode_from_type_library(provider_, "Q", "P"), nullptr);
}

}  // namespace
