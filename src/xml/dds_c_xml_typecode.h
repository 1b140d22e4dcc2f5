/* Type definitions of XML documents: the elements types/type_library, module, struct, valuetype,
 * sparse_valuetype, union, enum, bitset, typedef and const.
 *
 * Every type element owns the DDS_TypeCode it defines, built through the TypeCode factory while the
 * document is read. A name that cannot be resolved yet (a type or constant defined further down)
 * leaves a placeholder and an unresolved symbol in the enclosing types container, which resolves
 * them all when its end tag is read. A name that never resolves, a cycle of typedefs, a constant
 * expression that fails, a repeated member name, id or union label, and a bound or enumerator
 * value out of range fail the parse with a message naming the line. */
#ifndef redevadi_xml_dds_c_xml_typecode_h
#define redevadi_xml_dds_c_xml_typecode_h

#include "redevadi/typecode/dds_c_typecode_factory.h"
#include "redevadi/common/dds_c_string_sequences.h"
#include "xml/dds_c_xml_expression.h"
#include "xml/dds_c_xml_object.h"

#define DDS_XML_AUTOID_SEQUENTIAL 0
#define DDS_XML_AUTOID_HASH 1
/* Label of the member of a union that takes every other discriminator value. */
#define DDS_XML_UNION_DEFAULT_LABEL 0x40000001
#define DDS_XML_EXPLICIT_ID_INITIAL_CAPACITY 32

/* Common part of the type elements. */
struct DDS_XMLTypeCode {
    DDS_XMLObject base;
    DDS_TypeCodeFactory *factory;
    DDS_TypeCode *type_code;
    DDS_Boolean top_level;
    DDS_Long autoid_kind;
    /* One flag per member index: the member's id came from an id attribute. */
    DDS_Boolean *explicit_ids;
    DDS_Long explicit_id_capacity;
    DDS_Long last_member_id;
    /* Levels of named types below this one (members, base, aliased type): 0 for a type made of
     * basic types only. Kept at most DDS_XML_TYPE_NESTING_MAX while the document is read. */
    DDS_Long nesting_depth;
    /* Names and ids of the type's members while the document is read (made on first use), so that
     * each new member is checked against them in constant time. */
    void *member_index;
};

/* Deepest nesting of named types a document may define. */
#define DDS_XML_TYPE_NESTING_MAX 64

struct DDS_XMLModule {
    DDS_XMLObject base;
    DDS_Long autoid_kind;
    DDS_UnsignedLong data_representation_mask;
    DDS_UnsignedLong annotation_flags;
};

struct DDS_XMLUnion {
    struct DDS_XMLTypeCode base;
    /* Labels of the case being read. */
    struct DDS_LongSeq case_labels;
    DDS_Long case_index;
    DDS_UnsignedLong annotation_flags;
    DDS_UnsignedLong data_representation_mask;
};

struct DDS_XMLEnumList;

struct DDS_XMLEnum {
    struct DDS_XMLTypeCode base;
    struct DDS_XMLEnumList *list;
    struct DDS_XMLEnum *next;
    struct DDS_XMLEnum *prev;
    DDS_Long next_value;
    /* The last enumerator took the largest value: the next one needs a value of its own. */
    DDS_Boolean next_value_exhausted;
};

/* The enums declared in a types container, in declaration order. */
struct DDS_XMLEnumList {
    struct DDS_XMLEnum *first;
    struct DDS_XMLEnum *last;
    DDS_Long count;
};

struct DDS_XMLBitset {
    struct DDS_XMLTypeCode base;
    DDS_Long bit_bound;
    DDS_Long next_flag_value;
    struct DDS_StringSeq flag_names;
    struct DDS_LongSeq flag_values;
};

struct DDS_XMLTypedef {
    struct DDS_XMLTypeCode base;
    /* The aliased type's element name when it is not a basic type (cycle detection). */
    char *non_basic_type_name;
};

struct DDS_XMLConst {
    DDS_XMLObject base;
    DDS_Boolean evaluable;
    DDS_Boolean resolved;
    char *expression;
    struct DDS_ExpressionValue value;
    char *type;
    char *non_basic_type_name;
};

