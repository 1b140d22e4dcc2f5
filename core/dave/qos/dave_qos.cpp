/*
 * Names the persistent-storage kinds, releases a durability policy's file names, lays a property
 * list over caller memory and parses duration texts. The functions share no mutable state and can
 * be called independently. Both naming functions go through one bounded lookup. A list laid over a
 * buffer starts empty and points into that buffer, so the buffer must outlive it. The parser reads
 * left to right and stores its result after the last check.
 */
#include "dave/qos/dave_qos.h"

#include <cstring>

#include "osapi/osapi_heap.h"

namespace {

constexpr const char *kJournalKinds[] = {"DELETE", "TRUNCATE", "PERSIST", "MEMORY", "WAL", "OFF"};
constexpr const char *kSynchronizationKinds[] = {"NORMAL", "FULL", "OFF"};
constexpr const char *kUnknown = "UNKNOWN";
constexpr const char *kInfinite = "DURATION_INFINITE";

// N is deduced from the table, so adding a text widens the accepted range. The sign is tested
// first because a negative kind would become a huge index when cast.
template <std::size_t N>
const char *kindText(const char *const (&texts)[N], int32_t kind)
{
    return kind >= 0 && static_cast<std::size_t>(kind) < N ? texts[kind] : kUnknown;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

extern "C" {

const char *DAVEPersistentJournalKind_toStr(int32_t kind)
{
    return kindText(kJournalKinds, kind);
}

const char *DAVEPersistentSynchronizationKind_toStr(int32_t kind)
{
    return kindText(kSynchronizationKinds, kind);
}

void DAVEDurabilityQosPolicy_finalize(struct DAVEDurabilityQosPolicy *self)
{
    if (self == nullptr) {
        return;
    }
    if (self->storageSettings.fileName != nullptr) {
        VOXOsapiHeap_freeString(self->storageSettings.fileName);
        // Clearing the pointer lets a repeated call skip the string instead of freeing it twice.
        self->storageSettings.fileName = nullptr;
    }
    if (self->storageSettings.traceFileName != nullptr) {
        VOXOsapiHeap_freeString(self->storageSettings.traceFileName);
        self->storageSettings.traceFileName = nullptr;
    }
}

VOXBoolean DAVESequenceProperty_initializeFromBuffer(struct DAVESequenceProperty *self, uint32_t count,
                                                     uint32_t stringSpace, void *buffer)
{
    if (self == nullptr || (buffer == nullptr && (count != 0 || stringSpace != 0))) {
        return VOX_FALSE;
    }
    auto *elements = static_cast<DAVEProperty *>(buffer);
    self->maximum = count;
    self->length = 0;
    self->elements = count != 0 ? elements : nullptr;
    self->stringMaximum = stringSpace;
    self->stringLength = 0;
    // String space starts right behind the last element: with count 3 and 24-byte elements, at
    // byte 72.
    self->stringBuffer = stringSpace != 0 ? reinterpret_cast<char *>(elements + count) : nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        elements[i].name = nullptr;
        elements[i].value = nullptr;
        elements[i].propagate = 0;
    }
    if (self->stringBuffer != nullptr) {
        self->stringBuffer[0] = '\0';
    }
    return VOX_TRUE;
}

int DAVESequenceProperty_parseDurationString(const char *text, struct VOXNtpTime *time)
{
    if (text == nullptr || time == nullptr) {
        return 0;
    }
    if (std::strcmp(text, kInfinite) == 0) {
        *time = VOXNtpTime VOX_NTP_TIME_INFINITE;
        return 1;
    }
    // Seconds: 1 to 10 digits, at most the NTP seconds maximum.
    const char *cursor = text;
    int64_t seconds = 0;
    int digits = 0;
    while (isDigit(*cursor)) {
        // Ten digits reach at most 9999999999, which fits in int64_t, so the sum cannot overflow
        // before the range check.
        if (++digits > 10) {
            return 0;
        }
        seconds = seconds * 10 + (*cursor - '0');
        ++cursor;
    }
    if (digits == 0 || seconds > VOX_NTP_TIME_SEC_MAX) {
        return 0;
    }
    uint64_t nanoseconds = 0;
    if (*cursor == '.') {
        ++cursor;
        int fractionDigits = 0;
        while (isDigit(*cursor)) {
            if (++fractionDigits > 9) {
                return 0;
            }
            nanoseconds = nanoseconds * 10 + static_cast<uint64_t>(*cursor - '0');
            ++cursor;
        }
        if (fractionDigits == 0) {
            return 0;
        }
        // Scales the fraction to nine digits: "0.25" gives 25, then seven multiplications make
        // 250000000.
        for (int i = fractionDigits; i < 9; ++i) {
            nanoseconds *= 10;
        }
    }
    if (*cursor != '\0') {
        return 0;
    }
    time->sec = seconds;
    // Converts to units of 2^-32 second: 2305843009 is 2^61 / 10^9 rounded down. The product stays
    // below 2^61, so it fits in 64 bits. Results round down: 250000000 gives 1073741823, one below
    // 2^30.
    time->frac = static_cast<uint32_t>((nanoseconds * 2305843009ull) >> 29);
    return 1;
}

}  // extern "C"
