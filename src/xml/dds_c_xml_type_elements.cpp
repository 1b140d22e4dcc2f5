// The XML type element classes: module, struct, valuetype, sparse_valuetype, union, enum, bitset,
// typedef and const.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"
#include "xml/dds_c_xml_converters.h"
#include "xml/dds_c_xml_typecode.h"
#include "xml/dds_c_xml_typecode_impl.hpp"

namespace {

using ddsxml::allocate;
using ddsxml::newNamedElement;
using ddsxml::nothingOnEnd;
using ddsxml::nothingOnStart;
using ddsxml::plainDelete;
using ddsxml::tagIs;

// Failures found in this file's own checks go out on two channels: the log gets the text with the
// current line, and context->error tells the callers that parsing went wrong. Nothing is released
// here, so a constructor that uses it still has to run its own cleanup.
void flagFailure(const char *method, DDS_XMLContext *context, const char *text)
{
    DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_PARSE_FAILURE_ds, ddsxml::lineOf(context),
                        text);
    context->error = 1;
}

// The flags and mask stored in a new TypeCode.
void applySettings(DDS_TypeCode *tc, DDS_UnsignedLong flags, DDS_UnsignedLong mask)
{
    // _kind carries the flag bits beside the kind itself, so they are ORed in; a plain assignment
    // would wipe out the kind the factory stored.
    tc->_kind |= flags;
    tc->_annotations.allowedDataRepresentationMask = mask;
}

// A type is top level when topLevel holds and nested does not: with both attributes absent the
// result is 1, with nested true it is 0. When readTop is false the topLevel attribute is not read
// and counts as true, so nested alone decides. On a false return top_level is left untouched.
bool readTopLevel(const char *method, const char **attr, bool readTop, DDS_XMLTypeCode *self, DDS_XMLContext *context)
{
    bool topLevel = true;
    bool nested = false;
    if ((readTop && !ddsxml::readBoolean(method, attr, "topLevel", true, &topLevel, context)) ||
        !ddsxml::readBoolean(method, attr, "nested", false, &nested, context)) {
        return false;
    }
    self->top_level = topLevel && !nested ? 1 : 0;
    return true;
}

// Releases an element that begins with a DDS_XMLTypeCode. It is the destroy function of structs
// and value types, and the cleanup step of constructors once DDS_XMLTypeCode_initialize has
// succeeded. Elements with fields of their own, such as union, bitset and typedef, must release
// those before the call, because the structure is gone afterwards.
void deleteTypeCodeElement(DDS_XMLObject *object)
{
    if (object == nullptr) {
        return;
    }
    DDS_XMLTypeCode_finalize(reinterpret_cast<DDS_XMLTypeCode *>(object));
    VOXOsapiHeap_freeStructure(object);
}

// ---- module ------------------------------------------------------------------------------------

DDS_XMLObject *moduleNew(DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr, DDS_XMLContext *context)
{
    const char *METHOD = "DDS_XMLModule_new";
    auto *self = newNamedElement<DDS_XMLModule>(METHOD, "XML module object", cls, parent, attr, context);
    if (self == nullptr) {
        return nullptr;
    }
    // The enclosing module supplies values for settings this module leaves out, and what is stored
    // in self serves the elements inside it in the same way. A setting therefore travels down one
    // nesting level at a time, already merged.
    DDS_XMLModule *module = ddsxml::parentModule(parent);
    bool ok = ddsxml::readAutoid(METHOD, attr, parent, &self->autoid_kind, context);
    if (ok) {
        // An empty set of flags is a valid result, so the return value cannot show a failure;
        // context->error is tested instead.
        self->annotation_flags = DDS_XMLModule_parseAnnotationFlags(module, attr, nullptr, context);
        ok = !context->error;
        if (!ok) {
            DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_PARSER_FAILURE_s, "flags");
        }
    }
    // The mask comes second because it depends on the flat data bit just stored, which changes
    // both the default and the final check. Here a zero result does mean failure.
    if (ok) {
        self->data_representation_mask = DDS_XMLModule_parseDataRepresentationMask(
                module, (self->annotation_flags & DDS_TYPECODE_FLAT_DATA_FLAG) != 0, attr, context);
        ok = self->data_representation_mask != 0;
        if (!ok) {
            DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_PARSER_FAILURE_s,
                                "allowed_data_representation");
        }
    }
    // Failures of the steps above meet here. A module is a plain named object without a type code,
    // so it is finalized with VOXXMLObject_finalize and not with the type code cleanup.
    if (!ok) {
        VOXXMLObject_finalize(&self->base);
        VOXOsapiHeap_freeStructure(self);
        context->error = 1;
        return nullptr;
    }
    return &self->base;
}

// ---- struct, valuetype, sparse_valuetype -------------------------------------------------------

DDS_XMLObject *valueNew(DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr, DDS_XMLContext *context);

}  // namespace

// Builds a struct without a base type. The order matters: the element is initialized first,
// because the type code's name and factory come from it; the flags are parsed before the type
// code, which takes its extensibility from them, and before the mask, which depends on the flat
// data bit. Members are not read here: memberOnStart adds them as their tags arrive.
extern "C" DDS_XMLObject *DDS_XMLStruct_newI(DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                                             DDS_XMLContext *context)
{
    const char *METHOD = "DDS_XMLStruct_newI";
    auto *self = allocate<DDS_XMLTypeCode>(context);
    if (self == nullptr) {
        return nullptr;
    }
    // Cleanup for failures after initialization. A null message means that no further log entry is
    // wanted, so the element is only destroyed and the context marked.
    auto fail = [&](const char *message, const char *what) -> DDS_XMLObject * {
        if (message != nullptr) {
            DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, message == nullptr ? VOX_LOG_ANY_s
                                                                                   : VOX_LOG_INIT_FAILURE_s,
                                what);
        }
        deleteTypeCodeElement(&self->base);
        context->error = 1;
        return nullptr;
    };
    // The element was not initialized if this fails, so its memory is freed directly; fail() would
    // finalize it first.
    if (!DDS_XMLTypeCode_initialize(self, cls, parent, VOXXMLHelper_getAttribute(attr, "name"))) {
        VOXOsapiHeap_freeStructure(self);
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, "XML struct object");
        context->error = 1;
        return nullptr;
    }
    if (!ddsxml::readAutoid(METHOD, attr, parent, &self->autoid_kind, context)) {
        return fail(nullptr, nullptr);
    }
    // Automatic numbering continues from the last id, so -1 gives the first member id 0.
    self->last_member_id = -1;
    const char *tcName = DDS_XMLTypeCode_get_dds_typecode_name(&self->base);
    if (tcName == nullptr) {
        return fail("", "XML struct object");
    }
    if (!readTopLevel(METHOD, attr, true, self, context)) {
        return fail(nullptr, nullptr);
    }
    DDS_XMLModule *module = ddsxml::parentModule(parent);
    // No base is passed, so extensibility comes from the attribute alone, while transfer mode and
    // language binding can still come from the module.
    const DDS_UnsignedLong flags = DDS_XMLModule_parseAnnotationFlags(module, attr, nullptr, context);
    if (context->error) {
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_PARSER_FAILURE_s, "flags");
        return fail(nullptr, nullptr);
    }
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    // The member argument is null: the type code starts empty and grows with each member tag.
    self->type_code = DDS_TypeCodeFactory_create_struct_tc_ex(self->factory, tcName, ddsxml::extensibilityOf(flags),
                                                              nullptr, &ex);
    if (self->type_code == nullptr) {
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_CREATION_FAILURE_s, "struct typecode");
        return fail(nullptr, nullptr);
    }
    const DDS_UnsignedLong mask = DDS_XMLModule_parseDataRepresentationMask(
            module, (flags & DDS_TYPECODE_FLAT_DATA_FLAG) != 0, attr, context);
    if (mask == 0) {
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_PARSER_FAILURE_s, "allowed_data_representation");
        return fail(nullptr, nullptr);
    }
    // Creation used only the extensibility part of the flags. This step stores the whole set,
    // which also brings in the transfer mode and language binding bits.
    applySettings(self->type_code, flags, mask);
    return &self->base;
}

