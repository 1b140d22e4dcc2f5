// qos_profile elements: the list of bases, the resolution of the QoS elements at the profile's
// end tag, the ancestor walk and the QoS getters with topic filters.
#include <fnmatch.h>

#include <cstdio>
#include <cstring>

#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "xml/dds_c_xml_converters.h"
#include "xml/dds_c_xml_parser.h"
#include "xml/dds_c_xml_qos_object.h"
#include "xml/xml_save_context.h"
#include "zizo/zizo_string.h"

namespace ddsxml {
// Called by walkProfile for each base that can contribute to the tag asked for. It receives the
// caller's own depth unchanged, so walkProfile does no counting of levels itself.
bool walkBase(DDS_XMLObject *base, struct DDS_XMLObjectNodeList *list, const char *tag, const char *filter,
              DDS_Boolean allowTopic, DDS_Boolean applyProperties, int depth);
bool walkProfile(DDS_XMLObject *profile, struct DDS_XMLObjectNodeList *list, const char *tag, const char *filter,
                 DDS_Boolean allowTopic, DDS_Boolean applyProperties, int depth);
void addListedBase(DDS_XMLObject *self, struct DDS_XMLObjectNodeList *bases, const char *text,
                   DDS_XMLContext *context);
bool addAttributeBase(DDS_XMLObject *self, struct DDS_XMLObjectNodeList *bases, DDS_XMLContext *context);
// A false result makes walkProfile give up just as an excessive depth does, and that failure
// travels up through every level of the walk.
bool spendWalkStep(int depth);
void parseFailure(DDS_XMLContext *context, const char *text);
bool readDefaultFlags(const char **attr, DDS_XMLContext *context, DDS_Boolean *isDefault, DDS_Boolean *isDefaultFactory);
bool nameIsFree(DDS_XMLObject *parent, const char *name, DDS_XMLContext *context);
bool filterMatches(const char *pattern, const char *text);
void markDefaults(DDS_XMLObject *object, DDS_XMLObject *parent, DDS_Boolean isDefault, DDS_Boolean isDefaultFactory);
}  // namespace ddsxml

using ddsxml::filterMatches;
using ddsxml::parseFailure;

namespace {

// The deepest level a walk may reach, counted from 0: walkProfile still accepts depth 64 and fails
// at 65, and genericFiltered steps to a base only while its depth is below 64. Without the limit,
// profiles that name each other as bases would recurse until the stack runs out.
constexpr int MAX_WALK_DEPTH = 64;

// The cast relies on the object being the profile's embedded base, which is the pointer
// DDS_XMLQosProfile_new hands out. Nothing is checked here, so test the tag first where the object
// may be something else.
DDS_XMLQosProfile *asProfile(DDS_XMLObject *object)
{
    return reinterpret_cast<DDS_XMLQosProfile *>(object);
}

// Unchecked like asProfile: callers establish by tag that the object is a QoS element before they
// read its filter or bases.
DDS_XMLQos *asQos(DDS_XMLObject *object)
{
    return reinterpret_cast<DDS_XMLQos *>(object);
}

// A negative kind means that the tag names no QoS element. NULL is accepted and gives false.
bool isQosElement(const DDS_XMLObject *object)
{
    return object != nullptr && DDS_XMLQos_kind_of_tag(object->tagName) >= 0;
}

bool isProfile(const DDS_XMLObject *object)
{
    return object != nullptr && ZIZOString_iCompare(object->tagName, "qos_profile") == 0;
}

// Writer and reader elements are the ones for which walkProfile lets a topic_qos element stand in.
bool isEndpointTag(const char *tag)
{
    return DDS_XMLQos_is_writer_qos(tag) || DDS_XMLQos_is_reader_qos(tag);
}

}  // namespace

