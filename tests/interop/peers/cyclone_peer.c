/* Interoperability peer on Cyclone DDS (its public C API only). See peer_common.h. */
#include <dds/dds.h>

#include "interop_msg.h"
#include "peer_common.h"

/* Topic shared by the plain publish/subscribe run and by the instances, durable, lifespan,
   endpoint, announce and filtered modes. Two of these running in one domain at the same time can
   match each other, while the string, palette, keyed and tagged modes use topic names of their
   own. */
#define TOPIC_NAME "interop_topic"

/* Looks at reliable and at no other field of the arguments, so modes that build a peer_args by
   hand need that flag right for the QoS to be right. The caller owns the result and deletes it
   once the reader or writer is created; modes may add durability, lifespan or type consistency to
   it before that. */
static dds_qos_t *make_qos(const struct peer_args *a)
{
    dds_qos_t *qos = dds_create_qos();
    if (a->reliable) {
        /* The ten seconds are how long a write may block when the writer cannot take the sample,
           before it fails with a timeout. The depth of 0 below has no effect, because keep-all
           ignores depth. */
        dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(10));
        dds_qset_history(qos, DDS_HISTORY_KEEP_ALL, 0);
    } else {
        dds_qset_reliability(qos, DDS_RELIABILITY_BEST_EFFORT, 0);
        /* Depth counts per instance: up to 1000 untaken samples of one key are kept, and after
           that the oldest gives way to the newest. */
        dds_qset_history(qos, DDS_HISTORY_KEEP_LAST, 1000);
    }
    return qos;
}

/* Waits (until `deadline`) for the reader to match a writer, then says so on a line of its own:
 * the test writing to this volatile reader waits for "matched", since what is written before the
 * reader knows the writer never reaches it. */
static void report_match(dds_entity_t rd, dds_time_t deadline)
{
    /* Starts from zero so that a failing first status call leaves current_count at 0 and nothing
       is printed. The function returns nothing: callers go on to their take loop whether or not a
       match came, and since they pass their own deadline, the wait here uses up part of their
       time. */
    dds_subscription_matched_status_t st = {0};
    while (dds_get_subscription_matched_status(rd, &st) == DDS_RETCODE_OK && st.current_count == 0 &&
           dds_time() < deadline) {
        dds_sleepfor(DDS_MSECS(5));
    }
    if (st.current_count > 0) {
        printf("matched\n");
        fflush(stdout);
    }
}

/* Runs in fixed stages, each with its own exit code: 2 when the writer cannot be created, 3 when
   no reader matches in time, 4 when a write fails, 5 when acknowledgments do not arrive, 6 when
   the dispose or unregister fails. The writer is not deleted here; it goes when main deletes the
   participant. */
static int publish(dds_entity_t pp, dds_entity_t topic, const struct peer_args *a)
{
    dds_qos_t *qos = make_qos(a);
    dds_entity_t wr = dds_create_writer(pp, topic, qos, NULL);
    dds_delete_qos(qos);
    if (wr < 0) {
        return 2;
    }
    dds_time_t deadline = dds_time() + DDS_SECS(a->timeout);
    dds_publication_matched_status_t st;
    do {
        dds_get_publication_matched_status(wr, &st);
        if (st.current_count > 0) {
            break;
        }
        dds_sleepfor(DDS_MSECS(20));
    } while (dds_time() < deadline);
    if (st.current_count == 0) {
        return 3;
    }
    dds_sleepfor(DDS_MSECS(200)); /* let the reader's side see the match too */
    /* One byte more than size, because the message travels as a C string and needs its terminator.
       The same buffer is refilled for each id, which relies on dds_write having taken over the
       contents by the time it returns. */
    char *text = malloc((size_t) a->size + 1);
    for (int id = 1; id <= a->count; ++id) {
        interop_Message m;
        peer_fill(text, id, a->size);
        m.id = id;
        m.msg = text;
        if (dds_write(wr, &m) < 0) {
            free(text);
            return 4;
        }
        /* Nothing resends a lost best-effort sample, so the writes are spread out to keep a burst
           from overrunning the reader: 100 samples take at least 200 ms. A reliable writer needs
           no such pause, since lost samples are sent again. */
        if (!a->reliable) {
            dds_sleepfor(DDS_MSECS(2));
        }
    }
    free(text);
    /* Without this wait the function could go on to the instance changes, or return and have its
       participant deleted, while samples still need resending. A timeout comes back as a negative
       code and ends in 5. */
    if (a->reliable && dds_wait_for_acks(wr, DDS_SECS(a->timeout)) < 0) {
        return 5;
    }
    /* The changes apply to instances 1 and 2, so both must have been written: with a count of 1
       there is no instance 2 to unregister and the whole step is left out. */
    if (a->dispose && a->count >= 2) {
        interop_Message key;
        /* Disposing and unregistering identify the instance by its key, the id. The message text
           does not matter, but the pointer must still lead to a valid string rather than be left
           unset. */
        key.msg = "";
        key.id = 1;
        if (dds_dispose(wr, &key) < 0) {
            return 6;
        }
        key.id = 2;
        if (dds_unregister_instance(wr, &key) < 0) {
            return 6;
        }
        if (a->reliable && dds_wait_for_acks(wr, DDS_SECS(a->timeout)) < 0) {
            return 5;
        }
    }
    /* A last pause before main deletes the participant and the writer with it, so that what was
       just sent can still be received and, for best effort, is not cut off at once. */
    dds_sleepfor(DDS_MSECS(500));
    return 0;
}

/* Takes until count valid samples came or the time is up, then judges the run: 6 if any sample was
   wrong, 7 if too few came, 0 otherwise. A wrong sample raises both received and bad, so it does
   not prolong the loop. */
static int subscribe(dds_entity_t pp, dds_entity_t topic, const struct peer_args *a)
{
    dds_qos_t *qos = make_qos(a);
    dds_entity_t rd = dds_create_reader(pp, topic, qos, NULL);
    dds_delete_qos(qos);
    if (rd < 0) {
        return 2;
    }
    dds_time_t deadline = dds_time() + DDS_SECS(a->timeout);
    report_match(rd, deadline);
    int received = 0;
    int bad = 0;
    while (dds_time() < deadline && received < a->count) {
        /* A NULL first pointer asks dds_take to lend its own sample memory instead of filling
           buffers of the caller. Each take that returns samples must therefore be paired with
           dds_return_loan, and the samples must not be touched after it. The other take loops here
           work the same way. */
        void *samples[64] = {NULL};
        dds_sample_info_t infos[64];
        int n = dds_take(rd, samples, infos, 64, 64);
        if (n <= 0) {
            dds_sleepfor(DDS_MSECS(5));
            if (!a->reliable && received > 0) {
                dds_publication_matched_status_t unused;
                (void) unused;
            }
            continue;
        }
        for (int i = 0; i < n; ++i) {
            /* A sample without valid data only announces a change of instance state, such as a
               dispose. Its message text is not filled in, so it is neither checked nor counted. */
            if (!infos[i].valid_data) {
                continue;
            }
            const interop_Message *m = samples[i];
            /* A reliable run must also deliver in order without gaps, so the next id has to be
               received + 1. If 1, 2, 4, 5 arrive, 4 is compared with 3 and 5 with 4, which makes
               two invalid samples: one gap marks everything after it. Best effort may skip ids, so
               there just the range and the text count. */
            if (m->id < 1 || m->id > a->count || !peer_check(m->msg, m->id, a->size) ||
                (a->reliable && m->id != received + 1)) {
                bad++;
            }
            received++;
        }
        dds_return_loan(rd, samples, n);
        if (!a->reliable && received > 0) {
            dds_subscription_matched_status_t st;
            dds_get_subscription_matched_status(rd, &st);
            if (st.current_count == 0) {
                break; /* the writer left */
            }
        }
    }
    printf("cyclone peer received %d samples, %d invalid\n", received, bad);
    if (bad != 0) {
        return 6;
    }
    /* Reliable delivery has to be complete, while a best-effort run passes with a single good
       sample, since losses are allowed there. This is reached only when no sample was wrong. */
    return (a->reliable ? received == a->count : received > 0) ? 0 : 7;
}

/* Two digits for each byte and nothing between them, so the bytes 0a and ff print as 0aff. A size
   of 0 still prints the line end, which keeps the number of output lines fixed for whoever parses
   them. */
static void print_hex(const unsigned char *data, uint32_t size)
{
    for (uint32_t i = 0; i < size; ++i) {
        printf("%02x", data[i]);
    }
    printf("\n");
}

/* "typeinfo <type>": prints the XCDR2 TypeInformation and TypeMapping that the IDL compiler made
 * for one of the types of interop_msg.idl, one hexadecimal line each, and exits 0. */
static int print_type(const char *name)
{
    static const struct {
        const char *name;
        const dds_topic_descriptor_t *desc;
    } types[] = {{"interop::Message", &interop_Message_desc}, {"interop::Palette", &interop_Palette_desc},
                 {"DDS::String", &DDS_String_desc}, {"DDS::KeyedString", &DDS_KeyedString_desc}};
    /* Names are compared exactly, with the IDL scope written with two colons. The type information
       is printed first and the type mapping second, and the lines carry no label, so their order
       is what tells them apart. An unknown name prints nothing and gives 1. */
    for (size_t i = 0; i < sizeof types / sizeof types[0]; ++i) {
        if (strcmp(types[i].name, name) == 0) {
            print_hex(types[i].desc->type_information.data, types[i].desc->type_information.sz);
            print_hex(types[i].desc->type_mapping.data, types[i].desc->type_mapping.sz);
            return 0;
        }
    }
    return 1;
}

