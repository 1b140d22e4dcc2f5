/* Acknowledgments, liveliness and asynchronous publishing of writers. */
#include "dave/writer/dave_writer_private.h"

namespace vox::dave::writer {

// Returns true once the asynchronous queue is empty and no write taken from it is still being
// sent, false when the limit passes first. A writer without asynchronous state has nothing to wait
// for. The predicate is tested before sleeping, so a zero limit makes this a plain check.
bool waitAsync(DAVEPsWriter *w, std::chrono::milliseconds limit)
{
    if (w->async == nullptr) {
        return true;
    }
    std::unique_lock<std::mutex> lock(w->async->mutex);
    return w->async->drained.wait_for(lock, limit,
                                      [&] { return w->async->queue.empty() && w->async->sending == 0; });
}

namespace {

/* A wait for acknowledgments of at most `timeout`: the asynchronous writes queued before it count
 * as unacknowledged, so it first waits for them to be sent (false: they were not within the
 * timeout), then left() is what remains of the timeout. */
class AcknowledgmentWait {
public:
    // The clock starts here, so construct this right before the first wait: time spent in
    // asyncSent() is then charged to the caller's timeout.
    explicit AcknowledgmentWait(const VOXNtpTime &timeout)
        : start_(SteadyClock::now()), limit_(toMilliseconds(timeout, std::chrono::hours(24 * 365)))
    {
    }
    // Uses the whole limit, not left(), and so belongs before any other wait on the same object.
    bool asyncSent(DAVEPsWriter *w) const { return waitAsync(w, limit_); }
    std::chrono::milliseconds left() const
    {
        // With a limit of 500 ms and 120 ms spent in asyncSent(), 380 ms remain. After 620 ms the
        // difference is -120 and is raised to 0, which leaves the engine a check without waiting.
        const auto left = limit_ - std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start_);
        return std::max(left, std::chrono::milliseconds(0));
    }

private:
    const SteadyClock::time_point start_;
    const std::chrono::milliseconds limit_;
};

}  // namespace

}  // namespace vox::dave::writer

