// Saving XML type definitions: the text is rebuilt from each element's TypeCode.
#include <cstdio>
#include <cstring>

#include "redevadi/typecode/dds_c_typecode_xml.h"
#include "xml/dds_c_xml_typecode.h"
#include "xml/dds_c_xml_typecode_impl.hpp"
#include "xml/xml_save_context.h"

namespace {

// Turns parsed type elements back into XML text by writing tags into a save context. Structs,
// value types and unions go through saveAggregate, which writes the opening tag with its type-wide
// attributes, then the members one level deeper, then the closing tag. Member and typedef types
// share saveMemberType, which maps a TypeCode to the type attributes. Bitsets and constants are
// written from fields of their own element instead of a TypeCode. The context carries the output,
// the indentation depth and an error flag. Savers return early once that flag is set, and each one
// that raises the depth lowers it again.
void line(VOXXMLSaveContext *dst, const char *format, ...) __attribute__((format(printf, 2, 3)));

// One line at the context's depth.
void line(VOXXMLSaveContext *dst, const char *format, ...)
{
    // Indentation is written only here, so a tag built in pieces starts with line() and adds its
    // later attributes through VOXXMLSaveContext_freeform. Calling line() in the middle of a tag
    // would put indentation between its attributes.
    VOXXMLSaveContext_indent(dst);
    va_list args;
    va_start(args, format);
    VOXXMLSaveContext_freeform_v(dst, format, args);
    va_end(args);
}

// The result goes straight to a %s conversion, where a null pointer is undefined behaviour, so a
// type without a name gives an empty string.
const char *nameOf(const DDS_TypeCode *tc)
{
    const char *name = DDS_TypeCode_name(tc, nullptr);
    return name != nullptr ? name : "";
}

// type="..." and the attributes that describe a member type.
void saveMemberType(VOXXMLSaveContext *dst, const DDS_TypeCode *type, DDS_Short visibility)
{
    const char *basic = nullptr;
    const DDS_TCKind kind = DDS_TypeCode_kind(type, nullptr);
    // Enums are kept out of this branch so that they reach the switch below and are written by
    // name as nonBasic types.
    if (kind != DDS_TK_ENUM && DDS_TCKind_is_primitive(kind)) {
        DDS_XMLTypeCode_get_basic_typename(type, &basic);
        VOXXMLSaveContext_freeform(dst, " type=\"%s\"", basic != nullptr ? basic : "unknown");
        return;
    }
    switch (kind) {
    case DDS_TK_STRING:
    case DDS_TK_WSTRING: {
        VOXXMLSaveContext_freeform(dst, " type=\"%s\"", kind == DDS_TK_STRING ? "string" : "wstring");
        const DDS_UnsignedLong bound = DDS_TypeCode_length(type, nullptr);
        // A bound of 0 stands for no bound to write, so the attribute is left out.
        if (bound != 0) {
            VOXXMLSaveContext_freeform(dst, " stringMaxLength=\"%u\"", static_cast<unsigned>(bound));
        }
        return;
    }
    case DDS_TK_SEQUENCE:
    case DDS_TK_ARRAY: {
        const DDS_TypeCode *content = DDS_TypeCode_content_type(type, nullptr);
        // An array of sequences keeps the sequence bound on the member.
        const DDS_TypeCode *element = content;
        // The array's content is a sequence here, so element steps one level further to what the
        // sequence holds. A 3 by 4 array of sequences of at most 10 longs becomes type="long"
        // sequenceMaxLength="10" arrayDimensions="3,4". The test element != content below
        // recognises this case again.
        if (kind == DDS_TK_ARRAY && DDS_TypeCode_kind(content, nullptr) == DDS_TK_SEQUENCE) {
            element = DDS_TypeCode_content_type(content, nullptr);
        }
        if (DDS_XMLTypeCode_get_basic_typename(element, &basic) != nullptr) {
            VOXXMLSaveContext_freeform(dst, " type=\"%s\"", basic);
        } else {
            VOXXMLSaveContext_freeform(dst, " type=\"nonBasic\" nonBasicTypeName=\"%s\"", nameOf(element));
        }
        // Strings keep their bound inside a collection too: without it the text reads back as
        // unbounded strings, another type.
        const DDS_TCKind elementKind = DDS_TypeCode_kind(element, nullptr);
        if (elementKind == DDS_TK_STRING || elementKind == DDS_TK_WSTRING) {
            const DDS_UnsignedLong bound = DDS_TypeCode_length(element, nullptr);
            if (bound != 0) {
                VOXXMLSaveContext_freeform(dst, " stringMaxLength=\"%u\"", static_cast<unsigned>(bound));
            }
        }
        // The sequence whose bound is written is the type itself for a plain sequence, and the
        // array's content for an array of sequences. A plain array has neither, so it gets no
        // sequenceMaxLength.
        if (kind == DDS_TK_SEQUENCE || element != content) {
            const DDS_UnsignedLong bound = DDS_TypeCode_length(kind == DDS_TK_SEQUENCE ? type : content, nullptr);
            if (bound != 0) {
                VOXXMLSaveContext_freeform(dst, " sequenceMaxLength=\"%u\"", static_cast<unsigned>(bound));
            }
        }
        if (kind == DDS_TK_ARRAY) {
            const DDS_UnsignedLong count = DDS_TypeCode_array_dimension_count(type, nullptr);
            // The first dimension opens the attribute and its quote, later ones add a comma and a
            // number, and the call after the loop closes the quote. Dimensions 2 and 5 give
            // arrayDimensions="2,5".
            for (DDS_UnsignedLong d = 0; d < count; ++d) {
                VOXXMLSaveContext_freeform(dst, d == 0 ? " arrayDimensions=\"%u" : ",%u",
                                           static_cast<unsigned>(DDS_TypeCode_array_dimension(type, d, nullptr)));
            }
            VOXXMLSaveContext_freeform(dst, "\"");
        }
        return;
    }
    case DDS_TK_ALIAS:
        // A member of a typedef'd type names the typedef, so that the alias stays in the type.
    case DDS_TK_STRUCT:
    case DDS_TK_UNION:
    case DDS_TK_ENUM:
    case DDS_TK_SPARSE:
        VOXXMLSaveContext_freeform(dst, " type=\"nonBasic\" nonBasicTypeName=\"%s\"", nameOf(type));
        return;
    // Visibility is always written here for a value type member, public included.
    // DDS_XMLTypeCode_save therefore skips its own visibility attribute for this kind, as a
    // repeated attribute would make the XML malformed.
    case DDS_TK_VALUE:
        VOXXMLSaveContext_freeform(dst, " type=\"nonBasic\" nonBasicTypeName=\"%s\" visibility=\"%s\"", nameOf(type),
                                   visibility == DDS_PRIVATE_MEMBER ? "private" : "public");
        return;
    default:
        VOXXMLSaveContext_freeform(dst, " type=\"unknown\"");
        return;
    }
}

// Writes one optional attribute in two steps: it first builds a format string around the attribute
// name, then has the helper print the value through it. For a float "min", the format becomes
// min="%.9g" with a leading space. A value of kind DDS_TK_NULL means the member has no such
// annotation, and nothing is written.
void saveValue(VOXXMLSaveContext *dst, const char *attribute, const DDS_AnnotationParameterValue &value)
{
    if (value.kind == DDS_TK_NULL) {
        return;
    }
    // The reader takes a default, min or max as an expression: a character is written as its code
    // (an expression has numbers, not characters) and a floating value with every digit it needs
    // to read back the same (six decimals would turn 1e-07 into 0).
    const char *valueFormat = value.kind == DDS_TK_CHAR     ? "%d"
                              : value.kind == DDS_TK_FLOAT  ? "%.9g"
                              : value.kind == DDS_TK_DOUBLE ? "%.17g"
                                                            : DDS_XMLHelper_getTcKindFormat(
                                                                      static_cast<DDS_TCKind>(value.kind));
    // A kind without a known format drops the whole attribute, since an attribute without a value
    // could not be read back.
    if (valueFormat == nullptr) {
        return;
    }
    char format[64];
    // The value format is passed as an argument, so its percent sign is copied as plain text and
    // takes effect only in the helper's later call.
    const int written = std::snprintf(format, sizeof(format), " %s=\"%s\"", attribute, valueFormat);
    // A truncated format would lose its closing quote, so the attribute is dropped when the text
    // and its terminator do not fit the 64 bytes.
    if (written <= 0 || static_cast<std::size_t>(written) >= sizeof(format)) {
        return;
    }
    DDS_XMLHelper_saveAnnotationParameterValue(dst, format, &value);
}

// Writes one caseDiscriminator for each label of the union member, so a case with labels 1 and 2
// gets two lines. The reserved default label is written as the word "default" and not as its
// number.
void saveLabels(VOXXMLSaveContext *dst, const DDS_TypeCode *tc, DDS_UnsignedLong index)
{
    const DDS_UnsignedLong count = DDS_TypeCode_member_label_count(tc, index, nullptr);
    for (DDS_UnsignedLong l = 0; l < count; ++l) {
        const DDS_Long label = DDS_TypeCode_member_label(tc, index, l, nullptr);
        if (label == DDS_XML_UNION_DEFAULT_LABEL) {
            line(dst, "<caseDiscriminator value=\"default\"/>\n");
        } else {
            line(dst, "<caseDiscriminator value=\"%d\"/>\n", label);
        }
    }
}

// Shared entry test of most savers. It must run before self or dst is used, because it is also
// their null check.
bool skipped(const DDS_XMLObject *self, const VOXXMLSaveContext *dst)
{
    return self == nullptr || dst == nullptr || dst->error != 0 || self->saveExcluded;
}

// The cast to DDS_XMLTypeCode relies on the object being the base part at the start of that
// struct. The same tag text is used to open and close the element, so the two always match. An
// element without a TypeCode still gets both tags, with nothing between them.
void saveAggregate(const DDS_XMLObject *self, VOXXMLSaveContext *dst, const char *tag)
{
    if (skipped(self, dst)) {
        return;
    }
    const auto *element = reinterpret_cast<const DDS_XMLTypeCode *>(self);
    DDS_XMLTypeCode_saveTopLevelTag(element, dst, tag, self->name != nullptr ? self->name : "");
    ++dst->depth;
    DDS_XMLTypeCode_save(element, dst);
    --dst->depth;
    line(dst, "</%s>\n", tag);
}

}  // namespace

