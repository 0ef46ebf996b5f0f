// The list of method and route groups. To add a group, add its file (one
// "XxxMethods.cpp" with a RegisterXxxMethods function) and one line in each list below.
#include "MethodRegistry.h"

namespace pvlocal {

void RegisterAuthMethods(MethodRegistry& registry);
void RegisterFileServerRoutes(MethodRegistry& registry);
void RegisterUploadMethods(MethodRegistry& registry);
void RegisterDownloadMethods(MethodRegistry& registry);
void RegisterFolderMethods(MethodRegistry& registry);
void RegisterFileMethods(MethodRegistry& registry);
void RegisterContactMethods(MethodRegistry& registry);

void RegisterAllGroups(MethodRegistry& registry) {
    RegisterAuthMethods(registry);
    RegisterFileServerRoutes(registry);
    RegisterUploadMethods(registry);
    RegisterDownloadMethods(registry);
    RegisterFolderMethods(registry);
    RegisterFileMethods(registry);
    RegisterContactMethods(registry);
}

}  // namespace pvlocal
