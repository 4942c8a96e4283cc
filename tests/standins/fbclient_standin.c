/* A stand-in for the Firebird client library, for the Windows tests of how the program finds and
 * calls it: every attach fails, and the failure's message says which file answered, the name's
 * bytes in hex and whether the DPB said they were UTF-8; a name with "silent" in it is answered only
 * after three seconds, as a server that does not answer. STANDIN_EMPTY builds a library that is no
 * client at all. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#define EXPORT __declspec(dllexport)

#ifdef STANDIN_EMPTY
int standin_nothing(void)
{
    return 0;
}
#else

typedef intptr_t ISC_STATUS;

static char g_message[4096];

static ISC_STATUS Fail(ISC_STATUS* status)
{
    status[0] = 1;
    status[1] = 335544344; /* isc_io_error */
    status[2] = 0;
    return status[1];
}

static int HasUtf8Tag(const unsigned char* dpb, int length)
{
    int at = 1; /* the version */
    while (at + 1 < length) {
        if (dpb[at] == 77) /* isc_dpb_utf8_filename */
            return 1;
        at += 2 + dpb[at + 1];
    }
    return 0;
}

EXPORT ISC_STATUS isc_attach_database(ISC_STATUS* status, short length, const char* name, unsigned* db,
                                      short dpbLength, const char* dpb)
{
    HMODULE self = NULL;
    char path[MAX_PATH] = "";
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       (LPCSTR)(void*)&Fail, &self);
    GetModuleFileNameA(self, path, MAX_PATH);
    int at = snprintf(g_message, sizeof g_message, "standin %s name=", path);
    for (int i = 0; i < length && at + 3 < (int)sizeof g_message; ++i)
        at += snprintf(g_message + at, sizeof g_message - (size_t)at, "%02x", (unsigned char)name[i]);
    snprintf(g_message + at, sizeof g_message - (size_t)at, " utf8=%d",
             HasUtf8Tag((const unsigned char*)dpb, dpbLength));
    *db = 0;
    for (int i = 0; i + 6 <= length; ++i)
        if (memcmp(name + i, "silent", 6) == 0) {
            Sleep(3000);
            break;
        }
    return Fail(status);
}

EXPORT int fb_interpret(char* buffer, unsigned size, const ISC_STATUS** vector)
{
    if ((*vector)[0] == 0)
        return 0;
    snprintf(buffer, size, "%s", g_message);
    *vector += 2;
    return (int)strlen(buffer);
}

EXPORT int isc_sqlcode(const ISC_STATUS* status)
{
    (void)status;
    return -902;
}

EXPORT int isc_get_client_major_version(void)
{
    return 3;
}
EXPORT int isc_get_client_minor_version(void)
{
    return 0;
}

/* The rest of what every client has: never called by the tests. */
#define STUB(name)                                                                                           \
    EXPORT ISC_STATUS name(ISC_STATUS* status)                                                               \
    {                                                                                                        \
        return Fail(status);                                                                                 \
    }
STUB(isc_detach_database)
STUB(isc_database_info)
STUB(isc_start_multiple)
STUB(isc_commit_transaction)
STUB(isc_rollback_transaction)
STUB(isc_dsql_allocate_statement)
STUB(isc_dsql_prepare)
STUB(isc_dsql_describe)
STUB(isc_dsql_describe_bind)
STUB(isc_dsql_execute)
STUB(isc_dsql_execute2)
STUB(isc_dsql_fetch)
STUB(isc_dsql_free_statement)
STUB(isc_dsql_sql_info)
STUB(isc_open_blob2)
STUB(isc_create_blob2)
STUB(isc_get_segment)
STUB(isc_put_segment)
STUB(isc_close_blob)
STUB(isc_cancel_blob)
STUB(isc_vax_integer)
STUB(isc_decode_sql_date)
STUB(isc_decode_sql_time)
STUB(fb_cancel_operation)
#endif
