// One type with an enumeration, a union, an optional member and nested sequences, defined in XML,
// goes through every form the library has: TypeCode from XML, TypeObject and back, dynamic data
// through CDR (XCDR1 and XCDR2), JSON and the formatter's text and XML. Its TypeObject hashes are
// compared with those Cyclone DDS's idlc computes for the same IDL (run as a black box; the test
// is skipped where idlc is not installed). The union's own hash is not compared: its member ids
// are numbered from 1 here and from 0 by idlc, so the union and every type holding it differ.
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cdr/cdr_typeobject.h"
#include "redevadi.h"
#include "redevadi/dynamicdata/dds_c_dynamic_data.h"
#include "redevadi/typecode/dds_c_typecode_xml.h"
#include "test_support.h"

namespace {

const char *const kIdl = R"(module rt {
  @final enum Color { RED, GREEN, BLUE };
  @final struct Point { long x; long y; };
  typedef sequence<Point, 4> PointSeq;
  @final union Shape switch (long) { case 1: long radius; case 2: Point corner; };
  @appendable struct Track { @key long id; Color color; @optional long opt; sequence<PointSeq, 3> paths; string<16> name; };
  @appendable struct Outer { @key long id; Track track; Shape shape; };
};
)";

const char *const kXml = R"(<types>
  <module name="rt">
    <enum name="Color" extensibility="final"><enumerator name="RED"/><enumerator name="GREEN"/><enumerator name="BLUE"/></enum>
    <struct name="Point" extensibility="final">
      <member name="x" type="long"/>
      <member name="y" type="long"/>
    </struct>
    <typedef name="PointSeq" type="nonBasic" nonBasicTypeName="rt::Point" sequenceMaxLength="4"/>
    <union name="Shape" extensibility="final">
      <discriminator type="long"/>
      <case><caseDiscriminator value="1"/><member name="radius" type="long"/></case>
      <case><caseDiscriminator value="2"/><member name="corner" type="nonBasic" nonBasicTypeName="rt::Point"/></case>
    </union>
    <struct name="Track" extensibility="appendable">
      <member name="id" type="long" key="true"/>
      <member name="color" type="nonBasic" nonBasicTypeName="rt::Color"/>
      <member name="opt" type="long" optional="true"/>
      <member name="paths" type="nonBasic" nonBasicTypeName="rt::PointSeq" sequenceMaxLength="3"/>
      <member name="name" type="string" stringMaxLength="16"/>
    </struct>
    <struct name="Outer" extensibility="appendable">
      <member name="id" type="long" key="true"/>
      <member name="track" type="nonBasic" nonBasicTypeName="rt::Track"/>
      <member name="shape" type="nonBasic" nonBasicTypeName="rt::Shape"/>
    </struct>
  </module>
</types>
)";

std::string tempDir()
{
    char dir[] = "/tmp/dynroundtripXXXXXX";
    return mkdtemp(dir) != nullptr ? std::string(dir) : std::string();
}

// The bytes of a `#define NAME (unsigned char []){ 0x.., ... }` in idlc's generated C.
std::vector<unsigned char> generatedBytes(const std::string &text, const std::string &name)
{
    std::vector<unsigned char> bytes;
    const std::string head = "#define " + name + " (unsigned char []){";
    size_t at = text.find(head);
    if (at == std::string::npos) {
        return bytes;
    }
    size_t end = text.find('}', at);
    std::string body = text.substr(at + head.size(), end - at - head.size());
    for (size_t p = body.find("0x"); p != std::string::npos; p = body.find("0x", p + 2)) {
        bytes.push_back(static_cast<unsigned char>(std::strtoul(body.substr(p, 4).c_str(), nullptr, 16)));
    }
    return bytes;
}

// The type identifier (kind octet and 14-octet hash) of the TypeObject's root in a form.
std::vector<unsigned char> identifier(const DDS_TypeObject *object, uint8_t form)
{
    std::vector<unsigned char> id(64);
    uint32_t length = static_cast<uint32_t>(id.size());
    if (!VOXCdrTypeObject_getTypeIdentifier(object, form, id.data(), &length)) {
        return {};
    }
    id.resize(length);
    return id;
}

