/* The SQL filter class ("DDSSQL"): compiles an SQL-like condition over the members of a type and the
 * sample information into a small program, and runs the program over samples.
 *
 * Expressions: comparisons (=, <>, <, <=, >, >=) of members (paths with "." and "[index]"), meta
 * fields ("@priority", "@sample_identity.sequence_number.low", ...), literals (integers, 64-bit
 * integers with L, floating point, 'strings', TRUE, FALSE, &hex(..)) and parameters %0..%99;
 * BETWEEN, NOT BETWEEN, LIKE and MATCH; = NULL and <> NULL; AND, OR, NOT and parentheses. A
 * comparison that reads an absent member (an unset optional member, an unselected union branch, a
 * sequence index beyond the length) is false, also under NOT; only = NULL and <> NULL test
 * absence. */
#ifndef redevadi_dds_c_sqlfilter_h
#define redevadi_dds_c_sqlfilter_h

#include "redevadi/sqlfilter/dds_c_content_filter.h"

DDS_EXTERN_C_BEGIN

/* A resolved field of an expression, or an enumerator's value (the compiler's own record). */
struct DDS_SqlFilterSymbol;
/* What the field names of one compilation resolve against: the filter sample of its type. */
struct DDS_SqlFilterDynamicType;

/* Field-name resolver: the field between name_start and name_end (a field name of the expression
 * being compiled), compared with NULL when null_flag is TRUE; a new symbol or NULL (logged). */
typedef struct DDS_SqlFilterSymbol *(*DDS_SqlFilterSymbolLookupFunction)(
        const char *name_start, const char *name_end, struct DDS_SqlFilterDynamicType *type, DDS_Boolean null_flag);
/* Enumerator resolver: the ordinal of the enumerator named between name_start and name_end among
 * those of enum_symbol's type, as a new symbol, or NULL. */
typedef struct DDS_SqlFilterSymbol *(*DDS_SqlFilterEnumLookupFunction)(
        const char *name_start, const char *name_end, const struct DDS_SqlFilterSymbol *enum_symbol);
/* Frees a symbol made by either resolver. */
typedef void (*DDS_SqlFilterSymbolFreeFunction)(struct DDS_SqlFilterSymbol *symbol);

/* The default resolvers. The field resolver checks the path against the type (members, array
 * dimensions and bounds, sequence bounds, union members, comparison with NULL) and marks the
 * members it reads; the enumerator resolver logs "is not an enum" for a symbol of another type
 * and returns NULL without a message for a name that is no enumerator. */
DDSCDllExport struct DDS_SqlFilterSymbol *DDS_SqlFilter_symbol_lookup(
        const char *name_start, const char *name_end, struct DDS_SqlFilterDynamicType *type, DDS_Boolean null_flag);
DDSCDllExport struct DDS_SqlFilterSymbol *DDS_SqlFilter_enum_lookup(
        const char *name_start, const char *name_end, const struct DDS_SqlFilterSymbol *enum_symbol);
DDSCDllExport void DDS_SqlFilter_symbol_free(struct DDS_SqlFilterSymbol *symbol);

/* Settings of the SQL filter class: the compiler's limits, its resolvers and the text settings
 * copied into each program. The filter data of its DDS_ContentFilter table. A record without a
 * field or enumerator resolver fails every compilation with code -9 ("Invalid lookup"), one
 * without symbol_free with -10 ("Invalid free"). */
struct DDS_SqlFilterGeneratorQos {
    DDS_Long initial_node_count;        /* above 7 */
    DDS_Long node_count_increment;      /* above 0 */
    DDS_Long initial_label_count;       /* above 1 */
    DDS_Long label_count_increment;     /* above 0 */
    DDS_Long initial_parameter_count;   /* 0 or more */
    DDS_Long parameter_count_increment; /* above 0 */
    DDS_Long initial_program_size;      /* 0 or more */
    DDS_Long program_size_increment;    /* above 7 */
    DDS_Long deserialize_sample;
    /* Alignments of boolean/char/octet, short/ushort/wchar, long/ulong/enum, float, double,
     * long long, long double, strings/sequences/references; 0 is replaced by the default at the
     * first compilation. */
    DDS_UnsignedShort alignment[8];
    DDS_Long min_buffer_size;
    DDS_Boolean trim_to_size;
    DDS_SqlFilterSymbolLookupFunction symbol_lookup;
    DDS_SqlFilterEnumLookupFunction enum_lookup;
    DDS_SqlFilterSymbolFreeFunction symbol_free;
    DDS_Long character_encoding_kind;
    DDS_Long unicode_normalization_kind;
    DDS_Boolean escaped_characters_supported; /* FALSE: a backslash in a pattern is plain text */
    DDS_Octet compliance_setting;
    DDS_Octet unknown_union_discriminator_mode;
};
typedef struct DDS_SqlFilterGeneratorQos DDS_SqlFilterGeneratorQos;

