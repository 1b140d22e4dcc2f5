/* IDL text of one TypeCode (either form). Plain C. */
#ifndef daduvoriraz_cdr_typecode_print_h
#define daduvoriraz_cdr_typecode_print_h

#include "osapi/osapi_types.h"
#include "cdr/cdr_typecode_record.h"

/* Print format: `indent` is the indentation level of the whole text (four blanks a level);
 * `option_flag` and `option_value` are reserved (0); `complete_type` is read by the API library's
 * complete mode, not by this printer. */
struct VOXCdrTypeCodePrintFormat {
    int32_t indent;
    uint8_t option_flag;
    uint32_t option_value;
    uint8_t complete_type;
};

VOX_EXTERN_C_BEGIN

/* Renders tc as IDL. `size` counts bytes including the terminating NUL:
 * - buffer NULL: stores the required size in *size, TRUE;
 * - *size large enough: writes the text and its NUL, leaves *size unchanged, TRUE;
 * - *size too small: stores the required size in *size, FALSE (nothing written).
 * FALSE without touching *size when tc, size or format is NULL, the indent is negative or above
 * 4096, or tc cannot be read. Types the printed type refers to appear by name. */
VOXDllExport VOXBoolean VOXCdrTypeCodePrint_to_string_w_format(
        const struct VOXCdrTypeCode *tc, char *buffer, uint32_t *size, const struct VOXCdrTypeCodePrintFormat *format);

VOX_EXTERN_C_END

#endif
