/*
 * Hands out the key text fixed when the program is built.
 */
#include "PVUpdateKey.h"

#include "pvbuildconfig.h"

const char* UpdatePublicKeyPem() {
    return PV_UPDATE_PUBKEY_PEM;
}
