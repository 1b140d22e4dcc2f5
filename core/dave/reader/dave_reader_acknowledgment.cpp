/* Application acknowledgment and historical data of readers. */
#include "dave/reader/dave_reader_private.h"

/* ---- Application acknowledgment and historical data ------------------------------------------- */

void DAVEPsReader::appAckHold(const Entry *entry)
{
    // The engine reader is only weakly referenced here, so lock() keeps it alive for the call;
    // when it is already gone, the hold is silently skipped.
    if (auto engine = engineReader.lock()) {
        engine->holdForApplication(entry->writer, entry->sn);
    }
}

// Undoes one hold by acknowledging the range from sn to sn, so earlier samples of the same writer
// that are still held stay unacknowledged.
void DAVEPsReader::appAckRelease(const Entry *entry)
{
    if (entry->sn <= 0) {
        return;  // made by this reader (no writers left): never held
    }
    if (auto engine = engineReader.lock()) {
        engine->acknowledgeByApplication(entry->writer, entry->sn, entry->sn);
    }
}

namespace {

/* The checks every acknowledgment makes; the engine reader when they pass. */
std::shared_ptr<rtps::Reader> acknowledgingEngine(DAVEPsReader *self, DAVEReturnCode_t *reason,
                                                  const DAVEOctetSequence *response)
{
    // A failed check sets the reason and returns null before the engine is touched, so callers
    // only have to return VOX_FALSE and must not set a reason of their own.
    if (!self->enabled.load()) {
        setReason(reason, DAVE_RETCODE_NOT_ENABLED);
        return nullptr;
    }
    if (self->appAckMode == DAVE_ACKNOWLEDGMENT_MODE_PROTOCOL) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_PRECONDITION_FAILURE_s,
                         "application acknowledgment on a reader that acknowledges by protocol");
        setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
        return nullptr;
    }
    // A negative limit switches this check off, and it has to be tested before the cast, since -1
    // would turn into 4294967295. With a limit of 1024, a response of 1024 octets passes and one
    // of 1025 is refused.
    const int32_t longest = self->qos.readerResourceLimits.maxAppAckResponseLength;
    if (response != nullptr && longest >= 0 && response->length > static_cast<uint32_t>(longest)) {
        DAVE_READER_LOG_BAD_PARAMETER("response longer than maxAppAckResponseLength");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return nullptr;
    }
    // The shared pointer handed back keeps the engine reader alive until the caller has finished
    // acknowledging, even if the reader lets go of it meanwhile.
    auto engine = self->engineReader.lock();
    if (engine == nullptr) {
        setReason(reason, DAVE_RETCODE_NOT_ENABLED);  // the participant is shutting down
    }
    return engine;
}

/* Notes the application's response (when it gave one) to go with its acknowledgment; FALSE
 * (BAD_PARAMETER) for a response the engine refuses (longer than any acknowledgment carries, or
 * without its octets). */
bool respond(rtps::Reader *engine, const rtps::Guid *writer, rtps::SequenceNumber first, rtps::SequenceNumber last,
             const DAVEOctetSequence *response, DAVEReturnCode_t *reason)
{
    if (response == nullptr) {
        return true;
    }
    // A null buffer with length 0 is an empty response and still goes to the engine. A null buffer
    // with any other length is stopped by the first test, so the engine is not asked to read from
    // it.
    if ((response->buffer == nullptr && response->length != 0) ||
        !engine->respondByApplication(writer, first, last, response->buffer, response->length)) {
        DAVE_READER_LOG_BAD_PARAMETER("acknowledgment response");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return false;
    }
    return true;
}