// A struct with a base type is made as a value type.
extern "C" DDS_XMLObject *DDS_XMLStruct_new(DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                                            DDS_XMLContext *context)
{
    // Such a struct keeps its struct tag while its type code becomes a value type, which is why
    // memberOnStart looks at the type code kind as well as the tag.
    if (VOXXMLHelper_getAttribute(attr, "baseType") != nullptr) {
        return valueNew(cls, parent, attr, context);
    }
    return DDS_XMLStruct_newI(cls, parent, attr, context);
}

namespace {

// Runs for start tags inside a struct or value type and acts only on member; contentNotProcessed
// makes it pass over the content of an element that is to be skipped. The member goes into the
// type code that the constructor made.
void memberOnStart(DDS_XMLObject *object, const char *tag, const char **attr, DDS_XMLContext *context)
{
    if (object == nullptr || tag == nullptr || object->contentNotProcessed || std::strcmp(tag, "member") != 0) {
        return;
    }
    if (!DDS_XMLTypeCode_process_member(reinterpret_cast<DDS_XMLTypeCode *>(object), attr, context)) {
        // The struct tag alone does not settle the wording: a struct with a base type holds a
        // value type code and so gets the valuetype message.
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_s,
                         tagIs(object, "struct") && DDS_TypeCode_kind(reinterpret_cast<DDS_XMLTypeCode *>(object)
                                                                              ->type_code,
                                                                      nullptr) == DDS_TK_STRUCT
                                 ? "error processing struct member"
                                 : "error processing valuetype member");
        context->error = 1;
    }
}

// Makes the type code for valuetype, sparse_valuetype and a struct with a base type. The base is
// settled first, because the inherited extensibility, the member numbering and the type code
// creation all depend on it. A base that cannot be used yet is recorded as a symbol, and the
// unresolved type code is passed to the factory in its place.
DDS_XMLObject *valueNew(DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr, DDS_XMLContext *context)
{
    const char *METHOD = "DDS_XMLValueType_new";
    const char *name = VOXXMLHelper_getAttribute(attr, "name");
    // baseClass wins when both attributes are present; baseType is the spelling that brings a
    // struct here.
    const char *baseName = VOXXMLHelper_getAttribute(attr, "baseClass");
    if (baseName == nullptr) {
        baseName = VOXXMLHelper_getAttribute(attr, "baseType");
    }
    const char *modifierText = VOXXMLHelper_getAttribute(attr, "typeModifier");
    auto *self = allocate<DDS_XMLTypeCode>(context);
    if (self == nullptr) {
        return nullptr;
    }
    // The tag of the element class selects the sparse form, so a valuetype or a struct with a base
    // gives false.
    const bool sparse = std::strcmp(cls->tagName, "sparse_valuetype") == 0;
    auto fail = [&]() -> DDS_XMLObject * {
        deleteTypeCodeElement(&self->base);
        context->error = 1;
        return nullptr;
    };
    if (!DDS_XMLTypeCode_initialize(self, cls, parent, name)) {
        VOXOsapiHeap_freeStructure(self);
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, "XML valuetype object");
        context->error = 1;
        return nullptr;
    }
    if (!ddsxml::readAutoid(METHOD, attr, parent, &self->autoid_kind, context)) {
        return fail();
    }
    self->last_member_id = -1;
    if (!readTopLevel(METHOD, attr, false, self, context)) {
        return fail();
    }
    const DDS_TypeCode *base = nullptr;
    if (baseName != nullptr) {
        // The lookup starts from the new element, so it has to come after the initialization that
        // was given the parent.
        DDS_XMLObject *found = VOXXMLObject_lookUp(&self->base, baseName);
        // Two cases are put off: a name that is not found, and a type that is found but still
        // waits for symbols of its own, whose type code is not final. The tag is tested first so
        // that the cast to DDS_XMLTypeCode is made only for type elements.
        if (found == nullptr || (DDS_XMLTypeCode_is_type_tag(found->tagName) &&
                                 DDS_XMLTypeCode_has_unresolved_symbols(reinterpret_cast<DDS_XMLTypeCode *>(found)))) {
            if (ddsxml::recordSymbol(METHOD, DDS_XML_SYMBOL_BASE_TYPE, &self->base, baseName, context) == nullptr) {
                return fail();
            }
            // The base's own numbering is not known at this point, so the count starts from 0
            // instead of being taken over as in the branch below.
            base = VOX_UnresolvedType_get_typecode();
            self->last_member_id = 0;
        } else {
            // The check takes a symbol, so a local one is filled in for a base that is already
            // known. Zeroing it gives the fields not set here a defined value. The check must pass
            // before the element found is used as a type below.
            DDS_XMLSymbol probe;
            std::memset(&probe, 0, sizeof(probe));
            probe.owner = &self->base;
            probe.text = const_cast<char *>(baseName);
            probe.line = ddsxml::lineOf(context);
            probe.resolved = found;
            if (!DDS_XMLTypeCode_validateBaseTypeSymbol(&probe) || !ddsxml::nestType(self, found, probe.line)) {
                return fail();
            }
            auto *baseElement = reinterpret_cast<DDS_XMLTypeCode *>(found);
            // Numbering continues after the base: if its last id is 4, the first automatic id here
            // is 5, so the new ids do not collide with inherited ones.
            self->last_member_id = baseElement->last_member_id;
            base = baseElement->type_code;
        }
    }
    // A missing typeModifier and "none" mean the same. An unknown word is an error and does not
    // fall back to none.
    DDS_Short modifier = DDS_VM_NONE;
    if (modifierText != nullptr && std::strcmp(modifierText, "none") != 0) {
        if (std::strcmp(modifierText, "custom") == 0) {
            modifier = DDS_VM_CUSTOM;
        } else if (std::strcmp(modifierText, "abstract") == 0) {
            modifier = DDS_VM_ABSTRACT;
        } else if (std::strcmp(modifierText, "truncatable") == 0) {
            modifier = DDS_VM_TRUNCATABLE;
        } else {
            flagFailure(METHOD, context,
                        "typeModifier value not valid (expected 'custom', 'abstract', 'truncatable' or 'none')");
            return fail();
        }
    }
    DDS_XMLModule *module = ddsxml::parentModule(parent);
    // Passing the base lets the type take over its extensibility when the element has no such
    // attribute. With a base that was put off, the unresolved type code is the one asked.
    const DDS_UnsignedLong flags = DDS_XMLModule_parseAnnotationFlags(module, attr, base, context);
    if (context->error) {
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_PARSER_FAILURE_s, "flags");
        return fail();
    }
    const char *tcName = DDS_XMLTypeCode_get_dds_typecode_name(&self->base);
    if (tcName == nullptr) {
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s,
                            sparse ? "XML sparse_valuetype object" : "XML valuetype object");
        return fail();
    }
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    // The sparse factory call takes no extensibility argument, unlike the value type call. The
    // bits still reach a sparse type code through applySettings below.
    self->type_code = sparse ? DDS_TypeCodeFactory_create_sparse_tc(self->factory, tcName, modifier, base, &ex)
                             : DDS_TypeCodeFactory_create_value_tc_ex(self->factory, tcName,
                                                                      ddsxml::extensibilityOf(flags), modifier, base,
                                                                      nullptr, &ex);
    if (self->type_code == nullptr) {
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_CREATION_FAILURE_s,
                            sparse ? "sparse_valuetype typecode" : "valuetype typecode");
        return fail();
    }
    const DDS_UnsignedLong mask = DDS_XMLModule_parseDataRepresentationMask(
            module, (flags & DDS_TYPECODE_FLAT_DATA_FLAG) != 0, attr, context);
    if (mask == 0) {
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_PARSER_FAILURE_s, "allowed_data_representation");
        return fail();
    }
    applySettings(self->type_code, flags, mask);
    return &self->base;
}