typedef enum {
    DDS_XML_SYMBOL_MEMBER_TYPE = 0,
    DDS_XML_SYMBOL_BASE_TYPE = 1,
    DDS_XML_SYMBOL_DISCRIMINATOR_TYPE = 2,
    DDS_XML_SYMBOL_CONSTANT_TYPE = 3,
    DDS_XML_SYMBOL_EXPRESSION = 4
} DDS_XMLSymbolKind;

/* Item kinds of an expression symbol in a member attribute. */
#define DDS_XML_SYMBOL_ITEM_NONE 0
#define DDS_XML_SYMBOL_ITEM_STRING_BOUND 13
#define DDS_XML_SYMBOL_ITEM_SEQUENCE_BOUND 14
#define DDS_XML_SYMBOL_ITEM_ARRAY_DIMENSION 15

struct DDS_XMLSymbol;
struct DDS_XMLSymbolList {
    struct DDS_XMLSymbol *first;
    struct DDS_XMLSymbol *last;
    DDS_Long count;
};

typedef DDS_Boolean (*DDS_XMLSymbolValidateFunction)(struct DDS_XMLSymbol *symbol);
typedef void (*DDS_XMLSymbolReportFunction)(struct DDS_XMLSymbol *symbol);

/* A name (or an expression) that could not be resolved when it was read. */
struct DDS_XMLSymbol {
    struct DDS_XMLSymbolList *list;
    struct DDS_XMLSymbol *next;
    struct DDS_XMLSymbol *prev;
    DDS_XMLSymbolKind kind;
    DDS_XMLObject *owner;
    char *text;
    DDS_Long line;
    DDS_XMLSymbolReportFunction report;
    DDS_XMLSymbolValidateFunction validate;
    DDS_Long item_kind;
    DDS_Long member_index;
    DDS_Long dimension_index;
    DDS_Long label_index;
    DDS_XMLObject *resolved;
};

/* types and type_library. */
struct DDS_XMLTypes {
    DDS_XMLObject base;
    struct DDS_XMLSymbolList unresolved;
    struct DDS_XMLEnumList enums;
};

/* The callbacks of one element class. */
struct DDS_XMLElementMethods {
    VOXXMLOnStartTagFunction on_start_tag;
    VOXXMLOnEndTagFunction on_end_tag;
    VOXXMLNewObjectFunction create;
    VOXXMLDeleteObjectFunction destroy;
    VOXXMLSaveFunction save;
};

DDS_EXTERN_C_BEGIN

/* The callbacks of the type element classes: FALSE for a tag that is not one of them. */
DDSCDllExport DDS_Boolean DDS_XMLTypeElement_get_methods(const char *tag, struct DDS_XMLElementMethods *methods);

/* Common part. */
DDSCDllExport DDS_Boolean DDS_XMLTypeCode_initialize(struct DDS_XMLTypeCode *self,
                                                    DDS_XMLExtensionClass *extension_class, DDS_XMLObject *parent,
                                                    const char *name);
DDSCDllExport void DDS_XMLTypeCode_finalize(struct DDS_XMLTypeCode *self);
/* The owned TypeCode (not a copy; it lives as long as the element). */
DDSCDllExport DDS_TypeCode *DDS_XMLTypeCode_get_dds_typecode(struct DDS_XMLTypeCode *self);
DDSCDllExport DDS_Boolean DDS_XMLTypeCode_is_top_level(struct DDS_XMLTypeCode *self);
/* The name under which the element's TypeCode is made: its scoped name inside its types
 * container (modules joined with "::"); NULL when it has none. The text is the element's. */
DDSCDllExport const char *DDS_XMLTypeCode_get_dds_typecode_name(DDS_XMLObject *self);
DDSCDllExport DDS_Boolean DDS_XMLTypeCode_process_member(struct DDS_XMLTypeCode *self, const char **attr,
                                                        DDS_XMLContext *context);
DDSCDllExport DDS_Boolean DDS_XMLTypeCode_has_unresolved_symbols(struct DDS_XMLTypeCode *self);
/* Member attributes. The key attribute: absent FALSE; a bad word sets the context's error flag. */
DDSCDllExport DDS_Boolean DDS_XMLTypeCode_get_key_attribute(struct DDS_XMLTypeCode *self, const char **attr,
                                                           DDS_XMLContext *context);
