/* Test base for programs that parse XML documents: a parser made for each test, and the document
 * a test parses into root_ freed with it, before the heap check. */
#ifndef redevadi_tests_xml_parser_fixture_h
#define redevadi_tests_xml_parser_fixture_h

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"
#include "xml/dds_c_xml_parser.h"
#include "xml/dds_c_xml_qos_object.h"

namespace testsupport {

class XmlParserFixture : public HeapCheckedTest {
protected:
    void SetUp() override
    {
        // Type definitions build TypeCodes through the process-wide factory: made before the
        // heap is counted.
        DDS_TypeCodeFactory_get_instance();
        HeapCheckedTest::SetUp();
        parser_ = DDS_XMLParser_new();
        ASSERT_NE(parser_, nullptr);
    }
    void TearDown() override
    {
        if (root_ != nullptr) {
            DDS_XMLParser_free_dom(parser_, root_);
        }
        DDS_XMLParser_delete(parser_);
        HeapCheckedTest::TearDown();
    }

    DDS_XMLParser *parser_ = nullptr;
    DDS_XMLObject *root_ = nullptr;
};

// A parser fixture whose documents hold one policy in one QoS element of a profile "L::P",
// written to a file of a temporary directory so that messages name a file and a line.
class XmlPolicyFileFixture : public XmlParserFixture {
protected:
    void SetUp() override
    {
        XmlParserFixture::SetUp();
        char pattern[] = "/tmp/xml_policy_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/policies.xml";
    }
    void TearDown() override
    {
        std::remove(path_.c_str());
        ::rmdir(dir_.c_str());
        XmlParserFixture::TearDown();
    }

    // Parses a document from a file whose fourth line is `policy`, inside an element of `tag`.
    DDS_XMLObject *parseFile(const char *tag, const std::string &policy)
    {
        {
            std::ofstream out(path_);
            out << "<dds>\n<qos_library name=\"L\">\n<qos_profile name=\"P\"><" << tag << ">\n"
                << policy << "\n</" << tag << ">\n</qos_profile>\n</qos_library>\n</dds>\n";
        }
        if (root_ != nullptr) {
            DDS_XMLParser_free_dom(parser_, root_);
            root_ = nullptr;
        }
        root_ = DDS_XMLParser_parse_from_file(parser_, nullptr, 0, path_.c_str(), nullptr);
        return root_;
    }

    // The payload of the profile's QoS element of `kind`, NULL when it has none.
    const DDS_XMLQosPayload *qos(DDS_XMLQosKind kind)
    {
        DDS_Boolean failed = DDS_BOOLEAN_FALSE;
        DDS_XMLQos *element = DDS_XMLQosProfile_get_generic_dds_qos_filtered(DDS_XMLObject_lookup(root_, "L::P"),
                                                                             kind, nullptr, &failed);
        return element != nullptr ? &element->qos : nullptr;
    }

    std::string dir_;
    std::string path_;
};

} // namespace testsupport

#endif
