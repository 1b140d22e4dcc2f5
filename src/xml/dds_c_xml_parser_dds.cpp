// The root element (dds) and the configuration variables element (configuration_variables).
#include <cstring>

#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "xml/dds_c_xml_converters.h"
#include "redevadi/common/dds_c_xml_helper.h"
#include "xml/dds_c_xml_parser.h"
#include "xml/dds_c_xml_typecode.h"
#include "xml/xml_save_context.h"
#include "zizo/zizo_string.h"

namespace {

// Makes the new copy before releasing the old string, so on failure the target keeps its former
// text. For the same reason text may point into the string being replaced.
bool replaceText(char **target, const char *text)
{
    const std::size_t length = std::strlen(text);
    char *copy = nullptr;
    if (!VOXOsapiHeap_allocateString(&copy, length)) {
        return false;
    }
    // The length leaves out the terminating null, which is copied as well: for "abc" the
    // allocation is asked for 3 and 4 bytes are written. This relies on
    // VOXOsapiHeap_allocateString reserving the extra byte.
    std::memcpy(copy, text, length + 1);
    VOXOsapiHeap_freeString(*target);
    *target = copy;
    return true;
}

// A new element object of type T, initialized with its name attribute (heapLabel: the type's name in
// heap reports; what: the object named in the message when it cannot be initialized, which also
// sets the context's error).
template <typename T, DDS_Boolean (*Initialize)(T *, DDS_XMLExtensionClass *, DDS_XMLObject *, const char *)>
DDS_XMLObject *newNamedObject(const char *method, const char *heapLabel, const char *what,
                              DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent, const char **attr,
                              DDS_XMLContext *context)
{
    T *self = nullptr;
    if (!VOXOsapiHeap_reallocateMemoryInternal(reinterpret_cast<void **>(&self), sizeof(T), -1, 0, 0,
                                               "VOXOsapiHeap_allocateStructure", VOX_OSAPI_HEAP_TAG_STRUCTURE,
                                               heapLabel)) {
        DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_XML, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                            static_cast<int>(sizeof(T)));
        return nullptr;
    }
    if (!Initialize(self, extensionClass, parent, VOXXMLHelper_getAttribute(attr, "name"))) {
        DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, what);
        // Frees just the memory block, because the initialize functions undo their own partial
        // work; DDS_XMLDds_initialize, for example, finalizes itself when the detached types
        // cannot be made.
        VOXOsapiHeap_freeStructure(self);
        // A caller may pass no context; the null result is then its sole sign of failure besides
        // the log.
        if (context != nullptr) {
            context->error = 1;
        }
        return nullptr;
    }
    return &self->base;
}

// Logs the message with the current line of the document and marks the context as failed. It
// writes to the context unchecked, so callers must have ruled out null first.
void userEnvFailure(DDS_XMLContext *context, const char *text)
{
    DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_PARSE_FAILURE_ds,
                     DDS_XMLContext_get_current_line_number(context), text);
    context->error = 1;
}

}  // namespace

extern "C" {

DDS_Boolean DDS_XMLDds_initialize(DDS_XMLDds *self, DDS_XMLExtensionClass *extension_class,
                                  DDS_XMLObject *parent, const char *name)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // An object that already carries the mark is left as it is, and the new name and parent are
    // ignored. The mark is read before the memory is cleared, so fresh storage must not happen to
    // contain it.
    if (self->base.initializedMark == VOX_XML_OBJECT_INITIALIZED_MARK) {
        return DDS_BOOLEAN_TRUE;
    }
    // Clearing everything first means that a later failure finds null pointers rather than
    // leftovers in the members not yet set.
    std::memset(self, 0, sizeof(*self));
    if (!DDS_XMLObject_initialize(&self->base, extension_class, parent, name, nullptr)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, "XML root object");
        return DDS_BOOLEAN_FALSE;
    }
    self->default_qos_profile = nullptr;
    self->default_participant_factory_profile = nullptr;
    // The holder of the type definitions that have no types element above them.
    self->detached_types = DDS_XMLTypes_newDetached();
    if (self->detached_types == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE,
                                 "Detached DDS_XMLTypes object.");
        // The base is initialized by now and has to be released too. Finalizing also clears the
        // mark, so the object can be initialized again.
        DDS_XMLDds_finalize(self);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_XMLDds_finalize(DDS_XMLDds *self)
{
    // The mark guards against objects that were never initialized and against a second call, since
    // the memset at the end erases it.
    if (self == nullptr || self->base.initializedMark != VOX_XML_OBJECT_INITIALIZED_MARK) {
        return;
    }
    // The detached types are not in the tree below the root, so finalizing the base would not
    // reach them and they need this separate call.
    DDS_XMLTypes_deleteDetached(static_cast<DDS_XMLTypes *>(self->detached_types));
    self->detached_types = nullptr;
    VOXXMLObject_finalize(&self->base);
    std::memset(self, 0, sizeof(*self));
}

DDS_XMLObject *DDS_XMLDds_new(DDS_XMLExtensionClass *extension_class, DDS_XMLObject *parent,
                              const char **attr, DDS_XMLContext *context)
{
    return newNamedObject<DDS_XMLDds, DDS_XMLDds_initialize>("DDS_XMLDds_new", "struct DDS_XMLDds", "XML root object",
                                                             extension_class, parent, attr, context);
}

void DDS_XMLDds_delete(DDS_XMLObject *self)
{
    if (self == nullptr) {
        return;
    }
    DDS_XMLDds_finalize(reinterpret_cast<DDS_XMLDds *>(self));
    VOXOsapiHeap_freeStructure(self);
}

// The root takes nothing from its own tags; its name is already read from the attributes when
// DDS_XMLDds_new creates it.
void DDS_XMLDds_on_start_tag(DDS_XMLObject *, const char *, const char **, DDS_XMLContext *)
{
}

