// Entity QoS elements: creation from the single base, start-tag dispatch over the policy table,
// modification entries and the replay of ancestors that resolves multiple inheritance.
#include "xml/dds_c_xml_qos_object.h"

#include <fnmatch.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/qos/dds_c_qos_policy.h"
#include "xml/dds_c_xml_converters.h"
#include "xml/dds_c_xml_parser.h"
#include "xml/dds_c_xml_qos_policies.hpp"
#include "xml/xml_save_context.h"
#include "zizo/zizo_string.h"

const char *const DDS_XML_QOS_KIND_NAMES[DDS_XML_QOS_KIND_COUNT] = {
        "domain_participant_qos", "topic_qos", "publisher_qos", "subscriber_qos",
        "datawriter_qos", "datareader_qos", "participant_factory_qos"};

// Helpers shared with the qos_profile elements.
namespace ddsxml {

void parseFailure(DDS_XMLContext *context, const char *text)
{
    if (context->parser != nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_PARSE_FAILURE_ds,
                         DDS_XMLContext_get_current_line_number(context), text);
    } else {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_PARSE_FAILURE_s, text);
    }
    context->error = 1;
}

// A boolean attribute: absent is false; a text outside the two word lists fails.
bool booleanAttribute(const char **attr, const char *name, DDS_Boolean *value)
{
    static const char *const TRUE_WORDS[] = {"true", "yes", "1", "DDS_BOOLEAN_TRUE", "BOOLEAN_TRUE"};
    static const char *const FALSE_WORDS[] = {"false", "no", "0", "DDS_BOOLEAN_FALSE", "BOOLEAN_FALSE"};
    *value = DDS_BOOLEAN_FALSE;
    const char *text = VOXXMLHelper_getAttribute(attr, name);
    if (text == nullptr) {
        return true;
    }
    for (const char *word : TRUE_WORDS) {
        if (ZIZOString_iCompare(text, word) == 0) {
            *value = DDS_BOOLEAN_TRUE;
            return true;
        }
    }
    for (const char *word : FALSE_WORDS) {
        if (ZIZOString_iCompare(text, word) == 0) {
            return true;
        }
    }
    return false;
}

// The two default-flag attributes of a QoS or profile element; a bad value is a parse failure.
bool readDefaultFlags(const char **attr, DDS_XMLContext *context, DDS_Boolean *isDefault, DDS_Boolean *isDefaultFactory)
{
    if (!booleanAttribute(attr, "is_default_qos", isDefault)) {
        parseFailure(context, "boolean expected for attribute 'is_default_qos'");
        return false;
    }
    if (!booleanAttribute(attr, "is_default_participant_factory_profile", isDefaultFactory)) {
        parseFailure(context, "boolean expected for attribute 'is_default_participant_factory_profile'");
        return false;
    }
    return true;
}

// A name another child of `parent` already has is a parse failure: a second element of one name
// could never be named as a base nor asked for.
bool nameIsFree(DDS_XMLObject *parent, const char *name, DDS_XMLContext *context)
{
    if (name != nullptr && parent != nullptr && VOXXMLObject_lookUpChild(parent, name) != nullptr) {
        char text[300];
        std::snprintf(text, sizeof(text), "name '%.255s' already defined in this scope", name);
        parseFailure(context, text);
        return false;
    }
    return true;
}

bool filterMatches(const char *pattern, const char *text)
{
    return ::fnmatch(pattern, text, 0) == 0 || ZIZOString_iCompare(pattern, text) == 0;
}

// Records `object` as the document's default QoS profile and/or default participant factory
// profile when its flags say so and the document's root is a <dds> element.
void markDefaults(DDS_XMLObject *object, DDS_XMLObject *parent, DDS_Boolean isDefault, DDS_Boolean isDefaultFactory)
{
    DDS_XMLObject *root = parent != nullptr ? VOXXMLObject_getRoot(parent) : nullptr;
    if (root != nullptr && std::strcmp(root->tagName, "dds") == 0) {
        auto *dds = reinterpret_cast<DDS_XMLDds *>(root);
        if (isDefault) {
            dds->default_qos_profile = object;
        }
        if (isDefaultFactory) {
            dds->default_participant_factory_profile = object;
        }
    }
}

// The set flags of the factory and participant policies travel with the QoS: an element that
// inherits a policy a base set has it set too.
void inheritSetFlags(DDS_XMLQos *self, const DDS_XMLQos *from)
{
    self->entity_factory_set = self->entity_factory_set || from->entity_factory_set;
    self->logging_set = self->logging_set || from->logging_set;
    self->monitoring_set = self->monitoring_set || from->monitoring_set;
    self->initial_peers_set = self->initial_peers_set || from->initial_peers_set;
    self->multicast_receive_addresses_set =
            self->multicast_receive_addresses_set || from->multicast_receive_addresses_set;
}

}  // namespace ddsxml

using ddsxml::filterMatches;
using ddsxml::parseFailure;

namespace {

// Walks through bases stop at this depth: chains longer than this are refused rather than risk
// the stack on hostile documents.
constexpr int MAX_WALK_DEPTH = 64;

int lineOf(DDS_XMLContext *context)
{
    return DDS_XMLContext_get_current_line_number(context);
}

// The reduced form of a QoS tag used to compare bases: the short synonyms.
const char *reducedTag(const char *tag)
{
    if (ZIZOString_iCompare(tag, "datareader_qos") == 0) {
        return "reader_qos";
    }
    if (ZIZOString_iCompare(tag, "datawriter_qos") == 0) {
        return "writer_qos";
    }
    if (ZIZOString_iCompare(tag, "domain_participant_qos") == 0) {
        return "participant_qos";
    }
    return tag;
}

bool sameReducedTag(const char *left, const char *right)
{
    return ZIZOString_iCompare(reducedTag(left), reducedTag(right)) == 0;
}

bool isTopicTag(const char *tag)
{
    return ZIZOString_iCompare(tag, "topic_qos") == 0;
}

bool isProfile(const DDS_XMLObject *object)
{
    return object != nullptr && ZIZOString_iCompare(object->tagName, "qos_profile") == 0;
}

bool isEndpointTag(const char *tag)
{
    return DDS_XMLQos_is_writer_qos(tag) || DDS_XMLQos_is_reader_qos(tag);
}

// A candidate base matches an element of the given tag: same kind, or a topic for an endpoint.
bool matchesBase(const char *tag, const DDS_XMLObject *candidate)
{
    return sameReducedTag(tag, candidate->tagName) || (isEndpointTag(tag) && isTopicTag(candidate->tagName));
}

bool isQosElement(const DDS_XMLObject *object)
{
    return object != nullptr && DDS_XMLQos_kind_of_tag(object->tagName) >= 0;
}

DDS_XMLQos *asQos(DDS_XMLObject *object)
{
    return reinterpret_cast<DDS_XMLQos *>(object);
}

// Searches a profile's children for the single base of an element (tag, filter).
DDS_XMLObject *searchProfileForBase(DDS_XMLObject *profile, const char *tag, const char *filter)
{
    DDS_XMLObject *plainCandidate = nullptr;
    DDS_XMLObject *topicCandidate = nullptr;
    for (DDS_XMLObject *child = VOXXMLObject_getFirstChild(profile); child != nullptr;
         child = VOXXMLObject_getNextSibling(child)) {
        if (!isQosElement(child)) {
            continue;
        }
        const char *childFilter = asQos(child)->topic_filter;
        const bool sameKind = sameReducedTag(tag, child->tagName);
        const bool topic = isEndpointTag(tag) && isTopicTag(child->tagName);
        if (filter != nullptr) {
            if (sameKind && childFilter != nullptr &&
                (filterMatches(childFilter, filter) || std::strcmp(childFilter, "*") == 0)) {
                return child;
            }
            if (topic && topicCandidate == nullptr &&
                (childFilter == nullptr || filterMatches(childFilter, filter) || std::strcmp(childFilter, "*") == 0)) {
                topicCandidate = child;
            }
            if (sameKind && childFilter == nullptr && plainCandidate == nullptr) {
                plainCandidate = child;
            }
        } else {
            const bool plain = childFilter == nullptr || std::strcmp(childFilter, "*") == 0;
            if (sameKind && plain) {
                return child;
            }
            if (topic && plain && topicCandidate == nullptr) {
                topicCandidate = child;
            }
        }
    }
    return plainCandidate != nullptr ? plainCandidate : topicCandidate;
}

void appendNode(struct DDS_XMLObjectNodeList *list, DDS_XMLObject *object, DDS_Boolean flag, bool atHead)
{
    struct DDS_XMLObjectNode *node = DDS_XMLObjectNode_new(object);
    if (node == nullptr) {
        return;
    }
    node->flag = flag ? 1 : 0;
    if (!atHead || list->first == nullptr) {
        DDS_XMLObjectNode_append(list, node);
        return;
    }
    node->list = list;
    node->next = list->first;
    node->prev = nullptr;
    list->first->prev = node;
    list->first = node;
    ++list->count;
}

bool populateAncestorsAt(DDS_XMLQos *self, struct DDS_XMLObjectNodeList *list, const char *tag, const char *filter,
                         DDS_Boolean allowTopic, DDS_Boolean applyProperties, int depth);

}  // namespace