bool contains(const std::vector<unsigned char> &haystack, const std::vector<unsigned char> &needle)
{
    return !needle.empty() && std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
                                      haystack.end();
}

class RoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = tempDir();
        ASSERT_FALSE(dir_.empty());
        std::ofstream(dir_ + "/rt.xml") << kXml;
        std::ofstream(dir_ + "/rt.idl") << kIdl;
    }
    void TearDown() override
    {
        for (DDS_TypeCode *tc : types_) {
            DDS_TypeCodeFactory_delete_tc(factory_, tc, nullptr);
        }
        const std::string cleanup = "rm -rf '" + dir_ + "'";
        if (!dir_.empty()) {
            EXPECT_EQ(0, std::system(cleanup.c_str()));
        }
    }
    DDS_TypeCode *fromXml(const char *name)
    {
        DDS_ExceptionCode_t ex = 0;
        DDS_TypeCode *tc = DDS_TypeCodeFactory_create_tc_from_xml_file(factory_, (dir_ + "/rt.xml").c_str(), name,
                                                                       nullptr, 255, 100, &ex);
        EXPECT_NE(nullptr, tc) << name;
        if (tc != nullptr) {
            types_.push_back(tc);
        }
        return tc;
    }

    DDS_TypeCodeFactory *factory_ = DDS_TypeCodeFactory_get_instance();
    std::string dir_;
    std::vector<DDS_TypeCode *> types_;
};

TEST_F(RoundTrip, SampleGoesThroughTypeObjectCdrJsonAndTheFormatter)
{
    DDS_TypeCode *outer = fromXml("rt::Outer");
    ASSERT_NE(nullptr, outer);

    // TypeObject and back: an equal type code.
    DDS_TypeObject *object = DDS_TypeObject_create_from_typecode(outer);
    ASSERT_NE(nullptr, object);
    DDS_TypeCode *back = DDS_TypeObject_convert_to_typecode(object);
    ASSERT_NE(nullptr, back);
    DDS_TypeObject *again = DDS_TypeObject_create_from_typecode(back);
    ASSERT_NE(nullptr, again);
    EXPECT_TRUE(DDS_TypeObject_equal(object, again));
    DDS_ExceptionCode_t ex = 0;
    // Track comes back as it was, its final enumeration final again.
    const DDS_TypeCode *track = DDS_TypeCode_member_type(back, 1, &ex);
    EXPECT_TRUE(DDS_TypeCode_equal(fromXml("rt::Track"), track, &ex));
    EXPECT_EQ(DDS_FINAL_EXTENSIBILITY, DDS_TypeCode_extensibility_kind(DDS_TypeCode_member_type(track, 1, &ex), &ex));
    DDS_TypeObject_delete(again);
    DDS_TypeCodeFactory_delete_tc(factory_, back, nullptr);
    DDS_TypeObject_delete(object);

    DDS_DynamicData *sample = DDS_DynamicData_new(outer, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(nullptr, sample);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(sample, "id", 0, 11));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(sample, "track.color", 0, 2));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(sample, "track.opt", 0, -5));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(sample, "track.paths[1][2].y", 0, 9));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(sample, "track.paths[0][0].x", 0, 3));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_string(sample, "track.name", 0, "walk"));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(sample, "shape.corner.x", 0, 4));

    // CDR in both representations.
    for (DDS_DataRepresentationId_t representation : {DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION}) {
        DDS_UnsignedLong length = 0;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_to_cdr_buffer_ex(sample, nullptr, &length, representation));
        std::vector<char> bytes(length);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_to_cdr_buffer_ex(sample, bytes.data(), &length, representation));
        DDS_DynamicData *read = DDS_DynamicData_new(outer, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_from_cdr_buffer(read, bytes.data(), length));
        EXPECT_TRUE(DDS_DynamicData_equal(sample, read)) << "representation " << representation;
        DDS_DynamicData_delete(read);
    }

    // JSON out and back; text and XML print the same values.
    std::string texts[3];
    const DDS_PrintFormatKind kinds[] = {DDS_PRINT_FORMAT_KIND_DEFAULT, DDS_PRINT_FORMAT_KIND_XML,
                                         DDS_PRINT_FORMAT_KIND_JSON};
    for (int i = 0; i < 3; ++i) {
        DDS_UnsignedLong size = 0;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_to_string_w_format_kind(sample, nullptr, &size, 0, kinds[i]));
        texts[i].assign(size, '\0');
        ASSERT_EQ(DDS_RETCODE_OK,
                  DDS_DynamicDataFormatter_to_string_w_format_kind(sample, texts[i].data(), &size, 0, kinds[i]));
        texts[i].resize(size - 1);
        EXPECT_NE(std::string::npos, texts[i].find("walk")) << texts[i];
        EXPECT_NE(std::string::npos, texts[i].find("BLUE")) << texts[i];
    }
    DDS_DynamicData *fromJson = DDS_DynamicData_new(outer, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_from_json(fromJson, texts[2].c_str()));
    EXPECT_TRUE(DDS_DynamicData_equal(sample, fromJson)) << texts[2];
    DDS_DynamicData_delete(fromJson);
    DDS_DynamicData_delete(sample);
}

