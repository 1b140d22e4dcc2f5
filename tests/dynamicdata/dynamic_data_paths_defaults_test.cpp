// Members' default values and member paths of the public dynamic data handle, on a type read from
// XML: new samples, cleared members and new sequence elements take the members' default
// annotations; a path is a path of the type (it resolves through elements and optional members the
// sample does not hold); an index that names no element under the object's indexing is a bad
// parameter; a union member named alone reports the current discriminator value when it is selected.
#include <fstream>
#include <string>
#include <unistd.h>

#include "redevadi.h"
#include "redevadi/typecode/dds_c_typecode_xml.h"
#include "test_support.h"

namespace {

const char *const kXml = R"(<types>
  <struct name="Inner">
    <member name="s" type="string" stringMaxLength="16" default="dflt"/>
    <member name="n" type="long" default="5"/>
  </struct>
  <union name="U">
    <discriminator type="long"/>
    <case><caseDiscriminator value="1"/><caseDiscriminator value="2"/><member name="a" type="long"/></case>
    <case><caseDiscriminator value="3"/><member name="b" type="short" default="9"/></case>
  </union>
  <struct name="T">
    <member name="s" type="string" stringMaxLength="16" default="dflt"/>
    <member name="n" type="long" default="5"/>
    <member name="d" type="double" default="2.5"/>
    <member name="seqL" type="long" sequenceMaxLength="10"/>
    <member name="seqI" type="nonBasic" nonBasicTypeName="Inner" sequenceMaxLength="10"/>
    <member name="opt" type="nonBasic" nonBasicTypeName="Inner" optional="true"/>
    <member name="u" type="nonBasic" nonBasicTypeName="U"/>
  </struct>
</types>
)";

class PathsAndDefaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/dynpathsXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(dir));
        dir_ = dir;
        std::ofstream(dir_ + "/t.xml") << kXml;
        type_ = fromXml("T");
        union_ = fromXml("U");
        ASSERT_NE(nullptr, type_);
        ASSERT_NE(nullptr, union_);
        sample_ = DDS_DynamicData_new(type_, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        ASSERT_NE(nullptr, sample_);
    }
    void TearDown() override
    {
        DDS_DynamicData_delete(sample_);
        for (DDS_TypeCode *tc : {type_, union_}) {
            DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), tc, nullptr);
        }
        unlink((dir_ + "/t.xml").c_str());
        rmdir(dir_.c_str());
    }
    DDS_TypeCode *fromXml(const char *name)
    {
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        return DDS_TypeCodeFactory_create_tc_from_xml_file(DDS_TypeCodeFactory_get_instance(),
                                                           (dir_ + "/t.xml").c_str(), name, nullptr, 255, 100, &ex);
    }
    std::string text(const char *name)
    {
        char buffer[32] = {};
        char *out = buffer;
        DDS_UnsignedLong size = sizeof buffer;
        DDS_ReturnCode_t rc = DDS_DynamicData_get_string(sample_, &out, &size, name, 0);
        return rc == DDS_RETCODE_OK ? std::string(out) : "rc " + std::to_string(rc);
    }
    DDS_Long number(const char *name)
    {
        DDS_Long v = -1;
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_long(sample_, &v, name, 0)) << name;
        return v;
    }
    // Every member of T holding a value other than its default.
    void changeAll()
    {
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_string(sample_, "s", 0, "x"));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(sample_, "n", 0, 7));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_double(sample_, "d", 0, 1.0));
    }
    void expectDefaults(const char *when)
    {
        EXPECT_EQ("dflt", text("s")) << when;
        EXPECT_EQ(5, number("n")) << when;
        DDS_Double d = 0;
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_double(sample_, &d, "d", 0));
        EXPECT_EQ(2.5, d) << when;
    }

    std::string dir_;
    DDS_TypeCode *type_ = nullptr;
    DDS_TypeCode *union_ = nullptr;
    DDS_DynamicData *sample_ = nullptr;
};