namespace ddsxml {
bool spendWalkStep(int depth);
}  // namespace ddsxml

namespace ddsxml {

// Steps one walk through bases may take. A document whose profiles list the same base several
// times at every level makes the walk grow exponentially with the depth; such a walk is refused
// once it has taken this many steps instead of running for ever. A walk starts at depth 0.
constexpr long MAX_WALK_STEPS = 100000;
thread_local long walkStepsLeft = MAX_WALK_STEPS;

bool spendWalkStep(int depth)
{
    if (depth == 0) {
        walkStepsLeft = MAX_WALK_STEPS;
    }
    return --walkStepsLeft >= 0;
}

// Shared with the profile walk: walks a base (profile or QoS element) for an element's tag.
bool walkBase(DDS_XMLObject *base, struct DDS_XMLObjectNodeList *list, const char *tag, const char *filter,
              DDS_Boolean allowTopic, DDS_Boolean applyProperties, int depth);
bool walkProfile(DDS_XMLObject *profile, struct DDS_XMLObjectNodeList *list, const char *tag, const char *filter,
                 DDS_Boolean allowTopic, DDS_Boolean applyProperties, int depth);

bool walkBase(DDS_XMLObject *base, struct DDS_XMLObjectNodeList *list, const char *tag, const char *filter,
              DDS_Boolean allowTopic, DDS_Boolean applyProperties, int depth)
{
    if (isProfile(base)) {
        return walkProfile(base, list, tag, filter, allowTopic, applyProperties, depth + 1);
    }
    if (!isQosElement(base)) {
        return true;
    }
    return populateAncestorsAt(asQos(base), list, tag, filter, allowTopic, applyProperties, depth + 1);
}

}  // namespace ddsxml

namespace {

bool populateAncestorsAt(DDS_XMLQos *self, struct DDS_XMLObjectNodeList *list, const char *tag, const char *filter,
                         DDS_Boolean allowTopic, DDS_Boolean applyProperties, int depth)
{
    if (depth > MAX_WALK_DEPTH || !ddsxml::spendWalkStep(depth)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_POPULATE_ANCESTORS_FAILURE_s, tag);
        return false;
    }
    const DDS_Boolean passOn = (applyProperties && self->inherit) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    for (struct DDS_XMLObjectNode *node = self->bases.first; node != nullptr; node = node->next) {
        if (!ddsxml::walkBase(node->obj, list, tag, filter, allowTopic, passOn, depth)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_POPULATE_ANCESTORS_FAILURE_s, tag);
            return false;
        }
    }
    struct DDS_XMLObjectNode *node = DDS_XMLObjectNode_new(&self->base);
    if (node == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_ss, "create an ancestor entry for tag=", tag);
        return false;
    }
    node->flag = applyProperties ? 1 : 0;
    DDS_XMLObjectNode_append(list, node);
    return true;
}

DDS_Long inheritanceDepthOf(DDS_XMLObject *object)
{
    if (isProfile(object)) {
        return reinterpret_cast<DDS_XMLQosProfile *>(object)->inheritance_depth;
    }
    return isQosElement(object) ? asQos(object)->inheritance_depth : 0;
}

void raiseInheritanceDepth(DDS_XMLObject *object, DDS_Long depth)
{
    DDS_Long *slot = isProfile(object)      ? &reinterpret_cast<DDS_XMLQosProfile *>(object)->inheritance_depth
                     : isQosElement(object) ? &asQos(object)->inheritance_depth
                                            : nullptr;
    if (slot != nullptr && *slot < depth) {
        *slot = depth;
    }
}

// Checks a base named for self (element or profile) and reports with the document's line.
bool acceptBase(DDS_XMLObject *self, DDS_XMLObject *base, const char *name, DDS_XMLContext *context)
{
    const bool profile = isProfile(self);
    const bool valid = profile ? DDS_XMLObject_check_valid_base_tag(base) == DDS_BOOLEAN_TRUE
                               : DDS_XMLQos_checkValidBaseTag(self, base) == DDS_BOOLEAN_TRUE;
    if (!valid) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_INVALID_BASE_NAME_TYPE_FAILURE_ds, lineOf(context),
                         name);
        context->error = 1;
        return false;
    }
    const bool loop = profile ? DDS_XMLQosProfile_is_inheritance_loop(self, base) == DDS_BOOLEAN_TRUE
                              : DDS_XMLQos_is_inheritance_loop(self, base) == DDS_BOOLEAN_TRUE;
    if (loop) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_INHERITANCE_LOOP_DETECTED_FAILURE_dss, lineOf(context),
                         self->name != nullptr ? self->name : self->tagName, name);
        context->error = 1;
        return false;
    }
    // Walks through bases stop at MAX_WALK_DEPTH: a longer chain would make every QoS taken from
    // it fail, so it is refused where it is written.
    const DDS_Long depth = inheritanceDepthOf(base) + 1;
    if (depth > MAX_WALK_DEPTH) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                 "Inheritance chain too deep at line %d: '%s' inherits through more than %d levels "
                                 "via the base object '%s'\n",
                                 lineOf(context), self->name != nullptr ? self->name : self->tagName, MAX_WALK_DEPTH,
                                 name);
        context->error = 1;
        return false;
    }
    raiseInheritanceDepth(self, depth);
    if (!profile && isProfile(self->parent)) {
        raiseInheritanceDepth(self->parent, depth);
    }
    return true;
}

}  // namespace

