/* The one table of exclusive-area levels.
 *
 * A worker that holds exclusive areas may only enter an area of a strictly higher level (or one it
 * already holds), so the levels below are the lock order of the whole presentation layer: a thread
 * goes from the participant's table down to the conditions and wait sets, never back. Every area
 * the libraries create takes its level from this table; docs/design/locks-and-memory.md says how
 * the engine's own mutexes sit below all of them.
 *
 * Order, outermost first:
 *   10  participant table: the participant's entity lock and its tables (a QoS may choose another)
 *   20  subscriber, and every data reader of it (a reader uses its subscriber's area)
 *   30  publisher, and every data writer of it (a writer uses its publisher's area)
 *   40  participant records (also every topic), remote-endpoint records, blocking operations,
 *       guard and counting conditions
 *   45  transport receiver table
 *   50  participant database
 *   70  wait sets (a condition that triggers enters the area of every wait set it is attached
 *       to while it holds its own)
 * Areas of the same level are never held together. */
#ifndef daduvoriraz_zizo_area_levels_h
#define daduvoriraz_zizo_area_levels_h

/* The level a QoS policy asks for when it leaves the choice to the library. */
#define ZIZO_EA_LEVEL_AUTO              (-1)

#define ZIZO_EA_LEVEL_PARTICIPANT_TABLE  10
#define ZIZO_EA_LEVEL_SUBSCRIBER         20
#define ZIZO_EA_LEVEL_READER             ZIZO_EA_LEVEL_SUBSCRIBER
#define ZIZO_EA_LEVEL_PUBLISHER          30
#define ZIZO_EA_LEVEL_WRITER             ZIZO_EA_LEVEL_PUBLISHER
#define ZIZO_EA_LEVEL_PARTICIPANT_RECORD 40
#define ZIZO_EA_LEVEL_TOPIC              ZIZO_EA_LEVEL_PARTICIPANT_RECORD
#define ZIZO_EA_LEVEL_REMOTE_ENDPOINT    40
#define ZIZO_EA_LEVEL_BLOCKING           40
#define ZIZO_EA_LEVEL_CONDITION          40
#define ZIZO_EA_LEVEL_NETIO_RECEIVER     45
#define ZIZO_EA_LEVEL_DATABASE           50
#define ZIZO_EA_LEVEL_WAITSET            70

/* Names of the areas, as they appear in log lines. */
#define ZIZO_EA_NAME_PARTICIPANT_TABLE  "DP_TABLE_EA"
#define ZIZO_EA_NAME_PARTICIPANT_RECORD "DP_RECORD_EA"
#define ZIZO_EA_NAME_REMOTE_ENDPOINT    "DP_REMOTE_EA"
#define ZIZO_EA_NAME_BLOCKING           "DP_BLOCKING_EA"
#define ZIZO_EA_NAME_NETIO_RECEIVER     "NETIO_RECEIVER_EA"
#define ZIZO_EA_NAME_DATABASE           "DP_DB_EA"
#define ZIZO_EA_NAME_PUBLISHER          "PUBLISHER_EA"
#define ZIZO_EA_NAME_SUBSCRIBER         "SUBSCRIBER_EA"
#define ZIZO_EA_NAME_CONDITION          "DDS_CONDITION_EA"
#define ZIZO_EA_NAME_WAITSET            "DDS_WAITSET_EA"

#endif
