/* Test base for programs that parse XML documents: a parser made for each test, and the document
 * a test parses into root_ freed with it, before the heap check. */
#ifndef redevadi_tests_xml_parser_fixture_h
#define redevadi_tests_xml_parser_fixture_h

#include <gtest/gtest.h>

#include "test_support.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"
#include "xml/dds_c_xml_parser.h"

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

} // namespace testsupport

#endif