/* The comma-separated dimensions of an array member into dimensions; a dimension that names a
 * constant not defined yet is 1 until the types container resolves it. */
DDSCDllExport DDS_Boolean DDS_XMLTypeCode_get_array_dimensions_from_str(struct DDS_XMLTypeCode *self,
                                                                      DDS_UnsignedLongSeq *dimensions,
                                                                      const char *text, DDS_Long member_index,
                                                                      DDS_XMLContext *context);
/* The default, min or max attribute (attribute) of a member of type type into annotations;
 * optional: the member is optional. An absent attribute succeeds with nothing set. */
DDSCDllExport DDS_Boolean DDS_XMLTypeCode_getAnnotationParameterValue(struct DDS_XMLTypeCode *self,
                                                                     const char **attr, DDS_XMLContext *context,
                                                                     DDS_TypeCodeAnnotations *annotations,
                                                                     const DDS_TypeCode *type,
                                                                     const char *attribute, DDS_Boolean optional);
DDSCDllExport DDS_Boolean DDS_TypeCode_has_unresolved_symbols(const DDS_TypeCode *tc);
/* TRUE for the tags of the elements that own a TypeCode. */
DDSCDllExport DDS_Boolean DDS_XMLTypeCode_is_type_tag(const char *tag);
/* Evaluates text in the scope of element into value (kind set by the caller): a result code of the
 * expression evaluator. */
DDSCDllExport int DDS_XMLObject_evaluate_expression(DDS_XMLObject *element, struct DDS_ExpressionValue *value,
                                                    const char *text, int report, DDS_Long line,
                                                    DDS_XMLContext *context);
DDSCDllExport int DDS_XMLTypeCode_get_const_value(struct DDS_ExpressionEvaluator *evaluator,
                                                  struct DDS_ExpressionValue *value, const char *name,
                                                  void *element);

/* The placeholder of a type not resolved yet: a static struct named "VOX_UnresolvedType". */
DDSCDllExport DDS_TypeCode *VOX_UnresolvedType_get_typecode(void);

/* Symbols and the types container. */
DDSCDllExport struct DDS_XMLSymbol *DDS_XMLSymbol_new(DDS_XMLSymbolKind kind, DDS_XMLObject *owner, const char *text,
                                                     DDS_XMLSymbolValidateFunction validate,
                                                     DDS_XMLSymbolReportFunction report, DDS_XMLContext *context);
DDSCDllExport void DDS_XMLSymbol_delete(struct DDS_XMLSymbol *self);
DDSCDllExport struct DDS_XMLSymbolList *DDS_XMLTypes_getUnresolvedSymbolsList(DDS_XMLObject *element);
DDSCDllExport struct DDS_XMLEnumList *DDS_XMLTypes_getEnumList(DDS_XMLObject *element);
DDSCDllExport void DDS_XMLTypes_deleteUnresolvedSymbols(struct DDS_XMLSymbolList *list);
DDSCDllExport DDS_XMLObject *DDS_XMLTypes_new(DDS_XMLExtensionClass *extension_class, DDS_XMLObject *parent,
                                              const char **attr, DDS_XMLContext *context);
DDSCDllExport void DDS_XMLTypes_delete(DDS_XMLObject *self);
/* The holder of the symbol and enum lists of type elements outside any types element: not part of
 * the element tree, owned by the root element. Zero-filled; NULL when it cannot be allocated. */
DDSCDllExport struct DDS_XMLTypes *DDS_XMLTypes_newDetached(void);
/* Deletes the holder's symbols and frees it. */
DDSCDllExport void DDS_XMLTypes_deleteDetached(struct DDS_XMLTypes *self);
DDSCDllExport void DDS_XMLTypes_on_start_tag(DDS_XMLObject *self, const char *tag, const char **attr,
                                             DDS_XMLContext *context);
DDSCDllExport void DDS_XMLTypes_on_end_tag(DDS_XMLObject *self, const char *tag, const char *text,
                                           DDS_XMLContext *context);

