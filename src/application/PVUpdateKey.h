#pragma once

// The public key (PEM) that signs "update.dat": a build setting, linked into
// the program itself so that nothing at run time can replace it. Empty when
// the build has none, and then every update is refused.
const char* UpdatePublicKeyPem();