extern "C" {

// Gives the XML name of a basic type, or null for kinds that have none, such as structs, enums and
// aliases. The name is both returned and stored through the optional pointer, which is set to null
// too, so a caller never keeps an old value. The strings are literals and must not be freed.
const char *DDS_XMLTypeCode_get_basic_typename(const DDS_TypeCode *tc, const char **name)
{
    const char *result = nullptr;
    if (tc != nullptr) {
        switch (DDS_TypeCode_kind(tc, nullptr)) {
        case DDS_TK_SHORT: result = "short"; break;
        case DDS_TK_LONG: result = "long"; break;
        case DDS_TK_USHORT: result = "unsignedShort"; break;
        case DDS_TK_ULONG: result = "unsignedLong"; break;
        case DDS_TK_FLOAT: result = "float"; break;
        case DDS_TK_DOUBLE: result = "double"; break;
        case DDS_TK_BOOLEAN: result = "boolean"; break;
        case DDS_TK_CHAR: result = "char"; break;
        case DDS_TK_OCTET: result = "octet"; break;
        case DDS_TK_STRING: result = "string"; break;
        case DDS_TK_LONGLONG: result = "longLong"; break;
        case DDS_TK_ULONGLONG: result = "unsignedLongLong"; break;
        case DDS_TK_LONGDOUBLE: result = "longDouble"; break;
        case DDS_TK_WCHAR: result = "wchar"; break;
        case DDS_TK_WSTRING: result = "wstring"; break;
        // Collections answer with the name of their innermost element, so a sequence of shorts
        // gives "short", and a sequence of structs gives null.
        case DDS_TK_SEQUENCE:
        case DDS_TK_ARRAY: result = DDS_XMLTypeCode_get_basic_typename(DDS_TypeCode_content_type(tc, nullptr), nullptr); break;
        default: break;
        }
    }
    if (name != nullptr) {
        *name = result;
    }
    return result;
}

// Any kind other than final and extensible comes out as "mutable".
const char *DDS_XMLTypeCode_extensibilityToStr(DDS_ExtensibilityKind kind)
{
    return kind == DDS_FINAL_EXTENSIBILITY ? "final" : kind == DDS_EXTENSIBLE_EXTENSIBILITY ? "extensible" : "mutable";
}

// The mask is used directly as the table index: bit 0 is xcdr, bit 1 is xml and bit 2 is xcdr2.
// Mask 5, bits 0 and 2, gives "xcdr|xcdr2". Masking with 7 ignores higher bits and keeps the index
// inside the eight entries, so the order of the table must not change.
const char *DDS_XMLTypeCode_data_representation_mask_to_str(DDS_UnsignedLong mask)
{
    static const char *const TEXTS[] = {"", "xcdr", "xml", "xcdr|xml", "xcdr2", "xcdr|xcdr2", "xml|xcdr2",
                                        "xcdr|xml|xcdr2"};
    return TEXTS[mask & 7u];
}

// Writes the opening tag up to its ">" and leaves the depth alone; the caller indents the content
// and writes the closing tag. Attributes are added only where the type differs from the defaults
// assumed here, which are extensible and representation mask 5. Without a TypeCode, only the name
// is written.
void DDS_XMLTypeCode_saveTopLevelTag(const DDS_XMLTypeCode *self, VOXXMLSaveContext *dst, const char *tag,
                                     const char *name)
{
    if (self == nullptr || dst == nullptr || dst->error) {
        return;
    }
    line(dst, "<%s name=\"%s\"", tag, name);
    const DDS_TypeCode *tc = self->type_code;
    if (tc == nullptr) {
        VOXXMLSaveContext_freeform(dst, ">\n");
        return;
    }
    // The base of a value type, so that the saved text reads back to the same type.
    const DDS_TCKind kind = DDS_TypeCode_kind(tc, nullptr);
    if (kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE) {
        const DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(tc, nullptr);
        // A missing base can show up as a null pointer or as a TypeCode of kind DDS_TK_NULL, and
        // both mean that there is no baseClass to write.
        if (base != nullptr && DDS_TypeCode_kind(base, nullptr) != DDS_TK_NULL) {
            VOXXMLSaveContext_freeform(dst, " baseClass=\"%s\"", nameOf(base));
        }
    }
    const DDS_ExtensibilityKind extensibility = DDS_TypeCode_extensibility_kind(tc, nullptr);
    if (extensibility != DDS_EXTENSIBLE_EXTENSIBILITY) {
        VOXXMLSaveContext_freeform(dst, " extensibility=\"%s\"", DDS_XMLTypeCode_extensibilityToStr(extensibility));
    }
    // These flags are bits of the raw _kind field, so they are tested there and not on the kind
    // returned by DDS_TypeCode_kind.
    if ((tc->_kind & DDS_TYPECODE_FLAT_DATA_FLAG) != 0) {
        VOXXMLSaveContext_freeform(dst, " languageBinding=\"flat_data\"");
    }
    if ((tc->_kind & DDS_TYPECODE_SHMEM_REF_FLAG) != 0) {
        VOXXMLSaveContext_freeform(dst, " transferMode=\"shmem_ref\"");
    }
    const DDS_UnsignedLong mask = DDS_TypeCode_data_representation_mask(tc, nullptr);
    // Mask 5 is xcdr together with xcdr2 and is treated as the default. A mask of 1 would be
    // written as "xcdr".
    if (mask != 5u) {
        VOXXMLSaveContext_freeform(dst, " allowed_data_representation=\"%s\"",
                                   DDS_XMLTypeCode_data_representation_mask_to_str(mask));
    }
    VOXXMLSaveContext_freeform(dst, ">\n");
}

// Writes only what lies between the tags: the discriminator for a union, then one member element
// per member, each wrapped in a case for unions. It expects the opening tag to be written and the
// depth to be raised already. The guards are repeated because it can be called without
// saveAggregate.
void DDS_XMLTypeCode_save(const DDS_XMLTypeCode *self, VOXXMLSaveContext *dst)
{
    if (self == nullptr || dst == nullptr || dst->error || self->base.saveExcluded || self->type_code == nullptr) {
        return;
    }
    const DDS_TypeCode *tc = self->type_code;
    const DDS_TCKind kind = DDS_TypeCode_kind(tc, nullptr);
    const bool isUnion = kind == DDS_TK_UNION;
    if (isUnion) {
        const DDS_TypeCode *discriminator = DDS_TypeCode_discriminator_type(tc, nullptr);
        const char *basic = nullptr;
        if (DDS_XMLTypeCode_get_basic_typename(discriminator, &basic) != nullptr) {
            line(dst, "<discriminator type=\"%s\"/>\n", basic);
        } else {
            line(dst, "<discriminator type=\"nonBasic\" nonBasicTypeName=\"%s\"/>\n", nameOf(discriminator));
        }
    }
    // These two flags follow the element's own tag and not the TypeCode kind. Unions match
    // neither, so their members get no key, optional or bitField attribute, and sparse value types
    // get no bitField.
    const bool aggregate = ddsxml::tagIs(&self->base, "struct") || ddsxml::tagIs(&self->base, "valuetype") ||
                           ddsxml::tagIs(&self->base, "sparse_valuetype");
    const bool bitFields = ddsxml::tagIs(&self->base, "struct") || ddsxml::tagIs(&self->base, "valuetype");
    const DDS_UnsignedLong count = DDS_TypeCode_member_count(tc, nullptr);
    // The first automatic id follows the base's members.
    DDS_Long firstId = isUnion ? 1 : 0;
    // Looks for the nearest base that has members and continues after its last id: if that id is
    // 4, the first member here is expected to have id 5. A value type base without members is
    // passed over in favour of its own base.
    if (kind == DDS_TK_VALUE) {
        for (const DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(tc, nullptr);
             base != nullptr && DDS_TypeCode_kind(base, nullptr) != DDS_TK_NULL;
             base = DDS_TypeCode_concrete_base_type(base, nullptr)) {
            const DDS_UnsignedLong baseCount = DDS_TypeCode_member_count(base, nullptr);
            if (baseCount > 0) {
                firstId = base->_members[baseCount - 1]._id + 1;
                break;
            }
            if (DDS_TypeCode_kind(base, nullptr) != DDS_TK_VALUE) {
                break;
            }
        }
    }
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        // Members are read straight from the _members array, as flags, ids, bits and annotations
        // are all taken from the same record.
        const DDS_TypeCodeMember &member = tc->_members[i];
        if (isUnion) {
            line(dst, "<case>\n");
            ++dst->depth;
            saveLabels(dst, tc, i);
        }
        // The member tag stays open from here until the "/>" below, so everything between must add
        // attributes only.
        line(dst, "<member name=\"%s\"", member._name != nullptr ? member._name : "");
        saveMemberType(dst, member._typeCode, member._visibility);
        if (aggregate && (member._memberFlags & DDS_TYPECODE_MEMBER_KEY) != 0) {
            VOXXMLSaveContext_freeform(dst, " key=\"true\"");
        }
        // Ids other than the automatic ones (a sparse value type has no automatic ids).
        const DDS_Long automatic = i == 0 ? firstId : tc->_members[i - 1]._id + 1;
        // An automatic id is one more than the previous member's id, whether or not that one was
        // explicit. With ids 0, 1, 10 and 11 only the third member gets an id attribute, as 11
        // follows from 10. In a union counting starts at 1, so a first member with id 1 gets none.
        if (ddsxml::tagIs(&self->base, "sparse_valuetype") || member._id != automatic) {
            VOXXMLSaveContext_freeform(dst, " id=\"%d\"", member._id);
        }
        // Only private is written, so public is the default for members of other kinds. Value type
        // members already have their visibility from saveMemberType.
        if (kind == DDS_TK_VALUE && member._visibility == DDS_PRIVATE_MEMBER &&
            DDS_TypeCode_kind(member._typeCode, nullptr) != DDS_TK_VALUE) {
            VOXXMLSaveContext_freeform(dst, " visibility=\"private\"");
        }
        // A member is optional when neither flag is set. A key member therefore never gets this
        // attribute, even if its required flag is clear.
        if (aggregate && (member._memberFlags & (DDS_TYPECODE_MEMBER_KEY | DDS_TYPECODE_MEMBER_REQUIRED)) == 0) {
            VOXXMLSaveContext_freeform(dst, " optional=\"true\"");
        }
        if (member._isPointer) {
            VOXXMLSaveContext_freeform(dst, " pointer=\"true\"");
        }
        if (bitFields && member._bits != DDS_TYPECODE_NOT_BITFIELD) {
            VOXXMLSaveContext_freeform(dst, " bitField=\"%d\"", member._bits);
        }
        saveValue(dst, "default", member._annotations.defaultValue);
        saveValue(dst, "min", member._annotations.minValue);
        saveValue(dst, "max", member._annotations.maxValue);
        VOXXMLSaveContext_freeform(dst, "/>\n");
        if (isUnion) {
            // The depth drops before the closing tag so that it lines up with its opening case.
            --dst->depth;
            line(dst, "</case>\n");
        }
    }
}