void DDS_XMLDds_on_end_tag(DDS_XMLObject *, const char *, const char *, DDS_XMLContext *)
{
}

void DDS_XMLDds_save(const DDS_XMLObject *self, struct VOXXMLSaveContext *dst)
{
    if (self == nullptr || dst == nullptr || dst->error) {
        return;
    }
    DDS_XMLHelper_save_ddsHeader(dst);
    // The children are written between header and footer so that they end up inside the root
    // element. The cast drops const because the called function is given a non-const object.
    DDS_XMLObject_save_children(const_cast<DDS_XMLObject *>(self), dst);
    DDS_XMLHelper_save_ddsFooter(dst);
}

// Null can mean a null self or a root without a default profile; the first case alone is logged.
DDS_XMLObject *DDS_XMLDds_get_default_qos_profile(DDS_XMLDds *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s,
                         "self");
        return nullptr;
    }
    return self->default_qos_profile;
}

DDS_XMLObject *DDS_XMLDds_get_default_participant_factory_profile(DDS_XMLDds *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->default_participant_factory_profile;
}

void *DDS_XMLDds_getTypesObject(DDS_XMLDds *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->detached_types;
}

DDS_Boolean DDS_XMLUserEnv_initialize(DDS_XMLUserEnv *self, DDS_XMLExtensionClass *extension_class,
                                      DDS_XMLObject *parent, const char *name)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (self->base.initializedMark == VOX_XML_OBJECT_INITIALIZED_MARK) {
        return DDS_BOOLEAN_TRUE;
    }
    // Also sets name and value to null, the state that DDS_XMLUserEnv_onEndTag treats as nothing
    // read so far.
    std::memset(self, 0, sizeof(*self));
    if (!DDS_XMLObject_initialize(&self->base, extension_class, parent, name, nullptr)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, "DDS_XMLUserEnv");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_XMLUserEnv_finalize(DDS_XMLUserEnv *self)
{
    if (self == nullptr || self->base.initializedMark != VOX_XML_OBJECT_INITIALIZED_MARK) {
        return;
    }
    // Both strings must go before the memset below, which would otherwise wipe the last pointers
    // to them.
    VOXOsapiHeap_freeString(self->name);
    VOXOsapiHeap_freeString(self->value);
    VOXXMLObject_finalize(&self->base);
    std::memset(self, 0, sizeof(*self));
}

DDS_XMLObject *DDS_XMLUserEnv_new(DDS_XMLExtensionClass *extension_class, DDS_XMLObject *parent,
                                  const char **attr, DDS_XMLContext *context)
{
    return newNamedObject<DDS_XMLUserEnv, DDS_XMLUserEnv_initialize>("DDS_XMLUserEnv_new", "struct DDS_XMLUserEnv",
                                                                     "DDS_XMLUserEnv", extension_class, parent, attr,
                                                                     context);
}

void DDS_XMLUserEnv_delete(DDS_XMLObject *self)
{
    if (self == nullptr) {
        return;
    }
    DDS_XMLUserEnv_finalize(reinterpret_cast<DDS_XMLUserEnv *>(self));
    VOXOsapiHeap_freeStructure(self);
}

void DDS_XMLUserEnv_onStartTag(DDS_XMLObject *, const char *, const char **, DDS_XMLContext *)
{
}

// Tags are compared without regard to case, and other tags are ignored. For an element with name A
// and value 1, the closing name stores "A", the closing value stores "1", and the closing element
// adds A=1 and resets both to empty strings. Name and value may come in either order, and a
// repeated one replaces the earlier text.
void DDS_XMLUserEnv_onEndTag(DDS_XMLObject *object, const char *tag, const char *text, DDS_XMLContext *context)
{
    auto *self = reinterpret_cast<DDS_XMLUserEnv *>(object);
    if (self == nullptr || tag == nullptr || context == nullptr) {
        return;
    }
    // A tag without text counts as empty text, which is an error for a name but a valid value.
    const char *value = text != nullptr ? text : "";
    if (ZIZOString_iCompare(tag, "name") == 0) {
        if (value[0] == '\0') {
            userEnvFailure(context, "name cannot be empty");
        } else if (!replaceText(&self->name, value)) {
            userEnvFailure(context, "copy name");
        }
    } else if (ZIZOString_iCompare(tag, "value") == 0) {
        if (!replaceText(&self->value, value)) {
            userEnvFailure(context, "copy value");
        }
    } else if (ZIZOString_iCompare(tag, "element") == 0) {
        // The name is null before the first one is read and empty after an element was added.
        // Resetting the value here keeps a stray one from reaching the next element: after an
        // element with just the value 1, one with just the name A gets an empty value, not 1.
        if (self->name == nullptr || self->name[0] == '\0') {
            // An element without a name adds nothing; the next one starts empty all the same.
            if (!replaceText(&self->value, "")) {
                userEnvFailure(context, "copy value");
            }
            return;
        }
        // The user data is cast without a type check, so the class of this element must be
        // registered with a DDS_XMLParser as its user data.
        auto *parser = static_cast<DDS_XMLParser *>(VOXXMLExtensionClass_getUserData(self->base.extensionClass));
        // The order matters: the variable is added while name and value still hold their text, and
        // they are emptied after that succeeds. The first step that fails stops the chain, so a
        // failed addition leaves both strings as they were and sets the context's error.
        if (parser == nullptr ||
            !VOXXMLParser_addUserEnvironmentVariable(&parser->base, self->name,
                                                     self->value != nullptr ? self->value : "") ||
            !replaceText(&self->name, "") || !replaceText(&self->value, "")) {
            userEnvFailure(context, "copy value");
        }
    }
}

}  // extern "C"