/* "watch": the participant of the prefix as the builtin participant topic shows it. */
static int watch(int domain, const char *prefix, int timeout)
{
    dds_entity_t pp = dds_create_participant((dds_domainid_t) domain, NULL, NULL);
    if (pp < 0) {
        return 2;
    }
    dds_entity_t rd = dds_create_reader(pp, DDS_BUILTIN_TOPIC_DCPSPARTICIPANT, NULL, NULL);
    if (rd < 0) {
        dds_delete(pp);
        return 2;
    }
    /* Printed once the builtin reader exists, so a test that waits for this line can start the
       participant to be watched knowing that this side is already looking. */
    printf("ready\n");
    fflush(stdout);
    /* Two-step state: seen is set when the participant shows up alive, and rc becomes 0 only when
       it leaves after that. Seeing it without seeing it leave ends in "timeout" and 1. */
    int seen = 0;
    int rc = 1;
    const dds_time_t deadline = dds_time() + DDS_SECS(timeout);
    while (rc != 0 && dds_time() < deadline) {
        void *samples[16] = {NULL};
        dds_sample_info_t infos[16];
        const dds_return_t n = dds_take(rd, samples, infos, 16, 16);
        for (dds_return_t i = 0; i < n; ++i) {
            const dds_builtintopic_participant_t *p = samples[i];
            /* Room for a 12-byte GUID prefix at two characters a byte, 24 in all, plus the
               terminator. The comparison with the wanted prefix also drops this process's own
               participant, which the builtin topic can show as well. */
            char text[25];
            peer_prefix_text(p->key.v, text);
            if (strcmp(text, prefix) != 0) {
                continue;
            }
            if (infos[i].instance_state == DDS_IST_ALIVE) {
                /* The QoS, and with it the name, can be read only from a sample with valid data.
                   The key is present in both kinds, which is why the prefix could be compared
                   before this test and why a departure is recognised without data. */
                if (!seen && infos[i].valid_data) {
                    char *name = NULL;
                    /* The name is a copy that the caller must free, and it stays NULL when the QoS
                       has none or the call fails. Freeing NULL does nothing, so one dds_free below
                       covers both cases. */
                    const int named = p->qos != NULL && dds_qget_entity_name(p->qos, &name) && name != NULL;
                    printf("seen %s %s\n", text, named && name[0] != '\0' ? name : "-");
                    fflush(stdout);
                    dds_free(name);
                    seen = 1;
                }
            } else if (seen) {
                printf("gone %s %s\n", text,
                       infos[i].instance_state == DDS_IST_NOT_ALIVE_DISPOSED ? "disposed" : "other");
                fflush(stdout);
                rc = 0;
            }
        }
        if (n > 0) {
            dds_return_loan(rd, samples, n);
        } else {
            dds_sleepfor(DDS_MSECS(20));
        }
    }
    if (rc != 0) {
        printf("timeout\n");
        fflush(stdout);
    }
    dds_delete(pp);
    return rc;
}

/* Declared ahead because strings needs it and the definition stands further down, next to the
   endpoint mode. */
static int32_t current_matches(dds_entity_t ep, int is_writer);

/* "strings": the builtin string types, written or taken as the same structures. */
static int strings(const char *role, const char *kind, int count, int domain, int timeout)
{
    struct peer_args a = {0, 0, 1, count, 0, domain, timeout};
    const int keyed = strcmp(kind, "keyed") == 0;
    dds_entity_t pp = dds_create_participant((dds_domainid_t) domain, NULL, NULL);
    if (pp < 0) {
        return 2;
    }
    /* Both types use one topic name, so the two sides must be started with the same kind: the type
       decides whether they match, not the name. A kind other than "keyed" means the plain string. */
    dds_entity_t topic = dds_create_topic(pp, keyed ? &DDS_KeyedString_desc : &DDS_String_desc, "interop_strings",
                                          NULL, NULL);
    dds_qos_t *qos = make_qos(&a);
    const int publisher = strcmp(role, "pub") == 0;
    /* A failed topic is carried on as the negative value of ep, so the single check below covers
       topic and endpoint alike and the QoS is deleted on every path. Later modes repeat this
       pattern. */
    dds_entity_t ep = topic < 0 ? topic
                                : (publisher ? dds_create_writer(pp, topic, qos, NULL)
                                             : dds_create_reader(pp, topic, qos, NULL));
    dds_delete_qos(qos);
    if (ep < 0) {
        dds_delete(pp);
        return 2;
    }
    const dds_time_t deadline = dds_time() + DDS_SECS(timeout);
    int rc = 1;
    if (publisher) {
        while (current_matches(ep, 1) <= 0 && dds_time() < deadline) {
            dds_sleepfor(DDS_MSECS(20));
        }
        /* Asks again instead of trusting the loop, which also ends when the time runs out. A
           failed status query gives -1 and so counts as no match. */
        if (current_matches(ep, 1) <= 0) {
            dds_delete(pp);
            return 3;
        }
        dds_sleepfor(DDS_MSECS(200));
        rc = 0;
        /* The key and value buffers live for one pass, and both structures just point into them.
           The write has to be finished with them when it returns, as the next pass fills them
           anew. */
        for (int i = 1; i <= count && rc == 0; ++i) {
            char key[64];
            char value[64];
            peer_string_key(key, i);
            peer_string_value(value, i);
            DDS_String plain = {value};
            DDS_KeyedString pair = {key, value};
            if (dds_write(ep, keyed ? (const void *) &pair : (const void *) &plain) < 0) {
                rc = 4;
            }
        }
        if (rc == 0 && dds_wait_for_acks(ep, DDS_SECS(timeout)) < 0) {
            rc = 5;
        }
        dds_sleepfor(DDS_MSECS(500));
    } else {
        report_match(ep, deadline);
        /* One flag per number from 1 to count, hence one more element than count; index 0 stays
           unused because 0 is the answer for a string that fits no number. The index is in range
           as long as peer_string_number keeps to the limit it is given. */
        char *seen = calloc((size_t) count + 1, 1);
        int received = 0;
        int bad = 0;
        while (received < count && dds_time() < deadline) {
            void *samples[16] = {NULL};
            dds_sample_info_t infos[16];
            const dds_return_t n = dds_take(ep, samples, infos, 16, 16);
            for (dds_return_t i = 0; i < n; ++i) {
                if (!infos[i].valid_data) {
                    continue;
                }
                const int number = keyed ? peer_string_number(((const DDS_KeyedString *) samples[i])->key,
                                                              ((const DDS_KeyedString *) samples[i])->value, count)
                                         : peer_string_number(NULL, ((const DDS_String *) samples[i])->value, count);
                /* A repeat is as wrong as a malformed string, and neither raises received. With a
                   count of 3 and the numbers 1, 2, 2, received stays at 2 and bad becomes 1; the
                   loop waits on for number 3, and the exit code is 6 even if it comes. Order is
                   not checked here. */
                if (number == 0 || seen[number]) {
                    bad++;
                } else {
                    seen[number] = 1;
                    received++;
                }
            }
            if (n > 0) {
                dds_return_loan(ep, samples, n);
            } else {
                dds_sleepfor(DDS_MSECS(10));
            }
        }
        free(seen);
        printf("received %d\n", received);
        rc = bad != 0 ? 6 : (received == count ? 0 : 7);
    }
    dds_delete(pp);
    return rc;
}

/* "instances": the states of the instances a remote writer disposes and unregisters. */
static int instances(int domain, int count, int timeout)
{
    struct peer_args a = {0, 1, 1, 0, domain, timeout};
    dds_entity_t pp = dds_create_participant((dds_domainid_t) domain, NULL, NULL);
    if (pp < 0) {
        return 2;
    }
    dds_entity_t topic = dds_create_topic(pp, &interop_Message_desc, TOPIC_NAME, NULL, NULL);
    dds_qos_t *qos = make_qos(&a);
    dds_entity_t rd = topic < 0 ? topic : dds_create_reader(pp, topic, qos, NULL);
    dds_delete_qos(qos);
    if (rd < 0) {
        dds_delete(pp);
        return 2;
    }
    printf("ready\n");
    fflush(stdout);
    int received = 0;
    dds_time_t deadline = dds_time() + DDS_SECS(timeout);
    /* The deadline is fixed before the match is awaited, so a late writer leaves less time for its
       samples. */
    report_match(rd, deadline);
    int grace = 0;
    while (dds_time() < deadline) {
        /* The dispose and unregister messages follow the samples, so the loop must not stop at the
           last sample. Once count is reached, the deadline is replaced by one second from now, a
           single time: without the flag each pass would push the end further away. */
        if (!grace && received >= count) {
            grace = 1;
            deadline = dds_time() + DDS_SECS(1);
        }
        void *samples[16] = {NULL};
        dds_sample_info_t infos[16];
        const dds_return_t n = dds_take(rd, samples, infos, 16, 16);
        for (dds_return_t i = 0; i < n; ++i) {
            /* For a sample without valid data only the key is filled in. The id is the key, so it
               can be printed for all three kinds of line, but the message text must not be read in
               the two state branches. */
            const interop_Message *m = samples[i];
            if (infos[i].valid_data) {
                printf("sample %d\n", (int) m->id);
                received++;
            } else if (infos[i].instance_state == DDS_IST_NOT_ALIVE_DISPOSED) {
                printf("disposed %d\n", (int) m->id);
            } else if (infos[i].instance_state == DDS_IST_NOT_ALIVE_NO_WRITERS) {
                printf("unregistered %d\n", (int) m->id);
            }
            fflush(stdout);
        }
        if (n > 0) {
            dds_return_loan(rd, samples, n);
        } else {
            dds_sleepfor(DDS_MSECS(10));
        }
    }
    /* The result depends on the samples alone. Which instances were disposed or unregistered can
       be told only from the printed lines, and the caller has to judge them. */
    const int rc = received >= count ? 0 : 1;
    if (rc != 0) {
        printf("timeout\n");
        fflush(stdout);
    }
    dds_delete(pp);
    return rc;
}

/* "durable pub": a reliable keep-all transient-local writer writes ids 1..count before any reader
 * comes, reports "written", "matched" once it has had a match, then writes ids count+1, count+2,
 * ... one every 100 ms while matched, and keeps its history for late joiners until it has had a
 * match and then none ("done", exit 0) or the time runs out ("timeout"). */