extern "C" {

/* ---- Acknowledgments, liveliness, asynchronous publishing -------------------------------------- */

DAVEReturnCode_t DAVEPsWriter_waitForAcknowledgments(DAVEPsWriter *self, const VOXNtpTime *timeout,
                                                     ZIZOWorker * /*worker*/)
{
    if (self == nullptr || timeout == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : "timeout");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    // The shared pointer keeps the engine alive for the whole wait, even if the writer drops its
    // own reference meanwhile.
    std::shared_ptr<rtps::Writer> engine = dave::writerEngine(self);
    if (engine == nullptr) {
        return DAVE_RETCODE_NOT_ENABLED;
    }
    const dave::writer::AcknowledgmentWait wait(*timeout);
    if (!wait.asyncSent(self)) {
        return DAVE_RETCODE_TIMEOUT;
    }
    return engine->waitForAcknowledgments(wait.left()) ? DAVE_RETCODE_OK : DAVE_RETCODE_TIMEOUT;
}

DAVEReturnCode_t DAVEPsWriter_waitForSampleAcknowledgment(DAVEPsWriter *self, const DAVESampleIdentity *identity,
                                                          const VOXNtpTime *timeout, ZIZOWorker *worker)
{
    if (identity == nullptr) {
        WRITER_LOG_BAD_PARAMETER("identity");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    // Forwarded so that the null argument is logged and reported in one place.
    if (self == nullptr || timeout == nullptr) {
        return DAVEPsWriter_waitForAcknowledgments(self, timeout, worker);
    }
    DAVEGuid own;
    DAVEPsWriter_getGuid(self, &own);
    // A sequence number counts within the writer that issued it, so it can be compared with this
    // engine's only when all the GUID octets match.
    if (std::memcmp(own.value, identity->writerGuid.value, sizeof(own.value)) != 0) {
        // A sample of another writer (a virtual writer's): everything written so far.
        return DAVEPsWriter_waitForAcknowledgments(self, timeout, worker);
    }
    std::shared_ptr<rtps::Writer> engine = dave::writerEngine(self);
    if (engine == nullptr) {
        return DAVE_RETCODE_NOT_ENABLED;
    }
    const dave::writer::AcknowledgmentWait wait(*timeout);
    if (!wait.asyncSent(self)) {
        return DAVE_RETCODE_TIMEOUT;
    }
    // The flush has to follow asyncSent(), since sending the queued writes may itself put samples
    // into the batch.
    engine->flushBatch();  // what waits in the batch cannot be acknowledged
    return engine->waitForAcknowledgmentsUpTo(dave::toEngine(identity->sequenceNumber), wait.left())
                   ? DAVE_RETCODE_OK
                   : DAVE_RETCODE_TIMEOUT;
}

DAVEReturnCode_t DAVEPsWriter_waitForAsynchPub(DAVEPsWriter *self, const VOXNtpTime *timeout, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || timeout == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : "timeout");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    if (!waitAsync(self, toMilliseconds(*timeout, std::chrono::hours(24 * 365)))) {
        return DAVE_RETCODE_TIMEOUT;
    }
    // Out means sent: what the queued writes left in the batch goes too.
    std::shared_ptr<rtps::Writer> engine = dave::writerEngine(self);
    // No engine is not an error here, unlike in the acknowledgment waits: the queue has drained
    // and there is no batch to flush.
    if (engine != nullptr) {
        engine->flushBatch();
    }
    return DAVE_RETCODE_OK;
}

DAVEReturnCode_t DAVEPsWriter_forceWaitForAcknowledgementsTrigger(DAVEPsWriter *self,
                                                                  const DAVESampleIdentity *identity,
                                                                  ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    std::shared_ptr<rtps::Writer> engine = dave::writerEngine(self);
    if (engine != nullptr) {
        // Without an identity the engine gets an empty optional, otherwise the sequence number
        // alone. A writer without an engine has no wait to release and still returns OK.
        engine->unblockAcknowledgmentWaits(identity != nullptr
                                                   ? std::optional<rtps::SequenceNumber>(
                                                             dave::toEngine(identity->sequenceNumber))
                                                   : std::nullopt);
    }
    return DAVE_RETCODE_OK;
}

// Answers at once, never blocking for acknowledgments. When the acknowledgment mode is 0, the
// engine is polled with a zero timeout about all that was written, so one newer unacknowledged
// sample makes the answer false for an older one too.
DAVEReturnCode_t DAVEWriter_isSampleAppAck(DAVEPsWriter *self, VOXBoolean *acknowledged,
                                           const DAVESampleIdentity *identity, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || acknowledged == nullptr || identity == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : acknowledged == nullptr ? "acknowledged" : "identity");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    std::shared_ptr<rtps::Writer> engine = dave::writerEngine(self);
    if (engine == nullptr) {
        return DAVE_RETCODE_NOT_ENABLED;
    }
    /* With application acknowledgment: the readers' applications acknowledged the sample;
     * otherwise the readers acknowledged everything (their protocol acknowledgment is their
     * acknowledgment). */
    const bool acked = self->qos.reliability.acknowledgmentMode != 0
                               ? engine->isApplicationAcknowledged(dave::toEngine(identity->sequenceNumber))
                               : engine->waitForAcknowledgments(std::chrono::milliseconds(0));
    *acknowledged = acked ? VOX_TRUE : VOX_FALSE;
    return DAVE_RETCODE_OK;
}

// The session argument is ignored: the count is that of the whole writer, whichever session is
// asked about.
DAVEReturnCode_t DAVEWriter_getSessionSampleCount(DAVEPsWriter *self, int64_t *count, int32_t /*session*/,
                                                  ZIZOWorker * /*worker*/)
{
    if (self == nullptr || count == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : "count");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    *count = self->samplesWritten;
    return DAVE_RETCODE_OK;
}

VOXBoolean DAVEPsWriter_assertLiveliness(DAVEPsWriter *self, DAVEReturnCode_t *reason, ZIZOWorker * /*worker*/)
{
    if (writerOf(self, reason) == nullptr) {
        return VOX_FALSE;
    }
    std::shared_ptr<rtps::Writer> engine;
    int32_t kind = 0;
    {
        // Engine and kind are copied as one consistent pair, and the lock ends with this block so
        // that no engine call below runs while self->mutex is held.
        std::lock_guard<std::mutex> lock(self->mutex);
        engine = self->engine;
        kind = self->qos.liveliness.kind;
    }
    if (engine == nullptr) {
        setReason(reason, DAVE_RETCODE_NOT_ENABLED);
        return VOX_FALSE;
    }
    // Kind 1 asserts through the participant's engine, any other kind through this writer's engine
    // alone.
    if (kind == 1) {
        dave::withEngine(self->participant, [](rtps::Participant &e) { e.assertLiveliness(); });
    } else {
        engine->assertLiveliness();
    }
    return VOX_TRUE;
}

}  // extern "C"