// The QoS element made for a profile that has bases but no element of the kind asked for.
extern "C" DDS_XMLQos *DDS_XMLQosProfile_create_artificial_inherited_object(DDS_XMLObject *profile, const char *tag,
                                                                          const char *topicName)
{
    if (profile == nullptr || tag == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, profile == nullptr ? "profile" : "tag");
        return nullptr;
    }
    // The parser is reached through the user data of the profile's class. It supplies the class
    // for the new element and the counter for its name; without it the call ends in NULL with
    // nothing logged.
    DDS_XMLExtensionClass *profileClass = profile->extensionClass;
    auto *parser = static_cast<DDS_XMLParser *>(profileClass != nullptr ? profileClass->userData : nullptr);
    if (parser == nullptr) {
        return nullptr;
    }
    DDS_XMLExtensionClass *qosClass = VOXXMLParser_findExtensionClass(&parser->base, tag);
    if (qosClass == nullptr) {
        return nullptr;
    }
    struct DDS_XMLObjectNodeList list = {};
    // The ancestors are collected while the new element is not yet a child of the profile. Topic
    // elements are not allowed to stand in here, and properties are applied from the start.
    if (!ddsxml::walkProfile(profile, &list, tag, topicName, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE, 0)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_POPULATE_ANCESTORS_FAILURE_s, tag);
        DDS_XMLObjectNode_cleanup_list(&list);
        return nullptr;
    }
    // No ancestor has an element of this kind, so there is nothing to build from. No node was
    // appended, so there is nothing to clean up either.
    if (list.count == 0) {
        return nullptr;
    }
    // The parser's address together with this counter makes the name distinct: the third element
    // made by one parser ends in "_3". Each failure path below gives the number back.
    const DDS_Long counter = ++parser->artificial_object_count;
    char name[256];
    if (std::snprintf(name, sizeof(name), "%s%p_%d", DDS_XML_ARTIFICIALLY_CREATED_PREFIX, static_cast<void *>(parser),
                      counter) <= 0) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "%s\n",
                                 "Artificial object name");
        --parser->artificial_object_count;
        DDS_XMLObjectNode_cleanup_list(&list);
        return nullptr;
    }
    // Name and value pairs closed by NULL. Without a topic name the third entry is already NULL,
    // so the list ends after the name pair and the element has no filter.
    const char *attr[] = {"name", name, topicName != nullptr ? "topic_filter" : nullptr, topicName, nullptr};
    DDS_XMLContext context = {};
    DDS_XMLObject *object = DDS_XMLQos_new(qosClass, profile, attr, &context);
    DDS_XMLQos *created = object != nullptr ? asQos(object) : nullptr;
    bool ok = created != nullptr;
    if (ok) {
        created->inherit = 1;
        if (!DDS_XMLQos_getResolvedQos(created, &list)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_RESOLVE_MULTIPLE_INHERITANCE_FAILURE_s, tag);
            ok = false;
        }
    }
    // The element joins the profile only once it is resolved, so a half-built one can't be found
    // by a getter. From then on genericFiltered finds it among the children and returns it again
    // for the same topic name instead of building another.
    if (ok && !VOXXMLObject_addChild(profile, object)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_ADD_CHILD_FAILURE_s, tag);
        ok = false;
    }
    // The element is not a child of the profile on any path that leads here, so it can be deleted
    // directly without leaving a dangling link.
    if (!ok) {
        --parser->artificial_object_count;
        if (object != nullptr) {
            DDS_XMLQos_delete(object);
        }
        created = nullptr;
    }
    DDS_XMLObjectNode_cleanup_list(&list);
    return created;
}

