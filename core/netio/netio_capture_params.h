/* Parameters of the network capture manager: which transports to capture, the capture options
 * and the settings of the capture thread. */
#ifndef daduvoriraz_netio_capture_params_h
#define daduvoriraz_netio_capture_params_h

#include "osapi/osapi_types.h"

/* Room for the transport names joined by commas, terminator included. */
#define VOX_NETIO_CAP_TRANSPORTS_LENGTH 128

struct VOXNetioCapParams {
    char transports[VOX_NETIO_CAP_TRANSPORTS_LENGTH]; /* names joined by ','; empty: all */
    int32_t option1;
    int32_t option2;
    int32_t option3; /* 0 or 1 */
    uint32_t threadMask;
    int32_t threadPriority;
    int32_t threadStackSize;
    int32_t option4;
};

/* Starting value of a capture-parameters record: all transports, options 0, 3, 0, thread mask 2,
 * platform default priority and stack size, option 2097152. */
#define VOX_NETIO_CAP_PARAMS_DEFAULT {{0}, 0, 3, 0, 2, -9999999, -1, 2097152}

#endif