// ---- union -------------------------------------------------------------------------------------

const DDS_TypeCode *discriminatorOf(const char *type)
{
    struct Row {
        const char *name;
        DDS_TypeCode *tc;
    };
    // Several spellings share one type code, for instance long and int32. The comparison is exact,
    // including case. Names outside the table, such as floating-point or string types, yield null,
    // which unionDiscriminator reports as an invalid type. The results are global type codes, not
    // objects made for the caller.
    static const Row ROWS[] = {
            {"boolean", &DDS_g_tc_boolean},     {"char", &DDS_g_tc_char},        {"char8", &DDS_g_tc_char},
            {"int8", &DDS_g_tc_octet},          {"uint8", &DDS_g_tc_octet},      {"short", &DDS_g_tc_short},
            {"int16", &DDS_g_tc_short},         {"unsignedShort", &DDS_g_tc_ushort}, {"uint16", &DDS_g_tc_ushort},
            {"long", &DDS_g_tc_long},           {"int32", &DDS_g_tc_long},       {"unsignedLong", &DDS_g_tc_ulong},
            {"uint32", &DDS_g_tc_ulong},        {"longLong", &DDS_g_tc_longlong}, {"int64", &DDS_g_tc_longlong},
            {"unsignedLongLong", &DDS_g_tc_ulonglong}, {"uint64", &DDS_g_tc_ulonglong},
    };
    for (const Row &row : ROWS) {
        if (std::strcmp(row.name, type) == 0) {
            return row.tc;
        }
    }
    return nullptr;
}

DDS_XMLObject *unionNew(DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr, DDS_XMLContext *context)
{
    const char *METHOD = "DDS_XMLUnion_new";
    auto *self = allocate<DDS_XMLUnion>(context);
    if (self == nullptr) {
        return nullptr;
    }
    DDS_XMLModule *module = ddsxml::parentModule(parent);
    DDS_Long autoid = 0;
    DDS_UnsignedLong flags = 0;
    // Both settings are read into locals before initialization, so a failure up to here only has
    // to free the memory. The comma expression stores the flags and then tests context->error,
    // because 0 is a valid set of flags.
    if (!ddsxml::readAutoid(METHOD, attr, parent, &autoid, context) ||
        ((flags = DDS_XMLModule_parseAnnotationFlags(module, attr, nullptr, context)), context->error)) {
        VOXOsapiHeap_freeStructure(self);
        context->error = 1;
        return nullptr;
    }
    if (!DDS_XMLTypeCode_initialize(&self->base, cls, parent, VOXXMLHelper_getAttribute(attr, "name"))) {
        VOXOsapiHeap_freeStructure(self);
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, "XML union object");
        context->error = 1;
        return nullptr;
    }
    // From here on the label sequence is live, and cleanup has to finalize it before the structure
    // is freed.
    DDS_LongSeq_initialize(&self->case_labels);
    self->base.autoid_kind = autoid;
    // Member id 0 belongs to the discriminator: automatic member ids start at 1.
    self->base.last_member_id = 0;
    // No type code exists yet, because the discriminator type arrives in a child tag. Flags and
    // mask wait in the element until unionDiscriminator creates the type code and applies them.
    self->annotation_flags = flags;
    if (!readTopLevel(METHOD, attr, true, &self->base, context) ||
        (self->data_representation_mask = DDS_XMLModule_parseDataRepresentationMask(
                 module, (flags & DDS_TYPECODE_FLAT_DATA_FLAG) != 0, attr, context)) == 0) {
        DDS_LongSeq_finalize(&self->case_labels);
        deleteTypeCodeElement(&self->base.base);
        context->error = 1;
        return nullptr;
    }
    return &self->base.base;
}

// The labels belong to the union's own part, which deleteTypeCodeElement does not handle, so they
// are released while the structure still exists.
void unionDelete(DDS_XMLObject *object)
{
    if (object == nullptr) {
        return;
    }
    DDS_LongSeq_finalize(&reinterpret_cast<DDS_XMLUnion *>(object)->case_labels);
    deleteTypeCodeElement(object);
}

// Creates the union's type code, so this tag has to come before the cases and members. The type is
// either a built-in name, or "nonBasic" together with nonBasicTypeName, which is looked up. When
// the type is refused, the type code stays null.
void unionDiscriminator(DDS_XMLUnion *self, const char **attr, DDS_XMLContext *context)
{
    const char *METHOD = "DDS_XMLUnion_on_start_tag";
    // A type code that is not null shows that a discriminator was already accepted; unionCase
    // relies on the same sign.
    if (self->base.type_code != nullptr) {
        flagFailure(METHOD, context, "discriminator already defined");
        return;
    }
    const char *type = VOXXMLHelper_getAttribute(attr, "type");
    if (type == nullptr) {
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_REQUIRED_ATTRIBUTE_FAILURE_ds,
                            ddsxml::lineOf(context), "type");
        context->error = 1;
        return;
    }
    const DDS_TypeCode *discriminator = nullptr;
    bool pending = false;
    const char *typeName = nullptr;
    if (std::strcmp(type, "nonBasic") == 0) {
        typeName = VOXXMLHelper_getAttribute(attr, "nonBasicTypeName");
        if (typeName == nullptr) {
            DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_REQUIRED_ATTRIBUTE_FAILURE_ds,
                                ddsxml::lineOf(context), "nonBasicTypeName");
            context->error = 1;
            return;
        }
        DDS_XMLObject *found = VOXXMLObject_lookUp(&self->base.base, typeName);
        if (found == nullptr || (DDS_XMLTypeCode_is_type_tag(found->tagName) &&
                                 DDS_XMLTypeCode_has_unresolved_symbols(reinterpret_cast<DDS_XMLTypeCode *>(found)))) {
            // A union cannot be created without a discriminator type, so short is used while the
            // named type is pending. The name itself is recorded further down, after the creation.
            pending = true;
            discriminator = &DDS_g_tc_short;
        } else {
            // As with a base type, a local symbol lets the check run at once on a type already
            // known. The element found is read as a type code only after it passes.
            DDS_XMLSymbol probe;
            std::memset(&probe, 0, sizeof(probe));
            probe.text = const_cast<char *>(typeName);
            probe.line = ddsxml::lineOf(context);
            probe.resolved = found;
            if (!DDS_XMLTypeCode_validateDiscriminatorTypeSymbol(&probe)) {
                context->error = 1;
                return;
            }
            discriminator = reinterpret_cast<DDS_XMLTypeCode *>(found)->type_code;
        }
    } else {
        discriminator = discriminatorOf(type);
        if (discriminator == nullptr) {
            flagFailure(METHOD, context, "discriminator type not valid");
            return;
        }
    }
    const char *tcName = DDS_XMLTypeCode_get_dds_typecode_name(&self->base.base);
    if (tcName == nullptr) {
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, "XML union object");
        context->error = 1;
        return;
    }
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    // The -1 means that there is no default case, and the null that there are no members.
    // unionCase replaces the -1 when it meets a default label, and the members follow one by one.
    self->base.type_code = DDS_TypeCodeFactory_create_union_tc_ex(
            self->base.factory, tcName, ddsxml::extensibilityOf(self->annotation_flags), discriminator, -1, nullptr,
            &ex);
    if (self->base.type_code == nullptr) {
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_CREATION_FAILURE_s, "union typecode");
        context->error = 1;
        return;
    }
    applySettings(self->base.type_code, self->annotation_flags, self->data_representation_mask);
    // The symbol is recorded last, so that the type code it concerns already exists. typeName is
    // set on every path that makes pending true.
    if (pending && ddsxml::recordSymbol(METHOD, DDS_XML_SYMBOL_DISCRIMINATOR_TYPE, &self->base.base, typeName,
                                        context) == nullptr) {
        context->error = 1;
    }
}

