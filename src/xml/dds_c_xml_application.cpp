// Application configuration elements: domain library, domain, register type, topic, participant
// library, participant, publisher, subscriber, data writer and data reader.
#include "xml/dds_c_xml_application.h"

#include <cstring>
#include <string>

#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"
#include "xml/dds_c_xml_converters.h"
#include "xml/dds_c_xml_parser.h"
#include "xml/dds_c_xml_typecode_impl.hpp"

namespace {

using ddsxml::allocate;
using ddsxml::newNamedElement;
using ddsxml::nothingOnEnd;
using ddsxml::nothingOnStart;
using ddsxml::plainDelete;
using ddsxml::tagIs;

// Builds the objects for application configuration elements in XML and answers lookups on them.
// DDS_XMLApplicationElement_get_methods picks the constructor, tag handlers and destructor for a
// tag; constructors read attributes, end-tag handlers take nested text, and context->error marks a
// failure. Domains and participants may have a base: some values are copied from it at
// construction, while named children are searched along the chain at lookup. An endpoint resolves
// its topic while it is built, so that topic must already be in the tree. Topics and endpoints
// share context->currentTopicName, which they set on creation and clear at their closing tag.
void freeText(char **text)
{
    if (*text != nullptr) {
        VOXOsapiHeap_freeString(*text);
        *text = nullptr;
    }
}

// Gives an empty string for a null object or an unnamed one, so the result can go straight into a
// %s format or a std::string. The pointer belongs to the object.
const char *nameOf(const DDS_XMLObject *object)
{
    return object != nullptr && object->name != nullptr ? object->name : "";
}

// Returns true when the value is null, after logging the parameter's name, so callers can write it
// as an early-return condition. Chained with ||, it logs just the first null parameter.
bool badParameter(const char *method, const void *value, const char *name)
{
    if (value != nullptr) {
        return false;
    }
    DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, name);
    return true;
}

// Checked downcast by tag. A null object gives null silently, while a wrong tag gives null with a
// warning. The separator goes between the method name and the text of that warning, because the
// participant's message has a space after the colon and the others do not.
template <typename T>
T *narrowTo(const char *method, DDS_XMLObject *object, const char *tag, const char *what, const char *separator = ":")
{
    if (object == nullptr) {
        return nullptr;
    }
    if (!tagIs(object, tag)) {
        if (DDSLog_enabled(VOX_LOG_BIT_WARN, DDS_SUBMODULE_MASK_XML)) {
            DDSLog_messageTemplateFor(method, VOX_LOG_BIT_WARN, DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILURE_TEMPLATE,
                                      "%s%sElement \"%s\" is not a XML %s object\n", method, separator,
                                      nameOf(object), what);
        }
        return nullptr;
    }
    // The cast works because the element structures carry their DDS_XMLObject as the member base
    // at the start. A structure used with this template has to keep that layout.
    return reinterpret_cast<T *>(object);
}

// The default of 1 is stored before parsing, so an element without the attribute succeeds with
// multiplicity 1. A false result means the attribute was there and readInteger refused it.
bool readMultiplicity(const char *method, const char **attr, DDS_Long *out, DDS_XMLContext *context)
{
    const char *text = VOXXMLHelper_getAttribute(attr, "multiplicity");
    *out = 1;
    return text == nullptr || ddsxml::readInteger(method, text, out, context);
}

// The first child bearing name, whatever its tag.
DDS_XMLObject *childNamed(DDS_XMLObject *self, const char *name)
{
    for (DDS_XMLObject *child = self->firstChild; child != nullptr; child = child->nextSibling) {
        // Unnamed children are passed over, since strcmp needs a non-null string.
        if (child->name != nullptr && std::strcmp(child->name, name) == 0) {
            return child;
        }
    }
    return nullptr;
}

// Whether self has a child with the name of candidate and the tag (so that it overrides it).
bool overrides(DDS_XMLObject *self, DDS_XMLObject *candidate, const char *tag)
{
    // An unnamed candidate can't be overridden. Only the first child of self with that name is
    // looked at, so if it has another tag the candidate still counts as inherited.
    DDS_XMLObject *own = candidate->name != nullptr ? childNamed(self, candidate->name) : nullptr;
    return own != nullptr && tagIs(own, tag);
}

using BaseOf = DDS_XMLObject *(*)(DDS_XMLObject *);

// Declared ahead because the three walk functions call each other. The default depth stands on
// this declaration and must not be repeated at the definition, which C++ rejects.
DDS_XMLObject *firstElement(DDS_XMLObject *self, const char *tag, BaseOf baseOf, int depth = 0);

// The first element of base's sequence at or after candidate (in base's sequence) that self does
// not override.
DDS_XMLObject *skipOverridden(DDS_XMLObject *self, DDS_XMLObject *base, DDS_XMLObject *candidate, const char *tag,
                              BaseOf baseOf, int depth);

// Continues a walk that yields self's own elements first and then those of the base that self does
// not override. Take a base with topics T1 and T2 and a derived element with T2 and T3: the walk
// gives the derived T2 and T3, then the base's T1, and skips the base's T2. The position is held
// entirely in current, so no iterator state has to be kept.
DDS_XMLObject *nextElement(DDS_XMLObject *self, DDS_XMLObject *current, const char *tag, BaseOf baseOf, int depth = 0)
{
    // The depth limit ends the recursion when base links form a loop or a very long chain; levels
    // beyond 64 are treated as having no elements.
    if (self == nullptr || current == nullptr || depth > 64) {
        return nullptr;
    }
    DDS_XMLObject *base = baseOf(self);
    // The parent tells which phase the walk is in: a child of self means its own elements are
    // still being listed, anything else means the walk has already moved into the base.
    if (current->parent == self) {
        for (DDS_XMLObject *sibling = current->nextSibling; sibling != nullptr; sibling = sibling->nextSibling) {
            if (tagIs(sibling, tag)) {
                return sibling;
            }
        }
        // Own elements are used up, so the walk moves to the start of the base's sequence, which
        // itself includes whatever the base inherits.
        return base != nullptr ? skipOverridden(self, base, firstElement(base, tag, baseOf, depth + 1), tag, baseOf,
                                                depth)
                               : nullptr;
    }
    // With no base left, current belongs to neither self nor its ancestors, or the chain has
    // ended; both finish the walk.
    if (base == nullptr) {
        return nullptr;
    }
    // The base advances by its own rules first, and then self's overrides are applied to the
    // result. Each level therefore filters only what comes from below it, and an element hidden at
    // any level stays hidden.
    return skipOverridden(self, base, nextElement(base, current, tag, baseOf, depth + 1), tag, baseOf, depth);
}

DDS_XMLObject *skipOverridden(DDS_XMLObject *self, DDS_XMLObject *base, DDS_XMLObject *candidate, const char *tag,
                              BaseOf baseOf, int depth)
{
    int guard = 0;
    // The counter bounds the loop at about a million skips, so a damaged chain of elements can't
    // keep it running for good. In normal use it ends on a null candidate or on the first one that
    // self does not override.
    while (candidate != nullptr && overrides(self, candidate, tag) && ++guard < 1000000) {
        candidate = nextElement(base, candidate, tag, baseOf, depth + 1);
    }
    return candidate;
}

// Starts the walk that nextElement continues. An element of self wins over inherited ones whatever
// its name; the base is asked only when self has no child with the tag.
DDS_XMLObject *firstElement(DDS_XMLObject *self, const char *tag, BaseOf baseOf, int depth)
{
    if (self == nullptr || depth > 64) {
        return nullptr;
    }
    for (DDS_XMLObject *child = self->firstChild; child != nullptr; child = child->nextSibling) {
        if (tagIs(child, tag)) {
            return child;
        }
    }
    DDS_XMLObject *base = baseOf(self);
    return base != nullptr ? skipOverridden(self, base, firstElement(base, tag, baseOf, depth + 1), tag, baseOf, depth)
                           : nullptr;
}

// Base accessor for the element walk. A base with another tag counts as no base and is not
// reported, unlike in DDS_XMLDomain_getBase, which warns through the narrowing function.
DDS_XMLObject *domainBase(DDS_XMLObject *self)
{
    return self->base != nullptr && tagIs(self->base, "domain") ? self->base : nullptr;
}

// The participant's counterpart of domainBase, passed to the walk functions so that they need not
// know which kind of element they are walking.
DDS_XMLObject *participantBase(DDS_XMLObject *self)
{
    return self->base != nullptr && tagIs(self->base, "domain_participant") ? self->base : nullptr;
}

// ---- domain library and participant library ----------------------------------------------------

DDS_XMLObject *libraryNew(DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr, DDS_XMLContext *context)
{
    // One structure serves every library tag, including participant_library and application,
    // because a library adds nothing here beyond the common object. The tag in cls is what tells
    // the kinds apart later.
    auto *self = allocate<DDS_XMLDomainLibrary>(context);
    if (self == nullptr) {
        return nullptr;
    }
    if (!DDS_XMLObject_initialize(&self->base, cls, parent, VOXXMLHelper_getAttribute(attr, "name"), nullptr)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s,
                         std::strcmp(cls->tagName, "domain_library") == 0 ? "XML DomainLibrary object"
                                                                          : "XML ParticipantLibrary object");
        // The common part was not initialized, so the memory is released directly and not through
        // plainDelete.
        VOXOsapiHeap_freeStructure(self);
        context->error = 1;
        return nullptr;
    }
    return &self->base;
}

// ---- domain ------------------------------------------------------------------------------------

DDS_XMLObject *domainNew(DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr, DDS_XMLContext *context)
{
    // Kept in a constant because __func__ would give domainNew, while the log lines name the
    // operation as DDS_XMLDomain_new.
    const char *METHOD = "DDS_XMLDomain_new";
    auto *self = allocate<DDS_XMLDomain>(context);
    if (self == nullptr) {
        return nullptr;
    }
    const char *baseName = VOXXMLHelper_getAttribute(attr, "base_name");
    // Common failure exit. The flag says whether DDS_XMLObject_initialize has succeeded, since
    // only then is there a common part to finalize before the structure is freed.
    auto fail = [&](bool initialized) -> DDS_XMLObject * {
        if (initialized) {
            VOXXMLObject_finalize(&self->base);
        }
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, "XML Domain object");
        VOXOsapiHeap_freeStructure(self);
        context->error = 1;
        return nullptr;
    };
    // This has to come before the base is read below, because DDS_XMLDomain_getBase follows the
    // base link held in the common part.
    if (!DDS_XMLObject_initialize(&self->base, cls, parent, VOXXMLHelper_getAttribute(attr, "name"), baseName)) {
        return fail(false);
    }
    if (baseName != nullptr) {
        DDS_XMLDomain *base = DDS_XMLDomain_getBase(self);
        // A base_name that leads to no base, or to an element that is not a domain, fails the
        // whole element rather than leaving it without inheritance.
        if (base == nullptr) {
            DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_GET_FAILURE_s, "Base");
            return fail(true);
        }
        // The inherited id is copied first so that an own domain_id attribute can replace it. With
        // a base id of 5, a domain without the attribute gets 5 and one with domain_id="7" gets 7.
        // Since it is a copy, later changes to the base do not show here.
        self->domain_id = base->domain_id;
    }
    const char *idText = VOXXMLHelper_getAttribute(attr, "domain_id");
    if (idText != nullptr && !ddsxml::readDomainId(METHOD, idText, &self->domain_id, context)) {
        return fail(true);
    }
    return &self->base;
}

