/* Command line and sample contents shared by the interoperability peers.
 *
 *   <peer> pub|pubdispose|sub reliable|besteffort <count> <size> <domain> <timeout seconds>
 *
 * A publisher waits for a matched reader, writes <count> samples with id 1..count and a message
 * of <size> characters, waits for acknowledgments (reliable) and exits 0. A subscriber takes
 * samples until it has <count> valid ones (reliable) or, best effort, at least one and no invalid
 * one by the time the publisher stops, and exits 0; anything else exits non-zero. "pubdispose"
 * publishes as "pub" does, then disposes instance 1 and unregisters instance 2 (count 2 or more)
 * and waits for acknowledgments again before it exits.
 *
 *   <peer> pubdispose reliable|besteffort <count> <size> <domain> <timeout seconds>
 *
 * A publisher as above that, once it has written, disposes instance 1 and unregisters instance 2
 * (count >= 2), then waits for acknowledgments (reliable) and exits 0.
 *
 *   <peer> watch <domain> <GUID prefix, 24 hexadecimal digits> <timeout seconds>
 *
 * A watcher has a participant of its own and reports, one line each on its standard output,
 * "ready" once that exists, "seen <prefix> <name>" when it has discovered the participant of that
 * GUID prefix (the name it announced, "-" when none), and "gone <prefix> <how>" when that
 * participant has left (how: "disposed" when it said so, "expired" when its lease ran out,
 * otherwise "other"), then exits 0; "timeout" and a non-zero exit when the time runs out first.
 *
 *   <peer> instances <domain> <count> <timeout seconds>
 *
 * A reliable keep-all reader of the topic that reports, one line each, "ready" once it exists,
 * "sample <id>" for each sample it takes (the Fast DDS peer adds "related <id> <high> <low>"
 * when the sample names a related sample, with that sample's sequence number), "disposed <id>"
 * and "unregistered <id>" when an
 * instance becomes not alive because its writer disposed it or no writer is left; once it has
 * taken <count> samples it reports what else comes within a second and exits 0; "timeout" and a
 * non-zero exit when the time runs out first.
 *
 *   <peer> filtered <domain> <count> <timeout seconds>
 *
 * A reliable keep-all reader of the topic through a content filter of the peer that passes even
 * ids above 2 (Cyclone DDS: a filter function on the topic; Fast DDS: a content-filtered topic of
 * a filter class the peer registers, reading the id from the serialized sample). It reports
 * "ready" once it exists, "matched" once it has matched a writer, "sample <id>" for each sample
 * it takes; once it has taken id <count> it takes what else comes within half a second, reports
 * "done" and exits 0; "timeout" and a non-zero exit when the time runs out first.
 *
 *   <peer> endpoint <domain> reader|writer <hold seconds> <timeout seconds>
 *
 * A reliable reader or writer of the topic that reports "ready" once it exists, "matched" once it
 * has matched a remote endpoint, and "unmatched" (then exits 0) when it has none any more. With a
 * non-zero <hold>, it deletes itself <hold> seconds after the match, reports "deleted", and keeps
 * its participant until the time runs out (then exits 0): a remote endpoint can see it go while
 * its participant stays. "timeout" and a non-zero exit when the time runs out before either.
 *
 *   <peer> subscriptions <domain> <topic> <timeout seconds>     (Cyclone DDS peer)
 *
 * Reports "ready", then a line "subscription tbf=<nanoseconds>" for each remote subscription of
 * the topic it reads (the time-based filter's minimum separation, -1 when none was read), and
 * exits 0 once one had a time-based filter; "timeout" and a non-zero exit when the time runs out.
 *
 *   <peer> participants <domain> <property name> <timeout seconds>     (Cyclone DDS peer)
 *
 * Reports "ready", then a line "participant <name> <property>=<value> ..." for each remote
 * participant announcement it reads, and exits 0 once one had the property named; "timeout" and
 * a non-zero exit when the time runs out first.
 *
 *   <peer> announce <domain> <hold seconds> <timeout seconds>
 *
 * A participant with user data PEER_PARTICIPANT_DATA, a publisher of partition PEER_PARTITION and
 * group data PEER_GROUP_DATA with a reliable transient-local writer of the topic (user data
 * PEER_WRITER_DATA), and a best-effort reader of the topic (user data PEER_READER_DATA). It
 * reports "ready" once they exist, deletes the writer <hold> seconds later ("deleted"), and its
 * participant <hold> seconds after that ("bye"), then exits 0.
 *
 *   <peer> palette pub|sub <count> <domain> <timeout seconds>     (Cyclone DDS peer)
 *
 * A reliable keep-all writer or reader of interop::Palette on topic "palette_topic". Sample id
 * (1..count) has color id % 3; choice RED with a = 10 * id when id is even, else GREEN with
 * s = "c<id>"; pick a = -id (discriminator 1) when id % 3 == 0, x = id + 0.5 (2) when it is 1,
 * else the default branch o = id with discriminator 3. The writer waits for a match, writes them
 * in order, waits for acknowledgments and exits 0; the reader exits 0 once it has taken them all
 * in order and equal to those, prints how many it received and how many were not as expected.
 *
 *   <peer> strings pub|sub plain|keyed <count> <domain> <timeout seconds>
 *
 * The builtin string types of other implementations, declared as the same structures: topic
 * "interop_strings" of type "DDS::String" (@appendable struct { string value; }) or, keyed,
 * "DDS::KeyedString" (@appendable struct { @key string key; string value; }). Sample i (1..count)
 * has the value peer_string_value(i) and the key peer_string_key(i). The publisher writes them
 * reliably once it has a match, waits for acknowledgments and exits 0; the subscriber takes until
 * it has every one of them, checking each value against its key, prints "received <n>" and exits 0
 * (non-zero for a wrong sample or when the time runs out).
 *
 *   <peer> tagged pub|sub narrow|wide <count> <domain> <timeout seconds>
 *
 * A reliable keep-all writer or reader on topic "tagged_topic" of an appendable structure in one
 * of two forms: narrow, "interop::Tagged" { @key long id; string tag; }, or wide,
 * "interop::TaggedWide", the same with a trailing "long weight". Sample id (1..count) has tag
 * peer_tag(id) and weight peer_weight(id). The writer waits for a match, writes them in order,
 * waits for acknowledgments and exits 0. The reader reports "matched" once it has matched a
 * writer, takes until it has count samples, each checked against its id (a wide reader expects
 * either the writer's weight or 0, the default of a member the writer's type lacks), prints
 * "tagged received <n> invalid <m> weights <w>" (w: how many carried peer_weight(id)) and exits
 * 0 when all came valid, non-zero otherwise. The Cyclone DDS reader announces a type-consistency
 * policy that allows coercion and ignores bounds and member names. */

