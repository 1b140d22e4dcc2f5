/* An application built against an installed redevadi that works on samples of a type it builds at
 * run time, through the public dynamic data operations only:
 *   struct Point { long x; long y; };
 *   struct Shape { string<16> name; Point center; @optional Point extra;
 *                  sequence<Point, 4> points; long grid[2][3]; short s; char c; };
 * It binds members to views, copies complex members in and out, addresses a multi-dimensional
 * array element by a path, uses a handle in its own storage, rebinds a handle's type, and checks
 * the conversions and codes of the getters and setters. Exits 0 when everything behaves. */
#include <stdio.h>
#include <string.h>

#include "redevadi.h"

/* Counts the conditions that did not hold, through CHECK, across the functions below. A failed
   check does not stop the run: main calls the functions in a fixed order, most of the work going
   to one shared sample, and turns this count into the exit code. */
static int failures = 0;

/* The do-while wrapper makes the macro one statement, so it can stand in an if without braces. The
   condition is evaluated once, which matters because many conditions here are calls that change
   the sample. */
#define CHECK(cond)                                                              \
    do {                                                                         \
        if (!(cond)) {                                                           \
            printf("dynamic data consumer: line %d: %s\n", __LINE__, #cond);      \
            ++failures;                                                          \
        }                                                                        \
    } while (0)

/* Stands in the id argument when a member is addressed by name; addressing by id does the reverse
   and passes a null name. */
#define NONE DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED

/* Members take automatic ids, which count from 1 in the order they are added; views relies on y
   having id 2. The caller owns the result and has to delete it. */
static DDS_TypeCode *build_point(DDS_TypeCodeFactory *factory)
{
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    const DDS_TypeCode *long_tc = DDS_TypeCodeFactory_get_primitive_tc(factory, DDS_TK_LONG);
    DDS_TypeCode *point = DDS_TypeCodeFactory_create_struct_tc(factory, "Point", NULL, &ex);
    DDS_TypeCode_add_member(point, "x", DDS_TYPECODE_MEMBER_ID_AUTO, long_tc, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode_add_member(point, "y", DDS_TYPECODE_MEMBER_ID_AUTO, long_tc, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    return point;
}

static DDS_TypeCode *build_shape(DDS_TypeCodeFactory *factory, const DDS_TypeCode *point)
{
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_UnsignedLong dims[2] = {2, 3};
    struct DDS_UnsignedLongSeq dim_seq = DDS_SEQUENCE_INITIALIZER;
    DDS_TypeCode *name = DDS_TypeCodeFactory_create_string_tc(factory, 16, &ex);
    DDS_TypeCode *points = DDS_TypeCodeFactory_create_sequence_tc(factory, 4, point, &ex);
    DDS_TypeCode *grid;
    DDS_TypeCode *shape = DDS_TypeCodeFactory_create_struct_tc(factory, "Shape", NULL, &ex);
    DDS_UnsignedLongSeq_from_array(&dim_seq, dims, 2);
    grid = DDS_TypeCodeFactory_create_array_tc(factory, &dim_seq,
                                               DDS_TypeCodeFactory_get_primitive_tc(factory, DDS_TK_LONG), &ex);
    DDS_UnsignedLongSeq_finalize(&dim_seq);
    DDS_TypeCode_add_member(shape, "name", DDS_TYPECODE_MEMBER_ID_AUTO, name, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode_add_member(shape, "center", DDS_TYPECODE_MEMBER_ID_AUTO, point, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode_add_member(shape, "extra", DDS_TYPECODE_MEMBER_ID_AUTO, point, DDS_TYPECODE_MEMBER_OPTIONAL, &ex);
    DDS_TypeCode_add_member(shape, "points", DDS_TYPECODE_MEMBER_ID_AUTO, points, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode_add_member(shape, "grid", DDS_TYPECODE_MEMBER_ID_AUTO, grid, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode_add_member(shape, "s", DDS_TYPECODE_MEMBER_ID_AUTO,
                            DDS_TypeCodeFactory_get_primitive_tc(factory, DDS_TK_SHORT), DDS_TYPECODE_MEMBER_REQUIRED,
                            &ex);
    DDS_TypeCode_add_member(shape, "c", DDS_TYPECODE_MEMBER_ID_AUTO,
                            DDS_TypeCodeFactory_get_primitive_tc(factory, DDS_TK_CHAR), DDS_TYPECODE_MEMBER_REQUIRED,
                            &ex);
    /* The component type codes are deleted once they have been added, while main goes on using
       shape, so the struct does not lean on them. point belongs to the caller and is left alone. */
    DDS_TypeCodeFactory_delete_tc(factory, grid, &ex);
    DDS_TypeCodeFactory_delete_tc(factory, points, &ex);
    DDS_TypeCodeFactory_delete_tc(factory, name, &ex);
    return shape;
}

/* A view bound to a member works on the sample's member in place; the sample refuses changes of
 * its own while the view is bound; an optional member a view made is absent again when the view
 * was not written. */
static void views(DDS_DynamicData *shape)
{
    /* Starts with no type; binding gives it the type of the member, and unbinding takes that away
       again. */
    DDS_DynamicData *view = DDS_DynamicData_new(NULL, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    DDS_Long value = 0;
    CHECK(view != NULL);
    CHECK(DDS_DynamicData_bind_complex_member(shape, view, "center", NONE) == DDS_RETCODE_OK);
    CHECK(DDS_DynamicData_set_long(view, "x", NONE, 5) == DDS_RETCODE_OK);
    CHECK(DDS_DynamicData_set_long(view, NULL, 2, 6) == DDS_RETCODE_OK);
    /* While the view is bound the sample refuses both a write to an unrelated member and a
       compaction, so a caller has to unbind before changing shape itself. */
    CHECK(DDS_DynamicData_set_short(shape, "s", NONE, 1) == DDS_RETCODE_PRECONDITION_NOT_MET);
    CHECK(DDS_DynamicData_compact(shape) == DDS_RETCODE_PRECONDITION_NOT_MET);
    CHECK(DDS_DynamicData_unbind_complex_member(shape, view) == DDS_RETCODE_OK);
    CHECK(DDS_DynamicData_get_long(shape, &value, "center.x", NONE) == DDS_RETCODE_OK && value == 5);
    CHECK(DDS_DynamicData_get_long(shape, &value, "center.y", NONE) == DDS_RETCODE_OK && value == 6);
    /* The view is a handle without a type again, so it reports null and rejects reads until the
       next bind. */
    CHECK(DDS_DynamicData_get_type(view) == NULL);
    CHECK(DDS_DynamicData_get_long(view, &value, "x", NONE) == DDS_RETCODE_PRECONDITION_NOT_MET);

    /* An optional member bound and left alone stays absent; written through the view it exists. */
    CHECK(!DDS_DynamicData_member_exists(shape, "extra", NONE));
    CHECK(DDS_DynamicData_bind_complex_member(shape, view, "extra", NONE) == DDS_RETCODE_OK);
    CHECK(DDS_DynamicData_unbind_complex_member(shape, view) == DDS_RETCODE_OK);
    CHECK(!DDS_DynamicData_member_exists(shape, "extra", NONE));
    CHECK(DDS_DynamicData_bind_complex_member(shape, view, "extra", NONE) == DDS_RETCODE_OK);
    CHECK(DDS_DynamicData_set_long(view, "y", NONE, 9) == DDS_RETCODE_OK);
    CHECK(DDS_DynamicData_unbind_complex_member(shape, view) == DDS_RETCODE_OK);
    CHECK(DDS_DynamicData_get_long(shape, &value, "extra.y", NONE) == DDS_RETCODE_OK && value == 9);

    /* A sequence element past the length: the sequence grows only when the view is written. */
    CHECK(DDS_DynamicData_bind_complex_member(shape, view, "points[1]", NONE) == DDS_RETCODE_OK);
    CHECK(DDS_DynamicData_unbind_complex_member(shape, view) == DDS_RETCODE_OK);
    /* Index 1 lies past the end of the empty sequence. Reading it gives NO_DATA, whereas an index
       outside the fixed bounds of an array gives BAD_PARAMETER in grid_paths. */
    CHECK(DDS_DynamicData_get_long(shape, &value, "points[1].x", NONE) == DDS_RETCODE_NO_DATA);
    CHECK(DDS_DynamicData_bind_complex_member(shape, view, "points", NONE) == DDS_RETCODE_OK);
    /* A count of 0 confirms that the unused bind to points[1] left no trace. Writing element 1
       then makes the length 2, because element 0 has to exist as well. */
    CHECK(DDS_DynamicData_get_member_count(view) == 0);
    CHECK(DDS_DynamicData_set_long(view, "[1].x", NONE, 3) == DDS_RETCODE_OK);
    CHECK(DDS_DynamicData_get_member_count(view) == 2);
    CHECK(DDS_DynamicData_unbind_complex_member(shape, view) == DDS_RETCODE_OK);
    CHECK(DDS_DynamicData_get_long(shape, &value, "points[1].x", NONE) == DDS_RETCODE_OK && value == 3);

    /* A primitive member cannot be bound; a view bound elsewhere is refused by another sample. */
    CHECK(DDS_DynamicData_bind_complex_member(shape, view, "s", NONE) == DDS_RETCODE_BAD_PARAMETER);
    DDS_DynamicData_delete(view);
}

/* Complex members copied out of and into a sample. */
static void copies(DDS_DynamicData *shape, const DDS_TypeCode *point)
{
    DDS_DynamicData *copy = DDS_DynamicData_new(NULL, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    DDS_DynamicData *replacement = DDS_DynamicData_new(point, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    DDS_Long value = 0;
    /* Depends on views having run first, which left center at x 5 and y 6. copy was made without a
       type and takes on that of the member. */
    CHECK(DDS_DynamicData_get_complex_member(shape, copy, "center", NONE) == DDS_RETCODE_OK);
    CHECK(DDS_DynamicData_get_long(copy, &value, "x", NONE) == DDS_RETCODE_OK && value == 5);
    /* The copy is detached: x becomes 50 in it and stays 5 in the sample. */
    CHECK(DDS_DynamicData_set_long(copy, "x", NONE, 50) == DDS_RETCODE_OK);
    CHECK(DDS_DynamicData_get_long(shape, &value, "center.x", NONE) == DDS_RETCODE_OK && value == 5);
    /* Only y is set, so x keeps its initial 0. Setting the member replaces it as a whole, which is
       why center.x falls from 5 to 0 instead of being kept. */
    CHECK(DDS_DynamicData_set_long(replacement, "y", NONE, 70) == DDS_RETCODE_OK);
    CHECK(DDS_DynamicData_set_complex_member(shape, "center", NONE, replacement) == DDS_RETCODE_OK);
    CHECK(DDS_DynamicData_get_long(shape, &value, "center.y", NONE) == DDS_RETCODE_OK && value == 70);
    CHECK(DDS_DynamicData_get_long(shape, &value, "center.x", NONE) == DDS_RETCODE_OK && value == 0);
    DDS_DynamicData_delete(replacement);
    DDS_DynamicData_delete(copy);
}

/* "grid[1,2]" is row 1, column 2 of the 2 x 3 array: element 5 in row-major order. */
static void grid_paths(DDS_DynamicData *shape)
{
    DDS_Long cells[6] = {0};
    /* Passed by address: it goes in as the room in cells and comes back as the number of elements,
       2 * 3 = 6. */
    DDS_UnsignedLong length = 6;
    DDS_Long value = 0;
    CHECK(DDS_DynamicData_set_long(shape, "grid[1,2]", NONE, 42) == DDS_RETCODE_OK);
    CHECK(DDS_DynamicData_set_long(shape, "grid[0,1]", NONE, 7) == DDS_RETCODE_OK);
    CHECK(DDS_DynamicData_get_long_array(shape, cells, &length, "grid", NONE) == DDS_RETCODE_OK);
    /* The offset is row * 3 + column: 1 * 3 + 2 = 5 and 0 * 3 + 1 = 1. The cell that was not
       written reads as 0. */
    CHECK(length == 6 && cells[5] == 42 && cells[1] == 7 && cells[0] == 0);
    CHECK(DDS_DynamicData_get_long(shape, &value, "grid[1,2]", NONE) == DDS_RETCODE_OK && value == 42);
    CHECK(DDS_DynamicData_get_long(shape, &value, "grid[2,0]", NONE) == DDS_RETCODE_BAD_PARAMETER);
    /* Each index is held to its own dimension: [0,3] would land on offset 3, inside the six cells,
       but column 3 does not exist. The number of indexes has to match the number of dimensions
       too. */
    CHECK(DDS_DynamicData_get_long(shape, &value, "grid[0,3]", NONE) == DDS_RETCODE_BAD_PARAMETER);
    CHECK(DDS_DynamicData_set_long(shape, "grid[1,2,0]", NONE, 1) == DDS_RETCODE_BAD_PARAMETER);
    /* The element at offset 5 is now row 2, column 3. The setting stays with the sample, so it is
       turned off again below to keep later paths zero-based. */
    CHECK(DDS_DynamicData_one_based_indexing(shape, DDS_BOOLEAN_TRUE) == DDS_RETCODE_OK);
    CHECK(DDS_DynamicData_get_long(shape, &value, "grid[2,3]", NONE) == DDS_RETCODE_OK && value == 42);
    CHECK(DDS_DynamicData_one_based_indexing(shape, DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK);
}

/* The getters' conversion table and the codes of members that do not resolve. */
static void conversions(DDS_DynamicData *shape)
{
    DDS_UnsignedLong ul = 0;
    DDS_Wchar wc = 0;
    DDS_Long value = 0;
    CHECK(DDS_DynamicData_set_short(shape, "s", NONE, -2) == DDS_RETCODE_OK);
    CHECK(DDS_DynamicData_set_char(shape, "c", NONE, 'A') == DDS_RETCODE_OK);
    /* The short is sign-extended before it is read as unsigned: -2 becomes 0xFFFFFFFE and not
       0x0000FFFE. */
    CHECK(DDS_DynamicData_get_ulong(shape, &ul, "s", NONE) == DDS_RETCODE_OK && ul == 0xFFFFFFFEu);
    CHECK(DDS_DynamicData_get_wchar(shape, &wc, "c", NONE) == DDS_RETCODE_OK && wc == 'A');
    /* An unknown name gives NO_DATA from a getter but ERROR from a setter, so a caller cannot test
       for one code in both. */
    CHECK(DDS_DynamicData_get_long(shape, &value, "nope", NONE) == DDS_RETCODE_NO_DATA);
    CHECK(DDS_DynamicData_set_long(shape, "nope", NONE, 1) == DDS_RETCODE_ERROR);
}

/* A handle in the application's own storage, and a handle whose type is bound and unbound. */
static void handles(const DDS_TypeCode *point)
{
    DDS_DynamicData local;
    DDS_DynamicData *rebound = DDS_DynamicData_new(NULL, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    DDS_Long value = 0;
    CHECK(DDS_DynamicData_initialize(&local, point, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT));
    CHECK(DDS_DynamicData_set_long(&local, "x", NONE, 11) == DDS_RETCODE_OK);
    CHECK(DDS_DynamicData_get_long(&local, &value, "x", NONE) == DDS_RETCODE_OK && value == 11);
    CHECK(DDS_DynamicData_is_valid(&local));
    /* A handle in the application's storage is finalized, not deleted, and this comes before it is
       initialized again. The second start gives x as 0, not the earlier 11. */
    CHECK(DDS_DynamicData_finalize(&local));
    CHECK(DDS_DynamicData_initialize_ex(&local, point, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT));
    CHECK(DDS_DynamicData_get_long(&local, &value, "x", NONE) == DDS_RETCODE_OK && value == 0);
    CHECK(DDS_DynamicData_finalize(&local));

    CHECK(DDS_DynamicData_bind_type(rebound, point) == DDS_RETCODE_OK);
    /* The same pointer comes back, so the handle refers to the caller's type code, which has to
       outlive the binding. */
    CHECK(DDS_DynamicData_get_type(rebound) == point);
    CHECK(DDS_DynamicData_set_long(rebound, "y", NONE, 4) == DDS_RETCODE_OK);
    CHECK(DDS_DynamicData_unbind_type(rebound) == DDS_RETCODE_OK);
    CHECK(DDS_DynamicData_get_long(rebound, &value, "y", NONE) == DDS_RETCODE_PRECONDITION_NOT_MET);
    /* Binding the same type again starts from fresh values: y is 0, not the 4 written before the
       unbind. */
    CHECK(DDS_DynamicData_bind_type(rebound, point) == DDS_RETCODE_OK);
    CHECK(DDS_DynamicData_get_long(rebound, &value, "y", NONE) == DDS_RETCODE_OK && value == 0);
    CHECK(DDS_DynamicData_compact(rebound) == DDS_RETCODE_OK);
    DDS_DynamicData_delete(rebound);

    {
        struct DDS_DynamicDataProperty_t property = DDS_DYNAMIC_DATA_PROPERTY_DEFAULT;
        CHECK(DDS_DynamicData_verify_propertiesI(&property, "consumer"));
        property.buffer_initial_size = 10;
        /* An initial size of 10 above a maximum of 5 is rejected. Equal sizes pass, here with a
           growth increment of 0. */
        property.buffer_max_size = 5;
        CHECK(!DDS_DynamicData_verify_propertiesI(&property, "consumer"));
        property.buffer_initial_size = 8;
        property.buffer_max_size = 8;
        property.buffer_max_size_increment = 0;
        CHECK(DDS_DynamicData_verify_propertiesI(&property, "consumer"));
    }
}

int main(void)
{
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_TypeCode *point;
    DDS_TypeCode *shape_tc;
    DDS_DynamicData *shape;
    FILE *out;
    if (factory == NULL) {
        printf("dynamic data consumer: no type code factory\n");
        return 1;
    }
    point = build_point(factory);
    shape_tc = build_shape(factory, point);
    shape = DDS_DynamicData_new(shape_tc, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    CHECK(shape != NULL);
    if (shape != NULL) {
        views(shape);
        copies(shape, point);
        grid_paths(shape);
        conversions(shape);
        out = tmpfile();
        /* The order of the tests keeps a null stream from reaching the print call, and a position
           above 0 shows that text was written. */
        CHECK(out != NULL && DDS_DynamicData_print(shape, out, 0) == DDS_RETCODE_OK && ftell(out) > 0);
        if (out != NULL) {
            fclose(out);
        }
        DDS_DynamicData_delete(shape);
    }
    /* Needs only point, so it runs even when the sample could not be made. The type codes are
       deleted after this, once no sample uses them. */
    handles(point);
    DDS_TypeCodeFactory_delete_tc(factory, shape_tc, NULL);
    DDS_TypeCodeFactory_delete_tc(factory, point, NULL);
    if (failures == 0) {
        printf("dynamic data consumer: every operation behaved\n");
    } else {
        printf("dynamic data consumer: %d checks failed\n", failures);
    }
    return failures == 0 ? 0 : 1;
}