static int durable_pub(int domain, int count, int timeout)
{
    struct peer_args a = {1, 0, 1, count, 8, domain, timeout};
    dds_entity_t pp = dds_create_participant((dds_domainid_t) domain, NULL, NULL);
    if (pp < 0) {
        return 2;
    }
    dds_entity_t topic = dds_create_topic(pp, &interop_Message_desc, TOPIC_NAME, NULL, NULL);
    dds_qos_t *qos = make_qos(&a);
    /* Set before the writer is created, since durability cannot be changed on an existing writer.
       Together with keep-all history it makes the writer hold the early samples for readers that
       ask for transient-local data; a volatile reader gets just what is written after its match. */
    dds_qset_durability(qos, DDS_DURABILITY_TRANSIENT_LOCAL);
    dds_entity_t wr = topic < 0 ? topic : dds_create_writer(pp, topic, qos, NULL);
    dds_delete_qos(qos);
    if (wr < 0) {
        dds_delete(pp);
        return 2;
    }
    /* Holds the eight characters asked of peer_fill and a terminator with room to spare. Raising
       the size in the calls below means raising this too. */
    char text[16];
    /* No match is awaited first, unlike in the other publishers: the point is to have these ids in
       the history before a reader exists. */
    for (int id = 1; id <= count; ++id) {
        interop_Message m;
        peer_fill(text, id, 8);
        m.id = id;
        m.msg = text;
        if (dds_write(wr, &m) < 0) {
            dds_delete(pp);
            return 4;
        }
    }
    printf("written\n");
    fflush(stdout);
    const dds_time_t deadline = dds_time() + DDS_SECS(timeout);
    int matched = 0;
    int rc = 1;
    int next = count + 1;
    /* Zero lies in the past, so the first live sample goes out on the first pass that finds a
       reader. With a count of 3 that is id 4, then id 5 about 100 ms later. */
    dds_time_t next_at = 0;
    while (dds_time() < deadline) {
        dds_publication_matched_status_t st;
        if (dds_get_publication_matched_status(wr, &st) == DDS_RETCODE_OK) {
            /* The total too: a reader may come and go between two looks. */
            if (!matched && st.total_count > 0) {
                matched = 1;
                printf("matched\n");
                fflush(stdout);
            }
            /* Checked in the same pass as the line above it, so a reader that came and went
               between two looks gives total 1 and current 0 and is reported as matched and then
               done straight away. */
            if (matched && st.current_count == 0) {
                rc = 0;
                break;
            }
            /* Live ids are written only while a reader is there now, not merely because there was
               one before. The loop turns every 10 ms, and next_at holds the writes to one in 100
               ms. */
            if (st.current_count > 0 && dds_time() >= next_at) {
                interop_Message m;
                peer_fill(text, next, 8);
                m.id = next++;
                m.msg = text;
                if (dds_write(wr, &m) < 0) {
                    rc = 4;
                    break;
                }
                next_at = dds_time() + DDS_MSECS(100);
            }
        }
        dds_sleepfor(DDS_MSECS(10));
    }
    printf(rc == 0 ? "done\n" : "timeout\n");
    fflush(stdout);
    dds_delete(pp);
    return rc;
}

/* "durable transient|volatile": a reliable keep-all reader of that durability reports "ready",
 * "matched", "sample <id>" for each sample it takes; once <count> came it reports what else comes
 * within a second and exits 0 ("timeout" and non-zero when the time runs out first). */
static int durable_sub(const char *kind, int domain, int count, int timeout)
{
    struct peer_args a = {0, 0, 1, count, 8, domain, timeout};
    dds_entity_t pp = dds_create_participant((dds_domainid_t) domain, NULL, NULL);
    if (pp < 0) {
        return 2;
    }
    dds_entity_t topic = dds_create_topic(pp, &interop_Message_desc, TOPIC_NAME, NULL, NULL);
    dds_qos_t *qos = make_qos(&a);
    /* A word other than "transient" gives a volatile reader. A transient-local reader is sent the
       samples that a transient-local writer kept from before the match, whereas a volatile one
       starts with what is written after it. */
    dds_qset_durability(qos, strcmp(kind, "transient") == 0 ? DDS_DURABILITY_TRANSIENT_LOCAL : DDS_DURABILITY_VOLATILE);
    dds_entity_t rd = topic < 0 ? topic : dds_create_reader(pp, topic, qos, NULL);
    dds_delete_qos(qos);
    if (rd < 0) {
        dds_delete(pp);
        return 2;
    }
    printf("ready\n");
    fflush(stdout);
    dds_time_t deadline = dds_time() + DDS_SECS(timeout);
    report_match(rd, deadline);
    int received = 0;
    int grace = 0;
    while (dds_time() < deadline) {
        /* The extra second shows whether more arrives than expected, for instance old samples that
           a volatile reader should not see or the live ids that follow the history. They are
           printed like the rest and raise received further, which does not harm the result because
           it asks for at least count. */
        if (!grace && received >= count) {
            grace = 1;
            deadline = dds_time() + DDS_SECS(1);
        }
        void *samples[16] = {NULL};
        dds_sample_info_t infos[16];
        const dds_return_t n = dds_take(rd, samples, infos, 16, 16);
        for (dds_return_t i = 0; i < n; ++i) {
            if (infos[i].valid_data) {
                printf("sample %d\n", (int) ((const interop_Message *) samples[i])->id);
                received++;
            }
        }
        fflush(stdout);
        if (n > 0) {
            dds_return_loan(rd, samples, n);
        } else {
            dds_sleepfor(DDS_MSECS(10));
        }
    }
    const int rc = received >= count ? 0 : 1;
    printf(rc == 0 ? "done\n" : "timeout\n");
    fflush(stdout);
    dds_delete(pp);
    return rc;
}

/* "lifespan pub": a reliable keep-all writer whose samples live <lifespan ms> waits for a match
 * ("matched"), writes id 1, waits until the reader acknowledged it, waits twice its lifespan,
 * writes id 2 ("written") and keeps its history until the match ends ("done", exit 0) or the time
 * runs out ("timeout"). The writer can match the reader before the reader matches the writer: the
 * acknowledgment is what says the reader takes the writer's samples, so id 2 is not written (and
 * does not expire in the writer's history) before the reader can ask for it. */
static int lifespan_pub(int domain, int lifespan_ms, int timeout)
{
    struct peer_args a = {1, 0, 1, 2, 8, domain, timeout};
    dds_entity_t pp = dds_create_participant((dds_domainid_t) domain, NULL, NULL);
    if (pp < 0) {
        return 2;
    }
    dds_entity_t topic = dds_create_topic(pp, &interop_Message_desc, TOPIC_NAME, NULL, NULL);
    dds_qos_t *qos = make_qos(&a);
    /* The writer attaches this lifespan to its samples, and each one expires that many
       milliseconds after its own write, in the writer's history as well as in a reader that
       honours it. */
    dds_qset_lifespan(qos, DDS_MSECS(lifespan_ms));
    dds_entity_t wr = topic < 0 ? topic : dds_create_writer(pp, topic, qos, NULL);
    dds_delete_qos(qos);
    if (wr < 0) {
        dds_delete(pp);
        return 2;
    }
    const dds_time_t deadline = dds_time() + DDS_SECS(timeout);
    dds_publication_matched_status_t st = {0};
    /* Watches the total and not the current count, so a reader that matched briefly between two
       polls still counts. If none comes, the whole block below is skipped and the mode ends with
       "timeout" and 1. */
    while (dds_get_publication_matched_status(wr, &st) == DDS_RETCODE_OK && st.total_count == 0 &&
           dds_time() < deadline) {
        dds_sleepfor(DDS_MSECS(5));
    }
    int rc = 1;
    if (st.total_count > 0) {
        printf("matched\n");
        fflush(stdout);
        char text[16];
        for (int id = 1; id <= 2; ++id) {
            if (id == 2) {
                if (dds_wait_for_acks(wr, DDS_SECS(timeout)) < 0) {
                    dds_delete(pp);
                    return 4;
                }
                /* Twice the lifespan leaves a full lifespan of margin: with 500 ms, id 2 is
                   written 1000 ms after the acknowledgment, when id 1 has been expired for at
                   least 500 ms. A reader that drops expired samples then holds id 2 alone. */
                dds_sleepfor(DDS_MSECS(2 * lifespan_ms));
            }
            interop_Message m;
            peer_fill(text, id, 8);
            m.id = id;
            m.msg = text;
            if (dds_write(wr, &m) < 0) {
                dds_delete(pp);
                return 4;
            }
        }
        printf("written\n");
        fflush(stdout);
        /* The writer must outlive the write of id 2 so that the reader can still fetch it, so the
           end is taken from the reader's departure. The deadline was set before the match, so the
           match, the acknowledgment and the pause all count against it. */
        while (dds_time() < deadline) {
            if (dds_get_publication_matched_status(wr, &st) == DDS_RETCODE_OK && st.current_count == 0) {
                rc = 0;
                break;
            }
            dds_sleepfor(DDS_MSECS(10));
        }
    }
    printf(rc == 0 ? "done\n" : "timeout\n");
    fflush(stdout);
    dds_delete(pp);
    return rc;
}

/* "lifespan sub": a reliable keep-all reader reports "matched", then "seen <id>" for each sample
 * it first reads (read, not taken: it stays in the cache until it expires). Once a sample with an
 * id above 1 came it takes what the cache still holds, reports "sample <id>" for each, "done" and
 * exits 0 ("timeout" and non-zero when the time runs out first). */
static int lifespan_sub(int domain, int timeout)
{
    struct peer_args a = {0, 0, 1, 2, 8, domain, timeout};
    dds_entity_t pp = dds_create_participant((dds_domainid_t) domain, NULL, NULL);
    if (pp < 0) {
        return 2;
    }
    dds_entity_t topic = dds_create_topic(pp, &interop_Message_desc, TOPIC_NAME, NULL, NULL);
    dds_qos_t *qos = make_qos(&a);
    dds_entity_t rd = topic < 0 ? topic : dds_create_reader(pp, topic, qos, NULL);
    dds_delete_qos(qos);
    if (rd < 0) {
        dds_delete(pp);
        return 2;
    }
    const dds_time_t deadline = dds_time() + DDS_SECS(timeout);
    report_match(rd, deadline);
    int rc = 1;
    /* Highest id reported so far. A read leaves the samples in the cache, so the same sample comes
       back on each pass, and this mark keeps "seen" to one line per id. It relies on ids arriving
       in rising order: an id below the mark would not be reported. */
    int seen = 0;
    while (rc != 0 && dds_time() < deadline) {
        void *samples[16] = {NULL};
        dds_sample_info_t infos[16];
        dds_return_t n = dds_read(rd, samples, infos, 16, 16);
        int later = 0;
        for (dds_return_t i = 0; i < n; ++i) {
            const int id = (int) ((const interop_Message *) samples[i])->id;
            if (infos[i].valid_data && id > seen) {
                printf("seen %d\n", id);
                seen = id;
            }
            /* Gathers over the whole batch whether an id above 1 is there, including one already
               reported, because that is the signal that the first sample's lifespan is over. */
            later = later || (infos[i].valid_data && id > 1);
        }
        if (n > 0) {
            dds_return_loan(rd, samples, n);
        }
        if (later) {
            /* The loan of the read was given back above before the same arrays serve for the take.
               What comes now is what the cache still holds: if id 1 expired as it should, "sample
               2" stands alone, and if the reader kept it too long, "sample 1" shows up as well. */
            n = dds_take(rd, samples, infos, 16, 16);
            for (dds_return_t i = 0; i < n; ++i) {
                if (infos[i].valid_data) {
                    printf("sample %d\n", (int) ((const interop_Message *) samples[i])->id);
                }
            }
            if (n > 0) {
                dds_return_loan(rd, samples, n);
            }
            rc = 0;
        }
        fflush(stdout);
        dds_sleepfor(DDS_MSECS(10));
    }
    printf(rc == 0 ? "done\n" : "timeout\n");
    fflush(stdout);
    dds_delete(pp);
    return rc;
}