// ---- register type ------------------------------------------------------------------------------

DDS_XMLObject *registerTypeNew(DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                               DDS_XMLContext *context)
{
    const char *METHOD = "DDS_XMLRegisterType_new";
    auto *self = allocate<DDS_XMLRegisterType>(context);
    if (self == nullptr) {
        return nullptr;
    }
    // Frees the two texts by hand and does no finalizing, because initializing the common part is
    // the last step that can fail. A new failing step placed after it would also need
    // VOXXMLObject_finalize. The frees also count on allocate handing out null text pointers.
    auto fail = [&]() -> DDS_XMLObject * {
        freeText(&self->type_ref);
        freeText(&self->registered_type_name);
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, "XML RegisterType object");
        VOXOsapiHeap_freeStructure(self);
        context->error = 1;
        return nullptr;
    };
    const char *kind = VOXXMLHelper_getAttribute(attr, "kind");
    // A builtin kind fills registered_type_name at this point. That is how registerTypeOnEnd later
    // knows that a registered_name element is not allowed.
    if (kind != nullptr && !DDS_XMLRegisterType_setRegisteredBuiltinTypeNameFromKind(self, kind)) {
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_s,
                            "set registered type name from kind");
        return fail();
    }
    // A missing type_ref gets no check of its own here, since a builtin type is identified by its
    // kind; a topic, in contrast, refuses a missing register_type_ref.
    if (!ddsxml::copyText(&self->type_ref, VOXXMLHelper_getAttribute(attr, "type_ref"))) {
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_s, "Duplicate type name");
        return fail();
    }
    if (!DDS_XMLObject_initialize(&self->base, cls, parent, VOXXMLHelper_getAttribute(attr, "name"), nullptr)) {
        return fail();
    }
    return &self->base;
}

// Releases the texts this element owns before plainDelete, which takes the object itself and so
// has to come last.
void registerTypeDelete(DDS_XMLObject *object)
{
    if (object == nullptr) {
        return;
    }
    auto *self = reinterpret_cast<DDS_XMLRegisterType *>(object);
    freeText(&self->type_ref);
    freeText(&self->registered_type_name);
    // The type code is dropped without being freed: it was obtained from the XML type code element
    // in DDS_XMLRegisterType_get_type_code, and this element only keeps the pointer.
    self->type_code = nullptr;
    plainDelete(object);
}

// Handles the closing registered_name tag and ignores the others. Empty content is stored as an
// empty string, so the getter then returns that and not the element's name.
void registerTypeOnEnd(DDS_XMLObject *object, const char *tag, const char *text, DDS_XMLContext *context)
{
    if (object == nullptr || tag == nullptr || std::strcmp(tag, "registered_name") != 0) {
        return;
    }
    auto *self = reinterpret_cast<DDS_XMLRegisterType *>(object);
    // A name may already be there from a builtin kind or from an earlier registered_name element.
    // Either way the first one stays and the parse is marked as failed.
    if (self->registered_type_name != nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_s,
                         "registered type name cannot be overridden for a built-in type");
        context->error = 1;
        return;
    }
    if (!ddsxml::copyText(&self->registered_type_name, text != nullptr ? text : "")) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_s, "copy registered name");
        context->error = 1;
    }
}

// ---- topic --------------------------------------------------------------------------------------

DDS_XMLObject *topicNew(DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr, DDS_XMLContext *context)
{
    const char *METHOD = "DDS_XMLTopic_new";
    auto *self = newNamedElement<DDS_XMLTopic>(METHOD, "XML Topic object", cls, parent, attr, context);
    if (self == nullptr) {
        return nullptr;
    }
    const char *registerTypeRef = VOXXMLHelper_getAttribute(attr, "register_type_ref");
    // The reference is required, so a missing attribute fails in the same way as a failed copy and
    // produces the same messages.
    if (registerTypeRef == nullptr || !ddsxml::copyText(&self->register_type_ref, registerTypeRef)) {
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_s,
                            "XML RegisterType name string duplication");
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, "XML Topic object");
        // newNamedElement has already built the common part, so cleaning up goes through
        // plainDelete here and not through a bare free.
        plainDelete(&self->base);
        context->error = 1;
        return nullptr;
    }
    // Publishes the topic's name for the elements nested in it. The pointer is borrowed from this
    // element, which is why topicOnEnd must clear it at the closing tag.
    context->currentTopicName = self->base.name;
    return &self->base;
}

// Frees both texts before the object that holds them. Endpoints keep a borrowed pointer to one of
// this topic's names in topic_name, so they must not read it after this has run.
void topicDelete(DDS_XMLObject *object)
{
    if (object == nullptr) {
        return;
    }
    auto *self = reinterpret_cast<DDS_XMLTopic *>(object);
    freeText(&self->register_type_ref);
    freeText(&self->registered_name);
    plainDelete(object);
}

void topicOnEnd(DDS_XMLObject *object, const char *tag, const char *text, DDS_XMLContext *context)
{
    if (object == nullptr || tag == nullptr) {
        return;
    }
    auto *self = reinterpret_cast<DDS_XMLTopic *>(object);
    if (std::strcmp(tag, "registered_name") == 0) {
        // An empty registered_name element gives an empty string and not null, and that empty
        // string then takes precedence over the name attribute in DDS_XMLTopic_get_topic_name.
        if (!ddsxml::copyText(&self->registered_name, text != nullptr ? text : "")) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_s, "registered name duplication");
            context->error = 1;
            return;
        }
        // From here on the registered name replaces the name attribute as the current topic, so
        // elements nested after this tag see a different name from those before it.
        context->currentTopicName = self->registered_name;
    } else if (std::strcmp(tag, "topic") == 0) {
        // Runs at the topic's own closing tag, so that elements which follow do not pick up this
        // topic's name.
        context->currentTopicName = nullptr;
    }
}

// ---- participant --------------------------------------------------------------------------------

DDS_XMLObject *participantNew(DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                              DDS_XMLContext *context)
{
    const char *METHOD = "DDS_XMLParticipant_new";
    auto *self = allocate<DDS_XMLParticipant>(context);
    if (self == nullptr) {
        return nullptr;
    }
    const char *baseName = VOXXMLHelper_getAttribute(attr, "base_name");
    // Frees the copied domain_ref in every case, but finalizes the common part only if it was
    // initialized. Freeing before anything was copied is harmless because freeText ignores null.
    auto fail = [&](bool initialized) -> DDS_XMLObject * {
        freeText(&self->domain_ref);
        if (initialized) {
            VOXXMLObject_finalize(&self->base);
        }
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, "XML Participant object");
        VOXOsapiHeap_freeStructure(self);
        context->error = 1;
        return nullptr;
    };
    if (!DDS_XMLObject_initialize(&self->base, cls, parent, VOXXMLHelper_getAttribute(attr, "name"), baseName)) {
        return fail(false);
    }
    const char *domainRef = VOXXMLHelper_getAttribute(attr, "domain_ref");
    if (baseName != nullptr) {
        // Read after initialization, which sets the base link, and before any of the participant's
        // own values, so that those can replace the inherited ones.
        DDS_XMLParticipant *base = DDS_XMLParticipant_getBase(self);
        if (base == nullptr) {
            DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_GET_FAILURE_s, "Base participant");
            return fail(true);
        }
        // The id travels together with its flag. If the base only takes its id from a domain, the
        // flag stays 0 and DDS_XMLParticipant_get_domain_id goes on asking the domain for this
        // participant too.
        self->domain_id = base->domain_id;
        self->domain_id_set = base->domain_id_set;
        // A derived participant may not name a domain at all, not even the one its base has. The
        // topic and register type lookups build on this: within a chain the domain_ref text is the
        // same at every level.
        if (domainRef != nullptr) {
            DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_s, "domain_ref is not overridable");
            return fail(true);
        }
        // Only the pointer is taken here; the copy below gives this participant its own text, so
        // each one can free its domain_ref independently.
        domainRef = base->domain_ref;
    }
    if (!ddsxml::copyText(&self->domain_ref, domainRef)) {
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_s, "Domain name string duplication");
        return fail(true);
    }
    const char *idText = VOXXMLHelper_getAttribute(attr, "domain_id");
    if (idText != nullptr) {
        if (!ddsxml::readDomainId(METHOD, idText, &self->domain_id, context)) {
            return fail(true);
        }
        // The flag records that an id was given, which the number alone can't show: domain_id="0"
        // must win over the domain's id just as any other value does.
        self->domain_id_set = 1;
    }
    // These two begin with fixed defaults even when there is a base; only the nested elements
    // handled in participantOnEnd change them.
    self->sample_buffer_min_size = DDS_LENGTH_UNLIMITED;
    self->sample_buffer_trim_to_size = 0;
    return &self->base;
}

// The cast reaches domain_ref, the one text a participant owns beyond the common part, and frees
// it before the object goes.
void participantDelete(DDS_XMLObject *object)
{
    if (object == nullptr) {
        return;
    }
    freeText(&reinterpret_cast<DDS_XMLParticipant *>(object)->domain_ref);
    plainDelete(object);
}