TEST_F(PathsAndDefaults, NewClearedAndGrownValuesTakeTheDefaultAnnotations)
{
    expectDefaults("new sample");

    changeAll();
    for (const char *name : {"s", "n", "d"}) {
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_clear_member(sample_, name, 0)) << name;
    }
    expectDefaults("after clear_member");

    changeAll();
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_clear_all_members(sample_));
    expectDefaults("after clear_all_members");

    // A new element of a sequence and a new optional member start from the defaults; clearing a
    // member through a path restores its default.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(sample_, "seqI[1].n", 0, 8));
    EXPECT_EQ("dflt", text("seqI[0].s"));
    EXPECT_EQ(5, number("seqI[0].n"));
    EXPECT_EQ("dflt", text("seqI[1].s"));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_string(sample_, "seqI[1].s", 0, "y"));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_clear_member(sample_, "seqI[1].s", 0));
    EXPECT_EQ("dflt", text("seqI[1].s"));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_string(sample_, "opt.s", 0, "z"));
    EXPECT_EQ(5, number("opt.n"));

    // Selecting a union member gives it its default.
    DDS_DynamicData *u = DDS_DynamicData_new(union_, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(nullptr, u);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_discriminator(u, 3));
    DDS_Short b = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_short(u, &b, "b", 0));
    EXPECT_EQ(9, b);
    DDS_DynamicData_delete(u);
}

TEST_F(PathsAndDefaults, IndexesThatNameNoElementAreBadParameters)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(sample_, "seqL[1]", 0, 4));
    struct Case {
        bool oneBased;
        const char *path;
    } cases[] = {{true, "seqL[0]"}, {false, "seqL[-1]"}, {true, "seqL[-1]"}, {false, "seqL[x]"}, {false, "seqL[]"}};
    for (const Case &c : cases) {
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_one_based_indexing(sample_, c.oneBased ? DDS_BOOLEAN_TRUE
                                                                                         : DDS_BOOLEAN_FALSE));
        testsupport::LogCapture log;
        DDS_Long v = 0;
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData_get_long(sample_, &v, c.path, 0)) << c.path;
        // Both lines name the operation the path was given to.
        EXPECT_TRUE(log.contains("DDS_DynamicData2_get_long:ERROR: Bad parameter: collection index could not be parsed"))
                << c.path << "\n" << log.joined();
        EXPECT_TRUE(log.contains("DDS_DynamicData2_get_long:complex path could not be resolved")) << c.path;
    }
    // The same element under both indexings.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_one_based_indexing(sample_, DDS_BOOLEAN_TRUE));
    EXPECT_EQ(4, number("seqL[2]"));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_one_based_indexing(sample_, DDS_BOOLEAN_FALSE));
    EXPECT_EQ(4, number("seqL[1]"));
}

TEST_F(PathsAndDefaults, PathsAreOfTheTypeNotOfTheValue)
{
    // Empty sequence, unset optional member: the paths still exist in the type.
    for (const char *path : {"seqI[1].s", "seqI[9].n", "opt.s"}) {
        EXPECT_TRUE(DDS_DynamicData_member_exists_in_type(sample_, path, 0)) << path;
        EXPECT_FALSE(DDS_DynamicData_member_exists(sample_, path, 0)) << path;
        DDS_DynamicDataMemberInfo info;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_member_info(sample_, &info, path, 0)) << path;
        EXPECT_FALSE(info.member_exists) << path;
        EXPECT_STREQ(path[std::string(path).size() - 1] == 's' ? "s" : "n", info.member_name) << path;
    }
    DDS_DynamicDataMemberInfo info;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_member_info(sample_, &info, "seqI[3].s", 0));
    EXPECT_EQ(DDS_TK_STRING, info.member_kind);
    // Not in the type: a member the element has not, an index past the bound.
    for (const char *path : {"seqI[1].zz", "seqI[10].s", "nope.s"}) {
        EXPECT_FALSE(DDS_DynamicData_member_exists_in_type(sample_, path, 0)) << path;
    }
    // Asking created nothing: the sequence is still empty and the optional member unset.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_member_info(sample_, &info, "seqI", 0));
    EXPECT_EQ(0u, info.element_count);
    EXPECT_FALSE(DDS_DynamicData_member_exists(sample_, "opt", 0));
    // With a value the path reports it.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(sample_, "seqI[1].n", 0, 3));
    EXPECT_TRUE(DDS_DynamicData_member_exists(sample_, "seqI[1].n", 0));
    EXPECT_FALSE(DDS_DynamicData_member_exists(sample_, "seqI[2].n", 0));
}

