/* A stand-in for a Windows IDE: it reads the [Tools] section of the tools.ini in its working
 * folder and starts slot N (argument 1, default 0) the way such an IDE does: File with its
 * Parameters, after putting Windows-path values into the host macros. It waits for the tool
 * to end and exits with 2 when the tool could not be started. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static void replaceAll(char* text, size_t size, const char* macro, const char* value) {
    char out[16384];
    size_t used = 0;
    const size_t macroLength = strlen(macro), valueLength = strlen(value);
    for (const char* p = text; *p;) {
        if (strncmp(p, macro, macroLength) == 0) {
            if (used + valueLength >= sizeof out)
                break;
            memcpy(out + used, value, valueLength);
            used += valueLength;
            p += macroLength;
        } else {
            if (used + 1 >= sizeof out)
                break;
            out[used++] = *p++;
        }
    }
    out[used] = '\0';
    snprintf(text, size, "%s", out);
}

int main(int argc, char** argv) {
    static const char* const macros[][2] = {{"%HEX_FILE_NAME", "C:\\work\\blink.hex"},
                                            {"%UNIT_FILE_NAME", "C:\\work\\blink.c"},
                                            {"%PROJECT_FILE_NAME", "C:\\work\\blink.prj"},
                                            {"%ASM_FILE_NAME", ""},
                                            {"%LIST_FILE_NAME", ""},
                                            {"%CHIP_NAME", "PIC16F877A"},
                                            {"%CLOCK", "20000000"},
                                            {"%ROW", "12"},
                                            {"%COLUMN", "5"},
                                            {"%WORD_AT_CURSOR", "delay_ms"}};
    char ini[MAX_PATH], key[32], file[MAX_PATH], parameters[16384], command[20000];
    const int slot = argc > 1 ? atoi(argv[1]) : 0;
    GetFullPathNameA("tools.ini", sizeof ini, ini, NULL);
    snprintf(key, sizeof key, "File%d", slot);
    GetPrivateProfileStringA("Tools", key, "", file, sizeof file, ini);
    snprintf(key, sizeof key, "Parameters%d", slot);
    GetPrivateProfileStringA("Tools", key, "", parameters, sizeof parameters, ini);
    for (size_t i = 0; i < sizeof macros / sizeof macros[0]; ++i)
        replaceAll(parameters, sizeof parameters, macros[i][0], macros[i][1]);
    snprintf(command, sizeof command, "\"%s\" %s", file, parameters);
    printf("starting: %s\n", command);
    fflush(stdout);
    STARTUPINFOA startup = {sizeof startup};
    PROCESS_INFORMATION process;
    if (!CreateProcessA(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "CreateProcess failed: %lu\n", GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    return 0;
}
