// qos_library elements: a named group of profiles and QoS elements; saving writes the user's
// libraries back (the builtin ones come with the library and are never written).
#include <cstring>

#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_xml_helper.h"
#include "xml/dds_c_xml_converters.h"
#include "xml/dds_c_xml_qos_object.h"
#include "xml/xml_save_context.h"

namespace ddsxml {

// Start tag of a library or profile: name and, when it has one, the qualified name of its base.
void saveGroupStart(const DDS_XMLObject *self, const char *tag, struct VOXXMLSaveContext *dst)
{
    VOXXMLSaveContext_indent(dst);
    // A null name is written as an empty attribute, because a null pointer must not reach the %s
    // of the format.
    const char *name = self->name != nullptr ? self->name : "";
    const char *base = DDS_XMLHelper_get_qualified_base_name(const_cast<DDS_XMLObject *>(self));
    if (base != nullptr) {
        VOXXMLSaveContext_freeform(dst, "<%s name=\"%s\" base_name=\"%s\">\n", tag, name, base);
    } else {
        VOXXMLSaveContext_freeform(dst, "<%s name=\"%s\">\n", tag, name);
    }
}

// The bases listed in a base_name element (those after the attribute's base at the head of the
// list), so that multiple inheritance reads back as it was.
void saveBaseList(const DDS_XMLObject *self, const struct DDS_XMLObjectNodeList *bases,
                  struct VOXXMLSaveContext *dst)
{
    // addAttributeBase puts the attribute's base at the head of this list when the element closes,
    // and the start tag already names it. Writing it here too would list it twice on reading back:
    // with base A and list A, B, C, the attribute carries A and only B and C follow. If the head
    // is some other object, the whole list is written.
    const struct DDS_XMLObjectNode *node = bases->first;
    if (node != nullptr && self->base != nullptr && node->obj == self->base) {
        node = node->next;
    }
    // With nothing left after the head, no empty base_name element is written.
    if (node == nullptr) {
        return;
    }
    // The caller's depth is that of the element's own tag, so base_name goes one level in and its
    // entries two. Both steps are undone below, since callers go on using the depth: from 1 it
    // goes to 2, then 3, and back to 1.
    ++dst->depth;
    VOXXMLSaveContext_indent(dst);
    VOXXMLSaveContext_freeform(dst, "<base_name>\n");
    ++dst->depth;
    for (; node != nullptr; node = node->next) {
        const char *name = VOXXMLObject_getFullyQualifiedName(node->obj);
        if (name == nullptr) {
            continue;
        }
        // Drops the leading scope mark, so "::Lib::Prof" is written as "Lib::Prof". Only the local
        // pointer moves; the object's string stays unchanged.
        if (std::strncmp(name, "::", 2) == 0) {
            name += 2;
        }
        VOXXMLSaveContext_indent(dst);
        VOXXMLSaveContext_freeform(dst, "<element>%s</element>\n", name);
    }
    --dst->depth;
    VOXXMLSaveContext_indent(dst);
    VOXXMLSaveContext_freeform(dst, "</base_name>\n");
    --dst->depth;
}

}  // namespace ddsxml

extern "C" {

// The match is exact and case-sensitive, and a null name counts as not builtin.
// DDS_XMLQosLibrary_save relies on this to leave these libraries out.
DDS_Boolean DDS_XMLQosLibrary_is_builtin_libraryI(const char *name)
{
    return name != nullptr && (std::strcmp(name, "BuiltinQosLib") == 0 || std::strcmp(name, "BuiltinQosLibExp") == 0 ||
                               std::strcmp(name, "BuiltinQosSnippetLib") == 0)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_XMLQosLibrary_initialize(DDS_XMLObject *self, DDS_XMLExtensionClass *extension_class,
                                         DDS_XMLObject *parent, const char *name)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // An object that already carries the mark is left as it is and reported as success; the new
    // parent and name are ignored. This must come before the memset, which would wipe the pointers
    // a live object holds.
    if (self->initializedMark == VOX_XML_OBJECT_INITIALIZED_MARK) {
        return DDS_BOOLEAN_TRUE;
    }
    std::memset(self, 0, sizeof(*self));
    if (!DDS_XMLObject_initialize(self, extension_class, parent, name, nullptr)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, "XML QosLibrary object");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_XMLQosLibrary_finalize(DDS_XMLObject *self)
{
    if (self == nullptr || self->initializedMark != VOX_XML_OBJECT_INITIALIZED_MARK) {
        return;
    }
    VOXXMLObject_finalize(self);
}

// Failure shows as a null result and, when a context is given, as its error flag. On success the
// caller holds an object to be released with DDS_XMLQosLibrary_delete.
DDS_XMLObject *DDS_XMLQosLibrary_new(DDS_XMLExtensionClass *extension_class, DDS_XMLObject *parent, const char **attr,
                                     DDS_XMLContext *context)
{
    DDS_XMLObject *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, DDS_XMLObject)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_XMLObject)));
        if (context != nullptr) {
            context->error = 1;
        }
        return nullptr;
    }
    if (!DDS_XMLQosLibrary_initialize(self, extension_class, parent, VOXXMLHelper_getAttribute(attr, "name"))) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, "XML QosLibrary object");
        // Only the memory is released here, without finalizing, because initialization did not
        // succeed.
        VOXOsapiHeap_freeStructure(self);
        if (context != nullptr) {
            context->error = 1;
        }
        return nullptr;
    }
    return self;
}

void DDS_XMLQosLibrary_delete(DDS_XMLObject *self)
{
    if (self == nullptr) {
        return;
    }
    // Finalizing reads the object, so it has to come before the memory is freed.
    DDS_XMLQosLibrary_finalize(self);
    VOXOsapiHeap_freeStructure(self);
}

void DDS_XMLQosLibrary_on_start_tag(DDS_XMLObject *, const char *, const char **, DDS_XMLContext *)
{
}

void DDS_XMLQosLibrary_on_end_tag(DDS_XMLObject *, const char *, const char *, DDS_XMLContext *)
{
}

void DDS_XMLQosLibrary_save(const DDS_XMLObject *self, struct VOXXMLSaveContext *dst)
{
    // The null tests come first because the later ones dereference both pointers. An error already
    // set on the context stops further writing, and returning here skips the library's children as
    // well as its tags.
    if (self == nullptr || dst == nullptr || dst->error || self->saveExcluded ||
        DDS_XMLQosLibrary_is_builtin_libraryI(self->name)) {
        return;
    }
    ddsxml::saveGroupStart(self, "qos_library", dst);
    DDS_XMLObject_save_children(const_cast<DDS_XMLObject *>(self), dst);
    // The depth is not changed in this function, so the end tag lines up with the start tag as
    // long as saving the children leaves the depth as it found it.
    VOXXMLSaveContext_indent(dst);
    VOXXMLSaveContext_freeform(dst, "</qos_library>\n");
}

}  // extern "C"