// Adds one label at the end. The third argument asks for spare room so that not every label needs
// a new allocation: going from 8 to 9 labels requests a maximum of 16. On failure the caller
// reports the error.
bool appendLabel(DDS_XMLUnion *self, DDS_Long label)
{
    const DDS_Long length = DDS_LongSeq_get_length(&self->case_labels);
    if (!DDS_LongSeq_ensure_length(&self->case_labels, length + 1, length + 8)) {
        return false;
    }
    *DDS_LongSeq_get_reference(&self->case_labels, length) = label;
    return true;
}

// Collects one label for the member that follows. Labels gather in case_labels until a member tag
// uses them, so several caseDiscriminator tags can share one member. A label is the word default,
// an expression that can be evaluated now, or one that refers to something not yet known.
void unionCase(DDS_XMLUnion *self, const char **attr, DDS_XMLContext *context)
{
    const char *METHOD = "DDS_XMLUnion_on_start_tag";
    const char *text = VOXXMLHelper_getAttribute(attr, "value");
    if (text == nullptr) {
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_REQUIRED_ATTRIBUTE_FAILURE_ds,
                            ddsxml::lineOf(context), "value");
        context->error = 1;
        return;
    }
    if (self->base.type_code == nullptr) {
        flagFailure(METHOD, context, "case label before the union's discriminator");
        return;
    }
    // The 1 is what gets stored for an expression that cannot be evaluated yet; the default and
    // the evaluated paths overwrite it.
    DDS_Long label = 1;
    if (std::strcmp(text, "default") == 0) {
        // The type code starts with -1 here, so 0 or more means that a default label was already
        // seen. case_index counts the members completed so far: a default label on the third
        // member stores 2.
        if (self->base.type_code->_defaultIndex >= 0) {
            flagFailure(METHOD, context, "default case label repeated");
            return;
        }
        self->base.type_code->_defaultIndex = self->case_index;
        label = DDS_XML_UNION_DEFAULT_LABEL;
    } else {
        DDS_ExpressionValue value;
        std::memset(&value, 0, sizeof(value));
        // Asking for a 64-bit result keeps a value such as 2147483648 intact, so the range test
        // below can see that it is too large.
        value.kind = DDS_TK_LONGLONG;
        const int rc = DDS_XMLObject_evaluate_expression(&self->base.base, &value, text, 0, ddsxml::lineOf(context),
                                                         context);
        if (rc == DDS_EXPRESSION_RESULT_UNRESOLVED) {
            DDS_XMLSymbol *symbol =
                    ddsxml::recordSymbol(METHOD, DDS_XML_SYMBOL_EXPRESSION, &self->base.base, text, context);
            if (symbol == nullptr) {
                context->error = 1;
                return;
            }
            // These two indexes tell which label is waiting: the member that will be added next,
            // and the position this label takes in the list. With two members in the type code and
            // one label already collected, they are 2 and 1.
            symbol->member_index = static_cast<DDS_Long>(self->base.type_code->_memberCount);
            symbol->label_index = DDS_LongSeq_get_length(&self->case_labels);
        } else if (rc != DDS_EXPRESSION_RESULT_OK) {
            flagFailure(METHOD, context, "case expression is not valid");
            return;
        } else if (value.value.ll > 2147483647LL || value.value.ll < -2147483648LL) {
            // The lower limit is written as -2147483647 - 1 because 2147483648 does not fit an
            // int, and negating it would therefore not give an int argument for the log.
            DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_INVALID_ATTRIBUTE_INT_VALUE_ddssdd,
                                ddsxml::lineOf(context), static_cast<int>(value.value.ll),
                                value.value.ll > 0 ? "large" : "small", "value", -2147483647 - 1, 2147483647);
            context->error = 1;
            return;
        } else {
            label = static_cast<DDS_Long>(value.value.ll);
        }
    }
    // A label may name one case only, and only once.
    const DDS_Long collected = DDS_LongSeq_get_length(&self->case_labels);
    // The list holds the labels gathered for the coming member. Label 1 is left out of the
    // comparison because pending expressions also store 1, and two of them would look like
    // duplicates. A second default never gets here, as the _defaultIndex test above refuses it.
    for (DDS_Long i = 0; i < collected; ++i) {
        if (*DDS_LongSeq_get_reference(&self->case_labels, i) == label && std::strcmp(text, "default") != 0 &&
            label != 1) {
            flagFailure(METHOD, context, "union case label repeated");
            return;
        }
    }
    if (!appendLabel(self, label)) {
        flagFailure(METHOD, context, "error storing case values");
    }
}

// Takes a union through its tags: discriminator creates the type code, caseDiscriminator gathers
// labels and member uses them up. Other tags are ignored.
void unionOnStart(DDS_XMLObject *object, const char *tag, const char **attr, DDS_XMLContext *context)
{
    if (object == nullptr || tag == nullptr || object->contentNotProcessed) {
        return;
    }
    auto *self = reinterpret_cast<DDS_XMLUnion *>(object);
    if (std::strcmp(tag, "discriminator") == 0) {
        unionDiscriminator(self, attr, context);
    } else if (std::strcmp(tag, "caseDiscriminator") == 0) {
        unionCase(self, attr, context);
    } else if (std::strcmp(tag, "member") == 0) {
        // This also catches a member placed before the discriminator, because unionCase stores no
        // label until the type code exists.
        if (DDS_LongSeq_get_length(&self->case_labels) == 0) {
            flagFailure("DDS_XMLUnion_on_start_tag", context, "Missing discriminator value(s) for union member");
            return;
        }
        if (!DDS_XMLTypeCode_process_member(&self->base, attr, context)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_s, "error processing union member");
            context->error = 1;
            return;
        }
        // The labels describe the member just added, so they are cleared only now, and the next
        // member starts with none. case_index moves on with them, so it stays the index of the
        // member being built. After a failed member both are left as they were.
        DDS_LongSeq_set_length(&self->case_labels, 0);
        ++self->case_index;
    }
}

// ---- enum --------------------------------------------------------------------------------------

void enumUnlink(DDS_XMLEnum *self)
{
    // A null list marks an enum that is in no list. The pointer is cleared at the end, so a second
    // call does nothing.
    DDS_XMLEnumList *list = self->list;
    if (list == nullptr) {
        return;
    }
    // On each side either the neighbour's link or the end of the list is changed. Removing the
    // only enum takes both else branches and leaves first and last null.
    if (self->prev != nullptr) {
        self->prev->next = self->next;
    } else {
        list->first = self->next;
    }
    if (self->next != nullptr) {
        self->next->prev = self->prev;
    } else {
        list->last = self->prev;
    }
    --list->count;
    self->list = nullptr;
    self->next = nullptr;
    self->prev = nullptr;
}

