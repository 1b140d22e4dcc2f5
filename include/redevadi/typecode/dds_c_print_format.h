/* Print formats: the table of callbacks, literals and settings with which a sample walker renders
 * a sample as plain text, XML or JSON into a save context of the core's XML engine. */
#ifndef redevadi_dds_c_print_format_h
#define redevadi_dds_c_print_format_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"

/* Describes how a sample becomes text: a table of callbacks, literal strings and switches is
   consulted as the sample is walked, so one walk can serve several output forms. A caller states a
   kind and a few options in a property record, and DDS_PrintFormatProperty_to_print_format turns
   them into a filled table. Many callbacks come in beginning and ending pairs that enclose a
   value. Each callback receives the table itself along with the save context, so it can read the
   literals and settings stored there. */
struct VOXXMLSaveContext;
struct DDS_PrintFormat;

/* The default kind is 0, so a zeroed property record selects it. */
typedef enum DDS_PrintFormatKind {
    DDS_PRINT_FORMAT_KIND_DEFAULT = 0,
    DDS_PRINT_FORMAT_KIND_XML = 1,
    DDS_PRINT_FORMAT_KIND_JSON = 2
} DDS_PrintFormatKind;

/* The first four callback shapes share the format, context and level arguments and differ in
   whether they also get a name, an index or both. A function must match the shape of its slot
   exactly. */
typedef void (*DDS_PrintFormat_NameLevelFunction)(const struct DDS_PrintFormat *format,
                                                  struct VOXXMLSaveContext *context, const char *name,
                                                  DDS_Long level);
typedef void (*DDS_PrintFormat_NameIndexLevelFunction)(const struct DDS_PrintFormat *format,
                                                       struct VOXXMLSaveContext *context, const char *name,
                                                       DDS_UnsignedLong index, DDS_Long level);
typedef void (*DDS_PrintFormat_IndexLevelFunction)(const struct DDS_PrintFormat *format,
                                                   struct VOXXMLSaveContext *context, DDS_UnsignedLong index,
                                                   DDS_Long level);
typedef void (*DDS_PrintFormat_LevelFunction)(const struct DDS_PrintFormat *format, struct VOXXMLSaveContext *context,
                                              DDS_Long level);
typedef void (*DDS_PrintFormat_CharFunction)(const struct DDS_PrintFormat *format, struct VOXXMLSaveContext *context,
                                             char value);
typedef void (*DDS_PrintFormat_StringFunction)(const struct DDS_PrintFormat *format,
                                               struct VOXXMLSaveContext *context, const char *value);
typedef void (*DDS_PrintFormat_WCharFunction)(const struct DDS_PrintFormat *format,
                                              struct VOXXMLSaveContext *context, DDS_Wchar value);
/* Unlike the narrow string callback this one gets an explicit length, so an implementation should
   stop at the length and not look for a terminator. */
typedef void (*DDS_PrintFormat_WStringFunction)(const struct DDS_PrintFormat *format,
                                                struct VOXXMLSaveContext *context, const DDS_Wchar *value,
                                                DDS_UnsignedLong length);

/* Nothing in the type marks a slot as optional, so fill the table through
   DDS_PrintFormat_initialize or DDS_PrintFormatProperty_to_print_format before changing single
   entries. */