namespace ddsxml {

// One entry of a base_name list (text) for an element or profile: look up, check, append.
void addListedBase(DDS_XMLObject *self, struct DDS_XMLObjectNodeList *bases, const char *text,
                   DDS_XMLContext *context)
{
    const char *name = text != nullptr ? text : "";
    char *trimmed = nullptr;
    if (text != nullptr) {
        trimmed = DDS_String_dup(text);
        if (trimmed != nullptr) {
            name = VOXXMLHelper_strTrim(trimmed);
            if (name == nullptr) {
                name = "";
            }
        }
    }
    DDS_XMLObject *base = VOXXMLObject_lookUp(self, name);
    if (base == nullptr && self->parent != nullptr) {
        base = VOXXMLObject_lookUp(self->parent, name);
    }
    if (base == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_BASE_NAME_NOT_FOUND_FAILURE_ds, lineOf(context), name);
        context->error = 1;
    } else if (acceptBase(self, base, name, context)) {
        struct DDS_XMLObjectNode *node = DDS_XMLObjectNode_new(base);
        if (node == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_ss, "create entry for profile with name=",
                             name);
            context->error = 1;
        } else {
            DDS_XMLObjectNode_append(bases, node);
        }
    }
    DDS_String_free(trimmed);
}

// The base of the base_name attribute goes first in the list of bases.
bool addAttributeBase(DDS_XMLObject *self, struct DDS_XMLObjectNodeList *bases, DDS_XMLContext *context)
{
    DDS_XMLObject *base = self->base;
    if (base == nullptr) {
        return true;
    }
    const char *name = VOXXMLObject_getFullyQualifiedName(base);
    if (!acceptBase(self, base, name != nullptr ? name : "", context)) {
        return false;
    }
    const int before = bases->count;
    appendNode(bases, base, DDS_BOOLEAN_FALSE, true);
    if (bases->count == before) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_ss, "create entry for profile with name=",
                         name != nullptr ? name : "");
        context->error = 1;
        return false;
    }
    return true;
}

// Replays an ancestor list onto an element: scratch copy, replay, copy back. The element keeps
// its payload when a step fails.
bool replayOnto(DDS_XMLQos *self, struct DDS_XMLObjectNodeList *list)
{
    if (list->count <= 1) {
        return true;
    }
    DDS_XMLQos *scratch = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&scratch, DDS_XMLQos)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_ss, "create cache of type=", self->base.tagName);
        return false;
    }
    if (!DDS_XMLQos_initializeQosOnly(scratch, self->base.tagName, self->inherit ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_ss, "create cache of type=", self->base.tagName);
        VOXOsapiHeap_freeStructure(scratch);
        return false;
    }
    bool ok = DDS_XMLQos_copyQosOnly(scratch, self, DDS_BOOLEAN_FALSE) == DDS_BOOLEAN_TRUE;
    if (ok && !DDS_XMLQos_getResolvedQos(scratch, list)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_RESOLVE_MULTIPLE_INHERITANCE_FAILURE_s,
                         self->base.tagName);
        ok = false;
    }
    if (ok) {
        ok = DDS_XMLQos_copyQosOnly(self, scratch, DDS_BOOLEAN_TRUE) == DDS_BOOLEAN_TRUE;
    }
    DDS_XMLQos_finalizeQosOnly(scratch);
    VOXOsapiHeap_freeStructure(scratch);
    return ok;
}

}  // namespace ddsxml

namespace {

/* What the element's parsing needs, made again for a start tag that comes after the element
 * closed (the dispatcher driven directly); false (and the parse failed) without memory. */
bool haveParse(DDS_XMLQos *self, DDS_XMLContext *context)
{
    if (self->parse != nullptr) {
        return true;
    }
    if (!VOXOsapiHeap_allocateStructure(&self->parse, DDS_XMLQosParseState)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_XMLQosParseState)));
        context->error = 1;
        return false;
    }
    std::memset(self->parse, 0, sizeof(*self->parse));
    return true;
}

/* Lets go of what only the element's parsing needed. */
void endParse(DDS_XMLQos *self)
{
    if (self->parse != nullptr) {
        VOXOsapiHeap_freeStructure(self->parse);
        self->parse = nullptr;
    }
}

}  // namespace

extern "C" {


// ---- Tags and kinds -----------------------------------------------------------------------------

DDS_Boolean DDS_XMLQos_is_participant_qos(const char *tag)
{
    return tag != nullptr && (ZIZOString_iCompare(tag, "participant_qos") == 0 ||
                              ZIZOString_iCompare(tag, "domain_participant_qos") == 0);
}

DDS_Boolean DDS_XMLQos_is_writer_qos(const char *tag)
{
    return tag != nullptr &&
           (ZIZOString_iCompare(tag, "writer_qos") == 0 || ZIZOString_iCompare(tag, "datawriter_qos") == 0);
}

DDS_Boolean DDS_XMLQos_is_reader_qos(const char *tag)
{
    return tag != nullptr &&
           (ZIZOString_iCompare(tag, "reader_qos") == 0 || ZIZOString_iCompare(tag, "datareader_qos") == 0);
}

DDS_Boolean DDS_XMLQos_is_tag_of_kind(const char *tag, DDS_XMLQosKind kind)
{
    switch (kind) {
    case DDS_XML_PARTICIPANT_QOS:
        return DDS_XMLQos_is_participant_qos(tag);
    case DDS_XML_DATAWRITER_QOS:
        return DDS_XMLQos_is_writer_qos(tag);
    case DDS_XML_DATAREADER_QOS:
        return DDS_XMLQos_is_reader_qos(tag);
    case DDS_XML_TOPIC_QOS:
    case DDS_XML_PUBLISHER_QOS:
    case DDS_XML_SUBSCRIBER_QOS:
    case DDS_XML_PARTICIPANT_FACTORY_QOS:
        return tag != nullptr && ZIZOString_iCompare(tag, DDS_XML_QOS_KIND_NAMES[kind]) == 0;
    }
    return DDS_BOOLEAN_FALSE;
}

int DDS_XMLQos_kind_of_tag(const char *tag)
{
    for (int kind = 0; kind < DDS_XML_QOS_KIND_COUNT; ++kind) {
        if (DDS_XMLQos_is_tag_of_kind(tag, static_cast<DDS_XMLQosKind>(kind))) {
            return kind;
        }
    }
    return -1;
}

// ---- Creation -----------------------------------------------------------------------------------

DDS_XMLObject *DDS_XMLQos_new(DDS_XMLExtensionClass *extension_class, DDS_XMLObject *parent, const char **attr,
                              DDS_XMLContext *context)
{
    const char *name = VOXXMLHelper_getAttribute(attr, "name");
    const char *baseName = VOXXMLHelper_getAttribute(attr, "base_name");
    if (baseName == nullptr) {
        baseName = VOXXMLHelper_getAttribute(attr, "base_qos_name");
    }
    DDS_Boolean isDefault = DDS_BOOLEAN_FALSE;
    DDS_Boolean isDefaultFactory = DDS_BOOLEAN_FALSE;
    if (!ddsxml::readDefaultFlags(attr, context, &isDefault, &isDefaultFactory)) {
        return nullptr;
    }
    const char *filter = VOXXMLHelper_getAttribute(attr, "topic_filter");
    if (filter == nullptr) {
        filter = context->currentTopicName;
    }
    if (!ddsxml::nameIsFree(parent, name, context)) {
        return nullptr;
    }
    if (baseName != nullptr && (parent == nullptr || VOXXMLObject_lookUp(parent, baseName) == nullptr)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_BASE_NAME_NOT_FOUND_FAILURE_ds, lineOf(context),
                         baseName);
        context->error = 1;
        return nullptr;
    }
    DDS_XMLQos *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, DDS_XMLQos)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_XMLQos)));
        context->error = 1;
        return nullptr;
    }
    if (!DDS_XMLQos_initialize(self, extension_class, parent, name, baseName, filter, isDefault, isDefaultFactory)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, "XML QoS object");
        VOXOsapiHeap_freeStructure(self);
        context->error = 1;
        return nullptr;
    }
    return &self->base;
}