DDS_XMLObject *enumNew(DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr, DDS_XMLContext *context)
{
    const char *METHOD = "DDS_XMLEnum_new";
    // The module is passed as null, so an enum does not take over the transfer mode or language
    // binding of its module. Parsing before the allocation leaves nothing to free on failure.
    const DDS_UnsignedLong flags = DDS_XMLModule_parseAnnotationFlags(nullptr, attr, nullptr, context);
    if (context->error) {
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_PARSER_FAILURE_s, "flags");
        return nullptr;
    }
    auto *self = allocate<DDS_XMLEnum>(context);
    if (self == nullptr) {
        return nullptr;
    }
    if (!DDS_XMLTypeCode_initialize(&self->base, cls, parent, VOXXMLHelper_getAttribute(attr, "name"))) {
        VOXOsapiHeap_freeStructure(self);
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, "XML enum object");
        context->error = 1;
        return nullptr;
    }
    // This cleanup does not unlink the enum, so it may be used only until the enum joins the list.
    // That is why linking is the last step of the constructor.
    auto fail = [&](const char *what) -> DDS_XMLObject * {
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, what);
        deleteTypeCodeElement(&self->base.base);
        context->error = 1;
        return nullptr;
    };
    const char *tcName = DDS_XMLTypeCode_get_dds_typecode_name(&self->base.base);
    if (tcName == nullptr) {
        return fail("XML enum object");
    }
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    self->base.type_code = DDS_TypeCodeFactory_create_enum_tc_ex(self->base.factory, tcName,
                                                                 ddsxml::extensibilityOf(flags), nullptr, &ex);
    if (self->base.type_code == nullptr) {
        return fail("enum typecode");
    }
    // Unlike the flags, the mask does use the module as its source when the attribute is missing.
    // Flat data is passed as 0, so the rule that ties flat data to one representation does not
    // apply.
    const DDS_UnsignedLong mask =
            DDS_XMLModule_parseDataRepresentationMask(ddsxml::parentModule(parent), 0, attr, context);
    if (mask == 0) {
        return fail("allowed_data_representation");
    }
    applySettings(self->base.type_code, flags, mask);
    self->next_value = 0;
    // The enum is added at the tail, which keeps the list in order of creation. prev must be taken
    // from the old tail before last is overwritten. When the parent yields no list, the enum is
    // not linked.
    DDS_XMLEnumList *list = DDS_XMLTypes_getEnumList(parent);
    if (list != nullptr) {
        self->list = list;
        self->prev = list->last;
        if (list->last != nullptr) {
            list->last->next = self;
        } else {
            list->first = self;
        }
        list->last = self;
        ++list->count;
    }
    return &self->base.base;
}

// Unlinking has to come first: the list and the neighbours still point at the element and would be
// left with dangling pointers.
void enumDelete(DDS_XMLObject *object)
{
    if (object == nullptr) {
        return;
    }
    enumUnlink(reinterpret_cast<DDS_XMLEnum *>(object));
    deleteTypeCodeElement(object);
}

// Adds one enumerator. Without a value attribute it gets the previous value plus one, starting
// from 0: A, B with value 10, and C become 0, 10 and 11. The counter moves only after the
// enumerator was accepted.
void enumOnStart(DDS_XMLObject *object, const char *tag, const char **attr, DDS_XMLContext *context)
{
    const char *METHOD = "DDS_XMLEnum_on_start_tag";
    if (object == nullptr || tag == nullptr || object->contentNotProcessed || std::strcmp(tag, "enumerator") != 0) {
        return;
    }
    auto *self = reinterpret_cast<DDS_XMLEnum *>(object);
    const int line = ddsxml::lineOf(context);
    const char *name = VOXXMLHelper_getAttribute(attr, "name");
    if (name == nullptr) {
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_REQUIRED_ATTRIBUTE_FAILURE_ds, line,
                            "name");
        context->error = 1;
        return;
    }
    DDS_Long value = self->next_value;
    const char *valueText = VOXXMLHelper_getAttribute(attr, "value");
    // Only an enumerator without a value is refused after the largest one. An explicit value is
    // still allowed and restarts the count from there.
    if (valueText == nullptr && self->next_value_exhausted) {
        DDSLog_exceptionTemplateFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                    "At Line: %d. Enumerator '%s' follows the largest value and has none.\n", line,
                                    name);
        context->error = 1;
        return;
    }
    if (valueText != nullptr) {
        DDS_ExpressionValue evaluated;
        std::memset(&evaluated, 0, sizeof(evaluated));
        evaluated.kind = DDS_TK_LONGLONG;
        // Nothing is put off here, unlike for union labels and consts: any result other than OK is
        // an error, so the names used in the expression must already be known.
        if (DDS_XMLObject_evaluate_expression(object, &evaluated, valueText, 1, line, context) !=
            DDS_EXPRESSION_RESULT_OK) {
            DDSLog_exceptionTemplateFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                        "At Line: %d. Enumerator value '%s' cannot be evaluated.\n", line, valueText);
            context->error = 1;
            return;
        }
        // The test runs on the 64-bit result, before the cast below could cut it down to a
        // different 32-bit value.
        if (evaluated.value.ll > 2147483647LL || evaluated.value.ll < -2147483648LL) {
            DDSLog_exceptionTemplateFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                        "At Line: %d. Enumerator value '%s' outside range.\n", line, valueText);
            context->error = 1;
            return;
        }
        value = static_cast<DDS_Long>(evaluated.value.ll);
    }
    bool isDefault = false;
    if (!ddsxml::readBoolean(METHOD, attr, "defaultLiteral", false, &isDefault, context)) {
        return;
    }
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    // A negative result means that the enumerator was refused. next_value is then left alone, so
    // the refused entry does not use up a number.
    if (ddsxml::addIndexedEnumerator(&self->base, name, value, &ex) < 0) {
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_PARSE_FAILURE_ds, line,
                            "error processing enumerator: name or value already used");
        context->error = 1;
        return;
    }
    // The default is stored as the enumerator's value, not its position: an enumerator with value
    // 5 in first place stores 5. If several are marked, the last one stays.
    if (isDefault) {
        self->base.type_code->_annotations.defaultValue.kind = DDS_TK_ENUM;
        self->base.type_code->_annotations.defaultValue.value.enumValue = value;
    }
    // The enumerator after the largest value has none: it is refused when it comes.
    self->next_value_exhausted = value == 2147483647 ? 1 : 0;
    // Adding 1 to 2147483647 would overflow a signed 32-bit integer, so the value is held there
    // and next_value_exhausted records that the end was reached.
    self->next_value = value == 2147483647 ? value : value + 1;
}

// ---- bitset ------------------------------------------------------------------------------------

DDS_XMLObject *bitsetNew(DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr, DDS_XMLContext *context)
{
    const char *METHOD = "DDS_XMLBitset_new";
    // Without the attribute, 32 selects the unsigned long type further down. The bound is read
    // before the allocation, so a failed conversion leaves nothing to release.
    DDS_Long bitBound = 32;
    const char *boundText = VOXXMLHelper_getAttribute(attr, "bitBound");
    if (boundText != nullptr && !ddsxml::readInteger(METHOD, boundText, &bitBound, context)) {
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_PARSER_NUMERIC_CONVERSION_FAILURE_ss, "bitBound",
                            boundText);
        return nullptr;
    }
    auto *self = allocate<DDS_XMLBitset>(context);
    if (self == nullptr) {
        return nullptr;
    }
    if (!DDS_XMLTypeCode_initialize(&self->base, cls, parent, VOXXMLHelper_getAttribute(attr, "name"))) {
        VOXOsapiHeap_freeStructure(self);
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, "XML bitset object");
        context->error = 1;
        return nullptr;
    }
    // The two sequences run in parallel: entry i of flag_names belongs to entry i of flag_values.
    // They are initialized before the cleanup function below is defined, since it finalizes both.
    DDS_StringSeq_initialize(&self->flag_names);
    DDS_LongSeq_initialize(&self->flag_values);
    // The first flag without a value gets 1, and later ones count on from the flag before them.
    self->next_flag_value = 1;
    self->bit_bound = bitBound;
    auto fail = [&](const char *what) -> DDS_XMLObject * {
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, what);
        DDS_StringSeq_finalize(&self->flag_names);
        DDS_LongSeq_finalize(&self->flag_values);
        deleteTypeCodeElement(&self->base.base);
        context->error = 1;
        return nullptr;
    };
    const char *tcName = DDS_XMLTypeCode_get_dds_typecode_name(&self->base.base);
    if (tcName == nullptr) {
        return fail("XML bitset object");
    }
    // Picks the narrowest of the four unsigned types that holds bitBound bits: 8 gives octet, 9
    // gives unsigned short, 33 gives unsigned long long. Zero, negative numbers and anything above
    // 64 match no range and are refused.
    const DDS_TypeCode *aliased = bitBound >= 1 && bitBound <= 8     ? &DDS_g_tc_octet
                                  : bitBound >= 9 && bitBound <= 16  ? &DDS_g_tc_ushort
                                  : bitBound >= 17 && bitBound <= 32 ? &DDS_g_tc_ulong
                                  : bitBound >= 33 && bitBound <= 64 ? &DDS_g_tc_ulonglong
                                                                     : nullptr;
    if (aliased == nullptr) {
        return fail("invalid bitBound");
    }
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    // The type code is a plain alias of the chosen integer type. The flag names and values are not
    // part of it here; they stay in the element's two sequences.
    self->base.type_code = DDS_TypeCodeFactory_create_alias_tc(self->base.factory, tcName, aliased, 0, &ex);
    if (self->base.type_code == nullptr) {
        return fail("bitset typecode");
    }
    return &self->base.base;
}