// Compares the two pointers only, so it detects a profile that is its own base and not a cycle
// through other profiles. A NULL profile gives false.
extern "C" DDS_Boolean DDS_XMLQosProfile_is_inheritance_loop(DDS_XMLObject *profile, DDS_XMLObject *candidate)
{
    return profile != nullptr && candidate == profile ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

namespace {

// Looks for the element in four places in turn: the profile's own children, an element built from
// its list of bases, the profile it is based on, and last a base that is itself a QoS element. The
// first place that applies decides the result.
DDS_XMLQos *genericFiltered(DDS_XMLObject *profile, DDS_XMLQosKind kind, const char *topicName, DDS_Boolean *failed,
                            int depth)
{
    DDS_XMLObject *remembered = nullptr;
    for (DDS_XMLObject *child = VOXXMLObject_getFirstChild(profile); child != nullptr;
         child = VOXXMLObject_getNextSibling(child)) {
        if (!DDS_XMLQos_is_tag_of_kind(child->tagName, kind)) {
            continue;
        }
        const char *filter = asQos(child)->topic_filter;
        // An element made earlier belongs to exactly one topic name, so its filter is compared as
        // plain text, not as a pattern. One made for "Square" is not returned for "Circle", and
        // one made without a topic serves only requests without a topic.
        if (DDS_XMLObject_isArtificiallyCreated(child)) {
            if ((filter == nullptr && topicName == nullptr) ||
                (filter != nullptr && topicName != nullptr && std::strcmp(filter, topicName) == 0)) {
                remembered = child;
                break;
            }
            continue;
        }
        // The first filter that matches the topic wins and ends the search, while the first
        // element without a filter is kept as a fallback. For topic "Square", an unfiltered child
        // followed by one filtered "Sq*" gives the second; for "Circle" it gives the first.
        if (topicName != nullptr) {
            if (filter != nullptr && ::fnmatch(filter, topicName, 0) == 0) {
                remembered = child;
                break;
            }
            if (filter == nullptr && remembered == nullptr) {
                remembered = child;
            }
        } else {
            // Without a topic name the roles are reversed: an unfiltered element wins at once and
            // the first one filtered "*" is the fallback. Narrower filters such as "Sq*" are not
            // considered.
            if (filter == nullptr) {
                remembered = child;
                break;
            }
            if (std::strcmp(filter, "*") == 0 && remembered == nullptr) {
                remembered = child;
            }
        }
    }
    if (remembered != nullptr) {
        *failed = DDS_BOOLEAN_FALSE;
        return asQos(remembered);
    }
    // A profile with listed bases is settled here, even when building the element fails. The
    // single-base steps below are for profiles whose list is empty.
    if (asProfile(profile)->bases.count > 0) {
        DDS_XMLQos *created =
                DDS_XMLQosProfile_create_artificial_inherited_object(profile, DDS_XML_QOS_KIND_NAMES[kind], topicName);
        *failed = created != nullptr ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
        return created;
    }
    DDS_XMLObject *base = profile->base;
    // The recursion searches the base as if it had been asked directly, so an element built on the
    // way becomes a child of that base and not of the profile the caller named.
    if (isProfile(base) && depth < MAX_WALK_DEPTH) {
        return genericFiltered(base, kind, topicName, failed, depth + 1);
    }
    // A base that is a QoS element of the right kind is returned as it stands, without looking at
    // its topic filter.
    if (base != nullptr && DDS_XMLQos_is_tag_of_kind(base->tagName, kind)) {
        return asQos(base);
    }
    *failed = DDS_BOOLEAN_TRUE;
    return nullptr;
}

}  // namespace

namespace ddsxml {

// Appends the ancestors of one profile to the list, depth first. The bases are walked before the
// profile's own element is added, so the most distant ancestor comes first and the nearest last.
// On failure the list may already hold nodes, which the caller must release.
bool walkProfile(DDS_XMLObject *profile, struct DDS_XMLObjectNodeList *list, const char *tag, const char *filter,
                 DDS_Boolean allowTopic, DDS_Boolean applyProperties, int depth)
{
    if (depth > MAX_WALK_DEPTH || !spendWalkStep(depth)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_POPULATE_ANCESTORS_FAILURE_s, tag);
        return false;
    }
    const bool topicAllowed = allowTopic && isEndpointTag(tag);
    DDS_XMLObject *samePick = nullptr;
    DDS_XMLObject *sameCandidate = nullptr;
    DDS_XMLObject *topicMatch = nullptr;
    DDS_XMLObject *topicFallback = nullptr;
    // Ends at the first element of the same tag that fits exactly. A fitting topic_qos does not
    // end it, since a same-tag element may still follow; a later topic match replaces an earlier
    // one, but the first fallback is kept.
    for (DDS_XMLObject *child = VOXXMLObject_getFirstChild(profile); child != nullptr && samePick == nullptr;
         child = VOXXMLObject_getNextSibling(child)) {
        // Elements made by DDS_XMLQosProfile_create_artificial_inherited_object already hold
        // resolved ancestors. Taking them as ancestors too would make the result depend on which
        // getters ran before.
        if (!isQosElement(child) || DDS_XMLObject_isArtificiallyCreated(child)) {
            continue;
        }
        const char *childFilter = asQos(child)->topic_filter;
        if (topicAllowed && ZIZOString_iCompare(child->tagName, "topic_qos") == 0) {
            if (filter != nullptr) {
                if (childFilter != nullptr && filterMatches(childFilter, filter)) {
                    topicMatch = child;
                } else if (childFilter == nullptr && topicFallback == nullptr) {
                    topicFallback = child;
                }
            } else {
                if (childFilter == nullptr) {
                    topicMatch = child;
                } else if (std::strcmp(childFilter, "*") == 0 && topicFallback == nullptr) {
                    topicFallback = child;
                }
            }
            continue;
        }
        if (!DDS_XMLObject_is_matching_tag(child->tagName, tag)) {
            continue;
        }
        // With a filter given, a matching pattern beats an unfiltered element wherever the two
        // stand. Without one, the unfiltered element wins and "*" is the fallback, the same rule
        // as in genericFiltered.
        if (filter != nullptr) {
            if (childFilter != nullptr && filterMatches(childFilter, filter)) {
                samePick = child;
            } else if (childFilter == nullptr && sameCandidate == nullptr) {
                sameCandidate = child;
            }
        } else {
            if (childFilter == nullptr) {
                samePick = child;
            } else if (std::strcmp(childFilter, "*") == 0 && sameCandidate == nullptr) {
                sameCandidate = child;
            }
        }
    }
    // An element of the requested tag is preferred to a topic_qos even if it is only a fallback.
    // For a writer and topic "Square", an unfiltered writer element wins over a topic_qos filtered
    // "Square".
    DDS_XMLObject *chosen = samePick != nullptr        ? samePick
                            : sameCandidate != nullptr ? sameCandidate
                            : topicMatch != nullptr    ? topicMatch
                                                       : topicFallback;
    DDS_XMLQos *representative = chosen != nullptr ? asQos(chosen) : nullptr;
    // Bases of the chosen element replace those of the profile; the two lists are not merged. The
    // profile's list applies when no element was chosen or the chosen one has no bases.
    const struct DDS_XMLObjectNodeList *bases =
            representative != nullptr && representative->bases.count > 0 ? &representative->bases
                                                                         : &asProfile(profile)->bases;
    // Once an element with inherit 0 is met, properties are switched off for everything above it,
    // and no deeper level can switch them on again. The element itself still uses the value it was
    // called with.
    const DDS_Boolean passOn =
            (applyProperties && (representative == nullptr || representative->inherit)) ? DDS_BOOLEAN_TRUE
                                                                                          : DDS_BOOLEAN_FALSE;
    for (struct DDS_XMLObjectNode *node = bases->first; node != nullptr; node = node->next) {
        DDS_XMLObject *base = node->obj;
        // A base of another kind, such as a participant element during a walk for writers, is
        // passed over without failing the walk.
        const bool walk = isProfile(base) || DDS_XMLObject_is_matching_tag(base->tagName, tag) ||
                          (isEndpointTag(tag) && ZIZOString_iCompare(base->tagName, "topic_qos") == 0);
        if (walk && !walkBase(base, list, tag, filter, allowTopic, passOn, depth)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_POPULATE_ANCESTORS_FAILURE_s, tag);
            return false;
        }
    }
    // A profile without a fitting element adds no node of its own, though its bases may have added
    // theirs.
    if (representative != nullptr) {
        struct DDS_XMLObjectNode *node = DDS_XMLObjectNode_new(chosen);
        if (node == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_ss, "create an ancestor entry for tag=", tag);
            return false;
        }
        // Records for the later resolution whether this ancestor's properties take part.
        node->flag = applyProperties ? 1 : 0;
        DDS_XMLObjectNode_append(list, node);
    }
    return true;
}

}  // namespace ddsxml

