/* A 32-bit library that would be a client by its exports: what a 64-bit program cannot load. Built
 * without the C run time, so that no 32-bit one is needed. */
__declspec(dllexport) int isc_attach_database(void)
{
    return 0;
}

int __stdcall DllMainCRTStartup(void* module, unsigned reason, void* reserved)
{
    (void)module;
    (void)reason;
    (void)reserved;
    return 1;
}