/* The defaults, with the three resolvers above. */
extern DDSCDllVariable const struct DDS_SqlFilterGeneratorQos DDS_SQLFILTER_QOS_DEFAULT;
/* The smallest accepted limits, without resolvers (set them before compiling with it). */
extern DDSCDllVariable const struct DDS_SqlFilterGeneratorQos DDS_SQLFILTER_QOS_MIN;

/* Bounds of what a compilation takes: the expression's length in bytes, and the length of the
 * pattern of a LIKE or MATCH (a literal or a parameter). Matching a sample's string against a
 * pattern costs at most the string's length times the pattern's / 64. */
#define DDS_SQLFILTER_EXPRESSION_LENGTH_MAX (1024 * 1024)
#define DDS_SQLFILTER_PATTERN_LENGTH_MAX 1024

/* A compiled filter (the compile data). */
struct DDS_SqlFilterProgram;

/* Where and why a compilation failed: the compiler's error code (0 on success; the codes of
 * DDS_SqlFilter_getRetcodeString), the byte offset in the expression (or parameter text) at which
 * it was detected (-1 when it has none) and a message. */
struct DDS_SqlFilterCompileError {
    DDS_Long code;
    DDS_Long offset;
    char message[160];
};

/* Compiles `expression` over `type_code` (a struct, value or union type) with `parameters` (may
 * be NULL). OK with *compile_data set; BAD_PARAMETER for a NULL type code or output; ERROR for a
 * malformed expression or one past the bounds above; OUT_OF_RESOURCES. The settings record may be NULL (the defaults). */
DDSCDllExport DDS_ReturnCode_t DDS_SqlFilter_compile(
        void *filter_data, void **compile_data, const char *expression,
        const struct DDS_StringSeq *parameters, const DDS_TypeCode *type_code,
        const char *type_class_name, void *old_compile_data);
/* The same with the optimization level of the filter sample's copy of the type (0 plain, 1
 * optimized, 2 also flattening aliases): DDS_SqlFilter_compile uses 2, or 0 while the legacy
 * implementation is enabled. The program reads the type's generated record at every level, so the
 * three levels compile the same program; any other level fails with ERROR (code -18, "No
 * typecode"), as no copy of the type exists for it. The old compile data is not read. */
DDSCDllExport DDS_ReturnCode_t DDS_SqlFilter_compileWithOptimizationLevel(
        void *filter_data, void **compile_data, const char *expression,
        const struct DDS_StringSeq *parameters, const DDS_TypeCode *type_code,
        const char *type_class_name, void *old_compile_data, DDS_Long optimization_level);
/* The same, reporting the failure in *error when error is not NULL. */
DDSCDllExport DDS_ReturnCode_t DDS_SqlFilter_compileWithError(
        void *filter_data, void **compile_data, const char *expression,
        const struct DDS_StringSeq *parameters, const DDS_TypeCode *type_code,
        struct DDS_SqlFilterCompileError *error);
DDSCDllExport void DDS_SqlFilter_finalize(void *filter_data, void *compile_data);
/* Runs the program over a sample laid out as the type's generated record, or, for a program
 * compiled with the type code of a dynamic type support (the one its type plug-in hands out), over
 * a DDS_DynamicData handle of that type, read through its CDR form (a handle that does not encode a
 * sample of the type passes nothing, logged). FALSE for NULL compile data or sample; a NULL info
 * reads as DDS_FILTERSAMPLEINFO_DEFAULT. */
DDSCDllExport DDS_Boolean DDS_SqlFilter_evaluate(
        void *filter_data, void *compile_data, const void *sample, const struct DDS_FilterSampleInfo *info);
/* Runs the program over a serialized sample: `serialized` is a struct DAVEPsSerializedData (the
 * payload, starting with its 4-octet encapsulation header, XCDR1 or XCDR2 in either byte order,
 * and its length), as the core's reader lends samples it keeps serialized. A program that reads
 * only the sample information runs without reading the payload; otherwise the payload is read
 * into the program's own image (members absent from the data compare as absent). FALSE for NULL
 * compile data, a NULL or too short payload, an unknown encapsulation, a program compiled without
 * an image (deserialize_sample 0) and data that is not a sample of the type (logged); nothing is
 * read outside the payload. One evaluation at a time per compile data. */
