// Element operations of the XML object model, with the library's argument checks and messages.
#include "ddsxml/dds_c_xml_object.h"

#include <cstring>

#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "xml/xml_save_context.h"
#include "zizo/zizo_string.h"

namespace {

// A getter with the one "self" check every simple getter shares.
template <typename Result, typename Getter>
Result checkedGet(DDS_XMLObject *self, const char *method, Result fallback, Getter getter)
{
    // The fallback stands for a null self: null for the pointer getters, 0 for the child count.
    // Since a getter may return the same for a real element, the log entry is what tells the two
    // apart.
    if (self == nullptr) {
        DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return fallback;
    }
    return getter(self);
}

// A look-up by a text key, with the "self" check and the check of the key (keyName in the message).
DDS_XMLObject *checkedLookUp(DDS_XMLObject *self, const char *method, const char *key, const char *keyName,
                             DDS_XMLObject *(*lookUp)(const DDS_XMLObject *, const char *))
{
    if (self == nullptr) {
        DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // keyName is the parameter name used by the public function, so the message names what its
    // caller passed.
    if (key == nullptr) {
        DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, keyName);
        return nullptr;
    }
    return lookUp(self, key);
}

// The long form of a QoS tag: writer_qos, reader_qos and participant_qos have one.
const char *normalizedTag(const char *tag)
{
    // The comparison ignores case, and a tag without a long form comes back as the same pointer.
    // Results are either that pointer or a literal, so nothing has to be freed.
    if (ZIZOString_iCompare(tag, "writer_qos") == 0) {
        return "datawriter_qos";
    }
    if (ZIZOString_iCompare(tag, "reader_qos") == 0) {
        return "datareader_qos";
    }
    if (ZIZOString_iCompare(tag, "participant_qos") == 0) {
        return "domain_participant_qos";
    }
    return tag;
}

}  // namespace

extern "C" {

// Only self and the extension class are required here. The parent, name and base name go on
// unchecked to the core, whose failure is logged and returned as false.
DDS_Boolean DDS_XMLObject_initialize(DDS_XMLObject *self, DDS_XMLExtensionClass *extension_class,
                                     DDS_XMLObject *parent, const char *name, const char *base_name)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (extension_class == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "extension_class");
        return DDS_BOOLEAN_FALSE;
    }
    if (!VOXXMLObject_initialize(self, extension_class, parent, name, base_name)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, "XML object");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Ends the use of an element set up by DDS_XMLObject_initialize. A null self is logged and
// otherwise ignored.
void DDS_XMLObject_finalize(DDS_XMLObject *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    VOXXMLObject_finalize(self);
}

// The method name is written out because the shared helper does the logging and could not name
// this function by itself.
DDS_XMLObject *DDS_XMLObject_lookup(DDS_XMLObject *self, const char *name)
{
    return checkedLookUp(self, "DDS_XMLObject_lookup", name, "name", VOXXMLObject_lookUp);
}

DDS_XMLObject *DDS_XMLObject_lookup_child(DDS_XMLObject *self, const char *child_name)
{
    return checkedLookUp(self, "DDS_XMLObject_lookup_child", child_name, "child_name", VOXXMLObject_lookUpChild);
}

DDS_XMLObject *DDS_XMLObject_get_first_child_with_tag(DDS_XMLObject *self, const char *tag)
{
    return checkedLookUp(self, "DDS_XMLObject_get_first_child_with_tag", tag, "child_tag_ame", VOXXMLObject_getFirstChildWithTag);
}

DDS_XMLObject *DDS_XMLObject_get_next_sibling_with_tag(DDS_XMLObject *self, const char *tag)
{
    return checkedLookUp(self, "DDS_XMLObject_get_next_sibling_with_tag", tag, "sibling_tag_name", VOXXMLObject_getNextSiblingWithTag);
}

DDS_XMLObject *DDS_XMLObject_get_prev_sibling_with_tag(DDS_XMLObject *self, const char *tag)
{
    return checkedLookUp(self, "DDS_XMLObject_get_prev_sibling_with_tag", tag, "sibling_tag_name", VOXXMLObject_getPrevSiblingWithTag);
}