// Common body of the two calls that name a sample. upThrough picks only the start of the range:
// for sequence number 7 it acknowledges 1 to 7 when true, and 7 to 7 when false.
VOXBoolean acknowledgeRange(DAVEPsReader *self, DAVEReturnCode_t *reason, const DAVEGuid *writerGuid,
                            const DAVESequenceNumber *sn, const DAVEOctetSequence *response, bool upThrough)
{
    if (self == nullptr || writerGuid == nullptr || sn == nullptr) {
        // The names are tried in the order of the test above, so the log tells the first argument
        // that was null.
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : writerGuid == nullptr ? "writer GUID" : "sequence number");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    const rtps::SequenceNumber last = dave::toEngine(*sn);
    // Valid numbers start at 1. Without this check, 0 with upThrough would give the backward range
    // 1 to 0.
    if (last <= 0) {
        DAVE_READER_LOG_BAD_PARAMETER("sequence number");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    auto engine = acknowledgingEngine(self, reason, response);
    if (engine == nullptr) {
        return VOX_FALSE;
    }
    const rtps::Guid writer = dave::toEngine(*writerGuid);
    // The response has to be noted before the range is acknowledged, or the acknowledgment could
    // leave without it. A refused response ends the call with nothing acknowledged.
    if (!respond(engine.get(), &writer, upThrough ? 1 : last, last, response, reason)) {
        return VOX_FALSE;
    }
    engine->acknowledgeByApplication(writer, upThrough ? 1 : last, last);
    engine->sendApplicationAcknowledgments();
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

}  // namespace

VOXBoolean DAVEPsReader_acknowledgeSample(DAVEPsReader *self, DAVEReturnCode_t *reason, const DAVEGuid *writerGuid,
                                          const DAVESequenceNumber *sn, const DAVEOctetSequence *response,
                                          ZIZOWorker * /*worker*/)
{
    return acknowledgeRange(self, reason, writerGuid, sn, response, false);
}

VOXBoolean DAVEPsReader_acknowledgeUpThroughSample(DAVEPsReader *self, DAVEReturnCode_t *reason,
                                                   const DAVEGuid *writerGuid, const DAVESequenceNumber *sn,
                                                   const DAVEOctetSequence *response, ZIZOWorker * /*worker*/)
{
    return acknowledgeRange(self, reason, writerGuid, sn, response, true);
}

VOXBoolean DAVEPsReader_acknowledgeAll(DAVEPsReader *self, DAVEReturnCode_t *reason, const DAVEOctetSequence *response,
                                       ZIZOWorker * /*worker*/)
{
    // There is no writer or sequence number to check here, so only the reader itself can be a bad
    // parameter before the common checks.
    if (self == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER("reader");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    auto engine = acknowledgingEngine(self, reason, response);
    if (engine == nullptr) {
        return VOX_FALSE;
    }
    // The response belongs to no single writer or range here, which the null writer and the range
    // 0 to 0 express; it still has to come before the acknowledgment.
    if (!respond(engine.get(), nullptr, 0, 0, response, reason)) {
        return VOX_FALSE;
    }
    engine->acknowledgeAllByApplication();
    engine->sendApplicationAcknowledgments();
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

VOXBoolean DAVEPsReader_waitForHistoricalData(DAVEPsReader *self, DAVEReturnCode_t *reason, const VOXNtpTime *timeout,
                                              ZIZOWorker * /*worker*/)
{
    if (self == nullptr || timeout == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "timeout");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    if (!self->enabled.load()) {
        setReason(reason, DAVE_RETCODE_NOT_ENABLED);
        return VOX_FALSE;
    }
    // Decided before the engine is looked up, so such a reader gets OK at once, whatever the
    // timeout and even when its engine is gone.
    if (self->qos.durability.kind == 0 /* volatile */ ||
        self->qos.reliability.kind != DAVE_RELIABILITY_RELIABLE) {
        setReason(reason, DAVE_RETCODE_OK);  // owed no samples written before it came
        return VOX_TRUE;
    }
    // Held in a local for the whole wait, which can block up to the limit, so the engine reader is
    // not destroyed under the waiting thread.
    auto engine = self->engineReader.lock();
    if (engine == nullptr) {
        setReason(reason, DAVE_RETCODE_NOT_ENABLED);
        return VOX_FALSE;
    }
    // A year stands for infinite: long enough for any wait, short enough for every clock.
    const auto limit = isInfinite(*timeout) ? std::chrono::nanoseconds(std::chrono::hours(24 * 365))
                                            : std::chrono::duration_cast<std::chrono::nanoseconds>(toDuration(*timeout));
    // Every false result is reported as a timeout, whatever ended the wait.
    if (!engine->waitForHistoricalData(limit)) {
        setReason(reason, DAVE_RETCODE_TIMEOUT);
        return VOX_FALSE;
    }
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

VOXBoolean DAVEPsReader_setLastReceivedSn(DAVEPsReader *self, DAVEReturnCode_t *reason, const DAVEGuid *writerGuid,
                                          int32_t option, const DAVESequenceNumber *sn, ZIZOWorker * /*worker*/)
{
    // Zero is the only option accepted. The log's chain follows the order of this test, which
    // leaves "option" for the case where no pointer was null.
    if (self == nullptr || writerGuid == nullptr || sn == nullptr || option != 0) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr         ? "reader"
                                      : writerGuid == nullptr ? "writer GUID"
                                      : sn == nullptr         ? "sequence number"
                                                              : "option");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    // Tested before the sequence number, unlike in acknowledgeRange: a reader not enabled that is
    // given number 0 answers NOT_ENABLED here and BAD_PARAMETER there.
    if (!self->enabled.load()) {
        setReason(reason, DAVE_RETCODE_NOT_ENABLED);
        return VOX_FALSE;
    }
    const rtps::SequenceNumber last = dave::toEngine(*sn);
    if (last <= 0) {
        DAVE_READER_LOG_BAD_PARAMETER("sequence number");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    // With application acknowledgment, a last number of 12 acknowledges 1 to 12 of that writer.
    // Under protocol acknowledgment the call changes nothing and still returns OK.
    if (self->appAckMode != DAVE_ACKNOWLEDGMENT_MODE_PROTOCOL) {
        if (auto engine = self->engineReader.lock()) {
            engine->acknowledgeByApplication(dave::toEngine(*writerGuid), 1, last);
            engine->sendApplicationAcknowledgments();
        }
    }
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}