// The sequences are released before the shared cleanup, which frees the structure that contains
// them.
void bitsetDelete(DDS_XMLObject *object)
{
    if (object == nullptr) {
        return;
    }
    auto *self = reinterpret_cast<DDS_XMLBitset *>(object);
    DDS_StringSeq_finalize(&self->flag_names);
    DDS_LongSeq_finalize(&self->flag_values);
    deleteTypeCodeElement(object);
}

// Adds a flag to both sequences or to neither, so that an index stays valid for names and values
// alike.
void bitsetOnStart(DDS_XMLObject *object, const char *tag, const char **attr, DDS_XMLContext *context)
{
    const char *METHOD = "DDS_XMLBitset_on_start_tag";
    if (object == nullptr || tag == nullptr || object->contentNotProcessed || std::strcmp(tag, "flag") != 0) {
        return;
    }
    auto *self = reinterpret_cast<DDS_XMLBitset *>(object);
    const char *name = VOXXMLHelper_getAttribute(attr, "name");
    if (name == nullptr) {
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_REQUIRED_ATTRIBUTE_FAILURE_ds,
                            ddsxml::lineOf(context), "name");
        context->error = 1;
        return;
    }
    DDS_Long value = self->next_flag_value;
    const char *valueText = VOXXMLHelper_getAttribute(attr, "value");
    if (valueText != nullptr && !ddsxml::readInteger(METHOD, valueText, &value, context)) {
        return;
    }
    const DDS_Long length = DDS_StringSeq_get_length(&self->flag_names);
    // The names may have grown when the values could not, so on failure the name sequence is cut
    // back to the old length.
    if (!DDS_StringSeq_ensure_length(&self->flag_names, length + 1, length + 8) ||
        !DDS_LongSeq_ensure_length(&self->flag_values, length + 1, length + 8)) {
        DDSLog_exceptionTemplateFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_SET_TEMPLATE,
                                    "Length (%d) in member name sequence\n", length + 1);
        DDS_StringSeq_set_length(&self->flag_names, length);
        context->error = 1;
        return;
    }
    // The attribute text belongs to the parser, so the sequence gets its own copy, which is
    // released along with the sequence.
    char **slot = DDS_StringSeq_get_reference(&self->flag_names, length);
    *slot = DDS_String_dup(name);
    if (*slot == nullptr) {
        // Both sequences are already one longer at this point, so both are shortened; otherwise an
        // entry without a name would remain.
        DDS_StringSeq_set_length(&self->flag_names, length);
        DDS_LongSeq_set_length(&self->flag_values, length);
        flagFailure(METHOD, context, "error processing flag");
        return;
    }
    *DDS_LongSeq_get_reference(&self->flag_values, length) = value;
    // The counter goes up by one and not to the next power of two: after a flag with value 4, a
    // flag without a value gets 5.
    self->next_flag_value = value + 1;
}

// ---- typedef -----------------------------------------------------------------------------------

DDS_XMLObject *typedefNew(DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr, DDS_XMLContext *context)
{
    const char *METHOD = "DDS_XMLTypedef_new";
    auto *self = allocate<DDS_XMLTypedef>(context);
    if (self == nullptr) {
        return nullptr;
    }
    if (!DDS_XMLTypeCode_initialize(&self->base, cls, parent, VOXXMLHelper_getAttribute(attr, "name"))) {
        VOXOsapiHeap_freeStructure(self);
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, "XML typedef object");
        context->error = 1;
        return nullptr;
    }
    // A typedef describes its type in its own attributes, so they are handed to the member code
    // right here and no child tag is needed.
    if (!DDS_XMLTypeCode_process_member(&self->base, attr, context)) {
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_s, "error processing typedef");
        // The name may have been stored before processing failed. deleteTypeCodeElement does not
        // handle this field, so it is released while the structure still exists.
        if (self->non_basic_type_name != nullptr) {
            VOXOsapiHeap_freeString(self->non_basic_type_name);
        }
        deleteTypeCodeElement(&self->base.base);
        context->error = 1;
        return nullptr;
    }
    return &self->base.base;
}

// The type name is the one field the typedef adds to the shared cleanup, and it has to go before
// the structure does.
void typedefDelete(DDS_XMLObject *object)
{
    if (object == nullptr) {
        return;
    }
    auto *self = reinterpret_cast<DDS_XMLTypedef *>(object);
    if (self->non_basic_type_name != nullptr) {
        VOXOsapiHeap_freeString(self->non_basic_type_name);
    }
    deleteTypeCodeElement(object);
}

// ---- const -------------------------------------------------------------------------------------

// Evaluation kind of a const's type name; FALSE for a type whose value is not evaluable.
bool constKind(const char *type, DDS_TCKind *kind)
{
    // Integers are evaluated in 64 bits with the sign of their group, so large uint64 values keep
    // their meaning. boolean counts as unsigned and char as signed. When a name is in none of the
    // lists, kind is not written, so the caller has to preset it.
    static const char *const UNSIGNED[] = {"boolean", "octet", "byte", "uint8", "unsignedShort", "uint16",
                                           "unsignedLong", "uint32", "unsignedLongLong", "uint64"};
    static const char *const SIGNED[] = {"char", "char8", "int8", "short", "int16", "wchar", "char16", "char32",
                                         "long", "int32", "longLong", "int64"};
    static const char *const DOUBLES[] = {"float", "float32", "double", "float64"};
    for (const char *t : UNSIGNED) {
        if (std::strcmp(t, type) == 0) {
            *kind = DDS_TK_ULONGLONG;
            return true;
        }
    }
    for (const char *t : SIGNED) {
        if (std::strcmp(t, type) == 0) {
            *kind = DDS_TK_LONGLONG;
            return true;
        }
    }
    for (const char *t : DOUBLES) {
        if (std::strcmp(t, type) == 0) {
            *kind = DDS_TK_DOUBLE;
            return true;
        }
    }
    return false;
}

// Goes through the addresses of the three owned strings so that each pointer can be reset after
// its release. Null entries are skipped, which makes it usable for a const whose construction
// stopped halfway.
void constFree(DDS_XMLConst *self)
{
    for (char **text : {&self->expression, &self->type, &self->non_basic_type_name}) {
        if (*text != nullptr) {
            VOXOsapiHeap_freeString(*text);
            *text = nullptr;
        }
    }
}