DDS_XMLObject *DDS_XMLObject_get_first_child(DDS_XMLObject *self)
{
    // The cast gives the template its Result type. A bare nullptr would deduce std::nullptr_t, to
    // which the getter's pointer cannot be converted.
    return checkedGet(self, "DDS_XMLObject_get_first_child", (DDS_XMLObject *) nullptr,
                      VOXXMLObject_getFirstChild);
}

DDS_XMLObject *DDS_XMLObject_get_last_child(DDS_XMLObject *self)
{
    return checkedGet(self, "DDS_XMLObject_get_last_child", (DDS_XMLObject *) nullptr,
                      VOXXMLObject_getLastChild);
}

DDS_XMLObject *DDS_XMLObject_get_next_sibling(DDS_XMLObject *self)
{
    return checkedGet(self, "DDS_XMLObject_get_next_sibling", (DDS_XMLObject *) nullptr,
                      VOXXMLObject_getNextSibling);
}

DDS_XMLObject *DDS_XMLObject_get_prev_sibling(DDS_XMLObject *self)
{
    return checkedGet(self, "DDS_XMLObject_get_prev_sibling", (DDS_XMLObject *) nullptr,
                      VOXXMLObject_getPrevSibling);
}

DDS_XMLObject *DDS_XMLObject_get_parent(DDS_XMLObject *self)
{
    return checkedGet(self, "DDS_XMLObject_get_parent", (DDS_XMLObject *) nullptr, VOXXMLObject_getParent);
}

DDS_XMLObject *DDS_XMLObject_get_root(DDS_XMLObject *self)
{
    return checkedGet(self, "DDS_XMLObject_get_root", (DDS_XMLObject *) nullptr, VOXXMLObject_getRoot);
}

DDS_XMLObject *DDS_XMLObject_get_base(DDS_XMLObject *self)
{
    return checkedGet(self, "DDS_XMLObject_get_base", (DDS_XMLObject *) nullptr, VOXXMLObject_getBase);
}

// A null self gives 0, the same as an element without children.
int DDS_XMLObject_get_child_count(DDS_XMLObject *self)
{
    return checkedGet(self, "DDS_XMLObject_get_child_count", 0, VOXXMLObject_getChildCount);
}

const char *DDS_XMLObject_get_tag_name(DDS_XMLObject *self)
{
    return checkedGet(self, "DDS_XMLObject_get_tag_name", (const char *) nullptr, VOXXMLObject_getTagName);
}

const char *DDS_XMLObject_get_name(DDS_XMLObject *self)
{
    return checkedGet(self, "DDS_XMLObject_get_name", (const char *) nullptr, VOXXMLObject_getName);
}

const char *DDS_XMLObject_get_fully_qualified_name(DDS_XMLObject *self)
{
    return checkedGet(self, "DDS_XMLObject_get_fully_qualified_name", (const char *) nullptr,
                      VOXXMLObject_getFullyQualifiedName);
}

// Hands the element to the save function of its extension class, which does the writing. Nothing
// is returned, so the caller sees bad arguments only in the log.
void DDS_XMLObject_save(DDS_XMLObject *self, struct VOXXMLSaveContext *dst)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    if (dst == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "dst");
        return;
    }
    // Being excluded or having no save function is a normal case and is passed over without a
    // message. Children are not visited from here either; they are saved only if a save function
    // does so, for instance through DDS_XMLObject_save_children.
    if (self->saveExcluded || self->extensionClass == nullptr || self->extensionClass->save == nullptr) {
        return;
    }
    self->extensionClass->save(self, dst);
}

// Meant to be called while the parent element is being written, since it saves only the children
// and not self.
void DDS_XMLObject_save_children(DDS_XMLObject *self, struct VOXXMLSaveContext *dst)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    if (dst == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "dst");
        return;
    }
    // The depth is raised for the children and put back after the loop. The two steps must stay
    // paired, or whatever is saved next through the same context would start at the wrong level.
    ++dst->depth;
    // Each child goes through DDS_XMLObject_save, so its own exclusion flag and save function
    // decide, in document order of the sibling chain.
    for (DDS_XMLObject *child = self->firstChild; child != nullptr; child = child->nextSibling) {
        DDS_XMLObject_save(child, dst);
    }
    --dst->depth;
}