// Stores the two sample buffer settings when their tags close and, at the participant's own
// closing tag, checks for repeated QoS elements. That check has to wait until then, because only
// at that point are all the children known.
void participantOnEnd(DDS_XMLObject *object, const char *tag, const char *text, DDS_XMLContext *context)
{
    const char *METHOD = "DDS_XMLParticipant_on_end_tag";
    if (object == nullptr || tag == nullptr) {
        return;
    }
    auto *self = reinterpret_cast<DDS_XMLParticipant *>(object);
    if (std::strcmp(tag, "sample_buffer_min_size") == 0) {
        DDS_Long value = 0;
        // Returns without touching the stored default. An empty element is passed to readInteger
        // as an empty string, so it is up to that function to accept or refuse it.
        if (!ddsxml::readInteger(METHOD, text != nullptr ? text : "", &value, context)) {
            return;
        }
        // DDS_LENGTH_UNLIMITED is the one negative value that passes: 0 and 4096 are stored, while
        // -5 marks the parse as failed and leaves the earlier value in place.
        if (value < 0 && value != DDS_LENGTH_UNLIMITED) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_EXPRESSION_PARSE_FAILURE_ds, ddsxml::lineOf(context),
                             "sample_buffer_min_size cannot be a negative number");
            context->error = 1;
            return;
        }
        self->sample_buffer_min_size = value;
    } else if (std::strcmp(tag, "sample_buffer_trim_to_size") == 0) {
        DDS_XMLHelper_str_to_boolean(&self->sample_buffer_trim_to_size, text != nullptr ? text : "", context);
    } else if (std::strcmp(tag, "domain_participant") == 0) {
        // domain_participant_qos and participant_qos are two names for the same element, so at
        // most one of them may appear in total. Two of either kind are found as siblings, and one
        // of each is found by looking for the second name once the first is present.
        DDS_XMLObject *first = VOXXMLObject_getFirstChildWithTag(object, "domain_participant_qos");
        DDS_XMLObject *extra = nullptr;
        if (first != nullptr) {
            extra = VOXXMLObject_getNextSiblingWithTag(first, "domain_participant_qos");
            if (extra == nullptr) {
                extra = VOXXMLObject_getFirstChildWithTag(object, "participant_qos");
            }
        } else {
            DDS_XMLObject *plain = VOXXMLObject_getFirstChildWithTag(object, "participant_qos");
            extra = plain != nullptr ? VOXXMLObject_getNextSiblingWithTag(plain, "participant_qos") : nullptr;
        }
        // The message names the tag of the surplus element, so with one of each kind it reports
        // participant_qos whatever their order in the document.
        if (extra != nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_PARSER_DUPLICATE_TAG_PARSE_FAILURE_ds,
                             ddsxml::lineOf(context), extra->tagName);
            context->error = 1;
        }
    }
}

// ---- publisher and subscriber --------------------------------------------------------------------

DDS_XMLObject *groupNew(DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr, DDS_XMLContext *context)
{
    // Both group tags share this constructor, and the tag of the class decides which names go into
    // the messages.
    const bool publisher = std::strcmp(cls->tagName, "publisher") == 0;
    const char *METHOD = publisher ? "DDS_XMLPublisher_new" : "DDS_XMLSubscriber_new";
    // The subscriber has the same layout.
    auto *self = newNamedElement<DDS_XMLPublisher>(
            METHOD, publisher ? "XML Publisher object" : "XML Subscriber object", cls, parent, attr, context);
    if (self == nullptr) {
        return nullptr;
    }
    // Nothing but the common part exists yet, so plainDelete is enough to undo the construction.
    if (!readMultiplicity(METHOD, attr, &self->multiplicity, context)) {
        plainDelete(&self->base);
        return nullptr;
    }
    return &self->base;
}

// Checks for a repeated QoS element when the group itself closes. Closing tags of nested elements
// also arrive here and are filtered out by comparing them with the object's own tag.
void groupOnEnd(DDS_XMLObject *object, const char *tag, const char *, DDS_XMLContext *context)
{
    if (object == nullptr || tag == nullptr || std::strcmp(tag, object->tagName) != 0) {
        return;
    }
    const char *qosTag = tagIs(object, "publisher") ? "publisher_qos" : "subscriber_qos";
    DDS_XMLObject *first = VOXXMLObject_getFirstChildWithTag(object, qosTag);
    // Finding a second sibling is enough to fail; the first element stays in the tree and is the
    // one that lookups return.
    if (first != nullptr && VOXXMLObject_getNextSiblingWithTag(first, qosTag) != nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_PARSER_DUPLICATE_TAG_PARSE_FAILURE_ds,
                         ddsxml::lineOf(context), qosTag);
        context->error = 1;
    }
}

// ---- data writer and data reader -----------------------------------------------------------------

DDS_XMLParticipant *owningParticipant(const char *method, DDS_XMLObject *parent, const char *name)
{
    // An endpoint without a parent is reported here. A parent of the wrong kind gives a plain null
    // instead, so callers add their own message where they need one.
    if (parent == nullptr) {
        DDSLog_warnTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILURE_TEMPLATE, "%s:Bad \"%s\" XMLDataWriter's parent\n",
                            method, name);
        return nullptr;
    }
    // Endpoints may sit inside a publisher or subscriber or directly under the participant. At
    // most one level is skipped, after which the parent must be a domain_participant.
    if (tagIs(parent, "publisher") || tagIs(parent, "subscriber")) {
        parent = parent->parent;
    }
    return parent != nullptr && tagIs(parent, "domain_participant") ? reinterpret_cast<DDS_XMLParticipant *>(parent)
                                                                     : nullptr;
}

// Shared start of writers and readers: multiplicity, topic_ref and the topic found through the
// owning participant.
template <typename T>
T *endpointNew(const char *method, const char *what, DDS_XMLExtensionClass *cls, DDS_XMLObject *parent,
               const char **attr, DDS_XMLContext *context)
{
    T *self = newNamedElement<T>(method, what, cls, parent, attr, context);
    if (self == nullptr) {
        return nullptr;
    }
    // Frees topic_ref before plainDelete, which releases the memory that holds the pointer. The
    // final message uses the what argument and not the object, which is gone by then.
    auto fail = [&]() -> T * {
        freeText(&self->topic_ref);
        plainDelete(&self->base);
        DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, what);
        context->error = 1;
        return nullptr;
    };
    if (!readMultiplicity(method, attr, &self->multiplicity, context)) {
        return fail();
    }
    const char *topicRef = VOXXMLHelper_getAttribute(attr, "topic_ref");
    // topic_ref is required: without it there would be no topic to resolve, so a missing attribute
    // is handled like a failed copy.
    if (topicRef == nullptr || !ddsxml::copyText(&self->topic_ref, topicRef)) {
        DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_s, "Duplicate XMLTopic name");
        return fail();
    }
    // The parent is passed in directly, and the owner is found from it alone, so this works the
    // same for endpoints inside a group and for those placed directly under a participant.
    DDS_XMLParticipant *participant = owningParticipant(method, parent, nameOf(&self->base));
    if (participant == nullptr) {
        DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_XML, VOX_LOG_GET_FAILURE_s, "parent XMLParticipant");
        return fail();
    }
    // The search covers the participant, its bases and then the domain. It runs during
    // construction, so a topic that enters the tree only later is not found and the endpoint
    // fails.
    DDS_XMLTopic *topic = DDS_XMLParticipant_get_xml_topic(participant, topicRef);
    if (topic == nullptr) {
        DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_XML, VOX_LOG_GET_FAILURE_s, "referred XMLTopic");
        return fail();
    }
    // The name is borrowed from the topic, not copied, and it is the registered name if the topic
    // has one. With topic_ref "Square" and a registered name "Shapes", topic_ref stays "Square"
    // while topic_name is "Shapes".
    self->topic_name = DDS_XMLTopic_get_topic_name(topic);
    // Lets elements nested in the endpoint see its topic; endpointOnEnd clears it at the
    // endpoint's closing tag.
    context->currentTopicName = self->topic_name;
    return self;
}

// All the work is in endpointNew, as a writer has no state beyond what both endpoint kinds share.
DDS_XMLObject *writerNew(DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr, DDS_XMLContext *context)
{
    auto *self = endpointNew<DDS_XMLDataWriter>("DDS_XMLDataWriter_new", "XML Writer object", cls, parent, attr,
                                                context);
    return self != nullptr ? &self->base : nullptr;
}

// Frees the reference text only. topic_name points into the topic element and must not be freed
// here.
void writerDelete(DDS_XMLObject *object)
{
    if (object == nullptr) {
        return;
    }
    freeText(&reinterpret_cast<DDS_XMLDataWriter *>(object)->topic_ref);
    plainDelete(object);
}

void endpointOnEnd(DDS_XMLObject *object, const char *tag, const char *text, DDS_XMLContext *context);

// Adds the filter state to the shared endpoint construction.
DDS_XMLObject *readerNew(DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr, DDS_XMLContext *context)
{
    auto *self = endpointNew<DDS_XMLDataReader>("DDS_XMLDataReader_new", "XML Reader object", cls, parent, attr,
                                                context);
    if (self == nullptr) {
        return nullptr;
    }
    // Done only after endpointNew has succeeded, because its failure exit knows nothing of the
    // sequence and would not finalize it. From here on readerDelete takes care of that.
    DDS_StringSeq_initialize(&self->filter_parameters);
    self->filter_kind = DDS_XML_FILTER_NONE;
    return &self->base;
}

// Releases everything a reader owns, filter texts and parameters included. As with the writer,
// topic_name is borrowed and left alone.
void readerDelete(DDS_XMLObject *object)
{
    if (object == nullptr) {
        return;
    }
    auto *self = reinterpret_cast<DDS_XMLDataReader *>(object);
    freeText(&self->topic_ref);
    freeText(&self->filtered_topic_name);
    freeText(&self->filter_expression);
    DDS_StringSeq_finalize(&self->filter_parameters);
    plainDelete(object);
}

// Handles the opening tag of a content filter, where the name and kind attributes are available.
// The expression and parameters come later as nested elements and are stored by endpointOnEnd.
void readerOnStart(DDS_XMLObject *object, const char *tag, const char **attr, DDS_XMLContext *context)
{
    if (object == nullptr || tag == nullptr ||
        (strcasecmp(tag, "content_filter") != 0 && strcasecmp(tag, "filter") != 0)) {
        return;
    }
    auto *self = reinterpret_cast<DDS_XMLDataReader *>(object);
    const char *name = VOXXMLHelper_getAttribute(attr, "name");
    // The filtered topic name joins the reference and the filter's name: topic_ref "Square" with
    // name "big" gives "Square::big", and without a name it gives "Square::filtered".
    const std::string filtered = std::string(self->topic_ref != nullptr ? self->topic_ref : "") + "::" +
                                 (name != nullptr ? name : "filtered");
    if (!ddsxml::copyText(&self->filtered_topic_name, filtered.c_str())) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_s, "FilteredTopicName string allocation");
        context->error = 1;
        return;
    }
    const char *kind = VOXXMLHelper_getAttribute(attr, "kind");
    // Without a kind the filter kind stays as it was, normally none. The reader then has a
    // filtered topic name although DDS_XMLDataReader_has_filter says false.
    if (kind == nullptr) {
        return;
    }
    if (std::strcmp(kind, "builtin.sql") == 0) {
        self->filter_kind = DDS_XML_FILTER_SQL;
    } else if (std::strcmp(kind, "builtin.stringMatch") == 0) {
        self->filter_kind = DDS_XML_FILTER_STRING_MATCH;
    } else {
        // An unrecognized kind is recorded and also marks the parse as failed;
        // DDS_XMLDataReader_has_filter does not count it as a filter.
        self->filter_kind = DDS_XML_FILTER_UNKNOWN;
        context->error = 1;
    }
}