TEST_F(RoundTrip, TypeObjectHashesMatchIdlc)
{
    if (std::system("command -v idlc > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "idlc is not installed";
    }
    const std::string run = "cd '" + dir_ + "' && idlc -l c rt.idl > idlc.log 2>&1";
    ASSERT_EQ(0, std::system(run.c_str()));
    std::stringstream generated;
    generated << std::ifstream(dir_ + "/rt.c").rdbuf();
    const std::string text = generated.str();
    const std::vector<unsigned char> trackInfo = generatedBytes(text, "TYPE_INFO_CDR_rt_Track");
    const std::vector<unsigned char> trackMap = generatedBytes(text, "TYPE_MAP_CDR_rt_Track");
    const std::vector<unsigned char> pointInfo = generatedBytes(text, "TYPE_INFO_CDR_rt_Point");
    ASSERT_FALSE(trackInfo.empty());
    ASSERT_FALSE(trackMap.empty());
    ASSERT_FALSE(pointInfo.empty());

    // Every non-union part, minimal and complete: the root types' identifiers are in idlc's type
    // information, the nested ones in its type map (which holds the identifier of every type used).
    // A keyed part is the exception: this idlc (Cyclone DDS 0.10) flags key members must-understand,
    // which current implementations and this library do not, so its identifiers differ there.
    struct Part {
        const char *name;
        const std::vector<unsigned char> *where;
    };
    const Part parts[] = {{"rt::Track", &trackInfo}, {"rt::Point", &pointInfo}, {"rt::Color", &trackMap},
                          {"rt::PointSeq", &trackMap}};
    DDS_ExceptionCode_t ex = 0;
    for (const Part &part : parts) {
        // The typedef is reached through the member that uses it (paths: sequence<PointSeq, 3>).
        const bool alias = std::string(part.name) == "rt::PointSeq";
        DDS_TypeCode *tc = alias ? DDS_TypeCode_content_type(DDS_TypeCode_member_type(fromXml("rt::Track"), 3, &ex), &ex)
                                 : fromXml(part.name);
        ASSERT_NE(nullptr, tc);
        DDS_TypeObject *object = DDS_TypeObject_create_from_typecode(tc);
        ASSERT_NE(nullptr, object) << part.name;
        for (uint8_t form : {static_cast<uint8_t>(VOX_XTYPES_EK_MINIMAL), static_cast<uint8_t>(VOX_XTYPES_EK_COMPLETE)}) {
            const std::vector<unsigned char> id = identifier(object, form);
            ASSERT_EQ(15u, id.size()) << part.name;
            EXPECT_EQ(form, id[0]);
            const bool keyed = std::string(part.name) == "rt::Track";
            EXPECT_EQ(!keyed, contains(*part.where, id)) << part.name << " form 0x" << std::hex << int {form};
        }
        DDS_TypeObject_delete(object);
    }
}

}  // namespace