// Both tags are brought to the long form first, so "writer_qos" matches "datawriter_qos" in either
// order. A null tag matches nothing, not even another null.
DDS_Boolean DDS_XMLObject_is_matching_tag(const char *tag1, const char *tag2)
{
    if (tag1 == nullptr || tag2 == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return ZIZOString_iCompare(normalizedTag(tag1), normalizedTag(tag2)) == 0 ? DDS_BOOLEAN_TRUE
                                                                               : DDS_BOOLEAN_FALSE;
}

// Tells by the element's own tag whether it is one of the QoS kinds listed here. The list holds
// both short and long forms, because the comparison below does not go through normalizedTag.
DDS_Boolean DDS_XMLObject_check_valid_base_tag(DDS_XMLObject *self)
{
    static const char *const BASE_TAGS[] = {
            "qos_profile", "reader_qos", "writer_qos", "datareader_qos", "datawriter_qos", "topic_qos",
            "publisher_qos", "subscriber_qos", "domain_participant_qos", "participant_qos",
            "participant_factory_qos"};
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    for (const char *tag : BASE_TAGS) {
        if (ZIZOString_iCompare(self->tagName, tag) == 0) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_XMLObject_isArtificiallyCreated(DDS_XMLObject *self)
{
    // sizeof counts the terminator of the literal; taking one off makes the comparison below cover
    // the prefix only and not the end of the name.
    static const std::size_t PREFIX_LENGTH = sizeof(DDS_XML_ARTIFICIALLY_CREATED_PREFIX) - 1;
    // An element without a name cannot carry the prefix, so it counts as not artificial, and no
    // message is logged.
    if (self == nullptr || self->name == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return std::strncmp(self->name, DDS_XML_ARTIFICIALLY_CREATED_PREFIX, PREFIX_LENGTH) == 0
                   ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Makes a list node that refers to obj without copying it. The node belongs to the caller until it
// is appended; from then on DDS_XMLObjectNode_cleanup_list will delete it.
struct DDS_XMLObjectNode *DDS_XMLObjectNode_new(DDS_XMLObject *obj)
{
    struct DDS_XMLObjectNode *node = nullptr;
    // On failure node has no structure behind it, so the function returns before the fields are
    // set.
    if (!VOXOsapiHeap_allocateStructure(&node, struct DDS_XMLObjectNode)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(struct DDS_XMLObjectNode)));
        return nullptr;
    }
    node->obj = obj;
    node->flag = 1;
    return node;
}

// Frees the node without unlinking it. A node still in a list must be taken out first, or its
// neighbours and the list would keep pointing at freed memory. The element in obj is not finalized
// here.
void DDS_XMLObjectNode_delete(struct DDS_XMLObjectNode *self)
{
    VOXOsapiHeap_freeStructure(self);
}

void DDS_XMLObjectNode_append(struct DDS_XMLObjectNodeList *list, struct DDS_XMLObjectNode *node)
{
    // A node whose list field is set already belongs to a list. Linking it again would overwrite
    // its neighbours' links, so the call does nothing, and the caller gets no sign of it.
    if (list == nullptr || node == nullptr || node->list != nullptr) {
        return;
    }
    node->list = list;
    node->next = nullptr;
    node->prev = list->last;
    // With a last node the new one is hung behind it; in an empty list it becomes the first node
    // as well. Appending A and then B leaves first at A, last at B and a count of 2.
    if (list->last != nullptr) {
        list->last->next = node;
    } else {
        list->first = node;
    }
    list->last = node;
    ++list->count;
}

// Takes nodes off the front until none is left, which leaves first and last null and the count
// lowered once per node, so the list can be filled again. The list structure itself is not freed.
void DDS_XMLObjectNode_cleanup_list(struct DDS_XMLObjectNodeList *list)
{
    if (list == nullptr) {
        return;
    }
    while (list->first != nullptr) {
        struct DDS_XMLObjectNode *node = list->first;
        // The next node has to be saved in the list before the current one is cleared and freed
        // below.
        list->first = node->next;
        // Keeps the list consistent at every step: the new first node has no predecessor, and when
        // the last node goes, last must not keep pointing at it.
        if (list->first != nullptr) {
            list->first->prev = nullptr;
        } else {
            list->last = nullptr;
        }
        --list->count;
        node->list = nullptr;
        node->next = nullptr;
        node->prev = nullptr;
        DDS_XMLObjectNode_delete(node);
    }
}

// Sets up a class in storage given by the caller. The four parse and object callbacks and the tag
// name are required; save_fcn and user_data may be null, and DDS_XMLObject_save simply skips
// elements whose class has no save function.
DDS_Boolean DDS_XMLExtensionClass_initialize(
        DDS_XMLExtensionClass *self, const char *tag_name, void *user_data, DDS_Boolean first_flag,
        DDS_Boolean second_flag, VOXXMLOnStartTagFunction on_start_tag_fcn,
        VOXXMLOnEndTagFunction on_end_tag_fcn, VOXXMLNewObjectFunction new_object_fcn,
        VOXXMLDeleteObjectFunction delete_object_fcn, VOXXMLSaveFunction save_fcn)
{
    // All the tests are evaluated while the table is built. They only compare pointers, so a null
    // self does no harm here.
    const struct {
        bool missing;
        const char *name;
    } checks[] = {{self == nullptr, "self"},
                  {tag_name == nullptr, "tag_name"},
                  {on_start_tag_fcn == nullptr, "on_start_tag_fcn"},
                  {on_end_tag_fcn == nullptr, "on_end_tag_fcn"},
                  {new_object_fcn == nullptr, "new_object_fcn"},
                  {delete_object_fcn == nullptr, "delete_object_fcn"}};
    // The order of the table decides the message: with several arguments missing, only the first
    // is logged.
    for (const auto &check : checks) {
        if (check.missing) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, check.name);
            return DDS_BOOLEAN_FALSE;
        }
    }
    if (!VOXXMLExtensionClass_initialize(self, tag_name, user_data, first_flag, second_flag,
                                         on_start_tag_fcn, on_end_tag_fcn, new_object_fcn,
                                         delete_object_fcn, save_fcn)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, "XML extension class");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Allocating counterpart of DDS_XMLExtensionClass_initialize with the same required arguments,
// except that there is no self to check. A class made here is released with
// DDS_XMLExtensionClass_delete.
DDS_XMLExtensionClass *DDS_XMLExtensionClass_new(
        const char *tag_name, void *user_data, DDS_Boolean first_flag, DDS_Boolean second_flag,
        VOXXMLOnStartTagFunction on_start_tag_fcn, VOXXMLOnEndTagFunction on_end_tag_fcn,
        VOXXMLNewObjectFunction new_object_fcn, VOXXMLDeleteObjectFunction delete_object_fcn,
        VOXXMLSaveFunction save_fcn)
{
    const struct {
        bool missing;
        const char *name;
    } checks[] = {{tag_name == nullptr, "tag_name"},
                  {on_start_tag_fcn == nullptr, "on_start_tag_fcn"},
                  {on_end_tag_fcn == nullptr, "on_end_tag_fcn"},
                  {new_object_fcn == nullptr, "new_object_fcn"},
                  {delete_object_fcn == nullptr, "delete_object_fcn"}};
    for (const auto &check : checks) {
        if (check.missing) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, check.name);
            return nullptr;
        }
    }
    DDS_XMLExtensionClass *self = VOXXMLExtensionClass_new(tag_name, user_data, first_flag, second_flag,
                                                           on_start_tag_fcn, on_end_tag_fcn,
                                                           new_object_fcn, delete_object_fcn, save_fcn);
    // The failure is only logged at this point; the null goes back to the caller through the
    // return below.
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_CREATION_FAILURE_s, "XML extension class");
    }
    return self;
}

// Counterpart of DDS_XMLExtensionClass_initialize, for a class whose storage belongs to the
// caller.
void DDS_XMLExtensionClass_finalize(DDS_XMLExtensionClass *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    VOXXMLExtensionClass_finalize(self);
}

// Counterpart of DDS_XMLExtensionClass_new; self must not be used afterwards. Null is logged as a
// bad argument, unlike free, which accepts it silently.
void DDS_XMLExtensionClass_delete(DDS_XMLExtensionClass *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    VOXXMLExtensionClass_delete(self);
}

const char *DDS_XMLExtensionClass_get_tag_name(DDS_XMLExtensionClass *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return VOXXMLExtensionClass_getTagName(self);
}

// Null can mean a null self or a class set up without user data, since user_data is not checked on
// creation; only the first case is logged.
void *DDS_XMLExtensionClass_get_user_data(DDS_XMLExtensionClass *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return VOXXMLExtensionClass_getUserData(self);
}

}  // extern "C"
