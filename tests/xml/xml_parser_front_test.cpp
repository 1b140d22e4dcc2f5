// The library's parser: the compiled-in grammar, files, URL groups and lists, includes and the
// type-only parser.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"
#include "xml_parser_fixture.h"
#include "xml/dds_c_xml_dtd.h"
#include "xml/dds_c_xml_parser.h"

namespace {

// Drives the parser from its outer entry points: strings, files, URL groups and lists, grammars
// given as sequences, includes and the type-only parser. Tests write small documents into a
// temporary directory, pass the paths in, and look the results up by qualified name in root_.
// Handing an existing root to a parse call extends that tree and returns the same pointer. After a
// refused call the tests count the libraries under root_ again, because a failure must leave the
// tree as it was. The document below touches QoS, types, domains and participants in one tree.
const char *const QOS_DOCUMENT = R"(<?xml version="1.0" encoding="UTF-8"?>
<dds xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" version="7.3.1">
  <qos_library name="Lib">
    <qos_profile name="Base" is_default_qos="true">
      <participant_qos>
        <transport_builtin>
          <mask>UDPv4 | SHMEM</mask>
          <shmem><message_size_max>65536</message_size_max></shmem>
          <udpv4><message_size_max>65507</message_size_max><send_socket_buffer_size>1</send_socket_buffer_size></udpv4>
        </transport_builtin>
        <property><value><element><name>a</name><value>b</value></element></value></property>
      </participant_qos>
    </qos_profile>
    <qos_profile name="Derived" base_name="Base">
      <base_name><element>Lib::Base</element></base_name>
      <datawriter_qos topic_filter="T*">
        <history><kind>KEEP_LAST_HISTORY_QOS</kind><depth>10</depth></history>
        <reliability><kind>RELIABLE_RELIABILITY_QOS</kind><max_blocking_time><sec>1</sec><nanosec>0</nanosec></max_blocking_time></reliability>
      </datawriter_qos>
    </qos_profile>
  </qos_library>
  <types>
    <module name="M">
      <struct name="S"><member name="x" type="long" key="true"/></struct>
    </module>
  </types>
  <domain_library name="Domains">
    <domain name="D" domain_id="3"><register_type name="R" type_ref="M::S"/><topic name="T" register_type_ref="R"/></domain>
  </domain_library>
  <domain_participant_library name="Parts">
    <domain_participant name="P" domain_ref="Domains::D">
      <publisher name="Pub"><data_writer name="W" topic_ref="T"/></publisher>
    </domain_participant>
  </domain_participant_library>
</dds>
)";

// Owns one directory and the files written through write(), and removes them when it goes out of
// scope. A file created there by other means would keep the directory from being removed.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array. On failure it returns null and the path stays empty.
        char pattern[] = "/tmp/vox_xml_front_XXXXXX";
        const char *made = ::mkdtemp(pattern);
        path_ = made != nullptr ? made : "";
    }
    ~TempDir()
    {
        // Files go first, because rmdir removes only an empty directory.
        for (const auto &file : files_) {
            std::remove(file.c_str());
        }
        ::rmdir(path_.c_str());
    }
    std::string write(const std::string &name, const std::string &text)
    {
        const std::string file = path_ + "/" + name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is handed to a parser.
        std::ofstream(file) << text;
        files_.push_back(file);
        return file;
    }
    const std::string &path() const { return path_; }

private:
    // Kept without a closing slash; users of the path add one.
    std::string path_;
    std::vector<std::string> files_;
};

// Builds the smallest document whose effect can be counted and looked up: one empty library. The
// name is inserted without escaping, so it must not contain quotes or markup characters.
std::string library(const std::string &name)
{
    return "<dds><qos_library name=\"" + name + "\"/></dds>";
}

