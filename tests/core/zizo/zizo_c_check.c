/* The ZIZO and CDR string headers compile as C, and their functions are callable from C. */
#include "cdr/cdr_type.h"
#include "zizo/zizo_condition.h"
#include "zizo/zizo_inline_memory.h"
#include "zizo/zizo_string.h"
#include "zizo/zizo_worker.h"

int zizo_c_check_tokens(const char *text);

int zizo_c_check_tokens(const char *text)
{
    struct ZIZOWorkerFactoryProperty property = ZIZO_WORKER_FACTORY_PROPERTY_DEFAULT;
    struct ZIZOInlineMemoryProperty memory = ZIZO_INLINE_MEMORY_PROPERTY_DEFAULT;
    (void) property;
    (void) memory;
    return ZIZOString_getTokenCount(text, ';');
}