extern "C" {

DDS_XMLObject *DDS_XMLQosProfile_new(DDS_XMLExtensionClass *extension_class, DDS_XMLObject *parent,
                                     const char **attr, DDS_XMLContext *context)
{
    DDS_Boolean isDefault = DDS_BOOLEAN_FALSE;
    DDS_Boolean isDefaultFactory = DDS_BOOLEAN_FALSE;
    // The flags, the name and the base are all checked before anything is allocated, so these
    // failures have nothing to release.
    if (!ddsxml::readDefaultFlags(attr, context, &isDefault, &isDefaultFactory)) {
        return nullptr;
    }
    const char *name = VOXXMLHelper_getAttribute(attr, "name");
    if (!ddsxml::nameIsFree(parent, name, context)) {
        return nullptr;
    }
    const char *baseName = VOXXMLHelper_getAttribute(attr, "base_name");
    // The base must already be reachable from the parent when the start tag is read. A base_name
    // on a profile without a parent fails for the same reason: there is nowhere to look it up.
    if (baseName != nullptr && (parent == nullptr || VOXXMLObject_lookUp(parent, baseName) == nullptr)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_BASE_NAME_NOT_FOUND_FAILURE_ds,
                         DDS_XMLContext_get_current_line_number(context), baseName);
        context->error = 1;
        return nullptr;
    }
    DDS_XMLQosProfile *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, DDS_XMLQosProfile)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_XMLQosProfile)));
        context->error = 1;
        return nullptr;
    }
    // After a failed initialization only the memory is released, since there is no initialized
    // object to finalize.
    if (!VOXXMLObject_initialize(&self->base, extension_class, parent, name, baseName)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, "XML QosProfile object");
        VOXOsapiHeap_freeStructure(self);
        context->error = 1;
        return nullptr;
    }
    self->is_default_qos = isDefault;
    ddsxml::markDefaults(&self->base, parent, isDefault, isDefaultFactory);
    return &self->base;
}

