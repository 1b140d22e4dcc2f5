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
 *   <peer> endpoint <domain> reader|writer <hold seconds> <timeout seconds>
 *
 * A reliable reader or writer of the topic that reports "ready" once it exists, "matched" once it
 * has matched a remote endpoint, and "unmatched" (then exits 0) when it has none any more. With a
 * non-zero <hold>, it deletes itself <hold> seconds after the match, reports "deleted", and keeps
 * its participant until the time runs out (then exits 0): a remote endpoint can see it go while
 * its participant stays. "timeout" and a non-zero exit when the time runs out before either. */
#ifndef interop_peer_common_h
#define interop_peer_common_h

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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

#endif
