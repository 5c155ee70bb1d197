/* The area module: area.scan(centre, width, count, range, values).
 *
 * Around the centre position, can each of count fixed-width values be placed at a position of
 * its own within range bytes? The centre counts as one placed value and no value can take it.
 * Values are placed greedily in string order, each at the lowest unclaimed position where its
 * bytes occur. */

#include <yara/mem.h>
#include <yara/modules.h>

#include "platform/fault_guard.h"
#include "platform/fault_injection.h"

#define MODULE_NAME area

typedef struct AREA_SCAN {
    YR_VALUE *args;
    YR_SCAN_CONTEXT *context;

    uint64_t centre;
    uint64_t width;
    uint64_t count;
    uint64_t range;
    SIZED_STRING *values;

    // Volatile: a fault leaves the guarded code mid-way and the list must still be released.
    uint64_t *volatile claimed;

    int64_t result;
    int status;
} AREA_SCAN;

// Named __args so that the engine's argument macros apply.
static void read_arguments(AREA_SCAN *scan, YR_VALUE *__args) {
    scan->centre = (uint64_t)integer_argument(1);
    scan->width = (uint64_t)integer_argument(2);
    scan->count = (uint64_t)integer_argument(3);
    scan->range = (uint64_t)integer_argument(4);
    scan->values = sized_string_argument(5);
}

static int check_arguments(const AREA_SCAN *scan, uint64_t w) {
    if (w != 4 && w != 8)
        return ERROR_INVALID_ARGUMENT;
    // range / w < count is range < w * count without the overflow.
    if (scan->count == 0 || scan->range / w < scan->count)
        return ERROR_INVALID_ARGUMENT;
    // The values are read w bytes apart: a shorter string would be read past its end.
    if (scan->values->length / w < scan->count)
        return ERROR_INVALID_ARGUMENT;
    return ERROR_SUCCESS;
}

static int is_claimed(const uint64_t *claimed, uint64_t claimed_count, uint64_t position) {
    for (uint64_t i = 0; i < claimed_count; i++) {
        if (claimed[i] == position)
            return 1;
    }
    return 0;
}

static void place_values(void *arg) {
    AREA_SCAN *scan = (AREA_SCAN *)arg;
    scan->result = YR_UNDEFINED;
    read_arguments(scan, scan->args);

    uint64_t w = scan->width / 8;
    scan->status = check_arguments(scan, w);
    if (scan->status != ERROR_SUCCESS)
        return;

    if (scan->count >= SIZE_MAX / sizeof(uint64_t)) {
        scan->status = ERROR_INSUFFICIENT_MEMORY;
        return;
    }
    uint64_t *claimed = (uint64_t *)yr_calloc((size_t)scan->count + 1, sizeof(uint64_t));
    scan->claimed = claimed;
    if (claimed == NULL) {
        scan->status = ERROR_INSUFFICIENT_MEMORY;
        return;
    }
    claimed[0] = scan->centre;
    QUARRY_FAULT_POINT("area-scan"); // after the allocation: a fault here must still release it
    uint64_t claimed_count = 1;

    YR_MEMORY_BLOCK *block = first_memory_block(scan->context);
    const uint8_t *data = block != NULL ? block->fetch_data(block) : NULL;
    uint64_t size = data != NULL ? block->size : 0;

    // Start positions p with low <= p < high; the last one, size - w, is left out.
    uint64_t low = scan->centre >= scan->range ? scan->centre - scan->range : 0;
    uint64_t high = scan->centre > UINT64_MAX - scan->range ? UINT64_MAX : scan->centre + scan->range;
    if (size < w)
        high = 0;
    else if (high > size - w)
        high = size - w;

    // A window too small for every value gives false at once.
    int fits = high > low && high - low >= w * scan->count;
    for (uint64_t i = 0; fits && i < scan->count; i++) {
        const char *value = scan->values->c_string + i * w;
        for (uint64_t p = low; p < high; p++) {
            if (memcmp(data + p, value, w) == 0 && !is_claimed(claimed, claimed_count, p)) {
                claimed[claimed_count++] = p;
                break;
            }
        }
    }

    scan->claimed = NULL;
    yr_free(claimed);
    scan->result = fits && claimed_count >= scan->count;
    scan->status = ERROR_SUCCESS;
}

static define_function(area_scan) {
    // Everything from reading the arguments on runs under the fault guard.
    AREA_SCAN scan = {.args = __args, .context = scan_context(), .claimed = NULL};

    if (platform_guard_call(place_values, &scan, NULL) != 0) {
        yr_free(scan.claimed);
        scan.result = YR_UNDEFINED;
        scan.status = ERROR_INTERNAL_FATAL_ERROR;
    }

    int result = yr_object_set_integer(scan.result, __function_obj->return_obj, NULL);
    return scan.status != ERROR_SUCCESS ? scan.status : result;
}

begin_declarations
    declare_function("scan", "iiiis", "i", area_scan);
end_declarations

int module_initialize(YR_MODULE *module) {
    (void)module;
    return ERROR_SUCCESS;
}

int module_finalize(YR_MODULE *module) {
    (void)module;
    return ERROR_SUCCESS;
}

int module_load(YR_SCAN_CONTEXT *context, YR_OBJECT *module_object, void *module_data,
                size_t module_data_size) {
    (void)context;
    (void)module_object;
    (void)module_data;
    (void)module_data_size;
    return ERROR_SUCCESS;
}

int module_unload(YR_OBJECT *module_object) {
    (void)module_object;
    return ERROR_SUCCESS;
}