/* The current matches of a reader or writer (negative on failure). */
static int32_t current_matches(dds_entity_t ep, int is_writer)
{
    if (is_writer) {
        dds_publication_matched_status_t st;
        /* Failure becomes -1 so that callers can tell it from a true count of 0. Publishers test
           for a value of 0 or less and treat both as no match, while the endpoint mode takes
           exactly 0 as the loss of a match and so is not misled by a failed query. */
        return dds_get_publication_matched_status(ep, &st) < 0 ? -1 : (int32_t) st.current_count;
    }
    dds_subscription_matched_status_t st;
    return dds_get_subscription_matched_status(ep, &st) < 0 ? -1 : (int32_t) st.current_count;
}

/* "endpoint": a reader or writer that reports its match coming and going, or deletes itself. */
static int endpoint(int domain, const char *kind, int hold, int timeout)
{
    struct peer_args a = {0, 1, 1, 0, domain, timeout};
    const int is_writer = strcmp(kind, "writer") == 0;
    dds_entity_t pp = dds_create_participant((dds_domainid_t) domain, NULL, NULL);
    if (pp < 0) {
        return 2;
    }
    dds_entity_t topic = dds_create_topic(pp, &interop_Message_desc, TOPIC_NAME, NULL, NULL);
    dds_qos_t *qos = make_qos(&a);
    dds_entity_t ep = topic < 0 ? topic
                                : (is_writer ? dds_create_writer(pp, topic, qos, NULL)
                                             : dds_create_reader(pp, topic, qos, NULL));
    dds_delete_qos(qos);
    if (ep < 0) {
        dds_delete(pp);
        return 2;
    }
    printf("ready\n");
    fflush(stdout);
    const dds_time_t deadline = dds_time() + DDS_SECS(timeout);
    /* Serves as both flag and time: 0 means no match yet, another value is when the first match
       was seen. The hold period counts from that moment and not from the start. */
    dds_time_t matched_at = 0;
    int rc = 1;
    while (dds_time() < deadline) {
        /* After the endpoint has deleted itself ep is 0, and the loop then merely sleeps until the
           deadline. This keeps the participant alive, so the remote side sees the endpoint go
           while the participant stays. */
        if (ep != 0) {
            const int32_t n = current_matches(ep, is_writer);
            if (matched_at == 0 && n > 0) {
                matched_at = dds_time();
                printf("matched\n");
                fflush(stdout);
            } else if (matched_at != 0 && n == 0) {
                printf("unmatched\n");
                fflush(stdout);
                rc = 0;
                break;
            }
            /* A hold of 0 or less means that the endpoint stays until the remote side leaves or
               the time runs out. With a hold of 2 and a match at 3 s, it is deleted at about 5 s
               and "deleted" is printed. */
            if (matched_at != 0 && hold > 0 && dds_time() >= matched_at + DDS_SECS(hold)) {
                dds_delete(ep);
                ep = 0;
                printf("deleted\n");
                fflush(stdout);
                rc = 0;
            }
        }
        dds_sleepfor(DDS_MSECS(10));
    }
    if (rc != 0) {
        printf("timeout\n");
        fflush(stdout);
    }
    dds_delete(pp);
    return rc;
}

/* "announce": a participant, a writer and a reader with the data of peer_common.h's announce
 * mode; the writer goes after <hold> seconds, the participant <hold> seconds later. */
static int announce(int domain, int hold, int timeout)
{
    dds_qos_t *pqos = dds_create_qos();
    /* The length is that of the text without its terminator, so the remote side receives exactly
       the visible characters. The group, writer and reader data below follow the same rule. */
    dds_qset_userdata(pqos, PEER_PARTICIPANT_DATA, strlen(PEER_PARTICIPANT_DATA));
    dds_entity_t pp = dds_create_participant((dds_domainid_t) domain, pqos, NULL);
    dds_delete_qos(pqos);
    if (pp < 0) {
        return 2;
    }
    dds_entity_t topic = dds_create_topic(pp, &interop_Message_desc, TOPIC_NAME, NULL, NULL);
    dds_qos_t *gqos = dds_create_qos();
    /* Partition and group data belong to the publisher, so the writer has to be created under it
       to carry them. The reader further down is created under the participant itself and gets
       neither. */
    dds_qset_partition1(gqos, PEER_PARTITION);
    dds_qset_groupdata(gqos, PEER_GROUP_DATA, strlen(PEER_GROUP_DATA));
    dds_entity_t pub = dds_create_publisher(pp, gqos, NULL);
    dds_delete_qos(gqos);
    dds_qos_t *wqos = dds_create_qos();
    dds_qset_reliability(wqos, DDS_RELIABILITY_RELIABLE, DDS_SECS(1));
    dds_qset_durability(wqos, DDS_DURABILITY_TRANSIENT_LOCAL);
    dds_qset_userdata(wqos, PEER_WRITER_DATA, strlen(PEER_WRITER_DATA));
    /* Any negative value will do here, since a failure of topic, publisher or writer ends in the
       same check below. The reader does not depend on the publisher, so it tests the topic alone. */
    dds_entity_t wr = topic < 0 || pub < 0 ? -1 : dds_create_writer(pub, topic, wqos, NULL);
    dds_delete_qos(wqos);
    dds_qos_t *rqos = dds_create_qos();
    dds_qset_reliability(rqos, DDS_RELIABILITY_BEST_EFFORT, 0);
    dds_qset_userdata(rqos, PEER_READER_DATA, strlen(PEER_READER_DATA));
    dds_entity_t rd = topic < 0 ? -1 : dds_create_reader(pp, topic, rqos, NULL);
    dds_delete_qos(rqos);
    if (wr < 0 || rd < 0) {
        dds_delete(pp);
        return 2;
    }
    printf("ready\n");
    fflush(stdout);
    dds_sleepfor(DDS_SECS(hold));
    /* Deleting just the writer makes its departure visible while participant and reader are still
       announced. The participant follows separately, which lets a test tell the two events apart. */
    dds_delete(wr);
    printf("deleted\n");
    fflush(stdout);
    /* This second pause is the one place where timeout counts. With a hold of 5 and a timeout of
       3, the writer goes after 5 s and the participant 3 s after that. */
    dds_sleepfor(DDS_SECS(hold < timeout ? hold : timeout));
    dds_delete(pp);
    printf("bye\n");
    fflush(stdout);
    return 0;
}

/* The Palette of sample id (peer_common.h, "palette"). */
static void palette_fill(interop_Palette *p, int id)
{
    /* Gives every byte a defined value first, since the code below sets just one branch of each
       union and a short string leaves the rest of its array untouched. */
    memset(p, 0, sizeof *p);
    p->id = id;
    /* Parity picks the branch of choice and the remainder by 3 picks color and pick, so six ids in
       a row cover all combinations. Id 1 gives color 1, "c1" and 1.5; id 2 gives color 2, 20 and
       the default branch with 2; id 3 gives color 0, "c3" and -3. */
    p->color = (interop_Color) (id % 3);
    if (id % 2 == 0) {
        p->choice._d = interop_RED;
        p->choice._u.a = id * 10;
    } else {
        p->choice._d = interop_GREEN;
        snprintf(p->choice._u.s, sizeof p->choice._u.s, "c%d", id);
    }
    switch (id % 3) {
    case 0:
        p->pick._d = 1;
        p->pick._u.a = (int16_t) -id;
        break;
    case 1:
        p->pick._d = 2;
        p->pick._u.x = id + 0.5;
        break;
    default:
        p->pick._d = 3; /* no case names 3: the default branch */
        /* The cast keeps the low eight bits, so id 257 is stored as 1. The receiver builds its
           expected value with the same function, so both sides wrap alike. */
        p->pick._u.o = (uint8_t) id;
        break;
    }
}

static int palette_equal(const interop_Palette *a, const interop_Palette *b)
{
    /* The discriminators are compared before any union member is read. Past this point both sides
       have the same branch active, so looking at the discriminator of a alone is enough to choose
       what to compare in both. */
    if (a->id != b->id || a->color != b->color || a->choice._d != b->choice._d || a->pick._d != b->pick._d) {
        return 0;
    }
    if (a->choice._d == interop_RED ? a->choice._u.a != b->choice._u.a
                                    : strcmp(a->choice._u.s, b->choice._u.s) != 0) {
        return 0;
    }
    switch (a->pick._d) {
    case 1:
        return a->pick._u.a == b->pick._u.a;
    case 2:
        /* Comparing doubles exactly is right here: an int plus one half has an exact double form,
           so the value must come back unchanged from the wire. */
        return a->pick._u.x == b->pick._u.x;
    default:
        return a->pick._u.o == b->pick._u.o;
    }
}

/* "palette": a reliable keep-all writer or reader of interop::Palette on "palette_topic". */
static int palette(const char *role, int count, int domain, int timeout)
{
    struct peer_args a = {0, 0, 1, count, 0, domain, timeout};
    dds_entity_t pp = dds_create_participant((dds_domainid_t) domain, NULL, NULL);
    if (pp < 0) {
        return 2;
    }
    dds_entity_t topic = dds_create_topic(pp, &interop_Palette_desc, "palette_topic", NULL, NULL);
    dds_qos_t *qos = make_qos(&a);
    const int publishing = strcmp(role, "pub") == 0;
    dds_entity_t ep = topic < 0 ? topic
                                : (publishing ? dds_create_writer(pp, topic, qos, NULL)
                                              : dds_create_reader(pp, topic, qos, NULL));
    dds_delete_qos(qos);
    /* From here on rc guides the flow: each stage runs only while it is 0, and the first failure
       keeps its code to the single exit at the end, where the participant is deleted. */
    int rc = ep < 0 ? 2 : 0;
    const dds_time_t deadline = dds_time() + DDS_SECS(timeout);
    if (rc == 0 && publishing) {
        while (current_matches(ep, 1) <= 0 && dds_time() < deadline) {
            dds_sleepfor(DDS_MSECS(20));
        }
        rc = current_matches(ep, 1) > 0 ? 0 : 3;
        if (rc == 0) {
            dds_sleepfor(DDS_MSECS(200)); /* let the reader's side see the match too */
        }
        for (int id = 1; rc == 0 && id <= count; ++id) {
            interop_Palette p;
            palette_fill(&p, id);
            rc = dds_write(ep, &p) < 0 ? 4 : 0;
        }
        if (rc == 0 && dds_wait_for_acks(ep, DDS_SECS(timeout)) < 0) {
            rc = 5;
        }
        dds_sleepfor(DDS_MSECS(500));
    } else if (rc == 0) {
        report_match(ep, deadline);
        int received = 0;
        int bad = 0;
        while (received < count && dds_time() < deadline) {
            void *samples[16] = {NULL};
            dds_sample_info_t infos[16];
            const int n = dds_take(ep, samples, infos, 16, 16);
            if (n <= 0) {
                dds_sleepfor(DDS_MSECS(5));
                continue;
            }
            for (int i = 0; i < n; ++i) {
                if (!infos[i].valid_data) {
                    continue;
                }
                const interop_Palette *got = samples[i];
                interop_Palette expected;
                /* The expected sample is built from the received id, so wrong contents are found
                   even when the id is out of turn. The order is tested separately: after four
                   samples the next id has to be 5, and a gap makes all later samples count as bad. */
                palette_fill(&expected, got->id);
                if (got->id != received + 1 || !palette_equal(got, &expected)) {
                    bad++;
                }
                received++;
            }
            dds_return_loan(ep, samples, n);
        }
        printf("palette peer received %d samples, %d invalid\n", received, bad);
        /* Wrong samples outweigh missing ones: 6 is returned if any was bad, and 7 only if all
           that came were right but fewer than count. */
        rc = bad != 0 ? 6 : received == count ? 0 : 7;
    }
    dds_delete(pp);
    return rc;
}