/*   <peer> keyed pub|sub message|palette|lamp|finallamp|keyedstring <count> <domain> <timeout seconds>
 *
 * Dispose and unregister of a keyed type: interop::Message on topic "keyed_message",
 * interop::Palette on "keyed_palette", appendables::Lamp on "keyed_lamp" or finals::Lamp on
 * "keyed_final_lamp" (these three Cyclone DDS peer only) or DDS::KeyedString on "keyed_strings".
 * Instance i (1..count) has id i (Message: text peer_fill(i, 8); Palette: as in "palette"; Lamp:
 * shade i % 3, level peer_lamp_level(i)), or key "<i>" with value peer_string_value(i). The
 * Cyclone DDS subscriber checks the values of what it takes. The publisher (reliable, keep all,
 * unregistering without disposing) waits for a match, writes them, waits for acknowledgments,
 * disposes instance 1 and unregisters instance 2, waits for acknowledgments again, reports
 * "changed" and keeps its writer until the time runs out (then exits 0). The subscriber (reliable,
 * keep all) reports "ready", "matched", then "sample <i>" for each sample it takes ("wrong <i>" for
 * one with other values), and "disposed <i>"
 * / "unregistered <i>" for each change of an instance to not alive disposed / no writers (the key
 * of the change as the reader reads it); once it has taken <count> samples and seen two changes it
 * reports what else comes within a second and exits 0; "timeout" and a non-zero exit when the time
 * runs out first. */

/*   <peer> durable pub|transient|volatile <domain> <count> <timeout seconds>
 *   (Cyclone DDS peer; the Fast DDS peer has the readers only)
 *
 * Durability with late joiners on the topic, reliable and keep-all. "pub": a transient-local
 * writer writes ids 1..count at once (no reader needed), reports "written", "matched" once it
 * has had a match, and keeps its history until it has had a match and then none ("done", exit 0). "transient" / "volatile": a
 * reader of that durability reports "ready", "matched" once it matched a writer, "sample <id>"
 * for each sample it takes; once <count> came it takes what else comes within a second, reports
 * "done" and exits 0. "timeout" and a non-zero exit when the time runs out first. */

/*   <peer> resolve <domain> <topic> <count> <timeout seconds>     (Cyclone DDS peer)
 *
 * A participant that has no type of its own: it reports "ready", takes the type information of
 * the first writer of <topic> it discovers, resolves the type through type lookup ("resolved
 * <type name> <key count> <sample size>", or "type not resolved (<code>)" and a non-zero exit),
 * makes the topic of the resolved type and a reliable keep-all reader of it, reports "matched",
 * then "sample <id> <msg>" for each sample it takes (a type laid out as { long id; string msg; };
 * "sample ?" otherwise) and "done" with exit 0 once it has <count>; "timeout" and a non-zero exit
 * when the time runs out first. */