DDSCDllExport DDS_Boolean DDS_SqlFilter_evaluateOnSerialized(
        void *filter_data, void *compile_data, const void *serialized, const struct DDS_FilterSampleInfo *info);
/* The same over `length` octets that begin with the encapsulation header. */
DDSCDllExport DDS_Boolean DDS_SqlFilter_evaluateOnEncapsulatedBuffer(
        void *filter_data, void *compile_data, const void *buffer, DDS_UnsignedLong length,
        const struct DDS_FilterSampleInfo *info);
/* The same over a core CDR stream positioned at the sample's first octet past the encapsulation
 * header, with its encapsulation set; the stream is left as it was given. */
struct VOXCdrStream;
DDSCDllExport DDS_Boolean DDS_SqlFilter_evaluateOnStream(
        void *filter_data, void *compile_data, struct VOXCdrStream *stream, const struct DDS_FilterSampleInfo *info);
/* Reads the serialized sample at the stream's position (its encapsulation set) into the program's
 * own image and returns the image, laid out as the program reads it (valid until the next read);
 * NULL for NULL arguments, a program without an image, or data that is not a sample of the type
 * (logged). The stream is left as it was given. */
DDSCDllExport void *DDS_SqlFilter_deserialize(void *compile_data, struct VOXCdrStream *stream);
/* TRUE when the compiled expression reads only key members. */
DDSCDllExport DDS_Boolean DDS_SqlFilter_query(void *filter_data, void *compile_data);
/* TRUE when the expression compares only one GUID meta field (writer-side optimization). */
DDSCDllExport DDS_Boolean DDS_SqlFilter_isGuidOnly(void *compile_data);
/* The text of a compiler error code, "Unknown error" for others. */
DDSCDllExport const char *DDS_SqlFilter_getRetcodeString(DDS_Long code);
/* TRUE when the expression uses a short meta-field name. */
DDSCDllExport DDS_Boolean DDS_SqlFilter_shortNamesFilterExpression(const char *expression);
/* The type of what a filter reads: struct "FilterSample" with "__data", a copy of type_code at the
 * optimization level (0 plain, 1 optimized, 2 also flattening aliases; any other level: NULL), and
 * "__info", the filter sample information (with short member names when the expression uses one),
 * both held by pointer. NULL (logged) for a NULL type code, an expression whose fields cannot be
 * named, or memory exhausted. The caller deletes it with DDS_SqlFilter_deleteFilterSampleTypecode,
 * which leaves type_code alone. */
DDSCDllExport DDS_TypeCode *DDS_SqlFilter_createFilterSampleTypecode(
        const DDS_TypeCode *type_code, const char *expression, DDS_Long optimization_level);
DDSCDllExport void DDS_SqlFilter_deleteFilterSampleTypecode(DDS_TypeCode *type_code);

/* ---- Writer side ------------------------------------------------------------------------------
 * A writer keeps the compiled expressions of its remote readers (one per reader cookie, at most
 * 16 octets) and answers per sample the cookies of the readers it passes for. Only expressions that
 * compare one GUID field of the sample information (@sample_identity.writer_guid,
 * @related_sample_identity.writer_guid, @related_reader_guid, @related_source_guid, @source_guid)
 * with literals or parameters are kept, all naming the same field; the answer is cached per GUID
 * value until a reader's expression changes. Calls for one writer must not overlap. */
struct DDS_SqlFilterWriterFilterData;

/* The GUID a meta-field number names: 1 sample_identity.writer_guid, 4
 * related_sample_identity.writer_guid, 7 related_reader_guid, 8 related_source_guid, 9
 * source_guid; NULL for other numbers or a NULL info. */
DDSCDllExport const struct DDS_GUID_t *DDS_FilterSampleInfo_getGuid(
        const struct DDS_FilterSampleInfo *info, DDS_Long meta_field);

/* New writer filter data in *writer_filter_data. resource_limits: NULL, or four DDS_Long
 * {initial, maximum, increment, cap} bounding the kept readers and the cached answers (a cap other
 * than -1 below the maximum, or under an unlimited maximum -1, is the maximum; unlimited keeps any
 * number of readers and 1024 answers). BAD_PARAMETER for a NULL output, ERROR out of memory. */
