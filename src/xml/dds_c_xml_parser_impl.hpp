// Helpers shared by the sources of the library's XML parser.
#ifndef redevadi_xml_dds_c_xml_parser_impl_hpp
#define redevadi_xml_dds_c_xml_parser_impl_hpp

#include "xml/dds_c_xml_parser.h"

namespace ddsxml {

// TRUE for an existing regular file (not a device, a pipe or a directory).
bool isRegularFile(const char *path);

// After a failed parse with a grammar error: logs when the document declared a version other
// than this library's.
void versionCheck(VOXXMLParser *parser, const char *method);
// Sets currentFilePath (DDS_XML_FILE_PATH_MAX characters) to the directory of file, with its final
// separator, as the system tells it for the opened file; empty where the system cannot tell file
// paths, and empty with a message when the file's path cannot be found or does not fit.
void setCurrentFilePath(char *currentFilePath, const char *file);
// The compiled-in grammar when no DTD is given (NULL, 0); count is updated.
const char **defaultDtd(const char **dtd, int &count, bool typeFile);

}  // namespace ddsxml

#endif