class XmlParserFrontTest : public testsupport::XmlParserFixture {
protected:
    // Walks only the direct children of root_, which is where each qos_library lands. Comparing
    // the number before and after a call shows both additions and unwanted leftovers.
    int libraries() const
    {
        int count = 0;
        for (DDS_XMLObject *child = VOXXMLObject_getFirstChild(root_); child != nullptr;
             child = VOXXMLObject_getNextSibling(child)) {
            count += std::string(child->tagName) == "qos_library" ? 1 : 0;
        }
        return count;
    }

    // Each test has a fixture object of its own, so file names can repeat between tests without
    // clashing.
    TempDir dir_;
};

TEST_F(XmlParserFrontTest, ExampleDocumentParsesIntoTheExpectedTree)
{
    const char *pieces[] = {QOS_DOCUMENT};
    root_ = DDS_XMLParser_parse_from_string(parser_, nullptr, 0, pieces, 1, nullptr);
    ASSERT_NE(root_, nullptr);
    EXPECT_STREQ(DDS_XMLObject_get_tag_name(root_), "dds");
    // The derived profile names its base twice, in the attribute and in the base_name list, and is
    // still one object. Lookup takes the path without leading colons, while the fully qualified
    // name below starts with them.
    DDS_XMLObject *derived = DDS_XMLObject_lookup(root_, "Lib::Derived");
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(DDS_XMLObject_get_first_child_with_tag(derived, "datawriter_qos") != nullptr, true);
    EXPECT_STREQ(DDS_XMLObject_get_fully_qualified_name(derived), "::Lib::Derived");
    EXPECT_NE(DDS_XMLObject_lookup(root_, "M::S"), nullptr);
    // Every named level adds one step to the path: library, participant, publisher, writer.
    EXPECT_NE(DDS_XMLObject_lookup(root_, "Parts::P::Pub::W"), nullptr);
    EXPECT_NE(DDS_XMLObject_lookup(root_, "Domains::D::T"), nullptr);
    EXPECT_STREQ(DDS_XMLParser_get_last_xml_version(parser_)->version, "7.3.1");
}

TEST_F(XmlParserFrontTest, VersionDefaultsAndVersionMessage)
{
    // Without a version attribute the parser reports the same version as the example document that
    // states it.
    const char *plain[] = {"<dds><qos_library name=\"L\"/></dds>"};
    root_ = DDS_XMLParser_parse_from_string(parser_, nullptr, 0, plain, 1, nullptr);
    ASSERT_NE(root_, nullptr);
    EXPECT_STREQ(DDS_XMLParser_get_last_xml_version(parser_)->version, "7.3.1");

    testsupport::LogCapture capture;
    const char *old[] = {"<dds version=\"6.0.0\">\n<qos_library name=\"L\">\n<unknown_element/></qos_library></dds>"};
    EXPECT_EQ(DDS_XMLParser_parse_from_string(parser_, nullptr, 0, old, 1, nullptr), nullptr);
    EXPECT_TRUE(capture.contains("line 3: element <unknown_element> is not allowed in <qos_library>"));
    EXPECT_TRUE(capture.contains("('6.0.0') is different from the version of VOX Data Distribution Service ('7.3.1')"));
    EXPECT_TRUE(capture.contains("Error parsing string"));
    // Syntax errors do not compare versions.
    capture.clear();
    // The library is never closed, so this is a syntax error with the same old version attribute
    // as before.
    const char *broken[] = {"<dds version=\"6.0.0\"><qos_library name=\"L\"></dds>"};
    EXPECT_EQ(DDS_XMLParser_parse_from_string(parser_, nullptr, 0, broken, 1, nullptr), nullptr);
    EXPECT_FALSE(capture.contains("is different from the version"));
}

