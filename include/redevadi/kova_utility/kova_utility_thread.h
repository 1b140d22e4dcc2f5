/* A thread factory whose threads run on stacks it obtains itself, through a replaceable stack
 * allocator, so that an application can measure how deep each thread's stack went; and timing
 * utilities: a sleep, a calibrated busy wait and its calibration. */
#ifndef redevadi_kova_utility_thread_h
#define redevadi_kova_utility_thread_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/domain/dds_c_thread_factory.h"

/* Returns stack memory of *stack_size bytes (which it may change), or NULL. Stacks obtained are
 * never given back. */
typedef void *(*KOVA_ThreadStackAllocator_CreateStackFunction)(void *allocator_data, DDS_Long *stack_size);
struct KOVA_ThreadStackAllocator {
    void *allocator_data;
    KOVA_ThreadStackAllocator_CreateStackFunction create_stack;
};
typedef struct KOVA_ThreadStackAllocator KOVA_ThreadStackAllocator;

struct KOVA_StackManagedThreadFactory;
struct KOVA_StackManagedThread;

/* The stack size used when the settings ask for the default. */
#define KOVA_STACK_MANAGED_THREAD_DEFAULT_STACK_SIZE 0x10000

DDS_EXTERN_C_BEGIN

/* NULL allocator: stacks from the heap. NULL on failure. */
DDSCDllExport struct KOVA_StackManagedThreadFactory *KOVA_StackManagedThreadFactory_new(
        const struct KOVA_ThreadStackAllocator *allocator);
/* Frees the factory; its threads must have been deleted. */
DDSCDllExport void KOVA_StackManagedThreadFactory_delete(struct KOVA_StackManagedThreadFactory *self);
DDSCDllExport struct DDS_ThreadFactory *KOVA_StackManagedThreadFactory_as_thread_factory(
        struct KOVA_StackManagedThreadFactory *self);
DDSCDllExport DDS_Long KOVA_StackManagedThreadFactory_get_thread_count(struct KOVA_StackManagedThreadFactory *self);
/* In creation order; NULL (logged) for an index out of range. */
DDSCDllExport struct KOVA_StackManagedThread *KOVA_StackManagedThreadFactory_get_thread_at(
        struct KOVA_StackManagedThreadFactory *self, DDS_Long index);
DDSCDllExport void KOVA_StackManagedThreadFactory_print_threads_stack_summary(
        struct KOVA_StackManagedThreadFactory *self);

/* The factory's create-thread and delete-thread operations (factory_data: the factory): a new
 * thread on a stack from the allocator, filled with a marker byte first, or NULL; deleting joins
 * the thread and frees its record (the stack is kept). */
DDSCDllExport void *KOVA_StackManagedThreadFactory_createThread(void *factory_data, const char *name,
                                                                const DDS_ThreadSettings_t *settings,
                                                                DDS_ThreadFactory_OnSpawnedMethod routine,
                                                                void *param);
DDSCDllExport void KOVA_StackManagedThreadFactory_deleteThread(void *factory_data, void *thread);
/* An object of the application's kept with the thread (NULL self: logged, nothing stored). */
DDSCDllExport void KOVA_StackManagedThread_setUserObjectI(struct KOVA_StackManagedThread *self, void *object);
DDSCDllExport void *KOVA_StackManagedThread_getUserObjectI(struct KOVA_StackManagedThread *self);
DDSCDllExport const char *KOVA_StackManagedThread_get_name(struct KOVA_StackManagedThread *self);
DDSCDllExport DDS_UnsignedLong KOVA_StackManagedThread_get_stack_size(struct KOVA_StackManagedThread *self);
/* The deepest the thread's stack has been used, in bytes. */
DDSCDllExport DDS_UnsignedLong KOVA_StackManagedThread_get_stack_usage_max(struct KOVA_StackManagedThread *self);

DDSCDllExport void KOVA_Utility_sleep(const struct DDS_Duration_t *duration);
DDSCDllExport void KOVA_Utility_spin(DDS_UnsignedLongLong count);
/* Iterations of KOVA_Utility_spin per microsecond, measured once; 0 when it cannot be measured. */
DDSCDllExport DDS_UnsignedLongLong KOVA_Utility_get_spin_per_microsecond(void);

DDS_EXTERN_C_END

#endif