// The element carries no name, and its content comes entirely from the children's own savers. It
// does not test saveExcluded, so the tags are written even when that flag is set on the element.
void DDS_XMLTypes_save(const DDS_XMLObject *self, VOXXMLSaveContext *dst)
{
    if (self == nullptr || dst == nullptr || dst->error) {
        return;
    }
    line(dst, "<%s>\n", "types");
    DDS_XMLObject_save_children(const_cast<DDS_XMLObject *>(self), dst);
    line(dst, "</%s>\n", "types");
}

// An excluded module returns before its children are reached, so everything inside it is left out
// as well.
void DDS_XMLModule_save(const DDS_XMLObject *self, VOXXMLSaveContext *dst)
{
    if (skipped(self, dst)) {
        return;
    }
    line(dst, "<%s name=\"%s\">\n", "module", self->name != nullptr ? self->name : "");
    DDS_XMLObject_save_children(const_cast<DDS_XMLObject *>(self), dst);
    line(dst, "</%s>\n", "module");
}

// The tag follows the TypeCode: an element whose type is of value kind is saved as a valuetype,
// and everything else, including one without a TypeCode, as a struct. The null test on element is
// needed because this runs before saveAggregate checks self.
void DDS_XMLStruct_save(const DDS_XMLObject *self, VOXXMLSaveContext *dst)
{
    const auto *element = reinterpret_cast<const DDS_XMLTypeCode *>(self);
    const bool value = element != nullptr && element->type_code != nullptr &&
                       DDS_TypeCode_kind(element->type_code, nullptr) == DDS_TK_VALUE;
    saveAggregate(self, dst, value ? "valuetype" : "struct");
}

