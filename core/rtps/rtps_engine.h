/* The RTPS engine: design note.
 *
 * The engine is the part of the core that moves bytes: it speaks the RTPS 2.5 wire protocol over
 * pluggable transports, discovers remote participants and endpoints (SPDP and SEDP), and runs the
 * best-effort and reliable stateful writers and readers. The presentation layer keeps the
 * application-facing histories and calls the engine through the interface below; the engine
 * never calls back into it while holding an engine lock.
 *
 * Modules
 *   netio/  locators, the port formula, the Transport interface (netio_transport.h) and the
 *           builtin UDPv4/UDPv6 transports (netio_udp.h). A shared-memory transport implements
 *           the same interface and is registered like the UDP ones.
 *   event/  the event thread (event_thread.h): timed callbacks.
 *   rtps/   wire types (rtps_types.h), the bounds-checked message codec (rtps_message.h),
 *           parameter lists (rtps_param.h), the participant, writers, readers and reliability.
 *   disc/   SPDP and SEDP on top of builtin rtps writers and readers, QoS matching, type
 *           information (disc_types.h) and type matching.
 *
 * Objects
 *   Participant    one per domain participant: GUID prefix, domain id, participant index, the
 *                  transports, its receive resources (metatraffic unicast/multicast, user
 *                  unicast/multicast entry ports), the event thread, the table of local writers
 *                  and readers, the table of remote participants (proxies with lease), and the
 *                  builtin discovery endpoints.
 *   Writer         a stateful writer: its history cache of changes (sequence number, key hash,
 *                  kind, serialized payload kept by reference count), and one reader proxy per
 *                  matched remote reader (acknowledged sequence number, requested changes,
 *                  locators). Best-effort and reliable; keep-last/keep-all with resource limits.
 *   Reader         a stateful reader: one writer proxy per matched remote writer (expected
 *                  sequence number, received-out-of-order changes, fragment reassembly, highest
 *                  available sequence number), delivering changes in order to its listener.
 *   Proxies        RemoteParticipant, RemoteWriter, RemoteReader: what discovery learned, kept
 *                  by the participant and referenced by matched writers and readers.
 *
 * Threads
 *   receive        one per receive resource (transport-owned). It takes up to 16 queued
 *                  datagrams per system call into a ring of buffers, parses each in place (no
 *                  allocation for control submessages) and dispatches each submessage to the
 *                  addressed local endpoint under that endpoint's lock.
 *   event          one per participant: SPDP announcements, lease checks, periodic and piggy-
 *                  backed heartbeats, ACKNACK response delays, writer repairs, liveliness.
 *   application    write() runs on the caller's thread: it puts the change in the writer's
 *                  history and sends it to the matched readers at once (no extra hop), and it
 *                  blocks, bounded by the caller's timeout, while a keep-all history is full.
 *                  Within a burst (see Hot paths) it adds the change to a pending message that
 *                  the event thread sends.
 *   The engine creates no other thread.
 *
 * Hot paths (what one sample costs)
 *   write          one history record (the payload copied once into a shared buffer that the
 *                  history and repairs reference), the writer's send and endpoint locks, one
 *                  clock read, and one gathered sendmsg per datagram from a per-thread message
 *                  builder. Records and payload buffers of removed changes are kept (a few;
 *                  buffers up to 128 KiB) and reused, so a writer in a steady state allocates
 *                  nothing per write; a buffer is reused only when nothing else refers to it
 *                  (copies taken out for repairs are dropped under the endpoint lock, a write's
 *                  own under the send lock). A HEARTBEAT rides along every 32 writes (besides
 *                  the periodic one), so acknowledgments keep up without a control datagram per
 *                  sample; in a packed message it goes once, at the end (each one draws an
 *                  ACKNACK), and a keep-all history with a limit that becomes half full sends
 *                  what is packed at once with a HEARTBEAT, so that acknowledgments come back
 *                  before the writer would block.
 *   packing        on by default. A write is part of a burst when it is called less than
 *                  WriterConfig::packWindow (2 us) after the previous write returned, or while
 *                  another write was still sending; it then joins a pending message of up to
 *                  packBytes (16 KiB) which the event thread sends packDelay (10 us) after the
 *                  burst started it, or which a write sends when it is full or after a pause, or
 *                  before the writer blocks on a full keep-all history. "Returned" for a write
 *                  that sent its own datagram means its start plus the quickest recent such
 *                  write: on loopback the woken receiver can take the sender's processor and
 *                  answer before the send returns, which must not make a request/reply exchange
 *                  look like a burst. That duration is measured (a second clock read) on one
 *                  such write in 16.
 *                  Why these defaults: an isolated write, and every write of a request/reply
 *                  exchange, still leaves on the caller's thread before write() returns (latency
 *                  unchanged); only the tail of a burst waits, for the pack delay and one
 *                  event-thread wake-up, and a burst costs one system call per packed datagram
 *                  instead of one per sample (on a 2.6 GHz VM one loopback datagram costs the
 *                  writer about 5 us, most of it in the kernel). Without the delay the event
 *                  thread wakes at once and sends a short message while the writer is still
 *                  writing: with it, 1 KiB samples went out about 14 to a datagram and their
 *                  throughput rose by a third to a half on loopback; 50 us was slower again (the
 *                  writer then blocks on its keep-all history). 64 KiB messages gained about as
 *                  much with no delay but not on top of it, and on a real network a datagram of
 *                  45 IP fragments is lost with any one of them, so packBytes stays at 16 KiB.
 *                  packWindow 0 restores one datagram per write; packDelay 0 sends a pending
 *                  message as soon as the event thread runs.
 *   receive        one recvmmsg per batch of queued datagrams: it blocks for the first and takes
 *                  what else is queued without waiting, so a lone datagram is not held back
 *                  and a burst costs one system call per 16 datagrams. Receive sockets ask for
 *                  4 MiB of buffer unless configured (the system's default of about 200 KiB
 *                  overflows within a few milliseconds of a fast writer's burst, and every
 *                  datagram lost there has to be repaired). The clock is read once per
 *                  datagram (ReceiveContext::received), not per sample, for writer liveliness.
 *                  Each datagram is parsed in its ring buffer; the reader list (with each
 *                  reader's entity id, so picking the readers calls none) is taken once per
 *                  datagram; a reader looks the writer up once under its lock
 *                  (no separate match check); the next in-order sample (and any newer
 *                  best-effort sample) is handed to the listener on the receive thread, from a
 *                  per-thread sample record whose payload buffer is reused, so no allocation per
 *                  sample. Out-of-order samples are copied into the reader's pending buffer.
 *                  The listener call gate costs two atomic operations (its mutex is only taken
 *                  while the reader is being deleted).
 *   send           each unicast destination (up to 32 per transport) gets a send socket
 *                  connected to it, which spares the kernel a route lookup and an address copy
 *                  per datagram; an ICMP error that a
 *                  connected socket reports for an earlier datagram is cleared by retrying the
 *                  send once, and stays with that destination's socket. Multicast and further
 *                  destinations share one unconnected socket.
 *
 * Locking (outer to inner; a thread never takes an outer lock while holding an inner one)
 *   1. participant table lock: local endpoint and remote proxy tables, matching.
 *   2. endpoint lock: one per writer and per reader (history, proxies, reliability state).
 *   3. transport internals (socket sends need no engine lock).
 *   Listener calls to the presentation layer are made after the endpoint lock is released;
 *   a reader's deliveries are serialized by a delivery mutex taken without the endpoint lock, so
 *   samples reach the listener in order. Event callbacks take the same locks as the receive path.
 *
 * Interface for the presentation layer (C++ inside the core; rtps_participant.h, rtps_endpoint.h)
 *   Participant::create(ParticipantConfig, ParticipantListener *)
 *                                                 domain id, index (-1: first free), GUID prefix,
 *                                                 well-known ports, UDPv4/UDPv6 and their
 *                                                 properties, multicast, initial peers, lease,
 *                                                 announcement period, endpoint discovery on/off.
 *   Participant::createWriter(WriterConfig)       entity id (0: next user id), reliability,
 *   Participant::createReader(ReaderConfig, ReaderListener *)
 *                                                 keep-last depth / keep-all and sample limit,
 *                                                 transient-local, heartbeat period, fragment
 *                                                 size, packing of bursts of writes, and with a topic
 *                                                 and type name the QoS (disc::EndpointQos) that
 *                                                 endpoint discovery announces and matches, plus
 *                                                 a MatchListener (matched, unmatched,
 *                                                 incompatible QoS, liveliness lost).
 *   Writer::write(payload, size, keyHash, kind, sourceTimestamp, maxBlocking)
 *                                                 kind: alive, disposed, unregistered (or both);
 *                                                 blocks while a keep-all history is full.
 *   Writer::waitForAcknowledgments(timeout), Writer::assertLiveliness()
 *   ReaderListener::onSample(Sample)              payload, key hash, kind, source timestamp,
 *                                                 writer GUID, sequence number; onSamplesLost,
 *                                                 onLivelinessChanged.
 *   Participant::remoteParticipants() / remoteEndpoints()
 *                                                 what discovery learned (builtin topics).
 *   Participant::deleteWriter / deleteReader, assertLiveliness, injectDatagram (fuzzing).
 *   Results are the core's return codes (osapi_retcode.h) and booleans; nothing throws across
 *   the interface.
 *
 * Matching (disc::endpointsMatch, run by SEDP under the participant table lock)
 *   Same topic and matching partitions, then the type and the QoS:
 *   - Data representation: a writer offers the first id of qos.dataRepresentations, a reader
 *     accepts any id of its list; an empty list (or an absent announcement) is XCDR only. A
 *     reader that does not accept the offer is incompatible (kIncompatibleDataRepresentation).
 *   - Type: WriterConfig/ReaderConfig::type (disc::LocalType, made from a TypeObject) gives the
 *     endpoint's TypeInformation, announced as the type-information parameter; while it exists
 *     its type is known to matching in this process by its minimal identifier. Equal minimal
 *     identifiers match whatever the type names; different ones are decided by assignability
 *     when both TypeObjects are known here (under the reader's qos.typeConsistency), and by the
 *     type names otherwise (unless the reader forces type validation). A decided mismatch is
 *     reported as kIncompatibleTypeConsistency; see disc_types.h.
 *   - Readers announce their type-consistency settings when they differ from the defaults.
 *   Type lookup (disc_typelookup.h): when a remote endpoint's minimal identifier differs from a
 *   local endpoint's on its topic and is not known here, its complete TypeObjects are fetched
 *   from its participant by the builtin type lookup service (request writer/reader 0x000300c3/
 *   0x000300c4, reply writer/reader 0x000301c3/0x000301c4; reliable, volatile, keep-last;
 *   announced in the builtin endpoint set, matched when a participant is discovered and
 *   unmatched when it goes). The pair waits, neither matched nor reported, until the fetch ends;
 *   a TypeObject that does not hash to its identifier or does not decode is not used. With the
 *   fetched type, assignability decides; after a failure or ParticipantConfig::typeLookupTimeout
 *   (5 s by default) the rules above without it. The service answers getTypes (either form, the
 *   types of this process and their dependencies) and getTypeDependencies (for root types).
 *
 * Teardown
 *   Deleting a writer or reader closes it (WriterEndpoint/ReaderEndpoint::close): its timed
 *   events are cancelled (waiting for one that runs), listener calls in progress on other
 *   threads are waited for (rtps_gate.h) and no later one starts; endpoint discovery likewise
 *   waits for match-listener calls of a removed endpoint. A closed endpoint no longer uses its
 *   participant, so a receive or event thread that still holds a reference may drop the last
 *   one at any time. The participant stops its receive threads, closes every endpoint, then
 *   stops its event thread before anything is destroyed.
 *
 * Liveliness
 *   The builtin participant-message writer (reliable, transient-local, last message of each
 *   kind) and reader (best effort unless configured reliable) are announced in the builtin
 *   endpoint set. An automatic update goes out a few times per shortest finite lease of the
 *   local automatic writers; assertLiveliness sends a manual update. A received update renews
 *   the sender's participant lease and the liveliness of its automatic (resp. manual-by-
 *   participant) writers at every local reader; the announcements also assert automatic ones.
 *
 * IPv6 multicast
 *   A UDPv6 transport takes the group multicastAddressV6 (ff02::1 by default, link scope): the
 *   port is bound on the unspecified address and the group joined on every interface of the
 *   transport that can take multicast; announcements leave on the transport's multicast
 *   interface only. Unless one is configured, that is the first interface of the transport
 *   that can multicast and is not a loopback one: Linux routes no IPv6 multicast over the
 *   loopback device, which is used only when the transport has no other. Link-local
 *   addresses are not announced (a locator carries no scope id), so the peers of a link need
 *   global or unique-local addresses on it for the unicast traffic that follows discovery.
 *
 * Not yet here: the shared-memory transport (it implements netio::Transport) and sending IPv6
 * multicast announcements on more than one interface. Engine
 * objects use C++ allocation; the core heap is for the presentation layer's records.
 *
 * Bad input
 *   Every datagram is parsed with bounds-checked readers. A malformed message or submessage is
 *   dropped, counted in the participant's receive statistics and logged at the remote-status
 *   level; lengths are never trusted for allocation beyond the datagram and configured limits
 *   (fragment reassembly is bounded by the reader's resource limits). In endpoint records a
 *   malformed QoS value (data representations and type consistency included) refuses the record;
 *   malformed type information is dropped and the endpoint matches as one without it.
 */
#ifndef daduvoriraz_rtps_engine_h
#define daduvoriraz_rtps_engine_h
#endif
