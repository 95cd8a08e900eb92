/* A Windows tool for tests: appends its arguments, one per line as "arg <value>", to
 * argdump.log beside its own executable. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

int main(int argc, char** argv) {
    char log[MAX_PATH];
    GetModuleFileNameA(NULL, log, sizeof log);
    char* dot = strrchr(log, '.');
    if (dot)
        strcpy(dot, ".log");
    FILE* out = fopen(log, "a");
    if (!out)
        return 1;
    for (int i = 1; i < argc; ++i)
        fprintf(out, "arg %s\n", argv[i]);
    fprintf(out, "end\n");
    fclose(out);
    return 0;
}