void DDS_XMLValueType_save(const DDS_XMLObject *self, VOXXMLSaveContext *dst)
{
    saveAggregate(self, dst, "valuetype");
}

// Only the tag is chosen here. The discriminator and the cases come from DDS_XMLTypeCode_save,
// which recognises a union by its TypeCode kind.
void DDS_XMLUnion_save(const DDS_XMLObject *self, VOXXMLSaveContext *dst)
{
    saveAggregate(self, dst, "union");
}

// Shares the opening tag with the aggregates but writes its own content, since enumerators have a
// name and an ordinal and no member type. Every ordinal is written, even consecutive ones. Without
// a TypeCode the count is 0 and the element stays empty.
void DDS_XMLEnum_save(const DDS_XMLObject *self, VOXXMLSaveContext *dst)
{
    if (skipped(self, dst)) {
        return;
    }
    const auto *element = reinterpret_cast<const DDS_XMLTypeCode *>(self);
    DDS_XMLTypeCode_saveTopLevelTag(element, dst, "enum", self->name != nullptr ? self->name : "");
    ++dst->depth;
    const DDS_TypeCode *tc = element->type_code;
    const DDS_UnsignedLong count = tc != nullptr ? DDS_TypeCode_member_count(tc, nullptr) : 0;
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        line(dst, "<enumerator name=\"%s\" value=\"%d\"/>\n", DDS_TypeCode_member_name(tc, i, nullptr),
             DDS_TypeCode_member_ordinal(tc, i, nullptr));
    }
    --dst->depth;
    line(dst, "</%s>\n", "enum");
}