// Serves both endpoint kinds. The endpoint's own closing tag ends the current topic; the remaining
// branches store filter content and apply only to readers.
void endpointOnEnd(DDS_XMLObject *object, const char *tag, const char *text, DDS_XMLContext *context)
{
    if (object == nullptr || tag == nullptr) {
        return;
    }
    if (std::strcmp(tag, object->tagName) == 0) {
        context->currentTopicName = nullptr;
        return;
    }
    // Has to precede the cast below, since a writer has none of the filter members.
    if (!tagIs(object, "data_reader")) {
        return;
    }
    auto *self = reinterpret_cast<DDS_XMLDataReader *>(object);
    if (strcasecmp(tag, "expression") == 0) {
        if (!ddsxml::copyText(&self->filter_expression, text != nullptr ? text : "")) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_s, "Duplicate filter expression");
            context->error = 1;
            return;
        }
        // An empty expression switches the filter off even if a valid kind was given in the
        // opening tag, which was handled earlier. The filtered topic name is kept.
        if (text == nullptr || text[0] == '\0') {
            self->filter_kind = DDS_XML_FILTER_NONE;
        }
    } else if (strcasecmp(tag, "element") == 0 || strcasecmp(tag, "param") == 0) {
        // Each closing element or param tag appends one parameter, so they are stored in document
        // order, which is the order an expression's numbered parameters rely on.
        const DDS_Long length = DDS_StringSeq_get_length(&self->filter_parameters);
        // Adds one entry but asks for spare room when the sequence must grow. With 8 entries and
        // no room left the length becomes 9 and the maximum 16, so the next appends need no new
        // allocation.
        if (!DDS_StringSeq_ensure_length(&self->filter_parameters, length + 1, length + 8)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_s, "Ensure length of parameter sequence");
            context->error = 1;
            return;
        }
        char **slot = DDS_StringSeq_get_reference(&self->filter_parameters, length);
        *slot = DDS_String_dup(text != nullptr ? text : "");
        if (*slot == nullptr) {
            // Takes the new entry off again, so that the sequence never counts a null string as a
            // parameter.
            DDS_StringSeq_set_length(&self->filter_parameters, length);
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_s, "Duplicate parameter value");
            context->error = 1;
        }
    }
}

// First child of self with the name, narrowed to the tag.
template <typename T>
T *childOfKind(const char *method, DDS_XMLObject *self, const char *name, const char *tag, const char *what)
{
    DDS_XMLObject *child = childNamed(self, name);
    return child != nullptr ? narrowTo<T>(method, child, tag, what) : nullptr;
}

// The child of container with the name, narrowed to the tag; a warning names both when there is none.
template <typename T, typename Container>
T *namedChild(const char *method, Container *container, const char *name, const char *tag, const char *what,
              const char *containerWhat)
{
    // Both checks come first because the search below reads the container's children and compares
    // names.
    if (badParameter(method, container, "self") || badParameter(method, name, "name")) {
        return nullptr;
    }
    DDS_XMLObject *child = childNamed(&container->base, name);
    if (child == nullptr) {
        DDSLog_warnTemplateFor(method, DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILURE_TEMPLATE,
                               "%s:XML %s \"%s\" not found in XML %s \"%s\"\n", method, what, name,
                               containerWhat, nameOf(&container->base));
        return nullptr;
    }
    // The name is matched before the tag. If the first child with that name is of another kind,
    // the result is null with a warning, and later children with the same name are not tried.
    return narrowTo<T>(method, child, tag, what);
}

// The first child of container with the tag (a walk over its children of one kind).
template <typename T, typename Container>
T *firstChildOfTag(const char *method, Container *container, const char *tag)
{
    // No narrowing is needed, because the search already selects by tag. An empty container simply
    // gives null without a message.
    return badParameter(method, container, "self")
                   ? nullptr
                   : reinterpret_cast<T *>(VOXXMLObject_getFirstChildWithTag(&container->base, tag));
}

// The sibling after current with the same tag.
template <typename T, typename Container>
T *nextChildOfTag(const char *method, Container *container, T *current, const char *tag, const char *currentWhat)
{
    // The container is checked for null but plays no part in the search, which depends on current
    // alone. A current taken from another container would continue the walk over there.
    if (badParameter(method, container, "self") || badParameter(method, current, currentWhat)) {
        return nullptr;
    }
    return reinterpret_cast<T *>(VOXXMLObject_getNextSiblingWithTag(&current->base, tag));
}

// Finds the first child in document order under either of two tag names, ignoring case. A null
// self gives null, so callers can chain it onto a lookup that may have failed.
DDS_XMLObject *firstQosChild(DDS_XMLObject *self, const char *tag, const char *synonym)
{
    for (DDS_XMLObject *child = self != nullptr ? self->firstChild : nullptr; child != nullptr;
         child = child->nextSibling) {
        if (strcasecmp(child->tagName, tag) == 0 || (synonym != nullptr && strcasecmp(child->tagName, synonym) == 0)) {
            return child;
        }
    }
    return nullptr;
}

// Searches the participant and then its bases, so the nearest element with the name wins and
// overrides inherited ones. Only direct children are examined: a writer inside a publisher is not
// found here but through DDS_XMLPublisher_getXmlDataWriter.
template <typename T>
T *participantLookup(const char *method, DDS_XMLParticipant *self, const char *name, const char *tag,
                     const char *what)
{
    if (badParameter(method, self, "self") || badParameter(method, name, "name")) {
        return nullptr;
    }
    for (DDS_XMLParticipant *walk = self; walk != nullptr; walk = DDS_XMLParticipant_getBase(walk)) {
        DDS_XMLObject *child = childNamed(&walk->base, name);
        if (child != nullptr) {
            // A child with the right name but another tag ends the search with null and a warning;
            // it hides an element of that name in the base.
            return narrowTo<T>(method, child, tag, what);
        }
    }
    // The message names the participant the caller asked for, not the last base that was searched.
    DDSLog_warnTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILURE_TEMPLATE, "%s:XML %s \"%s\" not found in XML Participant \"%s\"\n",
                        method, what, name, nameOf(&self->base));
    return nullptr;
}

}  // namespace