DDSCDllExport DDS_ReturnCode_t DDS_SqlFilter_writerAttach(
        void *filter_data, void **writer_filter_data, void *resource_limits);
/* Releases the writer filter data and every program it keeps (NULL: nothing). */
DDSCDllExport void DDS_SqlFilter_writerDetach(void *filter_data, void *writer_filter_data);
/* Compiles a reader's expression for the writer. expression_properties receives two octets:
 * [0] the expression reads only key members, [1] the writer filters for this reader (the
 * expression is kept). An expression that does not compile, reads the sample, names another GUID
 * field than the kept ones, or finds no room gives [1] FALSE and removes what was kept for the
 * reader: the reader filters for itself. OK then too; BAD_PARAMETER only for NULL writer data or
 * properties and a NULL cookie or one longer than 16 octets. */
DDSCDllExport DDS_ReturnCode_t DDS_SqlFilter_writerCompile(
        void *filter_data, void *writer_filter_data, DDS_Boolean *expression_properties, const char *expression,
        const struct DDS_StringSeq *parameters, const DDS_TypeCode *type_code, const char *type_class_name,
        const struct DDS_Cookie_t *cookie);
/* Forgets the reader's expression (an unknown cookie: nothing). */
DDSCDllExport void DDS_SqlFilter_writerFinalize(
        void *filter_data, void *writer_filter_data, const struct DDS_Cookie_t *cookie);
/* The cookies of the kept readers whose expressions the sample passes, lent until
 * DDS_SqlFilter_writerReturnLoan (or the next evaluation); empty when no GUID field is kept yet;
 * NULL for NULL writer data or when memory runs out. The sample may be NULL: kept expressions do
 * not read it. */
DDSCDllExport struct DDS_CookieSeq *DDS_SqlFilter_writerEvaluate(
        void *filter_data, void *writer_filter_data, const void *sample, const struct DDS_FilterSampleInfo *info);
DDSCDllExport struct DDS_CookieSeq *DDS_SqlFilter_writerEvaluateOnSerialized(
        void *filter_data, void *writer_filter_data, const void *serialized, const struct DDS_FilterSampleInfo *info);
/* Ends the loan of an evaluation's result (its length becomes 0). */
DDSCDllExport void DDS_SqlFilter_writerReturnLoan(
        void *filter_data, void *writer_filter_data, struct DDS_CookieSeq *cookies);

/* The identity of the set of fields an expression reads: the MD5 of the distinct field names
 * (bracketed indexes removed, so a[1].x and a[2].x are one name), sorted and each ended by NUL.
 * name_count, when not NULL, receives the number of distinct names. FALSE (logged) for a NULL
 * expression or hash, a name with an unclosed bracket, or text the scanner refuses. */
DDSCDllExport DDS_Boolean DDS_SqlFilter_getFilterExpressionMemberHash(
        DDS_Octet hash[16], DDS_Long *name_count, const char *expression);

/* Process-wide switches of how serialized samples are read into a filter's image, all off at load
 * and read without a lock (a change applies to samples read after it):
 * - legacy implementation: version 1 encodings (plain and parameter-list CDR) are read by the
 *   filter's own per-kind readers instead of the core's interpreter; version 2 encodings are
 *   always read by the interpreter. Both fill the same image and give the same answers. Enabling
 *   it also enables legacy initialization; disabling it disables that too.
 * - legacy initialization: the image's default values are written by the per-kind handlers
 *   (else by the interpreter-side initializers); either way every member has its default value
 *   before a sample is read.
 * - member skip disabled: kept for callers that set it; every member is read whatever the switch.
 * enable_legacy_impl returns TRUE. */
DDSCDllExport DDS_Boolean DDS_SqlTypeSupport_enable_legacy_impl(void);
DDSCDllExport void DDS_SqlTypeSupport_disable_legacy_impl(void);
DDSCDllExport DDS_Boolean DDS_SqlTypeSupport_legacy_impl_is_enabled(void);
DDSCDllExport void DDS_SqlTypeSupport_enable_legacy_impl_initialization(void);
DDSCDllExport void DDS_SqlTypeSupport_disable_legacy_impl_initialization(void);
DDSCDllExport DDS_Boolean DDS_SqlTypeSupport_legacy_impl_initialization_is_enabled(void);
DDSCDllExport void DDS_SqlTypeSupport_disable_member_skip(void);
DDSCDllExport void DDS_SqlTypeSupport_enable_member_skip(void);
DDSCDllExport DDS_Boolean DDS_SqlTypeSupport_member_skip_is_disabled(void);

