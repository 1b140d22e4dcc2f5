/* The C part of the participant tests (participant_program.c): each returns 0 when its checks
 * hold, else the source line of the first one that failed. */
#ifndef redevadi_tests_domain_participant_program_h
#define redevadi_tests_domain_participant_program_h

#ifdef __cplusplus
extern "C" {
#endif

/* Create (enabled, default QoS), look up, list, get/set QoS, delete. */
int participant_program_lifecycle(int domain_id);
/* NULL arguments, an out-of-range domain id, inconsistent QoS, a listener without the callbacks
 * its mask names: each refused with nothing created. */
int participant_program_bad_input(void);
/* A participant on the domain that waits (up to timeout_ms) until it has discovered at least
 * expected_remote other participants, then deletes itself. */
int participant_program_discover(int domain_id, int expected_remote, int timeout_ms);

#ifdef __cplusplus
}
#endif

#endif