extern "C" {

// Decides where an entity's QoS comes from: its own QoS element, else the default profile of the
// document, else the library default. The caller's kind decides how self is cast and no tag is
// checked, so the two must agree. For writers and readers self is read directly, so it must not be
// null.
DDS_XMLEntityQosSource DDS_XMLObject_get_entity_qos_sourceI(const char *method, DDS_XMLObject *self,
                                                           DDS_XMLQosKind kind, const DDS_XMLQosPayload **source)
{
    *source = nullptr;
    DDS_XMLQos *own = nullptr;
    const char *topic = nullptr;
    switch (kind) {
    case DDS_XML_PARTICIPANT_QOS:
        own = DDS_XMLParticipant_getXmlParticipantQos(reinterpret_cast<DDS_XMLParticipant *>(self));
        break;
    case DDS_XML_TOPIC_QOS:
        own = DDS_XMLTopic_getXmlTopicQos(reinterpret_cast<DDS_XMLTopic *>(self));
        // The topic's name is kept for the search in the default profile, where QoS can be
        // selected by topic. Kinds without a topic pass null.
        topic = DDS_XMLTopic_get_topic_name(reinterpret_cast<DDS_XMLTopic *>(self));
        break;
    case DDS_XML_PUBLISHER_QOS:
        own = DDS_XMLPublisher_getXmlPublisherQos(reinterpret_cast<DDS_XMLPublisher *>(self));
        break;
    case DDS_XML_SUBSCRIBER_QOS:
        own = DDS_XMLSubscriber_getXmlSubscriberQos(reinterpret_cast<DDS_XMLSubscriber *>(self));
        break;
    case DDS_XML_DATAWRITER_QOS:
        own = DDS_XMLDataWriter_getXmlDataWriterQos(reinterpret_cast<DDS_XMLDataWriter *>(self));
        topic = reinterpret_cast<DDS_XMLDataWriter *>(self)->topic_name;
        break;
    case DDS_XML_DATAREADER_QOS:
        own = DDS_XMLDataReader_getXmlDataReaderQos(reinterpret_cast<DDS_XMLDataReader *>(self));
        topic = reinterpret_cast<DDS_XMLDataReader *>(self)->topic_name;
        break;
    default:
        // An unlisted kind is answered with the library default and a null source.
        return DDS_XML_ENTITY_QOS_LIBRARY_DEFAULT;
    }
    // An own element settles the matter, even if it yields no QoS: the result then is
    // DDS_XML_ENTITY_QOS_OWN_ELEMENT_EMPTY with a null source, and the default profile is not
    // consulted.
    if (own != nullptr) {
        *source = DDS_XMLQos_get_dds_qos(own, kind);
        return *source != nullptr ? DDS_XML_ENTITY_QOS_ELEMENT : DDS_XML_ENTITY_QOS_OWN_ELEMENT_EMPTY;
    }
    DDS_XMLObject *root = VOXXMLObject_getRoot(self);
    // Only a root with the tag dds can hold a default profile, and the tag is tested before the
    // cast. For another root the search ends with the library default.
    DDS_XMLObject *profile =
            tagIs(root, "dds") ? DDS_XMLDds_get_default_qos_profile(reinterpret_cast<DDS_XMLDds *>(root)) : nullptr;
    DDS_XMLQos *fallback = profile != nullptr
                                   ? DDS_XMLQosProfile_get_generic_dds_qos_filtered(profile, kind, topic, nullptr)
                                   : nullptr;
    if (fallback != nullptr) {
        *source = DDS_XMLQos_get_dds_qos(fallback, kind);
    }
    // Covers three cases at once: no default profile, no matching QoS in it, and a match that
    // holds no payload.
    if (*source == nullptr) {
        return DDS_XML_ENTITY_QOS_LIBRARY_DEFAULT;
    }
    if (DDSLog_enabled(VOX_LOG_BIT_WARN, DDS_SUBMODULE_MASK_XML)) {
        // The participant's line names only the entity; the others start with the operation.
        if (kind == DDS_XML_PARTICIPANT_QOS) {
            DDSLog_messageTemplateFor(method, VOX_LOG_BIT_WARN, DDS_SUBMODULE_MASK_XML, VOX_LOG_SETTING_TEMPLATE,
                                      "Default QoS profile will be used for entity %s",
                                      VOXXMLObject_getFullyQualifiedName(self));
        } else {
            DDSLog_messageTemplateFor(method, VOX_LOG_BIT_WARN, DDS_SUBMODULE_MASK_XML, VOX_LOG_SETTING_TEMPLATE,
                                      "%s: Default QoS profile will be used for entity %s\n", method,
                                      VOXXMLObject_getFullyQualifiedName(self));
        }
    }
    // The same result as for an own element, as the caller has a payload to use in both cases.
    // Only the warning above shows that it came from the default profile.
    return DDS_XML_ENTITY_QOS_ELEMENT;
}

// Maps a tag to the functions that create, fill and destroy its element. Tags are compared
// exactly, including case. An unknown tag returns false and leaves the method table unchanged.
DDS_Boolean DDS_XMLApplicationElement_get_methods(const char *tag, DDS_XMLElementMethods *m)
{
    if (tag == nullptr || m == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // Fills all five entries together and returns true, so each case below is a single return. The
    // order of arguments is start, end, create, destroy, which differs from the usual order of
    // creation first.
    const auto set = [m](VOXXMLOnStartTagFunction s, VOXXMLOnEndTagFunction e, VOXXMLNewObjectFunction c,
                         VOXXMLDeleteObjectFunction d) {
        m->on_start_tag = s;
        m->on_end_tag = e;
        m->create = c;
        m->destroy = d;
        m->save = nullptr;
        return DDS_BOOLEAN_TRUE;
    };
    // These containers own nothing beyond the common object, so they share one constructor, and
    // plainDelete suffices.
    if (std::strcmp(tag, "domain_library") == 0 || std::strcmp(tag, "domain_participant_library") == 0 ||
        std::strcmp(tag, "participant_library") == 0 || std::strcmp(tag, "application") == 0) {
        return set(nothingOnStart, nothingOnEnd, libraryNew, plainDelete);
    }
    // A domain uses plainDelete as well: its id is a plain number, and it holds no text of its
    // own.
    if (std::strcmp(tag, "domain") == 0) {
        return set(nothingOnStart, nothingOnEnd, domainNew, plainDelete);
    }
    if (std::strcmp(tag, "register_type") == 0) {
        return set(nothingOnStart, registerTypeOnEnd, registerTypeNew, registerTypeDelete);
    }
    if (std::strcmp(tag, "topic") == 0) {
        return set(nothingOnStart, topicOnEnd, topicNew, topicDelete);
    }
    if (std::strcmp(tag, "domain_participant") == 0) {
        return set(nothingOnStart, participantOnEnd, participantNew, participantDelete);
    }
    // Groups need the end handler for the duplicate QoS check, but not a destructor of their own,
    // since multiplicity is a plain number.
    if (std::strcmp(tag, "publisher") == 0 || std::strcmp(tag, "subscriber") == 0) {
        return set(nothingOnStart, groupOnEnd, groupNew, plainDelete);
    }
    if (std::strcmp(tag, "data_writer") == 0) {
        return set(nothingOnStart, endpointOnEnd, writerNew, writerDelete);
    }
    // The reader is the one element with a start handler here, because the filter's name and kind
    // are attributes of a nested opening tag.
    if (std::strcmp(tag, "data_reader") == 0) {
        return set(readerOnStart, endpointOnEnd, readerNew, readerDelete);
    }
    return DDS_BOOLEAN_FALSE;
}

// ---- domains ------------------------------------------------------------------------------------

DDS_XMLDomain *DDS_XMLDomainLibrary_getXmlDomain(DDS_XMLDomainLibrary *self, const char *name)
{
    // Libraries have no inheritance, so only direct children are searched.
    return namedChild<DDS_XMLDomain>(__func__, self, name, "domain", "Domain", "DomainLibrary");
}

DDS_Boolean DDS_XMLDomain_isXmlDomainObject(DDS_XMLObject *object)
{
    // The tag alone decides. A null pointer is handed to tagIs without a message, unlike in the
    // tests for publishers, subscribers and endpoints.
    return tagIs(object, "domain") ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_XMLDomain *DDS_XMLDomain_narrow(DDS_XMLObject *object)
{
    return narrowTo<DDS_XMLDomain>(__func__, object, "domain", "Domain");
}

// Follows one inheritance step. The link is tested before narrowing, so a domain without a base
// gives null quietly; a base of another kind gives null with a warning.
DDS_XMLDomain *DDS_XMLDomain_getBase(DDS_XMLDomain *self)
{
    return self != nullptr && self->base.base != nullptr ? DDS_XMLDomain_narrow(self->base.base) : nullptr;
}

DDS_Long DDS_XMLDomain_get_domain_id(DDS_XMLDomain *self)
{
    // A null domain gives 0, which is also a possible id, so the result alone does not reveal the
    // error; the log does.
    return badParameter(__func__, self, "self") ? 0 : self->domain_id;
}

// The nearest domain in the chain wins. Nothing is logged if no child has the name, unlike in the
// topic lookup below, and a null self or name also gives a silent null.
DDS_XMLRegisterType *DDS_XMLDomain_getXmlRegisterType(DDS_XMLDomain *self, const char *name)
{
    for (DDS_XMLDomain *walk = self; walk != nullptr && name != nullptr; walk = DDS_XMLDomain_getBase(walk)) {
        DDS_XMLObject *child = childNamed(&walk->base, name);
        if (child != nullptr) {
            return DDS_XMLRegisterType_narrow(child);
        }
    }
    return nullptr;
}

// Same search as for register types, but a miss is reported. A child with the name and another tag
// ends the search, so it hides a topic of that name in a base.
DDS_XMLTopic *DDS_XMLDomain_getXmlTopic(DDS_XMLDomain *self, const char *name)
{
    const char *METHOD = __func__;
    DDS_XMLDomain *last = self;
    for (DDS_XMLDomain *walk = self; walk != nullptr && name != nullptr; walk = DDS_XMLDomain_getBase(walk)) {
        // Remembers the last domain visited, because walk is null after the loop. The warning
        // therefore names the end of the inheritance chain and not the domain the caller passed
        // in.
        last = walk;
        DDS_XMLObject *child = childNamed(&walk->base, name);
        if (child != nullptr) {
            return narrowTo<DDS_XMLTopic>(METHOD, child, "topic", "Topic");
        }
    }
    if (last != nullptr && name != nullptr) {
        DDSLog_warnTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILURE_TEMPLATE,
                            "%s:XML Topic \"%s\" not found in XML Domain \"%s\"\n", METHOD, name,
                            nameOf(&last->base));
    }
    return nullptr;
}

// Starts a walk over the domain's own elements with the tag, followed by those inherited and not
// overridden.
DDS_XMLObject *DDS_XMLDomain_getFirstXmlElement(DDS_XMLDomain *self, const char *tag)
{
    return self != nullptr && tag != nullptr ? firstElement(&self->base, tag, domainBase) : nullptr;
}

// current must come from the same walk over the same domain, since its parent is used to work out
// the position. A null current ends the walk.
DDS_XMLObject *DDS_XMLDomain_getNextXmlElement(DDS_XMLDomain *self, DDS_XMLObject *current, const char *tag)
{
    return self != nullptr && tag != nullptr ? nextElement(&self->base, current, tag, domainBase) : nullptr;
}

// Typed form of the walk for topics. The cast is sound because the walk returns only elements with
// the tag it was given.
DDS_XMLTopic *DDS_XMLDomain_get_first_xml_topic(DDS_XMLDomain *self)
{
    return badParameter(__func__, self, "self")
                   ? nullptr
                   : reinterpret_cast<DDS_XMLTopic *>(DDS_XMLDomain_getFirstXmlElement(self, "topic"));
}

// Unlike the untyped walk, this one logs a null topic, so a loop should test the result before
// calling again.
DDS_XMLTopic *DDS_XMLDomain_get_next_xml_topic(DDS_XMLDomain *self, DDS_XMLTopic *xml_topic)
{
    if (badParameter(__func__, self, "self") || badParameter(__func__, xml_topic, "xml_topic")) {
        return nullptr;
    }
    return reinterpret_cast<DDS_XMLTopic *>(DDS_XMLDomain_getNextXmlElement(self, &xml_topic->base, "topic"));
}

DDS_XMLRegisterType *DDS_XMLDomain_get_first_xml_register_type(DDS_XMLDomain *self)
{
    return badParameter(__func__, self, "self")
                   ? nullptr
                   : reinterpret_cast<DDS_XMLRegisterType *>(DDS_XMLDomain_getFirstXmlElement(self, "register_type"));
}

// Inherited register types are included, so a loop over these functions sees what
// DDS_XMLDomain_getXmlRegisterType can find by name.
DDS_XMLRegisterType *DDS_XMLDomain_get_next_xml_register_type(DDS_XMLDomain *self,
                                                              DDS_XMLRegisterType *xml_registeredtype)
{
    if (badParameter(__func__, self, "self") || badParameter(__func__, xml_registeredtype, "xml_registeredtype")) {
        return nullptr;
    }
    return reinterpret_cast<DDS_XMLRegisterType *>(
            DDS_XMLDomain_getNextXmlElement(self, &xml_registeredtype->base, "register_type"));
}

// ---- register types and topics ------------------------------------------------------------------

DDS_Boolean DDS_XMLRegisterType_isXmlRegisterTypeObject(DDS_XMLObject *object)
{
    return tagIs(object, "register_type") ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Null passes through the cast as null without a message. This function does its own check instead
// of using narrowTo because its warning has another wording.
DDS_XMLRegisterType *DDS_XMLRegisterType_narrow(DDS_XMLObject *object)
{
    if (object == nullptr || tagIs(object, "register_type")) {
        return reinterpret_cast<DDS_XMLRegisterType *>(object);
    }
    // This notice names the element only, as a plain line.
    if (DDSLog_enabled(VOX_LOG_BIT_WARN, DDS_SUBMODULE_MASK_XML)) {
        const std::string line = std::string("Element \"") + nameOf(object) + "\" is not a XML RegisterType object";
        DDSLog_warn(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_s, line.c_str());
    }
    return nullptr;
}

// Accepts a fixed list of kinds. For a builtin kind it also stores the registered name, which
// registerTypeOnEnd then protects from being replaced.
DDS_Boolean DDS_XMLRegisterType_setRegisteredBuiltinTypeNameFromKind(DDS_XMLRegisterType *self, const char *kind)
{
    if (badParameter(__func__, self, "self") || badParameter(__func__, kind, "kind")) {
        return DDS_BOOLEAN_FALSE;
    }
    // The registered names of the builtin types.
    static const char *const KINDS[][2] = {{"builtin.string", "DDS::String"},
                                           {"builtin.keyedString", "DDS::KeyedString"},
                                           {"builtin.octets", "DDS::Octets"},
                                           {"builtin.keyedOctets", "DDS::KeyedOctets"}};
    // Exact comparison against the first column; the second is copied, so the element owns its
    // text. For example, "builtin.octets" stores "DDS::Octets".
    for (const auto &row : KINDS) {
        if (std::strcmp(kind, row[0]) == 0) {
            if (!ddsxml::copyText(&self->registered_type_name, row[1])) {
                DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_s, "set built-in type registered name");
                return DDS_BOOLEAN_FALSE;
            }
            return DDS_BOOLEAN_TRUE;
        }
    }
    // These kinds are valid but have no fixed name. registered_type_name stays null, so a
    // registered_name element may still set it, and otherwise the element's own name is used.
    if (std::strcmp(kind, "dynamicData") == 0 || std::strcmp(kind, "userGenerated") == 0) {
        return DDS_BOOLEAN_TRUE;
    }
    DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_INVALID_s, "register type kind");
    return DDS_BOOLEAN_FALSE;
}

const char *DDS_XMLRegisterType_get_registered_type_name(DDS_XMLRegisterType *self)
{
    if (badParameter(__func__, self, "self")) {
        return nullptr;
    }
    // Falls back to the name attribute: an element named "Foo" without a registered_name is
    // registered as "Foo". The pointer belongs to the element.
    return self->registered_type_name != nullptr ? self->registered_type_name : self->base.name;
}

const char *DDS_XMLRegisterType_get_xml_type_name(DDS_XMLRegisterType *self)
{
    return badParameter(__func__, self, "self") ? nullptr : self->type_ref;
}

// Looks the referenced type up from the root of the document, so a type may be defined outside the
// library that holds this element. No reference gives a silent null, as for builtin types; a
// reference that leads nowhere gives a warning.
DDS_XMLObject *DDS_XMLRegisterType_lookUpXmlTypeCode(DDS_XMLRegisterType *self)
{
    if (self == nullptr || self->type_ref == nullptr) {
        return nullptr;
    }
    DDS_XMLObject *root = VOXXMLObject_getRoot(&self->base);
    if (root == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_GET_FAILURE_s, "Root object");
        return nullptr;
    }
    DDS_XMLObject *found = DDS_XMLHelper_lookupXmlTypeCode(root, self->type_ref);
    if (found == nullptr && DDSLog_enabled(VOX_LOG_BIT_WARN, DDS_SUBMODULE_MASK_XML)) {
        const std::string line = std::string("XML TypeCode \"") + self->type_ref +
                                 "\" not found referred by XML RegisterType \"" + nameOf(&self->base) + "\"";
        DDSLog_warn(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_s, line.c_str());
    }
    return found;
}