/* "reporttype": the type of the first writer of <topic> as this implementation resolves it from
 * the writer's announced type information: prints "type <name> <key count>", "no type" when the
 * writer announced none, or "type not resolved (<code>)". The participant knows interop::Message
 * (a topic of it under another name), so a writer's type of the same identifiers resolves here
 * without a type lookup. */
static int report_type(int domain, const char *topic, int timeout)
{
    dds_entity_t pp = dds_create_participant((dds_domainid_t) domain, NULL, NULL);
    if (pp < 0) {
        return 2;
    }
    /* The topic exists just to make its type known to this participant. Its handle is not kept,
       since deleting the participant deletes its children as well. */
    if (dds_create_topic(pp, &interop_Message_desc, "reporttype_known", NULL, NULL) < 0) {
        dds_delete(pp);
        return 2;
    }
    dds_entity_t rd = dds_create_reader(pp, DDS_BUILTIN_TOPIC_DCPSPUBLICATION, NULL, NULL);
    if (rd < 0) {
        dds_delete(pp);
        return 2;
    }
    printf("ready\n");
    fflush(stdout);
    /* 1 stands for "no answer yet" and keeps both loops going; 0, 3 and 4 are final answers. The
       first writer of the topic decides, so later ones are not looked at. */
    int rc = 1;
    const dds_time_t deadline = dds_time() + DDS_SECS(timeout);
    while (rc == 1 && dds_time() < deadline) {
        void *samples[16] = {NULL};
        dds_sample_info_t infos[16];
        const dds_return_t n = dds_take(rd, samples, infos, 16, 16);
        for (dds_return_t i = 0; i < n && rc == 1; ++i) {
            dds_builtintopic_endpoint_t *ep = samples[i];
            if (!infos[i].valid_data || ep->topic_name == NULL || strcmp(ep->topic_name, topic) != 0) {
                continue;
            }
            const dds_typeinfo_t *info = NULL;
            /* The type information is obtained from the endpoint sample, so it is used up before
               the loan goes back. The break leaves only the inner loop, which means that the loan
               is still returned after a failure. */
            if (dds_builtintopic_get_endpoint_type_info(ep, &info) != DDS_RETCODE_OK || info == NULL) {
                printf("no type\n");
                rc = 3;
                break;
            }
            dds_topic_descriptor_t *desc = NULL;
            /* May wait up to ten seconds for a type that has to be looked up, and does not look at
               the mode's own deadline, so a call that starts late can end after it. A descriptor
               made here belongs to this code and is deleted after printing. */
            const dds_return_t made = dds_create_topic_descriptor(DDS_FIND_SCOPE_GLOBAL, pp, info, DDS_SECS(10), &desc);
            if (made != DDS_RETCODE_OK || desc == NULL) {
                printf("type not resolved (%d)\n", (int) made);
                rc = 4;
                break;
            }
            printf("type %s %u\n", desc->m_typename, (unsigned) desc->m_nkeys);
            dds_delete_topic_descriptor(desc);
            rc = 0;
        }
        if (n > 0) {
            dds_return_loan(rd, samples, n);
        } else {
            dds_sleepfor(DDS_MSECS(20));
        }
    }
    if (rc == 1) {
        printf("timeout\n");
    }
    fflush(stdout);
    dds_delete(pp);
    return rc;
}

/* "resolve": a participant that knows no type of the IDL learns the type of the first writer of
 * <topic> through type lookup, makes the topic of it and reads <count> samples (see
 * peer_common.h). The samples are laid out as the resolved type says: for { long id; string msg; }
 * as the mirror below, which the descriptor's size confirms. */
struct resolved_message {
    /* The member order and types must stay as the C mapping lays out a long followed by an
       unbounded string, because samples are read straight through this struct. */
    int32_t id;
    char *msg;
};

static int resolve(int domain, const char *topic, int count, int timeout)
{
    dds_entity_t pp = dds_create_participant((dds_domainid_t) domain, NULL, NULL);
    if (pp < 0) {
        return 2;
    }
    dds_entity_t publications = dds_create_reader(pp, DDS_BUILTIN_TOPIC_DCPSPUBLICATION, NULL, NULL);
    if (publications < 0) {
        dds_delete(pp);
        return 2;
    }
    printf("ready\n");
    fflush(stdout);
    /* One deadline covers finding the writer, the match and the reading, so a slow type lookup
       leaves less time for the samples. */
    const dds_time_t deadline = dds_time() + DDS_SECS(timeout);
    dds_topic_descriptor_t *desc = NULL;
    int rc = 1;
    /* Ends in one of three ways: a descriptor was made, rc became 3 or 4, or the time ran out with
       rc still 1. The check after the loop tells them apart by desc first and rc second. */
    while (desc == NULL && rc == 1 && dds_time() < deadline) {
        void *samples[16] = {NULL};
        dds_sample_info_t infos[16];
        const dds_return_t n = dds_take(publications, samples, infos, 16, 16);
        for (dds_return_t i = 0; i < n && desc == NULL && rc == 1; ++i) {
            dds_builtintopic_endpoint_t *ep = samples[i];
            if (!infos[i].valid_data || ep->topic_name == NULL || strcmp(ep->topic_name, topic) != 0) {
                continue;
            }
            const dds_typeinfo_t *info = NULL;
            if (dds_builtintopic_get_endpoint_type_info(ep, &info) != DDS_RETCODE_OK || info == NULL) {
                printf("no type\n");
                rc = 3;
                break;
            }
            const dds_return_t made = dds_create_topic_descriptor(DDS_FIND_SCOPE_GLOBAL, pp, info, DDS_SECS(10), &desc);
            if (made != DDS_RETCODE_OK || desc == NULL) {
                printf("type not resolved (%d)\n", (int) made);
                /* Keeps desc meaning "resolved" and nothing else, since the code after the loop
                   takes any value other than NULL as success. */
                desc = NULL;
                rc = 4;
            }
        }
        if (n > 0) {
            dds_return_loan(publications, samples, n);
        } else {
            dds_sleepfor(DDS_MSECS(20));
        }
    }
    if (desc == NULL) {
        if (rc == 1) {
            printf("timeout\n");
        }
        fflush(stdout);
        dds_delete(pp);
        return rc;
    }
    printf("resolved %s %u %u\n", desc->m_typename, (unsigned) desc->m_nkeys, (unsigned) desc->m_size);
    fflush(stdout);
    /* The topic is made from the descriptor that came over the network and not from one the IDL
       compiler generated, so matching and decoding both rest on the resolved type. */
    dds_entity_t tp = dds_create_topic(pp, desc, topic, NULL, NULL);
    dds_qos_t *qos = dds_create_qos();
    dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(10));
    dds_qset_history(qos, DDS_HISTORY_KEEP_ALL, 0);
    dds_entity_t rd = tp < 0 ? tp : dds_create_reader(pp, tp, qos, NULL);
    dds_delete_qos(qos);
    /* On a platform with 8-byte pointers the struct takes 16 bytes: 4 for the id, 4 of padding and
       8 for the pointer. If the resolved type has another size, samples are still counted but
       printed as "sample ?" and not read through the struct. */
    const int mirrored = desc->m_size == sizeof(struct resolved_message);
    if (rd < 0) {
        printf("no reader (%d)\n", (int) rd);
        fflush(stdout);
        dds_delete_topic_descriptor(desc);
        dds_delete(pp);
        return 5;
    }
    report_match(rd, deadline);
    int received = 0;
    while (received < count && dds_time() < deadline) {
        void *samples[16] = {NULL};
        dds_sample_info_t infos[16];
        const dds_return_t n = dds_take(rd, samples, infos, 16, 16);
        for (dds_return_t i = 0; i < n; ++i) {
            if (!infos[i].valid_data) {
                continue;
            }
            ++received;
            if (mirrored) {
                const struct resolved_message *m = samples[i];
                printf("sample %d %s\n", (int) m->id, m->msg != NULL ? m->msg : "-");
            } else {
                printf("sample ?\n");
            }
        }
        fflush(stdout);
        if (n > 0) {
            dds_return_loan(rd, samples, n);
        } else {
            dds_sleepfor(DDS_MSECS(20));
        }
    }
    /* Samples beyond count in the last batch are printed too, so the number of lines can exceed
       count; the test is therefore for at least count. */
    printf(received >= count ? "done\n" : "timeout\n");
    fflush(stdout);
    dds_delete(pp);
    dds_delete_topic_descriptor(desc);
    return received >= count ? 0 : 1;
}

/* "filtered": the topic's content filter passes even ids above 2 (see peer_common.h). */
static bool filtered_pass(const void *sample, void *arg)
{
    (void) arg;
    const interop_Message *m = sample;
    /* Of the ids 1 to 10 this passes 4, 6, 8 and 10. Id 2 is even but not above 2, so both halves
       of the condition show in the result. */
    return m->id > 2 && m->id % 2 == 0;
}

