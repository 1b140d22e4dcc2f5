// TypeCodes from XML type files, without a participant or a QoS provider.
#include <cstring>

#include "common/dds_log.h"
#include "redevadi/common/dds_c_string_sequences.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"
#include "redevadi/typecode/dds_c_typecode_xml.h"
#include "xml/dds_c_xml_dtd.h"
#include "xml/dds_c_xml_parser.h"
#include "xml/dds_c_xml_typecode.h"

extern "C" {

// Loads an XML type file and returns a copy of the TypeCode of one named type in it, or null on
// failure. The include paths are first put into the form the parser takes, then a parser made just
// for this call builds an element tree, the name is looked up in it, and the TypeCode of the
// element found is cloned through the given factory. Tree and parser are torn down before
// returning, so the result has to be a clone.
DDS_TypeCode *DDS_TypeCodeFactory_create_tc_from_xml_file(DDS_TypeCodeFactory *self, const char *file_name,
                                                          const char *type_name, DDS_StringSeq *include_paths,
                                                          DDS_Long unbounded_string_max_length,
                                                          DDS_Long unbounded_sequence_max_length,
                                                          DDS_ExceptionCode_t *ex)
{
    if (ex != nullptr) {
        *ex = DDS_EXCEPTION_NONE;
    }
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_BAD_PARAMETER_s, "self");
        if (ex != nullptr) {
            *ex = DDS_EXCEPTION_BAD_PARAMETER;
        }
        return nullptr;
    }
    if (file_name == nullptr || type_name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_BAD_PARAMETER_s,
                         file_name == nullptr ? "file_name" : "type_name");
        return nullptr;
    }
    // The parser takes the include paths as an array ended by NULL; the caller's sequence is left
    // as it is.
    DDS_StringSeq local = DDS_SEQUENCE_INITIALIZER;
    // Stays null when the sequence is null or empty, and the parser is then made without include
    // paths.
    const char **paths = nullptr;
    const DDS_Long count = include_paths != nullptr ? DDS_StringSeq_get_length(include_paths) : 0;
    if (count > 0) {
        // A sequence whose last element is already null can be passed as it stands, without a
        // copy.
        if (DDS_StringSeq_get(include_paths, count - 1) == nullptr) {
            paths = const_cast<const char **>(DDS_StringSeq_get_contiguous_bufferI(include_paths));
        } else {
            if (DDS_StringSeq_copy(&local, include_paths) == nullptr) {
                DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_COPY_FAILURE_s, "include_paths");
                DDS_StringSeq_finalize(&local);
                return nullptr;
            }
            // One element more than the paths, for the end marker: two paths give a length of 3.
            if (!DDS_StringSeq_ensure_length(&local, count + 1, count + 1)) {
                DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_OUT_OF_RESOURCES_s, "include_paths");
                DDS_StringSeq_finalize(&local);
                return nullptr;
            }
            paths = const_cast<const char **>(DDS_StringSeq_get_contiguous_bufferI(&local));
        }
    }
    // From here on failures do not return early: result stays null and control falls through to
    // the shared cleanup.
    DDS_TypeCode *result = nullptr;
    DDS_XMLTypeCodeParser *parser = DDS_XMLTypeCodeParser_new(unbounded_string_max_length,
                                                              unbounded_sequence_max_length, paths, nullptr);
    DDS_XMLObject *root = nullptr;
    if (parser == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_CREATE_FAILURE_s, "parser");
    } else if ((root = DDS_XMLTypeCodeParser_parse_from_file(parser, DDS_XML_TYPECODE_DTD, DDS_XML_DTD_PIECE_COUNT,
                                                             file_name, nullptr, nullptr)) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_ANY_FAILURE_s, "error parsing types file");
    } else {
        DDS_XMLObject *object = DDS_XMLObject_lookup(root, type_name);
        // Other elements that can carry a name, such as a module, const, typedef or bitset, are
        // refused as type not found. The test has to come before the cast below, since module and
        // const records do not begin with a DDS_XMLTypeCode.
        static const char *const TAGS[] = {"struct", "valuetype", "sparse_valuetype", "union", "enum"};
        bool accepted = false;
        for (const char *tag : TAGS) {
            accepted = accepted || (object != nullptr && std::strcmp(DDS_XMLObject_get_tag_name(object), tag) == 0);
        }
        if (object == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_ANY_FAILURE_s, "error getting XML object");
        } else if (!accepted) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_TYPE_NOT_FOUND_ss, file_name, type_name);
        } else {
            DDS_TypeCode *tc = DDS_XMLTypeCode_get_dds_typecode(reinterpret_cast<DDS_XMLTypeCode *>(object));
            if (tc == nullptr) {
                DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_GET_FAILURE_s, "typecode from XML object");
            } else {
                // The element owns tc and takes it along when the tree is freed below, so the
                // caller gets a clone.
                result = DDS_TypeCodeFactory_clone_tc_optimizedI(self, tc, DDS_BOOLEAN_FALSE, ex);
                if (result == nullptr) {
                    DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_ANY_FAILURE_s, "error cloning typecode");
                }
            }
        }
    }
    // The tree goes first because freeing it needs the parser.
    if (root != nullptr) {
        DDS_XMLTypeCodeParser_free_dom(parser, root);
    }
    if (parser != nullptr) {
        DDS_XMLTypeCodeParser_delete(parser);
    }
    // Released only after the parser is gone, because paths may point into this sequence's buffer.
    DDS_StringSeq_finalize(&local);
    return result;
}

}  // extern "C"