/* ---- Scanner ----------------------------------------------------------------------------------
 * The tokens of an expression, one per call: DDS_SqlFilterlex_init, DDS_SqlFilter_scan_string,
 * DDS_SqlFilterlex until it returns 0 (end) or -1 (a character no rule takes),
 * DDS_SqlFilter_delete_buffer, DDS_SqlFilterlex_destroy. Instances share nothing. */
typedef struct DDS_SqlFilterScanInstance *DDS_SqlFilterScanner;
struct DDS_SqlFilterScanBuffer;

/* Token numbers DDS_SqlFilterlex returns, and what it leaves in the value slot. */
enum DDS_SqlFilterToken {
    DDS_SQLFILTER_TOKEN_END = 0,
    DDS_SQLFILTER_TOKEN_LONG_INTEGER = 1, /* long_integer */
    DDS_SQLFILTER_TOKEN_INTEGER = 2,      /* integer */
    DDS_SQLFILTER_TOKEN_PARAMETER = 3,    /* integer: 0 to 99 */
    DDS_SQLFILTER_TOKEN_FIELDNAMESTART = 4, /* text: the name's first character */
    DDS_SQLFILTER_TOKEN_FIELDNAMEEND = 5,   /* text: the first character after the name */
    DDS_SQLFILTER_TOKEN_FLOAT = 6,        /* real */
    DDS_SQLFILTER_TOKEN_DOUBLE = 7,       /* never returned */
    DDS_SQLFILTER_TOKEN_STRINGVALUESTART = 8, /* text: the first character after the quote */
    DDS_SQLFILTER_TOKEN_STRINGVALUEEND = 9,   /* text: the closing quote */
    DDS_SQLFILTER_TOKEN_TRUE = 10,
    DDS_SQLFILTER_TOKEN_FALSE = 11,
    DDS_SQLFILTER_TOKEN_NULL = 12,
    DDS_SQLFILTER_TOKEN_LPAREN = 13,
    DDS_SQLFILTER_TOKEN_RPAREN = 14,
    DDS_SQLFILTER_TOKEN_EQ = 15,
    DDS_SQLFILTER_TOKEN_GT = 16,
    DDS_SQLFILTER_TOKEN_GE = 17,
    DDS_SQLFILTER_TOKEN_LT = 18,
    DDS_SQLFILTER_TOKEN_LE = 19,
    DDS_SQLFILTER_TOKEN_NE = 20,
    DDS_SQLFILTER_TOKEN_COLON = 21,
    DDS_SQLFILTER_TOKEN_AMPERSAND = 22,
    DDS_SQLFILTER_TOKEN_BETWEEN = 23,
    DDS_SQLFILTER_TOKEN_LIKE = 24,
    DDS_SQLFILTER_TOKEN_MATCH = 25,
    DDS_SQLFILTER_TOKEN_OR = 26,
    DDS_SQLFILTER_TOKEN_AND = 27,
    DDS_SQLFILTER_TOKEN_NOT = 28,
    DDS_SQLFILTER_TOKEN_HEX = 29,         /* text: "hex" */
    DDS_SQLFILTER_TOKEN_HEXPARAM = 30,    /* text: the first hex digit (the digits run to the ")") */
    DDS_SQLFILTER_TOKEN_ERROR = -1
};

/* A token's value. Text positions point into the scanner's copy of the text: a name or a string
 * is the text between its start and end positions. */
union DDS_SqlFilterTokenValue {
    char *text;
    DDS_Long integer;
    DDS_LongLong long_integer;
    DDS_Double real;
};

/* 0, or 1 with errno EINVAL for a NULL output and ENOMEM when memory runs out. */
DDSCDllExport int DDS_SqlFilterlex_init(DDS_SqlFilterScanner *scanner);
/* Scans a copy of text from its start; NULL for a NULL argument or when memory runs out. */
DDSCDllExport struct DDS_SqlFilterScanBuffer *DDS_SqlFilter_scan_string(const char *text, DDS_SqlFilterScanner scanner);
/* The next token (enum DDS_SqlFilterToken); -1 for NULL arguments or no text to scan. */
DDSCDllExport int DDS_SqlFilterlex(union DDS_SqlFilterTokenValue *value, DDS_SqlFilterScanner scanner);
DDSCDllExport void DDS_SqlFilter_delete_buffer(struct DDS_SqlFilterScanBuffer *buffer, DDS_SqlFilterScanner scanner);
/* Frees the instance and every buffer it still has; 0. */
DDSCDllExport int DDS_SqlFilterlex_destroy(DDS_SqlFilterScanner scanner);