TEST_F(XmlParserFrontTest, UrlGroupsPickTheFirstExistingAlternative)
{
    const std::string second = dir_.write("second.xml", library("Second"));
    const std::string third = dir_.write("third.xml", library("Third"));
    const std::string missing = dir_.path() + "/missing.xml";
    DDS_Boolean found = 0;
    // Bars separate the alternatives, blanks around them are ignored, and plain paths mix with the
    // file prefix. The first path does not exist, the second is loaded, and the third is left
    // alone although it exists.
    const std::string group = "[" + missing + " | file://" + second + " | " + third + "]";
    ASSERT_EQ(DDS_XMLParser_parse_from_url_group(parser_, &root_, &found, nullptr, 0, group.c_str(), nullptr, 1),
              DDS_RETCODE_OK);
    EXPECT_EQ(found, 1);
    ASSERT_NE(root_, nullptr);
    EXPECT_NE(DDS_XMLObject_lookup(root_, "Second"), nullptr);
    EXPECT_EQ(DDS_XMLObject_lookup(root_, "Third"), nullptr);

    // No alternative exists: nothing loaded; an error only when required.
    const std::string none = "[" + missing + "|" + missing + "2]";
    // A separate output pointer keeps root_ intact through the failing calls below.
    DDS_XMLObject *after = nullptr;
    // The last argument says whether a load is required. With 0 the missing files are no error,
    // and the output is simply the root that was passed in.
    EXPECT_EQ(DDS_XMLParser_parse_from_url_group(parser_, &after, &found, nullptr, 0, none.c_str(), root_, 0),
              DDS_RETCODE_OK);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(after, root_);
    testsupport::LogCapture capture;
    EXPECT_EQ(DDS_XMLParser_parse_from_url_group(parser_, &after, &found, nullptr, 0, none.c_str(), root_, 1),
              DDS_RETCODE_ERROR);
    EXPECT_TRUE(capture.contains("open profiles file"));
    // The closing bracket is absent. A malformed group is an error even when nothing is required,
    // unlike a group whose files are merely missing.
    EXPECT_EQ(DDS_XMLParser_parse_from_url_group(parser_, &after, &found, nullptr, 0, "[a.xml|b.xml", root_, 0),
              DDS_RETCODE_ERROR);
    EXPECT_TRUE(capture.contains("malformed url"));
    // The same holds for a string alternative whose opening quote is never matched.
    EXPECT_EQ(DDS_XMLParser_parse_from_url_group(parser_, &after, &found, nullptr, 0,
                                                 "str://\"<dds/>", root_, 0),
              DDS_RETCODE_ERROR);
    EXPECT_TRUE(capture.contains("Malformed xml url"));
    // Only the library of the first call is there, so none of the attempts since has changed the
    // tree.
    EXPECT_EQ(libraries(), 1);
}

// Groups nested a few levels still load; a hostile depth (each '[' once opened a level and copied
// the rest of the text) is refused with bounded work and stack.
TEST_F(XmlParserFrontTest, UrlGroupNestingIsBounded)
{
    const std::string file = dir_.write("nested.xml", library("Nested"));
    // The file sits three brackets deep, next to an alternative that is itself a group, so the
    // parts must be split at the outer bar only.
    const std::string nested = "[ [[" + file + "]] | [missing.xml] ]";
    DDS_Boolean found = 0;
    ASSERT_EQ(DDS_XMLParser_parse_from_url_group(parser_, &root_, &found, nullptr, 0, nested.c_str(), nullptr, 1),
              DDS_RETCODE_OK);
    EXPECT_EQ(found, 1);
    EXPECT_NE(DDS_XMLObject_lookup(root_, "Nested"), nullptr);

    // With 50000 brackets on each side the depth is far over the limit of 16, while the brackets
    // still balance. The refusal is therefore about depth and not about form.
    const std::string hostile = std::string(50000, '[') + "x.xml" + std::string(50000, ']');
    testsupport::LogCapture capture;
    DDS_XMLObject *after = nullptr;
    EXPECT_EQ(DDS_XMLParser_parse_from_url_group(parser_, &after, &found, nullptr, 0, hostile.c_str(), root_, 1),
              DDS_RETCODE_ERROR);
    // The flag was 1 after the first call, so this shows that the failing call resets it.
    EXPECT_EQ(found, 0);
    EXPECT_TRUE(capture.contains("groups nested deeper than 16 levels")) << capture.joined();
}

