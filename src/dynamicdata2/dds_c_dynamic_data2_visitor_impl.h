/* The walk over a sample's values in the order of its laid-out type, and its two visitors:
 * printing through a print format and comparing two samples. Used by the engine's equality and by
 * the public handle's printing; no installed header declares them. */
#ifndef dynamicdata2_dds_c_dynamic_data2_visitor_impl_h
#define dynamicdata2_dds_c_dynamic_data2_visitor_impl_h

#include "redevadi/dynamicdata2/dds_c_dynamic_data2_engine.h"
#include "redevadi/typecode/dds_c_print_format.h"

DDS_EXTERN_C_BEGIN

struct ZIZOInlineMemory;
struct VOXXMLSaveContext;
struct DDS_DynamicData2Visitor;

/* One member or element being visited, filled by the walk. */
struct DDS_DynamicData2VisitedMember {
    DDS_TCKind container_kind;
    const DDS_TypeCode *container_type;  /* elements: the type holding the collection */
    const char *collection_member_name;  /* elements: the collection member's name (NULL at the top) */
    DDS_TCKind member_kind;
    const DDS_TypeCode *member_type;     /* aliases followed */
    const DDS_TypeCodeMember *member;    /* structure or union member; NULL for elements */
    DDS_Long index;                      /* member, element or (union) selected member index; -1 none */
    const char *name;                    /* member name; NULL for elements */
    DDS_Boolean optional;                /* held by reference: an optional structure member */
    DDS_Boolean is_element;              /* an element of an array or sequence */
    DDS_Boolean is_discriminator;        /* a union's discriminator */
    DDS_UnsignedLong offset;             /* in the container's value */
    void *value_address;                 /* NULL: absent (an unset optional member, a string never set) */
    DDS_Boolean enter;                   /* visit may clear it: a complex member is then not walked */
};

/* What a visitor saves when it enters a complex member, restored when it leaves it. */
struct DDS_DynamicData2VisitorState {
    char *base;
    char *other_base;
    DDS_Long indent;
    DDS_Boolean needs_separator;
};

typedef int (*DDS_DynamicData2Visitor_VisitFunction)(struct DDS_DynamicData2Visitor *visitor,
                                                     struct DDS_DynamicData2VisitedMember *member);
typedef int (*DDS_DynamicData2Visitor_BindToSequenceFunction)(struct DDS_DynamicData2Visitor *visitor);
typedef void (*DDS_DynamicData2Visitor_LocateMemberFunction)(struct DDS_DynamicData2Visitor *visitor,
                                                            struct DDS_DynamicData2VisitedMember *member);
typedef void (*DDS_DynamicData2Visitor_PushFunction)(struct DDS_DynamicData2Visitor *visitor,
                                                    const struct DDS_DynamicData2VisitedMember *member,
                                                    struct DDS_DynamicData2VisitorState *saved);

/* The head both contexts start with. */
struct DDS_DynamicData2Visitor {
    struct ZIZOInlineMemory *_memoryManager;
    char *base; /* value of the container being walked (a sequence: its record, then its elements) */
    DDS_Boolean keep_going;
    DDS_Long depth; /* containers being walked (bounded) */
    DDS_DynamicData2Visitor_VisitFunction visit;
    DDS_DynamicData2Visitor_BindToSequenceFunction bind_to_sequence;
    DDS_DynamicData2Visitor_LocateMemberFunction locate_member;
    DDS_DynamicData2Visitor_PushFunction push;
    DDS_DynamicData2Visitor_PushFunction pop;
};

struct DDS_DynamicData2VisitorPrintContext {
    struct DDS_DynamicData2Visitor visitor;
    DDS_Long indent;
    struct VOXXMLSaveContext *save_context;
    const struct DDS_PrintFormat *format;
    DDS_Boolean needs_separator;
    DDS_Boolean print_discriminator;
};

struct DDS_DynamicData2VisitorEqualContext {
    struct DDS_DynamicData2Visitor visitor;
    DDS_Boolean equal;
    struct ZIZOInlineMemory *other_memory_manager;
    char *other_base;
    void *other_value_address;
    DDS_Boolean reported; /* the innermost difference has been named */
};

/* Walks every member (element) of one container whose value is the visitor's base: a structure or
 * value type (base members first), a union (its discriminator, then the selected member), an array
 * or a sequence (base is its record). 0 on success, non-zero (logged) on failure. */
DDSCDllExport int DDS_DynamicData2Visitor_visitContainer(struct DDS_DynamicData2Visitor *visitor,
                                                         const DDS_TypeCode *container_type,
                                                         const DDS_TypeCode *enclosing_type,
                                                         const char *collection_member_name);
/* Visits one member and, for a structure, union, sequence, array or value type, walks it. */
DDSCDllExport int DDS_DynamicData2Visitor_visitMember(struct DDS_DynamicData2Visitor *visitor,
                                                      const DDS_TypeCode *container_type,
                                                      struct DDS_DynamicData2VisitedMember *member);

DDSCDllExport void DDS_DynamicData2VisitorPrintContext_initialize(struct DDS_DynamicData2VisitorPrintContext *context,
                                                                  struct ZIZOInlineMemory *memory_manager,
                                                                  void *values,
                                                                  struct VOXXMLSaveContext *save_context,
                                                                  const struct DDS_PrintFormat *format);
DDSCDllExport void DDS_DynamicData2VisitorEqualContext_initialize(struct DDS_DynamicData2VisitorEqualContext *context,
                                                                  struct ZIZOInlineMemory *memory_manager,
                                                                  struct ZIZOInlineMemory *other_memory_manager,
                                                                  void *values, void *other_values);

/* Prints self's values in the format: the top level (enclosed under `type_name` when the format
 * asks for it) and every member through the print visitor. PRECONDITION_NOT_MET for an object
 * without values or in CDR form; ERROR when the walk fails. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_print_w_formatI(const DDS_DynamicData2 *self,
                                                                struct VOXXMLSaveContext *save_context,
                                                                const struct DDS_PrintFormat *format,
                                                                const char *type_name);

DDS_EXTERN_C_END

#endif