DDS_Boolean DDS_XMLQos_initialize(struct DDS_XMLQos *self, DDS_XMLExtensionClass *extension_class,
                                  DDS_XMLObject *parent, const char *name, const char *base_name,
                                  const char *topic_filter, DDS_Boolean is_default_qos,
                                  DDS_Boolean is_default_participant_factory_profile)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (self->base.initializedMark == VOX_XML_OBJECT_INITIALIZED_MARK) {
        return DDS_BOOLEAN_TRUE;
    }
    if (!VOXXMLObject_initialize(&self->base, extension_class, parent, name, base_name)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, "XML object");
        return DDS_BOOLEAN_FALSE;
    }
    self->current_policy_id = 0;
    self->end_tag_handler = nullptr;
    self->inherit = 1;
    self->view = nullptr;
    self->view_delete = nullptr;
    self->parse = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self->parse, DDS_XMLQosParseState)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_XMLQosParseState)));
        VOXXMLObject_finalize(&self->base);
        return DDS_BOOLEAN_FALSE;
    }
    std::memset(self->parse, 0, sizeof(*self->parse));
    self->depth = 0;
    self->topic_filter = nullptr;
    if (topic_filter != nullptr) {
        self->topic_filter = DDS_String_dup(topic_filter);
        if (self->topic_filter == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRING_d,
                             static_cast<int>(std::strlen(topic_filter)));
            endParse(self);
            VOXXMLObject_finalize(&self->base);
            return DDS_BOOLEAN_FALSE;
        }
    }
    const int kind = DDS_XMLQos_kind_of_tag(self->base.tagName);
    self->qos_kind = static_cast<DDS_XMLQosKind>(kind < 0 ? 0 : kind);
    self->modifications = {};
    self->bases = {};
    self->base_offset = 0;
    DDS_PropertyQosPolicy_initialize(&self->typed_properties);
    DDS_XMLQosPayload_initialize_for_kind(&self->qos, self->qos_kind);
    DDS_Boolean error = DDS_BOOLEAN_FALSE;
    DDS_XMLQos *base = DDS_XMLQos_getBaseQos(self, &error);
    if (base != nullptr && (base->qos_kind == self->qos_kind ||
                            (isTopicTag(base->base.tagName) && isEndpointTag(self->base.tagName)))) {
        // One layout for every kind: a topic's policies land where the endpoint keeps them. An
        // endpoint on a topic base keeps its own defaults for what a topic does not have.
        const bool copied = base->qos_kind == self->qos_kind
                                    ? DDS_XMLQosPayload_copy(&self->qos, &base->qos) != DDS_BOOLEAN_FALSE
                                    : DDS_XMLQosPayload_copy_topic_policies(&self->qos, &base->qos) != DDS_BOOLEAN_FALSE;
        if (!copied) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, "dds qos");
            DDS_XMLQos_finalize(self);
            return DDS_BOOLEAN_FALSE;
        }
        ddsxml::inheritSetFlags(self, base);
    }
    self->is_default_qos = is_default_qos;
    ddsxml::markDefaults(&self->base, parent, is_default_qos, is_default_participant_factory_profile);
    return DDS_BOOLEAN_TRUE;
}

void DDS_XMLQos_finalize(struct DDS_XMLQos *self)
{
    if (self == nullptr || self->base.initializedMark != VOX_XML_OBJECT_INITIALIZED_MARK) {
        return;
    }
    VOXXMLObject_finalize(&self->base);
    endParse(self);
    if (self->view != nullptr && self->view_delete != nullptr) {
        self->view_delete(self->view);
    }
    self->view = nullptr;
    self->view_delete = nullptr;
    DDS_XMLQosPayload_finalize(&self->qos);
    DDS_PropertyQosPolicy_finalize(&self->typed_properties);
    DDS_String_free(self->topic_filter);
    self->topic_filter = nullptr;
    DDS_String_free(self->nv_value);
    self->nv_value = nullptr;
    while (self->modifications.first != nullptr) {
        DDS_XMLQosModificationEntry *entry = self->modifications.first;
        self->modifications.first = entry->next;
        VOXOsapiHeap_freeStructure(entry);
    }
    self->modifications = {};
    DDS_XMLObjectNode_cleanup_list(&self->bases);
}

void DDS_XMLQos_delete(DDS_XMLObject *self)
{
    if (self == nullptr) {
        return;
    }
    DDS_XMLQos_finalize(asQos(self));
    VOXOsapiHeap_freeStructure(asQos(self));
}

const struct DDS_XMLQosPayload *DDS_XMLQos_get_dds_qos(struct DDS_XMLQos *self, DDS_XMLQosKind kind)
{
    if (self == nullptr || self->qos_kind != kind) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return &self->qos;
}

const struct DDS_XMLQosPayload *DDS_XMLParticipantFactoryQos_get_dds_qos(struct DDS_XMLQos *self,
                                                                        struct DDS_XMLParticipantFactoryQosSetFlags *flags)
{
    const struct DDS_XMLQosPayload *payload = DDS_XMLQos_get_dds_qos(self, DDS_XML_PARTICIPANT_FACTORY_QOS);
    if (payload != nullptr && flags != nullptr) {
        flags->entity_factory_set = self->entity_factory_set;
        flags->logging_set = self->logging_set;
        flags->monitoring_set = self->monitoring_set;
    }
    return payload;
}

DDS_Boolean DDS_XMLQos_initializeQosOnly(struct DDS_XMLQos *self, const char *tag, DDS_Boolean inherit)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    std::memset(self, 0, sizeof(*self));
    self->inherit = inherit;
    const int kind = tag != nullptr ? DDS_XMLQos_kind_of_tag(tag) : -1;
    if (kind < 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_ss, "initialize cache object of type=",
                         tag != nullptr ? tag : "");
        return DDS_BOOLEAN_FALSE;
    }
    self->qos_kind = static_cast<DDS_XMLQosKind>(kind);
    DDS_XMLQosPayload_initialize(&self->qos);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_XMLQos_copyQosOnly(struct DDS_XMLQos *self, const struct DDS_XMLQos *source, DDS_Boolean)
{
    if (self == nullptr || source == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "source");
        return DDS_BOOLEAN_FALSE;
    }
    if (self->qos_kind != source->qos_kind) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_COPY_QOS_CHANGES_FAILURE_ss,
                         DDS_XML_QOS_KIND_NAMES[source->qos_kind], DDS_XML_QOS_KIND_NAMES[self->qos_kind]);
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_XMLQosPayload_copy(&self->qos, &source->qos)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_COPY_FAILURE_s, "DDS_XMLQos");
        return DDS_BOOLEAN_FALSE;
    }
    // The set flags travel with the payload: the factory's three and the participant's discovery
    // ones.
    self->entity_factory_set = source->entity_factory_set;
    self->logging_set = source->logging_set;
    self->monitoring_set = source->monitoring_set;
    self->initial_peers_set = source->initial_peers_set;
    self->multicast_receive_addresses_set = source->multicast_receive_addresses_set;
    return DDS_BOOLEAN_TRUE;
}

void DDS_XMLQos_finalizeQosOnly(struct DDS_XMLQos *self)
{
    if (self == nullptr) {
        return;
    }
    DDS_XMLQosPayload_finalize(&self->qos);
}

const char *DDS_XMLQos_get_topic_filter(struct DDS_XMLQos *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->topic_filter;
}

// ---- Dispatch -----------------------------------------------------------------------------------