/* Validate and report callbacks of the symbols. */
DDSCDllExport DDS_Boolean DDS_XMLTypeCode_validateMemberTypeSymbol(struct DDS_XMLSymbol *symbol);
DDSCDllExport DDS_Boolean DDS_XMLTypeCode_validateBaseTypeSymbol(struct DDS_XMLSymbol *symbol);
DDSCDllExport DDS_Boolean DDS_XMLTypeCode_validateDiscriminatorTypeSymbol(struct DDS_XMLSymbol *symbol);
DDSCDllExport DDS_Boolean DDS_XMLConst_validateConstTypeSymbol(struct DDS_XMLSymbol *symbol);
DDSCDllExport void DDS_XMLTypeCode_reportNotFoundTypeSymbol(struct DDS_XMLSymbol *symbol);

/* Enumerator names in expressions: 0 found, 3 not found, 4 failure. */
DDSCDllExport int DDS_XMLEnum_get_enumerator_value_in_dom(DDS_Long *value, const char *name, DDS_XMLObject *element,
                                                          struct DDS_XMLEnumList *list);

/* Module settings shared by the type elements. */
DDSCDllExport DDS_UnsignedLong DDS_XMLModule_parseAnnotationFlags(struct DDS_XMLModule *module, const char **attr,
                                                                  const DDS_TypeCode *base, DDS_XMLContext *context);
DDSCDllExport DDS_UnsignedLong DDS_XMLModule_parseDataRepresentationMask(struct DDS_XMLModule *module,
                                                                         DDS_Boolean flat_data, const char **attr,
                                                                         DDS_XMLContext *context);

/* Saving type definitions as XML. */
DDSCDllExport const char *DDS_XMLTypeCode_get_basic_typename(const DDS_TypeCode *tc, const char **name);
DDSCDllExport const char *DDS_XMLTypeCode_extensibilityToStr(DDS_ExtensibilityKind kind);
DDSCDllExport const char *DDS_XMLTypeCode_data_representation_mask_to_str(DDS_UnsignedLong mask);
DDSCDllExport void DDS_XMLTypeCode_saveTopLevelTag(const struct DDS_XMLTypeCode *self,
                                                   struct VOXXMLSaveContext *dst, const char *tag, const char *name);
DDSCDllExport void DDS_XMLTypeCode_save(const struct DDS_XMLTypeCode *self, struct VOXXMLSaveContext *dst);
DDSCDllExport void DDS_XMLTypes_save(const DDS_XMLObject *self, struct VOXXMLSaveContext *dst);
DDSCDllExport void DDS_XMLModule_save(const DDS_XMLObject *self, struct VOXXMLSaveContext *dst);
/* The struct element: one with a baseType attribute is made as a value type (DDS_XMLStruct_new);
 * DDS_XMLStruct_newI makes a plain struct. NULL, with the context's error flag set, on failure. */
DDSCDllExport DDS_XMLObject *DDS_XMLStruct_new(DDS_XMLExtensionClass *extension_class, DDS_XMLObject *parent,
                                              const char **attr, DDS_XMLContext *context);
DDSCDllExport DDS_XMLObject *DDS_XMLStruct_newI(DDS_XMLExtensionClass *extension_class, DDS_XMLObject *parent,
                                               const char **attr, DDS_XMLContext *context);
DDSCDllExport void DDS_XMLStruct_save(const DDS_XMLObject *self, struct VOXXMLSaveContext *dst);
DDSCDllExport void DDS_XMLValueType_save(const DDS_XMLObject *self, struct VOXXMLSaveContext *dst);
DDSCDllExport void DDS_XMLUnion_save(const DDS_XMLObject *self, struct VOXXMLSaveContext *dst);
DDSCDllExport void DDS_XMLEnum_save(const DDS_XMLObject *self, struct VOXXMLSaveContext *dst);
DDSCDllExport void DDS_XMLBitset_save(const DDS_XMLObject *self, struct VOXXMLSaveContext *dst);
DDSCDllExport void DDS_XMLTypedef_save(const DDS_XMLObject *self, struct VOXXMLSaveContext *dst);
DDSCDllExport void DDS_XMLConst_save(const DDS_XMLObject *self, struct VOXXMLSaveContext *dst);

DDS_EXTERN_C_END

#endif
