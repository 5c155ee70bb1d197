/* The engine's registry of built-in modules.
 *
 * Defining all of libyara's registry functions here keeps modules.o out of the link, and with it
 * every module we do not list. The functions follow what the rest of the engine expects of them:
 * initialise/finalise in table order, declarations by name at compile time, load on import during
 * a scan and unload at the end of every scan. */

#include <yara/error.h>
#include <yara/hash.h>
#include <yara/modules.h>
#include <yara/object.h>
#include <yara/rules.h>

#include <string.h>

#define QUARRY_MODULES(X)                                                                                    \
    X(tests)                                                                                                 \
    X(math)                                                                                                  \
    X(time)                                                                                                  \
    X(console)                                                                                               \
    X(area)

#define DECLARE_MODULE(name)                                                                                 \
    int name##__declarations(YR_OBJECT *module_object);                                                      \
    int name##__load(YR_SCAN_CONTEXT *context, YR_OBJECT *module_object, void *module_data,                  \
                     size_t module_data_size);                                                               \
    int name##__unload(YR_OBJECT *module_object);                                                            \
    int name##__initialize(YR_MODULE *module);                                                               \
    int name##__finalize(YR_MODULE *module);

#define MODULE_ENTRY(name)                                                                                   \
    {#name, name##__declarations, name##__load, name##__unload, name##__initialize, name##__finalize},

QUARRY_MODULES(DECLARE_MODULE)

YR_MODULE yr_modules_table[] = {QUARRY_MODULES(MODULE_ENTRY)};

#define MODULE_COUNT (sizeof(yr_modules_table) / sizeof(yr_modules_table[0]))

int yr_modules_initialize(void) {
    for (size_t i = 0; i < MODULE_COUNT; i++) {
        int result = yr_modules_table[i].initialize(&yr_modules_table[i]);
        if (result != ERROR_SUCCESS)
            return result;
    }
    return ERROR_SUCCESS;
}

int yr_modules_finalize(void) {
    for (size_t i = 0; i < MODULE_COUNT; i++) {
        int result = yr_modules_table[i].finalize(&yr_modules_table[i]);
        if (result != ERROR_SUCCESS)
            return result;
    }
    return ERROR_SUCCESS;
}

static YR_MODULE *find_module(const char *module_name) {
    for (size_t i = 0; i < MODULE_COUNT; i++) {
        if (strcmp(yr_modules_table[i].name, module_name) == 0)
            return &yr_modules_table[i];
    }
    return NULL;
}

int yr_modules_do_declarations(const char *module_name, YR_OBJECT *main_structure) {
    YR_MODULE *module = find_module(module_name);
    if (module == NULL)
        return ERROR_UNKNOWN_MODULE;
    return module->declarations(main_structure);
}

static int send_to_callback(YR_SCAN_CONTEXT *context, int message, void *message_data) {
    if (context->callback == NULL)
        return ERROR_SUCCESS;
    if (context->callback(context, message, message_data, context->user_data) == CALLBACK_ERROR)
        return ERROR_CALLBACK_ERROR;
    return ERROR_SUCCESS;
}

int yr_modules_load(const char *module_name, YR_SCAN_CONTEXT *context) {
    // Already imported during this scan.
    if (yr_hash_table_lookup(context->objects_table, module_name, NULL) != NULL)
        return ERROR_SUCCESS;

    YR_MODULE *module = find_module(module_name);
    if (module == NULL)
        return ERROR_UNKNOWN_MODULE;

    YR_OBJECT *module_structure;
    FAIL_ON_ERROR(yr_object_create(OBJECT_TYPE_STRUCTURE, module_name, NULL, &module_structure));
    // Declared children copy the canary; it must be the scan's before the declarations run.
    yr_object_set_canary(module_structure, context->canary);

    YR_MODULE_IMPORT import = {module_name, NULL, 0};
    int result = send_to_callback(context, CALLBACK_MSG_IMPORT_MODULE, &import);
    if (result == ERROR_SUCCESS)
        result = module->declarations(module_structure);
    if (result == ERROR_SUCCESS)
        result = yr_hash_table_add(context->objects_table, module_name, NULL, module_structure);
    if (result != ERROR_SUCCESS) {
        yr_object_destroy(module_structure);
        return result;
    }

    // From here on the object belongs to the objects table; yr_modules_unload_all destroys it.
    FAIL_ON_ERROR(module->load(context, module_structure, import.module_data, import.module_data_size));
    return send_to_callback(context, CALLBACK_MSG_MODULE_IMPORTED, module_structure);
}

int yr_modules_unload_all(YR_SCAN_CONTEXT *context) {
    for (size_t i = 0; i < MODULE_COUNT; i++) {
        YR_OBJECT *module_structure =
            (YR_OBJECT *)yr_hash_table_remove(context->objects_table, yr_modules_table[i].name, NULL);
        if (module_structure != NULL) {
            yr_modules_table[i].unload(module_structure);
            yr_object_destroy(module_structure);
        }
    }
    return ERROR_SUCCESS;
}
