/* The key of an instance recovered from its key hash, where the hash is the key itself (the key
 * serialized big-endian and zero-padded to 16 octets: no digest). A dispose or unregister may
 * come with its key hash alone; a reader that never saw the instance learns its key from it. */
#ifndef daduvoriraz_dave_key_hash_h
#define daduvoriraz_dave_key_hash_h

#include <cstdint>

#include "dave/reader/dave_reader.h"

namespace vox::dave {

/* A new sample (the type support's) whose key members hold the key that `keyHash` is, or NULL
 * when the hash is no key of the type: the sample is kept only when its own key hash is
 * `keyHash` again. */
void *keySampleFromKeyHash(const DAVEPsReaderTypeSupport &ts, const uint8_t keyHash[16]);

}  // namespace vox::dave

#endif