TEST_F(XmlParserFrontTest, StringAlternativesDoNotStopTheGroup)
{
    const std::string file = dir_.write("file.xml", library("FromFile"));
    // The quoted document contains quotes of its own around the library name, so the string does
    // not end at the first quote after the opening one.
    const std::string group = "[str://\"" + library("FromString") + "\"|" + file + "]";
    DDS_Boolean found = 0;
    ASSERT_EQ(DDS_XMLParser_parse_from_url_group(parser_, &root_, &found, nullptr, 0, group.c_str(), nullptr, 1),
              DDS_RETCODE_OK);
    EXPECT_EQ(found, 1);
    // With two files the second would be skipped once the first was found. A string before a file
    // loads as well as the file.
    EXPECT_NE(DDS_XMLObject_lookup(root_, "FromString"), nullptr);
    EXPECT_NE(DDS_XMLObject_lookup(root_, "FromFile"), nullptr);
}

TEST_F(XmlParserFrontTest, UrlListsSkipMissingFiles)
{
    const std::string present = dir_.write("present.xml", library("Present"));
    // A list differs from a group in that it loads every element. The absent file is passed over
    // and the closing semicolon adds nothing.
    const std::string list = dir_.path() + "/absent.xml;" + present + ";";
    root_ = DDS_XMLParser_parse_from_url_list(parser_, nullptr, 0, list.c_str(), nullptr);
    ASSERT_NE(root_, nullptr);
    EXPECT_EQ(libraries(), 1);
    EXPECT_NE(DDS_XMLObject_lookup(root_, "Present"), nullptr);

    const std::string bad = dir_.write("bad.xml", "<dds><qos_library></dds>");
    testsupport::LogCapture capture;
    // This file exists but does not parse, which fails the whole call. Only absence is forgiven in
    // a list.
    EXPECT_EQ(DDS_XMLParser_parse_from_url_list(parser_, nullptr, 0, bad.c_str(), root_), nullptr);
    EXPECT_TRUE(capture.contains("load profiles form url group"));
    // The message carries the path and the line, so a bad file can be found among many in one
    // list.
    EXPECT_TRUE(capture.contains(bad + ", line 1"));
    EXPECT_EQ(libraries(), 1);
}

TEST_F(XmlParserFrontTest, UrlListsSplitAtEverySemicolon)
{
    const std::string a = dir_.write("a.xml", library("A"));
    const std::string b = dir_.write("b.xml", library("B"));
    // Empty elements, wherever they stand, load nothing.
    const std::string list = ";" + a + ";;" + b + ";";
    // The list has empty elements at the start, in the middle and at the end, and exactly two
    // libraries must result.
    root_ = DDS_XMLParser_parse_from_url_list(parser_, nullptr, 0, list.c_str(), nullptr);
    ASSERT_NE(root_, nullptr);
    EXPECT_EQ(libraries(), 2);
    EXPECT_NE(DDS_XMLObject_lookup(root_, "A"), nullptr);
    EXPECT_NE(DDS_XMLObject_lookup(root_, "B"), nullptr);
    // An empty list leaves the tree as it was.
    EXPECT_EQ(DDS_XMLParser_parse_from_url_list(parser_, nullptr, 0, "", root_), root_);
    // The result is the root that was given, here null, so a null result from an empty list does
    // not mean failure.
    EXPECT_EQ(DDS_XMLParser_parse_from_url_list(parser_, nullptr, 0, "", nullptr), nullptr);
    // Groups and strings are elements of a list like files.
    const std::string d = dir_.write("d.xml", library("D"));
    // Inside the group the first path is missing and d.xml is taken. The semicolon after the
    // bracket then starts the string element.
    const std::string mixed = "[" + dir_.path() + "/none.xml|" + d + "];str://\"" + library("C") + "\"";
    EXPECT_EQ(DDS_XMLParser_parse_from_url_list(parser_, nullptr, 0, mixed.c_str(), root_), root_);
    // A and B from the first call, D from the group and C from the string.
    EXPECT_EQ(libraries(), 4);
    EXPECT_NE(DDS_XMLObject_lookup(root_, "C"), nullptr);
}