struct DDS_PrintFormat {
    DDS_PrintFormat_NameLevelFunction printTopLevelBeginning;
    DDS_PrintFormat_NameLevelFunction printTopLevelEnding;
    DDS_PrintFormat_NameLevelFunction printTopLevelArrayBeginning;
    DDS_PrintFormat_NameLevelFunction printTopLevelArrayEnding;
    DDS_PrintFormat_NameLevelFunction printComplexTypeBeginning;
    DDS_PrintFormat_NameLevelFunction printComplexTypeEnding;
    DDS_PrintFormat_NameLevelFunction printPrimitiveTypeBeginning;
    DDS_PrintFormat_NameLevelFunction printPrimitiveTypeEnding;
    DDS_PrintFormat_NameLevelFunction printArrayBeginning;
    DDS_PrintFormat_NameLevelFunction printArrayEnding;
    /* The index lets a format tell elements apart, for example to put a separator between them but
       not before the first. */
    DDS_PrintFormat_NameIndexLevelFunction printComplexItemWithNameBeginning;
    DDS_PrintFormat_IndexLevelFunction printComplexItemBeginning;
    DDS_PrintFormat_NameIndexLevelFunction printComplexItemWithNameEnding;
    DDS_PrintFormat_IndexLevelFunction printComplexItemEnding;
    DDS_PrintFormat_IndexLevelFunction printPrimitiveItemBeginning;
    DDS_PrintFormat_IndexLevelFunction printPrimitiveItemEnding;
    DDS_PrintFormat_IndexLevelFunction printArrayItemBeginning;
    DDS_PrintFormat_IndexLevelFunction printArrayItemEnding;
    DDS_PrintFormat_LevelFunction printUnionDiscriminatorBeginning;
    DDS_PrintFormat_LevelFunction printUnionDiscriminatorEnding;
    /* An unset optional member has no value to walk, so it has a pair of its own;
       unsetOptionalMemberValue is the literal for such a member. */
    DDS_PrintFormat_NameLevelFunction printUnsetOptionalMemberBeginning;
    DDS_PrintFormat_NameLevelFunction printUnsetOptionalMemberEnding;
    void (*printIndent)(const struct DDS_PrintFormat *format, struct VOXXMLSaveContext *context, DDS_Long count);
    /* Character data needs escaping because a less-than sign in XML or a double quote inside a
       JSON string would otherwise be read as part of the markup. */
    DDS_PrintFormat_CharFunction printEscapedChar;
    DDS_PrintFormat_StringFunction printEscapedString;
    DDS_PrintFormat_WCharFunction printEscapedWChar;
    DDS_PrintFormat_WStringFunction printEscapedWString;
    /* These literals come in pairs that go around a value, as the double quotes do on both sides
       of a JSON string. */
    const char *longDoubleBeginning;
    const char *longDoubleEnding;
    const char *charBeginning;
    const char *charEnding;
    const char *stringBeginning;
    const char *stringEnding;
    const char *enumBeginning;
    const char *enumEnding;
    const char *unsetOptionalMemberValue;
    /* JSON has no number syntax for NaN or infinity, so a format has to supply its own text for
       them. */
    const char *nanValue;
    const char *infinityValue;
    const char *itemSeparator;
    const char *newline;
    const char *indentUnit;
    DDS_Long initialIndent;
    DDS_Long topLevelIndent;
    DDS_Boolean encloseTopLevel;
    DDS_Long discriminatorPrintMode;
    DDS_Boolean printEnumNames;
};
typedef struct DDS_PrintFormat DDS_PrintFormat;

struct DDS_PrintFormatProperty {
    DDS_PrintFormatKind kind;
    DDS_Boolean pretty_print;
    /* The sense is the reverse of printEnumNames in the table: TRUE here corresponds to FALSE
       there. */
    DDS_Boolean enum_as_int;
    DDS_Boolean enclose_top_level;
};
typedef struct DDS_PrintFormatProperty DDS_PrintFormatProperty;

/* Stands for the default kind, pretty printing on, enums by name and the top level enclosed. An
   all-zero record is not the same: it would turn off pretty printing and the enclosing element.
   The values follow the member order. */
#define DDS_PRINT_FORMAT_PROPERTY_DEFAULT_INITIALIZER \
    {DDS_PRINT_FORMAT_KIND_DEFAULT, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE}

DDS_EXTERN_C_BEGIN

extern DDSCDllVariable const struct DDS_PrintFormatProperty DDS_PRINT_FORMAT_PROPERTY_DEFAULT;

DDSCDllExport DDS_ReturnCode_t DDS_PrintFormat_initialize(struct DDS_PrintFormat *format, DDS_PrintFormatKind kind);
/* The table has no member that records its kind, so the caller must remember the kind given to
   DDS_PrintFormat_initialize and pass the same one here. */
DDSCDllExport DDS_ReturnCode_t DDS_PrintFormat_finalize(struct DDS_PrintFormat *format, DDS_PrintFormatKind kind);
/* Allocates the table instead of using the caller's storage. Check for NULL, and release it with
   DDS_PrintFormat_delete and the same kind. */
DDSCDllExport struct DDS_PrintFormat *DDS_PrintFormat_new(DDS_PrintFormatKind kind);
DDSCDllExport void DDS_PrintFormat_delete(struct DDS_PrintFormat *format, DDS_PrintFormatKind kind);
DDSCDllExport DDS_Boolean DDS_PrintFormat_is_valid(const struct DDS_PrintFormat *format);
/* The caller owns the table that is filled here, and the property is only read. */
DDSCDllExport DDS_ReturnCode_t DDS_PrintFormatProperty_to_print_format(const struct DDS_PrintFormatProperty *property,
                                                                       struct DDS_PrintFormat *format);
/* Its signature is that of DDS_PrintFormat_NameLevelFunction, so it can be stored in a slot such
   as printArrayBeginning. */
DDSCDllExport void DDS_PrintFormatJSON_printArrayBeginning(const struct DDS_PrintFormat *format,
                                                           struct VOXXMLSaveContext *context, const char *name,
                                                           DDS_Long level);

DDS_EXTERN_C_END

#endif