// Flags come from two parallel sequences, where entry i of flag_names belongs to entry i of
// flag_values. The loop counts the names only, so both sequences must be kept at the same length.
void DDS_XMLBitset_save(const DDS_XMLObject *self, VOXXMLSaveContext *dst)
{
    if (skipped(self, dst)) {
        return;
    }
    auto *element = const_cast<DDS_XMLBitset *>(reinterpret_cast<const DDS_XMLBitset *>(self));
    line(dst, "<%s name=\"%s\" bitBound=\"%d\">\n", "bitset", self->name != nullptr ? self->name : "",
         element->bit_bound);
    ++dst->depth;
    const DDS_Long count = DDS_StringSeq_get_length(&element->flag_names);
    for (DDS_Long i = 0; i < count; ++i) {
        line(dst, "<flag name=\"%s\" value=\"%d\"/>\n", *DDS_StringSeq_get_reference(&element->flag_names, i),
             *DDS_LongSeq_get_reference(&element->flag_values, i));
    }
    --dst->depth;
    line(dst, "</%s>\n", "bitset");
}

// Writes a single self-closing tag that describes the type behind the alias. Without a TypeCode
// only the name remains.
void DDS_XMLTypedef_save(const DDS_XMLObject *self, VOXXMLSaveContext *dst)
{
    if (skipped(self, dst)) {
        return;
    }
    const auto *element = reinterpret_cast<const DDS_XMLTypedef *>(self);
    const DDS_TypeCode *tc = element->base.type_code;
    const DDS_TypeCode *aliased = tc != nullptr ? DDS_TypeCode_content_type(tc, nullptr) : nullptr;
    line(dst, "<%s name=\"%s\"", "typedef", self->name != nullptr ? self->name : "");
    // A typedef of another typedef refers to it by name instead of spelling out the final type, so
    // the chain of aliases is kept.
    if (aliased != nullptr && DDS_TypeCode_kind(aliased, nullptr) == DDS_TK_ALIAS) {
        VOXXMLSaveContext_freeform(dst, " type=\"nonBasic\" nonBasicTypeName=\"%s\"", nameOf(aliased));
    } else if (aliased != nullptr) {
        // Reusing the member code gives typedefs the same string bounds, sequence bounds and array
        // dimensions as members. The visibility argument matters only when the aliased type is a
        // value type.
        saveMemberType(dst, aliased, DDS_PUBLIC_MEMBER);
    }
    if (tc != nullptr && tc->_isPointer) {
        VOXXMLSaveContext_freeform(dst, " pointer=\"true\"");
    }
    VOXXMLSaveContext_freeform(dst, "/>\n");
}

// The value is written as the stored expression text and not as an evaluated number, so an
// expression such as 2 * 8 stays in that form. Missing type or expression text becomes an empty
// attribute, while nonBasicTypeName is left out altogether when it is null.
void DDS_XMLConst_save(const DDS_XMLObject *self, VOXXMLSaveContext *dst)
{
    if (skipped(self, dst)) {
        return;
    }
    const auto *element = reinterpret_cast<const DDS_XMLConst *>(self);
    line(dst, "<%s name=\"%s\" type=\"%s\"", "const", self->name != nullptr ? self->name : "",
         element->type != nullptr ? element->type : "");
    if (element->non_basic_type_name != nullptr) {
        VOXXMLSaveContext_freeform(dst, " nonBasicTypeName=\"%s\"", element->non_basic_type_name);
    }
    VOXXMLSaveContext_freeform(dst, " value=\"%s\"/>\n", element->expression != nullptr ? element->expression : "");
}

}  // extern "C"