TEST_F(XmlParserFrontTest, GrammarGivenAsAStringSequence)
{
    const std::string file = dir_.write("seq.xml", library("FromFile"));
    const std::string text = library("FromString");
    const char *pieces[] = {text.c_str()};

    // An empty sequence selects the compiled-in grammar.
    DDS_StringSeq empty = DDS_SEQUENCE_INITIALIZER;
    root_ = DDS_XMLParser_parseFromStringProfileDtdAndFile(parser_, &empty, file.c_str(), nullptr);
    ASSERT_NE(root_, nullptr);
    EXPECT_EQ(DDS_XMLParser_parseFromStringProfileDtdAndString(parser_, &empty, pieces, 1, root_), root_);
    EXPECT_EQ(libraries(), 2);

    // The compiled-in grammar handed over piece by piece reads the same documents.
    DDS_StringSeq full = DDS_SEQUENCE_INITIALIZER;
    // The pieces are copied from the same array the parser has compiled in, so the outcome must
    // match that of the empty sequence.
    ASSERT_TRUE(DDS_StringSeq_from_string_array(&full, DDS_XML_DTD, DDS_XML_DTD_PIECE_COUNT));
    const std::string third = library("Third");
    const char *thirdPieces[] = {third.c_str()};
    EXPECT_EQ(DDS_XMLParser_parseFromStringProfileDtdAndString(parser_, &full, thirdPieces, 1, root_), root_);
    EXPECT_EQ(libraries(), 3);
    DDS_StringSeq_finalize(&full);

    // A grammar of its own decides what is valid.
    DDS_StringSeq strict = DDS_SEQUENCE_INITIALIZER;
    // One declaration makes dds an element without content. Any document with a library is then
    // invalid, and the bare element is valid.
    ASSERT_TRUE(DDS_StringSeq_addElement(&strict, "<!ELEMENT dds EMPTY>"));
    testsupport::LogCapture capture;
    EXPECT_EQ(DDS_XMLParser_parseFromStringProfileDtdAndString(parser_, &strict, thirdPieces, 1, root_), nullptr);
    EXPECT_EQ(DDS_XMLParser_parseFromStringProfileDtdAndFile(parser_, &strict, file.c_str(), root_), nullptr);
    EXPECT_TRUE(capture.contains("File: " + file));
    const char *bare[] = {"<dds/>"};
    // Passing a null root builds a separate tree, which the test has to free itself.
    DDS_XMLObject *other = DDS_XMLParser_parseFromStringProfileDtdAndString(parser_, &strict, bare, 1, nullptr);
    EXPECT_NE(other, nullptr);
    DDS_XMLParser_free_dom(parser_, other);
    DDS_StringSeq_finalize(&strict);
    EXPECT_EQ(libraries(), 3);

    // A length beyond the largest piece count is refused before any element is read.
    capture.clear();
    DDS_StringSeq huge = DDS_SEQUENCE_INITIALIZER;
    // Only the length is set and no storage stands behind it, so reading an element would be out
    // of bounds. The value is 2 to the power 31, one more than the largest 32-bit signed count.
    huge._length = 2147483648u;
    EXPECT_EQ(DDS_XMLParser_parseFromStringProfileDtdAndString(parser_, &huge, pieces, 1, root_), nullptr);
    EXPECT_TRUE(capture.contains("Length of string_profile_dtd (2147483648) exceeds 2147483647."));
    capture.clear();
    EXPECT_EQ(DDS_XMLParser_parseFromStringProfileDtdAndFile(parser_, &huge, file.c_str(), root_), nullptr);
    EXPECT_TRUE(capture.contains("Length of string_profile_dtd (2147483648) exceeds 2147483647."));
    capture.clear();
    // A null sequence is refused, whereas an empty one selects the compiled-in grammar.
    EXPECT_EQ(DDS_XMLParser_parseFromStringProfileDtdAndFile(parser_, nullptr, file.c_str(), root_), nullptr);
    EXPECT_TRUE(capture.contains("string_profile_dtd"));
    EXPECT_EQ(DDS_XMLParser_parseFromStringProfileDtdAndString(nullptr, &empty, pieces, 1, root_), nullptr);
    EXPECT_EQ(DDS_XMLParser_parseFromStringProfileDtdAndFile(parser_, &empty, nullptr, root_), nullptr);
    // None of the refusals since the third library touched the tree.
    EXPECT_EQ(libraries(), 3);
}