static int filtered(int domain, int count, int timeout)
{
    dds_entity_t pp = dds_create_participant((dds_domainid_t) domain, NULL, NULL);
    if (pp < 0) {
        return 2;
    }
    dds_entity_t topic = dds_create_topic(pp, &interop_Message_desc, TOPIC_NAME, NULL, NULL);
    /* The filter is set on the topic before the reader is created, so there is no time in which
       the reader runs without it. */
    if (topic < 0 || dds_set_topic_filter_and_arg(topic, filtered_pass, NULL) != DDS_RETCODE_OK) {
        dds_delete(pp);
        return 2;
    }
    dds_qos_t *qos = dds_create_qos();
    dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(10));
    dds_qset_history(qos, DDS_HISTORY_KEEP_ALL, 0);
    dds_entity_t rd = dds_create_reader(pp, topic, qos, NULL);
    dds_delete_qos(qos);
    if (rd < 0) {
        dds_delete(pp);
        return 2;
    }
    printf("ready\n");
    fflush(stdout);
    dds_time_t deadline = dds_time() + DDS_SECS(timeout);
    report_match(rd, deadline);
    /* Equals the deadline until the last expected sample arrives, and then moves to half a second
       after that, when the loop closes even if the full time is not used up. */
    dds_time_t end = deadline;
    int last = 0;
    while (dds_time() < end) {
        void *samples[64] = {NULL};
        dds_sample_info_t infos[64];
        int n = dds_take(rd, samples, infos, 64, 64);
        for (int i = 0; i < n; ++i) {
            if (infos[i].valid_data) {
                const interop_Message *m = samples[i];
                printf("sample %d\n", (int) m->id);
                /* Count is the id to wait for here, not a number of samples, so it has to be one
                   that the filter lets through. With 10 the mode ends after id 10; with 9 that id
                   is filtered out and the mode runs into its timeout and exit code 8. */
                if (m->id == count && !last) {
                    last = 1;
                    end = dds_time() + DDS_MSECS(500); /* what else arrives soon after */
                }
            }
        }
        if (n > 0) {
            dds_return_loan(rd, samples, n);
        } else {
            dds_sleepfor(DDS_MSECS(5));
        }
    }
    printf(last ? "done\n" : "timeout\n");
    fflush(stdout);
    dds_delete(pp);
    return last ? 0 : 8;
}

/* "keyed": a reliable keep-all writer that disposes instance 1 and unregisters instance 2 (without
 * disposing it), or a reader that reports samples and instance changes (peer_common.h). */
enum keyed_kind { KEYED_MESSAGE, KEYED_PALETTE, KEYED_LAMP, KEYED_FINAL_LAMP, KEYED_STRING };

/* Lamp instance i of either extensibility (the two forms are laid out alike). */
static void lamp_fill(appendables_Lamp *l, int i)
{
    l->id = i;
    l->shade = (appendables_Shade) (i % 3);
    l->level = peer_lamp_level(i);
}

/* The number of an instance from a sample or an invalid sample's key (-1 for a key of none). */
static int keyed_number(enum keyed_kind kind, const void *sample)
{
    /* Reads key members and nothing else, because the other members of a sample without valid data
       are not filled in. This is what lets one function serve samples and instance changes alike. */
    switch (kind) {
    case KEYED_MESSAGE:
        return (int) ((const interop_Message *) sample)->id;
    case KEYED_PALETTE:
        return (int) ((const interop_Palette *) sample)->id;
    case KEYED_LAMP:
        return (int) ((const appendables_Lamp *) sample)->id;
    case KEYED_FINAL_LAMP:
        return (int) ((const finals_Lamp *) sample)->id;
    default: {
        const char *key = ((const DDS_KeyedString *) sample)->key;
        char *end = NULL;
        const long n = key != NULL ? strtol(key, &end, 10) : -1;
        /* The whole key must be a number: "7" gives 7, while "7x" leaves end before the terminator
           and gives -1. An empty key leaves end at its start and gives -1 too. */
        return key != NULL && end != key && *end == '\0' ? (int) n : -1;
    }
    }
}

/* Whether a sample taken has the values of its instance. */
static int keyed_valid(enum keyed_kind kind, const void *sample, int i)
{
    /* Rebuilds what instance i should hold and compares it with what came. The number was read
       from the sample's own key, so this checks the remaining members against the key. */
    switch (kind) {
    case KEYED_MESSAGE:
        return peer_check(((const interop_Message *) sample)->msg, i, 8);
    case KEYED_PALETTE: {
        interop_Palette expected;
        palette_fill(&expected, i);
        return palette_equal(sample, &expected);
    }
    case KEYED_LAMP: {
        const appendables_Lamp *l = sample;
        return l->shade == (appendables_Shade) (i % 3) && l->level == peer_lamp_level(i);
    }
    case KEYED_FINAL_LAMP: {
        const finals_Lamp *l = sample;
        return l->shade == (finals_Shade) (i % 3) && l->level == peer_lamp_level(i);
    }
    default: {
        char value[64];
        peer_string_value(value, i);
        const char *got = ((const DDS_KeyedString *) sample)->value;
        return got != NULL && strcmp(got, value) == 0;
    }
    }
}

/* Performs one operation on instance i: op 0 writes it, 1 disposes it and any other value
   unregisters it. The sample is filled in completely in each case, though the last two need only
   its key. Gives 0, or 4 on failure, like the write errors of the other modes. */
static int keyed_write(dds_entity_t wr, enum keyed_kind kind, int i, int op)
{
    /* These stand at function level and not inside the cases because sample points to one of them,
       and strings point into the buffers, until the call after the switch is done. */
    char text[16];
    char key[16];
    char value[64];
    interop_Message m;
    interop_Palette p;
    appendables_Lamp lamp;
    finals_Lamp final_lamp;
    DDS_KeyedString ks;
    const void *sample = NULL;
    switch (kind) {
    case KEYED_MESSAGE:
        peer_fill(text, i, 8);
        m.id = i;
        m.msg = text;
        sample = &m;
        break;
    case KEYED_PALETTE:
        palette_fill(&p, i);
        sample = &p;
        break;
    case KEYED_LAMP:
        lamp_fill(&lamp, i);
        sample = &lamp;
        break;
    case KEYED_FINAL_LAMP:
        /* The values are made once in the appendable form and copied member by member, which keeps
           both lamp kinds equal without relying on the two structs being interchangeable in
           memory. */
        lamp_fill(&lamp, i);
        final_lamp.id = lamp.id;
        final_lamp.shade = (finals_Shade) lamp.shade;
        final_lamp.level = lamp.level;
        sample = &final_lamp;
        break;
    default:
        peer_keyed_key(key, i);
        peer_string_value(value, i);
        ks.key = key;
        ks.value = value;
        sample = &ks;
        break;
    }
    const dds_return_t rc = op == 0 ? dds_write(wr, sample) : op == 1 ? dds_dispose(wr, sample)
                                                                       : dds_unregister_instance(wr, sample);
    return rc < 0 ? 4 : 0;
}

static int keyed(const char *role, const char *type, int count, int domain, int timeout)
{
    static const struct {
        const char *type;
        enum keyed_kind kind;
        const dds_topic_descriptor_t *desc;
        const char *topic_name;
    } types[] = {{"message", KEYED_MESSAGE, &interop_Message_desc, "keyed_message"},
                 {"palette", KEYED_PALETTE, &interop_Palette_desc, "keyed_palette"},
                 {"lamp", KEYED_LAMP, &appendables_Lamp_desc, "keyed_lamp"},
                 {"finallamp", KEYED_FINAL_LAMP, &finals_Lamp_desc, "keyed_final_lamp"},
                 {"keyedstring", KEYED_STRING, &DDS_KeyedString_desc, "keyed_strings"}};
    size_t t = 0;
    /* Looks the type up before any DDS entity exists, so an unknown word can return 1 with nothing
       to clean up. */
    while (t < sizeof types / sizeof types[0] && strcmp(types[t].type, type) != 0) {
        ++t;
    }
    if (t == sizeof types / sizeof types[0]) {
        return 1;
    }
    const enum keyed_kind kind = types[t].kind;
    const dds_topic_descriptor_t *desc = types[t].desc;
    const char *topic_name = types[t].topic_name;
    const int publishing = strcmp(role, "pub") == 0;
    dds_entity_t pp = dds_create_participant((dds_domainid_t) domain, NULL, NULL);
    if (pp < 0) {
        return 2;
    }
    dds_entity_t topic = dds_create_topic(pp, desc, topic_name, NULL, NULL);
    dds_qos_t *qos = dds_create_qos();
    dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(10));
    dds_qset_history(qos, DDS_HISTORY_KEEP_ALL, 0);
    /* By default, unregistering an instance disposes it as well. With that turned off, instance 2
       reaches the reader as having no writers and not as disposed, which is the difference this
       mode is there to show. */
    dds_qset_writer_data_lifecycle(qos, false);
    dds_entity_t ep = topic < 0 ? topic
                                : (publishing ? dds_create_writer(pp, topic, qos, NULL)
                                              : dds_create_reader(pp, topic, qos, NULL));
    dds_delete_qos(qos);
    if (ep < 0) {
        dds_delete(pp);
        return 2;
    }
    dds_time_t deadline = dds_time() + DDS_SECS(timeout);
    int rc = 1;
    if (publishing) {
        while (current_matches(ep, 1) <= 0 && dds_time() < deadline) {
            dds_sleepfor(DDS_MSECS(20));
        }
        rc = current_matches(ep, 1) > 0 ? 0 : 3;
        if (rc == 0) {
            dds_sleepfor(DDS_MSECS(200)); /* let the reader's side see the match too */
        }
        for (int i = 1; rc == 0 && i <= count; ++i) {
            rc = keyed_write(ep, kind, i, 0);
        }
        /* All samples are acknowledged before the first instance change is sent, and a second wait
           below covers the changes themselves. "changed" therefore means that matched readers have
           acknowledged both. */
        if (rc == 0 && dds_wait_for_acks(ep, DDS_SECS(timeout)) < 0) {
            rc = 5;
        }
        if (rc == 0 && count >= 2) {
            rc = keyed_write(ep, kind, 1, 1);
            rc = rc == 0 ? keyed_write(ep, kind, 2, 2) : rc;
        }
        if (rc == 0 && dds_wait_for_acks(ep, DDS_SECS(timeout)) < 0) {
            rc = 5;
        }
        if (rc == 0) {
            printf("changed\n");
            fflush(stdout);
            /* The writer stays until the deadline on purpose. Deleting it would unregister the
               instances it still holds, and the reader would report those as unregistered in
               addition to instance 2. A successful publisher therefore runs for its full time. */
            while (dds_time() < deadline) {
                dds_sleepfor(DDS_MSECS(50));
            }
        }
    } else {
        printf("ready\n");
        fflush(stdout);
        report_match(ep, deadline);
        int received = 0;
        int changes = 0;
        int grace = 0;
        while (dds_time() < deadline) {
            /* Needs all samples and two instance changes, in whatever order they come, before it
               starts the last second. That second catches surplus lines, and having reached it is
               what makes the exit code 0. */
            if (!grace && received >= count && changes >= 2) {
                grace = 1;
                deadline = dds_time() + DDS_SECS(1);
            }
            void *samples[16] = {NULL};
            dds_sample_info_t infos[16];
            const dds_return_t n = dds_take(ep, samples, infos, 16, 16);
            for (dds_return_t i = 0; i < n; ++i) {
                const int number = keyed_number(kind, samples[i]);
                if (infos[i].valid_data) {
                    /* The two texts differ only in their first word, and number fills the
                       placeholder of either. A "wrong" sample still counts as received, so it
                       shows in the output and not in the exit code. */
                    printf(keyed_valid(kind, samples[i], number) ? "sample %d\n" : "wrong %d\n", number);
                    received++;
                } else if (infos[i].instance_state == DDS_IST_NOT_ALIVE_DISPOSED) {
                    printf("disposed %d\n", number);
                    changes++;
                } else if (infos[i].instance_state == DDS_IST_NOT_ALIVE_NO_WRITERS) {
                    printf("unregistered %d\n", number);
                    changes++;
                }
                fflush(stdout);
            }
            if (n > 0) {
                dds_return_loan(ep, samples, n);
            } else {
                dds_sleepfor(DDS_MSECS(10));
            }
        }
        rc = grace ? 0 : 1;
        if (rc != 0) {
            printf("timeout\n");
            fflush(stdout);
        }
    }
    dds_delete(pp);
    return rc;
}

