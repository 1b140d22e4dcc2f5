/* Shortages of system resources met while an entity is made.
 *
 * When a participant cannot get a descriptor, memory or a thread, the calls that failed note it
 * here, on the thread that makes the participant; whoever gives up on the participant then says
 * what ran out instead of blaming something else (a domain with no free participant index, a
 * host with no usable interface). A note is kept per thread until the next one. */
#ifndef daduvoriraz_osapi_shortage_hpp
#define daduvoriraz_osapi_shortage_hpp

#include <cstdint>
#include <string>

#include "osapi/osapi_dll.h"

namespace vox::osapi {

enum class ShortageKind {
    None,
    Descriptors,   /* EMFILE, ENFILE: the process's or the system's file descriptors */
    Memory,        /* ENOMEM: memory or address space */
    Threads,       /* EAGAIN of thread creation: the thread limit or the stacks' address space */
};

/* The kind of shortage an error number of the call `what` failed with means (None for any other
 * error). `thread`: the call made a thread (EAGAIN means a shortage only there). */
VOXDllExport ShortageKind shortageOf(int error, bool thread = false);

/* Notes the failure of `what` with `error` when it is a shortage; returns whether it was. */
VOXDllExport bool noteShortage(int error, const std::string &what, bool thread = false);

/* Shortages noted on this thread so far (compare two readings to tell whether calls between them
 * ran into one). */
VOXDllExport uint64_t shortageCount();

/* The last shortage noted on this thread, as a sentence: "out of file descriptors
 * (<what>: Too many open files)"; empty when none was noted. */
VOXDllExport std::string lastShortage();

}  // namespace vox::osapi

#endif
