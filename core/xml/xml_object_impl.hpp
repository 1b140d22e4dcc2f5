// Internal helpers shared by the XML engine's sources.
#ifndef daduvoriraz_xml_object_impl_hpp
#define daduvoriraz_xml_object_impl_hpp

namespace voxxml {

// Copy of text on the core heap (string tag); NULL for NULL or when out of memory (logged).
char *duplicateString(const char *text);

}  // namespace voxxml

#endif