// Accepts NULL. The list of bases and the object are torn down only if the mark shows a completed
// initialization, but the memory is released in both cases.
void DDS_XMLQosProfile_delete(DDS_XMLObject *self)
{
    if (self == nullptr) {
        return;
    }
    DDS_XMLQosProfile *profile = asProfile(self);
    if (self->initializedMark == VOX_XML_OBJECT_INITIALIZED_MARK) {
        DDS_XMLObjectNode_cleanup_list(&profile->bases);
        VOXXMLObject_finalize(self);
    }
    VOXOsapiHeap_freeStructure(profile);
}

// Start tags inside a profile need no action; the work is done as the tags close.
void DDS_XMLQosProfile_on_start_tag(DDS_XMLObject *, const char *, const char **, DDS_XMLContext *)
{
}

// Runs for tags that close inside the profile as well as for the profile itself. Each closed
// "element" adds one base from its text, and the profile's own end tag, which comes last, starts
// the resolution.
void DDS_XMLQosProfile_on_end_tag(DDS_XMLObject *self, const char *tag, const char *text, DDS_XMLContext *context)
{
    DDS_XMLQosProfile *profile = asProfile(self);
    if (ZIZOString_iCompare(tag, "element") == 0) {
        ddsxml::addListedBase(self, &profile->bases, text, context);
        return;
    }
    if (ZIZOString_iCompare(tag, "qos_profile") != 0) {
        return;
    }
    if (!ddsxml::addAttributeBase(self, &profile->bases, context)) {
        return;
    }
    if (profile->bases.count == 0) {
        return;
    }
    for (DDS_XMLObject *child = VOXXMLObject_getFirstChild(self); child != nullptr;
         child = VOXXMLObject_getNextSibling(child)) {
        // A child with bases of its own is left alone, in line with walkProfile, where such bases
        // take the place of the profile's.
        if (!isQosElement(child) || asQos(child)->bases.count > 0) {
            continue;
        }
        // The first child that can't be resolved stops the loop and marks the parse as failed,
        // which leaves the children after it unresolved.
        if (!DDS_XMLQos_resolve(asQos(child), self, DDS_BOOLEAN_TRUE)) {
            context->error = 1;
            return;
        }
    }
}

DDS_Boolean DDS_XMLQosProfile_populate_ancestors(DDS_XMLObject *profile, struct DDS_XMLObjectNodeList *list,
                                                 const char *tag, const char *topic_filter,
                                                 DDS_Boolean allow_topic_bases, DDS_Boolean apply_properties)
{
    return ddsxml::walkProfile(profile, list, tag, topic_filter, allow_topic_bases, apply_properties, 0)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

struct DDS_XMLQos *DDS_XMLQosProfile_get_generic_dds_qos_filtered(DDS_XMLObject *profile, DDS_XMLQosKind kind,
                                                                 const char *topic_name, DDS_Boolean *failed)
{
    DDS_Boolean ignored = DDS_BOOLEAN_FALSE;
    // Callers may pass NULL if they don't need the flag; the local variable then lets the search
    // write to it without further tests.
    if (failed == nullptr) {
        failed = &ignored;
    }
    if (profile == nullptr || !isProfile(profile)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "profile");
        *failed = DDS_BOOLEAN_TRUE;
        return nullptr;
    }
    return genericFiltered(profile, kind, topic_name, failed, 0);
}

}  // extern "C"

namespace ddsxml {
void saveGroupStart(const DDS_XMLObject *self, const char *tag, struct VOXXMLSaveContext *dst);
void saveBaseList(const DDS_XMLObject *self, const struct DDS_XMLObjectNodeList *bases,
                  struct VOXXMLSaveContext *dst);
}  // namespace ddsxml

extern "C" void DDS_XMLQosProfile_save(const DDS_XMLObject *self, struct VOXXMLSaveContext *dst)
{
    // Nothing is written after an earlier error in the same save or for an object excluded from
    // saving. The test must come before the start tag, or an unclosed element would remain in the
    // output.
    if (self == nullptr || dst == nullptr || dst->error || self->saveExcluded) {
        return;
    }
    ddsxml::saveGroupStart(self, "qos_profile", dst);
    ddsxml::saveBaseList(self, &reinterpret_cast<const DDS_XMLQosProfile *>(self)->bases, dst);
    // The children come after the base list and before the end tag. The cast is needed because the
    // function takes a non-const object.
    DDS_XMLObject_save_children(const_cast<DDS_XMLObject *>(self), dst);
    VOXXMLSaveContext_indent(dst);
    VOXXMLSaveContext_freeform(dst, "</qos_profile>\n");
}