// Works in three stages: copy the texts, find the kind of evaluation, then evaluate. The work can
// be put off at two points, when the named type or a name in the expression is not known yet; in
// both cases a symbol is recorded and the const is returned as a valid element.
DDS_XMLObject *constNew(DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr, DDS_XMLContext *context)
{
    const char *METHOD = "DDS_XMLConst_new";
    auto *self = newNamedElement<DDS_XMLConst>(METHOD, "XML const object", cls, parent, attr, context);
    if (self == nullptr) {
        return nullptr;
    }
    // The strings are released first, while the structure that points to them exists. A const is
    // not a type code element, so it is finalized with VOXXMLObject_finalize.
    auto fail = [&]() -> DDS_XMLObject * {
        constFree(self);
        VOXXMLObject_finalize(&self->base);
        VOXOsapiHeap_freeStructure(self);
        context->error = 1;
        return nullptr;
    };
    const int line = ddsxml::lineOf(context);
    const char *expression = VOXXMLHelper_getAttribute(attr, "value");
    const char *type = VOXXMLHelper_getAttribute(attr, "type");
    if (expression == nullptr || type == nullptr) {
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_REQUIRED_ATTRIBUTE_FAILURE_ds, line,
                            expression == nullptr ? "expression" : "type");
        return fail();
    }
    // The const keeps its own copies, because the attribute array belongs to the parser and the
    // expression may be needed again when its evaluation is put off.
    if (!ddsxml::copyText(&self->expression, expression) || !ddsxml::copyText(&self->type, type)) {
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRING_d,
                            static_cast<int>(std::strlen(expression)));
        return fail();
    }
    // This is the kind until the type is known. A basic type name, or the check of a named type,
    // can replace it below.
    self->value.kind = DDS_TK_LONGLONG;
    if (std::strcmp(type, "nonBasic") == 0) {
        const char *typeName = VOXXMLHelper_getAttribute(attr, "nonBasicTypeName");
        if (typeName == nullptr) {
            DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_REQUIRED_ATTRIBUTE_FAILURE_ds, line,
                                "nonBasicTypeName");
            return fail();
        }
        if (!ddsxml::copyText(&self->non_basic_type_name, typeName)) {
            DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRING_d,
                                static_cast<int>(std::strlen(typeName)));
            return fail();
        }
        DDS_XMLObject *found = VOXXMLObject_lookUp(&self->base, typeName);
        // The type is put off in the same two cases as a base type. Its kind decides how to
        // evaluate, so the expression cannot be evaluated either and the constructor ends here.
        if (found == nullptr || (DDS_XMLTypeCode_is_type_tag(found->tagName) &&
                                 DDS_XMLTypeCode_has_unresolved_symbols(reinterpret_cast<DDS_XMLTypeCode *>(found)))) {
            if (ddsxml::recordSymbol(METHOD, DDS_XML_SYMBOL_CONSTANT_TYPE, &self->base, typeName, context) ==
                nullptr) {
                return fail();
            }
            return &self->base;
        }
        DDS_XMLSymbol probe;
        std::memset(&probe, 0, sizeof(probe));
        probe.owner = &self->base;
        probe.text = const_cast<char *>(typeName);
        probe.line = line;
        probe.resolved = found;
        // This call does more than check: through probe.owner it sets evaluable and value.kind in
        // this const, and the evaluation below depends on both.
        if (!DDS_XMLConst_validateConstTypeSymbol(&probe)) {
            return fail();
        }
    } else {
        DDS_TCKind kind = DDS_TK_LONGLONG;
        // A name that constKind does not list, such as a string type, is not an error. The const
        // is kept with evaluable at 0, and its expression stays as text.
        self->evaluable = constKind(type, &kind) ? 1 : 0;
        self->value.kind = kind;
    }
    if (!self->evaluable) {
        return &self->base;
    }
    // value.kind was set by the steps above and goes in with the call; the result comes back in
    // the same structure.
    const int rc = DDS_XMLObject_evaluate_expression(&self->base, &self->value, expression, 0, line, context);
    if (rc == DDS_EXPRESSION_RESULT_UNRESOLVED) {
        if (ddsxml::recordSymbol(METHOD, DDS_XML_SYMBOL_EXPRESSION, &self->base, expression, context) == nullptr) {
            return fail();
        }
        // Marks the value as still open. The symbol recorded above carries the expression that has
        // to be evaluated.
        self->resolved = 0;
        return &self->base;
    }
    if (rc != DDS_EXPRESSION_RESULT_OK) {
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_s, "error evaluating const expression");
        return fail();
    }
    return &self->base;
}

// Follows the same order as the cleanup in constNew: strings, base object, then the structure.
void constDelete(DDS_XMLObject *object)
{
    if (object == nullptr) {
        return;
    }
    auto *self = reinterpret_cast<DDS_XMLConst *>(object);
    constFree(self);
    VOXXMLObject_finalize(object);
    VOXOsapiHeap_freeStructure(object);
}

}  // namespace

extern "C" {

// Decides whether the type found can be the type of a const and, if so, stores in the const how it
// is to be evaluated. The owner must be a const element and resolved must be set; otherwise the
// result is false, with no log entry. constNew calls it with a temporary symbol.
DDS_Boolean DDS_XMLConst_validateConstTypeSymbol(DDS_XMLSymbol *symbol)
{
    if (symbol == nullptr || symbol->resolved == nullptr || !ddsxml::tagIs(symbol->owner, "const")) {
        return DDS_BOOLEAN_FALSE;
    }
    auto *constant = reinterpret_cast<DDS_XMLConst *>(symbol->owner);
    DDS_XMLObject *found = symbol->resolved;
    // The tag test also protects the cast to DDS_XMLTypeCode below, since a lookup by name can
    // return other elements.
    if (!tagIs(found, "typedef") && !tagIs(found, "enum")) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                 "At Line: %d. Type '%s' with tag name '%s' is not a typedef or enum.\n", symbol->line,
                                 symbol->text, found->tagName);
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_TypeCode *tc = reinterpret_cast<DDS_XMLTypeCode *>(found)->type_code;
    // A typedef is judged by the type behind it: a typedef of long is treated as long.
    if (tc != nullptr && DDS_TypeCode_kind(tc, nullptr) == DDS_TK_ALIAS) {
        tc = DDS_TypeCode_get_content_no_alias(tc);
    }
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    // A typedef or enum can be without a type code, so the kind is asked for only when there is
    // one. A missing type code and a failed query are then reported alike.
    const DDS_TCKind kind = tc != nullptr ? DDS_TypeCode_kind(tc, &ex) : DDS_TK_NULL;
    if (tc == nullptr || ex != DDS_EXCEPTION_NONE) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_GET_FAILURE_s, "typecode kind");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TCKind evaluation = DDS_TK_LONGLONG;
    // On success the helper has turned the type's kind into one of the kinds used for evaluation.
    // Setting evaluable is what lets constNew go on to evaluate the expression.
    if (DDS_ExpressionValue_setPrimitiveDiscriminator(&evaluation, kind)) {
        constant->evaluable = 1;
        constant->value.kind = evaluation;
        return DDS_BOOLEAN_TRUE;
    }
    // These types are accepted for a const, but their values are not computed. The true result
    // lets constNew return the element with its text only.
    if (kind == DDS_TK_STRING || kind == DDS_TK_WSTRING || kind == DDS_TK_LONGDOUBLE) {
        constant->evaluable = 0;
        return DDS_BOOLEAN_TRUE;
    }
    DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                             "At Line: %d. Resolved constant type '%s' is not a primitive or enum.\n", symbol->line,
                             symbol->text);
    return DDS_BOOLEAN_FALSE;
}