/*   <peer> lifespan pub <domain> <lifespan ms> <timeout seconds>     (Cyclone DDS peer)
 *   <peer> lifespan sub <domain> <timeout seconds>
 *
 * Lifespan on the topic, reliable and keep-all. "pub": a writer whose samples live <lifespan ms>
 * reports "matched" once a reader matched, writes id 1, waits for the reader's acknowledgment
 * and then twice the lifespan, writes id 2,
 * reports "written" and keeps its history until the match ends ("done", exit 0). "sub": a reader
 * reports "matched", "seen <id>" as it first reads each sample (read, not taken), and once a
 * sample with an id above 1 came it takes what its cache still holds ("sample <id>" each), reports
 * "done" and exits 0. "timeout" and a non-zero exit when the time runs out first. */

/*   <peer> endpointdata <domain> <topic> <timeout seconds>     (Cyclone DDS peer)
 *
 * Reports "ready" once its participant exists, then for each announcement of a writer of <topic>
 * it discovers "data <topic data> <group data>" (each as text, "-" when none); "gone" once a
 * writer is disposed (then exits 0); "timeout" and a non-zero exit when the time runs out first. */
#ifndef interop_peer_common_h
#define interop_peer_common_h

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define PEER_PARTICIPANT_DATA "peer-participant-data"
#define PEER_PARTITION "peer_partition"
#define PEER_GROUP_DATA "peer-group-data"
#define PEER_WRITER_DATA "peer-writer-data"
#define PEER_READER_DATA "peer-reader-data"

struct peer_args {
    int publish;
    int dispose;
    int reliable;
    int count;
    int size;
    int domain;
    int timeout;
};

static int peer_parse(int argc, char **argv, struct peer_args *a)
{
    if (argc != 7) {
        fprintf(stderr, "usage: %s pub|pubdispose|sub reliable|besteffort count size domain timeout\n", argv[0]);
        return 0;
    }
    a->dispose = strcmp(argv[1], "pubdispose") == 0;
    a->publish = strcmp(argv[1], "pub") == 0 || a->dispose;
    a->reliable = strcmp(argv[2], "reliable") == 0;
    a->count = atoi(argv[3]);
    a->size = atoi(argv[4]);
    a->domain = atoi(argv[5]);
    a->timeout = atoi(argv[6]);
    return a->count > 0 && a->size >= 0 && a->timeout > 0;
}

/* The message of sample id: size characters 'a' + (id + i) % 26. */
static void peer_fill(char *text, int id, int size)
{
    for (int i = 0; i < size; ++i) {
        text[i] = (char) ('a' + (id + i) % 26);
    }
    text[size] = '\0';
}

static int peer_check(const char *text, int id, int size)
{
    if ((int) strlen(text) != size) {
        return 0;
    }
    for (int i = 0; i < size; ++i) {
        if (text[i] != (char) ('a' + (id + i) % 26)) {
            return 0;
        }
    }
    return 1;
}

/* The 24-digit lowercase hexadecimal text of a 12-octet GUID prefix. */
static void peer_prefix_text(const unsigned char *prefix, char text[25])
{
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 12; ++i) {
        text[2 * i] = digits[prefix[i] >> 4];
        text[2 * i + 1] = digits[prefix[i] & 0xF];
    }
    text[24] = '\0';
}

/* "strings" mode: the texts of sample i, and whether a (key, value) pair is one of them. */
static void peer_string_value(char text[64], int i)
{
    snprintf(text, 64, "text number %d", i);
}

static void peer_string_key(char text[64], int i)
{
    snprintf(text, 64, "key%d", i % 3);
}

/* The sample number of a value (0 when it is none of them, or its key is not the one it goes with). */
static int peer_string_number(const char *key, const char *value, int count)
{
    for (int i = 1; i <= count; ++i) {
        char expected[64];
        peer_string_value(expected, i);
        if (strcmp(expected, value) == 0) {
            char expectedKey[64];
            peer_string_key(expectedKey, i);
            return key == NULL || strcmp(expectedKey, key) == 0 ? i : 0;
        }
    }
    return 0;
}

/* "keyed" mode: the level of Lamp instance i. */
static inline int peer_lamp_level(int i)
{
    return i * 7 - 10;
}

/* "keyed" mode: the key text of instance i of DDS::KeyedString. */
static void peer_keyed_key(char text[16], int i)
{
    snprintf(text, 16, "%d", i);
}

/* "tagged" mode: the tag and weight of sample id. */
static void peer_tag(char text[32], int id)
{
    snprintf(text, 32, "tag-%d", id);
}

static int peer_weight(int id)
{
    return 1000 + 7 * id;
}

#endif