void DDS_XMLQos_on_start_tag(DDS_XMLObject *object, const char *tag, const char **attr, DDS_XMLContext *context)
{
    DDS_XMLQos *self = asQos(object);
    if (!haveParse(self, context)) {
        return;
    }
    ++self->depth;
    if (self->depth > DDS_XML_QOS_MAX_DEPTH) {
        parseFailure(context, "qos too deeply nested");
        return;
    }
    // The tag is remembered at its depth: the handlers find their fields by the path of tags.
    const std::size_t length = std::strlen(tag);
    if (length < DDS_XML_QOS_TAG_MAX) {
        std::memcpy(self->parse->open_tags[self->depth], tag, length + 1);
    } else {
        self->parse->open_tags[self->depth][0] = '\0';
    }
    // A string element may say that it holds no string at all.
    self->nil_pending = 0;
    DDS_Boolean isNil = DDS_BOOLEAN_FALSE;
    if (!ddsxml::booleanAttribute(attr, "xsi:nil", &isNil)) {
        parseFailure(context, "boolean expected");
        return;
    }
    self->nil_pending = isNil;
    if (self->depth == 1 && ZIZOString_iCompare(tag, "base_name") == 0) {
        self->in_base_name = 1;
        return;
    }
    if (self->depth == 1) {
        bool wrongKind = false;
        const ddsxml::PolicyRow *row = ddsxml::findPolicyRow(tag, self->qos_kind, &wrongKind);
        if (row == nullptr && wrongKind && self->qos_kind == DDS_XML_PARTICIPANT_FACTORY_QOS &&
            ZIZOString_iCompare(tag, "resource_limits") == 0) {
            // Accepted for compatibility; the factory has no such policy.
            DDSLog_warn(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_PARSER_UNSUPPORTED_TAG_VANTOR_ds, lineOf(context), tag);
            self->end_tag_handler = nullptr;
            return;
        }
        if (row == nullptr) {
            if (wrongKind) {
                parseFailure(context, tag);
            }
            self->end_tag_handler = nullptr;
            return;
        }
        self->base_offset = static_cast<DDS_UnsignedShort>(row->offset);
        self->current_policy_id = row->id;
        const DDS_Long slot = DDS_QosPolicyId_to_index(static_cast<DDS_QosPolicyId_t>(row->id));
        if (slot < 0 || slot >= DDS_XML_QOS_POLICY_SLOTS) {
            parseFailure(context, tag);
            return;
        }
        if (self->parse->policy_seen[slot]) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_DUPLICATE_TAG_PARSE_FAILURE_dsd,
                             lineOf(context), tag, self->parse->policy_line[slot]);
            context->error = 1;
            return;
        }
        self->parse->policy_seen[slot] = 1;
        self->parse->policy_line[slot] = lineOf(context);
        self->end_tag_handler = row->handler;
        if (row->id == DDS_PROPERTY_QOS_POLICY_ID || row->id == DDS_DATATAG_QOS_POLICY_ID) {
            // A name/value list adds to what it inherits unless its inherit attribute says no.
            DDS_Boolean inherit = DDS_BOOLEAN_TRUE;
            if (VOXXMLHelper_getAttribute(attr, "inherit") != nullptr &&
                !ddsxml::booleanAttribute(attr, "inherit", &inherit)) {
                parseFailure(context, "boolean expected");
                return;
            }
            self->inherit = inherit ? 1 : 0;
            self->sequence_started = inherit ? 1 : 0;
            self->nv_name_pending = 1;
            return;
        }
    }
    if (self->current_policy_id == DDS_TRANSPORTBUILTIN_QOS_POLICY_ID && self->depth >= 2) {
        DDS_XMLQos_onStartTransportBuiltinChild(self, tag, context);
    }
    if (self->current_policy_id == DDS_DOMAINPARTICIPANTRESOURCELIMITS_QOS_POLICY_ID && self->depth == 2 &&
        ZIZOString_iCompare(tag, "local_type_allocation") == 0) {
        // Accepted for compatibility: types take no allocation of their own.
        DDSLog_warn(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_PARSER_UNSUPPORTED_TAG_VANTOR_ds, lineOf(context), tag);
    }
    const bool nameValueList = self->current_policy_id == DDS_PROPERTY_QOS_POLICY_ID ||
                               self->current_policy_id == DDS_DATATAG_QOS_POLICY_ID;
    if (nameValueList && ZIZOString_iCompare(tag, "element") == 0) {
        self->nv_name_pending = 0;
        if (self->depth == 3 && self->current_policy_id == DDS_PROPERTY_QOS_POLICY_ID) {
            self->nv_propagate = 0;
        }
    }
    // A duration starts afresh at every element that can hold one (any element but its two
    // halves), and a list at every element but its items.
    if (ZIZOString_iCompare(tag, "sec") != 0 && ZIZOString_iCompare(tag, "nanosec") != 0) {
        self->duration_sec_set = 0;
        self->duration_nanosec_set = 0;
    }
    // A list starts afresh at every element but its items and what lies inside an item (the
    // members of a record of a record list).
    bool insideItem = false;
    for (DDS_UnsignedLong level = 2; level < self->depth; ++level) {
        insideItem = insideItem || ZIZOString_iCompare(self->parse->open_tags[level], "element") == 0;
    }
    if (ZIZOString_iCompare(tag, "element") != 0 && !nameValueList && !insideItem) {
        self->sequence_started = 0;
        self->sequence_item_open = 0;
    }
    if (self->depth >= 2) {
        self->parse->element_codes[self->depth - 2] = 0;
    }
}

// The path of the element at the given depth relative to its policy: the tags from depth 2 on.
static void closedPath(DDS_XMLQos *self, DDS_UnsignedLong depth)
{
    std::size_t used = 0;
    self->parse->closed_path[0] = '\0';
    for (DDS_UnsignedLong level = 2; level <= depth && level <= DDS_XML_QOS_MAX_DEPTH; ++level) {
        const char *part = self->parse->open_tags[level];
        const std::size_t length = std::strlen(part);
        if (used + length + 2 > sizeof(self->parse->closed_path)) {
            self->parse->closed_path[0] = '\0';
            return;
        }
        if (used > 0) {
            self->parse->closed_path[used++] = '/';
        }
        std::memcpy(self->parse->closed_path + used, part, length + 1);
        used += length;
    }
}