// Merges an element's own attributes with inherited settings. Extensibility falls back to the base
// type; transfer mode and language binding fall back to the module. An attribute that is present
// blocks inheritance even if it sets no bit: "inband" under a shmem_ref module leaves that bit
// clear. The result is 0 for no flags as well as for a failure, so callers must test
// context->error.
DDS_UnsignedLong DDS_XMLModule_parseAnnotationFlags(DDS_XMLModule *module, const char **attr, const DDS_TypeCode *base,
                                                    DDS_XMLContext *context)
{
    const char *METHOD = "DDS_XMLModule_parseAnnotationFlags";
    DDS_UnsignedLong flags = 0;
    const char *extensibility = VOXXMLHelper_getAttribute(attr, "extensibility");
    if (extensibility != nullptr) {
        // Only mutable and final have a bit. "extensible" and "appendable" are accepted and leave
        // both clear, just as a base of that kind does further down.
        if (std::strcmp(extensibility, "mutable") == 0) {
            flags |= DDS_TYPECODE_MUTABLE_FLAG;
        } else if (std::strcmp(extensibility, "final") == 0) {
            flags |= DDS_TYPECODE_FINAL_FLAG;
        } else if (std::strcmp(extensibility, "extensible") != 0 && std::strcmp(extensibility, "appendable") != 0) {
            flagFailure(METHOD, context,
                        "extensibility value not valid (expected 'final', 'extensible', 'appendable', or 'mutable')");
            return 0;
        }
    } else if (base != nullptr) {
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        // The base is asked only when the element has no extensibility attribute. The module's
        // extensibility is not consulted at all.
        const DDS_ExtensibilityKind kind = DDS_TypeCode_extensibility_kind(base, &ex);
        if (ex != DDS_EXCEPTION_NONE) {
            DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_GET_FAILURE_s, "base extensibility kind");
            context->error = 1;
            return 0;
        }
        flags |= kind == DDS_FINAL_EXTENSIBILITY     ? DDS_TYPECODE_FINAL_FLAG
                 : kind == DDS_MUTABLE_EXTENSIBILITY ? DDS_TYPECODE_MUTABLE_FLAG
                                                     : 0u;
    }
    const char *transfer = VOXXMLHelper_getAttribute(attr, "transferMode");
    if (transfer != nullptr) {
        if (std::strcmp(transfer, "shmem_ref") == 0) {
            flags |= DDS_TYPECODE_SHMEM_REF_FLAG;
        } else if (std::strcmp(transfer, "inband") != 0) {
            flagFailure(METHOD, context, "transferMode value not valid (expected 'inband' or 'shmem_ref')");
            return 0;
        }
    } else if (module != nullptr) {
        // Just this one bit is taken from the module; copying all its flags would also pass its
        // extensibility on to the types inside it.
        flags |= module->annotation_flags & DDS_TYPECODE_SHMEM_REF_FLAG;
    }
    const char *binding = VOXXMLHelper_getAttribute(attr, "languageBinding");
    if (binding != nullptr) {
        if (std::strcmp(binding, "flat_data") == 0) {
            flags |= DDS_TYPECODE_FLAT_DATA_FLAG;
        } else if (std::strcmp(binding, "plain") != 0) {
            flagFailure(METHOD, context, "languageBinding value not valid (expected 'plain' or 'flat_data')");
            return 0;
        }
    } else if (module != nullptr) {
        // Taken over bit by bit for the same reason. A type inside a flat data module thereby also
        // comes under the mask rule for flat data.
        flags |= module->annotation_flags & DDS_TYPECODE_FLAT_DATA_FLAG;
    }
    return flags;
}

// Returns the allowed representations as a bit mask, or 0 after a failure. The sources in order
// are allowed_data_representation, the deprecated data_representation, and then a default. Callers
// must parse the flags first, because flat_data affects both the default and the last check.
DDS_UnsignedLong DDS_XMLModule_parseDataRepresentationMask(DDS_XMLModule *module, DDS_Boolean flat_data,
                                                           const char **attr, DDS_XMLContext *context)
{
    const char *METHOD = "DDS_XMLModule_parseDataRepresentationMask";
    const char *attribute = "allowed_data_representation";
    const char *text = VOXXMLHelper_getAttribute(attr, attribute);
    // The old attribute is looked at only when the new one is missing, so the warning does not
    // appear if both are given.
    if (text == nullptr) {
        attribute = "data_representation";
        text = VOXXMLHelper_getAttribute(attr, attribute);
        if (text != nullptr) {
            DDSLog_warnTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_DEPRECATED_TEMPLATE,
                                "attribute '%s' is deprecated and will be removed in future versions. Use '%s' "
                                "instead.\n",
                                "data_representation", "allowed_data_representation");
        }
    }
    DDS_UnsignedLong mask = 0;
    if (text == nullptr) {
        // Flat data is tested before the module: a flat type in a module with mask 5 gets 4 and so
        // passes the check below. The 5 applies to other types that have no module.
        mask = flat_data ? 4u : module != nullptr ? module->data_representation_mask : 5u;
    } else {
        mask = DDS_XMLHelper_data_representation_mask_from_str(attribute, text);
        if (mask == 0) {
            DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_PARSE_FAILURE_dss,
                                ddsxml::lineOf(context), "Invalid allowed_data_representation", attribute);
            context->error = 1;
            return 0;
        }
    }
    // Only an explicit attribute can fail here, since the default for flat data is already 4. The
    // mask must be exactly 4: a mask of 5 contains that bit and is still refused.
    if (flat_data && mask != 4u) {
        flagFailure(METHOD, context,
                    "language_binding set to flat_data requires allowed_data_representation set to xcdr2");
        return 0;
    }
    return mask;
}

// Connects a type element's tag to the functions that create, fill, save and destroy it. The
// destroy function has to match the create function, because enum, union, bitset, typedef and
// const hold more than the shared cleanup releases. For an unknown tag the result is false and m
// is left unchanged.
DDS_Boolean DDS_XMLTypeElement_get_methods(const char *tag, DDS_XMLElementMethods *m)
{
    if (tag == nullptr || m == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // Fills all five entries at once, so none keeps an older value, and returns true so that a
    // branch can fill the table and report success in one statement.
    const auto set = [m](VOXXMLOnStartTagFunction s, VOXXMLOnEndTagFunction e, VOXXMLNewObjectFunction c,
                         VOXXMLDeleteObjectFunction d, VOXXMLSaveFunction v) {
        m->on_start_tag = s;
        m->on_end_tag = e;
        m->create = c;
        m->destroy = d;
        m->save = v;
        return DDS_BOOLEAN_TRUE;
    };
    if (std::strcmp(tag, "types") == 0) {
        return set(DDS_XMLTypes_on_start_tag, DDS_XMLTypes_on_end_tag, DDS_XMLTypes_new, DDS_XMLTypes_delete,
                   DDS_XMLTypes_save);
    }
    if (std::strcmp(tag, "type_library") == 0) {
        // Works like types, except that the save entry is null.
        return set(DDS_XMLTypes_on_start_tag, DDS_XMLTypes_on_end_tag, DDS_XMLTypes_new, DDS_XMLTypes_delete, nullptr);
    }
    if (std::strcmp(tag, "module") == 0) {
        return set(nothingOnStart, nothingOnEnd, moduleNew, plainDelete, DDS_XMLModule_save);
    }
    if (std::strcmp(tag, "struct") == 0) {
        // DDS_XMLStruct_new is registered and not DDS_XMLStruct_newI, so that the baseType test
        // runs for each struct read from XML.
        return set(memberOnStart, nothingOnEnd, DDS_XMLStruct_new, deleteTypeCodeElement, DDS_XMLStruct_save);
    }
    if (std::strcmp(tag, "valuetype") == 0 || std::strcmp(tag, "sparse_valuetype") == 0) {
        // Both tags share one set of functions; valueNew tells them apart by the tag name of the
        // class.
        return set(memberOnStart, nothingOnEnd, valueNew, deleteTypeCodeElement, DDS_XMLValueType_save);
    }
    if (std::strcmp(tag, "union") == 0) {
        return set(unionOnStart, nothingOnEnd, unionNew, unionDelete, DDS_XMLUnion_save);
    }
    if (std::strcmp(tag, "enum") == 0) {
        return set(enumOnStart, nothingOnEnd, enumNew, enumDelete, DDS_XMLEnum_save);
    }
    if (std::strcmp(tag, "bitset") == 0) {
        return set(bitsetOnStart, nothingOnEnd, bitsetNew, bitsetDelete, DDS_XMLBitset_save);
    }
    if (std::strcmp(tag, "typedef") == 0) {
        // A typedef, like a const, takes what it needs from its own attributes during
        // construction, so its tag callbacks have nothing to do.
        return set(nothingOnStart, nothingOnEnd, typedefNew, typedefDelete, DDS_XMLTypedef_save);
    }
    if (std::strcmp(tag, "const") == 0) {
        return set(nothingOnStart, nothingOnEnd, constNew, constDelete, DDS_XMLConst_save);
    }
    return DDS_BOOLEAN_FALSE;
}

}  // extern "C"
