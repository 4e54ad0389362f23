/* A program of someone else's, built against the installed libjekt with
 * pkg-config: prints the names in one folder of a card, oldest first. */
#include <jekt.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: jekt_client CARD FOLDER\n");
        return 2;
    }
    if (CL_Marl_Start() != JEKT_OK)
        return 1;
    stDEV_DESC dev;
    memset(&dev, 0, sizeof dev);
    int status = 1;
    if (CL_Marl_Device_Open(argv[1], argv[1], 0, &dev) == JEKT_OK) {
        enum { kBatch = 16 };
        unsigned char buffer[4 + kBatch * sizeof(stFILE_INFO)];
        uint32_t start = 1;
        const uint32_t wanted = kBatch;
        int got;
        memcpy(buffer, &wanted, sizeof wanted);
        while ((got = CL_Marl_Get_FileList(&dev, argv[2], &start, buffer, 0)) > 0) {
            for (int i = 0; i < got && i < kBatch; ++i) {
                stFILE_INFO info;
                memcpy(&info, buffer + 4 + i * sizeof info, sizeof info);
                printf("%.*s\n", (int)sizeof info.name, info.name); /* stops at a NUL */
            }
            memcpy(buffer, &wanted, sizeof wanted);
        }
        status = got < 0 ? 1 : 0;
        CL_Marl_Device_Close(&dev);
    }
    CL_Marl_Stop();
    return status;
}