void DDS_XMLQos_on_end_tag(DDS_XMLObject *object, const char *tag, const char *text, DDS_XMLContext *context)
{
    DDS_XMLQos *self = asQos(object);
    if (!haveParse(self, context)) {
        return;
    }
    if (self->in_base_name && ZIZOString_iCompare(tag, "element") == 0) {
        ddsxml::addListedBase(object, &self->bases, text, context);
        if (self->depth > 0) {
            --self->depth;
        }
        return;
    }
    if (ZIZOString_iCompare(tag, "base_name") == 0 && self->in_base_name) {
        self->in_base_name = 0;
        if (self->depth > 0) {
            --self->depth;
        }
        return;
    }
    if (self->depth == 0) {
        // The element closes: what only its parsing needed goes.
        endParse(self);
        // A participant element's builtin transport settings join its property list, and one
        // entry carries them to the QoS resolved from the element.
        if (self->qos_kind == DDS_XML_PARTICIPANT_QOS &&
            DDS_PropertySeq_get_length(&self->typed_properties.value) > 0) {
            for (DDS_Long i = 0; i < DDS_PropertySeq_get_length(&self->typed_properties.value); ++i) {
                const DDS_Property_t *property = DDS_PropertySeq_get_reference(&self->typed_properties.value, i);
                if (DDS_PropertyQosPolicyHelper_assert_property(&self->qos.property, property->name,
                                                                property->value, property->propagate) !=
                    DDS_RETCODE_OK) {
                    DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_PARSER_ASSERT_PROPERTY_FAILURE_s,
                                     property->name);
                    context->error = 1;
                    return;
                }
            }
            self->base_offset = 0;
            DDS_XMLQos_createModificationEntry(self, static_cast<DDS_UnsignedShort>(offsetof(DDS_XMLQosPayload, property)),
                                               sizeof(DDS_PropertySeq), DDS_XML_QOS_COPY_STRONGLY_TYPED_PROPERTY_SEQ);
        }
        // The element closes: its attribute base goes first, then the listed bases are replayed.
        if (!ddsxml::addAttributeBase(object, &self->bases, context)) {
            return;
        }
        if (self->bases.count > 0 && !DDS_XMLQos_resolve(self, nullptr, DDS_BOOLEAN_FALSE)) {
            context->error = 1;
        }
        return;
    }
    const DDS_UnsignedLong closedDepth = self->depth;
    --self->depth;
    if (closedDepth == 1) {
        // A policy closes: its handler stays installed, but the policy is no longer current.
        self->current_policy_id = 0;
        return;
    }
    if (self->end_tag_handler != nullptr) {
        closedPath(self, closedDepth);
        self->end_tag_handler(self, tag, text, context);
    }
}

// ---- Modification entries -----------------------------------------------------------------------

void DDS_XMLQos_createModificationEntry(struct DDS_XMLQos *self, DDS_UnsignedShort offset, DDS_UnsignedShort width,
                                        DDS_Octet copy_kind)
{
    DDS_XMLQosModificationEntry *entry = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&entry, DDS_XMLQosModificationEntry)) {
        // The allocation's own line names the entry's constructor, the second line this operation.
        DDSLog_exceptionFor("DDS_XMLQosModificationEntry_new", DDS_SUBMODULE_MASK_XML,
                            VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                            static_cast<int>(sizeof(DDS_XMLQosModificationEntry)));
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_s, "failed to create an XML modification entry");
        return;
    }
    entry->offset = static_cast<DDS_UnsignedShort>(offset + self->base_offset);
    entry->width = width;
    entry->copy_kind = copy_kind;
    entry->list = &self->modifications;
    entry->prev = self->modifications.last;
    entry->next = nullptr;
    if (self->modifications.last != nullptr) {
        self->modifications.last->next = entry;
    } else {
        self->modifications.first = entry;
    }
    self->modifications.last = entry;
    ++self->modifications.count;
}

DDS_Boolean DDS_XMLQos_compareLastModificationEntry(struct DDS_XMLQos *self, DDS_UnsignedShort offset,
                                                    DDS_UnsignedShort width, DDS_Octet copy_kind)
{
    const DDS_XMLQosModificationEntry *last = self->modifications.last;
    return last != nullptr && last->offset == static_cast<DDS_UnsignedShort>(offset + self->base_offset) &&
           last->width == width && last->copy_kind == copy_kind;
}

// ---- Resolution ---------------------------------------------------------------------------------

