/* What the service's endpoint code needs of the writers (C++ only, inside the presentation
 * layer). */
#ifndef daduvoriraz_dave_writer_impl_h
#define daduvoriraz_dave_writer_impl_h

#include "dave/dave_writer.h"

namespace vox::dave {

/* Makes a writer's engine writer when its endpoint is enabled (once; true when it exists).
 * NOT_ENABLED while the participant or the group is not enabled. */
bool enableWriterEngine(DAVEPsWriter *writer, DAVEReturnCode_t *reason, ZIZOWorker *worker);

/* Drops what the writers keep of a group that is destroyed (its suspension and coherent-set
 * state; the writers are gone already). */
void forgetWriterGroup(const DAVEPsGroup *group);

}  // namespace vox::dave

#endif