TEST_F(XmlParserFrontTest, IncludeDirectoryFollowsTheFileParsed)
{
    const std::string file = dir_.write("dirs.xml", library("Dirs"));
    root_ = DDS_XMLParser_parse_from_file(parser_, nullptr, 0, file.c_str(), nullptr);
    ASSERT_NE(root_, nullptr);
    ASSERT_NE(parser_->include_directory, nullptr);
    // The include directory is the file's path as it was given, cut after the last slash.
    EXPECT_EQ(std::string(parser_->include_directory), dir_.path() + "/");
    // The first entry of the search list is the same pointer and not a copy, so the two must
    // change together.
    EXPECT_EQ(parser_->include_directory_list[0], parser_->include_directory);
    // realpath resolves symbolic links, for the case that the temporary directory is reached
    // through one. It allocates the result, which is why it is released with free.
    char *resolved = ::realpath(dir_.path().c_str(), nullptr);
    ASSERT_NE(resolved, nullptr);
    const std::string real = std::string(resolved) + "/";
    std::free(resolved);
    EXPECT_EQ(std::string(parser_->type_parse_context.current_file_path), real);

    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof(cwd)), nullptr);
    // From inside the directory the file can be named without any path. There is then no directory
    // part to take, and include_directory becomes null.
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    EXPECT_EQ(DDS_XMLParser_parse_from_file(parser_, nullptr, 0, "dirs.xml", root_), root_);
    EXPECT_EQ(parser_->include_directory, nullptr);
    // The file's own directory is known however it was named.
    EXPECT_EQ(std::string(parser_->type_parse_context.current_file_path), real);
    // A string has no directory.
    const char *text[] = {"<dds/>"};
    EXPECT_EQ(DDS_XMLParser_parse_from_string(parser_, nullptr, 0, text, 1, root_), root_);
    EXPECT_STREQ(parser_->type_parse_context.current_file_path, "");
    // The working directory belongs to the whole process, so it is put back for later tests and
    // before the temporary directory is removed.
    ASSERT_EQ(::chdir(cwd), 0);
}

TEST_F(XmlParserFrontTest, FileListCountsDistinctContents)
{
    DDS_XMLFileInfoList *list = DDS_XMLFileInfoList_new();
    ASSERT_NE(list, nullptr);
    DDS_Boolean already = 0;
    // The list has room for 32 records in place. The 33rd file is one too many and gets a record
    // of its own, which the preallocated flag of the last entry shows. Each file has a different
    // library name, so no two contents are equal.
    for (int i = 0; i < 33; ++i) {
        const std::string file = dir_.write("f" + std::to_string(i) + ".xml", library("L" + std::to_string(i)));
        ASSERT_TRUE(DDS_XMLFileInfoList_assertFile(list, &already, file.c_str()));
        EXPECT_EQ(already, 0);
    }
    EXPECT_EQ(list->count, 33);
    EXPECT_EQ(list->preallocated_in_use, 32);
    EXPECT_EQ(list->last->preallocated, 0);
    // Another path with the text of f0.xml: the file is recognized by its content, and the count
    // stays at 33.
    const std::string copy = dir_.write("copy.xml", library("L0"));
    ASSERT_TRUE(DDS_XMLFileInfoList_assertFile(list, &already, copy.c_str()));
    EXPECT_EQ(already, 1);
    EXPECT_EQ(list->count, 33);
    testsupport::LogCapture capture;
    // A file that cannot be read is reported by the return value and is not treated as a new
    // entry.
    EXPECT_FALSE(DDS_XMLFileInfoList_assertFile(list, &already, (dir_.path() + "/none.xml").c_str()));
    DDS_XMLFileInfoList_clear(list);
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(list->preallocated_in_use, 0);
    DDS_XMLFileInfoList_delete(list);
}