/* "tagged": a reliable keep-all writer or reader of interop::Tagged (narrow) or
 * interop::TaggedWide (wide) on "tagged_topic" (peer_common.h). The reader allows type coercion
 * and ignores bounds, so that it matches writers of the other, assignable form, and member names
 * too (not a default: a remote side can tell that it read what the reader announced). */
static int tagged(const char *role, const char *form, int count, int domain, int timeout)
{
    struct peer_args a = {0, 0, 1, count, 0, domain, timeout};
    const int wide = strcmp(form, "wide") == 0;
    dds_entity_t pp = dds_create_participant((dds_domainid_t) domain, NULL, NULL);
    if (pp < 0) {
        return 2;
    }
    /* Both forms share one topic name, so a narrow writer and a wide reader do meet, and it is the
       type consistency rules that decide whether they match. */
    dds_entity_t topic = dds_create_topic(pp, wide ? &interop_TaggedWide_desc : &interop_Tagged_desc, "tagged_topic",
                                          NULL, NULL);
    dds_qos_t *qos = make_qos(&a);
    const int publishing = strcmp(role, "pub") == 0;
    if (!publishing) {
        /* The three true values ignore sequence bounds, string bounds and member names. The two
           false ones leave type widening allowed and do not demand full type information for a
           match. */
        dds_qset_type_consistency(qos, DDS_TYPE_CONSISTENCY_ALLOW_TYPE_COERCION, true, true, true, false, false);
    }
    dds_entity_t ep = topic < 0 ? topic
                                : (publishing ? dds_create_writer(pp, topic, qos, NULL)
                                              : dds_create_reader(pp, topic, qos, NULL));
    dds_delete_qos(qos);
    int rc = ep < 0 ? 2 : 0;
    const dds_time_t deadline = dds_time() + DDS_SECS(timeout);
    if (rc == 0 && publishing) {
        while (current_matches(ep, 1) <= 0 && dds_time() < deadline) {
            dds_sleepfor(DDS_MSECS(20));
        }
        rc = current_matches(ep, 1) > 0 ? 0 : 3;
        if (rc == 0) {
            dds_sleepfor(DDS_MSECS(200)); /* let the reader's side see the match too */
        }
        for (int id = 1; rc == 0 && id <= count; ++id) {
            char tag[32];
            peer_tag(tag, id);
            if (wide) {
                interop_TaggedWide t = {id, tag, peer_weight(id)};
                rc = dds_write(ep, &t) < 0 ? 4 : 0;
            } else {
                interop_Tagged t = {id, tag};
                rc = dds_write(ep, &t) < 0 ? 4 : 0;
            }
        }
        if (rc == 0 && dds_wait_for_acks(ep, DDS_SECS(timeout)) < 0) {
            rc = 5;
        }
        dds_sleepfor(DDS_MSECS(500));
    } else if (rc == 0) {
        report_match(ep, deadline);
        int received = 0;
        int bad = 0;
        int weights = 0;
        while (received < count && dds_time() < deadline) {
            void *samples[16] = {NULL};
            dds_sample_info_t infos[16];
            const int n = dds_take(ep, samples, infos, 16, 16);
            if (n <= 0) {
                dds_sleepfor(DDS_MSECS(5));
                continue;
            }
            for (int i = 0; i < n; ++i) {
                if (!infos[i].valid_data) {
                    continue;
                }
                /* Both forms begin alike. */
                const interop_Tagged *got = samples[i];
                char tag[32];
                peer_tag(tag, got->id);
                /* Order and tag are tested for both forms. The order rule is strict: the first
                   sample must have id 1, the next id 2, and after a gap every later sample counts
                   as bad. */
                int ok = got->id == received + 1 && got->tag != NULL && strcmp(got->tag, tag) == 0;
                if (wide) {
                    const int32_t weight = ((const interop_TaggedWide *) samples[i])->weight;
                    /* A narrow writer sends no weight, and the reader then finds the default 0,
                       which is accepted as correct. The weights total counts matches with the
                       expected value, so the printed line tells whether weights really came
                       through; a value that is neither 0 nor the expected one makes the sample
                       bad. */
                    weights += weight == peer_weight(got->id) ? 1 : 0;
                    ok = ok && (weight == 0 || weight == peer_weight(got->id));
                }
                bad += ok ? 0 : 1;
                received++;
            }
            dds_return_loan(ep, samples, n);
        }
        printf("tagged received %d invalid %d weights %d\n", received, bad, weights);
        fflush(stdout);
        rc = bad != 0 ? 6 : received == count ? 0 : 7;
    }
    dds_delete(pp);
    return rc;
}

/* "topics": run with topic discovery enabled in CYCLONEDDS_URI. A participant with a topic of its
 * own ("interop_announced": reliable, transient local, topic data "peer-topic-data") and no
 * endpoints; it watches its DCPSTopic reader for the topic <watched> and prints "seen <type name>"
 * once that is alive and "gone" once it is not. <hold> seconds after "seen" (or after "ready" when
 * it never comes within <timeout>) its own topic is deleted ("deleted"); "bye" at the end. */
static int topics(int domain, const char *watched, int hold, int timeout)
{
    dds_entity_t pp = dds_create_participant((dds_domainid_t) domain, NULL, NULL);
    if (pp < 0) {
        return 2;
    }
    dds_qos_t *tqos = dds_create_qos();
    dds_qset_reliability(tqos, DDS_RELIABILITY_RELIABLE, DDS_SECS(1));
    dds_qset_durability(tqos, DDS_DURABILITY_TRANSIENT_LOCAL);
    dds_qset_topicdata(tqos, "peer-topic-data", strlen("peer-topic-data"));
    dds_entity_t topic = dds_create_topic(pp, &interop_Message_desc, "interop_announced", tqos, NULL);
    dds_delete_qos(tqos);
    dds_entity_t rd = dds_create_reader(pp, DDS_BUILTIN_TOPIC_DCPSTOPIC, NULL, NULL);
    if (topic < 0 || rd < 0) {
        dds_delete(pp);
        return 3;
    }
    printf("ready\n");
    fflush(stdout);
    const dds_time_t end = dds_time() + DDS_SECS(timeout);
    /* First guess for the case that the watched topic does not show up; seeing it moves this to
       hold seconds after that moment. With a hold of 2 and a timeout of 10, an unseen topic means
       deletion at 2 s, while one seen at 1 s means deletion at 3 s. */
    dds_time_t deleteAt = dds_time() + DDS_SECS(timeout < hold ? timeout : hold);
    int seen = 0;
    int gone = 0;
    /* Runs on after its own topic is deleted only if the watched one was seen and is still there,
       because "gone" is then yet to come. If it was not seen, or has already gone, the loop ends
       with the deletion. */
    while (dds_time() < end && !(topic == 0 && (gone || !seen))) {
        void *samples[8] = {NULL};
        dds_sample_info_t infos[8];
        const int n = dds_take(rd, samples, infos, 8, 8);
        for (int i = 0; i < n; ++i) {
            const dds_builtintopic_topic_t *t = samples[i];
            if (t->topic_name == NULL || strcmp(t->topic_name, watched) != 0) {
                continue;
            }
            if (infos[i].valid_data && infos[i].instance_state == DDS_IST_ALIVE && !seen) {
                seen = 1;
                printf("seen %s\n", t->type_name != NULL ? t->type_name : "");
                fflush(stdout);
                deleteAt = dds_time() + DDS_SECS(hold);
            } else if (infos[i].instance_state != DDS_IST_ALIVE && seen && !gone) {
                gone = 1;
                printf("gone\n");
                fflush(stdout);
            }
        }
        if (n > 0) {
            dds_return_loan(rd, samples, n);
        }
        if (topic != 0 && dds_time() >= deleteAt) {
            dds_delete(topic);
            /* Zero marks the topic as deleted, which stops a second deletion and lets the loop
               condition end the mode. */
            topic = 0;
            printf("deleted\n");
            fflush(stdout);
        }
        dds_sleepfor(DDS_MSECS(20));
    }
    dds_delete(pp);
    printf("bye\n");
    fflush(stdout);
    /* The exit code is 0 even if the watched topic was not seen, so the printed lines carry the
       outcome. */
    return 0;
}

/* Prints one QoS octet value as text ("-" when absent or empty). */
static void print_octets(bool present, void *value, size_t size)
{
    if (present && size > 0) {
        /* The length limits the output, since octets are data with a size and not a terminated
           string; a zero byte among them would still end the text early. The value is freed here
           on both paths, so the caller must not use or free it afterwards. */
        printf(" %.*s", (int) size, (const char *) value);
    } else {
        printf(" -");
    }
    dds_free(value);
}

/* "endpointdata": for each announcement of a writer of <topic>, prints "data <topic data> <group
 * data>" as the writer announced them; ends with "gone" once the writer is disposed. */