DDS_Boolean DDS_XMLQos_applyModificationChanges(struct DDS_XMLQos *dst, struct DDS_XMLQos *src,
                                                DDS_Boolean apply_properties)
{
    const bool rebased = src->qos_kind == DDS_XML_TOPIC_QOS &&
                         (dst->qos_kind == DDS_XML_DATAWRITER_QOS || dst->qos_kind == DDS_XML_DATAREADER_QOS);
    if (src->qos_kind != dst->qos_kind && !rebased) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_COPY_QOS_CHANGES_FAILURE_ss,
                         DDS_XML_QOS_KIND_NAMES[src->qos_kind], DDS_XML_QOS_KIND_NAMES[dst->qos_kind]);
        return DDS_BOOLEAN_FALSE;
    }
    ddsxml::inheritSetFlags(dst, src);
    auto *to = reinterpret_cast<unsigned char *>(&dst->qos);
    const auto *from = reinterpret_cast<const unsigned char *>(&src->qos);
    for (const DDS_XMLQosModificationEntry *entry = src->modifications.first; entry != nullptr; entry = entry->next) {
        // Every kind shares one payload layout, so a topic entry needs no re-basing.
        if (static_cast<std::size_t>(entry->offset) + entry->width > sizeof(DDS_XMLQosPayload)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_ss, "failure in function ", "CopyField");
            return DDS_BOOLEAN_FALSE;
        }
        void *target = to + entry->offset;
        const void *source = from + entry->offset;
        bool copied = true;
        const char *what = "CopyField";
        // The list type whose copy failed, when the kind copies a whole list.
        const char *listType = nullptr;
        switch (entry->copy_kind) {
        case DDS_XML_QOS_COPY_FIELD:
            if (entry->width != 0) {
                std::memcpy(target, source, entry->width);
            }
            break;
        case DDS_XML_QOS_COPY_STRING: {
            what = "CopyString";
            copied = ddsxml::replaceString(static_cast<char **>(target), *static_cast<char *const *>(source));
            break;
        }
#define COPY_LIST(KIND, NAME, SEQ)                                                                             \
    case KIND:                                                                                                 \
        what = "Copy" NAME;                                                                                    \
        listType = "DDS_" NAME;                                                                                \
        copied = SEQ##_copy(static_cast<SEQ *>(target), static_cast<const SEQ *>(source)) != nullptr;          \
        break;
            COPY_LIST(DDS_XML_QOS_COPY_STRING_SEQ, "StringSeq", DDS_StringSeq)
            COPY_LIST(DDS_XML_QOS_COPY_OCTET_SEQ, "OctetSeq", DDS_OctetSeq)
            COPY_LIST(DDS_XML_QOS_COPY_LONG_SEQ, "LongSeq", DDS_LongSeq)
            COPY_LIST(DDS_XML_QOS_COPY_ENDPOINT_GROUP_SEQ, "EndpointGroupSeq", DDS_EndpointGroupSeq)
            COPY_LIST(DDS_XML_QOS_COPY_TRANSPORT_UNICAST_SETTINGS_SEQ, "TransportUnicastSettingsSeq",
                      DDS_TransportUnicastSettingsSeq)
            COPY_LIST(DDS_XML_QOS_COPY_TRANSPORT_MULTICAST_MAPPING_SEQ, "TransportMulticastMappingSeq",
                      DDS_TransportMulticastMappingSeq)
            COPY_LIST(DDS_XML_QOS_COPY_TRANSPORT_MULTICAST_SETTINGS_SEQ, "TransportMulticastSettingsSeq",
                      DDS_TransportMulticastSettingsSeq)
            COPY_LIST(DDS_XML_QOS_COPY_CHANNEL_SETTINGS_SEQ, "ChannelSettingsSeq", DDS_ChannelSettingsSeq)
            COPY_LIST(DDS_XML_QOS_COPY_TRANSPORT_ENCAPSULATION_SETTINGS_SEQ, "TransportEncapsulationSettingsSeq",
                      DDS_TransportEncapsulationSettingsSeq)
            COPY_LIST(DDS_XML_QOS_COPY_TAG_SEQ, "TagSeq", DDS_TagSeq)
            COPY_LIST(DDS_XML_QOS_COPY_DATA_REPRESENTATION_ID_SEQ, "DataRepresentationIdSeq",
                      DDS_DataRepresentationIdSeq)
#undef COPY_LIST
        case DDS_XML_QOS_COPY_METRIC_SELECTION_SEQ: {
            // Selections accumulate along a chain of bases: the source's are appended.
            what = "CopyMetricSelectionSeq";
            auto *to_list = static_cast<DDS_MonitoringMetricSelectionSeq *>(target);
            auto *from_list = static_cast<DDS_MonitoringMetricSelectionSeq *>(const_cast<void *>(source));
            const DDS_Long have = DDS_MonitoringMetricSelectionSeq_get_length(to_list);
            const DDS_Long add = DDS_MonitoringMetricSelectionSeq_get_length(from_list);
            if (to_list == from_list || add == 0) {
                break;
            }
            copied = DDS_MonitoringMetricSelectionSeq_ensure_length(to_list, have + add, have + add);
            if (!copied) {
                DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_SET_TEMPLATE,
                                         "destination DDS_MonitoringMetricSelectionSeq length to %d", have + add);
            }
            for (DDS_Long i = 0; copied && i < add; ++i) {
                copied = DDS_MonitoringMetricSelection_copy(DDS_MonitoringMetricSelectionSeq_get_reference(to_list, have + i),
                                                            DDS_MonitoringMetricSelectionSeq_get_reference(from_list, i));
                if (!copied) {
                    DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_COPY_TEMPLATE, "%s",
                                             "DDS_MonitoringMetricSelection");
                }
            }
            break;
        }
        case DDS_XML_QOS_COPY_STRONGLY_TYPED_PROPERTY_SEQ:
            // The source element's transport settings, asserted into the target's property list.
            what = "CopyStronglyTypedPropertySeq";
            for (DDS_Long i = 0; copied && i < DDS_PropertySeq_get_length(&src->typed_properties.value); ++i) {
                const DDS_Property_t *property = DDS_PropertySeq_get_reference(&src->typed_properties.value, i);
                copied = DDS_PropertyQosPolicyHelper_assert_property(&dst->qos.property, property->name,
                                                                     property->value, property->propagate) ==
                         DDS_RETCODE_OK;
            }
            if (!copied) {
                listType = "DDS_PropertySeq";
            }
            break;
        case DDS_XML_QOS_COPY_PROPERTY: {
            // One property of the source's list, found by its index, asserted into the target's list
            // when properties are applied.
            what = "CopyProperty";
            if (!apply_properties) {
                break;
            }
            auto *list = static_cast<DDS_PropertyQosPolicy *>(target);
            auto *from_list = static_cast<DDS_PropertyQosPolicy *>(const_cast<void *>(source));
            const DDS_Property_t *property =
                    entry->width < DDS_PropertySeq_get_length(&from_list->value)
                            ? DDS_PropertySeq_get_reference(&from_list->value, entry->width)
                            : nullptr;
            if (property == nullptr || property->name == nullptr) {
                DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                         "Property in %s at index %u.",
                                         DDS_XMLObject_get_fully_qualified_name(&src->base),
                                         static_cast<unsigned>(entry->width));
                copied = false;
                break;
            }
            copied = DDS_PropertyQosPolicyHelper_assert_property(list, property->name,
                                                                 property->value != nullptr ? property->value : "",
                                                                 property->propagate) == DDS_RETCODE_OK;
            if (!copied) {
                DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_ASSERT_TEMPLATE,
                                         "Property '%s' could not be asserted in %s.", property->name,
                                         DDS_XMLObject_get_fully_qualified_name(&dst->base));
            }
            break;
        }
        default:
            copied = false;
            break;
        }
        if (!copied) {
            if (listType != nullptr) {
                DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_COPY_FAILURE_s, listType);
            }
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_ss, "failure in function ", what);
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_XMLQos_getResolvedQos(struct DDS_XMLQos *dst, struct DDS_XMLObjectNodeList *ancestors)
{
    /* Metric selections accumulate: the replay of each ancestor appends that ancestor's own
     * selections. dst already holds those it copied from its base, so the replay starts without
     * any and every ancestor's selections appear once (also when an element is resolved again). */
    if (!DDS_MonitoringMetricSelectionSeq_set_maximum(&dst->qos.monitoring.telemetry_data.metrics, 0)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_COPY_FAILURE_s, "DDS_MonitoringMetricSelectionSeq");
        return DDS_BOOLEAN_FALSE;
    }
    for (struct DDS_XMLObjectNode *node = ancestors->first; node != nullptr; node = node->next) {
        if (!DDS_XMLQos_applyModificationChanges(dst, asQos(node->obj), node->flag ? DDS_BOOLEAN_TRUE
                                                                                    : DDS_BOOLEAN_FALSE)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_s, "failure in resolving multiple inheritance");
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_XMLQos_populateAncestors(struct DDS_XMLQos *self, struct DDS_XMLObjectNodeList *list,
                                         const char *tag, const char *topic_filter, DDS_Boolean allow_topic_bases,
                                         DDS_Boolean apply_properties)
{
    return populateAncestorsAt(self, list, tag, topic_filter, allow_topic_bases, apply_properties, 0)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_XMLQos_resolve(struct DDS_XMLQos *self, DDS_XMLObject *walk_from, DDS_Boolean profile_walk)
{
    struct DDS_XMLObjectNodeList list = {};
    const char *tag = self->base.tagName;
    bool ok;
    if (profile_walk) {
        ok = ddsxml::walkProfile(walk_from, &list, tag, self->topic_filter, DDS_BOOLEAN_TRUE,
                                 self->inherit ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE, 0);
        // The walk ends with the profile's representative child: the element resolved here.
        if (ok && list.last != nullptr) {
            list.last->obj = &self->base;
        }
    } else {
        ok = populateAncestorsAt(self, &list, tag, self->topic_filter, DDS_BOOLEAN_TRUE,
                                 self->inherit ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE, 0);
    }
    if (!ok) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_POPULATE_ANCESTORS_FAILURE_s, tag);
    } else {
        ok = ddsxml::replayOnto(self, &list);
    }
    DDS_XMLObjectNode_cleanup_list(&list);
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

struct DDS_XMLQos *DDS_XMLQos_getBaseQos(struct DDS_XMLQos *self, DDS_Boolean *error)
{
    if (error != nullptr) {
        *error = DDS_BOOLEAN_FALSE;
    }
    const char *tag = self->base.tagName;
    DDS_XMLObject *current = self->base.base;
    if (current == nullptr && self->base.parent != nullptr) {
        current = self->base.parent->base;
    }
    for (int steps = 0; current != nullptr && steps < MAX_WALK_DEPTH; ++steps) {
        if (!isProfile(current)) {
            return isQosElement(current) && matchesBase(tag, current) ? asQos(current) : nullptr;
        }
        DDS_XMLObject *found = searchProfileForBase(current, tag, self->topic_filter);
        if (found != nullptr) {
            return asQos(found);
        }
        current = current->base;
    }
    return nullptr;
}

DDS_Boolean DDS_XMLQos_checkValidBaseTag(DDS_XMLObject *self, DDS_XMLObject *base)
{
    if (self == nullptr || base == nullptr || !DDS_XMLObject_check_valid_base_tag(base)) {
        return DDS_BOOLEAN_FALSE;
    }
    return (isProfile(base) || DDS_XMLObject_is_matching_tag(self->tagName, base->tagName) ||
            (isTopicTag(base->tagName) && isEndpointTag(self->tagName)))
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_XMLQos_is_inheritance_loop(DDS_XMLObject *self, DDS_XMLObject *base)
{
    return (base == self || (isProfile(base) && base == self->parent)) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

}  // extern "C"

namespace ddsxml {
void saveBaseList(const DDS_XMLObject *self, const struct DDS_XMLObjectNodeList *bases,
                  struct VOXXMLSaveContext *dst);
}  // namespace ddsxml

namespace {

// True when the element's base chain sets the field itself: the element has that one base, which
// is the comparison base, and the base or one of its single-base ancestors has an entry covering
// the field. Replaying the element's ancestors then gives the field the base's value without the
// element's own entry.
bool baseChainSetsField(DDS_XMLQos *self, const DDS_XMLQos *base, DDS_UnsignedShort offset, DDS_UnsignedShort width)
{
    DDS_XMLQos *at = self;
    for (int steps = 0; steps < MAX_WALK_DEPTH; ++steps) {
        if (at->bases.count != 1 || at->bases.first == nullptr || !isQosElement(at->bases.first->obj)) {
            return false;
        }
        DDS_XMLQos *next = asQos(at->bases.first->obj);
        if (steps == 0 && next != base) {
            return false;
        }
        for (const DDS_XMLQosModificationEntry *entry = next->modifications.first; entry != nullptr;
             entry = entry->next) {
            if (entry->copy_kind == DDS_XML_QOS_COPY_FIELD && entry->offset <= offset &&
                offset + width <= entry->offset + entry->width) {
                return true;
            }
        }
        at = next;
    }
    return false;
}

}  // namespace

extern "C" void DDS_XMLQos_save(const DDS_XMLObject *object, struct VOXXMLSaveContext *dst)
{
    if (object == nullptr || dst == nullptr || dst->error || object->saveExcluded ||
        DDS_XMLObject_isArtificiallyCreated(const_cast<DDS_XMLObject *>(object))) {
        return;
    }
    DDS_XMLQos *self = asQos(const_cast<DDS_XMLObject *>(object));
    // Only what differs from the element's single base (or from the defaults) is written.
    DDS_XMLQosPayload defaults;
    DDS_XMLQosPayload_initialize_for_kind(&defaults, self->qos_kind);
    DDS_Boolean error = DDS_BOOLEAN_FALSE;
    DDS_XMLQos *base = DDS_XMLQos_getBaseQos(self, &error);
    const bool usable = base != nullptr && (base->qos_kind == self->qos_kind ||
                                            (isTopicTag(base->base.tagName) && isEndpointTag(object->tagName)));
    // A field the document set is written even when it equals the base: multiple inheritance
    // replays what each element set, so a value set back to the default must survive saving.
    // The comparison record gets the complement of every such field, so that it differs. A field
    // the base chain sets to the same value is left out: replaying the base restores it.
    DDS_XMLQosPayload marked;
    DDS_XMLQosPayload_initialize(&marked);
    // The comparison starts where the element started: its base, or its kind's defaults with a
    // topic base's shared policies over them.
    const bool sameKindBase = usable && base->qos_kind == self->qos_kind;
    bool startCopied = DDS_XMLQosPayload_copy(&marked, sameKindBase ? &base->qos : &defaults) != DDS_BOOLEAN_FALSE;
    if (startCopied && usable && !sameKindBase) {
        startCopied = DDS_XMLQosPayload_copy_topic_policies(&marked, &base->qos) != DDS_BOOLEAN_FALSE;
    }
    if (!startCopied) {
        dst->error = 1;
        DDS_XMLQosPayload_finalize(&marked);
        DDS_XMLQosPayload_finalize(&defaults);
        return;
    }
    auto *markedBytes = reinterpret_cast<unsigned char *>(&marked);
    const auto *ownBytes = reinterpret_cast<const unsigned char *>(&self->qos);
    // Policies with a string or list the document set are written whole (they cannot be marked
    // without touching owned memory).
    std::size_t rowCount = 0;
    const ddsxml::PolicyRow *rows = ddsxml::policyRows(&rowCount);
    bool writeWhole[128] = {};
    struct MarkedText {
        char **slot;
        char *original;
        std::string text;
    };
    std::deque<MarkedText> markedTexts;
    for (const DDS_XMLQosModificationEntry *entry = self->modifications.first; entry != nullptr;
         entry = entry->next) {
        if (static_cast<std::size_t>(entry->offset) + entry->width > sizeof(DDS_XMLQosPayload)) {
            continue;
        }
        /* A string the document set is marked like a field, with a text that differs from its own,
         * so that the policy's other members keep their own marks (written whole, the policy
         * would put its base's values over those of the bases listed after it when read back). */
        if (entry->copy_kind == DDS_XML_QOS_COPY_STRING) {
            char **slot = reinterpret_cast<char **>(markedBytes + entry->offset);
            const char *own = *reinterpret_cast<char *const *>(ownBytes + entry->offset);
            // The record keeps its own pointer back for its finalize: only the comparison sees this.
            markedTexts.push_back(MarkedText{slot, *slot, own != nullptr ? std::string(own) + "*" : std::string()});
            *slot = markedTexts.back().text.data();
            continue;
        }
        if (entry->copy_kind != DDS_XML_QOS_COPY_FIELD) {
            const ddsxml::PolicyRow *row = ddsxml::policyRowAt(entry->offset);
            if (row != nullptr && static_cast<std::size_t>(row - rows) < sizeof(writeWhole)) {
                writeWhole[row - rows] = true;
            }
            continue;
        }
        /* Each octet of a set field becomes zero where it was not and non-zero where it was zero,
         * so the field differs from its own value also for a boolean, which compares by truth
         * (a flipped TRUE octet would still be TRUE and the setting would not be written). */
        if (usable && baseChainSetsField(self, base, entry->offset, entry->width)) {
            continue;
        }
        for (unsigned i = 0; i < entry->width; ++i) {
            markedBytes[entry->offset + i] = ownBytes[entry->offset + i] != 0 ? 0x00 : 0xFF;
        }
    }
    const DDS_XMLQosPayload *compare = &marked;
    const char *tag = DDS_XML_QOS_KIND_NAMES[self->qos_kind];
    const char *name = object->name;
    if (name != nullptr && (std::strncmp(name, "default", 7) == 0 || std::strncmp(name, "_vox_anonymous_", 15) == 0)) {
        name = nullptr;
    }
    VOXXMLSaveContext_indent(dst);
    VOXXMLSaveContext_freeform(dst, "<%s", tag);
    if (name != nullptr) {
        VOXXMLSaveContext_freeform(dst, " name=\"%s\"", name);
    }
    // The element's own base is written too: the comparison above assumes it on reading back.
    if (object->base != nullptr) {
        const char *baseName = DDS_XMLHelper_get_qualified_base_name(const_cast<DDS_XMLObject *>(object));
        if (baseName != nullptr) {
            VOXXMLSaveContext_freeform(dst, " base_name=\"%s\"", baseName);
        }
    }
    if (self->topic_filter != nullptr) {
        VOXXMLSaveContext_freeform(dst, " topic_filter=\"%s\"", self->topic_filter);
    }
    VOXXMLSaveContext_freeform(dst, ">\n");
    ddsxml::saveBaseList(object, &self->bases, dst);
    ++dst->depth;
    for (std::size_t i = 0; i < rowCount; ++i) {
        const ddsxml::PolicyRow &row = rows[i];
        if ((row.kinds & ddsxml::kindBit(self->qos_kind)) != 0) {
            row.save(&self->qos, writeWhole[i] ? nullptr : compare, dst);
        }
    }
    --dst->depth;
    VOXXMLSaveContext_indent(dst);
    VOXXMLSaveContext_freeform(dst, "</%s>\n", tag);
    for (MarkedText &text : markedTexts) {
        *text.slot = text.original;
    }
    DDS_XMLQosPayload_finalize(&marked);
    DDS_XMLQosPayload_finalize(&defaults);
}
