/* The file in which a reader records how far it has received from each writer (an SQLite
 * database of the same discipline as the writer's history file).
 *
 * A reader whose storage settings name a file keeps there, for each writer it received from (the
 * GUID its samples name as their identity), the highest sequence number received. A reader made
 * again with the same file starts from it and drops what a writer that kept its samples sends
 * again. The file records the topic and type it was made for, is refused for others, and is held
 * under its exclusive lock while open; a refused file is left as it was. */
#ifndef daduvoriraz_store_checkpoint_h
#define daduvoriraz_store_checkpoint_h

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "osapi/osapi_dll.h"
#include "store/store_history.h"

namespace vox::store {

using WriterProgress = std::pair<std::array<uint8_t, 16>, int64_t>;

class VOXDllExport ReaderCheckpointStore {
public:
    /* Opens (or makes) the file of a reader of `topic` and `type` (settings.restore false: what
     * it recorded is dropped). nullptr with *reason set when it is refused, as for a writer's. */
    static std::unique_ptr<ReaderCheckpointStore> open(const Settings &settings, const std::string &topic,
                                                       const std::string &type, std::string *reason);
    virtual ~ReaderCheckpointStore() = default;

    /* What the file recorded as it was opened: each writer with its highest sequence number. */
    virtual std::vector<WriterProgress> recorded() const = 0;
    /* Records the given writers' progress in one transaction; false when it could not be written
     * (the file keeps the checkpoint before). */
    virtual bool record(const std::vector<WriterProgress> &progress) = 0;
};

}  // namespace vox::store

#endif
