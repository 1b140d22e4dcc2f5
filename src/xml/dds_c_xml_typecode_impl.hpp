// Helpers shared by the sources of the XML type elements.
#ifndef redevadi_xml_dds_c_xml_typecode_impl_hpp
#define redevadi_xml_dds_c_xml_typecode_impl_hpp

#include <cstring>

#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "xml/dds_c_xml_typecode.h"

namespace ddsxml {

inline int lineOf(const DDS_XMLContext *context)
{
    return context != nullptr ? VOXXMLContext_getCurrentLineNumber(context) : 0;
}

inline bool tagIs(const DDS_XMLObject *object, const char *tag)
{
    return object != nullptr && object->tagName != nullptr && std::strcmp(object->tagName, tag) == 0;
}

// VOX_LOG_FAILED_TO_PARSE_TEMPLATE with the line and up to two texts, for method.
void failedToParse(const char *method, const char *format, int line, const char *a, const char *b = nullptr);
// The types container whose lists an element uses: the innermost types or type_library element
// above it, else the root's holder of the types outside any container; NULL without a root.
DDS_XMLObject *containerOf(DDS_XMLObject *element);
// "Parse failure" with the current line when a document is being read.
void parseFailure(const char *method, DDS_XMLContext *context, const char *text);
// Reads a boolean attribute: absent gives fallback; a bad word logs "boolean expected", sets the
// context's error flag and fails.
bool readBoolean(const char *method, const char **attr, const char *name, bool fallback, bool *out,
                 DDS_XMLContext *context);
// Reads a signed integer (symbolic constants, 0x hexadecimal, decimal); a bad text logs "No valid
// digit found" and fails (the context's error flag is set).
bool readInteger(const char *method, const char *text, DDS_Long *out, DDS_XMLContext *context);
// Reads a domain id as readInteger does, and also refuses a number followed by other characters
// ("12abc") with the same "No valid digit found" failure.
bool readDomainId(const char *method, const char *text, DDS_Long *out, DDS_XMLContext *context);

// The unbounded lengths the element's class was registered with (defaults when it has none).
DDS_Long unboundedStringLength(const DDS_XMLObject *element);
DDS_Long unboundedSequenceLength(const DDS_XMLObject *element);

// Records a symbol in the types container of owner (at the front of its list). Without a
// container the name can never be resolved: the symbol is reported (or, for an expression,
// refused) and the context's error flag set.
struct DDS_XMLSymbol *recordSymbol(const char *method, DDS_XMLSymbolKind kind, DDS_XMLObject *owner,
                                   const char *text, DDS_XMLContext *context);

// The parent when it is a module element, else NULL.
struct DDS_XMLModule *parentModule(DDS_XMLObject *parent);
// Autoid of an element: its attribute, else the parent module's, else sequential. FALSE (with the
// context's error flag) on a bad word.
bool readAutoid(const char *method, const char **attr, DDS_XMLObject *parent, DDS_Long *out, DDS_XMLContext *context);
// Extensibility kind the factory takes for a set of annotation flags.
DDS_ExtensibilityKind extensibilityOf(DDS_UnsignedLong flags);
// Adds an enumerator to the enum of self, its name checked against the element's member index.
DDS_Long addIndexedEnumerator(DDS_XMLTypeCode *self, const char *name, DDS_Long ordinal, DDS_ExceptionCode_t *ex);
// Records that owner uses the type element `used` (a member's type, the base, the aliased type):
// owner's nesting depth becomes at least one more than used's. A depth past
// DDS_XML_TYPE_NESTING_MAX is refused (logged with the line); elements that are not types are
// ignored.
bool nestType(DDS_XMLTypeCode *owner, const DDS_XMLObject *used, int line);
// Duplicates text on the tracked heap (NULL stays NULL); FALSE when the copy fails.
bool copyText(char **out, const char *text);

// Save callbacks indexed by element kind (implemented with the savers).
bool saveSkipped(const DDS_XMLObject *self, const struct VOXXMLSaveContext *dst);

// A zeroed record for a new element; out of memory is logged and flags the context's error.
template <typename T>
T *allocate(DDS_XMLContext *context)
{
    T *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, T)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d, static_cast<int>(sizeof(T)));
        context->error = 1;
        return nullptr;
    }
    return self;
}

// A new element record with its base object made, named by the element's name attribute and
// without a base: NULL when either fails, logged as method's failure to make `what`, with the
// context's error flagged.
template <typename T>
T *newNamedElement(const char *method, const char *what, DDS_XMLExtensionClass *cls, DDS_XMLObject *parent,
                   const char **attr, DDS_XMLContext *context)
{
    T *self = allocate<T>(context);
    if (self == nullptr) {
        return nullptr;
    }
    if (!DDS_XMLObject_initialize(&self->base, cls, parent, VOXXMLHelper_getAttribute(attr, "name"), nullptr)) {
        DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, what);
        VOXOsapiHeap_freeStructure(self);
        context->error = 1;
        return nullptr;
    }
    return self;
}

// Element callbacks of the classes whose elements do nothing when a child starts or when they end,
// and the delete of an element whose record owns nothing beyond its base object.
inline void nothingOnStart(DDS_XMLObject *, const char *, const char **, DDS_XMLContext *)
{
}

inline void nothingOnEnd(DDS_XMLObject *, const char *, const char *, DDS_XMLContext *)
{
}

inline void plainDelete(DDS_XMLObject *object)
{
    if (object != nullptr) {
        VOXXMLObject_finalize(object);
        VOXOsapiHeap_freeStructure(object);
    }
}

}  // namespace ddsxml

#endif