TEST_F(PathsAndDefaults, UnionMemberByNameReportsTheCurrentDiscriminator)
{
    DDS_DynamicData *u = DDS_DynamicData_new(union_, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(nullptr, u);
    // Labels 1 and 2 both select a; b has label 3.
    struct Case {
        DDS_Long discriminator;
        const char *name;
        DDS_DynamicDataMemberId id;
        bool exists;
    } cases[] = {{2, "a", 2, true}, {1, "a", 1, true}, {2, "b", 3, false}, {3, "a", 1, false}, {3, "b", 3, true}};
    for (const Case &c : cases) {
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_discriminator(u, c.discriminator));
        DDS_DynamicDataMemberInfo info;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_member_info(u, &info, c.name, 0));
        EXPECT_EQ(c.id, info.member_id) << c.discriminator << " " << c.name;
        EXPECT_EQ(c.exists, static_cast<bool>(info.member_exists)) << c.discriminator << " " << c.name;
    }
    // By index only 0 is accepted: the selected member, when the discriminator selects one.
    {
        testsupport::LogCapture log;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_discriminator(u, 7));  // selects nothing
        DDS_DynamicDataMemberInfo info;
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DynamicData_get_member_info_by_index(u, &info, 0));
        EXPECT_TRUE(log.contains("Deprecated: The current value of the discriminator does not select a member in the "
                                 "union so no member info can be returned."))
                << log.joined();
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DynamicData_get_member_info_by_index(u, &info, 1));
        EXPECT_TRUE(log.contains("Invalid index request (1). Only index 0 is accepted for unions. Index 0 will return "
                                 "information about the currently set member.\n"))
                << log.joined();
        EXPECT_FALSE(log.contains("%s")) << log.joined();
    }
    // Writing the selected member by name keeps the discriminator.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_discriminator(u, 2));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(u, "a", 0, 11));
    DDS_Long d = 0;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_discriminator(u, &d));
    EXPECT_EQ(2, d);
    DDS_DynamicData_delete(u);
}

}  // namespace

namespace {

// An enumeration member is written only through the 32-bit setters: a narrower one is refused
// with the enumeration message, before its value is read, and the member keeps its value.
TEST_F(PathsAndDefaults, NarrowSettersOnAnEnumerationAreRefusedUnread)
{
    const char *const xml = R"(<types>
  <enum name="E"><enumerator name="A" value="3"/><enumerator name="B" value="4"/></enum>
  <struct name="WithEnum"><member name="e" type="nonBasic" nonBasicTypeName="E"/></struct>
</types>
)";
    std::ofstream(dir_ + "/t.xml") << xml;
    DDS_TypeCode *type = fromXml("WithEnum");
    ASSERT_NE(nullptr, type);
    DDS_DynamicData *d = DDS_DynamicData_new(type, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(nullptr, d);
    DDS_Long value = 0;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_long(d, &value, "e", 0));
    EXPECT_EQ(3, value);  // the first enumerator
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(d, "e", 0, 4));
    struct Case {
        const char *what;
        DDS_ReturnCode_t rc;
    };
    testsupport::LogCapture log;
    const Case cases[] = {
            {"short", DDS_DynamicData_set_short(d, "e", 0, 3)},
            {"ushort", DDS_DynamicData_set_ushort(d, "e", 0, 3)},
            {"octet", DDS_DynamicData_set_octet(d, "e", 0, 3)},
            {"char", DDS_DynamicData_set_char(d, "e", 0, 3)},
            {"boolean", DDS_DynamicData_set_boolean(d, "e", 0, DDS_BOOLEAN_TRUE)},
            {"wchar", DDS_DynamicData_set_wchar(d, "e", 0, 3)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DDS_RETCODE_ILLEGAL_OPERATION, c.rc) << c.what;
    }
    EXPECT_EQ(6u, log.count("Invalid API to set an enumeration")) << log.joined();
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_long(d, &value, "e", 0));
    EXPECT_EQ(4, value);
    DDS_DynamicData_delete(d);
    DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), type, nullptr);
}

}  // namespace