/* ---- Compiler steps ---------------------------------------------------------------------------
 * What DDS_SqlFilter_compile does, one step at a time: create a compiler, give it the parameter
 * string, parse the expression, generate the program, delete the compiler. A failed step records
 * its code (those of DDS_SqlFilter_getRetcodeString) in the compiler, and every later step fails. */
struct DDS_SqlFilterGenerator;

/* A compiler over the settings record and the type whose samples the program reads (a structure,
 * value, union or sparse type, possibly behind aliases), or NULL with *error_code (may be NULL):
 * -11 no settings record, -9 no field or enumerator resolver, -10 no symbol_free, -11 a limit out
 * of range, -18 no such type, -6 out of memory. */
DDSCDllExport struct DDS_SqlFilterGenerator *DDS_SqlFilterGenerator_create_compiler(
        void *filter_data, const DDS_TypeCode *type_code, DDS_Long *error_code);
/* Frees the compiler (not a program it generated); *error_code -12 for NULL, else 0. */
DDSCDllExport void DDS_SqlFilterGenerator_delete_compiler(struct DDS_SqlFilterGenerator *compiler, DDS_Long *error_code);
/* The code of the first failed step (0 when none); -12 for NULL. */
DDSCDllExport DDS_Long DDS_SqlFilterGenerator_get_error_code(const struct DDS_SqlFilterGenerator *compiler);
/* The parameters %0, %1, ... as one text joined by ":", each a single literal (integer, 64-bit
 * integer, floating point, 'string', TRUE, FALSE or NULL; of two literals between colons the
 * second counts; an empty one leaves its parameter without a value). NULL or "": no parameters.
 * *count (may be NULL) receives the index reached, the number of ":" outside quotes. FALSE, with
 * code -13 and the parameter logged, for anything else. */
DDSCDllExport DDS_Boolean DDS_SqlFilterGenerator_parse_parameter_string(
        struct DDS_SqlFilterGenerator *compiler, DDS_Long *count, const char *text);
/* Parses the text that `scanner` scans (DDS_SqlFilter_scan_string), from its start, into the
 * compiler's parse tree: 0 when the whole text is one condition, 1 on a syntax error (code -1) or
 * a failed check (its code), 2 when memory runs out. */
DDSCDllExport int DDS_SqlFilterparse(struct DDS_SqlFilterGenerator *compiler, DDS_SqlFilterScanner scanner);
/* The program of what was parsed (one that passes every sample when nothing was), as compile data
 * for the functions below (free it with DDS_SqlFilter_finalize), or NULL (code in the compiler).
 * It reads records laid out as the type's generated record; it has no image for serialized
 * samples. Once generated, the program is the caller's: a second call fails with -14. */
DDSCDllExport struct DDS_SqlFilterProgram *DDS_SqlFilterGenerator_generate_code(struct DDS_SqlFilterGenerator *compiler);
/* Prints the parse tree below `node` (-1: the whole tree) to standard output, for debugging:
 * " P " for a comparison, "(" left " and " right ")" for AND, left " or " right for OR. */
DDSCDllExport void DDS_SqlFilterGenerator_print_tree(const struct DDS_SqlFilterGenerator *compiler, DDS_Long node);

/* The SQL filter's table (all nine functions; filter data DDS_SQLFILTER_QOS_DEFAULT). */
extern DDSCDllVariable const struct DDS_ContentFilter DDS_SQL_FILTER;

/* The priority filter ("DDSPRIFLTR"): "@priority <op> <integer>" terms joined by AND and OR, with
 * parentheses; every token separated by a space. */
DDSCDllExport DDS_ReturnCode_t DDS_PriFilter_compile(
        void *filter_data, void **compile_data, const char *expression,
        const struct DDS_StringSeq *parameters, const DDS_TypeCode *type_code,
        const char *type_class_name, void *old_compile_data);
DDSCDllExport DDS_Boolean DDS_PriFilter_evaluate(
        void *filter_data, void *compile_data, const void *sample, const struct DDS_FilterSampleInfo *info);
DDSCDllExport void DDS_PriFilter_finalize(void *filter_data, void *compile_data);
DDSCDllExport DDS_Boolean DDS_PriFilter_query(void *filter_data, void *compile_data);
extern DDSCDllVariable const struct DDS_ContentFilter DDS_PRI_FILTER;

DDS_EXTERN_C_END

#endif