TEST_F(XmlParserFrontTest, IncludesAreReadOnceAndRelativeToTheIncludingFile)
{
    dir_.write("inner.xml", "<types><struct name=\"Inner\"><member name=\"a\" type=\"long\"/></struct></types>");
    dir_.write("same.xml", "<types><struct name=\"Inner\"><member name=\"a\" type=\"long\"/></struct></types>");
    // self.xml includes itself; reading each content only once is what ends the recursion.
    dir_.write("self.xml", "<types><include file=\"self.xml\"/><module name=\"Self\"/></types>");
    const std::string outer = dir_.write("outer.xml",
            "<dds><types>\n"
            "<include file=\"inner.xml\"/>\n"
            "<include file=\"inner.xml\"/>\n"
            "<include file=\"same.xml\"/>\n"
            "<module name=\"M\"><include file=\"self.xml\"/></module>\n"
            "</types></dds>");
    root_ = DDS_XMLParser_parse_from_file(parser_, nullptr, 0, outer.c_str(), nullptr);
    ASSERT_NE(root_, nullptr);
    DDS_XMLObject *types = DDS_XMLObject_get_first_child(root_);
    ASSERT_NE(types, nullptr);
    // One struct (read once), three include elements and the module.
    EXPECT_EQ(DDS_XMLObject_get_child_count(types), 5);
    DDS_XMLObject *inner = DDS_XMLObject_lookup(root_, "Inner");
    ASSERT_NE(inner, nullptr);
    // Content that came in through an include is marked as excluded from saving, since it belongs
    // to the included file.
    EXPECT_EQ(inner->saveExcluded, 1);
    // An include inside a module puts its content into that module, so the name gets the prefix M.
    EXPECT_NE(DDS_XMLObject_lookup(root_, "M::Self"), nullptr);
    // The path is that of the outer file's directory. One side is a std::string, so text is
    // compared and not pointers.
    EXPECT_EQ(parser_->type_parse_context.current_file_path, std::string(dir_.path()) + "/");
}

TEST_F(XmlParserFrontTest, IncludeFailuresNameTheAttributeAndTheLine)
{
    testsupport::LogCapture capture;
    const char *noFile[] = {"<dds><types>\n<include/></types></dds>"};
    EXPECT_EQ(DDS_XMLParser_parse_from_string(parser_, nullptr, 0, noFile, 1, nullptr), nullptr);
    EXPECT_TRUE(capture.contains("line 2: attribute 'file' is required in element <include>"));

    dir_.write("broken.xml", "<types><struct name=\"B\"><unknown/></struct></types>");
    const std::string outer = dir_.write("outer_broken.xml",
            "<dds><types>\n\n<include file=\"broken.xml\"/></types></dds>");
    capture.clear();
    EXPECT_EQ(DDS_XMLParser_parse_from_file(parser_, nullptr, 0, outer.c_str(), nullptr), nullptr);
    EXPECT_TRUE(capture.contains("Error in include file '" + dir_.path() + "/broken.xml' at line 3"));
    EXPECT_TRUE(capture.contains("broken.xml, line 1: element <unknown> is not allowed in <struct>"));

    capture.clear();
    const std::string missing = dir_.write("outer_missing.xml",
            "<dds><types><include file=\"nowhere.xml\"/></types></dds>");
    EXPECT_EQ(DDS_XMLParser_parse_from_file(parser_, nullptr, 0, missing.c_str(), nullptr), nullptr);
    EXPECT_TRUE(capture.contains("nowhere.xml"));
}

