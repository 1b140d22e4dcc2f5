/* Constant expressions of XML type definitions (bounds, dimensions, enumerator and constant values,
 * case labels, default/min/max values): a recursive-descent evaluator over 64-bit signed, 64-bit
 * unsigned or double values. Names are resolved through a caller's callback; a name that cannot be
 * resolved yet gives DDS_EXPRESSION_RESULT_UNRESOLVED so that the caller can try again later.
 *
 * Every operand and intermediate result has the one kind the caller chose: there is no promotion.
 * Integer arithmetic wraps around; division and remainder by zero, shifts and bit operators on
 * doubles are refused. */
#ifndef redevadi_xml_dds_c_xml_expression_h
#define redevadi_xml_dds_c_xml_expression_h

#include "redevadi/typecode/dds_c_typecode.h"

#define DDS_EXPRESSION_RESULT_OK 0
#define DDS_EXPRESSION_RESULT_ERROR 2
#define DDS_EXPRESSION_RESULT_UNRESOLVED 3
#define DDS_EXPRESSION_RESULT_RESOURCE 4

/* Characters of a token buffer; a token holds at most DDS_EXPRESSION_TOKEN_MAX - 2 characters. */
#define DDS_EXPRESSION_TOKEN_MAX 256
/* Deepest nesting of parentheses an expression may have. */
#define DDS_EXPRESSION_NESTING_MAX 64

struct DDS_ExpressionValue {
    /* DDS_TK_LONGLONG, DDS_TK_ULONGLONG or DDS_TK_DOUBLE; set by the caller. */
    DDS_TCKind kind;
    union {
        DDS_LongLong ll;
        DDS_UnsignedLongLong ull;
        DDS_Double d;
    } value;
};

struct DDS_ExpressionEvaluator;
/* Fills value (of one of the three kinds) for name: 0, 3 when the name is unknown or not resolvable
 * yet, another code on failure. */
typedef int (*DDS_ExpressionEvaluator_GetVariableValueFunction)(struct DDS_ExpressionEvaluator *self,
                                                                struct DDS_ExpressionValue *value,
                                                                const char *name, void *param);

struct DDS_ExpressionEvaluator {
    DDS_ExpressionEvaluator_GetVariableValueFunction getVariableValue;
    void *param;
    int report;
    const char *expression;
    const char *cursor;
    char token[DDS_EXPRESSION_TOKEN_MAX];
    int token_kind;
    int nesting;
};

#define DDS_EXPRESSION_TOKEN_OPERAND 1
#define DDS_EXPRESSION_TOKEN_OPERATOR 2

DDS_EXTERN_C_BEGIN

DDSCDllExport struct DDS_ExpressionEvaluator *DDS_ExpressionEvaluator_new(
        DDS_ExpressionEvaluator_GetVariableValueFunction getVariableValue, void *param, int report);
DDSCDllExport void DDS_ExpressionEvaluator_delete(struct DDS_ExpressionEvaluator *self);
/* Evaluates text into value (its kind chosen by the caller); a result code above. */
DDSCDllExport int DDS_ExpressionEvaluator_evaluate(struct DDS_ExpressionEvaluator *self,
                                                   struct DDS_ExpressionValue *value, const char *text);
DDSCDllExport DDS_Boolean DDS_ExpressionEvaluator_is_separator(char c);
/* Evaluation kind of a target type kind; FALSE (kind unchanged) for a kind without one. */
DDSCDllExport DDS_Boolean DDS_ExpressionValue_setPrimitiveDiscriminator(DDS_TCKind *kind, DDS_TCKind type_kind);
/* Stores value narrowed to the annotation value's kind (set by the caller); a string kind takes a
 * copy of text. */
DDSCDllExport DDS_Boolean DDS_ExpressionValue_toAnnotationParameterValue(const struct DDS_ExpressionValue *value,
                                                                          DDS_AnnotationParameterValue *annotation,
                                                                          const char *text);

DDS_EXTERN_C_END

#endif