// Resolves the type code on first use and keeps it for later calls. Waiting until then means the
// type may be added to the document after this element.
DDS_TypeCode *DDS_XMLRegisterType_get_type_code(DDS_XMLRegisterType *self)
{
    if (badParameter(__func__, self, "self")) {
        return nullptr;
    }
    // Returns the kept result, or null without an error when there is no type_ref to resolve.
    if (self->type_code != nullptr || self->type_ref == nullptr) {
        return self->type_code;
    }
    DDS_XMLObject *found = DDS_XMLRegisterType_lookUpXmlTypeCode(self);
    // A failed lookup is not remembered, so a later call searches again and logs again.
    if (found == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_GET_FAILURE_s, "XML TypeCode not found");
        return nullptr;
    }
    self->type_code = DDS_XMLTypeCode_get_dds_typecode(reinterpret_cast<DDS_XMLTypeCode *>(found));
    return self->type_code;
}

DDS_Boolean DDS_XMLTopic_isXmlTopicObject(DDS_XMLObject *object)
{
    return tagIs(object, "topic") ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_XMLTopic *DDS_XMLTopic_narrow(DDS_XMLObject *object)
{
    return narrowTo<DDS_XMLTopic>(__func__, object, "topic", "Topic");
}

// This is the name endpoints take over as topic_name: the registered name if present, otherwise
// the name attribute. The pointer stays owned by the topic.
const char *DDS_XMLTopic_get_topic_name(DDS_XMLTopic *self)
{
    if (badParameter(__func__, self, "self")) {
        return nullptr;
    }
    return self->registered_name != nullptr ? self->registered_name : self->base.name;
}

const char *DDS_XMLTopic_get_xml_register_type_name(DDS_XMLTopic *self)
{
    // Gives the reference as it was written, not the registered type name; the register type
    // element has to be looked up to get that.
    return badParameter(__func__, self, "self") ? nullptr : self->register_type_ref;
}

// topic_qos has no second name, hence the null synonym. Only the topic's own children count, not
// the default profile.
DDS_XMLQos *DDS_XMLTopic_getXmlTopicQos(DDS_XMLTopic *self)
{
    return self != nullptr ? reinterpret_cast<DDS_XMLQos *>(firstQosChild(&self->base, "topic_qos", nullptr)) : nullptr;
}

DDS_Boolean DDS_XMLTopic_isQosPresent(DDS_XMLTopic *self)
{
    return DDS_XMLTopic_getXmlTopicQos(self) != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// ---- participants -------------------------------------------------------------------------------

DDS_XMLParticipant *DDS_XMLParticipantLibrary_getXmlParticipant(DDS_XMLParticipantLibrary *self, const char *name)
{
    const char *METHOD = __func__;
    if (badParameter(METHOD, self, "self") || badParameter(METHOD, name, "name")) {
        return nullptr;
    }
    // Libraries are searched directly with no inheritance. Inheritance applies between
    // participants, not between libraries.
    DDS_XMLObject *child = childNamed(&self->base, name);
    if (child == nullptr) {
        if (DDSLog_enabled(VOX_LOG_BIT_WARN, DDS_SUBMODULE_MASK_XML)) {
            const std::string line = std::string("XML Participant \"") + name +
                                     "\" not found in XML ParticipantLibrary \"" + nameOf(&self->base) + "\"";
            DDSLog_warn(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_s, line.c_str());
        }
        return nullptr;
    }
    // A child with the name may be of another kind, and then the narrowing gives null with a
    // warning of its own.
    return DDS_XMLParticipant_narrow(child);
}

DDS_Boolean DDS_XMLParticipant_isXmlParticipantObject(DDS_XMLObject *object)
{
    return tagIs(object, "domain_participant") ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Null is logged here because narrowTo accepts it silently. The last argument puts a space after
// the colon in this element's warning.
DDS_XMLParticipant *DDS_XMLParticipant_narrow(DDS_XMLObject *xml_object)
{
    if (badParameter(__func__, xml_object, "xml_object")) {
        return nullptr;
    }
    return narrowTo<DDS_XMLParticipant>(__func__, xml_object, "domain_participant", "Participant", ": ");
}

// Tests the link before narrowing, since DDS_XMLParticipant_narrow would log a null as a bad
// parameter. A participant without a base is normal and gives a quiet null.
DDS_XMLParticipant *DDS_XMLParticipant_getBase(DDS_XMLParticipant *self)
{
    return self != nullptr && self->base.base != nullptr ? DDS_XMLParticipant_narrow(self->base.base) : nullptr;
}

const char *DDS_XMLParticipant_get_xml_domain_name(DDS_XMLParticipant *self)
{
    // The text may have been copied from the base, because a derived participant takes over its
    // base's domain_ref.
    return badParameter(__func__, self, "self") ? nullptr : self->domain_ref;
}

// Resolves the domain reference, trying it from this participant first and then from each base.
// Every participant in a chain holds the same text, but the lookup starts at a different place in
// the tree each time, so a base may find what the derived one does not.
DDS_XMLDomain *DDS_XMLParticipant_get_xml_domain(DDS_XMLParticipant *self)
{
    const char *METHOD = __func__;
    if (badParameter(METHOD, self, "self")) {
        return nullptr;
    }
    for (DDS_XMLParticipant *walk = self; walk != nullptr; walk = DDS_XMLParticipant_getBase(walk)) {
        if (walk->domain_ref == nullptr) {
            continue;
        }
        DDS_XMLObject *found = VOXXMLObject_lookUp(&walk->base, walk->domain_ref);
        if (found != nullptr) {
            // The first hit is final: if it is not a domain, the result is null and the bases are
            // not tried.
            return DDS_XMLDomain_narrow(found);
        }
    }
    // A participant that names no domain is not an error, so the warning is given only when there
    // was a reference to follow.
    if (self->domain_ref != nullptr) {
        DDSLog_warnTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILURE_TEMPLATE,
                            "%s:XML Domain \"%s\" not found referred by XML Participant \"%s\"\n", METHOD,
                            self->domain_ref, nameOf(&self->base));
    }
    return nullptr;
}

DDS_Long DDS_XMLParticipant_get_domain_id(DDS_XMLParticipant *self)
{
    if (badParameter(__func__, self, "self")) {
        return 0;
    }
    // An id given on the participant or copied from its base wins over the domain's. With a domain
    // id of 3, a participant without domain_id gets 3, and one with domain_id="0" gets 0 because
    // the flag is set.
    if (!self->domain_id_set) {
        DDS_XMLDomain *domain = self->domain_ref != nullptr ? DDS_XMLParticipant_get_xml_domain(self) : nullptr;
        if (domain != nullptr) {
            return domain->domain_id;
        }
    }
    // Reached with an explicit id, or when no domain could be found; in the second case the value
    // is whatever the participant was created with.
    return self->domain_id;
}

// Searches own children, then the base by recursion, and finally the domain. A topic in the
// participant thus hides one with the same name in a base or in the domain.
DDS_XMLTopic *DDS_XMLParticipant_get_xml_topic(DDS_XMLParticipant *self, const char *xml_topic_name)
{
    const char *METHOD = __func__;
    if (badParameter(METHOD, self, "self") || badParameter(METHOD, xml_topic_name, "xml_topic_name")) {
        return nullptr;
    }
    DDS_XMLObject *child = childNamed(&self->base, xml_topic_name);
    if (child != nullptr) {
        return narrowTo<DDS_XMLTopic>(METHOD, child, "topic", "Topic");
    }
    DDS_XMLParticipant *base = DDS_XMLParticipant_getBase(self);
    if (base != nullptr) {
        // The domain is left to the last base in the chain. That is enough, because domain_ref
        // can't be changed in a derived participant.
        return DDS_XMLParticipant_get_xml_topic(base, xml_topic_name);
    }
    DDS_XMLDomain *domain = self->domain_ref != nullptr ? DDS_XMLParticipant_get_xml_domain(self) : nullptr;
    if (domain != nullptr) {
        // DDS_XMLDomain_getXmlTopic gives its own warning on a miss, so the one below is needed
        // only if there is no domain to ask.
        return DDS_XMLDomain_getXmlTopic(domain, xml_topic_name);
    }
    DDSLog_warnTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILURE_TEMPLATE,
                        "%s:XML Topic \"%s\" not found in XML Participant \"%s\"\n", METHOD, xml_topic_name,
                        nameOf(&self->base));
    return nullptr;
}

// Follows the same order as the topic lookup: own children, bases, then the domain. A name found
// nowhere gives null without a warning.
DDS_XMLRegisterType *DDS_XMLParticipant_get_xml_register_type(DDS_XMLParticipant *self,
                                                              const char *xml_registeredtype_name)
{
    const char *METHOD = __func__;
    if (badParameter(METHOD, self, "self") ||
        badParameter(METHOD, xml_registeredtype_name, "xml_registeredtype_name")) {
        return nullptr;
    }
    DDS_XMLObject *child = childNamed(&self->base, xml_registeredtype_name);
    if (child != nullptr) {
        // A child of another kind stops the search here, so the base and the domain are not asked.
        return DDS_XMLRegisterType_narrow(child);
    }
    DDS_XMLParticipant *base = DDS_XMLParticipant_getBase(self);
    if (base != nullptr) {
        return DDS_XMLParticipant_get_xml_register_type(base, xml_registeredtype_name);
    }
    DDS_XMLDomain *domain = self->domain_ref != nullptr ? DDS_XMLParticipant_get_xml_domain(self) : nullptr;
    return domain != nullptr ? DDS_XMLDomain_getXmlRegisterType(domain, xml_registeredtype_name) : nullptr;
}

DDS_XMLPublisher *DDS_XMLParticipant_getXmlPublisher(DDS_XMLParticipant *self, const char *name)
{
    // Includes publishers inherited from base participants, the nearest one first.
    return participantLookup<DDS_XMLPublisher>(__func__, self, name, "publisher", "Publisher");
}

DDS_XMLSubscriber *DDS_XMLParticipant_getXmlSubscriber(DDS_XMLParticipant *self, const char *name)
{
    return participantLookup<DDS_XMLSubscriber>(__func__, self, name, "subscriber", "Subscriber");
}

DDS_XMLDataWriter *DDS_XMLParticipant_getXmlDataWriter(DDS_XMLParticipant *self, const char *name)
{
    // Covers writers placed directly in a participant or one of its bases. Those nested in a
    // publisher have to be looked up through that publisher.
    return participantLookup<DDS_XMLDataWriter>(__func__, self, name, "data_writer", "DataWriter");
}

DDS_XMLDataReader *DDS_XMLParticipant_getXmlDataReader(DDS_XMLParticipant *self, const char *name)
{
    return participantLookup<DDS_XMLDataReader>(__func__, self, name, "data_reader", "DataReader");
}

DDS_XMLQos *DDS_XMLParticipant_getXmlParticipantQos(DDS_XMLParticipant *self)
{
    // Accepts both tag names. participantOnEnd marks a document with more than one such element as
    // failed, so in a valid document the first match is the only one.
    return self != nullptr ? reinterpret_cast<DDS_XMLQos *>(
                                     firstQosChild(&self->base, "domain_participant_qos", "participant_qos"))
                           : nullptr;
}

DDS_Boolean DDS_XMLParticipant_isQosPresent(DDS_XMLParticipant *self)
{
    // Tells only whether the participant itself has a QoS element; a base or the default profile
    // is not considered.
    return DDS_XMLParticipant_getXmlParticipantQos(self) != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Like the domain's walk, but following participant bases. It does not go on into the referenced
// domain, so topics found there by name do not appear in the walk.
DDS_XMLObject *DDS_XMLParticipant_getFirstXmlElement(DDS_XMLParticipant *self, const char *tag)
{
    return self != nullptr && tag != nullptr ? firstElement(&self->base, tag, participantBase) : nullptr;
}

// Call it with the element the previous step returned and with the same self and tag; the walk
// holds no other state.
DDS_XMLObject *DDS_XMLParticipant_getNextXmlElement(DDS_XMLParticipant *self, DDS_XMLObject *current, const char *tag)
{
    return self != nullptr && tag != nullptr ? nextElement(&self->base, current, tag, participantBase) : nullptr;
}

// Defines a first and next pair for one kind of element. TAG has to be the tag that belongs to
// TYPE, since the result is cast without a further check, and CURRENT_NAME is the parameter name
// shown in the log when current is null.
#define PARTICIPANT_ITERATION(TYPE, FIRST, NEXT, TAG, CURRENT_NAME)                                           \
    TYPE *FIRST(DDS_XMLParticipant *self)                                                                     \
    {                                                                                                         \
        return badParameter(__func__, self, "self")                                                           \
                       ? nullptr                                                                              \
                       : reinterpret_cast<TYPE *>(DDS_XMLParticipant_getFirstXmlElement(self, TAG));          \
    }                                                                                                         \
    TYPE *NEXT(DDS_XMLParticipant *self, TYPE *current)                                                       \
    {                                                                                                         \
        if (badParameter(__func__, self, "self") || badParameter(__func__, current, CURRENT_NAME)) {           \
            return nullptr;                                                                                   \
        }                                                                                                     \
        return reinterpret_cast<TYPE *>(DDS_XMLParticipant_getNextXmlElement(self, &current->base, TAG));      \
    }

// The walks also return elements inherited from base participants unless they are overridden. For
// writers and readers they cover only those placed directly in a participant, not those inside a
// publisher or subscriber.
PARTICIPANT_ITERATION(DDS_XMLPublisher, DDS_XMLParticipant_get_first_xml_publisher,
                      DDS_XMLParticipant_get_next_xml_publisher, "publisher", "xml_publisher")
PARTICIPANT_ITERATION(DDS_XMLSubscriber, DDS_XMLParticipant_get_first_xml_subscriber,
                      DDS_XMLParticipant_get_next_xml_subscriber, "subscriber", "xml_subscriber")
PARTICIPANT_ITERATION(DDS_XMLDataWriter, DDS_XMLParticipant_get_first_xml_datawriter,
                      DDS_XMLParticipant_get_next_xml_datawriter, "data_writer", "xml_datawriter")
PARTICIPANT_ITERATION(DDS_XMLDataReader, DDS_XMLParticipant_get_first_xml_datareader,
                      DDS_XMLParticipant_get_next_xml_datareader, "data_reader", "xml_datareader")
PARTICIPANT_ITERATION(DDS_XMLTopic, DDS_XMLParticipant_getFirstXmlTopic, DDS_XMLParticipant_getNextXmlTopic, "topic",
                      "xml_topic")
PARTICIPANT_ITERATION(DDS_XMLRegisterType, DDS_XMLParticipant_getFirstXmlRegisterType,
                      DDS_XMLParticipant_getNextXmlRegisterType, "register_type", "xml_registeredtype")

#undef PARTICIPANT_ITERATION

// ---- publishers, subscribers, writers and readers -----------------------------------------------

DDS_Long DDS_XMLPublisher_get_multiplicity(DDS_XMLPublisher *self)
{
    // Null gives 0, which can be told apart from an element without the attribute, as that one has
    // 1.
    return badParameter(__func__, self, "self") ? 0 : self->multiplicity;
}

DDS_Long DDS_XMLSubscriber_get_multiplicity(DDS_XMLSubscriber *self)
{
    return badParameter(__func__, self, "self") ? 0 : self->multiplicity;
}

DDS_Long DDS_XMLDataWriter_get_multiplicity(DDS_XMLDataWriter *self)
{
    return badParameter(__func__, self, "self") ? 0 : self->multiplicity;
}

DDS_Long DDS_XMLDataReader_get_multiplicity(DDS_XMLDataReader *self)
{
    // The value was read by the shared endpoint constructor, so the rule is the same as for a
    // writer: 1 unless the attribute says otherwise.
    return badParameter(__func__, self, "self") ? 0 : self->multiplicity;
}

DDS_XMLQos *DDS_XMLPublisher_getXmlPublisherQos(DDS_XMLPublisher *self)
{
    // The group's end handler refuses a second publisher_qos, so in a valid document the first
    // match is the only one.
    return self != nullptr ? reinterpret_cast<DDS_XMLQos *>(firstQosChild(&self->base, "publisher_qos", nullptr))
                           : nullptr;
}

DDS_XMLQos *DDS_XMLSubscriber_getXmlSubscriberQos(DDS_XMLSubscriber *self)
{
    return self != nullptr ? reinterpret_cast<DDS_XMLQos *>(firstQosChild(&self->base, "subscriber_qos", nullptr))
                           : nullptr;
}

DDS_XMLQos *DDS_XMLDataWriter_getXmlDataWriterQos(DDS_XMLDataWriter *self)
{
    // Takes datawriter_qos or the shorter writer_qos, whichever comes first in the document,
    // compared without regard to case.
    return self != nullptr
                   ? reinterpret_cast<DDS_XMLQos *>(firstQosChild(&self->base, "datawriter_qos", "writer_qos"))
                   : nullptr;
}

DDS_XMLQos *DDS_XMLDataReader_getXmlDataReaderQos(DDS_XMLDataReader *self)
{
    // The reader's two names, datareader_qos and reader_qos, are treated the same way.
    return self != nullptr
                   ? reinterpret_cast<DDS_XMLQos *>(firstQosChild(&self->base, "datareader_qos", "reader_qos"))
                   : nullptr;
}

DDS_XMLDataWriter *DDS_XMLPublisher_getXmlDataWriter(DDS_XMLPublisher *self, const char *name)
{
    // Searches this publisher only. Unlike participants, publishers have no inheritance in their
    // lookups.
    return namedChild<DDS_XMLDataWriter>(__func__, self, name, "data_writer", "DataWriter", "Publisher");
}

DDS_XMLDataReader *DDS_XMLSubscriber_getXmlDataReader(DDS_XMLSubscriber *self, const char *name)
{
    return namedChild<DDS_XMLDataReader>(__func__, self, name, "data_reader", "DataReader", "Subscriber");
}

DDS_XMLDataWriter *DDS_XMLPublisher_get_first_xml_datawriter(DDS_XMLPublisher *self)
{
    // Visits the publisher's own writers in document order, with no inherited ones mixed in.
    return firstChildOfTag<DDS_XMLDataWriter>(__func__, self, "data_writer");
}

DDS_XMLDataWriter *DDS_XMLPublisher_get_next_xml_datawriter(DDS_XMLPublisher *self, DDS_XMLDataWriter *current)
{
    // The type of the result follows from current, so no template argument is given. Passing null
    // as current is logged, so a loop should stop before that.
    return nextChildOfTag(__func__, self, current, "data_writer", "xml_datawriter");
}

DDS_XMLDataReader *DDS_XMLSubscriber_get_first_xml_datareader(DDS_XMLSubscriber *self)
{
    return firstChildOfTag<DDS_XMLDataReader>(__func__, self, "data_reader");
}

DDS_XMLDataReader *DDS_XMLSubscriber_get_next_xml_datareader(DDS_XMLSubscriber *self, DDS_XMLDataReader *current)
{
    return nextChildOfTag(__func__, self, current, "data_reader", "xml_datareader");
}

// Climbs past a publisher if the writer is inside one. It uses the same rule as the constructor,
// so a writer that was built successfully finds its participant again.
DDS_XMLParticipant *DDS_XMLDataWriter_get_parent_xml_participant(DDS_XMLDataWriter *self)
{
    return badParameter(__func__, self, "self") ? nullptr
                                                : owningParticipant(__func__, self->base.parent, nameOf(&self->base));
}

DDS_XMLParticipant *DDS_XMLDataReader_get_parent_xml_participant(DDS_XMLDataReader *self)
{
    return badParameter(__func__, self, "self") ? nullptr
                                                : owningParticipant(__func__, self->base.parent, nameOf(&self->base));
}

const char *DDS_XMLDataWriter_get_xml_topic_name(DDS_XMLDataWriter *self)
{
    // Returns topic_ref, the name used inside the XML document. The resolved name is kept
    // separately in topic_name and may differ if the topic has a registered name.
    return badParameter(__func__, self, "self") ? nullptr : self->topic_ref;
}

const char *DDS_XMLDataReader_get_xml_topic_name(DDS_XMLDataReader *self)
{
    return badParameter(__func__, self, "self") ? nullptr : self->topic_ref;
}

// True only for the two known filter kinds. A reader whose filter has no kind or an empty
// expression counts as unfiltered, so check this before using the other filter getters.
DDS_Boolean DDS_XMLDataReader_has_filter(DDS_XMLDataReader *self)
{
    return !badParameter(__func__, self, "self") &&
                           (self->filter_kind == DDS_XML_FILTER_SQL || self->filter_kind == DDS_XML_FILTER_STRING_MATCH)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

const char *DDS_XMLDataReader_get_filter_expression(DDS_XMLDataReader *self)
{
    // Null means that no expression element was seen, while an empty string means that there was
    // one without content.
    return badParameter(__func__, self, "self") ? nullptr : self->filter_expression;
}

const char *DDS_XMLDataReader_get_filtered_topic_name(DDS_XMLDataReader *self)
{
    // Not a sign of an active filter: the name is set as soon as a filter element opens, before
    // its kind is known.
    return badParameter(__func__, self, "self") ? nullptr : self->filtered_topic_name;
}

DDS_StringSeq *DDS_XMLDataReader_get_filter_parameters(DDS_XMLDataReader *self)
{
    // Points into the reader itself, so it is valid only as long as the reader, and the caller
    // must not finalize it.
    return badParameter(__func__, self, "self") ? nullptr : &self->filter_parameters;
}

// Translates the filter kind into the name of the builtin filter. Null stands both for no filter
// and for an unknown kind.
const char *DDS_XMLDataReader_get_filter_name(DDS_XMLDataReader *self)
{
    if (badParameter(__func__, self, "self")) {
        return nullptr;
    }
    return self->filter_kind == DDS_XML_FILTER_SQL            ? "DDSSQL"
           : self->filter_kind == DDS_XML_FILTER_STRING_MATCH ? "DDSSTRINGMATCH"
                                                              : nullptr;
}

// Gives the qualified name of the element a QoS inherits from, without a leading "::". The result
// points into the base's own text, so it must not be freed.
const char *DDS_XMLObject_get_qos_base_name(DDS_XMLObject *qos_element)
{
    // The tag must be tested before the cast below, since only QoS elements have the bases list.
    if (qos_element == nullptr || DDS_XMLQos_kind_of_tag(qos_element->tagName) < 0) {
        return nullptr;
    }
    auto *qos = reinterpret_cast<DDS_XMLQos *>(qos_element);
    // The first entry of the bases list takes precedence over the single base link; further
    // entries are not reported.
    const DDS_XMLObject *base = qos->bases.first != nullptr ? qos->bases.first->obj : qos_element->base;
    if (base == nullptr || base->fullyQualifiedName == nullptr) {
        return nullptr;
    }
    const char *name = base->fullyQualifiedName;
    // "::Lib::Profile" becomes "Lib::Profile", while a name without the prefix is returned as it
    // is. The second character is read only if the first is a colon, so an empty string is handled
    // as well.
    return name[0] == ':' && name[1] == ':' ? name + 2 : name;
}

}  // extern "C"

// ---- Kind tests, narrowing and parents of the endpoint groups and endpoints -----------------------

extern "C" {

// Null is logged as a bad parameter and answered with false, whereas the corresponding tests for
// domains, topics and participants pass it on without a message.
DDS_Boolean DDS_XMLPublisher_isXmlPublisherObject(DDS_XMLObject *object)
{
    return !badParameter(__func__, object, "object") && tagIs(object, "publisher") ? DDS_BOOLEAN_TRUE
                                                                                   : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_XMLSubscriber_isXmlSubscriberObject(DDS_XMLObject *object)
{
    return !badParameter(__func__, object, "object") && tagIs(object, "subscriber") ? DDS_BOOLEAN_TRUE
                                                                                    : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_XMLDataWriter_isXmlDataWriterObject(DDS_XMLObject *object)
{
    return !badParameter(__func__, object, "object") && tagIs(object, "data_writer") ? DDS_BOOLEAN_TRUE
                                                                                     : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_XMLDataReader_isXmlDataReaderObject(DDS_XMLObject *object)
{
    return !badParameter(__func__, object, "object") && tagIs(object, "data_reader") ? DDS_BOOLEAN_TRUE
                                                                                     : DDS_BOOLEAN_FALSE;
}

// Null has to be checked here, because narrowTo would return null for it without a log entry.
DDS_XMLPublisher *DDS_XMLPublisher_narrow(DDS_XMLObject *object)
{
    return badParameter(__func__, object, "object") ? nullptr
                                                    : narrowTo<DDS_XMLPublisher>(__func__, object, "publisher", "Publisher");
}

DDS_XMLSubscriber *DDS_XMLSubscriber_narrow(DDS_XMLObject *object)
{
    return badParameter(__func__, object, "object")
                   ? nullptr
                   : narrowTo<DDS_XMLSubscriber>(__func__, object, "subscriber", "Subscriber");
}

// A wrong kind gives a warning that names the element, so use
// DDS_XMLDataWriter_isXmlDataWriterObject where another kind is expected and should not be logged.
DDS_XMLDataWriter *DDS_XMLDataWriter_narrow(DDS_XMLObject *object)
{
    return badParameter(__func__, object, "object")
                   ? nullptr
                   : narrowTo<DDS_XMLDataWriter>(__func__, object, "data_writer", "DataWriter");
}

DDS_XMLDataReader *DDS_XMLDataReader_narrow(DDS_XMLObject *object)
{
    return badParameter(__func__, object, "object")
                   ? nullptr
                   : narrowTo<DDS_XMLDataReader>(__func__, object, "data_reader", "DataReader");
}

// Reports only an element inside the publisher itself. DDS_XMLObject_get_entity_qos_sourceI may
// still find QoS in the default profile when this is false.
DDS_Boolean DDS_XMLPublisher_isQosPresent(DDS_XMLPublisher *self)
{
    return DDS_XMLPublisher_getXmlPublisherQos(self) != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_XMLSubscriber_isQosPresent(DDS_XMLSubscriber *self)
{
    return DDS_XMLSubscriber_getXmlSubscriberQos(self) != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_XMLDataWriter_isQosPresent(DDS_XMLDataWriter *self)
{
    return DDS_XMLDataWriter_getXmlDataWriterQos(self) != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Based on the lookup, so both accepted tag names count, and a null reader gives false without a
// message.
DDS_Boolean DDS_XMLDataReader_isQosPresent(DDS_XMLDataReader *self)
{
    return DDS_XMLDataReader_getXmlDataReaderQos(self) != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// A publisher sits directly under its participant, so there is no level to skip as there is for
// endpoints. A parent of another kind gives null with the narrowing warning.
DDS_XMLParticipant *DDS_XMLPublisher_getParentXmlParticipant(DDS_XMLPublisher *self)
{
    if (badParameter(__func__, self, "self")) {
        return nullptr;
    }
    // Checked separately so that the message names the publisher; the narrowing function would
    // only report a null parameter.
    if (self->base.parent == nullptr) {
        DDSLog_warnTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILURE_TEMPLATE, "%s:Bad \"%s\" XMLPublisher's parent\n",
                            __func__, nameOf(&self->base));
        return nullptr;
    }
    return DDS_XMLParticipant_narrow(self->base.parent);
}

// Follows the same steps as for a publisher, differing only in the text of the message.
DDS_XMLParticipant *DDS_XMLSubscriber_getParentXmlParticipant(DDS_XMLSubscriber *self)
{
    if (badParameter(__func__, self, "self")) {
        return nullptr;
    }
    if (self->base.parent == nullptr) {
        DDSLog_warnTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILURE_TEMPLATE,
                            "%s:Bad \"%s\" XMLSubscriber's parent is NULL\n", __func__, nameOf(&self->base));
        return nullptr;
    }
    return DDS_XMLParticipant_narrow(self->base.parent);
}

}  // extern "C"