TEST_F(XmlParserFrontTest, TypeOnlyParserSearchesIncludeDirectories)
{
    // The file is written to this second directory only and dir_ stays empty, so finding it proves
    // that the search goes past the first entry.
    TempDir other;
    other.write("found.xml", "<types><enum name=\"E\"><enumerator name=\"A\"/></enum></types>");
    // The list ends with null. Its pointers belong to the two directory objects, which outlive the
    // parser.
    const char *dirs[] = {dir_.path().c_str(), other.path().c_str(), nullptr};
    DDS_XMLTypeCodeParser *typeParser = DDS_XMLTypeCodeParser_new(100, 200, dirs, nullptr);
    ASSERT_NE(typeParser, nullptr);
    // Zero says that this parser made its element classes itself.
    EXPECT_EQ(typeParser->borrowed_classes, 0);
    EXPECT_EQ(typeParser->type_settings.unbounded_string_max_length, 100);
    DDS_XMLObject *types = DDS_XMLTypeCodeParser_parse_from_file(typeParser, nullptr, 0, "found.xml", nullptr,
                                                                 nullptr);
    ASSERT_NE(types, nullptr);
    EXPECT_NE(DDS_XMLObject_lookup(types, "E"), nullptr);
    // The tree is freed by the parser that built it, before that parser is deleted.
    DDS_XMLTypeCodeParser_free_dom(typeParser, types);

    // A type-only parser knows no dds element.
    testsupport::LogCapture capture;
    const char *doc[] = {"<dds/>"};
    EXPECT_EQ(DDS_XMLTypeCodeParser_parse_from_string(typeParser, nullptr, 0, doc, 1, nullptr, nullptr), nullptr);
    EXPECT_TRUE(capture.contains("Error parsing XML"));
    DDS_XMLTypeCodeParser_delete(typeParser);

    // A directory name of 520 characters leads to a path over the length limit. The parser is
    // still created, and the length is checked only when a file is opened.
    const std::string longDir(520, 'd');
    const char *longDirs[] = {longDir.c_str(), nullptr};
    typeParser = DDS_XMLTypeCodeParser_new(1, 1, longDirs, nullptr);
    ASSERT_NE(typeParser, nullptr);
    capture.clear();
    EXPECT_EQ(DDS_XMLTypeCodeParser_parse_from_file(typeParser, nullptr, 0, "x.xml", nullptr, nullptr), nullptr);
    // The expected text is the directory and the file name joined without a slash.
    EXPECT_TRUE(capture.contains("filename is too long: " + longDir + "x.xml"));
    DDS_XMLTypeCodeParser_delete(typeParser);
}

TEST(XmlGrammar, CompiledGrammarHasItsPiecesAndMatchesTheTypeGrammar)
{
    std::string all;
    std::string typeAll;
    // One index serves both arrays, so the type grammar must have at least as many pieces.
    // Comparing the joined text lets the piece borders differ while the grammar stays the same.
    for (int i = 0; i < DDS_XML_DTD_PIECE_COUNT; ++i) {
        ASSERT_NE(DDS_XML_DTD[i], nullptr);
        all += DDS_XML_DTD[i];
        typeAll += DDS_XML_TYPECODE_DTD[i];
    }
    EXPECT_EQ(all, typeAll);
    EXPECT_NE(all.find("<!ELEMENT monitoring (enable | application_name | distribution_settings | telemetry_data)*>"),
              std::string::npos);
    // No entity declaration may appear in the joined grammar, so parameter entities have to be
    // written out in the pieces.
    EXPECT_EQ(all.find("<!ENTITY"), std::string::npos);
}

}  // namespace