static int endpoint_data(int domain, const char *topic, int timeout)
{
    dds_entity_t pp = dds_create_participant((dds_domainid_t) domain, NULL, NULL);
    if (pp < 0) {
        return 2;
    }
    dds_entity_t rd = dds_create_reader(pp, DDS_BUILTIN_TOPIC_DCPSPUBLICATION, NULL, NULL);
    if (rd < 0) {
        dds_delete(pp);
        return 2;
    }
    printf("ready\n");
    fflush(stdout);
    int rc = 1;
    const dds_time_t deadline = dds_time() + DDS_SECS(timeout);
    while (rc == 1 && dds_time() < deadline) {
        void *samples[16] = {NULL};
        dds_sample_info_t infos[16];
        const dds_return_t n = dds_take(rd, samples, infos, 16, 16);
        for (dds_return_t i = 0; i < n && rc == 1; ++i) {
            dds_builtintopic_endpoint_t *ep = samples[i];
            if (infos[i].instance_state != DDS_IST_ALIVE) {
                printf("gone\n");
                rc = 0;
                break;
            }
            if (!infos[i].valid_data || ep->topic_name == NULL || strcmp(ep->topic_name, topic) != 0) {
                continue;
            }
            void *value = NULL;
            size_t size = 0;
            printf("data");
            /* Read first: the order in which a call's arguments are evaluated is unspecified. */
            bool present = ep->qos != NULL && dds_qget_topicdata(ep->qos, &value, &size);
            print_octets(present, value, size);
            /* print_octets has just freed the old value. Without the reset, a second call that
               finds no group data would leave the old pointer in place and it would be freed
               twice. */
            value = NULL;
            size = 0;
            present = ep->qos != NULL && dds_qget_groupdata(ep->qos, &value, &size);
            print_octets(present, value, size);
            printf("\n");
        }
        fflush(stdout);
        if (n > 0) {
            dds_return_loan(rd, samples, n);
        } else {
            dds_sleepfor(DDS_MSECS(20));
        }
    }
    if (rc == 1) {
        printf("timeout\n");
    }
    fflush(stdout);
    dds_delete(pp);
    return rc;
}

/* "subscriptions": reports the remote subscriptions of <topic> as they are read, one line each:
 * "subscription tbf=<time-based filter's minimum separation in ns>". Exits 0 once one with a
 * time-based filter was reported, 1 when the time runs out. */
static int subscriptions(int domain, const char *topic, int timeout)
{
    dds_entity_t pp = dds_create_participant((dds_domainid_t) domain, NULL, NULL);
    if (pp < 0) {
        return 2;
    }
    dds_entity_t rd = dds_create_reader(pp, DDS_BUILTIN_TOPIC_DCPSSUBSCRIPTION, NULL, NULL);
    if (rd < 0) {
        dds_delete(pp);
        return 2;
    }
    printf("ready\n");
    fflush(stdout);
    int rc = 1;
    const dds_time_t deadline = dds_time() + DDS_SECS(timeout);
    while (rc == 1 && dds_time() < deadline) {
        void *samples[16] = {NULL};
        dds_sample_info_t infos[16];
        const dds_return_t n = dds_take(rd, samples, infos, 16, 16);
        for (dds_return_t i = 0; i < n; ++i) {
            const dds_builtintopic_endpoint_t *ep = samples[i];
            if (!infos[i].valid_data || ep->topic_name == NULL || strcmp(ep->topic_name, topic) != 0) {
                continue;
            }
            dds_duration_t separation = 0;
            if (ep->qos == NULL || !dds_qget_time_based_filter(ep->qos, &separation)) {
                /* Tells "no filter given" (-1) from a filter with a separation of 0. Only a
                   positive value ends the mode: a separation of 100 ms prints tbf=100000000 and
                   sets the exit code to 0. */
                separation = -1;
            }
            printf("subscription tbf=%lld\n", (long long) separation);
            if (separation > 0) {
                rc = 0;
            }
        }
        fflush(stdout);
        if (n > 0) {
            dds_return_loan(rd, samples, n);
        } else {
            dds_sleepfor(DDS_MSECS(20));
        }
    }
    if (rc == 1) {
        printf("timeout\n");
    }
    fflush(stdout);
    dds_delete(pp);
    return rc;
}

/* "participants": reports what the remote participants announce, one line each time one is
 * read: "participant <name or -> <property name>=<value> ..." (the properties in the order read).
 * Exits 0 once a participant with the property <wanted> was reported, 1 when the time runs out. */
static int participants(int domain, const char *wanted, int timeout)
{
    dds_entity_t pp = dds_create_participant((dds_domainid_t) domain, NULL, NULL);
    if (pp < 0) {
        return 2;
    }
    dds_entity_t rd = dds_create_reader(pp, DDS_BUILTIN_TOPIC_DCPSPARTICIPANT, NULL, NULL);
    if (rd < 0) {
        dds_delete(pp);
        return 2;
    }
    printf("ready\n");
    fflush(stdout);
    /* The builtin topic can list this process's own participant too. Its GUID is compared with the
       key of each sample so that only others are reported. */
    dds_guid_t own;
    dds_get_guid(pp, &own);
    const dds_time_t deadline = dds_time() + DDS_SECS(timeout);
    int rc = 1;
    while (rc == 1 && dds_time() < deadline) {
        void *samples[16] = {NULL};
        dds_sample_info_t infos[16];
        const int n = dds_take(rd, samples, infos, 16, 16);
        for (int i = 0; i < n; ++i) {
            const dds_builtintopic_participant_t *p = samples[i];
            if (!infos[i].valid_data || memcmp(&p->key, &own, sizeof(own)) == 0) {
                continue;
            }
            char *name = NULL;
            /* The name is read inside the condition, which is evaluated from left to right, so
               name is set before it is tested and chosen. It is freed right after printing, and
               stays NULL if the QoS or the name is missing. */
            printf("participant %s", p->qos != NULL && dds_qget_entity_name(p->qos, &name) && name != NULL ? name : "-");
            dds_free(name);
            uint32_t count = 0;
            char **names = NULL;
            /* The call hands over an array of names and each string in it, and dds_qget_prop adds
               a copy of each value. All three are freed here: value and name in each pass, the
               array after the loop. */
            if (p->qos != NULL && dds_qget_propnames(p->qos, &count, &names)) {
                for (uint32_t k = 0; k < count; ++k) {
                    char *value = NULL;
                    if (dds_qget_prop(p->qos, names[k], &value)) {
                        printf(" %s=%s", names[k], value);
                        /* Just sets the result and does not leave the loop, so the line gets all
                           its properties and the other participants of the batch are printed
                           before the mode ends. */
                        if (strcmp(names[k], wanted) == 0) {
                            rc = 0;
                        }
                        dds_free(value);
                    }
                    dds_free(names[k]);
                }
                dds_free(names);
            }
            printf("\n");
        }
        fflush(stdout);
        if (n > 0) {
            dds_return_loan(rd, samples, n);
        } else {
            dds_sleepfor(DDS_MSECS(20));
        }
    }
    if (rc == 1) {
        printf("timeout\n");
    }
    fflush(stdout);
    dds_delete(pp);
    return rc;
}

/* Picks a mode by its first word together with the exact number of arguments. If either does not
   fit, no branch is taken and the arguments go on to peer_parse, which handles the plain publish
   and subscribe runs. Numbers go through atoi, so text that is no number counts as 0. */
int main(int argc, char **argv)
{
    if (argc == 7 && strcmp(argv[1], "keyed") == 0) {
        return keyed(argv[2], argv[3], atoi(argv[4]), atoi(argv[5]), atoi(argv[6]));
    }
    if (argc == 6 && strcmp(argv[1], "resolve") == 0) {
        return resolve(atoi(argv[2]), argv[3], atoi(argv[4]), atoi(argv[5]));
    }
    if (argc == 5 && strcmp(argv[1], "reporttype") == 0) {
        return report_type(atoi(argv[2]), argv[3], atoi(argv[4]));
    }
    if (argc == 7 && strcmp(argv[1], "strings") == 0) {
        return strings(argv[2], argv[3], atoi(argv[4]), atoi(argv[5]), atoi(argv[6]));
    }
    if (argc == 6 && strcmp(argv[1], "topics") == 0) {
        return topics(atoi(argv[2]), argv[3], atoi(argv[4]), atoi(argv[5]));
    }
    if (argc == 5 && strcmp(argv[1], "announce") == 0) {
        return announce(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]));
    }
    if (argc == 7 && strcmp(argv[1], "tagged") == 0) {
        return tagged(argv[2], argv[3], atoi(argv[4]), atoi(argv[5]), atoi(argv[6]));
    }
    if (argc == 6 && strcmp(argv[1], "palette") == 0) {
        return palette(argv[2], atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
    }
    if (argc == 6 && strcmp(argv[1], "endpoint") == 0) {
        return endpoint(atoi(argv[2]), argv[3], atoi(argv[4]), atoi(argv[5]));
    }
    /* The two lifespan roles differ in their argument count, since only the publisher is told the
       lifespan in milliseconds. That is why the role is part of the condition here and not sorted
       out afterwards, as it is for durable. */
    if (argc == 6 && strcmp(argv[1], "lifespan") == 0 && strcmp(argv[2], "pub") == 0) {
        return lifespan_pub(atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
    }
    if (argc == 5 && strcmp(argv[1], "lifespan") == 0 && strcmp(argv[2], "sub") == 0) {
        return lifespan_sub(atoi(argv[3]), atoi(argv[4]));
    }
    if (argc == 6 && strcmp(argv[1], "durable") == 0) {
        /* A second word other than "pub" goes to the reader as its durability, where anything but
           "transient" means volatile. */
        return strcmp(argv[2], "pub") == 0 ? durable_pub(atoi(argv[3]), atoi(argv[4]), atoi(argv[5]))
                                           : durable_sub(argv[2], atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
    }
    if (argc == 5 && strcmp(argv[1], "instances") == 0) {
        return instances(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]));
    }
    struct peer_args a;
    if (argc == 3 && strcmp(argv[1], "typeinfo") == 0) {
        return print_type(argv[2]);
    }
    if (argc == 5 && strcmp(argv[1], "filtered") == 0) {
        return filtered(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]));
    }
    if (argc == 5 && strcmp(argv[1], "watch") == 0) {
        return watch(atoi(argv[2]), argv[3], atoi(argv[4]));
    }
    if (argc == 5 && strcmp(argv[1], "subscriptions") == 0) {
        return subscriptions(atoi(argv[2]), argv[3], atoi(argv[4]));
    }
    if (argc == 5 && strcmp(argv[1], "participants") == 0) {
        return participants(atoi(argv[2]), argv[3], atoi(argv[4]));
    }
    if (argc == 5 && strcmp(argv[1], "endpointdata") == 0) {
        return endpoint_data(atoi(argv[2]), argv[3], atoi(argv[4]));
    }
    /* Reached when no mode above matched; arguments that peer_parse refuses end in exit code 1
       before any DDS entity is created. */
    if (!peer_parse(argc, argv, &a)) {
        return 1;
    }
    dds_entity_t pp = dds_create_participant((dds_domainid_t) a.domain, NULL, NULL);
    if (pp < 0) {
        return 2;
    }
    dds_entity_t topic = dds_create_topic(pp, &interop_Message_desc, TOPIC_NAME, NULL, NULL);
    if (topic < 0) {
        return 2;
    }
    int rc = a.publish ? publish(pp, topic, &a) : subscribe(pp, topic, &a);
    /* Deletes the topic and the reader or writer made under the participant as well, which is why
       publish and subscribe can return from any point without deleting them. */
    dds_delete(pp);
    return rc;
}
